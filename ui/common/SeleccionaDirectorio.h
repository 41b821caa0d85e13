// The folder browser: "Seleccione el directorio..." (or the title its
// caller gives), opened at a start folder, with a status line that shows
// the folder under selection.
#pragma once

#include <string>

namespace qz::ui {

inline constexpr const char* kTituloSeleccionaDirectorio = "Seleccione el directorio...";

// The chosen folder, or `inicial` unchanged when the user cancels. An empty
// `inicial` starts at the user's home folder. The dialog (objectName
// "SeleccionaDirectorio", caption `titulo`) runs through the dialog seam.
std::string SeleccionaDirectorio(const std::string& inicial, const std::string& titulo = kTituloSeleccionaDirectorio);

// The status-line text for a folder: the path itself up to 53 characters,
// else "..." and its last component with the separator in front.
std::string TextoEstadoDirectorio(const std::string& ruta);

}  // namespace qz::ui
