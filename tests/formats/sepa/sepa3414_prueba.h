// SEPA 34-14 transfer files for the tests, written from the record layout
// (600-character records, positions counted from 1 in the layout, offsets
// from 0 here): a logical file is its header, its blocks of SEPA transfers
// ("SCT"), other transfers ("OTR") or cheques ("CHQ") with their payments
// and the records that follow each payment, and the totals, which are
// computed unless a test declares them wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

// A Spanish IBAN with the right check digits for a 20-digit account.
inline std::string IbanEspanol(const std::string& cuenta) {
  // The account, then "ES" as 14 28, then "00", modulo 97.
  const std::string numero = cuenta + "142800";
  // The 26 digits would not fit in a 64-bit integer, so the remainder is kept digit by digit. It
  // never exceeds 96, and the largest value before the modulo is 969.
  int resto = 0;
  for (char c : numero) resto = (resto * 10 + (c - '0')) % 97;
  // For "21000418450200051332" the remainder is 7, so the check digits are 98 - 7 = 91. The result
  // lies between 2 and 98, hence the zero added in front of a single digit.
  const int control = 98 - resto;
  return std::string("ES") + (control < 10 ? "0" : "") + std::to_string(control) + cuenta;
}

// One payment of any of the three kinds. The block's tipo decides which fields are written: a
// cheque leaves out the account, the BIC and the concept, and a transfer leaves out the last two
// strings.
struct PagoSepa {
  std::int64_t importe = 0;
  // SCT and CHQ: the ordering party's reference; OTR: the ultimate ordering party.
  std::string referencia = "REF-0001";
  // "A" goes with an IBAN. The correct file uses "B" for a local account, so change it together
  // with cuenta.
  std::string idCuenta = "A";
  std::string cuenta = IbanEspanol("00491500051234567892");
  std::string nombre = "BENEFICIARIO DE PRUEBA";
  std::string bic = "BSCHESMMXXX";
  std::string concepto = "NOMINA MARZO";
  std::string ultimoOrdenante = "EMPRESA MATRIZ SA";  // CHQ
  std::string proposito = "S";                        // CHQ
  // The records that follow it, whole ("003", "004", "005", "007", concepts).
  std::vector<std::string> siguientes;
};

// An identification record ("003" ordering party, "004" beneficiary).
inline std::string IdentificacionSepa(const char* dato, const std::string& tipo, const std::string& identificador,
                                      const std::string& emisor, const std::string& nombreUltimo = "",
                                      const std::string& tipoUltimo = "", const std::string& idUltimo = "",
                                      const std::string& emisorUltimo = "") {
  // The layout keeps separate places for the two: an organisation's identifier at 49 with its
  // issuer at 85, a person's at 120 with the issuer at 156. The issuer is 36 further on in both
  // cases.
  const int id = tipo == "2" ? 120 : 49;  // person or organisation
  // The same choice for the ultimate party: 262 and 298, or 333 and 369. An empty type falls to
  // the first pair, where empty texts are written.
  const int idUlt = tipoUltimo == "2" ? 333 : 262;
  return Registro(600, {{0, std::string("03SCT34145") + dato},
                        {48, tipo},
                        {id, identificador},
                        {id + 36, emisor},
                        {191, nombreUltimo},
                        {261, tipoUltimo},
                        {idUlt, idUltimo},
                        {idUlt + 36, emisorUltimo}});
}
// Both codes must have three characters: "03", "OTR", "34145" and "007" fill offsets 0 to 12, and
// the text starts at 13.
inline std::string OtroRegistroSepa(const char* operacion, const char* dato, const std::string& texto = "") {
  return Registro(600, {{0, std::string("03") + operacion + "34145" + dato}, {13, texto}});
}

// tipo goes straight into the record codes and must have three characters, or the fields from
// offset 10 would overlap the code.
struct BloqueSepa {
  std::string tipo = "SCT";
  std::string nif = "A12345678";
  std::string sufijo = "000";
  std::vector<PagoSepa> pagos;
  // Written in this block's totals only. Unlike in the SEPA 19 files, the file's sum is still that
  // of the payments.
  std::optional<std::int64_t> suma;
  std::optional<long> numero;
  std::optional<long> registros;
};

inline BloqueSepa Bloque(const char* tipo) {
  BloqueSepa b;
  b.tipo = tipo;
  return b;
}

struct LogicoSepa {
  std::string nif = "A12345678";
  std::string sufijo = "000";
  std::string creacion = "20240315";
  std::string ejecucion = "20240318";
  std::string idCuenta = "A";
  std::string cuenta = "ES9121000418450200051332";
  std::string detalle = "D";
  std::string nombre = "EMPRESA DE PRUEBA SA";
  std::string direccion = "CALLE ALCALA 10";
  std::string pais = "ES";
  std::vector<BloqueSepa> bloques;
  // This and the two counts below replace values in the "99" record alone.
  std::optional<std::int64_t> suma;
  std::optional<long> numero;
  std::optional<long> registros;

  std::vector<std::string> Escribe() const {
    std::vector<std::string> r;
    r.push_back(Registro(600, {{0, "01ORD34145001"},
                               {13, nif},
                               {22, sufijo},
                               {25, creacion},
                               {33, ejecucion},
                               {41, idCuenta},
                               {42, cuenta},
                               {76, detalle},
                               {77, nombre},
                               {147, direccion},
                               {197, "28014 MADRID"},
                               {247, "MADRID"},
                               {287, pais}}));
    std::int64_t sumaFichero = 0;
    long numeroFichero = 0;
    for (const BloqueSepa& b : bloques) {
      // Marks the block's header, so that the block's records can be counted from the growing
      // vector.
      const std::size_t inicio = r.size();
      r.push_back(Registro(600, {{0, "02" + b.tipo + "34145"}, {10, b.nif}, {19, b.sufijo}}));
      std::int64_t suma = 0;
      for (const PagoSepa& p : b.pagos) {
        // A transfer's first fields, the same in "002" and "006".
        std::vector<std::pair<int, std::string>> campos = {{13, p.referencia}, {48, p.idCuenta},
                                                           {49, p.cuenta},     {83, Importe(p.importe, 11)},
                                                           {94, "S"},          {95, p.bic},
                                                           {106, p.nombre}};
        // Each transfer branch adds its own record code at offset 0 behind the shared fields, so
        // Registro receives the fields out of offset order.
        if (b.tipo == "SCT") {
          campos.insert(campos.end(), {{0, "03SCT34145002"},
                                       {176, "CALLE SOL 3"},
                                       {226, "46001 VALENCIA"},
                                       {276, "VALENCIA"},
                                       {316, "ES"},
                                       {318, p.concepto},
                                       {458, "INSTR-0001"},
                                       {493, "SALA"},
                                       {497, "SALA"}});
          r.push_back(Registro(600, campos));
        } else if (b.tipo == "OTR") {
          // The name has 35 characters here before the address at 141, against 70 in a "002",
          // where the address starts at 176.
          campos.insert(campos.end(), {{0, "03OTR34145006"},
                                       {141, "RUE DE LA PAIX 1 PARIS FR"},
                                       {246, p.concepto},
                                       {318, "REF-BEN-0001"},
                                       {331, "1"}});
          r.push_back(Registro(600, campos));
        } else
          r.push_back(Registro(600, {{0, "03" + b.tipo + "34145008"},
                                     {13, p.referencia},
                                     {48, p.ultimoOrdenante},
                                     {118, Importe(p.importe, 11)},
                                     {129, p.nombre},
                                     {199, "PLAZA MAYOR 5"},
                                     {249, "37001 SALAMANCA"},
                                     {299, "SALAMANCA"},
                                     {339, "ES"},
                                     {341, p.proposito}}));
        // These go right behind their payment, as given and without a check that they suit the
        // block's kind.
        r.insert(r.end(), p.siguientes.begin(), p.siguientes.end());
        suma += p.importe;
      }
      const long n = static_cast<long>(b.pagos.size());
      // Header, payments and further records, plus the totals record not yet written. The correct
      // file's "SCT" block has 1 + 2 + 3 + 1 = 7.
      const long registrosBloque = static_cast<long>(r.size() - inicio) + 1;
      r.push_back(Registro(600, {{0, "04" + b.tipo},
                                 {5, Importe(b.suma.value_or(suma), 17)},
                                 {22, Importe(b.numero.value_or(n), 8)},
                                 {30, Importe(b.registros.value_or(registrosBloque), 10)}}));
      // The computed sum and count go up, not the declared ones, so a wrong block total gives no
      // second difference in the file's totals.
      sumaFichero += suma;
      numeroFichero += n;
    }
    // The 1 is the "99" itself. The correct file has a header, blocks of 4, 7 and 6 records, and
    // this one: 19.
    const long total = static_cast<long>(r.size()) + 1;
    r.push_back(Registro(600, {{0, "99ORD"},
                               {5, Importe(suma.value_or(sumaFichero), 17)},
                               {22, Importe(numero.value_or(numeroFichero), 8)},
                               {30, Importe(registros.value_or(total), 10)}}));
    return r;
  }
};

// The second argument lands at offset 13 in all three kinds, but in an "OTR" payment it is the
// ultimate ordering party, not a reference. Account, BIC and concept keep their defaults.
inline PagoSepa Pago(std::int64_t importe, std::string referencia, std::string nombre,
                     std::vector<std::string> siguientes = {}) {
  PagoSepa p;
  p.importe = importe;
  p.referencia = std::move(referencia);
  p.nombre = std::move(nombre);
  p.siguientes = std::move(siguientes);
  return p;
}

// A correct logical file with one block of each kind, other transfers
// first: two SEPA transfers (the first with "003", "004" and "005"), one
// other transfer with its "007", two cheques (the first with two concept
// lines).
inline LogicoSepa LogicoSepaCorrecto() {
  LogicoSepa l;
  BloqueSepa otr = Bloque("OTR");
  otr.pagos.push_back(Pago(75000, "ULTIMO ORDENANTE SL", "SOCIETE GENERALE CLIENT",
                           {OtroRegistroSepa("OTR", "007", "DATOS ADICIONALES")}));
  // Replaces the Spanish default with a foreign IBAN.
  otr.pagos[0].cuenta = "FR7630006000011234567890189";
  BloqueSepa sct = Bloque("SCT");
  // The ordering party is identified as an organisation ("1") and the beneficiary as a person
  // ("2"), so both positions in IdentificacionSepa are used.
  sct.pagos.push_back(Pago(123456, "NOMINA-2024-03-001", "MARIA PEREZ GOMEZ",
                           {IdentificacionSepa("003", "1", "A12345678", "AEAT", "EMPRESA MATRIZ SA", "1", "B99999999",
                                               "AEAT"),
                            IdentificacionSepa("004", "2", "12345678Z", "DNI"), OtroRegistroSepa("SCT", "005")}));
  sct.pagos.push_back(Pago(98765, "NOMINA-2024-03-002", "JUAN GARCÍA RUIZ"));
  // Set together with the account on the next line, which is no IBAN.
  sct.pagos[1].idCuenta = "B";
  sct.pagos[1].cuenta = "CUENTA LOCAL 0001";
  BloqueSepa chq = Bloque("CHQ");
  chq.pagos.push_back(Pago(50000, "CHEQUE-0001", "FERRETERIA EL CLAVO",
                           {OtroRegistroSepa("CHQ", "009", "PAGO FACTURA 2024/117"),
                            OtroRegistroSepa("CHQ", "010", "Y FACTURA 2024/118")}));
  chq.pagos.push_back(Pago(1999, "CHEQUE-0002", "LIBRERIA CENTRAL"));
  // Block order is the order in the file, and later changes to the three locals would not reach
  // it, since the list copies them. The five payments add up to 349220 cents.
  l.bloques = {otr, sct, chq};
  return l;
}

}  // namespace qz::prueba
