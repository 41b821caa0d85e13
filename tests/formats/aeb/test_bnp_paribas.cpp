// The BNP Paribas confirming reader on hand-built files: the report of
// every logical file, each check with its line and red cell, the block and
// file totals, and the structural errors.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorBnpParibas.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorBnpParibas;

namespace {

// Checks the BNP Paribas reader by writing logical files to disk, reading them back and comparing
// the model and the report with expected text. Each test builds its records in memory, alters
// chosen fields with PonCampo, writes them to ruta through the fixture's Escribe, and only then
// reads. The field and structure cases start from LogicoBnpCorrecto and use the record indexes
// listed below. Adding a record to that file therefore shifts those indexes and the record numbers
// in the expected messages, which count from 1.
class BnpParibas : public PruebaConfirming<Lector> {
 protected:
  BnpParibas() : PruebaConfirming("bnp.txt") {}
};

constexpr int O = Lector::kListaOrdenante, B = Lector::kListaBeneficiarios, T = Lector::kListaTotales;

// Records of the correct file: 0-4 the headers "001" to "004" and "007";
// 5 the block header; 6-12 the first group ("033" to "038", "041"); 13-22
// the second ("033" to "042"); 23 the block totals; 24 the file totals.

TEST_F(BnpParibas, ReportOfEveryLogicalFileAndItsErrors) {
  LogicoBnp segundo;
  segundo.con008 = true;
  // This account has the shape of a Spanish IBAN but fails the mod 97 check: "ES00" moved to the
  // end gives 142800, whose remainder is 16 instead of 1. The next group's account passes, so the
  // report shows both outcomes.
  segundo.grupos.push_back({"PROV00000003", "ES0000000000000000000000", 5000, '1', {}});
  segundo.grupos.push_back({"PROV00000004", "ES9121000418450200051332", 7000, '3', {"042"}});
  segundo.total = 2000;
  Registros r = segundo.Escribe();
  // The "008" header moves every later record down by one, so the first "034" is at 8 here and at
  // 7 in the correct file. Position 43 of that record holds the charges key, and 9 is not a
  // permitted value.
  PonCampo(r[8], 43, "9");  // the first group's "034"
  Escribe(Concatena({LogicoBnpCorrecto().Escribe(), r}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/bnp_paribas.txt");
}

TEST_F(BnpParibas, ListsOfACorrectLogicalFile) {
  LogicoBnp l = LogicoBnpCorrecto();
  // The extra header raises the record count of the totals row below from 25 to 26; amounts and
  // beneficiaries stay the same.
  l.con008 = true;
  Escribe(l.Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.ListaId(O).Volcado(), "A12345678 000 | EUR | 15/03/24 | 16/03/24 | 2100 0418 45 0200051332 | 1 | " +
                                        Izq("EMPRESA DEMO SA", 36) + " | " + Izq("CALLE MAYOR 1", 36) + " | " +
                                        Izq("MADRID", 36) + " | REM00001 | " + Izq("POR CUENTA DE FILIAL DEMO", 36) + "\n");
  const auto& b = m.ListaId(B);
  EXPECT_EQ(b.Volcado(),
            "PROV00000001 | " + Izq("ES9121000418450200051332", 34) + " | 2 | 30/06/24 | 1.234,56 | 1 | ES | CAIXESBBXXX | 0 | " +
                Izq("SUMINISTROS DEL NORTE SL", 36) + " | " + Izq("POLÍGONO INDUSTRIAL 7", 36) + " | PAGO0001 | " +
                Izq("48001 BILBAO", 36) + " |  |  | 944000000 / 944000001 | \n" +
                "PROV00000002 | " + Izq("FR1420041010050500013M02606", 34) +
                " | 2 | 30/06/24 | -100,00 | 1 | ES | CAIXESBBXXX | 1 | " + Izq("SUMINISTROS DEL NORTE SL", 36) + " | " +
                Izq("POLÍGONO INDUSTRIAL 7", 36) + " | PAGO0001 | " + Izq("48001 BILBAO", 36) + " | " + Izq("ESPAÑA", 36) +
                " | " + Izq("FRA-2024-0001", 36) + " | 944000000 / 944000001 | " + Izq("pagos@proveedor.es", 36) + "\n");
  // The second group's amount is subtracted: 1234.56 - 100.00 = 1134.56.
  EXPECT_EQ(m.ListaId(T).Volcado(), "1.134,56 | 2 | 26\n");
  EXPECT_FALSE(m.aviso);
}

TEST_F(BnpParibas, EachCheckGivesItsLineAndRedCell) {
  const std::string e = "Error en el registro ";
  const std::string bloque = "se recoge en el [Registro de totales del bloque]";
  // Each case gives the change, the exact error text and the red cells, written as list, then
  // {row, column}. Row 1 of B is the second group, which is why a change to r[14] marks {1, 8}.
  // Where the marks are empty, as for the block counts, the error shows only as text.
  const CasoCampo casos[] = {
      {"charge detail", [](Registros& r) { PonCampo(r[0], 63, "2"); },
       e + "1: el valor del campo [Detalle del cargo] (2) no está permitido.\n", {{O, {{0, 5}}}}},
      {"IBAN", [](Registros& r) { PonCampo(r[6], 31, "ES9121000418450200051333"); },
       e + "7: la cuenta IBAN (ES9121000418450200051333          ) no es válida.\n", {{B, {{0, 1}}}}},
      {"concept", [](Registros& r) { PonCampo(r[6], 65, "3"); },
       e + "7: el valor del campo [Concepto del orden] (3) no está permitido.\n", {{B, {{0, 2}}}}},
      {"charges key", [](Registros& r) { PonCampo(r[7], 43, "4"); },
       e + "8: el valor del campo [Clave de gastos] (4) no está permitido.\n", {{B, {{0, 5}}}}},
      // Neither added nor subtracted: both totals disagree; only the file's
      // turns red.
      {"document type", [](Registros& r) { PonCampo(r[14], 71, "2"); },
       e + "15: el valor del campo [Tipo de documento] (2) no está permitido.\n" + e +
           "24: la suma real de los importes del bloque (1234.56) no coincide con la que " + bloque + " (1134.56).\n\n" +
           e + "25: la suma de importes real (1234.56) no coincide con la que se recoge en el [Registro de totales] "
               "(1.134.56).\n",
       {{B, {{1, 8}}}, {T, {{0, 0}}}}},
      {"block counts",
       [](Registros& r) {
         PonCampo(r[23], 43, "00000003");
         // The block really has 19 records: its header, 7 of the first group, 10 of the second and
         // its own totals. Declaring 20 here and 3 beneficiaries above gives two separate lines
         // for the same record, 24.
         PonCampo(r[23], 51, "0000000020");
       },
       e + "24: el número real de beneficiarios del bloque (2) no coincide con el que " + bloque + " (3).\n\n" + e +
           "24: el número de registros real del bloque (19) no coincide con el que " + bloque + " (20).\n\n",
       {}},
      {"file total", [](Registros& r) { PonCampo(r[24], 31, "000000113457"); },
       e + "25: la suma de importes real (1134.56) no coincide con la que se recoge en el [Registro de totales] "
           "(1.134.57).\n",
       {{T, {{0, 0}}}}},
      {"file beneficiaries", [](Registros& r) { PonCampo(r[24], 43, "00000001"); },
       e + "25: el numero de operaciones individuales real (2) no coincide con el que se recoge en el [Registro de "
           "totales] (1).\n",
       {{T, {{0, 1}}}}},
      {"file records", [](Registros& r) { PonCampo(r[24], 51, "0000000026"); },
       e + "25: el numero total de registros real (25) no coincide con el que se recoge en el [Registro de totales] "
           "(26).\n",
       {{T, {{0, 2}}}}},
      // Without the block totals the file totals are still checked.
      {"no block totals",
       [](Registros& r) {
         // Once the block totals are erased, the file totals move from index 23+1 to 23, so the
         // next two changes must come after this one. The record count is lowered to the true 24,
         // which leaves the wrong beneficiary count, 5, as the one error expected.
         r.erase(r.begin() + 23);
         PonCampo(r[23], 43, "00000005");
         PonCampo(r[23], 51, "0000000024");
       },
       e + "24: el numero de operaciones individuales real (2) no coincide con el que se recoge en el [Registro de "
           "totales] (5).\n",
       {{T, {{0, 1}}}}},
  };
  CompruebaCampos(LogicoBnpCorrecto().Escribe(), casos);
}

TEST_F(BnpParibas, StructuralErrorsEndTheReadWithTheirText) {
  const std::string texto = ": código de registro, de operación o número de dato no esperados.\n\n";
  // Takes out the record at index k, counted from 0. The record that follows takes its place, so
  // the error is expected at number k + 1: sin(2) removes "003" and the read stops at record 3.
  // The inner lambda copies k because it outlives the call that made it.
  auto sin = [](std::size_t k) { return [k](Registros& r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(k)); }; };
  // A record with blanks at position 28, where the others carry their data number, so it fits no
  // place in the sequence.
  auto extrano = Registro72("0760", 28, "   ", {});
  const Registros bien = LogicoBnpCorrecto().Escribe();
  const CasoEstructura casos[] = {
      {"no header", Con(bien, [](Registros& r) { PonCampo(r[0], 28, "002"); }), "Error en el registro 1" + texto},
      {"003 missing", Con(bien, sin(2)), "Error en el registro 3" + texto},
      {"007 missing", Con(bien, sin(4)), "Error en el registro 5" + texto},
      {"no block header", Con(bien, sin(5)), "Error en el registro 6" + texto},
      {"block header without a group", Con(bien, [](Registros& r) { PonCampo(r[6], 28, "034"); }), "Error en el registro 7" + texto},
      {"group without 034", Con(bien, sin(7)), "Error en el registro 8" + texto},
      {"group without 037", Con(bien, sin(10)), "Error en el registro 11" + texto},
      // A stray record where the totals belong would leave the file
      // unchecked.
      {"stray record instead of the totals", Con(bien, [&](Registros& r) { r[23] = extrano; }), "Error en el registro 24" + texto},
      {"stray record after the block totals", Con(bien, [&](Registros& r) { r.insert(r.begin() + 24, extrano); }),
       "Error en el registro 25" + texto},
  };
  CompruebaEstructura(casos);
}

}  // namespace
