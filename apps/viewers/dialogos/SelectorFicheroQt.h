// The file dialogs the format library asks for (where to save a PDF report,
// where the Java program is) as Qt file dialogs run through the dialog
// seam, so that tests can answer them like any other modal dialog.
#pragma once

#include <QStringList>

#include <optional>
#include <string>

#include "formats/common/SelectorFicheros.h"

namespace qz::visores {

// Qt's file dialog for one request: "open" style (a new name may be typed;
// no question when it exists), the request's filters and suggested name,
// the current directory as the start.
std::optional<std::string> SeleccionaFicheroQt(const qz::formatos::PeticionFichero& peticion);

// Turns a filter of the platform's form ("PDF Files (*.pdf)|*.pdf|All
// files (*.*)|*.*||") into Qt's name filters ("PDF Files (*.pdf)", "All
// files (*)"): "*.*" stands for every file.
QStringList FiltrosQt(const std::string& filtro);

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
