// The administrator sets an installation up from an empty profile store,
// the way a person does it, through the main window: applications, users
// from ExportaDN and from a certificate file, relations dragged with the
// mouse, a group, a joint application with its condition. The profile
// files then hold exactly the records the workflow reads, and the workflow
// sees the application's state and the files a user may sign.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdint>
#include <cstring>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/DlgAplicacion.h"
#include "apps/admin/DlgUsuario.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

QTreeWidgetItem* Bajo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  ADD_FAILURE() << "no hay " << texto;
  return nullptr;
}

std::int32_t Entero(const std::string& registro, std::size_t en) {
  std::int32_t v = 0;
  if (en + 4 <= registro.size()) std::memcpy(&v, registro.data() + en, 4);
  return v;
}
std::string Cadena(const std::string& registro, std::size_t en) {
  return en < registro.size() ? std::string(registro.c_str() + en) : std::string();
}

// The slot of a profile file (each a record and its status byte) whose
// record begins with the key.
std::string Ranura(const std::string& fichero, std::size_t tamano, const std::string& clave) {
  for (std::size_t i = 0; i + tamano <= fichero.size(); i += tamano)
    if (Cadena(fichero, i) == clave) return fichero.substr(i, tamano);
  ADD_FAILURE() << "no hay registro de " << clave;
  return std::string(tamano, '\0');
}

class ExtremoAExtremo : public ::testing::Test {
 public:
  void SetUp() override {
    CarpetasXades(f);
    envio = f.Raiz() + "/envio";
    Configuracion(envio);
    for (const char* a : {"NOMINAS", "REMESAS"})
      for (const std::string& d : {f.Datos(a), f.Firmas(a)}) ASSERT_TRUE(qz::ficheros::CreaDirectorios(d));
    // ANA's identity as ExportaDN hands it over (a stand-in that copies
    // it), LUIS's certificate file.
    f.Instalacion().Escribe("entrega-ana.txt", InstalacionFlujo::DN("ana") + "\r\nCN=Intermedia QZ\r\n" +
                                                   InstalacionFlujo::Serie("ana") + "\r\n");
    const std::string programa = f.Instalacion().Instalacion() + "/ExportaDN";
    f.Instalacion().Escribe(programa, "#!/bin/sh\ncase \"$1\" in -f*) cp '" +
                                          f.Instalacion().Ruta("entrega-ana.txt") + "' \"${1#-f}\";; esac\n");
    ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
    cerLuis = f.Raiz() + "/luis.cer";
    f.Instalacion().Escribe(cerLuis, f.Lee(InstalacionFlujo::Certificado("luis")));
  }
  std::string Perfil(const std::string& nombre) { return f.Lee(f.Instalacion().Perfiles() + "/" + nombre); }

  InstalacionFlujo f;
  std::string envio, cerLuis;
};

// A new signing application with its data and signature folders, sending
// data and signatures; `mancomunada`: joint-signature rules.
void NuevaAplicacion(QDialog& d, const InstalacionFlujo& f, const char* nombre, bool mancomunada) {
  auto& dlg = static_cast<CDlgAplicacion&>(d);
  Teclea(Hijo<QLineEdit>(d, "c1003"), nombre);
  Elige(Hijo<QComboBox>(d, "c1007"), "Firmar");
  Elige(Hijo<QComboBox>(d, "c1169"), "PKCS#7_DETACHED");
  // The data files: a folder and the names to take there.
  dlg.PaginaDirectorio(0)->Ruta()->setText(AQString(f.Datos(nombre) + "/*.*"));
  dlg.PaginaDirectorio(1)->Ruta()->setText(AQString(f.Firmas(nombre)));
  dlg.PaginaEnvio()->Datos()->click();
  dlg.PaginaEnvio()->Firmas()->click();
  if (mancomunada) Hijo<QRadioButton>(d, "c1219")->click();
  Pulsa(d, "c1");
}

TEST_F(ExtremoAExtremo, DelAlmacenVacioALaAplicacionEnMarcha) {
  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.resize(1100, 1000);
  ventana.show();
  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  QTreeWidget* arbol = v.Arbol();
  GuionDialogos guion;

  // NOMINAS, from the signing branch.
  arbol->setCurrentItem(v.NodoFijo(kNodoFirma));
  arbol->setFocus();
  guion.Espera("CDlgAplicacion", [&](QDialog& d) { NuevaAplicacion(d, f, "NOMINAS", false); });
  {
    GuionMensajes m;
    ventana.Accion(32775)->trigger();
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // ANA picked through ExportaDN; LUIS from his certificate file.
  arbol->setCurrentItem(v.NodoFijo(kNodoLocales));
  guion.Espera("CDlgUsuario", [&](QDialog& d) {
    Teclea(Hijo<QLineEdit>(d, "c1003"), "ANA");
    Elige(Hijo<QComboBox>(d, "c1004"), "Local");
    Pulsa(d, "c1129");
    ASSERT_EQ(static_cast<CDlgUsuario&>(d).Lista()->topLevelItemCount(), 1);
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    ventana.Accion(32775)->trigger();
  }
  arbol->setCurrentItem(v.NodoFijo(kNodoLocales));
  guion.Espera("CDlgUsuario", [&](QDialog& d) {
    Teclea(Hijo<QLineEdit>(d, "c1003"), "LUIS");
    Elige(Hijo<QComboBox>(d, "c1004"), "Local");
    guion.Espera("SeleccionaFichero", [&](QDialog& s) {
      static_cast<QFileDialog&>(s).selectFile(qz::ui::RutaAQString(cerLuis));
      s.accept();
    });
    Pulsa(d, "c1131");
    ASSERT_EQ(static_cast<CDlgUsuario&>(d).Lista()->topLevelItemCount(), 1);
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    ventana.Accion(32775)->trigger();
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // ANA dragged onto NOMINAS: level 5, enabling when all have signed.
  QWidget* vista = arbol->viewport();
  v.ExpandeRama(v.NodoFijo(kNodoUsuarios));
  v.ExpandeRama(v.NodoFijo(kNodoAplicaciones));
  guion.Espera("CDlgRelacionUsuario", [](QDialog& d) {
    EXPECT_EQ(Hijo<QComboBox>(d, "c1023")->currentText(), QStringLiteral("NIVEL 5"));
    Hijo<QCheckBox>(d, "c1041")->click();
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    m.Espera("¿Esta seguro de que desea asociar el Usuario \"ANA\" a la Aplicacion \"NOMINAS\"", IDYES);
    Arrastra(vista, Centro(arbol, Bajo(v.NodoFijo(kNodoLocales), "ANA")), vista,
             Centro(arbol, Bajo(v.NodoFijo(kNodoFirma), "NOMINAS")));
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // Group CAJA of NOMINAS, one signature required.
  arbol->setCurrentItem(Bajo(v.NodoFijo(kNodoFirma), "NOMINAS"));
  guion.Espera("CDlgGrupoAplicacion", [](QDialog& d) {
    Hijo<QLineEdit>(d, "c1022")->setText(QStringLiteral("CAJA"));
    Hijo<QCheckBox>(d, "c1016")->click();
    Hijo<QLineEdit>(d, "c1028")->setText(QStringLiteral("1"));
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    ventana.Accion(32794)->trigger();
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // LUIS dragged into CAJA.
  v.ExpandeRama(v.NodoFijo(kNodoAplicaciones));
  guion.Espera("CDlgRelacionUsuario", [](QDialog& d) { Pulsa(d, "c1"); });
  {
    GuionMensajes m;
    m.Espera("LUIS", IDYES);
    QTreeWidgetItem* caja = Bajo(Bajo(Bajo(v.NodoFijo(kNodoFirma), "NOMINAS"), "Extremo local"), "CAJA");
    Arrastra(vista, Centro(arbol, Bajo(v.NodoFijo(kNodoLocales), "LUIS")), vista, Centro(arbol, caja));
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // REMESAS with joint rules, ANA and LUIS in it, "2 of ANA, LUIS".
  arbol->setCurrentItem(v.NodoFijo(kNodoFirma));
  guion.Espera("CDlgAplicacion", [&](QDialog& d) { NuevaAplicacion(d, f, "REMESAS", true); });
  {
    GuionMensajes m;
    ventana.Accion(32775)->trigger();
  }
  ASSERT_EQ(guion.Pendientes(), 0u);
  for (const char* u : {"ANA", "LUIS"}) {
    v.ExpandeRama(v.NodoFijo(kNodoUsuarios));
    v.ExpandeRama(v.NodoFijo(kNodoAplicaciones));
    guion.Espera("CDlgRelacionMancomunada", [](QDialog& d) { Pulsa(d, "c1"); });
    GuionMensajes m;
    m.Espera(u, IDYES);
    Arrastra(vista, Centro(arbol, Bajo(v.NodoFijo(kNodoLocales), u)), vista,
             Centro(arbol, Bajo(v.NodoFijo(kNodoFirma), "REMESAS")));
  }
  ASSERT_EQ(guion.Pendientes(), 0u);
  arbol->setCurrentItem(Bajo(v.NodoFijo(kNodoFirma), "REMESAS"));
  guion.Espera("CDlgCondiciones", [](QDialog& d) {
    Pulsa(d, "c1");
    auto* candidatos = Hijo<QTreeWidget>(d, "c1130");
    for (int i = 0; i < candidatos->topLevelItemCount(); ++i) candidatos->topLevelItem(i)->setSelected(true);
    Pulsa(d, "c1107");
    Hijo<QLineEdit>(d, "c1137")->setText(QStringLiteral("2"));
    Pulsa(d, "c1239");
    Pulsa(d, "c2");
  });
  {
    GuionMensajes m;
    ventana.Accion(32794)->trigger();
  }
  ASSERT_EQ(guion.Pendientes(), 0u);

  // The bytes the workflow reads.
  const std::string aplicaciones = Perfil("aplicqz.cfg");
  ASSERT_EQ(aplicaciones.size(), 2u * 2423);
  const std::string nominas = Ranura(aplicaciones, 2423, "NOMINAS");
  EXPECT_EQ(Entero(nominas, 25), 3);
  EXPECT_EQ(Cadena(nominas, 29), "PKCS#7_DETACHED");
  EXPECT_EQ(Cadena(nominas, 611), envio + "/NOMINAS");
  EXPECT_EQ(Entero(nominas, 871), 3);
  EXPECT_EQ(Entero(Ranura(aplicaciones, 2423, "REMESAS"), 2023), 2);

  const std::string usuarios = Perfil("userqz.cfg");
  ASSERT_EQ(usuarios.size(), 2u * 2961);
  const std::string ana = Ranura(usuarios, 2961, "ANA");
  EXPECT_EQ(Entero(ana, 25), 0);
  EXPECT_EQ(Entero(ana, 29), 1);
  EXPECT_EQ(Cadena(ana, 33), InstalacionFlujo::DN("ana"));
  EXPECT_EQ(Cadena(ana, 483), "CN=Intermedia QZ");
  EXPECT_EQ(Cadena(ana, 933), InstalacionFlujo::Serie("ana"));
  const std::string luis = Ranura(usuarios, 2961, "LUIS");
  EXPECT_EQ(Cadena(luis, 33), InstalacionFlujo::DN("luis"));
  EXPECT_EQ(Cadena(luis, 933), InstalacionFlujo::Serie("luis"));

  const std::string grupos = Perfil("aplicgroupqz.cfg");
  ASSERT_EQ(grupos.size(), 67u);
  EXPECT_EQ(Cadena(grupos, 0), "CAJA");
  EXPECT_EQ(Entero(grupos, 50), 1);
  EXPECT_EQ(Entero(grupos, 58), 1);

  const std::string relaciones = Perfil("aplicgroupuserqz.cfg");
  ASSERT_EQ(relaciones.size(), 4u * 2255);
  const std::string relAna = relaciones.substr(0, 2255);
  EXPECT_EQ(Cadena(relAna, 0), "ANA");
  EXPECT_EQ(Cadena(relAna, 25), "");
  EXPECT_EQ(Cadena(relAna, 50), "NOMINAS");
  EXPECT_EQ(Entero(relAna, 2075), 5);
  EXPECT_EQ(Entero(relAna, 2083), 1);
  const std::string relLuis = relaciones.substr(2255, 2255);
  EXPECT_EQ(Cadena(relLuis, 0), "LUIS");
  EXPECT_EQ(Cadena(relLuis, 25), "CAJA");

  const std::string condiciones = Perfil("condicqz.cfg");
  ASSERT_EQ(condiciones.size(), 284u);
  EXPECT_EQ(Cadena(condiciones, 0), "REMESAS");

  // The workflow at work on them: a data file for NOMINAS.
  f.Remesa("NOMINAS", "D1", 150000);
  CFicherosAplicacionQZ flujo;
  const int estado = flujo.DameEstadoAplicacion("NOMINAS");
  EXPECT_GE(estado, 0) << estado;
  std::vector<std::string> ficheros, deAplicaciones;
  flujo.FicherosDisponibles("ANA", ficheros, deAplicaciones, 'T');
  EXPECT_EQ(ficheros, (std::vector<std::string>{"D1"}));
  EXPECT_EQ(deAplicaciones, (std::vector<std::string>{"NOMINAS"}));
}

}  // namespace
}  // namespace qz::prueba
