// The dialog seam: every modal dialog of the GUI programs runs through
// EjecutaModal, so that a test can take each one when it opens, fill it and
// press its buttons (the program's own flow runs unchanged around it). The
// message boxes of the message seam are modal dialogs too.
//
// Also here: the application's main window, which some dialogs disable while
// they are up, and the end of the process that a cancelled wait ends with.
#pragma once

#include <QDialog>
#include <QPointer>
#include <QWidget>

namespace qz::ui {

class EjecutorDialogos {
 public:
  virtual ~EjecutorDialogos() = default;
  // Runs `dialogo` modally and returns its result.
  virtual int Ejecuta(QDialog& dialogo) = 0;
};

// Installs an executor for the whole process and returns the previous one;
// nullptr restores the plain QDialog::exec.
EjecutorDialogos* InstalaEjecutorDialogos(EjecutorDialogos* ejecutor);

// Runs a modal dialog through the installed executor; its result
// (QDialog::Accepted / Rejected, or the code given to done()). GUI thread
// only: a worker reaches the user through the message seam, whose box sink
// hands the box to the GUI thread.
int EjecutaModal(QDialog& dialogo);

// The window the program runs as its main window (the main dialog while it
// is up); null when there is none.
void EstableceVentanaPrincipal(QWidget* ventana);
QWidget* VentanaPrincipal();

// Ends the process at once with `codigo`, after flushing the C streams.
// Tests install a finaliser of their own, which records the code and
// returns; callers must not rely on the call not returning.
using FinalizadorProceso = void (*)(int codigo);
FinalizadorProceso InstalaFinalizadorProceso(FinalizadorProceso finalizador);
void FinalizaProceso(int codigo);

}  // namespace qz::ui
