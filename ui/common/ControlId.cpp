/*
 * Builds id-named push buttons with auto-default switched off, since Qt turns it on for buttons
 * inside a dialog.
 */
#include "ui/common/ControlId.h"

#include <QPushButton>

#include "ui/common/Texto.h"

namespace qz::ui {

QPushButton* BotonId(QWidget* padre, int id, const char* texto) {
  auto* boton = new QPushButton(AQString(texto), padre);
  boton->setObjectName(QStringLiteral("c%1").arg(id));
  boton->setAutoDefault(false);
  return boton;
}

}  // namespace qz::ui
