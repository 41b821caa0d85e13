// Someone else's command line held to the trust rule word by word: a run
// of /bin/true with one word as long as a profile's command may be (259
// characters), made mostly or wholly of separators, so that it gives as
// many names as a word of that length can (tens of thousands in the worst
// of them, every one looked at in the working directory); and words of
// names that begin with '~', where each different text up to a '/' names
// an account (thousands of them: each looked up once at most, and one
// whose name holds a separator only when the machine lists such an
// account). The same run without the check beside each, for what
// starting the program costs.
//
// Goal: each word judged and the program run in well under a second, at
// most 0.5 s (the median of the runs); a word of '~' names at most 0.25 s.
#include <benchmark/benchmark.h>

#include <climits>
#include <cstdio>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/directorio_bench.h"
#include "bench/pareado_bench.h"
#include "platform/palabras.h"
#include "platform/proceso.h"

namespace {

constexpr std::size_t kLargo = 259;  // the longest command a profile holds
constexpr double kObjetivo = 0.5;    // seconds
constexpr double kObjetivoTildes = 0.25;  // a word of names that begin with '~'

struct Palabra {
  const char* id;      // the benchmark's name
  const char* nombre;  // what the word is
  std::string texto;
  std::vector<double> con, sin;  // seconds, with the check and without
};

// Characters of `alfabeto` in a fixed pseudo-random order (the generator's
// sequence is the same everywhere), `kLargo` of them.
std::string AlAzar(const std::string& alfabeto, unsigned semilla) {
  std::minstd_rand g(semilla);
  std::string r;
  while (r.size() < kLargo) r += alfabeto[g() % alfabeto.size()];
  return r;
}

// Bits of text of `trozos` in a fixed pseudo-random order, cut at `kLargo`.
std::string AlAzarTrozos(const std::vector<std::string>& trozos, unsigned semilla) {
  std::minstd_rand g(semilla);
  std::string r;
  while (r.size() < kLargo) r += trozos[g() % trozos.size()];
  r.resize(kLargo);
  return r;
}

std::string Repite(const std::string& trozo) {
  std::string r;
  while (r.size() < kLargo) r += trozo;
  r.resize(kLargo);
  return r;
}

std::vector<Palabra>& Palabras() {
  static std::vector<Palabra> p = {
      {"Palabra/separadores", "separators only, in no order", AlAzar("=:,;", 1), {}, {}},
      {"Palabra/ciclo", "'=:,;' over and over", Repite("=:,;"), {}, {}},
      {"Palabra/letras", "letters and separators, in no order", AlAzar("=:,;ab", 2), {}, {}},
      {"Palabra/barras", "'/x=' over and over", Repite("/x="), {}, {}},
      {"Palabra/derivados", "'~', '@', '-' and separators, in no order", AlAzar("=:,;~@-a", 3), {}, {}},
      // Names that begin with '~': in turn, few different texts; in no
      // order, thousands of accounts to look up.
      {"Palabra/tildes", "'~=' and '~x=' in turn", Repite("~=~x="), {}, {}},
      {"Palabra/tildes_azar", "'~=' and '~x=' in no order", AlAzarTrozos({"~=", "~x="}, 4), {}, {}},
      {"Palabra/tildes_tres", "'~=', '~x=' and '~xy:' in no order", AlAzarTrozos({"~=", "~x=", "~xy:"}, 6), {}, {}},
      {"Palabra/tildes_listas", "'~', '~x', '~root' in ':', ',' lists", AlAzarTrozos({"~:", "~x,", "~root=", "~;"}, 5),
       {}, {}},
  };
  return p;
}

// How many accounts the word's names name ("~user" up to a '/', each
// different text one).
std::size_t Cuentas(const std::string& palabra) {
  std::vector<qz::palabras::NombreDePalabra> nombres;
  qz::palabras::NombresDePalabra(palabra, nombres);
  std::set<std::string_view> cuentas;
  for (const auto& n : nombres) {
    if (n.forma != qz::palabras::NombreDePalabra::Forma::Tilde) continue;
    const std::string_view cuenta = n.escrito.substr(1, n.escrito.find('/') - 1);
    if (!cuenta.empty() && cuenta.size() <= LOGIN_NAME_MAX) cuentas.insert(cuenta);
  }
  return cuentas.size();
}

void Mide(benchmark::State& estado, Palabra* p) {
  static const qz::bench::DirectorioBench directorio("qzbench-palabras");
  qz::proceso::OpcionesEjecucion op;
  op.directorio = directorio.Ruta();  // where the relative names are looked at
  const std::vector<std::string> argv = {"/bin/true", p->texto};
  for (auto _ : estado) {
    op.compruebaPalabras = true;
    qz::proceso::ResultadoEjecucion r;
    p->con.push_back(qz::bench::Segundos([&] { r = qz::proceso::EjecutaArgv(argv, op); }));
    if (!r.iniciado || r.codigo != 0) {
      estado.SkipWithError(("not run: " + r.textoError).c_str());
      break;
    }
    op.compruebaPalabras = false;
    p->sin.push_back(qz::bench::Segundos([&] { r = qz::proceso::EjecutaArgv(argv, op); }));
  }
  estado.counters["ms_med"] = qz::bench::Mediana(p->con) * 1000;
  estado.counters["sin_ms_med"] = qz::bench::Mediana(p->sin) * 1000;
}

}  // namespace

int main(int argc, char** argv) {
  for (Palabra& p : Palabras())
    benchmark::RegisterBenchmark(p.id, Mide, &p)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bool cabecera = false;
  for (const Palabra& p : Palabras()) {
    if (p.con.empty() || p.sin.empty()) continue;  // left out by a filter, or refused
    if (!cabecera) std::printf("\na word of %zu characters held to the trust rule, median of the runs:\n", kLargo);
    cabecera = true;
    const double t = qz::bench::Mediana(p.con);
    const std::size_t cuentas = Cuentas(p.texto);
    std::printf("  %-42s %7.1f ms (the run alone %.1f ms", p.nombre, t * 1e3, qz::bench::Mediana(p.sin) * 1e3);
    if (cuentas > 0) std::printf("; %zu accounts named", cuentas);
    const double objetivo = std::string_view(p.id).starts_with("Palabra/tildes") ? kObjetivoTildes : kObjetivo;
    std::printf(") (goal <= %.0f ms): %s\n", objetivo * 1e3, t <= objetivo ? "met" : "NOT MET");
  }
  return 0;
}
