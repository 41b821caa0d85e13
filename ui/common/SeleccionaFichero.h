// The file chooser of the GUI programs: a QFileDialog run through the
// dialog seam (objectName "SeleccionaFichero"). The filter is given the
// platform's way ("Texto|*.txt|All Files (*.*)|*.*||"; "*.*" means every
// file); an initial path whose name holds a wildcard opens its directory;
// an empty one (or a drive such as "C:\*.*") starts at the user's home
// directory.
//
// As a save dialog ("Guardar como", "Guardar") it never lets a file be
// replaced without the user's yes: a name that exists is asked about
// through the message seam ("<name> ya existe.\n¿Desea reemplazarlo?",
// No by default), and a No shows the dialog again.
#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QFileDialog;
class QWidget;

namespace qz::ui {

enum class ModoSeleccion {
  Abrir,           // an existing name or a new one; nothing is asked
  AbrirExistente,  // only an existing file
  Guardar,         // a save dialog that asks before replacing
};

struct PeticionSeleccion {
  std::string inicial;  // file-system bytes: where to start, the name proposed
  std::string filtro;   // the platform's form
  ModoSeleccion modo = ModoSeleccion::Abrir;
  // Guardar: a name the caller can never take (it says why itself and
  // answers false) is asked for again, before any question about replacing.
  std::function<bool(const std::string&)> admite;
};

// The chosen full path, or nothing after Cancel.
std::optional<std::string> EligeFichero(const PeticionSeleccion& peticion, QWidget* padre);

// The chosen full path after OK (open or save, by `abrir`), the initial path
// unchanged after Cancel. Paths are file-system bytes.
std::string SeleccionaFichero(std::string inicial, const std::string& filtro, QWidget* padre, bool abrir);

// Makes the list of a file dialog (Qt's own, not the desktop's) read as
// every window of ours does, whatever the user's locale: sizes, types
// ("Carpeta") and dates ("15 dic 2024 10:30") in Spanish; and once a
// folder is listed its columns, and the places on the left, as wide as
// their titles and cells, the dialog widened (within the screen) to show
// them. Call it before the dialog is given a directory or a name.
void PreparaDialogoFicheros(QFileDialog& dialogo);

// The platform's filter text as Qt's name filters ("A (*.x);;B (*)"): the
// patterns of each entry are those that follow its description (which
// loses its own parenthesised ones).
QString FiltroQt(const std::string& filtro);

}  // namespace qz::ui
