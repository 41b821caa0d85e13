/*
 * Walks a logical file in its fixed record order, stopping with a fatal error where a required
 * record is not the next one. Several records make up one row, so each is put in a numbered slot
 * of its row, and the column and report tables name the slot and offset of each field.
 * LeeRegistros fills the ordering party first, then one row per invoice while it adds up amounts
 * and counts. The closing record is compared with those figures last, when the cursor has reached
 * it.
 */
#include "formats/aeb/RegistrosVisorNorma341.h"

#include <algorithm>
#include <array>

#include "formats/aeb/TotalesFichero.h"

using namespace qz::lectores;

namespace {

// Slots of the ordering-party row and of an invoices row.
enum : int { H001, H002, H003, H004, H007, H008, kRanurasCabecera };
// The order matters: F012 to F021 have to stay consecutive and in the order of kOpcionales,
// because the reading loop works out the slot as F012 plus the index there.
enum : int { F010, F011, F012, F013, F014, F015, F016, F017, F018, F021, kRanurasFactura };

// "CR" at offset 70 of "010" makes the amount negative.
bool Abono(std::string_view signo) { return signo == "CR"; }

// The whole part of the amount of "010" with its sign (offset 31 to 71),
// and the amount.
std::string EnteroFactura(std::string_view campo) {
  // Positions here count from offset 31 of the record: 0 to 9 are the whole part, 10 and 11 the
  // decimals, and 39 is offset 70, where the "CR" mark stands.
  return ConSigno(Abono(campo.substr(39, 2)), Miles(campo.substr(0, 10)));
}
std::string ImporteFactura(std::string_view campo) {
  return EnteroFactura(campo) + "," + std::string(campo.substr(10, 2));
}

// Text after a blank; nothing when its record is absent.
std::string TrasBlanco(std::string_view campo) {
  // The blank is added here and not in the column's format, so an address without "013" ends with
  // the text of "012" and no blank after it.
  std::string r(1, ' ');
  return r.append(campo);
}

// The coded fields of "001" and "010", checked where their columns show them.
constexpr Comprobacion kCargo{
    C(63, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
    "Error en el registro %d: el detalle de cargo solo puede tener los valores '0' (Sin detalle) o '1' (Con "
    "detalle).\n"};
constexpr Comprobacion kClave{C(63, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
                              "Error en el registro %d: valor %1.1s no permitido para la clave de gastos.\n"};
constexpr Comprobacion kConcepto{C(64, 1), [](std::string_view v) { return EsUnoDe(v, {"1", "8", "9"}); },
                                 "Error en el registro %d: valor %1.1s no permitido para el concepto de la orden.\n"};
constexpr Comprobacion kInstruccion{
    C(65, 1), [](std::string_view v) { return EsUnoDe(v, {"1", "2"}); },
    "Error en el registro %d: valor %1.1s no permitido para el codigo de instruccion de la orden de abono.\n"};

// Fields without En come from slot 0, the "001" record. Its dates are day first, unlike those of
// "021" in the invoices: 5 March of year 24 is "050324" here and "240305" there.
constexpr Columna kOrdenante[] = {
    Col("NIF/CIF/NIE - Suf.", "%9.9s-%3.3s", {C(4, 9), C(13, 3)}).Mide(100),
    ColFechaDDMMAA("F. Envío", 31, H001).Mide(70, Cen),
    ColFechaDDMMAA("F. Emisión", 37, H001).Mide(75, Cen),
    Col("Cuenta", "%4.4s %4.4s %2.2s %10.10s", {C(43, 4), C(47, 4), C(51, 2), C(53, 10)}).Mide(170, Cen),
    Col("D. Cargo", "%1.1s", {C(63, 1)}).Mide(64, Cen).Comprueba(kCargo),
    Col("Nombre", "%36.36s", {En(H002, C(31, 36))}).Mide(150),
    Col("Domicilio", "%36.36s", {En(H003, C(31, 36))}).Mide(150),
    Col("Plaza", "%36.36s", {En(H004, C(31, 36))}).Mide(100),
    Col("Nombre ordenante final", "%36.36s", {En(H007, C(31, 36))}).Mide(150),
    Col("Domicilio ordenante final", "%36.36s", {En(H008, C(31, 36))}).Mide(150),
};

constexpr Columna kFacturas[] = {
    Col("Ref. Beneficiario", "%12.12s", {C(16, 12)}).Mide(80),
    Col("Importe", "%s", {C(31, 41, ImporteFactura)}).Mide(100, Der),
    Col("Cuenta", "%4.4s %4.4s %2.2s %10.10s", {C(43, 4), C(47, 4), C(51, 2), C(53, 10)}).Mide(100),
    Col("Clave Gastos", "%1.1s", {C(63, 1)}).Mide(50, Cen).Comprueba(kClave),
    Col("Concepto", "%1.1s", {C(64, 1)}).Mide(50, Cen).Comprueba(kConcepto),
    Col("Abono directo", "%1.1s", {C(65, 1)}).Mide(50, Cen).Comprueba(kInstruccion),
    Col("Nombre", "%36.36s", {En(F011, C(31, 36))}).Mide(100, Cen),
    Col("Domicilio", "%36.36s%s", {En(F012, C(31, 36)), En(F013, C(31, 36, TrasBlanco))}).Mide(80),
    Col("C.P. y Plaza", "%36.36s", {En(F014, C(31, 36))}).Mide(80),
    Col("Provincia", "%36.36s", {En(F015, C(31, 36))}).Mide(80),
    Col("Concepto", "%36.36s %36.36s", {En(F016, C(31, 36)), En(F017, C(31, 36))}).Mide(80),
    Col("NIF", "%9.9s", {En(F018, C(31, 9))}).Mide(80),
    Col("Referencia para", "%13.13s", {En(F018, C(40, 13))}).Mide(80),
    Col("Id", "%18.18s", {En(F018, C(53, 18))}).Mide(80),
    ColFechaAAMMDD("Fecha Fra.", 31, F021).Mide(80),
    ColFechaAAMMDD("Fecha Vcmto. Fra.", 37, F021).Mide(80),
};
// Indexes from 0 into kFacturas, used to print the two dates with the columns' own templates; a
// column added or removed before them changes both.
constexpr int kColFechaFactura = 14, kColFechaVencimiento = 15;

constexpr auto kTotales = qz::aeb::ColumnasTotalesFichero(31);

// Report lines.
constexpr Plantilla kLineaOrdenante(
    "%9.9s-%3.3s %2.2s/%2.2s/%2.2s %2.2s/%2.2s/%2.2s %4.4s %4.4s %2.2s %10.10s %1.1s     %20.20s %20.20s %15.15s",
    {C(4, 9), C(13, 3), C(31, 2), C(33, 2), C(35, 2), C(37, 2), C(39, 2), C(41, 2), C(43, 4), C(47, 4), C(51, 2),
     C(53, 10), C(63, 1), En(H002, C(31, 36)), En(H003, C(31, 36)), En(H004, C(31, 36))});
constexpr Plantilla kLineaPorCuentaDe("%-20.20s  %-20.20s", {En(H007, C(31, 36)), En(H008, C(31, 36))});
// The ten digits of the whole part take 13 characters with their three separators, and a sign
// makes 14, the width given to the amount.
constexpr Plantilla kLineaFactura(
    "  %-12.12s %14.14s,%2.2s %4.4s %4.4s %2.2s %10.10s %1.1s %1.1s %1.1s %-20.20s %-20.20s %-15.15s %-15.15s",
    {C(16, 12), C(31, 41, EnteroFactura), C(41, 2), C(43, 4), C(47, 4), C(51, 2), C(53, 10), C(63, 1), C(64, 1),
     C(65, 1), En(F011, C(31, 36)), En(F012, C(31, 36)), En(F014, C(31, 36)), En(F015, C(31, 36))});
constexpr Plantilla kLineaConcepto("  %-20.20s %-9.9s %-13.13s %-18.18s ",
                                   {En(F016, C(31, 36)), En(F018, C(31, 9)), En(F018, C(40, 13)), En(F018, C(53, 18))});

// Texts.
constexpr char kCabecera[] = "se esperaba el primer registro de cabecera";
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el Registro de "
    "total general (%.13s.%2.2s).\n"};
constexpr TextoCuentas kFacturasDeclaradas{
    "Error en el registro %d: el numero de ordenes de pago real (%ld) no coincide con el que se recoge en el Registro "
    "de total general (%ld).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el numero total de registros real (%ld) no coincide con el que se recoge en el Registro "
    "de total general (%ld).\n"};

constexpr const char* kOpcionales[] = {"012", "013", "014", "015", "016", "017", "018", "021"};

}  // namespace

CRegistrosVisorNorma341::CRegistrosVisorNorma341() : CLectorRegistros("Confirming 34_1", 72) {
  DeclaraLista(kListaOrdenante, kOrdenante, kRanurasCabecera);
  DeclaraLista(kListaFacturas, kFacturas, kRanurasFactura);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorNorma341::LeeRegistros(CursorRegistros& c) {
  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  Lista& facturas = modelo_.ListaId(kListaFacturas);
  Lista& totales = modelo_.ListaId(kListaTotales);
  auto es = [&](const char* clave, const char* dato) { return c.Es(0, clave) && c.Es(28, dato); };
  // Either key is accepted for the records inside an invoice; it is the loop's closing condition
  // that holds the next "010" to the key of the first.
  auto esFactura = [&](const char* dato) { return (c.Es(0, "0656") || c.Es(0, "0657")) && c.Es(28, dato); };

  // The headers, kept for the report lines; an absent one is empty.
  RegistrosFila cabeceras(ordenante, 0);
  c.Avanza();
  if (!es("0362", "001")) Fatal(kCabecera);
  // cabeceras already refers to row 0, but the row is added only once "001" is confirmed and
  // before its first record is stored.
  ordenante.AnadeFila({});
  TomaRegistro(cabeceras, H001, c);
  for (auto [dato, ranura] : {std::pair{"002", H002}, std::pair{"003", H003}, std::pair{"004", H004}}) {
    c.Avanza();
    if (!es("0362", dato)) Fatal(kCabecera);
    TomaRegistro(cabeceras, ranura, c);
  }
  c.Avanza();
  for (auto [dato, ranura] : {std::pair{"007", H007}, std::pair{"008", H008}}) {
    // The cursor moves on only after a match, so with "008" straight after "004" the first pass
    // leaves the record alone and the second takes it. With neither, it stays on the record to be
    // passed over.
    if (!es("0362", dato)) continue;
    TomaRegistro(cabeceras, ranura, c);
    c.Avanza();
  }

  cuerpo_.CabeceraHasta("--- ORDENANTE ", 142);
  cuerpo_.Linea(FormateaTextos("%-13.13s %8.8s %8.8s %-23.23s %5.5s %-20.20s %-20.20s %-15.15s",
                               {"NIF-Sufijo", "F. Envio", "F. Emisión", "Cuenta", "Cargo", "Nombre", "Domicilio",
                                "Plaza"}));
  cuerpo_.Linea(kLineaOrdenante.Aplica(cabeceras.Registros()));
  if (!cabeceras[H007].empty() || !cabeceras[H008].empty()) {
    cuerpo_.Linea(FormateaTextos("%-21.21s %-20.20s", {"Por cuenta de: Nombre", "Domicilio"}));
    cuerpo_.Linea(kLineaPorCuentaDe.Aplica(cabeceras.Registros()));
  }

  // The record after the headers is counted and passed over.
  c.Avanza();
  cuerpo_.CabeceraHasta("\n--- FACTURAS ", 142);

  if (!esFactura("010")) Fatal("se esperaba registro de detalle 010");
  const std::string clave(c.Texto(0, 4));
  std::int64_t suma = 0;
  long g = 0;
  RegistrosFila factura(facturas, 0);
  do {
    // factura is used again for each invoice, so it has to be moved to the new row before any of
    // its slots is filled.
    factura.Nueva(facturas.AnadeFila({}));
    TomaRegistro(factura, F010, c);
    // The sum is in cents: 1500,25 followed by a "CR" of 500,25 gives 150025 - 50025 = 100000.
    if (Abono(c.Texto(70, 2))) suma -= c.Centimos(31, 12);
    else suma += c.Centimos(31, 12);
    c.Avanza();

    if (!esFactura("011")) Fatal("se esperaba registro de detalle 011");
    TomaRegistro(factura, F011, c);
    c.Avanza();
    // One pass in list order, each record optional. With "014" and then "021", k = 2 fills slot
    // F014 and k = 7 fills F021. A repeated record or one out of order matches no later k, stays
    // under the cursor, ends the invoice loop and fails the "0856" check.
    for (int k = 0; k < static_cast<int>(std::size(kOpcionales)); ++k) {
      if (!esFactura(kOpcionales[k])) continue;
      TomaRegistro(factura, F012 + k, c);
      c.Avanza();
    }

    const auto registros = factura.Registros();
    cuerpo_.Linea(FormateaTextos(
        "* %-12.12s %-17.17s %-23.23s %s %s %s %-20.20s %-20.20s %-15.15s %-15.15s",
        {"Referencia", "Importe..........", "Cuenta", "G", "C", "I", "Nombre", "Domicilio", "C.P. y Plaza", "Provincia"}));
    cuerpo_.Linea(kLineaFactura.Aplica(registros));
    cuerpo_.Linea(FormateaTextos("  %-20.20s %-9.9s %-13.13s %-18.18s %-8.8s %-8.8s",
                                 {"Concepto", "NIF", "Ref. para", "Id. Beneficiario", "F. Fra.", "F. Vcmto."}));
    // The dates come from "021" through the list's templates, so the report and the list show them
    // alike.
    cuerpo_.Linea(kLineaConcepto.Aplica(registros) + kFacturas[kColFechaFactura].plantilla.Celda(registros) + " " +
                  kFacturas[kColFechaVencimiento].plantilla.Celda(registros));
    ++g;
  } while (c.Es(0, clave) && c.Es(28, "010"));

  // Only the key of the intermediate totals is checked; the figures compared below are all from
  // "0962".
  if (!c.Es(0, "0856")) Fatal("se esperaba el registro de totales \"0856\"");
  c.Avanza();
  if (!c.Es(0, "0962")) Fatal("se esperaba el registro de totales \"0962\"");
  totales.AnadeFila({c.Posicion()});
  CompruebaImporte(kSuma, suma, c.Centimos(31, 12), Miles(c.Texto(31, 10)), c.Texto(41, 2), {&totales, 0, 0});
  CompruebaCuenta(kFacturasDeclaradas, g, c.Entero(43, 8), {&totales, 0, 1});
  // Has to be done with the cursor on "0962", so that this record counts too. A data file with one
  // invoice and no optional records has nine: four headers, the one passed over, "010", "011",
  // "0856" and "0962".
  CompruebaCuenta(kRegistros, c.Numero(), c.Entero(51, 10), {&totales, 0, 2});
  qz::aeb::InformeTotalesFichero(cuerpo_, 142, c.Registro(), 31);
  cuerpo_.Linea("");
}
