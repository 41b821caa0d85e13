/*
 * Holds a name edit to one character rule while the user types, and applies the same rule to a
 * finished name. The event filter sees a key press before the edit does, and either lets it
 * through or swallows it with a message. Pasted text does not pass through the key check, so only
 * the whole-name check, which works on cp1252 bytes, can catch it.
 */
#include "apps/admin/FiltroNombre.h"

#include <QKeyEvent>
#include <QLineEdit>

#include "platform/mensajes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

const char* const kMensajeNombreEspacios =
    "El nombre de la aplicaci\xF3n no puede contener espacios entre sus caracteres.";
// The literal is split after \xE1 because a hex escape takes in the hex digits that follow it, and
// "c" is one.
const char* const kMensajeNombreCaracteres =
    "El nombre de la aplicaci\xF3n \xFAnicamente podr\xE1 contener los caracteres:\n\n"
    "Primer car\xE1" "cter: A...Z @ # $\nSiguientes:         A...Z 0...9 @ # $ - {";

bool CaracterPermitidoNombre(char32_t c) {
  return (c >= 8 && c <= 36) || c == 45 || c == 46 || (c >= 48 && c <= 57) || (c >= 64 && c <= 90) ||
         (c >= 97 && c <= 123) || c == 0xD1;
}

std::string RechazoNombreAplicacion(std::string_view nombre) {
  // An empty name starts as false and so is not refused here; ".." stays true and is refused,
  // while ".A" clears it.
  bool soloPuntos = !nombre.empty();
  for (const char ch : nombre) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == ' ') return kMensajeNombreEspacios;
    // Control characters may be typed (backspace), never stored.
    if (c < 32 || !CaracterPermitidoNombre(c)) return kMensajeNombreCaracteres;
    if (c != '.') soloPuntos = false;
  }
  return soloPuntos ? kMensajeNombreCaracteres : std::string();
}

FiltroNombreAplicacion::FiltroNombreAplicacion(QLineEdit* edit, bool atajos)
    : QObject(edit), edit_(edit), atajos_(atajos) {
  edit_->installEventFilter(this);
}

void FiltroNombreAplicacion::Rechaza(const char* mensaje) {
  // The caret stays where it was, with nothing selected, so nothing is lost.
  const int posicion = edit_->cursorPosition();
  edit_->deselect();
  edit_->setCursorPosition(posicion);
  qz::CuadroMensaje(mensaje);
}

bool FiltroNombreAplicacion::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto != edit_ || e->type() != QEvent::KeyPress) return QObject::eventFilter(objeto, e);
  auto* tecla = static_cast<QKeyEvent*>(e);
  if (tecla->key() == Qt::Key_Space) {
    Rechaza(kMensajeNombreEspacios);
    return true;
  }
  if (tecla->modifiers() & Qt::ControlModifier) {
    if (!atajos_) return false;
    // Returning true consumes the key, so the edit does not carry out the shortcut a second time.
    switch (tecla->key()) {
      case Qt::Key_C: edit_->copy(); return true;
      case Qt::Key_X: edit_->cut(); return true;
      case Qt::Key_V: edit_->paste(); return true;
      default: return false;
    }
  }
  const QString texto = tecla->text();
  if (texto.isEmpty()) return false;
  for (const char32_t c : texto.toUcs4()) {
    if (c >= 32 && !CaracterPermitidoNombre(c)) {
      Rechaza(kMensajeNombreCaracteres);
      return true;
    }
  }
  return false;
}

}  // namespace qz::admin
