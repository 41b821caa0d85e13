// The windows the user and administrator programs share: the wait window,
// the main frame, the about box's logo, the folder browser, the certificate
// choice, the password prompt and the certificate viewer.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QProgressBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QTreeWidget>

#include <cstring>
#include <filesystem>

#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/DlgLogo.h"
#include "ui/common/DlgPassword.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/DlgTrabajando.h"
#include "ui/common/MainFrame.h"
#include "ui/common/SeleccionaDirectorio.h"
#include "ui/common/Texto.h"
#include "ui/common/TextoPruebaClave.h"
#include "ui/common/VisorCertificado.h"

using namespace qz::prueba;
using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// Drives the shared windows through their real controls, found by object names such as "c1", and
// compares what they show and return. A dialog opened inside a call is answered by a script: the
// test registers the expected dialog with GuionDialogos first, then makes the call, and the lambda
// inspects the dialog and closes it. Layout, status text and fingerprints come from plain
// functions, so they are compared with exact values without opening a window.
TEST(DlgTrabajando, ShowsTextIconAndStepsAndCannotBeCancelled) {
  qz::ui::Trabajando t;
  t.MuestraTrabajando("Conectando con el servidor...", 1, 287);
  qz::ui::CDlgTrabajando* v = t.Ventana();
  ASSERT_NE(v, nullptr);
  EXPECT_TRUE(v->isVisible());
  EXPECT_EQ(v->Texto(), "Conectando con el servidor...");
  EXPECT_FALSE(v->findChild<QLabel*>(QStringLiteral("c1064"))->pixmap().isNull());
  // overrideCursor() is null when no override is set, so this line also relies on the wait window
  // having set one.
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
  EXPECT_EQ(v->Posicion(), 1);

  // The same window takes the next text, a new range and a step.
  t.MuestraTrabajando("Buscando certificados del usuario...", 9, 192);
  EXPECT_EQ(t.Ventana(), v);
  EXPECT_EQ(v->Texto(), "Buscando certificados del usuario...");
  EXPECT_EQ(v->Rango(), 9);
  // A new range starts again at 1. From there AvanzaTrabajando gives 2, and the next text, which
  // brings no range of its own, counts as a step and gives 3.
  EXPECT_EQ(t.Posicion(), 1);
  t.AvanzaTrabajando();
  EXPECT_EQ(t.Posicion(), 2);
  t.MuestraTrabajando("Comprobando el certificado...", 0, 0);  // icon and range kept
  EXPECT_EQ(v->Rango(), 9);
  EXPECT_EQ(t.Posicion(), 3);
  GuardaCaptura(*v, "UserQZ-CDlgTrabajando");

  // Esc and the close box leave it up.
  QTest::keyClick(v, Qt::Key_Escape);
  v->close();
  EXPECT_TRUE(v->isVisible());

  t.OcultaTrabajando();
  EXPECT_EQ(t.Ventana(), nullptr);
  // Qt stacks override cursors. Three texts were shown and hidden once, so an empty stack proves
  // that the later texts did not push another cursor.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);

  // Without a range the bar is hidden; without a text the default one.
  qz::ui::CDlgTrabajando sinBarra("", 0);
  EXPECT_EQ(sinBarra.Rango(), 0);
  EXPECT_EQ(sinBarra.Texto(), qz::ui::kTextoTrabajando);
}

TEST(MainFrame, PlacesTheViewsControlsOnEverySizeChange) {
  // The list takes the width less 256 (800 - 256 = 544) and the height less 100 (500). The lower
  // fields start 81 above the bottom (519) and the icon 87 above it (513); both end at 550.
  const qz::ui::ColocacionVista c = qz::ui::ColocaVista(800, 600);
  EXPECT_EQ(c.lista, QRect(250, 10, 544, 500));
  EXPECT_EQ(c.arbol, QRect(3, 10, 247, 500));
  EXPECT_EQ(c.icono, QRect(10, 513, 40, 37));
  EXPECT_EQ(c.usuario, QRect(53, 519, 194, 31));
  EXPECT_EQ(c.certificado, QRect(250, 519, 544, 31));

  qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
  // The frame takes ownership of the view through setCentralWidget, and the view owns the five
  // controls, so nothing here is deleted by hand.
  auto* vista = new QWidget;
  auto* lista = new QWidget(vista);
  auto* arbol = new QTreeWidget(vista);
  auto* icono = new QLabel(vista);
  auto* usuario = new QLineEdit(vista);
  auto* certificado = new QLineEdit(vista);
  marco.setCentralWidget(vista);
  marco.PonControlesVista(lista, arbol, icono, usuario, certificado);
  marco.resize(900, 650);
  marco.show();
  // The controls are placed while events are handled, so the test waits for the list's width
  // before reading the other rectangles.
  QZ_ESPERA(lista->width() == 900 - 256);
  // The height comes from the frame's 650, not from the central widget, which shares that height
  // with the tool bar and the status bar.
  EXPECT_EQ(arbol->geometry(), QRect(3, 10, 247, 650 - 100));
  EXPECT_EQ(certificado->geometry(), QRect(250, 650 - 81, 900 - 256, 31));
  EXPECT_EQ(DeQString(marco.windowTitle()), "Usuario de Quillex/QZ");
  ASSERT_NE(marco.findChild<QToolBar*>(QStringLiteral("c59392")), nullptr);
  EXPECT_EQ(marco.statusBar()->objectName(), QStringLiteral("c59393"));
}

TEST(AcercaDe, Button1046OpensTheLogoBox) {
  qz::ui::PlantillaAcercaDe p;
  p.titulo = "Acerca de UserQZ";
  p.tamano = QSize(235, 55);
  p.icono = QRect(11, 17, 20, 20);
  p.lineas = {{1000, "UserQZ Versión 6.0", QRect(40, 10, 119, 8)}};
  p.boton = QRect(178, 7, 50, 14);
  p.botones.push_back(qz::ui::BotonLogo(QRect(178, 25, 50, 24)));
  qz::ui::CAboutDlg caja(p);
  // The checks inside the lambda prove nothing if the box never opens; this flag shows that it
  // ran.
  bool visto = false;
  GuionDialogos guion;
  guion.Espera("CDlgLogo", [&](QDialog& d) {
    visto = true;
    EXPECT_EQ(DeQString(d.windowTitle()), "Corvana.");
    // A failed ASSERT returns from the lambda alone, not from the test, and needs the lambda to
    // return void.
    ASSERT_NE(d.findChild<QLabel*>(QStringLiteral("c1047")), nullptr);
    // No clip in the working directory: the control stays empty.
    EXPECT_FALSE(static_cast<qz::ui::CDlgLogo&>(d).Animando());
    GuardaCaptura(d, "UserQZ-CDlgLogo");
    Pulsa(d, "c1");
  });
  caja.show();
  Pulsa(caja, "c1046");
  EXPECT_TRUE(visto);
  GuardaCaptura(caja, "UserQZ-CAboutDlg");
}

TEST(SeleccionaDirectorio, StatusTextOf53CharactersOrTheLastComponent) {
  // 1 + 40 + 1 + 11 = 53 characters, the longest path shown whole. One more character leaves
  // ".../" and the last component.
  const std::string de53 = "/" + std::string(40, 'a') + "/" + std::string(11, 'b');
  ASSERT_EQ(de53.size(), 53u);
  EXPECT_EQ(qz::ui::TextoEstadoDirectorio(de53), de53);
  EXPECT_EQ(qz::ui::TextoEstadoDirectorio(de53 + "c"), ".../" + std::string(11, 'b') + "c");
  EXPECT_EQ(qz::ui::TextoEstadoDirectorio(""), "");
}

TEST(SeleccionaDirectorio, ReturnsTheChosenFolderOrTheInitialOneOnCancel) {
  InstalacionTemporal inst;
  std::filesystem::create_directories(inst.Ruta("destino/sub"));
  GuionDialogos guion;
  guion.Espera("SeleccionaDirectorio", [&](QDialog& d) {
    auto& f = static_cast<QFileDialog&>(d);
    EXPECT_EQ(DeQString(f.windowTitle()), "Seleccione el directorio...");
    // The start folder comes selected.
    EXPECT_EQ(f.selectedFiles().value(0), qz::ui::RutaAQString(inst.Ruta("destino")));
    GuardaCaptura(d, "UserQZ-SeleccionaDirectorio");
    f.selectFile(qz::ui::RutaAQString(inst.Ruta("destino/sub")));
    // accept() is protected in QFileDialog but public in QDialog, hence the call through the base
    // class.
    static_cast<QDialog&>(f).accept();
  });
  EXPECT_EQ(qz::ui::SeleccionaDirectorio(inst.Ruta("destino")), inst.Ruta("destino/sub"));
  guion.Espera("SeleccionaDirectorio", [](QDialog& d) { d.reject(); });
  // Cancelling gives back the initial folder, so a caller cannot tell it from choosing that same
  // folder.
  EXPECT_EQ(qz::ui::SeleccionaDirectorio(inst.Ruta("destino")), inst.Ruta("destino"));
  guion.Espera("SeleccionaDirectorio", [](QDialog& d) {
    EXPECT_EQ(static_cast<QFileDialog&>(d).selectedFiles().value(0), QDir::homePath());
    d.reject();
  });
  // With no initial folder the dialog starts at the home directory, yet cancelling still returns
  // the empty text it was given.
  EXPECT_EQ(qz::ui::SeleccionaDirectorio(""), "");
}

// Both certificates have the same subject and issuer, so only the serial number tells the rows
// apart.
class SeleccionCertificado : public ::testing::Test {
 protected:
  std::vector<qz::ui::CertificadoUsuario> certificados{
      {"CN=Ana Gil, O=Empresa Demo, C=ES", "CN=CA Demo, O=Empresa Demo, C=ES", "0A1B"},
      {"CN=Ana Gil, O=Empresa Demo, C=ES", "CN=CA Demo, O=Empresa Demo, C=ES", "0C2D"},
  };
  // An entry is the issuer's DN, "***" and the serial number; this one marks the second row.
  std::vector<std::string> inutiles{"CN=CA Demo, O=Empresa Demo, C=ES***0C2D"};
};

TEST_F(SeleccionCertificado, UnusableRowsAreRedAndTheChosenRowIsTheResult) {
  qz::ui::CDlgSeleccionCertificado d(certificados, inutiles);
  auto* lista = d.Lista();
  ASSERT_EQ(lista->objectName(), QStringLiteral("c1017"));
  ASSERT_EQ(lista->model()->rowCount(), 2);
  EXPECT_EQ(lista->columnWidth(0), 420);
  const QStringList titulos = {QStringLiteral("DN"), QStringLiteral("Emisor"), AQString("Nº Serie")};
  const int anchos[] = {420, 200, 165};
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(lista->model()->headerData(c, Qt::Horizontal), titulos[c]);
    // The widths are the least: a longer text widens its column.
    EXPECT_GE(lista->columnWidth(c), anchos[c]);
    // Strictly greater, so that the text of the first row never fills its column to the edge.
    EXPECT_GT(lista->columnWidth(c), lista->fontMetrics().horizontalAdvance(
                                         lista->model()->index(0, c).data().toString()));
    // Checked in each column, because the whole row takes the colour and not just one cell.
    EXPECT_EQ(lista->model()->index(1, c).data(Qt::ForegroundRole).value<QColor>(), QColor(197, 29, 52));
    EXPECT_EQ(lista->model()->index(0, c).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
  }
  // The first row is already selected before the dialog is shown.
  EXPECT_EQ(lista->FilaSeleccionada(), 0);
  d.show();
  GuardaCaptura(d, "UserQZ-CDlgSeleccionCertificado");
  // The red row can still be chosen and accepted: the colour warns but does not block.
  lista->selectRow(1);
  Pulsa(d, "c1");
  EXPECT_EQ(d.result(), QDialog::Accepted);
  EXPECT_EQ(d.Dn(), certificados[1].dn);
  // The DN is the same in both rows, so this is the check that proves which one was returned.
  EXPECT_EQ(d.Serie(), "0C2D");
}

TEST_F(SeleccionCertificado, NoSelectionAsksForOneAndViewShowsTheRowsCertificate) {
  qz::ui::CDlgSeleccionCertificado d(certificados, {});
  std::string visto;
  // Replaces the viewer with a recorder, so pressing the view button opens no second window.
  d.verCertificado = [&](const std::string& dn, const std::string& serie, QWidget*) { visto = dn + "|" + serie; };
  d.show();
  Pulsa(d, "c1077");
  EXPECT_EQ(visto, certificados[0].dn + "|0A1B");
  d.Lista()->clearSelection();
  {
    GuionMensajes mensajes;
    // One message for each press below: first the view button, then the accept button.
    mensajes.Espera("Seleccione un certificado de la lista.").Espera("Seleccione un certificado de la lista.");
    Pulsa(d, "c1077");
    Pulsa(d, "c1");
  }
  // Accepting without a selection must leave the dialog open for another try.
  EXPECT_TRUE(d.isVisible());
  Pulsa(d, "c2");
  EXPECT_EQ(d.result(), QDialog::Rejected);
  // The first row was selected at the start, but a cancelled dialog must not report it.
  EXPECT_EQ(d.Dn(), "");
}

TEST(DlgPassword, TheEditTakesNoMoreThanTheBufferAndCancelLeavesItUntouched) {
  char buffer[100];
  // The fill leaves no terminator in the buffer, so the strlen below depends on the one the prompt
  // writes.
  std::memset(buffer, 'Z', sizeof buffer);
  GuionDialogos guion;
  guion.Espera("CDlgPassword", [](QDialog& d) {
    EXPECT_EQ(DeQString(d.windowTitle()), "Password");
    ASSERT_NE(d.findChild<QGroupBox*>(), nullptr);
    EXPECT_EQ(DeQString(d.findChild<QGroupBox*>()->title()), "Almacen de Disquete");
    auto* e = d.findChild<QLineEdit*>(QStringLiteral("c1013"));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->echoMode(), QLineEdit::Password);
    EXPECT_EQ(e->maxLength(), qz::ui::kMaxPasswordDisquete);
    QTest::keyClicks(e, QString(150, QLatin1Char('k')));
    // Of 150 keystrokes 99 stay, which leaves one byte of the 100 for the terminator.
    EXPECT_EQ(e->text().size(), 99);
    GuardaCaptura(d, "UserQZ-CDlgPassword");
    Pulsa(d, "c1");
  });
  // The result counts the terminator: 99 + 1 = 100. Zero is left to mean cancelled.
  EXPECT_EQ(qz::ui::PidePasswordEn(buffer, sizeof buffer), 100);
  EXPECT_EQ(std::strlen(buffer), 99u);

  std::memset(buffer, 'Z', sizeof buffer);
  guion.Espera("CDlgPassword", [](QDialog& d) {
    QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("c1013")), QStringLiteral("secreto"));
    Pulsa(d, "c2");
  });
  EXPECT_EQ(qz::ui::PidePasswordEn(buffer, sizeof buffer), 0);
  // Copying the typed text, or even an empty one, would have changed this first byte.
  EXPECT_EQ(buffer[0], 'Z');

  // A smaller buffer bounds the edit too.
  char corto[8];
  guion.Espera("CDlgPassword", [](QDialog& d) {
    auto* e = d.findChild<QLineEdit*>(QStringLiteral("c1013"));
    EXPECT_EQ(e->maxLength(), 7);
    QTest::keyClicks(e, QStringLiteral("123456789"));
    Pulsa(d, "c1");
  });
  // Eight bytes hold seven characters and the terminator, so the last two of the nine digits are
  // dropped.
  EXPECT_EQ(qz::ui::PidePasswordEn(corto, sizeof corto), 8);
  EXPECT_STREQ(corto, "1234567");
}

TEST(VisorCertificado, ShowsTheFieldsAndFingerprints) {
  // The fingerprints are taken over "abc", whose SHA-1 and SHA-256 digests are published test
  // values, so no real certificate is needed.
  qz::ui::DatosCertificado datos{"CN=Ana Gil, O=Empresa Demo, C=ES", "CN=CA Demo, O=Empresa Demo, C=ES", "0A1B",
                                 "01/01/2026 00:00:00", "31/12/2027 23:59:59",
                                 qz::ui::HuellaCertificado("abc", "SHA-1"), qz::ui::HuellaCertificado("abc", "SHA-256")};
  EXPECT_EQ(datos.sha1, "a9 99 3e 36 47 06 81 6a ba 3e 25 71 78 50 c2 6c 9c d0 d8 9d");
  // Eleven characters are four bytes: eight hexadecimal digits and three spaces.
  EXPECT_EQ(datos.sha256.substr(0, 11), "ba 78 16 bf");
  qz::ui::CDlgVerCertificado v("Certificado", datos);
  EXPECT_EQ(DeQString(v.windowTitle()), "Certificado");
  EXPECT_EQ(v.Valor("sujeto"), datos.sujeto);
  EXPECT_EQ(v.Valor("emisor"), datos.emisor);
  EXPECT_EQ(v.Valor("serie"), "0A1B");
  EXPECT_EQ(v.Valor("hasta"), "31/12/2027 23:59:59");
  EXPECT_EQ(v.Valor("sha256"), datos.sha256);
  v.show();
  GuardaCaptura(v, "UserQZ-CDlgVerCertificado");
}

TEST(TextoPruebaClave, FourteenAsciiCharacters) {
  EXPECT_EQ(std::strlen(qz::kTextoPruebaClave), 14u);
  // Leaves out the space, control characters and DEL. A byte above 0x7F fails too: where char is
  // signed it is negative and fails the first comparison, otherwise it fails the second.
  for (char c : std::string(qz::kTextoPruebaClave)) EXPECT_TRUE(c > 0x20 && c < 0x7F);
}

}  // namespace
