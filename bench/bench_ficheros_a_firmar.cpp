// UserQZ's "Ficheros a firmar" list: 2,000 data files in 10 signing
// applications (PKCS#7 attached, each signed by LUIS, so ANA may sign every
// one), built by the main view as the user sees it (offscreen: every row
// drawn as it is appended, the wait window stepping per file), against the
// workflow's FicherosDisponibles for ANA on the same files, alternating in
// the same run.
//
// Goal: the list within 1.5x of FicherosDisponibles ("cociente" <= 1.5).
// The busy-file test's one-second pause per listing is left out of both.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "bench/aplicacion_firmada_bench.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "ui/common/MainFrame.h"

namespace {

// The two counts multiply to the 2,000 rows the run expects; data seeds stay distinct across
// applications while kPorAplicacion is at most 1000.
constexpr int kAplicaciones = 10;
constexpr int kPorAplicacion = 200;

// Takes the place of the busy-file wait and returns at once, so neither timing contains the pause.
void SinPausa() {}

struct Entorno {
  qz::bench::InstalacionBench instalacion;
  std::string pki;
};

const Entorno& Preparado() {
  // The lambda runs once, on the first call; later calls get the same installation, which lives
  // until the program exits.
  static const std::unique_ptr<Entorno> e = [] {
    using qz::perfiles::PonTexto;
    auto e = std::make_unique<Entorno>();
    const std::string raiz = e->instalacion.raiz;
    e->pki = raiz + "/pki";
    qz::proceso::EjecutaArgv({"bash", std::string(QZ_SOURCE_DIR) + "/scripts/make-test-pki.sh", e->pki});
    ::setenv("QUILLEXQZ_CERTSTORE", e->pki.c_str(), 1);
    if (::chdir(raiz.c_str()) != 0) std::perror(raiz.c_str());
    for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupuserqz.cfg"})
      qz::bench::InstalacionBench::Escribe(e->instalacion.perfiles + "/" + f, "");
    CParametrosConfiguracion sinServidores;
    sinServidores.GrabaConfiguracionConexQZ();
    // Must be in place before the first listing; both timed functions run after Preparado, so both
    // go without the pause.
    qz::flujo::InstalaPausaOcupado(&SinPausa);

    CPerfilesQZ perfiles;
    KR_CERT_ID ana{}, luis{};
    if (ObtenerCertID("Ana", &ana, 1) != 1 || ObtenerCertID("MY:Luis", &luis, 1) != 1)
      std::fprintf(stderr, "no certificate: %s\n", ObtenerTextoError());
    for (auto [alias, id] : {std::pair<const char*, KR_CERT_ID*>{"ANA", &ana}, {"LUIS", &luis}}) {
      const t_Usuario u = qz::bench::UsuarioCertificado(alias, *id);
      perfiles.InsertarUsuario(&u, true);
    }
    for (int a = 0; a < kAplicaciones; ++a) {
      const std::string nombre = "APP" + std::to_string(a);
      const std::string datos = raiz + "/" + nombre + "/datos", firmas = raiz + "/" + nombre + "/firmas";
      qz::ficheros::CreaDirectorios(datos);
      qz::ficheros::CreaDirectorios(firmas);
      // Zeroed first, so the fields not set below are zero or empty rather than leftover stack
      // bytes.
      t_Aplicacion ap{};
      PonTexto(ap.szNombre, nombre);
      ap.iSentido = qz::flujo::kSentidoEmision;
      PonTexto(ap.szModoFirma, "PKCS#7_ATTACHED");
      ap.iAttached = qz::flujo::kAttached;
      // The data directory is given as a file pattern, the signature directory as a plain path.
      PonTexto(ap.szDirDatos, datos + "/*.*");
      PonTexto(ap.szDirFirmas, firmas);
      PonTexto(ap.szVisualizador, "VisorEmbargos.exe");
      perfiles.InsertarAplicacion(&ap, true);
      // Both users are related to every application: LUIS because he has signed, ANA so that the
      // files are still open to her signature.
      for (const char* alias : {"ANA", "LUIS"}) {
        t_RelUsuarioGrupoAplicacion r{};
        PonTexto(r.szUsuario, alias);
        PonTexto(r.szAplicacion, nombre);
        perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true);
      }
      for (int i = 0; i < kPorAplicacion; ++i) {
        char fichero[32];
        // Names repeat from one application to the next; the separate directories keep them apart.
        // File 7 is REMESA0007.TXT and its signature REMESA0007.TXT.p7b.
        std::snprintf(fichero, sizeof fichero, "REMESA%04d.TXT", i);
        const std::string d = datos + "/" + fichero, f = firmas + "/" + fichero + ".p7b";
        // The seed differs for every file: application 3, file 7 uses 3007, and i stays below
        // 1000, so no two applications share one.
        qz::ficheros::EscribeAtomico(d, qz::bench::ContenidoBanco(16 * 1024, static_cast<unsigned>(a * 1000 + i)));
        if (FirmarFichero(1, &luis, d.c_str(), f.c_str()) <= 0)
          std::fprintf(stderr, "signing %s: %s\n", fichero, ObtenerTextoError());
      }
    }
    // Released only now, since luis signs every file in the loop above.
    LiberarIdentificador(&ana);
    LiberarIdentificador(&luis);
    return e;
  }();
  return *e;
}

double Segundos(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Builds a new application object, frame and view on each call, so no list is left over from an
// earlier one. Only ConstruyeArbol is timed; creating and showing the window stays outside. The
// frame owns the view through setCentralWidget and, declared after app, is destroyed before it.
double Lista(int& filas) {
  qz::usuario::CUserQZApp app;
  qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
  auto* vista = new qz::usuario::CUserQZView(app, marco);
  marco.setCentralWidget(vista);
  marco.resize(1000, 600);
  marco.show();
  // The same user as in Disponibles, set before the tree is built, so that both sides list the
  // same files.
  vista->m_sUsuario = "ANA";
  const auto t0 = std::chrono::steady_clock::now();
  vista->ConstruyeArbol();  // selects "Ficheros a firmar", which builds its list
  const auto t1 = std::chrono::steady_clock::now();
  filas = vista->Lista()->model()->rowCount();
  return Segundos(t1 - t0);
}

// The reference side: a new workflow object per call, with only FicherosDisponibles between the
// two clock readings.
double Disponibles(int& filas) {
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> ficheros, aplicaciones;
  const auto t0 = std::chrono::steady_clock::now();
  flujo.FicherosDisponibles("ANA", ficheros, aplicaciones, 'T');
  const auto t1 = std::chrono::steady_clock::now();
  filas = static_cast<int>(ficheros.size());
  return Segundos(t1 - t0);
}

// Sorts its own copy, so the caller's samples keep their order. It needs at least one sample; 310,
// 290 and 450 give 310, and an even count gives the upper of the two middle values.
double Mediana(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void FicherosAFirmar2000(benchmark::State& estado) {
  // Called before the loop, so making the keys, files and signatures is in no sample.
  Preparado();
  std::vector<double> listas, disponibles;
  int filasLista = 0, filasDisponibles = 0;
  for (auto _ : estado) {
    const double l = Lista(filasLista);
    const double d = Disponibles(filasDisponibles);
    listas.push_back(l);
    disponibles.push_back(d);
    // Only the list's time is reported as the benchmark's time; the reference appears in the
    // counters.
    estado.SetIterationTime(l);
  }
  if (filasLista != kAplicaciones * kPorAplicacion)
    std::fprintf(stderr, "the list shows %d files, expected %d\n", filasLista, kAplicaciones * kPorAplicacion);
  const double l = Mediana(listas), d = Mediana(disponibles);
  estado.counters["lista_ms"] = l * 1000;
  estado.counters["disponibles_ms"] = d * 1000;
  // A ratio of medians, so one slow iteration does not decide it: 600 ms against 500 ms gives 1.2.
  estado.counters["cociente"] = l / d;
  estado.counters["filas"] = filasLista;
  estado.counters["disponibles"] = filasDisponibles;
}
// Manual time makes the library use SetIterationTime, and three iterations give the median a true
// middle sample.
BENCHMARK(FicherosAFirmar2000)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Drops Qt's messages; installed before QApplication so that those from its start-up are dropped
  // too.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
