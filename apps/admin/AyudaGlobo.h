// Balloon help: a titled rich tool tip on a control (about 300 pixels wide),
// shown when the mouse rests on it.
#pragma once

#include <string>

class QWidget;

namespace qz::admin {

class CAyudaGlobo {
 public:
  // `titulo` may be empty (no title line); texts are cp1252.
  static void Pon(QWidget* control, const std::string& titulo, const std::string& texto);
};

}  // namespace qz::admin
