// AdminQZ's start on large profile stores: the main window built, its view's
// initial update run (no administrator, so no login) and the profiles tree
// filled, in-process and offscreen, as a new process would do it (the kept
// profile bytes are forgotten before each start).
//
// Two stores, measured alternately in the same run:
//   1,000 users, 200 applications,  4,000 relations (about 9 MB of relations)
//   2,000 users, 500 applications, 10,000 relations (about 23 MB)
// Goals: the larger one ready in at most 1.0 s, and costing at most 3 times
// the smaller one's time (it is 2.5 times the store).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QTreeWidget>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "bench/instalacion_bench.h"
#include "bench/pareado_bench.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/profiles/RegistrosPerfiles.h"

namespace {

using qz::perfiles::PonTexto;

std::string Nombre(const char* formato, int i) {
  char b[16];
  std::snprintf(b, sizeof b, formato, i);
  return b;
}

struct Almacen : qz::bench::InstalacionBench {
  int relaciones = 0;
  Almacen(int nUsuarios, int nAplicaciones, int nRelaciones) : relaciones(nRelaciones) {
    std::vector<t_Usuario> usuarios(nUsuarios);
    for (int i = 0; i < nUsuarios; ++i) {
      t_Usuario& u = usuarios[i];
      u = t_Usuario{};
      PonTexto(u.szAlias, Nombre("USU%05d", i));
      u.iTipo = i % 20 == 0 ? 1 : 0;
      u.iNumCertificados = 1;
      PonTexto(u.Certificados[0].szDN, "CN=" + Nombre("USU%05d", i) + ", OU=Tesoreria, O=Empresa, C=ES");
      PonTexto(u.Certificados[0].szEmisor, "CN=Emisor, O=Empresa, C=ES");
      PonTexto(u.Certificados[0].szNumeroSerie, std::to_string(100000 + i));
      PonTexto(u.szEmail, Nombre("USU%05d", i) + "@empresa.test");
    }
    qz::bench::EscribeRanuras(perfiles + "/userqz.cfg", usuarios);

    std::vector<t_Aplicacion> aplicaciones(nAplicaciones);
    for (int i = 0; i < nAplicaciones; ++i) {
      t_Aplicacion& a = aplicaciones[i];
      a = t_Aplicacion{};
      PonTexto(a.szNombre, Nombre("APL%04d", i));
      a.iSentido = i % 4 == 0 ? 4 : 3;
      PonTexto(a.szModoFirma, "PKCS#7_DETACHED");
      PonTexto(a.szDirDatos, "/datos/" + Nombre("APL%04d", i));
      PonTexto(a.szDirFirmas, "/firmas/" + Nombre("APL%04d", i));
      PonTexto(a.szVisualizador, "VisorTransferenciasSepa.exe");
    }
    qz::bench::EscribeRanuras(perfiles + "/aplicqz.cfg", aplicaciones);

    std::vector<t_RelUsuarioGrupoAplicacion> rel(nRelaciones);
    for (int i = 0; i < nRelaciones; ++i) {
      t_RelUsuarioGrupoAplicacion& r = rel[i];
      r = t_RelUsuarioGrupoAplicacion{};
      PonTexto(r.szUsuario, Nombre("USU%05d", i % nUsuarios));
      PonTexto(r.szAplicacion, Nombre("APL%04d", i % nAplicaciones));
      PonTexto(r.szVisualizador, "VisorTransferenciasSepa.exe");
      PonTexto(r.szImporteMaximo, "100000.00");
      r.iNivelFirma = 1 + i % 5;
    }
    qz::bench::EscribeRanuras(perfiles + "/aplicgroupuserqz.cfg", rel);
    qz::bench::EscribeRanuras(perfiles + "/aplicgroupqz.cfg", std::vector<t_RelGrupoAplicacion>{});
    qz::bench::EscribeRanuras(perfiles + "/condicqz.cfg", std::vector<t_Condicion>{});
  }

  // One start: what a new AdminQZ process does until it waits for the user.
  double Arranque(int& nodos) {
    ::setenv("QUILLEXQZ_REGISTRY", (raiz + "/registry.ini").c_str(), 1);
    for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "condicqz.cfg"})
      qz::perfiles::OlvidaFicheroPerfiles(perfiles + "/" + f);
    return qz::bench::Segundos([&] {
      qz::admin::CMainFrame ventana;
      if (!ventana.Vista()->OnInitialUpdate()) std::fprintf(stderr, "the initial update ended the program\n");
      ventana.show();
      QApplication::processEvents();
      nodos = 0;
      auto* arbol = ventana.findChild<QTreeWidget*>();
      if (arbol != nullptr)
        for (QTreeWidgetItemIterator it(arbol); *it; ++it) ++nodos;
    });
  }
};

void ArranqueAdminQZ(benchmark::State& estado) {
  static Almacen mediano(1000, 200, 4000);
  static Almacen grande(2000, 500, 10000);
  std::vector<double> tMediano, tGrande;
  int nodosMediano = 0, nodosGrande = 0;
  for (auto _ : estado) {
    tMediano.push_back(mediano.Arranque(nodosMediano));
    tGrande.push_back(grande.Arranque(nodosGrande));
  }
  using qz::bench::Mediana;
  using qz::bench::Minimo;
  estado.counters["4000rel_ms_min"] = Minimo(tMediano) * 1000;
  estado.counters["10000rel_ms_min"] = Minimo(tGrande) * 1000;
  estado.counters["10000rel_ms_med"] = Mediana(tGrande) * 1000;
  estado.counters["veces_med"] = Mediana(tGrande) / Mediana(tMediano);
  estado.counters["nodos"] = nodosGrande;
  std::printf("AdminQZ start: 4,000 relations %.0f ms, 10,000 relations %.0f ms (median; goal <= 1000 ms) %s; "
              "2.5x the store costs %.2fx the time (goal <= 3x) %s\n",
              Mediana(tMediano) * 1000, Mediana(tGrande) * 1000, Mediana(tGrande) <= 1.0 ? "ok" : "SLOW",
              Mediana(tGrande) / Mediana(tMediano), Mediana(tGrande) / Mediana(tMediano) <= 3.0 ? "ok" : "SLOW");
  if (nodosMediano == 0 || nodosGrande <= nodosMediano) estado.SkipWithError("the tree was not filled");
}

BENCHMARK(ArranqueAdminQZ)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
