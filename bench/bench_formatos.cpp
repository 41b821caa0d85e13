// Counting and totalling the logical files of a large bank file, in plain
// text and in EBCDIC, against "wc -l" on the same file. Goal: within 3 times
// wc's time, and a peak memory that does not grow with the file.
//
// Ours and "wc -l" (a process of its own) run alternately, one of each per
// iteration: ms_min/ms_med, wc_ms_min/wc_ms_med, veces_min/veces_med (ours
// over wc's, minimum and median); pico_KiB = the process's peak resident
// memory during the call (VmHWM after a reset).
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
  qz::bench::Pareado p;
  long pico = 0;
  double total = 0;
  for (auto _ : estado) {
    ReiniciaPico();
    const double s = qz::bench::Segundos([&] {
      CTareasFicherosSEPA t;
      if (!t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, qz::bench::kLongitud)) estado.SkipWithError("no es de la norma");
      double* totales = t.DameImportesFicherosLogicos(ruta.c_str());
      if (totales == nullptr) estado.SkipWithError("error estructural");
      for (double* q = totales; q && *q != CENTINELA_TOTALES; ++q) total += *q;
      std::free(totales);
    });
    pico = std::max(pico, PicoKiB());
    p.nuestro.push_back(s);
    estado.SetIterationTime(s);
    p.par.push_back(SegundosWc(ruta));
  }
  benchmark::DoNotOptimize(total);
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * megas * 1000000L);
  p.Publica(estado, "wc");
  estado.counters["pico_KiB"] = static_cast<double>(pico);
}

BENCHMARK(CuentaYTotaliza)
    ->ArgNames({"MB", "ebcdic"})
    ->Args({50, 0})
    ->Args({200, 0})
    ->Args({50, 1})
    ->Args({200, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(7);

}  // namespace

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
