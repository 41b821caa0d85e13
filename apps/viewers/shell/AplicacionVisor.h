// The application object every viewer program runs: it reads the command
// line, opens the data file as a file of the viewer's norm and runs one mode
// (usage, sign, view only, amount check, totals, mobility, unattended PDF,
// self test). The result is the process exit code:
//
//   0   done, or the file is accepted
//   1   not accepted (the main dialog ended without OK)
//   8   the file is not a file of the viewer's norm
//   32  a logical file's total exceeds the amount of "-v<amount>"
//   -1  a structural error in the file (the file tasks end a viewer process
//       at once; elsewhere the code comes back through ExitInstance)
//
// Every box goes through the message seam. The modes that only compute
// ("-h", "-v<amount>", "-t", "-td", "-mov") never build the main dialog, and
// "-pdf" reads the file with the viewer's record reader alone (its model,
// no dialog) where the viewer has one, so they all run with no display.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "apps/viewers/shell/ConstantesVisores.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "formats/lectores/Lector.h"

namespace qz::visores {

// What the shell needs of a viewer's main dialog.
class DialogoVisor {
 public:
  virtual ~DialogoVisor() = default;
  // Runs the dialog modally; its result (IDOK, IDCANCEL ...).
  virtual int Ejecuta() = 0;

  std::string ruta;              // the data file
  std::string informe;           // report text, filled in unattended-PDF mode
  bool soloVisualizar = false;   // shown, not offered for signing
  bool pdfDesatendido = false;   // read every logical file, show nothing, end
};

// The modes of a viewer run, told from its command line (InitInstance runs
// the one the line names).
enum class ModoVisor {
  Uso,                 // "-h" or nothing
  Importe,             // "-v<amount>": the amount check, or view only when below 0
  TotalesDecimales,    // "-td"
  Totales,             // "-t"
  Movilidad,           // "-mov"
  PdfDesatendido,      // "-pdf"
  Pruebas,             // "-pru"
  OpcionNoReconocida,  // "-<anything else>" in the viewers that say so
  Firma,               // the whole line is the path
};
ModoVisor ModoDeLinea(const ConstantesVisor& visor, std::string_view linea);
// The usage box's text of a program: its program text and the command
// lines it takes (`compara`: with the amount check's).
std::string TextoUso(const char* textoPrograma, bool compara);
// An option's command line: the path is everything after the first blank,
// unchanged (the whole line when it has none); the option word the
// characters before it (none when there is no blank).
std::string RutaDeLinea(std::string_view linea);
std::string PalabraDeLinea(std::string_view linea);
// Whether the run writes only to files ("-mov", "-pdf"): it shows nothing,
// not even a box, where there is a display.
bool SinVentanas(const ConstantesVisor& visor, std::string_view linea);

// What the shell does when a mode must show a window a person answers
// (signing, viewing, the self test) and there is no display: says why and
// gives the exit code.
using AvisoSinPantalla = std::function<int()>;

// Builds the main dialog of a viewer; empty while the viewer has none.
using FabricaDialogo = std::function<std::unique_ptr<DialogoVisor>(const ConstantesVisor&)>;
// Builds the record reader of a viewer; null while the viewer has none.
using FabricaLector = std::function<std::unique_ptr<qz::lectores::CLectorRegistros>(const ConstantesVisor&)>;

class CAplicacionVisor : public CTareasFicherosSEPA {
 public:
  explicit CAplicacionVisor(const ConstantesVisor& visor, FabricaDialogo fabrica = {}, FabricaLector lectores = {});

  // There is no display: the modes that show the file to a person end,
  // once the file has opened as the viewer's norm, with what `aviso` gives.
  void EstableceSinPantalla(AvisoSinPantalla aviso) { sinPantalla_ = std::move(aviso); }

  // Runs the mode `lineaComandos` asks for (the text after the program name).
  // Returns false, as there is no message loop to run afterwards.
  bool InitInstance(std::string_view lineaComandos);
  // The exit code of the run.
  int ExitInstance() const { return codigoSalida_; }

  const std::string& TextoUso() const { return uso_; }

 private:
  void Uso();
  void Firma(const std::string& ruta);
  void Importe(std::string_view linea);
  void Totales(std::string_view linea, bool conDecimales);
  void Movilidad(std::string_view linea);
  void PdfDesatendido(std::string_view linea);
  void Pruebas(std::string_view linea);
  void OpcionNoReconocida(std::string_view linea);

  // Opens the file as the viewer's norm; on failure the exit code becomes 8.
  bool Abre(const std::string& ruta, bool interactivoAbrir);
  // Runs the main dialog on `ruta`; null (and exit code 1 after saying so)
  // when the viewer has no dialog to show.
  std::unique_ptr<DialogoVisor> Dialogo(const std::string& ruta);
  // Says that the viewer cannot show files yet; exit code 1.
  void SinDialogo();
  std::unique_ptr<qz::lectores::CLectorRegistros> Lector() const;
  // After a call of the file tasks failed fatally: its code (-1).
  void Fatal();
  // True (and the exit code set) when a window is needed and cannot be shown.
  bool SinPantalla();

  const ConstantesVisor& visor_;
  FabricaDialogo fabrica_;
  AvisoSinPantalla sinPantalla_;
  FabricaLector lectores_;
  std::string uso_;
  int codigoSalida_ = 0;
};

}  // namespace qz::visores
