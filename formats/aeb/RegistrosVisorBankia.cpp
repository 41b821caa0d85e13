/*
 * Reads a payments file of fixed-width records whose type is the letter at position 30: a header
 * A, suppliers D and payments P in any order, and totals Z. Constant tables describe the columns,
 * their checks and the report lines; the constructor declares them and LeeRegistros walks the file
 * once. A row shows a single record, so rows are added from the cursor's position. The header's
 * customer and batch identifiers and the last new supplier are kept during the walk, as later
 * records are compared with them. A type out of sequence ends in Fatal, while a mismatch is
 * reported and reading goes on.
 */
#include "formats/aeb/RegistrosVisorBankia.h"

#include <string>
#include <string_view>

using namespace qz::lectores;

namespace {

constexpr int kLongitud = 300;

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kPais{C(46, 2), [](std::string_view v) { return EsUnoDe(v, {"ES", "01", "  "}); },
    "Error en el registro %d: el valor del campo [Identificador del país] (%2.2s) no está permitido.\n"};
// The test is an exact match, so a lower-case letter or a blank is reported.
constexpr Comprobacion kMovimiento{C(74, 1), [](std::string_view v) { return EsUnoDe(v, {"P", "F", "A"}); },
    "Error en el registro %d: el valor del campo [Tipo de movimiento] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kDivisa{C(133, 3), [](std::string_view v) { return EsUnoDe(v, {"EUR"}); },
    "Error en el registro %d: el valor del campo [Divisa] (%3.3s) no está permitido.\n"};
constexpr Comprobacion kMedioPago{C(136, 1), [](std::string_view v) { return EsUnoDe(v, {"C", "T", "*"}); },
    "Error en el registro %d: el valor del campo [Medio de pago] (%1.1s) no está permitido.\n"};
// A blank is accepted here, so a payment that states no beneficiary type passes, whereas a blank
// payment method does not.
constexpr Comprobacion kTipoBeneficiario{C(137, 1), [](std::string_view v) { return EsUnoDe(v, {"P", "C", " "}); },
    "Error en el registro %d: el valor del campo [Tipo de beneficiario] (%1.1s) no está permitido.\n"};

constexpr Columna kCabecera[] = {
    Col("Id. Cliente", "%10.10s", {C(0, 10)}).Mide(150),
    Col("Id. Lote", "%10.10s", {C(10, 10)}).Mide(150),
    ColFechaAAMMDD("Fecha Generación", 31).Mide(120, Cen),
    Col("Modo", "%1.1s", {C(43, 1)}).Mide(80, Cen),
    Col("Nombre", "%40.40s", {C(45, 40)}).Mide(400),
};

// A mandatory field: the line says only that the postal code is missing; no
// red cell.
constexpr Comprobacion kCodigoPostal =
    Comprobacion{C(224, 10), [](std::string_view v) { return !EnBlanco(v); },
                 "Error en el registro %d: el valor del campo [Código Postal] no se ha informado.\n"}.SoloLinea();

// The address is stored in three adjoining fields, 108 to 137, 138 to 167 and 168 to 173, and the
// cell joins them without separators.
constexpr Columna kProveedores[] = {
    Col("Id. Proveedor", "%15.15s", {C(31, 15)}).Mide(150),
    Col("País", "%2.2s", {C(46, 2)}).Mide(40, Cen).Comprueba(kPais),
    Col("NIF/CIF", "%20.20s", {C(48, 20)}).Mide(100),
    Col("Nombre", "%40.40s", {C(68, 40)}).Mide(150),
    Col("Domicilio", "%30.30s%30.30s%6.6s", {C(108, 30), C(138, 30), C(168, 6)}).Mide(150, Cen),
    Col("Provincia", "%15.15s", {C(174, 15)}).Mide(100),
    Col("Población", "%20.20s", {C(189, 20)}).Mide(100),
    Col("CP", "%10.10s", {C(224, 10)}).Mide(50, Cen).Comprueba(kCodigoPostal),
    Col("Teléfono", "%20.20s", {C(234, 20)}).Mide(100),
    Col("FAX", "%16.16s", {C(284, 16)}).Mide(100),
};

// The supplier identifier has to stay in column 0, the cell LeeRegistros marks when a payment does
// not belong to the current supplier. The amount is thirteen digits from 118 and two decimals from
// 131, which the sum reads as one field of 15.
constexpr Columna kPagos[] = {
    Col("Id. Proveedor", "%15.15s", {C(31, 15)}).Mide(150),
    Col("Id. Pago", "%15.15s", {C(46, 15)}).Mide(150),
    Col("Movimiento", "%1.1s", {C(74, 1)}).Mide(80, Cen).Comprueba(kMovimiento),
    Col("Ref. Pago", "%15.15s", {C(76, 15)}).Mide(150),
    ColFechaAAMMDD("F. Emisión", 91).Mide(100, Cen),
    Col("Documento referenciado", "%15.15s", {C(97, 15)}).Mide(50, Cen),
    ColFechaAAMMDD("F. Pago", 112).Mide(100, Cen),
    Col("Importe", "%.17s,%2.2s", {C(118, 13, Miles), C(131, 2)}).Mide(100, Der),
    Col("Divisa", "%3.3s", {C(133, 3)}).Mide(60, Cen).Comprueba(kDivisa),
    Col("Medio Pago", "%1.1s", {C(136, 1)}).Mide(80, Cen).Comprueba(kMedioPago),
    Col("Tipo Beneficiario", "%1.1s", {C(137, 1)}).Mide(60, Cen).Comprueba(kTipoBeneficiario),
    Col("Id. Beneficiario", "%20.20s", {C(138, 20)}).Mide(60, Cen),
    Col("Cuenta de pago", "%10.10s%15.15s", {C(158, 10), C(168, 15)}).Mide(60, Cen),
};

// The count comes first and the amount second; the checks of the Z record address these cells as 0
// and 1.
constexpr Columna kTotales[] = {
    Col("Número de registros del fichero ", "%.19s", {C(31, 15, Miles)}).Mide(273, Cen),
    Col("Importe total (€)", "%.17s,%2.2s", {C(46, 13, Miles), C(59, 2)}).Mide(273, Cen),
};

// Report lines.
constexpr int kAnchoInforme = 146;
constexpr int kApartadoProveedores = 1, kApartadoPagos = 2;
// The date is stored as year, month and day from 31, so the fields are listed backwards to print
// the day first: 240315 comes out as 15/03/24.
constexpr Plantilla kLineaCabecera("%-10.10s %-10.10s %2.2s/%2.2s/%2.2s      %1.1s    %-40.40s",
                                   {C(0, 10), C(10, 10), C(35, 2), C(33, 2), C(31, 2), C(43, 1), C(45, 40)});
// Just the first of the three address fields goes into the report; the list shows all of them.
constexpr Plantilla kLineaProveedor("  %-15.15s %-2.2s %-20.20s %-40.40s %-30.30s %-15.15s %-20.20s",
                                    {C(31, 15), C(46, 2), C(48, 20), C(68, 40), C(108, 30), C(174, 15), C(189, 20)});
constexpr Plantilla kLineaContacto("  %-10.10s %-20.20s %-16.16s", {C(224, 10), C(234, 20), C(284, 16)});
// Both dates are turned round as in the header line. Each takes 2+1+2+1+2 = 8 characters, the
// width of its title.
constexpr Plantilla kLineaPago(
    "  %-15.15s %15.15s %1.1s %15.15s %2.2s/%2.2s/%2.2s %15.15s %2.2s/%2.2s/%2.2s %.17s,%2.2s %3.3s %1.1s %1.1s "
    "%20.20s",
    {C(31, 15), C(46, 15), C(74, 1), C(76, 15), C(95, 2), C(93, 2), C(91, 2), C(97, 15), C(116, 2), C(114, 2),
     C(112, 2), C(118, 13, Miles), C(131, 2), C(133, 3), C(136, 1), C(137, 1), C(138, 20)});
// Prints the same 25 characters from 158 as the account column, with the first ten split into 4, 4
// and 2.
constexpr Plantilla kLineaCuenta("  %4.4s %4.4s %2.2s %15.15s", {C(158, 4), C(162, 4), C(166, 2), C(168, 15)});
constexpr Plantilla kLineaTotales("%-19.19s %-.17s,%2.2s", {C(31, 15, Miles), C(46, 13, Miles), C(59, 2)});

// Error lines.
constexpr TextoCampos kCliente{
    "Error en el registro %d: el valor del campo [Identificador del cliente] (%10.10s) no coincide con el informado en "
    "el [Registro de cabecera] (%10.10s).\n"};
constexpr TextoCampos kLote{
    "Error en el registro %d: el valor del campo [Identificador del lote] (%10.10s) no coincide con el informado en el "
    "[Registro de cabecera] (%10.10s).\n"};
constexpr TextoCampos kProveedor{
    "Error en el registro %d: el valor del campo [Identificador del proveedor] (%15.15s) no coincide con el informado "
    "en el [Registro de proveedor] (%15.15s).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el numero total de registros real (%ld) no coincide con el que se recoge en el Registro "
    "de totales (%ld).\n"};
// The real sum is printed as a number, but the declared one as two pieces of text, which is why
// the check is passed both forms.
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el Registro de "
    "totales (%.13s.%2.2s).\n"};

}  // namespace

// No record count is given, unlike in lists whose rows gather several records: here a row is one
// record.
CRegistrosVisorBankia::CRegistrosVisorBankia() : CLectorRegistros("Confirming Bankia", kLongitud) {
  DeclaraLista(kListaCabecera, kCabecera);
  DeclaraLista(kListaProveedores, kProveedores);
  DeclaraLista(kListaPagos, kPagos);
  DeclaraLista(kListaTotales, kTotales);
}

// Keeps one record of lookahead: the loop tests the type of the current record and advances at its
// end. The code after a Fatal counts on its not returning.
void CRegistrosVisorBankia::LeeRegistros(CursorRegistros& c) {
  Lista& proveedores = modelo_.ListaId(kListaProveedores);
  Lista& pagos = modelo_.ListaId(kListaPagos);
  Lista& totales = modelo_.ListaId(kListaTotales);
  c.Avanza();
  if (!c.Es(30, "A")) Fatal("se esperaba el primer registro de cabecera");
  modelo_.ListaId(kListaCabecera).AnadeFila({c.Posicion()});
  // Copied into strings, since they are compared with other records up to the totals, long after
  // the cursor has left the header.
  const std::string cliente(c.Texto(0, 10));
  const std::string lote(c.Texto(10, 10));
  // The two comparisons are independent, so one record can produce two error lines. The empty last
  // argument means that no cell is marked.
  auto compruebaIdentificadores = [&] {
    CompruebaIgual(kCliente, c.Texto(0, 10), cliente, {});
    CompruebaIgual(kLote, c.Texto(10, 10), lote, {});
  };
  cuerpo_.CabeceraHasta("--- CABECERA ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-10.10s %-10.10s %-13.13s %-4.4s %-40.40s",
                               {"Id. Cliente", "Id. Lote", "F. Generación", "Modo", "Nombre"}));
  cuerpo_.Linea(kLineaCabecera, c.Registro());

  c.Avanza();
  // At least one detail record is required: a header followed directly by the totals stops here.
  if (!c.Es(30, "D") && !c.Es(30, "P")) Fatal("se esperaba registro de detalle de proveedor o de pago");

  // The last new supplier: the current one of the payments that follow.
  std::string proveedor;
  std::int64_t suma = 0;
  while (c.Es(30, "D") || c.Es(30, "P")) {
    if (c.Es(30, "D")) {
      // Compares the whole record with the last new supplier, not with all the earlier ones: A, A,
      // B, A gives three rows. A repeat needs no further checks, as its text is identical to the
      // one already checked. The first supplier always differs from the empty string.
      if (c.Registro() != proveedor) {
        compruebaIdentificadores();
        // Copied whole, both for the comparison with the next D record and for the identifier that
        // later payments are checked against.
        proveedor = c.Registro();
        const int fila = proveedores.AnadeFila({c.Posicion()});
        // Runs the checks declared by the columns, here the country and the postal code. The row
        // comes first because a failed check may mark one of its cells.
        CompruebaFila(c, proveedores, fila);

        cuerpo_.CabeceraApartado(kApartadoProveedores, "\n--- PROVEEDOR ", kAnchoInforme);
        cuerpo_.Linea(FormateaTextos("* %-15.15s %2.2s %-20.20s %-40.40s %-30.30s %-15.15s %-20.20s",
                                     {"Id. Proveedor", "Pa", "NIF/CIF", "Nombre", "Domicilio", "Provincia",
                                      "Población"}));
        cuerpo_.Linea(kLineaProveedor, c.Registro());
        cuerpo_.Linea(FormateaTextos("  %-10.10s %-20.20s %-16.16s", {"CP", "Teléfono", "FAX"}));
        cuerpo_.Linea(kLineaContacto, c.Registro());
      }
    } else {
      compruebaIdentificadores();
      const int fila = pagos.AnadeFila({c.Posicion()});
      // Before any supplier there is none to belong to: an empty reference
      // matches no identifier and its line shows it blank.
      const std::string_view delProveedor = proveedor.empty() ? "" : std::string_view(proveedor).substr(31, 15);
      // The reference is a view into proveedor, which this branch does not change. A mismatch
      // marks the payment's first cell, but the payment still keeps its row and enters the sum.
      CompruebaIgual(kProveedor, c.Texto(31, 15), delProveedor, {&pagos, fila, 0});
      CompruebaFila(c, pagos, fila);
      // Reads whole part and decimals together, so 0000000000123 and 45 add 12345 hundredths. The
      // sum stays in integers and is free of rounding.
      suma += c.Centimos(118, 15);

      cuerpo_.CabeceraApartado(kApartadoPagos, "\n--- PAGOS ", kAnchoInforme);
      cuerpo_.Linea(FormateaTextos(
          "* %-15.15s %15.15s %1.1s %15.15s %8.8s %15.15s %8.8s %20.20s %3.3s %1.1s %1.1s %20.20s",
          {"Id. Proveedor", "Id. Pago", "M", "Ref. Pago", "F. Emis.", "Doc. Referenciado", "F. Pago", "Importe (€)",
           "Dv.", "M", "T", "Id. Beneficiario"}));
      cuerpo_.Linea(kLineaPago, c.Registro());
      cuerpo_.Linea(FormateaTextos("  %-28.28s", {"Cuenta de pago"}));
      cuerpo_.Linea(kLineaCuenta, c.Registro());
    }
    // Shared by both branches and by a repeated supplier, which does nothing else; without it the
    // loop would stay on the same record.
    c.Avanza();
  }

  // Also reached when a record of another type interrupts the details, since that ends the loop.
  if (!c.Es(30, "Z")) Fatal("se esperaba el registro de totales");
  compruebaIdentificadores();
  // Added before the two checks below, which refer to its cells as row 0.
  totales.AnadeFila({c.Posicion()});
  CompruebaCuenta(kRegistros, c.Numero(), c.Entero(31, 15), {&totales, 0, 0});
  // The comparison uses the 15 digits as one number; the two texts after it are what the error
  // line prints as the declared amount.
  CompruebaImporte(kSuma, suma, c.Centimos(46, 15), Miles(c.Texto(46, 13)), c.Texto(59, 2), {&totales, 0, 1});

  cuerpo_.CabeceraHasta("\n--- TOTAL FICHERO ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-19.19s %-20.20s", {"Nº Registros", "Suma Importes"}));
  cuerpo_.Linea(kLineaTotales, c.Registro());
  cuerpo_.Anade("\n");
}
