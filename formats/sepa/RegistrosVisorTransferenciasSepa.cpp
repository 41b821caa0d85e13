/*
 * Reads SEPA 34-14 files of 600-character records into the viewer's pages, lists and text report,
 * and walks a file again to show one beneficiary in detail. The column tables give positions
 * counted from 1, and kTipos gathers what differs between SEPA transfers, other transfers and
 * cheques, so one loop serves the three. LeeRegistros takes the records in order, adding up
 * amounts and counts to compare with the "04" and "99" records; a wrong order goes to Fatal, a
 * wrong sum only marks its cell. The payroll variant also lists beneficiaries, whose row index
 * leads MuestraDetalleBeneficiario back to the record.
 */
#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"

#include <array>
#include <span>
#include <utility>

#include "platform/texto.h"

using namespace qz::lectores;
using qz::texto::FormatoC;

namespace {

// ---------------------------------------------------------------------------
// Columns (positions counted from 1, as the layouts are written)

// An account is an IBAN when its type ("Id. Cuenta") is "A".
constexpr char kIban[] = "Error en el registro %d: la cuenta IBAN (%34.34s) no es válida.\n";
// The check hangs on position 42: with any other account type there the account is shown as it is
// and not validated.
constexpr Comprobacion kIbanOrdenante =
    Comprobacion{P(43, 76), CTareasFicherosSEPA::ValidaIBAN, kIban}.Si(P(42, 42), "A");
// Shared by SEPA and other transfers, whose records keep the account type and the account at the
// same positions. Cheque records have no account column and so no such check.
constexpr Comprobacion kIbanBeneficiario =
    Comprobacion{P(50, 83), CTareasFicherosSEPA::ValidaIBAN, kIban}.Si(P(49, 49), "A");

// Dates are stored year first, so their pieces are taken backwards: positions 32-33, 30-31 and
// 26-29 give day/month/year.
constexpr Columna kOrdenante[] = {
    Col("Versión", "%5.5s", {P(6, 10)}).Mide(80),
    Col("NIF", "%9.9s", {P(14, 22)}).Mide(110),
    Col("Sufijo", "%3.3s", {P(23, 25)}).Mide(60),
    Col("F. Creación", "%2.2s/%2.2s/%4.4s", {P(32, 33), P(30, 31), P(26, 29)}).Mide(110),
    Col("F. Ejecución", "%2.2s/%2.2s/%4.4s", {P(40, 41), P(38, 39), P(34, 37)}).Mide(110),
    Col("Id. Cuenta", "%1.1s", {P(42, 42)}).Mide(30),
    Col("Cuenta", "%34.34s", {P(43, 76)}).Mide(220).Comprueba(kIbanOrdenante),
    Col("Detalle Cargo", "%1.1s", {P(77, 77)}).Mide(50),
    Col("Nombre", "%70.70s", {P(78, 147)}).Mide(220),
    Col("Dirección", "%50.50s %50.50s %40.40s", {P(148, 197), P(198, 247), P(248, 287)}).Mide(200),
    Col("País", "%2.2s", {P(288, 289)}).Mide(50),
};

// The logical file's totals ("99"); a block's ("04") are the same but the number.
constexpr Columna kTotales[] = {
    ColTexto("Nº Fichero").Mide(100, Cen),
    Col("Suma Importes (€)", "%.19s,%2.2s", {P(6, 20, Miles), P(21, 22)}).Mide(170, Cen),
    Col("Nº Beneficiarios", "%.10s", {P(23, 30, Miles)}).Mide(140, Cen),
    Col("Nº Registros", "%.13s", {P(31, 40, Miles)}).Mide(130, Cen),
};
// Dropping the first column shifts the others: the sum is column 0 in a block's list but column 1
// in the file's. The cells LeeRegistros names for its checks depend on this.
constexpr std::span<const Columna> kTotalBloque = std::span<const Columna>(kTotales).subspan(1);

// These fields start at position 11, right after the version, because a block header has no data
// code there, unlike the "01" and "03" records.
constexpr Columna kCabeceraBloque[] = {
    Col("NIF ordenante", "%9.9s", {P(11, 19)}).Mide(150, Cen),
    Col("Sufijo ordenante", "%3.3s", {P(20, 22)}).Mide(150, Cen),
};

// kDetalleSepa is cut from this table by index, so a column added, removed or moved here changes
// the detail dialog too, and the slice 1 to 12 must be adjusted with it.
constexpr Columna kBeneficiariosSepa[] = {
    Col("Ref. Ordenante", "%35.35s", {P(14, 48)}).Mide(150),
    Col("Id. Cuenta", "%1.1s", {P(49, 49)}).Mide(30),
    Col("Cuenta", "%34.34s", {P(50, 83)}).Mide(90).Comprueba(kIbanBeneficiario),
    Col("Importe (€)", "%.13s,%2.2s", {P(84, 92, Miles), P(93, 94)}).Mide(90, Der),
    Col("Clv. Gastos", "%1.1s", {P(95, 95)}).Mide(50),
    Col("BIC Entidad", "%11.11s", {P(96, 106)}).Mide(90),
    Col("Nombre", "%70.70s", {P(107, 176)}).Mide(150),
    Col("Dirección", "%50.50s %50.50s %40.40s", {P(177, 226), P(227, 276), P(277, 316)}).Mide(100),
    Col("País", "%2.2s", {P(317, 318)}).Mide(40),
    Col("Concepto", "%140.140s", {P(319, 458)}).Mide(150),
    Col("Id. Instrucción", "%35.35s", {P(459, 493)}).Mide(90),
    Col("Tipo Transf.", "%4.4s", {P(494, 497)}).Mide(80),
    Col("Propósito Transf.", "%4.4s", {P(498, 501)}).Mide(80),
    ColMarcador("").Mide(20),
};

// The positions must agree with posicionImporte in kTipos: the amount shown from 84 to 94 is the
// one added to the block's sum.
constexpr Columna kBeneficiariosOtras[] = {
    Col("Nombre Ult. Ordenante", "%35.35s", {P(14, 48)}).Mide(90),
    Col("Id. Cuenta", "%1.1s", {P(49, 49)}).Mide(30),
    Col("Cuenta", "%s", {P(50, 83, SinBlancosDerecha)}).Mide(120).Comprueba(kIbanBeneficiario),
    Col("Importe (€)", "%.13s,%2.2s", {P(84, 92, Miles), P(93, 94)}).Mide(150),
    Col("Clv. Gastos", "%1.1s", {P(95, 95)}).Mide(50),
    Col("BIC Entidad", "%11.11s", {P(96, 106)}).Mide(90),
    Col("Nombre", "%35.35s", {P(107, 141)}).Mide(150),
    Col("Dirección y País", "%105.105s", {P(142, 246)}).Mide(100),
    Col("Concepto", "%72.72s", {P(247, 318)}).Mide(170),
    Col("Referencia", "%13.13s", {P(319, 331)}).Mide(90),
    Col("Propósito Transf.", "%1.1s", {P(332, 332)}).Mide(100),
    ColMarcador("").Mide(20),
};

// The amount lies at 119 to 129 here, not at 84 as in the transfers, which is why kTipos carries
// the position for each kind.
constexpr Columna kBeneficiariosCheques[] = {
    Col("Ref. Ordenante", "%35.35s", {P(14, 48)}).Mide(150),
    Col("Nombre Ult. Ordenante", "%70.70s", {P(49, 118)}).Mide(200),
    Col("Importe (€)", "%.13s,%2.2s", {P(119, 127, Miles), P(128, 129)}).Mide(150),
    Col("Nombre", "%70.70s", {P(130, 199)}).Mide(300),
    Col("Dirección", "%50.50s %50.50s %40.40s", {P(200, 249), P(250, 299), P(300, 339)}).Mide(200),
    Col("País", "%2.2s", {P(340, 341)}).Mide(40),
    Col("Propósito Cheque", "%1.1s", {P(342, 342)}).Mide(100),
    ColMarcador("").Mide(20),
};

// Beneficiary detail: a SEPA transfer shows the columns of its list row but
// the reference and the marker.
constexpr std::span<const Columna> kDetalleSepa = std::span<const Columna>(kBeneficiariosSepa).subspan(1, 12);

// A table of its own rather than a slice of the list's: it has no marker column, and several
// widths, formats and titles differ.
constexpr Columna kDetalleOtras[] = {
    Col("Nombre Ult. Ord", "%35.35s", {P(14, 48)}).Mide(170),
    Col("Id. Cuenta", "%1.1s", {P(49, 49)}).Mide(30),
    Col("Cuenta", "%34.34s", {P(50, 83)}).Mide(90).Comprueba(kIbanBeneficiario),
    Col("Importe (€)", "%.13s,%2.2s", {P(84, 92, Miles), P(93, 94)}).Mide(90, Der),
    Col("Clv. Gastos", "%1.1s", {P(95, 95)}).Mide(50),
    Col("BIC Entidad", "%11.11s", {P(96, 106)}).Mide(90),
    Col("Nombre", "%35.35s", {P(107, 141)}).Mide(150),
    Col("Dirección y país", "%105.105s", {P(142, 246)}).Mide(150),
    Col("Concepto", "%72.72s", {P(247, 318)}).Mide(150),
    Col("Ref. para el beneficiario", "%13.13s", {P(319, 331)}).Mide(90),
    Col("Propósito Transf.", "%1.1s", {P(332, 332)}).Mide(90),
};

// Leaves out the payer's reference at 14 to 48, as the SEPA detail does, and begins with the field
// at 49.
constexpr Columna kDetalleCheques[] = {
    Col("Nombre Ult. Ord", "%70.70s", {P(49, 118)}).Mide(200),
    Col("Importe (€)", "%.13s,%2.2s", {P(119, 127, Miles), P(128, 129)}).Mide(150, Der),
    Col("Nombre", "%70.70s", {P(130, 199)}).Mide(200),
    Col("Dirección", "%50.50s %50.50s %40.40s", {P(200, 249), P(250, 299), P(300, 339)}).Mide(300),
    Col("País", "%2.2s", {P(340, 341)}).Mide(40),
    Col("Propósito del cheque", "%1.1s", {P(342, 342)}).Mide(50),
};

// Identificacion fills these cells by index: 0-1 or 2-3 for the first party, 4 for the name, 5-6
// or 7-8 for the second. Keep the order of the columns in step with it.
constexpr Columna kIdentificacionOrdenante[] = {
    ColTexto("Id. Ord. Org").Mide(110),
    ColTexto("Id. Ord. Emi. Org. Ord").Mide(110),
    ColTexto("Id. Ord. Per").Mide(110),
    ColTexto("Id. Ord. Emi. Per.").Mide(110),
    ColTexto("Nombre Ult. Ord").Mide(170),
    ColTexto("Id. Ult. Ord. Org").Mide(110),
    ColTexto("Id. Ult. Ord. Emi. Org. Ord").Mide(110),
    ColTexto("Id. Ult. Ord. Per").Mide(110),
    ColTexto("Id. Ult. Ord. Emi. Per.. Ord").Mide(110),
};

// Has the same nine places as kIdentificacionOrdenante, because the "003" and "004" records are
// both laid out by Identificacion.
constexpr Columna kIdentificacionBeneficiario[] = {
    ColTexto("Id. Ben. Org").Mide(110),
    ColTexto("Id. Ben. Emi. Org. Ord").Mide(110),
    ColTexto("Id. Ben. Per").Mide(110),
    ColTexto("Id. Ben. Emi. Per.").Mide(110),
    ColTexto("Nombre Ult. Ben").Mide(170),
    ColTexto("Id. Ult. Ben. Org").Mide(110),
    ColTexto("Id. Ult. Ben. Emi. Org. Ord").Mide(110),
    ColTexto("Id. Ult. Ben. Per").Mide(110),
    ColTexto("Id. Ult. Ben. Emi. Per.. Ord").Mide(110),
};

// One row per further cheque record; the text starts after the 13 characters of codes.
constexpr Columna kConceptos[] = {Col("Concepto", "%36.36s", {P(14, 49)}).Mide(500)};

// ---------------------------------------------------------------------------
// Report

constexpr Plantilla kLineaOrdenante("%5.5s  %9.9s-%3.3s %8.8s %8.8s %1.1s %34.34s %1.1s %30.30s %30.30s %2.2s",
                                    {P(6, 10), P(14, 22), P(23, 25), P(26, 33), P(34, 41), P(42, 42), P(43, 76),
                                     P(77, 77), P(78, 147), P(148, 197), P(288, 289)});
// The widths leave room for grouped digits: the 15 digits before the comma take up to 19
// characters with four separators, 8 digits take 10 and 10 digits take 13.
constexpr Plantilla kLineaTotales("%19.19s,%2.2s       %10.10s %13.13s",
                                  {P(6, 20, Miles), P(21, 22), P(23, 30, Miles), P(31, 40, Miles)});

// ---------------------------------------------------------------------------
// The three block kinds

enum class Siguientes { Identificaciones, UnoDe007, Conceptos };

// All that LeeRegistros needs to know about a kind of block. The tests on a record, the texts of
// the errors and the layout of the report come from here, so the loop itself has no branch per
// operation code.
struct TipoBloque {
  const char* pagina;  // its tab page's title
  const char* operacion;
  const char* primerDato;  // data code of the record that starts a transfer or cheque
  int posicionImporte;     // from 1, 11 characters
  Siguientes siguientes;   // the further records of a transfer or cheque
  // Given to Fatal when a "03" record of the right kind stands where a payment should start but
  // has another data code.
  const char* sinPrimero;
  // Given to Fatal when the payments are not followed by this kind's "04" record.
  const char* sinTotal;
  TextoImportes suma;
  TextoCuentas numero;
  TextoCuentas registros;
  const char* cabecera;  // report heading and its hyphens
  int guiones;
  // Takes positions 11-19 and 20-22 of the block header, in this order.
  const char* lineaNif;
  // Payroll viewer.
  std::span<const Columna> beneficiarios;
  const char* cabeceraBeneficiarios;
  const char* titulos;
  // The arguments of titulos, in order. Six places fit the longest row; cheques use five and leave
  // the last one null, which their format does not reach.
  std::array<const char*, 6> textosTitulos;
  Plantilla valores;
  std::span<const Columna> detalle;
};

// The placeholders of these texts are the record number, the value added up while reading and the
// value recorded in the file. A reworded text must keep their order and their types.
constexpr TextoImportes kSumaSepa{
    "Error en el registro %d: la suma de importes del bloque (%.2lf) no coincide con la recogida en el [Registro de "
    "totales] (%.2lf).\n"};
constexpr TextoCuentas kNumeroSepa{
    "Error en el registro %d: el número de transferencias del bloque (%ld) no coincide con el recogido en el [Registro "
    "de totales] (%ld).\n"};
constexpr TextoCuentas kRegistrosSepa{
    "Error en el registro %d: el número de registros del bloque (%ld) no coincide con el recogido en el [Registro de "
    "totales] (%ld).\n"};
// This text and the two after it serve both other transfers and cheques.
constexpr TextoImportes kSumaOtro{
    "Error en el registro %d: el importe total del bloque (%.2lf) no coincide con el recogido en el [Registro total del "
    "bloque] (%.2lf).\n"};
constexpr TextoCuentas kNumeroOtro{
    "Error en el registro %d: el número de pagos del bloque (%ld) no coincide con el recogido en el [Registro total del "
    "bloque] (%ld).\n"};
constexpr TextoCuentas kRegistrosOtro{
    "Error en el registro %d: el número de registros del bloque (%ld) no coincide con el recogido en el [Registro "
    "total del bloque] (%ld).\n"};

// The order is part of the contract: the index of a kind is what TipoDeBloque returns, the index
// of its page in the model and the k of MuestraDetalleBeneficiario.
const TipoBloque kTipos[] = {
    {.pagina = "Transferencias SEPA",
     .operacion = "SCT",
     .primerDato = "002",
     .posicionImporte = 84,
     .siguientes = Siguientes::Identificaciones,
     .sinPrimero = "no se ha encontrado el primer registro individual obligatorio en el bloque de transferencias SEPA.",
     .sinTotal = "no se ha encontrado el registro de total del bloque.",
     .suma = kSumaSepa,
     .numero = kNumeroSepa,
     .registros = kRegistrosSepa,
     .cabecera = "\n--- TRANFERENCIAS SEPA ",
     .guiones = 119,
     .lineaNif = "%9.9s - %3.3s",
     .beneficiarios = kBeneficiariosSepa,
     .cabeceraBeneficiarios = "\n--- Beneficiarios ",
     .titulos = "%-35.35s %-34.34s %16.16s %1.1s %-11.11s %-30.30s",
     .textosTitulos = {"Referencia del ordenante", "Cuenta", "Importe €", "C", "BIC", "Nombre"},
     .valores = Plantilla("%-35.35s %-34.34s %13.13s,%2.2s %1.1s %-11.11s %-30.30s",
                          {P(14, 48), P(50, 83), P(84, 92, Miles), P(93, 94), P(95, 95), P(96, 106), P(107, 176)}),
     .detalle = kDetalleSepa},
    {.pagina = "Otras transferencias",
     .operacion = "OTR",
     .primerDato = "006",
     .posicionImporte = 84,
     .siguientes = Siguientes::UnoDe007,
     .sinPrimero = "no se ha encontrado el primer registro individual obligatorio en el bloque de otras "
                   "transferencias.\n",
     .sinTotal = "no se ha encontrado el registro de total del bloque.\n",
     .suma = kSumaOtro,
     .numero = kNumeroOtro,
     .registros = kRegistrosOtro,
     .cabecera = "\n--- OTRAS TRANSFERENCIAS ",
     .guiones = 118,
     .lineaNif = "%9.9s %3.3s",
     .beneficiarios = kBeneficiariosOtras,
     .cabeceraBeneficiarios = "\n--- Beneficiarios ",
     .titulos = "%-35.35s %-34.34s %-16.16s %1.1s %-11.11s %-35.35s",
     .textosTitulos = {"Nombre último ordenante", "Cuenta", "Importe €", "C", "BIC", "Nombre"},
     .valores = Plantilla("%-35.35s %-34.34s %13.13s,%2.2s %1.1s %-11.11s %-35.35s",
                          {P(14, 48), P(50, 83), P(84, 92, Miles), P(93, 94), P(95, 95), P(96, 106), P(107, 141)}),
     .detalle = kDetalleOtras},
    {.pagina = "Cheques",
     .operacion = "CHQ",
     .primerDato = "008",
     .posicionImporte = 119,
     .siguientes = Siguientes::Conceptos,
     .sinPrimero = "no se ha encontrado el primer registro individual obligatorio en el bloque de cheques.\n",
     .sinTotal = "no se ha encontrado el registro de total del bloque.\n",
     .suma = kSumaOtro,
     .numero = kNumeroOtro,
     .registros = kRegistrosOtro,
     .cabecera = "\n--- CHEQUES ",
     .guiones = 130,
     .lineaNif = "%9.9s - %3.3s",
     .beneficiarios = kBeneficiariosCheques,
     .cabeceraBeneficiarios = "--- Beneficiarios ",
     .titulos = "%-35.35s %-40.40s %-16.16s %-40.40s %1.1s",
     .textosTitulos = {"Referencia del ordenante", "Nombre último ordenante", "Importe €", "Nombre", "P", nullptr},
     .valores = Plantilla("%-35.35s %-40.40s %13.13s,%2.2s %-40.40s %1.1s",
                          {P(14, 48), P(49, 118), P(119, 127, Miles), P(128, 129), P(130, 199), P(342, 342)}),
     .detalle = kDetalleCheques},
};

// Texts without placeholders go to Fatal; those of the file totals below take the record number
// and the two values that differ.
constexpr char kCabeceraNoEsperada[] = "código de registro, de operación o versión de cuaderno no esperados.";
constexpr char kDatoNoEsperado[] = "código de dato no esperado.";
constexpr char kSinBloque[] =
    "el fichero debe contener al menos un bloque de transferencias SEPA, de otras transferencias o de cheques.";
constexpr char kSinTotalGeneral[] = "no se ha encontrado el registro de total general del fichero.";
constexpr TextoImportes kSumaFichero{
    "Error en el registro %d: el importe total del fichero (%.2lf) no coincide con el recogido en el [Registro total] "
    "(%.2lf).\n"};
constexpr TextoCuentas kNumeroFichero{
    "Error en el registro %d: el número de pagos del fichero (%ld) no coincide con el recogido en el [Registro total] "
    "(%ld).\n"};
constexpr TextoCuentas kRegistrosFichero{
    "Error en el registro %d: el número de registros del fichero (%ld) no coincide con el recogido en el [Registro "
    "total] (%ld).\n"};

// The kind of the block header in hand: 0 SCT, 1 OTR, 2 CHQ, -1 none.
int TipoDeBloque(const CursorRegistros& c) {
  // The bound 3 is the size of kTipos. A new kind also needs a larger conBeneficiarios and another
  // limit in MuestraDetalleBeneficiario.
  for (int k = 0; k < 3; ++k)
    if (c.Es(0, "02") && c.Es(2, kTipos[k].operacion) && c.Es(5, "34145")) return k;
  return -1;
}

// Leaves the data code at offset 10 unread, so that the caller can tell a record of another kind
// from one of this kind that is out of place.
bool EsIndividual(const CursorRegistros& c, const TipoBloque& t) {
  return c.Es(0, "03") && c.Es(2, t.operacion) && c.Es(5, "34145");
}

// One further record of the transfer or cheque in hand.
bool EsSiguiente(const CursorRegistros& c, const TipoBloque& t) {
  if (!EsIndividual(c, t)) return false;
  switch (t.siguientes) {
    // Any number of these is accepted, in any order, until a record with another data code comes.
    case Siguientes::Identificaciones: return c.Es(10, "003") || c.Es(10, "004") || c.Es(10, "005");
    case Siguientes::UnoDe007: return c.Es(10, "007");
    // Whatever is not the start of the next cheque belongs to the one in hand, so concept records
    // are not tied to one data code.
    case Siguientes::Conceptos: return !c.Es(10, "008");
  }
  return false;
}

// An identification record ("003", "004") as a row of its detail list.
void Identificacion(Lista& l, const CursorRegistros& c) {
  // Turns inclusive positions from 1 into an offset and a length: texto(50, 85) reads 36
  // characters from offset 49.
  auto texto = [&](int desde, int hasta) { return std::string(c.Texto(desde - 1, hasta - desde + 1)); };
  // Offset 48 is position 49, the type of the first party: "1" fills columns 0 and 1, "2" fills 2
  // and 3. The row is made only here, so the cells below always have one to go to.
  if (c.Es(48, "1")) {
    l.InsertaFila();
    l.PonTexto(0, 0, texto(50, 85));
    l.PonTexto(0, 1, texto(86, 120));
  } else if (c.Es(48, "2")) {
    l.InsertaFila();
    l.PonTexto(0, 2, texto(121, 156));
    l.PonTexto(0, 3, texto(157, 191));
  } else {
    return;  // no row, so nothing further to fill
  }
  l.PonTexto(0, 4, texto(192, 261));
  // The second party has its own type, at position 262, independent of the first. With neither
  // value its four cells stay empty and the row still shows the name.
  if (c.Es(261, "1")) {
    l.PonTexto(0, 5, texto(263, 298));
    l.PonTexto(0, 6, texto(299, 333));
  } else if (c.Es(261, "2")) {
    l.PonTexto(0, 7, texto(334, 369));
    l.PonTexto(0, 8, texto(370, 404));
  }
}

}  // namespace

CRegistrosVisorTransferenciasSepa::CRegistrosVisorTransferenciasSepa() : CRegistrosVisorTransferenciasSepa(false) {}

// Lists and pages must be declared before any reading, since LeeRegistros looks them up by
// identifier and by index.
CRegistrosVisorTransferenciasSepa::CRegistrosVisorTransferenciasSepa(bool nominas)
    : CLectorRegistros("SEPA 34-14", 600), nominas_(nominas) {
  NoNombraFicheroLogico();
  DeclaraLista(kListaOrdenante, kOrdenante);
  DeclaraLista(kListaTotales, kTotales);
  for (const TipoBloque& t : kTipos) {
    Pagina& pagina = DeclaraPagina(t.pagina);
    DeclaraLista(pagina, kListaCabeceraBloque, kCabeceraBloque);
    DeclaraLista(pagina, kListaTotalBloque, kTotalBloque);
    // Only the payroll viewer has this list; LeeRegistros keeps a null pointer in its place
    // otherwise and must test it before each use.
    if (nominas_) DeclaraLista(pagina, kListaBeneficiarios, t.beneficiarios);
  }
}

// Expects the cursor before the first record of the logical file and leaves it on the "99" record.
// Rows are given the position of their record rather than its texts.
void CRegistrosVisorTransferenciasSepa::LeeRegistros(CursorRegistros& c) {
  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  // With the data code tested next, a valid file begins "01ORD34145001": 2 + 3 + 5 characters put
  // that code at offset 10.
  if (!(c.Es(0, "01") && c.Es(2, "ORD") && c.Es(5, "34145"))) Fatal(kCabeceraNoEsperada);
  if (!c.Es(10, "001")) Fatal(kDatoNoEsperado);
  CompruebaFila(c, ordenante, ordenante.AnadeFila({c.Posicion()}));
  cuerpo_.Cabecera("--- ORDENANTE ", 128);
  cuerpo_.Linea(FormateaTextos("%5.5s  %-13.13s %8.8s %8.8s %-34.34s   %1.1s %-30s %-30s %2.2s",
                               {"Versión", "NIF-Sufijo", "F. Creacción", "F. Ejecución", "Cuenta", "Detalle",
                                "Nombre", "Dirección", "País"}));
  cuerpo_.Linea(kLineaOrdenante, c.Registro());

  const std::string titulosTotales =
      FormateaTextos("%-22.22s %-16.16s %-13.13s", {"Importe total --------", "Nº Beneficiarios", "Nº Registros"});
  std::int64_t sumaFichero = 0;
  long pagosFichero = 0;
  // One flag per kind for the whole logical file, so the beneficiaries' heading is written before
  // the first payment of a kind and not again in its later blocks.
  std::array<bool, 3> conBeneficiarios{};
  c.Avanza();
  for (;;) {
    const int k = TipoDeBloque(c);
    // Also catches a file with no block at all. Fatal must not return here, as k would index
    // kTipos with -1.
    if (k < 0) Fatal(kSinBloque);
    const TipoBloque& t = kTipos[k];
    // The SEPA transfers page first whenever the logical file has one.
    if (k == kPaginaSepa || modelo_.paginaInicial < 0) modelo_.paginaInicial = k;
    Pagina& pagina = modelo_.paginas[static_cast<std::size_t>(k)];
    Lista& cabecera = pagina.ListaId(kListaCabeceraBloque);
    Lista& totalBloque = pagina.ListaId(kListaTotalBloque);
    Lista* beneficiarios = nominas_ ? &pagina.ListaId(kListaBeneficiarios) : nullptr;

    // This block's own counts: the "02", every "03" and the "04".
    long registrosBloque = 1;
    long pagosBloque = 0;
    std::int64_t sumaBloque = 0;
    // The new row goes in at 0, so a later block of the same kind stands above the earlier ones.
    // The totals list does the same, which keeps the rows of both lists paired.
    cabecera.InsertaFila(0);
    cabecera.PonRegistro(0, 0, c.Posicion());
    cuerpo_.Cabecera(t.cabecera, t.guiones);
    cuerpo_.Linea("NIF - Sufijo ordenante");
    cuerpo_.Linea(Plantilla(t.lineaNif, {P(11, 19), P(20, 22)}), c.Registro());

    c.Avanza();
    while (c.Es(0, "03")) {
      // A "03" of another operation or version ends the payments, and the test for "04" below then
      // stops the reading with sinTotal.
      if (!EsIndividual(c, t)) break;
      if (!c.Es(10, t.primerDato)) Fatal(t.sinPrimero);
      ++registrosBloque;
      // Amounts are added as whole cents, so no rounding creeps in: 00000012345 adds 12345, that
      // is 123,45.
      sumaBloque += c.Centimos(t.posicionImporte - 1, 11);
      int fila = -1;
      // Beneficiary accounts are checked and their report lines written in the payroll viewer
      // only; the plain one just counts and adds.
      if (beneficiarios != nullptr) {
        fila = beneficiarios->AnadeFila({c.Posicion()});
        CompruebaFila(c, *beneficiarios, fila);
        if (!conBeneficiarios[static_cast<std::size_t>(k)]) {
          conBeneficiarios[static_cast<std::size_t>(k)] = true;
          cuerpo_.Cabecera(t.cabeceraBeneficiarios, 124);
          cuerpo_.Linea(FormateaTextos(t.titulos, t.textosTitulos));
        }
        cuerpo_.Linea(t.valores, c.Registro());
        // Read once for "-pdf": the lines go on as they are read.
        VuelcaAlFlujo();
      }
      c.Avanza();
      bool masRegistros = false;
      while (EsSiguiente(c, t)) {
        ++registrosBloque;
        masRegistros = true;
        c.Avanza();
        // An other transfer takes one "007" at most. A second one goes back to the outer loop,
        // where it is not a "006" and stops the reading with sinPrimero.
        if (t.siguientes == Siguientes::UnoDe007) break;
      }
      // An other transfer's "007" is never marked: its detail shows no more.
      if (beneficiarios != nullptr && masRegistros && t.siguientes != Siguientes::UnoDe007)
        beneficiarios->PonMarcador(fila);
      // Counts payments, not records: a cheque with two concept records is one payment but three
      // records, and alone in its block makes registrosBloque 1 + 3 + 1 = 5.
      ++pagosBloque;
    }

    sumaFichero += sumaBloque;
    if (!(c.Es(0, "04") && c.Es(2, t.operacion))) Fatal(t.sinTotal);
    ++registrosBloque;
    totalBloque.InsertaFila(0);
    totalBloque.PonRegistro(0, 0, c.Posicion());
    // Offsets 5, 22 and 30 are positions 6, 23 and 31 of kTotales. Row 0 is the one just inserted,
    // so the marks fall on this block even when its kind came before.
    CompruebaImporte(t.suma, sumaBloque, c.Centimos(5, 17), {&totalBloque, 0, 0});
    CompruebaCuenta(t.numero, pagosBloque, c.Entero(22, 8), {&totalBloque, 0, 1});
    pagosFichero += pagosBloque;
    CompruebaCuenta(t.registros, registrosBloque, c.Entero(30, 10), {&totalBloque, 0, 2});
    cuerpo_.Linea(titulosTotales);
    cuerpo_.Linea(kLineaTotales, c.Registro());

    c.Avanza();
    // The end of the data leaves the loop as well, so a missing "99" is reported as such; another
    // turn would report a missing block instead.
    if (!c.Hay() || c.Es(0, "99")) break;
  }

  if (!(c.Es(0, "99") && c.Es(2, "ORD"))) Fatal(kSinTotalGeneral);
  totales.AnadeFila({c.Posicion()});
  // The number of the logical file is not in the record, so it is written as text, counted from 1.
  totales.PonTexto(0, 0, FormatoC("%d", FicheroLogico() + 1));
  CompruebaImporte(kSumaFichero, sumaFichero, c.Centimos(5, 17), {&totales, 0, 1});
  CompruebaCuenta(kNumeroFichero, pagosFichero, c.Entero(22, 8), {&totales, 0, 2});
  // Uses the cursor's record number instead of adding up the blocks, because the "01" and "99"
  // records belong to no block.
  CompruebaCuenta(kRegistrosFichero, c.Numero(), c.Entero(30, 10), {&totales, 0, 3});
  cuerpo_.Cabecera("\n--- TOTAL GENERAL ", 125);
  cuerpo_.Linea(titulosTotales);
  cuerpo_.Linea(kLineaTotales, c.Registro());
  cuerpo_.Anade("\n\n*****\n");
}

// ---------------------------------------------------------------------------

CRegistrosVisorTransferenciasSepaNominas::CRegistrosVisorTransferenciasSepaNominas()
    : CRegistrosVisorTransferenciasSepa(true) {}

// Finds payment `n` of kind `k`, counted from 0 over all blocks of that kind, the order in which
// LeeRegistros adds its rows. If the first block has two transfers, n = 2 is the first of the next
// block. An `n` that does not exist gives the four lists without rows, a `k` out of range no lists
// at all.
Vista CRegistrosVisorTransferenciasSepaNominas::MuestraDetalleBeneficiario(const std::string& ruta, int i, int k,
                                                                           int n) {
  Vista v;
  if (k < 0 || k > 2) return v;
  const TipoBloque& t = kTipos[k];
  v.listas.emplace_back(kDetalleRegistro, t.detalle);
  v.listas.emplace_back(kDetalleOrdenante, kIdentificacionOrdenante);
  v.listas.emplace_back(kDetalleBeneficiario, kIdentificacionBeneficiario);
  v.listas.emplace_back(kDetalleConceptos, kConceptos);
  // Taken after the last emplace_back, since adding lists may move those already there and leave
  // the reference dangling.
  Lista& registro = v.listas[0];
  // From here to CierraFicheroLogico there is no return, so the logical file is closed on the
  // normal way out; keep it so when adding a case.
  v.PonFuente(AbreFicheroLogico(ruta, i));

  CursorRegistros c = Cursor();
  int cuenta = 0;
  while (c.Avanza()) {
    // A start record of the kind; its version is not looked at.
    if (c.Es(0, "03") && c.Es(2, t.operacion) && c.Es(10, t.primerDato)) {
      if (cuenta == n) {
        registro.AnadeFila({c.Posicion()});
        registro.MarcaComprobaciones(0);
        c.Avanza();
        if (k == kPaginaSepa) {
          // Both records are optional: when one is absent the cursor stays where it is, so a
          // payment with only a "004" still fills the second list.
          for (auto [dato, id] : {std::pair{"003", kDetalleOrdenante}, std::pair{"004", kDetalleBeneficiario}}) {
            if (!(c.Es(0, "03") && c.Es(2, "SCT") && c.Es(10, dato))) continue;
            Identificacion(v.ListaId(id), c);
            c.Avanza();
          }
        } else if (k == kPaginaCheques) {
          // Stops at the next cheque's "008" or at the block's "04", so the concepts of another
          // cheque are not mixed in.
          while (c.Es(0, "03") && c.Es(2, "CHQ") && !c.Es(10, "008")) {
            v.ListaId(kDetalleConceptos).AnadeFila({c.Posicion()});
            c.Avanza();
          }
        }
        break;
      }
      ++cuenta;
    }
    if (c.Es(0, "99")) break;
  }
  v.aviso = v.HayMarcas();
  CierraFicheroLogico();
  return v;
}
