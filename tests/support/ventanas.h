// GUI tests: the scripted dialog seam, waiting for what the event loop
// delivers, and the pictures of the windows for reviewers.
//
// A test runs the real windows headless (QT_QPA_PLATFORM=offscreen, set by
// the test main) and reaches each modal dialog through a GuionDialogos: it
// says which dialog comes next and what to do with it (fill it, look at it,
// press a button); the step runs once the dialog is up, inside its event
// loop. A dialog the script did not expect, or a step that leaves its
// dialog open, fails the test (and the dialog is closed so the test goes on).
#pragma once

#include <gtest/gtest.h>

#include <QDialog>
#include <QTest>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "ui/common/Dialogos.h"

// Waits, handling events, until `condicion` holds, and fails the test when
// it never does. The ceiling is generous: a loaded CI machine running the
// sanitizer build can take seconds over a read that is instant here.
#define QZ_ESPERA(condicion)                                                         \
  ASSERT_TRUE(QTest::qWaitFor([&] { return static_cast<bool>(condicion); }, 60000)) \
      << "no se cumplió: " #condicion

class QFileDialog;
class QTableView;

namespace qz::prueba {

class GuionDialogos : public qz::ui::EjecutorDialogos {
 public:
  using Paso = std::function<void(QDialog&)>;

  GuionDialogos();
  ~GuionDialogos() override;
  GuionDialogos(const GuionDialogos&) = delete;
  GuionDialogos& operator=(const GuionDialogos&) = delete;

  // The next dialog is `nombre` (its objectName, or its Qt class name when
  // it has none, e.g. "QMessageBox", "QPrintDialog"); `paso` handles it.
  GuionDialogos& Espera(const std::string& nombre, Paso paso);
  int Ejecuta(QDialog& dialogo) override;
  std::size_t Pendientes() const { return guion_.size(); }

 private:
  struct Esperado {
    std::string nombre;
    Paso paso;
  };
  std::deque<Esperado> guion_;
  qz::ui::EjecutorDialogos* anterior_;
};

// The name GuionDialogos knows a dialog by.
std::string NombreDialogo(const QWidget& dialogo);

// What the columns of `lista` cut: each title or shown cell whose column is
// narrower than its text (with the cell's picture and margins), as
// "<row>,<column>: <text>" (row -1 for a title); then each column of
// `enteras` that does not lie wholly inside the list's visible width, as
// "column <n> out of view".
std::vector<std::string> Cortados(const QTableView& lista, const std::vector<int>& enteras = {});

// The columns of `lista` a user cannot bring into view: while the columns
// are wider than the list, each column not wholly in view when the list has
// no horizontal scroll bar a user can reach (none, or one its window covers
// or cuts off), as "column <n> out of reach". Scroll bars are set up by the
// event loop: wait for this to be empty rather than test it at once.
std::vector<std::string> FueraDeAlcance(const QTableView& lista);

// What a file dialog (Qt's own) cuts of its list: each column narrower
// than its title or its shown cells, "columns out of sight" while they are
// wider than the list or it scrolls sideways, and "places cut" for the
// places on its left. Qt lists a folder and sizes the columns in the event
// loop: wait for this to be empty.
std::vector<std::string> CortadosDialogoFicheros(const QFileDialog& dialogo);

// The texts of `ventana`'s visible labels and buttons, as a user reads them
// (without the "&" that marks a shortcut; the tool tip of a button that
// shows a picture).
std::vector<std::string> TextosVisibles(const QWidget& ventana);

// Saves a picture of `ventana` as build/screenshots/<nombre>.png (in the
// directory QZ_CAPTURAS names instead when it is set: the demo's).
void GuardaCaptura(QWidget& ventana, const std::string& nombre);
// The same for a picture made otherwise (a printed page).
void GuardaCaptura(const QImage& imagen, const std::string& nombre);

// Presses a push button found by its objectName ("c400") in `ventana`.
void Pulsa(QWidget& ventana, const char* nombre);

}  // namespace qz::prueba
