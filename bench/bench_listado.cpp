// Listing an application's files: 2,000 data files and their 2,000
// signature files in one directory, listed with DameFicherosAplicacionQZ
// (one pass over the directory and the busy test's two looks at every
// file), against what a user would run: `ls -l` of the same directory plus
// `wc -l` on every data file, separate processes, in the same run; ours and
// theirs alternate, one of each per iteration.
//
// Goal: the listing within 2x of that yardstick (veces_min and veces_med
// <= 2), with data files of 16 KB and of 256 KB. The files were written
// seconds before the listing, so the busy test hashes none of them; it
// compares what fstat gives. The busy test's
// one-second pause is left out (a program pays it once per listing,
// whatever the number of files).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/instalacion_bench.h"
#include "bench/pareado_bench.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace {

constexpr int kFicheros = 2000;

struct Entorno {
  std::string raiz, datos, aplicacion;
  std::vector<std::string> rutas;
};

void SinPausa() {}

// The installation (registry, profiles), made once; removed when the
// program exits.
const std::string& Raiz() {
  static const qz::bench::DirectorioBench directorio("qzbenchlistado");
  static const std::string raiz = [] {
    const std::string r = directorio.Ruta();
    const std::string instalacion = r + "/instalacion", perfiles = r + "/perfiles";
    for (const auto& d : {instalacion, perfiles}) qz::ficheros::CreaDirectorios(d);
    qz::ficheros::EscribeAtomico(r + "/registry.ini",
                                 "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=" + instalacion + "\n");
    qz::ficheros::EscribeAtomico(instalacion + "/path", perfiles);
    qz::ficheros::EscribeAtomico(perfiles + "/aplicqz.cfg", "");
    ::setenv("QUILLEXQZ_REGISTRY", (r + "/registry.ini").c_str(), 1);
    if (::chdir(r.c_str()) != 0) std::perror(r.c_str());
    qz::flujo::InstalaPausaOcupado(&SinPausa);
    return r;
  }();
  return raiz;
}

// An application of kFicheros data files of `kb` KB each, made once.
const Entorno& Preparado(int kb) {
  static std::map<int, Entorno> entornos;
  auto [it, nuevo] = entornos.try_emplace(kb);
  Entorno& e = it->second;
  if (nuevo) {
    e.aplicacion = "BENCH" + std::to_string(kb);
    e.datos = Raiz() + "/" + e.aplicacion;
    qz::ficheros::CreaDirectorios(e.datos);
    t_Aplicacion a{};
    qz::perfiles::PonTexto(a.szNombre, e.aplicacion);
    a.iSentido = qz::flujo::kSentidoEmision;
    qz::perfiles::PonTexto(a.szModoFirma, "PKCS#7_DETACHED");
    qz::perfiles::PonTexto(a.szDirDatos, e.datos + "/*.*");
    qz::perfiles::PonTexto(a.szDirFirmas, e.datos);  // the signatures beside the data files
    qz::perfiles::PonTexto(a.szVisualizador, "VisorEmbargos.exe");
    CPerfilesQZ().InsertarAplicacion(&a, true);

    for (int i = 0; i < kFicheros; ++i) {
      char nombre[32];
      std::snprintf(nombre, sizeof nombre, "REMESA%05d.TXT", i);
      e.rutas.push_back(e.datos + "/" + nombre);
      qz::ficheros::EscribeAtomico(e.rutas.back(), qz::bench::ContenidoBanco(kb * 1024u, static_cast<unsigned>(i)));
      qz::ficheros::EscribeAtomico(e.rutas.back() + ".ANA.p7b",
                                   qz::bench::ContenidoBanco(3 * 1024, static_cast<unsigned>(~i)));
    }
    // Files that have been there a while, as those a user lists are: the
    // busy test hashes only the ones changed within two seconds.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
  }
  return e;
}

double Segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double Listado(const Entorno& e) {
  CFicherosAplicacionQZ flujo;
  t_FicheroAplicacion* lista = nullptr;
  const auto t0 = std::chrono::steady_clock::now();
  const int n = flujo.DameFicherosAplicacionQZ(e.aplicacion.c_str(), &lista);
  const auto t1 = std::chrono::steady_clock::now();
  std::free(lista);
  if (n != kFicheros) std::fprintf(stderr, "listed %d files, expected %d\n", n, kFicheros);
  return Segundos(t1 - t0);
}

// What a user would run to see the same: `ls -l` of the directory, then
// `wc -l` on every data file, each a process of its own.
double Referencia(const Entorno& e) {
  std::vector<std::string> wc = {"wc", "-l"};
  wc.insert(wc.end(), e.rutas.begin(), e.rutas.end());
  return qz::bench::Segundos([&] {
    qz::proceso::EjecutaArgv({"ls", "-l", e.datos});
    qz::proceso::EjecutaArgv(wc);
  });
}

void Listado2000(benchmark::State& estado) {
  const Entorno& e = Preparado(static_cast<int>(estado.range(0)));
  qz::bench::Pareado p;
  for (auto _ : estado) {
    const double l = Listado(e);
    p.nuestro.push_back(l);
    estado.SetIterationTime(l);
    p.par.push_back(Referencia(e));
  }
  p.Publica(estado, "ls_wc");
}
BENCHMARK(Listado2000)->ArgName("KB")->Arg(16)->Arg(256)->UseManualTime()->Iterations(15)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
