// The twenty viewer programs are one shell with one row of constants each:
// the norm and record length their files are opened with, the program text
// of the usage box and the self test, and which options they honour.
#pragma once

#include <span>
#include <string_view>

namespace qz::visores {

// Which rows of the command-line grammar a viewer honours.
enum class PerfilOpciones {
  Completo,          // every option; other "-" words are part of the path
  CompletoConAviso,  // every option; other "-" words get the unrecognised-option box
  Restringido,       // no "-t"/"-td" and no amount check; other "-" words get the box
  TotalesSinEfecto,  // "-t"/"-td" and the amount check do nothing
};

// The main dialog a viewer shows its files in.
enum class DialogoPrincipal { Sepa, Embargos, AebConfirming };

// The first line of the totals boxes.
inline constexpr char kCabeceraTotales[] = "Importe/s fichero/s lógico/s:\n";

struct ConstantesVisor {
  const char* programa;       // program (and target) name
  const char* norma;          // norm name given to the open
  int longitudRegistro;       // record length given to the open
  const char* textoPrograma;  // shown by the usage box, run by the self test
  PerfilOpciones perfil;
  bool familiaSepa;           // the six SEPA viewers
  DialogoPrincipal dialogo;
  int plantilla;              // dialog template of the main dialog
  const char* cabeceraTotales;  // first line of the "-td" box
};

std::span<const ConstantesVisor> Visores();
// The row of a program, or null.
const ConstantesVisor* BuscaVisor(std::string_view programa);

}  // namespace qz::visores
