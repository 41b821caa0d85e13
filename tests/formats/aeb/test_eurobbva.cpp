// The EUROCONFIRMING BBVA reader on hand-built files: the report (banners
// first, then the bodies), each field check with its exact line and red
// cell, the structural errors and their texts, one tab page per ordering
// party of each logical file, and the payments filled on demand.
#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <stop_token>

#include "formats/aeb/RegistrosVisorEuroBbva.h"
#include "tests/formats/aeb/eurobbva_prueba.h"
#include "tests/formats/common/informes_prueba.h"

using namespace qz::prueba;
using qz::lectores::Lista;
using qz::lectores::Marca;
using Lector = CRegistrosVisorEuroBbva;

namespace {

std::string Repite(const std::string& texto, int veces) {
  std::string r;
  for (int n = 0; n < veces; ++n) r += texto;
  return r;
}

class EuroBbva : public PruebaLector {
 protected:
  EuroBbva() : PruebaLector("euroconfirming.txt") {}
};

// A logical file of two ordering parties: the first with an address but no
// town record and a beneficiary with only its bank's town; the second with
// two beneficiaries of three payments each. Wrong: the first party's IBAN,
// a beneficiary's IBAN and the second block's negative sum.
LogicoEuro LogicoDosOrdenantes() {
  // Block and file totals that are not set here are written to agree with the payments: of the
  // totals, the expected errors name just the second block's negative sum.
  LogicoEuro l;
  l.nif = "B99999999";
  l.nombre = "PRESENTADORA DE LEVANTE SL";
  l.referencia = "FICH000002";
  OrdenanteEuro o1;
  o1.nif = "B11111111";
  o1.sufijo = "002";
  // Check digits 00 in place of 91 make this IBAN invalid. It stands in record 2, the first of the
  // ordering party's block.
  o1.iban = "ES0021000418450200051332";
  o1.nombre = "LEVANTE COMERCIAL SL";
  o1.domicilio = "AVENIDA DEL PUERTO 12";
  BeneficiarioEuro solo;
  solo.nif = "12345678Z";
  solo.nombre = "JOSÉ GARCÍA";
  solo.plazaBanco = PlazaEuro{"03001", "ALICANTE", "ALICANTE", "ESPAÑA", "ES"};
  PagoEuro conDescripcion = PagoEuroDe("ORDEN0000000000011", "+", 250000);
  conDescripcion.conDescripcion = true;
  conDescripcion.descripcion1 = "SERVICIOS";
  conDescripcion.descripcion2 = "DE TRANSPORTE";
  solo.pagos = {conDescripcion};
  o1.beneficiarios = {solo};
  OrdenanteEuro o2;
  o2.nif = "B22222222";
  o2.sufijo = "003";
  o2.nombre = "LEVANTE INDUSTRIAL SA";
  o2.plaza = PlazaEuro{"46002", "VALENCIA", "VALENCIA", "ESPAÑA", "ES"};
  // Beneficiary b and payment p are coded into the values, so an expected row can be worked out: b
  // = 1, p = 2 gives ORDEN0000000000212, FRA-1-2 and 100000 * 2 + 2 = 200002 cents, shown as -
  // 2.000,02. Payment 2 is the negative one and payment 1 the one with the importer's data.
  for (int b = 0; b < 2; ++b) {
    BeneficiarioEuro ben;
    ben.nif = b == 0 ? "B33333333" : "B44444444";
    ben.sufijo = b == 0 ? "001" : "002";
    ben.nombre = b == 0 ? "SUMINISTROS MARÍTIMOS SL" : "CONSTRUCCIONES DEL TURIA SA";
    if (b == 1) {
      // The same as the valid ES7921000813610123456789 but for its last digit, so the check digits
      // no longer fit. It marks row 1, column 19 of the second page.
      ben.iban = "ES7921000813610123456780";
      ben.conContacto = true;
    }
    for (int p = 0; p < 3; ++p) {
      PagoEuro pago = PagoEuroDe("ORDEN00000000002" + std::to_string(b) + std::to_string(p), p == 2 ? "-" : "+",
                                 100000 * (b + 1) + p);
      pago.factura = "FRA-" + std::to_string(b) + "-" + std::to_string(p);
      pago.conImportador = p == 1;
      ben.pagos.push_back(pago);
    }
    o2.beneficiarios.push_back(ben);
  }
  // One cent declared against 100002 + 200002 = 300004 cents in the two negative payments, hence
  // 3000.04 against 0.01 in the message.
  o2.negativos = 1;
  l.ordenantes = {o1, o2};
  return l;
}

TEST_F(EuroBbva, ReportGivesTheBannersFirstAndThenEveryBody) {
  Escribe(Concatena({LogicoEuroCorrecto().Escribe(), LogicoDosOrdenantes().Escribe()}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  const std::string informe = lector.Informe();
  CompruebaInforme(informe, "aeb/informes/eurobbva.txt");
  // Records are numbered from the start of the second logical file, not of the data file, whose
  // first 28 records belong to the other one. The IBAN is shown with the blanks of its
  // 34-character field.
  const std::string errores =
      "Error en el registro 2: la cuenta IBAN (" + Izq("ES0021000418450200051332", 34) + ") no es válida.\n" +
      "Error en el registro 30: la cuenta IBAN (" + Izq("ES7921000813610123456780", 34) + ") no es válida.\n" +
      "Error en el registro 38: la suma de importes negativos real del bloque del ordenante (3000.04) no coincide con "
      "la que se se recoge en el [Registro de total del ordenante] (0.01).\n";
  EXPECT_EQ(Error(), errores);
  // Both banners, the second with its errors, before the first body.
  const std::string cabeceras = qz::lectores::Estandarte(1) + qz::lectores::Estandarte(2) +
                                "¡El fichero tiene errores!\n" + errores + "\n--- PRESENTADOR ";
  // rfind with position 0 can match at the start alone, so 0u means that the report begins with
  // this text.
  EXPECT_EQ(informe.rfind(cabeceras, 0), 0u);
  // Only the first logical file, as a dialog that has shown one exports.
  EXPECT_EQ(lector.Informe(1).rfind(qz::lectores::Estandarte(1) + "\n--- PRESENTADOR ", 0), 0u);
  // LEVANTE stands in names of the second logical file, so its absence shows that nothing of that
  // file's body got in.
  EXPECT_EQ(lector.Informe(1).find("LEVANTE"), std::string::npos);
  // Read again, as the dialog pages back to it: the same report.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  // Reading logical file 0 again has to replace its part and leave the second's alone; lines or
  // pages added twice would change the text.
  EXPECT_EQ(lector.Informe(), informe);
}

TEST_F(EuroBbva, EachFieldCheckGivesItsLineAndRedCell) {
  // The figures come from the correct logical file. Its block runs from record 2 to 27, which is
  // 26 records, and the file's total is record 28. The positive sum is 1234.56 + 500.00 +
  // 999999.99 = 1001734.55 and the negative one 1234.56. The 500.00 has a blank sign, which counts
  // as positive, while "*" goes into neither sum.
  struct Caso {
    const char* nombre;
    std::function<void(LogicoEuro&)> cambia;
    std::string linea;  // empty: no error
    // For a case with no marks the choice of list has no effect: the four lists are then expected
    // without red and the notice is expected false.
    int lista;          // of page 0, or of the main dialog
    std::vector<Marca> marcas;
  } casos[] = {
      {"ordering party IBAN", [](LogicoEuro& l) { l.ordenantes[0].iban = "ES9121000418450200051333"; },
       "Error en el registro 2: la cuenta IBAN (" + Izq("ES9121000418450200051333", 34) + ") no es válida.\n",
       Lector::kListaOrdenante, {{0, 2}}},
      {"beneficiary IBAN", [](LogicoEuro& l) { l.ordenantes[0].beneficiarios[0].iban = "ES79 2100"; },
       "Error en el registro 12: la cuenta IBAN (" + Izq("ES79 2100", 34) + ") no es válida.\n",
       Lector::kListaBeneficiarios, {{0, 19}}},
      {"blank beneficiary IBAN", [](LogicoEuro& l) { l.ordenantes[0].beneficiarios[0].iban = ""; }, "",
       Lector::kListaBeneficiarios, {}},
      {"sign of neither sum", [](LogicoEuro& l) { l.ordenantes[0].beneficiarios[1].pagos[1].signo = "*"; }, "",
       Lector::kListaOrdenante, {}},
      {"block records", [](LogicoEuro& l) { l.ordenantes[0].registros = 25; },
       "Error en el registro 27: el número de registros real del bloque del ordenante (26) no coincide con el que se "
       "recoge en el [Registro de total del ordenante] (25).\n",
       Lector::kListaOrdenante, {{0, 13}}},
      {"block positive sum", [](LogicoEuro& l) { l.ordenantes[0].positivos = 100173456; },
       "Error en el registro 27: la suma de importes positivos real del bloque del ordenante (1001734.55) no coincide "
       "con la que se se recoge en el [Registro de total del ordenante] (1001734.56).\n",
       Lector::kListaOrdenante, {{0, 14}}},
      {"block negative sum", [](LogicoEuro& l) { l.ordenantes[0].negativos = 123457; },
       "Error en el registro 27: la suma de importes negativos real del bloque del ordenante (1234.56) no coincide con "
       "la que se se recoge en el [Registro de total del ordenante] (1234.57).\n",
       Lector::kListaOrdenante, {{0, 15}}},
      {"file records", [](LogicoEuro& l) { l.registros = 29; },
       "Error en el registro 28: el número real de registros del fichero (28) no coincide con la que se se recoge en el "
       "[Registro de total del fichero] (29).\n",
       Lector::kListaTotales, {{0, 0}}},
      {"file positive sum", [](LogicoEuro& l) { l.positivos = 1; },
       "Error en el registro 28: la suma de importes positivos real del fichero (1001734.55) no coincide con la que se "
       "se recoge en el [Registro de total del fichero] (0.01).\n",
       Lector::kListaTotales, {{0, 1}}},
      // The declared sum as the list shows it.
      {"file negative sum", [](LogicoEuro& l) { l.negativos = 123457; },
       "Error en el registro 28: la suma de importes negativos real del fichero (1234.56) no coincide con la que se se "
       "recoge en el [Registro de total del fichero] (1.234,57).\n",
       Lector::kListaTotales, {{0, 2}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    LogicoEuro l = LogicoEuroCorrecto();
    c.cambia(l);
    Escribe(l.Escribe());
    Lector lector;
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    // Empties the collected text before the read, so that Error() can be compared with the one
    // expected line.
    BorraError();
    ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, c.linea);
    EXPECT_EQ(Error(), c.linea);
    // The notice is for the main dialog's lists; a page shows its own red.
    EXPECT_EQ(m.aviso, c.lista == Lector::kListaTotales && !c.marcas.empty());
    ASSERT_EQ(m.paginas.size(), 1u);
    const auto& pagina = m.paginas[0];
    // Main lists and page lists are matched by Id in one loop, which needs their ids to differ. A
    // red cell in a list other than c.lista fails the case.
    for (const auto* lista : {&m.ListaId(Lector::kListaPresentador), &m.ListaId(Lector::kListaTotales),
                              &pagina.ListaId(Lector::kListaOrdenante), &pagina.ListaId(Lector::kListaBeneficiarios)})
      EXPECT_EQ(lista->Marcas(), lista->Id() == c.lista ? c.marcas : std::vector<Marca>{}) << lista->Id();
    // The report's warning follows the error text, unlike m.aviso: a wrong IBAN on a page gives
    // the warning here while the notice stays false.
    EXPECT_EQ(lector.Seccion(0).find("¡El fichero tiene errores!") != std::string::npos, !c.linea.empty());
  }
}

TEST_F(EuroBbva, StructuralErrorsEndTheReadWithTheirText) {
  const std::vector<std::string> bien = LogicoEuroCorrecto().Escribe();  // 28 records
  // Removes records desde to hasta, counted from 1 as in the messages and both included; erase
  // wants the half-open range from index desde - 1 to index hasta. sin(15, 20) takes out six
  // records, so the former record 21 becomes the fifteenth, the number that the error names.
  auto sin = [&](std::size_t desde, std::size_t hasta) {
    std::vector<std::string> r = bien;
    r.erase(r.begin() + static_cast<std::ptrdiff_t>(desde - 1), r.begin() + static_cast<std::ptrdiff_t>(hasta));
    return r;
  };
  const std::string esperaba = "se esperaba el ";
  struct Caso {
    const char* nombre;
    std::vector<std::string> registros;
    std::string texto;
  } casos[] = {
      {"no presenter", sin(1, 1), "Error en el registro 1: se esperaba el registro de cabecera de Presentador\n"},
      {"no ordering party", {bien[0], bien[27]},
       "Error en el registro 2: el fichero debe tener al menos un bloque de Ordenante\n"},
      {"020/030 for 020/020", sin(3, 3),
       "Error en el registro 3: se esperaba el segundo registro de cabecera de Ordenante\n"},
      {"no beneficiary", sin(6, 6),
       "Error en el registro 6: se esperaba el primer registro de cabecera de Beneficiario\n"},
      {"no 030/020", sin(7, 7), "Error en el registro 7: se esperaba el segundo registro de cabecera de Beneficiario\n"},
      {"no 030/021", sin(8, 8), "Error en el registro 8: se esperaba el tercer registro de cabecera de Beneficiario\n"},
      {"no payment", sin(15, 20), "Error en el registro 15: se esperaba el primer registro de detalle del Pago\n"},
      {"040/010 alone", sin(16, 16), "Error en el registro 16: se esperaba el primer registro de detalle del Pago\n"},
      {"no block totals", sin(27, 27), "Error en el registro 27: se esperaba el registro de totales de Ordenante\n"},
      {"no file totals", sin(28, 28), "Error en el registro 28: se esperaba el registro de totales de Ordenante\n"},
      {"second logical file", Concatena({bien, sin(3, 3)}),
       "Error en el registro 3 (fichero lógico 2): se esperaba el segundo registro de cabecera de Ordenante\n"},
  };
  for (const Caso& c : casos) EXPECT_EQ(ErrorEstructural<Lector>(c.registros), c.texto) << c.nombre;
}

TEST_F(EuroBbva, ListsOfACorrectLogicalFile) {
  Escribe(LogicoEuroCorrecto().Escribe());
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_EQ(m.ListaId(Lector::kListaPresentador).Volcado(),
            "A12345678 | 000 | 15/03/2024 | 0182 | EMPRESA PRESENTADORA SA | FICH000001\n");
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "28 | 1.001.734,55 | 1.234,56\n");
  // Leaves the test if there is no page, since paginas[0] is indexed from here on.
  ASSERT_EQ(m.paginas.size(), 1u);
  EXPECT_EQ(m.paginas[0].titulo, "A12345678-001");
  EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaOrdenante).Volcado(),
            "15/03/2024 | 18/03/2024 | ES9121000418450200051332 | REF00001 | REM0000001 | EMPRESA ORDENANTE SA | "
            "PASEO DE LA CASTELLANA 100 | 28001 | MADRID | MADRID | ESPAÑA | ES |  | 26 | 1.001.734,55 | 1.234,56\n");
  const Lista& b = m.paginas[0].ListaId(Lector::kListaBeneficiarios);
  // The list has 28 columns. The second beneficiary fills ten of them, so 18 separators end its
  // row, one before each empty cell.
  EXPECT_EQ(b.Volcado(),
            "B87654321 | 000 | PROVEEDORES DEL NORTE SL | 1 | CALLE MAYOR 1 | 28001 | MADRID | MADRID | ESPAÑA | ES | "
            "APARTADO DE CORREOS 55 | 08001 | BARCELONA | BARCELONA | ESPAÑA | ES | 911234567 | 911234568 | "
            "pagos@proveedores.example | ES7921000813610123456789 | BBVAESMMXXX | BANCO DE PRUEBAS | PLAZA DEL BANCO 1 | "
            "46001 | VALENCIA | VALENCIA | ESPAÑA | ES\n"
            // No optional record: those columns are empty.
            "X1234567L |  | MARÍA NÚÑEZ | 2 | CALLE MAYOR 1 | 28001 | MADRID | MADRID | ESPAÑA | ES" + Repite(" | ", 18) +
                "\n");
  // The read makes the page but leaves its payments empty. MuestraPagosBeneficiario gives them for
  // one beneficiary, chosen by page and row, both from 0.
  EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaPagos).Filas(), 0);

  EXPECT_EQ(lector.MuestraPagosBeneficiario(0, 0).Volcado(),
            "ORDEN0000000000001 | FRA-2024-0001 | 01/03/2024 | 30/04/2024 | + 1.234,56 | EUR | 12345678 | B11111111 | "
            "PORTUGAL | PT | PROV000001 | MATERIAL    DE OFICINA\n"
            "ORDEN0000000000002 | FRA-2024-0001 | 01/03/2024 | 30/04/2024 |   500,00 | EUR |  |  |  |  |  | \n");
  // The cell is the sign, a blank and the amount. With a blank sign the amount follows two blanks,
  // as in the 500,00 above.
  EXPECT_EQ(lector.MuestraPagosBeneficiario(0, 1).Celda(1, 4), "- 1.234,56");
  EXPECT_EQ(lector.MuestraPagosBeneficiario(0, 1).Celda(0, 4), "+ 999.999,99");
  // This beneficiary has no suffix; the dash of the title and the blanks around it stay.
  EXPECT_EQ(lector.MarcoPagos(0, 1), " Pagos de X1234567L -  ");
  // No such page or row: an empty list.
  EXPECT_EQ(lector.MuestraPagosBeneficiario(0, 2).Filas(), 0);
  EXPECT_EQ(lector.MuestraPagosBeneficiario(3, 0).Filas(), 0);
  EXPECT_EQ(lector.CuentaOrdenantes(ruta, 0), 1);
}

TEST_F(EuroBbva, ALaterLogicalFileWithMoreOrderingPartiesHasAllItsPages) {
  Escribe(Concatena({LogicoEuroCorrecto().Escribe(), LogicoDosOrdenantes().Escribe()}));
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 2);
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  ASSERT_EQ(lector.Modelo().paginas.size(), 1u);
  // The pages belong to the logical file last read. Going from one page to two on the same reader
  // shows that their number is not kept from the first read.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  const auto& m = lector.Modelo();
  ASSERT_EQ(m.paginas.size(), 2u);
  // The count takes the path and the logical file's number, from 0, and has to agree with the
  // pages the read made.
  EXPECT_EQ(lector.CuentaOrdenantes(ruta, 1), 2);
  EXPECT_EQ(m.paginas[0].titulo, "B11111111-002");
  EXPECT_EQ(m.paginas[1].titulo, "B22222222-003");
  EXPECT_EQ(m.ListaId(Lector::kListaPresentador).Celda(0, 0), "B99999999");
  // An address without its town record: the town's columns are empty.
  const Lista& o1 = m.paginas[0].ListaId(Lector::kListaOrdenante);
  EXPECT_EQ(o1.Celda(0, 6), "AVENIDA DEL PUERTO 12");
  // Columns 7 to 12 hold the town's data. The loop stops there because 13 to 15 are the block's
  // totals, which are filled.
  for (int col = 7; col <= 12; ++col) EXPECT_EQ(o1.Celda(0, col), "") << col;
  // The three faults set in LogicoDosOrdenantes, spread over two pages: column 2 is the first
  // party's IBAN, 15 the second party's negative sum and 19 a beneficiary's IBAN.
  EXPECT_EQ(o1.Marcas(), (std::vector<Marca>{{0, 2}}));
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaOrdenante).Marcas(), (std::vector<Marca>{{0, 15}}));
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaBeneficiarios).Marcas(), (std::vector<Marca>{{1, 19}}));

  // The second beneficiary of the second page: its three payments.
  const Lista pagos = lector.MuestraPagosBeneficiario(1, 1);
  EXPECT_EQ(pagos.Volcado(),
            "ORDEN0000000000210 | FRA-1-0 | 01/03/2024 | 30/04/2024 | + 2.000,00 | EUR |  |  |  |  |  | \n"
            "ORDEN0000000000211 | FRA-1-1 | 01/03/2024 | 30/04/2024 | + 2.000,01 | EUR | 12345678 | B11111111 | "
            "PORTUGAL | PT | PROV000001 | \n"
            "ORDEN0000000000212 | FRA-1-2 | 01/03/2024 | 30/04/2024 | - 2.000,02 | EUR |  |  |  |  |  | \n");
  EXPECT_EQ(lector.MarcoPagos(1, 1), " Pagos de B44444444 - 002 ");
}

TEST_F(EuroBbva, APaymentsFillAskedToStopMakesNoMoreRows) {
  Escribe(Concatena({LogicoEuroCorrecto().Escribe(), LogicoDosOrdenantes().Escribe()}));
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 2);
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  // Without a token the fill runs to its end and gives three rows, so the 0 further down comes
  // from the stop and not from a beneficiary without payments.
  const Lista pagos = lector.MuestraPagosBeneficiario(1, 0);
  EXPECT_EQ(pagos.Filas(), 3);
  EXPECT_EQ(pagos.Celda(2, 0), "ORDEN0000000000202");
  std::stop_source parada;
  // Requested before the call, so the token is already set when the fill starts and the result
  // does not depend on threads or timing.
  parada.request_stop();
  EXPECT_EQ(lector.MuestraPagosBeneficiario(1, 0, parada.get_token()).Filas(), 0);
}

}  // namespace
