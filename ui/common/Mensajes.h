// The message seam's sink of the GUI programs: each message is a
// QMessageBox, run through the dialog seam, with the icon of its kind, its
// buttons and its default button; the answer is the button pressed, as the
// seam's callers expect it (IDOK, IDYES ...). Messages raised on a worker
// thread are shown by the GUI thread while the worker waits for the answer.
#pragma once

#include "platform/mensajes.h"

class QMessageBox;

namespace qz::ui {

class SumideroCuadros : public SumideroMensajes {
 public:
  int Muestra(const Mensaje& m) override;
};

}  // namespace qz::ui
