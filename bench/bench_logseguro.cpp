// Integrity check of a 200,000-record secure log, against `openssl dgst`
// computing the same HMAC (MD5, same key) over the same bytes in the same
// run. Goals: at least 300,000 records a second on one core, and no more
// than twice the time openssl takes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <sched.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <string>

#include "bench/directorio_bench.h"
#include "core/profiles/SecureLog.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

constexpr int kRegistros = 200000;
std::string g_dir;
std::string g_log;
std::string g_claveHex;
std::string g_hmacEsperado;
// Best times so far; kSinMedida until a run measures.
constexpr double kSinMedida = std::numeric_limits<double>::max();
double g_mejorComprobacion = kSinMedida;
double g_mejorOpenssl = kSinMedida;

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

void Prepara() {
  static const qz::bench::DirectorioBench directorio("qzbench");
  g_dir = directorio.Ruta();
  // No registry file: the log uses its built-in password.
  ::setenv("QUILLEXQZ_REGISTRY", (g_dir + "/no-registry.ini").c_str(), 1);
  g_log = g_dir + "/userqz.log";
  CSecureLog log;
  log.slSeleccionaFichero(g_log.c_str());
  unsigned char datos[300];
  for (int i = 0; i < kRegistros; ++i) {
    const int n = std::snprintf(reinterpret_cast<char*>(datos), sizeof datos,
                                "NOMINAS%c%cFirmado el fichero nomina_%06d.txt por el usuario ANA", 0, 0, i);
    if (log.slEscribeLog(datos, n) != 1) {
      std::fprintf(stderr, "cannot write the log: %s\n", log.slDameError());
      std::exit(1);
    }
  }
  // The key as the log derives it: MD5 of its password.
  const std::string password = "Qz3LgVr7Tn1";
  unsigned char clave[16];
  unsigned int n = 0;
  EVP_Digest(password.data(), password.size(), clave, &n, EVP_md5(), nullptr);
  for (unsigned i = 0; i < n; ++i) g_claveHex += qz::texto::FormatoC("%02x", clave[i]);
  std::string bytes;
  qz::ficheros::LeeFichero(g_log, bytes);
  unsigned char mac[16];
  unsigned int m = 0;
  HMAC(EVP_md5(), clave, 16, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), mac, &m);
  for (unsigned i = 0; i < m; ++i) g_hmacEsperado += qz::texto::FormatoC("%02x", mac[i]);
}

void BM_CompruebaIntegridad(benchmark::State& state) {
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    CSecureLog log;
    log.slSeleccionaFichero(g_log.c_str());
    const int n = log.slCompruebaIntegridad();
    g_mejorComprobacion = std::min(g_mejorComprobacion, Segundos(t0));
    if (n != kRegistros) state.SkipWithError(log.slDameError());
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(40 + 340LL * kRegistros));
}
BENCHMARK(BM_CompruebaIntegridad)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

void BM_OpensslDgstHmacMd5(benchmark::State& state) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    const auto r = qz::proceso::EjecutaArgv(
        {"openssl", "dgst", "-md5", "-mac", "HMAC", "-macopt", "hexkey:" + g_claveHex, g_log}, op);
    g_mejorOpenssl = std::min(g_mejorOpenssl, Segundos(t0));
    if (!r.iniciado || r.codigo != 0 || r.salida.find(g_hmacEsperado) == std::string::npos) {
      state.SkipWithError("openssl dgst failed or computed another HMAC");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(40 + 340LL * kRegistros));
}
BENCHMARK(BM_OpensslDgstHmacMd5)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
  // One core for the check and for the openssl it is compared with.
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  sched_setaffinity(0, sizeof cpus, &cpus);

  benchmark::Initialize(&argc, argv);
  Prepara();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  // Only a run that measured both sides has a verdict (not a listing or a
  // filter that left one out).
  if (g_mejorComprobacion < kSinMedida && g_mejorOpenssl < kSinMedida) {
    const double porSegundo = kRegistros / g_mejorComprobacion;
    const double razon = g_mejorComprobacion / g_mejorOpenssl;
    std::printf("\nsecure-log integrity check, %d records, best of the runs on one core:\n", kRegistros);
    std::printf("  check %.1f ms = %.0f records/s (goal >= 300000): %s\n", g_mejorComprobacion * 1e3, porSegundo,
                porSegundo >= 300000 ? "met" : "NOT MET");
    std::printf("  openssl dgst HMAC-MD5 over the same file %.1f ms; check / openssl = %.2f (goal <= 2): %s\n",
                g_mejorOpenssl * 1e3, razon, razon <= 2.0 ? "met" : "NOT MET");
  }
  std::remove(g_log.c_str());
  std::remove(g_dir.c_str());
  return 0;
}
