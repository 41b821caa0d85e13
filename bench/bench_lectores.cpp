// Reading and checking a 200 MB SEPA 34-14 file as "-pdf" does, model only
// (no PDF): open as the norm, count the logical files, then read and check
// every one of them with the viewer's record reader. Against "wc -l" on the
// same file in the same run. Goals for the transfers reader: within 5 times
// wc's time, and a peak memory under a quarter of the file's size. The
// payroll reader keeps one row per transfer (an offset and a marker) and
// checks every account: shown for comparison.
//
// Ours and "wc -l" (a process of its own) run alternately, one of each per
// iteration: ms_min/ms_med, wc_ms_min/wc_ms_med, veces_min/veces_med (ours
// over wc's, minimum and median). pico_MiB = the process's peak resident
// memory during the read (VmHWM after a reset); pico_fichero = that peak
// over the file's size.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/ficheros_bench.h"
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

namespace {

constexpr int kMegas = 200;

const std::string& Fichero() { return qz::bench::FicheroSepa3414Correcto(kMegas, "bench_lectores"); }

void Transferencias(benchmark::State& estado) {
  qz::bench::MideLectura<CRegistrosVisorTransferenciasSepa>(estado, Fichero());
}
void Nominas(benchmark::State& estado) {
  qz::bench::MideLectura<CRegistrosVisorTransferenciasSepaNominas>(estado, Fichero());
}

BENCHMARK(Transferencias)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(Nominas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
