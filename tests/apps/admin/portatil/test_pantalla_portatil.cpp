// AdminQZ on a laptop's screen of 1366 x 768 pixels (the test program's
// offscreen screen): the scrolling dialogs an administrator opens from the
// main window come up whole on it, as high as their controls need, with
// room left for the window's title bar and a desktop panel.
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "apps/admin/PanelDesplazable.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
// The screen as the administrator sees it: the main window and the dialog
// over it.
QImage Pantalla(QWidget& ventana, QWidget& dialogo) {
  QImage imagen(dialogo.screen()->geometry().size(), QImage::Format_RGB32);
  imagen.fill(QColor(60, 70, 80));
  QPainter pintor(&imagen);
  pintor.drawPixmap(ventana.geometry().topLeft(), ventana.grab());
  pintor.drawPixmap(dialogo.geometry().topLeft(), dialogo.grab());
  return imagen;
}

// The lowest edge of the controls a user reads or presses, in the
// dialog's coordinates.
int FondoDeLosControles(QWidget& dialogo) {
  int fondo = 0;
  for (QWidget* w : dialogo.findChildren<QWidget*>()) {
    const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                         qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractItemView*>(w);
    if (control && w->isVisible()) fondo = std::max(fondo, w->mapTo(&dialogo, QPoint(0, w->height())).y());
  }
  return fondo;
}

TEST(PantallaPortatil, LosDialogosDesplazablesCabenEnteros) {
  // Room the window manager and the desktop take on a real screen.
  constexpr int kBarraTitulo = 30;
  constexpr int kPanelEscritorio = 40;
  InstalacionFlujo f;
  CarpetasXades(f);
  f.Aplicacion("NOMINAS");
  Configuracion(f.Raiz() + "/envio");
  t_Aplicacion conjunta = f.Aplicacion("CONJ");
  conjunta.iCoordinacionFirmantes = 2;
  f.Guarda(conjunta);
  for (const char* alias : {"ANA", "LUIS"}) {
    f.Usuario(qz::prueba::Usuario(alias, 0, std::string("CN=") + alias + ", O=Empresa, C=ES"));
    f.Relacion(qz::prueba::Relacion(alias, "", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion(alias, "", "CONJ"));
  }
  f.Condicion(qz::prueba::Condicion("CONJ", "ANA, LUIS", 2));

  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.show();
  ventana.activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  ASSERT_EQ(ventana.screen()->geometry(), QRect(0, 0, 1366, 768)) << "the test's screen was not set up";

  const struct {
    const char* que;
    std::vector<std::string> nodo;
    int orden;
    const char* dialogo;
    const char* captura;
  } casos[] = {
      {"a new signing application (Nuevo)", {"Aplicaciones", "De firma de ficheros"}, 32775, "CDlgAplicacion",
       "AdminQZ-aplicacion-1366x768"},
      {"an application (Editar)", {"Aplicaciones", "De firma de ficheros", "NOMINAS"}, 32774, "CDlgAplicacion",
       nullptr},
      {"the joint conditions (Nuevo grupo/Condiciones)", {"Aplicaciones", "De firma de ficheros", "CONJ"}, 32777,
       "CDlgCondiciones", "AdminQZ-condiciones-1366x768"},
      {"a user's relation (Editar)", {"Aplicaciones", "De firma de ficheros", "NOMINAS", "Extremo local", "ANA"},
       32774, "CDlgRelacionUsuario", "AdminQZ-relacion-1366x768"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    QTreeWidgetItem* nodo = PorRuta(v.Arbol(), c.nodo);
    ASSERT_NE(nodo, nullptr);
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    v.Arbol()->setCurrentItem(nodo);
    v.Arbol()->setFocus(Qt::MouseFocusReason);
    QZ_ESPERA(v.Arbol()->hasFocus());
    GuionDialogos guion;
    guion.Espera(c.dialogo, [&](QDialog& d) {
      const QRect pantalla = d.screen()->availableGeometry();
      EXPECT_TRUE(pantalla.contains(d.frameGeometry())) << "frame " << d.frameGeometry().y() << "+"
                                                        << d.frameGeometry().height();
      EXPECT_LE(d.height() + kBarraTitulo + kPanelEscritorio, pantalla.height()) << "height " << d.height();
      // Every control at once, and no empty band below them to scroll into.
      auto* panel = d.findChild<PanelDesplazable*>();
      ASSERT_NE(panel, nullptr);
      EXPECT_FALSE(panel->BarraVertical()->isVisible());
      const int fondo = FondoDeLosControles(d);
      EXPECT_LE(fondo, d.height());
      EXPECT_GE(fondo, d.height() - 30) << "controls end at " << fondo << " of " << d.height();
      if (c.captura) GuardaCaptura(Pantalla(ventana, d), c.captura);
      d.reject();
    });
    ventana.Accion(c.orden)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
}

}  // namespace
}  // namespace qz::prueba
