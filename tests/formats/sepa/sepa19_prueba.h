// SEPA 19 direct-debit files for the tests, written from the record layout
// (600-character records, offsets from 0): presentations ("01" to "05"),
// rejections ("11" to "15"), returns ("21" to "25") and reversals ("31" to
// "35"), each logical file ended by "99". The totals records are computed
// unless a test declares them wrong.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/sepa/sepa3414_prueba.h"

namespace qz::prueba {

// Turns plain structs of debits, blocks and creditors into the records of a SEPA 19 logical file.
// A test usually starts from RemesaSepa19Correcta or RemesaSepa19ConErrores, changes some fields
// and calls Escribe, which walks creditors, blocks and debits in order and appends to one vector.
// Sums and counts climb from block to creditor to file on the way, and the size of that vector
// supplies the record counts. An optional left empty takes the computed value, one that is set is
// written instead. LectorSepa19 picks the reader with the same digit that tipo puts in the record
// codes.
struct AdeudoSepa19 {
  std::int64_t importe = 0;
  std::string referencia = "ADEUDO-0001";
  std::string mandato = "MANDATO-0001";
  std::string secuencia = "RCUR";
  std::string firma = "20230115";  // the mandate's signature date
  std::string bic = "CAIXESBBXXX";
  std::string nombre = "DEUDOR DE PRUEBA";
  // "A" goes with an IBAN in cuenta. RemesaSepa19Correcta pairs "B" with an account that is no
  // IBAN, so change the two together.
  std::string tipoCuenta = "A";
  std::string cuenta = IbanEspanol("21000418450200051332");
  std::string concepto = "CUOTA MENSUAL";
  std::string motivo = "AM04";             // rejections, returns, reversals
  std::string cobroOriginal = "20240301";  // returns
  // A presentation's records after the "003", whole ("004", "005", "006").
  std::vector<std::string> siguientes;
};

struct BloqueSepa19 {
  std::string fecha = "20240320";  // collection date (a return's: the return date)
  std::string cuenta = "ES9121000418450200051332";
  std::string original = "PRE20240301000001";  // the presentation answered
  std::vector<AdeudoSepa19> adeudos;
  // A declared sum also enters the creditor's computed sum, whereas numero and registros below
  // change this block's totals record alone.
  std::optional<std::int64_t> suma;
  std::optional<long> numero;
  std::optional<long> registros;
};

struct AcreedorSepa19 {
  std::string id = "ES12000A12345678";
  std::string nombre = "ACREEDOR DE PRUEBA SA";
  std::vector<BloqueSepa19> bloques;
  // When false the "x5" record is left out and the creditor's sum and debit count stay out of the
  // "99". Its records still count there.
  bool cierre = true;  // its "x5" record
  std::optional<std::int64_t> suma;
  std::optional<long> numero;
  std::optional<long> registros;
};

// One logical file. `tipo` is the first digit of its record codes: '0'
// presentations, '1' rejections, '2' returns, '3' reversals.
struct RemesaSepa19 {
  char tipo = '0';
  std::string version = "19143";
  std::string presentador = "ES12000A12345678";
  std::string nombre = "PRESENTADOR DE PRUEBA SA";
  std::string creacion = "20240315";
  std::string identificacion = "PRE20240315000001";
  std::vector<AcreedorSepa19> acreedores;
  std::optional<std::int64_t> suma;
  std::optional<long> numero;
  std::optional<long> registros;

  // The braces matter: they make a string of the two characters, so '2' and '3' give "23". With
  // parentheses the first character would be taken as a repeat count.
  std::string Codigo(char segundo) const { return std::string{tipo, segundo}; }

  std::vector<std::string> Escribe() const {
    std::vector<std::string> r;
    // Code, version and data code fill offsets 0 to 9 (2 + 5 + 3 characters, "0119143001" by
    // default), which is why the next field starts at 10. A version of another length would break
    // this.
    r.push_back(Registro(600, {{0, Codigo('1') + version + "001"},
                               {10, presentador},
                               {45, nombre},
                               {115, creacion},
                               {123, identificacion},
                               {158, "2100"},
                               {162, "0418"}}));
    std::int64_t sumaFichero = 0;
    long numeroFichero = 0;
    for (const AcreedorSepa19& a : acreedores) {
      std::int64_t sumaAcreedor = 0;
      long numeroAcreedor = 0;
      long registrosAcreedor = 0;
      for (const BloqueSepa19& b : a.bloques) {
        // Index of the block's header, so that the size reached later, less this, counts the
        // header, the debits and their further records.
        const std::size_t inicio = r.size();
        r.push_back(Registro(600, {{0, Codigo('2') + version + "002"},
                                   {10, a.id},
                                   {45, b.fecha},
                                   {53, a.nombre},
                                   {123, "CALLE MAYOR 1"},
                                   {173, "28001 MADRID"},
                                   {223, "MADRID"},
                                   {263, "ES"},
                                   {265, b.cuenta},
                                   {299, tipo == '0' ? "" : b.original}}));
        std::int64_t suma = 0;
        for (const AdeudoSepa19& d : b.adeudos) {
          // The fields shared by the four kinds. They are kept in a vector so that the two fields
          // that depend on the kind can be added before the record is made.
          std::vector<std::pair<int, std::string>> campos = {
              {0, Codigo('3') + version + "003"},
              {10, d.referencia},
              {45, d.mandato},
              {80, d.secuencia},
              {84, "OTHR"},
              {88, Importe(d.importe, 11)},
              {99, d.firma},
              {107, d.bic},
              {118, d.nombre},
              {188, "CALLE SOL 3"},
              {238, "46001 VALENCIA"},
              {288, "VALENCIA"},
              {328, "ES"},
              {330, "2"},
              {331, "12345678Z"},
              {367, "AEAT"},
              {402, d.tipoCuenta},
              {403, d.cuenta},
              {437, "CASH"},
              {441, d.concepto}};
          // The reason takes four characters, 581 to 584, and a return's original collection date
          // follows at 585.
          if (tipo != '0') campos.push_back({581, d.motivo});
          if (tipo == '2') campos.push_back({585, d.cobroOriginal});
          r.push_back(Registro(600, campos));
          // Copied as they are, whatever the kind of file. They add to the record count but not to
          // the number of debits.
          r.insert(r.end(), d.siguientes.begin(), d.siguientes.end());
          suma += d.importe;
        }
        const long n = static_cast<long>(b.adeudos.size());
        // The 1 is the totals record about to be written. The first block of the correct
        // presentation has a header, two debits and "004", "005" and "006": 6 + 1 = 7.
        const long registros = static_cast<long>(r.size() - inicio) + 1;
        const std::int64_t declarada = b.suma.value_or(suma);
        // Totals records carry no version or data code, so the creditor's identifier starts at
        // offset 2 instead of 10.
        r.push_back(Registro(600, {{0, Codigo('4')},
                                   {2, a.id},
                                   {37, b.fecha},
                                   {45, Importe(declarada, 17)},
                                   {62, Importe(b.numero.value_or(n), 8)},
                                   {70, Importe(b.registros.value_or(registros), 10)}}));
        // The creditor's totals are those of its blocks as declared.
        sumaAcreedor += declarada;
        // The real count goes up, not the declared one, so a wrong b.numero shows in the block
        // alone. The same holds for the records on the next line.
        numeroAcreedor += n;
        registrosAcreedor += registros;
      }
      // Skips the additions to the file's sum and count as well as the record. The next creditor's
      // blocks then follow straight after this one's.
      if (!a.cierre) continue;
      const std::int64_t declarada = a.suma.value_or(sumaAcreedor);
      // The creditor's record count includes this record: in the correct presentation the first
      // creditor has blocks of 7 and 3 records, so 7 + 3 + 1 = 11.
      r.push_back(Registro(600, {{0, Codigo('5')},
                                 {2, a.id},
                                 {37, Importe(declarada, 17)},
                                 {54, Importe(a.numero.value_or(numeroAcreedor), 8)},
                                 {62, Importe(a.registros.value_or(registrosAcreedor + 1), 10)}}));
      // The declared sum goes up, so a wrong creditor sum leaves the file's total in agreement
      // with its creditors.
      sumaFichero += declarada;
      numeroFichero += numeroAcreedor;
    }
    // Counts what was really written, plus the "99" itself: 21 for the correct presentation, 18
    // for the other kinds, which lack the three further records.
    const long total = static_cast<long>(r.size()) + 1;
    // The code is fixed, the one record here that does not begin with tipo.
    r.push_back(Registro(600, {{0, "99"},
                               {2, Importe(suma.value_or(sumaFichero), 17)},
                               {19, Importe(numero.value_or(numeroFichero), 8)},
                               {27, Importe(registros.value_or(total), 10)}}));
    return r;
  }
};

inline AdeudoSepa19 Adeudo19(std::int64_t importe, std::string referencia, std::string nombre,
                             std::vector<std::string> siguientes = {}) {
  AdeudoSepa19 a;
  a.importe = importe;
  a.referencia = std::move(referencia);
  // Built from the member because the parameter has already been moved from. "CUOTA-2024-001"
  // gives the mandate "MDT-CUOTA-2024-001".
  a.mandato = "MDT-" + a.referencia;
  a.nombre = std::move(nombre);
  a.siguientes = std::move(siguientes);
  return a;
}

// The account, the presentation answered and the totals keep their defaults, so the block is
// correct as long as its debits are.
inline BloqueSepa19 Bloque19(std::string fecha, std::vector<AdeudoSepa19> adeudos) {
  BloqueSepa19 b;
  b.fecha = std::move(fecha);
  b.adeudos = std::move(adeudos);
  return b;
}

inline AcreedorSepa19 Acreedor19(std::string id, std::string nombre, std::vector<BloqueSepa19> bloques) {
  AcreedorSepa19 a;
  a.id = std::move(id);
  a.nombre = std::move(nombre);
  a.bloques = std::move(bloques);
  return a;
}

// A presentation's further records of a debit.
inline std::string Ultimos19(const std::string& acreedor, const std::string& titular) {
  // The code is written for presentations of version 19143 and does not follow a remittance's tipo
  // or version.
  return Registro(600, {{0, "0319143004"},
                        {80, acreedor},
                        {150, "1"},
                        {151, "B11111111"},
                        {187, "REGISTRO"},
                        {222, titular},
                        {292, "2"},
                        {293, "00000000T"},
                        {329, "DNI"}});
}
inline std::string Registro005() { return Registro(600, {{0, "0319143005"}, {80, "DATOS SIN USO"}}); }
// The account is written as given, so a test can pass a wrong IBAN to have the former account
// marked.
inline std::string Original19(const std::string& mandato, const std::string& cuenta) {
  return Registro(600, {{0, "0319143006"},
                        {80, mandato},
                        {115, "ACREEDOR ANTERIOR SL"},
                        {185, "ES98000B87654321"},
                        {220, cuenta},
                        {254, "BANKX"}});
}

// A correct logical file of the kind: two creditors of two blocks each;
// the first debit of a presentation carries its "004", "005" and "006".
inline RemesaSepa19 RemesaSepa19Correcta(char tipo) {
  RemesaSepa19 r;
  r.tipo = tipo;
  std::vector<std::string> siguientes;
  // The order matters: the presentation reader takes each of these records at most once and in
  // rising order of data code.
  if (tipo == '0')
    siguientes = {Ultimos19("ACREEDOR FINAL SL", "TITULAR DE LA CUENTA"), Registro005(),
                  Original19("MANDATO-ANTERIOR", IbanEspanol("00491500051234567892"))};
  AdeudoSepa19 otro = Adeudo19(98765, "CUOTA-2024-002", "JUAN GARCÍA RUIZ");
  // Type "B" keeps this debit correct although its account is no IBAN.
  otro.tipoCuenta = "B";
  otro.cuenta = "CUENTA LOCAL 0001";
  // The sums in cents are 222221 and 5000 for the first creditor, 4500 and 6499 for the second:
  // 238220 in all, over six debits.
  r.acreedores = {
      Acreedor19("ES12000A12345678", "GIMNASIO CENTRAL SA",
                 {Bloque19("20240320", {Adeudo19(123456, "CUOTA-2024-001", "MARIA PEREZ GOMEZ", siguientes), otro}),
                  Bloque19("20240405", {Adeudo19(5000, "MATRICULA-001", "ANA LOPEZ")})}),
      Acreedor19("ES34000B87654321", "ACADEMIA DE IDIOMAS SL",
                 {Bloque19("20240320", {Adeudo19(4500, "CURSO-001", "PEDRO SANZ")}),
                  Bloque19("20240420", {Adeudo19(4500, "CURSO-002", "LUCIA ROMERO"),
                                        Adeudo19(1999, "LIBRO-001", "LUCIA ROMERO")})}),
  };
  return r;
}

// Logical file 2 of the golden files: one wrong value of each kind the
// reader of `tipo` checks.
inline RemesaSepa19 RemesaSepa19ConErrores(char tipo) {
  RemesaSepa19 r = RemesaSepa19Correcta(tipo);
  r.identificacion = "PRE20240315000002";
  BloqueSepa19& primero = r.acreedores[0].bloques[0];
  // Computed check digits run from 02 to 98, so "00" cannot be right for an account.
  primero.cuenta = "ES0021000418450200051332";
  primero.adeudos[0].cuenta = "ES0000000000000000000000";
  // The debits add up to 6499. As the declared sum is carried upwards, the creditor and the file
  // agree with 6500 and the block alone is wrong.
  r.acreedores[1].bloques[1].suma = 6500;
  // The creditor really has three debits. The file's count still adds three, so it stays at six.
  r.acreedores[1].numero = 4;
  r.registros = 1;
  // The wrong dates here and below keep to eight characters, the width of their fields, so the
  // fields after them stay in place.
  if (tipo != '0') primero.adeudos[1].firma = "15/01/23";
  if (tipo == '1' || tipo == '2') r.acreedores[1].bloques[0].adeudos[0].firma = "2023-1-5";
  if (tipo == '2') {
    r.creacion = "15/03/24";
    r.acreedores[0].bloques[1].fecha = "2024 405";
    r.acreedores[1].bloques[1].adeudos[1].cobroOriginal = "01-03-24";
  }
  // Replaces the "99" sum alone. Read as cents it is 1.234.567.890.123,45, against a computed
  // 2.382,21.
  if (tipo == '3') r.suma = 123456789012345;
  return r;
}

// The reader of the kind `tipo` (as RemesaSepa19::tipo).
inline std::unique_ptr<CRegistrosVisorAdeudosSepa> LectorSepa19(char tipo) {
  // Any digit other than '1', '2' or '3' gets the presentations reader, not just '0'.
  switch (tipo) {
    case '1': return std::make_unique<CRegistrosVisorAdeudosSepaRech>();
    case '2': return std::make_unique<CRegistrosVisorAdeudosSepaDevo>();
    case '3': return std::make_unique<CRegistrosVisorAdeudosSepaRetr>();
    default: return std::make_unique<CRegistrosVisorAdeudosSepaPres>();
  }
}

}  // namespace qz::prueba
