/*
 * Reads a remittance in one forward pass and gives two lists and a text report. The constant
 * tables say which characters go to each cell and report line, and the helpers above them shape an
 * amount for either use. LeeRegistros keeps the first line as the header, then lists, prints and
 * adds up the invoices one at a time. The sum is complete only after the last invoice, so the
 * header's amount is checked at the end, from the kept record.
 */
#include "formats/aeb/RegistrosVisorImportBbva.h"

#include <string>
#include <string_view>

using namespace qz::lectores;

namespace {

constexpr int kLongitud = 407;

// An amount field in cents: its sign, its whole part grouped in thousands
// and its two decimals. Blanks on the left are not part of it.
struct Partes {
  bool negativo = false;
  std::string entero;
  std::string decimales;
};

// "      -123456" loses its blanks, its last two characters become the decimals "56", and "-1234"
// before them gives up its sign and goes to Miles as "1234".
Partes Descompone(std::string_view campo) {
  // For a field of blanks find_first_not_of gives npos; the minimum turns that into the field's
  // size, so the view becomes empty and is not cut past its end.
  campo.remove_prefix(std::min(campo.find_first_not_of(' '), campo.size()));
  // With fewer than two characters left the unsigned subtraction would wrap round, so n stays 0
  // and whatever remains goes to the decimals.
  const std::size_t n = campo.size() >= 2 ? campo.size() - 2 : 0;
  std::string_view entero = campo.substr(0, n);
  Partes p;
  p.negativo = campo.substr(0, 1) == "-";
  if (p.negativo && !entero.empty()) entero.remove_prefix(1);
  p.entero = Miles(entero);
  p.decimales = campo.substr(n);
  return p;
}

std::string Importe(std::string_view campo) {
  const Partes p = Descompone(campo);
  return FormateaTextos(p.negativo ? "-%s,%2.2s" : "%s,%2.2s", {p.entero, p.decimales});
}

// The same amount in 17 characters for the report.
std::string ImporteInforme(std::string_view campo) {
  const Partes p = Descompone(campo);
  // Both formats come to 17 characters: a sign, 13, a comma and 2, or 14, a comma and 2. The 14
  // hold eleven digits with three separators; a sign takes one of the field's places, and ten
  // digits with separators need 13.
  return FormateaTextos(p.negativo ? "-%13.13s,%2.2s" : "%14.14s,%2.2s", {p.entero, p.decimales});
}

constexpr Columna kCabecera[] = {
    Col("Código del Cliente", "%6.6s", {C(0, 6)}).Mide(120, Cen),
    Col("NIF del Cliente", "%9.9s", {C(6, 9)}).Mide(100, Cen),
    ColFechaAAAAMMDD("Fecha Remesa", 15).Mide(100, Cen),
    Col("Importe de la Remesa", "%s", {C(23, 13, Importe)}).Mide(200, Cen),
    Col("Divisa", "%3.3s", {C(36, 3)}).Mide(80, Cen),
};
// Index from 0 of "Importe de la Remesa" in kCabecera; it has to follow that column if the table
// changes, because the sum check marks this cell.
constexpr int kColumnaImporte = 3;

constexpr Columna kFacturas[] = {
    Col("Id. Fiscal", "%15.15s", {C(0, 15)}).Mide(90, Cen),
    Col("Nombre", "%30.30s", {C(15, 30)}).Mide(150),
    Col("Domicilio", "%40.40s", {C(45, 40)}).Mide(100),
    Col("CP", "%5.5s", {C(85, 5)}).Mide(50, Cen),
    Col("Plaza", "%30.30s", {C(90, 30)}).Mide(100),
    Col("País", "%20.20s", {C(120, 20)}).Mide(80, Cen),
    Col("Teléfono", "%15.15s", {C(140, 15)}).Mide(80),
    Col("FAX", "%15.15s", {C(155, 15)}).Mide(80),
    Col("Nombre Banco", "%30.30s", {C(170, 30)}).Mide(80),
    Col("Dirección Banco", "%40.40s", {C(200, 40)}).Mide(80),
    Col("Plaza Banco", "%30.30s", {C(240, 30)}).Mide(80),
    Col("País Banco", "%20.20s", {C(270, 20)}).Mide(60),
    Col("Oficina", "%10.10s", {C(290, 10)}).Mide(80),
    Col("IBAN", "%30.30s", {C(300, 30)}).Mide(100, Cen),
    Col("Num, Fra/Nota Abono", "%11.11s", {C(330, 11)}).Mide(100),
    ColFechaAAAAMMDD("Fecha", 341).Mide(80, Cen),
    Col("Importe", "%s", {C(349, 13, Importe)}).Mide(80, Der),
    ColFechaAAAAMMDD("Fecha Pago", 362).Mide(80),
    Col("Descripción", "%11.11s", {C(370, 11)}).Mide(100),
    Col("BIC/SWIFT", "%18.18s", {C(381, 18)}).Mide(80),
    Col("Clasificación", "%2.2s", {C(399, 2)}).Mide(80),
    Col("Partida Estadística", "%6.6s", {C(401, 6)}).Mide(80),
};

// Report lines.
constexpr int kAnchoInforme = 146;
// The date is stored year first, so its pieces are taken backwards: "20240305" at 15 prints as
// 05/03/2024.
constexpr Plantilla kLineaCabecera("%-6.6s %9.9s %2.2s/%2.2s/%4.4s %s %-3.3s",
                                   {C(0, 6), C(6, 9), C(21, 2), C(19, 2), C(15, 4), C(23, 13, ImporteInforme),
                                    C(36, 3)});
constexpr Plantilla kLineaProveedor("  %-15.15s %-30.30s %-30.30s %-5.5s %-20.20s %-15.15s %-10.10s %-10.10s",
                                    {C(0, 15), C(15, 30), C(45, 40), C(85, 5), C(90, 30), C(120, 20), C(140, 15),
                                     C(155, 15)});
constexpr Plantilla kLineaBanco("  %-20.20s %-20.20s %-15.15s %-15.15s %-10.10s %-30.30s %-11.11s",
                                {C(170, 30), C(200, 40), C(240, 30), C(270, 20), C(290, 10), C(300, 30), C(330, 11)});
constexpr Plantilla kLineaImporte("  %2.2s/%2.2s/%4.4s %s %2.2s/%2.2s/%4.4s %-11.11s %-18.18s %-2.2s %-6.6s",
                                  {C(347, 2), C(345, 2), C(341, 4), C(349, 13, ImporteInforme), C(368, 2), C(366, 2),
                                   C(362, 4), C(370, 11), C(381, 18), C(399, 2), C(401, 6)});

constexpr char kSinFacturas[] = "se esperaba al menos un registro de Factura de Proveedor";
// The sum, then the header's amount as its grouped whole part and its
// decimals.
constexpr TextoImporteDeclarado kSuma{
    "Error en el registro %d: la suma de importes real sin tener el cuenta el signo (%.2lf) no coincide con la que se "
    "recoge en el Registro de cabecera (%.14s.%2.2s).\n"};

}  // namespace

CRegistrosVisorImportBbva::CRegistrosVisorImportBbva() : CLectorRegistros("Confirming Importacion BBVA", kLongitud) {
  DeclaraLista(kListaCabecera, kCabecera);
  DeclaraLista(kListaFacturas, kFacturas);
}

void CRegistrosVisorImportBbva::LeeRegistros(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  Lista& facturas = modelo_.ListaId(kListaFacturas);

  // The header is the first line, whatever it holds.
  c.Avanza();
  RegistrosFila cabeceras(cabecera, cabecera.AnadeFila({}));
  TomaRegistro(cabeceras, 0, c);
  cuerpo_.CabeceraHasta("--- CABECERA ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-6.6s %-9.9s %-10.10s %-17.17s %-s",
                               {"Código", "NIF", "F. Remesa", "Importe ---------", "Divisa"}));
  cuerpo_.Linea(kLineaCabecera, c.Registro());
  cuerpo_.CabeceraHasta("\n--- FACTURAS DE PROVEEDORES ", kAnchoInforme);

  c.Avanza();
  // The loop below handles a record before testing for one, so a file that ends here, or goes
  // straight to "TOTAL", has to be stopped first.
  if (!c.Hay() || c.Es(0, "TOTAL")) Fatal(kSinFacturas);
  std::int64_t suma = 0;
  do {
    CompruebaFila(c, facturas, facturas.AnadeFila({c.Posicion()}));
    // Signed cents: an invoice of 100,00 and a credit note of 25,00 add 10000 and -2500, which
    // leaves 7500.
    suma += c.Centimos(349, 13);
    cuerpo_.Linea(FormateaTextos("* %-15.15s %-30.30s %-30.30s %-5.5s %-20.20s %-15.15s %-10.10s %-10.10s",
                                 {"Id. Fiscal", "Nombre", "Domicilio", "CP", "Plaza", "País", "Teléfono", "FAX"}));
    cuerpo_.Linea(kLineaProveedor, c.Registro());
    cuerpo_.Linea(FormateaTextos("  %-20.20s %-20.20s %-15.15s %-15.15s %-10.10s %-30.30s %-11.11s",
                                 {"Banco", "Dirección Banco", "Plaza Banco", "País Banco", "Oficina", "IBAN",
                                  "Nº Factura"}));
    cuerpo_.Linea(kLineaBanco, c.Registro());
    cuerpo_.Linea(FormateaTextos("  %-10.10s %-17.17s %-10.10s %-11.11s %-18.18s %-2.2s %-6.6s",
                                 {"Fecha Fra.", "Importe", "Fecha Pago", "Descripción", "BIC/SWIFT", "C.", "Partid."}));
    cuerpo_.Linea(kLineaImporte, c.Registro());
    c.Avanza();
  } while (c.Hay() && !c.Es(0, "TOTAL"));

  // The amounts are added with their signs, the header's read the same way.
  const std::string importe(cabeceras[0].substr(23, 13));
  const Partes p = Descompone(importe);
  // The declared amount goes in twice, as cents to compare with the sum and as text parts for the
  // message. The conversion takes a char pointer, hence the separate string holding just the 13
  // characters.
  CompruebaImporte(kSuma, suma, CTareasFicherosSEPA::ConvierteImporteCentimos(importe.c_str(), 13),
                   ConSigno(p.negativo, p.entero), p.decimales, {&cabecera, 0, kColumnaImporte}, 1);
}
