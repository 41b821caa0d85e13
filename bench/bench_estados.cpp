// ConsultaEstado on an application of 1,000 signed data files (10 KB, two
// signers each, PKCS#7 attached): the whole program run, cold (a new
// process, nothing cached), against `openssl cms -verify` of the same
// signature files, one run per file, summed, measured in the same run. The
// program's time includes the file listing's one-second busy-file pause.
//
// Goal: within 1.5x of the openssl sum ("consulta_x" <= 1.5).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "bench/aplicacion_firmada_bench.h"
#include "platform/proceso.h"

namespace {

constexpr int kFicheros = 1000;
constexpr std::size_t kTamano = 10 * 1024;
const char* const kAplicacion = "ESTADOS";

qz::bench::AplicacionFirmada& Preparado() {
  static qz::bench::AplicacionFirmada e;
  static const bool listo = (qz::bench::PreparaAplicacionFirmada(e, kAplicacion, kFicheros, kTamano), true);
  (void)listo;
  return e;
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void ConsultaEstado1000(benchmark::State& estado) {
  const qz::bench::AplicacionFirmada& e = Preparado();
  const std::string programa = qz::proceso::DirectorioPrograma() + "/../bin/ConsultaEstado";
  std::vector<double> consultas, openssl;
  int ultimo = -1;
  for (auto _ : estado) {
    bool bien = true;
    const auto t0 = std::chrono::steady_clock::now();
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv({programa, kAplicacion}, op);
    consultas.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    ultimo = r.codigo;
    // Every file carries both signatures: "Firmada. No habilitado el envio".
    bien = r.iniciado && r.codigo == 3;
    openssl.push_back(qz::bench::VerificaConOpenssl(e, bien));
    if (!bien) estado.SkipWithError("ConsultaEstado or an openssl run went wrong");
    estado.SetIterationTime(consultas.back());
  }
  const double c = Mediana(consultas), o = Mediana(openssl);
  estado.counters["estado"] = ultimo;
  estado.counters["consulta_ms"] = c * 1000;
  estado.counters["openssl_ms"] = o * 1000;
  estado.counters["consulta_x"] = c / o;
}
BENCHMARK(ConsultaEstado1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
