// Good logical files of the Banesto, Bankia, Sabadell, court-deposit and
// BBVA import formats, written by hand from their record layouts: fields at
// their offsets, totals worked out here and written as numbers. Each writer
// says what its file holds, so that a test can tell which record a change
// falls on.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tests/formats/common/ficheros_prueba.h"

namespace qz::prueba {

using Campos = std::vector<std::pair<int, std::string>>;

// --- Banesto confirming, 110 characters ------------------------------------

// A record of ordering party `ordenante` (at 3) and supplier `proveedor` (at
// 13) after its key.
inline std::string RegistroBanesto(const char* clave, const std::string& ordenante, const std::string& proveedor, Campos campos) {
  campos.insert(campos.begin(), {{0, clave}, {3, ordenante}, {13, proveedor}});
  return Registro(110, std::move(campos));
}
inline std::string Banesto020(const std::string& ordenante, const std::string& proveedor, const std::string& orden,
                              char signo, std::int64_t centimos, std::int64_t neto = 0) {
  return RegistroBanesto("020", ordenante, proveedor,
                 {{25, orden}, {37, "FRA-" + orden.substr(8)}, {49, std::string(1, signo)}, {50, Importe(centimos, 12)},
                  {62, "EUR"}, {75, "123456"}, {81, "REF-" + orden}, {97, Importe(neto, 12)}});
}
inline std::string Banesto021(const std::string& ordenante, const std::string& proveedor, const std::string& concepto) {
  return RegistroBanesto("021", ordenante, proveedor, {{25, "01032024"}, {33, "30042024"}, {41, "01"}, {43, concepto}});
}
inline std::string Banesto099(const std::string& ordenante, std::int64_t total, long facturas, long registros) {
  return Registro(110, {{0, "099"}, {3, ordenante}, {25, Importe(total, 12)}, {37, Importe(facturas, 10)},
                        {47, Importe(registros, 10)}});
}

// 1 the first header, 2 the second (to order, not crossed, no stamp duty,
// to the office, to be signed), 3-7 supplier PROV00000001 with all its
// records, 8-13 its invoice OP0000000001 of 1.234,56 with all its records,
// 14-15 its charge OP0000000002 of 100,00, 16 supplier PROV00000002 alone,
// 17-18 its invoice OP0000000003 of 500,00 (net 495,00), 19 the totals:
// 1.634,56, 3 invoices, 19 records.
inline std::vector<std::string> BanestoCorrecto(const std::string& o = "A123456789") {
  const std::string p1 = "PROV00000001", p2 = "PROV00000002";
  return {
      Registro(110, {{0, "001"}, {3, o}, {25, "CONSTRUCCIONES DEL NORTE SA"}, {75, "0049"}, {79, "EUR"}, {82, "01"},
                     {84, "REMESA-2024-0001"}}),
      Registro(110, {{0, "002"}, {3, o}, {25, "15032024"}, {33, "12131"}}),
      RegistroBanesto("010", o, p1, {{25, "B87654321"}, {34, "SUMINISTROS INDUSTRIALES SL"}}),
      RegistroBanesto("011", o, p1, {{25, "CALLE MAYOR 1"}}),
      RegistroBanesto("012", o, p1, {{25, "ALCALÁ DE HENARES"}, {61, "28801"}, {69, "MADRID"}, {105, "ES"}, {107, "ES"}}),
      RegistroBanesto("013", o, p1, {{25, "915550000"}, {40, "915550001"}, {55, "pedidos@suministros.es"}}),
      RegistroBanesto("014", o, p1, {{25, "PYME"}}),
      Banesto020(o, p1, "OP0000000001", 'A', 123456),
      Banesto021(o, p1, "MATERIAL DE OBRA"),
      RegistroBanesto("022", o, p1, {{25, "21000418450200051332"}, {45, "ES9121000418450200051332"}, {79, "CAIXESBBXXX"},
                             {90, "ES"}}),
      RegistroBanesto("023", o, p1, {{25, "CAIXABANK"}}),
      RegistroBanesto("024", o, p1, {{25, "MADRID"}}),
      RegistroBanesto("025", o, p1, {{25, "PASEO DE LA CASTELLANA 51"}, {60, "28046"}}),
      Banesto020(o, p1, "OP0000000002", 'C', 10000),
      Banesto021(o, p1, "ABONO POR DEVOLUCION"),
      RegistroBanesto("010", o, p2, {{25, "A11111111"}, {34, "TRANSPORTES RÁPIDOS SA"}}),
      Banesto020(o, p2, "OP0000000003", 'A', 50000, 49500),
      Banesto021(o, p2, "PORTES DE MARZO"),
      Banesto099(o, 163456, 3, 19),
  };
}

// --- Bankia confirming, 300 characters --------------------------------------

// A record of client `cliente` and batch `lote`, of kind `tipo` (at 30).
inline std::string RegistroBankia(const std::string& cliente, const std::string& lote, const char* tipo, Campos campos) {
  campos.insert(campos.begin(), {{0, cliente}, {10, lote}, {30, tipo}});
  return Registro(300, std::move(campos));
}
inline std::string BankiaProveedor(const std::string& cliente, const std::string& id, const char* pais,
                                   const std::string& nombre) {
  return RegistroBankia(cliente, "LOTE000001", "D",
                        {{31, id}, {46, pais}, {48, "B87654321"}, {68, nombre}, {108, "CALLE MAYOR 1"}, {138, "BAJO"},
                         {168, "IZQ"}, {174, "MADRID"}, {189, "ALCALÁ DE HENARES"}, {224, "28801"},
                         {234, "915550000"}, {284, "915550001"}});
}
inline std::string BankiaPago(const std::string& cliente, const std::string& proveedor, const std::string& pago,
                              const char* movimiento, std::int64_t centimos, const char* medio, const char* beneficiario) {
  return RegistroBankia(cliente, "LOTE000001", "P",
                        {{31, proveedor}, {46, pago}, {74, movimiento}, {76, "REF" + pago.substr(4)}, {91, "240301"},
                         {97, "DOC" + pago.substr(4)}, {112, "240430"}, {118, Importe(centimos, 15)}, {133, "EUR"},
                         {136, medio}, {137, beneficiario}, {138, "B87654321"},
                         {158, "2100041845000000200051332"}});
}

// 1 the header, 2 supplier PRV000000000001, 3 its payment of 1.234,56, 4
// the same supplier record again, 5 its payment of 100,00, 6 supplier
// PRV000000000002 (country "01"), 7 its payment of 500,00, 8 the totals: 8
// records, 1.834,56.
inline std::vector<std::string> BankiaCorrecto(const std::string& c = "CLI0000001") {
  const std::string p1 = "PRV000000000001", p2 = "PRV000000000002";
  const std::string proveedor1 = BankiaProveedor(c, p1, "ES", "SUMINISTROS INDUSTRIALES SL");
  return {
      RegistroBankia(c, "LOTE000001", "A", {{31, "240315"}, {43, "1"}, {45, "CONSTRUCCIONES DEL NORTE SA"}}),
      proveedor1,
      BankiaPago(c, p1, "PAGO00000000001", "P", 123456, "T", "P"),
      proveedor1,
      BankiaPago(c, p1, "PAGO00000000002", "F", 10000, "C", " "),
      BankiaProveedor(c, p2, "01", "TRANSPORTES RÁPIDOS SA"),
      BankiaPago(c, p2, "PAGO00000000003", "A", 50000, "*", "C"),
      RegistroBankia(c, "LOTE000001", "Z", {{31, Importe(8, 15)}, {46, Importe(183456, 15)}}),
  };
}

// --- Sabadell confirming, 300 characters ------------------------------------

// A payment order's record 2: supplier, document type, payment form, the
// amount with its sign, the crossed flag, the promissory note type and the
// IBAN of a transfer (blank: the domestic account is used).
inline std::string Sabadell2(const std::string& proveedor, const char* tipo, const char* forma, std::int64_t centimos,
                             const char* signo, const char* barrado, const char* pagare, const std::string& iban) {
  return Registro(300, {{0, "2"},
                        {1, proveedor},
                        {16, tipo},
                        {18, "DOC" + proveedor.substr(6)},
                        {30, forma},
                        {31, "21000418450200051332"},
                        {51, "FRA" + proveedor.substr(3)},
                        {66, Importe(centimos, 14)},
                        {80, signo},
                        {81, "20240301"},
                        {89, "20240430"},
                        {97, "REF-" + proveedor},
                        {127, barrado},
                        {128, "00000000"},
                        {136, "00000000"},
                        {144, pagare},
                        {145, iban},
                        {179, "00000000"}});
}
inline std::string Sabadell3(const std::string& nombre) {
  return Registro(300, {{0, "3"}, {1, nombre}, {41, "ES"}, {43, "CALLE MAYOR 1"}, {110, "MADRID"}, {150, "28001"},
                        {161, "915550000"}, {176, "915550001"}, {191, "pedidos@proveedor.es"}, {251, "1"}, {252, "ES"}});
}

// 1 the header; 2-3 a transfer by IBAN of 1.234,56; 4-5 a transfer to a
// domestic account of -100,00; 6-7 a crossed cheque of 500,00 (a
// promissory note of type "S"); 8-10 an international transfer of 250,00
// with its record 4; 11 the totals: 4 orders, 1.884,56.
inline std::vector<std::string> SabadellCorrecto(const std::string& nombre = "CONSTRUCCIONES DEL NORTE SA") {
  return {
      Registro(300, {{0, "1"}, {3, nombre}, {43, "20240315"}, {51, "A12345678"}, {60, "01"}, {62, "1"},
                     {63, "21000418450200051332"}, {83, "CONTRATO0001"}, {95, "F001"}, {99, "EUR"}}),
      Sabadell2("PROV00000000001", "01", "T", 123456, "+", "N", " ", "ES9121000418450200051332"),
      Sabadell3("SUMINISTROS INDUSTRIALES SL"),
      Sabadell2("PROV00000000002", "02", "T", 10000, "-", " ", " ", ""),
      Sabadell3("TRANSPORTES RÁPIDOS SA"),
      Sabadell2("PROV00000000003", "10", "C", 50000, "+", "S", "S", ""),
      Sabadell3("LIMPIEZAS DEL SUR SL"),
      Sabadell2("PROV00000000004", "99", "E", 25000, "+", " ", " ", ""),
      Sabadell3("SOCIÉTÉ GÉNÉRALE DE FOURNITURES"),
      Registro(300, {{0, "4"}, {16, "FR"}, {18, "BNPAFRPPXXX"}, {29, "FR7630006000011234567890189"}, {63, "EUR"},
                     {66, "SHA"}}),
      Registro(300, {{0, "5"}, {10, Importe(4, 7)}, {17, Importe(188456, 14)}, {31, "+"}}),
  };
}

// --- Court deposits, 72 characters -----------------------------------------

// A record of code `codigo` (operation 66) and data code `dato`, of the
// ordering party's document "S" A12345678.
inline std::string Consignacion(const char* codigo, const char* dato, Campos campos) {
  campos.insert(campos.begin(), {{0, codigo}, {2, "66"}, {4, "S"}, {5, "A12345678"}, {18, dato}});
  return Registro(72, std::move(campos));
}
inline std::vector<std::string> Deposito(const char* organo, std::int64_t centimos, const std::string& expediente,
                                         const std::string& juzgado, const std::string& concepto,
                                         const std::string& titular) {
  return {Consignacion("05", "010", {{14, organo}, {21, Importe(centimos, 15)}, {36, "EUR"}, {39, expediente}}),
          Consignacion("07", "011", {{21, juzgado}}), Consignacion("09", "012", {{21, concepto}}),
          Consignacion("11", "014", {{21, titular}})};
}

// 1 the header, 2-5 the ordering party's name, address, town and province,
// 6-9 a deposit of 1.234,56 for the principal, 10-13 one of 500,00 for
// another concept (16, with its text), 14 the totals: 1.734,56, 2 deposits,
// 14 records.
inline std::vector<std::string> ConsignacionesCorrecto() {
  return Concatena({
      {Consignacion("01", "001", {{21, "15032024"}, {29, "14032024"}, {37, "21000418450200051332"}}),
       Consignacion("03", "002", {{21, "CONSTRUCCIONES DEL NORTE SA"}}),
       Consignacion("03", "003", {{21, "CALLE MAYOR 1"}}), Consignacion("03", "004", {{21, "ALCALÁ DE HENARES"}}),
       Consignacion("03", "005", {{21, "MADRID"}})},
      Deposito("2801", 123456, "EXP-2024-00000001", "JUZGADO DE PRIMERA INSTANCIA N. 1 DE MADRID", "01",
               "GARCÍA LÓPEZ, ANA"),
      Deposito("0802", 50000, "EXP-2024-00000002", "JUZGADO DE LO SOCIAL N. 3 DE BARCELONA", "16FIANZA DE ALQUILER",
               "TALLERES DEL VALLÉS SA"),
      {Consignacion("99", "020", {{21, Importe(173456, 15)}, {36, "EUR"}, {39, Importe(2, 10)}, {49, Importe(14, 10)}})},
  });
}

// --- BBVA import confirming, lines of 407 characters ---------------------------

// An invoice or credit note of supplier `nif`; `importe` is the 13
// characters of its amount in cents, as they stand.
inline std::string BbvaFactura(const std::string& nif, const std::string& nombre, const std::string& numero,
                               const std::string& importe) {
  return Registro(407, {{0, nif},
                        {15, nombre},
                        {45, "CALLE MAYOR 1"},
                        {85, "28001"},
                        {90, "MADRID"},
                        {120, "ESPAÑA"},
                        {140, "915550000"},
                        {155, "915550001"},
                        {170, "BANCO DE PRUEBAS"},
                        {200, "PASEO DE LA CASTELLANA 51"},
                        {240, "MADRID"},
                        {270, "ESPAÑA"},
                        {290, "0001"},
                        {300, "ES9121000418450200051332"},
                        {330, numero},
                        {341, "20240301"},
                        {349, importe},
                        {362, "20240430"},
                        {370, "MATERIAL"},
                        {381, "CAIXESBBXXX"},
                        {399, "01"},
                        {401, "123456"}});
}

// 1 the header (130,00), 2 an invoice of 100,00, 3 one of 50,00, 4 a credit
// note of -20,00, 5 the closing line, 6 a line after it that is never read.
inline std::vector<std::string> ImportBbvaCorrecto() {
  return {
      Registro(407, {{0, "CLI001"}, {6, "A12345678"}, {15, "20240315"}, {23, "0000000013000"}, {36, "EUR"}}),
      BbvaFactura("B87654321", "SUMINISTROS INDUSTRIALES SL", "FRA-0000001", "0000000010000"),
      BbvaFactura("A11111111", "TRANSPORTES RÁPIDOS SA", "FRA-0000002", "0000000005000"),
      BbvaFactura("B87654321", "SUMINISTROS INDUSTRIALES SL", "ABO-0000001", "-000000002000"),
      Registro(407, {{0, "TOTAL"}, {5, "0000000013000"}}),
      Registro(407, {{0, "LÍNEA QUE NO SE LEE"}}),
  };
}

}  // namespace qz::prueba
