// The Bankinter confirming reader on hand-built files: the report of every
// logical file, the three totals checks, orders with and without their
// optional records, and the structural errors.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorBankinter.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorBankinter;

namespace {

class Bankinter : public PruebaConfirming<Lector> {
 protected:
  Bankinter() : PruebaConfirming("bankinter.txt") {}
};

constexpr int T = Lector::kListaTotales;

// Records of the correct file: 0 the header; 1-9 the first order ("010",
// "011", "012", "013", "014", "015", "016", "170", "018"); 10-15 the
// second ("010", "011", "012", "014", "015", "018"); 16 the totals.

TEST_F(Bankinter, ReportOfEveryLogicalFileAndItsErrors) {
  LogicoBankinter segundo = LogicoBankinterCorrecto();
  segundo.ordenes.push_back({"0656", "C22222222", 99999999999, false, false});
  for (OrdenBankinter& o : segundo.ordenes) o.clave = "0659";
  segundo.total = 0;
  Registros r = segundo.Escribe();
  PonCampo(r.back(), 41, "00000002");
  Escribe(Concatena({LogicoBankinterCorrecto().Escribe(), r}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/bankinter.txt");
}

TEST_F(Bankinter, ListsOfACorrectLogicalFile) {
  Escribe(LogicoBankinterCorrecto().Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaOrdenante).Volcado(),
            "A12345678  | 15/03/24 | 16/03/24 | 0128 | 0001 | 45 | 0123456789\n");
  EXPECT_EQ(m.ListaId(Lector::kListaOrdenes).Volcado(),
            "B87654321  | 1.234,56 | 0128 | 0002 | 12 | 1234567890 | " + Izq("SUMINISTROS DEL NORTE SL", 36) + " | " +
                Izq("CALLE DEL PUERTO", 31) + " 7     | 944 0000000 | 48001 | " + Izq("BILBAO", 31) + " | " +
                Izq("VIZCAYA", 31) + " | ES | 944 0000001 | " + Izq("pagos@proveedor.es", 36) +
                " | 01/06/24 | FRA-2024-0001   \n"
                "A11111111  | -100,00 | 0128 | 0002 | 12 | 1234567890 | " + Izq("SUMINISTROS DEL NORTE SL", 36) + " | " +
                Izq("CALLE DEL PUERTO", 31) + " 7     |  | 48001 | " + Izq("BILBAO", 31) + " | " + Izq("VIZCAYA", 31) +
                " | ES |  |  | 01/06/24 | FRA-2024-0001   \n");
  EXPECT_EQ(m.ListaId(T).Volcado(), "1.134,56 | 2 | 17\n");
}

TEST_F(Bankinter, TheTotalsChecksGiveTheirLineAndRedCell) {
  const std::string e = "Error en el registro 17: ";
  const std::string totales = "se recoge en el Registro de totales";
  const CasoCampo casos[] = {
      // Only "-" subtracts.
      {"sign", [](Registros& r) { PonCampo(r[10], 60, "*"); },
       e + "la suma de importes real (1334.56) no coincide con la que " + totales + " (1.134.56).\n", {{T, {{0, 0}}}}},
      {"orders declared", [](Registros& r) { PonCampo(r[16], 41, "00000001"); },
       e + "el numero de ordenes de pago real (2) no coincide con el que " + totales + " (1).\n", {{T, {{0, 1}}}}},
      // The header and the totals record count too.
      {"records declared", [](Registros& r) { PonCampo(r[16], 49, "0000000018"); },
       e + "el numero total de registros real (17) no coincide con el que " + totales + " (18).\n", {{T, {{0, 2}}}}},
      // No field value is checked.
      {"field values", [](Registros& r) { PonCampo(r[1], 41, "ABCD"); }, "", {}},
  };
  CompruebaCampos(LogicoBankinterCorrecto().Escribe(), casos);
}

TEST_F(Bankinter, StructuralErrorsEndTheReadWithTheirText) {
  const std::string e = "Error en el registro ";
  auto sin = [](std::size_t k) { return [k](Registros& r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(k)); }; };
  const Registros bien = LogicoBankinterCorrecto().Escribe();
  const CasoEstructura casos[] = {
      {"no header", Con(bien, [](Registros& r) { PonCampo(r[0], 26, "002"); }), e + "1: se esperaba el primer registro de cabecera\n"},
      {"no order", Con(bien, [](Registros& r) { PonCampo(r[1], 26, "011"); }), e + "2: se esperaba registro de detalle 010\n"},
      {"012 missing", Con(bien, sin(3)), e + "4: se esperaba registro de beneficiario 012\n"},
      {"014 missing", Con(bien, sin(5)), e + "6: se esperaba registro de beneficiario 014\n"},
      {"015 missing", Con(bien, sin(6)), e + "7: se esperaba registro de beneficiario 015\n"},
      {"018 missing", Con(bien, sin(9)), e + "10: se esperaba registro de beneficiario 018\n"},
      // A record of another key than its order's is missing: a required
      // one stops the read; an optional one is left in hand, where the
      // next required record should be.
      {"011 of another key", Con(bien, [](Registros& r) { PonCampo(r[11], 0, "0659"); }),
       e + "12: se esperaba registro de beneficiario 011\n"},
      // Every order of a logical file has the key of the first.
      {"order of another key", Con(bien, [](Registros& r) {
         for (std::size_t k = 10; k < 16; ++k) PonCampo(r[k], 0, "0657");
       }),
       e + "11: se esperaba el registro de totales\n"},
      {"013 of another key", Con(bien, [](Registros& r) { PonCampo(r[4], 0, "0657"); }),
       e + "5: se esperaba registro de beneficiario 014\n"},
      {"no totals", Con(bien, [](Registros& r) { PonCampo(r[16], 0, "0756"); }), e + "17: se esperaba el registro de totales\n"},
  };
  CompruebaEstructura(casos);
}

}  // namespace
