// Bank files for the tests, written from the record layouts: fixed-width
// records with fields at their columns, laid out as plain text with CR LF,
// plain text with LF and no padding, fixed length without line ends, or
// EBCDIC (code page 284) without line ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/common/Ebcdic.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::prueba {

// A record of `longitud` blanks with each field written at its column.
inline std::string Registro(int longitud, std::vector<std::pair<int, std::string>> campos) {
  std::string r(static_cast<std::size_t>(longitud), ' ');
  for (const auto& [columna, texto] : campos) r.replace(static_cast<std::size_t>(columna), texto.size(), texto);
  return r;
}

// An amount field: `centimos` as `ancho` digits, two of them decimals.
inline std::string Importe(std::int64_t centimos, int ancho) {
  std::string d = std::to_string(centimos);
  return std::string(static_cast<std::size_t>(ancho) - d.size(), '0') + d;
}

// Records of several logical files one after the other.
inline std::vector<std::string> Concatena(std::initializer_list<std::vector<std::string>> partes) {
  std::vector<std::string> r;
  for (const auto& p : partes) r.insert(r.end(), p.begin(), p.end());
  return r;
}

// A copy of `registros` with `texto` written over record `i` from `columna`;
// without records `desde` to `hasta` (excluded); with `registro` inserted
// before record `donde`.
inline std::vector<std::string> Cambiado(std::vector<std::string> registros, std::size_t i, std::size_t columna,
                                         const std::string& texto) {
  registros[i].replace(columna, texto.size(), texto);
  return registros;
}
inline std::vector<std::string> Sin(std::vector<std::string> registros, std::size_t desde, std::size_t hasta) {
  registros.erase(registros.begin() + static_cast<std::ptrdiff_t>(desde),
                  registros.begin() + static_cast<std::ptrdiff_t>(hasta));
  return registros;
}
inline std::vector<std::string> Con(std::vector<std::string> registros, std::size_t donde, std::string registro) {
  registros.insert(registros.begin() + static_cast<std::ptrdiff_t>(donde), std::move(registro));
  return registros;
}

enum class Forma { TextoCrLf, TextoCortoLf, TextoFijo, Ebcdic };

inline std::string ALatin1AEbcdic(const std::string& texto) {
  unsigned char inversa[256] = {};
  for (int b = 0; b < 256; ++b) inversa[qz::formatos::kEbcdic284ALatin1[b]] = static_cast<unsigned char>(b);
  std::string r = texto;
  for (char& c : r) c = static_cast<char>(inversa[static_cast<unsigned char>(c)]);
  return r;
}

inline std::string Fichero(const std::vector<std::string>& registros, Forma forma) {
  std::string r;
  for (std::string reg : registros) {
    switch (forma) {
      case Forma::TextoCrLf: r += reg + "\r\n"; break;
      case Forma::TextoCortoLf:
        reg.erase(reg.find_last_not_of(' ') + 1);
        r += reg + "\n";
        break;
      case Forma::TextoFijo: r += reg; break;
      case Forma::Ebcdic: r += ALatin1AEbcdic(reg); break;
    }
  }
  return r;
}

inline void EscribeFichero(const std::string& ruta, const std::string& datos) {
  qz::ficheros::EscribeAtomico(ruta, datos);
}

// Writes `bytes` at `posicion` of the file where it lies: the same file,
// not cut, as one who may write it changes it under a reader that has read
// it. False when it cannot.
inline bool EscribeEnSitio(const std::string& ruta, off_t posicion, std::string_view bytes) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool escrito = ::pwrite(fd, bytes.data(), bytes.size(), posicion) == static_cast<ssize_t>(bytes.size());
  return ::close(fd) == 0 && escrito;
}

// Cuts the file where it lies to `longitud` bytes.
inline bool CortaEnSitio(const std::string& ruta, off_t longitud) { return ::truncate(ruta.c_str(), longitud) == 0; }

inline std::string LeeTodo(const std::string& ruta) {
  std::string d;
  qz::ficheros::LeeFichero(ruta, d);
  return d;
}

}  // namespace qz::prueba
