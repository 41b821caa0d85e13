#include "formats/aeb/RegistrosVisorSabadell.h"

#include <string>
#include <string_view>

using namespace qz::lectores;

namespace {

constexpr int kLongitud = 300;
// Slots of a payment row.
constexpr int P2 = 0, P3 = 1, P4 = 2;

// Column 4 from the 2 record's characters 30 to 174: the payment form, the
// domestic account at 31 and the IBAN at 145. A transfer shows its IBAN, or
// its account when the IBAN is blank; other forms show nothing.
std::string CuentaAbono(std::string_view campo) {
  if (campo.substr(0, 1) != "T") return {};
  const std::string_view iban = campo.substr(115, 30);
  if (!SinBlancosDerecha(iban).empty()) return std::string(iban);
  return FormateaTextos("%4.4s %4.4s %2.2s %10.10s", {std::string(campo.substr(1, 4)), std::string(campo.substr(5, 4)),
                                                      std::string(campo.substr(9, 2)), std::string(campo.substr(11, 10))});
}

// The amount (fourteen digits) and its sign: sign, twelve whole digits
// grouped, two decimals; the fifteen characters as they stand when the
// digits are not all digits.
std::string ImporteOrden(std::string_view campo) {
  if (!SoloDigitos(campo.substr(0, 14))) return std::string(campo);
  std::string signo(campo.substr(14, 1));
  return signo.append(ImporteMiles(campo.substr(0, 14)));
}

// The report's pieces of an order: its account (from the payment form at
// 30) but for an international transfer; its amount (from 30 to 80), the
// wider for every other form; a field of the 4 record after a blank.
std::string CuentaInforme(std::string_view campo) {
  return campo.substr(0, 1) == "E" ? std::string() : FormateaTextos(" %-34.34s", {CuentaAbono(campo)});
}
std::string ImporteInforme(std::string_view campo) {
  return FormateaTextos(campo.substr(0, 1) == "E" ? "%20.20s" : "%24.24s", {ImporteOrden(campo.substr(36, 15))});
}
std::string TrasBlanco(std::string_view campo) {
  std::string r(1, ' ');
  return r.append(campo);
}

// Checks of fields, each named by the columns that show it.
constexpr Comprobacion kTipoDocumento{C(16, 2), [](std::string_view v) { return EsUnoDe(v, {"01", "02", "03", "04", "05", "06", "10", "11", "12", "99"}); },
    "Error en el registro %d: el valor del campo [Tipo de documento] (%2.2s) no está permitido.\n"};
constexpr Comprobacion kFormaPago{C(30, 1), [](std::string_view v) { return EsUnoDe(v, {"T", "C", "E"}); },
    "Error en el registro %d: el valor del campo [Forma de pago] (%1.1s) no está permitido.\n"};
constexpr Comprobacion kImporte{C(66, 14), SoloDigitos,
    "Error en el registro %d: el campo [Importe] (%14.14s) contiene caracteres no numéricos.\n"};
constexpr Comprobacion kTipoPagare{C(144, 1), [](std::string_view v) { return EsUnoDe(v, {"S", "N", " "}); },
    "Error en el registro %d: valor de campo [Tipo Pagaré] (%1.1s) no válido.\n"};
// A cheque is crossed ("S").
constexpr Comprobacion kBarrado = Comprobacion{C(127, 1), [](std::string_view v) { return v == "S"; },
    "Error en el registro %d: valor de campo [Barrado] (%1.1s) distinto del esperado para tipo de pago Cheque.\n"}
    .Si(C(30, 1), "C");
// A transfer's IBAN, when it has one (else its domestic account is checked).
bool IbanSiLoHay(std::string_view v) { return EnBlanco(v.substr(0, 30)) || CTareasFicherosSEPA::ValidaIBAN(v); }
constexpr Comprobacion kIbanDatos = Comprobacion{C(145, 34), IbanSiLoHay,
    "Error en el registro %d: el cmpo [IBAN] (%30.30s) no es válido.\n"}.Si(C(30, 1), "T");
// A transfer with no IBAN: its domestic account (at 31) is all digits; the
// field reaches the IBAN at 145.
bool CuentaSinIban(std::string_view v) { return !EnBlanco(v.substr(114, 30)) || SoloDigitos(v.substr(0, 20)); }
constexpr Comprobacion kCuenta = Comprobacion{C(31, 144), CuentaSinIban,
    "Error en el registro %d: el campo [Cuenta] (%20.20s) no es válido.\n"}.Si(C(30, 1), "T");
constexpr Comprobacion kIbanInternacional{C(29, 34), CTareasFicherosSEPA::ValidaIBAN,
    "Error en el registro %d: el cmpo [IBAN] (%34.34s) no es válido.\n"};

constexpr Columna kCabecera[] = {
    Col("Nombre Ordenante", "%40.40s", {C(3, 40)}).Mide(200),
    ColFechaAAAAMMDD("Fecha Proceso", 43).Mide(100),
    Col("NIF Ordenante", "%9.9s", {C(51, 9)}).Mide(100),
    Col("Tipo", "%2.2s", {C(60, 2)}).Mide(50),
    Col("Envío", "%1.1s", {C(62, 1)}).Mide(50),
    Col("Cuenta Cargo", "%4.4s %4.4s %2.2s %10.10s", {C(63, 4), C(67, 4), C(71, 2), C(73, 10)}).Mide(170),
    Col("Contrato", "%12.12s", {C(83, 12)}).Mide(100),
    Col("Cód. Fichero", "%4.4s", {C(95, 4)}).Mide(80),
    Col("Moneda", "%3.3s", {C(99, 3)}).Mide(60, Cen),
};

constexpr Columna kPagos[] = {
    Col("Cód. Proveedor", "%15.15s", {C(1, 15)}).Mide(100),
    Col("Tipo Doc.", "%2.2s", {C(16, 2)}).Mide(40).Comprueba(kTipoDocumento),
    Col("Documento Id.", "%12.12s", {C(18, 12)}).Mide(100),
    Col("Forma Pago", "%1.1s", {C(30, 1)}).Mide(40).Comprueba(kFormaPago),
    Col("Cuenta/IBAN Abono", "%s", {C(30, 145, CuentaAbono)}).Mide(170).Comprueba(kIbanDatos).Comprueba(kCuenta),
    Col("Núm. factura", "%15.15s", {C(51, 15)}).Mide(100),
    Col("Importe", "%s", {C(66, 15, ImporteOrden)}).Mide(120, Der).Comprueba(kImporte),
    ColFechaAAAAMMDD("Fecha Emisión", 81).Mide(80),
    ColFechaAAAAMMDD("Fecha Vcmto.", 89).Mide(80),
    Col("Ref. Factura", "%30.30s", {C(97, 30)}).Mide(100),
    Col("Barrado", "%1.1s", {C(127, 1)}).Mide(40).Comprueba(kBarrado),
    ColFechaAAAAMMDD("F. Emisión Pagaré", 128).Mide(80),
    ColFechaAAAAMMDD("F. Vcmto. Pagaré", 136).Mide(80),
    Col("Tipo Pagaré", "%1.1s", {C(144, 1)}).Mide(40).Comprueba(kTipoPagare),
    ColFechaAAAAMMDD("F. Vcmto. Prórroga", 179).Mide(80),
    Col("Nombre Proveedor", "%40.40s", {En(P3, C(1, 40))}).Mide(120),
    Col("Idioma", "%2.2s", {En(P3, C(41, 2))}).Mide(50),
    Col("Domicilio Proveedor", "%67.67s", {En(P3, C(43, 67))}).Mide(100),
    Col("Plaza Proveedor", "%40.40s", {En(P3, C(110, 40))}).Mide(80),
    Col("CP", "%5.5s", {En(P3, C(150, 5))}).Mide(70),
    Col("Teléfono", "%15.15s", {En(P3, C(161, 15))}).Mide(80),
    Col("FAX", "%15.15s", {En(P3, C(176, 15))}).Mide(80),
    Col("Email", "%60.60s", {En(P3, C(191, 60))}).Mide(80),
    Col("Envío", "%1.1s", {En(P3, C(251, 1))}).Mide(50),
    Col("Pais Domicilio", "%2.2s", {En(P3, C(252, 2))}).Mide(50),
    Col("País Destino", "%2.2s", {En(P4, C(16, 2))}).Mide(80),
    Col("Swift", "%11.11s", {En(P4, C(18, 11))}).Mide(100),
    Col("IBAN Internacional", "%34.34s", {En(P4, C(29, 34))}).Mide(70).Comprueba(kIbanInternacional),
    Col("Divisa", "%3.3s", {En(P4, C(63, 3))}).Mide(50),
    Col("Gastos", "%3.3s", {En(P4, C(66, 3))}).Mide(50),
};

constexpr Columna kTotales[] = {
    Col("Nº Total Órdenes", "%s", {C(10, 7, Miles)}).Mide(150, Der),
    Col("Importe Total (€)", "%1.1s %.15s,%2.2s", {C(31, 1), C(17, 12, Miles), C(29, 2)}).Mide(150, Der),
};

// Report lines.
constexpr int kAnchoInforme = 150;
constexpr Plantilla kLineaCabecera(
    "%-40.40s %2.2s/%2.2s/%4.4s %9.9s %-2.2s %1.1s %-4.4s %-4.4s %2.2s %10.10s %-12.12s %-4.4s %3.3s",
    {C(3, 40), C(49, 2), C(47, 2), C(43, 4), C(51, 9), C(60, 2), C(62, 1), C(63, 4), C(67, 4), C(71, 2), C(73, 10),
     C(83, 12), C(95, 4), C(99, 3)});
// An order's line: its account unless it is international, the 4 record's
// IBAN and currency when it has one, the amount narrower when international.
constexpr Plantilla kLineaOrden(
    "%-15.15s %-2.2s %-12.12s %1.1s%s%s %-15.15s %s%s %2.2s/%2.2s/%4.4s %1.1s %-26.26s",
    {C(1, 15), C(16, 2), C(18, 12), C(30, 1), C(30, 145, CuentaInforme), En(P4, C(29, 34, TrasBlanco)), C(51, 15),
     C(30, 51, ImporteInforme), En(P4, C(63, 3, TrasBlanco)), C(95, 2), C(93, 2), C(89, 4), C(127, 1),
     En(P3, C(1, 26))});
constexpr Plantilla kLineaTotales(" %9.9s\t %13.13s,%2.2s", {C(10, 7, Miles), C(17, 12, Miles), C(29, 2)});

// Error lines.
constexpr TextoCuentas kOrdenes{
    "Error en el registro %d: el Nº Total de Órdenes del fichero (%ld) no coincide con el que recoge el [Registro de "
    "total] (%ld).\n"};
constexpr TextoImportes kImporteTotal{
    "Error en el registro %d: el importe total del fichero (%.2lf) no coincide con la que recoge el [Registro de total "
    "de la remesa] (%.2lf).\n"};

}  // namespace

CRegistrosVisorSabadell::CRegistrosVisorSabadell() : CLectorRegistros("Confirming Sabadell", kLongitud) {
  DeclaraLista(kListaCabecera, kCabecera);
  DeclaraLista(kListaPagos, kPagos, 3);
  DeclaraLista(kListaTotales, kTotales);
}

void CRegistrosVisorSabadell::LeeRegistros(CursorRegistros& c) {
  Lista& cabecera = modelo_.ListaId(kListaCabecera);
  Lista& pagos = modelo_.ListaId(kListaPagos);
  Lista& totales = modelo_.ListaId(kListaTotales);

  c.Avanza();
  if (!c.Es(0, "1")) Fatal("se esperaba [Registro de cabecera]");
  CompruebaFila(c, cabecera, cabecera.AnadeFila({c.Posicion()}));
  cuerpo_.CabeceraHasta("--- CABECERA ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-40.40s %-10.10s %-9.9s %-2.2s %1.1s %-23.23s %-12.12s %-4.4s %3.3s",
                               {"Nombre Ordenante", "F. Proceso", "NIF Ord.", "T", "E", "Cuenta Cargo", "Contrato",
                                "Cód.", "Divisa"}));
  cuerpo_.Linea(kLineaCabecera, c.Registro());

  std::int64_t suma = 0;
  long ordenes = 0;
  RegistrosFila pago(pagos, 0);
  c.Avanza();
  for (;;) {
    if (!c.Es(0, "2")) Fatal("se esperaba [Registro de datos]");
    if (ordenes == 0) {
      cuerpo_.CabeceraHasta("\n--- DETALLE DE PAGOS ", kAnchoInforme);
      cuerpo_.Linea(FormateaTextos("%-15.15s %-2.2s %-12.12s %1.1s %-34.34s %-15.15s %-24.24s %-10.10s %1.1s %-26.26s",
                                   {"Cód. Prov.", "T", "Doc. Ident.", "F", "Cuenta/IBAN Abono", "Nº Factura",
                                    "Importe ________________", "F.Vcmto.", "B", "Nombre Proveedor"}));
    }
    pago.Nueva(pagos.AnadeFila({}));
    TomaRegistro(pago, P2, c);
    // An amount found wrong counts for nothing.
    if (!kImporte.Falla(c.Registro())) {
      if (c.Es(80, "+")) suma += c.Centimos(66, 14);
      else if (c.Es(80, "-")) suma -= c.Centimos(66, 14);
    }

    c.Avanza();
    if (!c.Es(0, "3")) Fatal("se esperaba [Registro complementario de datos]");
    TomaRegistro(pago, P3, c);

    c.Avanza();
    if (c.Es(0, "4")) {
      TomaRegistro(pago, P4, c);
      c.Avanza();
    } else if (pago[P2][30] == 'E') {
      Fatal("se esperaba [Registro de datos de transferencia internacional]");
    }

    cuerpo_.Linea(kLineaOrden.Aplica(pago.Registros()));

    ++ordenes;
    if (!c.Hay() || c.Es(0, "5")) break;
  }

  if (!c.Es(0, "5")) Fatal("se esperaba [Registro de totales]");
  totales.AnadeFila({c.Posicion()});
  CompruebaCuenta(kOrdenes, ordenes, c.Entero(10, 7), {&totales, 0, 0});
  // A remittance whose credits outweigh its invoices states a "-" total.
  const std::int64_t declarado = c.Es(31, "-") ? -c.Centimos(17, 14) : c.Centimos(17, 14);
  CompruebaImporte(kImporteTotal, suma, declarado, {&totales, 0, 1});

  cuerpo_.CabeceraHasta("\n--- TOTAL REMESA ", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos("%-10.10s %-20.20s", {"Nº Órdenes", "Importe Total"}));
  cuerpo_.Linea(kLineaTotales, c.Registro());
  cuerpo_.Linea(std::string(kAnchoInforme, '-'));
  // The next logical file's banner starts a line of its own.
  cuerpo_.Anade("\n");
}
