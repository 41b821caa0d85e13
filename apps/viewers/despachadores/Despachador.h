// The dispatchers: two norms are read by more than one viewer, and a signing
// application names one program, so for those norms it names a dispatcher.
// VisorAdeudosSepa sends a SEPA 19 file to the viewer of its kind
// (presentations, rejections, returns, reversals) by the last four letters
// of the sub-norm its first record shows; SelectorBbva sends a BBVA
// confirming file to our import viewer, or to the national layout's viewer
// VisorBbva, which we do not ship (it is run when it is
// installed beside the dispatcher and reported missing when it is not).
//
// A dispatcher takes a viewer's command line, opens the file as the general
// norm (its reports: boxes, or the ".error" file for "-mov" and "-pdf"),
// runs the chosen viewer with the same option and path and waits for it.
// The viewer is the program of that name in the dispatcher's own directory,
// never one in the current directory. Exit codes:
//
//   0  the usage box ("-h", nothing), or the viewer ended with 0
//   1  the viewer ended with 1; or it ended with any other code, could not
//      be started, or no viewer fits the file (each reported)
//   8  the file is not a file of the general norm
#pragma once

#include <span>
#include <vector>
#include <string>
#include <string_view>

#include "formats/common/TareasFicherosSEPA.h"

namespace qz::visores {

// How a dispatcher matches the norm name found against its viewers.
enum class EleccionVisor {
  UltimasLetras,       // the name's last four letters, exactly
  NombreSinMayusculas  // the whole name, without regard to case
};

struct VisorDespachado {
  const char* clave;     // what the norm name found must match
  const char* programa;  // the viewer run
};

struct ConstantesDespachador {
  const char* programa;       // program (and target) name
  const char* textoPrograma;  // shown by the usage box
  const char* norma;          // the general norm the file is opened with
  int longitudRegistro;
  EleccionVisor eleccion;
  std::span<const VisorDespachado> visores;
  bool familiaSepa;
};

std::span<const ConstantesDespachador> Despachadores();
// The row of a program, or null.
const ConstantesDespachador* BuscaDespachador(std::string_view programa);
// The viewer of a norm name found, or null when none fits.
const char* EligeVisor(const ConstantesDespachador& despachador, std::string_view normaEncontrada);

class CDespachadorVisores : public CTareasFicherosSEPA {
 public:
  // `directorioVisores`: where the viewers are (the dispatcher's own directory).
  CDespachadorVisores(const ConstantesDespachador& despachador, std::string directorioVisores);

  // Runs the command line (the text after the program name). Returns false,
  // as there is no message loop to run afterwards.
  bool InitInstance(std::string_view lineaComandos);
  int ExitInstance() const { return codigoSalida_; }

  const std::string& TextoUso() const { return uso_; }

 private:
  // Runs `argumentos` with the viewer of the norm found and sets the exit code.
  void Ejecuta(const std::vector<std::string>& argumentos);

  const ConstantesDespachador& despachador_;
  std::string directorio_;
  std::string uso_;
  int codigoSalida_ = 0;
};

// Whether the command line is one of the options whose reports go to the
// ".error" file: it shows nothing, not even a box, where there is a display.
bool DespachoSinVentanas(std::string_view lineaComandos);

}  // namespace qz::visores
