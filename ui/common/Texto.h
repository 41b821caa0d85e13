// Text between the system's cp1252 strings and Qt. Every QString made from a
// narrow string is made here (the kit's targets compile with
// QT_NO_CAST_FROM_ASCII, so no other way compiles), and every QString that
// goes back to the system's code comes back through here.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace qz::ui {

// cp1252 bytes (a literal of our sources, a record, a message) to Qt.
QString AQString(std::string_view cp1252);
// Qt to cp1252; characters cp1252 cannot hold become '?'.
std::string DeQString(const QString& texto);

// A name read from disk (a file's, a directory's) as a window shows it:
// qz::texto::NombreMostrable (controls, the characters cp1252 lacks and
// blanks at either end escaped, UTF-8 as its characters), so that no two
// names look alike. The window keeps the name's bytes for what it does.
QString NombreAQString(std::string_view nombre);

// File paths are bytes in the file system's encoding, not cp1252 text. A
// path that is no UTF-8 is shown with each stray byte as its cp1252
// character; it does not come back the same through RutaDeQString, so a
// window that shows one keeps its bytes.
QString RutaAQString(std::string_view ruta);
std::string RutaDeQString(const QString& ruta);

}  // namespace qz::ui
