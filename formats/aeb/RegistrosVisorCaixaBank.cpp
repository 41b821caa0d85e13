/*
 * Reads a logical file of four header records, beneficiary groups and a totals record into the
 * dialog's lists and the text report. What sets its groups apart is that the obligation to have
 * some records depends on others read before them: the residence mark of "010" and the account of
 * "043" decide, through Requerido, whether later ones may be absent. LeeRegistros therefore fills
 * the slots strictly in the order of kGrupo. Amounts may carry their sign inside the field, and
 * the functions for showing and for adding them follow the same rule so that list and sum agree.
 */
#include "formats/aeb/RegistrosVisorCaixaBank.h"

#include <algorithm>

#include "formats/aeb/TotalesFichero.h"

using namespace qz::lectores;

namespace {

// Slots of a beneficiaries row, in the order of the group's records.
enum : int { S010, S043, S044, S045, S046, S011, S012, S013, S014, S015, S016, S017, S018, S019, S020, S055, kRanuras };

// The amount of "010" (12 characters from offset 29). A "-" anywhere makes
// it negative, and what follows it is its value: its last two characters
// decimals, the characters before them (up to offset 10) its whole part.
std::string ImporteEntero(std::string_view campo) {
  // For "-00000012345" the dash is at 0, so the whole part is the nine characters from 1 to 9,
  // "000000123", and the result is a negative 123. The guard on guion < 9 keeps the unsigned
  // subtraction from wrapping round, which would take the decimals into the whole part; from
  // position 9 on the whole part is empty.
  const std::size_t guion = campo.find('-');
  if (guion == std::string_view::npos) return Miles(campo.substr(0, 10));
  return ConSigno(true, Miles(campo.substr(guion + 1, guion < 9 ? 9 - guion : 0)));
}
std::string ImporteGrupo(std::string_view campo) {
  // The decimals start at index 10 with or without a dash. The minimum keeps substr from throwing
  // on a field shorter than that, which then shows nothing after the comma.
  return ImporteEntero(campo) + "," + std::string(campo.substr(std::min<std::size_t>(campo.size(), 10)));
}
// The value for the sum, in cents, by the same rule as the text. "-00000012345" passes the eleven
// digits after the dash to the conversion and gives -12345, that is, -123.45. The dash is removed
// first and the sign put back at the end, so the conversion receives the digits only.
std::int64_t Centimos(std::string_view campo) {
  const std::size_t guion = campo.find('-');
  const std::string_view valor = guion == std::string_view::npos ? campo : campo.substr(guion + 1);
  const std::int64_t n = CTareasFicherosSEPA::ConvierteImporteCentimos(valor.data(), static_cast<int>(valor.size()));
  return guion == std::string_view::npos ? n : -n;
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kDetalle{C(59, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
    "Error en el registro %d: el valor del campo [Detalle del cargo] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kGastos{C(59, 1), [](std::string_view v) { return EsUnoDe(v, {"1"}); },
    "Error en el registro %d: el valor del campo [Gastos por cuenta del ordenante] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kConcepto{C(60, 1), [](std::string_view v) { return EsUnoDe(v, {"9"}); },
    "Error en el registro %d: el valor del campo [Concepto de la orden] (%1.1s) no está permitido.\n"};
// This character also steers the structure of the group: "S" makes further records required and
// "N" forbids "045". Any other value gives the error line but triggers neither rule.
constexpr Comprobacion kNoResidente{C(65, 1), [](std::string_view v) { return EsUnoDe(v, {"S", "N"}); },
    "Error en el registro %d: el valor del campo [Indicador de proveedor no residente] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kConfirmacion{C(66, 1), [](std::string_view v) { return EsUnoDe(v, {"C"}); },
    "Error en el registro %d: el valor del campo [Indicador de confirmación] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kMoneda{C(67, 3), [](std::string_view v) { return EsUnoDe(v, {"EUR"}); },
    "Error en el registro %d: el valor del campo [Moneda] (%3.3s) no está permitido.\n"};
// The "043" concept, with the same line.
constexpr Comprobacion kConcepto043{C(63, 1), [](std::string_view v) { return EsUnoDe(v, {"7"}); }, kConcepto.error};
// This check and the next two all start at offset 29 but belong to different records: "044", "016"
// and "055". The columns that declare them name the record, so attaching one to a column of
// another slot would test an unrelated character.
constexpr Comprobacion kClave{C(29, 1), [](std::string_view v) { return EsUnoDe(v, {"1"}); },
    "Error en el registro %d: el valor del campo [Clave de gastos] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kFormaPago{C(29, 1), [](std::string_view v) { return EsUnoDe(v, {"C", "T"}); },
    "Error en el registro %d: el valor del campo [Forma de pago] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kClase{C(29, 2), [](std::string_view v) { return EsUnoDe(v, {"01", "02"}); },
    "Error en el registro %d: el valor del campo [Clase de pago] (%2.2s) no está permitido.\n"};

// Slots 1 to 3 are the records "002" to "004": LeeRegistros uses the index in kCabeceras as the
// slot, so that table and these numbers must change together.
constexpr Columna kOrdenante[] = {
    Col("NIF", "%10.10s", {C(4, 10)}).Mide(80, Cen),
    ColFechaDDMMAA("F. Creacción", 29).Mide(100, Cen),
    Col("Entidad", "%4.4s", {C(41, 4)}).Mide(54, Cen),
    Col("Oficina", "%4.4s", {C(45, 4)}).Mide(50, Cen),
    Col("Nº Contrato", "%10.10s", {C(49, 10)}).Mide(90, Cen),
    Col("Detalle", "%1.1s", {C(59, 1)}).Mide(55, Cen).Comprueba(kDetalle),
    Col("Moneda", "%3.3s", {C(60, 3)}).Mide(60, Cen),
    Col("Nombre", "%s", {En(1, C(29, 36, SinBlancosDerecha))}).Mide(240),
    Col("Domicilio", "%s", {En(2, C(29, 36, SinBlancosDerecha))}).Mide(150),
    Col("Plaza", "%s", {En(3, C(29, 36, SinBlancosDerecha))}).Mide(100),
};

constexpr Columna kBeneficiarios[] = {
    Col("NIF", "%10.10s", {C(14, 10)}).Mide(80, Cen),
    Col("Importe", "%s", {C(29, 12, ImporteGrupo)}).Mide(100, Der),
    Col("Entidad", "%4.4s", {C(41, 4)}).Mide(54, Cen),
    Col("Oficina", "%4.4s", {C(45, 4)}).Mide(50, Cen),
    Col("Cuenta abono", "%10.10s", {C(49, 10)}).Mide(90, Cen),
    Col("Gastos", "%1.1s", {C(59, 1)}).Mide(50, Cen).Comprueba(kGastos),
    Col("Concepto", "%1.1s", {C(60, 1)}).Mide(50, Cen).Comprueba(kConcepto),
    Col("DC", "%2.2s", {C(63, 2)}).Mide(30, Cen),
    Col("Ind.No Rsdte.", "%1.1s", {C(65, 1)}).Mide(80, Cen).Comprueba(kNoResidente),
    Col("Ind. Conf.", "%1.1s", {C(66, 1)}).Mide(60, Cen).Comprueba(kConfirmacion),
    Col("Moneda", "%3.3s", {C(67, 3)}).Mide(50).Comprueba(kMoneda),
    Col("Cuenta pago", "%34.34s", {En(S043, C(29, 34))}).Mide(100),
    Col("Concepto", "%1.1s", {En(S043, C(63, 1))}).Mide(50).Comprueba(kConcepto043),
    Col("Clave", "%1.1s", {En(S044, C(29, 1))}).Mide(50).Comprueba(kClave),
    Col("Cd. ISO", "%2.2s", {En(S044, C(30, 2))}).Mide(50),
    Col("BIC", "%12.12s", {En(S044, C(38, 12))}).Mide(50),
    Col("Ref. Interna", "%30.30s", {En(S045, C(29, 30))}).Mide(80),
    ColFechaDDMMAA("Fecha Vencimiento", 29, S046).Mide(80, Cen),
    Col("Nombre", "%36.36s", {En(S011, C(29, 36))}).Mide(150),
    // The continuation of the address adds nothing when it is absent.
    Col("Domicilio", "%36.36s%.36s", {En(S012, C(29, 36)), En(S013, C(29, 36))}).Mide(150),
    Col("CP", "%5.5s", {En(S014, C(29, 5))}).Mide(50),
    Col("Plaza", "%31.31s", {En(S014, C(34, 31))}).Mide(80),
    Col("Cd. Interno", "%15.15s", {En(S015, C(29, 15))}).Mide(80),
    Col("NIF Fra. Endosada", "%12.12s", {En(S015, C(44, 12))}).Mide(80),
    Col("Clasificación", "%1.1s", {En(S015, C(56, 1))}).Mide(50),
    Col("ISO", "%2.2s", {En(S015, C(57, 2))}).Mide(30),
    Col("País Destino", "%1.1s", {En(S015, C(59, 1))}).Mide(50),
    Col("Forma Pago", "%1.1s", {En(S016, C(29, 1))}).Mide(50).Comprueba(kFormaPago),
    ColFechaDDMMAA("F. Factura", 30, S016).Mide(80),
    Col("Nº Fra.", "%15.15s", {En(S016, C(36, 15))}).Mide(80),
    ColFechaDDMMAA("F. Vncmto. Fra.", 51, S016).Mide(80),
    Col("Ref. Fra.", "%15.15s", {En(S017, C(29, 15))}).Mide(80),
    Col("Orden Pago", "%15.15s", {En(S017, C(44, 15))}).Mide(80),
    Col("Teléfono", "%15.15s", {En(S018, C(29, 15))}).Mide(80),
    Col("FAX", "%15.15s", {En(S018, C(44, 15))}).Mide(80),
    Col("@", "%36.36s", {En(S019, C(29, 36))}).Mide(80),
    Col("Texto libre", "%36.36s", {En(S020, C(29, 36))}).Mide(150),
    Col("Clase Pago", "%2.2s", {En(S055, C(29, 2))}).Mide(50).Comprueba(kClase),
    Col("CIN", "%6.6s", {En(S055, C(31, 6))}).Mide(50),
    Col("ISO", "%2.2s", {En(S055, C(37, 2))}).Mide(50),
    Col("NIF Beneficiario", "%9.9s", {En(S055, C(39, 9))}).Mide(80),
    Col("Nº Op. Financiera", "%8.8s", {En(S055, C(48, 8))}).Mide(80),
    Col("ISIN", "%12.12s", {En(S055, C(56, 12))}).Mide(50),
};

constexpr auto kTotales = qz::aeb::ColumnasTotalesFichero(29);

// Report lines.
constexpr Plantilla kLineaOrdenante(
    "%10.10s %2.2s/%2.2s/%2.2s %4.4s %4.4s %10.10s %1.1s %3.3s %-30.30s %-30.30s %-30.30s",
    {C(4, 10), C(29, 2), C(31, 2), C(33, 2), C(41, 4), C(45, 4), C(49, 10), C(59, 1), C(60, 3), En(1, C(29, 30)),
     En(2, C(29, 30)), En(3, C(29, 30))});
// The sign travels with the whole part, and the two decimals at offset 39 are index 10 of the
// amount field, the same ones ImporteGrupo shows. The reference takes 12 characters from offset
// 14, two more than the NIF column of the list.
constexpr Plantilla kLineaGrupo(
    "  %-12.12s %13.13s,%2.2s %4.4s %4.4s %10.10s %1.1s %1.1s %2.2s %1.1s %1.1s %3.3s %-20.20s %-20.20s %-5.5s %-10.10s "
    "%1.1s %2.2s/%2.2s/%2.2s",
    {C(14, 12), C(29, 12, ImporteEntero), C(39, 2), C(41, 4), C(45, 4), C(49, 10), C(59, 1), C(60, 1), C(63, 2),
     C(65, 1), C(66, 1), C(67, 3), En(S011, C(29, 20)), En(S012, C(29, 20)), En(S014, C(29, 5)), En(S014, C(34, 10)),
     En(S016, C(29, 1)), En(S016, C(30, 2)), En(S016, C(32, 2)), En(S016, C(34, 2))});
// Dates in these records are stored day first, so the pairs are printed as they come: "150324" at
// offset 51 gives 15/03/24.
constexpr Plantilla kLineaFactura("  %-15.15s %2.2s/%2.2s/%2.2s",
                                  {En(S016, C(36, 15)), En(S016, C(51, 2)), En(S016, C(53, 2)), En(S016, C(55, 2))});

// Texts.
constexpr struct {
  const char* dato;
  const char* falta;
} kCabeceras[] = {
    {"001", "se esperaba el primer registro de cabecera (0156...001...)"},
    {"002", "se esperaba el segundo registro de cabecera (0156...002...)"},
    {"003", "se esperaba el tercer registro de cabecera (0156...003...)"},
    {"004", "se esperaba el cuarto registro de cabecera (0156...004...)"},
};

// A beneficiary's records in their order: the slot each fills, when its
// absence ends the read (always, for a non-resident supplier, or for one
// whose "043" account is not a valid IBAN), and the structural error of a
// resident supplier that has it.
enum class Falta { Permitida, Siempre, NoResidente, NoResidenteSinIban };
struct RegistroGrupo {
  const char* dato;
  int ranura;
  Falta falta = Falta::Permitida;
  const char* residente = nullptr;
};
// The order is that of the file and also of the dependencies: "010" comes first because Requerido
// reads its residence mark, and "043" precedes "044" because its account decides whether "044" may
// be absent. Moving either would make Requerido look into a slot not yet filled.
constexpr RegistroGrupo kGrupo[] = {
    {"010", S010, Falta::Siempre}, {"043", S043, Falta::NoResidente}, {"044", S044, Falta::NoResidenteSinIban},
    {"045", S045, Falta::Permitida, "registro de beneficiario 045 no permitido para proveedores nacionales"},
    {"046", S046}, {"011", S011, Falta::Siempre}, {"012", S012, Falta::Siempre}, {"013", S013},
    {"014", S014, Falta::Siempre}, {"015", S015}, {"016", S016, Falta::Siempre}, {"017", S017},
    {"018", S018, Falta::NoResidente}, {"019", S019}, {"020", S020}, {"055", S055},
};

// Whether the absence of a group's record ends the read, by the records of
// the group read before it.
bool Requerido(Falta falta, const RegistrosFila& grupo) {
  // The cases that do not depend on the group are settled before any slot is read. This matters
  // for "010" itself: when it is missing its slot is still empty, and the substr(65, 1) below
  // would throw.
  if (falta == Falta::Permitida || falta == Falta::Siempre) return falta == Falta::Siempre;
  if (grupo[S010].substr(65, 1) != "S") return false;
  // Reached for "044" only with a "043" in place, because a non-resident's missing "043" has
  // already ended the read. The blanks that pad the 34 characters are cut from the right before
  // the account is validated.
  return falta == Falta::NoResidente || !CTareasFicherosSEPA::ValidaIBAN(SinBlancosDerecha(grupo[S043].substr(29, 34)));
}

constexpr TextoImportes kTotal{
    "Error en el registro %d: el importe total del fichero (%.2lf) no coincide con el recogido en el [Registro de "
    "totales] (%.2lf).\n"};
constexpr TextoCuentas kFacturas{
    "Error en el registro %d: el número de operaciones individuales del fichero (%.2ld) no coincide con el recogido "
    "en el [Registro de totales] (%ld).\n"};
constexpr TextoCuentas kRegistros{
    "Error en el registro %d: el número de registros del fichero (%.2ld) no coincide con el recogido en el [Registro "
    "de totales] (%ld).\n"};

}  // namespace

CRegistrosVisorCaixaBank::CRegistrosVisorCaixaBank() : CLectorRegistros("Confirming CaixaBank", 72) {
  DeclaraLista(kListaOrdenante, kOrdenante, 4);
  DeclaraLista(kListaBeneficiarios, kBeneficiarios, kRanuras);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorCaixaBank::LeeRegistros(CursorRegistros& c) {
  Lista& beneficiarios = modelo_.ListaId(kListaBeneficiarios);
  Lista& totales = modelo_.ListaId(kListaTotales);
  auto es = [&](const char* clave, const char* dato) { return c.Es(0, clave) && c.Es(26, dato); };

  Lista& ordenante = modelo_.ListaId(kListaOrdenante);
  RegistrosFila cabeceras(ordenante, ordenante.AnadeFila({}));
  for (int k = 0; k < 4; ++k) {
    // Here the cursor moves before each test, so after the loop it still stands on "004"; the
    // separate Avanza further down brings it to the first group. The group loop works the other
    // way round and moves after taking a record.
    c.Avanza();
    if (!es("0156", kCabeceras[k].dato)) Fatal(kCabeceras[k].falta);
    TomaRegistro(cabeceras, k, c);
  }
  cuerpo_.CabeceraHasta("--- ORDENANTE ", 150);
  cuerpo_.Linea(FormateaTextos("%-10.10s %8.8s %4.4s %4.4s %10.10s %1.1s %3.3s %-30.30s %-30.30s %-30.30s",
                               {"NIF", "F.Creac.", "Ent.", "Ofi.", "Nº Contrato", "C", "Mon", "Nombre", "Domicilio",
                                "Plaza"}));
  cuerpo_.Linea(kLineaOrdenante.Aplica(cabeceras.Registros()));
  c.Avanza();
  cuerpo_.CabeceraHasta("\n--- BENEFICIARIOS ", 150);

  std::int64_t suma = 0;
  int g = 0;
  RegistrosFila grupo(beneficiarios, 0);
  do {
    grupo.Nueva(beneficiarios.AnadeFila({}));
    for (const RegistroGrupo& r : kGrupo) {
      if (!es("0656", r.dato)) {
        // Whether an absence is fatal can change from group to group: without "018", a supplier
        // marked "N" passes and one marked "S" ends the read. The joined text is a temporary that
        // lives until the call ends, so Fatal may use the pointer during the call.
        if (Requerido(r.falta, grupo)) Fatal((std::string("se esperaba registro de beneficiario ") + r.dato).c_str());
        continue;
      }
      // Tested before the record is stored, and only "045" carries such a text. By then "010" is
      // in its slot, since it is the first entry and always required.
      if (r.residente != nullptr && grupo[S010].substr(65, 1) == "N") Fatal(r.residente);
      TomaRegistro(grupo, r.ranura, c);
      c.Avanza();
    }
    // Added once the whole group has been read, from the stored "010", as the cursor has already
    // moved past it.
    suma += Centimos(grupo[S010].substr(29, 12));

    cuerpo_.Linea(FormateaTextos(
        "* %-12.12s %-16.16s %4.4s %4.4s %10.10s %1.1s %1.1s %2.2s %1.1s %1.1s %3.3s %-20.20s %-20.20s %5.5s %-10.10s "
        "%1.1s %-8.8s",
        {"NIF Prv./Ref", "Importe", "Ent.", "Ofi.", "Cuenta", "G", "C", "DC", "I", "I", "Div", "Nombre", "Domicilio",
         "C.P.", "Plaza", "T", "F. Fact."}));
    cuerpo_.Linea(kLineaGrupo.Aplica(grupo.Registros()));
    cuerpo_.Linea(FormateaTextos("  %-15.15s %-8.8s", {"Nº Factura", "F.Vcmto."}));
    cuerpo_.Linea(kLineaFactura.Aplica(grupo.Registros()));
    ++g;
  } while (es("0656", "010"));
  // Whatever the groups did not take ends here. An "011" after "016", for example, matches no
  // later entry of kGrupo and is not a new "010", so it is reported as a missing totals record.
  if (!c.Es(0, "0856")) Fatal("se esperaba el registro de totales");
  totales.AnadeFila({c.Posicion()});
  // The row added just above is row 0, whose cells the three checks mark. The declared sum is read
  // as a number, in cents like suma, so the two are compared without rounding.
  CompruebaImporte(kTotal, suma, c.Centimos(29, 12), {&totales, 0, 0});
  CompruebaCuenta(kFacturas, g, c.Entero(41, 8), {&totales, 0, 1});
  CompruebaCuenta(kRegistros, c.Numero(), c.Entero(49, 10), {&totales, 0, 2});
  qz::aeb::InformeTotalesFichero(cuerpo_, 150, c.Registro(), 29);
  cuerpo_.Anade("\n\n");
}
