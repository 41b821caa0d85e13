// Counting and totalling the logical files of a large bank file, in plain
// text and in EBCDIC, against "wc -l" on the same file. Goal: within 3 times
// wc's time, and a peak memory that does not grow with the file.
//
// Counters: veces_wc = our time / wc's time on the same file; pico_KiB =
// the process's peak resident memory during the call (VmHWM after a reset).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "formats/common/Ebcdic.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace {

constexpr int kLongitud = 600;
constexpr int kFicherosLogicos = 20;

std::string Registro(std::string inicio) {
  inicio.resize(kLongitud, ' ');
  return inicio;
}

std::string Ebcdic(std::string s) {
  static unsigned char inversa[256];
  static bool hecha = false;
  if (!hecha) {
    for (int b = 0; b < 256; ++b) inversa[qz::formatos::kEbcdic284ALatin1[b]] = static_cast<unsigned char>(b);
    hecha = true;
  }
  for (char& c : s) c = static_cast<char>(inversa[static_cast<unsigned char>(c)]);
  return s;
}

// A SEPA 34-14 file of about `megas` MB, plain text with CR LF or EBCDIC
// records without line ends; made once per size and form.
const std::string& Fichero(int megas, bool ebcdic) {
  static std::map<std::pair<int, bool>, std::string> hechos;
  auto& ruta = hechos[{megas, ebcdic}];
  if (!ruta.empty()) return ruta;
  ruta = qz::ficheros::DirectorioTemporal() + "/bench_formatos_" + std::to_string(megas) + (ebcdic ? "_ebcdic" : "_ascii");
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

long PicoKiB() {
  std::ifstream s("/proc/self/status");
  std::string linea;
  while (std::getline(s, linea))
    if (linea.rfind("VmHWM:", 0) == 0) return std::atol(linea.c_str() + 6);
  return 0;
}

void ReiniciaPico() { std::ofstream("/proc/self/clear_refs") << "5"; }

double SegundosWc(const std::string& ruta) {
  double mejor = 1e9;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    qz::proceso::EjecutaArgv({"wc", "-l", ruta});
    mejor = std::min(mejor, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return mejor;
}

void CuentaYTotaliza(benchmark::State& estado) {
  const int megas = static_cast<int>(estado.range(0));
  const bool ebcdic = estado.range(1) != 0;
  const std::string& ruta = Fichero(megas, ebcdic);
  const double wc = SegundosWc(ruta);
  long pico = 0;
  double total = 0;
  double segundos = 0;
  for (auto _ : estado) {
    ReiniciaPico();
    const auto t0 = std::chrono::steady_clock::now();
    CTareasFicherosSEPA t;
    if (!t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, kLongitud)) estado.SkipWithError("no es de la norma");
    double* totales = t.DameImportesFicherosLogicos(ruta.c_str());
    if (totales == nullptr) estado.SkipWithError("error estructural");
    for (double* p = totales; p && *p != CENTINELA_TOTALES; ++p) total += *p;
    std::free(totales);
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    pico = std::max(pico, PicoKiB());
  }
  benchmark::DoNotOptimize(total);
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * megas * 1000000L);
  estado.counters["wc_ms"] = wc * 1000;
  estado.counters["veces_wc"] = segundos / static_cast<double>(estado.iterations()) / wc;
  estado.counters["pico_KiB"] = static_cast<double>(pico);
}

BENCHMARK(CuentaYTotaliza)
    ->ArgNames({"MB", "ebcdic"})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  for (int megas : {50, 200})
    for (bool e : {false, true}) std::remove(Fichero(megas, e).c_str());
  return 0;
}
