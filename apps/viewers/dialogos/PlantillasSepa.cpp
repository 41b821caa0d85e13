#include "apps/viewers/dialogos/PlantillasSepa.h"

#include <algorithm>

#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

namespace qz::visores {

namespace {

using qz::ui::Alineacion;
using qz::ui::Columna;
constexpr Alineacion I = Alineacion::Izquierda;
constexpr Alineacion C = Alineacion::Centro;
constexpr Alineacion D = Alineacion::Derecha;

constexpr char kNotaDosBlancos[] = "Los datos que se muestran en rojo  son incorrectos.";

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

const PlantillaVisorSepa kPlantillas[] = {
    {"VisorTransferenciasSepaNominas", false, 509, 231,
     "SEPA 34-14 TRANSFERENCIAS Y CHEQUES (RRHH) ---- Fichero: ", "Generar PDF", " Ordenante ", " Bloques ",
     " Total general del fichero lógico ", " Total general del fichero físico ", 1044, -1, kNotaDosBlancos,
     kOrdenanteNominas, kTotalesNominas, kFisico, kPaginasNominas, kDetallesNominas, &DetalleBeneficiario, nullptr,
     nullptr, "SEPA 34-14 RRHH Versión %d.%d.%d", "Acerca de SEPA 34-14 RRHH", "&Acerca de VisorTransferenciasSepaNominas..."},
    {"VisorTransferenciasSepa", false, 510, 72, "SEPA 34-14 TRANSFERENCIAS Y CHEQUES ---- Fichero: ", "Generar PDF",
     " Ordenante ", " Bloques ", " Total general del fichero lógico ", " Total general del fichero físico ", 1044, -1,
     kNotaDosBlancos, kOrdenanteTransferencias, kTotalesTransferencias, kFisico, kPaginasTransferencias, {}, nullptr, nullptr,
     nullptr, "SEPA 34-14 Versión %d.%d.%d", "Acerca de SEPA 34-14 ", "&Acerca de VisorTransferenciasSepa..."},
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
