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

constexpr char kNotaDosBlancos[] = "Los datos que se muestran en rojo  son incorrectos.";
constexpr char kNotaUnBlanco[] = "Los datos que se muestran en rojo son incorrectos.";

// ---------------------------------------------------------------------------
// SEPA 34-14: main dialog

constexpr Columna kOrdenanteNominas[] = {
    {"Versión", 80, I}, {"NIF", 110, I},           {"Sufijo", 60, I}, {"F. Creación", 110, I},
    {"F. Ejecución", 110, I}, {"Id. Cuenta", 50, I}, {"Cuenta", 230, I}, {"Detalle Cargo", 50, I},
    {"Nombre", 220, I},  {"Dirección", 200, I},     {"País", 50, I},
};
constexpr Columna kOrdenanteTransferencias[] = {
    {"Versión", 80, I}, {"NIF", 110, I},           {"Sufijo", 60, I}, {"F. Creación", 110, I},
    {"F. Ejecución", 110, I}, {"Id. Cuenta", 30, I}, {"Cuenta", 220, I}, {"Detalle Cargo", 50, I},
    {"Nombre", 220, I},  {"Dirección", 200, I},     {"País", 50, I},
};
constexpr Columna kTotalesNominas[] = {
    {"Nº Fichero", 100, C}, {"Suma Importes (€)", 230, C}, {"Nº Beneficiarios", 140, C}, {"Nº Registros", 130, C}};
constexpr Columna kTotalesTransferencias[] = {
    {"Nº Fichero", 100, C}, {"Suma Importes (€)", 220, C}, {"Nº Beneficiarios", 140, C}, {"Nº Registros", 140, C}};
constexpr Columna kFisico[] = {{"Nº Ficheros Lógicos", 200, C}, {"Importe total (€)", 200, C}};

// ---------------------------------------------------------------------------
// SEPA 34-14: tab pages

constexpr Columna kCabeceraBloque[] = {{"NIF ordenante", 150, C}, {"Sufijo ordenante", 150, C}};
constexpr Columna kTotalBloque[] = {{"Suma Importes (€)", 170, C}, {"Nº Beneficiarios", 170, C}, {"Nº Registros", 170, C}};

constexpr Columna kBeneficiariosSepa[] = {
    {"Ref. Ordenante", 150, I}, {"Id. Cuenta", 50, I},    {"Cuenta", 230, I},      {"Importe (€)", 150, D},
    {"Clv. Gastos", 50, I},     {"BIC Entidad", 90, I},   {"Nombre", 150, I},      {"Dirección", 100, I},
    {"País", 40, I},            {"Concepto", 170, I},     {"Id. Instrucción", 90, I}, {"Tipo Transf.", 80, I},
    {"Propósito Transf.", 80, I}, {"", 20, I},
};
constexpr Columna kBeneficiariosOtras[] = {
    {"Nombre Ult. Ordenante", 90, I}, {"Id. Cuenta", 30, I}, {"Cuenta", 120, I},      {"Importe (€)", 150, I},
    {"Clv. Gastos", 50, I},           {"BIC Entidad", 90, I}, {"Nombre", 150, I},     {"Dirección y País", 100, I},
    {"Concepto", 170, I},             {"Referencia", 90, I},  {"Propósito Transf.", 100, I}, {"", 20, I},
};
constexpr Columna kBeneficiariosCheques[] = {
    {"Ref. Ordenante", 150, I}, {"Nombre Ult. Ordenante", 200, I}, {"Importe (€)", 150, I}, {"Nombre", 300, I},
    {"Dirección", 200, I},      {"País", 40, I},                   {"Propósito Cheque", 100, I}, {"", 20, I},
};

using T = CRegistrosVisorTransferenciasSepa;
using N = CRegistrosVisorTransferenciasSepaNominas;

constexpr ControlPlantilla kPaginaTransferencias[] = {
    {-1, TipoControl::Marco, " Cabecera del bloque ", QRect(5, 1, 196, 51)},
    {-1, TipoControl::Marco, " Total del bloque ", QRect(214, 1, 268, 51)},
    {T::kListaCabeceraBloque, TipoControl::Lista, "", QRect(10, 12, 186, 35), kCabeceraBloque},
    {T::kListaTotalBloque, TipoControl::Lista, "", QRect(219, 12, 258, 35), kTotalBloque},
};

#define QZ_PAGINA_NOMINAS(beneficiarios)                                                              \
  {-1, TipoControl::Marco, " Cabecera del bloque ", QRect(0, 0, 200, 50)},                           \
      {-1, TipoControl::Marco, " Total del bloque ", QRect(205, 0, 280, 50)},                        \
      {-1, TipoControl::Marco, " Beneficiarios ", QRect(0, 55, 485, 145)},                           \
      {T::kListaCabeceraBloque, TipoControl::Lista, "", QRect(5, 10, 190, 35), kCabeceraBloque},      \
      {T::kListaTotalBloque, TipoControl::Lista, "", QRect(211, 10, 269, 35), kTotalBloque},          \
      {T::kListaBeneficiarios, TipoControl::Lista, "", QRect(5, 65, 475, 115), beneficiarios},        \
  {                                                                                                   \
    1037, TipoControl::Boton, "Ver detalle del beneficiario", QRect(188, 180, 115, 15)                \
  }

constexpr ControlPlantilla kPaginaNominasSepa[] = {QZ_PAGINA_NOMINAS(kBeneficiariosSepa)};
constexpr ControlPlantilla kPaginaNominasOtras[] = {QZ_PAGINA_NOMINAS(kBeneficiariosOtras)};
constexpr ControlPlantilla kPaginaNominasCheques[] = {QZ_PAGINA_NOMINAS(kBeneficiariosCheques)};
#undef QZ_PAGINA_NOMINAS

const DisenoControles kPaginasTransferencias[] = {kPaginaTransferencias};
const DisenoControles kPaginasNominas[] = {kPaginaNominasSepa, kPaginaNominasOtras, kPaginaNominasCheques};

// ---------------------------------------------------------------------------
// SEPA 34-14 payroll: the beneficiary detail, by tab page

constexpr Columna kDetalleSepa[] = {
    {"Id. Cuenta", 30, I}, {"Cuenta", 90, I},   {"Importe (€)", 90, D}, {"Clv. Gastos", 50, I},
    {"BIC Entidad", 90, I}, {"Nombre", 150, I}, {"Dirección", 150, I},  {"País", 40, I},
    {"Concepto", 150, I},  {"Id. Instrucción", 90, I}, {"Tipo Transf.", 90, I}, {"Propósito Transf.", 90, I},
};
constexpr Columna kDetalleOrdenante[] = {
    {"Id. Ord. Org", 110, I},         {"Id. Ord. Emi. Org. Ord", 110, I},       {"Id. Ord. Per", 110, I},
    {"Id. Ord. Emi. Per.", 110, I},   {"Nombre Ult. Ord", 170, I},              {"Id. Ult. Ord. Org", 110, I},
    {"Id. Ult. Ord. Emi. Org. Ord", 110, I}, {"Id. Ult. Ord. Per", 110, I},     {"Id. Ult. Ord. Emi. Per.. Ord", 110, I},
};
constexpr Columna kDetalleBeneficiario[] = {
    {"Id. Ben. Org", 110, I},         {"Id. Ben. Emi. Org. Ord", 110, I},       {"Id. Ben. Per", 110, I},
    {"Id. Ben. Emi. Per.", 110, I},   {"Nombre Ult. Ben", 170, I},              {"Id. Ult. Ben. Org", 110, I},
    {"Id. Ult. Ben. Emi. Org. Ord", 110, I}, {"Id. Ult. Ben. Per", 110, I},     {"Id. Ult. Ben. Emi. Per.. Ord", 110, I},
};
constexpr Columna kDetalleOtras[] = {
    {"Nombre Ult. Ord", 170, I}, {"Id. Cuenta", 30, I}, {"Cuenta", 90, I},   {"Importe (€)", 90, D},
    {"Clv. Gastos", 50, I},      {"BIC Entidad", 90, I}, {"Nombre", 150, I}, {"Dirección y país", 150, I},
    {"Concepto", 150, I},        {"Ref. para el beneficiario", 90, I},       {"Propósito Transf.", 90, I},
};
constexpr Columna kDetalleCheques[] = {
    {"Nombre Ult. Ord", 200, I}, {"Importe (€)", 150, D}, {"Nombre", 200, I},
    {"Dirección", 300, I},       {"País", 40, I},         {"Propósito del cheque", 50, I},
};
constexpr Columna kDetalleConceptos[] = {{"Concepto", 500, I}};

constexpr ControlPlantilla kDetalleBenSepa[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35), kDetalleSepa},
    {N::kDetalleOrdenante, TipoControl::Lista, "", QRect(5, 48, 495, 35), kDetalleOrdenante},
    {N::kDetalleBeneficiario, TipoControl::Lista, "", QRect(5, 91, 495, 35), kDetalleBeneficiario},
};
constexpr ControlPlantilla kDetalleBenOtras[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35), kDetalleOtras},
};
constexpr ControlPlantilla kDetalleBenCheques[] = {
    {N::kDetalleRegistro, TipoControl::Lista, "", QRect(5, 5, 495, 35), kDetalleCheques},
    {N::kDetalleConceptos, TipoControl::Lista, "", QRect(5, 45, 495, 85), kDetalleConceptos},
};

constexpr QRect kNotaBen(330, 135, 170, 15);
const PlantillaDetalle kDetallesNominas[] = {
    {"CDlgBen", 503, 157, kDetalleBenSepa, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de transferencias SEPA: ", true},
    {"CDlgBen", 503, 157, kDetalleBenOtras, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de otras transferencias", false},
    {"CDlgBen", 503, 157, kDetalleBenCheques, kNotaDosBlancos, kNotaBen, false,
     "Detalle de beneficiario de cheques: ", true},
};

qz::lectores::Vista DetalleBeneficiario(qz::lectores::CLectorRegistros& lector, const std::string& ruta, int i, int k,
                                        int /*bloque*/, int n) {
  return static_cast<N&>(lector).MuestraDetalleBeneficiario(ruta, i, k, n);
}

// ---------------------------------------------------------------------------
// SEPA 19: main dialog

constexpr Columna kPresentadorPres[] = {
    {"Versión", 55, I},         {"Identificador", 150, I},         {"Nombre", 250, I},
    {"Fecha creación", 100, I}, {"Identificación del fichero", 200, I}, {"Entidad receptora", 120, I},
    {"Oficina receptora", 120, I},
};
constexpr Columna kPresentadorRespuestas[] = {
    {"Versión", 75, C},         {"Identificador", 175, I},         {"Nombre", 275, I},
    {"Fecha creación", 140, C}, {"Identificación del fichero", 200, I}, {"Entidad receptora", 160, C},
    {"Oficina receptora", 150, C},
};
constexpr Columna kTotalesPres[] = {
    {"Nº Fichero", 90, C}, {"Suma de importes (€)", 130, C}, {"Nº Adeudos", 100, C}, {"Nº Registros", 100, C}};
constexpr Columna kTotalesDevo[] = {
    {"Nº Fichero", 120, C}, {"Suma Importes (€)", 200, C}, {"Nº Adeudos", 120, C}, {"Nº Registros", 120, C}};
constexpr Columna kTotalesRech[] = {
    {"Nº Fichero", 120, C}, {"Suma de importes (€)", 200, C}, {"Nº Adeudos", 120, C}, {"Nº Registros", 120, C}};
constexpr Columna kTotalesRetr[] = {
    {"Nº Fichero", 120, C}, {"Suma de importes (€)", 170, C}, {"Nº Adeudos", 120, C}, {"Nº Registros", 120, C}};
constexpr Columna kFisicoPres[] = {{"Nº Ficheros Lógicos", 120, C}, {"Importe total (€)", 200, C}};

// ---------------------------------------------------------------------------
// SEPA 19: a creditor's page

constexpr Columna kBloquesPres[] = {
    {"Fecha de cobro", 100, I}, {"Nombre del acreedor", 200, I}, {"Dirección del acreedor", 200, I},
    {"País", 40, I},            {"Cuenta del acreedor", 180, I}, {"Suma de importes (€)", 150, D},
    {"Nº Adeudos", 80, C},      {"Nº Registros del bloque", 100, C},
};
#define QZ_BLOQUES_RESPUESTA(fecha, registros)                                                              \
  {fecha, 100, I}, {"Nombre del acreedor", 200, I}, {"Dirección del acreedor", 200, I}, {"País", 40, I},   \
      {"Cuenta del acreedor", 180, I}, {"Id. Fichero original", 180, I}, {" ", 20, C},                       \
      {"Suma Importes (€)", 160, D}, {"Nº Adeudos", 130, C}, {"Nº Registros Bloque", 190, registros}
constexpr Columna kBloquesDevo[] = {QZ_BLOQUES_RESPUESTA("Fecha de devolución", C)};
constexpr Columna kBloquesRech[] = {QZ_BLOQUES_RESPUESTA("Fecha de cobro", C)};
constexpr Columna kBloquesRetr[] = {QZ_BLOQUES_RESPUESTA("Fecha de cobro", D)};
#undef QZ_BLOQUES_RESPUESTA

constexpr Columna kAdeudosPres[] = {
    {"Nº", 30, I},          {"Referencia", 150, I},     {"Referencia única Mdto.", 150, I}, {"Tipo", 50, I},
    {"Importe (€)", 140, D}, {"Fecha firma Mdto.", 100, I}, {"Entidad deudor", 100, I},      {"Nombre deudor", 200, I},
    {"Cuenta deudor", 180, I}, {" ", 30, I},
};
#define QZ_ADEUDOS_RESPUESTA                                                                                  \
  {"Referencia", 150, I}, {"Referencia única Mdto.", 150, I}, {"Tipo", 50, I}, {"Importe (€)", 140, D},      \
      {"Fecha firma Mdto.", 100, I}, {"Entidad deudor", 100, I}, {"Nombre deudor", 200, I},                  \
      {"Cuenta deudor", 180, I}, {"Motivo", 40, I}
constexpr Columna kAdeudosDevo[] = {QZ_ADEUDOS_RESPUESTA, {"F. Cobro Orig.", 100, I}, {" ", 30, I}};
constexpr Columna kAdeudosRech[] = {QZ_ADEUDOS_RESPUESTA, {" ", 30, I}};
#undef QZ_ADEUDOS_RESPUESTA
constexpr Columna kTotalAcreedorPres[] = {
    {"Suma Importes (€)", 150, C}, {"Nº Adeudos", 150, C}, {"Nº Registros Bloque", 170, C}};
constexpr Columna kTotalAcreedorRespuestas[] = {
    {"Suma Importes (€)", 150, C}, {"Nº Adeudos", 150, C}, {"Nº Registros Bloque", 190, C}};

using A = CRegistrosVisorAdeudosSepa;

#define QZ_PAGINA_ADEUDOS(marco, bloques, adeudos, total)                                                     \
  {-1, TipoControl::Marco, marco, QRect(0, 0, 485, 150)},                                                     \
      {-1, TipoControl::Marco, " Total Acreedor ", QRect(0, 156, 485, 52)},                                  \
      {1045, TipoControl::Texto,                                                                              \
       "--- Cabecera y Totales (seleccione las filas de esta lista para ver sus Adeudos correspondientes en la " \
       "lista inferior)",                                                                                     \
       QRect(6, 9, 475, 8)},                                                                                  \
      {A::kListaBloques, TipoControl::Lista, "", QRect(5, 19, 475, 51), bloques},                             \
      {1046, TipoControl::Texto,                                                                              \
       "--- Adeudos correspondientes a la fecha de cobro seleccionada en la lista superior (haga doble click "  \
       "sobre la fila seleccionada para ver el detalle)",                                                     \
       QRect(5, 76, 475, 10)},                                                                                \
      {A::kListaAdeudos, TipoControl::Lista, "", QRect(5, 87, 475, 57), adeudos}, {                          \
    A::kListaTotalAcreedor, TipoControl::Lista, "", QRect(5, 168, 475, 35), total                             \
  }
constexpr ControlPlantilla kPaginaPres[] = {
    QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de cobro ", kBloquesPres, kAdeudosPres, kTotalAcreedorPres)};
constexpr ControlPlantilla kPaginaDevo[] = {
    QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de devolución ", kBloquesDevo, kAdeudosDevo, kTotalAcreedorRespuestas)};
constexpr ControlPlantilla kPaginaRech[] = {
    QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de cobro ", kBloquesRech, kAdeudosRech, kTotalAcreedorRespuestas)};
constexpr ControlPlantilla kPaginaRetr[] = {
    QZ_PAGINA_ADEUDOS(" Acreedor - Fechas de cobro ", kBloquesRetr, kAdeudosRech, kTotalAcreedorRespuestas)};
#undef QZ_PAGINA_ADEUDOS
const DisenoControles kPaginasPres[] = {kPaginaPres};
const DisenoControles kPaginasDevo[] = {kPaginaDevo};
const DisenoControles kPaginasRech[] = {kPaginaRech};
const DisenoControles kPaginasRetr[] = {kPaginaRetr};

// ---------------------------------------------------------------------------
// SEPA 19: the debit detail

#define QZ_DETALLE_ADEUDO                                                                                     \
  {"Tipo", 50, I}, {"Categoría", 50, I}, {"Importe (€)", 140, D}, {"Fecha firma Mdto.", 100, I},             \
      {"Entidad deudor", 100, I}, {"Nombre deudor", 170, I}, {"Dirección deudor", 170, I}, {"País", 40, I},  \
      {"Id. deudor", 100, I}, {"Id. deudor Emi", 100, I}, {"Cuenta deudor", 150, I}, {"Propósito", 50, I},    \
      {"Concepto", 150, I}
constexpr Columna kDetalleAdeudoPres[] = {QZ_DETALLE_ADEUDO};
constexpr Columna kDetalleAdeudoDevo[] = {QZ_DETALLE_ADEUDO, {"Motivo", 50, I}, {"F. Cobro Orig.", 100, I}};
constexpr Columna kDetalleAdeudoRech[] = {QZ_DETALLE_ADEUDO, {"Motivo", 150, I}};
#undef QZ_DETALLE_ADEUDO
constexpr Columna kDetalleUltimos[] = {
    {"Nombre Últ. acreedor", 200, I}, {"Id. Últ. Acr.", 150, I}, {"Id. Últ. Acr. Emi.", 150, I},
    {"Nombre Tit. Dom.", 200, I},     {"Id. Tit. Dom.", 150, I}, {"Id. Tit. Dom. Emi.", 150, I},
};
constexpr Columna kDetalleOriginal[] = {
    {"Ref. Única Mdto. Original", 200, I}, {"Nombre Acr. original", 200, I}, {"Id. Acr. original", 150, I},
    {"Cuenta adeudo original", 150, I},    {"Entidad deudor original", 170, I},
};

constexpr ControlPlantilla kDetalleAdeudoListasPres[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(9, 9, 496, 35), kDetalleAdeudoPres},
    {A::kDetalleUltimos, TipoControl::Lista, "", QRect(9, 54, 496, 35), kDetalleUltimos},
    {A::kDetalleOriginal, TipoControl::Lista, "", QRect(10, 99, 496, 35), kDetalleOriginal},
};
constexpr ControlPlantilla kDetalleAdeudoListasDevo[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 10, 500, 41), kDetalleAdeudoDevo}};
constexpr ControlPlantilla kDetalleAdeudoListasRech[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 5, 505, 35), kDetalleAdeudoRech}};
constexpr ControlPlantilla kDetalleAdeudoListasRetr[] = {
    {A::kDetalleAdeudo, TipoControl::Lista, "", QRect(5, 5, 495, 35), kDetalleAdeudoRech}};

const PlantillaDetalle kDetallesPres[] = {{"CDlgAdeud", 511, 157, kDetalleAdeudoListasPres, kNotaDosBlancos,
                                           QRect(326, 137, 180, 15), false, "Detalle de Adeudo: ", true}};
const PlantillaDetalle kDetallesDevo[] = {{"CDlgAdeud", 509, 72, kDetalleAdeudoListasDevo, kNotaUnBlanco,
                                           QRect(310, 55, 190, 15), false, "Detalle de Adeuo: ", true}};
const PlantillaDetalle kDetallesRech[] = {{"CDlgAdeud", 514, 62, kDetalleAdeudoListasRech, kNotaUnBlanco,
                                           QRect(340, 45, 170, 15), true, "Detalle de Adeuo: ", true}};
const PlantillaDetalle kDetallesRetr[] = {{"CDlgAdeud", 503, 67, kDetalleAdeudoListasRetr, kNotaDosBlancos,
                                           QRect(325, 45, 175, 15), false, "Detalle de Adeuo: ", true}};

qz::lectores::Vista DetalleAdeudo(qz::lectores::CLectorRegistros& lector, const std::string& /*ruta*/, int /*i*/,
                                  int k, int b, int n) {
  return static_cast<A&>(lector).MuestraDetalleAdeudo(k, b, n);
}

// Presentations: a block's debits on a worker. The fill holds all it needs.
RellenoAdeudos PreparaAdeudosPresentacion(qz::lectores::CLectorRegistros& lector, int k, int b) {
  auto relleno = std::make_shared<A::RellenoAdeudos>(static_cast<A&>(lector).PreparaAdeudos(k, b));
  return [relleno](std::stop_token parada) { return relleno->Llena(std::move(parada)); };
}

// Rejections, returns and reversals: at once.
void MuestraAdeudosRespuesta(qz::lectores::CLectorRegistros& lector, int k, int b) {
  static_cast<A&>(lector).MuestraAdeudo(k, b);
}

// ---------------------------------------------------------------------------

// The tab control of a SEPA 19 page (its template and the tabs).
constexpr int kPestanasAdeudos = 225;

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
     .cabecera = kPresentadorPres,
     .totales = kTotalesPres,
     .fisico = kFisicoPres,
     .paginas = kPaginasPres,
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
     .cabecera = kPresentadorRespuestas,
     .totales = kTotalesDevo,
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
     .cabecera = kPresentadorRespuestas,
     .totales = kTotalesRech,
     .fisico = kFisico,
     .paginas = kPaginasRech,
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
     .cabecera = kPresentadorRespuestas,
     .totales = kTotalesRetr,
     .fisico = kFisico,
     .paginas = kPaginasRetr,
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
     .cabecera = kOrdenanteNominas,
     .totales = kTotalesNominas,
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
     .cabecera = kOrdenanteTransferencias,
     .totales = kTotalesTransferencias,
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

const PlantillaVisorSepa* BuscaPlantillaSepa(std::string_view programa) {
  for (const PlantillaVisorSepa& p : kPlantillas)
    if (programa == p.programa) return &p;
  return nullptr;
}

const DisenoControles& DisenoPagina(const PlantillaVisorSepa& p, int k) {
  return p.paginas[std::min(static_cast<std::size_t>(std::max(k, 0)), p.paginas.size() - 1)];
}

const PlantillaDetalle* DetallePagina(const PlantillaVisorSepa& p, int k) {
  if (p.detalles.empty() || p.detalle == nullptr) return nullptr;
  return &p.detalles[std::min(static_cast<std::size_t>(std::max(k, 0)), p.detalles.size() - 1)];
}

}  // namespace qz::visores
