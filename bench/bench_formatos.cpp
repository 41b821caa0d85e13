// Counting and totalling the logical files of a large bank file, in plain
// text and in EBCDIC, against "wc -l" on the same file. Goal: within 3 times
// wc's time, and a peak memory that does not grow with the file.
//
// Counters: veces_wc = our time / wc's time on the same file; pico_KiB =
// the process's peak resident memory during the call (VmHWM after a reset).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "bench/ficheros_bench.h"
#include "formats/common/TareasFicherosSEPA.h"

namespace {

using qz::bench::SegundosWc;

const std::string& Fichero(int megas, bool ebcdic) { return qz::bench::FicheroSepa3414(megas, ebcdic, "bench_formatos"); }

using qz::bench::PicoKiB;
using qz::bench::ReiniciaPico;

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
    if (!t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, qz::bench::kLongitud)) estado.SkipWithError("no es de la norma");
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

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
