// The Santander confirming reader on hand-built files: the report of every
// logical file, each check with its line and red cell, the structural
// errors, and the payment detail.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorSantander.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorSantander;

namespace {

// The tests build logical files of five records, a header, three payments and a totals record, and
// check what the reader makes of them. LogicoSantander holds the values, its Escribe turns them
// into records, and PonCampo then overwrites single fields in place. The records have to be saved
// to the test's file before the reader can open it. Results come back as a report, as the lists of
// one logical file, or as a separate view of one payment. Indexes of records, files and payments
// start at 0, while the messages count records from 1.
class Santander : public PruebaConfirming<Lector> {
 protected:
  Santander() : PruebaConfirming("santander.txt") {}
};

constexpr int P = Lector::kListaPagos, T = Lector::kListaTotales;

// A second logical file with one wrong value of each kind.
LogicoSantander LogicoSantanderConErrores() {
  LogicoSantander l = LogicoSantanderCorrecto();
  l.referencia = "REMESA-2024-0002";
  // Only the last digit differs from the correct account, so the check digits 91 no longer fit.
  l.pagos[0].iban = "ES9121000418450200051333";
  l.pagos[1].tipoDocumento = 'X';
  // One more than the three payments written, so the count in the totals record is wrong too.
  l.pagosDeclarados = 4;
  return l;
}

TEST_F(Santander, ReportOfEveryLogicalFileAndItsErrors) {
  // The payments are already written and totalled here, so the two edits below change the third
  // payment's record but not the declared total, which still includes its 250,00.
  Registros segundo = LogicoSantanderConErrores().Escribe();
  PonCampo(segundo[3], 479, "00000002500O000");  // a letter O for a zero
  PonCampo(segundo[3], 16, "7");
  Escribe(Concatena({LogicoSantanderCorrecto().Escribe(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/santander.txt");

  // The second logical file as a dialog shows it.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  const auto& pagos = lector.Modelo().ListaId(P);
  ASSERT_EQ(pagos.Filas(), 3);
  // An amount with a letter is shown as it stands in the record, where a good one is formatted, as
  // in 250,00. The empty cell after it is the issue date, blank in the third payment of the
  // correct file too.
  EXPECT_EQ(pagos.Celda(2, 10), "00000002500O000");
  EXPECT_EQ(pagos.Celda(2, 11), "");
  // These are the values the totals record declares, not the ones counted: the list has three rows
  // against a 4. The total written is 1.234,56 + 100,00 + 250,00, so the second payment,
  // subtracted while its type was "A", was added once the type became "X".
  EXPECT_EQ(lector.Modelo().ListaId(T).Volcado(), "4 | 1.584,56\n");
}

TEST_F(Santander, ListsOfACorrectLogicalFile) {
  Escribe(LogicoSantanderCorrecto().Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  // Volcado joins the cells of a row with " | " and ends it with a line break. Several text cells
  // keep the blanks that fill their field, hence the padding with Izq.
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Volcado(),
            "CNF | CLIENTE001 | CNF | " + Izq("A12345678", 22) + " | 000 | " + Izq("EMPRESA DEMO SA", 40) +
                " | 15/03/2024 | REMESA-2024-0001 | EUR\n");
  // The second payment has no IBAN and the third no dates: those cells are empty and cause no
  // error. Amounts are shown without a sign, even for the "A" document that is subtracted.
  EXPECT_EQ(m.ListaId(P).Volcado(),
            "PROV00000000001 | " + Izq("B87654321", 22) + " | " + Izq("SUMINISTROS DEL NORTE", 30) + " | " +
                Izq("SL", 30) + " | ES | " + Izq("BILBAO", 25) + " | " + Izq("VIZCAYA", 25) +
                " | CAIXESBBXXX  | ES9121000418450200051332 | F | 1.234,56 | 01/03/2024 | 01/06/2024\n"
                "PROV00000000002 | " + Izq("12345678Z", 22) + " | " + Izq("GARCÍA LÓPEZ", 30) + " | " + Izq("ANA", 30) +
                " | ES | " + Izq("BILBAO", 25) + " | " + Izq("VIZCAYA", 25) +
                " | CAIXESBBXXX  |  | A | 100,00 | 01/03/2024 | 01/06/2024\n"
                "PROV00000000003 | " + Izq("B11111111", 22) + " | " + Izq("TRANSPORTES RÁPIDOS", 30) + " | " +
                Izq("SA", 30) + " | ES | " + Izq("BILBAO", 25) + " | " + Izq("VIZCAYA", 25) +
                " | CAIXESBBXXX  | ES7620770024003102575766 | F | 250,00 |  | \n");
  // An "A" document counts against the sum: 1.234,56 - 100,00 + 250,00.
  EXPECT_EQ(m.ListaId(T).Volcado(), "3 | 1.384,56\n");
  EXPECT_FALSE(m.aviso);
}

TEST_F(Santander, EachCheckGivesItsLineAndRedCell) {
  // r[1] to r[3] are the payments, reported as records 2 to 4, and r[4] the totals record,
  // reported as 5. Identifier type and person type have no column in the payments list, so their
  // cases expect an error but no red cell. A letter in the first amount leaves -100,00 + 250,00 =
  // 150.00, and a blank third amount leaves 1.234,56 - 100,00 = 1134.56; the declared 1384.56 then
  // differs and its cell turns red as well.
  const CasoCampo casos[] = {
      {"identifier type", [](Registros& r) { PonCampo(r[1], 16, "2"); },
       "Error en el registro 2: el valor del campo [Tipo de identificador del proveedor] (2) no está permitido.\n",
       {}},
      {"person type", [](Registros& r) { PonCampo(r[2], 39, "X"); },
       "Error en el registro 3: el valor del campo [Tipo persona] (X) no está permitido.\n", {}},
      {"IBAN", [](Registros& r) { PonCampo(r[1], 413, "ES9121000418450200051333"); },
       "Error en el registro 2: la cuenta IBAN (ES9121000418450200051333) no es correcta.\n", {{P, {{0, 8}}}}},
      // A blank IBAN: nothing to check.
      {"blank IBAN", [](Registros& r) { PonCampo(r[3], 413, std::string(47, ' ')); }, "", {}},
      // A "J" document neither adds nor subtracts: 1.234,56 + 250,00.
      {"document type", [](Registros& r) { PonCampo(r[2], 463, "J"); },
       "Error en el registro 3: el valor del campo [Tipo documento] (J) no está permitido.\n"
       "Error en el registro 5: la suma de importes del fichero (1484.56) no coincide con el que recoge el [Registro "
       "de total de la remesa] (1384.56).\n",
       {{P, {{1, 9}}}, {T, {{0, 1}}}}},
      {"amount with a letter", [](Registros& r) { PonCampo(r[1], 479, "0000000123456A6"); },
       "Error en el registro 2: el campo [Importe] (0000000123456A6) contiene caracteres no numéricos.\n"
       "Error en el registro 5: la suma de importes del fichero (150.00) no coincide con el que recoge el [Registro de "
       "total de la remesa] (1384.56).\n",
       {{P, {{0, 10}}}, {T, {{0, 1}}}}},
      // A blank amount is no amount: no error of its own.
      {"blank amount", [](Registros& r) { PonCampo(r[3], 479, std::string(15, ' ')); },
       "Error en el registro 5: la suma de importes del fichero (1134.56) no coincide con el que recoge el [Registro "
       "de total de la remesa] (1384.56).\n",
       {{T, {{0, 1}}}}},
      {"payments declared", [](Registros& r) { PonCampo(r[4], 1, "000002"); },
       "Error en el registro 5: el número de registros de Detalle del fichero (3) no coincide con el que recoge el "
       "[Registro de total de la remesa] (2).\n",
       {{T, {{0, 0}}}}},
      {"total declared", [](Registros& r) { PonCampo(r[4], 7, "000000000138457"); },
       "Error en el registro 5: la suma de importes del fichero (1384.56) no coincide con el que recoge el [Registro "
       "de total de la remesa] (1384.57).\n",
       {{T, {{0, 1}}}}},
  };
  CompruebaCampos(LogicoSantanderCorrecto().Escribe(), casos);
}

TEST_F(Santander, StructuralErrorsEndTheReadWithTheirText) {
  const Registros bien = LogicoSantanderCorrecto().Escribe();
  // Con gives each case its own changed records and leaves bien as it is. With the three payments
  // erased, the totals record comes second, so the error is at 2. A stray code after the first
  // payment gives the same text, at its own position. Without the totals record the error is at 5,
  // one past the last record left.
  const CasoEstructura casos[] = {
      // No logical file begins: the first record read is missing.
      {"no header", Con(bien, [](Registros& r) { r[0][0] = '2'; }), "Error en el registro 1: código de registro no esperado.\n"},
      {"no payment", Con(bien, [](Registros& r) { r.erase(r.begin() + 1, r.begin() + 4); }),
       "Error en el registro 2: el fichero debe contener al menos un registro de detalle de pago\n"},
      {"stray record", Con(bien, [](Registros& r) { r[2][0] = '4'; }),
       "Error en el registro 3: el fichero debe contener al menos un registro de detalle de pago\n"},
      {"no totals", Con(bien, [](Registros& r) { r.pop_back(); }),
       "Error en el registro 5: no se ha encontrado el registro de total general del fichero.\n"},
  };
  CompruebaEstructura(casos);
}

TEST_F(Santander, PaymentDetail) {
  Registros segundo = LogicoSantanderCorrecto().Escribe();
  // segundo[2] is the second payment, whose identifier type, person type, IBAN and document type
  // are all made wrong, so that two of the detail lists must show red cells.
  PonCampo(segundo[2], 16, "9");
  PonCampo(segundo[2], 39, "X");
  // This payment's IBAN is blank in the correct file, so these four characters are the whole
  // value; over a filled field the rest of the old IBAN would remain.
  PonCampo(segundo[2], 413, "ES00");
  PonCampo(segundo[2], 463, "Z");
  Escribe(Concatena({LogicoSantanderCorrecto().Escribe(), segundo}));
  Lector lector;
  // The result is the number of logical files. Opening the file is enough for the details below:
  // no logical file has been read into the lists first.
  ASSERT_EQ(lector.Abre(ruta, false), 2);

  // Both indexes start at 0: second logical file, second payment.
  const qz::lectores::Vista v = lector.MuestraDetallePago(ruta, 1, 1);
  EXPECT_EQ(v.ListaId(Lector::kDetalleProveedor).Volcado(),
            "PROV00000000002 | 9 | " + Izq("12345678Z", 22) + " | X | " + Izq("GARCÍA LÓPEZ", 30) + " | " +
                Izq("GARCÍA", 30) + " | " + Izq("ANA", 30) + " | ES\n");
  // The country of the address (offset 280) under "País"; list 1 keeps the
  // country of residence.
  EXPECT_EQ(v.ListaId(Lector::kDetalleDomicilio).Volcado(),
            "CL | " + Izq("CALLE MAYOR", 40) + " | 1        | " + Izq("PISO 2", 40) + " | " + Izq("BILBAO", 25) +
                " | 48001    | " + Izq("VIZCAYA", 25) + " | FR | 944000000      | 944000001      | " +
                Izq("pagos@proveedor.es", 60) + "\n");
  EXPECT_EQ(v.ListaId(Lector::kDetallePago).Volcado(),
            "T | " + Izq("DATOS BANCO", 30) + " | CAIXESBBXXX  | ES00 | EUR | Z | FRA-2024-0001   | 100,00\n");
  EXPECT_EQ(v.ListaId(Lector::kDetalleFechas).Volcado(),
            "01/03/2024 | 01/06/2024 | REFERENCIA-1     | REFERENCIA-2         | F | 0000001 | N | ES\n");
  // Cells 1 and 3 of the supplier list are the "9" and the "X"; cells 3 and 5 of the payment list
  // are "ES00" and "Z".
  const Marcas rojas{{Lector::kDetalleProveedor, {{0, 1}, {0, 3}}}, {Lector::kDetallePago, {{0, 3}, {0, 5}}}};
  // Goes through every list of the view, so the ones not named in rojas, such as address and
  // dates, are checked to have no red cell.
  for (const qz::lectores::Lista* l : Listas(v))
    EXPECT_EQ(l->Marcas(), rojas.contains(l->Id()) ? rojas.at(l->Id()) : std::vector<Marca>{}) << l->Id();
  EXPECT_TRUE(v.aviso);

  // A correct payment: no red cell; the due date is shown even when blank.
  const qz::lectores::Vista bien = lector.MuestraDetallePago(ruta, 0, 2);
  EXPECT_FALSE(bien.aviso);
  // This payment has neither date: a blank issue date gives an empty cell, unlike the due date
  // next to it.
  EXPECT_EQ(bien.ListaId(Lector::kDetalleFechas).Celda(0, 0), "");
  EXPECT_EQ(bien.ListaId(Lector::kDetalleFechas).Celda(0, 1), "  /  /    ");
  // No such payment: nothing.
  EXPECT_EQ(lector.MuestraDetallePago(ruta, 0, 3).ListaId(Lector::kDetallePago).Filas(), 0);
}

}  // namespace
