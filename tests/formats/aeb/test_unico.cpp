// The single-format confirming reader on hand-built files: the report of
// every logical file, each check with its line and red cell, the
// structural errors, and the payments of the supplier selected.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorUnico.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorUnico;

namespace {

// The tests build logical files with suppliers, each with its own payments, and check what the
// reader makes of them. LogicoUnico holds the values and its Escribe turns them into records,
// where PonCampo can then spoil single fields. Reading fills the header, supplier and totals lists
// and gathers the errors, payment errors included. The payments list stays empty until
// MuestraDetallePago is called with a supplier's index, so red cells on payments can only be
// checked after that call. Record indexes start at 0, while the messages count from 1.
class Unico : public PruebaConfirming<Lector> {
 protected:
  Unico() : PruebaConfirming("unico.txt") {}
};

constexpr int H = Lector::kListaCabecera, G = Lector::kListaPagos, T = Lector::kListaTotales;
const std::string kBlancos(70, ' ');

// Records of the correct file: 0 "1", 1 "2", 2-3 the first supplier, 4-7
// its payments, 8-9 the second supplier, 10-11 its payment, 12 "7".

TEST_F(Unico, ReportOfEveryLogicalFileAndItsErrors) {
  LogicoUnico segundo = LogicoUnicoCorrecto();
  // Leaves out record "2", which a logical file may lack. The address, city and postal code it
  // carries then show as empty cells in the header list.
  segundo.segundaCabecera = false;
  segundo.nif = "12345678A";
  // The first supplier's second payment is a transfer, so its blank IBAN counts as a missing
  // field, not as a wrong one.
  segundo.proveedores[0].pagos[1].iban = "";
  segundo.proveedores[1].pagos[0].iban = "ES0000000000000000000000";
  segundo.proveedores[1].email = "";
  // Both declared values are made wrong: the file has two suppliers, and its payments add up to
  // 1.450,00, which is 145000 in cents.
  segundo.ordenes = 3;
  segundo.total = 145001;
  Escribe(Concatena({LogicoUnicoCorrecto().Escribe(), segundo.Escribe()}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/unico.txt");

  // The second logical file as a dialog shows it: no second header.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  const auto& cabecera = lector.Modelo().ListaId(H);
  EXPECT_EQ(cabecera.Volcado(), "EMPRESA DEMO SA | 12345678A | 14/03/2024 | 15/03/2024 | CONTRATO-0001 | "
                                "ES9121000418450200051332 | EUR | Estándar | REMESA DE MARZO |  |  | \n");
  // The payments wait for a supplier to be selected; the IBAN error found
  // while reading already shows the notice.
  EXPECT_EQ(lector.Modelo().ListaId(G).Filas(), 0);
  EXPECT_TRUE(lector.Modelo().aviso);
}

TEST_F(Unico, ListsOfACorrectLogicalFile) {
  Escribe(LogicoUnicoCorrecto().Escribe());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  // One row joins both header records: the last three cells come from the second one.
  EXPECT_EQ(m.ListaId(H).Volcado(), "EMPRESA DEMO SA | 12345678Z | 14/03/2024 | 15/03/2024 | CONTRATO-0001 | "
                                    "ES9121000418450200051332 | EUR | Estándar | REMESA DE MARZO | CALLE MAYOR 1 | "
                                    "MADRID | 28001\n");
  // The name comes without the blanks that fill its field, while the e-mail below keeps them up to
  // 50 characters.
  EXPECT_EQ(m.ListaId(Lector::kListaProveedores).Celda(1, 0), "TALLERES GARCÍA Y HERMANOS SA");
  EXPECT_EQ(m.ListaId(Lector::kListaProveedores).Celda(1, 6), Izq("pagos@proveedor.es", 50));
  // The 2 counts suppliers, although there are three payments. The amount is 1.234,56 - 34,56 +
  // 250,00.
  EXPECT_EQ(m.ListaId(T).Volcado(), "2 | 1.450,00\n");
}

TEST_F(Unico, EachCheckGivesItsLineAndRedCell) {
  // Overwrites the field with blanks and keeps the record's length, so the fields after it stay at
  // their offsets.
  auto blanco = [](std::string& r, int columna, int ancho) { PonCampo(r, columna, std::string(ancho, ' ')); };
  // The line of a mandatory field left blank.
  auto falta = [](int registro, const std::string& campo) {
    // Adds no full stop of its own: some of the messages end in one and others don't, so callers
    // put it in campo where it belongs.
    return "Error en el registro " + std::to_string(registro) + ": no se ha informado el campo obligatorio " + campo +
           "\n";
  };
  // A field reported as missing gets no red cell, while a wrong value in the header or the totals
  // does. Errors in payments can't mark one yet, because their list has no rows before a supplier
  // is selected; the extra true at the end of some cases expects the notice instead. With the sign
  // of the -34,56 payment spoilt, the sum is 1.234,56 + 250,00 = 1484.56.
  const CasoCampo casos[] = {
      {"mandatory header fields",
       [&](Registros& r) {
         // Four fields of one record are blanked together: each gives its own line, in the order
         // of the fields, and the first doesn't stop the checks. The tax identifier at 51 and the
         // IBAN at 102 have cases of their own, and a blank IBAN is accepted here.
         blanco(r[0], 1, 50);
         blanco(r[0], 74, 8);
         blanco(r[0], 82, 20);
         blanco(r[0], 136, 3);
       },
       falta(1, "[Nombre Ordenante].") +
       falta(1, "[Fecha Remesa].") +
       falta(1, "[Nº Contrato]") +
       falta(1, "[Divisa]"),
       {}},
      {"tax identifier", [](Registros& r) { PonCampo(r[0], 51, "12345678A"); },
       "Error en en registro 1: el NIF [12345678A] no es válido.\n", {{H, {{0, 1}}}}},
      {"no tax identifier", [&](Registros& r) { blanco(r[0], 51, 15); },
       falta(1, "[Identificación Ordenante]."), {}},
      {"header IBAN", [](Registros& r) { PonCampo(r[0], 102, "ES9121000418450200051333"); },
       "Error en el registro 1: la cuenta IBAN 'ES9121000418450200051333          ' no es válida\n", {{H, {{0, 5}}}}},
      {"blank header IBAN", [&](Registros& r) { blanco(r[0], 102, 34); }, "", {}},
      {"payment type", [](Registros& r) { PonCampo(r[0], 139, "4"); },
       "Error en el registro 1: el valor del código [Tipo de pago] no está permitido\n", {{H, {{0, 7}}}}},
      {"mandatory supplier fields",
       [&](Registros& r) {
         // r[8] and r[9] are the two records of the second supplier. The e-mail is in the second
         // one, so its line says 10 and the others say 9.
         blanco(r[8], 1, 70);
         blanco(r[8], 71, 20);
         blanco(r[8], 91, 65);
         blanco(r[8], 156, 40);
         blanco(r[8], 206, 2);
         blanco(r[9], 1, 50);
       },
       falta(9, "[Nombre Proveedor]") +
       falta(9, "[Identificación Proveedor]") +
       falta(9, "[Domicilio Proveedor]") +
       falta(9, "[Población Proveedor]") +
       falta(9, "[Pais Proveedor]") +
       falta(10, "[Email Proveedor]"),
       {}},
      {"payment form", [&](Registros& r) { blanco(r[4], 1, 1); },
       falta(5, "[Forma de pago]"), {}},
      // A transfer needs its IBAN; its validity is then not checked.
      {"transfer without IBAN", [&](Registros& r) { blanco(r[6], 2, 34); },
       "Error en el registro 7: no se ha informado el campo obligatorio [IBAN] cuando la forma de pago es "
       "'Transferencia'\n",
       {}},
      // Any other payment form: a blank IBAN is not a valid one. The
      // payments are not shown yet: no red cell, but the notice.
      {"other form without IBAN", [&](Registros& r) { blanco(r[10], 2, 34); },
       "Error en el registro 11: la cuenta IBAN [" + std::string(34, ' ') + "] no es válida\n", {}, true},
      {"payment IBAN", [](Registros& r) { PonCampo(r[6], 2, "ES0000000000000000000000"); },
       "Error en el registro 7: la cuenta IBAN [ES0000000000000000000000          ] no es válida\n", {}, true},
      {"transfer without BIC", [&](Registros& r) { blanco(r[4], 36, 11); },
       "Error en el registro 5: no se ha informado el campo obligatorio [BIC] cuando la forma de pago es "
       "'Transferencia'\n",
       {}},
      {"mandatory payment fields",
       [&](Registros& r) {
         blanco(r[5], 1, 20);
         // Sixteen blanks clear two dates of eight characters at once, issue and due, which is why
         // two date lines are expected.
         blanco(r[5], 37, 16);
       },
       falta(6, "[Nº Factura]") +
       falta(6, "[Fecha emisión]") +
       falta(6, "[Fecha vencimiento]"),
       {}},
      // A sign other than "+", blank or "-" leaves the amount out.
      {"sign", [](Registros& r) { PonCampo(r[7], 21, "*"); },
       "Error en el registro 13: la suma de importes real (1484.56) no coincide con la que se recoge en el Registro de "
       "totales (1.450,00).\n",
       {{T, {{0, 1}}}}},
      // Orders are suppliers, not payments.
      {"orders declared", [](Registros& r) { PonCampo(r[12], 1, "000000000003"); },
       "Error en el registro 13: el numero total de órdenes real (2) no coincide con el que se recoge en el Registro "
       "de totales (3).\n",
       {{T, {{0, 0}}}}},

  };
  CompruebaCampos(LogicoUnicoCorrecto().Escribe(), casos);
}

TEST_F(Unico, StructuralErrorsEndTheReadWithTheirText) {
  const std::string e = "Error en el registro ";
  const Registros bien = LogicoUnicoCorrecto().Escribe();
  // The header is recognised by the text at offset 170 as well, since the first case leaves its
  // code alone. The other cases change a record's first character, its code, and the error falls
  // on that same record. The order they pin down is two records per supplier, then one or more
  // pairs of payment records, then the totals.
  const CasoEstructura casos[] = {
      {"no header", Con(bien, [](Registros& r) { PonCampo(r[0], 170, "XX"); }), e + "1: se esperaba el primer registro de cabecera\n"},
      {"no supplier", Con(bien, [](Registros& r) { r[2][0] = '4'; }),
       e + "3: se esperaba el primer registro de detalle de proveedor\n"},
      {"supplier without its second record", Con(bien, [](Registros& r) { r[3][0] = '5'; }),
       e + "4: se esperaba el segundo registro de detalle de proveedor\n"},
      {"supplier without payments", Con(bien, [](Registros& r) { r[4][0] = '6'; }),
       e + "5: se esperaba el primer registro de detalle de pago\n"},
      {"payment without its second record", Con(bien, [](Registros& r) { r[5][0] = '5'; }),
       e + "6: se esperaba el segundo registro de detalle de pago\n"},
      {"second record twice", Con(bien, [](Registros& r) { r[6][0] = '6'; }),
       e + "7: se esperaba el primer registro de detalle de pago\n"},
      {"no totals", Con(bien, [](Registros& r) { r[12][0] = '2'; }), e + "13: se esperaba el registro de totales\n"},
  };
  CompruebaEstructura(casos);
}

TEST_F(Unico, SelectingASupplierShowsItsPayments) {
  LogicoUnico l = LogicoUnicoCorrecto();
  l.proveedores[1].pagos[0].iban = "ES0000000000000000000000";
  Escribe(l.Escribe());
  const auto lector = Lee();
  // Taken once and used after each selection, so MuestraDetallePago has to refill this same list
  // and not put another in its place.
  auto& pagos = lector->Modelo().ListaId(G);

  // Suppliers count from 0: this is the second one, with a single payment. Its third date is blank
  // and keeps the slashes.
  lector->MuestraDetallePago(1);
  EXPECT_EQ(pagos.Volcado(), "C | ES0000000000000000000000 |  |  | ES |  | 01 |  | FRA-0077 | 250,00 | 01/03/2024 | "
                             "01/06/2024 |   /  /     | PAGO-0001\n");
  // Row 0, column 1: the wrong IBAN. The mark appears now that the payment has a row to carry it.
  EXPECT_EQ(pagos.Marcas(), (std::vector<qz::lectores::Marca>{{0, 1}}));
  EXPECT_TRUE(lector->Modelo().aviso);

  // Another supplier replaces the rows and their red cells.
  lector->MuestraDetallePago(0);
  ASSERT_EQ(pagos.Filas(), 2);
  EXPECT_EQ(pagos.Celda(0, 9), "1.234,56");
  // Unlike in the Santander list, a negative amount is shown with its minus.
  EXPECT_EQ(pagos.Celda(1, 9), "-34,56");
  EXPECT_TRUE(pagos.Marcas().empty());
  // No such supplier: an empty list.
  lector->MuestraDetallePago(2);
  EXPECT_EQ(pagos.Filas(), 0);
}

TEST_F(Unico, ASelectedPaymentsIbanIsRedUnlessItIsAValidOne) {
  // Blank ones too: a transfer's, which the reading reports as missing, and
  // another form's.
  const struct {
    const char* nombre;
    // Index into the records from 0, not the number a message would give: 6 is the first record of
    // the first supplier's second payment, and 10 that of the second supplier's only one.
    int registro;
    std::string iban;
    int proveedor;
    // The row is the payment's place within the selected supplier, so record 6 gives row 1 and
    // record 10 row 0.
    std::vector<qz::lectores::Marca> marcas;
  } casos[] = {
      {"a valid IBAN", 6, "ES9121000418450200051332", 0, {}},
      {"a wrong IBAN", 6, "ES0000000000000000000000", 0, {{1, 1}}},
      {"a transfer's blank IBAN", 6, "", 0, {{1, 1}}},
      {"another form's blank IBAN", 10, "", 1, {{0, 1}}},
  };
  for (const auto& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    Registros r = LogicoUnicoCorrecto().Escribe();
    // The padding to 34 matters: PonCampo replaces only as many characters as it gets, so an empty
    // text would leave the old IBAN in place and the blank cases would test nothing.
    PonCampo(r[static_cast<std::size_t>(caso.registro)], 2, Izq(caso.iban, 34));
    Escribe(r);
    const auto lector = Lee();
    // Without this selection the list has no rows, and no case could show a red cell.
    lector->MuestraDetallePago(caso.proveedor);
    EXPECT_EQ(lector->Modelo().ListaId(G).Marcas(), caso.marcas);
    // The notice must go with the red cell: on for the three bad IBANs, off for the valid one.
    EXPECT_EQ(lector->Modelo().aviso, !caso.marcas.empty());
  }
}

TEST_F(Unico, AmountsOfAnyLengthAreGrouped) {
  LogicoUnico l = LogicoUnicoCorrecto();
  // Amounts are in cents, so this is 123.456,78. The reader shows what the totals record declares,
  // although the payments still add up to 1.450,00.
  l.total = 12345678;
  l.ordenes = 0;
  // A declared count of twelve zeros shows as an empty text, in the list
  // and in the report; the amount keeps its "0,00" form.
  Escribe(l.Escribe());
  const auto lector = Lee();
  EXPECT_EQ(lector->Modelo().ListaId(T).Volcado(), " | 123.456,78\n");
  // The sixteen blanks cover the place of the empty count, so the amount keeps its column. No line
  // break is asked for after it, which leaves the rest of the line open.
  EXPECT_NE(lector->Seccion(0).find("\n" + std::string(16, ' ') + "123.456,78"), std::string::npos)
      << lector->Seccion(0);
  l.total = 0;
  Escribe(l.Escribe());
  // The file was written again, so a new read is needed: lector still holds the earlier values.
  EXPECT_EQ(Lee()->Modelo().ListaId(T).Volcado(), " | 0,00\n");
}

}  // namespace
