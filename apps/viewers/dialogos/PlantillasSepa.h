// What tells the six SEPA viewers' dialogs apart: texts, sizes, control
// ids and the designs of the tab pages and detail dialogs. The dialogs
// (VisorSepaDlg.h, DlgTabCtrl.h, DlgDetalle.h) are one design that reads
// these tables. A reader's list shows the columns its reader declares
// (titles, widths, alignment, checks); only the physical file's totals, the
// dialog's own list, have a column table here.
//
// Lists of one row are 35 dialog units high, 10 more than some templates
// give them, so that the row shows above the list's horizontal scroll bar
// (their columns are wider than the list); what lies below them moves down.
#pragma once

#include <QRect>

#include <functional>
#include <span>
#include <stop_token>
#include <string>

#include "formats/lectores/Lector.h"
#include "ui/common/ModeloTabla.h"

namespace qz::visores {

using ColumnasUi = std::span<const qz::ui::Columna>;

// One control of a page or detail dialog, as its template places it.
enum class TipoControl { Marco, Lista, Boton, Texto };
struct ControlPlantilla {
  int id;             // objectName "c<id>"; -1: none
  TipoControl tipo;
  const char* texto;  // caption (cp1252)
  QRect posicion;     // dialog units
};
using DisenoControles = std::span<const ControlPlantilla>;

// A detail dialog: its size, its lists (a list the template has but this
// kind of record does not use is left out) and its red note (static 1047).
struct PlantillaDetalle {
  const char* nombre;   // objectName ("CDlgBen", "CDlgAdeud")
  int ancho;            // dialog units
  int alto;
  DisenoControles listas;
  const char* nota;
  QRect posicionNota;
  bool notaIzquierda;
  const char* titulo;   // the caption; the row's text follows it
  bool conTexto;        // false: the caption alone
  int idNota = 1047;    // the red note's id
  bool formas = true;   // a one-row list as a form of labels and values (else a list with its titles)
  bool notaRoja = true; // false: the note in the text's own colour
};

// The detail of a row, read by the viewer's reader: logical file `i`, tab
// page `k`, row `n` of the page's list (SEPA 19: row `n` of the debits of
// block `b`). Null when the viewer has none.
using LeeDetalle = qz::lectores::Vista (*)(qz::lectores::CLectorRegistros& lector, const std::string& ruta, int i,
                                           int k, int b, int n);

// SEPA 19: the debits of block `b` of page `k` for the page's lower list.
// A viewer that fills it on a worker prepares the fill on the GUI thread
// (it then needs nothing of the reader) and runs it on the worker, which
// gives it its stop token; the others fill the model's list at once.
using RellenoAdeudos = std::function<qz::lectores::Lista(std::stop_token)>;
using PreparaAdeudos = RellenoAdeudos (*)(qz::lectores::CLectorRegistros& lector, int k, int b);
using MuestraAdeudos = void (*)(qz::lectores::CLectorRegistros& lector, int k, int b);

struct PlantillaVisorSepa {
  const char* programa;
  bool sepa19;
  int ancho;         // dialog units
  int altoPestanas;  // the tab control's height, which sets the dialog's
  const char* prefijoTitulo;
  const char* textoPdf;  // button 1050
  const char* marcoCabecera;
  const char* marcoPaginas;
  const char* marcoTotalLogico;
  const char* marcoTotalFisico;
  int idTotalesFisicos;  // the physical-file totals list
  int idMarcoFisico;     // its group box (-1: none)
  const char* nota;      // static 1047
  ColumnasUi fisico;     // the physical-file totals list
  // Tab pages: the design of page k is paginas[min(k, size - 1)].
  std::span<const DisenoControles> paginas;
  // The detail dialog of page k, likewise; empty: none.
  std::span<const PlantillaDetalle> detalles;
  LeeDetalle detalle;
  // SEPA 19: one of the two fills of the debits (see above).
  PreparaAdeudos preparaAdeudos;
  MuestraAdeudos muestraAdeudos;
  const char* versionAcercaDe;  // "... Versión %d.%d.%d"
  const char* tituloAcercaDe;
  const char* entradaAcercaDe;  // the about entry of the window's menu
};

// The row of a viewer program, or null when it has no such dialog.
const PlantillaVisorSepa* BuscaPlantillaSepa(std::string_view programa);

const DisenoControles& DisenoPagina(const PlantillaVisorSepa& p, int k);
const PlantillaDetalle* DetallePagina(const PlantillaVisorSepa& p, int k);

}  // namespace qz::visores
