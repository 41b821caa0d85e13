/*
 * Reads BBVA euroconfirming files: a presenter record (010/010), one or more ordering party blocks
 * and a file total (050/099). The constexpr tables hold the layout: columns for the lists,
 * templates for the text report and the expected order of header records. LeeRegistros checks the
 * frame of the file and calls LeeBloque per block, and both keep the cursor on the next record to
 * be judged, so a record must be used before Avanza. Payments are kept only as record positions,
 * in vectors linked by ranges (Tramo); MuestraPagosBeneficiario turns one range into rows later,
 * so it needs a finished read.
 */
#include "formats/aeb/RegistrosVisorEuroBbva.h"

#include <array>

using namespace qz::lectores;

namespace {

// Slots of a page's header row.
constexpr int S010 = 0, S020 = 1, S030 = 2, S031 = 3, S090 = 4;
// Slots of a beneficiaries row, in file order.
constexpr int B010 = 0, B020 = 1, B021 = 2, B030 = 3, B031 = 4, B040 = 5, B050 = 6, B060 = 7, B061 = 8;
// Number of slots in a beneficiary's row, so one more than the highest slot, B061. A new slot
// needs this raised too, as LeeBloque declares the list with it.
constexpr int kRegistrosBeneficiario = 9;
// Slots of a payments row.
constexpr int P020 = 0, P030 = 1, P040 = 2;

// The description's two parts, "%11.11s %18.18s", without blanks on the right.
std::string Descripcion(std::string_view d) {
  // The field has 29 characters: 11 and then 18. The first part keeps its padding, so the second
  // starts at the same column whatever the length of the first; only blanks at the end go. A field
  // shorter than 11 characters would make substr(11) throw.
  return SinBlancosDerecha(std::string(d.substr(0, 11)) + " " + std::string(d.substr(11)));
}

// A payment's sign and amount (offset 94 to 109): "+ 1.234,56".
std::string ImportePago(std::string_view campo) {
  // Within the 16 characters, 0 is the sign, 1 to 13 the whole part and 14 to 15 the decimals.
  // Thirteen digits grouped by thousands take four separators, hence the 17 characters the format
  // allows.
  const std::string signo(campo.substr(0, 1)), decimales(campo.substr(14, 2));
  return FormateaTextos("%1.1s %.17s,%2.2s", {signo, Miles(campo.substr(1, 13)), decimales});
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kIban{C(56, 34), CTareasFicherosSEPA::ValidaIBAN,
    "Error en el registro %d: la cuenta IBAN (%34.34s) no es válida.\n"};
// A beneficiary's IBAN, when it gives one.
constexpr Comprobacion kIbanBeneficiario{
    C(40, 34), [](std::string_view v) { return EnBlanco(v) || CTareasFicherosSEPA::ValidaIBAN(v); }, kIban.error};

// Eight digits, day first: with posicion 40 the day is at 40, the month at 42 and the year at 44,
// so "05032024" shows as 05/03/2024. `fuente` is the slot of the row whose record holds the date.
constexpr Columna FechaDMA(const char* titulo, int fuente, int posicion) {
  return Col(titulo, "%2.2s/%2.2s/%4.4s", {En(fuente, C(posicion, 2)), En(fuente, C(posicion + 2, 2)),
                                           En(fuente, C(posicion + 4, 4))});
}
// Totals records: the record count, the positive and the negative sums.
constexpr Columna Registros(const char* titulo, int fuente) {
  // Six digits grouped by thousands need at most seven characters, as in "123.456".
  return Col(titulo, "%.7s", {En(fuente, C(40, 6, Miles))});
}
// A sum takes 18 digits, 16 whole and 2 decimals. From 46 the decimals are at 62 and the next sum
// can start at 64. The checks read the same 18 digits in one go as cents.
constexpr Columna Suma(const char* titulo, int fuente, int posicion) {
  return Col(titulo, "%.23s,%2.2s", {En(fuente, C(posicion, 16, Miles)), En(fuente, C(posicion + 16, 2))});
}
// Postal code, town, province, country and country code of an address record.
constexpr std::array<Columna, 5> Plaza(int fuente, const char* cp, const char* poblacion, const char* provincia,
                                       const char* pais, const char* codigo, bool codigoSinBlancos = true) {
  // The five fields lie back to back from 40: 7, 28, 20, 20 and 2 characters, ending at 116. The
  // callers add the widths, because these differ from list to list, and pick the columns by index,
  // so the order here matters.
  return {Col(cp, "%s", {En(fuente, C(40, 7, SinBlancosDerecha))}),
          Col(poblacion, "%s", {En(fuente, C(47, 28, SinBlancosDerecha))}),
          Col(provincia, "%s", {En(fuente, C(75, 20, SinBlancosDerecha))}),
          Col(pais, "%s", {En(fuente, C(95, 20, SinBlancosDerecha))}),
          codigoSinBlancos ? Col(codigo, "%s", {En(fuente, C(115, 2, SinBlancosDerecha))})
                           : Col(codigo, "%2.2s", {En(fuente, C(115, 2))})};
}

// A row here is a single record, so the fields name no slot, and the date gives slot 0.
constexpr Columna kPresentador[] = {
    Col("NIF", "%9.9s", {C(6, 9)}).Mide(80),
    Col("Sufijo", "%3.3s", {C(31, 3)}).Mide(50),
    FechaDMA("Fecha Envío", 0, 40).Mide(80),
    Col("Código Banco", "%4.4s", {C(48, 4)}).Mide(90, Cen),
    Col("Nombre", "%s", {C(52, 60, SinBlancosDerecha)}).Mide(250),
    Col("Referencia del fichero", "%10.10s", {C(112, 10)}).Mide(150),
};

// LeeRegistros marks failed checks by column number in this table (0 count, 1 positive, 2
// negative), so the order must stay in step with it.
constexpr Columna kTotales[] = {
    Registros("Nº de Registros", 0).Mide(330, Cen),
    Suma("Suma de importes + (€)", 0, 46).Mide(330, Cen),
    Suma("Suma de importes - (€)", 0, 64).Mide(330, Cen),
};

constexpr auto kPlazaOrdenante = Plaza(S031, "CP", "Población", "Provincia", "País", "Cód. País", false);
// One row gathers up to five records of the block. The last three columns come from the block's
// total record, which LeeBloque puts into the row only after all the beneficiaries have been read.
constexpr Columna kOrdenante[] = {
    FechaDMA("Fecha Envío", S010, 40).Mide(80),
    FechaDMA("Fecha Remesa", S010, 48).Mide(95),
    Col("IBAN", "%s", {En(S010, C(56, 34, SinBlancosDerecha))}).Mide(180).Comprueba(kIban),
    Col("Ref. Ordenante", "%8.8s", {En(S010, C(90, 8))}).Mide(100),
    Col("Ref. Remesa", "%10.10s", {En(S010, C(98, 10))}).Mide(100),
    Col("Nombre", "%s", {En(S020, C(40, 60, SinBlancosDerecha))}).Mide(250),
    Col("Domicilio", "%s", {En(S030, C(40, 36, SinBlancosDerecha))}).Mide(200),
    kPlazaOrdenante[0].Mide(50),
    kPlazaOrdenante[1].Mide(80),
    kPlazaOrdenante[2].Mide(80),
    kPlazaOrdenante[3].Mide(80),
    kPlazaOrdenante[4].Mide(50),
    ColTexto(" ").Mide(10, Cen),
    Registros("Nº Registros", S090).Mide(100),
    Suma("Suma de importes + (€)", S090, 46).Mide(150),
    Suma("Suma de importes - (€)", S090, 64).Mide(150),
};
// Positions in kOrdenante, counted from 0: six header columns, the address, five of Plaza and the
// blank one fill 0 to 12. A column added or removed before them must move these numbers, or a
// failed check marks the wrong cell.
constexpr int kColRegistrosBloque = 13, kColPositivosBloque = 14, kColNegativosBloque = 15;

constexpr auto kPlazaFiscal = Plaza(B021, "CP", "Poblacion", "Provincia", "Pais", "Cd.");
constexpr auto kPlazaPostal = Plaza(B031, "CP", "Población", "Provincia", "País", "Cód. País");
constexpr auto kPlazaBanco = Plaza(B061, "CP Banco", "Población Banco", "Provincia Banco", "País Banco", "Cód. Banco",
                                   false);
// MarcoPagos takes the first two columns, NIF and suffix, by number for its caption, so they must
// stay in front. The IBAN check lets a blank field pass, since the 050 record with the account may
// be absent.
constexpr Columna kBeneficiarios[] = {
    Col("NIF", "%s", {En(B010, C(40, 25, SinBlancosDerecha))}).Mide(80),
    Col("Sufijo", "%s", {En(B010, C(65, 3, SinBlancosDerecha))}).Mide(50),
    Col("Nombre", "%s", {En(B010, C(68, 60, SinBlancosDerecha))}).Mide(250),
    Col("Clasif.", "%1.1s", {En(B010, C(128, 1))}).Mide(30, Der),
    Col("Domicilio fiscal", "%s", {En(B020, C(40, 36, SinBlancosDerecha))}).Mide(200),
    kPlazaFiscal[0].Mide(50),
    kPlazaFiscal[1].Mide(80),
    kPlazaFiscal[2].Mide(80),
    kPlazaFiscal[3].Mide(80),
    kPlazaFiscal[4].Mide(50),
    Col("Domicilio Postal", "%s", {En(B030, C(40, 36, SinBlancosDerecha))}).Mide(200),
    kPlazaPostal[0].Mide(50),
    kPlazaPostal[1].Mide(80, Der),
    kPlazaPostal[2].Mide(80),
    kPlazaPostal[3].Mide(80),
    kPlazaPostal[4].Mide(50),
    Col("Teléfono", "%s", {En(B040, C(40, 15, SinBlancosDerecha))}).Mide(80),
    Col("FAX", "%s", {En(B040, C(55, 15, SinBlancosDerecha))}).Mide(80),
    Col("Email", "%s", {En(B040, C(70, 50, SinBlancosDerecha))}).Mide(100),
    Col("IBAN", "%s", {En(B050, C(40, 34, SinBlancosDerecha))}).Mide(180).Comprueba(kIbanBeneficiario),
    Col("BIC", "%s", {En(B050, C(74, 11, SinBlancosDerecha))}).Mide(80, Der),
    Col("Nombre Banco", "%s", {En(B060, C(40, 30, SinBlancosDerecha))}).Mide(150),
    Col("Domicilio Banco", "%s", {En(B060, C(70, 60, SinBlancosDerecha))}).Mide(200),
    kPlazaBanco[0].Mide(50),
    kPlazaBanco[1].Mide(80),
    kPlazaBanco[2].Mide(80),
    kPlazaBanco[3].Mide(80),
    kPlazaBanco[4].Mide(50),
};

// The three slots are filled by MuestraPagosBeneficiario in the order P020, P030, P040. The amount
// column reads sign and digits as one field, because ImportePago needs all 16 characters.
constexpr Columna kPagos[] = {
    Col("Referencia", "%s", {En(P020, C(40, 18, SinBlancosDerecha))}).Mide(80),
    Col("Nº Factura", "%s", {En(P020, C(58, 20, SinBlancosDerecha))}).Mide(80),
    FechaDMA("Fecha Fra.", P020, 78).Mide(80),
    FechaDMA("Fecha Vencimiento Fra.", P020, 86).Mide(100),
    Col("Importe", "%s", {En(P020, C(94, 16, ImportePago))}).Mide(150, Der),
    Col("Divisa", "%3.3s", {En(P020, C(110, 3))}).Mide(50),
    Col("Cód. Estadístico", "%8.8s", {En(P030, C(74, 8))}).Mide(100),
    Col("NIF Importador", "%s", {En(P030, C(82, 15, SinBlancosDerecha))}).Mide(100),
    Col("País Importador", "%s", {En(P030, C(107, 20, SinBlancosDerecha))}).Mide(80),
    Col("Cód. País Importador", "%s", {En(P030, C(127, 2, SinBlancosDerecha))}).Mide(100),
    Col("Cód. Ref. Proveed.", "%10.10s", {En(P030, C(129, 10))}).Mide(100),
    Col("Descripción", "%s", {En(P040, C(58, 29, Descripcion))}).Mide(200),
};

// Texts.
constexpr char kSinPresentador[] = "se esperaba el registro de cabecera de Presentador";
constexpr char kSinOrdenante[] = "el fichero debe tener al menos un bloque de Ordenante";
constexpr char kSinSegundoOrdenante[] = "se esperaba el segundo registro de cabecera de Ordenante";
constexpr char kSinPrimerBeneficiario[] = "se esperaba el primer registro de cabecera de Beneficiario";
constexpr char kSinSegundoBeneficiario[] = "se esperaba el segundo registro de cabecera de Beneficiario";
constexpr char kSinTercerBeneficiario[] = "se esperaba el tercer registro de cabecera de Beneficiario";
// The records of an ordering party's header and of a beneficiary, in their
// order: the data code, the slot it fills and the text when it is missing
// (none: it may be).
struct EnOrden {
  const char* dato;
  int ranura;
  const char* falta = nullptr;
};
// Entries are tried once each, in this order. After 010, 020 and 031, a late 030 is not taken: the
// cursor stays on it and LeeBloque stops there because it expects a beneficiary.
constexpr EnOrden kOrdenOrdenante[] = {
    {"010", S010, kSinOrdenante}, {"020", S020, kSinSegundoOrdenante}, {"030", S030}, {"031", S031}};
// The first three records are required and the rest may be missing, each on its own: a bank town
// record (061) is accepted without its 060. That is why LineasBeneficiario tests the slots one by
// one.
constexpr EnOrden kOrdenBeneficiario[] = {
    {"010", B010, kSinPrimerBeneficiario}, {"020", B020, kSinSegundoBeneficiario},
    {"021", B021, kSinTercerBeneficiario}, {"030", B030}, {"031", B031}, {"040", B040}, {"050", B050}, {"060", B060},
    {"061", B061}};
constexpr char kSinPago[] = "se esperaba el primer registro de detalle del Pago";
constexpr char kSinTotales[] = "se esperaba el registro de totales de Ordenante";
// The arguments of these texts are the record number, the real value and then the declared one,
// the order in which the checks receive the last two.
constexpr TextoCuentas kRegistrosBloque{
    "Error en el registro %d: el número de registros real del bloque del ordenante (%ld) no coincide con el que se "
    "recoge en el [Registro de total del ordenante] (%ld).\n"};
constexpr TextoImportes kPositivosBloque{
    "Error en el registro %d: la suma de importes positivos real del bloque del ordenante (%.2lf) no coincide con la "
    "que se se recoge en el [Registro de total del ordenante] (%.2lf).\n"};
constexpr TextoImportes kNegativosBloque{
    "Error en el registro %d: la suma de importes negativos real del bloque del ordenante (%.2lf) no coincide con la "
    "que se se recoge en el [Registro de total del ordenante] (%.2lf).\n"};
constexpr TextoCuentas kRegistrosFichero{
    "Error en el registro %d: el número real de registros del fichero (%ld) no coincide con la que se se recoge en el "
    "[Registro de total del fichero] (%ld).\n"};
constexpr TextoImportes kPositivosFichero{
    "Error en el registro %d: la suma de importes positivos real del fichero (%.2lf) no coincide con la que se se "
    "recoge en el [Registro de total del fichero] (%.2lf).\n"};
// The declared sum as the list shows it: grouped whole part and decimals.
constexpr TextoImporteDeclarado kNegativosFichero{
    "Error en el registro %d: la suma de importes negativos real del fichero (%.2lf) no coincide con la que se se "
    "recoge en el [Registro de total del fichero] (%.23s,%2.2s).\n"};

// A record is known by two three-character codes, at offsets 0 and 3; both are needed, since "010"
// or "020" as a data code occurs under several record types.
bool Es(const CursorRegistros& c, const char* registro, const char* dato) { return c.Es(0, registro) && c.Es(3, dato); }

// Report lines, over the records of a row by slot: the fields of an absent
// record are blanks.
constexpr Plantilla kLineaPresentador(
    "%9.9s-%3.3s %2.2s/%2.2s/%4.4s %4.4s %60.60s %10.10s",
    {C(6, 9), C(31, 3), C(40, 2), C(42, 2), C(44, 4), C(48, 4), C(52, 60), C(112, 10)});
// Fields without a slot come from the 020/010 record, slot 0; only the name is from S020. It is
// cut to 50 characters here, while the list shows all 60.
constexpr Plantilla kLineaOrdenante(
    "%9.9s-%3.3s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %-34.34s %-8.8s %-10.10s %-50.50s",
    {C(6, 9), C(31, 3), C(40, 2), C(42, 2), C(44, 4), C(48, 2), C(50, 2), C(52, 4), C(56, 34), C(90, 8), C(98, 10),
     En(S020, C(40, 50))});
// The totals of a block (050/090) or of the file (050/099).
constexpr Plantilla kLineaTotales("%7.7s %23.23s,%2.2s %23.23s,%2.2s",
                                  {C(40, 6, Miles), C(46, 16, Miles), C(62, 2), C(64, 16, Miles), C(80, 2)});
// An address (`ancho` characters at `posicion` of slot `domicilio`) and the
// postal code, town, province, country and country code of its town record.
constexpr Plantilla LineaPlaza(const char* formato, int domicilio, int posicion, int ancho, int plaza) {
  // The six values must follow the order of the specifiers in kFormatoPlaza and
  // kFormatoPlazaBanco, which both serve as `formato`.
  return Plantilla(formato, {En(domicilio, C(posicion, ancho)), En(plaza, C(40, 7)), En(plaza, C(47, 28)),
                             En(plaza, C(75, 20)), En(plaza, C(95, 20)), En(plaza, C(115, 2))});
}
constexpr char kFormatoPlaza[] = "%-36.36s %-7.7s %-28.28s %-20.20s %-20.20s %-2.2s";
// A bank's address is 60 characters wide instead of 36, so it needs a format of its own.
constexpr char kFormatoPlazaBanco[] = "%-60.60s %-7.7s %-28.28s %-20.20s %-20.20s %2.2s";
constexpr Plantilla kLineaPlazaOrdenante = LineaPlaza(kFormatoPlaza, S030, 40, 36, S031);
// The report takes 9 characters of the NIF, while the list shows the whole 25-character field.
constexpr Plantilla kLineaBeneficiario("%9.9s-%3.3s %-60.60s %1.1s", {C(40, 9), C(65, 3), C(68, 60), C(128, 1)});
constexpr Plantilla kLineaPlazaFiscal = LineaPlaza(kFormatoPlaza, B020, 40, 36, B021);
constexpr Plantilla kLineaPlazaPostal = LineaPlaza(kFormatoPlaza, B030, 40, 36, B031);
// Joins three optional records in one line, so any of them may be blank while the others print.
constexpr Plantilla kLineaContacto("%-15.15s %-15.15s %-40.40s %-34.34s %-11.11s %-30.30s",
                                   {En(B040, C(40, 15)), En(B040, C(55, 15)), En(B040, C(70, 40)), En(B050, C(40, 34)),
                                    En(B050, C(74, 11)), En(B060, C(40, 30))});
constexpr Plantilla kLineaPlazaBanco = LineaPlaza(kFormatoPlazaBanco, B060, 70, 60, B061);
constexpr Plantilla kLineaPago(
    "%-18.18s %-20.20s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %21.21s %3.3s %-8.8s %-15.15s %-20.20s %2.2s",
    {C(40, 18), C(58, 20), C(78, 2), C(80, 2), C(82, 4), C(86, 2), C(88, 2), C(90, 4), C(94, 16, ImportePago),
     C(110, 3), En(P030, C(74, 8)), En(P030, C(82, 15)), En(P030, C(107, 20)), En(P030, C(127, 2))});
// The two parts of the description are the same 29 characters that the list passes to Descripcion.
// Printed as 11, a blank and 18, they fill the 30 characters of the single heading above them in
// LineasPago.
constexpr Plantilla kLineaProveedor("%-10.10s %-11.11s %18.18s",
                                    {En(P030, C(129, 10)), En(P040, C(58, 11)), En(P040, C(69, 18))});

// Serves both the block's total (050/090) and the file's (050/099), whose fields lie at the same
// offsets. Each heading of 26 characters spans a sum: 23 for the whole part, the comma and 2
// decimals.
void LineasTotales(InformeTexto& informe, std::string_view r) {
  informe.Linea(FormateaTextos("%-7.7s %-26.26s %-26.26s",
                               {"Nº Regs", "Suma Importes Positivos -|", "Suma Importes Negativos -|"}));
  informe.Linea(kLineaTotales, r);
}

// The report's lines of one beneficiary.
void LineasBeneficiario(InformeTexto& l, const RegistrosFila& b) {
  const auto r = b.Registros();
  l.Linea("");
  l.Cabecera("--- BENEFICIARIO ", 133);
  l.Linea(FormateaTextos("%-13.13s %-60.60s %-14.14s", {"NIF-Sufijo", "Nombre", "Clasificación"}));
  l.Linea(kLineaBeneficiario.Aplica(r));
  l.Linea(FormateaTextos(kFormatoPlaza,
                         {"Domicilio Fiscal", "CP", "Población Fiscal", "Provincia Fiscal", "País Fiscal", "Cd"}));
  l.Linea(kLineaPlazaFiscal.Aplica(r));
  // Either record is enough for the postal address to print; the fields of the other then stay
  // blank.
  if (!b[B030].empty() || !b[B031].empty()) {
    l.Linea(FormateaTextos(kFormatoPlaza,
                           {"Domicilio Postal", "CP", "Población Postal", "Provincia Postal", "País Postal", "Cd"}));
    l.Linea(kLineaPlazaPostal.Aplica(r));
  }
  // A 060 record alone brings out both this line, for the bank's name, and the bank address below.
  if (!b[B040].empty() || !b[B050].empty() || !b[B060].empty()) {
    l.Linea(FormateaTextos("%-15.15s %-15.15s %-40.40s %-34.34s %-11.11s %-30.30s",
                           {"Teléfono", "FAX", "Email", "IBAN", "BIC Destino", "Nombre Banco"}));
    l.Linea(kLineaContacto.Aplica(r));
  }
  if (!b[B060].empty() || !b[B061].empty()) {
    l.Linea(FormateaTextos(kFormatoPlazaBanco,
                           {"Dirección Banco", "CP", "Población Banco", "Provincia Banco", "País Banco", "Cd"}));
    l.Linea(kLineaPlazaBanco.Aplica(r));
  }
}

// The report's lines of one payment: 040/020 and the optional 040/030 and
// 040/040 (empty when absent).
void LineasPago(InformeTexto& l, std::span<const std::string_view> r) {
  // `r` must have three entries, indexed by P020, P030 and P040. The first is always there; the
  // supplier line prints when at least one of the others is.
  l.Cabecera("--- PAGO ", 141);
  l.Linea(FormateaTextos("%-18.18s %-20.20s %-10.10s %-10.10s %-21.21s %3.3s %-8.8s %-15.15s %-20.20s %2.2s",
                         {"Ref.Orden Pago", "Número Factura", "F. Factura", "F. Vncmto.", "Importe ------------|",
                          "Div", "Cd. Estd.", "NIF Importador", "País Res. Importador", "Cd"}));
  l.Linea(kLineaPago.Aplica(r));
  if (!r[P030].empty() || !r[P040].empty()) {
    l.Linea(FormateaTextos("%-10.10s %-30.30s", {"Ref. Prov.", "Descripción"}));
    l.Linea(kLineaProveedor.Aplica(r));
  }
}
// The amount of a payment counts in the positive sum with "+" or a blank,
// in the negative one with "-", and in neither with anything else.
void SumaPago(const CursorRegistros& c, std::int64_t& positivos, std::int64_t& negativos) {
  // The 15 digits after the sign are read as cents, so "+" with 0000000001234 and 56 adds 123456
  // to the positive sum. With "-" the same digits are added, not subtracted: the negative sum
  // grows as a plain amount, as the total records declare it.
  if (c.Es(94, "+") || c.Es(94, " ")) positivos += c.Centimos(95, 15);
  else if (c.Es(94, "-")) negativos += c.Centimos(95, 15);
}

}  // namespace

// Only the two lists of the whole file are declared here. Those of an ordering party belong to its
// page and are declared by LeeBloque when the page is made.
CRegistrosVisorEuroBbva::CRegistrosVisorEuroBbva() : CLectorRegistros("EUROCONFIRMING BBVA", 150) {
  DeclaraLista(kListaPresentador, kPresentador);
  DeclaraLista(kListaTotales, kTotales);
  // The bodies are written after every banner, as the report is wanted.
  CuerposAlFinal();
  AvisoSoloDeListasPrincipales();
}

void CRegistrosVisorEuroBbva::LeeRegistros(CursorRegistros& c) {
  // The pages and the three vectors refer to each other by index, so they are emptied together;
  // leaving one filled would tie new pages to the beneficiaries or payments of an earlier read.
  modelo_.paginas.clear();
  ordenantes_.clear();
  beneficiarios_.clear();
  pagos_.clear();

  c.Avanza();
  if (!Es(c, "010", "010")) Fatal(kSinPresentador);
  modelo_.ListaId(kListaPresentador).AnadeFila({c.Posicion()});
  cuerpo_.Cabecera("--- PRESENTADOR ", 134);
  cuerpo_.Linea(FormateaTextos("%-13.13s %-10.10s %4.4s %-60.60s %-18.18s",
                               {"NIF-Sufijo", "F.Envío", "Cód.", "Nombre", "Referencia Fichero"}));
  cuerpo_.Linea(kLineaPresentador, c.Registro());

  c.Avanza();
  if (!Es(c, "020", "010")) Fatal(kSinOrdenante);
  // The file's sums are those the blocks declare.
  std::int64_t positivos = 0, negativos = 0;
  // The first block has been checked above, so the loop may run before its test. LeeBloque leaves
  // the cursor on the record after the block's total, which either opens another block or must be
  // the file's total.
  do LeeBloque(c, positivos, negativos);
  while (Es(c, "020", "010"));

  if (!Es(c, "050", "099")) Fatal(kSinTotales);
  Lista& totales = modelo_.ListaId(kListaTotales);
  totales.AnadeFila({c.Posicion()});
  // The number of the trailer record serves as the real count, so the trailer itself is included.
  CompruebaCuenta(kRegistrosFichero, c.Numero(), c.Entero(40, 6), {&totales, 0, 0});
  CompruebaImporte(kPositivosFichero, positivos, c.Centimos(46, 18), {&totales, 0, 1});
  CompruebaImporte(kNegativosFichero, negativos, c.Centimos(64, 18), Miles(c.Texto(64, 16)), c.Texto(80, 2),
                   {&totales, 0, 2});
  cuerpo_.Linea("");
  cuerpo_.Cabecera("--- TOTAL FICHERO ", 135);
  LineasTotales(cuerpo_, c.Registro());
}

void CRegistrosVisorEuroBbva::LeeBloque(CursorRegistros& c, std::int64_t& positivosFichero,
                                        std::int64_t& negativosFichero) {
  // Read from the block's first record, before toma moves the cursor on. NIF and suffix make the
  // page's title, as in "B12345678-001".
  const std::string titulo = FormateaTextos("%9.9s-%3.3s", {std::string(c.Texto(6, 9)), std::string(c.Texto(31, 3))});
  // The reference holds only until the next page is added, which happens in the next call, so it
  // must not be kept beyond this one.
  Pagina& pagina = modelo_.paginas.emplace_back(Pagina{titulo, {}});
  DeclaraLista(pagina, kListaOrdenante, kOrdenante, 5);
  DeclaraLista(pagina, kListaBeneficiarios, kBeneficiarios, kRegistrosBeneficiario);
  DeclaraLista(pagina, kListaPagos, kPagos, 3);
  Lista& beneficiarios = pagina.ListaId(kListaBeneficiarios);
  RegistrosFila cabecera(pagina.ListaId(kListaOrdenante), 0);
  cabecera.lista.AnadeFila({});
  // A range of a start and a count. It starts where the vector ends now, and the count grows with
  // each beneficiary stored, so the beneficiaries of a block must be added without a gap.
  Tramo ordenante{beneficiarios_.size(), 0};
  // The records of `tipo` that `orden` lists, in its order, into `fila`.
  auto toma = [&](const char* tipo, std::span<const EnOrden> orden, RegistrosFila& fila) {
    // A matching record goes into its slot and the cursor moves on; with no match the cursor stays
    // and the next entry is tried on the same record, unless the missing one is required.
    for (const EnOrden& r : orden) {
      if (Es(c, tipo, r.dato)) {
        TomaRegistro(fila, r.ranura, c);
        c.Avanza();
      } else if (r.falta != nullptr) {
        Fatal(r.falta);
      }
    }
  };

  // Taken before the header is consumed, because the block's count includes its first record.
  const int primero = c.Numero();
  toma("020", kOrdenOrdenante, cabecera);

  // The beneficiaries' part of the report, written after the block's totals.
  InformeTexto texto;
  std::int64_t positivos = 0, negativos = 0;
  // Row -1 stands for no row yet; Nueva ties the object to each new row before its records are
  // taken.
  RegistrosFila beneficiario(beneficiarios, -1);
  do {
    if (!Es(c, "030", "010")) Fatal(kSinPrimerBeneficiario);
    beneficiario.Nueva(beneficiarios.AnadeFila({}));
    toma("030", kOrdenBeneficiario, beneficiario);
    LineasBeneficiario(texto, beneficiario);

    Tramo pagos{pagos_.size(), 0};
    do {
      // The 040/010 record is optional and is only passed over, but 040/020 must follow it. For
      // this reason the loop's condition accepts either as the start of a payment.
      if (Es(c, "040", "010")) c.Avanza();
      if (!Es(c, "040", "020")) Fatal(kSinPago);
      // A payment is no list row while the file is read (its rows are made
      // when its beneficiary is selected): its records are kept here for its
      // report lines.
      const std::string detalle(c.Registro());
      // The reference stays good for this turn, as nothing else is added to pagos_ until the next
      // payment. The other two positions are set below only if their records come.
      Pago& pago = pagos_.emplace_back(Pago{c.Posicion()});
      SumaPago(c, positivos, negativos);
      c.Avanza();
      std::string importador, descripcion;
      if (Es(c, "040", "030")) {
        pago.importador = c.Posicion();
        importador = c.Registro();
        c.Avanza();
      }
      if (Es(c, "040", "040")) {
        pago.descripcion = c.Posicion();
        descripcion = c.Registro();
        c.Avanza();
      }
      ++pagos.cuantos;
      // Views of the three local strings, in slot order; an optional record that did not come is
      // an empty view, which LineasPago tests for.
      const std::string_view registros[] = {detalle, importador, descripcion};
      LineasPago(texto, registros);
    } while (Es(c, "040", "010") || Es(c, "040", "020"));
    // Stored once the payments are complete, one range per list row and in the same order.
    // MuestraPagosBeneficiario depends on that match to go from a row to its payments.
    beneficiarios_.push_back(pagos);
    ++ordenante.cuantos;
  } while (Es(c, "030", "010"));
  ordenantes_.push_back(ordenante);

  if (!Es(c, "050", "090")) Fatal(kSinTotales);
  // The total goes into the header's row before the checks, so that the cells they may mark
  // already have their record.
  TomaRegistro(cabecera, S090, c);
  // Both ends count: a block from record 2 to its total at record 10 has 10 - 2 + 1 = 9 records.
  CompruebaCuenta(kRegistrosBloque, c.Numero() - primero + 1, c.Entero(40, 6),
                  {&cabecera.lista, 0, kColRegistrosBloque});
  // The file's check adds up what the blocks declare, not the payments. If a block declares 100,00
  // and its payments make 90,00, the block's check fails, but a file total of 100,00 still agrees.
  positivosFichero += c.Centimos(46, 18);
  negativosFichero += c.Centimos(64, 18);
  CompruebaImporte(kPositivosBloque, positivos, c.Centimos(46, 18), {&cabecera.lista, 0, kColPositivosBloque});
  CompruebaImporte(kNegativosBloque, negativos, c.Centimos(64, 18), {&cabecera.lista, 0, kColNegativosBloque});

  cuerpo_.Linea("");
  cuerpo_.Cabecera("--- ORDENANTE ", 136);
  cuerpo_.Linea(FormateaTextos("%-13.13s %-10.10s %-10.10s %-34.34s %-8.8s %-10.10s %-50.50s*",
                               {"NIF-Sufijo", "F.Envío", "F.Remesa", "IBAN", "Ref. Ord", "Ref. Remesa", "Nombre"}));
  cuerpo_.Linea(kLineaOrdenante.Aplica(cabecera.Registros()));
  if (!cabecera[S030].empty() || !cabecera[S031].empty()) {
    cuerpo_.Linea(FormateaTextos(kFormatoPlaza, {"Domicilio", "CP", "Población", "Provincia", "País", "Cd"}));
    cuerpo_.Linea(kLineaPlazaOrdenante.Aplica(cabecera.Registros()));
  }
  LineasTotales(cuerpo_, c.Registro());
  // The beneficiaries' text was gathered apart because the block's totals, printed before it, are
  // known only at the end of the block.
  cuerpo_.Anade(texto.Texto());
  // Must come last: the total record is still read for the lines above, and the caller decides by
  // the next one whether another block follows.
  c.Avanza();
}
// Counts the blocks of logical file `i` in a pass of its own, by their opening 020/010 records,
// without touching the lists. It stops at the file's total or, if there is none, when the records
// run out; the order of the records is not checked.
int CRegistrosVisorEuroBbva::CuentaOrdenantes(const std::string& ruta, int i) {
  AbreFicheroLogico(ruta, i);
  CursorRegistros c = Cursor();
  int n = 0;
  while (c.Avanza() && !Es(c, "050", "099"))
    if (Es(c, "020", "010")) ++n;
  CierraFicheroLogico();
  return n;
}

// Builds the payment rows of beneficiary `r` on page `k` from the stored positions. An index out
// of range gives an empty list that still has its columns. A stop request is looked at before each
// payment, so the list returned may hold just the first ones.
Lista CRegistrosVisorEuroBbva::MuestraPagosBeneficiario(int k, int r, std::stop_token parada) const {
  // Both sizes are tested because LeeBloque adds the page at its start and the range only after
  // the beneficiaries, so a read that breaks off can leave a page without a range.
  if (k < 0 || static_cast<std::size_t>(k) >= modelo_.paginas.size() ||
      static_cast<std::size_t>(k) >= ordenantes_.size())
    return Lista(kListaPagos, kPagos, 3);
  // The page's own list: its columns and the file its cells are read from.
  Lista lista = modelo_.paginas[static_cast<std::size_t>(k)].ListaId(kListaPagos);
  lista.Vacia();
  const Tramo& o = ordenantes_[static_cast<std::size_t>(k)];
  if (r < 0 || static_cast<std::size_t>(r) >= o.cuantos) return lista;
  // The row is relative to the page. If the first block has 3 beneficiaries, the second starts at
  // 3, and its row 1 is entry 4.
  const Tramo& pagos = beneficiarios_[o.primero + static_cast<std::size_t>(r)];
  for (std::size_t n = 0; n < pagos.cuantos && !parada.stop_requested(); ++n) {
    const Pago& p = pagos_[pagos.primero + n];
    lista.AnadeFila({p.detalle, p.importador, p.descripcion});
  }
  return lista;
}

// Caption for the payments of a beneficiary, such as " Pagos de B12345678 - 001 ", from the first
// two cells of its row; an empty text when there is no page `k`.
std::string CRegistrosVisorEuroBbva::MarcoPagos(int k, int r) const {
  if (k < 0 || static_cast<std::size_t>(k) >= modelo_.paginas.size()) return {};
  const Lista& b = modelo_.paginas[static_cast<std::size_t>(k)].ListaId(kListaBeneficiarios);
  return " Pagos de " + b.Celda(r, 0) + " - " + b.Celda(r, 1) + " ";
}
