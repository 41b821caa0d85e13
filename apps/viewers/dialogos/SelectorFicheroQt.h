// The file dialogs the format library asks for (where to save a PDF report,
// where the Java program is) as the GUI programs' file chooser
// (ui/common/SeleccionaFichero.h), run through the dialog seam, so that
// tests can answer them like any other modal dialog.
#pragma once

#include <optional>
#include <string>

#include "formats/common/SelectorFicheros.h"

namespace qz::visores {

// The chooser for one request, starting in the current directory on the
// suggested name: a save dialog that asks before replacing when the
// request says so, else an open one.
std::optional<std::string> SeleccionaFicheroQt(const qz::formatos::PeticionFichero& peticion);

// Installs SeleccionaFicheroQt for its lifetime.
class SelectorFicheroQt {
 public:
  SelectorFicheroQt();
  ~SelectorFicheroQt();
  SelectorFicheroQt(const SelectorFicheroQt&) = delete;
  SelectorFicheroQt& operator=(const SelectorFicheroQt&) = delete;

 private:
  qz::formatos::SelectorFichero anterior_;
};

}  // namespace qz::visores
