// The dispatchers VisorAdeudosSepa and SelectorBbva. Copied into a folder
// of their own beside stand-in viewers (links to the echo helper, which
// prints its name and arguments and ends with the code it is told), they
// show which viewer they choose for each layout, what they pass it and
// what they make of its exit code; from the build folder they run the real
// viewers; a viewer left in the current directory is never run.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "apps/viewers/despachadores/Despachador.h"
#include "platform/ficheros.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/programas.h"

using namespace qz::prueba;
using qz::visores::BuscaDespachador;
using qz::visores::EligeVisor;

namespace {

// An environment variable for the programs run while it lives.
class Variable {
 public:
  // The name is kept as a bare pointer, not copied, so it has to outlive the object; the tests
  // pass literals.
  Variable(const char* nombre, const std::string& valor) : nombre_(nombre) {
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may stop being valid once the environment changes.
    if (const char* v = std::getenv(nombre)) anterior_ = v;
    ::setenv(nombre, valor.c_str(), 1);
  }
  // Puts back what the constructor found. Two objects on the same variable must therefore end in
  // the reverse order of their creation, which block scope gives.
  ~Variable() {
    if (anterior_) ::setenv(nombre_, anterior_->c_str(), 1);
    else ::unsetenv(nombre_);
  }

 private:
  const char* nombre_;
  // Empty when the variable did not exist, which is different from existing with an empty value:
  // the first is unset again, the second is restored as "".
  std::optional<std::string> anterior_;
};

// Expected output for a message box, with the kind in brackets. A final newline is added only if
// the text lacks one, so "Error 8 ejecutando x" gains one while a text already ending in a newline
// is left as it is.
std::string Caja(const char* tipo, const std::string& texto) {
  return std::string("[") + tipo + "] " + texto + (texto.ends_with('\n') ? "" : "\n");
}

// What the echo helper prints for a run.
std::string Eco(const std::string& programa, const std::vector<std::string>& argumentos) {
  // The size in bytes before each argument shows where one ends and the next begins. "-v-1" and "a
  // 1.txt" give "4:-v-1" and "7:a 1.txt"; had the path been split at its space, there would be
  // three lines instead of two.
  std::string r = "prog:" + programa + "\n";
  for (const std::string& a : argumentos) r += std::to_string(a.size()) + ":" + a + "\n";
  return r;
}

const NormaPrueba& kBbvaNacional = kBbvaNacionalPrueba;

// The constructor lays out the viewers' folder, Fichero19 and FicheroBbva write the input under
// "trabajo", Ejecuta runs a copied dispatcher as a separate process, and Error reads back what a
// batch mode reported. Each test gets its own folders, so it may remove or replace a viewer
// without touching the others.
class Despachadores : public ::testing::Test {
 protected:
  // Failures here are EXPECT, not ASSERT: the fatal macros return from the function, which a
  // constructor does not allow. A failed copy is thus reported and the test body still runs.
  Despachadores() : visores(instalacion.Ruta("visores")) {
    qz::ficheros::CreaDirectorios(visores);
    for (const char* p : {"VisorAdeudosSepa", "SelectorBbva"}) {
      const std::string destino = visores + "/" + p;
      EXPECT_EQ(qz::ficheros::CopiaFichero(DirectorioProgramas() + "/" + p, destino, true), 0) << p;
      ::chmod(destino.c_str(), 0755);
    }
    // One helper stands behind six names, so the name in its output is what tells which viewer the
    // dispatcher chose.
    for (const char* v : {"VisorAdeudosSepaPres", "VisorAdeudosSepaRech", "VisorAdeudosSepaDevo",
                          "VisorAdeudosSepaRetr", "VisorImportBbva", "VisorBbva"})
      EXPECT_EQ(::symlink(QZ_ECO, (visores + "/" + v).c_str()), 0) << v;
  }
  // The tests here use '0' for presentations, '1' for rejections, '2' for returns and '3' for
  // retrocessions. Returns the full path of the file written, ready to be passed as an argument.
  std::string Fichero19(const char* nombre, char tipo) {
    const std::string ruta = instalacion.Ruta(std::string("trabajo/") + nombre);
    EscribeFichero(ruta, Fichero(RemesaSepa19Correcta(tipo).Escribe(), Forma::TextoCrLf));
    return ruta;
  }
  std::string FicheroBbva(const char* nombre, const NormaPrueba& norma) {
    const std::string ruta = instalacion.Ruta(std::string("trabajo/") + nombre);
    // The amount is in cents: 10050 is 100.50, which the "-t" run of the real viewer further down
    // shows as 100, without cents.
    EscribeFichero(ruta, Fichero(norma.logico("20240315", 10050), Forma::TextoCrLf));
    return ruta;
  }
  // Runs the copied dispatcher.
  SalidaPrograma Ejecuta(const std::string& programa, const std::vector<std::string>& argumentos) {
    // The program's full path goes first, as argv[0], and the arguments follow as separate strings
    // with no shell between, so a path with a space stays one argument.
    std::vector<std::string> argv{visores + "/" + programa};
    argv.insert(argv.end(), argumentos.begin(), argumentos.end());
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv(argv, op);
    EXPECT_TRUE(r.iniciado) << r.textoError;
    // The output is turned from UTF-8 to CP1252 before it is compared, so accented words and the
    // euro sign in the expected texts are matched in that encoding.
    return {r.codigo, qz::texto::Utf8ACp1252(r.salida)};
  }
  // The report keeps the input's whole name, extension included: "trabajo/devoluciones.txt" is
  // reported in "trabajo/TMP.MV/devoluciones.txt.error".
  std::string Error(const std::string& ruta) {
    return LeeTodo(instalacion.Ruta("trabajo/TMP.MV/" + qz::ficheros::NombreDeRuta(ruta) + ".error"));
  }

  // Must stay declared before visores, whose initial value is a path asked of it; members are
  // built in order of declaration.
  InstalacionTemporal instalacion;
  std::string visores;
  // Set for as long as the fixture lives, so the programs a test starts inherit it.
  Variable nombre{"QZ_ECO_NOMBRE", "1"};
};

TEST(EleccionDeVisor, EachLayoutItsViewer) {
  const auto& sepa = *BuscaDespachador("VisorAdeudosSepa");
  const auto& bbva = *BuscaDespachador("SelectorBbva");
  struct Caso {
    const qz::visores::ConstantesDespachador& despachador;
    const char* norma;
    const char* visor;  // null: none fits
  } casos[] = {
      {sepa, "SEPA 19-14 PRES", "VisorAdeudosSepaPres"},
      {sepa, "SEPA 19-15 RECH", "VisorAdeudosSepaRech"},
      {sepa, "SEPA 19-44 DEVO", "VisorAdeudosSepaDevo"},
      {sepa, "SEPA 19-14 RETR", "VisorAdeudosSepaRetr"},
      // The last four letters, exactly.
      {sepa, "SEPA 19-14 pres", nullptr},
      {sepa, "SEPA 19-14 PRESX", nullptr},
      {sepa, "RES", nullptr},
      {bbva, "Confirming Importacion BBVA", "VisorImportBbva"},
      {bbva, "Confirming BBVA", "VisorBbva"},
      // The whole name, in any case.
      {bbva, "confirming bbva", "VisorBbva"},
      {bbva, "Confirming BBVA 2", nullptr},
  };
  for (const Caso& c : casos) {
    const char* visor = EligeVisor(c.despachador, c.norma);
    // Both sides become strings, with "" for null: comparing the raw pointers would compare
    // addresses, and building a string from null is undefined.
    EXPECT_EQ(visor ? std::string(visor) : "", c.visor ? std::string(c.visor) : "") << c.norma;
  }
}

TEST_F(Despachadores, TheViewerOfEachLayoutWithTheSameOptionAndPath) {
  // The space in the name is deliberate input: the path must reach the viewer as one argument, and
  // the unquoted case below splits it into "presentaciones" and "1.txt" and still expects this
  // path.
  const std::string pres = Fichero19("presentaciones 1.txt", '0');
  const std::string rech = Fichero19("rechazos.txt", '1');
  const std::string devo = Fichero19("devoluciones.txt", '2');
  const std::string retr = Fichero19("retrocesiones.txt", '3');
  const std::string importacion = FicheroBbva("importacion.txt", NormaPruebaLlamada("Confirming Importacion BBVA"));
  const std::string nacional = FicheroBbva("nacional.txt", kBbvaNacional);
  struct Caso {
    const char* despachador;
    std::vector<std::string> argumentos;
    const char* visor;
    // What the viewer should get, which differs from argumentos only where the path came in
    // pieces.
    std::vector<std::string> recibidos;
  } casos[] = {
      {"VisorAdeudosSepa", {"-v-1", pres}, "VisorAdeudosSepaPres", {"-v-1", pres}},
      {"VisorAdeudosSepa", {"-v5000", devo}, "VisorAdeudosSepaDevo", {"-v5000", devo}},
      {"VisorAdeudosSepa", {"-t", rech}, "VisorAdeudosSepaRech", {"-t", rech}},
      {"VisorAdeudosSepa", {"-tdx", retr}, "VisorAdeudosSepaRetr", {"-tdx", retr}},
      {"VisorAdeudosSepa", {"-pru", pres}, "VisorAdeudosSepaPres", {"-pru", pres}},
      // The bare path: to sign.
      {"VisorAdeudosSepa", {retr}, "VisorAdeudosSepaRetr", {retr}},
      // A caller that did not quote: the path joined again.
      {"VisorAdeudosSepa",
       {"-v-1", instalacion.Ruta("trabajo/presentaciones"), "1.txt"},
       "VisorAdeudosSepaPres",
       {"-v-1", pres}},
      {"SelectorBbva", {"-td", importacion}, "VisorImportBbva", {"-td", importacion}},
      {"SelectorBbva", {nacional}, "VisorBbva", {nacional}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.argumentos[0]);
    const SalidaPrograma s = Ejecuta(c.despachador, c.argumentos);
    EXPECT_EQ(s.codigo, 0);
    // The whole output is compared, so any box or line from the dispatcher itself would fail the
    // case.
    EXPECT_EQ(s.texto, Eco(c.visor, c.recibidos));
  }
}

TEST_F(Despachadores, TheViewersExitCodes) {
  const std::string devo = Fichero19("devoluciones.txt", '2');
  // The command as the box shows it: viewer's full path, option and file joined by spaces, without
  // quotes.
  const std::string comando = visores + "/VisorAdeudosSepaDevo -v5000 " + devo;
  // Codes 0 and 1 pass through silently; the others tried become 1 with a box that names the
  // viewer's code. An exit status is one byte, so a viewer's -1 arrives as 255 and is shown as -1.
  // Death by a signal is also shown as -1, with the signal's name added.
  struct Caso {
    const char* codigo;  // the viewer's
    const char* senal;
    int salida;          // the dispatcher's
    std::string caja;
  } casos[] = {
      {"0", nullptr, 0, ""},
      {"1", nullptr, 1, ""},
      {"8", nullptr, 1, Caja("Error", "Error 8 ejecutando " + comando)},
      {"32", nullptr, 1, Caja("Error", "Error 32 ejecutando " + comando)},
      {"255", nullptr, 1, Caja("Error", "Error -1 ejecutando " + comando)},
      {"2", nullptr, 1, Caja("Error", "Error 2 ejecutando " + comando)},
      {"0", "9", 1, Caja("Error", "Error -1 ejecutando " + comando + ": El programa terminó por la señal 9 (SIGKILL).\n")},
  };
  for (const Caso& c : casos) {
    // Two rows have code "0"; the suffix tells them apart in a failure.
    SCOPED_TRACE(std::string(c.codigo) + (c.senal ? " signal" : ""));
    Variable codigo("QZ_ECO_CODIGO", c.codigo);
    // Left empty when the row has no signal, so the variable is not set at all. Both variables end
    // with each turn and do not leak into the next row.
    std::optional<Variable> senal;
    if (c.senal) senal.emplace("QZ_ECO_SENAL", c.senal);
    const SalidaPrograma s = Ejecuta("VisorAdeudosSepa", {"-v5000", devo});
    EXPECT_EQ(s.codigo, c.salida);
    EXPECT_EQ(s.texto, Eco("VisorAdeudosSepaDevo", {"-v5000", devo}) + c.caja);
  }
  // "-mov" and "-pdf" report in the ".error" file, not in a box.
  Variable codigo("QZ_ECO_CODIGO", "255");
  const SalidaPrograma s = Ejecuta("VisorAdeudosSepa", {"-pdf", devo});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.texto, Eco("VisorAdeudosSepaDevo", {"-pdf", devo}));
  // The file holds the bare text, without the final newline that Caja would add.
  EXPECT_EQ(Error(devo), "Error -1 ejecutando " + visores + "/VisorAdeudosSepaDevo -pdf " + devo);
}

TEST_F(Despachadores, AMissingViewerIsReportedAndOneInTheCurrentDirectoryNeverRuns) {
  const std::string nacional = FicheroBbva("nacional.txt", kBbvaNacional);
  ASSERT_EQ(::unlink((visores + "/VisorBbva").c_str()), 0);
  // A program of that name in the current directory stays where it is.
  ASSERT_EQ(::symlink(QZ_ECO, instalacion.Ruta("trabajo/VisorBbva").c_str()), 0);
  // Ends in a space because the arguments follow directly: the path alone in the first run, "-pdf
  // " and the path in the second.
  const std::string falta = "Error 2. No se ha podido ejecutar " + visores + "/VisorBbva ";
  const std::string motivo = "\nEl sistema no puede encontrar el archivo especificado.\n";
  SalidaPrograma s = Ejecuta("SelectorBbva", {nacional});
  EXPECT_EQ(s.codigo, 1);
  // Had the link in the current directory run, its "prog:VisorBbva" line would be in the output
  // and the exact comparison would fail.
  EXPECT_EQ(s.texto, Caja("Error", falta + nacional + motivo));
  s = Ejecuta("SelectorBbva", {"-pdf", nacional});
  EXPECT_EQ(s.codigo, 1);
  // As the confirming viewers do, the batch report is echoed.
  EXPECT_EQ(s.texto, "nacional.txt: " + falta + "-pdf " + nacional + motivo);
  EXPECT_EQ(Error(nacional), falta + "-pdf " + nacional + motivo);
}

TEST_F(Despachadores, FilesOfAnotherNormAndTheUsageBox) {
  const std::string sepa3414 = instalacion.Ruta("trabajo/transferencias.txt");
  EscribeFichero(sepa3414, Fichero(LogicoSepaCorrecto().Escribe(), Forma::TextoCrLf));
  const std::string pres = Fichero19("presentaciones.txt", '0');
  const std::string aeb68 = instalacion.Ruta("trabajo/pagos.txt");
  EscribeFichero(aeb68, Fichero(DosFicherosLogicos(NormaPruebaLlamada("VisorPagosDomiciliados")), Forma::TextoCrLf));
  const std::string uso =
      "Programa Visualizador y Validador de ficheros\nVisorAdeudosSepa.exe\n\nParámetros según uso:\n"
      "* Validar y visualizar para firmar:\n\t[Ruta del fichero]\n* Validar y visualizar:\n\t-v-1 [Ruta del "
      "fichero]\n* Comparar importe con el total del fichero:\n\t-v[Importe a comparar, sin céntimos] [Ruta del "
      "fichero]\n* Modo de uso:\n\t-h\n";
  struct Caso {
    const char* despachador;
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;
  } casos[] = {
      {"VisorAdeudosSepa", {"-t", sepa3414}, 8,
       Caja("Error", "Error en en registro 1: el fichero \"transferencias.txt\" no es del tipo \"SEPA 19-\".\n")},
      {"SelectorBbva", {"-v-1", aeb68}, 8,
       Caja("Error", "Error en en registro 1: el fichero \"pagos.txt\" no es del tipo \"Confirming BBVA\".\n")},
      // A word that is none of the options is part of the path.
      {"VisorAdeudosSepa", {"-x", pres}, 8, Caja("Error", "No existe el fichero o el directorio: \"-x " + pres + "\"\n")},
      {"VisorAdeudosSepa", {}, 0, Caja("Información", uso)},
      {"VisorAdeudosSepa", {"-hola", "no existe.txt"}, 0, Caja("Información", uso)},
  };
  for (const Caso& c : casos) {
    // The usage case has no arguments, so the first one is read only after checking that there is
    // one.
    SCOPED_TRACE(c.argumentos.empty() ? "" : c.argumentos[0]);
    const SalidaPrograma s = Ejecuta(c.despachador, c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo);
    EXPECT_EQ(s.texto, c.texto);
  }
  // Not of the norm in "-pdf": the reason in the ".error" file.
  const SalidaPrograma s = Ejecuta("VisorAdeudosSepa", {"-pdf", sepa3414});
  EXPECT_EQ(s.codigo, 8);
  EXPECT_EQ(s.texto, "");
  // Unlike the box, this text does not name the file.
  EXPECT_EQ(Error(sepa3414), "Error en en registro 1: el fichero no es del tipo \"SEPA 19-\".\n");
}

TEST_F(Despachadores, NoViewerForTheLayoutFound) {
  // A dispatcher that knows presentations only, on a file of returns.
  constexpr qz::visores::VisorDespachado kSoloPresentaciones[] = {{"PRES", "VisorAdeudosSepaPres"}};
  // The prefix "SEPA 19-" still accepts the file, so the run gets past the norm check that ends in
  // 8. The choice then compares the last four letters, "DEVO" against "PRES", finds nothing and
  // ends with 1.
  const qz::visores::ConstantesDespachador d = {"VisorAdeudosSepa", "VisorAdeudosSepa.exe", "SEPA 19-", 600,
                                                qz::visores::EleccionVisor::UltimasLetras, kSoloPresentaciones, true};
  const std::string devo = Fichero19("devoluciones.txt", '2');
  const std::string texto = "No se ha encontrado ningún visualizador asociado a la norma SEPA 19-14 DEVO.";
  {
    // The block ends the message script before the second run, whose notice goes to the ".error"
    // file instead of a box.
    GuionMensajes guion;
    guion.Espera(texto);
    qz::visores::CDespachadorVisores despachador(d, visores);
    EXPECT_FALSE(despachador.InitInstance("-v-1 " + devo));
    EXPECT_EQ(despachador.ExitInstance(), 1);
  }
  qz::visores::CDespachadorVisores despachador(d, visores);
  despachador.InitInstance("-mov " + devo);
  EXPECT_EQ(despachador.ExitInstance(), 1);
  EXPECT_EQ(Error(devo), texto);
}

TEST_F(Despachadores, TheRealViewersBesideTheDispatcher) {
  // From the build folder: the viewers are the real ones.
  const std::string pres = Fichero19("presentaciones.txt", '0');
  const std::string devo = Fichero19("devoluciones.txt", '2');
  SalidaPrograma s = EjecutaConstruido("VisorAdeudosSepa", {"-pdf", pres});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, "");
  const std::string pdf = instalacion.Ruta("trabajo/TMP.MV/presentaciones.txt.pdf");
  ASSERT_TRUE(qz::ficheros::EsFichero(pdf));
  EXPECT_NE(TextoPdf(pdf).find("--- TOTAL FICHERO"), std::string::npos);

  s = EjecutaConstruido("VisorAdeudosSepa", {"-t", devo});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, Caja("Información", "Importe/s fichero/s lógico/s:\n2382\n\nImporte total del fichero físico:\n2382"));
  // The viewer's 32 becomes 1, reported.
  s = EjecutaConstruido("VisorAdeudosSepa", {"-v2000", devo});
  EXPECT_EQ(s.codigo, 1);
  // The total of 2382 is over the limit of 2000, so two boxes come in order: the viewer's own
  // refusal, then the dispatcher's report of the code 32 it got back.
  EXPECT_EQ(s.texto, Caja("Error", "Su límite máximo es: 2000€.\nEstá intentando firmar un fichero con un importe total "
                                   "de 2382€.\nOperación no permitida.") +
                         Caja("Error", "Error 32 ejecutando " + DirectorioProgramas() + "/VisorAdeudosSepaDevo -v2000 " +
                                           devo));
  // The national BBVA layout's viewer is not part of the build.
  const std::string nacional = FicheroBbva("nacional.txt", kBbvaNacional);
  s = EjecutaConstruido("SelectorBbva", {"-t", nacional});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(s.texto, Caja("Error", "Error 2. No se ha podido ejecutar " + DirectorioProgramas() + "/VisorBbva -t " +
                                       nacional + "\nEl sistema no puede encontrar el archivo especificado.\n"));
  const std::string importacion = FicheroBbva("importacion.txt", NormaPruebaLlamada("Confirming Importacion BBVA"));
  s = EjecutaConstruido("SelectorBbva", {"-t", importacion});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, Caja("Información", "Importe/s fichero/s lógico/s:\n100\n\nImporte total del fichero físico:\n100"));
}

}  // namespace
