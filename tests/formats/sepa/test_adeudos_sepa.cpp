// The SEPA 19 readers (presentations, rejections, returns, reversals) on
// hand-built files: the report of every logical file and kind, each check
// with its exact line and red cell, the structural errors and their texts,
// the tab pages of every logical file, the debit lists (filled at once, on
// another thread, stopped) and the debit detail.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stop_token>
#include <thread>

#include "formats/sepa/RegistrosVisorAdeudosSepa.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/support/instalacion.h"

using namespace qz::prueba;
using qz::lectores::Lista;
using qz::lectores::Marca;
using Lector = CRegistrosVisorAdeudosSepa;

namespace {

class AdeudosSepa : public PruebaLector {
 protected:
  AdeudosSepa() : PruebaLector("adeudos.txt") {}
  // The reader of `tipo` on the file written, its logical files counted.
  std::unique_ptr<Lector> Abre(char tipo, int ficherosLogicos = 1) {
    auto lector = LectorSepa19(tipo);
    EXPECT_EQ(lector->Abre(ruta, false), ficherosLogicos);
    return lector;
  }
};

const std::string e = "Error en el registro ";

TEST_F(AdeudosSepa, ReportsOfTheFourKinds) {
  const std::string iban = e + "2: la cuenta IBAN (ES0021000418450200051332          ) no es válida.\n" + e +
                           "3: la cuenta IBAN (ES0000000000000000000000          ) no es válida.\n";
  auto suma = [](int registro) {
    return e + std::to_string(registro) +
           ": la suma de importes del bloque (64.99) no coincide con la recogida en el [Registro de totales del "
           "bloque] (65.00).\n";
  };
  auto adeudos = [](int registro) {
    return e + std::to_string(registro) +
           ": el número de adeudos del bloque (3) no coincide con el recogido en el [Registro de totales] (4).\n";
  };
  auto registros = [](int n) {
    return e + std::to_string(n) + ": el número de registros del fichero (" + std::to_string(n) +
           ") no coincide con el recogido en el [Registro de totales] (1).\n";
  };
  const std::string firmas = e + "4: la Fecha de la firma del mandato (15/01/23) no es válida.\n";
  const std::string firma11 = e + "11: la Fecha de la firma del mandato (2023-1-5) no es válida.\n";
  struct Caso {
    char tipo;
    const char* informe;
    std::string errores;
  } casos[] = {
      {'0', "sepa/informes/adeudos_presentaciones.txt", iban + suma(19) + adeudos(20) + registros(21)},
      {'1', "sepa/informes/adeudos_rechazos.txt", iban + firmas + firma11 + suma(16) + adeudos(17) + registros(18)},
      {'2', "sepa/informes/adeudos_devoluciones.txt",
       iban + firmas + e + "6: la fecha (2024 405) no es válida.\n" + firma11 + e +
           "15: la Fecha de cobro original (01-03-24) no es válida.\n" + suma(16) + adeudos(17) + registros(18)},
      // A reversal's dates are not looked at.
      {'3', "sepa/informes/adeudos_retrocesiones.txt",
       iban + suma(16) + adeudos(17) + e +
           "18: la suma de importes del fichero (2382.21) no coincide con la recogida en el [Registro de totales del "
           "bloque] (1234567890123.45).\n" +
           registros(18)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.informe);
    Escribe(Concatena({RemesaSepa19Correcta(c.tipo).Escribe(), RemesaSepa19ConErrores(c.tipo).Escribe()}));
    BorraError();
    auto lector = LectorSepa19(c.tipo);
    ASSERT_TRUE(lector->LeeTodos(ruta));
    CompruebaInforme(lector->Informe(), c.informe);
    EXPECT_EQ(Error(), c.errores);
    EXPECT_EQ(lector->Modelo().errores, c.errores);
    // Each logical file once, and each section in its order.
    const std::string informe = lector->Informe();
    EXPECT_EQ(informe.find("Fichero 2"), informe.rfind("Fichero 2"));
    EXPECT_EQ(lector->Informe(1), lector->Seccion(0));
  }
}

TEST_F(AdeudosSepa, ListsAndPagesOfAPresentation) {
  Escribe(Concatena({RemesaSepa19Correcta('0').Escribe(), RemesaSepa19ConErrores('0').Escribe()}));
  auto lector = Abre('0', 2);
  ASSERT_TRUE(lector->LeeFicheroLogico(ruta, 0));
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  EXPECT_EQ(m.ListaId(Lector::kListaPresentador).Volcado(),
            "19143 | " + Izq("ES12000A12345678", 35) + " | " + Izq("PRESENTADOR DE PRUEBA SA", 70) + " | 15/03/2024 | " +
                Izq("PRE20240315000001", 35) + " | 2100 | 0418\n");
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1 | 2.382,20 | 6 | 21\n");
  // One page per creditor, titled with its identifier.
  ASSERT_EQ(m.paginas.size(), 2u);
  EXPECT_EQ(lector->Acreedores(), 2);
  EXPECT_EQ(m.paginaInicial, 0);
  EXPECT_EQ(m.paginas[0].titulo, "ES12000A12345678");
  EXPECT_EQ(m.paginas[1].titulo, "ES34000B87654321");
  const Lista& bloques = m.paginas[0].ListaId(Lector::kListaBloques);
  EXPECT_EQ(bloques.Volcado(),
            "20/03/2024 | " + Izq("GIMNASIO CENTRAL SA", 70) + " | " + Izq("CALLE MAYOR 1", 50) + " " +
                Izq("28001 MADRID", 50) + " " + Izq("MADRID", 40) + " | ES | " + Izq("ES9121000418450200051332", 34) +
                " | 2.222,21 | 2 | 7\n" + "05/04/2024 | " + Izq("GIMNASIO CENTRAL SA", 70) + " | " +
                Izq("CALLE MAYOR 1", 50) + " " + Izq("28001 MADRID", 50) + " " + Izq("MADRID", 40) + " | ES | " +
                Izq("ES9121000418450200051332", 34) + " | 50,00 | 1 | 3\n");
  EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaTotalAcreedor).Volcado(), "2.272,21 | 3 | 11\n");
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaTotalAcreedor).Volcado(), "109,99 | 3 | 8\n");
  // The debits wait for a block to be chosen.
  EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaAdeudos).Filas(), 0);
  EXPECT_EQ(lector->Bloques(0), 2);
  EXPECT_EQ(lector->Adeudos(0, 0), 2);
  EXPECT_EQ(lector->Adeudos(1, 1), 2);
  EXPECT_EQ(lector->Adeudos(1, 2), 0);
  EXPECT_EQ(lector->Adeudos(2, 0), 0);

  ASSERT_TRUE(lector->LeeFicheroLogico(ruta, 1));
  EXPECT_TRUE(m.aviso);
  EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaBloques).Marcas(), (std::vector<Marca>{{0, 4}}));
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaBloques).Marcas(), (std::vector<Marca>{{1, 5}}));
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaBloques).Celda(1, 5), "65,00");
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaTotalAcreedor).Marcas(), (std::vector<Marca>{{0, 1}}));
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Marcas(), (std::vector<Marca>{{0, 3}}));
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "2 | 2.382,21 | 6 | 1\n");
}

TEST_F(AdeudosSepa, ListsOfTheOtherKinds) {
  Escribe(RemesaSepa19ConErrores('2').Escribe());
  auto devoluciones = Abre('2');
  devoluciones->LeeFicheroLogico(ruta, 0);
  const auto& m = devoluciones->Modelo();
  // A creation date that is not all digits is shown as it stands; so is
  // such a return date, which is marked.
  EXPECT_EQ(m.ListaId(Lector::kListaPresentador).Celda(0, 3), "15/03/24");
  const Lista& bloques = m.paginas[0].ListaId(Lector::kListaBloques);
  EXPECT_EQ(bloques.Celda(0, 0), "20/03/2024");
  EXPECT_EQ(bloques.Celda(1, 0), "2024 405");
  EXPECT_EQ(bloques.Celda(1, 5), Izq("PRE20240301000001", 35));
  EXPECT_EQ(bloques.Celda(1, 6), "");
  EXPECT_EQ(bloques.Celda(1, 7), "50,00");
  EXPECT_EQ(bloques.Celda(1, 9), "3");
  EXPECT_EQ(bloques.Marcas(), (std::vector<Marca>{{0, 4}, {1, 0}}));
  EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaBloques).Marcas(), (std::vector<Marca>{{1, 7}}));
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1 | 2.382,21 | 6 | 1\n");

  // A reversal's file sum is padded on the left (a return's, above, is not).
  Escribe(RemesaSepa19ConErrores('3').Escribe());
  auto retrocesiones = Abre('3');
  retrocesiones->LeeFicheroLogico(ruta, 0);
  EXPECT_EQ(retrocesiones->Modelo().ListaId(Lector::kListaTotales).Celda(0, 1),
            Der("1.234.567.890.123", 19) + ",45");
}

TEST_F(AdeudosSepa, EachTotalCheckGivesItsLineAndRedCell) {
  using Cambio = std::function<void(RemesaSepa19&)>;
  struct Caso {
    char tipo;
    Cambio cambia;
    int pagina;  // -1: the main dialog's list
    int lista;
    Marca marca;
    std::string linea;
  } casos[] = {
      {'0', [](RemesaSepa19& r) { r.acreedores[0].bloques[1].suma = 5001; }, 0, Lector::kListaBloques, {1, 5},
       e + "11: la suma de importes del bloque (50.00) no coincide con la recogida en el [Registro de totales del "
           "bloque] (50.01).\n"},
      {'0', [](RemesaSepa19& r) { r.acreedores[0].bloques[1].numero = 2; }, 0, Lector::kListaBloques, {1, 6},
       e + "11: el número de adeudos del bloque (1) no coincide con el recogido en el [Registro de totales] (2).\n"},
      {'0', [](RemesaSepa19& r) { r.acreedores[0].bloques[1].registros = 4; }, 0, Lector::kListaBloques, {1, 7},
       e + "11: el número de registros del bloque (3) no coincide con el recogido en el [Registro de totales] (4).\n"},
      // A creditor is checked with the block's texts; its sum is that of
      // its blocks' totals, so a wrong block total alone (above) is no
      // creditor error.
      {'0', [](RemesaSepa19& r) { r.acreedores[0].suma = 1; }, 0, Lector::kListaTotalAcreedor, {0, 0},
       e + "12: la suma de importes del bloque (2272.21) no coincide con la recogida en el [Registro de totales del "
           "bloque] (0.01).\n"},
      {'0', [](RemesaSepa19& r) { r.acreedores[1].numero = 2; }, 1, Lector::kListaTotalAcreedor, {0, 1},
       e + "20: el número de adeudos del bloque (3) no coincide con el recogido en el [Registro de totales] (2).\n"},
      {'0', [](RemesaSepa19& r) { r.acreedores[0].registros = 10; }, 0, Lector::kListaTotalAcreedor, {0, 2},
       e + "12: el número de registros del bloque (11) no coincide con el recogido en el [Registro de totales] "
           "(10).\n"},
      {'0', [](RemesaSepa19& r) { r.suma = 1; }, -1, Lector::kListaTotales, {0, 1},
       e + "21: la suma de importes del fichero (2382.20) no coincide con la recogida en el [Registro de totales del "
           "bloque] (0.01).\n"},
      {'0', [](RemesaSepa19& r) { r.numero = 7; }, -1, Lector::kListaTotales, {0, 2},
       e + "21: el número de adeudos del fichero (6) no coincide con el recogido en el [Registro de totales] (7).\n"},
      {'0', [](RemesaSepa19& r) { r.registros = 22; }, -1, Lector::kListaTotales, {0, 3},
       e + "21: el número de registros del fichero (21) no coincide con el recogido en el [Registro de totales] "
           "(22).\n"},
      // The other kinds have two more columns before the block's totals.
      {'1', [](RemesaSepa19& r) { r.acreedores[0].bloques[1].suma = 5001; }, 0, Lector::kListaBloques, {1, 7},
       e + "8: la suma de importes del bloque (50.00) no coincide con la recogida en el [Registro de totales del "
           "bloque] (50.01).\n"},
      {'3', [](RemesaSepa19& r) { r.acreedores[1].bloques[0].registros = 2; }, 1, Lector::kListaBloques, {0, 9},
       e + "12: el número de registros del bloque (3) no coincide con el recogido en el [Registro de totales] (2).\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.linea);
    RemesaSepa19 r = RemesaSepa19Correcta(c.tipo);
    c.cambia(r);
    Escribe(r.Escribe());
    auto lector = Abre(c.tipo);
    lector->LeeFicheroLogico(ruta, 0);
    const auto& m = lector->Modelo();
    EXPECT_EQ(m.errores, c.linea);
    EXPECT_TRUE(m.aviso);
    const Lista& marcada = c.pagina < 0 ? m.ListaId(c.lista) : m.paginas[static_cast<std::size_t>(c.pagina)].ListaId(c.lista);
    EXPECT_EQ(marcada.Marcas(), (std::vector<Marca>{c.marca}));
  }
}

TEST_F(AdeudosSepa, StructuralErrorsEndTheReadWithTheirText) {
  // 01; 02 003 004 005 006 003 04; 02 003 04; 05; 02 003 04; 02 003 003 04; 05; 99
  const std::vector<std::string> bien = RemesaSepa19Correcta('0').Escribe();
  auto cambia = [&](std::size_t i, std::size_t columna, const std::string& texto) {
    return Cambiado(bien, i, columna, texto);
  };
  const std::string cabecera = e + "1: código de registro, de operación o versión de cuaderno no esperados.\n";
  auto sinBloque = [](int n) {
    return e + std::to_string(n) + ": el fichero debe tener al menos un bloque de Acreedor - Fecha\n";
  };
  auto sinAdeudo = [](int n) {
    return e + std::to_string(n) + ": el bloque de acreedor fecha debe contener al menos un adeudo.\n";
  };
  auto sinTotal = [](int n) {
    return e + std::to_string(n) + ": no se ha encontrado el registro de totales del bloque Acreedor-Fecha\n";
  };
  const std::vector<std::string> rechazos = RemesaSepa19Correcta('1').Escribe();
  struct Caso {
    const char* nombre;
    char tipo;
    std::vector<std::string> registros;
    std::string texto;
  } casos[] = {
      // No second logical file: nothing where its header should be.
      {"no header", '0', bien, cabecera},
      {"a rejection file", '0', rechazos, cabecera},
      {"a presentation file", '2', bien, cabecera},
      {"unknown version", '0', cambia(0, 2, "19999"), cabecera},
      // A header of another data code opens no logical file: there is none to read.
      {"header data code", '0', cambia(0, 7, "002"), cabecera},
      {"no block", '0', Sin(bien, 1, 2), sinBloque(2)},
      {"block without debits", '0', Sin(bien, 2, 7), sinAdeudo(3)},
      {"debit of another version", '0', cambia(2, 2, "19999"), sinAdeudo(3)},
      {"debit of another data code", '0', cambia(2, 7, "004"), sinAdeudo(3)},
      // Each further record at most once and in its order.
      {"two 004", '0', Con(bien, 4, Ultimos19("OTRO", "OTRO")), sinTotal(5)},
      {"006 before 005", '0', Cambiado(cambia(5, 7, "005"), 4, 7, "006"), sinTotal(6)},
      {"no block totals", '0', Sin(bien, 7, 8), sinTotal(8)},
      {"end inside a block", '0', Sin(bien, 7, 21), sinTotal(8)},
      {"end after a block header", '0', Sin(bien, 2, 21), sinAdeudo(3)},
      {"unknown record after a block", '0', cambia(8, 0, "07"), sinBloque(9)},
      {"unknown record after a creditor", '0', cambia(12, 0, "07"), sinBloque(13)},
      // A rejection's debit of another data code stands where its block's
      // totals should.
      {"rejection with a 004", '1', Cambiado(rechazos, 3, 7, "004"), sinTotal(4)},
      {"rejection's totals of a presentation", '1', Cambiado(rechazos, 4, 0, "04"), sinTotal(5)},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    switch (c.tipo) {
      case '1': EXPECT_EQ(ErrorEstructural<CRegistrosVisorAdeudosSepaRech>(c.registros), c.texto); break;
      case '2': EXPECT_EQ(ErrorEstructural<CRegistrosVisorAdeudosSepaDevo>(c.registros), c.texto); break;
      default: EXPECT_EQ(ErrorEstructural<CRegistrosVisorAdeudosSepaPres>(c.registros), c.texto); break;
    }
  }
}

TEST_F(AdeudosSepa, BlocksAndCreditorsAsTheRecordsRun) {
  {
    // A creditor not closed: the next block header is another block of
    // the same creditor, whatever its identifier.
    RemesaSepa19 r = RemesaSepa19Correcta('0');
    r.acreedores[0].cierre = false;
    Escribe(r.Escribe());
    auto lector = Abre('0');
    lector->LeeFicheroLogico(ruta, 0);
    const auto& m = lector->Modelo();
    ASSERT_EQ(m.paginas.size(), 1u);
    EXPECT_EQ(m.paginas[0].titulo, "ES12000A12345678");
    EXPECT_EQ(m.paginas[0].ListaId(Lector::kListaBloques).Filas(), 4);
    EXPECT_EQ(m.errores,
              e + "19: la suma de importes del bloque (2382.20) no coincide con la recogida en el [Registro de totales "
                  "del bloque] (109.99).\n" +
                  e + "19: el número de adeudos del bloque (6) no coincide con el recogido en el [Registro de totales] "
                      "(3).\n" +
                  e + "19: el número de registros del bloque (18) no coincide con el recogido en el [Registro de "
                      "totales] (8).\n" +
                  e + "20: el número de adeudos del fichero (6) no coincide con el recogido en el [Registro de "
                      "totales] (3).\n");
    EXPECT_EQ(lector->CuentaAcreedores(ruta, 0), 1);
    EXPECT_EQ(lector->Adeudos(0, 3), 2);
  }
  {
    // A "99" after a block: the creditor has its page but no totals, and
    // its debits are not the logical file's.
    RemesaSepa19 r = RemesaSepa19Correcta('0');
    r.acreedores[1].cierre = false;
    Escribe(r.Escribe());
    auto lector = Abre('0');
    lector->LeeFicheroLogico(ruta, 0);
    const auto& m = lector->Modelo();
    EXPECT_EQ(m.errores, "");
    ASSERT_EQ(m.paginas.size(), 2u);
    EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaBloques).Filas(), 2);
    EXPECT_EQ(m.paginas[1].ListaId(Lector::kListaTotalAcreedor).Filas(), 0);
    EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(), "1 | 2.272,21 | 3 | 20\n");
    EXPECT_EQ(lector->CuentaAcreedores(ruta, 0), 1);
    // Its blocks are in the report all the same.
    const std::string informe = lector->Informe();
    EXPECT_NE(informe.find("LIBRO-001"), std::string::npos);
    EXPECT_EQ(informe.find("--- TOTAL ACREEDOR"), informe.rfind("--- TOTAL ACREEDOR"));
  }
  {
    // A block header of another version is still a block header.
    Escribe(Cambiado(RemesaSepa19Correcta('0').Escribe(), 12, 2, "19999"));
    auto lector = Abre('0');
    lector->LeeFicheroLogico(ruta, 0);
    EXPECT_EQ(lector->Modelo().errores, "");
    EXPECT_EQ(lector->Modelo().paginas.size(), 2u);
  }
  {
    // The rejections of two creditors.
    Escribe(RemesaSepa19Correcta('1').Escribe());
    auto lector = Abre('1');
    EXPECT_EQ(lector->CuentaAcreedores(ruta, 0), 2);
  }
}

TEST_F(AdeudosSepa, PagesAndRecordNumbersOfEachLogicalFile) {
  RemesaSepa19 uno;
  uno.acreedores = {Acreedor19("ES11111111111111", "UNICO SL", {Bloque19("20240301", {Adeudo19(100, "A", "B")})})};
  RemesaSepa19 tres = RemesaSepa19Correcta('0');
  tres.acreedores.push_back(uno.acreedores[0]);
  tres.acreedores[2].bloques[0].cuenta = "ES0021000418450200051332";
  Escribe(Concatena({uno.Escribe(), RemesaSepa19Correcta('0').Escribe(), tres.Escribe()}));
  auto lector = Abre('0', 3);
  const auto& m = lector->Modelo();
  for (int i : {2, 0, 1, 2}) {
    SCOPED_TRACE(i);
    lector->LeeFicheroLogico(ruta, i);
    const std::size_t paginas = i == 0 ? 1 : i == 1 ? 2 : 3;
    ASSERT_EQ(m.paginas.size(), paginas);
    EXPECT_EQ(lector->Acreedores(), static_cast<int>(paginas));
    EXPECT_EQ(m.paginas.back().ListaId(Lector::kListaTotalAcreedor).Filas(), 1);
    // Counted from the logical file's header.
    EXPECT_EQ(m.errores, i == 2 ? e + "21: la cuenta IBAN (ES0021000418450200051332          ) no es válida.\n" : "");
    lector->MuestraAdeudo(static_cast<int>(paginas) - 1, 0);
    EXPECT_EQ(m.paginas.back().ListaId(Lector::kListaAdeudos).Filas(), 1);
  }
  EXPECT_EQ(lector->Informe(), lector->Seccion(0) + lector->Seccion(1) + lector->Seccion(2));
}

TEST_F(AdeudosSepa, DebitListOfAPresentation) {
  RemesaSepa19 r = RemesaSepa19Correcta('0');
  // A wrong IBAN, and a wrong account that is no IBAN: only the first counts.
  r.acreedores[0].bloques[0].adeudos[0].cuenta = "ES0000000000000000000000";
  r.acreedores[0].bloques[0].adeudos[1].cuenta = "ES0000000000000000000000";
  for (Forma forma : {Forma::TextoCrLf, Forma::TextoCortoLf, Forma::Ebcdic}) {
    SCOPED_TRACE(static_cast<int>(forma));
    Escribe(r.Escribe(), forma);
    auto lector = Abre('0');
    lector->LeeFicheroLogico(ruta, 0);
    const auto& m = lector->Modelo();
    EXPECT_EQ(m.errores, e + "3: la cuenta IBAN (ES0000000000000000000000          ) no es válida.\n");
    // Read, the debits' cells are not marked.
    EXPECT_FALSE(m.aviso);
    lector->MuestraAdeudo(0, 0);
    const Lista& adeudos = m.paginas[0].ListaId(Lector::kListaAdeudos);
    EXPECT_EQ(adeudos.Volcado(),
              "1 | " + Izq("CUOTA-2024-001", 35) + " | " + Izq("MDT-CUOTA-2024-001", 35) + " | RCUR | 1.234,56 | " +
                  "15/01/2023 | CAIXESBBXXX | " + Izq("MARIA PEREZ GOMEZ", 70) + " | " +
                  Izq("ES0000000000000000000000", 34) + " | +\n" + "2 | " + Izq("CUOTA-2024-002", 35) + " | " +
                  Izq("MDT-CUOTA-2024-002", 35) + " | RCUR | 987,65 | 15/01/2023 | CAIXESBBXXX | " +
                  Izq("JUAN GARCÍA RUIZ", 70) + " | " + Izq("ES0000000000000000000000", 34) + " | +\n");
    EXPECT_EQ(adeudos.Marcas(), (std::vector<Marca>{{0, 8}}));
    // A marked debit shows the red note.
    EXPECT_TRUE(m.aviso);
    // Another block replaces the list.
    lector->MuestraAdeudo(0, 1);
    EXPECT_EQ(adeudos.Volcado().substr(0, 18), "1 | " + Izq("MATRICULA-001", 14));
    EXPECT_EQ(adeudos.Marcas(), (std::vector<Marca>{}));
  }
}

TEST_F(AdeudosSepa, DebitListsOfTheOtherKinds) {
  struct Caso {
    char tipo;
    std::string firma;   // column 4 of the first debit
    std::string cobro;   // returns: column 9
    int marcador;        // the "+" column
    std::vector<Marca> marcas;
  } casos[] = {
      {'1', "15/01/23", "", 9, {{0, 4}, {0, 7}}},
      {'2', "15/01/23", "01-03-24", 10, {{0, 4}, {0, 7}, {0, 9}}},
      // A reversal's date is always cut as a date of digits.
      {'3', "23/1//15/0", "", 9, {{0, 7}}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.tipo);
    RemesaSepa19 r = RemesaSepa19Correcta(c.tipo);
    AdeudoSepa19& a = r.acreedores[0].bloques[0].adeudos[0];
    a.firma = "15/01/23";
    a.cuenta = "ES0000000000000000000000";
    a.cobroOriginal = "01-03-24";
    a.motivo = "MD06";
    Escribe(r.Escribe());
    auto lector = Abre(c.tipo);
    lector->LeeFicheroLogico(ruta, 0);
    lector->MuestraAdeudo(0, 0);
    const auto& m = lector->Modelo();
    const Lista& adeudos = m.paginas[0].ListaId(Lector::kListaAdeudos);
    ASSERT_EQ(adeudos.Filas(), 2);
    EXPECT_EQ(adeudos.Celda(0, 0), Izq("CUOTA-2024-001", 35));
    EXPECT_EQ(adeudos.Celda(0, 3), "1.234,56");
    EXPECT_EQ(adeudos.Celda(0, 4), c.firma);
    EXPECT_EQ(adeudos.Celda(1, 4), "15/01/2023");
    EXPECT_EQ(adeudos.Celda(0, 8), "MD06");
    if (c.tipo == '2') {
      EXPECT_EQ(adeudos.Celda(0, 9), c.cobro);
      EXPECT_EQ(adeudos.Celda(1, 9), "01/03/2024");
    }
    EXPECT_EQ(adeudos.Celda(1, c.marcador), "+");
    EXPECT_EQ(adeudos.Marcas(), c.marcas);
    EXPECT_TRUE(m.aviso);
  }
}

TEST_F(AdeudosSepa, DebitFillOnAnotherThreadStopsAndOutlivesItsLogicalFile) {
  RemesaSepa19 grande;
  BloqueSepa19 b = Bloque19("20240320", {});
  for (int d = 0; d < 8200; ++d) b.adeudos.push_back(Adeudo19(100 + d, "REF-" + std::to_string(d), "DEUDOR"));
  b.adeudos[8199].cuenta = "ES0000000000000000000000";
  grande.acreedores = {Acreedor19("ES12000A12345678", "GRANDE SA", {b})};
  Escribe(Concatena({grande.Escribe(), RemesaSepa19Correcta('0').Escribe()}));
  auto lector = Abre('0', 2);
  lector->LeeFicheroLogico(ruta, 0);
  const Lector::RellenoAdeudos relleno = lector->PreparaAdeudos(0, 0);
  EXPECT_EQ(relleno.Total(), 8200);

  // Stopped when the first progress comes: the rows made so far.
  Lista parada(0, {});
  std::vector<int> avances;
  std::stop_source parar;
  std::jthread([&] {
    parada = relleno.Llena(parar.get_token(), [&](int filas) {
      avances.push_back(filas);
      parar.request_stop();
    });
  }).join();
  EXPECT_EQ(parada.Filas(), 4096);
  EXPECT_EQ(avances, (std::vector<int>{4096, 4096}));

  // The reader goes on to another logical file; the fill still lists the
  // block it was made for, on a thread of its own.
  lector->LeeFicheroLogico(ruta, 1);
  EXPECT_EQ(lector->Adeudos(0, 0), 2);
  Lista completa(0, {});
  avances.clear();
  std::jthread([&] { completa = relleno.Llena({}, [&](int filas) { avances.push_back(filas); }); }).join();
  ASSERT_EQ(completa.Filas(), 8200);
  EXPECT_EQ(avances, (std::vector<int>{4096, 8192, 8200}));
  EXPECT_EQ(completa.Celda(8199, 0), "8200");
  EXPECT_EQ(completa.Celda(8199, 1), Izq("REF-8199", 35));
  EXPECT_EQ(completa.Celda(8199, 4), "82,99");
  EXPECT_EQ(completa.Marcas(), (std::vector<Marca>{{8199, 8}}));

  // The viewer fills on a worker of its own while the reader may read
  // again: the fill holds all it needs.
  Lista deLaTarea(0, {});
  std::jthread tarea([&, r = lector->PreparaAdeudos(0, 0)] { deLaTarea = r.Llena(); });
  lector->LeeFicheroLogico(ruta, 0);
  tarea.join();
  EXPECT_EQ(deLaTarea.Filas(), 2);
  EXPECT_EQ(deLaTarea.Celda(1, 1), Izq("CUOTA-2024-002", 35));

  // A fill asked to stop before it starts lists nothing; a block that does
  // not exist neither.
  std::stop_source ya;
  ya.request_stop();
  EXPECT_EQ(relleno.Llena(ya.get_token()).Filas(), 0);
  EXPECT_EQ(lector->PreparaAdeudos(5, 0).Llena().Filas(), 0);
  EXPECT_EQ(Lector::RellenoAdeudos().Llena().Filas(), 0);
}

TEST_F(AdeudosSepa, DebitDetail) {
  RemesaSepa19 r = RemesaSepa19Correcta('0');
  AdeudoSepa19& primero = r.acreedores[0].bloques[0].adeudos[0];
  primero.siguientes[2] = Original19("MANDATO-ANTERIOR", "ES0000000000000000000000");
  r.acreedores[1].bloques[1].adeudos[1].cuenta = "ES0000000000000000000000";
  Escribe(r.Escribe());
  auto lector = Abre('0');
  lector->LeeFicheroLogico(ruta, 0);

  // The "004" and "006" records: a wrong former account is red, but the
  // note speaks for the debit's own record only.
  qz::lectores::Vista v = lector->MuestraDetalleAdeudo(0, 0, 0);
  const Lista& detalle = v.ListaId(Lector::kDetalleAdeudo);
  EXPECT_EQ(detalle.Celda(0, 0), "RCUR");
  EXPECT_EQ(detalle.Celda(0, 1), "OTHR");
  EXPECT_EQ(detalle.Celda(0, 2), "1.234,56");
  EXPECT_EQ(detalle.Celda(0, 3), "15/01/2023");
  EXPECT_EQ(detalle.Celda(0, 6), Izq("CALLE SOL 3", 50) + " " + Izq("46001 VALENCIA", 50) + " " + Izq("VALENCIA", 40));
  EXPECT_EQ(detalle.Celda(0, 8), "2-" + Izq("12345678Z", 36));
  EXPECT_EQ(detalle.Celda(0, 12), Izq("CUOTA MENSUAL", 140));
  EXPECT_EQ(v.ListaId(Lector::kDetalleUltimos).Volcado(),
            Izq("ACREEDOR FINAL SL", 70) + " | 1-" + Izq("B11111111", 36) + " | " + Izq("REGISTRO", 35) + " | " +
                Izq("TITULAR DE LA CUENTA", 70) + " | 2-" + Izq("00000000T", 36) + " | " + Izq("DNI", 35) + "\n");
  const Lista& original = v.ListaId(Lector::kDetalleOriginal);
  EXPECT_EQ(original.Celda(0, 0), Izq("MANDATO-ANTERIOR", 35));
  EXPECT_EQ(original.Celda(0, 4), "BANKX");
  EXPECT_EQ(original.Marcas(), (std::vector<Marca>{{0, 3}}));
  EXPECT_EQ(detalle.Marcas(), (std::vector<Marca>{}));
  EXPECT_FALSE(v.aviso);

  // No further records: only the debit's own list has a row.
  v = lector->MuestraDetalleAdeudo(1, 1, 1);
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Celda(0, 2), "19,99");
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Marcas(), (std::vector<Marca>{{0, 10}}));
  EXPECT_TRUE(v.aviso);
  EXPECT_EQ(v.ListaId(Lector::kDetalleUltimos).Filas(), 0);
  EXPECT_EQ(v.ListaId(Lector::kDetalleOriginal).Filas(), 0);
  // A debit that does not exist: no rows.
  EXPECT_EQ(lector->MuestraDetalleAdeudo(1, 1, 2).ListaId(Lector::kDetalleAdeudo).Filas(), 0);

  // A return: its reason and first collection date, its dates checked.
  RemesaSepa19 d = RemesaSepa19Correcta('2');
  d.acreedores[0].bloques[0].adeudos[0].firma = "15-01-23";
  d.acreedores[0].bloques[0].adeudos[0].cobroOriginal = "1/3/2024";
  Escribe(d.Escribe());
  auto devoluciones = Abre('2');
  devoluciones->LeeFicheroLogico(ruta, 0);
  v = devoluciones->MuestraDetalleAdeudo(0, 0, 0);
  ASSERT_EQ(v.listas.size(), 1u);
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Celda(0, 3), "15-01-23");
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Celda(0, 13), "AM04");
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Celda(0, 14), "1/3/2024");
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Marcas(), (std::vector<Marca>{{0, 3}, {0, 14}}));
  EXPECT_TRUE(v.aviso);
  v = devoluciones->MuestraDetalleAdeudo(0, 0, 1);
  EXPECT_EQ(v.ListaId(Lector::kDetalleAdeudo).Celda(0, 14), "01/03/2024");
  EXPECT_FALSE(v.aviso);
}

// What is made from the file after it was read (the report, a debit list,
// a detail) is made of the records as they were read and checked, or not
// at all: a record changed in place since, or cut off, is RegistroCambiado
// with the notice that names the file; what did not change is made as ever.
// The file is checked by blocks of HuellasRegistros::kBloque bytes: the
// first creditor's second block is padded with debits until the second
// creditor lies in another block of the file than the first debit.
RemesaSepa19 RemesaDeDosBloquesDelFichero() {
  RemesaSepa19 r = RemesaSepa19Correcta('0');
  auto& adeudos = r.acreedores[0].bloques[1].adeudos;
  for (int i = 0; i < 120; ++i) adeudos.push_back(Adeudo19(100, "RELLENO-" + std::to_string(i), "RELLENO"));
  return r;
}

TEST_F(AdeudosSepa, WhatIsMadeFromAFileChangedSinceItWasReadIsRefused) {
  Escribe(RemesaDeDosBloquesDelFichero().Escribe());
  const std::string datos = LeeTodo(ruta);
  ASSERT_GT(datos.find("CURSO-001"), static_cast<std::size_t>(qz::lectores::HuellasRegistros::kBloque));
  // The first debit's "003" record (its reference at offset 10): its amount
  // (offset 88) and its debtor's name (118).
  const off_t primero = static_cast<off_t>(datos.find("CUOTA-2024-001") - 10);
  const std::string aviso = "Atención, el fichero \"" + ruta +
                            "\" ha sido modificado o eliminado desde que se leyó.\nVuelva a abrirlo para revisarlo de "
                            "nuevo.";
  auto rechaza = [&](const std::function<void()>& haz) {
    try {
      haz();
      ADD_FAILURE() << "made from a changed file";
    } catch (const qz::lectores::RegistroCambiado& cambio) {
      EXPECT_EQ(cambio.Texto(), aviso);
      EXPECT_EQ(cambio.Codigo(), -1);
    }
  };
  struct Caso {
    const char* nombre;
    std::function<bool()> cambia;
    bool otrosBloques;  // whether the other blocks are still whole
  } casos[] = {
      {"amount", [&] { return EscribeEnSitio(ruta, primero + 88, "99999999999"); }, true},
      {"name", [&] { return EscribeEnSitio(ruta, primero + 118, "OTRA PERSONA"); }, true},
      {"cut", [&] { return CortaEnSitio(ruta, primero); }, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Escribe(RemesaDeDosBloquesDelFichero().Escribe());
    auto lector = Abre('0');
    lector->LeeFicheroLogico(ruta, 0);
    const std::string informe = lector->Informe();
    ASSERT_TRUE(c.cambia());
    rechaza([&] { lector->Informe(); });
    rechaza([&] { lector->MuestraDetalleAdeudo(0, 0, 0); });
    rechaza([&] { lector->PreparaAdeudos(0, 0).Llena(); });
    if (c.otrosBloques) {
      // The second creditor's debits, in another block of the file, read
      // as they were read.
      EXPECT_EQ(lector->MuestraDetalleAdeudo(1, 1, 1).ListaId(Lector::kDetalleAdeudo).Celda(0, 2), "19,99");
      EXPECT_EQ(lector->PreparaAdeudos(1, 1).Llena().Filas(), 2);
    } else {
      rechaza([&] { lector->MuestraDetalleAdeudo(1, 1, 1); });
    }
    // Written back as it was, where it lies: it is what was read again,
    // and all is made as before.
    ASSERT_TRUE(EscribeEnSitio(ruta, 0, datos));
    EXPECT_EQ(lector->Informe(), informe);
    EXPECT_EQ(lector->PreparaAdeudos(0, 0).Llena().Filas(), 2);
  }
  // The same file untouched: its report and lists as ever, also after
  // another reading of it.
  Escribe(RemesaSepa19Correcta('0').Escribe());
  auto lector = Abre('0');
  lector->LeeFicheroLogico(ruta, 0);
  EXPECT_NE(lector->Informe().find("CUOTA-2024-001"), std::string::npos);
  EXPECT_EQ(lector->PreparaAdeudos(0, 0).Llena().Filas(), 2);
  EXPECT_EQ(lector->MuestraDetalleAdeudo(0, 0, 0).ListaId(Lector::kDetalleAdeudo).Celda(0, 5).substr(0, 17),
            "MARIA PEREZ GOMEZ");
}

// A change where no record that is shown or printed lies (the "005" record
// the reader only counts, never keeps) is a change of the file all the
// same: whatever reads that block of the file back (the report, a debit
// list, a detail, of any creditor in it) is refused; written back as it
// was, all is made again.
TEST_F(AdeudosSepa, AChangeOutsideEveryRecordShownRefusesWhatReadsItsBlockBack) {
  Escribe(RemesaSepa19Correcta('0').Escribe());
  const std::string datos = LeeTodo(ruta);
  ASSERT_LT(datos.size(), static_cast<std::size_t>(qz::lectores::HuellasRegistros::kBloque));
  const std::size_t r005 = datos.find("0319143005");
  ASSERT_NE(r005, std::string::npos);
  auto lector = Abre('0');
  lector->LeeFicheroLogico(ruta, 0);
  const std::string informe = lector->Informe();
  ASSERT_TRUE(EscribeEnSitio(ruta, static_cast<off_t>(r005 + 80), "OTROS DATOS"));
  const std::function<void()> lecturas[] = {
      [&] { lector->Informe(); },
      [&] { lector->PreparaAdeudos(0, 0).Llena(); },
      [&] { lector->PreparaAdeudos(1, 1).Llena(); },
      [&] { lector->MuestraDetalleAdeudo(1, 1, 1); },
  };
  for (const auto& lee : lecturas) EXPECT_THROW(lee(), qz::lectores::RegistroCambiado);
  ASSERT_TRUE(EscribeEnSitio(ruta, 0, datos));
  EXPECT_EQ(lector->Informe(), informe);
  EXPECT_EQ(lector->PreparaAdeudos(1, 1).Llena().Filas(), 2);
}

}  // namespace
