// The file chooser of the administrator's dialogs: a QFileDialog run
// through the dialog seam (objectName "SeleccionaFichero"). The filter is
// given the platform's way ("Texto|*.txt|All Files (*.*)|*.*||"; "*.*"
// means every file); an initial path whose name holds a wildcard opens its
// directory; an empty one (or a drive such as "C:\*.*") starts at the
// user's home directory.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace qz::ui {

// The chosen full path after OK (open or save, by `abrir`), the initial path
// unchanged after Cancel. Paths are file-system bytes.
std::string SeleccionaFichero(std::string inicial, const std::string& filtro, QWidget* padre, bool abrir);

// The platform's filter text as Qt's name filters ("A (*.x);;B (*)").
QString FiltroQt(const std::string& filtro);

}  // namespace qz::ui
