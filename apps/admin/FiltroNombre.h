// The character rule of application names, which become a directory and
// part of file names: typed keys are filtered in the name edits of the
// application and copy dialogs, and a whole name (pasted text included) is
// checked again before it is accepted.
#pragma once

#include <QObject>

#include <string>
#include <string_view>

class QLineEdit;

namespace qz::admin {

extern const char* const kMensajeNombreEspacios;    // cp1252
extern const char* const kMensajeNombreCaracteres;  // cp1252

// A character that may be typed into a name: control characters, blank to
// '$', '-', '.', digits, '@', 'A'-'Z', 'a'-'z', '{' and 'Ñ'.
bool CaracterPermitidoNombre(char32_t c);
// The message that refuses a whole name (cp1252), or empty when it may be
// used: a blank gives the blank text; another character outside the rule,
// or a name made only of dots ("." and ".." name directories), the
// character-set text.
std::string RechazoNombreAplicacion(std::string_view nombre);

// Filters the keys typed into `edit`. With `atajos`, Ctrl+C, Ctrl+X and
// Ctrl+V are carried out by the filter itself (the application dialog);
// without it the edit's own handling applies (the copy dialog).
class FiltroNombreAplicacion : public QObject {
 public:
  FiltroNombreAplicacion(QLineEdit* edit, bool atajos);

 protected:
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void Rechaza(const char* mensaje);
  QLineEdit* edit_;
  bool atajos_;
};

}  // namespace qz::admin
