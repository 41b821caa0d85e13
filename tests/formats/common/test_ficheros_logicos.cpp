// Logical files of every norm: boundaries, count, totals, dates, the same
// results from plain-text and EBCDIC copies, positioning and the structural
// errors.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>

#include "formats/common/TareasFicherosSEPA.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

using Norma = NormaPrueba;
// A reference to the array keeps its bound, so the range loops below visit each row. The two BBVA
// norms are constants of their own outside this table and need a test apart.
const auto& kNormas = kNormasPrueba;

// What one reader tells about one file, gathered so that the readings of two copies can be
// compared field by field.
struct Resultado {
  bool abierto = false;
  char esAscii = 1;
  int cuenta = 0;
  std::vector<double> totales;
  std::vector<std::int64_t> enteros;
  std::vector<std::string> fechas;
};

// Copies the elements that stand before the sentinel and frees the array, so the caller must not
// touch `a` again. An array of 100.0, 250.5 and the sentinel gives two elements; a null array
// gives an empty vector. T is deduced from both arguments, so the sentinel constant must have
// exactly the array's element type.
template <typename T>
std::vector<T> HastaCentinela(T* a, T centinela) {
  std::vector<T> v;
  if (a == nullptr) return v;
  for (T* p = a; *p != centinela; ++p) v.push_back(*p);
  std::free(a);
  return v;
}

// One reader goes through all the steps, opening first, because the later calls are given the path
// but not the norm. A failed opening does not stop the rest: it is kept in `abierto` for the test
// to judge.
Resultado Lee(const Norma& n, const std::string& ruta) {
  CTareasFicherosSEPA t;
  Resultado r;
  r.abierto = t.AbreFichero(n.nombre, ruta.c_str(), 0, n.longitud);
  r.esAscii = t.esAscii;
  r.cuenta = t.CuentaFicherosLogicos(ruta.c_str());
  r.totales = HastaCentinela(t.DameImportesFicherosLogicos(ruta.c_str()), CENTINELA_TOTALES);
  r.enteros = HastaCentinela(t.DameImportesEnterosFicherosLogicos(ruta.c_str()), CENTINELA_TOTALES_ENTERO);
  t.DameFechasCreacion(ruta.c_str(), &r.fechas);
  return r;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own temporary
// installation.
class FicherosLogicos : public ::testing::Test {
 protected:
  InstalacionTemporal instalacion;
};

TEST_F(FicherosLogicos, EveryNormGivesCountTotalsAndDatesOfTwoLogicalFiles) {
  for (const Norma& n : kNormas) {
    SCOPED_TRACE(n.nombre);
    const std::string ruta = instalacion.Ruta("datos.txt");
    // Every norm writes over the same path, so a reader has to take what the file holds now and
    // nothing remembered from the norm before.
    EscribeFichero(ruta, Fichero(DosFicherosLogicos(n), Forma::TextoCrLf));
    const Resultado r = Lee(n, ruta);
    EXPECT_TRUE(r.abierto);
    EXPECT_EQ(r.esAscii, 1);
    EXPECT_EQ(r.cuenta, 2);
    if (n.conTotal) {
      EXPECT_EQ(r.totales, (std::vector<double>{100.00, 250.50}));
      // The whole-number totals drop the cents instead of rounding: 25050 cents are 250.50 in one
      // array and 250 in the other.
      EXPECT_EQ(r.enteros, (std::vector<std::int64_t>{100, 250}));
    } else {
      // A norm without a total still gives one zero for each logical file, so the array stays as
      // long as the count.
      EXPECT_EQ(r.totales, (std::vector<double>{0, 0}));
    }
    // The dates come out in one form whatever the norm's layout: 15 March 2024 is written as
    // 240315, 150324, 20240315 or 15032024 for types 1 to 4. The second date, 1 December, would
    // turn into 12 January if day and month were exchanged.
    EXPECT_EQ(r.fechas, (std::vector<std::string>{"2024-03-15T00:00:00", "2024-12-01T00:00:00"}));
  }
}

TEST_F(FicherosLogicos, EbcdicAndPlainTextCopiesGiveTheSameResults) {
  for (const Norma& n : kNormas) {
    SCOPED_TRACE(n.nombre);
    const Registros registros = DosFicherosLogicos(n);
    const std::string texto = instalacion.Ruta("texto.txt");
    EscribeFichero(texto, Fichero(registros, Forma::TextoCrLf));
    const Resultado esperado = Lee(n, texto);
    // Each form takes away something a reader could lean on: the short text loses its trailing
    // blanks, so records fall below the norm's length; the fixed form has no line ends, so only
    // the length separates records; EBCDIC changes the bytes as well. The CR LF reading above is
    // the reference.
    for (Forma forma : {Forma::TextoCortoLf, Forma::TextoFijo, Forma::Ebcdic}) {
      SCOPED_TRACE(static_cast<int>(forma));
      const std::string copia = instalacion.Ruta("copia.txt");
      EscribeFichero(copia, Fichero(registros, forma));
      const Resultado r = Lee(n, copia);
      EXPECT_EQ(r.esAscii, forma == Forma::Ebcdic ? 0 : 1);
      EXPECT_EQ(r.abierto, esperado.abierto);
      EXPECT_EQ(r.cuenta, esperado.cuenta);
      EXPECT_EQ(r.totales, esperado.totales);
      EXPECT_EQ(r.enteros, esperado.enteros);
      EXPECT_EQ(r.fechas, esperado.fechas);
    }
  }
}

TEST_F(FicherosLogicos, PositioningLeavesTheFileOnEachLogicalFilesFirstRecord) {
  const Norma& n = kNormas[0];
  for (Forma forma : {Forma::TextoCrLf, Forma::Ebcdic}) {
    const std::string ruta = instalacion.Ruta("datos.txt");
    EscribeFichero(ruta, Fichero(DosFicherosLogicos(n), forma));
    // Once with the offsets kept by the count, once by reading from the start.
    for (bool contado : {true, false}) {
      SCOPED_TRACE(contado);
      CTareasFicherosSEPA t;
      ASSERT_TRUE(t.AbreFichero(n.nombre, ruta.c_str(), 0, n.longitud));
      if (contado) {
        ASSERT_EQ(t.CuentaFicherosLogicos(ruta.c_str()), 2);
      }
      // The test opens the stream itself and hands it over; LeeRegistro takes no file, so the
      // reader keeps this one from the positioning on.
      FILE* f = std::fopen(ruta.c_str(), "rb");
      char registro[kTamanoRegistroLeido];
      t.PosicionaFicheroLogico(f, 1);
      // Records are counted within the logical file reached: 0 before its first record is read and
      // 1 after it, although three records of the first logical file come before.
      EXPECT_EQ(t.numeroRegistro, 0);
      t.LeeRegistro(registro);
      EXPECT_EQ(t.numeroRegistro, 1);
      // Positions count from zero, so 1 is the second logical file, told from the first by its
      // date. The expected text is the same for both forms, which means that LeeRegistro hands
      // over EBCDIC records already converted.
      EXPECT_EQ(std::string(registro, 38), Registro(38, {{0, "01ORD34145001"}, {25, "20241201"}}));
      t.LeeRegistro(registro);
      EXPECT_EQ(std::string(registro, 2), "02");
      // No third logical file: the file is left at its end.
      t.PosicionaFicheroLogico(f, 2);
      EXPECT_TRUE(std::feof(f));
      std::fclose(f);
      // The stream was closed just above, so the reader must not keep a pointer to it when it is
      // destroyed.
      t.fichero = nullptr;
    }
  }
}

// The header's 0000000123456 is 1234.56. The second record has 99 cents at the same column, so
// adding up the records would give 1235.55 and fail.
TEST_F(FicherosLogicos, ImportBbvaIsOneLogicalFileTotalledFromItsHeader) {
  const std::string ruta = instalacion.Ruta("bbva.txt");
  EscribeFichero(ruta, Fichero({Registro(407, {{0, "01"}, {15, "20240315"}, {23, Importe(123456, 13)}}),
                                Registro(407, {{0, "02"}, {23, Importe(99, 13)}})},
                               Forma::TextoCrLf));
  CTareasFicherosSEPA t;
  // Opened under the national norm's name with 407-character records, the file is recognised as
  // the import norm, and the reader leaves that name in normaReconocida.
  ASSERT_TRUE(t.AbreFichero("Confirming BBVA", ruta.c_str(), 0, 407));
  EXPECT_EQ(t.normaReconocida, "Confirming Importacion BBVA");
  // Lee uses just the name and the length of the norm, so the function that would build its
  // records can be null.
  const Resultado r = Lee({"Confirming Importacion BBVA", 407, 3, true, nullptr}, ruta);
  EXPECT_EQ(r.cuenta, 1);
  EXPECT_EQ(r.totales, (std::vector<double>{1234.56}));
  EXPECT_EQ(r.fechas, (std::vector<std::string>{"2024-03-15T00:00:00"}));
}

TEST(LimiteFicheroLogico, Sepa19FirstRecordsNameTheirExactSubNorm) {
  const char* familias[][2] = {{"01", "PRES"}, {"11", "RECH"}, {"21", "DEVO"}, {"31", "RETR"}};
  const char* versiones[][2] = {{"19143001", "14"}, {"19154001", "15"}, {"19445001", "44"}};
  for (const auto& f : familias) {
    for (const auto& v : versiones) {
      CTareasFicherosSEPA t;
      t.norma = "SEPA 19-";
      // The family code and the version code make the start of the record: 01 and 19143001 give
      // 0119143001, which must turn the norm into "SEPA 19-14 PRES".
      const std::string r = std::string(f[0]) + v[0];
      // A match has a side effect: it rewrites the reader's own norm with the exact name, so each
      // combination needs a new reader that starts from the bare "SEPA 19-".
      EXPECT_TRUE(t.EsLimiteFicheroLogico(t.norma, r.c_str(), PRIMER_REGISTRO)) << r;
      EXPECT_EQ(t.norma, std::string("SEPA 19-") + v[1] + " " + f[1]);
      // The refined name still selects the SEPA 19 row.
      EXPECT_TRUE(t.EsLimiteFicheroLogico(t.norma, "99", ULTIMO_REGISTRO));
    }
  }
  CTareasFicherosSEPA t;
  t.norma = "SEPA 19-";
  // An unknown version (16) and an unknown family (41) are both refused, and a refusal must leave
  // the norm's name as it was.
  EXPECT_FALSE(t.EsLimiteFicheroLogico(t.norma, "0119163001", PRIMER_REGISTRO));
  EXPECT_FALSE(t.EsLimiteFicheroLogico(t.norma, "4119143001", PRIMER_REGISTRO));
  EXPECT_EQ(t.norma, "SEPA 19-");
}

TEST(LimiteFicheroLogico, KeysMustStandInTheRecordAndKindsAreOneOrTwo) {
  // Each row asks whether a record bounds a logical file of the norm. The record goes in as a C
  // string, so a short one shows whether columns past its end are checked: "Confirming Unico"
  // needs "FU" at column 170, hence 172 characters. "99ORD" does close a SEPA 34-14 file, but kind
  // 3 asks for neither end and matches nothing.
  struct Caso {
    const char* norma;
    std::string registro;
    int tipo;
    bool limite;
  } casos[] = {
      {"VisorEmbargos", Registro(30, {{0, "4"}, {23, "4"}}), 1, true},
      {"VisorEmbargos", Registro(30, {{0, "4"}, {23, "7"}}), 1, false},
      {"VisorEmbargos", "4", 1, false},  // no phase: the record is too short
      {"SEPA 34-14", "99ORD", 3, false},
      {"Confirming Unico", Registro(172, {{0, "1"}, {170, "FU"}}), 1, true},
      {"Confirming Unico", "1", 1, false},
      {"Confirming Bankia", Registro(31, {{30, "Z"}}), 2, true},
      {"Norma desconocida", "01ORD34145001", 1, false},
      // The BBVA rows go by length, whatever the kind.
      {"Confirming BBVA", std::string(212, 'x'), 7, true},
      {"Confirming BBVA", std::string(300, 'x'), 1, false},
  };
  for (const Caso& c : casos) {
    CTareasFicherosSEPA t;
    EXPECT_EQ(t.EsLimiteFicheroLogico(c.norma, c.registro.c_str(), c.tipo), c.limite) << c.norma << " " << c.tipo;
  }
}

// A structural error: its exact text in the ".error" file, -1 from the
// count and no array from the totals, without ending the test process.
TEST_F(FicherosLogicos, StructuralErrorsAreReportedAndReturnMinusOne) {
  const std::string cab = Registro(600, {{0, "01ORD34145001"}});
  const std::string det = Registro(600, {{0, "02SCT34145002"}});
  const std::string tot = Registro(600, {{0, "99ORD"}, {5, Importe(100, 17)}});
  // `registro` counts from 1 through the whole physical file and does not start again at each
  // logical file: in the second case the stray detail is record 3, after a complete logical file
  // of two. When the file ends too soon, the last record read is the one named.
  struct Caso {
    const char* que;
    Registros registros;
    int registro;
  } casos[] = {
      {"a first record inside an open logical file", {cab, det, cab, det, tot}, 3},
      {"a record between logical files", {cab, tot, det, cab, tot}, 3},
      {"a file that ends inside a logical file", {cab, det}, 2},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const std::string ruta = instalacion.Ruta("malo.txt");
    const std::string error = instalacion.Ruta("trabajo/TMP.MV/malo.txt.error");
    // All the cases share one ".error" file, and the exact comparison below would fail on text
    // left by the case before.
    std::remove(error.c_str());
    EscribeFichero(ruta, Fichero(c.registros, Forma::TextoCrLf));
    CTareasFicherosSEPA t;
    t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 600);
    testing::internal::CaptureStdout();
    EXPECT_EQ(t.CuentaFicherosLogicos(ruta.c_str()), -1);
    EXPECT_EQ(t.UltimoCodigoFin(), -1);
    EXPECT_EQ(t.DameImportesFicherosLogicos(ruta.c_str()), nullptr);
    // The error path has to close the file too, not just the normal end.
    EXPECT_EQ(t.fichero, nullptr);
    const std::string texto =
        "Error en el registro " + std::to_string(c.registro) +
        ": encontrado fichero lógico no reconocido para la norma SEPA 34-14.\n";
    // Both calls reported it; outside the SEPA viewers it is echoed too.
    EXPECT_EQ(LeeTodo(error), texto + texto);
    // The file gets the cp1252 text as it is; the echo on standard output carries the data file's
    // name in front and is converted to UTF-8.
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              qz::texto::Cp1252AUtf8("malo.txt: " + texto + "malo.txt: " + texto));
  }
}

TEST_F(FicherosLogicos, RecordsBeforeTheFirstLogicalFileAreAStructuralError) {
  const std::string ruta = instalacion.Ruta("malo.txt");
  EscribeFichero(ruta, Fichero({Registro(600, {{0, "02SCT34145002"}}), Registro(600, {{0, "99ORD"}}),
                                Registro(600, {{0, "01ORD34145001"}}), Registro(600, {{0, "99ORD"}})},
                               Forma::TextoCrLf));
  // The norm is set by hand and AbreFichero is not called, so the count is the first to meet the
  // stray records. It must blame record 1, though a complete logical file follows from record 3.
  CTareasFicherosSEPA t;
  t.norma = "SEPA 34-14";
  testing::internal::CaptureStdout();
  EXPECT_EQ(t.CuentaFicherosLogicos(ruta.c_str()), -1);
  testing::internal::GetCapturedStdout();
  const std::string error = LeeTodo(instalacion.Ruta("trabajo/TMP.MV/malo.txt.error"));
  const std::string texto = "Error en el registro 1: encontrado fichero lógico no reconocido para la norma SEPA 34-14.\n";
  EXPECT_EQ(error.substr(error.size() - texto.size()), texto);
}

TEST_F(FicherosLogicos, InAViewerAStructuralErrorLeavesForMainWithMinusOne) {
  const std::string ruta = instalacion.Ruta("malo.txt");
  EscribeFichero(ruta, Fichero({Registro(600, {{0, "01ORD34145001"}}), Registro(600, {{0, "02"}})}, Forma::TextoCrLf));
  // The mode is static and holds for every reader in the process. The guard below resets it
  // however the test is left; otherwise a later structural error would throw where its test
  // expects -1.
  CTareasFicherosSEPA::EstableceModoVisor(true);
  struct Restaura {
    ~Restaura() { CTareasFicherosSEPA::EstableceModoVisor(false); }
  } restaura;
  CTareasFicherosSEPA t;
  t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 600);
  testing::internal::CaptureStdout();
  // Starting from 0 makes the test fail if the count returns normally instead of throwing
  // FinProceso.
  int codigo = 0;
  try {
    t.CuentaFicherosLogicos(ruta.c_str());
  } catch (const FinProceso& fin) {
    codigo = fin.Codigo();
  }
  testing::internal::GetCapturedStdout();
  // The viewer's main ends the process with it (255 for its caller).
  EXPECT_EQ(codigo, -1);
  EXPECT_EQ(t.UltimoCodigoFin(), -1);
}

TEST_F(FicherosLogicos, AFileOfAnotherNormIsRefusedWithItsReason) {
  const std::string ruta = instalacion.Ruta("otro.txt");
  EscribeFichero(ruta, Fichero({Registro(600, {{0, "0119143001"}})}, Forma::TextoCrLf));
  {
    // The three blocks cover the ways a refusal is told: with 1 as third argument it comes in a
    // message box, with 0 and the SEPA family set it goes to the ".error" file without the file's
    // name, and a missing file is named by its full path.
    GuionMensajes guion;
    guion.Espera("Error en en registro 1: el fichero \"otro.txt\" no es del tipo \"SEPA 34-14\".\n");
    CTareasFicherosSEPA t;
    EXPECT_FALSE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 1, 600));
    EXPECT_EQ(guion.Recibidos().at(0).tipo, qz::TipoMensaje::Stop);
  }
  {
    CTareasFicherosSEPA::EstableceFamiliaSepa(true);
    CTareasFicherosSEPA t;
    EXPECT_FALSE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 600));
    // The family flag is static as well and has to be taken back before another reader is made.
    CTareasFicherosSEPA::EstableceFamiliaSepa(false);
    EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/otro.txt.error")),
              "Error en en registro 1: el fichero no es del tipo \"SEPA 34-14\".\n");
  }
  {
    GuionMensajes guion;
    guion.Espera("No existe el fichero o el directorio: \"" + instalacion.Ruta("falta.txt") + "\"\n");
    CTareasFicherosSEPA t;
    EXPECT_FALSE(t.AbreFichero("SEPA 34-14", instalacion.Ruta("falta.txt").c_str(), 1, 600));
  }
}

}  // namespace
