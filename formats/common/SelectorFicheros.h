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
  std::string nombreSugerido;  // a file name (file-system bytes); may be empty
  std::string filtro;          // "PDF Files (*.pdf)|*.pdf|All files (*.*)|*.*||"
  bool debeExistir = false;    // the chosen file must exist
  // A save dialog: an existing file is chosen only once the user has said
  // yes to replacing it.
  bool guardar = false;
  // Save dialog: a name the caller can never write (it has said why and
  // answers false) is asked for again, before any question about replacing.
  std::function<bool(const std::string&)> admite;
};

// The chosen path, or nothing when the user cancelled.
using SelectorFichero = std::function<std::optional<std::string>(const PeticionFichero&)>;

// Installs a selector for the whole process and returns the previous one;
// an empty selector restores the default (cancel).
SelectorFichero InstalaSelectorFichero(SelectorFichero selector);
std::optional<std::string> SeleccionaFichero(const PeticionFichero& peticion);

}  // namespace qz::formatos
