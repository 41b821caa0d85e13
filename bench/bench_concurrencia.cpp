// Several processes on one profiles directory, as the programs of several
// machines share it.
//
// Secure log: 8 processes released together append to one log. Goals: their
// aggregate rate is at least half the rate of one process appending alone,
// and the 99th percentile of one append among them is at most 100 ms (the
// longest is printed beside it).
//
// Users file: 4 processes rewrite users in place (ModificarUsuario) while 2
// read the whole file (LeerUsuarios). Goal: each reader's rate is within 2x
// of the rate of one reader alone. Every read is also checked for a record
// that mixes two versions; there must be none.
#include <benchmark/benchmark.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RegistrosPerfiles.h"
#include "core/profiles/SecureLogQZ.h"
#include "instalacion_bench.h"
#include "tests/core/profiles/perfiles_prueba.h"

namespace {

using Reloj = std::chrono::steady_clock;

constexpr int kEscritoresLog = 8;
constexpr int kRegistrosPorEscritor = 1500;
constexpr int kRegistrosSolo = 4000;
constexpr int kUsuarios = 100;
constexpr int kEscritoresPerfil = 4;
constexpr int kLectoresPerfil = 2;
constexpr int kLecturas = 1500;
constexpr int kMaxEsperas = 4000;  // appends timed one by one per process

double Segundos(Reloj::duration d) { return std::chrono::duration<double>(d).count(); }

// What each process reports back, in memory shared with the parent.
struct Resultado {
  long long hechas;
  double segundos;
  double esperaMaxima;  // seconds
  long long malas;      // reads with a record of two versions, or failed appends
  float esperas[kMaxEsperas];  // seconds, the first kMaxEsperas operations
};

struct Compartido {
  std::atomic<bool> parar;
  std::atomic<int> listos;
  Resultado resultados[16];
};

Compartido* MemoriaCompartida() {
  void* p = ::mmap(nullptr, sizeof(Compartido), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) std::abort();
  return new (p) Compartido{};
}

// Forks n children that run cuerpo(i, resultado) together once all are ready;
// returns the wall time from their release until the last one ended.
template <class F>
double EnProcesos(Compartido* c, int n, F&& cuerpo, int esperarA = -1) {
  int barrera[2];
  if (::pipe(barrera) != 0) std::abort();
  c->listos = 0;
  c->parar = false;
  std::vector<pid_t> hijos;
  for (int i = 0; i < n; ++i) {
    const pid_t pid = ::fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
      ::close(barrera[1]);
      ++c->listos;
      char b;
      while (::read(barrera[0], &b, 1) < 0) {
      }
      c->resultados[i] = Resultado{};
      cuerpo(i, c->resultados[i]);
      ::_exit(0);
    }
    hijos.push_back(pid);
  }
  while (c->listos.load() < n) std::this_thread::yield();
  const auto t0 = Reloj::now();
  ::close(barrera[0]);
  ::close(barrera[1]);
  // With esperarA, the children from that index on run until told to stop
  // once the others have ended.
  const int primeros = esperarA < 0 ? n : esperarA;
  for (int i = 0; i < primeros; ++i) ::waitpid(hijos[i], nullptr, 0);
  const double segundos = Segundos(Reloj::now() - t0);
  c->parar = true;
  for (int i = primeros; i < n; ++i) ::waitpid(hijos[i], nullptr, 0);
  return segundos;
}


qz::bench::InstalacionBench& LaInstalacion() {
  static qz::bench::InstalacionBench i;
  return i;
}

// Each run measures the lone process and the crowd one after the other, so
// that both see the same machine; the ratios are taken per run and the
// median of the runs is reported.
constexpr int kRuns = 5;

double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

void Anota(Resultado& r, Reloj::time_point t0, bool bien) {
  const double espera = Segundos(Reloj::now() - t0);
  r.esperaMaxima = std::max(r.esperaMaxima, espera);
  if (r.hechas < kMaxEsperas) r.esperas[r.hechas] = static_cast<float>(espera);
  ++r.hechas;
  if (!bien) ++r.malas;
}

// --- Secure log -------------------------------------------------------------

std::vector<double> g_logSolo, g_logJuntos, g_logRazon;
double g_esperaMaximaSolo = 0, g_esperaMaximaJuntos = 0;
std::vector<double> g_esperasJuntos;  // every append of the crowd, all runs

// The 99th percentile of `v` (nearest rank).
double Percentil99(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const std::size_t k = (v.size() * 99 + 99) / 100;
  return v[std::min(v.size(), std::max<std::size_t>(k, 1)) - 1];
}

void EscribeRegistros(int proceso, int n, Resultado& r) {
  const auto inicio = Reloj::now();
  for (int i = 0; i < n; ++i) {
    const auto t0 = Reloj::now();
    CSecureLogQZ log;
    const std::string texto = "proceso " + std::to_string(proceso) + " registro " + std::to_string(i);
    Anota(r, t0, log.slEscribeLog(texto.c_str(), "BENCH") == 1);
  }
  r.segundos = Segundos(Reloj::now() - inicio);
}

// Appends n records from each of `procesos` processes to a new log; the
// aggregate rate, or 0 when a record was lost or the log does not verify.
double RitmoLog(Compartido* c, int procesos, int n, double& esperaMaxima, std::vector<double>* esperas = nullptr) {
  std::filesystem::remove(LaInstalacion().perfiles + "/userqz.log");
  const double s = EnProcesos(c, procesos, [n](int i, Resultado& r) { EscribeRegistros(i, n, r); });
  bool bien = true;
  for (int i = 0; i < procesos; ++i) {
    esperaMaxima = std::max(esperaMaxima, c->resultados[i].esperaMaxima);
    bien = bien && c->resultados[i].malas == 0;
    if (esperas != nullptr)
      esperas->insert(esperas->end(), c->resultados[i].esperas,
                      c->resultados[i].esperas + std::min<long long>(c->resultados[i].hechas, kMaxEsperas));
  }
  CSecureLogQZ log;
  if (!bien || log.slCompruebaIntegridad() != procesos * n) return 0;
  return procesos * n / s;
}

void BM_LogOchoProcesosFrenteAUno(benchmark::State& state) {
  LaInstalacion();
  Compartido* c = MemoriaCompartida();
  for (auto _ : state) {
    const double solo = RitmoLog(c, 1, kRegistrosSolo, g_esperaMaximaSolo);
    const auto t0 = Reloj::now();
    const double juntos = RitmoLog(c, kEscritoresLog, kRegistrosPorEscritor, g_esperaMaximaJuntos, &g_esperasJuntos);
    state.SetIterationTime(Segundos(Reloj::now() - t0));
    if (solo == 0 || juntos == 0) state.SkipWithError("a record was lost or the log does not verify");
    g_logSolo.push_back(solo);
    g_logJuntos.push_back(juntos);
    g_logRazon.push_back(juntos / solo);
  }
  state.counters["solo/s"] = Mediana(g_logSolo);
  state.counters["juntos/s"] = Mediana(g_logJuntos);
  state.counters["espera_p99_ms"] = Percentil99(g_esperasJuntos) * 1e3;
  state.counters["espera_max_ms"] = g_esperaMaximaJuntos * 1e3;
  ::munmap(c, sizeof(Compartido));
}

// --- Users file ---------------------------------------------------------------

std::vector<double> g_lecturasSolo, g_lecturasJuntos, g_lecturasRazon, g_cambios;
long long g_lecturasMalas = 0;

t_Usuario Marcado(int i, char marca) {
  char alias[16];
  std::snprintf(alias, sizeof alias, "USU%03d", i);
  return qz::prueba::Marcado(alias, marca);
}

bool DeUnaVersion(const t_Usuario& u) {
  const char m = u.szEmail[0];
  for (const t_Certificado& c : u.Certificados)
    if (c.szDN[0] != m || c.szDN[sizeof c.szDN - 2] != m || c.szEmisor[sizeof c.szEmisor - 2] != m ||
        c.szNumeroSerie[sizeof c.szNumeroSerie - 2] != m)
      return false;
  return u.szEmail[sizeof u.szEmail - 2] == m;
}

void PreparaUsuarios() {
  LaInstalacion();
  // An empty file to start from: the first insert into a missing one
  // reports it missing, as a reader would.
  qz::bench::InstalacionBench::Escribe(LaInstalacion().perfiles + "/userqz.cfg", "");
  CPerfilesQZ p;
  for (int i = 0; i < kUsuarios; ++i) {
    const t_Usuario u = Marcado(i, 'a');
    p.InsertarUsuario(&u, true);
  }
}

void Lee(Resultado& r) {
  CPerfilesQZ p;
  t_Usuario filtro{};
  filtro.iTipo = 2;
  const auto inicio = Reloj::now();
  for (int i = 0; i < kLecturas; ++i) {
    const auto t0 = Reloj::now();
    t_Usuario* lista = nullptr;
    const int n = p.LeerUsuarios(&filtro, &lista);
    bool bien = n == kUsuarios;
    for (int j = 0; j < n && bien; ++j) bien = DeUnaVersion(lista[j]);
    std::free(lista);
    Anota(r, t0, bien);
  }
  r.segundos = Segundos(Reloj::now() - inicio);
}

void Cambia(int k, Resultado& r, const std::atomic<bool>& parar) {
  CPerfilesQZ p;
  const auto inicio = Reloj::now();
  for (int i = 0; !parar.load(); ++i) {
    const auto t0 = Reloj::now();
    const int usuario = (i * kEscritoresPerfil + k) % kUsuarios;
    t_Usuario antes = Marcado(usuario, 'a');
    antes.iNumCertificados = 0;
    t_Usuario despues = Marcado(usuario, static_cast<char>('a' + (i + k) % 26));
    p.ModificarUsuario(&antes, &despues);
    Anota(r, t0, true);
  }
  r.segundos = Segundos(Reloj::now() - inicio);
}

void BM_LectoresConCuatroEscritoresFrenteAUnoSolo(benchmark::State& state) {
  PreparaUsuarios();
  Compartido* c = MemoriaCompartida();
  for (auto _ : state) {
    EnProcesos(c, 1, [](int, Resultado& r) { Lee(r); });
    const double solo = c->resultados[0].hechas / c->resultados[0].segundos;
    g_lecturasMalas += c->resultados[0].malas;

    const double s = EnProcesos(
        c, kLectoresPerfil + kEscritoresPerfil,
        [c](int i, Resultado& r) {
          if (i < kLectoresPerfil) Lee(r);
          else Cambia(i - kLectoresPerfil, r, c->parar);
        },
        kLectoresPerfil);
    state.SetIterationTime(s);
    double peor = 1e30;
    long long cambios = 0;
    double segundosCambios = 0;
    for (int i = 0; i < kLectoresPerfil; ++i) {
      peor = std::min(peor, c->resultados[i].hechas / c->resultados[i].segundos);
      g_lecturasMalas += c->resultados[i].malas;
    }
    for (int i = kLectoresPerfil; i < kLectoresPerfil + kEscritoresPerfil; ++i) {
      cambios += c->resultados[i].hechas;
      segundosCambios = std::max(segundosCambios, c->resultados[i].segundos);
    }
    g_lecturasSolo.push_back(solo);
    g_lecturasJuntos.push_back(peor);
    g_lecturasRazon.push_back(solo / peor);
    g_cambios.push_back(cambios / segundosCambios);
  }
  state.counters["solo/s"] = Mediana(g_lecturasSolo);
  state.counters["con_escritores/s"] = Mediana(g_lecturasJuntos);
  state.counters["cambios/s"] = Mediana(g_cambios);
  state.counters["lecturas_mezcladas"] = static_cast<double>(g_lecturasMalas);
  ::munmap(c, sizeof(Compartido));
}

BENCHMARK(BM_LogOchoProcesosFrenteAUno)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(kRuns);
BENCHMARK(BM_LectoresConCuatroEscritoresFrenteAUnoSolo)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kRuns);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  if (!g_logRazon.empty()) {
    const double razon = Mediana(g_logRazon);
    std::printf("\nsecure log, median of %zu runs:\n", g_logRazon.size());
    std::printf("  1 process alone: %.0f records/s (longest append %.2f ms)\n", Mediana(g_logSolo),
                g_esperaMaximaSolo * 1e3);
    std::printf("  %d processes together: %.0f records/s = %.2f of one alone (goal >= 0.5): %s\n", kEscritoresLog,
                Mediana(g_logJuntos), razon, razon >= 0.5 ? "met" : "NOT MET");
    const double p99 = Percentil99(g_esperasJuntos);
    std::printf("  one append among them, all runs: 99th percentile %.2f ms (goal <= 100): %s; longest %.2f ms\n",
                p99 * 1e3, p99 <= 0.1 ? "met" : "NOT MET", g_esperaMaximaJuntos * 1e3);
  }
  if (!g_lecturasRazon.empty()) {
    const double razon = Mediana(g_lecturasRazon);
    std::printf("users file of %d users, median of %zu runs:\n", kUsuarios, g_lecturasRazon.size());
    std::printf("  1 reader alone: %.0f reads/s\n", Mediana(g_lecturasSolo));
    std::printf("  slower of %d readers with %d writers (%.0f changes/s): %.0f reads/s, %.2fx slower (goal <= 2): %s\n",
                kLectoresPerfil, kEscritoresPerfil, Mediana(g_cambios), Mediana(g_lecturasJuntos), razon,
                razon <= 2.0 ? "met" : "NOT MET");
    std::printf("  reads that mixed two versions of a record: %lld (goal 0): %s\n", g_lecturasMalas,
                g_lecturasMalas == 0 ? "met" : "NOT MET");
  }
  return 0;
}
