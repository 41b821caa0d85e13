// The Sabadell confirming reader on hand-built files: its report, each check
// with its line and red cell (the accounts by payment form, the signed
// amounts), and the structural errors.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorSabadell.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorSabadell;

namespace {

// The tests start from the eleven records of SabadellCorrecto, change a few, write them to the
// test's file and compare what the reader under test makes of them. The records are a header, four
// orders and a totals record; an order takes two records, and the fourth, an international
// transfer, a third one. Results are compared as error text, red cells, list cells or report
// lines, so a change of wording or column order shows up here. Escribe has to run before a read,
// because the reader works from the file. Pon and Quita count records from 1, like the messages,
// and Pon counts offsets from 0.
class Sabadell : public PruebaConfirming<Lector> {
 protected:
  Sabadell() : PruebaConfirming("sabadell.txt") {}
};

TEST_F(Sabadell, ReportOfAGoodAndAWrongLogicalFile) {
  // The second: a document type "07", an amount with a letter and a wrong
  // international IBAN.
  Registros segundo = SabadellCorrecto("DISTRIBUCIONES DEL ESTE SL");
  // Y joins the three edits into one function, which changes segundo in place. Only the amount
  // touches the sum: the 500,00 of record 6 is left out, so 1884.56 becomes 1384.56 and the totals
  // record gives a fourth error line.
  Y({Pon(2, 16, "07"), Pon(6, 70, "A"), Pon(10, 29, "FR0030006000011234567890189")})(segundo);
  Escribe(Concatena({SabadellCorrecto(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/sabadell.txt");
  // The first logical file takes 11 records, yet these lines say 2, 6, 10 and 11 and not 13, 17,
  // 21 and 22: the numbering starts again with the second logical file. The correct first one adds
  // no line.
  EXPECT_EQ(Error(),
            "Error en el registro 2: el valor del campo [Tipo de documento] (07) no está permitido.\n"
            "Error en el registro 6: el campo [Importe] (0000A000050000) contiene caracteres no numéricos.\n"
            "Error en el registro 10: el cmpo [IBAN] (FR0030006000011234567890189       ) no es válido.\n"
            "Error en el registro 11: el importe total del fichero (1384.56) no coincide con la que recoge el "
            "[Registro de total de la remesa] (1884.56).\n");
  // A non-numeric amount shows as it stands.
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaPagos).Celda(2, 6), "0000A000050000+");
}

TEST_F(Sabadell, ListsOfTheGoodFile) {
  Escribe(SabadellCorrecto());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Celda(0, 1), "15/03/2024");
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Celda(0, 5), "2100 0418 45 0200051332");
  const auto& pagos = m.ListaId(Lector::kListaPagos);
  // An ASSERT, because the cells read below reach row 3.
  ASSERT_EQ(pagos.Filas(), 4);
  // The credit account by payment form: a transfer's IBAN, or its domestic
  // account when the IBAN is blank; nothing for a cheque or an
  // international transfer.
  EXPECT_EQ(pagos.Celda(0, 4), Izq("ES9121000418450200051332", 30));
  // The twenty digits are grouped 4-4-2-10. They are the same ones that follow ES91 in the IBAN of
  // row 0.
  EXPECT_EQ(pagos.Celda(1, 4), "2100 0418 45 0200051332");
  EXPECT_EQ(pagos.Celda(2, 4), "");
  EXPECT_EQ(pagos.Celda(3, 4), "");
  // The sign is part of the cell, "+" included. These three give 1.634,56, so the declared
  // 1.884,56 leaves 250,00 for the international transfer.
  EXPECT_EQ(pagos.Celda(0, 6) + " " + pagos.Celda(1, 6) + " " + pagos.Celda(2, 6), "+1.234,56 -100,00 +500,00");
  EXPECT_EQ(pagos.Celda(0, 8), "30/04/2024");
  EXPECT_EQ(pagos.Celda(1, 15), Izq("TRANSPORTES RÁPIDOS SA", 40));
  // The international transfer's record 4, and none for the others.
  EXPECT_EQ(pagos.Celda(3, 27), Izq("FR7630006000011234567890189", 34));
  EXPECT_EQ(pagos.Celda(0, 27), "");
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "4 | + 1.884,56\n");
}

TEST_F(Sabadell, EachCheckGivesItsLineAndRedCell) {
  const std::string r = "Error en el registro ";
  // The sum is checked at the totals record, the eleventh, which gives the message its number.
  // Messages write amounts with a point and no grouping, 1884.56 where the list shows 1.884,56.
  const std::string total = "11: el importe total del fichero (";
  const std::string remesa = ") no coincide con la que recoge el [Registro de total de la remesa] (";
  // A case is a name, an edit, the whole error text and the red cells of each list as {row,
  // column}, both from 0; record 4 opens the second order, hence row 1. An edit that alters the
  // sum also needs the totals message: without its 1.234,56 the file adds up to 650.00. With a
  // minus on that amount the sum is -1.234,56 - 100,00 + 500,00 + 250,00 = -584,56, which matches
  // the totals record only if that carries its own minus at offset 31.
  const CasoCampo casos[] = {
      {"document type", Pon(2, 16, "07"), r + "2: el valor del campo [Tipo de documento] (07) no está permitido.\n",
       {{Lector::kListaPagos, {{0, 1}}}}},
      {"payment form", Pon(4, 30, "X"), r + "4: el valor del campo [Forma de pago] (X) no está permitido.\n",
       {{Lector::kListaPagos, {{1, 3}}}}},
      {"IBAN of a transfer", Pon(2, 145, "ES0021000418450200051332"),
       r + "2: el cmpo [IBAN] (ES0021000418450200051332      ) no es válido.\n", {{Lector::kListaPagos, {{0, 4}}}}},
      // Only a transfer's account counts, and only when it has no IBAN.
      {"account of a transfer", Pon(4, 41, "X"), r + "4: el campo [Cuenta] (2100041845X200051332) no es válido.\n",
       {{Lector::kListaPagos, {{1, 4}}}}},
      {"account of a transfer by IBAN", Pon(2, 41, "X"), ""},
      {"account of a cheque", Pon(6, 41, "X"), ""},
      {"amount with a letter", Pon(6, 70, "A"),
       r + "6: el campo [Importe] (0000A000050000) contiene caracteres no numéricos.\n" + r + total + "1384.56" + remesa +
           "1884.56).\n",
       {{Lector::kListaPagos, {{2, 6}}}, {Lector::kListaTotales, {{0, 1}}}}},
      {"a blank sign leaves the amount out", Pon(2, 80, " "), r + total + "650.00" + remesa + "1884.56).\n",
       {{Lector::kListaTotales, {{0, 1}}}}},
      {"a cheque not crossed", Pon(6, 127, "N"),
       r + "6: valor de campo [Barrado] (N) distinto del esperado para tipo de pago Cheque.\n",
       {{Lector::kListaPagos, {{2, 10}}}}},
      {"a transfer not crossed", Pon(2, 127, " "), ""},
      {"promissory note type", Pon(6, 144, "X"), r + "6: valor de campo [Tipo Pagaré] (X) no válido.\n",
       {{Lector::kListaPagos, {{2, 13}}}}},
      {"IBAN of the international record", Pon(10, 29, "FR0030006000011234567890189"),
       r + "10: el cmpo [IBAN] (FR0030006000011234567890189       ) no es válido.\n",
       {{Lector::kListaPagos, {{3, 27}}}}},
      {"order count", Pon(11, 10, Importe(5, 7)),
       r + "11: el Nº Total de Órdenes del fichero (4) no coincide con el que recoge el [Registro de total] (5).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"total 0.01 off", Pon(11, 17, Importe(188455, 14)), r + total + "1884.56" + remesa + "1884.55).\n",
       {{Lector::kListaTotales, {{0, 1}}}}},
      // A remittance whose credits outweigh its invoices, and says so.
      {"a negative remittance", Y({Pon(2, 80, "-"), Pon(11, 17, Importe(58456, 14)), Pon(11, 31, "-")}), ""},
      {"a negative remittance stated positive", Y({Pon(2, 80, "-"), Pon(11, 17, Importe(58456, 14))}),
       r + total + "-584.56" + remesa + "584.56).\n", {{Lector::kListaTotales, {{0, 1}}}}},
  };
  CompruebaCampos(SabadellCorrecto(), casos);
}

TEST_F(Sabadell, StructuralErrorsEndTheReadWithTheirText) {
  const Registros bien = SabadellCorrecto();
  // The number reported is the position where the expected record should have been, even past the
  // end: four records give an error at 5. Removing a record moves the later ones up, so without
  // record 3 the next order is met at 3. After a complete order, a wrong type asks for an order
  // record, while the end of the file asks for the totals.
  const CasoEstructura casos[] = {
      {"an order first", Con(bien, Quita(1)), "Error en el registro 1: se esperaba [Registro de cabecera]\n"},
      {"a record 3 without its 2", Con(bien, Quita(2)), "Error en el registro 2: se esperaba [Registro de datos]\n"},
      {"a record 2 without its 3", Con(bien, Quita(3)),
       "Error en el registro 3: se esperaba [Registro complementario de datos]\n"},
      {"the file ends inside an order", Registros(bien.begin(), bien.begin() + 4),
       "Error en el registro 5: se esperaba [Registro complementario de datos]\n"},
      {"an international transfer without its record 4", Con(bien, Quita(10)),
       "Error en el registro 10: se esperaba [Registro de datos de transferencia internacional]\n"},
      {"another type after an order", Con(bien, Pon(4, 0, "9")), "Error en el registro 4: se esperaba [Registro de datos]\n"},
      {"no totals record", Con(bien, Quita(11)), "Error en el registro 11: se esperaba [Registro de totales]\n"},
  };
  CompruebaEstructura(casos);
}

TEST_F(Sabadell, ATransferMayHaveARecord4) {
  // Its IBAN and currency join the order's report line after the account.
  Registros r = SabadellCorrecto();
  // Copies the fourth order's extra record, r[9], to just after record 3, so the first order now
  // takes records 2 to 4. The orders are still four and the sum is the same, so the totals record
  // stays right and no error is expected.
  r.insert(r.begin() + 3, r[9]);
  Escribe(r);
  const auto lector = Lee();
  EXPECT_EQ(lector->Modelo().errores, "");
  EXPECT_EQ(lector->Modelo().ListaId(Lector::kListaPagos).Celda(0, 28), "EUR");
  // The report pads the order's account to 34 characters, wider than its 30 in the record, and
  // aligns the amount to the right within 24.
  const std::string linea = "PROV00000000001 01 DOC000000001 T " + Izq("ES9121000418450200051332      ", 34) + " " +
                            Izq("FR7630006000011234567890189", 34) + " FRAV00000000001 " + Der("+1.234,56", 24) +
                            " EUR 30/04/2024 N SUMINISTROS INDUSTRIALES S";
  // The line breaks on both sides make this match a whole line, so extra text before or after it
  // would fail.
  EXPECT_NE(lector->Seccion(0).find("\n" + linea + "\n"), std::string::npos);
}

}  // namespace
