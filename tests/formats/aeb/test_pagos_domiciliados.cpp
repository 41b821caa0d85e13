// The AEB 68 reader on hand-built files: the report of every logical file,
// each field check with its exact line and red cell, the structural errors
// and their texts, and the beneficiary detail.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "formats/aeb/RegistrosVisorPagosDomiciliados.h"
#include "tests/formats/aeb/aeb68_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;
using qz::lectores::Marca;
using Lector = CRegistrosVisorPagosDomiciliados;

namespace {

class PagosDomiciliados : public PruebaLector {
 protected:
  PagosDomiciliados() : PruebaLector("pagos.txt") {}
};

// Logical file 2 of the golden file: one wrong value of each kind.
LogicoAeb68 LogicoConErrores() {
  // Thirteen records: the header, five and one detail for the first beneficiary, five and no
  // detail for the second, and the total. The error lines expected below rest on these positions.
  LogicoAeb68 l;
  l.nif = "B98765432";
  l.fecha = "010424";
  l.iban = "ES0021000418450200051332";
  // The payment of 500,00 agrees with its details, so the indicator set next is the only thing
  // wrong in this group.
  BeneficiarioAeb68 a = BeneficiarioPagado("BEN000000003", "COMERCIAL LEVANTE SL", 50000);
  a.indicador = "2";
  l.beneficiarios.push_back(a);
  BeneficiarioAeb68 b;
  b.referencia = "BEN000000004";
  b.nombre = "SERVICIOS INTEGRALES DEL SUR";
  // A payment of 100,00 with no details: the real sum is 0.00 and the group fails its check.
  b.importe = 10000;
  l.beneficiarios.push_back(b);
  // The payments add up to 50000 + 10000 cents, 600,00, against the 700,00 declared here. The 99
  // records are likewise declared against 13 real ones.
  l.total = 70000;
  l.registros = 99;
  return l;
}

TEST_F(PagosDomiciliados, ReportOfEveryLogicalFileAndItsErrors) {
  LogicoAeb68 tercero;
  BeneficiarioAeb68 sinFecha = BeneficiarioPagado("BEN000000005", "ANA LÓPEZ", 999999999999);
  sinFecha.fechaPago = "";
  tercero.beneficiarios.push_back(sinFecha);
  Escribe(Concatena({LogicoAeb68Correcto().Escribe(), LogicoConErrores().Escribe(), tercero.Escribe()}));

  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/pagos_domiciliados.txt");
  // Records are numbered from 1 in each logical file, although fifteen stand before this one. The
  // sum of a group is checked on reaching the record after it, so the second beneficiary's line
  // names record 13, the total, and comes before the two checks of the total itself.
  const std::string errores =
      "Error en el registro 1: el valor de la cuenta IBAN (ES0021000418450200051332) no es válido.\n"
      "Error en el registro 6: valor del Indicativo de presentación (2) no reconocido.\n"
      "Error en el registro 13: la suma total real de pagos del beneficiario (0.00) no coincide con la que se recoge "
      "en el [Registro quinto de cabecera] (100.00).\n"
      "Error en el registro 13: la suma total pagos del fichero (600.00) no coincide con la que se recoge en el "
      "[Registro de totales] (700.00).\n"
      "Error en el registro 13: el número total real de registros del fichero (13) no coincide con el que se recoge "
      "en el [Registro de totales] (99).\n";
  // Not interactive: the lines of the wrong logical file go to ".error".
  EXPECT_EQ(Error(), errores);

  // Logical file 2 again, as a dialog pages to it: its lists and red cells.
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 1));
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, errores);
  EXPECT_TRUE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Volcado(), "B98765432 - 000 | 01/04/24 | ES0021000418450200051332\n");
  // A mark is a row and a column, both from 0: {0, 2} is the IBAN of the only header row.
  EXPECT_EQ(m.ListaId(Lector::kListaCabecera).Marcas(), (std::vector<Marca>{{0, 2}}));
  const auto& beneficiarios = m.ListaId(Lector::kListaBeneficiarios);
  ASSERT_EQ(beneficiarios.Filas(), 2);
  EXPECT_EQ(beneficiarios.Celda(0, 7), "2");
  EXPECT_EQ(beneficiarios.Celda(1, 6), "          100,00");
  EXPECT_EQ(beneficiarios.Marcas(), (std::vector<Marca>{{0, 7}, {1, 6}}));
  // The list shows the declared 700,00 and 99, not the real 600,00 and 13; the red cells point at
  // these declared values.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "2º de 3 | 700,00 | 99 | \n");
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Marcas(), (std::vector<Marca>{{0, 1}, {0, 2}}));
  // Reading it again replaces its section: the report holds each one once.
  std::string informe = lector.Informe();
  for (int n = 1; n <= 3; ++n) {
    const std::string estandarte = "************ Fichero " + std::to_string(n) + " ************";
    // The first and the last occurrence are the same only if the banner stands once. Both would
    // also be npos if it were missing, which the next check rules out.
    EXPECT_EQ(informe.find(estandarte), informe.rfind(estandarte)) << n;
    EXPECT_NE(informe.find(estandarte), std::string::npos) << n;
  }
  // The first two only, as a dialog that has shown two of them exports.
  EXPECT_EQ(lector.Informe(2), informe.substr(0, informe.find(qz::lectores::Estandarte(3))));
}

TEST_F(PagosDomiciliados, ListsOfACorrectLogicalFile) {
  Escribe(LogicoAeb68Correcto().Escribe());
  Lector lector;
  // Abre() returns how many logical files it finds. LeeFicheroLogico() then takes an index from 0,
  // while banners and the totals list count from 1.
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
  const auto& m = lector.Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaBeneficiarios).Volcado(),
            "BEN000000001 | " + Izq("PROVEEDORES DEL NORTE SL", 40) + " | " + Izq("MADRID", 30) + " | " +
                Izq("ESPAÑA", 20) + " | 00000001 | 15/03/2024 | " + Der("1.234", 13) + ",56 | P | ES | 123456\n" +
                "BEN000000002 | " + Izq("TALLERES GARCÍA Y HERMANOS SA", 40) + " | " + Izq("VALENCIA", 30) + " | " +
                Izq("ESPAÑA", 20) + " | 00000002 | 15/03/2024 | " + Der("250", 13) + ",00 | A | ES | 123456\n");
  // The sum is 1.234,56 + 250,00. The records are the header, seven for the first beneficiary with
  // its two details, six for the second with one, and the total: 15.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1º de 1 | 1.484,56 | 15 | \n");
  // The banner, then the body at once: no errors.
  EXPECT_EQ(lector.Seccion(0).rfind(qz::lectores::Estandarte(1) + "\n--- CABECERA DE ORDENATE ", 0), 0u);
  EXPECT_EQ(lector.Seccion(0).find("¡El fichero tiene errores!"), std::string::npos);
}

// In the correct file the first group takes records 2 to 8, the second 9 to 14, and the total is
// 15. A group's indicator is reported at its fifth record (13 for the second), its sum at the
// record after the group (9 for the first). With its detail gone the second group ends at 13, and
// its error moves from 15 to 14.
TEST_F(PagosDomiciliados, EachFieldCheckGivesItsLineAndRedCell) {
  struct Caso {
    const char* nombre;
    // Changes the logical file before it is written as records. The first beneficiary's details
    // are 1300,00 less 65,44, which give 1234.56; with 6543 cents in the second they give 1234.57,
    // and with the sign 'X' only the 1300.00 is left.
    std::function<void(LogicoAeb68&)> cambia;
    std::string linea;
    int lista;
    Marca marca;
  } casos[] = {
      {"IBAN", [](LogicoAeb68& l) { l.iban = "ES9121000418450200051333"; },
       "Error en el registro 1: el valor de la cuenta IBAN (ES9121000418450200051333) no es válido.\n",
       Lector::kListaCabecera, {0, 2}},
      {"indicator", [](LogicoAeb68& l) { l.beneficiarios[1].indicador = "X"; },
       "Error en el registro 13: valor del Indicativo de presentación (X) no reconocido.\n", Lector::kListaBeneficiarios,
       {1, 7}},
      {"detail sum", [](LogicoAeb68& l) { l.beneficiarios[0].detalles[1].centimos = 6543; },
       "Error en el registro 9: la suma total real de pagos del beneficiario (1234.57) no coincide con la que se recoge "
       "en el [Registro quinto de cabecera] (1234.56).\n",
       Lector::kListaBeneficiarios, {0, 6}},
      {"no details", [](LogicoAeb68& l) { l.beneficiarios[1].detalles.clear(); },
       "Error en el registro 14: la suma total real de pagos del beneficiario (0.00) no coincide con la que se recoge "
       "en el [Registro quinto de cabecera] (250.00).\n",
       Lector::kListaBeneficiarios, {1, 6}},
      // A sign that is neither H nor D changes nothing.
      {"sign", [](LogicoAeb68& l) { l.beneficiarios[0].detalles[1].signo = 'X'; },
       "Error en el registro 9: la suma total real de pagos del beneficiario (1300.00) no coincide con la que se recoge "
       "en el [Registro quinto de cabecera] (1234.56).\n",
       Lector::kListaBeneficiarios, {0, 6}},
      {"file sum", [](LogicoAeb68& l) { l.total = 148455; },
       "Error en el registro 15: la suma total pagos del fichero (1484.56) no coincide con la que se recoge en el "
       "[Registro de totales] (1484.55).\n",
       Lector::kListaTotales, {0, 1}},
      {"record count", [](LogicoAeb68& l) { l.registros = 16; },
       "Error en el registro 15: el número total real de registros del fichero (15) no coincide con el que se recoge "
       "en el [Registro de totales] (16).\n",
       Lector::kListaTotales, {0, 2}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    LogicoAeb68 l = LogicoAeb68Correcto();
    c.cambia(l);
    Escribe(l.Escribe());
    Lector lector;
    ASSERT_EQ(lector.Abre(ruta, false), 1);
    // Clears what an earlier case left, so that Error() below holds the lines of this read alone.
    BorraError();
    ASSERT_TRUE(lector.LeeFicheroLogico(ruta, 0));
    const auto& m = lector.Modelo();
    EXPECT_EQ(m.errores, c.linea);
    EXPECT_EQ(Error(), c.linea);
    EXPECT_TRUE(m.aviso);
    // All three lists are looked at, so a case also fails if a check paints a cell that is not its
    // own.
    for (int id : {Lector::kListaCabecera, Lector::kListaBeneficiarios, Lector::kListaTotales})
      EXPECT_EQ(m.ListaId(id).Marcas(), id == c.lista ? std::vector<Marca>{c.marca} : std::vector<Marca>{}) << id;
    // rfind() with position 0 can match only at the start, so this asks that the section begin
    // with the banner, the warning and the error line, in that order.
    EXPECT_EQ(lector.Seccion(0).rfind(qz::lectores::Estandarte(1) + "¡El fichero tiene errores!\n" + c.linea, 0), 0u);
  }
}

TEST_F(PagosDomiciliados, StructuralErrorsEndTheReadWithTheirText) {
  // Sin() drops the records from its first index up to, but not including, the second: 3, 4 takes
  // out "012" and 14, 15 the total. As in the field checks, index 3 is record 4 in the error text.
  const std::vector<std::string> bien = LogicoAeb68Correcto().Escribe();  // 15 records
  std::vector<std::string> cabecera06 = bien;
  cabecera06[0].replace(0, 2, "06");
  std::vector<std::string> total60 = bien;
  total60.back().replace(2, 2, "60");
  // This text brings its own line end and the cases add another, so the message closes with an
  // empty line. The text for a missing total has only the one added by its cases.
  const std::string noEsperado = "código de registro, de operación o nº de dato no esperados.\n";
  const std::string sinTotal = "no se ha encontrado el registro de total general del fichero.";
  struct Caso {
    const char* nombre;
    std::vector<std::string> registros;
    std::string texto;
  } casos[] = {
      {"header 06", cabecera06, "Error en el registro 1: " + noEsperado + "\n"},
      {"012 missing", Sin(bien, 3, 4), "Error en el registro 4: " + noEsperado + "\n"},
      {"stray record", Con(bien, 8, Registro(100, {{0, "0759"}})), "Error en el registro 9: " + noEsperado + "\n"},
      {"end inside a group", Sin(bien, 3, 15), "Error en el registro 4: " + noEsperado + "\n"},
      {"end after a group", Sin(bien, 14, 15), "Error en el registro 15: " + sinTotal + "\n"},
      {"total of another operation", total60, "Error en el registro 15: " + sinTotal + "\n"},
  };
  // A gap within a group gives the unexpected record text, also when the file ends there. Once a
  // group is complete, a file that ends, or a total of another operation, gives the missing total
  // text instead.
  for (const Caso& c : casos) EXPECT_EQ(ErrorEstructural<Lector>(c.registros), c.texto) << c.nombre;
}

TEST_F(PagosDomiciliados, ABlankPaymentDateIsLeftOut) {
  LogicoAeb68 l = LogicoAeb68Correcto();
  l.beneficiarios[0].fechaPago = "";
  Escribe(l.Escribe());
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaBeneficiarios).Celda(0, 5), "");
  // The leading line break ties the match to the start of a report line. The report gives the city
  // 15 characters where the list gives it 30, and has two blanks and no date after the amount.
  const std::string linea = "\nBEN000000001 " + Izq("PROVEEDORES DEL NORTE SL", 40) + " " + Izq("MADRID", 15) +
                            " 00000001 " + Der("1.234", 13) + ",56  0 ES 123456\n";
  EXPECT_NE(lector.Informe().find(linea), std::string::npos);
}

TEST_F(PagosDomiciliados, EveryFileFormReadsTheSame) {
  Escribe(Concatena({LogicoAeb68Correcto().Escribe(), LogicoConErrores().Escribe()}));
  Lector referencia;
  ASSERT_TRUE(referencia.LeeTodos(ruta));
  // The same records in each other form must give the same report as the default one. The second
  // logical file is a wrong one, so the error lines are compared as well.
  for (Forma forma : {Forma::TextoCortoLf, Forma::TextoFijo, Forma::Ebcdic}) {
    Escribe(Concatena({LogicoAeb68Correcto().Escribe(), LogicoConErrores().Escribe()}), forma);
    Lector lector;
    ASSERT_TRUE(lector.LeeTodos(ruta));
    EXPECT_EQ(lector.Informe(), referencia.Informe()) << static_cast<int>(forma);
    EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaBeneficiarios).Volcado(),
              referencia.Modelo().ListaId(Lector::kListaBeneficiarios).Volcado());
  }
}

TEST_F(PagosDomiciliados, BeneficiaryDetail) {
  LogicoAeb68 l = LogicoAeb68Correcto();
  // The first group loses its details and its amount together, so it still adds up. It is now
  // shorter than in the correct file, and finding the third group depends on stepping over it by
  // its real length.
  l.beneficiarios[0].detalles.clear();
  l.beneficiarios[0].importe = 0;
  BeneficiarioAeb68 tercero = BeneficiarioPagado("BEN000000003", "COMERCIAL LEVANTE SL", 10100);
  tercero.indicador = "7";
  tercero.detalles = {{10000, 'H', "FRA000000009", "02032024", "MATERIAL"}, {500, 'X', "FRA000000010", "03032024", "PORTES"}};
  l.beneficiarios.push_back(tercero);
  Escribe(Concatena({LogicoAeb68Correcto().Escribe(), l.Escribe()}));
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 2);

  // The third group of the second logical file, after one with no details.
  const qz::lectores::Vista v = lector.MuestraRegistrosBeneficiario(ruta, 1, 2);
  EXPECT_EQ(v.ListaId(Lector::kDetalleDatos).Volcado(),
            Izq("COMERCIAL LEVANTE SL", 40) + " | " + Izq("CALLE MAYOR 1", 45) + " | 28001 | " + Izq("MADRID", 40) +
                " | B87654321 | " + Izq("MADRID", 30) + " | " + Izq("ESPAÑA", 20) + "\n");
  EXPECT_EQ(v.ListaId(Lector::kDetallePago).Volcado(), "00000001 | 15/03/2024 | 101,00 | 7 | ES | 12\n");
  // The sign 'H' shows as "+" and an unknown one as "?". Such an amount is still listed, though
  // the sum leaves it out.
  EXPECT_EQ(v.ListaId(Lector::kDetalleReferencias).Volcado(),
            "00000001 | FRA000000009 | 02/03/2024 | +100,00 | " + Izq("MATERIAL", 28) + "\n" +
                "00000001 | FRA000000010 | 03/03/2024 | ?5,00 | " + Izq("PORTES", 28) + "\n");
  // The indicator, then the sum: the "X" counts for nothing, so 100,00
  // against 101,00.
  EXPECT_EQ(v.ListaId(Lector::kDetallePago).Marcas(), (std::vector<Marca>{{0, 3}, {0, 2}}));
  // The unknown sign is marked here, at the second detail's amount. The main lists do not mark it
  // as such: there it shows only through the sum it upsets.
  EXPECT_EQ(v.ListaId(Lector::kDetalleReferencias).Marcas(), (std::vector<Marca>{{1, 3}}));
  EXPECT_TRUE(v.aviso);

  // A group whose details do not add up to its payment: the amount in red.
  const qz::lectores::Vista primero = lector.MuestraRegistrosBeneficiario(ruta, 0, 0);
  // The details, 1300,00 less 65,44, make the 1.234,56 of the payment, so nothing is marked and
  // there is no warning.
  EXPECT_EQ(primero.ListaId(Lector::kDetallePago).Marcas(), (std::vector<Marca>{}));
  EXPECT_FALSE(primero.aviso);
  EXPECT_EQ(primero.ListaId(Lector::kDetalleReferencias).Filas(), 2);
  // A row past the last group fills nothing.
  EXPECT_EQ(lector.MuestraRegistrosBeneficiario(ruta, 0, 5).ListaId(Lector::kDetalleDatos).Filas(), 0);
}

TEST_F(PagosDomiciliados, AmountsOfTenWholeDigitsAreShownWhole) {
  LogicoAeb68 l;
  l.beneficiarios.push_back(BeneficiarioPagado("BEN000000001", "GRANDES OBRAS SA", 999999999999));
  // In cents this is one more than a signed 32-bit integer holds. Added to the payment above it
  // makes 1002147483647, thirteen digits.
  l.beneficiarios.push_back(BeneficiarioPagado("BEN000000002", "OBRAS MENORES SA", 2147483648));
  // The sum would not fit the total's 12 characters: declared 0.
  l.total = 0;
  Escribe(l.Escribe());
  Lector lector;
  ASSERT_EQ(lector.Abre(ruta, false), 1);
  lector.LeeFicheroLogico(ruta, 0);
  const auto& b = lector.Modelo().ListaId(Lector::kListaBeneficiarios);
  EXPECT_EQ(b.Celda(0, 6), "9.999.999.999,99");
  EXPECT_EQ(b.Celda(1, 6), "   21.474.836,48");
}

TEST_F(PagosDomiciliados, AFileThatCannotBeOpenedEndsTheProcess) {
  Escribe(LogicoAeb68Correcto().Escribe());
  for (bool interactivo : {false, true}) {
    SCOPED_TRACE(interactivo);
    Lector lector;
    std::unique_ptr<GuionMensajes> guion;
    if (interactivo) {
      guion = std::make_unique<GuionMensajes>();
      // An interactive reader shows the error as a message, so the expected text is set up before
      // the read. The other mode is checked through Error() after it.
      guion->Espera("No existe el fichero o el directorio: \n\n\"" + ruta + "\"");
    }
    // The file is still there, so opening succeeds. It is renamed only afterwards, because the
    // failure wanted is that of the later read, which goes back to the file by its path.
    ASSERT_EQ(lector.Abre(ruta, interactivo), 1);
    std::rename(ruta.c_str(), (ruta + ".otro").c_str());
    try {
      lector.LeeFicheroLogico(ruta, 0);
      ADD_FAILURE() << "read";
    } catch (const FinProceso& fin) {
      // The end of the process arrives here as an exception carrying the exit code, which lets the
      // test go on. If the read returned normally, ADD_FAILURE() would report it.
      EXPECT_EQ(fin.Codigo(), -1);
    }
    if (!interactivo) {
      EXPECT_EQ(Error(), "No existe el fichero o el directorio: \n\n\"" + ruta + "\"");
    }
    // Gives the file its name back, since the second pass of the loop has to open it again.
    std::rename((ruta + ".otro").c_str(), ruta.c_str());
  }
}

}  // namespace
