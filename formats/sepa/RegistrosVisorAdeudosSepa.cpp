#include "formats/sepa/RegistrosVisorAdeudosSepa.h"

#include <algorithm>
#include <array>
#include <deque>
#include <span>
#include <vector>

#include "platform/texto.h"

using namespace qz::lectores;
using qz::texto::FormatoC;

// What the reader keeps of a logical file for its debit lists and details:
// where each debit's records lie, grouped by block and creditor, and the
// record source of the reading (a descriptor of the file read and the
// fingerprints of what it read), from which every list makes a reading of
// its own: whatever is made from the file later (the report, a debit list,
// a detail) is made of what was read and checked, or not at all. It never
// changes once read, so a fill on another thread may hold it while the
// reader goes on to another logical file.
struct CRegistrosVisorAdeudosSepa::Arbol {
  struct Adeudo {
    off_t registro = -1;  // the "003" record (a rejection's, return's or reversal's only record)
    off_t ultimos = -1;   // "004", presentations
    off_t original = -1;  // "006", presentations
  };
  // A run of consecutive entries of the next level.
  struct Tramo {
    std::size_t primero = 0;
    std::size_t n = 0;
  };

  explicit Arbol(std::shared_ptr<const FuenteRegistros> leida) : fuente(std::move(leida)) {}

  std::shared_ptr<FuenteRegistros> Fuente() const {
    return fuente ? fuente->Otra() : std::make_shared<FuenteRegistros>(-1, kTamanoRegistroLeido, true);
  }
  // The record at `posicion` as it was read (`enOrden`: a walk in file
  // order, FuenteRegistros::LeeEnOrden); RegistroCambiado when it no longer
  // reads so.
  static std::string_view Comprobado(FuenteRegistros& fuente, off_t posicion, bool enOrden = false) {
    const std::string_view r = enOrden ? fuente.LeeEnOrden(posicion) : fuente.Lee(posicion);
    if (r.empty() && fuente.Huellas()) throw RegistroCambiado(fuente.Huellas()->Texto());
    return r;
  }
  const Tramo* Bloque(int k, int b) const {
    if (k < 0 || static_cast<std::size_t>(k) >= acreedores.size()) return nullptr;
    const Tramo& a = acreedores[static_cast<std::size_t>(k)];
    if (b < 0 || static_cast<std::size_t>(b) >= a.n) return nullptr;
    return &bloques[a.primero + static_cast<std::size_t>(b)];
  }

  std::shared_ptr<const FuenteRegistros> fuente;  // of the reading; read back only through Fuente()
  std::vector<Tramo> acreedores;  // each a run of blocks
  std::vector<Tramo> bloques;     // each a run of debits
  // Hundreds of thousands in a large file: grown a chunk at a time, never
  // copied whole into a larger one (the peak of a reading).
  std::deque<Adeudo> adeudos;
  // Where each block's debit lines go in the report body kept: they are
  // made from the file when the report is asked for, not held while reading.
  std::vector<std::size_t> huecos;
};

namespace {

// Slots of a block row: its header and its totals.
constexpr int R02 = 0, R04 = 1;

// A date written without separators: no "/" or "-" but as its first character.
bool SinSeparador(std::string_view f) { return f.size() <= 1 || f.find_first_of("/-", 1) == std::string_view::npos; }

// YYYYMMDD as DD/MM/YYYY.
std::string Fecha(std::string_view f) {
  return std::string(f.substr(6, 2)) + "/" + std::string(f.substr(4, 2)) + "/" + std::string(f.substr(0, 4));
}
// A date of digits as DD/MM/YYYY, anything else as it stands.
std::string FechaSiDigitos(std::string_view f) { return SoloDigitos(f) ? Fecha(f) : std::string(f); }
// A date written with separators as it stands, any other as DD/MM/YYYY.
std::string FechaSinSeparador(std::string_view f) { return SinSeparador(f) ? Fecha(f) : std::string(f); }

// ---------------------------------------------------------------------------
// Columns (offsets counted from 0)

constexpr Columna kPresentador[] = {
    Col("Versión", "%5.5s", {C(2, 5)}).Mide(55),
    Col("Identificador", "%35.35s", {C(10, 35)}).Mide(150),
    Col("Nombre", "%70.70s", {C(45, 70)}).Mide(250),
    ColFechaAAAAMMDD("Fecha creación", 115).Mide(100),
    Col("Identificación del fichero", "%35.35s", {C(123, 35)}).Mide(200),
    Col("Entidad receptora", "%4.4s", {C(158, 4)}).Mide(120),
    Col("Oficina receptora", "%4.4s", {C(162, 4)}).Mide(120),
};
// A return file's creation date that is not all digits is shown as it stands.
constexpr Columna kPresentadorDevoluciones[] = {
    kPresentador[0], kPresentador[1],
    kPresentador[2], Col("Fecha creación", "%s", {C(115, 8, FechaSiDigitos)}).Mide(140, Cen),
    kPresentador[4], kPresentador[5],
    kPresentador[6],
};

constexpr Columna kTotales[] = {
    ColTexto("Nº Fichero").Mide(90, Cen),
    Col("Suma de importes (€)", "%.19s,%2.2s", {C(2, 15, Miles), C(17, 2)}).Mide(130, Cen),
    Col("Nº Adeudos", "%.10s", {C(19, 8, Miles)}).Mide(100, Cen),
    Col("Nº Registros", "%.13s", {C(27, 10, Miles)}).Mide(100, Cen),
};
constexpr Columna kTotalesDevoluciones[] = {
    kTotales[0], Col("Suma Importes (€)", "%.19s,%2.2s", {C(2, 15, Miles), C(17, 2)}).Mide(200, Cen), kTotales[2],
    kTotales[3]};
// A reversal file's sum is padded on the left.
constexpr Columna kTotalesRetrocesiones[] = {
    kTotales[0], Col("Suma de importes (€)", "%19.19s,%2.2s", {C(2, 15, Miles), C(17, 2)}).Mide(170, Cen), kTotales[2],
    kTotales[3]};

constexpr Columna kNombreAcreedor = Col("Nombre del acreedor", "%70.70s", {En(R02, C(53, 70))}).Mide(200);
constexpr Columna kDireccionAcreedor = Col("Dirección del acreedor", "%50.50s %50.50s %40.40s",
                                           {En(R02, C(123, 50)), En(R02, C(173, 50)), En(R02, C(223, 40))})
                                           .Mide(200);
constexpr Columna kPaisAcreedor = Col("País", "%2.2s", {En(R02, C(263, 2))}).Mide(40);
// The checks of a block header, each named by the column that shows it.
constexpr Comprobacion kIbanAcreedor{C(265, 34), CTareasFicherosSEPA::ValidaIBAN,
                                     "Error en el registro %d: la cuenta IBAN (%34.34s) no es válida.\n"};
constexpr Comprobacion kFechaDevolucion{C(45, 8), SoloDigitos,
                                        "Error en el registro %d: la fecha (%8.8s) no es válida.\n"};
constexpr Columna kCuentaAcreedor =
    Col("Cuenta del acreedor", "%34.34s", {En(R02, C(265, 34))}).Mide(180).Comprueba(kIbanAcreedor);
constexpr Columna kFechaCobro = ColFechaAAAAMMDD("Fecha de cobro", 45).Mide(100);
constexpr Columna kIdFicheroOriginal = Col("Id. Fichero original", "%35.35s", {En(R02, C(299, 35))}).Mide(180);
constexpr Campo kSumaBloque = En(R04, C(45, 15, Miles)), kDecimalesBloque = En(R04, C(60, 2)),
                kAdeudosBloque = En(R04, C(62, 8, Miles)), kRegistrosBloque = En(R04, C(70, 10, Miles));

constexpr Columna kBloquesPresentaciones[] = {
    kFechaCobro,
    kNombreAcreedor,
    kDireccionAcreedor,
    kPaisAcreedor,
    kCuentaAcreedor,
    Col("Suma de importes (€)", "%.19s,%2.2s", {kSumaBloque, kDecimalesBloque}).Mide(150, Der),
    Col("Nº Adeudos", "%.10s", {kAdeudosBloque}).Mide(80, Cen),
    Col("Nº Registros del bloque", "%.13s", {kRegistrosBloque}).Mide(100, Cen),
};
constexpr Columna kSumaBloqueRespuesta =
    Col("Suma Importes (€)", "%.19s,%2.2s", {kSumaBloque, kDecimalesBloque}).Mide(160, Der);
constexpr Columna kAdeudosBloqueRespuesta = Col("Nº Adeudos", "%.10s", {kAdeudosBloque}).Mide(130, Cen);
constexpr Columna kRegistrosBloqueRespuesta = Col("Nº Registros Bloque", "%.13s", {kRegistrosBloque}).Mide(190, Cen);
constexpr Columna kMarcaBloque = ColTexto(" ").Mide(20, Cen);
constexpr Columna kBloques[] = {
    kFechaCobro,     kNombreAcreedor,    kDireccionAcreedor, kPaisAcreedor,           kCuentaAcreedor,
    kIdFicheroOriginal, kMarcaBloque,    kSumaBloqueRespuesta, kAdeudosBloqueRespuesta, kRegistrosBloqueRespuesta,
};
// The date of a return file's block is the return date; one that is not
// all digits is shown as it stands.
constexpr Columna kBloquesDevoluciones[] = {
    Col("Fecha de devolución", "%s", {En(R02, C(45, 8, FechaSiDigitos))}).Mide(100).Comprueba(kFechaDevolucion),
    kNombreAcreedor,    kDireccionAcreedor, kPaisAcreedor,        kCuentaAcreedor,
    kIdFicheroOriginal, kMarcaBloque,       kSumaBloqueRespuesta, kAdeudosBloqueRespuesta, kRegistrosBloqueRespuesta,
};

constexpr Columna kTotalAcreedor[] = {
    Col("Suma Importes (€)", "%.19s,%2.2s", {C(37, 15, Miles), C(52, 2)}).Mide(150, Cen),
    Col("Nº Adeudos", "%.10s", {C(54, 8, Miles)}).Mide(150, Cen),
    Col("Nº Registros Bloque", "%.13s", {C(62, 10, Miles)}).Mide(170, Cen),
};

// The checks of a debit, each named by the column that shows it; a date
// written with separators is wrong.
constexpr Comprobacion kIbanDeudor =
    Comprobacion{C(403, 34), CTareasFicherosSEPA::ValidaIBAN, kIbanAcreedor.error}.Si(C(402, 1), "A");
constexpr Comprobacion kFirmaSinSeparador{
    C(99, 8), SinSeparador, "Error en el registro %d: la Fecha de la firma del mandato (%8.8s) no es válida.\n"};
constexpr Comprobacion kCobroSinSeparador{
    C(585, 8), SinSeparador, "Error en el registro %d: la Fecha de cobro original (%8.8s) no es válida.\n"};

// Debit fields shared by the lists and the detail.
constexpr Columna kReferencia = Col("Referencia", "%35.35s", {C(10, 35)}).Mide(150);
constexpr Columna kMandato = Col("Referencia única Mdto.", "%35.35s", {C(45, 35)}).Mide(150);
constexpr Columna kTipo = Col("Tipo", "%4.4s", {C(80, 4)}).Mide(50);
constexpr Columna kImporte = Col("Importe (€)", "%.13s,%2.2s", {C(88, 9, Miles), C(97, 2)}).Mide(140, Der);
constexpr Columna kFechaFirma = ColFechaAAAAMMDD("Fecha firma Mdto.", 99).Mide(100);
constexpr Columna kFechaFirmaComprobada =
    Col("Fecha firma Mdto.", "%s", {C(99, 8, FechaSinSeparador)}).Mide(100).Comprueba(kFirmaSinSeparador);
constexpr Columna kEntidad = Col("Entidad deudor", "%11.11s", {C(107, 11)}).Mide(100);
constexpr Columna kNombreDeudor = Col("Nombre deudor", "%70.70s", {C(118, 70)}).Mide(200);
constexpr Columna kCuentaDeudor = Col("Cuenta deudor", "%34.34s", {C(403, 34)}).Mide(180).Comprueba(kIbanDeudor);
constexpr Columna kMotivo = Col("Motivo", "%4.4s", {C(581, 4)}).Mide(40);
constexpr Columna kCobroOriginal =
    Col("F. Cobro Orig.", "%s", {C(585, 8, FechaSinSeparador)}).Mide(100).Comprueba(kCobroSinSeparador);

constexpr Columna kAdeudosPresentaciones[] = {
    ColNumero("Nº").Mide(30), kReferencia, kMandato,      kTipo,         kImporte, kFechaFirma,
    kEntidad,                 kNombreDeudor, kCuentaDeudor, ColMarcador(" ").Mide(30),
};
constexpr Columna kAdeudosRechazos[] = {
    kReferencia, kMandato,      kTipo,         kImporte, kFechaFirmaComprobada,
    kEntidad,    kNombreDeudor, kCuentaDeudor, kMotivo,  ColMarcador(" ").Mide(30),
};
constexpr Columna kAdeudosDevoluciones[] = {
    kReferencia,   kMandato,      kTipo,   kImporte,       kFechaFirmaComprobada,     kEntidad,
    kNombreDeudor, kCuentaDeudor, kMotivo, kCobroOriginal, ColMarcador(" ").Mide(30),
};
constexpr Columna kAdeudosRetrocesiones[] = {
    kReferencia, kMandato,      kTipo,         kImporte, kFechaFirma,
    kEntidad,    kNombreDeudor, kCuentaDeudor, kMotivo,  ColMarcador(" ").Mide(30),
};

// The detail of a debit: its record whole.
constexpr Columna kCategoria = Col("Categoría", "%4.4s", {C(84, 4)}).Mide(50);
constexpr Columna kDireccionDeudor =
    Col("Dirección deudor", "%50.50s %50.50s %40.40s", {C(188, 50), C(238, 50), C(288, 40)}).Mide(170);
constexpr Columna kPaisDeudor = Col("País", "%2.2s", {C(328, 2)}).Mide(40);
constexpr Columna kIdDeudor = Col("Id. deudor", "%1.1s-%36.36s", {C(330, 1), C(331, 36)}).Mide(100);
constexpr Columna kEmisorDeudor = Col("Id. deudor Emi", "%35.35s", {C(367, 35)}).Mide(100);
constexpr Columna kProposito = Col("Propósito", "%4.4s", {C(437, 4)}).Mide(50);
constexpr Columna kConcepto = Col("Concepto", "%140.140s", {C(441, 140)}).Mide(150);

// A rejection's is a return's but the first collection date, and a
// presentation's a reversal's but the reason.
constexpr Columna kDetalleDevoluciones[] = {
    kTipo,  kCategoria,    kImporte,   kFechaFirmaComprobada, kEntidad,  kNombreDeudor,  kDireccionDeudor,
    kPaisDeudor,   kIdDeudor,     kEmisorDeudor, kCuentaDeudor,      kProposito, kConcepto,     kMotivo,
    kCobroOriginal,
};
constexpr Columna kDetalleRetrocesiones[] = {
    kTipo, kCategoria,    kImporte,      kFechaFirma,   kEntidad,   kNombreDeudor, kDireccionDeudor,
    kPaisDeudor,  kIdDeudor,     kEmisorDeudor, kCuentaDeudor, kProposito, kConcepto,     kMotivo,
};
constexpr auto kDetalleRechazos = std::span<const Columna>(kDetalleDevoluciones).first(14);
constexpr auto kDetallePresentaciones = std::span<const Columna>(kDetalleRetrocesiones).first(13);

// A presentation's "004" and "006" records; the former account is only
// shown red, never reported.
constexpr Comprobacion kIbanOriginal{C(220, 34), CTareasFicherosSEPA::ValidaIBAN, nullptr};
constexpr Columna kUltimos[] = {
    Col("Nombre Últ. acreedor", "%70.70s", {C(80, 70)}).Mide(200),
    Col("Id. Últ. Acr.", "%1.1s-%36.36s", {C(150, 1), C(151, 36)}).Mide(150),
    Col("Id. Últ. Acr. Emi.", "%35.35s", {C(187, 35)}).Mide(150),
    Col("Nombre Tit. Dom.", "%70.70s", {C(222, 70)}).Mide(200),
    Col("Id. Tit. Dom.", "%1.1s-%36.36s", {C(292, 1), C(293, 36)}).Mide(150),
    Col("Id. Tit. Dom. Emi.", "%35.35s", {C(329, 35)}).Mide(150),
};
constexpr Columna kOriginal[] = {
    Col("Ref. Única Mdto. Original", "%35.35s", {C(80, 35)}).Mide(200),
    Col("Nombre Acr. original", "%70.70s", {C(115, 70)}).Mide(200),
    Col("Id. Acr. original", "%35.35s", {C(185, 35)}).Mide(150),
    Col("Cuenta adeudo original", "%34.34s", {C(220, 34)}).Mide(150).Comprueba(kIbanOriginal),
    Col("Entidad deudor original", "%5.5s", {C(254, 5)}).Mide(170),
};

// ---------------------------------------------------------------------------
// Report

constexpr int kAnchoInforme = 143;
constexpr char kTitulosPresentador[] = "%5.5s  %-35.35s %-40.40s %8.8s %-35.35s   %4.4s %4.4s";
constexpr Plantilla kLineaPresentador(kTitulosPresentador,
                                      {C(2, 5), C(10, 35), C(45, 40), C(115, 8), C(123, 35), C(158, 4), C(162, 4)});
// A totals record (a block's, a creditor's or the logical file's) whose sum
// is at offset `p`, its debits and records after it.
constexpr Plantilla LineaTotales(int p) {
  return Plantilla("%19.19s,%2.2s %10.10s %13.13s",
                   {C(p, 15, Miles), C(p + 15, 2), C(p + 17, 8, Miles), C(p + 25, 10, Miles)});
}

constexpr Plantilla kLineaBloquePresentaciones("%-35.35s %2.2s/%2.2s/%4.4s %-68.68s %-34.34s",
                                               {C(10, 35), C(51, 2), C(49, 2), C(45, 4), C(53, 70), C(265, 34)});
constexpr Plantilla kLineaBloque("%-35.35s %8.8s %-35.35s %-24.24s %-35.35s",
                                 {C(10, 35), C(45, 8), C(53, 70), C(265, 34), C(299, 35)});
constexpr Plantilla kLineaAdeudoPresentaciones(
    "%-20.20s %-20.20s %4.4s %11.11s,%2.2s %2.2s/%2.2s/%4.4s %11.11s %-33.33s %-24.24s",
    {C(10, 35), C(45, 35), C(80, 4), C(88, 9, Miles), C(97, 2), C(105, 2), C(103, 2), C(99, 4), C(107, 11), C(118, 70),
     C(403, 34)});
constexpr Plantilla kLineaAdeudo("%-20.20s %-20.20s %4.4s %11.11s,%2.2s %8.8s %11.11s %-30.30s %-24.24s %4.4s",
                                 {C(10, 35), C(45, 35), C(80, 4), C(88, 9, Miles), C(97, 2), C(99, 8), C(107, 11),
                                  C(118, 70), C(403, 34), C(581, 4)});
constexpr Plantilla kLineaAdeudoDevoluciones(
    "%-20.20s %-20.20s %4.4s %11.11s,%2.2s %8.8s %11.11s %-21.21s %-24.24s %4.4s %8.8s",
    {C(10, 35), C(45, 35), C(80, 4), C(88, 9, Miles), C(97, 2), C(99, 8), C(107, 11), C(118, 70), C(403, 34),
     C(581, 4), C(585, 8)});

using Textos = std::array<const char*, 10>;

constexpr char kTitulosAdeudosRespuesta[] = "%-20.20s %-20.20s %4.4s %14.14s %8.8s %-11.11s %-30.30s %-24.24s %4.4s";
constexpr Textos kTextosAdeudosRespuesta = {"Referencia",    "Referencia única Mdto.", "Tipo",          "Importe (€)",
                                            "F. firma Mdto.", "BIC deudor",            "Nombre deudor", "Cuenta deudor",
                                            "Mtv."};

// ---------------------------------------------------------------------------
// Messages

constexpr char kCabeceraNoEsperada[] = "código de registro, de operación o versión de cuaderno no esperados.";
constexpr char kDatoNoEsperado[] = "código de dato no esperado.";
constexpr char kSinBloque[] = "el fichero debe tener al menos un bloque de Acreedor - Fecha";
constexpr char kSinAdeudo[] = "el bloque de acreedor fecha debe contener al menos un adeudo.";
constexpr char kSinTotalBloque[] = "no se ha encontrado el registro de totales del bloque Acreedor-Fecha";

// What a block, a creditor or the logical file holds, counted or as its
// totals record declares it, and the texts of a wrong one.
struct Cuentas {
  std::int64_t suma = 0;
  long adeudos = 0;
  long registros = 0;
};
struct TextosTotales {
  TextoImportes suma;
  TextoCuentas adeudos;
  TextoCuentas registros;
};
// A creditor is checked with a block's texts.
constexpr TextosTotales kBloqueMal{
    {"Error en el registro %d: la suma de importes del bloque (%.2lf) no coincide con la recogida en el [Registro de "
     "totales del bloque] (%.2lf).\n"},
    {"Error en el registro %d: el número de adeudos del bloque (%ld) no coincide con el recogido en el [Registro de "
     "totales] (%ld).\n"},
    {"Error en el registro %d: el número de registros del bloque (%ld) no coincide con el recogido en el [Registro de "
     "totales] (%ld).\n"}};
constexpr TextosTotales kFicheroMal{
    {"Error en el registro %d: la suma de importes del fichero (%.2lf) no coincide con la recogida en el [Registro de "
     "totales del bloque] (%.2lf).\n"},
    {"Error en el registro %d: el número de adeudos del fichero (%ld) no coincide con el recogido en el [Registro de "
     "totales] (%ld).\n"},
    {"Error en el registro %d: el número de registros del fichero (%ld) no coincide con el recogido en el [Registro de "
     "totales] (%ld).\n"}};

// A presentation's debit is its "003" record and then each of these at most
// once, in this order; the detail shows those whose place it keeps.
struct Continuacion {
  const char* dato;
  off_t CRegistrosVisorAdeudosSepa::Arbol::Adeudo::*posicion;  // null: counted only
};
constexpr Continuacion kContinuaciones[] = {
    {"004", &CRegistrosVisorAdeudosSepa::Arbol::Adeudo::ultimos},
    {"005", nullptr},
    {"006", &CRegistrosVisorAdeudosSepa::Arbol::Adeudo::original},
};

}  // namespace

// ---------------------------------------------------------------------------
// The four kinds

struct CRegistrosVisorAdeudosSepa::Familia {
  FicheroSepa19 tipo;
  // Record codes: header, block header, debit, block totals, creditor totals.
  const char* cabecera;
  const char* bloque;
  const char* adeudo;
  const char* totalBloque;
  const char* totalAcreedor;
  std::span<const Continuacion> continuaciones;  // a debit's further records
  std::span<const Columna> presentador, totales, bloques, adeudos, detalle;
  int columnaSumaBloque;  // in the blocks list; the counts follow it
  // Report.
  const char* titulosBloque;
  Textos textosBloque;
  Plantilla lineaBloque;
  const char* titulosAdeudos;
  Textos textosAdeudos;
  Plantilla lineaAdeudo;
};

namespace {

using Familia = CRegistrosVisorAdeudosSepa::Familia;

const Familia kFamilias[] = {
    {.tipo = FicheroSepa19::Presentaciones,
     .cabecera = "01", .bloque = "02", .adeudo = "03", .totalBloque = "04", .totalAcreedor = "05",
     .continuaciones = kContinuaciones,
     .presentador = kPresentador,
     .totales = kTotales,
     .bloques = kBloquesPresentaciones,
     .adeudos = kAdeudosPresentaciones,
     .detalle = kDetallePresentaciones,
     .columnaSumaBloque = 5,
     .titulosBloque = "%-35.35s %-10.10s %-68.68s %-34.34s",
     .textosBloque = Textos{"Identificador", "F. Cobro", "Nombre", "Cuenta"},
     .lineaBloque = kLineaBloquePresentaciones,
     .titulosAdeudos = "%-20.20s %-20.20s %4.4s %14.14s %-10.10s %-11.11s %-33.33s %-24.24s ",
     .textosAdeudos = Textos{"Referencia", "Ref. Única Mandato", "Tipo", "Importe (€)", "F. Firma", "BIC deudor",
                             "Nombre deudor", "Cuenta deudor"},
     .lineaAdeudo = kLineaAdeudoPresentaciones},
    {.tipo = FicheroSepa19::Rechazos,
     .cabecera = "11", .bloque = "12", .adeudo = "13", .totalBloque = "14", .totalAcreedor = "15",
     .continuaciones = {},
     .presentador = kPresentador,
     .totales = kTotales,
     .bloques = kBloques,
     .adeudos = kAdeudosRechazos,
     .detalle = kDetalleRechazos,
     .columnaSumaBloque = 7,
     .titulosBloque = "%-35.35s %8.8s %-35.35s %--24.24s %-35.35s",
     .textosBloque = Textos{"Identificador", "F. Cobro", "Nombre", "Cuenta", "Id. Fich. Original"},
     .lineaBloque = kLineaBloque,
     .titulosAdeudos = kTitulosAdeudosRespuesta,
     .textosAdeudos = kTextosAdeudosRespuesta,
     .lineaAdeudo = kLineaAdeudo},
    {.tipo = FicheroSepa19::Devoluciones,
     .cabecera = "21", .bloque = "22", .adeudo = "23", .totalBloque = "24", .totalAcreedor = "25",
     .continuaciones = {},
     .presentador = kPresentadorDevoluciones,
     .totales = kTotalesDevoluciones,
     .bloques = kBloquesDevoluciones,
     .adeudos = kAdeudosDevoluciones,
     .detalle = kDetalleDevoluciones,
     .columnaSumaBloque = 7,
     .titulosBloque = "%-35.35s %8.8s %-35.35s %--24.24s %-35.35s",
     .textosBloque = Textos{"Identificador", "F. Devol.", "Nombre", "Cuenta", "Id. Fich. Original"},
     .lineaBloque = kLineaBloque,
     .titulosAdeudos = "%-20.20s %-20.20s %4.4s %14.14s %8.8s %-11.11s %-21.21s %-24.24s %4.4s %8.8s",
     .textosAdeudos = Textos{"Referencia", "Referencia única Mdto.", "Tipo", "Importe (€)", "F. firma Mdto.",
                             "BIC deudor", "Nombre deudor", "Cuenta deudor", "Mtv.", "F. Cob. Orig."},
     .lineaAdeudo = kLineaAdeudoDevoluciones},
    {.tipo = FicheroSepa19::Retrocesiones,
     .cabecera = "31", .bloque = "32", .adeudo = "33", .totalBloque = "34", .totalAcreedor = "35",
     .continuaciones = {},
     .presentador = kPresentador,
     .totales = kTotalesRetrocesiones,
     .bloques = kBloques,
     .adeudos = kAdeudosRetrocesiones,
     .detalle = kDetalleRetrocesiones,
     .columnaSumaBloque = 7,
     .titulosBloque = "%-35.35s %8.8s %-35.35s %--24.24s %-35.35s",
     .textosBloque = Textos{"Identificador", "F. Cobro", "Nombre", "Cuenta", "Id. Fich. Original"},
     .lineaBloque = kLineaBloque,
     .titulosAdeudos = kTitulosAdeudosRespuesta,
     .textosAdeudos = kTextosAdeudosRespuesta,
     .lineaAdeudo = kLineaAdeudo},
};

const Familia& FamiliaDe(FicheroSepa19 tipo) {
  for (const Familia& f : kFamilias)
    if (f.tipo == tipo) return f;
  return kFamilias[0];
}

bool VersionValida(const CursorRegistros& c) { return c.Es(2, "19143") || c.Es(2, "19154") || c.Es(2, "19445"); }

// A debit's record of the kind: its code, a known version and `dato`.
bool EsAdeudo(const CursorRegistros& c, const Familia& f, const char* dato) {
  return c.Es(0, f.adeudo) && VersionValida(c) && c.Es(7, dato);
}

}  // namespace

// ---------------------------------------------------------------------------

CRegistrosVisorAdeudosSepa::RellenoAdeudos::RellenoAdeudos() = default;
CRegistrosVisorAdeudosSepa::RellenoAdeudos::~RellenoAdeudos() = default;
CRegistrosVisorAdeudosSepa::RellenoAdeudos::RellenoAdeudos(RellenoAdeudos&&) noexcept = default;
CRegistrosVisorAdeudosSepa::RellenoAdeudos& CRegistrosVisorAdeudosSepa::RellenoAdeudos::operator=(
    RellenoAdeudos&&) noexcept = default;

Lista CRegistrosVisorAdeudosSepa::RellenoAdeudos::Llena(std::stop_token parar,
                                                        const std::function<void(int)>& progreso) const {
  const Familia& f = familia_ != nullptr ? *familia_ : kFamilias[0];
  Lista lista(kListaAdeudos, f.adeudos);
  if (arbol_ != nullptr) {
    const std::shared_ptr<FuenteRegistros> fuente = arbol_->Fuente();
    lista.PonFuente(fuente);
    for (std::size_t d = 0; d < n_ && !parar.stop_requested(); ++d) {
      const off_t registro = arbol_->adeudos[primero_ + d].registro;
      // Every row's record as it was read (its cells come from it alone).
      Arbol::Comprobado(*fuente, registro, true);
      const int fila = lista.AnadeFila({registro});
      lista.PonMarcador(fila);
      lista.MarcaComprobaciones(fila);
      if (progreso && (fila + 1) % 4096 == 0) progreso(fila + 1);
    }
  }
  if (progreso) progreso(lista.Filas());
  return lista;
}

// ---------------------------------------------------------------------------

CRegistrosVisorAdeudosSepa::CRegistrosVisorAdeudosSepa(FicheroSepa19 tipo)
    : CLectorRegistros("SEPA 19-", 600), familia_(FamiliaDe(tipo)) {
  NoNombraFicheroLogico();
  DeclaraLista(kListaPresentador, familia_.presentador);
  DeclaraLista(kListaTotales, familia_.totales);
}

CRegistrosVisorAdeudosSepa::~CRegistrosVisorAdeudosSepa() = default;

FicheroSepa19 CRegistrosVisorAdeudosSepa::Tipo() const { return familia_.tipo; }

void CRegistrosVisorAdeudosSepa::LeeRegistros(CursorRegistros& c) {
  const Familia& f = familia_;
  Lista& presentador = modelo_.ListaId(kListaPresentador);
  Lista& totales = modelo_.ListaId(kListaTotales);
  modelo_.paginas.clear();
  arbol_.reset();
  auto arbol = std::make_shared<Arbol>(FuenteLeida());

  c.Avanza();
  if (!(c.Es(0, f.cabecera) && VersionValida(c))) Fatal(kCabeceraNoEsperada);
  if (!c.Es(7, "001")) Fatal(kDatoNoEsperado);
  presentador.AnadeFila({c.Posicion()});
  cuerpo_.CabeceraHasta("--- PRESENTADOR", kAnchoInforme);
  cuerpo_.Linea(FormateaTextos(kTitulosPresentador, {"Versión", "Identificación", "Nombre", "F. Creacción",
                                                     "Id. Fichero", "Ent. Receptora", "Of. Receptora"}));
  cuerpo_.Linea(kLineaPresentador, c.Registro());
  c.Avanza();

  // A totals record, its sum at offset `p`: its sum, debits and records
  // against those counted (three cells of a row from `celda` on), and its
  // report lines.
  auto registroTotales = [&](const TextosTotales& t, const Cuentas& real, int p, Celda celda) {
    CompruebaImporte(t.suma, real.suma, c.Centimos(p, 17), celda);
    CompruebaCuenta(t.adeudos, real.adeudos, c.Entero(p + 17, 8), {celda.lista, celda.fila, celda.columna + 1});
    CompruebaCuenta(t.registros, real.registros, c.Entero(p + 25, 10), {celda.lista, celda.fila, celda.columna + 2});
    cuerpo_.Linea(FormateaTextos("%22.22s %10.10s %13.13s", {"-------- Importe total", "Nº Adeudos", " Nº Registros"}));
    cuerpo_.Linea(LineaTotales(p), c.Registro());
  };
  Cuentas fichero;
  Cuentas acreedor;
  bool nuevoAcreedor = true;
  for (;;) {
    // A block: its header, its debits and its totals.
    if (!c.Es(0, f.bloque)) Fatal(kSinBloque);
    if (nuevoAcreedor) {
      Pagina& pagina = DeclaraPagina(SinBlancosDerecha(c.Texto(10, 35)));
      DeclaraLista(pagina, kListaBloques, f.bloques, 2);
      DeclaraLista(pagina, kListaAdeudos, f.adeudos);
      DeclaraLista(pagina, kListaTotalAcreedor, kTotalAcreedor);
      arbol->acreedores.push_back({arbol->bloques.size(), 0});
      nuevoAcreedor = false;
      acreedor = {};
    }
    Pagina& pagina = modelo_.paginas.back();
    Lista& bloques = pagina.ListaId(kListaBloques);
    const auto compruebaAdeudo = pagina.ListaId(kListaAdeudos).Comprobaciones(0);
    ++arbol->acreedores.back().n;
    arbol->bloques.push_back({arbol->adeudos.size(), 0});

    Cuentas bloque{.registros = 1};  // its header
    const int fila = bloques.AnadeFila({c.Posicion(), -1});
    CompruebaFila(c, bloques, fila, R02);
    cuerpo_.CabeceraHasta("\n--- ACREEDOR - FECHA", kAnchoInforme);
    cuerpo_.Linea(FormateaTextos(f.titulosBloque, f.textosBloque));
    cuerpo_.Linea(f.lineaBloque, c.Registro());
    cuerpo_.CabeceraHasta("\n--- Adeudos", kAnchoInforme);
    cuerpo_.Linea(FormateaTextos(f.titulosAdeudos, f.textosAdeudos));

    c.Avanza();
    if (!EsAdeudo(c, f, "003")) Fatal(kSinAdeudo);
    // Read once for "-pdf", the debit lines go on as they are read;
    // otherwise they are made from the file when the report is asked for.
    const EscritorInforme* flujo = Flujo();
    if (flujo == nullptr) arbol->huecos.push_back(cuerpo_.Texto().size());
    while (EsAdeudo(c, f, "003")) {
      Arbol::Adeudo adeudo{.registro = c.Posicion()};
      // The debits list is filled later, from the tree: its cells are
      // marked then, by the same checks.
      CompruebaCampos(compruebaAdeudo, c, nullptr, 0);
      if (flujo != nullptr) {
        cuerpo_.Linea(f.lineaAdeudo, c.Registro());
        VuelcaAlFlujo();
      }
      bloque.suma += c.Centimos(88, 11);
      ++bloque.registros;
      c.Avanza();
      for (const Continuacion& s : f.continuaciones) {
        if (!EsAdeudo(c, f, s.dato)) continue;
        if (s.posicion != nullptr) adeudo.*s.posicion = c.Posicion();
        ++bloque.registros;
        c.Avanza();
      }
      // A report written as it is read needs no debit kept.
      if (flujo == nullptr) arbol->adeudos.push_back(adeudo);
      ++bloque.adeudos;
    }
    arbol->bloques.back().n = static_cast<std::size_t>(bloque.adeudos);

    // End of file inside a block is a missing totals record too.
    if (!c.Es(0, f.totalBloque)) Fatal(kSinTotalBloque);
    ++bloque.registros;
    bloques.PonRegistro(fila, R04, c.Posicion());
    cuerpo_.Linea("");
    registroTotales(kBloqueMal, bloque, 45, {&bloques, fila, f.columnaSumaBloque});
    // The creditor's sum is that of its blocks as declared.
    acreedor.suma += c.Centimos(45, 17);
    acreedor.adeudos += bloque.adeudos;
    acreedor.registros += bloque.registros;
    c.Avanza();

    if (c.Es(0, f.totalAcreedor)) {
      Lista& totalAcreedor = pagina.ListaId(kListaTotalAcreedor);
      ++acreedor.registros;
      totalAcreedor.AnadeFila({c.Posicion()});
      cuerpo_.CabeceraHasta("\n--- TOTAL ACREEDOR", kAnchoInforme);
      registroTotales(kBloqueMal, acreedor, 37, {&totalAcreedor, 0, 0});
      fichero.suma += c.Centimos(37, 17);
      fichero.adeudos += acreedor.adeudos;
      c.Avanza();
      nuevoAcreedor = true;
    }
    // Anything else starts another block: of the same creditor when it was
    // not closed.
    if (!c.Hay() || c.Es(0, "99")) break;
  }

  // A logical file that ends without its totals has no totals row.
  if (c.Es(0, "99")) {
    totales.AnadeFila({c.Posicion()});
    totales.PonTexto(0, 0, FormatoC("%d", FicheroLogico() + 1));
    fichero.registros = c.Numero();
    cuerpo_.CabeceraHasta("\n--- TOTAL FICHERO", kAnchoInforme);
    registroTotales(kFicheroMal, fichero, 2, {&totales, 0, 1});
  }
  cuerpo_.Anade("\n\n*****\n");
  if (!modelo_.paginas.empty()) modelo_.paginaInicial = 0;
  // Its debits were not kept: no list or detail can be made of it.
  if (Flujo() != nullptr) {
    arbol_.reset();
    return;
  }
  if (FicheroLogico() >= 0) {
    const auto i = static_cast<std::size_t>(FicheroLogico());
    if (arboles_.size() <= i) arboles_.resize(i + 1);
    arboles_[i] = arbol;
  }
  arbol_ = std::move(arbol);
}

void CRegistrosVisorAdeudosSepa::EscribeCuerpo(int i, const std::string& cuerpo, const EscritorInforme& escribe) const {
  const Arbol* arbol =
      i >= 0 && static_cast<std::size_t>(i) < arboles_.size() ? arboles_[static_cast<std::size_t>(i)].get() : nullptr;
  if (arbol == nullptr || arbol->huecos.empty()) return escribe(cuerpo);
  const std::shared_ptr<FuenteRegistros> lectura = arbol->Fuente();
  std::string lineas;
  std::size_t hecho = 0;
  for (std::size_t b = 0; b < arbol->huecos.size(); ++b) {
    escribe(std::string_view(cuerpo).substr(hecho, arbol->huecos[b] - hecho));
    hecho = arbol->huecos[b];
    const Arbol::Tramo& bloque = arbol->bloques[b];
    for (std::size_t d = bloque.primero; d < bloque.primero + bloque.n; ++d) {
      lineas += '\n';
      lineas += familia_.lineaAdeudo.Aplica(Arbol::Comprobado(*lectura, arbol->adeudos[d].registro, true));
      if (lineas.size() >= kTrozoInforme) {
        escribe(lineas);
        lineas.clear();
      }
    }
    escribe(lineas);
    lineas.clear();
  }
  escribe(std::string_view(cuerpo).substr(hecho));
}

int CRegistrosVisorAdeudosSepa::CuentaAcreedores(const std::string& ruta, int i) {
  AbreFicheroLogico(ruta, i);
  CursorRegistros c = Cursor();
  int n = 0;
  while (c.Avanza()) {
    if (c.Es(0, familia_.totalAcreedor)) ++n;
    if (c.Es(0, "99")) break;
  }
  CierraFicheroLogico();
  return n;
}

int CRegistrosVisorAdeudosSepa::Acreedores() const {
  return arbol_ ? static_cast<int>(arbol_->acreedores.size()) : 0;
}

int CRegistrosVisorAdeudosSepa::Bloques(int k) const {
  if (!arbol_ || k < 0 || static_cast<std::size_t>(k) >= arbol_->acreedores.size()) return 0;
  return static_cast<int>(arbol_->acreedores[static_cast<std::size_t>(k)].n);
}

int CRegistrosVisorAdeudosSepa::Adeudos(int k, int b) const {
  const Arbol::Tramo* bloque = arbol_ ? arbol_->Bloque(k, b) : nullptr;
  return bloque ? static_cast<int>(bloque->n) : 0;
}

CRegistrosVisorAdeudosSepa::RellenoAdeudos CRegistrosVisorAdeudosSepa::PreparaAdeudos(int k, int b) const {
  RellenoAdeudos r;
  r.familia_ = &familia_;
  if (const Arbol::Tramo* bloque = arbol_ ? arbol_->Bloque(k, b) : nullptr) {
    r.arbol_ = arbol_;
    r.primero_ = bloque->primero;
    r.n_ = bloque->n;
  }
  return r;
}

void CRegistrosVisorAdeudosSepa::MuestraAdeudo(int k, int b) {
  if (k < 0 || static_cast<std::size_t>(k) >= modelo_.paginas.size()) return;
  Lista& lista = modelo_.paginas[static_cast<std::size_t>(k)].ListaId(kListaAdeudos);
  lista = PreparaAdeudos(k, b).Llena();
  // A wrong debit shows the red note too.
  if (!lista.Marcas().empty()) modelo_.aviso = true;
}

Vista CRegistrosVisorAdeudosSepa::MuestraDetalleAdeudo(int k, int b, int d) const {
  const Familia& f = familia_;
  Vista v;
  v.listas.emplace_back(kDetalleAdeudo, f.detalle);
  if (!f.continuaciones.empty()) {
    v.listas.emplace_back(kDetalleUltimos, kUltimos);
    v.listas.emplace_back(kDetalleOriginal, kOriginal);
  }
  const Arbol::Tramo* bloque = arbol_ ? arbol_->Bloque(k, b) : nullptr;
  if (bloque == nullptr || d < 0 || static_cast<std::size_t>(d) >= bloque->n) return v;
  const Arbol::Adeudo& a = arbol_->adeudos[bloque->primero + static_cast<std::size_t>(d)];
  const std::shared_ptr<FuenteRegistros> fuente = arbol_->Fuente();
  v.PonFuente(fuente);
  // The debit's records as they were read, or no detail at all.
  for (const off_t r : {a.registro, a.ultimos, a.original})
    if (r >= 0) Arbol::Comprobado(*fuente, r);

  Lista& detalle = v.ListaId(kDetalleAdeudo);
  detalle.MarcaComprobaciones(detalle.AnadeFila({a.registro}));
  if (!f.continuaciones.empty()) {
    if (a.ultimos >= 0) v.ListaId(kDetalleUltimos).AnadeFila({a.ultimos});
    Lista& original = v.ListaId(kDetalleOriginal);
    if (a.original >= 0) original.MarcaComprobaciones(original.AnadeFila({a.original}));
  }
  // The red note speaks for the debit's own record only.
  v.aviso = !detalle.Marcas().empty();
  return v;
}
