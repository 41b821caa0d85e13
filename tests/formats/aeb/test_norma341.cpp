// The confirming 34-1 reader on hand-built files: the report of every
// logical file, each check with its line and red cell, the structural
// errors, and invoices with and without their optional records.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorNorma341.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorNorma341;

namespace {

// Each test writes its records to the file named here and reads them back through the reader, so
// what it checks has passed through the real file layout.
class Norma341 : public PruebaConfirming<Lector> {
 protected:
  Norma341() : PruebaConfirming("norma341.txt") {}
};

// Ids of the three lists, kept short for the tables below. An expected red cell reads as list,
// then row and column, both from 0: {F, {{1, 5}}} is the instruction code of the second invoice.
constexpr int O = Lector::kListaOrdenante, F = Lector::kListaFacturas, T = Lector::kListaTotales;

// Records of the correct file: 0-5 the headers ("001" to "004", "007",
// "008"); 6 the record passed over; 7-16 the first invoice (every
// record); 17-18 the second ("010", "011"); 19 "0856"; 20 "0962".

TEST_F(Norma341, ReportOfEveryLogicalFileAndItsErrors) {
  // The second logical file differs in its key, in lacking "007" and "008", and in a declared
  // total of 1 that its invoices, which add up to 1.134,56, cannot match.
  LogicoNorma341 segundo = LogicoNorma341Correcto();
  segundo.clave = "0657";
  segundo.porCuentaDe = false;
  segundo.total = 1;
  Registros r = segundo.Escribe();
  // Index 5, not 7: without "007" and "008" the records move up two places, so the first invoice's
  // "010" follows four headers and the record passed over.
  PonCampo(r[5], 65, "7");  // the first invoice's instruction code
  Escribe(Concatena({LogicoNorma341Correcto().Escribe(), r}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/norma341.txt");
  // Without "007" and "008": no final ordering party.
  EXPECT_EQ(lector.Seccion(1).find("Por cuenta de"), std::string::npos);
  // The first logical file does have those records. Finding the text here shows that its absence
  // above comes from the missing records and not from a different wording.
  EXPECT_NE(lector.Seccion(0).find("Por cuenta de"), std::string::npos);
}

TEST_F(Norma341, ListsOfACorrectLogicalFile) {
  Escribe(LogicoNorma341Correcto().Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.ListaId(O).Volcado(), "A12345678-000 | 15/03/24 | 16/03/24 | 2100 0418 45 0200051332 | 1 | " +
                                        Izq("EMPRESA DEMO SA", 36) + " | " + Izq("CALLE MAYOR 1", 36) + " | " +
                                        Izq("MADRID", 36) + " | " + Izq("FILIAL DEMO SL", 36) + " | " +
                                        Izq("AVENIDA DEL PUERTO 5", 36) + "\n");
  const auto& f = m.ListaId(F);
  // Address and concept each join two fields in one cell. The second invoice has only "010" and
  // "011", so every cell after its name is empty, and its "CR" makes the amount negative.
  EXPECT_EQ(f.Volcado(),
            "PROV00000001 | 1.234,56 | 2100 0418 32 4502000513 | 0 | 9 | 1 | " + Izq("SUMINISTROS DEL NORTE SL", 36) +
                " | " + Izq("POLÍGONO INDUSTRIAL 7", 36) + " " + Izq("NAVE 3", 36) + " | " + Izq("48001 BILBAO", 36) +
                " | " + Izq("VIZCAYA", 36) + " | " + Izq("FACTURAS DE MARZO", 36) + " " + Izq("Y PORTES", 36) +
                " | B87654321 | REF-PARA-001  | ID-BENEFICIARIO-01 | 01/03/24 | 01/06/24\n"
                "PROV00000002 | -100,00 | 2100 0418 32 4502000513 | 0 | 9 | 1 | " + Izq("SUMINISTROS DEL NORTE SL", 36) +
                " |  |  |  |  |  |  |  |  | \n");
  // The total is 1.234,56 less 100,00. The 21 records are six headers, the one passed over, ten
  // and two of invoices, and two of totals, so the record passed over still counts.
  EXPECT_EQ(m.ListaId(T).Volcado(), "1.134,56 | 2 | 21\n");
}

TEST_F(Norma341, EachCheckGivesItsLineAndRedCell) {
  const std::string e = "Error en el registro ";
  const std::string total = "se recoge en el Registro de total general";
  const CasoCampo casos[] = {
      {"charge detail", [](Registros& r) { PonCampo(r[0], 63, "2"); },
       e + "1: el detalle de cargo solo puede tener los valores '0' (Sin detalle) o '1' (Con detalle).\n",
       {{O, {{0, 4}}}}},
      {"charges key", [](Registros& r) { PonCampo(r[7], 63, "2"); },
       e + "8: valor 2 no permitido para la clave de gastos.\n", {{F, {{0, 3}}}}},
      {"concept", [](Registros& r) { PonCampo(r[7], 64, "2"); }, e + "8: valor 2 no permitido para el concepto de la orden.\n",
       {{F, {{0, 4}}}}},
      {"instruction code", [](Registros& r) { PonCampo(r[17], 65, "3"); },
       e + "18: valor 3 no permitido para el codigo de instruccion de la orden de abono.\n", {{F, {{1, 5}}}}},
      // Only "CR" subtracts.
      {"sign", [](Registros& r) { PonCampo(r[17], 70, "DR"); },
       e + "21: la suma de importes real (1334.56) no coincide con la que " + total + " (1.134.56).\n", {{T, {{0, 0}}}}},
      {"invoices declared", [](Registros& r) { PonCampo(r[20], 43, "00000003"); },
       e + "21: el numero de ordenes de pago real (2) no coincide con el que " + total + " (3).\n", {{T, {{0, 1}}}}},
      {"records declared", [](Registros& r) { PonCampo(r[20], 51, "0000000020"); },
       e + "21: el numero total de registros real (21) no coincide con el que " + total + " (20).\n", {{T, {{0, 2}}}}},
      // Whatever the record after the headers holds, it is passed over.
      {"record passed over", [](Registros& r) { r[6] = r[7]; }, "", {}},
  };
  CompruebaCampos(LogicoNorma341Correcto().Escribe(), casos);
}

TEST_F(Norma341, StructuralErrorsEndTheReadWithTheirText) {
  const std::string e = "Error en el registro ";
  // Builds a change that erases record k. The next record takes its place, so the reader stops at
  // number k + 1: without index 2, "004" stands where "003" is expected and the error names record
  // 3.
  auto sin = [](std::size_t k) { return [k](Registros& r) { r.erase(r.begin() + static_cast<std::ptrdiff_t>(k)); }; };
  const Registros bien = LogicoNorma341Correcto().Escribe();
  const CasoEstructura casos[] = {
      {"no header", Con(bien, [](Registros& r) { PonCampo(r[0], 28, "002"); }), e + "1: se esperaba el primer registro de cabecera\n"},
      {"003 missing", Con(bien, sin(2)), e + "3: se esperaba el primer registro de cabecera\n"},
      {"no invoice", Con(bien, [](Registros& r) { PonCampo(r[7], 28, "011"); }), e + "8: se esperaba registro de detalle 010\n"},
      {"011 missing", Con(bien, sin(8)), e + "9: se esperaba registro de detalle 011\n"},
      // Every invoice of a logical file has the key of the first.
      {"second invoice of another key",
       Con(bien, [](Registros& r) {
         // Both records of the second invoice change key, so it stays a well-formed pair. The
         // reader takes the other key as the end of the invoices and asks for "0856" at record 18.
         PonCampo(r[17], 0, "0657");
         PonCampo(r[18], 0, "0657");
       }),
       e + "18: se esperaba el registro de totales \"0856\"\n"},
      {"no intermediate totals", Con(bien, sin(19)), e + "20: se esperaba el registro de totales \"0856\"\n"},
      {"no general totals", Con(bien, [](Registros& r) { PonCampo(r[20], 0, "0862"); }), e + "21: se esperaba el registro de totales \"0962\"\n"},
  };
  CompruebaEstructura(casos);
}

}  // namespace
