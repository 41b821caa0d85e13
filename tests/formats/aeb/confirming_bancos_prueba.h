// Confirming files of Santander, the single format, CaixaBank, BNP Paribas,
// the 34-1 norm and Bankinter for the tests, written from their record
// layouts: one correct logical file of each norm, described by a few
// fields; its totals are those of what it holds unless a test says
// otherwise. Tests that want a wrong value change a record afterwards
// (PonCampo), so the fault shows next to what it causes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

using Registros = std::vector<std::string>;

// Writes `texto` at `columna` of a record.
inline void PonCampo(std::string& registro, int columna, const std::string& texto) {
  // Replaces as many bytes as `texto` holds, so the record keeps its length as long as the text
  // ends inside it. Text that runs past the end makes the record longer, and a column beyond the
  // end throws std::out_of_range. Pad a short value to the field's width, or the tail of the old
  // value stays behind it.
  registro.replace(static_cast<std::size_t>(columna), texto.size(), texto);
}

// A count field: `n` as `ancho` digits.
inline std::string Digitos(long n, int ancho) { return Importe(n, ancho); }

// ---------------------------------------------------------------------------
// Santander (577 characters): "1", payments "2", "3".

struct PagoSantander {
  // The tests fill this struct by position, so the order of the fields is part of its use: a field
  // added or moved in the middle shifts the values of the lists in LogicoSantanderCorrecto. Fields
  // left out at the end of a list keep the defaults given here.
  std::string codigo = "PROV00000000001";
  std::string identificador = "B87654321";
  std::string apellido = "SUMINISTROS DEL NORTE";
  std::string nombre = "SL";
  std::string iban = "ES9121000418450200051332";
  // Sets the sign of the payment in the total: 'A' is subtracted, whatever else is added.
  char tipoDocumento = 'F';
  // An amount in cents without a sign of its own, since `tipoDocumento` carries it: 10000 with 'A'
  // takes 100,00 off the total.
  std::int64_t centimos = 0;
  std::string emision = "20240301";
  std::string vencimiento = "20240601";
};

// Pairs of zero-based offset and text. Widths are not checked here, so a value must fit before the
// next offset: the 15 digits of the amount at 479 end just where the issue date starts at 494, and
// its 8 characters end at 502, where the due date starts.
inline std::string RegistroPagoSantander(const PagoSantander& p) {
  return Registro(577, {{0, "2"},           {1, p.codigo},         {16, "0"},          {17, p.identificador},
                        {39, "J"},          {40, p.apellido},      {70, "GARCÍA"},     {100, p.nombre},
                        {130, "ES"},        {132, "CL"},           {134, "CALLE MAYOR"}, {174, "1"},
                        {182, "PISO 2"},    {222, "BILBAO"},       {247, "48001"},     {255, "VIZCAYA"},
                        {280, "FR"},        {282, "944000000"},    {296, "944000001"}, {310, "pagos@proveedor.es"},
                        {370, "T"},         {371, "DATOS BANCO"},  {401, "CAIXESBBXXX"}, {413, p.iban},
                        {460, "EUR"},       {463, std::string(1, p.tipoDocumento)}, {464, "FRA-2024-0001"},
                        {479, Importe(p.centimos, 15)}, {494, p.emision}, {502, p.vencimiento},
                        {510, "REFERENCIA-1"}, {526, "REFERENCIA-2"}, {546, "F"}, {547, "0000001"}, {554, "N"},
                        {555, "ES"}});
}

struct LogicoSantander {
  std::string referencia = "REMESA-2024-0001";
  std::vector<PagoSantander> pagos;
  // Empty means the real number of payments. A value set here, 0 included, is written as it stands
  // and leaves the payments untouched, which gives a file whose count disagrees with its content.
  std::optional<long> pagosDeclarados;
  // Works as `pagosDeclarados` does, for the net amount in cents.
  std::optional<std::int64_t> total;

  // Builds the records afresh from the fields on each call and changes nothing in the struct, so a
  // test may alter a field and write again. With no payments it gives just the header and a
  // trailer of zero payments and zero amount.
  Registros Escribe() const {
    Registros r{Registro(577, {{0, "1"},
                               {1, "CNF"},
                               {4, "CLIENTE001"},
                               {14, "CNF"},
                               {17, "A12345678"},
                               {39, "000"},
                               {42, "EMPRESA DEMO SA"},
                               {82, "20240315"},
                               {90, referencia},
                               {106, "EUR"}})};
    std::int64_t suma = 0;
    for (const PagoSantander& p : pagos) {
      r.push_back(RegistroPagoSantander(p));
      // For the file of LogicoSantanderCorrecto: 123456 - 10000 + 25000 = 138456.
      suma += p.tipoDocumento == 'A' ? -p.centimos : p.centimos;
    }
    // The 6 digits of the count fill offsets 1 to 6, so the 15 of the amount start at 7. Both must
    // keep their width or the fields stop lining up.
    r.push_back(Registro(577, {{0, "3"},
                               {1, Digitos(pagosDeclarados.value_or(static_cast<long>(pagos.size())), 6)},
                               {7, Importe(total.value_or(suma), 15)}}));
    return r;
  }
};

// Three payments: 1.234,56 invoiced, 100,00 credited, 250,00 invoiced with
// no dates. Net 1.384,56.
inline LogicoSantander LogicoSantanderCorrecto() {
  LogicoSantander l;
  l.pagos.push_back({"PROV00000000001", "B87654321", "SUMINISTROS DEL NORTE", "SL", "ES9121000418450200051332", 'F',
                     123456});
  l.pagos.push_back({"PROV00000000002", "12345678Z", "GARCÍA LÓPEZ", "ANA", "", 'A', 10000});
  // The two empty strings at the end are needed to blank the dates: leaving them out, as the
  // payments above do, would bring in the default dates.
  l.pagos.push_back({"PROV00000000003", "B11111111", "TRANSPORTES RÁPIDOS", "SA", "ES7620770024003102575766", 'F',
                     25000, "", ""});
  return l;
}

// ---------------------------------------------------------------------------
// Single format (250 characters): "1" ("FU" at 170), "2", suppliers "3" "4"
// with payments "5" "6", "7".

struct PagoUnico {
  std::string forma = "T";
  std::string iban = "ES9121000418450200051332";
  std::string bic = "CAIXESBBXXX";
  std::string factura = "FRA-2024-0001";
  // Only '-' subtracts. Both '+' and a blank count as positive, and the character is written to
  // record "6" as given.
  char signo = '+';
  std::int64_t centimos = 0;
};

struct ProveedorUnico {
  std::string nombre = "SUMINISTROS DEL NORTE SL";
  std::string identificacion = "B87654321";
  std::string email = "pagos@proveedor.es";
  // Payments belong to their supplier and are written right after its "3" and "4". A supplier with
  // no payments still gets those two records and still counts in the trailer.
  std::vector<PagoUnico> pagos;
};

struct LogicoUnico {
  std::string nif = "12345678Z";
  // Leaving out record "2" has no effect on the trailer, which counts suppliers and not records.
  bool segundaCabecera = true;
  std::vector<ProveedorUnico> proveedores;
  // When empty, the trailer takes the number of suppliers, not of payments: LogicoUnicoCorrecto
  // has three payments but declares 2.
  std::optional<long> ordenes;
  std::optional<std::int64_t> total;

  Registros Escribe() const {
    Registros r{Registro(250, {{0, "1"},
                               {1, "EMPRESA DEMO SA"},
                               {51, nif},
                               {66, "20240314"},
                               {74, "20240315"},
                               {82, "CONTRATO-0001"},
                               {102, "ES9121000418450200051332"},
                               {136, "EUR"},
                               {139, "1"},
                               {140, "REMESA DE MARZO"},
                               {170, "FU"}})};
    if (segundaCabecera) r.push_back(Registro(250, {{0, "2"}, {1, "CALLE MAYOR 1"}, {66, "MADRID"}, {106, "28001"}}));
    std::int64_t suma = 0;
    for (const ProveedorUnico& p : proveedores) {
      r.push_back(Registro(250, {{0, "3"},
                                 {1, p.nombre},
                                 {71, p.identificacion},
                                 {91, "POLÍGONO INDUSTRIAL 7"},
                                 {156, "BILBAO"},
                                 {196, "48001"},
                                 {206, "ES"}}));
      r.push_back(Registro(250, {{0, "4"}, {1, p.email}, {51, "otro@proveedor.es"}, {101, "944000000"}}));
      for (const PagoUnico& g : p.pagos) {
        r.push_back(Registro(250, {{0, "5"}, {1, g.forma}, {2, g.iban}, {36, g.bic}, {81, "ES"}, {94, "01"}}));
        r.push_back(Registro(250, {{0, "6"},
                                   {1, g.factura},
                                   {21, std::string(1, g.signo)},
                                   {22, Importe(g.centimos, 15)},
                                   {37, "20240301"},
                                   {45, "20240601"},
                                   {61, "PAGO-0001"}}));
        // The amount goes into record "6" without its sign, so the sign has to be applied again
        // here: 123456 - 3456 + 25000 = 145000 for LogicoUnicoCorrecto.
        suma += g.signo == '-' ? -g.centimos : g.centimos;
      }
    }
    r.push_back(Registro(250, {{0, "7"},
                               {1, Digitos(ordenes.value_or(static_cast<long>(proveedores.size())), 12)},
                               {13, Importe(total.value_or(suma), 15)}}));
    return r;
  }
};

// Two suppliers: the first paid 1.234,56 less a credit of 34,56, the
// second 250,00. Net 1.450,00.
inline LogicoUnico LogicoUnicoCorrecto() {
  LogicoUnico l;
  ProveedorUnico a;
  a.pagos = {{"T", "ES9121000418450200051332", "CAIXESBBXXX", "FRA-2024-0001", '+', 123456},
             {"T", "ES9121000418450200051332", "CAIXESBBXXX", "ABONO-0001", '-', 3456}};
  ProveedorUnico b;
  b.nombre = "TALLERES GARCÍA Y HERMANOS SA";
  b.identificacion = "A11111111";
  // This payment covers the other cases: form "C", no BIC and a blank sign, which still adds its
  // 250,00 to the total.
  b.pagos = {{"C", "ES7620770024003102575766", "", "FRA-0077", ' ', 25000}};
  l.proveedores = {a, b};
  return l;
}

// ---------------------------------------------------------------------------
// The 72-character norms: a key at offset 0, the ordering party's tax
// identifier at 4, a data number at `dato` (26 or 28).

inline std::string Registro72(const std::string& clave, int dato, const std::string& numero,
                              std::vector<std::pair<int, std::string>> campos) {
  // The list is taken by value, so putting the common fields in front of it does not touch the
  // caller's. The caller gives only what is particular to the record, at offsets clear of the key
  // (0 to 3), the identifier (4 to 12) and the three characters at `dato`.
  campos.insert(campos.begin(), {{0, clave}, {4, "A12345678"}, {dato, numero}});
  return Registro(72, std::move(campos));
}

// CaixaBank: "0156" 001-004, groups "0656", "0856"; data number at 26.
struct GrupoCaixaBank {
  // Written at offset 14 of every record of the group, with the data number following at 26, so it
  // has room for 12 characters.
  std::string referencia = "B87654321";
  std::int64_t centimos = 0;  // negative: written with a "-"
  // Besides the "S" at 65 of record "010", this brings in records "043", "044" and "018" without
  // their being listed in `opcionales`.
  bool noResidente = false;
  // The optional records of the group, among "043" to "046", "013",
  // "015", "017" to "020" and "055".
  std::vector<std::string> opcionales;
};

// The order of the records is fixed by the lines below, not by `opcionales`: the list is only
// asked whether it holds a number. Listing one twice writes it once, and a number not known here
// adds nothing.
inline Registros GrupoCaixaBankRegistros(const GrupoCaixaBank& g) {
  auto r = [&](const char* dato, std::vector<std::pair<int, std::string>> campos) {
    campos.insert(campos.begin(), {14, g.referencia});
    return Registro72("0656", 26, dato, std::move(campos));
  };
  // The minus sign takes the place of one digit, so the field is 12 characters either way and ends
  // at 41, where the next one starts: -10000 becomes "-00000010000".
  const std::string importe =
      g.centimos < 0 ? "-" + Importe(-g.centimos, 11) : Importe(g.centimos, 12);
  auto con = [&](const char* dato) {
    for (const std::string& o : g.opcionales)
      if (o == dato) return true;
    // `dato` is a pointer to characters, so it is made a std::string first; comparing it directly
    // with a literal would compare addresses and not text.
    return g.noResidente && (std::string(dato) == "043" || std::string(dato) == "044" || std::string(dato) == "018");
  };
  Registros v{r("010", {{29, importe},
                        {41, "2100"},
                        {45, "0418"},
                        {49, "4502000513"},
                        {59, "1"},
                        {60, "9"},
                        {63, "32"},
                        {65, g.noResidente ? "S" : "N"},
                        {66, "C"},
                        {67, "EUR"}})};
  if (con("043")) v.push_back(r("043", {{29, "FR1420041010050500013M02606"}, {63, "7"}}));
  if (con("044")) v.push_back(r("044", {{29, "1"}, {30, "FR"}, {38, "BNPAFRPPXXX"}}));
  if (con("045")) v.push_back(r("045", {{29, "REFERENCIA INTERNA 1"}}));
  if (con("046")) v.push_back(r("046", {{29, "300624"}}));
  v.push_back(r("011", {{29, "SUMINISTROS DEL NORTE SL"}}));
  v.push_back(r("012", {{29, "POLÍGONO INDUSTRIAL 7"}}));
  if (con("013")) v.push_back(r("013", {{29, "NAVE 3"}}));
  v.push_back(r("014", {{29, "48001"}, {34, "BILBAO"}}));
  if (con("015")) v.push_back(r("015", {{29, "INT-0001"}, {44, "B87654321"}, {56, "A"}, {57, "ES"}, {59, "1"}}));
  v.push_back(r("016", {{29, "T"}, {30, "010324"}, {36, "FRA-2024-0001"}, {51, "010624"}}));
  if (con("017")) v.push_back(r("017", {{29, "REF-FRA-1"}, {44, "ORDEN-1"}}));
  if (con("018")) v.push_back(r("018", {{29, "944000000"}, {44, "944000001"}}));
  if (con("019")) v.push_back(r("019", {{29, "pagos@proveedor.es"}}));
  if (con("020")) v.push_back(r("020", {{29, "TEXTO LIBRE"}}));
  if (con("055"))
    v.push_back(r("055", {{29, "01"}, {31, "123456"}, {37, "ES"}, {39, "B87654321"}, {48, "00000001"},
                          {56, "ES0000000001"}}));
  return v;
}

struct LogicoCaixaBank {
  std::vector<GrupoCaixaBank> grupos;
  // The three overrides are independent of one another, so a test can make one figure of the
  // trailer wrong and keep the other two right.
  std::optional<std::int64_t> total;
  std::optional<long> facturas;
  std::optional<long> registros;

  Registros Escribe() const {
    Registros r{Registro72("0156", 26, "001",
                           {{29, "150324"}, {41, "2100"}, {45, "0418"}, {49, "0123456789"}, {59, "1"}, {60, "EUR"}}),
                Registro72("0156", 26, "002", {{29, "EMPRESA DEMO SA"}}),
                Registro72("0156", 26, "003", {{29, "CALLE MAYOR 1"}}),
                Registro72("0156", 26, "004", {{29, "MADRID"}})};
    std::int64_t suma = 0;
    for (const GrupoCaixaBank& g : grupos) {
      const Registros v = GrupoCaixaBankRegistros(g);
      r.insert(r.end(), v.begin(), v.end());
      // Here the cents already carry their sign, so they are added as they are: 123456 + (-10000)
      // = 113456. The other norms in this header keep the amount and its sign apart.
      suma += g.centimos;
    }
    // Taken before the trailer is added, hence the 1 for the trailer itself. In
    // LogicoCaixaBankCorrecto the groups have 9 and 12 records: 4 + 9 + 12 + 1 = 26.
    const long n = static_cast<long>(r.size()) + 1;
    r.push_back(Registro72("0856", 26, "   ", {{29, Importe(total.value_or(suma), 12)},
                                               {41, Digitos(facturas.value_or(static_cast<long>(grupos.size())), 8)},
                                               {49, Digitos(registros.value_or(n), 10)}}));
    return r;
  }
};

// A resident supplier paid 1.234,56 (with "013", "015", "017" and "019")
// and a non-resident one credited 100,00 (with every optional record).
// Net 1.134,56, 26 records.
inline LogicoCaixaBank LogicoCaixaBankCorrecto() {
  LogicoCaixaBank l;
  l.grupos.push_back({"B87654321", 123456, false, {"013", "015", "017", "019"}});
  // The four numbers listed come on top of the "043", "044" and "018" that `true` adds for a
  // non-resident.
  l.grupos.push_back({"FR00000001", -10000, true, {"045", "046", "020", "055"}});
  return l;
}

// The ordering party's headers "0362" of the BNP Paribas and 34-1 norms
// (suffix at 13, data number at 28): one, and "001" to "004".
inline std::string Cabecera0362(const char* dato, std::vector<std::pair<int, std::string>> campos) {
  // The suffix fills offsets 13 to 15, just after the 9 characters of the tax identifier.
  campos.insert(campos.begin(), {13, "000"});
  return Registro72("0362", 28, dato, std::move(campos));
}
// LogicoBnp and LogicoNorma341 both start from these four records, so a change here alters the
// files of both norms, and a record added or removed moves the positions of all that follow.
inline Registros Cabeceras0362() {
  return {Cabecera0362("001", {{16, "EUR"},
                               {31, "150324"},
                               {37, "160324"},
                               {43, "2100"},
                               {47, "0418"},
                               {51, "45"},
                               {53, "0200051332"},
                               {63, "1"}}),
          Cabecera0362("002", {{31, "EMPRESA DEMO SA"}}), Cabecera0362("003", {{31, "CALLE MAYOR 1"}}),
          Cabecera0362("004", {{31, "MADRID"}})};
}

// ---------------------------------------------------------------------------
// BNP Paribas: "0362" 001-004, 007, [008]; "0460"; groups "0660" 033-037,
// [038-042]; ["0860"]; "0962"; data number at 28.

struct GrupoBnp {
  std::string referencia = "PROV00000001";
  std::string iban = "ES9121000418450200051332";
  std::int64_t centimos = 0;
  // '1' marks a credit, which is subtracted. The amount itself is written without a sign in record
  // "034".
  char tipoDocumento = '0';
  std::vector<std::string> opcionales;  // among "038" to "042"
};

struct LogicoBnp {
  bool con008 = false;
  // Without the "0860" record the count of "0962" drops by one by itself, as it comes from the
  // records written so far.
  bool totalesBloque = true;
  std::vector<GrupoBnp> grupos;
  std::optional<std::int64_t> total;

  Registros Escribe() const {
    Registros r = Cabeceras0362();
    r.push_back(Cabecera0362("007", {{31, "REM00001"}}));
    if (con008) r.push_back(Cabecera0362("008", {{31, "POR CUENTA DE FILIAL DEMO"}}));
    r.push_back(Registro72("0460", 28, "   ", {{13, "000"}}));
    // Position of the "0460" record just added, from which the block is counted. It must be taken
    // before any group is written.
    const std::size_t inicioBloque = r.size() - 1;
    std::int64_t suma = 0;
    for (const GrupoBnp& g : grupos) {
      // Adds to `r` directly, so the order of the calls is the order of the records. It is made
      // anew for each group in order to carry that group's reference.
      auto b = [&](const char* dato, std::vector<std::pair<int, std::string>> campos) {
        campos.insert(campos.begin(), {{13, "000"}, {16, g.referencia}});
        r.push_back(Registro72("0660", 28, dato, std::move(campos)));
      };
      b("033", {{31, g.iban}, {65, "2"}, {66, "300624"}});
      b("034", {{31, Importe(g.centimos, 12)},
                {43, "1"},
                {44, "ES"},
                {52, "CAIXESBBXXX"},
                {71, std::string(1, g.tipoDocumento)}});
      b("035", {{31, "SUMINISTROS DEL NORTE SL"}});
      b("036", {{31, "POLÍGONO INDUSTRIAL 7"}});
      b("037", {{31, "PAGO0001"}});
      // Unlike the CaixaBank groups, the optional records follow the order of the list, and a
      // repeated number gives a repeated record. List them in ascending order for a correct file;
      // numbers not known here are passed over.
      for (const std::string& o : g.opcionales) {
        if (o == "038") b("038", {{31, "48001 BILBAO"}});
        if (o == "039") b("039", {{31, "ESPAÑA"}});
        if (o == "040") b("040", {{31, "FRA-2024-0001"}});
        if (o == "041") b("041", {{31, "944000000"}, {41, "944000001"}});
        if (o == "042") b("042", {{31, "pagos@proveedor.es"}});
      }
      suma += g.tipoDocumento == '1' ? -g.centimos : g.centimos;
    }
    // One amount serves both totals records, so an override in `total` changes "0860" and "0962"
    // alike. To make them differ, change one record afterwards.
    const std::string declarado = Importe(total.value_or(suma), 12);
    const std::string grupos8 = Digitos(static_cast<long>(grupos.size()), 8);
    // The block count runs from "0460" to this record, both included. In LogicoBnpCorrecto "0460"
    // is at index 5 and 23 records are written, so it gives 23 - 5 + 1 = 19. The size is read
    // before the record is added.
    if (totalesBloque)
      r.push_back(Registro72("0860", 28, "   ", {{31, declarado}, {43, grupos8},
                                                 {51, Digitos(static_cast<long>(r.size() - inicioBloque + 1), 10)}}));
    // Counts the whole file with this record: 25 in LogicoBnpCorrecto, where 24 come before it.
    r.push_back(Registro72("0962", 28, "   ", {{31, declarado}, {43, grupos8},
                                               {51, Digitos(static_cast<long>(r.size()) + 1, 10)}}));
    return r;
  }
};

// Two beneficiaries: 1.234,56 paid (with "038" and "041") and 100,00
// credited (with every optional record). Net 1.134,56.
inline LogicoBnp LogicoBnpCorrecto() {
  LogicoBnp l;
  l.grupos.push_back({"PROV00000001", "ES9121000418450200051332", 123456, '0', {"038", "041"}});
  l.grupos.push_back({"PROV00000002", "FR1420041010050500013M02606", 10000, '1', {"038", "039", "040", "041", "042"}});
  return l;
}

// ---------------------------------------------------------------------------
// Confirming 34-1: "0362" 001-004, [007], [008]; one record passed over;
// invoices "0656" or "0657" 010, 011, [012-018, 021]; "0856"; "0962"; data
// number at 28.

struct FacturaNorma341 {
  std::string referencia = "PROV00000001";
  std::int64_t centimos = 0;
  // Writes "CR" at 70 of record "010" and subtracts the amount, which stays positive in
  // `centimos`.
  bool abono = false;  // "CR"
  std::vector<std::string> opcionales;  // among "012" to "018" and "021"
};

struct LogicoNorma341 {
  // One key for all the invoices of the file; they cannot be mixed as they can in LogicoBankinter,
  // where each order has its own.
  std::string clave = "0656";
  bool porCuentaDe = true;  // "007" and "008"
  std::vector<FacturaNorma341> facturas;
  std::optional<std::int64_t> total;

  Registros Escribe() const {
    Registros r = Cabeceras0362();
    if (porCuentaDe) {
      r.push_back(Cabecera0362("007", {{31, "FILIAL DEMO SL"}}));
      r.push_back(Cabecera0362("008", {{31, "AVENIDA DEL PUERTO 5"}}));
    }
    // Written whether or not "007" and "008" are, and included in the record count of "0962".
    r.push_back(Registro72("0456", 28, "   ", {{31, "REGISTRO QUE NO SE EXAMINA"}}));
    std::int64_t suma = 0;
    for (const FacturaNorma341& f : facturas) {
      auto d = [&](const char* dato, std::vector<std::pair<int, std::string>> campos) {
        campos.insert(campos.begin(), {{13, "000"}, {16, f.referencia}});
        r.push_back(Registro72(clave, 28, dato, std::move(campos)));
      };
      d("010", {{31, Importe(f.centimos, 12)},
                {43, "2100"},
                {47, "0418"},
                {51, "32"},
                {53, "4502000513"},
                {63, "0"},
                {64, "9"},
                {65, "1"},
                {70, f.abono ? "CR" : "  "}});
      d("011", {{31, "SUMINISTROS DEL NORTE SL"}});
      // As in LogicoBnp, the list sets the order and repetitions of the optional records, so it
      // must be in ascending order for a correct file.
      for (const std::string& o : f.opcionales) {
        if (o == "012") d("012", {{31, "POLÍGONO INDUSTRIAL 7"}});
        if (o == "013") d("013", {{31, "NAVE 3"}});
        if (o == "014") d("014", {{31, "48001 BILBAO"}});
        if (o == "015") d("015", {{31, "VIZCAYA"}});
        if (o == "016") d("016", {{31, "FACTURAS DE MARZO"}});
        if (o == "017") d("017", {{31, "Y PORTES"}});
        if (o == "018") d("018", {{31, "B87654321"}, {40, "REF-PARA-001"}, {53, "ID-BENEFICIARIO-01"}});
        if (o == "021") d("021", {{31, "240301"}, {37, "240601"}});
      }
      suma += f.abono ? -f.centimos : f.centimos;
    }
    r.push_back(Registro72("0856", 28, "   ", {{31, Importe(0, 12)}}));
    // The count includes this record. In LogicoNorma341Correcto: 6 headers, the "0456", 10 and 2
    // records of the invoices, the "0856" and this one, 21 in all.
    r.push_back(Registro72("0962", 28, "   ", {{31, Importe(total.value_or(suma), 12)},
                                               {43, Digitos(static_cast<long>(facturas.size()), 8)},
                                               {51, Digitos(static_cast<long>(r.size()) + 1, 10)}}));
    return r;
  }
};

// Two invoices: 1.234,56 (with every optional record) and a credit of
// 100,00 (with "010" and "011" only). Net 1.134,56.
inline LogicoNorma341 LogicoNorma341Correcto() {
  LogicoNorma341 l;
  l.facturas.push_back({"PROV00000001", 123456, false, {"012", "013", "014", "015", "016", "017", "018", "021"}});
  // The empty list leaves the invoice with its two fixed records.
  l.facturas.push_back({"PROV00000002", 10000, true, {}});
  return l;
}

// ---------------------------------------------------------------------------
// Bankinter: "0356" 001; orders "0656", "0657" or "0659" 010, 011, 012,
// [013], 014, 015, [016], [170], 018; "0856"; data number at 26.

struct OrdenBankinter {
  std::string clave = "0656";
  std::string nif = "B87654321";
  std::int64_t centimos = 0;
  // Writes "-" instead of "+" at 60 of record "010", apart from the 12 digits of the amount, and
  // subtracts it from the total.
  bool negativo = false;
  // One switch for the three records together, on by default. A test that needs just one of them
  // has to remove the others from the written file.
  bool opcionales = true;  // "013", "016" and "170"
};

struct LogicoBankinter {
  std::vector<OrdenBankinter> ordenes;
  std::optional<std::int64_t> total;

  Registros Escribe() const {
    // Dates in this norm are written with the year first, "240315", while the CaixaBank and "0362"
    // headers start with the day, "150324".
    Registros r{Registro72("0356", 26, "001", {{29, "240315"},
                                               {35, "240316"},
                                               {41, "0128"},
                                               {45, "0001"},
                                               {49, "0123456789"},
                                               {63, "45"}})};
    std::int64_t suma = 0;
    for (const OrdenBankinter& o : ordenes) {
      auto d = [&](const char* dato, std::vector<std::pair<int, std::string>> campos) {
        campos.insert(campos.begin(), {14, o.nif});
        r.push_back(Registro72(o.clave, 26, dato, std::move(campos)));
      };
      d("010", {{29, Importe(o.centimos, 12)},
                {41, "0128"},
                {45, "0002"},
                {49, "1234567890"},
                {60, o.negativo ? "-" : "+"},
                {63, "12"}});
      d("011", {{29, "SUMINISTROS DEL NORTE SL"}});
      d("012", {{29, "CALLE DEL PUERTO"}, {60, "7"}});
      if (o.opcionales) d("013", {{29, "944"}, {32, "0000000"}});
      d("014", {{29, "48001"}, {34, "BILBAO"}});
      d("015", {{29, "VIZCAYA"}, {60, "ES"}});
      // The switch is looked at twice because the optional records do not stand together: "013"
      // goes before "014", and "016" and "170" between "015" and "018".
      if (o.opcionales) {
        d("016", {{29, "944"}, {32, "0000001"}});
        d("170", {{29, "pagos@proveedor.es"}});
      }
      d("018", {{29, "240601"}, {35, "FRA-2024-0001"}});
      suma += o.negativo ? -o.centimos : o.centimos;
    }
    // The orders of LogicoBankinterCorrecto have 9 and 6 records, so the count is 1 + 9 + 6 + 1 =
    // 17, with the header and this record. The amount is 123456 - 10000 = 113456, unless `total`
    // is set.
    r.push_back(Registro72("0856", 26, "   ", {{29, Importe(total.value_or(suma), 12)},
                                               {41, Digitos(static_cast<long>(ordenes.size()), 8)},
                                               {49, Digitos(static_cast<long>(r.size()) + 1, 10)}}));
    return r;
  }
};

// Two orders of key "0656": 1.234,56 (every optional record) and a credit
// of 100,00 (none). Net 1.134,56, 17 records.
inline LogicoBankinter LogicoBankinterCorrecto() {
  LogicoBankinter l;
  l.ordenes.push_back({"0656", "B87654321", 123456, false, true});
  l.ordenes.push_back({"0656", "A11111111", 10000, true, false});
  return l;
}

}  // namespace qz::prueba
