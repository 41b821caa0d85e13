// Profile-store readers against a plain read of the same file.
//
// A profile set of 10,000 users, 1,000 applications and 50,000 user
// relations, dated a minute back as a store in use is. A reader takes the
// file's bytes once and, while a fresh fstat shows the file unchanged,
// answers the next calls from them; the goal is that a call takes at most
// three times as long as reading the file's bytes once into a fresh buffer
// (open, one read, close), which is what every call used to cost at least.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RegistrosPerfiles.h"
#include "instalacion_bench.h"

namespace {

using qz::perfiles::PonTexto;

constexpr int kUsuarios = 10000;
constexpr int kAplicaciones = 1000;
constexpr int kRelaciones = 50000;

std::string Nombre(const char* formato, int i) {
  char b[16];
  std::snprintf(b, sizeof b, formato, i);
  return b;
}
std::string NombreUsuario(int i) { return Nombre("USU%05d", i); }
std::string NombreAplicacion(int i) { return Nombre("APL%04d", i); }

// A temporary installation: registry file, "path", and the profile files
// written slot by slot.
struct Instalacion : qz::bench::InstalacionBench {
  Instalacion() {
    std::vector<t_Usuario> usuarios(kUsuarios);
    for (int i = 0; i < kUsuarios; ++i) {
      t_Usuario& u = usuarios[i];
      u = t_Usuario{};
      PonTexto(u.szAlias, NombreUsuario(i));
      u.iTipo = i % 50 == 0 ? 1 : 0;
      u.iNumCertificados = 1;
      PonTexto(u.Certificados[0].szDN, "CN=" + NombreUsuario(i) + ", OU=Tesoreria, O=Empresa, C=ES");
      PonTexto(u.Certificados[0].szEmisor, "CN=Emisor, O=Empresa, C=ES");
      PonTexto(u.Certificados[0].szNumeroSerie, std::to_string(100000 + i));
      PonTexto(u.szEmail, NombreUsuario(i) + "@empresa.test");
    }
    qz::bench::EscribeRanuras(perfiles + "/userqz.cfg", usuarios);

    std::vector<t_Aplicacion> aplicaciones(kAplicaciones);
    for (int i = 0; i < kAplicaciones; ++i) {
      t_Aplicacion& a = aplicaciones[i];
      a = t_Aplicacion{};
      PonTexto(a.szNombre, NombreAplicacion(i));
      a.iSentido = i % 4 == 0 ? 4 : 3;
      PonTexto(a.szModoFirma, "PKCS#7_DETACHED");
      PonTexto(a.szDirDatos, "/datos/" + NombreAplicacion(i));
      PonTexto(a.szDirFirmas, "/firmas/" + NombreAplicacion(i));
      PonTexto(a.szVisualizador, "VisorTransferenciasSepa.exe");
    }
    qz::bench::EscribeRanuras(perfiles + "/aplicqz.cfg", aplicaciones);

    std::vector<t_RelUsuarioGrupoAplicacion> relaciones(kRelaciones);
    for (int i = 0; i < kRelaciones; ++i) {
      t_RelUsuarioGrupoAplicacion& r = relaciones[i];
      r = t_RelUsuarioGrupoAplicacion{};
      PonTexto(r.szUsuario, NombreUsuario(i % kUsuarios));
      PonTexto(r.szAplicacion, NombreAplicacion(i % kAplicaciones));
      PonTexto(r.szVisualizador, "VisorTransferenciasSepa.exe");
      PonTexto(r.szImporteMaximo, "100000.00");
      r.iNivelFirma = 1 + i % 5;
    }
    qz::bench::EscribeRanuras(perfiles + "/aplicgroupuserqz.cfg", relaciones);
  }

  std::string Fichero(const char* nombre) const { return raiz + "/perfiles/" + nombre; }
};

Instalacion& LaInstalacion() {
  static Instalacion instalacion;
  return instalacion;
}

// The baseline: the file's bytes read once into a fresh buffer.
void LeeBytes(benchmark::State& state, const char* nombre) {
  const std::string ruta = LaInstalacion().Fichero(nombre);
  for (auto _ : state) {
    const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st {};
    ::fstat(fd, &st);
    char* buf = static_cast<char*>(std::malloc(st.st_size));
    std::size_t hecho = 0;
    while (hecho < static_cast<std::size_t>(st.st_size)) {
      const ssize_t r = ::read(fd, buf + hecho, st.st_size - hecho);
      if (r <= 0) break;
      hecho += r;
    }
    ::close(fd);
    benchmark::DoNotOptimize(buf);
    std::free(buf);
    state.counters["bytes"] = static_cast<double>(hecho);
  }
}

void BM_Bytes_Usuarios(benchmark::State& s) { LeeBytes(s, "userqz.cfg"); }
void BM_Bytes_Aplicaciones(benchmark::State& s) { LeeBytes(s, "aplicqz.cfg"); }
void BM_Bytes_Relaciones(benchmark::State& s) { LeeBytes(s, "aplicgroupuserqz.cfg"); }

void BM_LeerUsuarios(benchmark::State& state) {
  LaInstalacion();
  CPerfilesQZ perfiles;
  t_Usuario filtro{};
  filtro.iTipo = 2;
  t_Usuario* primera = nullptr;
  std::free(primera + 0 * perfiles.LeerUsuarios(&filtro, &primera));  // the read that keeps the bytes
  for (auto _ : state) {
    t_Usuario* lista = nullptr;
    const int n = perfiles.LeerUsuarios(&filtro, &lista);
    if (n != kUsuarios) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(lista);
    std::free(lista);
  }
}

void BM_LeerAplicacion(benchmark::State& state) {
  LaInstalacion();
  CPerfilesQZ perfiles;
  const std::string nombre = NombreAplicacion(kAplicaciones - 1);
  t_Aplicacion primera;
  perfiles.LeerAplicacion(nombre.c_str(), &primera);  // the read that keeps the bytes
  for (auto _ : state) {
    t_Aplicacion a;
    if (perfiles.LeerAplicacion(nombre.c_str(), &a) != 1) state.SkipWithError("not found");
    benchmark::DoNotOptimize(a);
  }
}

void BM_LeerRelUsuarioGrupoAplicacion(benchmark::State& state) {
  LaInstalacion();
  CPerfilesQZ perfiles;
  t_RelUsuarioGrupoAplicacion filtro{};
  PonTexto(filtro.szAplicacion, NombreAplicacion(kAplicaciones / 2));
  t_RelUsuarioGrupoAplicacion* primera = nullptr;
  std::free(primera + 0 * perfiles.LeerRelUsuarioGrupoAplicacion(&filtro, &primera));  // keeps the bytes
  for (auto _ : state) {
    t_RelUsuarioGrupoAplicacion* lista = nullptr;
    const int n = perfiles.LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
    if (n != kRelaciones / kAplicaciones) state.SkipWithError("wrong count");
    benchmark::DoNotOptimize(lista);
    std::free(lista);
  }
}

BENCHMARK(BM_Bytes_Usuarios)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeerUsuarios)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bytes_Aplicaciones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeerAplicacion)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Bytes_Relaciones)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LeerRelUsuarioGrupoAplicacion)->Unit(benchmark::kMillisecond);

// Prints the console table and then each reader's time over its baseline.
class ReporteRazones : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) tiempos_[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    const struct {
      const char* lector;
      const char* base;
    } pares[] = {
        {"BM_LeerUsuarios", "BM_Bytes_Usuarios"},
        {"BM_LeerAplicacion", "BM_Bytes_Aplicaciones"},
        {"BM_LeerRelUsuarioGrupoAplicacion", "BM_Bytes_Relaciones"},
    };
    for (const auto& p : pares) {
      if (!tiempos_.count(p.lector) || !tiempos_.count(p.base)) continue;
      const double razon = tiempos_[p.lector] / tiempos_[p.base];
      std::printf("%-34s %5.2fx the plain read (goal <= 3x) %s\n", p.lector, razon, razon <= 3.0 ? "ok" : "SLOW");
    }
  }

 private:
  std::map<std::string, double> tiempos_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  LaInstalacion();
  ReporteRazones reporte;
  benchmark::RunSpecifiedBenchmarks(&reporte);
  benchmark::Shutdown();
  return 0;
}
