/*
 * Holds the constant tables that describe six SEPA viewer dialogs and the three lookups that read
 * them. Control tables are grouped into page designs and detail dialogs, and each row of
 * kPlantillas points to those groups and to adapter functions that downcast the generic reader to
 * the concrete one and forward the call. A dialog first finds its row by program name, then asks
 * for the design or the detail of a tab page. The rows hold spans and pointers, not copies, so the
 * arrays they refer to must keep static storage and be defined before them.
 */
#include "apps/viewers/dialogos/PlantillasSepa.h"

#include <algorithm>

#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

namespace qz::visores {

namespace {

using qz::ui::Alineacion;
using qz::ui::Columna;
constexpr Alineacion I = Alineacion::Izquierda;
constexpr Alineacion C = Alineacion::Centro;
constexpr Alineacion D = Alineacion::Derecha;

// The two notes differ only in the number of spaces before "son". Each viewer and each detail
// dialog picks one of them separately, so changing either constant alters several dialogs at once.
constexpr char kNotaDosBlancos[] = "Los datos que se muestran en rojo  son incorrectos.";
constexpr char kNotaUnBlanco[] = "Los datos que se muestran en rojo son incorrectos.";

// ---------------------------------------------------------------------------
// SEPA 34-14: main dialog

constexpr Columna kFisico[] = {{"Nº Ficheros Lógicos", 200, C}, {"Importe total (€)", 200, C}};

// ---------------------------------------------------------------------------
// SEPA 34-14: tab pages

using T = CRegistrosVisorTransferenciasSepa;
using N = CRegistrosVisorTransferenciasSepaNominas;

// QRect takes x, y, width and height, so the frames end at y = 1 + 51 = 52 and the lists at 12 +
// 35 = 47. Both fit in the tab height of 72 that this viewer's row sets; a taller control here
// needs a larger altoPestanas there.
constexpr ControlPlantilla kPaginaTransferencias[] = {
    {-1, TipoControl::Marco, " Cabecera del bloque ", QRect(5, 1, 196, 51)},
    {-1, TipoControl::Marco, " Total del bloque ", QRect(214, 1, 268, 51)},
    {T::kListaCabeceraBloque, TipoControl::Lista, "", QRect(10, 12, 186, 35)},
    {T::kListaTotalBloque, TipoControl::Lista, "", QRect(219, 12, 258, 35)},
};

// A payroll page, whatever its blocks hold: the reader's beneficiaries list
// has the columns of the block's kind.
constexpr ControlPlantilla kPaginaNominas[] = {
    {-1, TipoControl::Marco, " Cabecera del bloque ", QRect(0, 0, 200, 50)},
    {-1, TipoControl::Marco, " Total del bloque ", QRect(205, 0, 280, 50)},
    {-1, TipoControl::Marco, " Beneficiarios ", QRect(0, 55, 485, 145)},
    {T::kListaCabeceraBloque, TipoControl::Lista, "", QRect(5, 10, 190, 35)},
    {T::kListaTotalBloque, TipoControl::Lista, "", QRect(211, 10, 269, 35)},
    {T::kListaBeneficiarios, TipoControl::Lista, "", QRect(5, 65, 475, 115)},
    {1037, TipoControl::Boton, "Ver detalle del beneficiario", QRect(188, 180, 115, 15)},
};

// An array of designs with a single entry: DisenoPagina clamps the page number to the last entry,
// so one design serves every tab, however many blocks the file has.
const DisenoControles kPaginasTransferencias[] = {kPaginaTransferencias};
// One entry here too, although the payroll details below have three: designs and details are
// clamped separately, each by its own size.
const DisenoControles kPaginasNominas[] = {kPaginaNominas};

// ---------------------------------------------------------------------------
// SEPA 34-14 payroll: the beneficiary detail, by tab page

constexpr ControlPlantilla kDetalleBenSepa[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35)},
    {N::kDetalleOrdenante, TipoControl::Lista, "", QRect(5, 48, 495, 35)},
    {N::kDetalleBeneficiario, TipoControl::Lista, "", QRect(5, 91, 495, 35)},
};
// One list only, but the dialog keeps the size and note position of its two siblings, because the
// entries of kDetallesNominas share them.
constexpr ControlPlantilla kDetalleBenOtras[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35)},
};
// The second list is taller than one row needs and ends at 45 + 85 = 130, just above the note at y
// = 135.
constexpr ControlPlantilla kDetalleBenCheques[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35)},
    {N::kDetalleConceptos, TipoControl::Lista, "", QRect(5, 45, 495, 85)},
};

// Shared by the three payroll details: it spans x 330 to 500 and y 135 to 150, inside their 503 by
// 157 dialog and below the lowest list, which ends at 130.
constexpr QRect kNotaBen(330, 135, 170, 15);
// The order matters, since the index is the tab page: 0 SEPA transfers, 1 other transfers, 2
// cheques, and any later page also gets the cheques entry. The second entry has conTexto false, so
// its caption stands alone and, unlike the others, has no trailing colon. The members after
// conTexto keep their defaults.
const PlantillaDetalle kDetallesNominas[] = {
    {"CDlgBen", 503, 157, kDetalleBenSepa, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de transferencias SEPA: ", true},
    {"CDlgBen", 503, 157, kDetalleBenOtras, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de otras transferencias", false},
    {"CDlgBen", 503, 157, kDetalleBenCheques, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de cheques: ", true},
};

// Adapter with the LeeDetalle signature for the payroll row. The block number is dropped because a
// payroll page has a single beneficiaries list, so page and row are enough to find the record.
qz::lectores::Vista DetalleBeneficiario(qz::lectores::CLectorRegistros& lector, const std::string& ruta, int i, int k,
                                        int /*bloque*/, int n) {
  // The cast is unchecked: the reader must really be an N, which holds only if this function stays
  // paired with the payroll program's row. Any other reader type here is undefined behaviour.
  return static_cast<N&>(lector).MuestraDetalleBeneficiario(ruta, i, k, n);
}

// ---------------------------------------------------------------------------
// SEPA 19: main dialog

constexpr Columna kFisicoPres[] = {{"Nº Ficheros Lógicos", 120, C}, {"Importe total (€)", 200, C}};

// ---------------------------------------------------------------------------
// SEPA 19: a creditor's page

using A = CRegistrosVisorAdeudosSepa;

// The creditor page is a macro so that two constexpr tables can share it and differ only in the
// caption of the upper frame. It expands to the elements without the outer braces, which the user
// supplies. Vertically, the blocks list ends at 19 + 51 = 70, the second text starts at 76, the
// debits list ends at 87 + 57 = 144 inside the 150 high frame, and the total frame ends at 156 +
// 52 = 208, within the 225 of the tabs.
#define QZ_PAGINA_ADEUDOS(marco)                                                                              \
  {-1, TipoControl::Marco, marco, QRect(0, 0, 485, 150)},                                                     \
      {-1, TipoControl::Marco, " Total Acreedor ", QRect(0, 156, 485, 52)},                                  \
      {1045, TipoControl::Texto,                                                                              \
       "--- Cabecera y Totales (seleccione las filas de esta lista para ver sus Adeudos correspondientes en la " \
       "lista inferior)",                                                                                     \
       QRect(6, 9, 475, 8)},                                                                                  \
      {A::kListaBloques, TipoControl::Lista, "", QRect(5, 19, 475, 51)},                                      \
      {1046, TipoControl::Texto,                                                                              \
       "--- Adeudos correspondientes a la fecha de cobro seleccionada en la lista superior (haga doble click "  \
       "sobre la fila seleccionada para ver el detalle)",                                                     \
       QRect(5, 76, 475, 10)},                                                                                \
      {A::kListaAdeudos, TipoControl::Lista, "", QRect(5, 87, 475, 57)}, {                                    \
    A::kListaTotalAcreedor, TipoControl::Lista, "", QRect(5, 168, 475, 35)                                    \
  }
constexpr ControlPlantilla kPaginaCobro[] = {QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de cobro ")};
constexpr ControlPlantilla kPaginaDevo[] = {QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de devolución ")};
#undef QZ_PAGINA_ADEUDOS
// Shared by the presentations, rejections and reversals rows, so a change to this page shows in
// all three.
const DisenoControles kPaginasCobro[] = {kPaginaCobro};
const DisenoControles kPaginasDevo[] = {kPaginaDevo};

// ---------------------------------------------------------------------------
// SEPA 19: the debit detail

constexpr ControlPlantilla kDetalleAdeudoListasPres[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(9, 9, 496, 35)},
    {A::kDetalleUltimos, TipoControl::Lista, "", QRect(9, 54, 496, 35)},
    {A::kDetalleOriginal, TipoControl::Lista, "", QRect(10, 99, 496, 35)},
};
// This list is 41 units high and ends at y = 51, which leaves room for the note at 55 in a dialog
// only 72 high.
constexpr ControlPlantilla kDetalleAdeudoListasDevo[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 10, 500, 41)}};
constexpr ControlPlantilla kDetalleAdeudoListasRech[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 5, 505, 35)}};
constexpr ControlPlantilla kDetalleAdeudoListasRetr[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 5, 495, 35)}};

// The three lists end at y = 134 and the note runs from 137 to 152, within the height of 157. A
// single entry serves every creditor page, as in the other three SEPA 19 detail tables.
const PlantillaDetalle kDetallesPres[] = {{"CDlgAdeud", 511, 157, kDetalleAdeudoListasPres, kNotaDosBlancos,
                                           QRect(326, 137, 180, 15), false, "Detalle de Adeudo: ", true}};
const PlantillaDetalle kDetallesDevo[] = {{"CDlgAdeud", 509, 72, kDetalleAdeudoListasDevo, kNotaUnBlanco,
                                           QRect(310, 55, 190, 15), false, "Detalle de Adeuo: ", true}};
// The only detail in these tables with notaIzquierda set. The list ends at y = 40 and the note at
// 60, so the height of 62 leaves almost no room for anything more.
const PlantillaDetalle kDetallesRech[] = {{"CDlgAdeud", 514, 62, kDetalleAdeudoListasRech, kNotaUnBlanco,
                                           QRect(340, 45, 170, 15), true, "Detalle de Adeuo: ", true}};
const PlantillaDetalle kDetallesRetr[] = {{"CDlgAdeud", 503, 67, kDetalleAdeudoListasRetr, kNotaDosBlancos,
                                           QRect(325, 45, 175, 15), false, "Detalle de Adeuo: ", true}};

// Adapter shared by the four SEPA 19 rows. The path and the logical file are ignored, so the
// answer depends on what the reader holds at the time of the call: page, block and row must refer
// to the logical file it currently has.
qz::lectores::Vista DetalleAdeudo(qz::lectores::CLectorRegistros& lector, const std::string& /*ruta*/, int /*i*/,
                                  int k, int b, int n) {
  return static_cast<A&>(lector).MuestraDetalleAdeudo(k, b, n);
}

// Presentations: a block's debits on a worker. The fill holds all it needs.
RellenoAdeudos PreparaAdeudosPresentacion(qz::lectores::CLectorRegistros& lector, int k, int b) {
  // The fill goes into a shared_ptr because std::function needs a copyable callable and may be
  // copied on its way to the worker; all copies then share this one fill, which lives until the
  // last of them is gone. The reader is used only in this line, before the function returns.
  auto relleno = std::make_shared<A::RellenoAdeudos>(static_cast<A&>(lector).PreparaAdeudos(k, b));
  // Captures the pointer by value and not the reader, so the worker never touches it through this
  // lambda. The stop token arrives when the fill is run, not when it is prepared.
  return [relleno](std::stop_token parada) { return relleno->Llena(std::move(parada)); };
}

// Rejections, returns and reversals: at once.
void MuestraAdeudosRespuesta(qz::lectores::CLectorRegistros& lector, int k, int b) {
  // Returns nothing: the debits end up in the reader's own model, so the caller must look there
  // after the call. It needs an A as reader, like the other SEPA 19 adapters.
  static_cast<A&>(lector).MuestraAdeudo(k, b);
}

// ---------------------------------------------------------------------------

// The tab control of a SEPA 19 page (its template and the tabs).
constexpr int kPestanasAdeudos = 225;

// Rules between fields: a SEPA 19 row sets exactly one of preparaAdeudos and muestraAdeudos, and
// the 34-14 rows set neither; detalle is null exactly where detalles is empty. Control ids are not
// uniform: 1048 is the physical totals list in three SEPA 19 rows but its group box in
// VisorAdeudosSepaDevo, whose list is 1049, so take them from the row. Designated initializers
// must follow the order in which the struct declares its members.
const PlantillaVisorSepa kPlantillas[] = {
    {.programa = "VisorAdeudosSepaPres",
     .sepa19 = true,
     .ancho = 509,
     .altoPestanas = kPestanasAdeudos,
     .prefijoTitulo = "SEPA 19 - PRESENTACIONES ----- Fichero: ",
     .textoPdf = "Generar PDF",
     .marcoCabecera = " Presentador ",
     .marcoPaginas = " Acreedores ",
     .marcoTotalLogico = " Total general fichero lógico ",
     .marcoTotalFisico = " Total general fichero físico ",
     .idTotalesFisicos = 1048,
     .idMarcoFisico = -1,
     .nota = kNotaDosBlancos,
     .fisico = kFisicoPres,
     .paginas = kPaginasCobro,
     .detalles = kDetallesPres,
     .detalle = &DetalleAdeudo,
     .preparaAdeudos = &PreparaAdeudosPresentacion,
     .muestraAdeudos = nullptr,
     .versionAcercaDe = "VisorAdeudosSepaPres Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 19 - Presentaciones",
     .entradaAcercaDe = "&Acerca de VisorAdeudosSepaPres..."},
    {.programa = "VisorAdeudosSepaDevo",
     .sepa19 = true,
     .ancho = 514,
     .altoPestanas = kPestanasAdeudos,
     .prefijoTitulo = "SEPA 19 - DEVOLUCIONES ----- Fichero: ",
     .textoPdf = "Imprimir listado",
     .marcoCabecera = " Presentador ",
     .marcoPaginas = " Acreedores ",
     .marcoTotalLogico = " Total general fichero lógico",
     .marcoTotalFisico = " Total general fichero físico ",
     .idTotalesFisicos = 1049,
     .idMarcoFisico = 1048,
     .nota = kNotaUnBlanco,
     .fisico = kFisico,
     .paginas = kPaginasDevo,
     .detalles = kDetallesDevo,
     .detalle = &DetalleAdeudo,
     .preparaAdeudos = nullptr,
     .muestraAdeudos = &MuestraAdeudosRespuesta,
     .versionAcercaDe = "VisorAdeudosSepaDevo Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 19  - Devoluciones",
     .entradaAcercaDe = "&Acerca de VisorAdeudosSepaDevo..."},
    {.programa = "VisorAdeudosSepaRech",
     .sepa19 = true,
     .ancho = 509,
     .altoPestanas = kPestanasAdeudos,
     .prefijoTitulo = "SEPA 19 - RECHAZOS ----- Fichero: ",
     .textoPdf = "Imprimir listado",
     .marcoCabecera = " Presentador ",
     .marcoPaginas = " Acreedores ",
     .marcoTotalLogico = " Total general fichero lógico ",
     .marcoTotalFisico = " Total general fichero físico ",
     .idTotalesFisicos = 1048,
     .idMarcoFisico = -1,
     .nota = kNotaUnBlanco,
     .fisico = kFisico,
     .paginas = kPaginasCobro,
     .detalles = kDetallesRech,
     .detalle = &DetalleAdeudo,
     .preparaAdeudos = nullptr,
     .muestraAdeudos = &MuestraAdeudosRespuesta,
     .versionAcercaDe = "VisorAdeudosSepaRech Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 19  - Rechazos",
     .entradaAcercaDe = "&Acerca de VisorAdeudosSepaRech..."},
    {.programa = "VisorAdeudosSepaRetr",
     .sepa19 = true,
     .ancho = 509,
     .altoPestanas = kPestanasAdeudos,
     .prefijoTitulo = "SEPA 19 - RETROCESIONES ----- Fichero: ",
     .textoPdf = "Imprimir listado",
     .marcoCabecera = " Presentador ",
     .marcoPaginas = " Acreedores ",
     .marcoTotalLogico = " Total general del fichero lógico ",
     .marcoTotalFisico = " Total General Fichero Físico ",
     .idTotalesFisicos = 1048,
     .idMarcoFisico = 1049,
     .nota = kNotaDosBlancos,
     .fisico = kFisico,
     .paginas = kPaginasCobro,
     .detalles = kDetallesRetr,
     .detalle = &DetalleAdeudo,
     .preparaAdeudos = nullptr,
     .muestraAdeudos = &MuestraAdeudosRespuesta,
     .versionAcercaDe = "VisorAdeudosSepaRetr Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 19  - Retrocesiones",
     .entradaAcercaDe = "&Acerca de VisorAdeudosSepaRetr..."},
    {.programa = "VisorTransferenciasSepaNominas",
     .sepa19 = false,
     .ancho = 509,
     .altoPestanas = 231,
     .prefijoTitulo = "SEPA 34-14 TRANSFERENCIAS Y CHEQUES (RRHH) ---- Fichero: ",
     .textoPdf = "Generar PDF",
     .marcoCabecera = " Ordenante ",
     .marcoPaginas = " Bloques ",
     .marcoTotalLogico = " Total general del fichero lógico ",
     .marcoTotalFisico = " Total general del fichero físico ",
     .idTotalesFisicos = 1044,
     .idMarcoFisico = -1,
     .nota = kNotaDosBlancos,
     .fisico = kFisico,
     .paginas = kPaginasNominas,
     .detalles = kDetallesNominas,
     .detalle = &DetalleBeneficiario,
     .preparaAdeudos = nullptr,
     .muestraAdeudos = nullptr,
     .versionAcercaDe = "SEPA 34-14 RRHH Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 34-14 RRHH",
     .entradaAcercaDe = "&Acerca de VisorTransferenciasSepaNominas..."},
    {.programa = "VisorTransferenciasSepa",
     .sepa19 = false,
     .ancho = 510,
     .altoPestanas = 72,
     .prefijoTitulo = "SEPA 34-14 TRANSFERENCIAS Y CHEQUES ---- Fichero: ",
     .textoPdf = "Generar PDF",
     .marcoCabecera = " Ordenante ",
     .marcoPaginas = " Bloques ",
     .marcoTotalLogico = " Total general del fichero lógico ",
     .marcoTotalFisico = " Total general del fichero físico ",
     .idTotalesFisicos = 1044,
     .idMarcoFisico = -1,
     .nota = kNotaDosBlancos,
     .fisico = kFisico,
     .paginas = kPaginasTransferencias,
     .detalles = {},
     .detalle = nullptr,
     .preparaAdeudos = nullptr,
     .muestraAdeudos = nullptr,
     .versionAcercaDe = "SEPA 34-14 Versión %d.%d.%d",
     .tituloAcercaDe = "Acerca de SEPA 34-14 ",
     .entradaAcercaDe = "&Acerca de VisorTransferenciasSepa..."},
};

}  // namespace

// Compares whole names, case included. That matters because "VisorTransferenciasSepa" is also the
// start of "VisorTransferenciasSepaNominas"; a prefix match could pick the wrong row. The result
// points into the static table, so the caller must not free it.
const PlantillaVisorSepa* BuscaPlantillaSepa(std::string_view programa) {
  // Iterates by reference because the address of the element is returned; a copy would leave the
  // caller with a dangling pointer.
  for (const PlantillaVisorSepa& p : kPlantillas)
    if (programa == p.programa) return &p;
  return nullptr;
}

// Gives the design for any page number, including negative ones. The row must have at least one
// design, as every row here does: with none, size() - 1 would wrap around and the index would be
// invalid.
const DisenoControles& DisenoPagina(const PlantillaVisorSepa& p, int k) {
  // The negative case is handled before the cast, since -1 turned into size_t would be huge and
  // select the last design instead of the first. With one design, k = 4 gives min(4, 0) = 0.
  return p.paginas[std::min(static_cast<std::size_t>(std::max(k, 0)), p.paginas.size() - 1)];
}

// Null means the viewer has no detail dialog, as with VisorTransferenciasSepa, so callers must
// test the result before using it.
const PlantillaDetalle* DetallePagina(const PlantillaVisorSepa& p, int k) {
  // Both halves are needed to show a detail: the dialog's layout and the function that reads its
  // data. Testing for empty first also keeps size() - 1 below from wrapping.
  if (p.detalles.empty() || p.detalle == nullptr) return nullptr;
  // Same clamping as for the designs. With the three payroll details, k = -1 gives entry 0, k = 1
  // gives entry 1 and k = 5 gives min(5, 2) = 2, the cheques entry.
  return &p.detalles[std::min(static_cast<std::size_t>(std::max(k, 0)), p.detalles.size() - 1)];
}

}  // namespace qz::visores
