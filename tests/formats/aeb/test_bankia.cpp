// The Bankia confirming reader on hand-built files: its report, each check
// with its line and red cell, the structural errors, and the supplier
// records that repeat.
#include <gtest/gtest.h>

#include <utility>

#include "formats/aeb/RegistrosVisorBankia.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorBankia;

namespace {

// Reads files made from a good logical file of 8 records: header, supplier, payment, the same
// supplier again, payment, a second supplier, payment and totals. Field cases go through
// CompruebaCampos and structural ones through CompruebaEstructura, each on its own altered copy.
// The repeated supplier in record 4 explains much of what is expected: it counts as a record but
// makes no row, so supplier rows do not follow the order of supplier records one for one. The last
// test changes that record to show when it stops being a repeat.
class Bankia : public PruebaConfirming<Lector> {
 protected:
  Bankia() : PruebaConfirming("bankia.txt") {}
};

TEST_F(Bankia, ReportOfAGoodAndAWrongLogicalFile) {
  // The second: a supplier of country "FR", a payment in "eur" and a total
  // 0.01 off.
  Registros segundo = BankiaCorrecto("CLI0000002");
  // These changes overwrite text in place, so their order does not matter and the record numbers
  // stay put. The stated total becomes 183457 cents against the 183456 that the payments add up
  // to.
  Y({Pon(6, 46, "FR"), Pon(5, 133, "eur"), Pon(8, 46, Importe(183457, 15))})(segundo);
  Escribe(Concatena({BankiaCorrecto(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/bankia.txt");
  // The lines follow the order of the records read, 5, 6 and 8, not the order in which the changes
  // were made.
  EXPECT_EQ(Error(),
            "Error en el registro 5: el valor del campo [Divisa] (eur) no está permitido.\n"
            "Error en el registro 6: el valor del campo [Identificador del país] (FR) no está permitido.\n"
            "Error en el registro 8: la suma de importes real (1834.56) no coincide con la que se recoge en el "
            "Registro de totales (1.834.57).\n");
}

TEST_F(Bankia, ListsOfTheGoodFile) {
  Escribe(BankiaCorrecto());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Volcado(),
            "CLI0000001 | LOTE000001 | 15/03/24 | 1 | " + Izq("CONSTRUCCIONES DEL NORTE SA", 40) + "\n");
  // The supplier record that repeats the last new one makes no row.
  const auto& proveedores = m.ListaId(Lector::kListaProveedores);
  ASSERT_EQ(proveedores.Filas(), 2);
  // The address cell joins three fields with their padding, 30 + 30 + 6 characters, so the blanks
  // between the parts are expected.
  EXPECT_EQ(proveedores.Celda(0, 4), Izq("CALLE MAYOR 1", 30) + Izq("BAJO", 30) + "IZQ   ");
  EXPECT_EQ(proveedores.Celda(1, 1), "01");
  const auto& pagos = m.ListaId(Lector::kListaPagos);
  ASSERT_EQ(pagos.Filas(), 3);
  EXPECT_EQ(pagos.Celda(0, 4) + " " + pagos.Celda(0, 6) + " " + pagos.Celda(0, 7), "01/03/24 30/04/24 1.234,56");
  EXPECT_EQ(pagos.Celda(0, 12), "2100041845000000200051332");
  // All 8 records count, including the supplier record that made no row.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "8 | 1.834,56\n");
}

TEST_F(Bankia, EachCheckGivesItsLineAndRedCell) {
  const std::string r = "Error en el registro ";
  // Payment records 3, 5 and 7 are rows 0, 1 and 2 of their list. Record 6 is row 1 of the
  // suppliers, because record 4 adds no row. A payment is matched with the last supplier read;
  // swapping records 2 and 3 leaves none, so the message shows 15 blanks and the payment's cell
  // turns red. A wrong client or batch, or a blank postcode, gives a line but no red cell.
  const CasoCampo casos[] = {
      {"client of a payment", Pon(3, 0, "CLI0000009"),
       r + "3: el valor del campo [Identificador del cliente] (CLI0000009) no coincide con el informado en el [Registro "
           "de cabecera] (CLI0000001).\n"},
      {"batch of the totals", Pon(8, 10, "LOTE000009"),
       r + "8: el valor del campo [Identificador del lote] (LOTE000009) no coincide con el informado en el [Registro de "
           "cabecera] (LOTE000001).\n"},
      {"both of a new supplier", Y({Pon(6, 0, "CLI0000009"), Pon(6, 10, "LOTE000009")}),
       r + "6: el valor del campo [Identificador del cliente] (CLI0000009) no coincide con el informado en el [Registro "
           "de cabecera] (CLI0000001).\n" +
           r + "6: el valor del campo [Identificador del lote] (LOTE000009) no coincide con el informado en el "
               "[Registro de cabecera] (LOTE000001).\n"},
      {"country of a supplier", Pon(6, 46, "FR"),
       r + "6: el valor del campo [Identificador del país] (FR) no está permitido.\n",
       {{Lector::kListaProveedores, {{1, 1}}}}},
      {"a blank country is allowed", Pon(6, 46, "  "), ""},
      {"a blank postcode", Pon(2, 224, std::string(10, ' ')),
       r + "2: el valor del campo [Código Postal] no se ha informado.\n"},
      {"supplier of a payment", Pon(7, 31, "PRV000000000001"),
       r + "7: el valor del campo [Identificador del proveedor] (PRV000000000001) no coincide con el informado en el "
           "[Registro de proveedor] (PRV000000000002).\n",
       {{Lector::kListaPagos, {{2, 0}}}}},
      // With no supplier yet there is none to match.
      {"a payment before any supplier", [](Registros& x) { std::swap(x[1], x[2]); },
       r + "2: el valor del campo [Identificador del proveedor] (PRV000000000001) no coincide con el informado en el "
           "[Registro de proveedor] (               ).\n",
       {{Lector::kListaPagos, {{0, 0}}}}},
      {"coded fields of the payments", Y({Pon(3, 74, "X"), Pon(5, 133, "eur"), Pon(7, 136, "B"), Pon(7, 137, "X")}),
       r + "3: el valor del campo [Tipo de movimiento] (X) no está permitido.\n" + r +
           "5: el valor del campo [Divisa] (eur) no está permitido.\n" + r +
           "7: el valor del campo [Medio de pago] (B) no está permitido.\n" + r +
           "7: el valor del campo [Tipo de beneficiario] (X) no está permitido.\n",
       {{Lector::kListaPagos, {{0, 2}, {1, 8}, {2, 9}, {2, 10}}}}},
      {"record count", Pon(8, 31, Importe(9, 15)),
       r + "8: el numero total de registros real (8) no coincide con el que se recoge en el Registro de totales (9).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"total 0.01 off", Pon(8, 46, Importe(183455, 15)),
       r + "8: la suma de importes real (1834.56) no coincide con la que se recoge en el Registro de totales "
           "(1.834.55).\n",
       {{Lector::kListaTotales, {{0, 1}}}}},
  };
  CompruebaCampos(BankiaCorrecto(), casos);
}

TEST_F(Bankia, StructuralErrorsEndTheReadWithTheirText) {
  const Registros bien = BankiaCorrecto();
  const std::string detalle = "se esperaba registro de detalle de proveedor o de pago\n";
  const std::string totales = "se esperaba el registro de totales\n";
  // The kind of record is the character at offset 30. Two messages tell the cases apart: right
  // after the header a supplier or payment is required, so totals in record 2 are refused as well.
  // Once there has been a detail, the first record of another kind ends the details and has to be
  // the totals. A file that stops early is reported one past its last record, as with the header
  // alone and record 2.
  const CasoEstructura casos[] = {
      {"a supplier first", Con(bien, Quita(1)), "Error en el registro 1: se esperaba el primer registro de cabecera\n"},
      {"another kind after the header", Con(bien, Pon(2, 30, "X")), "Error en el registro 2: " + detalle},
      {"totals right after the header", {bien[0], bien[7]}, "Error en el registro 2: " + detalle},
      {"the header alone", {bien[0]}, "Error en el registro 2: " + detalle},
      {"another kind among the details", Con(bien, Pon(5, 30, "Q")), "Error en el registro 5: " + totales},
      {"no totals record", Con(bien, Quita(8)), "Error en el registro 8: " + totales},
  };
  CompruebaEstructura(casos);
}

TEST_F(Bankia, ASupplierRecordThatChangesIsANewSupplier) {
  // Record 4 repeats record 2 but for its town: a third supplier row, the
  // payment after it belongs to it, and every record still counts.
  Registros r = BankiaCorrecto();
  // Only the town changes and the supplier identifier stays the same, so a repeat is judged by
  // more than its identifier.
  Pon(4, 189, Izq("GETAFE", 20))(r);
  Escribe(r);
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  // Still 8 records and the same payments, so count and sum agree, and the payment in record 5
  // matches the supplier just before it.
  EXPECT_EQ(m.errores, "");
  ASSERT_EQ(m.ListaId(Lector::kListaProveedores).Filas(), 3);
  // Row 1 is the changed record, between the first supplier and the one from record 6, which moves
  // down to row 2.
  EXPECT_EQ(m.ListaId(Lector::kListaProveedores).Celda(1, 6), Izq("GETAFE", 20));
  // One head per run: supplier, payment, supplier, payment, supplier,
  // payment.
  const std::string informe = lector->Seccion(0);
  int cabeceras = 0;
  for (std::size_t p = informe.find("\n--- PROVEEDOR "); p != std::string::npos; p = informe.find("\n--- PROVEEDOR ", p + 1))
    ++cabeceras;
  // The changed supplier prints its own section, which splits the payments into three runs.
  EXPECT_EQ(cabeceras, 3);
}

}  // namespace
