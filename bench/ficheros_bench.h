// Large bank files for the benchmarks, and the time "wc -l" takes to read
// one, the yardstick of the reading goals.
#pragma once

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "bench/pareado_bench.h"
#include "formats/common/Ebcdic.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace qz::bench {

inline constexpr int kLongitud = 600;
inline constexpr int kFicherosLogicos = 20;

inline std::string Registro(std::string inicio) {
  inicio.resize(kLongitud, ' ');
  return inicio;
}

inline std::string Ebcdic(std::string s) {
  static unsigned char inversa[256];
  static bool hecha = false;
  if (!hecha) {
    for (int b = 0; b < 256; ++b) inversa[qz::formatos::kEbcdic284ALatin1[b]] = static_cast<unsigned char>(b);
    hecha = true;
  }
  for (char& c : s) c = static_cast<char>(inversa[static_cast<unsigned char>(c)]);
  return s;
}

// A SEPA 34-14 file of about `megas` MB in kFicherosLogicos logical files,
// plain text with CR LF or EBCDIC records without line ends; made once per
// size and form, removed by BorraFicheros.
inline std::map<std::pair<int, bool>, std::string>& FicherosHechos() {
  static std::map<std::pair<int, bool>, std::string> hechos;
  return hechos;
}

inline const std::string& FicheroSepa3414(int megas, bool ebcdic, const std::string& prefijo) {
  auto& ruta = FicherosHechos()[{megas, ebcdic}];
  if (!ruta.empty()) return ruta;
  ruta = qz::ficheros::DirectorioTemporal() + "/" + prefijo + "_" + std::to_string(megas) + (ebcdic ? "_ebcdic" : "_ascii");
  const long registros = megas * 1000000L / (kLongitud + 2);
  const long porLogico = registros / kFicherosLogicos;
  std::ofstream f(ruta, std::ios::binary);
  const std::string fin = ebcdic ? "" : "\r\n";
  auto pon = [&](const std::string& r) { f << (ebcdic ? Ebcdic(r) : r) << fin; };
  const std::string detalle = Registro("02SCT34145002 Beneficiario de prueba ES9121000418450200051332 0000000000012345");
  for (int l = 0; l < kFicherosLogicos; ++l) {
    pon(Registro("01ORD34145001 ORDENANTE DE PRUEBA    20240315"));
    for (long i = 0; i < porLogico - 2; ++i) pon(detalle);
    pon(Registro("99ORD00000000001234567"));
  }
  return ruta;
}

// A SEPA 34-14 file of about `megas` MB that every check of the readers
// passes: kFicherosLogicos logical files, each one block of SEPA transfers
// (one in ten followed by a "005" record) with its totals, plain text with
// CR LF.
inline const std::string& FicheroSepa3414Correcto(int megas, const std::string& prefijo) {
  auto& ruta = FicherosHechos()[{-megas, false}];
  if (!ruta.empty()) return ruta;
  ruta = qz::ficheros::DirectorioTemporal() + "/" + prefijo + "_" + std::to_string(megas) + "_correcto";
  const long registros = megas * 1000000L / (kLongitud + 2);
  const long transferencias = (registros / kFicherosLogicos - 4) * 10 / 11;
  std::ofstream f(ruta, std::ios::binary);
  auto pon = [&](const std::string& r) { f << r << "\r\n"; };
  auto numero = [](long long n, int ancho) {
    std::string d = std::to_string(n);
    return std::string(static_cast<std::size_t>(ancho) - d.size(), '0') + d;
  };
  // Fields at their offsets: reference 13, account kind 48, account 49,
  // amount 83, name 106.
  std::string transferencia = Registro("03SCT34145002REFERENCIA DEL ORDENANTE 0001");
  transferencia.replace(48, 25, "AES9121000418450200051332");
  transferencia.replace(83, 11, numero(12345, 11));
  transferencia.replace(106, 22, "BENEFICIARIO DE PRUEBA");
  const std::string adicional = Registro("03SCT34145005");
  for (int l = 0; l < kFicherosLogicos; ++l) {
    pon(Registro("01ORD34145001A123456780002024031520240318AES9121000418450200051332"));
    pon(Registro("02SCT34145A12345678000"));
    long lineas = 2;
    for (long i = 0; i < transferencias; ++i) {
      pon(transferencia);
      if (i % 10 == 0) {
        pon(adicional);
        ++lineas;
      }
      ++lineas;
    }
    const std::string totales = numero(12345LL * transferencias, 17) + numero(transferencias, 8);
    pon(Registro("04SCT" + totales + numero(lineas, 10)));
    pon(Registro("99ORD" + totales + numero(lineas + 2, 10)));
  }
  return ruta;
}

// The process's peak resident memory (VmHWM) in KiB, and its reset.
inline long PicoKiB() {
  std::ifstream s("/proc/self/status");
  std::string linea;
  while (std::getline(s, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::atol(linea.c_str() + 6);
  return 0;
}
inline void ReiniciaPico() { std::ofstream("/proc/self/clear_refs") << "5"; }

inline void BorraFicheros() {
  for (const auto& [clave, ruta] : FicherosHechos()) std::remove(ruta.c_str());
  FicherosHechos().clear();
}


// Runs `argv` as a process of its own in `directorio` and waits for it: its
// exit status (-1 when it did not start) and its peak resident memory in
// KiB (that of its largest process, itself or a program it ran).
struct Proceso {
  int estado = -1;
  long picoKiB = 0;
};
inline Proceso EjecutaMidiendo(const std::vector<std::string>& argv, const std::string& directorio) {
  Proceso r;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(directorio.c_str()) != 0) ::_exit(127);
    const int nulo = ::open("/dev/null", O_WRONLY);
    if (nulo >= 0) {
      ::dup2(nulo, 1);
      ::dup2(nulo, 2);
    }
    std::vector<char*> a;
    for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
    a.push_back(nullptr);
    ::execv(a[0], a.data());
    ::_exit(127);
  }
  if (pid < 0) return r;
  int estado = 0;
  struct rusage uso {};
  if (::wait4(pid, &estado, 0, &uso) == pid) {
    r.estado = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    r.picoKiB = uso.ru_maxrss;
  }
  return r;
}

// "wc -l FILE", as a user runs it: a process of its own, started exactly as
// ours are (EjecutaMidiendo), its program found once beforehand: looking
// for it on every run would be timed as wc's reading.
inline double SegundosWc(const std::string& ruta) {
  static const std::string wc = qz::proceso::ResuelvePrograma("wc").value_or("/usr/bin/wc");
  return Segundos([&] { EjecutaMidiendo({wc, "-l", ruta}, "."); });
}

// Reads and checks every logical file of `ruta` as "-pdf" does, into the
// model only (no report, no PDF), with a new `Lector` per run, against "wc
// -l" on the same file, paired (see Pareado). Counters besides Pareado's:
// pico_MiB, the peak resident memory of a run (VmHWM after a reset);
// pico_fichero, that peak over the file's size.
template <typename Lector>
void MideLectura(benchmark::State& estado, const std::string& ruta) {
  struct stat st {};
  ::stat(ruta.c_str(), &st);
  Pareado p;
  long pico = 0;
  for (auto _ : estado) {
    ReiniciaPico();
    const double s = Segundos([&] {
      Lector lector;
      if (!lector.LeeTodos(ruta)) estado.SkipWithError("no es de la norma");
      if (!lector.Modelo().errores.empty()) estado.SkipWithError("errores en un fichero correcto");
    });
    pico = std::max(pico, PicoKiB());
    p.nuestro.push_back(s);
    estado.SetIterationTime(s);
    p.par.push_back(SegundosWc(ruta));
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * st.st_size);
  p.Publica(estado, "wc");
  estado.counters["pico_MiB"] = static_cast<double>(pico) / 1024;
  estado.counters["pico_fichero"] = static_cast<double>(pico) * 1024 / static_cast<double>(st.st_size);
}

// Runs `argv` in `trabajo` once per iteration, each run paired with "wc -l"
// on `presentacion`; the PDF `pdf` it must write is removed before each.
// Publishes the pair's counters and pico_MiB; returns the peak in KiB.
inline long PdfPareado(benchmark::State& estado, const std::vector<std::string>& argv, const std::string& trabajo,
                       const std::string& pdf, const std::string& presentacion) {
  Pareado p;
  long pico = 0;
  for (auto _ : estado) {
    std::remove(pdf.c_str());
    Proceso r;
    const double s = Segundos([&] { r = EjecutaMidiendo(argv, trabajo); });
    if (r.estado != 0 || !qz::ficheros::EsFichero(pdf)) estado.SkipWithError("no se ha escrito el PDF");
    pico = std::max(pico, r.picoKiB);
    p.nuestro.push_back(s);
    estado.SetIterationTime(s);
    p.par.push_back(SegundosWc(presentacion));
  }
  p.Publica(estado, "wc");
  estado.counters["pico_MiB"] = static_cast<double>(pico) / 1024;
  return pico;
}

// "VISOR -pdf FILE" as a user runs it (a process of its own: read, report
// written to the converter's input, our converter VuelcaInforme makes the
// PDF), in a working directory of its own where it leaves TMP.MV, paired
// with "wc -l" on the file: PdfPareado's counters, and pico_fichero, the
// peak over the file's size.
inline void MidePdf(benchmark::State& estado, const std::string& visor, const std::string& ruta) {
  struct stat st {};
  ::stat(ruta.c_str(), &st);
  const std::string trabajo = ruta + "_pdf";
  qz::ficheros::CreaDirectorios(trabajo);
  const std::string pdf = trabajo + "/TMP.MV/" + qz::ficheros::NombreDeRuta(ruta) + ".pdf";
  const long pico = PdfPareado(estado, {visor, "-pdf", ruta}, trabajo, pdf, ruta);
  estado.counters["pico_fichero"] = static_cast<double>(pico) * 1024 / static_cast<double>(st.st_size);
  qz::proceso::EjecutaArgv({"rm", "-rf", trabajo});
}

// The main of a benchmark program that uses these files: runs the
// benchmarks, then removes the files.
inline int EjecutaBenchmarks(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  BorraFicheros();
  return 0;
}

}  // namespace qz::bench
