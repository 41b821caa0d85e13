// The wait window of the user and administrator programs: a small window of
// its own (with its own task-bar entry) with a running text, an icon and a
// progress bar, shown while an operation that cannot be interrupted runs on
// the GUI thread. Unlike the viewers' CWaitDialog it cannot be cancelled:
// Esc and the close box do nothing. While it is up the mouse shows the busy
// cursor.
//
// The operation runs on the GUI thread, so a change of the window handles
// the events waiting (user input excluded) to get drawn at once, at most
// twenty times a second.
#pragma once

#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>

#include <functional>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;

namespace qz::ui {

inline constexpr char kTextoTrabajando[] = "Por favor, espere...";

class CDlgTrabajando : public QDialog {
  Q_OBJECT

 public:
  // A hidden window with `texto` (kTextoTrabajando when empty); with
  // `rango` > 0 the bar runs 0..rango and has taken its first step,
  // otherwise it is hidden.
  explicit CDlgTrabajando(const std::string& texto, int rango = 0, QWidget* padre = nullptr);
  ~CDlgTrabajando() override;

  void PonTexto(const std::string& texto);
  std::string Texto() const;
  // The icon of a resource id at `lado` pixels on label 1064.
  void PonIcono(int id, int lado = 96);
  // A new range for the bar (position 0); hides it when `rango` <= 0.
  void ReiniciaBarra(int rango);
  // One step of the bar; returns its new position.
  int Avanza();
  int Posicion() const;
  int Rango() const;

  // Shows the window and draws it at once.
  void Muestra();

 protected:
  void reject() override {}
  void closeEvent(QCloseEvent* evento) override;

 private:
  void Dibuja(bool ahora = false);

  QLabel* texto_;
  QLabel* icono_;
  QProgressBar* barra_;
  bool cursor_ = false;
  QElapsedTimer dibujado_;
};

// The least time between two drawings of a wait window or of a list that
// grows row by row.
inline constexpr int kMilisegundosEntreDibujos = 50;

// The busy cursor, which stands in for the animated cursors of the
// resources (no file is ever written for it).
QCursor CargaCursorAnimado(int id);

// What an owner of a wait window does with it: at most one window, shown
// or updated by MuestraTrabajando and destroyed by OcultaTrabajando.
class Trabajando {
 public:
  ~Trabajando() { OcultaTrabajando(); }
  // Shows the window, or updates the one shown: the icon (0 keeps it), the
  // text and, with `rango` > 0, a new bar range; then one step.
  void MuestraTrabajando(const std::string& texto, int rango, int icono, int lado = 96);
  // One step of the bar when a window is shown.
  void AvanzaTrabajando();
  void OcultaTrabajando();
  CDlgTrabajando* Ventana() const { return ventana_.get(); }
  int Posicion() const { return posicion_; }

 private:
  std::unique_ptr<CDlgTrabajando> ventana_;
  int posicion_ = 0;
};

// For tests: `observador` sees the window each time a Trabajando has shown
// or updated it, drawn or not (the drawing keeps a person's pace); an empty
// function stops it.
void PonObservadorTrabajando(std::function<void(CDlgTrabajando&)> observador);

}  // namespace qz::ui
