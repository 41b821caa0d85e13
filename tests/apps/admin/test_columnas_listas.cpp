// The administrator's lists show every title and cell whole: a column is at
// least as wide as its title and its widest cell, whatever the profiles
// hold (long DNs, mail addresses, directories and group texts), and a list
// wider than the window scrolls sideways to it.
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::DeQString;

QTreeWidgetItem* HijoNodo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  ADD_FAILURE() << "no hay " << texto;
  return nullptr;
}

TEST(ColumnasAdmin, NoListCutsATitleOrACell) {
  InstalacionFlujo f;
  f.Aplicacion("NOMINAS_DELEGACION_NORTE");
  t_Usuario ana = qz::prueba::Usuario(
      "ANA", 0,
      "E=ana.gil.de.la.fuente@tesoreria.empresa-de-pruebas.test, CN=Ana Gil de la Fuente, OU=Tesoreria central, "
      "O=Empresa Demo de Pagos y Cobros, C=ES");
  ana.iAdministrador = 1;
  f.Usuario(ana);
  f.Usuario(qz::prueba::Usuario("LUIS", 0));
  f.Grupo(qz::prueba::Grupo("DIRECCION", "NOMINAS_DELEGACION_NORTE", 1, 0, 5));
  f.Relacion(qz::prueba::Relacion("ANA", "", "NOMINAS_DELEGACION_NORTE"));
  f.Relacion(qz::prueba::Relacion("LUIS", "DIRECCION", "NOMINAS_DELEGACION_NORTE"));

  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.resize(1000, 640);
  ventana.show();
  QTreeWidgetItem* aplicacion = HijoNodo(v.NodoFijo(kNodoFirma), "NOMINAS_DELEGACION_NORTE");
  QTreeWidgetItem* local = HijoNodo(aplicacion, "Extremo local");
  const struct {
    QTreeWidgetItem* nodo;
    const char* captura;
  } casos[] = {
      {v.NodoFijo(kNodoUsuarios), "AdminQZ-lista-usuarios"},
      {v.NodoFijo(kNodoFirma), "AdminQZ-lista-aplicaciones"},
      {aplicacion, "AdminQZ-lista-miembros"},
      {HijoNodo(local, "DIRECCION"), "AdminQZ-lista-grupo"},
      {HijoNodo(v.NodoFijo(kNodoLocales), "ANA"), "AdminQZ-lista-usuario"},
  };
  for (const auto& c : casos) {
    ASSERT_NE(c.nodo, nullptr);
    SCOPED_TRACE(DeQString(c.nodo->text(0)));
    v.Arbol()->setCurrentItem(c.nodo);
    ASSERT_GT(v.Lista()->model()->rowCount(), 0);
    EXPECT_EQ(Cortados(*v.Lista()), std::vector<std::string>{});
    // What the window cannot show at once it scrolls to: the list's
    // horizontal scroll bar is on the window, above the status bar.
    QZ_ESPERA(FueraDeAlcance(*v.Lista()).empty());
    GuardaCaptura(ventana, c.captura);
  }
}

}  // namespace
}  // namespace qz::prueba
