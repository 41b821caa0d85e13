/*
 * Reads one logical file of court deposit payments into three lists and a text report in a single
 * forward pass. LeeRegistros takes the header, the ordering party's 03 records and then groups of
 * four deposit records up to the totals record, which it compares with what it summed and counted
 * on the way. The column tables serve both outputs, as the report's deposit and totals lines apply
 * the templates of the list cells. A wrong field or total is noted and the read goes on, whereas a
 * record out of order or with another document ends it through Fatal.
 */
#include "formats/aeb/RegistrosVisorConsignaciones.h"

#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/texto.h"

using namespace qz::lectores;
using qz::texto::FormatoC;

namespace {

constexpr int kLongitud = 72;
// Slots of a deposit row.
constexpr int I05 = 0, I07 = 1, I09 = 2, I11 = 3;

// The 03 records: data code, header slot and column, and how much of their
// data the report prints.
struct DatoOrdenante {
  std::string_view codigo;
  int ranura;
  // Characters added to the report line, equal to the width of the heading above them: 25 for the
  // name, 20 for the others. The list shows 51.
  int ancho;
};
// The slots must agree with the En(1) to En(4) fields of kOrdenante, or a text would land under
// another title.
constexpr DatoOrdenante kDatosOrdenante[] = {{"002", 1, 25}, {"003", 2, 20}, {"004", 3, 20}, {"005", 4, 20}};

// The document type's name, the title of the document column.
const char* NombreDocumento(std::string_view tipo) {
  if (tipo == "S") return "CIF";
  if (tipo == "N") return "NIF";
  if (tipo == "X") return "Tjta. Residente";
  return "???";
}

// In the document cell a known type is left out (a blank stands before the
// number); an unknown one shows as it stands.
std::string TipoDocumento(std::string_view tipo) {
  // With the column's format, "S" gives a blank and the number, while "Z" gives "Z", a blank and
  // the number. NombreDocumento and kTipo list the same three types, so a new one has to go into
  // all three places.
  return EsUnoDe(tipo, {"S", "N", "X"}) ? std::string() : std::string(tipo);
}

// Code n stands at index n - 1: "01" is "Principal", "15" is "Devolución ingreso". kConceptoOtros
// must stay one above the number of entries.
constexpr const char* kConceptos[] = {
    "Principal",          "A cuenta de principal",      "Intereses",     "A cuenta de intereses",
    "Costas procesales",  "A cuenta costas procesales", "Indemnización", "Recursos",
    "Traspaso",           "Devolución fianza",          "Sobrante",      "A cuenta costas e intereses",
    "Rentas",             "Importe multa",              "Devolución ingreso"};
constexpr long kConceptoOtros = 16;

// The copy into a string gives AtolC a terminated text, which a view of part of a record does not
// have.
long CodigoConcepto(std::string_view codigo) { return qz::texto::AtolC(std::string(codigo).c_str()); }
bool ConceptoConocido(std::string_view codigo) {
  const long n = CodigoConcepto(codigo);
  return n >= 1 && n <= kConceptoOtros;
}

// The concept record's code and free text (44 characters) as the table
// names it; an unknown code before "Otros".
std::string Concepto(std::string_view campo) {
  // The 44 characters are 2 of code and 42 of text. Codes 1 to 15 give the table's name and drop
  // the text, 16 gives "Otros: " and the text, and "20" gives "20 - Otros: " and the text. The
  // test is below 16, not up to it, because index 15 is past the table.
  const std::string codigo(campo.substr(0, 2));
  const std::string libre(campo.substr(2, 42));
  const long n = CodigoConcepto(codigo);
  if (n >= 1 && n < kConceptoOtros) return kConceptos[n - 1];
  if (n == kConceptoOtros) return FormateaTextos("Otros: %42.42s", {libre});
  return FormateaTextos("%2.2s - Otros: %42.42s", {codigo, libre});
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kTipo{C(4, 1), [](std::string_view v) { return EsUnoDe(v, {"S", "N", "X"}); },
    "Error en el registro %d: identificador de tipo de documento (%1.1s) no reconocido.\n"};
constexpr Comprobacion kConcepto{C(21, 2), ConceptoConocido,
    "Error en el registro %d: identificador de tipo de concepto (%2.2s) no reconocido.\n"};

constexpr Columna kOrdenante[] = {
    Col("Documento", "%s %9.9s", {C(4, 1, TipoDocumento), C(5, 9)}).Mide(100).Comprueba(kTipo),
    Col("Fecha Envío", "%2.2s/%2.2s/%4.4s", {C(21, 2), C(23, 2), C(25, 4)}).Mide(80),
    Col("Fecha Emisión", "%2.2s/%2.2s/%4.4s", {C(29, 2), C(31, 2), C(33, 4)}).Mide(100),
    Col("CCC", "%4.4s %4.4s %2.2s %10.10s", {C(37, 4), C(41, 4), C(45, 2), C(47, 10)}).Mide(165, Cen),
    Col("Nombre", "%51.51s", {En(1, C(21, 51))}).Mide(200),
    Col("Domicilio", "%51.51s", {En(2, C(21, 51))}).Mide(150),
    Col("Plaza", "%51.51s", {En(3, C(21, 51))}).Mide(100),
    Col("Provincia", "%51.51s", {En(4, C(21, 51))}).Mide(100),
};

// LeeRegistros picks these columns by index, 0 to 6, for the report, so a column moved here must
// be followed there.
constexpr Columna kIngresos[] = {
    Col("Cód. Organo Judicial", "%4.4s", {C(14, 4)}).Mide(120, Cen),
    Col("Importe       ", "%17.17s,%2.2s", {C(21, 13, Miles), C(34, 2)}).Mide(100, Der),
    Col("Moneda", "%3.3s", {C(36, 3)}).Mide(60, Cen),
    Col("Código Expediente", "%17.17s", {C(39, 17)}).Mide(130, Cen),
    Col("Nombre Órgano Judicial", "%44.44s", {En(I07, C(21, 44))}).Mide(150),
    Col("Concepto", "%s", {En(I09, C(21, 44, Concepto))}).Mide(230).Comprueba(kConcepto),
    Col("Nombre Titular Expediente", "%44.44s", {En(I11, C(21, 44))}).Mide(200),
};

constexpr Columna kTotales[] = {
    Col("Suma de importes", "%17.17s,%2.2s %3.3s", {C(21, 13, Miles), C(34, 2), C(36, 3)}).Mide(150, Cen),
    Col("Nº de ingresos", "%13.13s", {C(39, 10, Miles)}).Mide(130, Cen),
    Col("Nº de registros", "%13.13s", {C(49, 10, Miles)}).Mide(130, Cen),
};

// Report lines.
constexpr int kAnchoInforme = 147;
// The widths match the heading's: type and number take 11, a date 10, the account 23 with its
// three blanks. The closing blank separates the 03 texts that LeeRegistros appends.
constexpr Plantilla kLineaOrdenante(
    "%-1.1s %-9.9s %2.2s/%2.2s/%4.4s %2.2s/%2.2s/%4.4s %4.4s %4.4s %2.2s %10.10s ",
    {C(4, 1), C(5, 9), C(21, 2), C(23, 2), C(25, 4), C(29, 2), C(31, 2), C(33, 4), C(37, 4), C(41, 4), C(45, 2),
     C(47, 10)});

// Fatal texts.
constexpr char kSinNombreOrdenante[] =
    "no se ha encontrado el registro con el nombre del ordenante (0366...002...).";
// The records of a deposit, in their order (the slots I05 to I11), and the
// totals record: the record's code, its data code and the text when it is
// missing.
struct RegistroIngreso {
  const char* codigo;
  const char* dato;
  const char* falta;
};
// Indexed by I05 to I11, so the row order here is both the order demanded of the file and the slot
// of each record in the list row.
constexpr RegistroIngreso kOrdenIngreso[] = {
    {"05", "010", "no se ha encontrado el registro de ingreso (0566...010...)."},
    {"07", "011", "no se ha encontrado el registro con el nombre del órgano judicial (0766...011...)."},
    {"09", "012", "no se ha encontrado el registro con el concepto (0966...012...)"},
    {"11", "014", "no se ha encontrado el registro con el nombre del titular del expediente (1166...014...)."}};
// It has the shape of a deposit's record so that the same checks serve for it.
constexpr RegistroIngreso kTotal{"99", "020", "no se ha encontrado el registro de total (9966...020...)."};
constexpr char kDatoNoEsperado[] = "código de dato no esperado.";
constexpr char kOtroDocumento[] = "tipo de documento o documento diferente al del registro de cabecera.";

// Error lines.
constexpr TextoImportes kSuma{
    "Error en el registro %d: la suma de importes real del fichero (%.2lf) no coincide con el que se recoge en el "
    "[Registro de totales] (%.2lf).\n"};
constexpr TextoCuentas kIngresosTotal{
    "Error en el registro %d: el número total de registros de ingresos (%ld) no coincide con el que se recoge en el "
    "[Registro de totales] (%ld).\n"};
constexpr TextoCuentas kRegistrosTotal{
    "Error en el registro %d: el número total de registros del fichero (%ld) no coincide con el que se recoge en el "
    "[Registro de totales] (%ld).\n"};

bool EsRegistro(const CursorRegistros& c, const char* codigo) { return c.Es(0, codigo) && c.Es(2, "66"); }

}  // namespace

CRegistrosVisorConsignaciones::CRegistrosVisorConsignaciones() : CLectorRegistros("Consignaciones Judiciales", kLongitud) {
  // The last number is how many records a row draws on: the header and four kinds of 03 record
  // here, the four records of a deposit below.
  DeclaraLista(kListaOrdenante, kOrdenante, 5);
  DeclaraLista(kListaIngresos, kIngresos, 4);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorConsignaciones::LeeRegistros(CursorRegistros& c) {
  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  Lista& ingresos = modelo_.ListaId(kListaIngresos);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  const std::string tipo(c.Texto(4, 1));
  const std::string documento(c.Texto(5, 9));
  // The row is added empty and its slots are filled as the records turn up, slot 0 now and 1 to 4
  // in the loop over the 03 records.
  RegistrosFila cabecera(ordenante, ordenante.AnadeFila({}));
  TomaRegistro(cabecera, 0, c);
  ordenante.PonTitulo(0, NombreDocumento(tipo));
  if (!c.Es(18, "001")) Fatal(kDatoNoEsperado);
  // Both dates are written as day, month and year. The text of a failure is released with free,
  // and the pointer starts as null on each turn so that freeing it is harmless when no text was
  // set.
  for (int posicion : {21, 29}) {
    char* error = nullptr;
    if (!ValidaFecha(std::string(c.Texto(posicion, 8)).c_str(), 4, &error)) AnadeError(error, {});
    std::free(error);
  }
  cuerpo_.Linea(FormatoC("*** Fichero lógico %d ***\n", FicheroLogico() + 1));
  cuerpo_.CabeceraHasta("--- ORDENANTE ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-11.11s %-10.10s %-10.10s %-23.23s %-25.25s %-20.20s %-20.20s %-20.20s",
                               {"Documento", "F. Envío", "F. Emisión", "Cuenta", "Nombre", "Domicilio", "Plaza",
                                "Provincia"}));
  std::string lineaOrdenante = kLineaOrdenante.Aplica(c.Registro());

  // Every later record names the header's document again.
  auto mismoDocumento = [&] { return c.Texto(4, 1) == tipo && c.Texto(5, 9) == documento; };

  c.Avanza();
  // At least one 03 record is required; the loop below then takes them in whatever order they
  // come.
  if (!EsRegistro(c, "03")) Fatal(kSinNombreOrdenante);
  while (EsRegistro(c, "03")) {
    if (!mismoDocumento()) Fatal(kOtroDocumento);
    const DatoOrdenante* dato = nullptr;
    for (const DatoOrdenante& d : kDatosOrdenante)
      if (c.Es(18, d.codigo)) dato = &d;
    // The lines below use dato without another test, so they count on Fatal ending the read.
    if (dato == nullptr) Fatal(kDatoNoEsperado);
    TomaRegistro(cabecera, dato->ranura, c);
    lineaOrdenante += c.Texto(21, dato->ancho);
    lineaOrdenante += ' ';
    c.Avanza();
  }
  cuerpo_.Linea(lineaOrdenante);
  cuerpo_.Anade("\n");

  // The records of a deposit follow in a fixed order, each with its code,
  // the header's document and its data code.
  auto siguiente = [&](const RegistroIngreso& e) {
    // The order of these tests picks the text shown: a record with another code is reported as the
    // expected one missing, before its document or data code is looked at.
    if (!EsRegistro(c, e.codigo)) Fatal(e.falta);
    if (!mismoDocumento()) Fatal(kOtroDocumento);
    if (!c.Es(18, e.dato)) Fatal(kDatoNoEsperado);
  };
  // Kept in whole cents, so the comparison with the totals record is exact: 13 digits and 2
  // decimals read as one number, 1234,56 being 123456.
  std::int64_t suma = 0;
  cuerpo_.CabeceraHasta("--- INGRESOS ", kAnchoInforme);
  RegistrosFila ingreso(ingresos, -1);
  do {
    for (int r = I05; r <= I11; ++r) {
      siguiente(kOrdenIngreso[r]);
      if (r == I05) {
        // A row is added once its 05 record has passed the checks; the three records after it fill
        // the same row.
        ingreso.Nueva(ingresos.AnadeFila({}));
        suma += c.Centimos(21, 15);
      }
      TomaRegistro(ingreso, r, c);
      c.Avanza();
    }

    // Needs all four records of the deposit, so it is used after the inner loop. Indices are those
    // of kIngresos.
    auto celda = [&](int columna) { return kIngresos[columna].plantilla.Aplica(ingreso.Registros()); };
    cuerpo_.Linea(FormateaTextos("* %-9.9s %-20.20s %-4.4s %-17.17s %-30.30s %-30.30s %-30.30s",
                                 {"Cód. Jud.", "Importe ------------", "Mda.", "Cód. Expediente",
                                  "Nombre Órgano Judicial", "Concepto", "Nombre Titular Expdte."}));
    cuerpo_.Linea(FormateaTextos("  %4.4s      %s %3.3s  %17.17s %-30.30s %-30.30s %-30.30s",
                                 {celda(0), celda(1), celda(2), celda(3), celda(4), celda(5), celda(6)}));
    cuerpo_.Anade("\n");
  } while (c.Hay() && !c.Es(0, "9966"));

  // The loop stops at "9966" or when no record is left, and being a do loop it has demanded at
  // least one deposit.
  siguiente(kTotal);
  totales.AnadeFila({c.Posicion()});
  CompruebaImporte(kSuma, suma, c.Centimos(21, 15), {&totales, 0, 0});
  CompruebaCuenta(kIngresosTotal, ingresos.Filas(), c.Entero(39, 10), {&totales, 0, 1});
  // The number of the record in hand serves as the record count. With four 03 records and three
  // deposits it is 1 + 4 + 12 + 1 = 18, against 3 in the check above.
  CompruebaCuenta(kRegistrosTotal, c.Numero(), c.Entero(49, 10), {&totales, 0, 2});

  cuerpo_.CabeceraHasta("--- TOTALES ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-24.24s %-18.18s %-19.19s",
                               {"Suma de importes", "Número de ingresos", "Número de registros"}));
  cuerpo_.Linea(kTotales[0].plantilla.Aplica(c.Registro()) + " " + kTotales[1].plantilla.Aplica(c.Registro()) +
                "      " + kTotales[2].plantilla.Aplica(c.Registro()));
  cuerpo_.Anade("\n");
}
