// Commands of the administrator's main window: the copy of an application
// (with its relations, groups and conditions), the refresh that asks for a
// lost login and closes the program when it is cancelled, and the exchange
// dialogs given the right end's applications.
#include <QAction>
#include <QLineEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>

#include "apps/admin/ComandosVista.h"
#include "apps/admin/DlgCifrado.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "core/profiles/RanurasPerfiles.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::DeQString;

// Looks only at the direct children of n and compares the text of column 0. A null n or a missing
// text records a non-fatal failure and returns null, so the calling test goes on and must cope
// with the null.
QTreeWidgetItem* Nodo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  ADD_FAILURE() << "no hay " << texto;
  return nullptr;
}

class ComandosVista : public ::testing::Test {
 public:
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    // NOMINAS keeps the default direction and RECIBE gets sentido 4. That difference is what puts
    // each of them in a different exchange dialog in the last test.
    f.Aplicacion("RECIBE", {.sentido = 4});
    t_Usuario ana = qz::prueba::Usuario("ANA", 0, "CN=Ana, O=Empresa, C=ES");
    ana.iAdministrador = 1;
    f.Usuario(ana);
    f.Usuario(qz::prueba::Usuario("LUIS", 0, "CN=Luis, O=Empresa, C=ES"));
    f.Grupo(qz::prueba::Grupo("CAJA", "NOMINAS", 1, 0, 1));
    // ANA is related directly, with an empty group, and LUIS through CAJA. With the one group and
    // the one condition this gives the counts 2, 1 and 1 that the copy must reproduce.
    f.Relacion(qz::prueba::Relacion("ANA", "", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion("LUIS", "CAJA", "NOMINAS"));
    t_Condicion c{};
    qz::perfiles::PonTexto(c.szAplicacion, "NOMINAS");
    qz::perfiles::PonTexto(c.szUsuarios, "ANA, LUIS");
    c.iFirmas = 2;
    f.Condicion(c);
  }
  InstalacionFlujo f;
};

TEST_F(ComandosVista, AltaConCopiaDeLaAplicacionElegida) {
  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.show();
  {  // a user is no application to copy: the item is disabled, and the
     // command itself refuses too
    v.Arbol()->setCurrentItem(Nodo(v.NodoFijo(kNodoLocales), "ANA"));
    EXPECT_FALSE(ventana.Accion(32786)->isEnabled());
    GuionMensajes m;
    m.Espera("Operación no implementada");
    // Called directly because a disabled action would never reach the command, so this is what
    // proves that the command has its own check.
    OnAltaConCopia(v);
  }
  v.Arbol()->setCurrentItem(Nodo(v.NodoFijo(kNodoFirma), "NOMINAS"));
  ASSERT_EQ(v.TipoNodo(), kNodoAplicacion);
  // The answers are set up before trigger(), which runs the command and its dialog before it
  // returns.
  GuionDialogos guion;
  guion.Espera("CDlgAltaCopia", [](QDialog& d) {
    // Typed in lower case on purpose: the copy is read back below as NOMINAS2.
    Teclea(Hijo<QLineEdit>(d, "c1138"), "nominas2");
    Pulsa(d, "c1");
  });
  GuionMensajes m;
  m.Espera("Alta con copia realizada correctamente.");
  ventana.Accion(32786)->trigger();

  CPerfilesQZ p;
  t_Aplicacion copia{};
  ASSERT_EQ(p.LeerAplicacion("NOMINAS2", &copia), 1);
  EXPECT_EQ(qz::perfiles::RelacionesDe(p, "", "NOMINAS2").size(), 2u);
  EXPECT_EQ(qz::perfiles::GruposDe(p, "NOMINAS2").size(), 1u);
  // The call returns the number of conditions and leaves the array in this pointer, which the
  // caller releases with free.
  t_Condicion* condiciones = nullptr;
  EXPECT_EQ(p.LeerCondicionesAplicacion("NOMINAS2", &condiciones), 1);
  // The result is not used: Nodo itself fails the test when the node is missing.
  std::free(condiciones);
  // The tree shows the copy at once.
  Nodo(v.NodoFijo(kNodoFirma), "NOMINAS2");
}

TEST_F(ComandosVista, ActualizarPideElLoginPerdidoYCerrarAlCancelar) {
  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.show();
  // The login is asked for only while this alias is empty, so the first half depends on it.
  ASSERT_TRUE(v.m_sAliasAdministrador.empty());
  GuionDialogos guion;
  guion.Espera("CDlgLoginAdministrador", [](QDialog& d) { Pulsa(d, "c2"); });
  ventana.Accion(32776)->trigger();
  EXPECT_FALSE(ventana.isVisible());
  EXPECT_EQ(guion.Pendientes(), 0u);

  // Logged in: nothing is asked.
  CMainFrame otra;
  // A second window is needed because the cancelled login closed the first. The alias is filled in
  // by hand, and no login dialog is scripted for it.
  otra.Vista()->CreaRaicesArbol();
  otra.Vista()->m_sAliasAdministrador = "ANA";
  otra.show();
  otra.Accion(32776)->trigger();
  EXPECT_TRUE(otra.isVisible());
}

TEST_F(ComandosVista, LosDialogosDeCifradoRecibenSusAplicaciones) {
  CMainFrame ventana;
  ventana.Vista()->CreaRaicesArbol();
  ventana.show();
  GuionDialogos guion;
  guion.Espera("CDlgCertificadoCifrado", [](QDialog& d) {
    auto& dlg = static_cast<CDlgCertificadoCifrado&>(d);
    // Exactly one row proves that RECIBE was left out. The ASSERT also keeps Celda(0, 0) from
    // reading an empty table.
    ASSERT_EQ(dlg.Emision()->Filas().Filas(), 1);
    EXPECT_EQ(dlg.Emision()->Filas().Celda(0, 0), "NOMINAS");
    Pulsa(d, "c2");
  });
  guion.Espera("CDlgFirmaCifrado", [](QDialog& d) {
    auto& dlg = static_cast<CDlgFirmaCifrado&>(d);
    // The mirror case: only RECIBE may be listed, and NOMINAS must not appear.
    ASSERT_EQ(dlg.Recepcion()->Filas().Filas(), 1);
    EXPECT_EQ(dlg.Recepcion()->Filas().Celda(0, 0), "RECIBE");
    Pulsa(d, "c2");
  });
  ventana.Accion(32779)->trigger();
  ventana.Accion(32780)->trigger();
}

}  // namespace
}  // namespace qz::prueba
