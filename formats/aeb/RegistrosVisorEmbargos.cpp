/*
 * Reads one logical file of 650-character seizure records into lists for the header, the debtors
 * and the trailer, and writes the report alongside. The phase digit of the header governs the
 * rest: kFases gives the columns, and LeeDeudor and LeeTotales test fase_ to decide which amounts
 * to check. LeeRegistros calls LeeCabecera first, since it sets fase_ and keeps the header in
 * cabecera_, then LeeDeudor for each "6", which adds to the sums, and last LeeTotales, which
 * compares them with the trailer. BuscaRegistroFinal and TextoProgreso stand apart and serve the
 * progress text.
 */
#include "formats/aeb/RegistrosVisorEmbargos.h"

#include <array>
#include <cstdlib>

#include "platform/mensajes.h"
#include "platform/texto.h"

using namespace qz::lectores;
using qz::texto::FormatoC;

namespace {

// A column table built at compile time; it must end up exactly full.
template <std::size_t N>
struct Tabla {
  std::array<Columna, N> columnas{};
  std::size_t n = 0;
  // A column too many writes past the array, which a constant expression does not allow, so the
  // build stops.
  constexpr void operator+=(Columna c) { columnas[n++] = c; }
  constexpr std::array<Columna, N> Completa() const {
    // In a constant expression a throw that is reached is a compile error: a column too few stops
    // the build instead of leaving an empty column at the end.
    if (n != N) throw "tabla de columnas incompleta";
    return columnas;
  }
};

// Bounds the loops over accounts and the title tables, which have this many entries. An account
// slot takes 41 characters: IBAN 24, code 2, amount 15. The second one (k = 1) starts at 215 and
// its amount at 241.
constexpr int kCuentas = 6;
// Account slot k (from 0) of a debtor: IBAN, code and amount retained.
constexpr int Cuenta(int k) { return 174 + 41 * k; }
// Six keys of 12 characters fill 426 to 497, right up to the total to release at 498. The released
// amounts follow from 511 in steps of 13, 12 of amount and 1 of code, and end at 588, just before
// the net amount at 589.
constexpr int Clave(int k) { return 426 + 12 * k; }
// Amount released or net seized in account k, and its code after it.
constexpr int Levantado(int k) { return 511 + 13 * k; }

// An account's IBAN, checked when the account is given (a blank first
// character when it is not): "correct" up to phase 3, "valid" after.
bool IbanSiHayCuenta(std::string_view v) { return v.substr(0, 1) == " " || CTareasFicherosSEPA::ValidaIBAN(v); }
// Makes one check per account, alike but for the position: the third (k = 2) reads 24 characters
// at 256. The column of account k takes the check with the same index.
constexpr std::array<Comprobacion, kCuentas> Ibanes(const char* error) {
  std::array<Comprobacion, kCuentas> a{};
  for (int k = 0; k < kCuentas; ++k) a[static_cast<std::size_t>(k)] = {C(Cuenta(k), 24), IbanSiHayCuenta, error};
  return a;
}
constexpr auto kIbanesCorrectos = Ibanes("Error en el registro %d: el número de cuenta IBAN (%24.24s) no es correcto.\n");
constexpr auto kIbanesValidos = Ibanes("Error en el registro %d: el número IBAN (%24.24s) no es válido.\n");

// Titles are written out because the tables are built at compile time from plain character
// pointers. Entry k belongs to account k + 1.
constexpr const char* kTitulosIban[] = {"IBAN 1", "IBAN 2", "IBAN 3", "IBAN 4", "IBAN 5", "IBAN 6"};
constexpr const char* kTitulosClave[] = {"Clave 1", "Clave 2", "Clave 3", "Clave 4", "Clave 5", "Clave 6"};
// These head the two-character code inside an account slot; kTitulosCodigo heads the one-character
// code that follows a released or net amount.
constexpr const char* kTitulosCodigoCuenta[] = {"Cód. 1", "Cd. 2", "Cd. 3", "Cd. 4", "Cd. 5", "Cd. 6"};
constexpr const char* kTitulosCodigo[] = {"Cód. 1", "Cód. 2", "Cód. 3", "Cód. 4", "Cód. 5", "Cód. 6"};
constexpr const char* kTitulosRetenido[] = {
    "Importe retenido cuenta 1 (€)", "Importe retenido cuenta 2 (€)", "Importe retenido cuenta 3 (€)",
    "Importe retenido cuenta 4 (€)", "Importe retenido cuenta 5 (€)", "Importe retenido cuenta 6 (€)"};
constexpr const char* kTitulosLevantar[] = {
    "Importe a levantar cuenta 1 (€)", "Importe a levantar cuenta 2 (€)", "Importe a levantar cuenta 3 (€)",
    "Importe a levantar cuenta 4 (€)", "Importe a levantar cuenta 5 (€)", "Importe a levantar cuenta 6 (€)"};
constexpr const char* kTitulosNeto[] = {
    "Importe neto embargado cuenta 1 (€)", "Importe neto embargado cuenta 2 (€)",
    "Importe neto embargado cuenta 3 (€)", "Importe neto embargado cuenta 4 (€)",
    "Importe neto embargado cuenta 5 (€)", "Importe neto embargado cuenta 6 (€)"};

// Amounts: the whole part grouped by thousands, a comma and the decimals;
// in phases 3 and 6 the debtors list shows them with a minus sign.
// They are right-aligned, `ancho` pixels at least.
constexpr Columna Importe15(const char* titulo, int posicion, int ancho, bool menos = false) {
  // The minus is part of the format and not of the data: the sums in LeeDeudor take the field as
  // it stands, whatever the list shows.
  return Col(titulo, menos ? "-%.17s,%2.2s" : "%.17s,%2.2s", {C(posicion, 13, Miles), C(posicion + 13, 2)})
      .Mide(ancho, Der);
}
constexpr Columna Importe12(const char* titulo, int posicion, int ancho, bool menos = false) {
  // The same for the 12-character amounts, 10 of whole part and 2 of decimals, used from position
  // 498 on.
  return Col(titulo, menos ? "-%.13s,%2.2s" : "%.13s,%2.2s", {C(posicion, 10, Miles), C(posicion + 10, 2)})
      .Mide(ancho, Der);
}

// The header's phase and version, checked where its columns show them.
constexpr Comprobacion kFase{
    C(23, 1), [](std::string_view v) { return EsUnoDe(v, {"1", "2", "3", "4", "5", "6"}); },
    "Error en el registro %d: el valor del campo [Fase] del [Registro de Cabecera] (%1.1s) contiene un valor no "
    "permitido.\n"};
constexpr Comprobacion kVersion{
    C(111, 5), [](std::string_view v) { return v == "63033"; },
    "Error en el registro %d: la versión del cuaderno en el [Registro de cabecera] (%5.5s) es un valor no permitido.\n"};

// Phases differ here in the titles of the two dates alone. LeeCabecera marks cells by their index
// in this list (0 NRBE, 2 and 3 the dates, 4 NIF, 5 INE), so the order is fixed by that code too.
constexpr std::array<Columna, 8> Cabecera(const char* fecha1, const char* fecha2) {
  return {Col("NRBE", "%4.4s", {C(3, 4)}).Mide(50, Cen),
          Col("Fase", "%1.1s", {C(23, 1)}).Mide(50, Cen).Comprueba(kFase),
          ColFechaAAAAMMDD(fecha1, 24).Mide(150),
          ColFechaAAAAMMDD(fecha2, 32).Mide(150),
          Col("NIF", "%9.9s", {C(56, 9)}).Mide(78),
          Col("INE", "%6.6s", {C(65, 6)}).Mide(75),
          Col("Nombre", "%40.40s", {C(71, 40)}).Mide(300),
          Col("Versión", "%5.5s", {C(111, 5)}).Mide(100).Comprueba(kVersion)};
}
constexpr auto kCabeceraFase6 = Cabecera("F. Obtención Fichero Entidad Depósito", "F. Abono Organismo");
constexpr auto kCabeceraFases24 = Cabecera("F. Obtención Soporte Organismo", "F. Obtención Soporte Entidad Depósito");
constexpr auto kCabeceraOtras = Cabecera("F. Obtención Soporte Organismo", "Fecha");

// Slots of a debtors row: the "6" and its "7".
constexpr int R6 = 0, R7 = 1;

template <std::size_t N>
constexpr void Comunes(Tabla<N>& t) {
  // These six columns open the table of every phase, which is why kColNif and kColCp hold whatever
  // the phase.
  t += Col("NIF", "%9.9s", {C(1, 9)}).Mide(78);
  t += Col("Nombre", "%40.40s", {C(10, 40)}).Mide(200);
  t += Col("Domicilio", "%39.39s", {C(50, 39)}).Mide(200);
  t += Col("Municipio", "%12.12s", {C(89, 12)}).Mide(100);
  t += Col("CP", "%5.5s", {C(101, 5)}).Mide(50);
  t += Col("Id. Deuda", "%13.13s", {C(106, 13)}).Mide(100);
}

template <std::size_t N>
constexpr void IbanesYClaves(Tabla<N>& t) {
  // Adds 12 columns, all the IBANs first and then all the keys, for phases 2 and 3.
  for (int k = 0; k < kCuentas; ++k)
    t += Col(kTitulosIban[k], "%24.24s", {C(Cuenta(k), 24)})
             .Mide(75)
             .Comprueba(kIbanesCorrectos[static_cast<std::size_t>(k)]);
  for (int k = 0; k < kCuentas; ++k) t += Col(kTitulosClave[k], "%12.12s", {C(Clave(k), 12)}).Mide(75);
}

template <std::size_t N>
constexpr void Retenciones(Tabla<N>& t, bool menos) {
  // Adds 28 columns: four for the debtor, three per account and the six keys. After the six common
  // ones, the total retained is at index 8 and the date at 9, as kColTotalRetenido and
  // kColFechaEjecucion say.
  t += Importe15("Total a embargar (€)", 119, 100, menos);
  t += Col("Cod. Deuda", "%8.8s", {C(134, 8)}).Mide(70);
  t += Importe15("Total de las retenciones (€)", 142, 100, menos);
  t += ColFechaAAAAMMDD("Fecha ejecución", 158).Mide(80);
  for (int k = 0; k < kCuentas; ++k) {
    t += Col(kTitulosIban[k], "%24.24s", {C(Cuenta(k), 24)})
             .Mide(100)
             .Comprueba(kIbanesValidos[static_cast<std::size_t>(k)]);
    t += Col(kTitulosCodigoCuenta[k], "%2.2s", {C(Cuenta(k) + 24, 2)}).Mide(30);
    t += Importe15(kTitulosRetenido[k], Cuenta(k) + 26, k < 2 ? 100 : 150, menos);
  }
  for (int k = 0; k < kCuentas; ++k) t += Col(kTitulosClave[k], "%12.12s", {C(Clave(k), 12)}).Mide(75);
}

template <std::size_t N>
constexpr void Levantamientos(Tabla<N>& t, const char* const* titulos, bool menos) {
  // Adds 14 columns after the 34 of the common and retention parts, so its first one is at index
  // 34, kColTotalLevantar. Phases 5 and 6 differ in the account titles and the minus sign.
  t += Importe12("Total a levantar (€)", 498, 100, menos);
  t += Col("Cód.", "%1.1s", {C(510, 1)}).Mide(30);
  for (int k = 0; k < kCuentas; ++k) {
    t += Importe12(titulos[k], Levantado(k), 150, menos);
    t += Col(kTitulosCodigo[k], "%1.1s", {C(Levantado(k) + 12, 1)}).Mide(30);
  }
}

constexpr auto kDeudoresFase1 = [] {
  Tabla<7> t;
  Comunes(t);
  t += Col("Cód. Deuda", "%8.8s", {C(134, 8)}).Mide(80);
  return t.Completa();
}();
constexpr auto kDeudoresFase2 = [] {
  Tabla<19> t;
  Comunes(t);
  t += Col("Cód. Deuda", "%8.8s", {C(134, 8)}).Mide(80);
  IbanesYClaves(t);
  return t.Completa();
}();
// Its last column, "Texto", is shown once the logical file has a "7".
constexpr auto kDeudoresFase3 = [] {
  // 6 common, 2 of the debt, 12 of IBANs and keys, and "Texto", the one column drawn from slot R7.
  Tabla<21> t;
  Comunes(t);
  t += Importe15("Total a embargar (€)", 119, 100, true);
  t += Col("Cod. Deuda", "%8.8s", {C(134, 8)}).Mide(70);
  IbanesYClaves(t);
  t += Col("Texto", "%50.50s %50.50s %50.50s", {En(R7, C(134, 50)), En(R7, C(184, 50)), En(R7, C(234, 50))}).Mide(75);
  return t.Completa();
}();
constexpr auto kDeudoresFase4 = [] {
  Tabla<34> t;
  Comunes(t);
  Retenciones(t, false);
  return t.Completa();
}();
constexpr auto kDeudoresFase5 = [] {
  Tabla<48> t;
  Comunes(t);
  Retenciones(t, false);
  Levantamientos(t, kTitulosLevantar, false);
  return t.Completa();
}();
constexpr auto kDeudoresFase6 = [] {
  // 6 + 28 + 14 + 1: the net amount comes last, at index 48, which is kColNeto. A column put in
  // before it moves that constant.
  Tabla<49> t;
  Comunes(t);
  Retenciones(t, true);
  Levantamientos(t, kTitulosNeto, true);
  t += Importe12("Total neto embargado al deudor (€)", 589, 100, true);
  return t.Completa();
}();

// Columns of a debtors row that the checks mark.
constexpr int kColNif = 0, kColCp = 4, kColTotalRetenido = 8, kColFechaEjecucion = 9, kColTotalLevantar = 34,
              kColNeto = 48;

// The trailer: the record count, the phase's totals, and the body's data as
// the trailer repeats them.
constexpr Columna TotalTrailer(const char* titulo, int posicion) {
  return Col(titulo, "%.17s,%2.2s", {C(posicion, 13, Miles), C(posicion + 13, 2)}).Mide(200, Der);
}
// The same field at 23 holds the total to seize in phases 3 and 4 and the total to release in 5
// and 6; the phase picks which of these two columns is used. The field at 38 is shared likewise by
// phases 4 and 6.
constexpr Columna kColEmbargar = TotalTrailer("Importe total a embargar (€)", 23);
constexpr Columna kColLevantar = TotalTrailer("Importe total a levantar (€)", 23);
constexpr Columna kColTrabado = TotalTrailer("Importe total trabado (€)", 38);
constexpr Columna kColNuevoTrabado = TotalTrailer("Nuevo importe total trabado (€)", 38);
template <typename... Totales>
constexpr std::array<Columna, sizeof...(Totales) + 4> Trailer(Totales... totales) {
  // The phase's totals go between the record count and the three fields of the organisation. So a
  // total is at index 1 or 2, and NIF, INE and name are the last three whatever the phase;
  // LeeTotales relies on both.
  return {Col("Nº Registros", "%s", {C(7, 8, Miles)}).Mide(150, Cen), totales..., Col("NIF", "%9.9s", {C(53, 9)}),
          Col("INE", "%6.6s", {C(62, 6)}), Col("Nombre", "%40.40s", {C(68, 40)})};
}
constexpr auto kTotalesFases12 = Trailer();
constexpr auto kTotalesFase3 = Trailer(kColEmbargar);
constexpr auto kTotalesFase4 = Trailer(kColEmbargar, kColTrabado);
constexpr auto kTotalesFase5 = Trailer(kColLevantar);
constexpr auto kTotalesFase6 = Trailer(kColLevantar, kColNuevoTrabado);

// What each phase shows, by its number: the header's, the debtors' and the
// trailer's columns, and the caption of the debtors' frame. Phase 3's
// debtors have their "Texto" column only once a "7" is read. A phase outside
// 1 to 6 (which the logical-file count already refuses) shows the first row,
// and only the common part of a debtor is read.
struct Fase {
  // Spans do not own their columns: they point into the constant tables above, which last as long
  // as the program.
  std::span<const Columna> cabecera, deudores, totales;
  const char* titulo;
};
// The first 20 of the 21 columns. LeeRegistros puts the full table in place when it has met a "7".
constexpr auto kDeudoresFase3SinTexto = std::span<const Columna>(kDeudoresFase3).first(kDeudoresFase3.size() - 1);
constexpr char kSolicitud[] = " Detalle de la solicitud de información ";
constexpr char kLevantamiento[] = " Detalle de la orden del levantamiento de la retención ";
constexpr Fase kFases[] = {
    {kCabeceraOtras, kDeudoresFase3SinTexto, kTotalesFases12, kSolicitud},
    {kCabeceraOtras, kDeudoresFase1, kTotalesFases12, kSolicitud},
    {kCabeceraFases24, kDeudoresFase2, kTotalesFases12, "Detalle de la entrega de la información solicitada "},
    {kCabeceraOtras, kDeudoresFase3SinTexto, kTotalesFase3, " Detalle de la orden de ejecución de embargo "},
    {kCabeceraFases24, kDeudoresFase4, kTotalesFase4, " Detalle de la comunicación del resultado de las retenciones "},
    {kCabeceraOtras, kDeudoresFase5, kTotalesFase5, kLevantamiento},
    {kCabeceraFase6, kDeudoresFase6, kTotalesFase6, kLevantamiento},
};
// Turns a phase into its row of kFases and keeps the index in range: 4 gives row 4, while 0, 7 or
// a negative number gives row 0.
const Fase& DeLaFase(int fase) { return kFases[fase >= 1 && fase <= 6 ? fase : 0]; }

// Texts.
constexpr char kNo4[] = "codigo de registro no esperado (!=4).\n";
constexpr char kNo6[] = "codigo de registro no esperado (!=6).\n";
constexpr char kNo8[] = "codigo de registro no esperado (!=8).\n";
// In these texts the amounts stand in a fixed order, first the one worked out from the records and
// then the one the record states. Callers of CompruebaImporte pass them in that order.
constexpr TextoImportes kRetenidoFase4{
    "Error en el registro %d: la suma real de importes retenidos en todas las cuentas (%.2lf) no coincide con el "
    "valor informado en el registro (%.2lf).\n"};
constexpr TextoImportes kRetenidoFase5{
    "Error en el registro %d: la suma real de las retenciones efectuadas en todas las cuentas (%.2lf) no coincide con "
    "la que se recoge en este registro (%.2lf).\n"};
constexpr TextoImportes kRetenidoFase6{
    "Error en el registro %d: la suma de importes real de las retenciones efectuadas en todas las cuentas (%.2lf) no "
    "coincide con la que se recoge en este registro (%.2lf).\n"};
constexpr TextoImportes kLevantadoFase5{
    "Error en el registro %d: la suma real de importes levantados en todas las cuentas (%.2lf) no coincide con el "
    "valor informado en el registro (%.2lf).\n"};
constexpr TextoImportes kLevantadoFase6{
    "Error en el registro %d: la suma de importes real a levantar de todas las cuentas (%.2lf) no coincide con la que "
    "se recoge en este registro (%.2lf).\n"};
constexpr TextoImportes kNeto{
    "Error en el registro %d: el importe neto embargado real (%.2lf) no coincide con el que se recoge en este registro "
    "(%.2lf).\n"};
constexpr TextoImportes kTotalEmbargar{
    "Error en el registro %d: el importe total a embargar real (%.2lf) no coincide con la que se recoge en este "
    "registro (%.2lf).\n"};
constexpr TextoImportes kTotalLevantar{
    "Error en el registro %d: el importe total a levantar real (%.2lf) no coincide con la que se recoge en este "
    "registro (%.2lf).\n"};
constexpr TextoImportes kTotalTrabado{
    "Error en el registro %d: el importe total trabado real (%.2lf) no coincide con la que se recoge en este registro "
    "(%.2lf).\n"};
constexpr TextoImportes kNuevoTotalTrabado{
    "Error en el registro %d: el nuevo importe total trabado real (%.2lf) no coincide con la que se recoge en este "
    "registro (%.2lf).\n"};
// The body's data the trailer repeats: a difference is shown on the list
// and in the report alike.
constexpr char kOrganismo[] =
    "Error en el registro %d: %s del organismo en el [Registro de fin de fichero] (%s) no coincide con el del "
    "[Registro de cabecera] (%s).\n";

// `ancho` characters of the record in hand from `posicion`.
std::string T(const CursorRegistros& c, int posicion, int ancho) { return std::string(c.Texto(posicion, ancho)); }
// Turns a date kept as year, month and day into day/month/year: for position 24 it takes the day
// at 30, the month at 28 and the year at 24.
std::string FechaDMA(const CursorRegistros& c, int posicion) {
  return T(c, posicion + 6, 2) + "/" + T(c, posicion + 4, 2) + "/" + T(c, posicion, 4);
}
// A debtor's report line: its data, the total to seize from phase 3 on and
// the retentions and their date from phase 4 on.
constexpr Plantilla kLineaDeudor("%-9.9s %-30.30s %-20.20s %12.12s %-5.5s %13.13s",
                                 {C(1, 9), C(10, 40), C(50, 39), C(89, 12), C(101, 5), C(106, 13)});
// It takes 21 characters, a blank, 17, a comma and 2, the width of " Total embargar -----" in the
// heading that LeeRegistros writes.
constexpr Plantilla kLineaEmbargar(" %17.17s,%2.2s", {C(119, 13, Miles), C(132, 2)});
constexpr Plantilla kLineaRetenciones(" %17.17s,%2.2s %2.2s/%2.2s/%4.4s",
                                      {C(142, 13, Miles), C(155, 2), C(164, 2), C(162, 2), C(158, 4)});

}  // namespace

CRegistrosVisorEmbargos::CRegistrosVisorEmbargos() : CLectorRegistros("VisorEmbargos", 650) {
  // Starting columns, shown until a header is read; LeeCabecera and LeeRegistros then replace them
  // with those of the phase. A debtor's row has two slots, for its "6" and its "7".
  DeclaraLista(kListaCabecera, kCabeceraOtras);
  DeclaraLista(kListaDeudores, kDeudoresFase1, 2);
  DeclaraLista(kListaTotales, kTotalesFases12);
}

// Follows fase_, so the caption is that of the header read last.
const char* CRegistrosVisorEmbargos::TituloDeudores() const { return DeLaFase(fase_).titulo; }

std::string CRegistrosVisorEmbargos::BuscaRegistroFinal(const std::string& ruta) {
  // Counts the records from the start of the file up to the first "8", that one included, and
  // returns the count as text: records 4, 5, 6, 6, 8 give 5. Without an "8" the count is that of
  // all the records read. The file has to be open before the seek, and is closed again before
  // returning.
  AbreFicheroLogico(ruta, 0);
  // From the start of the data file, whatever logical file is read next.
  std::fseek(fichero, 0, SEEK_SET);
  CursorRegistros c(*this, LongitudRegistro());
  long n = 0;
  while (c.Avanza()) {
    ++n;
    if (c.Es(0, "8")) break;
  }
  CierraFicheroLogico();
  // Kept for TextoProgreso, which measures progress against it, so this search has to run before
  // that text means anything.
  registrosHastaFinal_ = n;
  return CTareasFicherosSEPA::FormateaNumeroMiles(n);
}

std::string CRegistrosVisorEmbargos::TextoProgreso(long leidos) const {
  const long total = registrosHastaFinal_;
  const std::string l = CTareasFicherosSEPA::FormateaNumeroMiles(leidos);
  // With a total of 500, 200 read gives "Leídos 200 registros de 500..." and 500 read gives
  // "Leídos 500 registros".
  if (leidos == total) return "Leídos " + l + " registros";
  return "Leídos " + l + " registros de " + CTareasFicherosSEPA::FormateaNumeroMiles(total) + "...";
}

void CRegistrosVisorEmbargos::Valida(bool valido, char** error, Celda celda) {
  // Takes over the text in *error: it is noted if the check failed, and released either way.
  // Setting the pointer back to null lets the caller use the same variable for the next check. A
  // failure that left no text adds no error.
  if (!valido && *error != nullptr) AnadeError(*error, celda);
  std::free(*error);
  *error = nullptr;
}

void CRegistrosVisorEmbargos::LeeRegistros(CursorRegistros& c) {
  // The sums are members shared by LeeDeudor and LeeTotales, so they are cleared for each logical
  // file; otherwise the totals of one would run into the next.
  sumaEmbargar_ = sumaRetenida_ = sumaLevantar_ = sumaNeto_ = 0;
  c.Avanza();
  if (!c.Es(0, "4")) Fatal(kNo4);
  LeeCabecera(c);

  c.Avanza();
  // A single "5" after the header is optional and is passed over without being shown. At least one
  // "6" must follow.
  if (c.Es(0, "5")) c.Avanza();
  if (!c.Es(0, "6")) Fatal(kNo6);
  Lista& deudores = modelo_.ListaId(kListaDeudores);
  deudores.PonColumnas(DeLaFase(fase_).deudores);

  cuerpo_.Linea("");
  cuerpo_.Cabecera("--- DETALLE DEUDOR ", 128);
  std::string cabeza = FormateaTextos("%-9.9s %-30.30s %-20.20s %-12.12s %-5.5s %-13.13s",
                                      {"NIF", "Nombre", "Domicilio", "Municipio", "CP", "Id. Deuda"});
  // The phase limits in these two lines are those LeeDeudor uses to lengthen a debtor's line, and
  // have to change together with them for the headings to stay above their figures.
  if (fase_ >= 3 && fase_ <= 6) cabeza += " Total embargar -----";
  if (fase_ >= 4 && fase_ <= 6) cabeza += " Total retenciones -- F. Ejecuc.";
  cuerpo_.Linea(cabeza);

  bool conTexto = false;
  while (c.Es(0, "6")) {
    const int fila = deudores.AnadeFila({c.Posicion()});
    // Works on the record in hand, so it comes before the cursor moves on. The row has to exist
    // already, as errors are marked in it.
    LeeDeudor(c, fila);
    c.Avanza();
    // One "7" may follow a debtor in phase 3 and goes into the second slot of that debtor's row.
    // In other phases it is not consumed: it ends the loop and is refused below as not being an
    // "8".
    if (fase_ == 3 && c.Es(0, "7")) {
      deudores.PonRegistro(fila, R7, c.Posicion());
      conTexto = true;
      c.Avanza();
    }
  }
  // Done after the loop because a "7" may turn up at any debtor; rows already added then gain the
  // column as well.
  if (conTexto) deudores.PonColumnas(kDeudoresFase3);

  if (!c.Es(0, "8")) Fatal(kNo8);
  LeeTotales(c);
}

void CRegistrosVisorEmbargos::LeeCabecera(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  // Held as a copy because LeeTotales compares the trailer with it after the cursor has gone
  // through all the debtors.
  cabecera_ = std::string(c.Registro());
  const std::string_view digito = c.Texto(23, 1);
  // No check is made before the subtraction: "4" gives 4, and a letter such as "A" gives 17, which
  // DeLaFase sends to row 0 and kFase reports below.
  fase_ = digito[0] - '0';
  cabecera.PonColumnas(DeLaFase(fase_).cabecera);
  cabecera.AnadeFila({c.Posicion()});
  modelo_.ListaId(kListaTotales).PonColumnas(DeLaFase(fase_).totales);

  char* error = nullptr;
  // Valida receives the address of error and not its value, so it sees the text set by the check
  // whichever argument is evaluated first. The checks from here on run in the order of the fields
  // in the record.
  Valida(ValidaNumerico(c.Texto(3, 4).data(), 4, &error), &error, {&cabecera, 0, 0});
  CompruebaCampos({&kFase}, c, &cabecera, 0);
  for (int k = 0; k < 2; ++k) {
    // A date that starts with a blank counts as not given and is not checked. The turns take
    // positions 24 and 32 and mark columns 2 and 3.
    if (c.Es(24 + 8 * k, " ")) continue;
    Valida(ValidaFecha(c.Texto(24 + 8 * k, 8).data(), 3, &error), &error, {&cabecera, 0, 2 + k});
  }
  if (!ValidaIdentificadorFiscal(c.Texto(56, 9).data(), &error)) {
    // Shown at once as well when someone is there to read it.
    if (interactivo == 1 && error != nullptr) qz::CuadroMensaje(error, qz::TipoMensaje::Informacion);
    // Comes after the message box because Valida releases the text that the box shows.
    Valida(false, &error, {&cabecera, 0, 4});
  }
  Valida(ValidaNumerico(c.Texto(65, 6).data(), 6, &error), &error, {&cabecera, 0, 5});
  CompruebaCampos({&kVersion}, c, &cabecera, 0);

  cuerpo_.Cabecera("--- EMISOR ", 136);
  cuerpo_.Linea("NRBE: " + T(c, 3, 4));
  cuerpo_.Linea("Fase: " + T(c, 23, 1));
  cuerpo_.Linea((fase_ == 6 ? "Fecha Obtención Fichero Entidad Depósito: " : "Fecha Obtención Soporte Organismo: ") +
                FechaDMA(c, 24));
  // The second date is printed in phases 2, 4 and 6, with the title its column has; in the others
  // the list alone shows it, as "Fecha".
  if (fase_ == 2 || fase_ == 4) cuerpo_.Linea("Fecha Obtención Soporte Entidad Depósito: " + FechaDMA(c, 32));
  if (fase_ == 6) cuerpo_.Linea("Fecha Abono Organismo: " + FechaDMA(c, 32));
  cuerpo_.Linea("NIF: " + T(c, 56, 9));
  cuerpo_.Linea("Código INE: " + T(c, 65, 6));
  cuerpo_.Linea("Nombre del organismo: " + T(c, 71, 40));
  cuerpo_.Linea("Versión del cuaderno: " + T(c, 111, 5));
}

void CRegistrosVisorEmbargos::LeeDeudor(CursorRegistros& c, int fila) {
  Lista& deudores = modelo_.ListaId(kListaDeudores);
  char* error = nullptr;
  // Checks one debtor and adds its amounts to the running sums. Each phase has the fields of the
  // ones before it and some more, so the method returns as soon as the phase has nothing further
  // to check.
  Valida(ValidaIdentificadorFiscal(c.Texto(1, 9).data(), &error), &error, {&deudores, fila, kColNif});
  Valida(ValidaNumerico(c.Texto(101, 5).data(), 5, &error), &error, {&deudores, fila, kColCp});

  std::string linea = kLineaDeudor.Aplica(c.Registro());
  if (fase_ >= 3 && fase_ <= 6) linea += kLineaEmbargar.Aplica(c.Registro());
  if (fase_ >= 4 && fase_ <= 6) linea += kLineaRetenciones.Aplica(c.Registro());
  cuerpo_.Linea(linea);

  // Phase 1 stops here with the common data checked; so does a phase outside the range, whose
  // other fields have no known meaning.
  if (fase_ < 2 || fase_ > 6) return;
  if (fase_ >= 4 && fase_ <= 5 && !c.Es(158, " ")) {
    Valida(ValidaFecha(c.Texto(158, 8).data(), 3, &error), &error, {&deudores, fila, kColFechaEjecucion});
  }
  // The phase's columns name its IBAN checks.
  CompruebaFila(c, deudores, fila);

  // Counted from phase 3 on, though the trailer is compared with it in phases 3 and 4 alone.
  if (fase_ >= 3) sumaEmbargar_ += c.Centimos(119, 15);
  if (fase_ < 4) return;
  const std::int64_t retenido = c.Centimos(142, 15);
  sumaRetenida_ += retenido;
  std::int64_t cuentas = 0;
  // The debtor's total retained must equal the sum of its six accounts. It is the stated total,
  // not this sum, that goes into sumaRetenida_, so an error inside one debtor does not bring on a
  // second one in the trailer.
  for (int k = 0; k < kCuentas; ++k) cuentas += c.Centimos(Cuenta(k) + 26, 15);
  const TextoImportes& textoRetenido = fase_ == 4 ? kRetenidoFase4 : fase_ == 5 ? kRetenidoFase5 : kRetenidoFase6;
  CompruebaImporte(textoRetenido, cuentas, retenido, {&deudores, fila, kColTotalRetenido});
  if (fase_ < 5) return;

  const std::int64_t levantar = c.Centimos(498, 12);
  sumaLevantar_ += levantar;
  std::int64_t levantado = 0;
  // The same rule for the amounts from 511 on, which have 12 characters where the retentions have
  // 15.
  for (int k = 0; k < kCuentas; ++k) levantado += c.Centimos(Levantado(k), 12);
  CompruebaImporte(fase_ == 5 ? kLevantadoFase5 : kLevantadoFase6, levantado, levantar,
                   {&deudores, fila, kColTotalLevantar});
  if (fase_ < 6) return;
  const std::int64_t neto = c.Centimos(589, 12);
  sumaNeto_ += neto;
  // The net amount must be what was retained less what is released: 150,00 retained and 40,00
  // released call for 110,00, that is 15000 - 4000 = 11000 cents.
  CompruebaImporte(kNeto, retenido - levantar, neto, {&deudores, fila, kColNeto});
}

void CRegistrosVisorEmbargos::LeeTotales(CursorRegistros& c) {
  Lista& totales = modelo_.ListaId(kListaTotales);
  // The row comes first, since the checks below mark cells of row 0.
  totales.AnadeFila({c.Posicion()});
  const int registros = c.Numero();
  // A wrong record count is its red cell (and the notice) alone: no line.
  if (c.Entero(7, 8) != registros) totales.Marca(0, 0);
  // Column 1 is the phase's first total and column 2 its second, as Trailer places them. Phases 1
  // and 2 have neither and skip these four lines.
  if (fase_ == 3 || fase_ == 4) CompruebaImporte(kTotalEmbargar, sumaEmbargar_, c.Centimos(23, 15), {&totales, 0, 1});
  if (fase_ == 5 || fase_ == 6) CompruebaImporte(kTotalLevantar, sumaLevantar_, c.Centimos(23, 15), {&totales, 0, 1});
  if (fase_ == 4) CompruebaImporte(kTotalTrabado, sumaRetenida_, c.Centimos(38, 15), {&totales, 0, 2});
  // In phase 6 the field at 38 is set against the sum of the net amounts, where phase 4 sets it
  // against the retentions.
  if (fase_ == 6) CompruebaImporte(kNuevoTotalTrabado, sumaNeto_, c.Centimos(38, 15), {&totales, 0, 2});

  // The trailer repeats the body's NIF, INE code and name.
  const int primera = static_cast<int>(totales.Columnas().size()) - 3;
  // For each repeated field: its name in the error text, its position in the trailer and in the
  // header, and its width. The order is that of the last three columns, so entry k marks column
  // primera + k; with the 6 columns of phase 4 these are 3, 4 and 5.
  const struct {
    const char* que;
    int trailer, cabecera, ancho;
  } organismo[] = {{"el NIF", 53, 56, 9}, {"el código INE", 62, 65, 6}, {"el nombre", 68, 71, 40}};
  for (int k = 0; k < 3; ++k) {
    const auto& o = organismo[k];
    const std::string_view propio = c.Texto(o.trailer, o.ancho);
    const std::string_view cabecera = std::string_view(cabecera_).substr(static_cast<std::size_t>(o.cabecera),
                                                                         static_cast<std::size_t>(o.ancho));
    // The fields are compared at full width, blanks included; trailing blanks are dropped just for
    // the text of the error.
    if (propio == cabecera) continue;
    AnadeError(FormatoC(kOrganismo, registros, o.que, SinBlancosDerecha(propio).c_str(),
                        SinBlancosDerecha(cabecera).c_str()),
               {&totales, 0, primera + k});
  }

  cuerpo_.Linea("");
  cuerpo_.Cabecera("--- TOTALES ", 135);
  cuerpo_.Anade("\n");
  cuerpo_.Anade("Nº Registros: " + Miles(c.Texto(7, 8)) + "\n");
  // Uses the trailer's own columns, so the report prints the stated totals exactly as the list
  // shows them, even when a check above found them wrong.
  auto total = [&](const Columna& columna) { return columna.plantilla.Aplica(c.Registro()) + " €\n"; };
  if (fase_ == 3 || fase_ == 4) cuerpo_.Anade("Importe total a embargar: " + total(kColEmbargar));
  if (fase_ == 5 || fase_ == 6) cuerpo_.Anade("Importe total a levantar: " + total(kColLevantar));
  if (fase_ == 4) cuerpo_.Anade("Importe total trabado: " + total(kColTrabado));
  if (fase_ == 6) cuerpo_.Anade("Nuevo importe total trabado: " + total(kColNuevoTrabado));
}
