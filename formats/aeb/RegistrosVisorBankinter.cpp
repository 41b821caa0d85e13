/*
 * Walks the cursor once, forwards, through a logical file of payment orders and fills the dialog's
 * lists and the text report from it. The column and template tables say which characters of which
 * record make up a cell or a report line; LeeRegistros stores an order's records in the slots
 * those tables name and then applies them. The sum and the order count gathered on the way are
 * compared with the totals record at the end. A missing required record stops the read through
 * Fatal.
 */
#include "formats/aeb/RegistrosVisorBankinter.h"

#include "formats/aeb/TotalesFichero.h"

using namespace qz::lectores;

namespace {

// Slots of a payment-orders row, in the order of the order's records.
enum : int { O010, O011, O012, O013, O014, O015, O016, O170, O018, kRanuras };

// "-" at offset 60 of "010" makes the amount negative.
bool Negativo(std::string_view signo) { return signo == "-"; }

// The whole part of the amount of "010" with its sign (offset 29 to 60),
// and the amount.
std::string EnteroOrden(std::string_view campo) {
  // Index 31 of the field is offset 60 of the record (29 + 31), so a table that uses this function
  // must pass C(29, 32, ...). With the 12 characters of the amount alone, substr(31, 1) would
  // throw, being past the end.
  return ConSigno(Negativo(campo.substr(31, 1)), Miles(campo.substr(0, 10)));
}
std::string ImporteOrden(std::string_view campo) { return EnteroOrden(campo) + "," + std::string(campo.substr(10, 2)); }

constexpr Columna kOrdenante[] = {
    Col("NIF/CIF", "%10.10s", {C(4, 10)}).Mide(80),
    ColFechaAAMMDD("Fecha Envío", 29).Mide(100, Cen),
    ColFechaAAMMDD("Fecha Emisión", 35).Mide(100, Cen),
    Col("Entidad", "%4.4s", {C(41, 4)}).Mide(80, Cen),
    Col("Sucursal", "%4.4s", {C(45, 4)}).Mide(80, Cen),
    Col("DC", "%2.2s", {C(63, 2)}).Mide(50, Cen),
    Col("Nº Contrato", "%10.10s", {C(49, 10)}).Mide(150, Cen),
};

// Fields written with plain C are read from slot 0, the order's "010"; the others name their slot
// with En. That is why O010 has to stay first in the enum.
constexpr Columna kOrdenes[] = {
    Col("NIF/CIF Proveedor", "%10.10s", {C(14, 10)}).Mide(80),
    Col("Importe", "%s", {C(29, 32, ImporteOrden)}).Mide(100, Der),
    Col("Entidad", "%4.4s", {C(41, 4)}).Mide(50),
    Col("Oficina", "%4.4s", {C(45, 4)}).Mide(50),
    Col("DC", "%2.2s", {C(63, 2)}).Mide(50, Cen),
    Col("Cuenta abono", "%10.10s", {C(49, 10)}).Mide(80),
    Col("Nombre", "%36.36s", {En(O011, C(29, 36))}).Mide(100, Cen),
    Col("Calle", "%31.31s %5.5s", {En(O012, C(29, 31)), En(O012, C(60, 5))}).Mide(100, Cen),
    Col("Teléfono", "%3.3s %7.7s", {En(O013, C(29, 3)), En(O013, C(32, 7))}).Mide(80, Cen),
    Col("C.P.", "%5.5s", {En(O014, C(29, 5))}).Mide(60, Cen),
    Col("Municipio", "%31.31s", {En(O014, C(34, 31))}).Mide(80),
    Col("Provincia", "%31.31s", {En(O015, C(29, 31))}).Mide(80),
    Col("País", "%2.2s", {En(O015, C(60, 2))}).Mide(40),
    Col("Nº FAX", "%3.3s %7.7s", {En(O016, C(29, 3)), En(O016, C(32, 7))}).Mide(80),
    Col("Email", "%36.36s", {En(O170, C(29, 36))}).Mide(80),
    ColFechaAAMMDD("Fecha Vcmto. Fra.", 29, O018).Mide(80),
    Col("Nº Factura", "%16.16s", {En(O018, C(35, 16))}).Mide(80),
};

constexpr auto kTotales = qz::aeb::ColumnasTotalesFichero(29);

// Report lines.
constexpr Plantilla kLineaOrdenante("%10.10s %2.2s/%2.2s/%2.2s %2.2s/%2.2s/%2.2s %4.4s %4.4s %2.2s %10.10s",
                                    {C(4, 10), C(33, 2), C(31, 2), C(29, 2), C(39, 2), C(37, 2), C(35, 2), C(41, 4),
                                     C(45, 4), C(63, 2), C(49, 10)});
// Whole part and decimals are separate fields here, and the sign goes with the whole part. The
// date of "018" is stored year first, so its pairs are taken backwards: "240315" at offset 29
// prints as 15/03/24.
constexpr Plantilla kLineaOrden(
    "  %-10.10s %14.14s,%2.2s %4.4s %4.4s %2.2s %10.10s %-20.20s %-15.15s %5.5s %-20.20s %-10.10s %2.2s "
    "%2.2s/%2.2s/%2.2s",
    {C(14, 10), C(29, 32, EnteroOrden), C(39, 2), C(41, 4), C(45, 4), C(63, 2), C(49, 10), En(O011, C(29, 36)),
     En(O012, C(29, 31)), En(O014, C(29, 5)), En(O014, C(34, 31)), En(O015, C(29, 31)), En(O015, C(60, 2)),
     En(O018, C(33, 2)), En(O018, C(31, 2)), En(O018, C(29, 2))});
constexpr Plantilla kLineaFactura("  %-16.16s", {En(O018, C(35, 16))});

// The records of an order after its "010", in their order; a fatal text
// for the required ones.
constexpr struct {
  const char* dato;
  int ranura;
  const char* falta;
} kRegistrosOrden[] = {
    {"011", O011, "se esperaba registro de beneficiario 011"},
    {"012", O012, "se esperaba registro de beneficiario 012"},
    {"013", O013, nullptr},
    {"014", O014, "se esperaba registro de beneficiario 014"},
    {"015", O015, "se esperaba registro de beneficiario 015"},
    {"016", O016, nullptr},
    {"170", O170, nullptr},
    {"018", O018, "se esperaba registro de beneficiario 018"},
};

// Texts.
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el Registro de "
    "totales (%.13s.%2.2s).\n"};
constexpr TextoCuentas kOrdenesDeclaradas{
    "Error en el registro %d: el numero de ordenes de pago real (%ld) no coincide con el que se recoge en el Registro "
    "de totales (%ld).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el numero total de registros real (%ld) no coincide con el que se recoge en el Registro "
    "de totales (%ld).\n"};

}  // namespace

CRegistrosVisorBankinter::CRegistrosVisorBankinter() : CLectorRegistros("Confirming Bankinter", 72) {
  DeclaraLista(kListaOrdenante, kOrdenante);
  DeclaraLista(kListaOrdenes, kOrdenes, kRanuras);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorBankinter::LeeRegistros(CursorRegistros& c) {
  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  Lista& ordenes = modelo_.ListaId(kListaOrdenes);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  if (!(c.Es(0, "0356") && c.Es(26, "001"))) Fatal("se esperaba el primer registro de cabecera");
  CompruebaFila(c, ordenante, ordenante.AnadeFila({c.Posicion()}));
  cuerpo_.CabeceraHasta("--- ORDENANTE ", 142);
  cuerpo_.Linea(FormateaTextos("%-10.10s %-8.8s %-8.8s %-4.4s %-4.4s %-2.2s %-s",
                               {"NIF", "F. Envio", "F. Emis.", "Ent.", "Ofi.", "DC", "Nº Contrato"}));
  cuerpo_.Linea(kLineaOrdenante, c.Registro());
  c.Avanza();
  cuerpo_.CabeceraHasta("\n--- ÓRDENES DE PAGO ", 142);

  std::int64_t suma = 0;
  long g = 0;
  std::string clave;
  RegistrosFila orden(ordenes, 0);
  do {
    if (!((c.Es(0, "0656") || c.Es(0, "0657") || c.Es(0, "0659")) && c.Es(26, "010")))
      Fatal("se esperaba registro de detalle 010");
    // The key is taken from the order just opened, and both the record loop and the loop condition
    // compare with it. After a "0656" order, a "0657" record with "010" therefore ends the loop
    // and is rejected below as a missing totals record.
    clave = c.Texto(0, 4);
    orden.Nueva(ordenes.AnadeFila({}));
    TomaRegistro(orden, O010, c);
    if (Negativo(c.Texto(60, 1))) suma -= c.Centimos(29, 12);
    else suma += c.Centimos(29, 12);
    c.Avanza();
    for (const auto& r : kRegistrosOrden) {
      // A record that does not match stays under the cursor and is tried against the next entry.
      // With "014" right after "012", the "013" entry is passed over and "014" is taken by its
      // own. A second "011" in a row fails at the "012" entry, which is required, and ends the
      // read.
      if (!(c.Es(0, clave) && c.Es(26, r.dato))) {
        if (r.falta != nullptr) Fatal(r.falta);
        continue;
      }
      TomaRegistro(orden, r.ranura, c);
      c.Avanza();
    }

    cuerpo_.Linea(FormateaTextos(
        "* %-10.10s %-17.17s %-4.4s %-4.4s %-2.2s %-10.10s %-20.20s %-15.15s %-5.5s %-20.20s %-10.10s %-2.2s %-8.8s",
        {"NIF Prov. ", "Importe ---------", "Ent.", "Ofi.", "DC", "Cuenta", "Nombre", "Calle", "C.P.", "Municipio",
         "Provincia", "P.", "F. Venc."}));
    cuerpo_.Linea(kLineaOrden.Aplica(orden.Registros()));
    cuerpo_.Linea(FormateaTextos("  %-16.16s", {"Nº Factura"}));
    cuerpo_.Linea(kLineaFactura.Aplica(orden.Registros()));
    ++g;
  } while (c.Es(0, clave) && c.Es(26, "010"));

  if (!c.Es(0, "0856")) Fatal("se esperaba el registro de totales");
  // The row has to exist before the checks below, since they name its cells as row 0, columns 0 to
  // 2, to turn them red on a difference.
  totales.AnadeFila({c.Posicion()});
  CompruebaImporte(kSuma, suma, c.Centimos(29, 12), Miles(c.Texto(29, 10)), c.Texto(39, 2), {&totales, 0, 0});
  CompruebaCuenta(kOrdenesDeclaradas, g, c.Entero(41, 8), {&totales, 0, 1});
  // The cursor still stands on the totals record here; moving it before this check would change
  // the number compared.
  CompruebaCuenta(kRegistros, c.Numero(), c.Entero(49, 10), {&totales, 0, 2});
  qz::aeb::InformeTotalesFichero(cuerpo_, 142, c.Registro(), 29);
  cuerpo_.Linea("");
}
