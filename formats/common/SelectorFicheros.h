// The file-selection seam: the file dialogs the format library asks for
// (where to save a PDF, where the Java program is) go through here, so that
// the library stays free of any GUI. A GUI program installs a selector that
// shows its dialog; without one every request is answered as cancelled,
// which is what a program with nobody in front of it should do. Tests
// install a scripted selector.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace qz::formatos {

struct PeticionFichero {
  std::string nombreSugerido;  // cp1252; may be empty
  std::string filtro;          // "PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||"
  bool debeExistir = false;    // the chosen file must exist
};

// The chosen path, or nothing when the user cancelled.
using SelectorFichero = std::function<std::optional<std::string>(const PeticionFichero&)>;

// Installs a selector for the whole process and returns the previous one;
// an empty selector restores the default (cancel).
SelectorFichero InstalaSelectorFichero(SelectorFichero selector);
std::optional<std::string> SeleccionaFichero(const PeticionFichero& peticion);

}  // namespace qz::formatos
