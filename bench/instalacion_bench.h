// A temporary installation for the benchmarks: a registry file naming it,
// its "path" file and an empty profiles directory. Removed when it ends.
// Also the content of the small bank-like files the workflow benchmarks
// list and sign.
#pragma once

#include <stdlib.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/directorio_bench.h"
#include "platform/cuentaservicio.h"

namespace qz::bench {

// `tam` bytes of records of 600 characters ended by CR LF, like a bank
// file; `semilla` makes each file different.
inline std::string ContenidoBanco(std::size_t tam, unsigned semilla) {
  std::string r;
  r.reserve(tam);
  unsigned x = semilla;
  while (r.size() < tam) {
    x = x * 1103515245u + 12345u;
    r += static_cast<char>('0' + (x >> 16) % 43);
    if (r.size() % 602 == 600) r += "\r\n";
  }
  r.resize(tam);
  return r;
}

struct InstalacionBench {
  DirectorioBench directorio{"qzbench"};
  std::string raiz = directorio.Ruta(), perfiles;

  InstalacionBench() {
    perfiles = raiz + "/perfiles";
    std::filesystem::create_directories(perfiles);
    // The servers run as whoever runs the benchmarks.
    Escribe(raiz + "/registry.ini", "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=" + raiz +
                                        "\nCuentaServicio=" + qz::cuentaservicio::NombreUsuario(::geteuid()) + "\n");
    Escribe(raiz + "/path", perfiles);
    ::setenv("QUILLEXQZ_REGISTRY", (raiz + "/registry.ini").c_str(), 1);
  }
  InstalacionBench(const InstalacionBench&) = delete;
  InstalacionBench& operator=(const InstalacionBench&) = delete;

  static void Escribe(const std::string& ruta, const std::string& texto) {
    std::FILE* f = std::fopen(ruta.c_str(), "wb");
    if (f == nullptr) std::abort();
    std::fwrite(texto.data(), 1, texto.size(), f);
    std::fclose(f);
  }
};

// Dates a file a minute back: profile files that have been in place for a
// while, as at any start, and whose bytes the store may therefore keep.
inline void FechaAtras(const std::string& ruta) {
  struct timeval antes[2];
  ::gettimeofday(&antes[0], nullptr);
  antes[0].tv_sec -= 60;
  antes[1] = antes[0];
  ::utimes(ruta.c_str(), antes);
}

// Profile records written straight to a file as live slots, the file then
// dated a minute back.
template <class T>
void EscribeRanuras(const std::string& ruta, const std::vector<T>& registros) {
  std::string bytes;
  bytes.reserve(registros.size() * (sizeof(T) + 1));
  for (const T& r : registros) {
    bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    bytes.push_back('A');
  }
  InstalacionBench::Escribe(ruta, bytes);
  FechaAtras(ruta);
}

}  // namespace qz::bench
