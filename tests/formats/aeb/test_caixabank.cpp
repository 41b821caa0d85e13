// The CaixaBank confirming reader on hand-built files: the report of every
// logical file, each check with its line and red cell, the records a
// non-resident supplier needs, the structural errors and signed amounts.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorCaixaBank.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorCaixaBank;

namespace {

// Checks the CaixaBank reader by writing logical files to ruta and comparing the cells, red marks
// and error text it leaves in its model. Most tests start from LogicoCaixaBankCorrecto, which has
// one resident and one non-resident supplier, and alter single fields by record index and
// position. The last two build small files of their own, where the record count and the total can
// be worked out by hand. Since the model holds one logical file at a time, its cells and marks
// must be checked before the next read.
class CaixaBank : public PruebaConfirming<Lector> {
 protected:
  CaixaBank() : PruebaConfirming("caixabank.txt") {}
};

constexpr int O = Lector::kListaOrdenante, B = Lector::kListaBeneficiarios, T = Lector::kListaTotales;

// Records of the correct file: 0-3 the headers; 4-12 the resident
// supplier ("010", "011", "012", "013", "014", "015", "016", "017",
// "019"); 13-24 the non-resident one ("010", "043", "044", "045", "046",
// "011", "012", "014", "016", "018", "020", "055"); 25 the totals.

TEST_F(CaixaBank, ReportOfEveryLogicalFileAndItsErrors) {
  Registros segundo = LogicoCaixaBankCorrecto().Escribe();
  // Four independent errors in the second file: the charge detail here, then the currency of the
  // resident supplier, the charges key in the "044" of the non-resident one, and a count of 9
  // operations in the totals where there are 2.
  PonCampo(segundo[0], 59, "7");
  PonCampo(segundo[4], 67, "USD");
  PonCampo(segundo[15], 29, "3");
  PonCampo(segundo[25], 41, "00000009");
  Escribe(Concatena({LogicoCaixaBankCorrecto().Escribe(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/caixabank.txt");

  // Read again after the second: only the first file's cells, none red.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  // The read above must clear the marks left by the second file; if they survived, cells of a
  // correct file would show in red.
  for (const qz::lectores::Lista* l : Listas(lector.Modelo())) EXPECT_TRUE(l->Marcas().empty()) << l->Id();
  EXPECT_FALSE(lector.Modelo().aviso);
}

TEST_F(CaixaBank, ListsOfACorrectLogicalFile) {
  Escribe(LogicoCaixaBankCorrecto().Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.ListaId(O).Volcado(),
            "A12345678  | 15/03/24 | 2100 | 0418 | 0123456789 | 1 | EUR | EMPRESA DEMO SA | CALLE MAYOR 1 | MADRID\n");
  const auto& b = m.ListaId(B);
  // An assertion that ends the test, because the cell checks below use rows 0 and 1.
  ASSERT_EQ(b.Filas(), 2);
  EXPECT_EQ(b.Celda(0, 0), "B87654321 ");
  EXPECT_EQ(b.Celda(0, 1), "1.234,56");
  EXPECT_EQ(b.Celda(1, 1), "-100,00");
  // A group's cells are empty where it lacks their record; the address
  // takes its continuation when there is one.
  for (int columna : {11, 12, 13, 14, 15, 16, 17, 33, 34, 36, 37, 42}) EXPECT_EQ(b.Celda(0, columna), "") << columna;
  for (int columna : {22, 31, 32, 35}) EXPECT_EQ(b.Celda(1, columna), "") << columna;
  // Both parts keep their padding to 36 characters, so the joined address is 72 wide and the
  // continuation begins at a fixed place.
  EXPECT_EQ(b.Celda(0, 19), Izq("POLÍGONO INDUSTRIAL 7", 36) + Izq("NAVE 3", 36));
  EXPECT_EQ(b.Celda(1, 19), Izq("POLÍGONO INDUSTRIAL 7", 36));
  EXPECT_EQ(b.Celda(1, 11), Izq("FR1420041010050500013M02606", 34));
  EXPECT_EQ(b.Celda(1, 17), "30/06/24");
  EXPECT_EQ(b.Celda(1, 36), Izq("TEXTO LIBRE", 36));
  EXPECT_EQ(b.Celda(1, 42), "ES0000000001");
  EXPECT_EQ(b.Celda(0, 28), "01/03/24");
  // 26 records are 4 headers, 9 of the resident supplier, 12 of the non-resident one and the
  // totals record itself.
  EXPECT_EQ(m.ListaId(T).Volcado(), "1.134,56 | 2 | 26\n");
  EXPECT_FALSE(m.aviso);
}

TEST_F(CaixaBank, EachCheckGivesItsLineAndRedCell) {
  const std::string e = "Error en el registro ";
  const std::string campo = ": el valor del campo [";
  // The number in each message is the record index plus one, and the marked row is the supplier's:
  // r[14] is record 15 and belongs to row 1. In the count of operations the real value is printed
  // with two digits, "02", while the declared one loses its leading zeros.
  const CasoCampo casos[] = {
      {"charge detail", [](Registros& r) { PonCampo(r[0], 59, "2"); },
       e + "1" + campo + "Detalle del cargo] (2) no está permitido.\n", {{O, {{0, 5}}}}},
      {"charges", [](Registros& r) { PonCampo(r[4], 59, "0"); },
       e + "5" + campo + "Gastos por cuenta del ordenante] (0) no está permitido.\n", {{B, {{0, 5}}}}},
      {"concept", [](Registros& r) { PonCampo(r[4], 60, "1"); }, e + "5" + campo + "Concepto de la orden] (1) no está permitido.\n",
       {{B, {{0, 6}}}}},
      {"non-resident indicator", [](Registros& r) { PonCampo(r[4], 65, "X"); },
       e + "5" + campo + "Indicador de proveedor no residente] (X) no está permitido.\n", {{B, {{0, 8}}}}},
      {"confirmation indicator", [](Registros& r) { PonCampo(r[4], 66, "X"); },
       e + "5" + campo + "Indicador de confirmación] (X) no está permitido.\n", {{B, {{0, 9}}}}},
      {"currency", [](Registros& r) { PonCampo(r[4], 67, "USD"); }, e + "5" + campo + "Moneda] (USD) no está permitido.\n",
       {{B, {{0, 10}}}}},
      {"043 concept", [](Registros& r) { PonCampo(r[14], 63, "1"); },
       e + "15" + campo + "Concepto de la orden] (1) no está permitido.\n", {{B, {{1, 12}}}}},
      {"charges key", [](Registros& r) { PonCampo(r[15], 29, "2"); }, e + "16" + campo + "Clave de gastos] (2) no está permitido.\n",
       {{B, {{1, 13}}}}},
      {"payment method", [](Registros& r) { PonCampo(r[10], 29, "X"); },
       e + "11" + campo + "Forma de pago] (X) no está permitido.\n", {{B, {{0, 27}}}}},
      {"payment class", [](Registros& r) { PonCampo(r[24], 29, "03"); },
       e + "25" + campo + "Clase de pago] (03) no está permitido.\n", {{B, {{1, 37}}}}},
      // A non-resident supplier whose "043" account is a valid IBAN needs
      // no "044".
      {"non-resident without 044",
       [](Registros& r) {
         // Removing the "044" moves the totals from index 25 to 24, so the line below must use the
         // new index. It also lowers the declared count to 25; otherwise the record count check
         // would report an error and hide what this case is about.
         r.erase(r.begin() + 15);
         PonCampo(r[24], 49, "0000000025");
       },
       "", {}},
      {"total declared", [](Registros& r) { PonCampo(r[25], 29, "000000113455"); },
       e + "26: el importe total del fichero (1134.56) no coincide con el recogido en el [Registro de totales] (1134.55).\n",
       {{T, {{0, 0}}}}},
      {"invoices declared", [](Registros& r) { PonCampo(r[25], 41, "00000003"); },
       e + "26: el número de operaciones individuales del fichero (02) no coincide con el recogido en el [Registro de "
           "totales] (3).\n",
       {{T, {{0, 1}}}}},
      {"records declared", [](Registros& r) { PonCampo(r[25], 49, "0000000027"); },
       e + "26: el número de registros del fichero (26) no coincide con el recogido en el [Registro de totales] (27).\n",
       {{T, {{0, 2}}}}},
  };
  CompruebaCampos(LogicoCaixaBankCorrecto().Escribe(), casos);
}

TEST_F(CaixaBank, StructuralErrorsEndTheReadWithTheirText) {
  const std::string e = "Error en el registro ";
  auto sin = [](std::size_t k) { return [k](Registros& r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(k)); }; };
  const Registros bien = LogicoCaixaBankCorrecto().Escribe();
  // A missing "013" or "015" is no error, as the non-resident group of the correct file shows. In
  // the "045" case the indicator of a group that has "043" to "046" is turned to resident: the
  // read gets past "043" and "044" and stops at "045", record 17.
  const CasoEstructura casos[] = {
      {"second header", Con(bien, [](Registros& r) { PonCampo(r[1], 26, "003"); }),
       e + "2: se esperaba el segundo registro de cabecera (0156...002...)\n"},
      {"fourth header", Con(bien, [](Registros& r) { PonCampo(r[3], 26, "005"); }),
       e + "4: se esperaba el cuarto registro de cabecera (0156...004...)\n"},
      {"group without 010", Con(bien, [](Registros& r) { PonCampo(r[4], 26, "011"); }), e + "5: se esperaba registro de beneficiario 010\n"},
      {"011 missing", Con(bien, sin(5)), e + "6: se esperaba registro de beneficiario 011\n"},
      {"012 missing", Con(bien, sin(6)), e + "7: se esperaba registro de beneficiario 012\n"},
      {"014 missing", Con(bien, sin(8)), e + "9: se esperaba registro de beneficiario 014\n"},
      {"016 missing", Con(bien, sin(10)), e + "11: se esperaba registro de beneficiario 016\n"},
      {"non-resident without 043", Con(bien, sin(14)), e + "15: se esperaba registro de beneficiario 043\n"},
      {"non-resident without 044, 043 no IBAN",
       Con(bien, [](Registros& r) {
         // Both changes are needed. With the valid IBAN of the correct file, leaving out the "044"
         // is accepted; check digits 00 make this account fail, so the reader then requires the
         // "044" and finds the "045" at record 16.
         PonCampo(r[14], 29, "FR0000000000000000000000000");
         r.erase(r.begin() + 15);
       }),
       e + "16: se esperaba registro de beneficiario 044\n"},
      {"045 of a resident supplier", Con(bien, [](Registros& r) { PonCampo(r[13], 65, "N"); }),
       e + "17: registro de beneficiario 045 no permitido para proveedores nacionales\n"},
      {"non-resident without 018", Con(bien, sin(22)), e + "23: se esperaba registro de beneficiario 018\n"},
      {"no totals", Con(bien, [](Registros& r) { PonCampo(r[25], 0, "0756"); }), e + "26: se esperaba el registro de totales\n"},
  };
  CompruebaEstructura(casos);
}

TEST_F(CaixaBank, ARecordCountOfTheSmallestGroup) {
  // Four headers, "010", "011", "012", "014", "016" and the totals: 10.
  for (long declarados : {10, 11}) {
    SCOPED_TRACE(declarados);
    LogicoCaixaBank l;
    l.grupos.push_back({"B87654321", 5000, false, {}});
    // Sets the count written in the totals record apart from the real one, so the same ten records
    // are read once with the right number and once with one too many.
    l.registros = declarados;
    Escribe(l.Escribe());
    const auto lector = Lee();
    EXPECT_EQ(lector->Modelo().errores,
              declarados == 10 ? ""
                               : "Error en el registro 10: el número de registros del fichero (10) no coincide con el "
                                 "recogido en el [Registro de totales] (11).\n");
    // Column 2 of the totals row is the record count; it must be red for 11 and plain for 10.
    EXPECT_EQ(lector->Modelo().ListaId(T).Marcada(0, 2), declarados != 10);
  }
}

TEST_F(CaixaBank, AMinusAnywhereMakesTheAmountNegative) {
  LogicoCaixaBank l;
  l.grupos.push_back({"B00000001", -12345, false, {}});
  l.grupos.push_back({"B00000002", 12345, false, {}});
  // In cents this amount is above 4294967295, so it would not fit in 32 bits. The first two
  // amounts cancel out, which leaves the total equal to this one.
  l.grupos.push_back({"B00000003", 12345678900, false, {}});
  Registros r = l.Escribe();
  // "000-00001234": the value is what follows the "-".
  Registros otro = r;
  // The "-" stands in the middle of the 12-character amount. The digits after it, 00001234, give
  // -12.34.
  PonCampo(otro[4], 29, "000-00001234");
  for (const auto& [registros, total] : {std::pair{r, std::string("123.456.789,00")}, std::pair{otro, std::string("")}}) {
    Escribe(registros);
    const auto lector = Lee();
    const auto& b = lector->Modelo().ListaId(B);
    if (!total.empty()) {
      EXPECT_EQ(b.Celda(0, 1), "-123,45");
      EXPECT_EQ(b.Celda(1, 1), "123,45");
      EXPECT_EQ(b.Celda(2, 1), "123.456.789,00");
      EXPECT_EQ(lector->Modelo().errores, "");
      EXPECT_EQ(lector->Modelo().ListaId(T).Celda(0, 0), total);
    } else {
      EXPECT_EQ(b.Celda(0, 1), "-12,34");
      // The totals record still declares the sum of the unaltered amounts, so the file no longer
      // agrees: -12.34 + 123.45 + 123456789.00 = 123456900.11. The totals are record 20, after 4
      // headers and 3 groups of 5.
      EXPECT_EQ(lector->Modelo().errores,
                "Error en el registro 20: el importe total del fichero (123456900.11) no coincide con el recogido en el "
                "[Registro de totales] (123456789.00).\n");
    }
  }
}

}  // namespace
