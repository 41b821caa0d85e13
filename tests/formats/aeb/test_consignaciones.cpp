// The court-deposit reader on hand-built files: its report, each check with
// its line and red cell, the document type and concept tables, and the
// structural errors, which from the second logical file on name it.
#include <gtest/gtest.h>

#include <utility>

#include "formats/aeb/RegistrosVisorConsignaciones.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/lectura_prueba.h"

using namespace qz::prueba;
using Lector = CRegistrosVisorConsignaciones;

namespace {

// Checks the court-deposit reader on files derived from ConsignacionesCorrecto, which has 14
// records: 5 of the ordering party, two deposits of 4 records each and the totals. Changes are
// functions applied to the records before they are written to ruta; the reader then fills its
// model, whose cells, marks and error text are compared. Pon and Quita count records from 1, as
// the messages do, while direct indexes into Registros count from 0. Several tests join two
// logical files to check that record numbers, marks and errors start afresh in the second.
class Consignaciones : public PruebaConfirming<Lector> {
 protected:
  Consignaciones() : PruebaConfirming("consignaciones.txt") {}
};

// The ordering party's document type changed in every record.
Cambio Tipo(const char* tipo) {
  // Captures the pointer and not the text, so the string passed must live until the change is
  // applied; the callers pass literals.
  return [=](Registros& r) {
    // The letter has to change in all records at once: a record whose document type differs from
    // the header's is a structural error and would end the read. Exactly one character is
    // replaced, which keeps the later positions in place.
    for (std::string& x : r) x.replace(4, 1, tipo);
  };
}

TEST_F(Consignaciones, ReportOfAGoodAndAWrongLogicalFile) {
  // The second: an issue date of the 31st of April, a concept 17 and a
  // total 0.01 off.
  Registros segundo = ConsignacionesCorrecto();
  // Record 12 is the concept of the second deposit, as record 8 is of the first. The total is
  // given in cents over 15 digits: 173457 is 1734.57, against a real sum of 1734.56.
  Y({Tipo("N"), Pon(1, 29, "31042024"), Pon(12, 21, "17"), Pon(14, 21, Importe(173457, 15))})(segundo);
  Escribe(Concatena({ConsignacionesCorrecto(), segundo}));
  Lector lector;
  ASSERT_TRUE(lector.LeeTodos(ruta));
  CompruebaInforme(lector.Informe(), "aeb/informes/consignaciones.txt");
  EXPECT_EQ(Error(),
            "Error en en registro 1: fecha incorrecta, el mes '04' no tiene dia 31.\n"
            "Error en el registro 12: identificador de tipo de concepto (17) no reconocido.\n"
            "Error en el registro 14: la suma de importes real del fichero (1734.56) no coincide con el que se recoge "
            "en el [Registro de totales] (1734.57).\n");
  // The document column is titled after the last logical file read.
  EXPECT_EQ(lector.Modelo().ListaId(Lector::kListaOrdenante).Titulo(0), "NIF");
}

TEST_F(Consignaciones, ListsOfTheGoodFile) {
  Escribe(ConsignacionesCorrecto());
  const auto lector = Lee();
  const auto& m = lector->Modelo();
  EXPECT_EQ(m.errores, "");
  EXPECT_FALSE(m.aviso);
  const auto& ordenante = m.ListaId(Lector::kListaOrdenante);
  EXPECT_EQ(ordenante.Celda(0, 0) + "|" + ordenante.Celda(0, 1) + "|" + ordenante.Celda(0, 2) + "|" + ordenante.Celda(0, 3),
            " A12345678|15/03/2024|14/03/2024|2100 0418 45 0200051332");
  EXPECT_EQ(ordenante.Celda(0, 6), Izq("ALCALÁ DE HENARES", 51));
  const auto& ingresos = m.ListaId(Lector::kListaIngresos);
  // Each row gathers the four records of one deposit. The second has the "Otros" concept, so its
  // cell adds the free text of the record, padding included.
  EXPECT_EQ(ingresos.Volcado(),
            "2801 | " + Der("1.234", 17) + ",56 | EUR | EXP-2024-00000001 | " +
                Izq("JUZGADO DE PRIMERA INSTANCIA N. 1 DE MADRID", 44) + " | Principal | " +
                Izq("GARCÍA LÓPEZ, ANA", 44) + "\n" + "0802 | " + Der("500", 17) + ",00 | EUR | EXP-2024-00000002 | " +
                Izq("JUZGADO DE LO SOCIAL N. 3 DE BARCELONA", 44) + " | Otros: " + Izq("FIANZA DE ALQUILER", 42) +
                " | " + Izq("TALLERES DEL VALLÉS SA", 44) + "\n");
  // 1234.56 + 500.00 = 1734.56, from 2 deposits and 14 records, the totals record among them.
  EXPECT_EQ(m.ListaId(Lector::kListaTotales).Volcado(),
            Der("1.734", 17) + ",56 EUR | " + Der("2", 13) + " | " + Der("14", 13) + "\n");
}

TEST_F(Consignaciones, EachCheckGivesItsLineAndRedCell) {
  const std::string r = "Error en el registro ";
  // A wrong date gives a line but no red cell, while an unknown type or concept and each wrong
  // total give both. An issue date of all zeros counts as absent and is accepted. The three totals
  // cases alter one field each, so the other two checks must stay silent.
  const CasoCampo casos[] = {
      {"document type", Tipo("Z"), r + "1: identificador de tipo de documento (Z) no reconocido.\n",
       {{Lector::kListaOrdenante, {{0, 0}}}}},
      {"send date", Pon(1, 21, "31042024"), "Error en en registro 1: fecha incorrecta, el mes '04' no tiene dia 31.\n"},
      {"issue date", Pon(1, 29, "1403202A"),
       "Error en en registro 1: Valor \"1403202A\" incorrecto, contiene el caracter 'A' que no es numerico.\n"},
      {"no issue date", Pon(1, 29, "00000000"), ""},
      {"concept", Pon(8, 21, "17"), r + "8: identificador de tipo de concepto (17) no reconocido.\n",
       {{Lector::kListaIngresos, {{0, 5}}}}},
      {"sum", Pon(14, 21, Importe(173455, 15)),
       r + "14: la suma de importes real del fichero (1734.56) no coincide con el que se recoge en el [Registro de "
           "totales] (1734.55).\n",
       {{Lector::kListaTotales, {{0, 0}}}}},
      {"deposit count", Pon(14, 39, Importe(3, 10)),
       r + "14: el número total de registros de ingresos (2) no coincide con el que se recoge en el [Registro de "
           "totales] (3).\n",
       {{Lector::kListaTotales, {{0, 1}}}}},
      {"record count", Pon(14, 49, Importe(15, 10)),
       r + "14: el número total de registros del fichero (14) no coincide con el que se recoge en el [Registro de "
           "totales] (15).\n",
       {{Lector::kListaTotales, {{0, 2}}}}},
  };
  CompruebaCampos(ConsignacionesCorrecto(), casos);
}

TEST_F(Consignaciones, DocumentTypesAndConcepts) {
  struct Documento {
    const char* tipo;
    const char* titulo;
    const char* celda;
  } documentos[] = {
      {"S", "CIF", " A12345678"},
      {"N", "NIF", " A12345678"},
      {"X", "Tjta. Residente", " A12345678"},
      {"Z", "???", "Z A12345678"},
  };
  for (const Documento& d : documentos) {
    SCOPED_TRACE(d.tipo);
    Registros r = ConsignacionesCorrecto();
    Tipo(d.tipo)(r);
    Escribe(r);
    const auto lector = Lee();
    const auto& ordenante = lector->Modelo().ListaId(Lector::kListaOrdenante);
    EXPECT_EQ(ordenante.Titulo(0), d.titulo);
    EXPECT_EQ(ordenante.Celda(0, 0), d.celda);
  }

  const std::string libre = Izq("CUOTA DE MARZO", 42);
  // Among the known codes tried here, only 16 shows the free text; the others give their fixed
  // name and ignore it. An unknown code, numeric or not, is shown together with the free text and
  // marked red.
  struct Concepto {
    const char* codigo;
    std::string texto;
    bool conocido;
  } conceptos[] = {
      {"01", "Principal", true},
      {"07", "Indemnización", true},
      {"12", "A cuenta costas e intereses", true},
      {"15", "Devolución ingreso", true},
      {"16", "Otros: " + libre, true},
      {"17", "17 - Otros: " + libre, false},
      {"00", "00 - Otros: " + libre, false},
      {"AB", "AB - Otros: " + libre, false},
  };
  for (const Concepto& c : conceptos) {
    SCOPED_TRACE(c.codigo);
    Registros r = ConsignacionesCorrecto();
    // The two characters of the code and the 42 of the text are written together from position 21,
    // so the text begins at 23.
    Pon(8, 21, std::string(c.codigo) + libre)(r);
    Escribe(r);
    const auto lector = Lee();
    const auto& ingresos = lector->Modelo().ListaId(Lector::kListaIngresos);
    EXPECT_EQ(ingresos.Celda(0, 5), c.texto);
    EXPECT_EQ(ingresos.Marcada(0, 5), !c.conocido);
    // The report prints the cell's first 30 characters.
    EXPECT_NE(lector->Seccion(0).find(" " + Izq(c.texto.substr(0, 30), 30) + " GARCÍA"), std::string::npos);
  }
}

TEST_F(Consignaciones, StructuralErrorsNameTheLogicalFileFromTheSecondOn) {
  const Registros bien = ConsignacionesCorrecto();
  // The change made to the second of two logical files.
  auto segundo = [&](const Cambio& cambio) { return Concatena({bien, Con(bien, cambio)}); };
  const std::string otro = "tipo de documento o documento diferente al del registro de cabecera.\n";
  const std::string dato = "código de dato no esperado.\n";
  const std::string falta = "no se ha encontrado el registro ";
  // Record numbers start again at 1 in each logical file: an error in the header of the second is
  // "registro 1 (fichero lógico 2)", not 15.
  auto l2 = [](int registro) { return "Error en el registro " + std::to_string(registro) + " (fichero lógico 2): "; };
  auto sin = [](int registro) { return "Error en el registro " + std::to_string(registro) + ": "; };
  Registros sinIngresos = bien;
  // Removes records 6 to 13, both deposits, so the totals become record 6, where the first deposit
  // is required.
  sinIngresos.erase(sinIngresos.begin() + 5, sinIngresos.begin() + 13);
  // The text depends on what is wrong: another record code counts as a missing record, while the
  // right code with another document or data code has its own message. After a complete deposit, a
  // stray record is reported as a missing deposit, not as missing totals. When the last record is
  // gone, the error is given at 14, one past the 13 that remain.
  const CasoEstructura casos[] = {
      {"header data code", segundo(Pon(1, 18, "000")), l2(1) + dato},
      {"no 03 record", segundo(Pon(2, 0, "05")), l2(2) + falta + "con el nombre del ordenante (0366...002...).\n"},
      {"03 of another document", segundo(Pon(3, 5, "B00000000")), l2(3) + otro},
      {"03 of data code 006", segundo(Pon(3, 18, "006")), l2(3) + dato},
      {"no deposit", Concatena({bien, sinIngresos}), l2(6) + falta + "de ingreso (0566...010...).\n"},
      {"deposit of another document", segundo(Pon(6, 5, "B00000000")), l2(6) + otro},
      {"court record of data code 099", segundo(Pon(7, 18, "099")), l2(7) + dato},
      {"concept before court", segundo([](Registros& r) { std::swap(r[6], r[7]); }),
       l2(7) + falta + "con el nombre del órgano judicial (0766...011...).\n"},
      {"no concept", segundo(Quita(8)), l2(8) + falta + "con el concepto (0966...012...)\n"},
      {"no holder", segundo(Quita(9)), l2(9) + falta + "con el nombre del titular del expediente (1166...014...).\n"},
      {"another record after a deposit", segundo(Pon(10, 0, "07")), l2(10) + falta + "de ingreso (0566...010...).\n"},
      {"no totals at the end", segundo(Quita(14)), l2(14) + falta + "de total (9966...020...).\n"},
      {"totals of another document", segundo(Pon(14, 5, "B00000000")), l2(14) + otro},
      {"totals of data code 021", segundo(Pon(14, 18, "021")), l2(14) + dato},
      // The first logical file is never named.
      {"03 of data code 006 in the first", Con(bien, Pon(3, 18, "006")), sin(3) + dato},
  };
  CompruebaEstructura(casos);
}

TEST_F(Consignaciones, TheMarksOfOneLogicalFileAreGoneInTheNext) {
  Registros primero = ConsignacionesCorrecto();
  Pon(8, 21, "17")(primero);
  Escribe(Concatena({primero, ConsignacionesCorrecto()}));
  Lector lector;
  // Opens the file and returns the number of logical files without reading them all, so that each
  // can be read and checked in turn by its index, from 0.
  ASSERT_EQ(lector.Abre(ruta, false), 2);
  lector.LeeFicheroLogico(ruta, 0);
  EXPECT_TRUE(lector.Modelo().aviso);
  lector.LeeFicheroLogico(ruta, 1);
  // The warning flag, the marks and the error text must all describe the logical file just read;
  // anything kept from the first would show errors in a correct one.
  EXPECT_FALSE(lector.Modelo().aviso);
  EXPECT_TRUE(lector.Modelo().ListaId(Lector::kListaIngresos).Marcas().empty());
  EXPECT_EQ(lector.Modelo().errores, "");
  // Each report section names its logical file.
  EXPECT_NE(lector.Seccion(1).find("\n*** Fichero lógico 2 ***\n"), std::string::npos);
}

}  // namespace
