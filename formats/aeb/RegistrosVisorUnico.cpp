/*
 * Reads a single-format confirming file into the lists and the text report, moving forwards only:
 * header, suppliers with their payments, totals. The constant tables say which slice of which
 * record each column or report line shows and which checks go with it; LeeRegistros feeds them
 * record by record. Payments are not listed while reading: pagos_ keeps their file positions and
 * primerPago_ the first payment of each supplier. MuestraDetallePago turns those positions into
 * rows, so it needs a finished read, and each new read clears both vectors.
 */
#include "formats/aeb/RegistrosVisorUnico.h"

#include <cstdlib>

using namespace qz::lectores;

namespace {

// Slots of a header row ("1", "2"), of a supplier row ("3", "4") and of a
// payment row ("5", "6").
constexpr int R1 = 0, R2 = 1;
// Slots start again at 0 for each kind of row, since a row holds just its own pair of records.
constexpr int R3 = 0, R4 = 1;
// The same order is used where the pair is built by hand: the positions given to AnadeFila and the
// `pago` array in LeeRegistros.
constexpr int R5 = 0, R6 = 1;

// The second argument is what tells an amount (1) from a plain count (0, in NumeroOrdenes).
std::string Importe(std::string_view campo) { return CTareasFicherosSEPA::FormateaImporte(std::string(campo), 1); }
std::string NumeroOrdenes(std::string_view campo) { return CTareasFicherosSEPA::FormateaImporte(std::string(campo), 0); }

// The payment type of the header.
std::string TipoPago(std::string_view c) {
  if (c == "1") return "Estándar";
  if (c == "2") return "Pronto pago";
  if (c == "3") return "Otros";
  // An unknown code leaves the cell empty; kTipoPago gives the error line for it.
  return {};
}

// Sign and amount of a payment ("6" from offset 21): "-" before a
// negative amount, nothing before a positive one ("+" or blank), no amount
// for any other sign.
std::string ImportePago(std::string_view c) {
  // For "-000000000012345" the sign is the first character and the other 15 are the amount. The
  // three cases must stay in step with the sum in LeeRegistros, or the list would show amounts
  // that the total leaves out.
  const std::string_view signo = c.substr(0, 1);
  if (signo == "+" || signo == " ") return Importe(c.substr(1));
  if (signo == "-") return ConSigno(true, Importe(c.substr(1)));
  return {};
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kIbanCabecera{C(102, 34), [](std::string_view v) { return EnBlanco(v) || CTareasFicherosSEPA::ValidaIBAN(v); },
    "Error en el registro %d: la cuenta IBAN '%34.34s' no es válida\n"};
// A blank type fails too, unlike a blank IBAN in the header, because the blank is not one of the
// three codes.
constexpr Comprobacion kTipoPago{C(139, 1), [](std::string_view v) { return EsUnoDe(v, {"1", "2", "3"}); },
    "Error en el registro %d: el valor del código [Tipo de pago] no está permitido\n"};

// A payment's IBAN, blank ones included (see the payment's checks).
constexpr Comprobacion kIbanPago{C(2, 34), CTareasFicherosSEPA::ValidaIBAN,
    "Error en el registro %d: la cuenta IBAN [%34.34s] no es válida\n"};

// Mandatory header fields: a blank one has its line, in the order of the
// columns, and no red cell.
bool Informado(std::string_view campo) { return !EnBlanco(campo); }
constexpr Comprobacion kFechaRemesa = Comprobacion{C(74, 8), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Fecha Remesa].\n"}.SoloLinea();
constexpr Comprobacion kContrato = Comprobacion{C(82, 20), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Nº Contrato]\n"}.SoloLinea();
constexpr Comprobacion kDivisa = Comprobacion{C(136, 3), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Divisa]\n"}.SoloLinea();

constexpr Columna kCabecera[] = {
    Col("Nombre", "%s", {C(1, 50, SinBlancosDerecha)}).Mide(150),
    Col("NIF", "%s", {C(51, 15, SinBlancosDerecha)}).Mide(90, Cen),
    ColFechaAAAAMMDD("Fecha Proceso", 66, R1).Mide(100, Cen),
    Col("Fecha Remesa", "%s", {C(74, 8, FechaAaaammdd)}).Mide(100, Cen).Comprueba(kFechaRemesa),
    Col("Contrato", "%s", {C(82, 20, SinBlancosDerecha)}).Mide(100).Comprueba(kContrato),
    Col("IBAN", "%s", {C(102, 34, SinBlancosDerecha)}).Mide(100).Comprueba(kIbanCabecera),
    Col("Divisa", "%3.3s", {C(136, 3)}).Mide(50, Cen).Comprueba(kDivisa),
    Col("Tipo", "%s", {C(139, 1, TipoPago)}).Mide(80).Comprueba(kTipoPago),
    Col("Referencia", "%s", {C(140, 30, SinBlancosDerecha)}).Mide(150),
    Col("Domicilio", "%s", {En(R2, C(1, 65, SinBlancosDerecha))}).Mide(150),
    Col("Población", "%s", {En(R2, C(66, 40, SinBlancosDerecha))}).Mide(100),
    Col("CP", "%s", {En(R2, C(106, 10, SinBlancosDerecha))}).Mide(80),
};
// Index in kCabecera, counted from 0. The tax identifier has no check tied to its column, so
// LeeRegistros marks this cell by hand; a column inserted before it must move this number.
constexpr int kColNif = 1;

// Mandatory supplier fields, as those of the header.
constexpr Comprobacion kNombreProveedor = Comprobacion{C(1, 70), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Nombre Proveedor]\n"}.SoloLinea();
constexpr Comprobacion kIdProveedor = Comprobacion{C(71, 20), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Identificación Proveedor]\n"}.SoloLinea();
constexpr Comprobacion kDomicilioProveedor = Comprobacion{C(91, 65), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Domicilio Proveedor]\n"}.SoloLinea();
constexpr Comprobacion kPoblacionProveedor = Comprobacion{C(156, 40), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Población Proveedor]\n"}.SoloLinea();
constexpr Comprobacion kPaisProveedor = Comprobacion{C(206, 2), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Pais Proveedor]\n"}.SoloLinea();
// Offset 1 here lies in the "4" record, not in the "3" like the supplier checks above; the Email
// column that carries this check reads slot R4.
constexpr Comprobacion kEmailProveedor = Comprobacion{C(1, 50), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Email Proveedor]\n"}.SoloLinea();

// The fields of "3" follow one another without gaps: name 1-70, identifier 71-90, address 91-155,
// town 156-195, postal code 196-205, country 206-207. Changing one width moves every field after
// it, here, in the checks and in kLineaProveedor.
constexpr Columna kProveedores[] = {
    Col("Nombre", "%s", {C(1, 70, SinBlancosDerecha)}).Mide(150).Comprueba(kNombreProveedor),
    Col("Identificación", "%s", {C(71, 20, SinBlancosDerecha)}).Mide(80, Cen).Comprueba(kIdProveedor),
    Col("Domicilio", "%s", {C(91, 65, SinBlancosDerecha)}).Mide(150).Comprueba(kDomicilioProveedor),
    Col("Población", "%s", {C(156, 40, SinBlancosDerecha)}).Mide(150).Comprueba(kPoblacionProveedor),
    Col("CP", "%s", {C(196, 10, SinBlancosDerecha)}).Mide(80, Cen),
    Col("País", "%2.2s", {C(206, 2)}).Mide(40, Cen).Comprueba(kPaisProveedor),
    Col("Email", "%50.50s", {En(R4, C(1, 50))}).Mide(100).Comprueba(kEmailProveedor),
    Col("Email Secundario", "%50.50s", {En(R4, C(51, 50))}).Mide(100),
    Col("Teléfono", "%15.15s", {En(R4, C(101, 15))}).Mide(100),
    Col("FAX", "%50.50s", {En(R4, C(116, 50))}).Mide(100),
};

// Only the IBAN has a check tied to its column. The mandatory payment fields are checked in
// LeeRegistros, where no payment row exists yet, so they give lines and no red cell.
constexpr Columna kPagos[] = {
    Col("F. Pago", "%1.1s", {C(1, 1)}).Mide(55, Cen),
    Col("IBAN", "%s", {C(2, 34, SinBlancosDerecha)}).Mide(120).Comprueba(kIbanPago),
    Col("BIC", "%s", {C(36, 11, SinBlancosDerecha)}).Mide(90, Cen),
    Col("Cuenta Internacional", "%s", {C(47, 34, SinBlancosDerecha)}).Mide(120),
    Col("País Banco", "%2.2s", {C(81, 2)}).Mide(40, Cen),
    Col("Código ABA", "%s", {C(83, 11, SinBlancosDerecha)}).Mide(80, Cen),
    Col("Tipo", "%2.2s", {C(94, 2)}).Mide(40, Cen),
    Col("Por cuenta de", "%s", {C(96, 40, SinBlancosDerecha)}).Mide(10),
    Col("Num. Fra.", "%s", {En(R6, C(1, 20, SinBlancosDerecha))}).Mide(100),
    Col("Importe            ", "%s", {En(R6, C(21, 16, ImportePago))}).Mide(120, Der),
    ColFechaAAAAMMDD("F. Emisión", 37, R6).Mide(80, Cen),
    ColFechaAAAAMMDD("F. Vcmto.", 45, R6).Mide(80, Cen),
    ColFechaAAAAMMDD("F. Prórroga", 53, R6).Mide(80, Cen),
    Col("Referencia Pago", "%s", {En(R6, C(61, 16, SinBlancosDerecha))}).Mide(120),
};

// No checks are tied to these columns: both figures can be judged only against the whole file, so
// LeeRegistros marks cells 0 and 1 after the last supplier.
constexpr Columna kTotales[] = {
    Col("Número de órdenes ", "%s", {C(1, 12, NumeroOrdenes)}).Mide(273, Cen),
    Col("Importe total (€)", "%s", {C(13, 15, Importe)}).Mide(273, Cen),
};

// Report lines.
constexpr Plantilla kLineaCabecera(
    "%-50.50s %-9.9s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %-20.20s %-34.34s %-3.3s %1.1s",
    {C(1, 50), C(51, 9), C(72, 2), C(70, 2), C(66, 4), C(80, 2), C(78, 2), C(74, 4), C(82, 20), C(102, 34), C(136, 3),
     C(139, 1)});
// Shared by the line of titles and the line of data, so that both keep the same widths.
constexpr char kFormatoDomicilio[] = "%-30.30s %-30.30s %-20.20s %-5.5s";
constexpr Plantilla kLineaDomicilio(kFormatoDomicilio, {En(R1, C(140, 30)), En(R2, C(1, 30)), En(R2, C(66, 20)),
                                                        En(R2, C(106, 5))});
constexpr char kFormatoProveedor[] = "%-30.30s %-20.20s %-30.30s %-20.20s %-5.5s %-2.2s %-30.30s";
constexpr Plantilla kLineaProveedor(kFormatoProveedor, {En(R3, C(1, 30)), En(R3, C(71, 20)), En(R3, C(91, 30)),
                                                        En(R3, C(156, 20)), En(R3, C(196, 5)), En(R3, C(206, 2)),
                                                        En(R4, C(1, 30))});
// The two leading spaces match the "* " that opens the line of titles in LeeRegistros; the widths
// of both formats have to change together.
constexpr Plantilla kLineaPago("  %-1.1s %-34.34s %-11.11s %-34.34s %-2.2s %-11.11s %-2.2s %-20.20s %21.21s",
                               {En(R5, C(1, 1)), En(R5, C(2, 34)), En(R5, C(36, 11)), En(R5, C(47, 34)),
                                En(R5, C(81, 2)), En(R5, C(83, 11)), En(R5, C(94, 2)), En(R6, C(1, 20)),
                                En(R6, C(21, 16, ImportePago))});
// Each date is stored as year, month, day and printed the other way round: "20240315" at offset 37
// takes 43-44, 41-42 and 37-40 and gives "15/03/2024".
constexpr Plantilla kLineaFechas("  %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %-16.16s",
                                 {C(43, 2), C(41, 2), C(37, 4), C(51, 2), C(49, 2), C(45, 4), C(59, 2), C(57, 2),
                                  C(53, 4), C(61, 16)});

// Texts. A mandatory field left blank has a line and no red cell.
constexpr Comprobacion kNombreOrdenante{C(1, 50), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Nombre Ordenante].\n"};
constexpr Comprobacion kIdOrdenante{C(51, 15), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Identificación Ordenante].\n"};
constexpr Comprobacion kFormaPago{C(1, 1), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Forma de pago]\n"};
// Applies only when the payment form at offset 1 is "T". With any other form it does not fail, and
// LeeRegistros relies on that to pass a blank IBAN on to kIbanPago.
constexpr Comprobacion kIbanObligatorio = Comprobacion{C(2, 34), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [IBAN] cuando la forma de pago es "
    "'Transferencia'\n"}.Si(C(1, 1), "T");
constexpr Comprobacion kBicObligatorio = Comprobacion{C(36, 11), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [BIC] cuando la forma de pago es "
    "'Transferencia'\n"}.Si(C(1, 1), "T");
// Offsets from here on are those of the "6" record, whereas the payment checks above read the "5".
constexpr Comprobacion kFactura{C(1, 20), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Nº Factura]\n"};
constexpr Comprobacion kFechaEmision{C(37, 8), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Fecha emisión]\n"};
constexpr Comprobacion kFechaVencimiento{C(45, 8), Informado,
    "Error en el registro %d: no se ha informado el campo obligatorio [Fecha vencimiento]\n"};
// The checks of each record, in the order they are reported.
constexpr const Comprobacion* kObligatoriosOrdenante[] = {&kNombreOrdenante, &kIdOrdenante};
constexpr const Comprobacion* kObligatoriosFactura[] = {&kFactura, &kFechaEmision, &kFechaVencimiento};
// The count found comes first and the declared one second.
constexpr TextoCuentas kOrdenes{
    "Error en el registro %d: el numero total de órdenes real (%ld) no coincide con el que se recoge en el Registro de "
    "totales (%ld).\n"};
// The sum found is passed as a number, but the declared one as text already formatted, so the line
// shows it just as the report does.
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el Registro de "
    "totales (%s).\n"};

}  // namespace

// Lists whose rows come from a pair of records are declared with 2; the totals row has a single
// record and leaves the argument out.
CRegistrosVisorUnico::CRegistrosVisorUnico() : CLectorRegistros("Confirming Unico", 250) {
  DeclaraLista(kListaCabecera, kCabecera, 2);
  DeclaraLista(kListaProveedores, kProveedores, 2);
  DeclaraLista(kListaPagos, kPagos, 2);
  DeclaraLista(kListaTotales, kTotales);
}

// Follows the grammar of the file with one record of look-ahead: each Avanza brings the record
// that decides whether the current loop goes on. A record out of its place ends in Fatal, and the
// steps after each of those tests take the right record for granted.
void CRegistrosVisorUnico::LeeRegistros(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  Lista& proveedores = modelo_.ListaId(kListaProveedores);
  Lista& totales = modelo_.ListaId(kListaTotales);
  // Emptied before anything is read, so that a reading that stops early cannot leave payments of
  // the previous logical file to be shown.
  pagos_.clear();
  primerPago_.clear();

  c.Avanza();
  // The same two keys by which EsLimite recognises the opening record of this norm.
  if (!(c.Es(0, "1") && c.Es(170, "FU"))) Fatal("se esperaba el primer registro de cabecera");
  // The row is added before its records are known and its slots are filled as they arrive; without
  // a "2" record, slot R2 stays unfilled.
  RegistrosFila cabeceras(cabecera, cabecera.AnadeFila({}));
  cabeceras.Pon(R1, c);
  CompruebaCampos(kObligatoriosOrdenante, c, nullptr, 0);
  // A tax identifier given is checked by the validator, whose text is the line.
  char* error = nullptr;
  // A blank identifier already has its line from kIdOrdenante, so the validator sees only those
  // that were given.
  if (!kIdOrdenante.Falla(c.Registro()) && !ValidaIdentificadorFiscal(std::string(c.Texto(51, 15)).c_str(), &error)) {
    AnadeError(error != nullptr ? error : "", {&cabecera, 0, kColNif});
    // The validator hands its text over through `error`, to be released with free; a null pointer
    // is harmless here.
    std::free(error);
  }
  // Comes after the name and identifier checks, so the lines of the column checks follow theirs.
  CompruebaFila(c, cabecera, 0, R1);

  c.Avanza();
  // The second header is optional: the cursor moves on only when it was there, so in both cases it
  // ends on the first supplier.
  if (c.Es(0, "2")) {
    TomaRegistro(cabeceras, R2, c);
    c.Avanza();
  }
  cuerpo_.Cabecera("--- CABECERA ", 135);
  cuerpo_.Linea(FormateaTextos("%-50.50s %-9.9s %-10.10s %-10.10s %-20.20s %-34.34s %-3.3s %1.1s",
                               {"Nombre", "Identificación", "F. Proceso", "F. Remesa", "Contrato", "IBAN", "DIV", "T"}));
  cuerpo_.Linea(kLineaCabecera, cabeceras[R1]);
  cuerpo_.Linea(FormateaTextos(kFormatoDomicilio, {"Referencia", "Domicilio", "Población", "CP"}));
  cuerpo_.Linea(kLineaDomicilio.Aplica(cabeceras.Registros()));

  std::int64_t suma = 0;
  // Counts suppliers, not payments; this is what the declared number of orders is compared with.
  int k = 0;
  RegistrosFila proveedor(proveedores, 0);
  do {
    if (!c.Es(0, "3")) Fatal("se esperaba el primer registro de detalle de proveedor");
    proveedor.Nueva(proveedores.AnadeFila({}));
    // Taken before the supplier's payments are added, so it is the index of its first one. Two
    // suppliers with 2 and 3 payments give {0, 2}.
    primerPago_.push_back(pagos_.size());
    TomaRegistro(proveedor, R3, c);

    c.Avanza();
    if (!c.Es(0, "4")) Fatal("se esperaba el segundo registro de detalle de proveedor");
    TomaRegistro(proveedor, R4, c);
    cuerpo_.Linea("");
    cuerpo_.Cabecera("--- PROVEEDOR ", 133);
    cuerpo_.Linea(FormateaTextos(kFormatoProveedor,
                                 {"Nombre", "Identificación", "Domicilio", "Población", "CP", "PA", "Email"}));
    cuerpo_.Linea(kLineaProveedor.Aplica(proveedor.Registros()));

    c.Avanza();
    for (bool primero = true;; primero = false) {
      if (!c.Es(0, "5")) Fatal("se esperaba el primer registro de detalle de pago");
      const off_t posicion5 = c.Posicion();
      // A copy, because the cursor moves on to the "6" record and the report line needs both texts
      // at once.
      const std::string registro5(c.Registro());
      // The IBAN is checked when it is given or not required, its line
      // before the BIC's. A wrong IBAN's cell turns red when its supplier's
      // payments are shown; the notice shows now.
      CompruebaCampos({&kFormaPago, &kIbanObligatorio}, c, nullptr, 0);
      // The notice is raised by hand, as there is no row yet to carry the red cell. The first test
      // keeps a blank IBAN of a "T" payment from being reported twice.
      if (!kIbanObligatorio.Falla(c.Registro()) && !CompruebaCampos({&kIbanPago}, c, nullptr, 0)) modelo_.aviso = true;
      CompruebaCampos({&kBicObligatorio}, c, nullptr, 0);

      c.Avanza();
      if (!c.Es(0, "6")) Fatal("se esperaba el segundo registro de detalle de pago");
      // Stored only once both records have been found, so every entry is a complete pair.
      pagos_.emplace_back(posicion5, c.Posicion());
      CompruebaCampos(kObligatoriosFactura, c, nullptr, 0);
      // The sum is kept in whole cents, so no rounding builds up: "+" with 12345 and then "-" with
      // 2345 leave 10000, that is 100.00.
      if (c.Es(21, "+") || c.Es(21, " ")) suma += c.Centimos(22, 15);
      else if (c.Es(21, "-")) suma -= c.Centimos(22, 15);

      // One section head for each supplier, before its first payment.
      if (primero) cuerpo_.Cabecera("--- PAGOS ", 137);
      const std::string_view pago[] = {registro5, c.Registro()};
      cuerpo_.Linea(FormateaTextos("* %-1.1s %-34.34s %-11.11s %-34.34s %-2.2s %-11.11s %-2.2s %-20.20s %21.21s",
                                   {"F", "IBAN", "BIC", "Cuenta Internacional", "PA", "Código ABA", "TP",
                                    "Nº Factura", "Importe -------------"}));
      cuerpo_.Linea(kLineaPago.Aplica(pago));
      cuerpo_.Linea(FormateaTextos("  %-10.10s %-10.10s %-10.10s %-16.16s",
                                   {"F. Emisión", "F.Vncmto.", "F. Prórro.", "Ref. Pago"}));
      cuerpo_.Linea(kLineaFechas, c.Registro());

      // The next record decides: "5" or "6" stays with this supplier, "3" starts another one, and
      // anything else must be the totals record.
      c.Avanza();
      // A "6" here is a payment without its first record.
      if (!c.Es(0, "5") && !c.Es(0, "6")) break;
    }
    ++k;
  } while (c.Es(0, "3"));

  if (!c.Es(0, "7")) Fatal("se esperaba el registro de totales");
  totales.AnadeFila({c.Posicion()});
  CompruebaCuenta(kOrdenes, k, c.Entero(1, 12), {&totales, 0, 0});
  // Formatted once, so the error line and the report show the same text.
  const std::string total = Importe(c.Texto(13, 15));
  CompruebaImporte(kSuma, suma, c.Centimos(13, 15), total, "", {&totales, 0, 1});
  cuerpo_.Cabecera("\n--- TOTAL FICHERO ", 128);
  cuerpo_.Linea(FormateaTextos("%-15.15s %-20.20s", {"Nº Ordenes", "Suma Importes"}));
  cuerpo_.Linea(FormateaTextos("%-15.15s %-20.20s", {NumeroOrdenes(c.Texto(1, 12)), total}));
  cuerpo_.Anade("\n");
}

// Payments of supplier `k` run from its own entry in primerPago_ up to the next supplier's. With
// {0, 2} and 5 payments, row 0 shows payments 0 and 1, and row 1 shows 2 to 4.
void CRegistrosVisorUnico::MuestraDetallePago(int k) {
  Lista& pagos = modelo_.ListaId(kListaPagos);
  // Emptied before the range test, so a row that does not exist leaves an empty list, not the
  // payments of the last supplier shown.
  pagos.Vacia();
  if (k < 0 || static_cast<std::size_t>(k) >= primerPago_.size()) return;
  const std::size_t desde = primerPago_[static_cast<std::size_t>(k)];
  // The last supplier has no next entry, so its payments run to the end of pagos_.
  const std::size_t hasta =
      static_cast<std::size_t>(k) + 1 < primerPago_.size() ? primerPago_[static_cast<std::size_t>(k) + 1] : pagos_.size();
  for (std::size_t p = desde; p < hasta; ++p)
    pagos.MarcaComprobaciones(pagos.AnadeFila({pagos_[p].first, pagos_[p].second}));
  if (!pagos.Marcas().empty()) modelo_.aviso = true;
}
