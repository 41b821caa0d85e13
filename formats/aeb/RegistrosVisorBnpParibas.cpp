/*
 * Reads a logical file of header records, one block of beneficiary groups and its totals into the
 * dialog's lists and the text report. Tables drive the reading: the expected records give order,
 * slot and obligation, and the column and template tables then pick characters out of the filled
 * slots. The helper lee in LeeRegistros serves both the header and the groups, and its count feeds
 * the check of the block totals. The sum and the number of groups are compared twice, with the
 * block totals when present and with the file totals. A structural error stops the read through
 * Fatal.
 */
#include "formats/aeb/RegistrosVisorBnpParibas.h"

#include <span>

using namespace qz::lectores;

namespace {

// Slots of the ordering-party row and of a beneficiaries row.
enum : int { H001, H002, H003, H004, H007, H008, kRanurasCabecera };
// Plain C fields in the tables read slot 0, so H001 and B033 must stay first. The last name of
// each enum is the number of slots its list is declared with.
enum : int { B033, B034, B035, B036, B037, B038, B039, B040, B041, B042, kRanurasGrupo };

// The amount of "034" with its document type (offset 31 to 71): "-" in
// front for a type "1".
std::string ImporteGrupo(std::string_view campo) {
  // The field spans 41 characters only to reach the type: index 40 is offset 71 (31 + 40), while
  // the amount is the first 12. A type other than "0" or "1" shows without a sign, although its
  // amount is not added to the sum.
  return ConSigno(campo.substr(40, 1) == "1", ImporteMiles(campo.substr(0, 12)));
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kDetalle{C(63, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
    "Error en el registro %d: el valor del campo [Detalle del cargo] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kIban{C(31, 34), CTareasFicherosSEPA::ValidaIBAN,
    "Error en el registro %d: la cuenta IBAN (%34.34s) no es válida.\n"};
constexpr Comprobacion kConcepto{C(65, 1), [](std::string_view v) { return EsUnoDe(v, {"2", "6", "7"}); },
    "Error en el registro %d: el valor del campo [Concepto del orden] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kClave{C(43, 1), [](std::string_view v) { return EsUnoDe(v, {"1", "2", "3"}); },
    "Error en el registro %d: el valor del campo [Clave de gastos] (%1.1s) no está permitido.\n"};
// The same character decides in LeeRegistros whether the amount is added or subtracted, so
// allowing another value here also needs a branch there.
constexpr Comprobacion kTipo{C(71, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
    "Error en el registro %d: el valor del campo [Tipo de documento] (%1.1s) no está permitido.\n"};

constexpr Columna kOrdenante[] = {
    Col("Id. Ordenante", "%9.9s %3.3s", {C(4, 9), C(13, 3)}).Mide(100),
    Col("Div.", "%3.3s", {C(16, 3)}).Mide(40),
    ColFechaDDMMAA("F. Envío", 31, H001).Mide(65),
    ColFechaDDMMAA("F. Emisión", 37, H001).Mide(70),
    Col("CCC", "%4.4s %4.4s %2.2s %10.10s", {C(43, 4), C(47, 4), C(51, 2), C(53, 10)}).Mide(150),
    Col("Detalle", "%1.1s", {C(63, 1)}).Mide(40).Comprueba(kDetalle),
    Col("Nombre", "%36.36s", {En(H002, C(31, 36))}).Mide(150),
    Col("Domicilio", "%36.36s", {En(H003, C(31, 36))}).Mide(100),
    Col("Plaza", "%36.36s", {En(H004, C(31, 36))}).Mide(80),
    Col("Id. Remesa", "%8.8s", {En(H007, C(31, 8))}).Mide(80),
    Col("Otros datos", "%36.36s", {En(H008, C(31, 36))}).Mide(150),
};

constexpr Columna kBeneficiarios[] = {
    Col("Referencia", "%12.12s", {C(16, 12)}).Mide(90),
    Col("IBAN", "%2.2s%2.2s%30.30s", {C(31, 2), C(33, 2), C(35, 30)}).Mide(100).Comprueba(kIban),
    Col("Cpto.", "%1.1s", {C(65, 1)}).Mide(40).Comprueba(kConcepto),
    ColFechaDDMMAA("F. Vencimiento", 66, B033).Mide(70),
    Col("Importe (€)", "%s", {En(B034, C(31, 41, ImporteGrupo))}).Mide(80, Der),
    Col("Clv.", "%1.1s", {En(B034, C(43, 1))}).Mide(40).Comprueba(kClave),
    Col("Cd. ISO", "%2.2s", {En(B034, C(44, 2))}).Mide(40),
    Col("BIC Destino", "%11.11s", {En(B034, C(52, 11))}).Mide(100),
    Col("Tipo Doc.", "%1.1s", {En(B034, C(71, 1))}).Mide(40).Comprueba(kTipo),
    Col("Nombre", "%36.36s", {En(B035, C(31, 36))}).Mide(150),
    Col("Domicilio", "%36.36s", {En(B036, C(31, 36))}).Mide(100),
    Col("Id. Pago", "%8.8s", {En(B037, C(31, 8))}).Mide(70),
    Col("C.P. y Plaza", "%36.36s", {En(B038, C(31, 36))}).Mide(80),
    Col("País", "%36.36s", {En(B039, C(31, 36))}).Mide(40),
    Col("Nº Fractura", "%36.36s", {En(B040, C(31, 36))}).Mide(100),
    Col("Teléfono / FAX", "%9.9s / %9.9s", {En(B041, C(31, 9)), En(B041, C(41, 9))}).Mide(100),
    Col("Email", "%36.36s", {En(B042, C(31, 36))}).Mide(100),
};

constexpr Columna kTotales[] = {
    Col("Suma de Importes ", "%.13s,%2.2s", {C(31, 10, Miles), C(41, 2)}).Mide(200, Cen),
    Col("Número de Beneficiarios", "%s", {C(43, 8, Miles)}).Mide(200, Cen),
    Col("Número total de Registros", "%s", {C(51, 10, Miles)}).Mide(200, Cen),
};

// Report lines: the ordering party's from its header records, a group's
// first from its "033" to "035".
constexpr Plantilla kLineaOrdenante(
    "%9.9s %3.3s %3.3s %2.2s/%2.2s/%2.2s %2.2s/%2.2s/%2.2s %4.4s %4.4s %2.2s %10.10s %1.1s %30.30s %25.25s %20.20s "
    "%8.8s",
    {C(4, 9), C(13, 3), C(16, 3), C(31, 2), C(33, 2), C(35, 2), C(37, 2), C(39, 2), C(41, 2), C(43, 4), C(47, 4),
     C(51, 2), C(53, 10), C(63, 1), En(H002, C(31, 36)), En(H003, C(31, 36)), En(H004, C(31, 36)),
     En(H007, C(31, 8))});
// The amount is printed without its sign, unlike the cell of the list. In the report a subtracted
// amount is recognised by the "1" printed in the type column, just before the name.
constexpr Plantilla kLineaGrupo(
    "  %-12.12s %2.2s%2.2s%-30.30s %1.1s %2.2s/%2.2s/%2.2s %13.13s,%2.2s %1.1s %2.2s %11.11s %1.1s %30.30s",
    {C(16, 12), C(31, 2), C(33, 2), C(35, 30), C(65, 1), C(66, 2), C(68, 2), C(70, 2), En(B034, C(31, 10, Miles)),
     En(B034, C(41, 2)), En(B034, C(43, 1)), En(B034, C(44, 2)), En(B034, C(52, 11)), En(B034, C(71, 1)),
     En(B035, C(31, 36))});
constexpr Plantilla kLineaTotales("%13.13s,%2.2s  %10.10s       %13.13s",
                                  {C(31, 10, Miles), C(41, 2), C(43, 8, Miles), C(51, 10, Miles)});

// The header's records and a beneficiary group's, in their order: the slot
// each fills, whether it is required and, from the group's "036" on, the
// title and values it adds to the group's second and third report lines.
struct RegistroEsperado {
  const char* dato;
  int ranura;
  bool obligatorio;
  // A null title keeps the record out of the second and third lines; the other two fields are then
  // not used.
  const char* titulo = nullptr;
  // Its width must equal the width that the values' template produces, or the columns after it
  // drift apart. For "041" that is 21: nine characters, the three of " / " and nine more.
  const char* formatoTitulo = nullptr;
  Plantilla valores{};
};
// The step from "004" to "007" is strict: a record "005" or "006" between them fails the required
// "007" entry and ends the read.
constexpr RegistroEsperado kCabeceras[] = {
    {"001", H001, true}, {"002", H002, true}, {"003", H003, true},
    {"004", H004, true}, {"007", H007, true}, {"008", H008, false},
};
// The templates here use plain C because each is applied to a single record, not to the slots of
// the row. "036" is required, so the second and third report lines have at least one title and
// value.
constexpr RegistroEsperado kGrupo[] = {
    {"033", B033, true},
    {"034", B034, true},
    {"035", B035, true},
    {"036", B036, true, "Domicilio", "%-25.25s", Plantilla("%-25.25s", {C(31, 36)})},
    {"037", B037, true, "Id. Pago", "%-8.8s", Plantilla("%-8.8s", {C(31, 8)})},
    {"038", B038, false, "CP y Plaza", "%-20.20s", Plantilla("%-20.20s", {C(31, 36)})},
    {"039", B039, false, "País", "%-20.20s", Plantilla("%-20.20s", {C(31, 36)})},
    {"040", B040, false, "Nº Factura", "%-20.20s", Plantilla("%-20.20s", {C(31, 36)})},
    {"041", B041, false, "Tlfno. / FAX", "%-21.21s", Plantilla("%-9.9s / %9.9s", {C(31, 9), C(41, 9)})},
    {"042", B042, false, "Email", "%-20.20s", Plantilla("%-20.20s", {C(31, 36)})},
};

// Texts.
constexpr char kNoEsperado[] = "código de registro, de operación o número de dato no esperados.\n";
// Both amounts of the block are printed as numbers, whereas the text for the file totals prints
// the declared amount as characters cut from the record.
constexpr TextoImportes kSumaBloque{
    "Error en el registro %d: la suma real de los importes del bloque (%.2lf) no coincide con la que se recoge en el "
    "[Registro de totales del bloque] (%.2lf).\n\n"};
constexpr TextoCuentas kBeneficiariosBloque{
    "Error en el registro %d: el número real de beneficiarios del bloque (%ld) no coincide con el que se recoge en el "
    "[Registro de totales del bloque] (%ld).\n\n"};
constexpr TextoCuentas kRegistrosBloque{
    "Error en el registro %d: el número de registros real del bloque (%ld) no coincide con el que se recoge en el "
    "[Registro de totales del bloque] (%ld).\n\n"};
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el [Registro de "
    "totales] (%.13s.%2.2s).\n"};
constexpr TextoCuentas kNumeroBeneficiarios{
    "Error en el registro %d: el numero de operaciones individuales real (%ld) no coincide con el que se recoge en el "
    "[Registro de totales] (%ld).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el numero total de registros real (%ld) no coincide con el que se recoge en el "
    "[Registro de totales] (%ld).\n"};

}  // namespace

CRegistrosVisorBnpParibas::CRegistrosVisorBnpParibas() : CLectorRegistros("Confirming BNP", 72) {
  DeclaraLista(kListaOrdenante, kOrdenante, kRanurasCabecera);
  DeclaraLista(kListaBeneficiarios, kBeneficiarios, kRanurasGrupo);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorBnpParibas::LeeRegistros(CursorRegistros& c) {
  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  Lista& beneficiarios = modelo_.ListaId(kListaBeneficiarios);
  Lista& totales = modelo_.ListaId(kListaTotales);
  auto es = [&](const char* clave, const char* dato) { return c.Es(0, clave) && c.Es(28, dato); };
  // The records of `esperados` that are there, into the row: how many.
  auto lee = [&](RegistrosFila& fila, const char* clave, std::span<const RegistroEsperado> esperados) {
    long n = 0;
    for (const RegistroEsperado& r : esperados) {
      // An optional record that is absent leaves the cursor where it is, for the next entry to
      // try. Order matters: after "041", a late "040" matches nothing more, the group closes, and
      // the record is then neither a new "033" nor a totals record, so the read ends with Fatal.
      if (!es(clave, r.dato)) {
        if (r.obligatorio) Fatal(kNoEsperado);
        continue;
      }
      TomaRegistro(fila, r.ranura, c);
      c.Avanza();
      ++n;
    }
    return n;
  };

  RegistrosFila cabecera(ordenante, ordenante.AnadeFila({}));
  c.Avanza();
  lee(cabecera, "0362", kCabeceras);
  cuerpo_.CabeceraHasta("--- ORDENANTE ", 150);
  cuerpo_.Linea(FormateaTextos("%-13.13s %3.3s %8.8s %8.8s %-23.23s %s %-30.30s %-25.25s %-20.20s %s",
                               {"Id.Ordenante", "Div", "F. Envío", "F. Emisión", "CCC", "D", "Nombre", "Domicilio",
                                "Plaza", "Id. Remesa"}));
  cuerpo_.Linea(kLineaOrdenante.Aplica(cabecera.Registros()));

  if (!c.Es(0, "0460")) Fatal(kNoEsperado);
  // The block's own count starts at 1 for the "0460" record, grows by what lee returns for each
  // group and by 1 for the "0860". One group of seven records gives 1 + 7 + 1 = 9. The header
  // records stay out of it.
  long registrosBloque = 1;
  c.Avanza();
  cuerpo_.CabeceraHasta("\n--- BENEFICIARIOS ", 150);

  std::int64_t suma = 0;
  long grupos = 0;
  RegistrosFila grupo(beneficiarios, 0);
  do {
    grupo.Nueva(beneficiarios.AnadeFila({}));
    registrosBloque += lee(grupo, "0660", kGrupo);
    ++grupos;
    // "034" is required, so lee has filled this slot or already ended the read. The fixed offsets
    // below depend on that: substr(71, 1) on an empty view would throw.
    const std::string_view r034 = grupo[B034];
    const std::int64_t importe = CTareasFicherosSEPA::ConvierteImporteCentimos(r034.data() + 31, 12);
    if (r034.substr(71, 1) == "0") suma += importe;
    else if (r034.substr(71, 1) == "1") suma -= importe;

    cuerpo_.Linea(FormateaTextos("* %-12.12s %-34.34s %s %8.8s %-16.16s %s %2.2s %11.11s %s %-30.30s",
                                 {"Referencia", "IBAN", "C", "F. Vcmto.", "Importe (€)", "C", "IS", "BIC Destino", "T",
                                  "Nombre"}));
    cuerpo_.Linea(kLineaGrupo.Aplica(grupo.Registros()));
    std::string titulos;
    std::string valores;
    for (const RegistroEsperado& r : kGrupo) {
      if (r.titulo == nullptr || grupo[r.ranura].empty()) continue;
      // Chosen once, before either line grows, so that both get the same separator: two blanks at
      // the start, one between columns. Absent optional records are skipped in both lines alike,
      // which keeps each value under its title.
      const char* separador = titulos.empty() ? "  " : " ";
      titulos.append(separador).append(FormateaTextos(r.formatoTitulo, {r.titulo}));
      valores.append(separador).append(r.valores.Aplica(grupo[r.ranura]));
    }
    cuerpo_.Linea(titulos);
    cuerpo_.Linea(valores);
  } while (es("0660", "033"));

  if (c.Es(0, "0860")) {
    ++registrosBloque;
    // The empty last argument names no cell, since these totals have no list of their own; a
    // difference gives only an error line.
    CompruebaImporte(kSumaBloque, suma, c.Centimos(31, 12), {});
    CompruebaCuenta(kBeneficiariosBloque, grupos, c.Entero(43, 8), {});
    CompruebaCuenta(kRegistrosBloque, registrosBloque, c.Entero(51, 10), {});
    // Needed so that the file totals come under the cursor for the next test. Without a "0860" the
    // cursor is already there.
    c.Avanza();
  }
  // Without its file totals the logical file could not be checked: a
  // stray record in their place is as wrong as any other.
  if (!c.Es(0, "0962")) Fatal(kNoEsperado);

  totales.AnadeFila({c.Posicion()});
  // The sum is the same one compared with the block totals, as a logical file holds a single
  // block: a second "0460" would have ended the read just above.
  CompruebaImporte(kSuma, suma, c.Centimos(31, 12), Miles(c.Texto(31, 10)), c.Texto(41, 2), {&totales, 0, 0});
  CompruebaCuenta(kNumeroBeneficiarios, grupos, c.Entero(43, 8), {&totales, 0, 1});
  cuerpo_.CabeceraHasta("\n--- TOTALES ", 150);
  cuerpo_.Linea(FormateaTextos("%-17.17s %-16.16s %13.13s", {"Importe total (€)", "Nº Beneficiarios", "Nº Registros"}));
  cuerpo_.Linea(kLineaTotales, c.Registro());
  CompruebaCuenta(kRegistros, c.Numero(), c.Entero(51, 10), {&totales, 0, 2});
}
