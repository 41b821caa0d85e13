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

constexpr char kNota[] = "Los datos que se muestran en rojo  son incorrectos.";
constexpr char kNotaSinPunto[] = "Los datos que se muestran en rojo  son incorrectos";
constexpr char kFecha[] = "Fecha de compilación: %s / %s / %s";

// ---------------------------------------------------------------------------
// VisorEuroBbva

constexpr Columna kEuroPresentador[] = {{"NIF", 80, I},          {"Sufijo", 50, I}, {"Fecha Envío", 80, I},
                                        {"Código Banco", 90, C}, {"Nombre", 250, I}, {"Referencia del fichero", 150, I}};
constexpr Columna kEuroTotales[] = {
    {"Nº de Registros", 330, C}, {"Suma de importes + (€)", 330, C}, {"Suma de importes - (€)", 330, C}};
constexpr Columna kEuroOrdenante[] = {
    {"Fecha Envío", 80, I}, {"Fecha Remesa", 95, I}, {"IBAN", 180, I},      {"Ref. Ordenante", 100, I},
    {"Ref. Remesa", 100, I}, {"Nombre", 250, I},      {"Domicilio", 200, I}, {"CP", 50, I},
    {"Población", 80, I},   {"Provincia", 80, I},    {"País", 80, I},       {"Cód. País", 50, I},
    {" ", 10, C},           {"Nº Registros", 100, I}, {"Suma de importes + (€)", 150, I}, {"Suma de importes - (€)", 150, I}};
constexpr Columna kEuroBeneficiarios[] = {
    {"NIF", 80, I},           {"Sufijo", 50, I},         {"Nombre", 250, I},          {"Clasif.", 30, D},
    {"Domicilio fiscal", 200, I}, {"CP", 50, I},         {"Poblacion", 80, I},        {"Provincia", 80, I},
    {"Pais", 80, I},          {"Cd.", 50, I},            {"Domicilio Postal", 200, I}, {"CP", 50, I},
    {"Población", 80, D},     {"Provincia", 80, I},      {"País", 80, I},             {"Cód. País", 50, I},
    {"Teléfono", 80, I},      {"FAX", 80, I},            {"Email", 100, I},           {"IBAN", 180, I},
    {"BIC", 80, D},           {"Nombre Banco", 150, I},  {"Domicilio Banco", 200, I}, {"CP Banco", 50, I},
    {"Población Banco", 80, I}, {"Provincia Banco", 80, I}, {"País Banco", 80, I},    {"Cód. Banco", 50, I}};
constexpr Columna kEuroPagos[] = {
    {"Referencia", 80, I},       {"Nº Factura", 80, I},      {"Fecha Fra.", 80, I},       {"Fecha Vencimiento Fra.", 100, I},
    {"Importe", 150, D},         {"Divisa", 50, I},          {"Cód. Estadístico", 100, I}, {"NIF Importador", 100, I},
    {"País Importador", 80, I},  {"Cód. País Importador", 100, I}, {"Cód. Ref. Proveed.", 100, I}, {"Descripción", 200, I}};

using Euro = CRegistrosVisorEuroBbva;

// A page of the tab control: the ordering party, its beneficiaries and the
// payments of the one selected, in dialog units of the page.
constexpr ControlPlantilla kPaginaEuro[] = {
    {1053, TipoControl::Marco, " Beneficiarios ", QRect(2, 39, 572, 82)},
    {1046, TipoControl::Marco, " Pagos ", QRect(2, 122, 572, 64)},
    {Euro::kListaOrdenante, TipoControl::Lista, "", QRect(2, 2, 572, 35), kEuroOrdenante},
    {1047, TipoControl::Texto,
     "Seleccione los beneficiarios de esta lista para visualizar sus pagos correspondientes en la lista inferior",
     QRect(8, 49, 500, 9)},
    {Euro::kListaBeneficiarios, TipoControl::Lista, "", QRect(7, 59, 562, 58), kEuroBeneficiarios},
    {Euro::kListaPagos, TipoControl::Lista, "", QRect(7, 132, 562, 50), kEuroPagos},
};

Lista PagosEuro(const CLectorRegistros& lector, int k, int fila, std::stop_token parada) {
  return static_cast<const Euro&>(lector).MuestraPagosBeneficiario(k, fila, std::move(parada));
}
std::string MarcoPagosEuro(const CLectorRegistros& lector, int k, int fila) {
  return static_cast<const Euro&>(lector).MarcoPagos(k, fila);
}

constexpr PaginasOrdenantes kPaginasEuro{kPaginaEuro,        Euro::kListaBeneficiarios, Euro::kListaPagos, 1046,
                                         PagosEuro,          MarcoPagosEuro};

constexpr ListaAeb kListasEuro[] = {
    {Euro::kListaPresentador, LugarLista::Arriba, " Presentador ", kEuroPresentador},
    {Euro::kListaTotales, LugarLista::Abajo, " Total general fichero lógico ", kEuroTotales},
};

// ---------------------------------------------------------------------------
// VisorPagosDomiciliados

constexpr Columna kAeb68Cabecera[] = {
    {"Cód. Ordenante - Sufijo", 140, C}, {"Fecha Envío", 80, C}, {"IBAN", 200, C}};
constexpr Columna kAeb68Beneficiarios[] = {
    {"Ref. Beneficiario", 100, I}, {"Nombre", 220, I},  {"Provincia", 80, I}, {"País", 80, I},
    {"Nº Pago", 70, I},            {"Fecha Pago", 80, I}, {"Importe", 100, D}, {"Indct.", 40, C},
    {"Cd. ISO", 50, I},            {"Cd. Est.", 80, I}};
constexpr Columna kAeb68Totales[] = {{"Nº Fichero Lógico", 150, D},
                                     {"Total neto remesa (€)", 150, D},
                                     {"Nº Registros", 150, D},
                                     {"Total neto fichero físico (€)", 200, D}};
constexpr Columna kAeb68DetalleDatos[] = {{"Nombre", 230, I}, {"Domicilio", 230, I}, {"CP", 50, I},
                                          {"Plaza", 120, I},  {"CP", 80, I},         {"Provincia", 100, I},
                                          {"País", 80, I}};
constexpr Columna kAeb68DetallePago[] = {{"Nº Pago", 70, I},  {"Fecha Pago", 80, I},       {"Importe", 150, D},
                                         {"Indicativo Presentación", 150, C}, {"Cód. ISO", 80, I},
                                         {"Cód. Estadístico", 100, I}};
constexpr Columna kAeb68DetalleReferencias[] = {
    {"Nº Pago", 70, I}, {"Ref. Fra. Pago", 120, I}, {"Fecha Emisión", 100, I}, {"Importe", 150, D}, {"Concepto", 300, I}};

using Aeb68 = CRegistrosVisorPagosDomiciliados;

constexpr ControlPlantilla kDetalleBeneficiario[] = {
    {-1, TipoControl::Marco, " Pagos ", QRect(5, 45, 529, 166)},
    {Aeb68::kDetalleDatos, TipoControl::Lista, "", QRect(5, 5, 529, 35), kAeb68DetalleDatos},
    {Aeb68::kDetallePago, TipoControl::Lista, "", QRect(10, 56, 519, 35), kAeb68DetallePago},
    {Aeb68::kDetalleReferencias, TipoControl::Lista, "", QRect(10, 96, 519, 110), kAeb68DetalleReferencias},
};
constexpr PlantillaDetalle kPlantillaBeneficiario{"CDlgBeneficiario",
                                                  539,
                                                  234,
                                                  kDetalleBeneficiario,
                                                  "Los datos que se muestran en rojo son incorrectos.",
                                                  QRect(300, 216, 234, 10),
                                                  false,
                                                  "Registros del beneficiario: ",
                                                  true,
                                                  1050};

qz::lectores::Vista DetalleBeneficiario(CLectorRegistros& lector, const std::string& ruta, int i, int fila) {
  return static_cast<Aeb68&>(lector).MuestraRegistrosBeneficiario(ruta, i, fila);
}

constexpr ListaAeb kListasAeb68[] = {
    {Aeb68::kListaCabecera, LugarLista::Arriba, " Cabecera de ordenante ", kAeb68Cabecera},
    {Aeb68::kListaBeneficiarios, LugarLista::Centro, " Registros de beneficiario  ", kAeb68Beneficiarios},
    {Aeb68::kListaTotales, LugarLista::Abajo, " Totales  ", kAeb68Totales},
};

// ---------------------------------------------------------------------------
// VisorBanesto

constexpr Columna kBanestoCabecera[] = {
    {"Cód. Ordenante", 150, I}, {"Nombre", 150, I},       {"Empresa", 100, C},    {"Moneda", 80, C},
    {"Tipo Remesa", 80, I},     {"Ref. Remesa", 100, I},  {"Fecha Emisión", 100, I}, {"A la orden", 100, I},
    {"Cruzado", 100, I},        {"Timbre", 100, I},       {"Correo", 100, I},     {"Firmar", 100, I}};
constexpr Columna kBanestoProveedores[] = {
    {"Cód. Proveedor", 100, C}, {"NIF", 80, C},           {"Nombre", 150, I},   {"Domicilio", 100, I},
    {"Plaza", 100, I},          {"CP", 60, C},            {"Provincia", 80, I}, {"País Domicilio", 60, C},
    {"País Residencia", 60, C}, {"Teléfono", 80, I},      {"FAX", 80, I},       {"Email", 80, I},
    {"Tipo", 60, I}};
constexpr Columna kBanestoFacturas[] = {
    {"Cód. Proveedor", 100, I},   {"Orden de Pago", 100, I},   {"Nº Factura", 100, I},     {"Importe", 100, D},
    {"Moneda", 60, C},            {"Cd. Estadístico", 100, C}, {"Ref. Factura", 150, C},   {"Importe Neto", 100, D},
    {"Fecha Emisión", 100, D},    {"Fecha Vencimiento", 100, C}, {"Instrucción Pago", 80, C}, {"Concepto", 60, C},
    {"Cuenta Abono", 100, C},     {"IBAN", 100, C},            {"Swift", 60, C},           {"País", 60, C},
    {"Banco Beneficiario", 60, C}, {"Localidad", 60, C},       {"Domicilio", 60, C},       {"CP", 60, C}};
constexpr Columna kBanestoTotales[] = {
    {"Importe total", 273, C}, {"Número de facturas", 273, C}, {"Número de registros", 273, C}};

constexpr ListaAeb kListasBanesto[] = {
    {CRegistrosVisorBanesto::kListaCabecera, LugarLista::Arriba, " Cabecera ", kBanestoCabecera},
    {CRegistrosVisorBanesto::kListaProveedores, LugarLista::Centro, " Proveedores ", kBanestoProveedores},
    {CRegistrosVisorBanesto::kListaFacturas, LugarLista::Centro, " Facturas ", kBanestoFacturas},
    {CRegistrosVisorBanesto::kListaTotales, LugarLista::Abajo, " Totales fichero ", kBanestoTotales},
};

// ---------------------------------------------------------------------------
// VisorConsignaciones

constexpr Columna kConsignacionesOrdenante[] = {
    {"Documento", 100, I}, {"Fecha Envío", 80, I}, {"Fecha Emisión", 100, I}, {"CCC", 165, C},
    {"Nombre", 200, I},    {"Domicilio", 150, I},  {"Plaza", 100, I},         {"Provincia", 100, I}};
constexpr Columna kConsignacionesIngresos[] = {
    {"Cód. Organo Judicial", 120, C},   {"Importe       ", 100, D}, {"Moneda", 60, C},
    {"Código Expediente", 130, C},      {"Nombre Órgano Judicial", 150, I}, {"Concepto", 230, I},
    {"Nombre Titular Expediente", 200, I}};
constexpr Columna kConsignacionesTotales[] = {
    {"Suma de importes", 150, C}, {"Nº de ingresos", 130, C}, {"Nº de registros", 130, C}};

constexpr Columna kConsignacionesFisico[] = {{"Nº Ficheros Lógicos", 180, C}, {"Importe total", 180, C}};

constexpr ListaAeb kListasConsignaciones[] = {
    {CRegistrosVisorConsignaciones::kListaOrdenante, LugarLista::Arriba, " Ordenante ", kConsignacionesOrdenante},
    {CRegistrosVisorConsignaciones::kListaIngresos, LugarLista::Centro, " Ingresos  ", kConsignacionesIngresos},
    {CRegistrosVisorConsignaciones::kListaTotales, LugarLista::Abajo, " Total general del fichero lógico  ",
     kConsignacionesTotales},
    // The dialog's own: the physical file.
    {1044, LugarLista::AbajoDerecha, " Total general del fichero físico  ", kConsignacionesFisico},
};

// ---------------------------------------------------------------------------
// VisorBankia

constexpr Columna kBankiaCabecera[] = {{"Id. Cliente", 150, I},
                                       {"Id. Lote", 150, I},
                                       {"Fecha Generación", 120, C},
                                       {"Modo", 80, C},
                                       {"Nombre", 400, I}};
constexpr Columna kBankiaProveedores[] = {
    {"Id. Proveedor", 150, I}, {"País", 40, C},       {"NIF/CIF", 100, I},  {"Nombre", 150, I}, {"Domicilio", 150, C},
    {"Provincia", 100, I},     {"Población", 100, I}, {"CP", 50, C},        {"Teléfono", 100, I}, {"FAX", 100, I}};
constexpr Columna kBankiaPagos[] = {
    {"Id. Proveedor", 150, I},    {"Id. Pago", 150, I},       {"Movimiento", 80, C},        {"Ref. Pago", 150, I},
    {"F. Emisión", 100, C},       {"Documento referenciado", 50, C}, {"F. Pago", 100, C},   {"Importe", 100, D},
    {"Divisa", 60, C},            {"Medio Pago", 80, C},      {"Tipo Beneficiario", 60, C}, {"Id. Beneficiario", 60, C},
    {"Cuenta de pago", 60, C}};
constexpr Columna kBankiaTotales[] = {{"Número de registros del fichero ", 273, C}, {"Importe total (€)", 273, C}};

constexpr ListaAeb kListasBankia[] = {
    {CRegistrosVisorBankia::kListaCabecera, LugarLista::Arriba, " Cabecera ", kBankiaCabecera},
    {CRegistrosVisorBankia::kListaProveedores, LugarLista::Centro, " Proveedores ", kBankiaProveedores},
    {CRegistrosVisorBankia::kListaPagos, LugarLista::Centro, " Pagos", kBankiaPagos},
    {CRegistrosVisorBankia::kListaTotales, LugarLista::Abajo, " Totales fichero ", kBankiaTotales},
};

// ---------------------------------------------------------------------------
// VisorSabadell

constexpr Columna kSabadellCabecera[] = {
    {"Nombre Ordenante", 200, I}, {"Fecha Proceso", 100, I}, {"NIF Ordenante", 100, I}, {"Tipo", 50, I},
    {"Envío", 50, I},             {"Cuenta Cargo", 170, I},  {"Contrato", 100, I},      {"Cód. Fichero", 80, I},
    {"Moneda", 60, C}};
constexpr Columna kSabadellPagos[] = {
    {"Cód. Proveedor", 100, I},  {"Tipo Doc.", 40, I},          {"Documento Id.", 100, I},   {"Forma Pago", 40, I},
    {"Cuenta/IBAN Abono", 170, I}, {"Núm. factura", 100, I},    {"Importe", 120, D},         {"Fecha Emisión", 80, I},
    {"Fecha Vcmto.", 80, I},     {"Ref. Factura", 100, I},      {"Barrado", 40, I},          {"F. Emisión Pagaré", 80, I},
    {"F. Vcmto. Pagaré", 80, I}, {"Tipo Pagaré", 40, I},        {"F. Vcmto. Prórroga", 80, I}, {"Nombre Proveedor", 120, I},
    {"Idioma", 50, I},           {"Domicilio Proveedor", 100, I}, {"Plaza Proveedor", 80, I}, {"CP", 70, I},
    {"Teléfono", 80, I},         {"FAX", 80, I},                {"Email", 80, I},            {"Envío", 50, I},
    {"Pais Domicilio", 50, I},   {"País Destino", 80, I},       {"Swift", 100, I},           {"IBAN Internacional", 70, I},
    {"Divisa", 50, I},           {"Gastos", 50, I}};
constexpr Columna kSabadellTotales[] = {{"Nº Total Órdenes", 150, D}, {"Importe Total (€)", 150, D}};

constexpr ListaAeb kListasSabadell[] = {
    {CRegistrosVisorSabadell::kListaCabecera, LugarLista::Arriba, " Cabecera ", kSabadellCabecera},
    {CRegistrosVisorSabadell::kListaPagos, LugarLista::Centro, " Detalle de Pagos ", kSabadellPagos},
    {CRegistrosVisorSabadell::kListaTotales, LugarLista::Abajo, " Total de la remesa ", kSabadellTotales},
};

// ---------------------------------------------------------------------------
// VisorImportBbva

constexpr Columna kImportCabecera[] = {{"Código del Cliente", 120, C},
                                       {"NIF del Cliente", 100, C},
                                       {"Fecha Remesa", 100, C},
                                       {"Importe de la Remesa", 200, C},
                                       {"Divisa", 80, C}};
constexpr Columna kImportFacturas[] = {
    {"Id. Fiscal", 90, C},       {"Nombre", 150, I},         {"Domicilio", 100, I},   {"CP", 50, C},
    {"Plaza", 100, I},           {"País", 80, C},            {"Teléfono", 80, I},     {"FAX", 80, I},
    {"Nombre Banco", 80, I},     {"Dirección Banco", 80, I}, {"Plaza Banco", 80, I},  {"País Banco", 60, I},
    {"Oficina", 80, I},          {"IBAN", 100, C},           {"Num, Fra/Nota Abono", 100, I}, {"Fecha", 80, C},
    {"Importe", 80, D},          {"Fecha Pago", 80, I},      {"Descripción", 100, I}, {"BIC/SWIFT", 80, I},
    {"Clasificación", 80, I},    {"Partida Estadística", 80, I}};

constexpr ListaAeb kListasImportBbva[] = {
    {CRegistrosVisorImportBbva::kListaCabecera, LugarLista::Arriba, " Cabecera ", kImportCabecera},
    {CRegistrosVisorImportBbva::kListaFacturas, LugarLista::Centro, " Facturas de Proveedores  ", kImportFacturas},
};

// ---------------------------------------------------------------------------
// VisorSantander

constexpr Columna kSantanderCabecera[] = {
    {"Operación", 80, I}, {"Cód. Cliente", 80, I}, {"Operación", 70, I},   {"Id. Cliente", 120, I}, {"Suf.", 40, I},
    {"Nombre Cliente", 250, I}, {"F. Remesa", 80, I}, {"Ref. Remesa", 100, I}, {"Moneda", 60, C}};
constexpr Columna kSantanderPagos[] = {
    {"Cód. Proveedor", 100, I}, {"Id. Proveedor", 100, I}, {"Primer apellido", 120, I}, {"Nombre", 120, I},
    {"País Res.", 30, I},       {"Población", 80, I},      {"Provincia", 80, I},        {"SWIFT", 70, I},
    {"IBAN", 70, I},            {"Tipo Doc.", 30, I},      {"Importe (€)", 100, D},     {"F. Emisión", 80, I},
    {"F. Vencimiento", 80, I}};
constexpr Columna kSantanderTotales[] = {{"Nº Registros", 150, D}, {"Total neto remesa (€)", 150, D}};
constexpr Columna kSantanderDetalleProveedor[] = {
    {"Cód. Proveedor", 110, I},  {"Tipo Id. Prov.", 60, I},    {"Id. Proveedor", 110, I}, {"Tipo Psna.", 60, I},
    {"Primer apellido", 200, I}, {"Segundo apellido", 150, I}, {"Nombre", 150, I},        {"País Res.", 60, I}};
constexpr Columna kSantanderDetalleDomicilio[] = {
    {"Tipo Vía", 30, I}, {"Domicilio", 200, I}, {"Nº", 30, I},       {"Ampliación Domicilio", 150, I},
    {"Población", 100, I}, {"C. P.", 60, I},    {"Provincia", 80, I}, {"País", 40, I},
    {"Teléfono", 60, I}, {"FAX", 60, I},        {"Email", 100, I}};
constexpr Columna kSantanderDetallePago[] = {
    {"Forma pago", 60, I}, {"Datos bancarios", 150, I}, {"SWIFT", 60, I},         {"IBAN", 150, I},
    {"Moneda", 60, I},     {"Tipo Doc.", 60, I},        {"Nº Documento", 150, I}, {"Importe", 200, D}};
constexpr Columna kSantanderDetalleFechas[] = {
    {"F.Emisión", 100, I},  {"F.Vencimiento", 100, I}, {"Referencia 1", 100, I}, {"Referencia 2", 100, I},
    {"Tipo Campo", 100, I}, {"Cód. Campo", 100, I},    {"Segmentación", 100, I}, {"Idioma", 100, I}};

using Santander = CRegistrosVisorSantander;

// Four lists one under the other.
constexpr ControlPlantilla kDetallePago[] = {
    {Santander::kDetalleProveedor, TipoControl::Lista, "", QRect(5, 5, 529, 48), kSantanderDetalleProveedor},
    {Santander::kDetalleDomicilio, TipoControl::Lista, "", QRect(5, 57, 529, 48), kSantanderDetalleDomicilio},
    {Santander::kDetallePago, TipoControl::Lista, "", QRect(5, 109, 529, 48), kSantanderDetallePago},
    {Santander::kDetalleFechas, TipoControl::Lista, "", QRect(5, 161, 529, 48), kSantanderDetalleFechas},
};
constexpr PlantillaDetalle kPlantillaPago{"CDlgPago",
                                          539,
                                          234,
                                          kDetallePago,
                                          "Los datos que se muestran en rojo son incorrectos.",
                                          QRect(300, 216, 234, 10),
                                          false,
                                          "Detalle del pago: ",
                                          true,
                                          1050};

qz::lectores::Vista DetallePago(CLectorRegistros& lector, const std::string& ruta, int i, int fila) {
  return static_cast<Santander&>(lector).MuestraDetallePago(ruta, i, fila);
}

constexpr ListaAeb kListasSantander[] = {
    {Santander::kListaCabecera, LugarLista::Arriba, " Cabecera ", kSantanderCabecera},
    {Santander::kListaPagos, LugarLista::Centro, " Detalle de Pagos ", kSantanderPagos},
    {Santander::kListaTotales, LugarLista::Abajo, " Total de la remesa ", kSantanderTotales},
};

// ---------------------------------------------------------------------------
// VisorCaixaBank. The beneficiaries show the "020" free text too, in its
// own column, where the reader puts it (as VisorBnpParibas' ordering party
// shows its "008" text).

constexpr Columna kCaixaBankOrdenante[] = {
    {"NIF", 80, C},     {"F. Creacción", 100, C}, {"Entidad", 54, C}, {"Oficina", 50, C},   {"Nº Contrato", 90, C},
    {"Detalle", 55, C}, {"Moneda", 60, C},        {"Nombre", 240, I}, {"Domicilio", 150, I}, {"Plaza", 100, I}};
constexpr Columna kCaixaBankBeneficiarios[] = {
    {"NIF", 80, C},              {"Importe", 100, D},          {"Entidad", 54, C},         {"Oficina", 50, C},
    {"Cuenta abono", 90, C},     {"Gastos", 50, C},            {"Concepto", 50, C},        {"DC", 30, C},
    {"Ind.No Rsdte.", 80, C},    {"Ind. Conf.", 60, C},        {"Moneda", 50, I},          {"Cuenta pago", 100, I},
    {"Concepto", 50, I},         {"Clave", 50, I},             {"Cd. ISO", 50, I},         {"BIC", 50, I},
    {"Ref. Interna", 80, I},     {"Fecha Vencimiento", 80, C}, {"Nombre", 150, I},         {"Domicilio", 150, I},
    {"CP", 50, I},               {"Plaza", 80, I},             {"Cd. Interno", 80, I},     {"NIF Fra. Endosada", 80, I},
    {"Clasificación", 50, I},    {"ISO", 30, I},               {"País Destino", 50, I},    {"Forma Pago", 50, I},
    {"F. Factura", 80, I},       {"Nº Fra.", 80, I},           {"F. Vncmto. Fra.", 80, I}, {"Ref. Fra.", 80, I},
    {"Orden Pago", 80, I},       {"Teléfono", 80, I},          {"FAX", 80, I},             {"@", 80, I},
    {"Texto libre", 150, I},     {"Clase Pago", 50, I},       {"CIN", 50, I},               {"ISO", 50, I},             {"NIF Beneficiario", 80, I},
    {"Nº Op. Financiera", 80, I}, {"ISIN", 50, I}};
// Also VisorNorma341's and VisorBankinter's totals.
constexpr Columna kTotalesFacturas[] = {
    {"Importe total (€)", 273, C}, {"Número de facturas", 273, C}, {"Número de registros del fichero ", 273, C}};

constexpr ListaAeb kListasCaixaBank[] = {
    {CRegistrosVisorCaixaBank::kListaOrdenante, LugarLista::Arriba, " Ordenante ", kCaixaBankOrdenante},
    {CRegistrosVisorCaixaBank::kListaBeneficiarios, LugarLista::Centro, " Beneficiarios / Proveedores ",
     kCaixaBankBeneficiarios},
    {CRegistrosVisorCaixaBank::kListaTotales, LugarLista::Abajo, " Totales fichero ", kTotalesFacturas},
};

// ---------------------------------------------------------------------------
// VisorBnpParibas

constexpr Columna kBnpOrdenante[] = {
    {"Id. Ordenante", 100, I}, {"Div.", 40, I},    {"F. Envío", 65, I},   {"F. Emisión", 70, I}, {"CCC", 150, I},
    {"Detalle", 40, I},        {"Nombre", 150, I}, {"Domicilio", 100, I}, {"Plaza", 80, I},      {"Id. Remesa", 80, I},
    {"Otros datos", 150, I}};
constexpr Columna kBnpBeneficiarios[] = {
    {"Referencia", 90, I},   {"IBAN", 100, I},        {"Cpto.", 40, I},    {"F. Vencimiento", 70, I},
    {"Importe (€)", 80, D},  {"Clv.", 40, I},         {"Cd. ISO", 40, I},  {"BIC Destino", 100, I},
    {"Tipo Doc.", 40, I},    {"Nombre", 150, I},      {"Domicilio", 100, I}, {"Id. Pago", 70, I},
    {"C.P. y Plaza", 80, I}, {"País", 40, I},         {"Nº Fractura", 100, I}, {"Teléfono / FAX", 100, I},
    {"Email", 100, I}};
constexpr Columna kBnpTotales[] = {
    {"Suma de Importes ", 200, C}, {"Número de Beneficiarios", 200, C}, {"Número total de Registros", 200, C}};

constexpr ListaAeb kListasBnp[] = {
    {CRegistrosVisorBnpParibas::kListaOrdenante, LugarLista::Arriba, " Ordenante ", kBnpOrdenante},
    {CRegistrosVisorBnpParibas::kListaBeneficiarios, LugarLista::Centro, " Beneficiarios ", kBnpBeneficiarios},
    {CRegistrosVisorBnpParibas::kListaTotales, LugarLista::Abajo, "Total General ", kBnpTotales},
};

// ---------------------------------------------------------------------------
// VisorUnico

constexpr Columna kUnicoCabecera[] = {
    {"Nombre", 150, I},   {"NIF", 90, C},  {"Fecha Proceso", 100, C}, {"Fecha Remesa", 100, C},
    {"Contrato", 100, I}, {"IBAN", 100, I}, {"Divisa", 50, C},        {"Tipo", 80, I},
    {"Referencia", 150, I}, {"Domicilio", 150, I}, {"Población", 100, I}, {"CP", 80, I}};
constexpr Columna kUnicoProveedores[] = {
    {"Nombre", 150, I}, {"Identificación", 80, C}, {"Domicilio", 150, I},        {"Población", 150, I},
    {"CP", 80, C},      {"País", 40, C},           {"Email", 100, I},            {"Email Secundario", 100, I},
    {"Teléfono", 100, I}, {"FAX", 100, I}};
constexpr Columna kUnicoPagos[] = {
    {"F. Pago", 55, C},     {"IBAN", 120, I},         {"BIC", 90, C},          {"Cuenta Internacional", 120, I},
    {"País Banco", 40, C},  {"Código ABA", 80, C},    {"Tipo", 40, C},         {"Por cuenta de", 10, I},
    {"Num. Fra.", 100, I},  {"Importe            ", 120, D}, {"F. Emisión", 80, C}, {"F. Vcmto.", 80, C},
    {"F. Prórroga", 80, C}, {"Referencia Pago", 120, I}};
constexpr Columna kUnicoTotales[] = {{"Número de órdenes ", 273, C}, {"Importe total (€)", 273, C}};

constexpr ListaAeb kListasUnico[] = {
    {CRegistrosVisorUnico::kListaCabecera, LugarLista::Arriba, " Cabecera ", kUnicoCabecera},
    {CRegistrosVisorUnico::kListaProveedores, LugarLista::Centro, " Proveedores ", kUnicoProveedores},
    {CRegistrosVisorUnico::kListaPagos, LugarLista::Centro, " Pagos", kUnicoPagos},
    {CRegistrosVisorUnico::kListaTotales, LugarLista::Abajo, " Totales fichero ", kUnicoTotales},
};

void PagosProveedorUnico(CLectorRegistros& lector, int fila) {
  static_cast<CRegistrosVisorUnico&>(lector).MuestraDetallePago(fila);
}

// ---------------------------------------------------------------------------
// VisorNorma341

constexpr Columna kNorma341Ordenante[] = {
    {"NIF/CIF/NIE - Suf.", 100, I}, {"F. Envío", 70, C},   {"F. Emisión", 75, C}, {"Cuenta", 170, C},
    {"D. Cargo", 64, C},            {"Nombre", 150, I},    {"Domicilio", 150, I}, {"Plaza", 100, I},
    {"Nombre ordenante final", 150, I}, {"Domicilio ordenante final", 150, I}};
constexpr Columna kNorma341Facturas[] = {
    {"Ref. Beneficiario", 80, I}, {"Importe", 100, D},      {"Cuenta", 100, I},      {"Clave Gastos", 50, C},
    {"Concepto", 50, C},          {"Abono directo", 50, C}, {"Nombre", 100, C},      {"Domicilio", 80, I},
    {"C.P. y Plaza", 80, I},      {"Provincia", 80, I},     {"Concepto", 80, I},     {"NIF", 80, I},
    {"Referencia para", 80, I},   {"Id", 80, I},            {"Fecha Fra.", 80, I},   {"Fecha Vcmto. Fra.", 80, I}};

constexpr ListaAeb kListasNorma341[] = {
    {CRegistrosVisorNorma341::kListaOrdenante, LugarLista::Arriba, " Ordenante ", kNorma341Ordenante},
    {CRegistrosVisorNorma341::kListaFacturas, LugarLista::Centro, " Beneficiarios / Proveedores ", kNorma341Facturas},
    {CRegistrosVisorNorma341::kListaTotales, LugarLista::Abajo, " Totales fichero ", kTotalesFacturas},
};

// ---------------------------------------------------------------------------
// VisorBankinter

constexpr Columna kBankinterOrdenante[] = {{"NIF/CIF", 80, I},  {"Fecha Envío", 100, C}, {"Fecha Emisión", 100, C},
                                           {"Entidad", 80, C},  {"Sucursal", 80, C},     {"DC", 50, C},
                                           {"Nº Contrato", 150, C}};
constexpr Columna kBankinterOrdenes[] = {
    {"NIF/CIF Proveedor", 80, I}, {"Importe", 100, D},  {"Entidad", 50, I},    {"Oficina", 50, I},
    {"DC", 50, C},                {"Cuenta abono", 80, I}, {"Nombre", 100, C}, {"Calle", 100, C},
    {"Teléfono", 80, C},          {"C.P.", 60, C},      {"Municipio", 80, I},  {"Provincia", 80, I},
    {"País", 40, I},              {"Nº FAX", 80, I},    {"Email", 80, I},      {"Fecha Vcmto. Fra.", 80, I},
    {"Nº Factura", 80, I}};

constexpr ListaAeb kListasBankinter[] = {
    {CRegistrosVisorBankinter::kListaOrdenante, LugarLista::Arriba, " Ordenante ", kBankinterOrdenante},
    {CRegistrosVisorBankinter::kListaOrdenes, LugarLista::Centro, " Órdenes de pago  ", kBankinterOrdenes},
    {CRegistrosVisorBankinter::kListaTotales, LugarLista::Abajo, " Totales fichero ", kTotalesFacturas},
};

// ---------------------------------------------------------------------------
// VisorEmbargos: the tables give the columns every phase starts with; the
// reader adds those of the file's phase.

constexpr Columna kEmbargosCabecera[] = {{"NRBE", 50, C}, {"Fase", 50, C}, {"Fecha", 150, I},  {"Fecha", 150, I},
                                         {"NIF", 78, I},  {"INE", 75, I},  {"Nombre", 300, I}, {"Versión", 100, I}};
constexpr Columna kEmbargosDeudores[] = {{"NIF", 78, I},       {"Nombre", 200, I}, {"Domicilio", 200, I},
                                         {"Municipio", 100, I}, {"CP", 50, I},     {"Id. Deuda", 100, I}};
constexpr Columna kEmbargosTotales[] = {{"Nº Registros", 150, C}};

using Aeb63 = CRegistrosVisorEmbargos;

constexpr ListaAeb kListasEmbargos[] = {
    {Aeb63::kListaCabecera, LugarLista::Arriba, " Cabecera de emisor ", kEmbargosCabecera, 1044},
    {Aeb63::kListaDeudores, LugarLista::Centro, " Detalle de la solicitud de información ", kEmbargosDeudores, 1045},
    {Aeb63::kListaTotales, LugarLista::Abajo, " Fin de fichero ", kEmbargosTotales, 1046},
};

long CuentaEmbargos(CLectorRegistros& lector, const std::string& ruta) {
  auto& embargos = static_cast<Aeb63&>(lector);
  embargos.BuscaRegistroFinal(ruta);
  return embargos.RegistrosHastaFinal();
}
std::string TextoEmbargos(const CLectorRegistros& lector, long leidos) {
  return static_cast<const Aeb63&>(lector).TextoProgreso(leidos);
}
constexpr ProgresoLectura kProgresoEmbargos{CuentaEmbargos, TextoEmbargos, Aeb63::kBuscandoRegistroFinal};

const char* MarcoDeudores(const CLectorRegistros& lector) { return static_cast<const Aeb63&>(lector).TituloDeudores(); }

// ---------------------------------------------------------------------------

constexpr char kAyudaDetalleAeb68[] =
    "Para ver el detalle de cada pago haga doble click en la fila o selecciónela y pulse este botón.";
constexpr char kAyudaDetalleSantander[] =
    "Para ver el detalle de cada pago, haga doble click en la fila o selecciónela y pulse este botón.";
constexpr char kPistaPagosProveedor[] =
    "Seleccione los proveedores de esta lista para ver sus pagos correspondientes en la lista inferior";
constexpr char kPistaResaltadoFacturas[] =
    "Seleccione los proveedores de esta lista para ver señaladas sus facturas correspondientes en la lista inferior.";
constexpr char kPistaResaltadoPagos[] =
    "Seleccione los proveedores de esta lista para ver señalados sus pagos correspondientes en la lista inferior";

// Every row but the list tables: a row with defaults, then what differs.
constexpr PlantillaVisorAeb Fila(const char* programa, const char* prefijo, std::span<const ListaAeb> listas,
                                 const char* version, const char* titulo, const char* entrada) {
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

constexpr PlantillaVisorAeb kPlantillas[] = {
    [] {
      PlantillaVisorAeb p = Fila("VisorEuroBbva", "EUROCONFIRMING BBVA ----- Fichero: ", kListasEuro,
                                 "VisorEuroBbva Versión %d.%d.%d", "Acerca de VisorEuroBbva",
                                 "&Acerca de VisorEuroBbva...");
      p.marcoPaginas = " Ordenantes ";
      p.paginas = &kPaginasEuro;
      p.cierreComoBoton2 = true;
      p.botonAcercaDe = "Aceptar";
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorPagosDomiciliados", "VisorPagosDomiciliados ---- Fichero: ", kListasAeb68,
                                 "VisorPagosDomiciliados Versión %d.%d.%d", "Acerca de VisorPagosDomiciliados",
                                 "&Acerca de VisorPagosDomiciliados...");
      p.nota = kNotaSinPunto;
      p.detalle = &kPlantillaBeneficiario;
      p.leeDetalle = DetalleBeneficiario;
      p.ayudaDetalle = kAyudaDetalleAeb68;
      p.sinSeleccion = "Por favor, seleccione un beneficiario de la lista.";
      p.totalFisico = TotalFisico::Totales;
      p.fechaAcercaDe = "Fecha de compilación: %s / %s. / %s";
      return p;
    }(),
    [] {
      PlantillaVisorAeb p = Fila("VisorBanesto", "Confirming Banesto ----- Fichero: ", kListasBanesto,
                                 "VisorBanesto Versión %d.%d.%d", "Acerca de VisorBanesto", "&Acerca de VisorBanesto...");
      p.pista = kPistaResaltadoFacturas;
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
      p.progreso = &kProgresoEmbargos;
      p.marcoCuerpo = MarcoDeudores;
      return p;
    }(),
};

}  // namespace

const PlantillaVisorAeb* BuscaPlantillaAeb(std::string_view programa) {
  for (const PlantillaVisorAeb& p : kPlantillas)
    if (programa == p.programa) return &p;
  return nullptr;
}

std::span<const PlantillaVisorAeb> PlantillasAeb() { return kPlantillas; }

std::vector<Columna> ColumnasDeLista(const Lista& lista, ColumnasUi tabla, std::vector<std::string>& titulos) {
  const std::size_t n = lista.Columnas().size();
  titulos.clear();
  for (std::size_t c = 0; c < n; ++c) titulos.push_back(lista.Titulo(static_cast<int>(c)));
  std::vector<Columna> columnas;
  for (std::size_t c = 0; c < n; ++c) {
    Columna col{titulos[c].c_str(), 0, I};
    if (c < tabla.size()) {
      col.ancho = tabla[c].ancho;
      col.alineacion = tabla[c].alineacion;
    } else {
      // About 7 pixels a character of the dialogs' font, plus the margins.
      int caracteres = 0;
      for (const qz::lectores::Campo& campo : lista.Columnas()[c].plantilla.Campos()) caracteres += campo.ancho;
      const int porTitulo = static_cast<int>(titulos[c].size()) * 7 + 16;
      col.ancho = std::clamp(std::max(porTitulo, caracteres * 7 + 10), 40, 320);
    }
    columnas.push_back(col);
  }
  return columnas;
}

}  // namespace qz::visores
