// UserQZ as a user meets it: the login before the window, the main window
// with its labels, commands and context menus, another user's login, the
// about box and the end of the program.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>

#include <filesystem>
#include <fstream>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
using qz::ui::AQString;
using qz::ui::DeQString;
namespace fs = std::filesystem;

namespace {

// Runs `paso` once the program's main window is up, inside its event loop.
void CuandoSeMuestre(qz::usuario::CUserQZApp& app, std::function<void()> paso) {
  auto* temporizador = new QTimer;
  temporizador->setInterval(20);
  QObject::connect(temporizador, &QTimer::timeout, [temporizador, &app, paso = std::move(paso)] {
    if (app.Marco() == nullptr || !app.Marco()->isVisible()) return;
    temporizador->stop();
    temporizador->deleteLater();
    paso();
  });
  temporizador->start();
}

std::string Etiqueta(QWidget& ventana, const char* nombre) {
  auto* e = ventana.findChild<QLabel*>(AQString(nombre));
  return e != nullptr ? DeQString(e->text()) : std::string("<no existe>");
}

TEST(UserQZ, AnaLogsInWithHerValidCertificateWorksAndLeaves) {
  EntornoUserQZ e;
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("caducado"), EntornoUserQZ::EntradaPki("ana")}, "ana@empresa.test");
  // Other programs' temporary files stay where they are.
  const std::string tmp = e.Flujo().Raiz() + "/tmp";
  fs::create_directories(tmp);
  std::ofstream(tmp + "/~ajeno.tmp") << "x";
  ::setenv("TMP", tmp.c_str(), 1);

  qz::usuario::CUserQZApp app;
  GuionDialogos guion;
  guion.Espera("CDlgLogin", [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(QStringLiteral("ANA"));
    Pulsa(d, "c1");
  });
  guion.Espera("CDlgSeleccionCertificado", [](QDialog& d) {
    auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
    EXPECT_EQ(s.Lista()->model()->index(0, 2).data(Qt::ForegroundRole).value<QColor>(), QColor(197, 29, 52));
    GuardaCaptura(d, "UserQZ-CDlgSeleccionCertificado");
    s.Lista()->selectRow(1);
    Pulsa(d, "c1");
  });

  bool visto = false;
  CuandoSeMuestre(app, [&] {
    visto = true;
    qz::ui::CMainFrame& marco = *app.Marco();
    qz::usuario::CUserQZView& vista = *app.Vista();
    EXPECT_EQ(DeQString(marco.windowTitle()), "Usuario de Quillex/QZ");
    EXPECT_EQ(Etiqueta(marco, "c1003"), "ANA");
    EXPECT_EQ(Etiqueta(marco, "c1019"), InstalacionFlujo::DN("ana"));
    EXPECT_EQ(vista.m_sNumeroSerieLogin, InstalacionFlujo::Serie("ana"));
    EXPECT_EQ(app.DameUsuario(), "ANA");

    // The tree's fixed nodes; "Ficheros a firmar" selected, its file
    // commands on, the application commands off.
    QTreeWidget* arbol = vista.Arbol();
    ASSERT_EQ(arbol->objectName(), QStringLiteral("c1000"));
    ASSERT_EQ(arbol->topLevelItemCount(), 2);
    EXPECT_EQ(DeQString(arbol->topLevelItem(0)->text(0)), "Aplicaciones");
    EXPECT_EQ(DeQString(arbol->topLevelItem(0)->child(0)->text(0)), "De firma de ficheros");
    EXPECT_EQ(DeQString(arbol->topLevelItem(0)->child(1)->text(0)), "De verificación de firmas");
    EXPECT_EQ(arbol->currentItem(), vista.m_hFicherosFirmar);
    EXPECT_EQ(vista.m_iTipoSeleccion, 15);
    auto* firmar = marco.findChild<QAction*>(QStringLiteral("c32771"));
    ASSERT_NE(firmar, nullptr);
    EXPECT_TRUE(firmar->isEnabled());
    EXPECT_FALSE(vista.Accion(qz::usuario::kHabilitar)->isEnabled());
    EXPECT_EQ(vista.Lista()->model()->columnCount(), 5);
    GuardaCaptura(marco, "UserQZ-CMainFrame");

    // Another node, other flags.
    arbol->setCurrentItem(vista.m_hAplicaciones);
    EXPECT_EQ(vista.m_iTipoSeleccion, 1);
    EXPECT_FALSE(firmar->isEnabled());

    // A right click on an application shows the "Operaciones" menu of the
    // menu bar, its commands as the selection enables them; on a fixed
    // node no menu.
    auto* aplicacion = new QTreeWidgetItem(vista.m_hFirma, QStringList{QStringLiteral("NOMINAS")});
    arbol->expandAll();
    QMenu* mostrado = nullptr;
    vista.muestraMenu = [&](QMenu& menu, const QPoint&) { mostrado = &menu; };
    emit arbol->customContextMenuRequested(arbol->visualItemRect(vista.m_hFirma).center());
    EXPECT_EQ(mostrado, nullptr);
    emit arbol->customContextMenuRequested(arbol->visualItemRect(aplicacion).center());
    EXPECT_EQ(mostrado, vista.MenuOperaciones());
    EXPECT_EQ(vista.m_iTipoSeleccion, 4);
    EXPECT_TRUE(vista.Accion(qz::usuario::kHabilitar)->isEnabled());
    EXPECT_TRUE(vista.Accion(qz::usuario::kMostrar)->isEnabled());
    EXPECT_FALSE(firmar->isEnabled());

    // "Entrar con otro Usuario", cancelled at the login: ANA stays, the
    // window stays minimised.
    {
      GuionMensajes mensajes;
      mensajes.Espera("Se va a terminar la sesión.", qz::IDOK);
      guion.Espera("CDlgLogin", [](QDialog& d) { Pulsa(d, "c2"); });
      vista.Accion(qz::usuario::kOtroUsuario)->trigger();
    }
    EXPECT_EQ(Etiqueta(marco, "c1003"), "ANA");
    EXPECT_TRUE(marco.isMinimized());
    marco.showNormal();

    // The about box and its logo button.
    guion.Espera("CAboutDlg", [](QDialog& d) {
      GuardaCaptura(d, "UserQZ-CAboutDlg");
      ASSERT_NE(d.findChild<QWidget*>(QStringLiteral("c1046")), nullptr);
      Pulsa(d, "c1");
    });
    vista.Accion(qz::usuario::kAcercaDe)->trigger();

    marco.close();
  });
  EXPECT_EQ(app.Ejecuta(), 0);
  EXPECT_TRUE(visto);
  EXPECT_TRUE(fs::exists(tmp + "/~ajeno.tmp"));
  ::unsetenv("TMP");
}

TEST(UserQZ, ACancelledFirstLoginEndsWithZeroAndNoWindow) {
  EntornoUserQZ e;
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  qz::usuario::CUserQZApp app;
  GuionDialogos guion;
  guion.Espera("CDlgLogin", [](QDialog& d) { Pulsa(d, "c2"); });
  EXPECT_EQ(app.Ejecuta(), 0);
  ASSERT_NE(app.Marco(), nullptr);
  EXPECT_FALSE(app.Marco()->isVisible());
}

// Without its registry file the program can find nothing of the
// installation: it says so first, naming the file, and ends with 1 before
// any login or window (nothing about a configuration it could not read).
TEST(UserQZ, AMissingRegistryFileIsSaidFirstAndNothingElse) {
  EntornoUserQZ e;
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  const std::string falta = e.Flujo().Instalacion().Raiz() + "/no-hay/registry.ini";
  ::setenv("QUILLEXQZ_REGISTRY", falta.c_str(), 1);
  {
    qz::usuario::CUserQZApp app;
    GuionDialogos guion;  // no dialog at all
    GuionMensajes mensajes;
    mensajes.Espera("El fichero de registro \"" + falta + "\" no existe.");
    EXPECT_EQ(app.Ejecuta(), 1);
    EXPECT_EQ(mensajes.Recibidos().size(), 1u);
    EXPECT_TRUE(app.Marco() == nullptr || !app.Marco()->isVisible());
  }
  ::setenv("QUILLEXQZ_REGISTRY", e.Flujo().Instalacion().Registro().c_str(), 1);
}

TEST(UserQZ, TheOtherUsersLoginReplacesTheUser) {
  EntornoUserQZ e;
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  e.Usuario("LUIS", 0, {EntornoUserQZ::EntradaPki("luis")});
  qz::usuario::CUserQZApp app;
  GuionDialogos guion;
  guion.Espera("CDlgLogin", [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(QStringLiteral("ANA"));
    Pulsa(d, "c1");
  });
  CuandoSeMuestre(app, [&] {
    qz::usuario::CUserQZView& vista = *app.Vista();
    {
      GuionMensajes mensajes;
      mensajes.Espera("Se va a terminar la sesión.", qz::IDOK);
      guion.Espera("CDlgLogin", [](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(QStringLiteral("LUIS"));
        Pulsa(d, "c1");
      });
      vista.Accion(qz::usuario::kOtroUsuario)->trigger();
    }
    EXPECT_EQ(Etiqueta(*app.Marco(), "c1003"), "LUIS");
    EXPECT_EQ(Etiqueta(*app.Marco(), "c1019"), InstalacionFlujo::DN("luis"));
    EXPECT_EQ(app.DameUsuario(), "LUIS");
    EXPECT_FALSE(app.Marco()->isMinimized());
    EXPECT_EQ(vista.m_iTipoSeleccion, 15);
    // Cancel on the question: nothing happens.
    {
      GuionMensajes mensajes;
      mensajes.Espera("Se va a terminar la sesión.", qz::IDCANCEL);
      vista.Accion(qz::usuario::kOtroUsuario)->trigger();
    }
    vista.Accion(qz::usuario::kSalir)->trigger();
  });
  EXPECT_EQ(app.Ejecuta(), 0);
}

}  // namespace
