/*
 * Reads a confirming file in one pass with a cursor and turns it into list rows, report lines and
 * error lines, driven by constant tables of columns, checks and templates. The constructor hands
 * the column tables to the base class; LeeRegistros then takes records into the slots of a row, so
 * that a column or a report line can draw on several records of the same supplier or invoice. The
 * current supplier group is shared state: later records are compared with its 010, which must be
 * in place before an invoice is read. A record out of sequence ends in Fatal, while a wrong field
 * is reported and reading goes on.
 */
#include "formats/aeb/RegistrosVisorBanesto.h"

#include <span>
#include <string>
#include <string_view>

using namespace qz::lectores;

namespace {

// Slots of a header row, a supplier row and an invoice row.
constexpr int H001 = 0, H002 = 1;
// Slot 0 is the record a column field reads when it is not wrapped in En, so the record that opens
// a row has to keep the number 0.
constexpr int S010 = 0, S011 = 1, S012 = 2, S013 = 3, S014 = 4;
constexpr int F020 = 0, F021 = 1, F022 = 2, F023 = 3, F024 = 4, F025 = 5;

constexpr int kLongitud = 110;

struct Valor {
  std::string_view codigo;
  const char* texto;
};
constexpr Valor kSiNo[] = {{"1", "Sí"}, {"2", "No"}};
constexpr Valor kTimbres[] = {
    {"1", "No cobrar ni imprimir"}, {"2", "No cobrar e imprimir"}, {"3", "Cobrar e imprimir"}};
constexpr Valor kEnvios[] = {
    {"1", "Ordinario al proveedor"}, {"2", "Certificado al proveedor"}, {"3", "A la oficina para pagador"}};

// A flag's text; a value outside its table as it stands.
template <const auto& tabla>
std::string Texto(std::string_view c) {
  // The comparison covers the whole view, so a table code matches a field of exactly its length:
  // with kSiNo, "1" gives "Sí", while a blank falls through and is shown as a blank.
  for (const Valor& v : tabla)
    if (v.codigo == c) return v.texto;
  return std::string(c);
}
// Whether a flag holds a value of its table.
template <const auto& tabla>
bool Permitido(std::string_view c) {
  // Walks the same table as Texto, so a flag that is shown as raw text in its column is also one
  // that fails its check. A blank is in none of the tables and fails too.
  for (const Valor& v : tabla)
    if (v.codigo == c) return true;
  return false;
}

// The flags of the "002", each a value of its table.
constexpr Comprobacion kOrden{C(33, 1), Permitido<kSiNo>,
    "Error en el registro %d: el valor del campo [Orden] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kCruzado{C(34, 1), Permitido<kSiNo>,
    "Error en el registro %d: el valor del campo [Cruzado] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kTimbre{C(35, 1), Permitido<kTimbres>,
    "Error en el registro %d: el valor del campo [Timbre] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kEnvio{C(36, 1), Permitido<kEnvios>,
    "Error en el registro %d: el valor del campo [Envío] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kFirmar{C(37, 1), Permitido<kSiNo>,
    "Error en el registro %d: el valor del campo [Firmar] (%1.1s) no está permitido.\n"};
// The 34 characters run from 45 to 78, just before the Swift code at 79. The check names no slot;
// the IBAN column that declares it takes its field from the 022.
constexpr Comprobacion kIban{C(45, 34), CTareasFicherosSEPA::ValidaIBAN,
    "Error en el registro %d: la cuenta IBAN (%34.34s) no es válida.\n"};

// An invoice's amount after its sign (sign and twelve digits): "-" before a
// charge, nothing for a wrong sign.
std::string ImporteFactura(std::string_view campo) {
  // Taking substr(0, 1) is valid even on an empty field and yields an empty view, so such a field
  // leaves here before substr(1) is reached. With "C000000012345" the twelve digits after the sign
  // are formatted and the negative flag is set; with "A" in front the flag is off.
  if (campo.substr(0, 1) != "A" && campo.substr(0, 1) != "C") return {};
  return ConSigno(campo.substr(0, 1) == "C", ImporteMiles(campo.substr(1)));
}

// The net amount: nothing when it is zero or blank.
std::string ImporteNeto(std::string_view campo) {
  // The zero test compares text and needs exactly twelve zeros, the width of the net amount field.
  // Another width in the column or the report line would let a zero amount through to be
  // formatted.
  if (campo == "000000000000" || SinBlancosDerecha(campo).empty()) return {};
  return ImporteMiles(campo);
}

// Fields wrapped in En(H002, ...) stay empty in a file without the second header. The flag columns
// pair two tables on purpose: Texto turns the code into what the cell shows, and the check tests
// the raw code.
constexpr Columna kCabecera[] = {
    Col("Cód. Ordenante", "%10.10s", {C(3, 10)}).Mide(150),
    Col("Nombre", "%50.50s", {C(25, 50)}).Mide(150),
    Col("Empresa", "%4.4s", {C(75, 4)}).Mide(100, Cen),
    Col("Moneda", "%3.3s", {C(79, 3)}).Mide(80, Cen),
    Col("Tipo Remesa", "%2.2s", {C(82, 2)}).Mide(80),
    Col("Ref. Remesa", "%16.16s", {C(84, 16)}).Mide(100),
    Col("Fecha Emisión", "%2.2s/%2.2s/%4.4s", {En(H002, C(25, 2)), En(H002, C(27, 2)), En(H002, C(29, 4))}).Mide(100),
    Col("A la orden", "%s", {En(H002, C(33, 1, Texto<kSiNo>))}).Mide(100).Comprueba(kOrden),
    Col("Cruzado", "%s", {En(H002, C(34, 1, Texto<kSiNo>))}).Mide(100).Comprueba(kCruzado),
    Col("Timbre", "%s", {En(H002, C(35, 1, Texto<kTimbres>))}).Mide(100).Comprueba(kTimbre),
    Col("Correo", "%s", {En(H002, C(36, 1, Texto<kEnvios>))}).Mide(100).Comprueba(kEnvio),
    Col("Firmar", "%s", {En(H002, C(37, 1, Texto<kSiNo>))}).Mide(100).Comprueba(kFirmar),
};

// The supplier code has to stay in the first column, since the dialog links suppliers and invoices
// by that text. Offsets count from 0 in a 110-character record: the email starts at 55 and takes
// 55 characters, which ends exactly at the record's end.
constexpr Columna kProveedores[] = {
    Col("Cód. Proveedor", "%12.12s", {C(13, 12)}).Mide(100, Cen),
    Col("NIF", "%9.9s", {C(25, 9)}).Mide(80, Cen),
    Col("Nombre", "%72.72s", {C(34, 72)}).Mide(150),
    Col("Domicilio", "%72.72s", {En(S011, C(25, 72))}).Mide(100),
    Col("Plaza", "%36.36s", {En(S012, C(25, 36))}).Mide(100),
    Col("CP", "%8.8s", {En(S012, C(61, 8))}).Mide(60, Cen),
    Col("Provincia", "%36.36s", {En(S012, C(69, 36))}).Mide(80),
    Col("País Domicilio", "%2.2s", {En(S012, C(105, 2))}).Mide(60, Cen),
    Col("País Residencia", "%2.2s", {En(S012, C(107, 2))}).Mide(60, Cen),
    Col("Teléfono", "%15.15s", {En(S013, C(25, 15))}).Mide(80),
    Col("FAX", "%15.15s", {En(S013, C(40, 15))}).Mide(80),
    Col("Email", "%55.55s", {En(S013, C(55, 55))}).Mide(80),
    Col("Tipo", "%6.6s", {En(S014, C(25, 6))}).Mide(60),
};

// The supplier code comes first here as well, to match the first column of the suppliers list. The
// amount field takes 13 characters from 49, the sign and twelve digits, and so ends where the
// currency starts at 62. The account from 25 to 44 is split 4, 4, 2 and 10, and the IBAN follows
// at 45.
constexpr Columna kFacturas[] = {
    Col("Cód. Proveedor", "%12.12s", {C(13, 12)}).Mide(100),
    Col("Orden de Pago", "%12.12s", {C(25, 12)}).Mide(100),
    Col("Nº Factura", "%12.12s", {C(37, 12)}).Mide(100),
    Col("Importe", "%s", {C(49, 13, ImporteFactura)}).Mide(100, Der),
    Col("Moneda", "%3.3s", {C(62, 3)}).Mide(60, Cen),
    Col("Cd. Estadístico", "%6.6s", {C(75, 6)}).Mide(100, Cen),
    Col("Ref. Factura", "%16.16s", {C(81, 16)}).Mide(150, Cen),
    Col("Importe Neto", "%s", {C(97, 12, ImporteNeto)}).Mide(100, Der),
    Col("Fecha Emisión", "%2.2s/%2.2s/%4.4s", {En(F021, C(25, 2)), En(F021, C(27, 2)), En(F021, C(29, 4))}).Mide(100, Der),
    Col("Fecha Vencimiento", "%2.2s/%2.2s/%4.4s", {En(F021, C(33, 2)), En(F021, C(35, 2)), En(F021, C(37, 4))}).Mide(100, Cen),
    Col("Instrucción Pago", "%2.2s", {En(F021, C(41, 2))}).Mide(80, Cen),
    Col("Concepto", "%67.67s", {En(F021, C(43, 67))}).Mide(60, Cen),
    Col("Cuenta Abono", "%4.4s %4.4s %2.2s %10.10s",
        {En(F022, C(25, 4)), En(F022, C(29, 4)), En(F022, C(33, 2)), En(F022, C(35, 10))}).Mide(100, Cen),
    Col("IBAN", "%34.34s", {En(F022, C(45, 34))}).Mide(100, Cen).Comprueba(kIban),
    Col("Swift", "%11.11s", {En(F022, C(79, 11))}).Mide(60, Cen),
    Col("País", "%2.2s", {En(F022, C(90, 2))}).Mide(60, Cen),
    Col("Banco Beneficiario", "%75.75s", {En(F023, C(25, 75))}).Mide(60, Cen),
    Col("Localidad", "%75.75s", {En(F024, C(25, 75))}).Mide(60, Cen),
    Col("Domicilio", "%35.35s", {En(F025, C(25, 35))}).Mide(60, Cen),
    Col("CP", "%8.8s", {En(F025, C(60, 8))}).Mide(60, Cen),
};

// The amount is stored without a decimal mark: ten digits from 25 and two decimals from 35, joined
// by the comma of the format. The order of the columns matters, because LeeRegistros marks cells
// 0, 1 and 2 by number.
constexpr Columna kTotales[] = {
    Col("Importe total", "%.13s,%2.2s", {C(25, 10, Miles), C(35, 2)}).Mide(273, Cen),
    Col("Número de facturas", "%.13s", {C(37, 10, Miles)}).Mide(273, Cen),
    Col("Número de registros", "%.13s", {C(47, 10, Miles)}).Mide(273, Cen),
};

// Report lines.
constexpr Plantilla kLineaOrdenante("%-10.10s %-20.20s %-4.4s %-3.3s %-2.2s %-16.16s",
                                    {C(3, 10), C(25, 20), C(75, 4), C(79, 3), C(82, 2), C(84, 16)});
// Applied to the 002 record on its own, so its fields name no slot, unlike the columns that show
// the same data. The leading space separates it from kLineaOrdenante, to which it is appended.
constexpr Plantilla kLineaEmision(" %2.2s/%2.2s/%4.4s %-10.10s %-7.7s %-21.21s %-25.25s %-6.6s",
                                  {C(25, 2), C(27, 2), C(29, 4), C(33, 1, Texto<kSiNo>), C(34, 1, Texto<kSiNo>),
                                   C(35, 1, Texto<kTimbres>), C(36, 1, Texto<kEnvios>), C(37, 1, Texto<kSiNo>)});
// Applied to all the records of a group, so fields outside the 010 need En. The report cuts long
// texts that the list shows in full: the address keeps 30 of its 72 characters.
constexpr Plantilla kLineaProveedor("  %-10.10s %-12.12s %-9.9s %-30.30s %-30.30s %-15.15s %-8.8s %-15.15s",
                                    {C(3, 10), C(13, 12), C(25, 9), C(34, 30), En(S011, C(25, 30)), En(S012, C(25, 15)),
                                     En(S012, C(61, 8)), En(S012, C(69, 15))});
constexpr Plantilla kLineaContacto("  %2.2s %2.2s %-15.15s %-15.15s %-15.15s %6.6s",
                                   {En(S012, C(105, 2)), En(S012, C(107, 2)), En(S013, C(25, 15)), En(S013, C(40, 15)),
                                    En(S013, C(55, 15)), En(S014, C(25, 6))});
// A date takes 2+1+2+1+4 = 10 characters, the width its title has in LeeRegistros; the widths of
// both formats have to change together.
constexpr Plantilla kLineaFactura(
    "  %-12.12s %-12.12s %17.17s %-3.3s %-6.6s %-16.16s %-16.16s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %2.2s %-30.30s",
    {C(25, 12), C(37, 12), C(49, 13, ImporteFactura), C(62, 3), C(75, 6), C(81, 16), C(97, 12, ImporteNeto),
     En(F021, C(25, 2)), En(F021, C(27, 2)), En(F021, C(29, 4)), En(F021, C(33, 2)), En(F021, C(35, 2)),
     En(F021, C(37, 4)), En(F021, C(41, 2)), En(F021, C(43, 30))});
// The four account parts with their three spaces take 4+1+4+1+2+1+10 = 23 characters, which is the
// width of the "CCC" title printed above them.
constexpr Plantilla kLineaCuenta("  %-4.4s %-4.4s %-2.2s %-10.10s %-34.34s %-11.11s %2.2s %-30.30s %-30.30s",
                                 {En(F022, C(25, 4)), En(F022, C(29, 4)), En(F022, C(33, 2)), En(F022, C(35, 10)),
                                  En(F022, C(45, 34)), En(F022, C(79, 11)), En(F022, C(90, 2)), En(F023, C(25, 30)),
                                  En(F024, C(25, 30))});
constexpr Plantilla kLineaDomicilio("  %-30.30s %-8.8s", {En(F025, C(25, 30)), En(F025, C(60, 8))});
// Thirteen characters, the comma and two decimals make 16, the width of the "Suma de importes"
// title.
constexpr Plantilla kLineaTotales("%13.13s,%2.2s %13.13s %13.13s",
                                  {C(25, 10, Miles), C(35, 2), C(37, 10, Miles), C(47, 10, Miles)});

constexpr int kAnchoInforme = 146;

// Error lines.
constexpr TextoCampos kOrdenante{
    "Error en el registro %d: el valor del campo [Identificador del ordenante] (%10.10s) no coincide con el informado "
    "en el [Registro de cabecera] (%10.10s).\n"};
// The first value printed is the one found in the record and the second is the one it is compared
// with, in the order CompruebaIgual is called.
constexpr TextoCampos kCodigoProveedor{
    "Error en el registro %d: el valor del campo [Código de proveedor] (%12.12s) no coincide con el informado en el "
    "[Registro 010] (%12.12s).\n"};
constexpr TextoCampos kProveedorFactura{
    "Error en el registro %d: el valor del campo [Identificador del proveedor] (%12.12s) no coincide con el informado "
    "en el [Registro de cabecera] (%10.10s).\n"};
constexpr TextoCampo kSigno{"Error en el registro %d: el valor del campo [Signo] (%1.1s) inesperado.\n"};
constexpr TextoCampos kCliente{
    "Error en el registro %d: el valor del campo [Identificador del cliente] (%10.10s) no coincide con el informado en "
    "el [Registro de cabecera] (%10.10s).\n"};
constexpr TextoImportes kSuma{
    "Error en el registro %d: la suma de importes real (%.2lf) no coincide con la que se recoge en el Registro de "
    "totales (%.2lf).\n"};
constexpr TextoCuentas kFacturasTotal{
    "Error en el registro %d: el numero total de facturas real (%ld) no coincide con el que se recoge en el Registro "
    "de totales (%ld).\n"};
constexpr TextoCuentas kRegistrosTotal{
    "Error en el registro %d: el numero total de registros real (%ld) no coincide con el que se recoge en el Registro "
    "de totales (%ld).\n"};

// Sections of the report that alternate.
constexpr int kApartadoProveedores = 1, kApartadoFacturas = 2;

// The records that follow the first of a supplier group (010) or of an
// invoice (020), in their order: the slot each fills and, for a required
// one, the structural error of its absence.
struct Siguiente {
  const char* clave;
  int ranura;
  // Null marks an optional record: leeSiguientes then moves on to the next key without stopping.
  const char* falta = nullptr;
};
// The order is binding, because the table is walked once while the cursor moves forward. After
// 010, 013, 012 the 013 is taken, but the 012 is left unread, ends the main loop and is refused
// where the 099 is expected.
constexpr Siguiente kSiguientesProveedor[] = {{"011", S011}, {"012", S012}, {"013", S013}, {"014", S014}};
constexpr Siguiente kSiguientesFactura[] = {
    {"021", F021, "se esperaba el registro 021 de facturas"}, {"022", F022}, {"023", F023}, {"024", F024}, {"025", F025}};

}  // namespace

// The last argument is the number of records a row gathers and has to cover the highest slot: S014
// is 4, so suppliers declare 5, and F025 is 5, so invoices declare 6. Totals rows hold a single
// record and leave it out.
CRegistrosVisorBanesto::CRegistrosVisorBanesto() : CLectorRegistros("Confirming Banesto", kLongitud) {
  DeclaraLista(kListaCabecera, kCabecera, 2);
  DeclaraLista(kListaProveedores, kProveedores, 5);
  DeclaraLista(kListaFacturas, kFacturas, 6);
  DeclaraLista(kListaTotales, kTotales);
}

// Follows the file's sequence with one record of lookahead: a step tests the current record and
// advances once it has used it. The steps after a Fatal count on its not returning. The cursor is
// left on the 099, which fits the Avanza that opens the method.
void CRegistrosVisorBanesto::LeeRegistros(CursorRegistros& c) {
  Lista& proveedores = modelo_.ListaId(kListaProveedores);
  Lista& facturas = modelo_.ListaId(kListaFacturas);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  if (!c.Es(0, "001")) Fatal("se esperaba el primer registro de cabecera");
  RegistrosFila cabecera(modelo_.ListaId(kListaCabecera), 0);
  // The row is added empty and then filled by slots, as it is not yet known whether a 002 follows.
  cabecera.lista.AnadeFila({});
  TomaRegistro(cabecera, H001, c);
  // This is a view and not a copy, so the text of the 001 has to stay in place until the last
  // comparison, after the loop.
  const std::string_view ordenante = cabecera[H001].substr(3, 10);

  c.Avanza();
  // Without a 002 the cursor stays on the record just read and slot H002 stays empty, which is
  // what decides below whether the report line gets its second half.
  if (c.Es(0, "002")) {
    TomaRegistro(cabecera, H002, c);
    c.Avanza();
  }

  cuerpo_.CabeceraHasta("--- CABECERA ", kAnchoInforme);
  std::string titulos = FormateaTextos("%-10.10s %-20.20s %-4.4s %-3.3s %-2.2s %-16.16s",
                                       {"Ordenante", "Nombre", "Emp.", "Mon", "TR", "Ref. Remesa"});
  std::string datos = kLineaOrdenante.Aplica(cabecera[H001]);
  if (!cabecera[H002].empty()) {
    titulos += FormateaTextos(" %-10.10s %-10.10s %-7.7s %-21.21s %-25.25s %-6.6s",
                              {"F. Emisión", "A la orden", "Cruzado", "Timbre", "Correo", "Firmar"});
    datos += kLineaEmision.Aplica(cabecera[H002]);
  }
  cuerpo_.Linea(titulos);
  cuerpo_.Linea(datos);

  // Guarantees that a group is loaded before an invoice is checked. On an empty grupo[S010],
  // substr(13, 12) would throw out_of_range.
  if (!c.Es(0, "010")) Fatal("se esperaba un registro de proveedor \"010\"");

  // The records of the last supplier group that was new (none yet): the
  // invoices that follow name its supplier code.
  RegistrosFila grupo(proveedores, 0);
  RegistrosFila factura(facturas, 0);
  // Row at which the next new group is inserted. It goes up after a run of invoices and not after
  // a group.
  int indiceGrupo = 0;
  // Whole hundredths, so that adding many invoices brings in no rounding error before the
  // comparison with the 099.
  std::int64_t suma = 0;
  long numeroFacturas = 0;
  // Every record but the headers names the ordering party again, and those
  // of a group after its 010, and of its invoices, name its supplier.
  auto compruebaOrdenante = [&] { CompruebaIgual(kOrdenante, c.Texto(3, 10), ordenante, {}); };
  // The text is a parameter because group records and invoice records report the same mismatch in
  // different words. The group is captured by reference, so the code compared is that of the
  // latest new group at the time of the call. The empty last argument means that no cell turns
  // red.
  auto compruebaProveedor = [&](const TextoCampos& texto) {
    compruebaOrdenante();
    CompruebaIgual(texto, c.Texto(13, 12), grupo[S010].substr(13, 12), {});
  };
  // The records after the first of a group or an invoice.
  auto leeSiguientes = [&](RegistrosFila& fila, std::span<const Siguiente> siguientes, const TextoCampos& texto) {
    for (const Siguiente& s : siguientes) {
      // The cursor does not move when a key is absent, so the same record is tried against the
      // next key of the table. On return it stands on the first record that the table did not
      // take.
      if (!c.Es(0, s.clave)) {
        if (s.falta != nullptr) Fatal(s.falta);
        continue;
      }
      compruebaProveedor(texto);
      TomaRegistro(fila, s.ranura, c);
      c.Avanza();
    }
  };

  while (c.Es(0, "010") || c.Es(0, "020")) {
    if (c.Es(0, "010")) {
      // Compares the whole record, so a 010 with the same code but a different name opens a new
      // group. The first 010 cannot match, because the slot is still empty.
      if (c.Registro() == grupo[S010]) {
        // The same group again: what follows up to its invoices is passed
        // over. A totals record ends it too: it closes the logical file.
        do {
          // Advances before testing, since the cursor still stands on the repeated 010. Hay stops
          // the loop when the file runs out. The group and its row index are left as they were, so
          // the invoices that follow are checked against the earlier 010.
          c.Avanza();
        } while (c.Hay() && !c.Es(0, "020") && !c.Es(0, "099"));
        continue;
      }
      // Checks just the ordering party: the group still holds the previous supplier, and this
      // record is the one that brings the new code.
      compruebaOrdenante();
      // With groups G1 and G2, an invoice, then G3, G1 and G2 both go in at 0 and G3 at 1, which
      // leaves the rows as G2, G3, G1.
      grupo.Nueva(proveedores.InsertaFila(indiceGrupo));
      // Has to come before leeSiguientes, which compares the records that follow with the code in
      // this slot.
      TomaRegistro(grupo, S010, c);
      c.Avanza();
      leeSiguientes(grupo, kSiguientesProveedor, kCodigoProveedor);

      // The report waits until the whole group is read, because its lines combine the 010 with the
      // records after it.
      cuerpo_.CabeceraApartado(kApartadoProveedores, "\n--- PROVEEDORES ", kAnchoInforme);
      cuerpo_.Linea(FormateaTextos("* %-10.10s %-12.12s %-9.9s %-30.30s %-30.30s %-15.15s %-8.8s %-15.15s",
                                   {"Ordenante", "Proveedor", "NIF", "Nombre", "Domicilio", "Plaza", "C.P.",
                                    "Provincia"}));
      cuerpo_.Linea(kLineaProveedor.Aplica(grupo.Registros()));
      cuerpo_.Linea(FormateaTextos("  %2.2s %2.2s %-15.15s %-15.15s %-15.15s %-6.6s",
                                   {"PD", "PR", "Teléfono", "FAX", "Email", "Tipo"}));
      cuerpo_.Linea(kLineaContacto.Aplica(grupo.Registros()));
      continue;
    }

    // A run of invoices of the current supplier group.
    while (c.Es(0, "020")) {
      // Done before the record is taken, but a mismatch does not drop the invoice: it still gets
      // its row and counts in the totals.
      compruebaProveedor(kProveedorFactura);
      factura.Nueva(facturas.AnadeFila({}));
      TomaRegistro(factura, F020, c);
      // "A" adds and "C" subtracts: A with 000000010000 and C with 000000002500 leave 7500, that
      // is 75.00. With another sign the error line is written and the amount stays out of the sum,
      // though the invoice is still listed and counted.
      if (c.Es(49, "A")) suma += c.Centimos(50, 12);
      else if (c.Es(49, "C")) suma -= c.Centimos(50, 12);
      else ErrorCampo(kSigno, c.Texto(49, 1), {});
      c.Avanza();
      leeSiguientes(factura, kSiguientesFactura, kProveedorFactura);

      cuerpo_.CabeceraApartado(kApartadoFacturas, "\n--- FACTURAS ", kAnchoInforme);
      cuerpo_.Linea(FormateaTextos(
          "* %-12.12s %-12.12s %-17.17s %-3.3s %-6.6s %-16.16s %-16.16s %-10.10s %-10.10s %2.2s %-30.30s",
          {"Orden Pago", "Nº Factura", "Importe", "Mon", "C. Est.", "Ref. Factura", "Importe Neto", "F. Emisión",
           "F. Vcmto.", "IP", "Concepto"}));
      cuerpo_.Linea(kLineaFactura.Aplica(factura.Registros()));
      cuerpo_.Linea(FormateaTextos("  %-23.23s %-34.34s %-11.11s %2.2s %-30.30s %-30.30s",
                                   {"CCC", "IBAN", "Swift", "Pa", "Banco Beneficiario", "Localidad"}));
      cuerpo_.Linea(kLineaCuenta.Aplica(factura.Registros()));
      cuerpo_.Linea(FormateaTextos("  %-30.30s %-8.8s", {"Domicilio", "C. P."}));
      cuerpo_.Linea(kLineaDomicilio.Aplica(factura.Registros()));
      ++numeroFacturas;
    }
    // The next supplier group takes the next row.
    ++indiceGrupo;
  }

  // Reached with whatever record ended the loop, so a record out of place earlier in the body also
  // ends up here.
  if (!c.Es(0, "099")) Fatal("se esperaba el registro de totales");
  CompruebaIgual(kCliente, c.Texto(3, 10), ordenante, {});
  // The row has to exist before the checks below, which point at its cells as row 0.
  totales.AnadeFila({c.Posicion()});
  // Reads the ten digits and the two decimals as a single twelve-digit number, in the same unit as
  // the running sum.
  CompruebaImporte(kSuma, suma, c.Centimos(25, 12), {&totales, 0, 0});
  CompruebaCuenta(kFacturasTotal, numeroFacturas, c.Entero(37, 10), {&totales, 0, 1});
  // The real count comes from the cursor, which also passed over the repeated groups, and not from
  // the number of rows.
  CompruebaCuenta(kRegistrosTotal, c.Numero(), c.Entero(47, 10), {&totales, 0, 2});

  cuerpo_.CabeceraHasta("\n--- TOTAL FICHERO ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-16.16s %-13.13s %13.13s", {"Suma de importes", "Nº Facturas", "Nº Registros"}));
  cuerpo_.Linea(kLineaTotales, c.Registro());
  cuerpo_.Anade("\n");
}
