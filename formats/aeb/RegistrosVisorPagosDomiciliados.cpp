/*
 * Reads a logical file of payment records in one forward pass, filling the header, beneficiaries
 * and totals lists while writing the text report and checking sums and counts. A second entry
 * point walks the file again and builds the detail lists of one chosen beneficiary. Both share the
 * cursor convention of SumaDetalles: it starts on a beneficiary's 014 record and leaves the cursor
 * on the first record that is not a detail. The column tables are tied to the code by position,
 * since checks mark cells by column index.
 */
#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"

#include "platform/texto.h"

using namespace qz::lectores;
using qz::texto::FormatoC;

namespace {

// Slots of a beneficiaries row: the group's 010, 013 and 014 records.
constexpr int R010 = 0, R013 = 1, R014 = 2;
// Slots of the detail's data row: 010 to 013.
constexpr int D010 = 0, D011 = 1, D012 = 2, D013 = 3;

// "DDMMYYYY" as "DD/MM/YYYY"; nothing for a blank date.
std::string FechaOVacia(std::string_view f) {
  // Without this test a blank field would come out as slashes between blanks. Otherwise the eight
  // characters are cut as 2, 2 and 4: "01022030" gives "01/02/2030". The field must hold at least
  // four characters, or substr throws.
  if (EnBlanco(f)) return {};
  return std::string(f.substr(0, 2)) + "/" + std::string(f.substr(2, 2)) + "/" + std::string(f.substr(4, 4));
}

// The presentation indicator: "0" is "P", "1" is "A", anything else itself.
std::string Indicador(std::string_view c) {
  if (c == "0") return "P";
  if (c == "1") return "A";
  return std::string(c);
}

// Sign of a detail record: "H" credit, "D" debit, "?" anything else.
std::string Signo(std::string_view c) {
  // This only picks the character shown; the arithmetic is in SumaDetalles, which tests the same
  // two letters and leaves out an amount shown here with "?".
  if (c == "H") return "+";
  if (c == "D") return "-";
  return "?";
}

// The checks of a payment (014) and of its detail records (the sign).
constexpr Comprobacion kIndicador{
    C(59, 1), [](std::string_view c) { return c == "0" || c == "1"; },
    "Error en el registro %d: valor del Indicativo de presentación (%1.1s) no reconocido.\n"};
// It has no message because it serves only the references list of the detail view, where a failure
// marks the cell and writes no error line.
constexpr Comprobacion kSigno{C(71, 1), [](std::string_view c) { return c == "H" || c == "D"; }};

// The 24 characters from 46 are the same ones that the header's IBAN column shows in five pieces
// (4, 4, 4, 2 and 10), so the check covers exactly what that cell displays.
constexpr Comprobacion kIban{C(46, 24), CTareasFicherosSEPA::ValidaIBAN,
                             "Error en el registro %d: el valor de la cuenta IBAN (%24.24s) no es válido.\n"};
constexpr Columna kCabecera[] = {
    Col("Cód. Ordenante - Sufijo", "%9.9s - %3.3s", {C(4, 9), C(13, 3)}).Mide(140, Cen),
    ColFechaDDMMAA("Fecha Envío", 31).Mide(80, Cen),
    Col("IBAN", "%4.4s%4.4s%4.4s%2.2s%10.10s", {C(46, 4), C(50, 4), C(54, 4), C(58, 2), C(60, 10)})
        .Mide(200, Cen).Comprueba(kIban),
};

// A row draws on three records, so En names the slot that each field comes from. LeeRegistros
// marks the amount as column 6, so inserting or moving a column before it means changing that
// index too.
constexpr Columna kBeneficiarios[] = {
    Col("Ref. Beneficiario", "%12.12s", {En(R010, C(16, 12))}).Mide(100),
    Col("Nombre", "%40.40s", {En(R010, C(31, 40))}).Mide(220),
    Col("Provincia", "%30.30s", {En(R013, C(40, 30))}).Mide(80),
    Col("País", "%20.20s", {En(R013, C(70, 20))}).Mide(80),
    Col("Nº Pago", "%8.8s", {En(R014, C(31, 8))}).Mide(70),
    Col("Fecha Pago", "%s", {En(R014, C(39, 8, FechaOVacia))}).Mide(80),
    Col("Importe", "%13.13s,%2.2s", {En(R014, C(47, 10, Miles)), En(R014, C(57, 2))}).Mide(100, Der),
    Col("Indct.", "%s", {En(R014, C(59, 1, Indicador))}).Mide(40, Cen).Comprueba(kIndicador),
    Col("Cd. ISO", "%2.2s", {En(R014, C(60, 2))}).Mide(50),
    Col("Cd. Est.", "%6.6s", {En(R014, C(62, 6))}).Mide(80),
};

// Columns 1 and 2 are marked by index when the file's sum or record count disagrees. Column 0 has
// no field behind it: LeeRegistros writes its text.
constexpr Columna kTotales[] = {
    ColTexto("Nº Fichero Lógico").Mide(150, Der),
    Col("Total neto remesa (€)", "%s,%2.2s", {C(31, 10, Miles), C(41, 2)}).Mide(150, Der),
    Col("Nº Registros", "%-.13s", {C(43, 10, Miles)}).Mide(150, Der),
    // Filled by the dialog: the physical file's total.
    ColTexto("Total neto fichero físico (€)").Mide(200, Der),
};

// Four records make up this single row. The two columns titled "CP" are different fields: five
// characters of the 012 record and nine of the 013 record.
constexpr Columna kColumnasDatos[] = {
    Col("Nombre", "%40.40s", {En(D010, C(31, 40))}).Mide(230),
    Col("Domicilio", "%45.45s", {En(D011, C(31, 45))}).Mide(230),
    Col("CP", "%5.5s", {En(D012, C(31, 5))}).Mide(50),
    Col("Plaza", "%40.40s", {En(D012, C(36, 40))}).Mide(120),
    Col("CP", "%9.9s", {En(D013, C(31, 9))}).Mide(80),
    Col("Provincia", "%30.30s", {En(D013, C(40, 30))}).Mide(100),
    Col("País", "%20.20s", {En(D013, C(70, 20))}).Mide(80),
};

// MuestraRegistrosBeneficiario marks the amount as column 2 when the details do not add up to it,
// so that position must be kept.
constexpr Columna kColumnasPago[] = {
    Col("Nº Pago", "%8.8s", {C(31, 8)}).Mide(70),
    Col("Fecha Pago", "%2.2s/%2.2s/%4.4s", {C(39, 2), C(41, 2), C(43, 4)}).Mide(80),
    Col("Importe", "%s,%2.2s", {C(47, 10, Miles), C(57, 2)}).Mide(150, Der),
    Col("Indicativo Presentación", "%s", {C(59, 1, Indicador)}).Mide(150, Cen).Comprueba(kIndicador),
    Col("Cód. ISO", "%2.2s", {C(60, 2)}).Mide(80),
    Col("Cód. Estadístico", "%2.2s", {C(62, 6)}).Mide(100),
};

// The sign stands at 71, after the amount it belongs to (59 to 70), but is shown in front: "H"
// puts "+" before the figure and "D" puts "-". The check on the sign therefore reddens the amount
// cell.
constexpr Columna kColumnasReferencias[] = {
    Col("Nº Pago", "%8.8s", {C(31, 8)}).Mide(70),
    Col("Ref. Fra. Pago", "%12.12s", {C(39, 12)}).Mide(120),
    Col("Fecha Emisión", "%2.2s/%2.2s/%4.4s", {C(51, 2), C(53, 2), C(55, 4)}).Mide(100),
    Col("Importe", "%s%s,%2.2s", {C(71, 1, Signo), C(59, 10, Miles), C(69, 2)}).Mide(150, Der).Comprueba(kSigno),
    Col("Concepto", "%28.28s", {C(72, 28)}).Mide(300),
};

// Report lines.
constexpr Plantilla kLineaCabecera("%9.9s %3.3s  %2.2s/%2.2s/%2.2s %4.4s%4.4s%4.4s%2.2s%10.10s",
                                   {C(4, 9), C(13, 3), C(31, 2), C(33, 2), C(35, 2), C(46, 4), C(50, 4), C(54, 4),
                                    C(58, 2), C(60, 10)});
// The payment date and its blank only when there is a date.
std::string TrasBlancoFecha(std::string_view f) {
  // The template has no blank of its own between payment number and date, so a missing date takes
  // no room and the rest of the line moves eleven characters to the left.
  const std::string fecha = FechaOVacia(f);
  return fecha.empty() ? fecha : " " + fecha;
}
constexpr Plantilla kLineaBeneficiario(
    "%12.12s %.40s %.15s %s%s %13.13s,%2.2s  %s %s %s",
    {En(R010, C(16, 12)), En(R010, C(31, 40)), En(R013, C(40, 15)), En(R014, C(31, 8)),
     En(R014, C(39, 8, TrasBlancoFecha)), En(R014, C(47, 10, Miles)), En(R014, C(57, 2)), En(R014, C(59, 1)),
     En(R014, C(60, 2)), En(R014, C(62, 6))});
constexpr Plantilla kLineaTotal("%13.13s,%2.2s", {C(31, 10, Miles), C(41, 2)});

// Texts.
constexpr char kNoEsperado[] = "código de registro, de operación o nº de dato no esperados.\n";
constexpr char kSinTotal[] = "no se ha encontrado el registro de total general del fichero.";
// The computed sum comes before the stated one, the order in which CompruebaImporte is given them.
constexpr TextoImportes kSumaBeneficiario{
    "Error en el registro %d: la suma total real de pagos del beneficiario (%.2lf) no coincide con la que se recoge en "
    "el [Registro quinto de cabecera] (%.2lf).\n"};
constexpr TextoImportes kSumaFichero{
    "Error en el registro %d: la suma total pagos del fichero (%.2lf) no coincide con la que se recoge en el [Registro "
    "de totales] (%.2lf).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el número total real de registros del fichero (%ld) no coincide con el que se recoge en "
    "el [Registro de totales] (%ld).\n"};

// The records of a beneficiary after its "010", in their order, and the
// slot of the beneficiaries row each one fills (-1: none).
struct RegistroGrupo {
  // Three-character data code expected at position 28.
  const char* dato;
  int ranura;
};
// LeeRegistros advances one record per entry, so the order here is the order required in the file.
// "014" must stay last: the payment amount and the detail records are read from where this loop
// leaves the cursor. 011 and 012 must be present but fill no slot, as no column of the
// beneficiaries list shows them.
constexpr RegistroGrupo kGrupo[] = {{"011", -1}, {"012", -1}, {"013", R013}, {"014", R014}};

bool EsBeneficiario(const CursorRegistros& c, const char* dato) {
  return c.Es(0, "06") && c.Es(2, "59") && c.Es(28, dato);
}

// A detail record: its data code, as a whole number, from 15 to 44.
bool EsDetalle(const CursorRegistros& c) {
  // At the end of the file there is no record to read a code from; answering false here is also
  // what ends the loop in SumaDetalles.
  if (!c.Hay()) return false;
  // Both ends count: "015" and "044" are details, while "014" and "045" are not.
  const long dato = c.Entero(28, 3);
  return dato >= 15 && dato <= 44;
}

// The sum of the detail records after the record in hand, each amount with
// its sign ("H" adds, "D" subtracts, anything else nothing); each one a row
// of `referencias` when given.
std::int64_t SumaDetalles(CursorRegistros& c, Lista* referencias = nullptr) {
  std::int64_t suma = 0;
  // The first Avanza leaves the 014 record. The loop stops on the first record that is not a
  // detail without consuming it, so the caller can test it as the next 010 or the totals. With no
  // details the sum is 0.
  for (c.Avanza(); EsDetalle(c); c.Avanza()) {
    if (referencias != nullptr) referencias->MarcaComprobaciones(referencias->AnadeFila({c.Posicion()}));
    // Twelve digits, the last two of them decimals, are added as whole céntimos, so no rounding
    // enters the comparison. An "H" of 100,00 and a "D" of 25,50 give 10000 - 2550 = 7450.
    if (c.Es(71, "H")) suma += c.Centimos(59, 12);
    if (c.Es(71, "D")) suma -= c.Centimos(59, 12);
  }
  return suma;
}

}  // namespace

CRegistrosVisorPagosDomiciliados::CRegistrosVisorPagosDomiciliados() : CLectorRegistros("VisorPagosDomiciliados", 100) {
  DeclaraLista(kListaCabecera, kCabecera);
  // The 3 is the number of record slots behind a row: R010, R013 and R014.
  DeclaraLista(kListaBeneficiarios, kBeneficiarios, 3);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorPagosDomiciliados::LeeRegistros(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  Lista& beneficiarios = modelo_.ListaId(kListaBeneficiarios);
  Lista& totales = modelo_.ListaId(kListaTotales);
  std::int64_t sumaFichero = 0;

  c.Avanza();
  if (!(c.Es(0, "03") && c.Es(2, "59") && c.Es(28, "001"))) Fatal(kNoEsperado);
  cabecera.AnadeFila({c.Posicion()});
  CompruebaFila(c, cabecera, 0);
  cuerpo_.Cabecera("--- CABECERA DE ORDENATE ", 121);
  cuerpo_.Linea(FormateaTextos("%s  %s %s", {"Cd. Ord.-Suf.", "F. Envío", "IBAN Cuenta Cargo"}));
  cuerpo_.Linea(kLineaCabecera, c.Registro());

  // The loop below expects the cursor to be already on a beneficiary's 010 record, both on entry
  // and on each repeat.
  c.Avanza();
  cuerpo_.Linea("");
  cuerpo_.Cabecera("--- REGISTROS DE BENEFICIARIO ", 116);
  cuerpo_.Linea(FormateaTextos("%-12.12s %-40.40s %-15.15s %-8.8s %-10.10s %-16.16s %-4.4s %-7.7s %-8.8s",
                               {"Ref. Benefc.", "Nombre", "Provincia", "Nº Pago", "Fecha Pago", "Importe --------",
                                "Ind.", "Cd. ISO", "Cd. Est."}));
  // No row exists yet, hence -1; Nueva gives it the row of each group before a record is taken.
  RegistrosFila beneficiario(beneficiarios, -1);
  do {
    // Being a do-while, the loop demands at least one beneficiary. It also catches a stray record
    // after the details, since whatever is not an 08 record comes back here and must be a 010.
    if (!EsBeneficiario(c, "010")) Fatal(kNoEsperado);
    beneficiario.Nueva(beneficiarios.AnadeFila({}));
    TomaRegistro(beneficiario, R010, c);
    for (const RegistroGrupo& r : kGrupo) {
      c.Avanza();
      if (!EsBeneficiario(c, r.dato)) Fatal(kNoEsperado);
      if (r.ranura >= 0) TomaRegistro(beneficiario, r.ranura, c);
    }
    // Read now, while the cursor is on the 014 record; SumaDetalles moves past it. The file's sum
    // is built from these payment amounts, not from the details.
    const std::int64_t importe = c.Centimos(47, 12);
    sumaFichero += importe;
    cuerpo_.Linea(kLineaBeneficiario.Aplica(beneficiario.Registros()));

    CompruebaImporte(kSumaBeneficiario, SumaDetalles(c), importe, {&beneficiarios, beneficiario.fila, 6});
  } while (c.Hay() && !c.Es(0, "08"));

  // Reached on an 08 record or at the end of the file; both a missing total and an 08 without "59"
  // are reported as no total found.
  if (!(c.Es(0, "08") && c.Es(2, "59"))) Fatal(kSinTotal);
  cuerpo_.Cabecera("\n--- TOTAL REMESA ", 129);
  cuerpo_.Linea(FormateaTextos("%-16.16s %-13.13s", {"Suma Importes --", "Nº Registros"}));

  totales.AnadeFila({c.Posicion()});
  // The index counts from zero, so the first of three logical files reads "1º de 3".
  totales.PonTexto(0, 0, FormatoC("%dº de %d", FicheroLogico() + 1, FicherosLogicos()));
  CompruebaImporte(kSumaFichero, sumaFichero, c.Centimos(31, 12), {&totales, 0, 1});
  cuerpo_.Linea(kLineaTotal, c.Registro());

  // The totals record's own number serves as the record count, so the header and the totals record
  // are included in it.
  const int registros = c.Numero();
  CompruebaCuenta(kRegistros, registros, c.Entero(43, 10), {&totales, 0, 2}, registros);
  cuerpo_.Anade(FormateaTextos(" %-.13s\n\n", {Miles(c.Texto(43, 10))}));
}

Vista CRegistrosVisorPagosDomiciliados::MuestraRegistrosBeneficiario(const std::string& ruta, int i, int r) {
  Vista v;
  v.listas.emplace_back(kDetalleDatos, kColumnasDatos, 4);
  v.listas.emplace_back(kDetallePago, kColumnasPago);
  v.listas.emplace_back(kDetalleReferencias, kColumnasReferencias);
  // These references are taken once the three lists are in place; a later emplace_back could move
  // the lists and leave them dangling.
  Lista& datos = v.listas[0];
  Lista& pago = v.listas[1];
  Lista& referencias = v.listas[2];
  v.PonFuente(AbreFicheroLogico(ruta, i));

  CursorRegistros c = Cursor();
  int n = 0;
  while (c.Avanza() && !c.Es(0, "08")) {
    // Thanks to the short circuit, n grows only on 010 records, so it follows the rows of the
    // beneficiaries list, counted from zero. If r is past the last beneficiary, the three lists
    // stay empty.
    if (!EsBeneficiario(c, "010") || n++ != r) continue;
    // The group as it stands: the logical file has passed the reader.
    datos.AnadeFila({c.Posicion()});
    for (int ranura : {D011, D012, D013}) {
      c.Avanza();
      datos.PonRegistro(0, ranura, c.Posicion());
    }
    c.Avanza();
    pago.AnadeFila({c.Posicion()});
    if (c.Hay()) pago.MarcaComprobaciones(0);
    const std::int64_t importe = c.Centimos(47, 12);
    // The call does two jobs: it fills the references list and returns the sum to compare. The
    // amount was read beforehand because the cursor has left the payment record by the time it
    // returns.
    if (SumaDetalles(c, &referencias) != importe) pago.Marca(0, 2);
    break;
  }
  v.aviso = v.HayMarcas();
  CierraFicheroLogico();
  return v;
}
