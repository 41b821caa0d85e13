// Start and end of a GUI program.
//
// A program decides first, with no Qt object built, whether its mode shows a
// window; only then does it open a SesionGrafica. With no display a mode that
// needs one ends at once (SalidaSinPantalla), and a mode that only shows
// boxes keeps the console sink of the message seam, so that no program ever
// waits for a person who cannot see it.
#pragma once

#include <QApplication>

#include <memory>
#include <string>

#include "platform/mensajes.h"

namespace qz::ui {

// Whether windows can be shown to a person: a display named by DISPLAY or
// WAYLAND_DISPLAY for the platform Qt would pick, and a platform that draws
// on a screen ("offscreen" and "minimal" draw on none).
bool HayPantalla();
// Why there is none (empty when there is one).
std::string MotivoSinPantalla();
// Writes "<programa>: <why>" on stderr and returns 1, the exit code of a
// window nobody could accept.
int SalidaSinPantalla(const char* programa);

// Lets "Arial" fall back on a metric-compatible face and gives Qt's own
// texts (the file and folder choosers, standard buttons, the edit menus) in
// Spanish, with Spanish as the default locale (month names, kinds of
// files), in the application already made: what every program of ours
// shows, also when a driver makes its QApplication itself.
void PreparaAplicacion();

// The Qt application of a GUI program for its lifetime: names it, lets
// "Arial" fall back on a metric-compatible face, gives Qt's own texts in
// Spanish, and shows the message seam's boxes as QMessageBox. The previous
// sink comes back at its end.
class SesionGrafica {
 public:
  SesionGrafica(int argc, char** argv, const char* programa);
  ~SesionGrafica();
  SesionGrafica(const SesionGrafica&) = delete;
  SesionGrafica& operator=(const SesionGrafica&) = delete;

 private:
  int argc_;  // QApplication keeps a reference to it
  std::unique_ptr<QApplication> aplicacion_;
  std::unique_ptr<SumideroMensajes> sumidero_;
  SumideroMensajes* anterior_ = nullptr;
};

}  // namespace qz::ui
