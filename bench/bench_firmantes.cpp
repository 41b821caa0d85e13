// The signer listing of 1,000 attached files of 10 KB, each signed by two
// users (DameFirmantesFichero: every signer checked against the data file
// and mapped to its profile user), with the verification cache on: cold
// (an empty cache) and warm (the same listing again in the same process),
// against `openssl cms -verify` of the same files, one run per file, summed,
// measured in the same run.
//
// Goals: cold within 1.5x of the openssl sum ("frio_x" <= 1.5); warm under
// 10 % of cold ("caliente_x" < 0.1).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/aplicacion_firmada_bench.h"
#include "core/workflow/FicherosAplicacionQZ.h"

namespace {

constexpr int kFicheros = 1000;
constexpr std::size_t kTamano = 10 * 1024;
const char* const kAplicacion = "BENCH";

using Entorno = qz::bench::AplicacionFirmada;

// Made once for the whole run.
Entorno& Preparado() {
  static Entorno e;
  static const bool listo = (qz::bench::PreparaAplicacionFirmada(e, kAplicacion, kFicheros, kTamano), true);
  (void)listo;
  return e;
}

double Segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Lists every file; false when a listing is not the two users.
double Listado(CFicherosAplicacionQZ& flujo, const Entorno& e, bool& bien) {
  const auto t0 = std::chrono::steady_clock::now();
  for (const std::string& n : e.nombres) {
    std::vector<std::string> usuarios, sujetos;
    std::string importe;
    bien = flujo.DameFirmantesFichero(n, kAplicacion, usuarios, sujetos, importe) == 2 && bien &&
           usuarios == std::vector<std::string>{"ANA", "LUIS"};
  }
  return Segundos(std::chrono::steady_clock::now() - t0);
}

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void Firmantes1000(benchmark::State& estado) {
  const Entorno& e = Preparado();
  std::vector<double> frios, calientes, openssl;
  for (auto _ : estado) {
    bool bien = true;
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    CFicherosAplicacionQZ flujo;
    flujo.m_iUsaCache = 1;
    frios.push_back(Listado(flujo, e, bien));
    calientes.push_back(Listado(flujo, e, bien));
    openssl.push_back(qz::bench::VerificaConOpenssl(e, bien));
    if (!bien) estado.SkipWithError("a listing or openssl run went wrong");
    estado.SetIterationTime(frios.back());
  }
  const double f = Mediana(frios), c = Mediana(calientes), o = Mediana(openssl);
  estado.counters["frio_ms"] = f * 1000;
  estado.counters["caliente_ms"] = c * 1000;
  estado.counters["openssl_ms"] = o * 1000;
  estado.counters["frio_x"] = f / o;
  estado.counters["caliente_x"] = c / f;
}
BENCHMARK(Firmantes1000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
