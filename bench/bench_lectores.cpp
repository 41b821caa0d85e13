// Reading and checking a 200 MB SEPA 34-14 file into the reader's model, as
// a viewer's window does (no PDF): open as the norm, count the logical
// files, then read and check every one of them with the viewer's record
// reader, every block of the file fingerprinted for what the window reads
// back. Against "wc -l" on the same file in the same run. Goals for the
// transfers reader: within 5 times wc's time, and a peak memory under a
// quarter of the file's size. The payroll reader keeps one row per transfer
// (an offset and a marker) and checks every account: shown for comparison.
//
// Pdf: "VisorTransferenciasSepa -pdf FILE" as a user runs it (a process of
// its own: the file read once, its report written to our converter as it
// is read), against "wc -l". Goal: within 5 times wc.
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

void Pdf(benchmark::State& estado) { qz::bench::MidePdf(estado, QZ_VISOR_TRANSFERENCIAS, Fichero()); }

BENCHMARK(Transferencias)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(Nominas)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);
BENCHMARK(Pdf)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(7);

}  // namespace

int main(int argc, char** argv) { return qz::bench::EjecutaBenchmarks(argc, argv); }
