// Reading and checking a 200 MB SEPA 34-14 file as "-pdf" does, model only
// (no PDF): open as the norm, count the logical files, then read and check
// every one of them with the viewer's record reader. Against "wc -l" on the
// same file in the same run. Goals for the transfers reader: within 5 times
// wc's time, and a peak memory under a quarter of the file's size. The
// payroll reader keeps one row per transfer (an offset and a marker) and
// checks every account: shown for comparison.
//
// Counters: veces_wc = our time / wc's time; pico_MiB = the process's peak
// resident memory during the read (VmHWM after a reset); pico_fichero = that
// peak over the file's size.
#include <benchmark/benchmark.h>
#include <sys/stat.h>

#include <chrono>
#include <string>

#include "bench/ficheros_bench.h"
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

namespace {

constexpr int kMegas = 200;

template <typename Lector>
void LeeYComprueba(benchmark::State& estado) {
  const std::string& ruta = qz::bench::FicheroSepa3414Correcto(kMegas, "bench_lectores");
  struct stat st {};
  ::stat(ruta.c_str(), &st);
  const double wc = qz::bench::SegundosWc(ruta);
  double segundos = 0;
  long pico = 0;
  for (auto _ : estado) {
    qz::bench::ReiniciaPico();
    const auto t0 = std::chrono::steady_clock::now();
    Lector lector;
    if (!lector.LeeTodos(ruta)) estado.SkipWithError("no es de la norma");
    if (!lector.Modelo().errores.empty()) estado.SkipWithError("errores en un fichero correcto");
    benchmark::DoNotOptimize(lector.Informe());
    segundos += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    pico = std::max(pico, qz::bench::PicoKiB());
  }
  estado.SetBytesProcessed(static_cast<std::int64_t>(estado.iterations()) * st.st_size);
  estado.counters["wc_ms"] = wc * 1000;
  estado.counters["veces_wc"] = segundos / static_cast<double>(estado.iterations()) / wc;
  estado.counters["pico_MiB"] = static_cast<double>(pico) / 1024;
  estado.counters["pico_fichero"] = static_cast<double>(pico) * 1024 / static_cast<double>(st.st_size);
}

void Transferencias(benchmark::State& estado) { LeeYComprueba<CRegistrosVisorTransferenciasSepa>(estado); }
void Nominas(benchmark::State& estado) { LeeYComprueba<CRegistrosVisorTransferenciasSepaNominas>(estado); }

BENCHMARK(Transferencias)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(Nominas)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
