// "Consultar" of the secure-log query over a log of 100,000 records (the
// read, the header texts and the list filled), against slRetornaLog alone
// over the same log, run in pairs alternately in the same run. Goal: the
// query takes no more than twice the read.
#include <benchmark/benchmark.h>
#include <sched.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <limits>
#include <string>
#include <vector>

#include "bench/directorio_bench.h"
#include "core/profiles/SecureLogQZ.h"
#include "ui/common/ConsultaLog.h"

namespace {

constexpr int kRegistros = 100000;
std::string g_dir;
// Best times so far; kSinMedida until a run measures.
constexpr double kSinMedida = std::numeric_limits<double>::max();
double g_mejorConsulta = kSinMedida;
double g_mejorLectura = kSinMedida;

double Segundos(std::chrono::steady_clock::time_point desde) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

void Prepara() {
  static const qz::bench::DirectorioBench directorio("qzbench");
  g_dir = directorio.Ruta();
  // No installation: the log is "userqz.log" of the current directory.
  ::setenv("QUILLEXQZ_REGISTRY", (g_dir + "/no-registry.ini").c_str(), 1);
  if (::chdir(g_dir.c_str()) != 0) std::exit(1);
  CSecureLogQZ log;
  char texto[200];
  for (int i = 0; i < kRegistros; ++i) {
    std::snprintf(texto, sizeof texto, "ANA ha firmado el fichero nomina_%06d.txt", i);
    if (log.slEscribeLog(texto, i % 3 ? "NOMINAS" : "PROVEEDORES") != 1) {
      std::fprintf(stderr, "cannot write the log: %s\n", log.slDameError());
      std::exit(1);
    }
  }
}

std::time_t Desde() {
  std::tm t{};
  t.tm_year = 100;
  t.tm_mday = 1;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// One pair per iteration: the log layer's read, then the dialog's query.
void BM_ConsultarFrenteARetornaLog(benchmark::State& state) {
  qz::ui::CDlgConsultaLog dialogo;
  dialogo.m_sFecha = "2000/01/01";
  dialogo.show();
  QApplication::processEvents();
  const std::time_t desde = Desde();
  std::size_t leidos = 0;
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    {
      CSecureLogQZ log;
      CSecureLog::Cabecera cabecera{};
      std::vector<CSecureLog::Log*> registros;
      const int r = log.slRetornaLog(nullptr, &desde, &cabecera, &registros);
      // The records written here, and any the program wrote itself.
      leidos = registros.size();
      if (r != 1 || static_cast<int>(leidos) < kRegistros) {
        std::fprintf(stderr, "slRetornaLog: %d, %zu records: %s\n", r, registros.size(), log.slDameError());
        state.SkipWithError("slRetornaLog failed");
      }
      CSecureLog::slLiberaRegistros(registros);
    }
    g_mejorLectura = std::min(g_mejorLectura, Segundos(t0));
    t0 = std::chrono::steady_clock::now();
    dialogo.Consulta();
    g_mejorConsulta = std::min(g_mejorConsulta, Segundos(t0));
    if (static_cast<std::size_t>(dialogo.Registros().Filas()) != leidos)
      state.SkipWithError("the query listed another count");
  }
  state.SetItemsProcessed(state.iterations() * kRegistros);
}
BENCHMARK(BM_ConsultarFrenteARetornaLog)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

}  // namespace

int main(int argc, char** argv) {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  CPU_SET(0, &cpus);
  sched_setaffinity(0, sizeof cpus, &cpus);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication aplicacion(argc, argv);
  benchmark::Initialize(&argc, argv);
  Prepara();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only a run that measured has a verdict (not a listing).
  if (g_mejorConsulta < kSinMedida && g_mejorLectura < kSinMedida) {
    const double razon = g_mejorConsulta / g_mejorLectura;
    std::printf("\nsecure-log query, %d records, best of the paired runs on one core:\n", kRegistros);
    std::printf("  slRetornaLog %.1f ms; \"Consultar\" %.1f ms; query / read = %.2f (goal <= 2): %s\n",
                g_mejorLectura * 1e3, g_mejorConsulta * 1e3, razon, razon <= 2.0 ? "met" : "NOT MET");
  }
  std::remove((g_dir + "/userqz.log").c_str());
  std::remove(g_dir.c_str());
  return 0;
}
