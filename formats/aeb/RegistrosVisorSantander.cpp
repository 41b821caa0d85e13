/*
 * Reads a confirming remittance made of a header record (1), one or more payment records (2) and a
 * totals record (3), filling the main lists and the text report in one pass. It keeps a running
 * count and a signed sum of the payments and compares both with the totals record at the end. A
 * separate method finds one payment again by its row number and spreads that single record over
 * four detail lists. The payment checks are defined once and shared by the main list and the
 * detail columns, and the amount check also decides what enters the sum.
 */
#include "formats/aeb/RegistrosVisorSantander.h"

using namespace qz::lectores;

namespace {

// A payment's amount is numeric unless it holds something other than
// digits; 15 blanks mean no amount.
bool ImporteNumerico(std::string_view importe) { return EnBlanco(importe) || SoloDigitos(importe); }

// The amount as the payments list shows it: grouped, or as it stands when
// it is not numeric.
std::string ImportePago(std::string_view campo) {
  // A field that fails the check is returned whole, so the cell shows the offending characters
  // rather than a grouped figure made from them.
  if (!ImporteNumerico(campo)) return std::string(campo);
  // The split is 13 whole digits and 2 decimals: "000000000123456" is cut into "0000000001234" and
  // "56". Thirteen digits with their four separators need 17 characters, which is the limit in the
  // format.
  return FormateaTextos("%.17s,%2.2s", {Miles(campo.substr(0, 13)), std::string(campo.substr(13, 2))});
}

// The checks of a payment record (2), in the order they are reported: two
// that the payments list shows no column for, then those of its columns.
constexpr Comprobacion kTipoIdentificador{C(16, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
    "Error en el registro %d: el valor del campo [Tipo de identificador del proveedor] (%1.1s) no está permitido.\n"};
// The payments list has no column for it, so the reader runs it through kSinColumnaEnPagos; in the
// detail view it belongs to the "Tipo Psna." column.
constexpr Comprobacion kTipoPersona{C(39, 1), [](std::string_view v) { return EsUnoDe(v, {"F", "J"}); },
    "Error en el registro %d: el valor del campo [Tipo persona] (%1.1s) no está permitido.\n"};
// A blank account passes, so a payment may come without an IBAN. The whole 47-character field is
// validated, though the message quotes only its first 24 characters.
constexpr Comprobacion kIban{
    C(413, 47), [](std::string_view v) { return EnBlanco(v) || CTareasFicherosSEPA::ValidaIBAN(v); },
    "Error en el registro %d: la cuenta IBAN (%24.24s) no es correcta.\n"};
// The same letter decides the sign of the amount in LeeRegistros: "F" adds and "A" subtracts. A
// new permitted value would also need a branch there, or its payments would be left out of the
// sum.
constexpr Comprobacion kTipoDocumento{C(463, 1), [](std::string_view v) { return EsUnoDe(v, {"F", "A"}); },
    "Error en el registro %d: el valor del campo [Tipo documento] (%1.1s) no está permitido.\n"};
// Used twice: as the check of the amount column and, in LeeRegistros, as the gate that keeps a
// wrong amount out of the sum.
constexpr Comprobacion kImporte{C(479, 15), ImporteNumerico,
    "Error en el registro %d: el campo [Importe] (%15.15s) contiene caracteres no numéricos.\n"};
// CompruebaFila gets its checks from the columns, so these two have to be run separately.
constexpr const Comprobacion* kSinColumnaEnPagos[] = {&kTipoIdentificador, &kTipoPersona};

constexpr Columna kCabecera[] = {
    Col("Operación", "%3.3s", {C(1, 3)}).Mide(80),
    Col("Cód. Cliente", "%10.10s", {C(4, 10)}).Mide(80),
    Col("Operación", "%3.3s", {C(14, 3)}).Mide(70),
    Col("Id. Cliente", "%22.22s", {C(17, 22)}).Mide(120),
    Col("Suf.", "%3.3s", {C(39, 3)}).Mide(40),
    Col("Nombre Cliente", "%40.40s", {C(42, 40)}).Mide(250),
    ColFechaAAAAMMDD("F. Remesa", 82).Mide(80),
    Col("Ref. Remesa", "%16.16s", {C(90, 16)}).Mide(100),
    Col("Moneda", "%3.3s", {C(106, 3)}).Mide(60, Cen),
};

// Each row rests on a single record, so fields need no slot. The order of the columns that carry a
// check (IBAN, document type, amount) matters, because errors are reported in that order.
constexpr Columna kPagos[] = {
    Col("Cód. Proveedor", "%15.15s", {C(1, 15)}).Mide(100),
    Col("Id. Proveedor", "%22.22s", {C(17, 22)}).Mide(100),
    Col("Primer apellido", "%30.30s", {C(40, 30)}).Mide(120),
    Col("Nombre", "%30.30s", {C(100, 30)}).Mide(120),
    Col("País Res.", "%2.2s", {C(130, 2)}).Mide(30),
    Col("Población", "%25.25s", {C(222, 25)}).Mide(80),
    Col("Provincia", "%25.25s", {C(255, 25)}).Mide(80),
    Col("SWIFT", "%12.12s", {C(401, 12)}).Mide(70),
    Col("IBAN", "%s", {C(413, 47, SinBlancosDerecha)}).Mide(70).Comprueba(kIban),
    Col("Tipo Doc.", "%1.1s", {C(463, 1)}).Mide(30).Comprueba(kTipoDocumento),
    Col("Importe (€)", "%s", {C(479, 15, ImportePago)}).Mide(100, Der).Comprueba(kImporte),
    Col("F. Emisión", "%s", {C(494, 8, FechaAaaammdd)}).Mide(80),
    Col("F. Vencimiento", "%s", {C(502, 8, FechaAaaammdd)}).Mide(80),
};

// The reader marks these by index: 0 when the count of payments disagrees, 1 when the sum does.
// The total is shown in two pieces, 7 to 19 and 20 to 21, which together are the 15 digits
// compared.
constexpr Columna kTotales[] = {
    Col("Nº Registros", "%s", {C(1, 6, Miles)}).Mide(150, Der),
    Col("Total neto remesa (€)", "%.13s,%2.2s", {C(7, 13, Miles), C(20, 2)}).Mide(150, Der),
};

// This and the next three tables divide one payment record among the lists of the detail view.
// Here the identifier type and person type have columns of their own, so their failures can be
// seen as marked cells.
constexpr Columna kColumnasProveedor[] = {
    Col("Cód. Proveedor", "%15.15s", {C(1, 15)}).Mide(110),
    Col("Tipo Id. Prov.", "%1.1s", {C(16, 1)}).Mide(60).Comprueba(kTipoIdentificador),
    Col("Id. Proveedor", "%22.22s", {C(17, 22)}).Mide(110),
    Col("Tipo Psna.", "%1.1s", {C(39, 1)}).Mide(60).Comprueba(kTipoPersona),
    Col("Primer apellido", "%30.30s", {C(40, 30)}).Mide(200),
    Col("Segundo apellido", "%30.30s", {C(70, 30)}).Mide(150),
    Col("Nombre", "%30.30s", {C(100, 30)}).Mide(150),
    Col("País Res.", "%2.2s", {C(130, 2)}).Mide(60),
};

constexpr Columna kColumnasDomicilio[] = {
    Col("Tipo Vía", "%2.2s", {C(132, 2)}).Mide(30),
    Col("Domicilio", "%40.40s", {C(134, 40)}).Mide(200),
    Col("Nº", "%8.8s", {C(174, 8)}).Mide(30),
    Col("Ampliación Domicilio", "%40.40s", {C(182, 40)}).Mide(150),
    Col("Población", "%25.25s", {C(222, 25)}).Mide(100),
    Col("C. P.", "%8.8s", {C(247, 8)}).Mide(60),
    Col("Provincia", "%25.25s", {C(255, 25)}).Mide(80),
    Col("País", "%2.2s", {C(280, 2)}).Mide(40),
    Col("Teléfono", "%14.14s", {C(282, 14)}).Mide(60),
    Col("FAX", "%14.14s", {C(296, 14)}).Mide(60),
    Col("Email", "%60.60s", {C(310, 60)}).Mide(100),
};

// The IBAN and document type reuse the checks of the payments list, so a value rejected there is
// rejected here as well.
constexpr Columna kColumnasPago[] = {
    Col("Forma pago", "%1.1s", {C(370, 1)}).Mide(60),
    Col("Datos bancarios", "%30.30s", {C(371, 30)}).Mide(150),
    Col("SWIFT", "%12.12s", {C(401, 12)}).Mide(60),
    Col("IBAN", "%s", {C(413, 47, SinBlancosDerecha)}).Mide(150).Comprueba(kIban),
    Col("Moneda", "%3.3s", {C(460, 3)}).Mide(60),
    Col("Tipo Doc.", "%1.1s", {C(463, 1)}).Mide(60).Comprueba(kTipoDocumento),
    Col("Nº Documento", "%15.15s", {C(464, 15)}).Mide(150),
    Col("Importe", "%.13s,%2.2s", {C(479, 13, Miles), C(492, 2)}).Mide(200, Der),
};

constexpr Columna kColumnasFechas[] = {
    Col("F.Emisión", "%s", {C(494, 8, FechaAaaammdd)}).Mide(100),
    ColFechaAAAAMMDD("F.Vencimiento", 502).Mide(100),
    Col("Referencia 1", "%16.16s", {C(510, 16)}).Mide(100),
    Col("Referencia 2", "%20.20s", {C(526, 20)}).Mide(100),
    Col("Tipo Campo", "%1.1s", {C(546, 1)}).Mide(100),
    Col("Cód. Campo", "%7.7s", {C(547, 7)}).Mide(100),
    Col("Segmentación", "%1.1s", {C(554, 1)}).Mide(100),
    Col("Idioma", "%2.2s", {C(555, 2)}).Mide(100),
};

// Report lines.
constexpr Plantilla kLineaCabecera(
    "%3.3s  %-10.10s %3.3s %-22.22s %3.3s %-40.40s %2.2s/%2.2s/%4.4s %-16.16s %3.3s",
    {C(1, 3), C(4, 10), C(14, 3), C(17, 22), C(39, 3), C(42, 40), C(88, 2), C(86, 2), C(82, 4), C(90, 16), C(106, 3)});
// Dates are stored year first, so the pieces are picked in reverse: for the issue date at 494, the
// day comes from 500, the month from 498 and the year from 494, and "20300201" prints as
// 01/02/2030. The IBAN is cut to 24 characters to keep the line's width.
constexpr Plantilla kLineaPago(
    "%-15.15s %-9.9s %-30.30s %2.2s %-24.24s %1.1s %17.17s,%2.2s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s",
    {C(1, 15), C(17, 9), C(40, 30), C(280, 2), C(413, 24), C(463, 1), C(479, 13, Miles), C(492, 2), C(500, 2),
     C(498, 2), C(494, 4), C(508, 2), C(506, 2), C(502, 4)});
// The total, after the count on the same line.
constexpr Plantilla kLineaTotal("\t %13.13s,%2.2s", {C(7, 13, Miles), C(20, 2)});

// Texts.
constexpr TextoCuentas kNumeroPagos{
    "Error en el registro %d: el número de registros de Detalle del fichero (%ld) no coincide con el que recoge el "
    "[Registro de total de la remesa] (%ld).\n"};
// The computed sum goes first and the stated one second, matching the arguments of
// CompruebaImporte.
constexpr TextoImportes kSuma{
    "Error en el registro %d: la suma de importes del fichero (%.2lf) no coincide con el que recoge el [Registro de "
    "total de la remesa] (%.2lf).\n"};

}  // namespace

// Records are 577 characters long. The lists are declared without a slot count, as their rows come
// from one record each.
CRegistrosVisorSantander::CRegistrosVisorSantander() : CLectorRegistros("Confirming Santander", 577) {
  DeclaraLista(kListaCabecera, kCabecera);
  DeclaraLista(kListaPagos, kPagos);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorSantander::LeeRegistros(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  Lista& pagos = modelo_.ListaId(kListaPagos);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  // The cursor starts before the first record, so the Avanza above is what brings the header into
  // hand.
  if (!c.Es(0, "1")) Fatal("código de registro no esperado.");
  CompruebaFila(c, cabecera, cabecera.AnadeFila({c.Posicion()}));
  cuerpo_.Cabecera("--- CABECERA ", 127);
  cuerpo_.Linea(FormateaTextos("%3.3s  %-10.10s %3.3s %-22.22s %3.3s %-40.40s %-10.10s %-16.16s %3.3s",
                               {"Op.", "Cód. Clte.", "Op.", "Id. Cliente", "Sf.", "Nombre Cliente", "Fecha",
                                "Ref. Remesa", "Moneda"}));
  cuerpo_.Linea(kLineaCabecera, c.Registro());

  long n = 0;
  std::int64_t suma = 0;
  c.Avanza();
  for (;;) {
    // The test runs on entry and again after each payment that is not followed by a "3" record.
    // The same message therefore covers a remittance with no payments and a record of another type
    // among them.
    if (!c.Es(0, "2")) Fatal("el fichero debe contener al menos un registro de detalle de pago");
    // The section heading is written once, and only after the first record has proved to be a
    // payment.
    if (n == 0) {
      cuerpo_.Cabecera("\n--- DETALLE DE PAGOS ", 119);
      cuerpo_.Linea(FormateaTextos("%-15.15s %-9.9s %-30.30s %2.2s %-24.24s %1.1s %20.20s %10.10s %10.10s",
                                   {"Cód. Prov.", "Id. Prov.", "Apellido 1", "P.", "IBAN", "Tipo Doc.",
                                    "Importe ____________", "F. Emisión", "F.Vencimiento"}));
    }
    // The row is created first because both groups of checks below refer to it by number.
    const int fila = pagos.AnadeFila({c.Posicion()});
    // No list is passed because no cell shows these two fields. Running them before CompruebaFila
    // keeps their errors ahead of those of the columns.
    CompruebaCampos(kSinColumnaEnPagos, c, nullptr, fila);
    CompruebaFila(c, pagos, fila);
    // A credit adds to the sum, a debit takes from it; an amount found
    // wrong counts for nothing.
    if (!kImporte.Falla(c.Registro())) {
      // With "F" for 100,00 and "A" for 30,00 the sum is 10000 - 3000 = 7000 céntimos. A document
      // of another type changes nothing here, though it is still counted and printed.
      if (c.Es(463, "F")) suma += c.Centimos(479, 15);
      else if (c.Es(463, "A")) suma -= c.Centimos(479, 15);
    }
    // This must come before the Avanza that closes the loop, as it prints the record in hand.
    cuerpo_.Linea(kLineaPago, c.Registro());
    ++n;
    // The end of the file also leaves the loop; the test after it then reports the missing totals
    // record.
    if (!c.Avanza() || c.Es(0, "3")) break;
  }

  if (!c.Es(0, "3")) Fatal("no se ha encontrado el registro de total general del fichero.");
  cuerpo_.Cabecera("\n--- TOTAL REMESA ", 123);
  cuerpo_.Linea(FormateaTextos("%-20.20s\t%-17.17s", {"Nº Registros Detalle", "Total neto remesa"}));
  totales.AnadeFila({c.Posicion()});
  // Only payment records are in n, not the header or the totals record, and those with a rejected
  // amount are included.
  CompruebaCuenta(kNumeroPagos, n, c.Entero(1, 6), {&totales, 0, 0});
  cuerpo_.Linea(FormateaTextos("%-20.20s", {Miles(c.Texto(1, 6))}));
  // The 15 digits from 7 hold 13 whole digits and 2 decimals, read as céntimos like the running
  // sum.
  CompruebaImporte(kSuma, suma, c.Centimos(7, 15), {&totales, 0, 1});
  cuerpo_.Anade(kLineaTotal.Aplica(c.Registro()));
  cuerpo_.Linea(std::string(140, '-'));
}

Vista CRegistrosVisorSantander::MuestraDetallePago(const std::string& ruta, int i, int r) {
  Vista v;
  v.listas.emplace_back(kDetalleProveedor, kColumnasProveedor);
  v.listas.emplace_back(kDetalleDomicilio, kColumnasDomicilio);
  v.listas.emplace_back(kDetallePago, kColumnasPago);
  v.listas.emplace_back(kDetalleFechas, kColumnasFechas);
  // Opening comes before Cursor(), which is not told which logical file to walk.
  v.PonFuente(AbreFicheroLogico(ruta, i));

  CursorRegistros c = Cursor();
  int n = 0;
  while (c.Avanza() && !c.Es(0, "3")) {
    // The record type is tested first, so n advances only on payments and matches the row number
    // in the payments list, from zero. With r beyond the last payment the search stops at the
    // totals record and the lists stay empty.
    if (!c.Es(0, "2") || n++ != r) continue;
    // All four lists get the same record as their row 0, each showing its own fields, and are then
    // marked by their own columns' checks.
    for (Lista& l : v.listas) {
      l.AnadeFila({c.Posicion()});
      l.MarcaComprobaciones(0);
    }
    break;
  }
  // Set after the marking, since it depends on the marks left in the lists.
  v.aviso = v.HayMarcas();
  CierraFicheroLogico();
  return v;
}
