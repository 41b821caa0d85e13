// The totals library as the core library and the console tools call it:
// every viewer name of its table, the mobility export, the ISO 20022 total
// through our XML viewers, the fixed-position totals of older formats and
// the AEB 34 sum. A malformed file never ends this process.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

#include "formats/common/TareasFicherosSEPA.h"
#include "formats/common/TotalesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/tools/XmlIso/documentos_prueba.h"

using namespace qz::prueba;

namespace {

std::vector<double> HastaCentinela(double* a) {
  std::vector<double> v;
  for (double* p = a; p != nullptr && *p != CENTINELA_TOTALES; ++p) v.push_back(*p);
  std::free(a);
  return v;
}

const NormaPrueba& kBbvaNacional = kBbvaNacionalPrueba;

class Totales : public ::testing::Test {
 protected:
  // Two logical files of 100.50 and 200.25 (one of 100.50 for the norms
  // that have one per file).
  std::string Escribe(const NormaPrueba& n, bool dos = true, Forma forma = Forma::TextoCrLf) {
    const std::string ruta = instalacion.Ruta("datos de prueba.txt");
    EscribeFichero(ruta, Fichero(dos ? DosFicherosLogicos(n, 10050, 20025)
                                     : n.logico(FechaEnFormato(n.tipoFecha, "20240315"), 10050),
                                 forma));
    return ruta;
  }
  InstalacionTemporal instalacion;
};

NormaPrueba Sepa19(const char* codigo) { return {"SEPA 19-", 600, 3, true, LogicoSepa19(codigo)}; }

TEST_F(Totales, EveryViewerOfTheTableGivesItsLargestLogicalFileTotal) {
  struct Caso {
    const char* programa;
    NormaPrueba norma;
    bool dos;
  } casos[] = {
      {"VisorPagosDomiciliados.exe", NormaPruebaLlamada("VisorPagosDomiciliados"), true},
      {"VisorTransferenciasSepa.exe", NormaPruebaLlamada("SEPA 34-14"), true},
      {"VisorTransferenciasSepaNominas.exe", NormaPruebaLlamada("SEPA 34-14"), true},
      {"VisorAdeudosSepa.exe", Sepa19("01"), true},
      {"VisorAdeudosSepaPres.exe", Sepa19("01"), true},
      {"VisorAdeudosSepaDevo.exe", Sepa19("21"), true},
      {"VisorNorma341.exe", NormaPruebaLlamada("Confirming 34_1"), true},
      {"VisorBanesto.exe", NormaPruebaLlamada("Confirming Banesto"), true},
      {"VisorBankia.exe", NormaPruebaLlamada("Confirming Bankia"), true},
      {"VisorBankinter.exe", NormaPruebaLlamada("Confirming Bankinter"), true},
      {"VisorBnpParibas.exe", NormaPruebaLlamada("Confirming BNP"), true},
      {"VisorCaixaBank.exe", NormaPruebaLlamada("Confirming CaixaBank"), true},
      {"VisorSabadell.exe", NormaPruebaLlamada("Confirming Sabadell"), true},
      {"VisorUnico.exe", NormaPruebaLlamada("Confirming Unico"), true},
      {"VISORUNICO.EXE", NormaPruebaLlamada("Confirming Unico"), true},
      {"VisorSantander.exe", NormaPruebaLlamada("Confirming Santander"), true},
      {"VisorConsignaciones.exe", NormaPruebaLlamada("Consignaciones Judiciales"), true},
      {"VisorImportBbva.exe", NormaPruebaLlamada("Confirming Importacion BBVA"), false},
      {"VisorBbva.exe", kBbvaNacional, false},
      {"SelectorBbva.exe", kBbvaNacional, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = Escribe(c.norma, c.dos);
    double* totales = nullptr;
    EXPECT_EQ(dameTotales(c.programa, ruta.c_str(), &totales), c.dos ? 200.25 : 100.50);
    EXPECT_EQ(HastaCentinela(totales), c.dos ? std::vector<double>({100.50, 200.25}) : std::vector<double>({100.50}));
    // Callers that only want the amount pass no array.
    EXPECT_EQ(dameTotales(c.programa, ruta.c_str(), nullptr), c.dos ? 200.25 : 100.50);
  }
  // Records read at the viewers' own lengths: a Sabadell file of fixed
  // 300-character records without line ends.
  const std::string fijo = Escribe(NormaPruebaLlamada("Confirming Sabadell"), true, Forma::TextoFijo);
  EXPECT_EQ(dameTotales("VisorSabadell.exe", fijo.c_str(), nullptr), 200.25);
  // The BBVA norm in any letter case.
  EXPECT_EQ(totalNuevos(Escribe(kBbvaNacional, false).c_str(), "confirming bbva", nullptr), 100.50);
}

TEST_F(Totales, ViewersWithoutATotalGiveMinusOneHundred) {
  const std::string ruta = Escribe(NormaPruebaLlamada("SEPA 34-14"));
  double marca = 0;
  for (const char* programa : {"VisorEmbargos.exe", "VisorEuroBbva.exe", "VisorAdeudosSepaPres.EXE",
                               "VisorTransferenciasSepa.EXE", "VisorDocumentos.exe", ""}) {
    double* totales = &marca;
    EXPECT_EQ(dameTotales(programa, ruta.c_str(), &totales), -100) << programa;
    EXPECT_EQ(totales, &marca) << programa;
  }
}

TEST_F(Totales, AMalformedFileIsMinusOneAndNeverEndsTheCaller) {
  const std::string ruta = instalacion.Ruta("roto.txt");
  EscribeFichero(ruta, Fichero({Registro(600, {{0, "01ORD34145001"}}), Registro(600, {{0, "02SCT34145002"}})},
                               Forma::TextoCrLf));
  double marca = 0;
  double* totales = &marca;
  testing::internal::CaptureStdout();
  EXPECT_EQ(dameTotales("VisorTransferenciasSepa.exe", ruta.c_str(), &totales), -1);
  EXPECT_EQ(totales, nullptr);
  EXPECT_EQ(dameDatosMov("VisorTransferenciasSepa.exe", ruta.c_str()), -1);
  testing::internal::GetCapturedStdout();
  const std::string texto = "Error en el registro 2: encontrado fichero lógico no reconocido para la norma SEPA 34-14.\n";
  // Each request is a run of its own: its error replaces the earlier one's.
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/roto.txt.error")), texto);
  EXPECT_FALSE(CTareasFicherosSEPA::ModoVisor());

  // Not of the norm, or no file at all.
  testing::internal::CaptureStdout();
  EXPECT_EQ(dameTotales("VisorUnico.exe", ruta.c_str(), nullptr), -1);
  EXPECT_EQ(dameTotales("VisorUnico.exe", instalacion.Ruta("falta.txt").c_str(), nullptr), -1);
  testing::internal::GetCapturedStdout();
}

TEST_F(Totales, AnAmountFieldThatIsNoNumberIsAStructuralErrorNeverAZeroTotal) {
  const NormaPrueba& sepa34 = NormaPruebaLlamada("SEPA 34-14");
  Registros letra = DosFicherosLogicos(sepa34, 10050, 20025);
  letra[5].replace(5, 17, "0000000000002O025");
  struct Caso {
    const char* que;
    const char* programa;
    std::string datos;
    std::string error;
  } casos[] = {
      // Told by its record length alone, an EBCDIC copy opens as plain text.
      {"EBCDIC copy of a BBVA import file", "VisorImportBbva.exe",
       Fichero(NormaPruebaLlamada("Confirming Importacion BBVA").logico("20240315", 10050), Forma::Ebcdic),
       "Error en el registro 1: encontrado fichero lógico no reconocido para la norma Confirming Importacion BBVA.\n"},
      {"a letter in the second logical file's total", "VisorTransferenciasSepa.exe", Fichero(letra, Forma::TextoCrLf),
       "Error en el registro 6: encontrado fichero lógico no reconocido para la norma SEPA 34-14.\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const std::string ruta = instalacion.Ruta("importe.txt");
    EscribeFichero(ruta, c.datos);
    std::remove(instalacion.Ruta("trabajo/TMP.MV/importe.txt.error").c_str());
    testing::internal::CaptureStdout();
    EXPECT_EQ(dameTotales(c.programa, ruta.c_str(), nullptr), -1);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/importe.txt.error")), c.error);
  }
  // Signs and blanks are part of a number.
  Registros signo = DosFicherosLogicos(sepa34, 10050, 20025);
  signo[2].replace(5, 17, "   -0000000001005");
  EscribeFichero(instalacion.Ruta("signo.txt"), Fichero(signo, Forma::TextoCrLf));
  double* totales = nullptr;
  EXPECT_EQ(dameTotales("VisorTransferenciasSepa.exe", instalacion.Ruta("signo.txt").c_str(), &totales), 200.25);
  EXPECT_EQ(HastaCentinela(totales), std::vector<double>({-10.05, 200.25}));
}

TEST_F(Totales, MobilityExportByViewerName) {
  struct Caso {
    const char* programa;
    NormaPrueba norma;
    bool dos;
    Forma forma;
    std::string movinfo;
  } casos[] = {
      {"VisorTransferenciasSepa.exe", NormaPruebaLlamada("SEPA 34-14"), true, Forma::TextoCrLf,
       "Fecha creaccion - Importe total\r\n2024-03-15T00:00:00 - 100.50\r\n2024-12-01T00:00:00 - 200.25\r\n"
       "Importe total mayor\r\n200.25\r\nImporte total fichero fisico\r\n300.75\r\n"},
      // AEB 63 records of 650 characters, without line ends.
      {"VisorEmbargos.exe", NormaPruebaLlamada("VisorEmbargos"), true, Forma::TextoFijo,
       "Fecha creaccion - Importe total\r\n2024-03-15T00:00:00 - 0.00\r\n2024-12-01T00:00:00 - 0.00\r\n"},
      {"VisorImportBbva.exe", NormaPruebaLlamada("Confirming Importacion BBVA"), false, Forma::TextoCrLf,
       "Fecha creaccion - Importe total\r\n2024-03-15T00:00:00 - 100.50\r\nImporte total mayor\r\n100.50\r\n"
       "Importe total fichero fisico\r\n100.50\r\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = Escribe(c.norma, c.dos, c.forma);
    EXPECT_EQ(dameDatosMov(c.programa, ruta.c_str()), 0);
    EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/datos de prueba.txt.movinfo")), c.movinfo);
  }
  const std::string ruta = Escribe(NormaPruebaLlamada("SEPA 34-14"));
  testing::internal::CaptureStdout();
  EXPECT_EQ(dameDatosMov("VisorUnico.exe", ruta.c_str()), 8);
  EXPECT_EQ(dameDatosMov("VisorDocumentos.exe", ruta.c_str()), 8);
  testing::internal::GetCapturedStdout();
}

// The ISO 20022 total: our XML viewers run as "java -jar NAME.jar".
class TotalIso : public Totales {
 protected:
  void SetUp() override {
    for (const char* p : {"XmlAbonos", "XmlCobros"})
      ASSERT_EQ(::symlink((DirectorioProgramas() + "/" + p).c_str(), (instalacion.Instalacion() + "/" + p).c_str()), 0);
    // The files of the totals go to a directory of this test.
    temporal_ = instalacion.Ruta("temporal");
    qz::ficheros::CreaDirectorios(temporal_);
    if (const char* t = std::getenv("TMP")) tmpAnterior_ = t;
    ::setenv("TMP", temporal_.c_str(), 1);
  }
  void TearDown() override {
    if (tmpAnterior_) ::setenv("TMP", tmpAnterior_->c_str(), 1);
    else ::unsetenv("TMP");
  }
  std::string Xml(const std::string& nombre, const MensajeIso& m) {
    const std::string ruta = instalacion.Ruta(nombre);
    instalacion.Escribe(ruta, DocumentoIso(m));
    return ruta;
  }
  std::string temporal_;
  std::optional<std::string> tmpAnterior_;
};

TEST_F(TotalIso, TheViewerWritesTheTotalIntoAFileOfThisCall) {
  const std::string ruta = Xml("transferencias \"con\" blancos.xml", {.bloques = {{"100.50", "1"}, {"200.25"}}});
  EXPECT_EQ(totalIso(ruta.c_str(), "java -jar XmlAbonos.jar"), 301.75);
  EXPECT_EQ(dameTotales("java -jar XmlAbonos.jar", ruta.c_str(), nullptr), 301.75);
  const std::string adeudos = Xml("adeudos.xml", {.adeudos = true, .bloques = {{"12.34"}}});
  EXPECT_EQ(dameTotales("javaw -jar XmlCobros.jar", adeudos.c_str(), nullptr), 12.34);
  // A jar named with its folder is our program of that name.
  EXPECT_EQ(totalIso(adeudos.c_str(), "java -jar /opt/otra/XmlCobros.jar"), 12.34);
  // Nothing is left behind, in the current directory or elsewhere.
  EXPECT_FALSE(qz::ficheros::Existe("f.t"));
  EXPECT_TRUE(qz::ficheros::BuscaFicheros(temporal_, "*.*").empty());
}

TEST_F(TotalIso, ConcurrentCallersGetTheirOwnTotals) {
  std::vector<std::string> rutas;
  for (int i = 0; i < 6; ++i)
    rutas.push_back(Xml("m" + std::to_string(i) + ".xml", {.bloques = {{std::to_string(i + 1) + "00.00"}}}));
  std::vector<double> totales(rutas.size());
  std::vector<std::thread> hilos;
  for (std::size_t i = 0; i < rutas.size(); ++i)
    hilos.emplace_back([&, i] { totales[i] = totalIso(rutas[i].c_str(), "java -jar XmlAbonos.jar"); });
  for (auto& h : hilos) h.join();
  for (std::size_t i = 0; i < rutas.size(); ++i) EXPECT_EQ(totales[i], (i + 1) * 100.0) << i;
  EXPECT_TRUE(qz::ficheros::BuscaFicheros(temporal_, "*.*").empty());
}

TEST_F(TotalIso, NoTotalWithoutAViewerThatSucceeds) {
  const std::string transferencias = Xml("t.xml", {.bloques = {{"10.00"}}});
  // The debits viewer refuses a transfer message: no total, no box here.
  EXPECT_EQ(totalIso(transferencias.c_str(), "java -jar XmlCobros.jar"), -1);
  const std::string texto = "Error al ejecutar el Visualizador: java -jar XmlNada.jar.\nConsulte con el Administrador de QUILLEX/QZ.";
  {
    GuionMensajes guion;
    guion.Espera(texto);
    EXPECT_EQ(totalIso(transferencias.c_str(), "java -jar XmlNada.jar"), -1);
  }
  // A directory of the jar's name is no viewer.
  qz::ficheros::CreaDirectorios(instalacion.Ruta("trabajo/XmlAbonos.jar"));
  {
    GuionMensajes guion;
    guion.Espera("Error al ejecutar el Visualizador: java -jar XmlAbonos.jar.");
    EXPECT_EQ(dameTotales("java -jar XmlAbonos.jar", transferencias.c_str(), nullptr), -1);
  }
  EXPECT_TRUE(qz::ficheros::BuscaFicheros(temporal_, "*.*").empty());
}

TEST_F(Totales, FixedPositionTotalsOfOlderFormats) {
  struct Caso {
    const char* que;
    double (*total)(const char*);
    bool primera;
    int longitud, columna, ancho;
  } casos[] = {
      {"AEB 19", totalAEB19, false, 162, 89, 10},
      {"AEB 58", totalAEB58, false, 162, 89, 10},
      {"Norma 60", totalVisorNorma60, false, 100, 37, 18},
      {"Embargos", totalVisorEmbargos, false, 400, 14, 15},
      {"BBVA", totalVisorBbva, true, 210, 24, 13},
      {"BSCH URQ", totalConfirmingBSCHURQ, false, 282, 8, 15},
      {"Banco Valencia", totalConfirmingBancoValencia, false, 282, 253, 12},
      {"Banco Pastor", totalConfirmingBancoPastor, false, 282, 252, 15},
      {"Caja Madrid", totalConfirmingCajaMadrid, false, 300, 47, 15},
      {"Bancaja", totalConfirmingBancaja, false, 325, 15, 15},
      {"Banesto", totalVisorBanesto, false, 110, 26, 12},
      {"Popular", totalConfirmingPopular, false, 72, 30, 12},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    // Enough records for the 500 bytes the readers look at; the total at its
    // 1-based column of the first or last one, the others full of nines.
    Registros r(static_cast<std::size_t>(600 / c.longitud + 2), Registro(c.longitud, {{0, std::string(c.longitud, '9')}}));
    (c.primera ? r.front() : r.back()) = Registro(c.longitud, {{c.columna - 1, Importe(123456, c.ancho)}});
    std::string lf;  // LF line ends and an old editor's end-of-file mark
    for (const std::string& x : r) lf += x + "\n";
    lf += "\x1A";
    Registros corta = r;
    corta.back().erase(corta.back().find_last_not_of(' ') + 1);
    // Files shorter than the 500 bytes the readers look at: the record with
    // the total alone, or it and one more.
    const Registros sola = {c.primera ? r.front() : r.back()};
    const Registros dos = c.primera ? Registros{r.front(), r[1]} : Registros{r[1], r.back()};
    const std::string formas[] = {
        Fichero(r, Forma::TextoCrLf),
        Fichero(corta, Forma::TextoCrLf),  // a last record without its trailing blanks
        lf,
        Fichero(r, Forma::TextoFijo),
        Fichero(r, Forma::Ebcdic),
        Fichero(sola, Forma::TextoCrLf),
        Fichero(sola, Forma::TextoFijo),
        Fichero(dos, Forma::TextoCrLf),
        Fichero(dos, Forma::TextoFijo),
        Fichero(dos, Forma::Ebcdic),
    };
    for (const std::string& datos : formas) {
      SCOPED_TRACE(&datos - formas);
      const std::string ruta = instalacion.Ruta("antiguo.txt");
      EscribeFichero(ruta, datos);
      EXPECT_EQ(c.total(ruta.c_str()), 1234.56);
    }
    // A field that is no number, even once read as EBCDIC, gives no total;
    // nor does one that is not there (a line that ends before it, as a last
    // "FIN DE FICHERO" line does, or ends inside it) or holds only blanks:
    // read as 0 it would pass every amount limit.
    Registros letra = r;
    (c.primera ? letra.front() : letra.back()).replace(static_cast<std::size_t>(c.columna), 1, "x");
    Registros fin = r, cortada = r, blancos = r;
    (c.primera ? fin.front() : fin.back()) = "FIN DE FICHERO";
    std::string& mitad = c.primera ? cortada.front() : cortada.back();
    mitad.resize(static_cast<std::size_t>(c.columna - 1 + c.ancho / 2));
    (c.primera ? blancos.front() : blancos.back()).replace(static_cast<std::size_t>(c.columna - 1),
                                                            static_cast<std::size_t>(c.ancho),
                                                            static_cast<std::size_t>(c.ancho), ' ');
    for (const Registros* sin : {&letra, &fin, &cortada, &blancos}) {
      SCOPED_TRACE(sin - &letra);
      const std::string ruta = instalacion.Ruta("sin.txt");
      EscribeFichero(ruta, Fichero(*sin, Forma::TextoCrLf));
      EXPECT_EQ(c.total(ruta.c_str()), -1);
    }
  }
  // An empty file has no line to read; a missing one cannot be opened.
  const std::string vacio = instalacion.Ruta("vacio.txt");
  EscribeFichero(vacio, "");
  testing::internal::CaptureStdout();
  EXPECT_EQ(totalVisorNorma60(vacio.c_str()), -1);
  EXPECT_EQ(totalVisorBbva(vacio.c_str()), -1);
  EXPECT_EQ(totalVisorBbva(instalacion.Ruta("falta.txt").c_str()), -1);
  EXPECT_EQ(totalVisorNorma60(instalacion.Ruta("falta.txt").c_str()), -1);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

TEST_F(Totales, Aeb34SumsItsPaymentRecords) {
  const Registros registros = {
      Registro(72, {{0, "0356"}, {26, "001"}}),
      Registro(72, {{0, "0656"}, {26, "010"}, {29, Importe(999999, 12)}}),
      Registro(72, {{0, "0856"}, {26, "002"}, {29, Importe(10050, 12)}}),
      Registro(72, {{0, "0856"}, {26, "001"}, {29, Importe(777, 12)}}),  // its own total: not a payment
      Registro(72, {{0, "0856"}, {26, "003"}, {29, Importe(20025, 12)}}),
  };
  const std::string ruta = instalacion.Ruta("aeb34.txt");
  for (Forma forma : {Forma::TextoCrLf, Forma::TextoFijo, Forma::Ebcdic}) {
    EscribeFichero(ruta, Fichero(registros, forma));
    EXPECT_EQ(totalAEB34(ruta.c_str()), 300.75) << static_cast<int>(forma);
    EXPECT_EQ(totalGip_Nacional(ruta.c_str()), 300.75) << static_cast<int>(forma);
  }
  EscribeFichero(ruta, "");
  EXPECT_EQ(totalAEB34(ruta.c_str()), 0);
  GuionMensajes guion;
  guion.Espera("No existe el fichero o el directorio: \n\n\"" + instalacion.Ruta("falta.txt") + "\"");
  EXPECT_EQ(totalAEB34(instalacion.Ruta("falta.txt").c_str()), -1);
}

}  // namespace
