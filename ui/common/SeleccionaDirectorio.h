// The folder browser: "Seleccione el directorio...", opened at a start
// folder, with a status line that shows the folder under selection.
#pragma once

#include <string>

namespace qz::ui {

// The chosen folder, or `inicial` unchanged when the user cancels. An empty
// `inicial` starts at the user's home folder. The dialog (objectName
// "SeleccionaDirectorio") runs through the dialog seam.
std::string SeleccionaDirectorio(const std::string& inicial);

// The status-line text for a folder: the path itself up to 53 characters,
// else "..." and its last component with the separator in front.
std::string TextoEstadoDirectorio(const std::string& ruta);

}  // namespace qz::ui
