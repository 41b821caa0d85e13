// What tells the AEB and confirming viewers' main dialogs apart: the title,
// the lists with their group-box captions, the red note, and the few things
// only some of them do (a detail dialog, highlighting between two lists,
// the payments of the supplier selected, the physical file's total, the
// logical-file frame, the ordering parties' pages). The dialogs
// (VisorAebDlg.h) are one design that reads these tables.
//
// A reader's list shows the columns its reader declares (titles, widths,
// alignment, checks: formats/lectores/Modelo.h); only a list of the
// dialog's own has a column table here.
#pragma once

#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "formats/lectores/Lector.h"

namespace qz::visores {

// Where a list lies in the main dialog: the header at the top, the body
// lists one under the other in the middle, the totals at the bottom (the
// physical file's totals beside them).
enum class LugarLista { Arriba, Centro, Abajo, AbajoDerecha };

struct ListaAeb {
  int id;
  LugarLista lugar;
  const char* marco;  // caption of its group box
  ColumnasUi columnas = {};  // a list of the dialog's own; a reader's list: none
  int idMarco = -1;   // the group box's id, where the template gives one
};

// What selecting a row of the suppliers list (1036) does to the list below
// it (1037).
enum class EnlaceListas {
  Ninguno,
  Resaltado,  // the rows of the other list with the same first column are highlighted, both ways
  Pagos,      // the payments list is filled with the supplier's payments
};

// The physical file's total the dialog works out itself.
enum class TotalFisico {
  Ninguno,
  Totales,  // in row 0, fourth column, of the totals list, and at the end of the report
  Lista,    // its own list (1044): the logical files and their total
};

// The detail of row `fila` of the body list of logical file `i`; a Vista
// whose lists have the ids of the detail template.
using LeeDetalleAeb = qz::lectores::Vista (*)(qz::lectores::CLectorRegistros& lector, const std::string& ruta, int i,
                                              int fila);
// Fills the payments list with those of supplier `fila` (EnlaceListas::Pagos).
using MuestraPagosProveedor = void (*)(qz::lectores::CLectorRegistros& lector, int fila);

// The ordering parties' pages of VisorEuroBbva: the payments of beneficiary
// `fila` of page `k` (a worker runs it, with its stop token), and the
// caption of the payments frame for that beneficiary.
struct PaginasOrdenantes {
  DisenoControles diseno;
  int idBeneficiarios;
  int idPagos;
  int idMarcoPagos;
  qz::lectores::Lista (*pagos)(const qz::lectores::CLectorRegistros& lector, int k, int fila, std::stop_token parada);
  std::string (*marcoPagos)(const qz::lectores::CLectorRegistros& lector, int k, int fila);
};

// VisorEmbargos: the first read shows its progress (the text 1041 and the
// bar 1021).
struct ProgresoLectura {
  // The records the read will go through, counted on the worker before it.
  long (*cuenta)(qz::lectores::CLectorRegistros& lector, const std::string& ruta);
  // The text for `leidos` records read (the count done).
  std::string (*texto)(const qz::lectores::CLectorRegistros& lector, long leidos);
  const char* contando;  // the text while they are counted
};

struct PlantillaVisorAeb {
  const char* programa;
  const char* prefijoTitulo;
  std::span<const ListaAeb> listas;
  int idPdf;   // "Generar PDF"
  int idNota;  // the red note
  const char* nota;
  const char* pista;  // the hint over the suppliers list (1027); null: none
  EnlaceListas enlace;
  // "Ver detalle" (1037) and a double click on the body list: the detail
  // dialog of the selected row; null: none.
  const PlantillaDetalle* detalle;
  LeeDetalleAeb leeDetalle;
  const char* ayudaDetalle;         // the button's tool tip
  const char* sinSeleccion;         // the box when no row is selected; null: nothing happens
  MuestraPagosProveedor muestraPagos;
  TotalFisico totalFisico;
  // A frame (1008) around the lists that names the logical file on display,
  // and a heading per logical file in the report.
  bool marcoFicheroLogico;
  // VisorEuroBbva: the ordering parties as tab pages (1017, in a frame with
  // this caption); null: none.
  const char* marcoPaginas;
  const PaginasOrdenantes* paginas;
  const ProgresoLectura* progreso;  // null: none
  // The caption of the first body list's frame for what was read; null:
  // the table's.
  const char* (*marcoCuerpo)(const qz::lectores::CLectorRegistros& lector);
  // The close box presses button 2 (and so pages when the file is only
  // shown); otherwise it ends the dialog.
  bool cierreComoBoton2;
  const char* versionAcercaDe;  // "... Versión %d.%d.%d"
  const char* fechaAcercaDe;    // "Fecha de compilación: %s / %s / %s"
  const char* botonAcercaDe;
  const char* tituloAcercaDe;
  const char* entradaAcercaDe;
};

// The row of a viewer program (VisorEmbargos included), or null when it
// has no such dialog.
const PlantillaVisorAeb* BuscaPlantillaAeb(std::string_view programa);
// Every row (tests).
std::span<const PlantillaVisorAeb> PlantillasAeb();


}  // namespace qz::visores
