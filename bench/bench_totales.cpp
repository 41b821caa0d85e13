// The totals of a 200 MB SEPA 34-14 file as their callers get them: the
// viewer program run with "-td" (a whole process: start, open, count, total,
// box) and dameTotales of the totals library in this process, against
// "wc -l" on the same file. Goal: both within 3 times wc's time.
//
// Counter: veces_wc = our time / wc's time on the same file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "bench/ficheros_bench.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "formats/common/TotalesQZ.h"
#include "platform/proceso.h"

namespace {

constexpr int kMegas = 200;

const std::string& Fichero() { return qz::bench::FicheroSepa3414(kMegas, false, "bench_totales"); }

template <typename F>
void Mide(benchmark::State& estado, F&& una) {
  const std::string& ruta = Fichero();
  const double wc = qz::bench::SegundosWc(ruta);
  double segundos = 0;
  for (auto _ : estado) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!una(ruta)) estado.SkipWithError("sin total");
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * kMegas * 1000000L);
  estado.counters["wc_ms"] = wc * 1000;
  estado.counters["veces_wc"] = segundos / static_cast<double>(estado.iterations()) / wc;
}

void VisorTransferenciasSepaTd(benchmark::State& estado) {
  Mide(estado, [](const std::string& ruta) {
    const auto r = qz::proceso::EjecutaArgv({QZ_VISOR_TRANSFERENCIAS, "-td", ruta});
    return r.iniciado && r.codigo == 0;
  });
}

void DameTotales(benchmark::State& estado) {
  Mide(estado, [](const std::string& ruta) {
    double* totales = nullptr;
    const double mayor = dameTotales("VisorTransferenciasSepa.exe", ruta.c_str(), &totales);
    std::free(totales);
    benchmark::DoNotOptimize(mayor);
    return mayor > 0;
  });
}

BENCHMARK(VisorTransferenciasSepaTd)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(DameTotales)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
