// Fonts and dialog units, coloured labels, the about box and the wait window.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPushButton>
#include <QDialog>
#include <QTest>
#include <QTimer>

#include <atomic>

#include "tests/support/ventanas.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Colores.h"
#include "ui/common/DialogoEspera.h"
#include "ui/common/Dialogos.h"
#include "ui/common/EtiquetaColor.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using qz::ui::AQString;

namespace {

// Checks the shared window pieces by building them, drawing them and sending them input. The
// label, about box and wait window tests compare colours, pixels, captions and sizes, and this
// helper reads a caption by object name, giving a marker text when the label is missing so that
// the comparison fails instead of using a null pointer. Modal boxes block their caller, so the
// input that closes them is arranged before they open. The wait window tests share a registered
// main window and a replaced process end, which the fixture sets up and takes down around each
// test.
QString Texto(QWidget& ventana, const char* nombre) {
  auto* etiqueta = ventana.findChild<QLabel*>(AQString(nombre));
  return etiqueta != nullptr ? etiqueta->text() : QStringLiteral("<no está>");
}

TEST(Fuentes, ArialOrAFaceWithItsMetricsAtTheMessageFontsSize) {
  const QFont fuente = qz::ui::CCambiaFuente::CreaFuenteArial();
  // QFontInfo tells the family really in use after font matching, which may differ from the one
  // asked for. Liberation Sans and Arimo have Arial's metrics, so texts keep their widths with
  // them.
  const QString cara = QFontInfo(fuente).family();
  EXPECT_TRUE(cara == QStringLiteral("Arial") || cara == QStringLiteral("Liberation Sans") ||
              cara == QStringLiteral("Arimo"))
      << qz::ui::DeQString(cara);
  EXPECT_EQ(fuente.pointSizeF(), QApplication::font("QMessageBox").pointSizeF());

  QWidget ventana;
  auto* propia = new QLabel(&ventana);
  // A font set on a child itself is not replaced by one its parent gets later, so Aplica has to
  // set it on this label directly.
  propia->setFont(QFont(QStringLiteral("DejaVu Serif"), 20));
  // A grandchild, held by a plain widget in between, shows that Aplica goes below the first level
  // of children.
  auto* nieta = new QPushButton(new QWidget(&ventana));
  qz::ui::CCambiaFuente::Aplica(&ventana);
  for (QWidget* w : {&ventana, static_cast<QWidget*>(propia), static_cast<QWidget*>(nieta)})
    EXPECT_EQ(w->font(), fuente) << w->metaObject()->className();
}

TEST(Fuentes, DialogUnitsAsThePlatformLaysOutATemplate) {
  // The units of a template without a font: 6 x 13 pixels per 4 x 8 units.
  const qz::ui::UnidadesDialogo estandar = qz::ui::UnidadesDialogo::Estandar();
  // Horizontal units are multiplied by 6/4 and vertical ones by 13/8, then rounded with halves
  // upwards: 15 gives 22.5 and so 23, 441 gives 661.5 and so 662, while 253 gives 411.125 and so
  // 411.
  EXPECT_EQ(estandar.Rect(15, 32, 441, 253), QRect(23, 52, 662, 411));
  EXPECT_EQ(estandar.Tamano(469, 323), QSize(704, 525));
  // A template font: y units are eighths of its height.
  const QFont arial12(QStringLiteral("Arial"), 12);
  EXPECT_EQ(qz::ui::UnidadesDialogo("Arial", 12).Y(8), QFontMetrics(arial12).height());
}

TEST(EtiquetaColor, WithoutColoursItDrawsAsAPlainLabel) {
  QLabel simple(QStringLiteral("Totales del fichero"));
  qz::ui::CEtiquetaColor color(QStringLiteral("Totales del fichero"));
  // Image equality covers dimensions as well as pixels, so both labels need the same size and
  // text.
  simple.resize(160, 20);
  color.resize(160, 20);
  color.PonColorTexto(QColor());  // set and taken back: the platform's again
  EXPECT_EQ(color.grab().toImage(), simple.grab().toImage());
}

TEST(EtiquetaColor, ColoursAndBlinking) {
  qz::ui::CEtiquetaColor etiqueta(QStringLiteral(" Cabecera "));
  etiqueta.resize(120, 20);
  etiqueta.PonColorTexto(QColor(qz::ui::kAzulMarco));
  etiqueta.PonColorFondo(QColor(qz::ui::kGrisMarco));
  EXPECT_EQ(etiqueta.palette().color(QPalette::WindowText), QColor(qz::ui::kAzulMarco));
  // A pixel next to the corner lies clear of the text and samples the background alone.
  EXPECT_EQ(etiqueta.grab().toImage().pixelColor(1, 1), QColor(qz::ui::kGrisMarco));
  GuardaCaptura(etiqueta, "kit-etiqueta-color");

  // Nothing blinks: a tick changes nothing and no timer runs.
  etiqueta.AlternaFase();
  EXPECT_EQ(etiqueta.Fase(), 0);
  EXPECT_FALSE(etiqueta.Parpadeando());

  etiqueta.PonColoresParpadeoFondo(QColor(qz::ui::kRojo), QColor(qz::ui::kGrisTrabajando));
  etiqueta.ParpadeaFondo(true);
  EXPECT_TRUE(etiqueta.Parpadeando());
  // Phase 0 shows the first colour and phase 1 the second; the third entry checks that the phase
  // wraps round.
  const QColor fases[] = {QColor(qz::ui::kRojo), QColor(qz::ui::kGrisTrabajando), QColor(qz::ui::kRojo)};
  for (const QColor& esperado : fases) {
    EXPECT_EQ(etiqueta.ColorFondo(), esperado);
    EXPECT_EQ(etiqueta.grab().toImage().pixelColor(1, 1), esperado);
    EXPECT_EQ(etiqueta.ColorTexto(), QColor(qz::ui::kAzulMarco));  // the text does not blink
    // The phase is advanced by hand, so the result does not depend on timing. After three passes
    // it stands at 1, which makes the check for 0 after stopping a real one.
    etiqueta.AlternaFase();
  }
  etiqueta.ParpadeaFondo(false);
  EXPECT_FALSE(etiqueta.Parpadeando());
  EXPECT_EQ(etiqueta.Fase(), 0);
  // Stopping brings back the fixed background set before the blinking, not one of the two blinking
  // colours.
  EXPECT_EQ(etiqueta.ColorFondo(), QColor(qz::ui::kGrisMarco));
}

TEST(AcercaDe, BuildDateParts) {
  // The dates have the layout of the compiler's __DATE__, where a day below ten is padded with a
  // blank. The padding is kept in the day part, and an empty date gives three empty parts.
  struct Caso {
    const char* fecha;
    const char *dia, *mes, *anio;
  } casos[] = {{"Mar  5 2024", " 5", "Mar", "2024"}, {"Dec 14 2025", "14", "Dec", "2025"}, {"", "", "", ""}};
  for (const Caso& c : casos) {
    const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(c.fecha);
    EXPECT_EQ(f.dia, c.dia);
    EXPECT_EQ(f.mes, c.mes);
    EXPECT_EQ(f.anio, c.anio);
  }
}

TEST(AcercaDe, TheBoxShowsItsTemplateAndCloses) {
  qz::ui::PlantillaAcercaDe p;
  p.titulo = "Acerca de SEPA 19 - Presentaciones";
  // In dialog units: 247 x 6/4 = 370.5 and 59 x 13/8 = 95.875, which round to the 371 x 96 pixels
  // expected of the open box.
  p.tamano = QSize(247, 59);
  p.icono = QRect(11, 17, 21, 20);
  // The number of a line becomes the object name of its label with a c in front, so 1041 is found
  // as c1041.
  p.lineas = {{1041, "VisorAdeudosSepaPres Versión 6.2.0", QRect(40, 10, 190, 8)},
              {1043, "Fecha de compilación: 14 de Dec. de 2025.", QRect(40, 24, 190, 8)}};
  p.boton = QRect(190, 38, 50, 14);
  QWidget principal;
  bool mostrada = false;
  // The action runs later, on the trigger, and captures by reference, so the template and the flag
  // must live until then.
  qz::ui::AnadeEntradaAcercaDe(&principal, "&Acerca de VisorAdeudosSepaPres...", [&] {
    qz::ui::CAboutDlg caja(p, &principal);
    EXPECT_EQ(qz::ui::EjecutaModal(caja), QDialog::Accepted);
    mostrada = true;
  });
  auto* entrada = principal.findChild<QAction*>(QStringLiteral("acercaDe"));
  ASSERT_NE(entrada, nullptr);
  EXPECT_EQ(entrada->text(), QStringLiteral("&Acerca de VisorAdeudosSepaPres..."));
  EXPECT_EQ(entrada->shortcut(), QKeySequence(Qt::Key_F1));
  EXPECT_EQ(principal.contextMenuPolicy(), Qt::ActionsContextMenu);

  GuionDialogos guion;
  // Must be registered before the trigger, which returns only once the box has closed. The press
  // on c1 at the end is what closes it with Accepted.
  guion.Espera("CAboutDlg", [](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Acerca de SEPA 19 - Presentaciones"));
    EXPECT_EQ(d.size(), QSize(371, 96));
    EXPECT_EQ(Texto(d, "c1041"), QStringLiteral("VisorAdeudosSepaPres Versión 6.2.0"));
    EXPECT_EQ(Texto(d, "c1043"), QStringLiteral("Fecha de compilación: 14 de Dec. de 2025."));
    GuardaCaptura(d, "kit-acerca-de");
    Pulsa(d, "c1");
  });
  entrada->trigger();
  EXPECT_TRUE(mostrada);

  // No text, no entry.
  QWidget otra;
  qz::ui::AnadeEntradaAcercaDe(&otra, "", [] {});
  EXPECT_EQ(otra.findChild<QAction*>(), nullptr);
}

// The process end a cancelled wait asks for, recorded instead.
int g_codigoFin = 0;
// It returns instead of ending the process, so a test goes on after a cancel and can look at the
// code. A value of 0 means that no cancel came, since a cancel passes 1.
void RegistraFin(int codigo) { g_codigoFin = codigo; }

class Espera : public ::testing::Test {
 protected:
  void SetUp() override {
    g_codigoFin = 0;
    // The previous handler is kept so that TearDown can put it back for the tests that follow.
    anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
    principal.resize(200, 100);
    principal.show();
    qz::ui::EstableceVentanaPrincipal(&principal);
  }
  void TearDown() override {
    // TearDown runs before the members are destroyed, so the registered pointer is cleared while
    // the window still exists.
    qz::ui::EstableceVentanaPrincipal(nullptr);
    qz::ui::InstalaFinalizadorProceso(anterior);
  }
  QWidget principal;
  qz::ui::FinalizadorProceso anterior = nullptr;
  // Holds 1 while the work may go on and is set to 0 by a cancel. The wait windows get its
  // address, so it must outlive them.
  std::atomic<int> sigue{1};
};

TEST_F(Espera, TheMainWindowTakesNoInputWhileTheWaitWindowIsUp) {
  {
    qz::ui::CWaitDialog espera(&sigue, "VisorAdeudosSepaPres.exe");
    // The constructor alone already disables the main window, before anything is shown.
    EXPECT_FALSE(principal.isEnabled());
    EXPECT_FALSE(espera.isVisible());
    EXPECT_EQ(espera.windowTitle(), QStringLiteral("VisorAdeudosSepaPres.exe"));
    EXPECT_EQ(Texto(espera, "c520"),
              QStringLiteral("Leyendo y validando el fichero,\nla operación puede tardar.\n\nPor favor, espere..."));
    espera.Muestra();
    EXPECT_TRUE(espera.isVisible());
    GuardaCaptura(espera, "kit-espera");
    espera.Cierra();
    EXPECT_TRUE(principal.isEnabled());
    EXPECT_FALSE(espera.isVisible());
    // Disabled by hand so that a second Cierra that enabled it again would be noticed.
    principal.setEnabled(false);
    espera.Cierra();  // once only
    EXPECT_FALSE(principal.isEnabled());
    principal.setEnabled(true);
  }
  {
    qz::ui::CWaitDialog espera(&sigue, nullptr,
                               "Generando el contenido del PDF,\nla operación puede tardar.\n\nPor favor, espere...");
    EXPECT_EQ(espera.windowTitle(), QString());
    EXPECT_EQ(Texto(espera, "c520"), QStringLiteral("Generando el contenido del PDF,\nla operación puede tardar.\n\n"
                                                    "Por favor, espere..."));
  }  // the end of its scope closes it
  EXPECT_TRUE(principal.isEnabled());
  // Closing through Cierra or the destructor is no cancel: the flag stays at 1 and no process end
  // is asked for.
  EXPECT_EQ(sigue.load(), 1);
  EXPECT_EQ(g_codigoFin, 0);
}

TEST_F(Espera, CancellingEndsTheProgramWithOne) {
  for (bool cierre : {false, true}) {
    // The first pass leaves the flag at 0 and the code at 1, so both are reset or the second way
    // of cancelling would prove nothing.
    sigue = 1;
    g_codigoFin = 0;
    qz::ui::CWaitDialog espera(&sigue, "VisorAdeudosSepaDevo.exe");
    espera.Muestra();
    if (cierre) espera.close();
    else QTest::keyClick(&espera, Qt::Key_Escape);
    EXPECT_EQ(g_codigoFin, 1) << cierre;
    EXPECT_EQ(sigue.load(), 0);
    EXPECT_TRUE(principal.isEnabled());
    EXPECT_FALSE(espera.isVisible());
  }
}

// A program's main window runs modally (its loop blocks every window that
// is not its own), and its wait window is made before it shows. The wait
// window must still take what the window system delivers: a click, Esc.
// (QTest's key and mouse events given to the window go the window system's
// way, through the modal blocking; given to a widget they would not.)
TEST_F(Espera, ItTakesInputWhileTheMainWindowRunsModally) {
  QDialog modal;
  qz::ui::EstableceVentanaPrincipal(&modal);
  qz::ui::CWaitDialog espera(&sigue, "VisorAdeudosSepaPres.exe");
  espera.Muestra();
  struct Pulsaciones : QObject {
    int n = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::MouseButtonPress) ++n;
      // False lets the event go on to the window; the filter only counts.
      return false;
    }
  } pulsaciones;
  espera.installEventFilter(&pulsaciones);
  // A zero timer fires once the event loop of exec runs, so the body executes while the main
  // window is modal.
  QTimer::singleShot(0, &modal, [&] {
    EXPECT_FALSE(modal.isEnabled());
    QTest::mouseClick(espera.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(pulsaciones.n, 1);
    QTest::keyClick(espera.windowHandle(), Qt::Key_Escape);
    EXPECT_EQ(g_codigoFin, 1);
    if (g_codigoFin != 1) QTest::keyClick(&espera, Qt::Key_Escape);  // the test ends either way
    EXPECT_TRUE(modal.isEnabled());
    // Ends the loop of exec below; without it the test would never finish.
    modal.reject();
  });
  modal.exec();
  EXPECT_EQ(sigue.load(), 0);
  EXPECT_FALSE(espera.isVisible());
  // The registered window is a local of this test, so the fixture's window is put back before the
  // local one is destroyed.
  qz::ui::EstableceVentanaPrincipal(&principal);
}

}  // namespace
