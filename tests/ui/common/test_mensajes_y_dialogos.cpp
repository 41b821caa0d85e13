// The message seam's boxes as the GUI programs show them, and the dialog
// seam the tests drive them through.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <atomic>
#include <thread>

#include "platform/mensajes.h"
#include "tests/support/ventanas.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Mensajes.h"
#include "ui/common/Texto.h"

using namespace qz::prueba;
using qz::ui::AQString;

namespace {

// Installs the box sink for its scope.
class ConCuadros {
 public:
  // Members are built in declaration order, so cuadros_ already exists when the initializer of
  // anterior_ installs it; swapping the two fields would install a sink not yet built.
  ConCuadros() : anterior_(qz::InstalaSumideroMensajes(&cuadros_)) {}
  // Puts back the earlier sink while cuadros_ is still alive, so nested scopes must end in reverse
  // order.
  ~ConCuadros() { qz::InstalaSumideroMensajes(anterior_); }

 private:
  qz::ui::SumideroCuadros cuadros_;
  qz::SumideroMensajes* anterior_;
};

// How the step ends the box: a button by its text, Esc, or the close box.
enum class Fin { Boton, Escape, Cierre };

// Each row goes to CuadroMensaje; the scripted step checks the box while that call waits, ends it
// as the row says, and the call's return value is compared with respuesta.
TEST(CuadrosMensaje, EachMessageIsABoxWithItsIconButtonsAndAnswer) {
  struct Caso {
    qz::TipoMensaje tipo;
    qz::BotonesMensaje botones;
    // With 0 the rows expect the first listed button as default; an answer code moves it, so IDNO
    // on a SiNo box expects "No".
    int porDefecto;
    QMessageBox::Icon icono;
    QStringList textos;  // the buttons, in order
    QString porDefectoTexto;
    Fin fin;
    // Null in the Escape and Cierre rows; only the branch that clicks a button reads it.
    const char* pulsa;  // Fin::Boton
    int respuesta;
  } casos[] = {
      {qz::TipoMensaje::Informacion, qz::BotonesMensaje::Aceptar, 0, QMessageBox::Information, {QStringLiteral("Aceptar")},
       QStringLiteral("Aceptar"), Fin::Boton, "Aceptar", qz::IDOK},
      // One button: Esc and the close box answer with it.
      {qz::TipoMensaje::Stop, qz::BotonesMensaje::Aceptar, 0, QMessageBox::Critical, {QStringLiteral("Aceptar")},
       QStringLiteral("Aceptar"), Fin::Escape, nullptr, qz::IDOK},
      {qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo, 0, QMessageBox::Question,
       {QStringLiteral("Sí"), QStringLiteral("No")}, QStringLiteral("Sí"), Fin::Boton, "No", qz::IDNO},
      {qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo, qz::IDNO, QMessageBox::Question,
       {QStringLiteral("Sí"), QStringLiteral("No")}, QStringLiteral("No"), Fin::Boton, "Sí", qz::IDYES},
      {qz::TipoMensaje::Aviso, qz::BotonesMensaje::SiNoCancelar, 0, QMessageBox::Warning,
       {QStringLiteral("Sí"), QStringLiteral("No"), QStringLiteral("Cancelar")}, QStringLiteral("Sí"), Fin::Cierre,
       nullptr, qz::IDCANCEL},
      {qz::TipoMensaje::Aviso, qz::BotonesMensaje::AceptarCancelar, qz::IDCANCEL, QMessageBox::Warning,
       {QStringLiteral("Aceptar"), QStringLiteral("Cancelar")}, QStringLiteral("Cancelar"), Fin::Escape, nullptr,
       qz::IDCANCEL},
      {qz::TipoMensaje::Stop, qz::BotonesMensaje::ReintentarCancelar, 0, QMessageBox::Critical,
       {QStringLiteral("Reintentar"), QStringLiteral("Cancelar")}, QStringLiteral("Reintentar"), Fin::Boton,
       "Reintentar", qz::IDRETRY},
      {qz::TipoMensaje::Stop, qz::BotonesMensaje::AnularReintentarOmitir, 0, QMessageBox::Critical,
       {QStringLiteral("Anular"), QStringLiteral("Reintentar"), QStringLiteral("Omitir")}, QStringLiteral("Anular"),
       Fin::Boton, "Omitir", qz::IDIGNORE},
  };
  ConCuadros cuadros;
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(++n);
    // A fresh script per row, in place before CuadroMensaje opens its box.
    GuionDialogos guion;
    guion.Espera("QMessageBox", [&](QDialog& d) {
      auto& caja = static_cast<QMessageBox&>(d);
      EXPECT_EQ(caja.text(), QStringLiteral("¿Firmar el fichero «nóminas»?"));
      EXPECT_EQ(caja.windowTitle(), QStringLiteral("Título"));
      EXPECT_EQ(caja.icon(), c.icono);
      QStringList textos;
      for (QAbstractButton* b : caja.buttons()) textos << b->text();
      // Both lists are sorted, so the check is on which buttons the box has, not on their
      // positions, which Qt lays out by platform.
      textos.sort();
      QStringList esperados = c.textos;
      esperados.sort();
      EXPECT_EQ(textos, esperados);
      // ASSERT leaves only this step, not the test; it is needed because the next line
      // dereferences the pointer.
      ASSERT_NE(caja.defaultButton(), nullptr);
      EXPECT_EQ(caja.defaultButton()->text(), c.porDefectoTexto);
      // n counts from 1, so the capture is of the fifth row, the three-button SiNoCancelar box.
      if (n == 5) GuardaCaptura(caja, "kit-cuadro-mensaje");
      if (c.fin == Fin::Escape) {
        QTest::keyClick(&caja, Qt::Key_Escape);
      } else if (c.fin == Fin::Cierre) {
        caja.close();
      } else {
        for (QAbstractButton* b : caja.buttons())
          if (b->text() == AQString(c.pulsa)) QTest::mouseClick(b, Qt::LeftButton);
      }
    });
    EXPECT_EQ(qz::CuadroMensaje("¿Firmar el fichero «nóminas»?", c.tipo, c.botones, c.porDefecto, "Título"),
              c.respuesta);
  }
}

TEST(CuadrosMensaje, ABoxWithoutTitleCarriesTheProgramsName) {
  ConCuadros cuadros;
  GuionDialogos guion;
  guion.Espera("QMessageBox", [](QDialog& d) {
    EXPECT_EQ(d.windowTitle(), QApplication::applicationName());
    d.accept();
  });
  qz::CuadroMensaje("Texto");
}

TEST(CuadrosMensaje, AWorkerThreadsMessageIsShownByTheGuiThread) {
  ConCuadros cuadros;
  GuionDialogos guion;
  // Starts as the id of no thread, so the last comparison also fails if the step never ran.
  std::thread::id hiloCaja;
  guion.Espera("QMessageBox", [&](QDialog& d) {
    hiloCaja = std::this_thread::get_id();
    for (QAbstractButton* b : static_cast<QMessageBox&>(d).buttons())
      if (b->text() == QStringLiteral("No")) QTest::mouseClick(b, Qt::LeftButton);
  });
  std::atomic<int> respuesta{0};
  std::thread trabajador([&] {
    respuesta = qz::CuadroMensaje("¿Seguir?", qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo);
  });
  // This thread has to show the box while the worker is blocked in CuadroMensaje, so the wait
  // comes before join(); joining first would leave both threads waiting on each other.
  QZ_ESPERA(respuesta.load() != 0);
  trabajador.join();
  EXPECT_EQ(respuesta.load(), qz::IDNO);
  EXPECT_EQ(hiloCaja, std::this_thread::get_id());
}

TEST(SeamDialogos, ModalDialogsRunThroughTheInstalledExecutor) {
  QDialog dialogo;
  dialogo.setObjectName(QStringLiteral("CDialogoPrueba"));
  {
    GuionDialogos guion;
    guion.Espera("CDialogoPrueba", [](QDialog& d) {
      EXPECT_TRUE(d.isVisible());
      EXPECT_TRUE(d.isModal());
      // 7 is neither Accepted (1) nor Rejected (0), so getting it back shows that EjecutaModal
      // returns the dialog's own result.
      d.done(7);
    });
    EXPECT_EQ(qz::ui::EjecutaModal(dialogo), 7);
  }
  // A dialog the script does not expect fails the test and is not shown; a
  // step that leaves its dialog open fails it too and the dialog is closed.
  static QDialog* otro = &dialogo;
  // The macro runs its statement where the test's locals cannot be named, hence the static
  // pointer. The script lives inside the statement so that its failures are caught there; exactly
  // one is accepted, so the inner EXPECT_EQ must hold.
  EXPECT_NONFATAL_FAILURE(
      {
        GuionDialogos guion;
        EXPECT_EQ(qz::ui::EjecutaModal(*otro), QDialog::Rejected);
      },
      "diálogo inesperado: CDialogoPrueba");
  EXPECT_NONFATAL_FAILURE(
      {
        GuionDialogos guion;
        guion.Espera("CDialogoPrueba", [](QDialog&) {});
        EXPECT_EQ(qz::ui::EjecutaModal(*otro), QDialog::Rejected);
      },
      "el paso dejó abierto el diálogo CDialogoPrueba");
  EXPECT_FALSE(dialogo.isVisible());
}

}  // namespace
