// Mobility files, locating Java, PDF export through our converter and the
// viewers' self test.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "formats/common/SelectorFicheros.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "platform/proceso.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using namespace qz::prueba;

namespace {

// The smallest logical file with all that the mobility file needs: the date at column 25 of the
// first record and the total as 17 digits at column 5 of the last, so 10000 cents are twelve zeros
// and 10000.
std::vector<std::string> Sepa3414(const char* fecha, std::int64_t centimos) {
  return {Registro(600, {{0, "01ORD34145001"}, {25, fecha}}), Registro(600, {{0, "02SCT34145002"}}),
          Registro(600, {{0, "99ORD"}, {5, Importe(centimos, 17)}})};
}

// Totals of 100.00 and 250.50, chosen so that the largest (250.50) and the sum (350.50) differ
// from each other and from the first.
std::string DosSepa3414() {
  auto r = Sepa3414("20240315", 10000);
  auto s = Sepa3414("20241201", 25050);
  r.insert(r.end(), s.begin(), s.end());
  return Fichero(r, Forma::TextoCrLf);
}

// Shared ground for the report tests. No converter is in place until a test calls PonConvertidor,
// so the tests of a missing converter simply leave that call out.
class Informes : public ::testing::Test {
 protected:
  // The installation holds our converter, as a real one does.
  void PonConvertidor(const std::string& programa) {
    const std::string enlace = instalacion.Instalacion() + "/VuelcaInforme";
    // Takes away the link of an earlier call, since symlink fails on a name that exists. Only the
    // link goes, not the program it leads to, and finding nothing to remove does no harm.
    std::remove(enlace.c_str());
    ASSERT_EQ(::symlink(programa.c_str(), enlace.c_str()), 0);
  }
  // Links the real converter; the other overload takes any program, such as an echo or a script
  // that plays a failing or meddling converter.
  void PonConvertidor() { PonConvertidor(DirectorioProgramas() + "/VuelcaInforme"); }

  InstalacionTemporal instalacion;
  // Must stay declared after `instalacion`: members are initialised in order of declaration and
  // this one asks the installation for its path.
  std::string ruta = instalacion.Ruta("trabajo/pagos.dat");
};

TEST_F(Informes, MobilityFileOfTwoLogicalFilesIsExact) {
  EscribeFichero(ruta, DosSepa3414());
  CTareasFicherosSEPA t;
  ASSERT_TRUE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 600));
  // With a null second argument there is no error text to pass on, and the totals and dates are
  // worked out from the file.
  t.GeneraDatosMovilidad(ruta.c_str(), nullptr);
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/pagos.dat.movinfo")),
            "Fecha creaccion - Importe total\r\n"
            "2024-03-15T00:00:00 - 100.00\r\n"
            "2024-12-01T00:00:00 - 250.50\r\n"
            "Importe total mayor\r\n"
            "250.50\r\n"
            "Importe total fichero fisico\r\n"
            "350.50\r\n");
}

// "-00000000500" is twelve characters long, the width of the field, and reads as -5.00. It is
// spelt out because Importe puts its zeros before the sign and would give 00000000-500.
TEST_F(Informes, MobilityFileKeepsEachDateOnItsOwnLogicalFile) {
  // The first logical file lacks its date record; the norm given first.
  const std::vector<std::string> registros = {
      Registro(110, {{0, "001"}}), Registro(110, {{0, "099"}, {25, "-00000000500"}}),
      Registro(110, {{0, "001"}}), Registro(110, {{0, "002"}, {25, "01122024"}}),
      Registro(110, {{0, "099"}, {25, Importe(0, 12)}})};
  EscribeFichero(ruta, Fichero(registros, Forma::TextoCrLf));
  CTareasFicherosSEPA t;
  ASSERT_TRUE(t.AbreFichero("Confirming Banesto", ruta.c_str(), 0, 110));
  // This overload takes the norm first, before the path and the error text.
  t.GeneraDatosMovilidad("Confirming Banesto", ruta.c_str(), nullptr);
  // All totals below 1: no largest total; the sum is not 0.
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/pagos.dat.movinfo")),
            "Fecha creaccion - Importe total\r\n"
            "                - -5.00\r\n"
            "2024-12-01T00:00:00 - 0.00\r\n"
            "Importe total fichero fisico\r\n"
            "-5.00\r\n");
  std::vector<std::string> fechas;
  t.DameFechasCreacion(ruta.c_str(), &fechas);
  // The list of dates skips a logical file without one, so its index is not the logical file's
  // index. Pairing this list with the totals by position would put 1 December beside -5.00; the
  // mobility file must leave that date blank instead.
  EXPECT_EQ(fechas, (std::vector<std::string>{"2024-12-01T00:00:00"}));
}

// The ".error" file of an earlier run is emptied by the first error of a
// run (in place: it keeps its rights); the errors of one run all stay.
TEST_F(Informes, AnErrorTextGoesToTheErrorFileOnly) {
  const std::string error = instalacion.Ruta("trabajo/TMP.MV/pagos.dat.error");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(instalacion.Ruta("trabajo/TMP.MV")));
  EscribeFichero(error, "Error de una ejecución anterior\n");
  // Rights that the test can recognise afterwards: replacing the file with a new one, instead of
  // emptying it, could lose them.
  ASSERT_EQ(::chmod(error.c_str(), 0660), 0);
  CTareasFicherosSEPA t;
  // A text as last argument is an error to hand on: it goes to the ".error" file and no mobility
  // file is made. GeneraPDFDesatendido below treats its fourth argument in the same way.
  t.GeneraDatosMovilidad(ruta.c_str(), "no es de la norma");
  std::string pdf = ruta;
  std::string informe = "x";
  t.GeneraPDFDesatendido(&pdf, &informe, 1, "sin informe");
  // The earlier run's line is gone while both texts of this run are there, so the second error was
  // added and did not empty the file again.
  EXPECT_EQ(LeeTodo(error), "no es de la norma\nsin informe\n");
  struct stat st {};
  ASSERT_EQ(::stat(error.c_str(), &st), 0);
  // The mask leaves out the file type that st_mode also holds and compares the permission bits
  // alone.
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/pagos.dat.movinfo")));
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/pagos.dat.pdf")));
}

TEST_F(Informes, LocalizaJava) {
  // The rows pin how each source is read. A list line with java gives javaw in the same directory,
  // and quotes around a path with blanks are kept. A list without the summary viewer's line, or
  // with another program on it, gives way to LocalizaJava.txt. If nothing usable is left, the
  // answer is a bare javaw. A located java is used as it stands but is still noted in the log.
  struct Caso {
    const char* que;
    const char* lista;       // visualizadores.txt in the working directory, or null
    const char* localizada;  // LocalizaJava.txt, or null
    const char* java;
    const char* log;  // VuelcaInforme.log afterwards, or null
  } casos[] = {
      {"the summary viewer's line", "SEPA 34-14,VisorTransferenciasSepa.exe\r\n"
                                    "Transferencias y cheques - ISO 20022 (Resumen),java -jar XmlAbonos.jar\r\n",
       nullptr, "javaw", nullptr},
      {"a path to java", "Transferencias y cheques - ISO 20022 (Resumen),/opt/java/bin/java -jar XmlAbonos.jar\n",
       nullptr, "/opt/java/bin/javaw", nullptr},
      {"a located javaw", nullptr, "/opt/jre/bin/javaw.exe\n", "/opt/jre/bin/javaw.exe", nullptr},
      // Both files lie where members may write: a program of another name
      // is never run in Java's place.
      {"a located program of another name", nullptr, "/opt/jre/bin/java8\n", "javaw",
       "El contenido de \"LocalizaJava.txt\" no es válido.\n"},
      {"a located java, not javaw", nullptr, "/opt/jre/bin/java\n", "/opt/jre/bin/java",
       "El contenido de \"LocalizaJava.txt\" no es válido.\n"},
      {"a list's line naming another program", "Transferencias y cheques - ISO 20022 (Resumen),/home/otro/sh -jar "
       "XmlAbonos.jar\n", "/opt/jre/bin/javaw\n", "/opt/jre/bin/javaw", nullptr},
      {"a list's quoted javaw", "Transferencias y cheques - ISO 20022 (Resumen),\"/opt/mi java/bin/javaw.exe\" -jar "
       "XmlAbonos.jar\n", nullptr, "\"/opt/mi java/bin/javaw.exe\"", nullptr},
      {"a list without the line", "SEPA 34-14,VisorTransferenciasSepa.exe\n", "/opt/jre/bin/javaw\n",
       "/opt/jre/bin/javaw", nullptr},
      {"nothing at all", nullptr, nullptr, "javaw", nullptr},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    // The names are relative to the working directory, which all the cases share: a list or a log
    // left by one case would change the result of the next.
    for (const char* f : {"visualizadores.txt", "LocalizaJava.txt", "VuelcaInforme.log"}) std::remove(f);
    if (c.lista) EscribeFichero("visualizadores.txt", c.lista);
    if (c.localizada) EscribeFichero("LocalizaJava.txt", c.localizada);
    CTareasFicherosSEPA t;
    std::string java;
    t.LocalizaJava("", &java);
    EXPECT_EQ(java, c.java);
    EXPECT_EQ(LeeTodo("VuelcaInforme.log"), c.log ? c.log : "");
  }
  // Another directory's list.
  std::string java;
  CTareasFicherosSEPA t;
  // The last case left neither file behind and the installation directory has no list, so the
  // answer falls back to javaw.
  t.LocalizaJava(instalacion.Instalacion(), &java);
  EXPECT_EQ(java, "javaw");
}

// Text in cp1252 with accents, opening marks, a tab and the euro sign. The euro is a character
// that cp1252 has and Latin-1 lacks, so a converter that took the report for Latin-1 would lose
// it.
const char kInforme[] =
    "                     INFORME DE TRANSFERENCIAS\n"
    "Ordenante: Señor Núñez de Peñíscola   Importe: 1.234,56 €\n"
    "¡Atención! Cuenta nº 5\tfin\n";

TEST_F(Informes, UnattendedPdfIsWrittenIntoTheMobilityDirectory) {
  PonConvertidor();
  // A data file named like its report, lying in TMP.MV itself, stays untouched.
  qz::ficheros::CreaDirectorios(instalacion.Ruta("trabajo/TMP.MV"));
  // The suffixes are added to the whole name, not put in place of its extension: remesa.txt gives
  // remesa.txt.TXT for the report's text and remesa.txt.pdf for the result. Replacing the
  // extension would make the text fall on the data file itself.
  std::string datos = instalacion.Ruta("trabajo/TMP.MV/remesa.txt");
  EscribeFichero(datos, "datos del banco");
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.norma = "SEPA 34-14";
  t.GeneraPDFDesatendido(&datos, &informe, 1, nullptr);
  const std::string pdf = instalacion.Ruta("trabajo/TMP.MV/remesa.txt.pdf");
  ASSERT_TRUE(qz::ficheros::Existe(pdf)) << LeeTodo("VuelcaInforme.log");
  EXPECT_EQ(LeeTodo(datos), "datos del banco");
  EXPECT_FALSE(qz::ficheros::Existe(datos + ".TXT"));  // deleted after the conversion
  const std::string texto = TextoPdf(pdf);
  // The last text is the heading, made of the reader's norm and the data file's name without its
  // directory. The expected texts are cp1252 and pdftotext gives UTF-8, hence the conversion
  // before the search.
  for (const char* esperado : {"Señor Núñez de Peñíscola", "1.234,56 €", "¡Atención! Cuenta nº 5", "SEPA 34-14: remesa.txt"})
    EXPECT_NE(texto.find(qz::texto::Cp1252AUtf8(esperado)), std::string::npos) << esperado << "\n" << texto;
}

TEST_F(Informes, UnattendedPdfProblemsGoToTheLog) {
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.norma = "SEPA 34-14";
  t.GeneraPDFDesatendido(&ruta, &informe, 1, nullptr);
  // An unattended run has nobody to answer a box, so the reason is expected in the log.
  EXPECT_EQ(LeeTodo("VuelcaInforme.log"), "No se ha encontrado \"VuelcaInforme.jar\"\n");

  // A converter that fails: the report text stays for whoever looks into it.
  PonConvertidor(QZ_ECO);
  ::setenv("QZ_ECO_CODIGO", "3", 1);
  // QZ_ECO_CODIGO makes the echo program end with code 3, which stands for a conversion that
  // failed. The variable is removed straight after the call so that programs started later do not
  // inherit it.
  t.GeneraPDFDesatendido(&ruta, &informe, 1, nullptr);
  ::unsetenv("QZ_ECO_CODIGO");
  // The second problem is added below the first: the log keeps both.
  EXPECT_EQ(LeeTodo("VuelcaInforme.log"), "No se ha encontrado \"VuelcaInforme.jar\"\nError obteniendo el fichero PDF.\n");
  EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/pagos.dat.TXT")), kInforme);
}

// The working directory is often an application's, which every member may
// write: a link a member puts at TMP.MV, or swaps in for it while the
// converter runs, is neither taken for the directory nor removed through.
TEST_F(Informes, AMembersLinkForTheMobilityDirectoryIsNeverFollowed) {
  ASSERT_EQ(::chmod(instalacion.Trabajo().c_str(), 0770), 0);
  const std::string fuera = instalacion.Ruta("fuera");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(fuera));
  // A file with the very name the report's text will get, so that any writing or deleting through
  // the link would show in it.
  EscribeFichero(fuera + "/pagos.dat.TXT", "de otro");
  EscribeFichero(ruta, DosSepa3414());

  // There before the run: the run ends, saying why, and writes nothing there.
  ASSERT_EQ(::symlink(fuera.c_str(), "TMP.MV"), 0);
  {
    CTareasFicherosSEPA t;
    ASSERT_TRUE(t.AbreFichero("SEPA 34-14", ruta.c_str(), 0, 600));
    t.GeneraDatosMovilidad(ruta.c_str(), nullptr);
    // Outside viewer mode the run ends by leaving -1 in the reader and returning, so the test can
    // go on and look at what was written.
    EXPECT_EQ(t.UltimoCodigoFin(), -1);
  }
  // The comparison stops at "causa: " because the system's own reason comes after it.
  EXPECT_NE(LeeTodo("PeticionesMovilidad.log")
                .find("No se ha podido crear el directorio " + instalacion.Trabajo() + "/TMP.MV, causa: "),
            std::string::npos)
      << LeeTodo("PeticionesMovilidad.log");
  EXPECT_FALSE(qz::ficheros::Existe(fuera + "/pagos.dat.movinfo"));

  // Swapped in while the converter runs: the report's text is not removed
  // through it, and the file of that name it leads to stays.
  ASSERT_EQ(::unlink("TMP.MV"), 0);
  const std::string convertidor = instalacion.Ruta("convertidor.sh");
  // The script plays the converter: it moves the real TMP.MV aside and puts a link to the other
  // directory in its place. It ends with 0 when both steps work, so the caller takes the
  // conversion for done and goes on to delete the report's text.
  EscribeFichero(convertidor, "#!/bin/sh\nmv TMP.MV TMP.MV.antes && ln -s '" + fuera + "' TMP.MV\n");
  ASSERT_EQ(::chmod(convertidor.c_str(), 0755), 0);
  PonConvertidor(convertidor);
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.norma = "SEPA 34-14";
  t.GeneraPDFDesatendido(&ruta, &informe, 1, nullptr);
  // The text survives in the directory that was moved, and the file of the same name behind the
  // link is intact. Deleting by a path looked up afresh would have removed the latter.
  EXPECT_EQ(LeeTodo("TMP.MV.antes/pagos.dat.TXT"), kInforme) << LeeTodo("VuelcaInforme.log");
  EXPECT_EQ(LeeTodo(fuera + "/pagos.dat.TXT"), "de otro");
}

// Stands in for the file dialog: it gives the scripted answers in order and keeps each request for
// the test to examine. The installed function holds a pointer to this object, so the object must
// stay where it was built, and the destructor uninstalls the function before that pointer goes
// stale.
class SelectorGuionado {
 public:
  explicit SelectorGuionado(std::vector<std::optional<std::string>> respuestas) : respuestas_(std::move(respuestas)) {
    qz::formatos::InstalaSelectorFichero([this](const qz::formatos::PeticionFichero& p) {
      peticiones.push_back(p);
      // Once the answers run out, a further request gets none, as if the user had cancelled, and
      // is still recorded, so a count of `peticiones` shows it.
      if (respuestas_.empty()) return std::optional<std::string>();
      auto r = respuestas_.front();
      respuestas_.erase(respuestas_.begin());
      return r;
    });
  }
  ~SelectorGuionado() { qz::formatos::InstalaSelectorFichero({}); }
  std::vector<qz::formatos::PeticionFichero> peticiones;

 private:
  std::vector<std::optional<std::string>> respuestas_;
};

TEST_F(Informes, InteractivePdfAsksWhereToSaveIt) {
  PonConvertidor();
  const std::string pdf = instalacion.Ruta("trabajo/informe.pdf");
  SelectorGuionado selector({pdf});
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.norma = "Confirming Santander";
  {
    // The inner block ends the message script as soon as the PDF has been generated, before the
    // results are looked at.
    GuionMensajes guion;
    guion.Espera("Fichero " + pdf + " generado correctamente.");
    t.GeneraPDF("pagos.dat", &informe, 1);
  }
  ASSERT_EQ(selector.peticiones.size(), 1u);
  EXPECT_EQ(selector.peticiones[0].nombreSugerido, "pagos.dat.pdf");
  // A save dialog, which asks before replacing.
  EXPECT_TRUE(selector.peticiones[0].guardar);
  EXPECT_FALSE(selector.peticiones[0].debeExistir);
  EXPECT_NE(TextoPdf(pdf).find(qz::texto::Cp1252AUtf8("Señor Núñez")), std::string::npos);
  // The interactive path makes its intermediate text beside the chosen PDF, with .tmp.txt added to
  // its name, and must clear it away on success.
  EXPECT_FALSE(qz::ficheros::Existe(pdf + ".tmp.txt"));
}

TEST_F(Informes, InteractivePdfOffersToLocateJavaAndUsesItNextTime) {
  // The converter's jar is there, but nothing can run it yet.
  EscribeFichero("VuelcaInforme.jar", "");
  const std::string pdf = instalacion.Ruta("trabajo/informe.pdf");
  // Answers for two runs: where to save, where javaw is, and where to save again in the second
  // run.
  SelectorGuionado selector({pdf, std::string("/opt/jre/bin/javaw"), pdf});
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.norma = "Confirming Santander";
  {
    GuionMensajes guion;
    // With the jar present the complaint is no longer that it is missing but that Java could not
    // be run, and this box is followed by the dialog for locating it.
    guion.Espera(
        "Error 2. No se ha podido ejecutar javaw.exe\nEl sistema no puede encontrar el archivo especificado.\n"
        "\n\nSi dispone de instalación Java y esta no se encuentra en la ubicación por defecto, indique en la "
        "siguiente pantalla la ruta de javaw.exe.");
    t.GeneraPDF("pagos.dat", &informe, 1);
  }
  ASSERT_EQ(selector.peticiones.size(), 2u);
  // The second request is for a program to open, so the file must exist, unlike the PDF asked for
  // first.
  EXPECT_TRUE(selector.peticiones[1].debeExistir);
  // The chosen path is stored as a line of its own, in the form LocalizaJava reads it.
  EXPECT_EQ(LeeTodo("LocalizaJava.txt"), "/opt/jre/bin/javaw\n");
  EXPECT_FALSE(qz::ficheros::Existe(pdf));
  PonConvertidor();
  GuionMensajes guion;
  guion.Espera("Fichero " + pdf + " generado correctamente.");
  // Now that the converter is linked, the same reader gets its PDF with the third scripted answer,
  // and without asking for Java again, since no fourth answer is there to give.
  t.GeneraPDF("pagos.dat", &informe, 1);
  EXPECT_TRUE(qz::ficheros::Existe(pdf));
}

// The data file on display is never the PDF nor its intermediate text, by
// whatever name the user reaches it: the dialog is told to ask again, and a
// selector that gives it anyway gets a box and nothing written.
TEST_F(Informes, InteractivePdfNeverTakesTheDataFilesPlace) {
  PonConvertidor();
  EscribeFichero(ruta, "datos del banco");
  const std::string enlace = instalacion.Ruta("trabajo/enlace.dat");
  // The name x.pdf is free, but the intermediate text made from it, x.pdf.tmp.txt, is a hard link
  // to the data file: writing that text would overwrite the data. Hence a reason of its own for
  // this case.
  const std::string intermedio = instalacion.Ruta("trabajo/x.pdf.tmp.txt");
  ASSERT_EQ(::link(ruta.c_str(), enlace.c_str()), 0);
  ASSERT_EQ(::link(ruta.c_str(), intermedio.c_str()), 0);
  ASSERT_EQ(::symlink(ruta.c_str(), instalacion.Ruta("trabajo/simbolico.pdf").c_str()), 0);
  const std::string suyo = "es el fichero de datos que se está visualizando.";
  // The same data file reached in four ways (its path, a path with "..", a hard link and a
  // symbolic link) and then through the intermediate text. Comparing names would miss all but the
  // first, so the check has to tell whether two paths lead to the same file.
  const struct {
    std::string elegido;
    std::string motivo;
  } casos[] = {
      {ruta, suyo},
      {instalacion.Ruta("trabajo/../trabajo/pagos.dat"), suyo},
      {enlace, suyo},
      {instalacion.Ruta("trabajo/simbolico.pdf"), suyo},
      {instalacion.Ruta("trabajo/x.pdf"),
       "su fichero intermedio " + intermedio + " es el fichero de datos que se está visualizando."},
  };
  CTareasFicherosSEPA t;
  t.norma = "Confirming Santander";
  // Tells the reader which file is on display; GeneraPDF is given just a bare name to suggest and
  // could not compare the choice with it.
  t.ruta = ruta;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.elegido);
    const std::string caja = "No se puede generar el PDF en " + c.elegido + ": " + c.motivo + "\nElija otro nombre.";
    SelectorGuionado selector({c.elegido});
    std::string informe = kInforme;
    {
      GuionMensajes guion;
      guion.Espera(caja);
      t.GeneraPDF("pagos.dat", &informe, 1);
    }
    // One request means that a refused choice ends the attempt: GeneraPDF does not open the dialog
    // again by itself.
    ASSERT_EQ(selector.peticiones.size(), 1u);
    // What the dialog is told: refused, with the same box.
    GuionMensajes guion;
    guion.Espera(caja);
    ASSERT_TRUE(selector.peticiones[0].admite);
    // A dialog can put a name to this function before accepting it. It shows the box itself when
    // it refuses, which is why a second message script is in force here.
    EXPECT_FALSE(selector.peticiones[0].admite(c.elegido));
  }
  EXPECT_EQ(LeeTodo(ruta), "datos del banco");
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/x.pdf")));
  // Any other name is admitted.
  SelectorGuionado selector({std::nullopt});
  std::string informe = kInforme;
  t.GeneraPDF("pagos.dat", &informe, 1);
  ASSERT_EQ(selector.peticiones.size(), 1u);
  EXPECT_TRUE(selector.peticiones[0].admite(instalacion.Ruta("trabajo/informe.pdf")));
}

// When the PDF cannot be written the box says why: the intermediate text
// that cannot be made, or the converter's own reason.
TEST_F(Informes, InteractivePdfThatCannotBeWrittenSaysWhy) {
  PonConvertidor();
  // A directory with the chosen name lets the intermediate text be made beside it, so this case
  // fails later, inside the converter. The other case has no directory to write in and fails
  // before the converter starts.
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(instalacion.Ruta("trabajo/carpeta.pdf")));
  const struct {
    std::string elegido;
    std::string caja;
  } casos[] = {
      {instalacion.Ruta("no/hay/informe.pdf"),
       "No se ha podido abrir/crear en modo escritura el fichero " + instalacion.Ruta("no/hay/informe.pdf.tmp.txt") +
           ": El sistema no puede encontrar el archivo especificado."},
      {instalacion.Ruta("trabajo/carpeta.pdf"),
       "Error obteniendo el fichero PDF.\nNo se ha podido escribir el fichero " +
           instalacion.Ruta("trabajo/carpeta.pdf") +
           ": Es un directorio\n Para más información consulte VuelcaInforme.log."},
  };
  CTareasFicherosSEPA t;
  t.norma = "Confirming Santander";
  for (const auto& c : casos) {
    SCOPED_TRACE(c.elegido);
    SelectorGuionado selector({c.elegido});
    std::string informe = kInforme;
    GuionMensajes guion;
    guion.Espera(c.caja);
    t.GeneraPDF("pagos.dat", &informe, 1);
    // One failure gives one box. EXPECT does not end the test, so the list is checked for being
    // empty before its first element is read.
    EXPECT_EQ(guion.Recibidos().size(), 1u);
    if (!guion.Recibidos().empty()) {
      EXPECT_EQ(guion.Recibidos()[0].texto, c.caja);
    }
  }
  // The failed conversion must not have removed or replaced the directory.
  EXPECT_TRUE(qz::ficheros::EsDirectorio(instalacion.Ruta("trabajo/carpeta.pdf")));
}

TEST_F(Informes, InteractivePdfWithoutConverterSaysSo) {
  GuionMensajes guion;
  // The interactive run tells the user in a box and also leaves the reason in the log, where the
  // line has no full stop.
  guion.Espera("No se ha encontrado \"VuelcaInforme.jar\".");
  std::string informe = kInforme;
  CTareasFicherosSEPA t;
  t.GeneraPDF("pagos.dat", &informe, 1);
  EXPECT_EQ(LeeTodo("VuelcaInforme.log"), "No se ha encontrado \"VuelcaInforme.jar\"\n");
}

TEST_F(Informes, SelfTestRunsEveryOptionAndReportsFailures) {
  const std::string p = QZ_ECO;
  // The command lines that the self test must run, one for each viewer option, with the help
  // option the only one that takes no data file.
  const std::string comandos[] = {p + " datos.txt",      p + " -v-1 datos.txt", p + " -v1 datos.txt",
                                  p + " -td datos.txt",  p + " -t datos.txt",   p + " -mov datos.txt",
                                  p + " -pdf datos.txt", p + " -h"};
  {
    GuionMensajes guion;
    // Each command is announced in a box before it runs; with exit code 0 no other box follows.
    for (const std::string& c : comandos) guion.Espera(c);
    CTareasFicherosSEPA t;
    t.EjecutaPruebas(QZ_ECO, "datos.txt");
  }
  {
    GuionMensajes guion;
    // With exit code 3 every announcement is followed by its failure box, and the run still goes
    // through all the commands instead of stopping at the first failure.
    for (const std::string& c : comandos) guion.Espera(c).Espera("Error 3 ejecutando " + c);
    ::setenv("QZ_ECO_CODIGO", "3", 1);
    CTareasFicherosSEPA t;
    t.EjecutaPruebas(QZ_ECO, "datos.txt");
    ::unsetenv("QZ_ECO_CODIGO");
  }
  {
    GuionMensajes guion;
    guion.PermiteOtros();
    CTareasFicherosSEPA t;
    t.EjecutaPruebas("/no/hay/visor", "datos con blanco.txt");
    const auto textos = guion.Textos();
    // Eight commands with two boxes each, the announcement at the even positions and the failure
    // at the odd ones.
    ASSERT_EQ(textos.size(), 16u);
    // A data file name with blanks is quoted in the command line so that it stays a single
    // argument.
    EXPECT_EQ(textos[0], "/no/hay/visor \"datos con blanco.txt\"");
    EXPECT_EQ(textos[1],
              "Error 2. No se ha podido ejecutar /no/hay/visor \"datos con blanco.txt\"\n"
              "El sistema no puede encontrar el archivo especificado.\n");
  }
}

}  // namespace
