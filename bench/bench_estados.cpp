// ConsultaEstado on an application of 1,000 signed data files (10 KB, two
// signers each, PKCS#7 attached): the whole program run, cold (a new
// process, nothing cached), against `openssl cms -verify` of the same
// signature files, one run per file, summed, measured in the same run. The
// program's time includes the file listing's one-second busy-file pause.
// Paired with it, run alternately in the same iterations, its floor: one
// process that lists the data directory, makes the busy test's one-second
// wait and verifies every signature file with OpenSSL in-process
// (bench/suelo_consulta_estado.cpp).
//
// Goals: within 1.5x of the openssl sum ("consulta_x" <= 1.5), and within
// 1.5x of the floor ("suelo_x" <= 1.5; the aim is 1.3).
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
  const std::string suelo = qz::proceso::DirectorioPrograma() + "/suelo_consulta_estado";
  std::vector<double> consultas, openssl, suelos;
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
    const auto t1 = std::chrono::steady_clock::now();
    const auto s = qz::proceso::EjecutaArgv({suelo, e.datos, e.firmas});
    suelos.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t1).count());
    bien = bien && s.iniciado && s.codigo == 0;
    openssl.push_back(qz::bench::VerificaConOpenssl(e, bien));
    if (!bien) estado.SkipWithError("ConsultaEstado or an openssl run went wrong");
    estado.SetIterationTime(consultas.back());
  }
  const double c = Mediana(consultas), o = Mediana(openssl), f = Mediana(suelos);
  estado.counters["estado"] = ultimo;
  estado.counters["consulta_ms"] = c * 1000;
  estado.counters["openssl_ms"] = o * 1000;
  estado.counters["consulta_x"] = c / o;
  estado.counters["suelo_ms"] = f * 1000;
  estado.counters["suelo_x"] = c / f;
}
BENCHMARK(ConsultaEstado1000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
