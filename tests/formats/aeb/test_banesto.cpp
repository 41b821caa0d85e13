// The Banesto confirming reader on hand-built files: its report, each check
// with its line and red cell, the structural errors, and the supplier groups
// that repeat.
#include <gtest/gtest.h>

#include "formats/aeb/RegistrosVisorBanesto.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorBanesto;

namespace {

// Runs the reader over files made from a good 19-record logical file, changed in one place or
// several, and compares the error text, the lists and the report with what is expected. The field
// cases go through CompruebaCampos, which writes and reads a new file for each; the structural
// ones go through CompruebaEstructura, where the read has to stop. Records are numbered from 1 in
// the changes and messages, while list rows and columns start at 0. The supplier group test writes
// its own records instead of using the good file.
class Banesto : public PruebaConfirming<Lector> {
 protected:
  Banesto() : PruebaConfirming("banesto.txt") {}
};

// Records 1 to n of a list.
Registros Primeros(const Registros& r, std::size_t n) { return Registros(r.begin(), r.begin() + static_cast<std::ptrdiff_t>(n)); }

TEST_F(Banesto, ReportOfAGoodAndAWrongLogicalFile) {
  // The second has no second header, a blank IBAN, an invoice of no sign
  // and one record less than it states.
  Registros segundo = BanestoCorrecto("B000000001");
  // Done before the other changes, which therefore use the shifted numbers: record 9 here is
  // record 10 of the good file, and record 7 is its record 8.
  segundo.erase(segundo.begin() + 1);
  Pon(9, 45, std::string(34, ' '))(segundo);
  Pon(7, 49, "X")(segundo);
  Escribe(Concatena({BanestoCorrecto(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/banesto.txt");
  // Numbers restart with each logical file: these are records 7, 9 and 18 of the second one, not
  // positions in the whole file. Its first invoice, 1234.56, has no valid sign and drops out,
  // which leaves -100.00 + 500.00 = 400.00 against the stated 1634.56.
  EXPECT_EQ(Error(),
            "Error en el registro 7: el valor del campo [Signo] (X) inesperado.\n"
            "Error en el registro 9: la cuenta IBAN (                                  ) no es válida.\n"
            "Error en el registro 18: la suma de importes real (400.00) no coincide con la que se recoge en el "
            "Registro de totales (1634.56).\n"
            "Error en el registro 18: el numero total de registros real (18) no coincide con el que se recoge en el "
            "Registro de totales (19).\n");

  // The lists of the second one: no second header, so no flags.
  const auto& m = lector.Modelo();
  // After LeeTodos the model holds the last logical file read.
  const auto& cabecera = m.ListaId(Lector::kListaCabecera);
  for (int k = 6; k < 12; ++k) EXPECT_EQ(cabecera.Celda(0, k), "") << k;
  // With an unexpected sign the amount cell stays empty, in step with the invoice being left out
  // of the sum.
  EXPECT_EQ(m.ListaId(Lector::kListaFacturas).Celda(0, 3), "");
  // This list shows the figures the totals record states, even where the count found 400.00 and 18
  // records.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1.634,56 | 3 | 19\n");
}

TEST_F(Banesto, ListsOfTheGoodFile) {
  Escribe(BanestoCorrecto());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  const auto& cabecera = m.ListaId(Lector::kListaCabecera);
  EXPECT_EQ(cabecera.Celda(0, 0), "A123456789");
  EXPECT_EQ(cabecera.Celda(0, 6), "15/03/2024");
  // The flags as their texts.
  EXPECT_EQ(cabecera.Celda(0, 7) + "|" + cabecera.Celda(0, 8) + "|" + cabecera.Celda(0, 9) + "|" +
                cabecera.Celda(0, 10) + "|" + cabecera.Celda(0, 11),
            "Sí|No|No cobrar ni imprimir|A la oficina para pagador|Sí");
  const auto& proveedores = m.ListaId(Lector::kListaProveedores);
  ASSERT_EQ(proveedores.Filas(), 2);
  // Text cells keep the padding of their fixed-width field, so the trailing blanks are part of the
  // expected value.
  EXPECT_EQ(proveedores.Celda(0, 5), "28801   ");
  EXPECT_EQ(proveedores.Celda(0, 12), "PYME  ");
  // A group of its 010 record alone: the other columns empty.
  EXPECT_EQ(proveedores.Celda(1, 0), "PROV00000002");
  for (int k = 3; k < 13; ++k) EXPECT_EQ(proveedores.Celda(1, k), "") << k;
  const auto& facturas = m.ListaId(Lector::kListaFacturas);
  ASSERT_EQ(facturas.Filas(), 3);
  // The amount with its sign; the net amount only when there is one.
  EXPECT_EQ(facturas.Celda(0, 3) + "|" + facturas.Celda(1, 3) + "|" + facturas.Celda(2, 3), "1.234,56|-100,00|500,00");
  EXPECT_EQ(facturas.Celda(0, 7) + "|" + facturas.Celda(2, 7), "|495,00");
  // The account is taken out of the IBAN and grouped 4-4-2-10; an invoice without one leaves the
  // cell empty.
  EXPECT_EQ(facturas.Celda(0, 12), "2100 0418 45 0200051332");
  EXPECT_EQ(facturas.Celda(1, 12), "");
  // The sum is signed: 1234.56 - 100.00 + 500.00 = 1634.56.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1.634,56 | 3 | 19\n");
}

TEST_F(Banesto, EachCheckGivesItsLineAndRedCell) {
  const std::string campo = "Error en el registro 2: el valor del campo ";
  // A case without marks also demands that no cell is red and that the red-data notice is off, so
  // identifier mismatches must give their line and nothing more. For the sums, the first invoice
  // of 1234.56 is the one altered: with sign X it counts for nothing and 400.00 remains; with C it
  // is subtracted, and -1234.56 - 100.00 + 500.00 gives -834.56.
  const CasoCampo casos[] = {
      {"the flags of the second header", Y({Pon(2, 33, "0"), Pon(2, 34, " "), Pon(2, 35, "4"), Pon(2, 36, "0"), Pon(2, 37, "X")}),
       campo + "[Orden] (0) no está permitido.\n" + campo + "[Cruzado] ( ) no está permitido.\n" + campo +
           "[Timbre] (4) no está permitido.\n" + campo + "[Envío] (0) no está permitido.\n" + campo +
           "[Firmar] (X) no está permitido.\n",
       {{Lector::kListaCabecera, {{0, 7}, {0, 8}, {0, 9}, {0, 10}, {0, 11}}}}},
      {"ordering party of a supplier record", Pon(4, 3, "A999999999"),
       "Error en el registro 4: el valor del campo [Identificador del ordenante] (A999999999) no coincide con el "
       "informado en el [Registro de cabecera] (A123456789).\n"},
      {"supplier code of a supplier record", Pon(6, 13, "PROV00000009"),
       "Error en el registro 6: el valor del campo [Código de proveedor] (PROV00000009) no coincide con el informado "
       "en el [Registro 010] (PROV00000001).\n"},
      {"supplier code of an invoice record", Pon(11, 13, "PROV00000009"),
       "Error en el registro 11: el valor del campo [Identificador del proveedor] (PROV00000009) no coincide con el "
       "informado en el [Registro de cabecera] (PROV000000).\n"},
      // The invoices after the second group name that group's supplier.
      {"both identifiers of an invoice", Y({Pon(17, 3, "B000000000"), Pon(17, 13, "PROV00000001")}),
       "Error en el registro 17: el valor del campo [Identificador del ordenante] (B000000000) no coincide con el "
       "informado en el [Registro de cabecera] (A123456789).\n"
       "Error en el registro 17: el valor del campo [Identificador del proveedor] (PROV00000001) no coincide con el "
       "informado en el [Registro de cabecera] (PROV000000).\n"},
      {"client of the totals", Pon(19, 3, "A000000000"),
       "Error en el registro 19: el valor del campo [Identificador del cliente] (A000000000) no coincide con el "
       "informado en el [Registro de cabecera] (A123456789).\n"},
      {"an invoice of no sign counts for nothing", Pon(8, 49, "X"),
       "Error en el registro 8: el valor del campo [Signo] (X) inesperado.\n"
       "Error en el registro 19: la suma de importes real (400.00) no coincide con la que se recoge en el Registro de "
       "totales (1634.56).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"a charge is subtracted", Pon(8, 49, "C"),
       "Error en el registro 19: la suma de importes real (-834.56) no coincide con la que se recoge en el Registro de "
       "totales (1634.56).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"a blank IBAN", Pon(10, 45, std::string(34, ' ')),
       "Error en el registro 10: la cuenta IBAN (                                  ) no es válida.\n",
       {{Lector::kListaFacturas, {{0, 13}}}}},
      {"a total 0.01 off", Pon(19, 25, Importe(163455, 12)),
       "Error en el registro 19: la suma de importes real (1634.56) no coincide con la que se recoge en el Registro de "
       "totales (1634.55).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"invoice count", Pon(19, 37, Importe(4, 10)),
       "Error en el registro 19: el numero total de facturas real (3) no coincide con el que se recoge en el Registro "
       "de totales (4).\n",
       {{Lector::kListaTotales, {{0, 1}}}}},
      {"record count", Pon(19, 47, Importe(18, 10)),
       "Error en el registro 19: el numero total de registros real (19) no coincide con el que se recoge en el "
       "Registro de totales (18).\n",
       {{Lector::kListaTotales, {{0, 2}}}}},
  };
  // Each case starts from a copy of this base, so changes do not pile up from one case to the
  // next.
  CompruebaCampos(BanestoCorrecto(), casos);
}

TEST_F(Banesto, StructuralErrorsEndTheReadWithTheirText) {
  const Registros bien = BanestoCorrecto();
  Registros sinProveedor = bien;
  // Removes records 3 to 7, the whole first supplier group, so the first invoice moves up from
  // record 8 to record 3, where the error is expected.
  sinProveedor.erase(sinProveedor.begin() + 2, sinProveedor.begin() + 7);
  // Ends with records 3 and 4 again, 17 records in all. The reader passes over the repeated group
  // looking for what follows, reaches the end, and reports record 18, one past the last.
  Registros repetidoAlFinal = Primeros(bien, 15);
  repetidoAlFinal.push_back(bien[2]);
  repetidoAlFinal.push_back(bien[3]);
  const std::string totales = "se esperaba el registro de totales\n";
  // A missing record is reported at the place where it was due: with 9 taken out, the next record
  // moves into its place, and with only 8 records the error still names 9. Swapping the codes of
  // records 4 and 5 shows that the order of the group's optional records matters: an 011 after the
  // 012 no longer belongs to the group, so the reader wants totals there.
  const CasoEstructura casos[] = {
      {"second header first", Con(bien, Quita(1)), "Error en el registro 1: se esperaba el primer registro de cabecera\n"},
      {"an invoice before any supplier", sinProveedor,
       "Error en el registro 3: se esperaba un registro de proveedor \"010\"\n"},
      {"an invoice without its 021", Con(bien, Quita(9)), "Error en el registro 9: se esperaba el registro 021 de facturas\n"},
      {"the file ends inside an invoice", Primeros(bien, 8),
       "Error en el registro 9: se esperaba el registro 021 de facturas\n"},
      {"011 after 012", Con(bien, Y({Pon(4, 0, "012"), Pon(5, 0, "011")})), "Error en el registro 5: " + totales},
      {"no totals record", Con(bien, Quita(19)), "Error en el registro 19: " + totales},
      {"a repeated group runs to the end", repetidoAlFinal, "Error en el registro 18: " + totales},
  };
  CompruebaEstructura(casos);
}

TEST_F(Banesto, RepeatedAndConsecutiveSupplierGroups) {
  const std::string o = "A123456789", a = "PROV00000001", b = "PROV00000002";
  // Used again unchanged further down, because a repeat is the same supplier coming back after its
  // invoices.
  const std::string grupoB = RegistroBanesto("010", o, b, {{34, "TRANSPORTES RÁPIDOS SA"}});
  // The totals state 7500 cents, 10000 for A less 2500 for C, with 2 invoices and 10 records, so
  // the records passed over must still be counted. No second header is written, and the reader has
  // to accept that.
  Escribe({
      Registro(110, {{0, "001"}, {3, o}}),
      // Two groups in a row: both are shown, the later above the earlier.
      RegistroBanesto("010", o, a, {{34, "SUMINISTROS INDUSTRIALES SL"}}),
      grupoB,
      Banesto020(o, b, "OP0000000001", 'A', 10000),
      Banesto021(o, b, "PRIMERA"),
      // The same group again: passed over with what follows it up to its
      // invoices, unchecked (its 011 names another ordering party), and the
      // invoices stay with it.
      grupoB,
      RegistroBanesto("011", "Z999999999", b, {{25, "CALLE MAYOR 1"}}),
      Banesto020(o, b, "OP0000000002", 'C', 2500),
      Banesto021(o, b, "SEGUNDA"),
      Banesto099(o, 7500, 2, 10),
  });
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  const auto& proveedores = m.ListaId(Lector::kListaProveedores);
  // Two rows for three 010 records: the repeated group adds none.
  ASSERT_EQ(proveedores.Filas(), 2);
  EXPECT_EQ(proveedores.Celda(0, 0) + " " + proveedores.Celda(1, 0), b + " " + a);
  const auto& facturas = m.ListaId(Lector::kListaFacturas);
  ASSERT_EQ(facturas.Filas(), 2);
  // The second invoice comes after the repeated group and must still be listed under that
  // supplier.
  EXPECT_EQ(facturas.Celda(1, 0), b);
  // One head per run of a section.
  const std::string informe = lector->Seccion(0);
  // Advances one character past each match, so the search ends once no further occurrence is
  // found.
  auto cuenta = [&](const std::string& t) {
    int n = 0;
    for (std::size_t p = informe.find(t); p != std::string::npos; p = informe.find(t, p + 1)) ++n;
    return n;
  };
  EXPECT_EQ(cuenta("\n--- PROVEEDORES "), 1);
  // The repeated group prints nothing between the two invoices, so they stay in one run under one
  // heading.
  EXPECT_EQ(cuenta("\n--- FACTURAS "), 1);
  EXPECT_EQ(cuenta("\n* Ordenante"), 2);
  EXPECT_EQ(cuenta("\n* Orden Pago"), 2);

  // A repeated group right before the totals: the totals record still
  // closes the logical file.
  Escribe({Registro(110, {{0, "001"}, {3, o}}), grupoB, Banesto020(o, b, "OP0000000001", 'A', 10000),
           Banesto021(o, b, "PRIMERA"), grupoB, Banesto099(o, 10000, 1, 6)});
  const auto otro = Lee();
  EXPECT_EQ(otro->Modelo().errores, "");
  EXPECT_EQ(otro->Modelo().ListaId(Lector::kListaTotales).Volcado(), "100,00 | 1 | 6\n");
}

}  // namespace
