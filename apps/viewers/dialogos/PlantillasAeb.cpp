/*
 * Constant tables that describe the main dialog of each AEB viewer: its lists and their frames,
 * its texts and control ids, and pointers to the functions that only some viewers need. Nothing is
 * built here; BuscaPlantillaAeb finds a row by program name and the dialog works from it. The
 * functions take the general reader and cast it to one viewer's class without a check, so a row
 * must be used with the reader of the same program. The tables point at one another and have
 * static storage, so the pointers handed out stay valid until the process ends.
 */
#include "apps/viewers/dialogos/PlantillasAeb.h"

#include <algorithm>

#include "formats/aeb/RegistrosVisorBanesto.h"
#include "formats/aeb/RegistrosVisorBankia.h"
#include "formats/aeb/RegistrosVisorBankinter.h"
#include "formats/aeb/RegistrosVisorBnpParibas.h"
#include "formats/aeb/RegistrosVisorCaixaBank.h"
#include "formats/aeb/RegistrosVisorConsignaciones.h"
#include "formats/aeb/RegistrosVisorEmbargos.h"
#include "formats/aeb/RegistrosVisorEuroBbva.h"
#include "formats/aeb/RegistrosVisorImportBbva.h"
#include "formats/aeb/RegistrosVisorNorma341.h"
#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"
#include "formats/aeb/RegistrosVisorSabadell.h"
#include "formats/aeb/RegistrosVisorSantander.h"
#include "formats/aeb/RegistrosVisorUnico.h"

namespace qz::visores {

namespace {

using qz::lectores::CLectorRegistros;
using qz::lectores::Lista;
using qz::ui::Alineacion;
using qz::ui::Columna;
constexpr Alineacion I = Alineacion::Izquierda;
constexpr Alineacion C = Alineacion::Centro;
constexpr Alineacion D = Alineacion::Derecha;

// The two spaces after "rojo" are part of the text. kNotaSinPunto differs only in lacking the
// final full stop; viewers whose note is worded or spaced otherwise put their own literal in their
// row.
constexpr char kNota[] = "Los datos que se muestran en rojo  son incorrectos.";
constexpr char kNotaSinPunto[] = "Los datos que se muestran en rojo  son incorrectos";
// Takes three strings. The rows that replace it, VisorPagosDomiciliados and VisorConsignaciones,
// change only the punctuation and keep the three %s, so the same arguments fit every row.
constexpr char kFecha[] = "Fecha de compilación: %s / %s / %s";

// ---------------------------------------------------------------------------
// VisorEuroBbva


using Euro = CRegistrosVisorEuroBbva;

// A page of the tab control: the ordering party, its beneficiaries and the
// payments of the one selected, in dialog units of the page.
constexpr ControlPlantilla kPaginaEuro[] = {
    {1053, TipoControl::Marco, " Beneficiarios ", QRect(2, 39, 572, 82)},
    {1046, TipoControl::Marco, " Pagos ", QRect(2, 122, 572, 64)},
    {Euro::kListaOrdenante, TipoControl::Lista, "", QRect(2, 2, 572, 35)},
    {1047, TipoControl::Texto,
     "Seleccione los beneficiarios de esta lista para visualizar sus pagos correspondientes en la lista inferior",
     QRect(8, 49, 500, 9)},
    {Euro::kListaBeneficiarios, TipoControl::Lista, "", QRect(7, 59, 562, 58)},
    {Euro::kListaPagos, TipoControl::Lista, "", QRect(7, 132, 562, 50)},
};

// The list is returned by value from a const reader, so the caller owns it and must keep it alive
// while CPaginaOrdenante::MuestraPagos shows it. The stop token is passed on to the reader, which
// is what lets a caller give up on payments that are still being gathered.
Lista PagosEuro(const CLectorRegistros& lector, int k, int fila, std::stop_token parada) {
  return static_cast<const Euro&>(lector).MuestraPagosBeneficiario(k, fila, std::move(parada));
}
// Wants the same k and fila as the PagosEuro call it goes with; otherwise the frame would name one
// beneficiary above the payments of another.
std::string MarcoPagosEuro(const CLectorRegistros& lector, int k, int fila) {
  return static_cast<const Euro&>(lector).MarcoPagos(k, fila);
}

// The ids must be those used in kPaginaEuro, because CPaginaOrdenante looks its controls up by
// them: 1046 is the " Pagos " frame there. If the two drifted apart the page would still build its
// frame, but the caption would no longer follow the beneficiary selected.
constexpr PaginasOrdenantes kPaginasEuro{kPaginaEuro,        Euro::kListaBeneficiarios, Euro::kListaPagos, 1046,
                                         PagosEuro,          MarcoPagosEuro};

// There is no Centro list: the beneficiaries and payments belong to the tab pages described by
// kPaginasEuro, which this viewer's row adds through paginas.
constexpr ListaAeb kListasEuro[] = {
    {Euro::kListaPresentador, LugarLista::Arriba, " Presentador "},
    {Euro::kListaTotales, LugarLista::Abajo, " Total general fichero lógico "},
};

// ---------------------------------------------------------------------------
// VisorPagosDomiciliados


using Aeb68 = CRegistrosVisorPagosDomiciliados;

// The last two lists lie inside the frame, so their rectangles must stay within it: the frame runs
// from 45 to 45 + 166 = 211, and the lower list from 96 to 96 + 110 = 206, which leaves 5 units
// below it.
constexpr ControlPlantilla kDetalleBeneficiario[] = {
    {-1, TipoControl::Marco, " Pagos ", QRect(5, 45, 529, 166)},
    {Aeb68::kDetalleDatos, TipoControl::Lista, "", QRect(5, 5, 529, 35)},
    {Aeb68::kDetallePago, TipoControl::Lista, "", QRect(10, 56, 519, 35)},
    {Aeb68::kDetalleReferencias, TipoControl::Lista, "", QRect(10, 96, 519, 110)},
};
// The values go by position, and two neighbouring flags swapped would still compile. The size has
// to hold both the controls and the note: the controls end at 211 and the note takes 216 to 226 of
// the 234 units of height; across, 300 + 234 = 534 leaves a margin of 5 in 539.
constexpr PlantillaDetalle kPlantillaBeneficiario{"CDlgBeneficiario",
                                                  539,
                                                  234,
                                                  kDetalleBeneficiario,
                                                  "Los datos que se muestran en rojo son incorrectos.",
                                                  QRect(300, 216, 234, 10),
                                                  false,
                                                  "Registros del beneficiario: ",
                                                  true,
                                                  1050,
                                                  false,
                                                  true};

// The reader is not const here, unlike in PagosEuro, so do not count on its state being the same
// afterwards, nor call this while a worker is reading with it.
qz::lectores::Vista DetalleBeneficiario(CLectorRegistros& lector, const std::string& ruta, int i, int fila) {
  return static_cast<Aeb68&>(lector).MuestraRegistrosBeneficiario(ruta, i, fila);
}

constexpr ListaAeb kListasAeb68[] = {
    {Aeb68::kListaCabecera, LugarLista::Arriba, " Cabecera de ordenante "},
    {Aeb68::kListaBeneficiarios, LugarLista::Centro, " Registros de beneficiario  "},
    {Aeb68::kListaTotales, LugarLista::Abajo, " Totales  "},
};

// ---------------------------------------------------------------------------
// VisorBanesto


constexpr ListaAeb kListasBanesto[] = {
    {CRegistrosVisorBanesto::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {CRegistrosVisorBanesto::kListaProveedores, LugarLista::Centro, " Proveedores "},
    {CRegistrosVisorBanesto::kListaFacturas, LugarLista::Centro, " Facturas "},
    {CRegistrosVisorBanesto::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// ---------------------------------------------------------------------------
// VisorConsignaciones


constexpr Columna kConsignacionesFisico[] = {{"Nº Ficheros Lógicos", 180, C}, {"Importe total", 180, C}};

// The reader's three lists leave their columns out; 1044 has to bring its own, since it is not one
// of the reader's lists. It goes with TotalFisico::Lista in this viewer's row: taking away one
// means taking away the other.
constexpr ListaAeb kListasConsignaciones[] = {
    {CRegistrosVisorConsignaciones::kListaOrdenante, LugarLista::Arriba, " Ordenante "},
    {CRegistrosVisorConsignaciones::kListaIngresos, LugarLista::Centro, " Ingresos  "},
    {CRegistrosVisorConsignaciones::kListaTotales, LugarLista::Abajo, " Total general del fichero lógico  "},
    // The dialog's own: the physical file.
    {1044, LugarLista::AbajoDerecha, " Total general del fichero físico  ", kConsignacionesFisico},
};

// ---------------------------------------------------------------------------
// VisorBankia


constexpr ListaAeb kListasBankia[] = {
    {CRegistrosVisorBankia::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {CRegistrosVisorBankia::kListaProveedores, LugarLista::Centro, " Proveedores "},
    {CRegistrosVisorBankia::kListaPagos, LugarLista::Centro, " Pagos"},
    {CRegistrosVisorBankia::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// ---------------------------------------------------------------------------
// VisorSabadell


constexpr ListaAeb kListasSabadell[] = {
    {CRegistrosVisorSabadell::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {CRegistrosVisorSabadell::kListaPagos, LugarLista::Centro, " Detalle de Pagos "},
    {CRegistrosVisorSabadell::kListaTotales, LugarLista::Abajo, " Total de la remesa "},
};

// ---------------------------------------------------------------------------
// VisorImportBbva


constexpr ListaAeb kListasImportBbva[] = {
    {CRegistrosVisorImportBbva::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {CRegistrosVisorImportBbva::kListaFacturas, LugarLista::Centro, " Facturas de Proveedores  "},
};

// ---------------------------------------------------------------------------
// VisorSantander


using Santander = CRegistrosVisorSantander;

// Four lists one under the other.
constexpr ControlPlantilla kDetallePago[] = {
    {Santander::kDetalleProveedor, TipoControl::Lista, "", QRect(5, 5, 529, 48)},
    {Santander::kDetalleDomicilio, TipoControl::Lista, "", QRect(5, 57, 529, 48)},
    {Santander::kDetallePago, TipoControl::Lista, "", QRect(5, 109, 529, 48)},
    {Santander::kDetalleFechas, TipoControl::Lista, "", QRect(5, 161, 529, 48)},
};
// Same size and note as kPlantillaBeneficiario, but the last flag differs. The four lists are 48
// high and start every 52 units (5, 57, 109, 161), which leaves gaps of 4; the last ends at 209,
// clear of the note at 216. A taller list means moving those below it.
constexpr PlantillaDetalle kPlantillaPago{"CDlgPago",
                                          539,
                                          234,
                                          kDetallePago,
                                          "Los datos que se muestran en rojo son incorrectos.",
                                          QRect(300, 216, 234, 10),
                                          false,
                                          "Detalle del pago: ",
                                          true,
                                          1050,
                                          false,
                                          false};

// Has the same parameters and result as DetalleBeneficiario, so that either can stand in a row's
// leeDetalle and the dialog need not know which viewer it serves.
qz::lectores::Vista DetallePago(CLectorRegistros& lector, const std::string& ruta, int i, int fila) {
  return static_cast<Santander&>(lector).MuestraDetallePago(ruta, i, fila);
}

constexpr ListaAeb kListasSantander[] = {
    {Santander::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {Santander::kListaPagos, LugarLista::Centro, " Detalle de Pagos "},
    {Santander::kListaTotales, LugarLista::Abajo, " Total de la remesa "},
};

// ---------------------------------------------------------------------------
// VisorCaixaBank. The beneficiaries show the "020" free text too, in its
// own column, where the reader puts it (as VisorBnpParibas' ordering party
// shows its "008" text).

// Also VisorNorma341's and VisorBankinter's totals.

constexpr ListaAeb kListasCaixaBank[] = {
    {CRegistrosVisorCaixaBank::kListaOrdenante, LugarLista::Arriba, " Ordenante "},
    {CRegistrosVisorCaixaBank::kListaBeneficiarios, LugarLista::Centro, " Beneficiarios / Proveedores "},
    {CRegistrosVisorCaixaBank::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// ---------------------------------------------------------------------------
// VisorBnpParibas


constexpr ListaAeb kListasBnp[] = {
    {CRegistrosVisorBnpParibas::kListaOrdenante, LugarLista::Arriba, " Ordenante "},
    {CRegistrosVisorBnpParibas::kListaBeneficiarios, LugarLista::Centro, " Beneficiarios "},
    {CRegistrosVisorBnpParibas::kListaTotales, LugarLista::Abajo, "Total General "},
};

// ---------------------------------------------------------------------------
// VisorUnico


constexpr ListaAeb kListasUnico[] = {
    {CRegistrosVisorUnico::kListaCabecera, LugarLista::Arriba, " Cabecera "},
    {CRegistrosVisorUnico::kListaProveedores, LugarLista::Centro, " Proveedores "},
    {CRegistrosVisorUnico::kListaPagos, LugarLista::Centro, " Pagos"},
    {CRegistrosVisorUnico::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// Returns nothing and takes no path: it works on what the reader has already read, and its result
// stays in the reader. The payments therefore have to be shown again from the reader's model after
// this call, where PagosEuro hands back a list of its own.
void PagosProveedorUnico(CLectorRegistros& lector, int fila) {
  static_cast<CRegistrosVisorUnico&>(lector).MuestraDetallePago(fila);
}

// ---------------------------------------------------------------------------
// VisorNorma341


constexpr ListaAeb kListasNorma341[] = {
    {CRegistrosVisorNorma341::kListaOrdenante, LugarLista::Arriba, " Ordenante "},
    {CRegistrosVisorNorma341::kListaFacturas, LugarLista::Centro, " Beneficiarios / Proveedores "},
    {CRegistrosVisorNorma341::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// ---------------------------------------------------------------------------
// VisorBankinter


constexpr ListaAeb kListasBankinter[] = {
    {CRegistrosVisorBankinter::kListaOrdenante, LugarLista::Arriba, " Ordenante "},
    {CRegistrosVisorBankinter::kListaOrdenes, LugarLista::Centro, " Órdenes de pago  "},
    {CRegistrosVisorBankinter::kListaTotales, LugarLista::Abajo, " Totales fichero "},
};

// ---------------------------------------------------------------------------
// VisorEmbargos: the tables give the columns every phase starts with; the
// reader adds those of the file's phase.


using Aeb63 = CRegistrosVisorEmbargos;

// The empty braces hold the place of the columns, which kListasConsignaciones fills in for its
// fourth list; they are needed here to reach the fifth value. The caption of the Centro list is a
// fixed text, while MarcoDeudores asks the reader for one.
constexpr ListaAeb kListasEmbargos[] = {
    {Aeb63::kListaCabecera, LugarLista::Arriba, " Cabecera de emisor ", {}, 1044},
    {Aeb63::kListaDeudores, LugarLista::Centro, " Detalle de la solicitud de información ", {}, 1045},
    {Aeb63::kListaTotales, LugarLista::Abajo, " Fin de fichero ", {}, 1046},
};

// The order matters: the search for the final record comes first, and the count is then asked of
// the same reader. Swapping the two would return a count from before this file was searched.
long CuentaEmbargos(CLectorRegistros& lector, const std::string& ruta) {
  auto& embargos = static_cast<Aeb63&>(lector);
  embargos.BuscaRegistroFinal(ruta);
  return embargos.RegistrosHastaFinal();
}
// The caller says how many records have been read; the reader is const here and only puts the
// number into words.
std::string TextoEmbargos(const CLectorRegistros& lector, long leidos) {
  return static_cast<const Aeb63&>(lector).TextoProgreso(leidos);
}
// Only the row of VisorEmbargos points here. In the others progreso is null, so whoever uses it
// has to test it before calling either function.
constexpr ProgresoLectura kProgresoEmbargos{CuentaEmbargos, TextoEmbargos, Aeb63::kBuscandoRegistroFinal};

// Passes on the reader's own pointer without copying it, so the caller must not free it.
const char* MarcoDeudores(const CLectorRegistros& lector) { return static_cast<const Aeb63&>(lector).TituloDeudores(); }

// ---------------------------------------------------------------------------

constexpr char kAyudaDetalleAeb68[] =
    "Para ver el detalle de cada pago haga doble click en la fila o selecciónela y pulse este botón.";
// Differs from kAyudaDetalleAeb68 only by the comma after "pago"; merging the two would change the
// text of one viewer.
constexpr char kAyudaDetalleSantander[] =
    "Para ver el detalle de cada pago, haga doble click en la fila o selecciónela y pulse este botón.";
// Each hint has to match its row's enlace. This one goes with EnlaceListas::Pagos, where selecting
// a supplier brings that supplier's payments into the lower list; the two kPistaResaltado texts go
// with EnlaceListas::Resaltado, where the matching rows are marked among those already there.
constexpr char kPistaPagosProveedor[] =
    "Seleccione los proveedores de esta lista para ver sus pagos correspondientes en la lista inferior";
constexpr char kPistaResaltadoFacturas[] =
    "Seleccione los proveedores de esta lista para ver señaladas sus facturas correspondientes en la lista inferior.";
constexpr char kPistaResaltadoPagos[] =
    "Seleccione los proveedores de esta lista para ver señalados sus pagos correspondientes en la lista inferior";

// Every row but the list tables: a row with defaults, then what differs.
constexpr PlantillaVisorAeb Fila(const char* programa, const char* prefijo, std::span<const ListaAeb> listas,
                                 const char* version, const char* titulo, const char* entrada) {
  // The designated initialisers have to follow the order in which PlantillaVisorAeb declares its
  // fields. The arguments are kept as pointers, not copied, so they must be literals or static
  // tables. A null pointer means that the viewer goes without that feature, and the dialog has to
  // test for it. The ids 1050 and 1047 hold for every row except those of VisorBnpParibas and
  // VisorEmbargos.
  return {.programa = programa,
          .prefijoTitulo = prefijo,
          .listas = listas,
          .idPdf = 1050,
          .idNota = 1047,
          .nota = kNota,
          .pista = nullptr,
          .enlace = EnlaceListas::Ninguno,
          .detalle = nullptr,
          .leeDetalle = nullptr,
          .ayudaDetalle = nullptr,
          .sinSeleccion = nullptr,
          .muestraPagos = nullptr,
          .totalFisico = TotalFisico::Ninguno,
          .marcoFicheroLogico = false,
          .marcoPaginas = nullptr,
          .paginas = nullptr,
          .progreso = nullptr,
          .marcoCuerpo = nullptr,
          .cierreComoBoton2 = false,
          .versionAcercaDe = version,
          .fechaAcercaDe = kFecha,
          .botonAcercaDe = "Cerrar",
          .tituloAcercaDe = titulo,
          .entradaAcercaDe = entrada};
}

// A row that departs from the defaults is a lambda called on the spot: it can assign to its copy
// and still be a constant expression, so the whole table is made at compile time. Rows without
// changes call Fila directly. Program names must be unique, because the search stops at the first
// match.
constexpr PlantillaVisorAeb kPlantillas[] = {
    [] {
      PlantillaVisorAeb p = Fila("VisorEuroBbva", "EUROCONFIRMING BBVA ----- Fichero: ", kListasEuro,
                                 "VisorEuroBbva Versión %d.%d.%d", "Acerca de VisorEuroBbva",
                                 "&Acerca de VisorEuroBbva...");
      // The frame caption and the page template go together: this is the one viewer with tab
      // pages, and in the other rows both stay null.
      p.marcoPaginas = " Ordenantes ";
      p.paginas = &kPaginasEuro;
      // Closing the window acts as button 2 in this viewer alone; the other rows keep the false
      // that Fila gives.
      p.cierreComoBoton2 = true;
      p.botonAcercaDe = "Aceptar";
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorPagosDomiciliados", "VisorPagosDomiciliados ---- Fichero: ", kListasAeb68,
                                 "VisorPagosDomiciliados Versión %d.%d.%d", "Acerca de VisorPagosDomiciliados",
                                 "&Acerca de VisorPagosDomiciliados...");
      p.nota = kNotaSinPunto;
      // detalle lays out the detail window and leeDetalle fills it, so a row sets both or neither.
      p.detalle = &kPlantillaBeneficiario;
      p.leeDetalle = DetalleBeneficiario;
      p.ayudaDetalle = kAyudaDetalleAeb68;
      // VisorSantander has a detail window too but leaves this text null, so a null here does not
      // mean that there is no detail.
      p.sinSeleccion = "Por favor, seleccione un beneficiario de la lista.";
      // kListasAeb68 has no list of its own for the physical file, unlike VisorConsignaciones,
      // which uses TotalFisico::Lista.
      p.totalFisico = TotalFisico::Totales;
      p.fechaAcercaDe = "Fecha de compilación: %s / %s. / %s";
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorBanesto", "Confirming Banesto ----- Fichero: ", kListasBanesto,
                                 "VisorBanesto Versión %d.%d.%d", "Acerca de VisorBanesto", "&Acerca de VisorBanesto...");
      p.pista = kPistaResaltadoFacturas;
      // Resaltado needs no function in the row: muestraPagos stays null, so it must not be called
      // for this kind of link.
      p.enlace = EnlaceListas::Resaltado;
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorConsignaciones", "Consignaciones Judiciales ---- Fichero: ",
                                 kListasConsignaciones, "VisorConsignaciones Versión %d.%d.%d",
                                 "Acerca de VisorConsignaciones", "&Acerca de VisorConsignaciones...");
      p.nota = kNotaSinPunto;
      p.totalFisico = TotalFisico::Lista;
      p.fechaAcercaDe = "Fecha de compilación: %s / %s / %s.";
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorBankia", "Confirming Bankia ----- Fichero: ", kListasBankia,
                                 "VisorBankia Versión %d.%d.%d", "Acerca de VisorBankia", "&Acerca de VisorBankia...");
      p.pista = kPistaResaltadoPagos;
      p.enlace = EnlaceListas::Resaltado;
      return p;
    }(),
    Fila("VisorSabadell", "CONFIRMING SABADELL ---- Fichero: ", kListasSabadell, "VisorSabadell Versión %d.%d.%d",
         "Acerca de VisorSabadell", "&Acerca de VisorSabadell..."),
    Fila("VisorImportBbva", "Confirming Importación BBVA ----- Fichero: ", kListasImportBbva,
         "VisorImportBbva Versión %d.%d.%d", "Acerca de VisorImportBbva", "&Acerca de VisorImportBbva..."),
    [] {
      PlantillaVisorAeb p = Fila("VisorSantander", "CONFIRMING SANTANDER ---- Fichero: ", kListasSantander,
                                 "VisorSantander Versión %d.%d.%d", "Acerca de VisorSantander",
                                 "&Acerca de VisorSantander...");
      p.detalle = &kPlantillaPago;
      p.leeDetalle = DetallePago;
      p.ayudaDetalle = kAyudaDetalleSantander;
      return p;
    }(),
    Fila("VisorCaixaBank", "Confirming CaixaBank ----- Fichero: ", kListasCaixaBank, "VisorCaixaBank Versión %d.%d.%d",
         "Acerca de VisorCaixaBank", "&Acerca de VisorCaixaBank..."),
    [] {
      PlantillaVisorAeb p = Fila("VisorBnpParibas", "CONFIRMING BNP PARIBAS ---- Fichero: ", kListasBnp,
                                 "VisorBnpParibas Versión %d.%d.%d", "Acerca de VisorBnpParibas",
                                 "&Acerca de VisorBnpParibas...");
      // Code that looks for the PDF button or the note by id must take the ids from the row: here
      // they are 1005 and 1006, not the defaults.
      p.idPdf = 1005;
      p.idNota = 1006;
      p.nota = "Los datos que se muestran en rojo son incorrectos";
      p.marcoFicheroLogico = true;
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorUnico", "Confirming Unico ----- Fichero: ", kListasUnico,
                                 "VisorUnico Versión %d.%d.%d", "Acerca de VisorUnico", "&Acerca de VisorUnico...");
      p.pista = kPistaPagosProveedor;
      p.enlace = EnlaceListas::Pagos;
      // Needed by EnlaceListas::Pagos: this is the only row with that link and the only one where
      // the function is not null.
      p.muestraPagos = PagosProveedorUnico;
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorNorma341", "Confirming 34_1 ----- Fichero: ", kListasNorma341,
                                 "VisorNorma341 Versión %d.%d.%d", "Acerca de VisorNorma341",
                                 "&Acerca de VisorNorma341...");
      p.nota = "Los datos que se muestran en rojo son incorrectos.";
      return p;
    }(),
    Fila("VisorBankinter", "Confirming Bankinter ----- Fichero: ", kListasBankinter, "VisorBankinter Versión %d.%d.%d",
         "Acerca de VisorBankinter", "&Acerca de VisorBankinter..."),
    [] {
      PlantillaVisorAeb p = Fila("VisorEmbargos", "AEB 63 - INFORMACIÓN Y EJECUCIÓN DE EMBARGOS ----- Fichero: ",
                                 kListasEmbargos, "VisorEmbargos Versión %d.%d.%d", "Acerca de VisorEmbargos",
                                 "&Acerca de VisorEmbargos...");
      p.idPdf = 1051;
      p.idNota = 1040;
      p.nota = "Los campos que se muestran en rojo son incorrectos.";
      // Both this and marcoCuerpo below call functions that cast to the reader of VisorEmbargos,
      // so they cannot be reused in another viewer's row as they are.
      p.progreso = &kProgresoEmbargos;
      p.marcoCuerpo = MarcoDeudores;
      return p;
    }(),
};

}  // namespace

// Whole names are compared by content, with case: "VisorBankia" matches the fifth row after four
// misses, while "VisorBank" or "visorbankia" gives null. Null is an ordinary answer, which
// FabricaDe takes as having no AEB dialog. The pointer leads into the static table, so the caller
// does not own it.
const PlantillaVisorAeb* BuscaPlantillaAeb(std::string_view programa) {
  for (const PlantillaVisorAeb& p : kPlantillas)
    if (programa == p.programa) return &p;
  return nullptr;
}

// The length comes from the array itself, so a row added to kPlantillas shows up here without
// further changes, in table order.
std::span<const PlantillaVisorAeb> PlantillasAeb() { return kPlantillas; }


}  // namespace qz::visores
