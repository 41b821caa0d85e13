// The twenty viewer programs run as their callers run them: one row per
// viewer, each behaviour checked for every row against a fixture of the
// viewer's norm with two logical files of 100.50 and 200.25.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/formats/aeb/aeb63_prueba.h"
#include "tests/formats/aeb/aeb68_prueba.h"
#include "tests/formats/aeb/confirming_bancos_prueba.h"
#include "tests/formats/aeb/confirming_prueba.h"
#include "tests/formats/aeb/eurobbva_prueba.h"
#include "tests/formats/common/ficheros_prueba.h"
#include "tests/formats/common/informes_prueba.h"
#include "tests/formats/common/normas_prueba.h"
#include "tests/formats/sepa/sepa19_prueba.h"
#include "tests/formats/sepa/sepa3414_prueba.h"
#include "tests/support/huella.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"

using namespace qz::prueba;

namespace {

// Option profiles: C full, A full with the unrecognised-option box,
// R restricted, S totals without effect.
struct FilaVisor {
  const char* programa;
  char perfil;
  NormaPrueba norma;       // the fixture
  const char* normaVisor;  // the norm the viewer opens with
  const char* normaLeida;  // the norm its structural errors name
  bool dosFicheros;        // false: the norm has one logical file per file
};

NormaPrueba Sepa19(const char* codigo) { return {"SEPA 19-", 600, 3, true, LogicoSepa19(codigo)}; }
const NormaPrueba& N(const char* nombre) { return NormaPruebaLlamada(nombre); }

const FilaVisor kVisores[] = {
    {"VisorAdeudosSepaPres", 'C', Sepa19("01"), "SEPA 19-", "SEPA 19-14 PRES", true},
    {"VisorAdeudosSepaDevo", 'C', Sepa19("21"), "SEPA 19-", "SEPA 19-14 DEVO", true},
    {"VisorAdeudosSepaRech", 'C', Sepa19("11"), "SEPA 19-", "SEPA 19-14 RECH", true},
    {"VisorAdeudosSepaRetr", 'C', Sepa19("31"), "SEPA 19-", "SEPA 19-14 RETR", true},
    {"VisorTransferenciasSepa", 'C', N("SEPA 34-14"), "SEPA 34-14", "SEPA 34-14", true},
    {"VisorTransferenciasSepaNominas", 'C', N("SEPA 34-14"), "SEPA 34-14", "SEPA 34-14", true},
    {"VisorEmbargos", 'R', N("VisorEmbargos"), "VisorEmbargos", "VisorEmbargos", true},
    {"VisorPagosDomiciliados", 'A', N("VisorPagosDomiciliados"), "VisorPagosDomiciliados", "VisorPagosDomiciliados", true},
    {"VisorEuroBbva", 'S', N("EUROCONFIRMING BBVA"), "EUROCONFIRMING BBVA", "EUROCONFIRMING BBVA", true},
    {"VisorBanesto", 'C', N("Confirming Banesto"), "Confirming Banesto", "Confirming Banesto", true},
    {"VisorSantander", 'C', N("Confirming Santander"), "Confirming Santander", "Confirming Santander", true},
    {"VisorCaixaBank", 'C', N("Confirming CaixaBank"), "Confirming CaixaBank", "Confirming CaixaBank", true},
    {"VisorBnpParibas", 'C', N("Confirming BNP"), "Confirming BNP", "Confirming BNP", true},
    {"VisorConsignaciones", 'C', N("Consignaciones Judiciales"), "Consignaciones Judiciales", "Consignaciones Judiciales",
     true},
    {"VisorUnico", 'C', N("Confirming Unico"), "Confirming Unico", "Confirming Unico", true},
    {"VisorNorma341", 'C', N("Confirming 34_1"), "Confirming 34_1", "Confirming 34_1", true},
    {"VisorBankia", 'C', N("Confirming Bankia"), "Confirming Bankia", "Confirming Bankia", true},
    {"VisorSabadell", 'C', N("Confirming Sabadell"), "Confirming Sabadell", "Confirming Sabadell", true},
    {"VisorBankinter", 'C', N("Confirming Bankinter"), "Confirming Bankinter", "Confirming Bankinter", true},
    {"VisorImportBbva", 'C', N("Confirming Importacion BBVA"), "Confirming Importacion BBVA",
     "Confirming Importacion BBVA", false},
};

bool ConTotales(const FilaVisor& v) { return v.perfil == 'C' || v.perfil == 'A'; }


// A box as the console shows it: on a line of its own.
std::string Caja(const char* tipo, const std::string& texto) {
  return std::string("[") + tipo + "] " + texto + (texto.ends_with('\n') ? "" : "\n");
}

std::string Uso(const char* textoPrograma, bool compara) {
  return std::string("Programa Visualizador y Validador de ficheros\n") + textoPrograma +
         "\n\nParámetros según uso:\n* Validar y visualizar para firmar:\n\t[Ruta del fichero]\n"
         "* Validar y visualizar:\n\t-v-1 [Ruta del fichero]\n" +
         (compara ? "* Comparar importe con el total del fichero:\n\t-v[Importe a comparar, sin céntimos] [Ruta del "
                    "fichero]\n"
                  : "") +
         "* Modo de uso:\n\t-h\n";
}

class ProgramasVisores : public ::testing::Test {
 protected:
  // The viewer's fixture, "datos <viewer>.txt" (a blank in every path).
  std::string Fixture(const FilaVisor& v) {
    const std::string ruta = instalacion.Ruta("datos " + std::string(v.programa) + ".txt");
    Registros r = v.dosFicheros ? DosFicherosLogicos(v.norma, 10050, 20025)
                                : v.norma.logico(FechaEnFormato(v.norma.tipoFecha, "20240315"), 10050);
    EscribeFichero(ruta, Fichero(r, Forma::TextoCrLf));
    return ruta;
  }
  std::string Error(const std::string& ruta) {
    return LeeTodo(instalacion.Ruta("trabajo/TMP.MV/" + qz::ficheros::NombreDeRuta(ruta) + ".error"));
  }
  // "roto.txt": two logical files of the viewer's norm, the first of which
  // has lost its last record; and the structural error it gives.
  std::string Roto(const FilaVisor& v) {
    Registros r = v.norma.logico(FechaEnFormato(v.norma.tipoFecha, "20240315"), 10050);
    r.pop_back();
    const Registros segundo = v.norma.logico(FechaEnFormato(v.norma.tipoFecha, "20241201"), 20025);
    r.insert(r.end(), segundo.begin(), segundo.end());
    const std::string ruta = instalacion.Ruta("roto.txt");
    EscribeFichero(ruta, Fichero(r, Forma::TextoCrLf));
    return ruta;
  }
  static std::string ErrorRoto(const FilaVisor& v) {
    return "Error en el registro 3: encontrado fichero lógico no reconocido para la norma " +
           std::string(v.normaLeida) + ".\n";
  }
  InstalacionTemporal instalacion;
};

TEST_F(ProgramasVisores, EveryViewerIsBuilt) {
  for (const FilaVisor& v : kVisores) EXPECT_TRUE(qz::ficheros::EsFichero(DirectorioProgramas() + "/" + v.programa)) << v.programa;
}

TEST_F(ProgramasVisores, TotalsBoxesOfEveryViewer) {
  for (const FilaVisor& v : kVisores) {
    SCOPED_TRACE(v.programa);
    const std::string ruta = Fixture(v);
    for (bool decimales : {true, false}) {
      const std::string opcion = decimales ? "-td" : "-t";
      const SalidaPrograma s = EjecutaConstruido(v.programa, {opcion, ruta});
      EXPECT_EQ(s.codigo, 0);
      if (v.perfil == 'S') {
        EXPECT_EQ(s.texto, "");
      } else if (v.perfil == 'R') {
        EXPECT_EQ(s.texto, Caja("Información", "Parámetro " + opcion + " no reconocido.\n\n" +
                                                   Uso("VisorEmbargos.exe", false)));
      } else {
        const std::string cabecera = decimales && std::strcmp(v.programa, "VisorBankinter") == 0
                                         ? "Importe total ficheros logicos:\n"
                                         : "Importe/s fichero/s lógico/s:\n";
        const std::string cuerpo = !v.dosFicheros ? (decimales ? "100.50\n\nImporte total del fichero físico:\n100.50"
                                                               : "100\n\nImporte total del fichero físico:\n100")
                                   : decimales ? "100.50\n200.25\n\nImporte total del fichero físico:\n300.75"
                                               : "100\n200\n\nImporte total del fichero físico:\n300";
        EXPECT_EQ(s.texto, Caja("Información", cabecera + cuerpo));
      }
    }
  }
}

TEST_F(ProgramasVisores, AmountCheckOfEveryViewer) {
  for (const FilaVisor& v : kVisores) {
    SCOPED_TRACE(v.programa);
    const std::string ruta = Fixture(v);
    const std::string mayor = v.dosFicheros ? "200" : "100";
    const std::string debajo = v.dosFicheros ? "199" : "99";
    // At the largest logical-file total: accepted, nothing shown.
    SalidaPrograma s = EjecutaConstruido(v.programa, {"-v" + mayor, ruta});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.texto, "");
    s = EjecutaConstruido(v.programa, {"-v" + debajo, ruta});
    if (ConTotales(v)) {
      EXPECT_EQ(s.codigo, 32);
      EXPECT_EQ(s.texto, Caja("Error", "Su límite máximo es: " + debajo +
                                           "€.\nEstá intentando firmar un fichero con un importe total de " + mayor +
                                           "€.\nOperación no permitida."));
    } else {
      // The file is opened, nothing more.
      EXPECT_EQ(s.codigo, 0);
      EXPECT_EQ(s.texto, "");
    }
  }
}

TEST_F(ProgramasVisores, AFileOfAnotherNormGivesEight) {
  for (const FilaVisor& v : kVisores) {
    SCOPED_TRACE(v.programa);
    const bool esAeb68 = std::strcmp(v.programa, "VisorPagosDomiciliados") == 0;
    const NormaPrueba& otra = N(esAeb68 ? "SEPA 34-14" : "VisorPagosDomiciliados");
    const std::string ruta = instalacion.Ruta("otra norma.txt");
    EscribeFichero(ruta, Fichero(DosFicherosLogicos(otra), Forma::TextoCrLf));
    const std::string motivo =
        "Error en en registro 1: el fichero \"otra norma.txt\" no es del tipo \"" + std::string(v.normaVisor) + "\".\n";
    SalidaPrograma s = EjecutaConstruido(v.programa, {ruta});
    EXPECT_EQ(s.codigo, 8);
    EXPECT_EQ(s.texto, Caja("Error", motivo));
    // Not interactive: no box, the reason in the ".error" file.
    std::remove(instalacion.Ruta("trabajo/TMP.MV/otra norma.txt.error").c_str());
    s = EjecutaConstruido(v.programa, {"-mov", ruta});
    EXPECT_EQ(s.codigo, 8);
    EXPECT_EQ(Error(ruta), "Error en en registro 1: el fichero no es del tipo \"" + std::string(v.normaVisor) + "\".\n");
  }
}

// A directory given as the data file: one line naming it with the cause,
// nothing about a norm it was never read for, and 8 as for any file that
// does not open; not interactive, the same line in the ".error" file.
TEST_F(ProgramasVisores, ADirectoryIsNamedOnceWithItsCause) {
  const std::string directorio = instalacion.Ruta("una carpeta");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(directorio));
  const std::string motivo = "Es un directorio: \"" + directorio + "\"\n";
  for (const FilaVisor& v : kVisores) {
    SCOPED_TRACE(v.programa);
    SalidaPrograma s = EjecutaConstruido(v.programa, {directorio});
    EXPECT_EQ(s.codigo, 8);
    EXPECT_EQ(s.texto, Caja("Error", motivo));
    std::remove(instalacion.Ruta("trabajo/TMP.MV/una carpeta.error").c_str());
    s = EjecutaConstruido(v.programa, {"-mov", directorio});
    EXPECT_EQ(s.codigo, 8);
    EXPECT_EQ(Error(directorio), motivo);
  }
}

TEST_F(ProgramasVisores, AStructuralErrorEndsWithMinusOneAndItsText) {
  for (const FilaVisor& v : kVisores) {
    // A file of this norm is one logical file whatever it holds.
    if (!v.dosFicheros) continue;
    SCOPED_TRACE(v.programa);
    const std::string ruta = Roto(v);
    const std::string texto = ErrorRoto(v);

    std::remove(instalacion.Ruta("trabajo/TMP.MV/roto.txt.error").c_str());
    SalidaPrograma s = EjecutaConstruido(v.programa, {"-mov", ruta});
    EXPECT_EQ(s.codigo, -1);
    EXPECT_EQ(Error(ruta), texto);
    EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/roto.txt.movinfo")));
    if (ConTotales(v)) {
      s = EjecutaConstruido(v.programa, {"-td", ruta});
      EXPECT_EQ(s.codigo, -1);
      EXPECT_EQ(s.texto, Caja("Error", texto));
    }
  }
}

TEST_F(ProgramasVisores, AnEbcdicBbvaImportFileGivesNoTotal) {
  // Its record length alone makes it a file of the norm; its amounts are no
  // numbers, so no total can be told.
  const std::string ruta = instalacion.Ruta("ebcdic.txt");
  EscribeFichero(ruta, Fichero(N("Confirming Importacion BBVA").logico("20240315", 10050), Forma::Ebcdic));
  const std::string texto =
      "Error en el registro 1: encontrado fichero lógico no reconocido para la norma Confirming Importacion BBVA.\n";
  for (const char* opcion : {"-td", "-t", "-v50"}) {
    SCOPED_TRACE(opcion);
    const SalidaPrograma s = EjecutaConstruido("VisorImportBbva", {opcion, ruta});
    EXPECT_EQ(s.codigo, -1);
    EXPECT_EQ(s.texto, Caja("Error", texto));
  }
}

TEST_F(ProgramasVisores, MobilityFileOfEveryViewer) {
  for (const FilaVisor& v : kVisores) {
    SCOPED_TRACE(v.programa);
    const std::string ruta = Fixture(v);
    const SalidaPrograma s = EjecutaConstruido(v.programa, {"-mov", ruta});
    EXPECT_EQ(s.codigo, 0);
    std::string esperado = "Fecha creaccion - Importe total\r\n";
    if (!v.norma.conTotal) {
      esperado += "2024-03-15T00:00:00 - 0.00\r\n2024-12-01T00:00:00 - 0.00\r\n";
    } else if (!v.dosFicheros) {
      esperado += "2024-03-15T00:00:00 - 100.50\r\nImporte total mayor\r\n100.50\r\nImporte total fichero fisico\r\n100.50\r\n";
    } else {
      esperado +=
          "2024-03-15T00:00:00 - 100.50\r\n2024-12-01T00:00:00 - 200.25\r\nImporte total mayor\r\n200.25\r\n"
          "Importe total fichero fisico\r\n300.75\r\n";
    }
    EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/" + qz::ficheros::NombreDeRuta(ruta) + ".movinfo")), esperado);
  }
}

TEST_F(ProgramasVisores, UsageBoxWithoutTouchingAnyFile) {
  struct Caso {
    const char* programa;
    std::vector<std::string> argumentos;
    std::string uso;
  } casos[] = {
      {"VisorUnico", {}, Uso("VisorUnico.exe", true)},
      {"VisorUnico", {"-h"}, Uso("VisorUnico.exe", true)},
      {"VisorUnico", {"-hola", "no existe.txt"}, Uso("VisorUnico.exe", true)},
      {"VisorEmbargos", {"-h"}, Uso("VisorEmbargos.exe", false)},
      {"VisorEuroBbva", {"-h"}, Uso("VisorEuroBbva", false)},
      {"VisorAdeudosSepaRetr", {"-h"}, Uso("VisorAdeudosSepaRetr.exe", true)},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido(c.programa, c.argumentos);
    EXPECT_EQ(s.codigo, 0) << c.programa;
    EXPECT_EQ(s.texto, Caja("Información", c.uso)) << c.programa;
  }
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV")));
}

TEST_F(ProgramasVisores, OptionsFollowTheProfile) {
  const std::string ruta = Fixture(kVisores[7]);  // an AEB 68 file
  struct Caso {
    const char* programa;
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;
  } casos[] = {
      {"VisorPagosDomiciliados", {"-x", ruta}, 0,
       Caja("Información", "Parámetro -x no reconocido.\n\n" + Uso("VisorPagosDomiciliados.exe", true))},
      {"VisorEmbargos", {"-zz", ruta}, 0, Caja("Información", "Parámetro -zz no reconocido.\n\n" + Uso("VisorEmbargos.exe", false))},
      // An option alone (no path after it) is named too.
      {"VisorEmbargos", {"-x"}, 0, Caja("Información", "Parámetro -x no reconocido.\n\n" + Uso("VisorEmbargos.exe", false))},
      // The other viewers take the whole command line as the path.
      {"VisorSantander", {"-x", ruta}, 8,
       Caja("Error", "No existe el fichero o el directorio: \"-x " + ruta + "\"\n")},
      {"VisorEuroBbva", {"-x", ruta}, 8, Caja("Error", "No existe el fichero o el directorio: \"-x " + ruta + "\"\n")},
      // Totals without effect: the file is not even opened.
      {"VisorEuroBbva", {"-td", "no existe.txt"}, 0, ""},
      // An amount check that only opens the file: 8 when it is of another norm.
      {"VisorEmbargos", {"-v5", ruta}, 8,
       Caja("Error", "Error en en registro 1: el fichero \"" + qz::ficheros::NombreDeRuta(ruta) +
                         "\" no es del tipo \"VisorEmbargos\".\n")},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido(c.programa, c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo) << c.programa;
    EXPECT_EQ(s.texto, c.texto) << c.programa;
  }
}

TEST_F(ProgramasVisores, CommandLineSplitting) {
  const FilaVisor& v = kVisores[4];  // VisorTransferenciasSepa
  const std::string directorio = instalacion.Ruta("datos con  dos blancos");
  qz::ficheros::CreaDirectorios(directorio);
  const std::string ruta = directorio + "/fichero 1.txt";
  EscribeFichero(ruta, Fichero(DosFicherosLogicos(v.norma, 300000, 500099), Forma::TextoCrLf));
  const std::string totales = Caja("Información", "Importe/s fichero/s lógico/s:\n3000\n5000\n\nImporte total del fichero físico:\n8000");
  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;
  } casos[] = {
      // The path whole, as a quoting caller passes it.
      {{"-t", ruta}, 0, totales},
      // A word that begins with an option's letters is that option.
      {{"-tx", ruta}, 0, totales},
      {{"-tdq", ruta}, 0,
       Caja("Información", "Importe/s fichero/s lógico/s:\n3000.00\n5000.99\n\nImporte total del fichero físico:\n8000.99")},
      // The amount stops at a comma: 5000,99 is 5000.
      {{"-v5000,99", ruta}, 0, ""},
      {{"-v0", ruta}, 32,
       Caja("Error", "Su límite máximo es: 0€.\nEstá intentando firmar un fichero con un importe total de 3000€.\n"
                     "Operación no permitida.")},
      // "-v-1" with no path takes the whole line as the path.
      {{"-v-1"}, 8, Caja("Error", "No existe el fichero o el directorio: \"-v-1\"\n")},
      // Between quotation marks the path names no file.
      {{"-t", "\"" + ruta + "\""}, 8, Caja("Error", "No existe el fichero o el directorio: \"\"" + ruta + "\"\"\n")},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido(v.programa, c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo) << c.argumentos[0];
    EXPECT_EQ(s.texto, c.texto) << c.argumentos[0];
  }
  // A caller that did not quote: the words joined again with single blanks.
  const std::string simple = instalacion.Ruta("fichero con blancos.txt");
  qz::ficheros::CopiaFichero(ruta, simple, false);
  const SalidaPrograma s = EjecutaConstruido(v.programa, {"-t", instalacion.Ruta("fichero"), "con", "blancos.txt"});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, totales);
}

TEST_F(ProgramasVisores, ModesThatShowTheFileNeedADisplay) {
  // The tests run offscreen: a window nobody can answer is not accepted,
  // whether the viewer has its window (VisorTransferenciasSepa) or not yet.
  for (const FilaVisor* visor : {&kVisores[10], &kVisores[4]}) {
    const std::string ruta = Fixture(*visor);
    const std::string sinPantalla = std::string(visor->programa) +
                                    ": este modo muestra una ventana y no hay pantalla (QT_QPA_PLATFORM=offscreen no "
                                    "dibuja en ninguna).\n";
    for (const std::vector<std::string>& argumentos :
         std::vector<std::vector<std::string>>{{ruta}, {"-v-1", ruta}, {"-v-7", ruta}, {"-pru", ruta}}) {
      const SalidaPrograma s = EjecutaConstruido(visor->programa, argumentos);
      EXPECT_EQ(s.codigo, 1) << visor->programa << " " << argumentos[0];
      EXPECT_EQ(s.texto, sinPantalla) << visor->programa << " " << argumentos[0];
    }
  }
  const FilaVisor& v = kVisores[10];  // VisorSantander
  const std::string ruta = Fixture(v);
  // The unattended PDF shows nothing: its reader reads the file (this
  // fixture's payments lack most of their fields) and the PDF is written.
  SalidaPrograma s = EjecutaConstruido(v.programa, {"-pdf", ruta});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_TRUE(qz::ficheros::EsFichero(instalacion.Ruta("trabajo/TMP.MV/" + qz::ficheros::NombreDeRuta(ruta) + ".pdf")));
  // The file is still checked first.
  s = EjecutaConstruido(v.programa, {"-pdf", instalacion.Ruta("falta.txt")});
  EXPECT_EQ(s.codigo, 8);
  EXPECT_EQ(s.texto, "falta.txt: No existe el fichero o el directorio: \"" + instalacion.Ruta("falta.txt") + "\"\n");
}

// No display of any kind for the programs run while it lives.
class SinPantalla {
 public:
  SinPantalla() {
    for (const char* v : kVariables) {
      const char* valor = std::getenv(v);
      anteriores_.push_back(valor ? std::optional<std::string>(valor) : std::nullopt);
      ::unsetenv(v);
    }
  }
  ~SinPantalla() {
    for (std::size_t i = 0; i < anteriores_.size(); ++i)
      if (anteriores_[i]) ::setenv(kVariables[i], anteriores_[i]->c_str(), 1);
  }

 private:
  static constexpr const char* kVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"};
  std::vector<std::optional<std::string>> anteriores_;
};

// The PDF holds these lines (cp1252) in this order, and the second
// logical file once.
void CompruebaPdf(const std::string& pdf, const std::vector<std::string>& lineas) {
  const std::string texto = TextoPdf(pdf);
  std::size_t desde = 0;
  for (const std::string& linea : lineas) {
    const std::size_t p = texto.find(qz::texto::Cp1252AUtf8(linea), desde);
    EXPECT_NE(p, std::string::npos) << linea;
    if (p != std::string::npos) desde = p;
  }
  EXPECT_EQ(texto.find("Fichero 2"), texto.rfind("Fichero 2"));
}

// A viewer's "-pdf" on a file of `registros`, and what it must say.
struct CasoPdf {
  const char* programa;
  Registros registros;
  std::string error;                // its ".error" file; empty: none
  std::vector<std::string> lineas;  // in the PDF, in this order
};

// The case's file, called `nombre` in the working directory: the run ends
// with 0, says the error in the ".error" file and, after the file's name,
// on standard output, and writes a PDF that holds the lines.
void CompruebaPdfDe(InstalacionTemporal& instalacion, const CasoPdf& c, const std::string& nombre) {
  SCOPED_TRACE(c.programa);
  const std::string ruta = instalacion.Ruta("trabajo/" + nombre);
  const std::string mv = instalacion.Ruta("trabajo/TMP.MV/" + nombre);
  EscribeFichero(ruta, Fichero(c.registros, Forma::TextoCrLf));
  std::remove((mv + ".error").c_str());
  std::remove((mv + ".pdf").c_str());
  const SalidaPrograma s = EjecutaConstruido(c.programa, {"-pdf", ruta});
  EXPECT_EQ(s.codigo, 0);
  EXPECT_EQ(s.texto, c.error.empty() ? "" : nombre + ": " + c.error);
  EXPECT_EQ(LeeTodo(mv + ".error"), c.error);
  ASSERT_TRUE(qz::ficheros::EsFichero(mv + ".pdf"));
  CompruebaPdf(mv + ".pdf", c.lineas);
}

// An AEB 68 logical file and a SEPA 34-14 one with a wrong value of each
// kind the readers check, after a correct one.
LogicoAeb68 Aeb68ConErrores() {
  LogicoAeb68 l = LogicoAeb68Correcto();
  l.iban = "ES0021000418450200051332";
  l.total = 1;
  return l;
}
LogicoSepa Sepa3414ConErrores() {
  LogicoSepa l = LogicoSepaCorrecto();
  l.bloques[1].pagos[0].cuenta = "ES0000000000000000000000";
  l.bloques[1].registros = 8;
  return l;
}

// A SEPA 19 logical file of the kind `tipo` with a wrong creditor account
// and a wrong block total, after a correct one.
std::vector<std::string> Sepa19ConErrores(char tipo) {
  RemesaSepa19 mal = RemesaSepa19Correcta(tipo);
  mal.acreedores[0].bloques[0].cuenta = "ES0021000418450200051332";
  mal.acreedores[1].bloques[1].adeudos[1].importe = 2000;
  mal.acreedores[1].bloques[1].suma = 6499;
  if (tipo == '2') mal.acreedores[0].bloques[1].fecha = "2024 405";
  return Concatena({RemesaSepa19Correcta(tipo).Escribe(), mal.Escribe()});
}

TEST_F(ProgramasVisores, UnattendedPdfOfTheViewersWithAReader) {
  SinPantalla sinPantalla;
  const std::string aeb68 = instalacion.Ruta("trabajo/pagos 68.txt");
  EscribeFichero(aeb68, Fichero(Concatena({LogicoAeb68Correcto().Escribe(), Aeb68ConErrores().Escribe()}),
                                Forma::TextoCrLf));
  const std::string sepa = instalacion.Ruta("trabajo/transferencias 34.txt");
  EscribeFichero(sepa, Fichero(Concatena({LogicoSepaCorrecto().Escribe(), Sepa3414ConErrores().Escribe()}),
                               Forma::TextoCrLf));
  const std::string aeb63 = instalacion.Ruta("trabajo/embargos 63.txt");
  // A wrong body NIF (its box goes to the ".error" file, as there is no
  // one to show it to) and a wrong record count (its red cell alone: no
  // line anywhere).
  LogicoAeb63 aeb63ConErrores = LogicoAeb63Correcto(4);
  aeb63ConErrores.nif = "Q2826000J";
  aeb63ConErrores.nifFinal = "Q2826000J";
  aeb63ConErrores.registros = 5;
  EscribeFichero(aeb63, Fichero(Concatena({LogicoAeb63Correcto(1).Escribe(), aeb63ConErrores.Escribe()}),
                                Forma::TextoCrLf));
  const std::string euro = instalacion.Ruta("trabajo/euroconfirming.txt");
  LogicoEuro euroConErrores = LogicoEuroCorrecto();
  euroConErrores.ordenantes[0].positivos = 1;
  EscribeFichero(euro, Fichero(Concatena({LogicoEuroCorrecto().Escribe(), euroConErrores.Escribe()}),
                               Forma::TextoCrLf));
  const std::string erroresAeb63 = "Error en en registro 1: el CIF [Q2826000J] no es válido.\n";
  const std::string erroresEuro =
      "Error en el registro 27: la suma de importes positivos real del bloque del ordenante (1001734.55) no coincide "
      "con la que se se recoge en el [Registro de total del ordenante] (0.01).\n";
  const std::string consignaciones = instalacion.Ruta("trabajo/consignaciones.txt");
  std::vector<std::string> conConcepto17 = ConsignacionesCorrecto();
  conConcepto17[7].replace(21, 2, "17");
  EscribeFichero(consignaciones,
                 Fichero(Concatena({ConsignacionesCorrecto(), conConcepto17}), Forma::TextoCrLf));
  const std::string erroresConsignaciones =
      "Error en el registro 8: identificador de tipo de concepto (17) no reconocido.\n";
  const std::string erroresAeb68 =
      "Error en el registro 1: el valor de la cuenta IBAN (ES0021000418450200051332) no es válido.\n"
      "Error en el registro 15: la suma total pagos del fichero (1484.56) no coincide con la que se recoge en el "
      "[Registro de totales] (0.01).\n";
  const std::string erroresSepa =
      "Error en el registro 12: el número de registros del bloque (7) no coincide con el recogido en el [Registro de "
      "totales] (8).\n";
  auto sepa19 = [&](const char* nombre, char tipo) {
    const std::string ruta = instalacion.Ruta(std::string("trabajo/") + nombre);
    EscribeFichero(ruta, Fichero(Sepa19ConErrores(tipo), Forma::TextoCrLf));
    return ruta;
  };
  // The same lines in each kind, at the records of its own layout.
  auto errores19 = [](int bloque, const std::string& otros = "") {
    return "Error en el registro 2: la cuenta IBAN (ES0021000418450200051332          ) no es válida.\n" + otros +
           "Error en el registro " + std::to_string(bloque) +
           ": la suma de importes del bloque (65.00) no coincide con la recogida en el [Registro de totales del "
           "bloque] (64.99).\n";
  };
  struct Caso {
    const char* programa;
    std::string ruta;
    std::string error;  // the ".error" file
    std::string salida;  // on standard output
    std::vector<std::string> lineas;  // in the PDF, in this order
  } casos[] = {
      {"VisorPagosDomiciliados", aeb68, erroresAeb68, "pagos 68.txt: " + erroresAeb68,
       {"Fichero 1", "CABECERA DE ORDENATE", "BEN000000002 TALLERES GARCÍA Y HERMANOS SA", "1.484,56 15", "Fichero 2",
        "¡El fichero tiene errores!", "el valor de la cuenta IBAN", "0,01 15"}},
      {"VisorTransferenciasSepa", sepa, erroresSepa, "",
       {"Fichero 1", "--- OTRAS TRANSFERENCIAS", "3.492,20", "Fichero 2", "¡El fichero tiene errores!",
        "el número de registros del bloque (7)", "*****"}},
      {"VisorTransferenciasSepaNominas", sepa,
       "Error en el registro 7: la cuenta IBAN (ES0000000000000000000000          ) no es válida.\n" + erroresSepa, "",
       {"Fichero 1", "NOMINA-2024-03-001", "CHEQUE-0002", "Fichero 2", "¡El fichero tiene errores!",
        "la cuenta IBAN (ES0000000000000000000000", "NOMINA-2024-03-002", "*****"}},
      {"VisorEmbargos", aeb63, erroresAeb63, "embargos 63.txt: " + erroresAeb63,
       {"Fichero 1", "--- EMISOR", "Fase: 1", "Nº Registros: 4", "Fichero 2", "¡El fichero tiene errores!",
        "el CIF [Q2826000J] no es válido", "Fase: 4", "Nº Registros: 5", "Importe total trabado: 3.300,50"}},
      // The banners first, then the bodies.
      {"VisorEuroBbva", euro, erroresEuro, "euroconfirming.txt: " + erroresEuro,
       {"Fichero 1", "Fichero 2", "¡El fichero tiene errores!", "la suma de importes positivos real del bloque",
        "--- PRESENTADOR", "MARÍA NÚÑEZ", "--- TOTAL FICHERO", "--- PRESENTADOR", "0,01"}},
      {"VisorConsignaciones", consignaciones, erroresConsignaciones, "consignaciones.txt: " + erroresConsignaciones,
       {"Fichero 1", "--- ORDENANTE", "Principal", "1.734,56 EUR", "Fichero 2", "¡El fichero tiene errores!",
        "concepto (17)", "17 - Otros:"}},
      {"VisorAdeudosSepaPres", sepa19("presentaciones.txt", '0'), errores19(19), "",
       {"Fichero 1", "--- PRESENTADOR", "--- ACREEDOR - FECHA", "CUOTA-2024-001", "--- TOTAL FICHERO", "2.382,20",
        "Fichero 2", "¡El fichero tiene errores!", "la suma de importes del bloque (65.00)", "LIBRO-001", "*****"}},
      {"VisorAdeudosSepaRech", sepa19("rechazos.txt", '1'), errores19(16), "",
       {"Fichero 1", "Id. Fich. Original", "Mtv.", "AM04", "Fichero 2", "*****"}},
      {"VisorAdeudosSepaDevo", sepa19("devoluciones.txt", '2'),
       errores19(16, "Error en el registro 6: la fecha (2024 405) no es válida.\n"), "",
       {"Fichero 1", "F. Devol", "Fichero 2", "2024 405", "*****"}},
      {"VisorAdeudosSepaRetr", sepa19("retrocesiones.txt", '3'), errores19(16), "",
       {"Fichero 1", "Id. Fich. Original", "Mtv.", "Fichero 2", "*****"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string nombre = qz::ficheros::NombreDeRuta(c.ruta);
    const std::string mv = instalacion.Ruta("trabajo/TMP.MV/") + nombre;
    std::remove((mv + ".error").c_str());
    std::remove((mv + ".pdf").c_str());
    const SalidaPrograma s = EjecutaConstruido(c.programa, {"-pdf", c.ruta});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.texto, c.salida);
    EXPECT_EQ(LeeTodo(mv + ".error"), c.error);
    ASSERT_TRUE(qz::ficheros::EsFichero(mv + ".pdf"));
    EXPECT_FALSE(qz::ficheros::Existe(mv + ".TXT"));
    CompruebaPdf(mv + ".pdf", c.lineas);
    // AEB 63: the wrong record count has no line in the report either.
    if (std::string_view(c.programa) == "VisorEmbargos") {
      EXPECT_EQ(TextoPdf(mv + ".pdf").find("registros del fichero"), std::string::npos);
    }
  }
  EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/VuelcaInforme.log")));

  // AEB 63 with only a wrong record count: nothing to say, so no ".error".
  {
    LogicoAeb63 cuenta = LogicoAeb63Correcto(4);
    cuenta.registros = 12;
    const std::string ruta = instalacion.Ruta("trabajo/cuenta 63.txt");
    EscribeFichero(ruta, Fichero(cuenta.Escribe(), Forma::TextoCrLf));
    const std::string mv = instalacion.Ruta("trabajo/TMP.MV/cuenta 63.txt");
    const SalidaPrograma s = EjecutaConstruido("VisorEmbargos", {"-pdf", ruta});
    EXPECT_EQ(s.codigo, 0);
    EXPECT_EQ(s.texto, "");
    EXPECT_FALSE(qz::ficheros::Existe(mv + ".error"));
    CompruebaPdf(mv + ".pdf", {"Fichero 1", "Fase: 4", "Nº Registros: 12"});
    EXPECT_EQ(TextoPdf(mv + ".pdf").find("tiene errores"), std::string::npos);
  }

  // The modes that show the file need a display, which "-pdf" does not.
  const SalidaPrograma s = EjecutaConstruido("VisorPagosDomiciliados", {aeb68});
  EXPECT_EQ(s.codigo, 1);
  EXPECT_NE(s.texto.find("no hay pantalla"), std::string::npos);
}

TEST_F(ProgramasVisores, UnattendedPdfOfTheConfirmingViewers) {
  SinPantalla sinPantalla;
  // Each file: a correct logical file, then the same one with a wrong
  // count in its totals record.
  auto dos = [](Registros bien, std::size_t totales, int columna, const std::string& cuenta) {
    Registros mal = bien;
    PonCampo(mal[totales], columna, cuenta);
    return Concatena({bien, mal});
  };
  const std::string e = "Error en el registro ";
  const CasoPdf casos[] = {
      {"VisorSantander", dos(LogicoSantanderCorrecto().Escribe(), 4, 1, "000002"),
       e + "5: el número de registros de Detalle del fichero (3) no coincide con el que recoge el [Registro de total de "
           "la remesa] (2).\n",
       {"Fichero 1", "--- DETALLE DE PAGOS", "PROV00000000003", "1.384,56", "Fichero 2", "¡El fichero tiene errores!"}},
      // The second declares twelve zeros, which its totals show empty.
      {"VisorUnico", dos(LogicoUnicoCorrecto().Escribe(), 12, 1, "000000000000"),
       e + "13: el numero total de órdenes real (2) no coincide con el que se recoge en el Registro de totales (0).\n",
       {"Fichero 1", "--- PROVEEDOR", "TALLERES GARCÍA Y HERMANOS SA", "1.450,00", "Fichero 2", "¡El fichero tiene errores!",
        "Nº Ordenes", "Suma Importes", "1.450,00"}},
      {"VisorCaixaBank", dos(LogicoCaixaBankCorrecto().Escribe(), 25, 49, "0000000027"),
       e + "26: el número de registros del fichero (26) no coincide con el recogido en el [Registro de totales] (27).\n",
       {"Fichero 1", "--- BENEFICIARIOS", "FR00000001", "1.134,56", "Fichero 2", "¡El fichero tiene errores!"}},
      {"VisorBnpParibas", dos(LogicoBnpCorrecto().Escribe(), 24, 51, "0000000026"),
       e + "25: el numero total de registros real (25) no coincide con el que se recoge en el [Registro de totales] "
           "(26).\n",
       {"Fichero 1", "--- BENEFICIARIOS", "PROV00000002", "1.134,56", "Fichero 2", "¡El fichero tiene errores!"}},
      {"VisorNorma341", dos(LogicoNorma341Correcto().Escribe(), 20, 51, "0000000020"),
       e + "21: el numero total de registros real (21) no coincide con el que se recoge en el Registro de total general "
           "(20).\n",
       {"Fichero 1", "FILIAL DEMO SL", "--- FACTURAS", "1.134,56", "Fichero 2", "¡El fichero tiene errores!"}},
      {"VisorBankinter", dos(LogicoBankinterCorrecto().Escribe(), 16, 49, "0000000018"),
       e + "17: el numero total de registros real (17) no coincide con el que se recoge en el Registro de totales "
           "(18).\n",
       {"Fichero 1", "--- ÓRDENES DE PAGO", "A11111111", "1.134,56", "Fichero 2", "¡El fichero tiene errores!"}},
  };
  for (const CasoPdf& c : casos) CompruebaPdfDe(instalacion, c, "confirming.txt");
}

// Amounts as large as their fields hold come out whole in what a viewer
// writes unattended: a Santander payment and total of thirteen digits, a
// Sabadell total of twelve, a EuroBbva payment of thirteen (its sign and a
// blank before it), and a Bankia declared total of thirteen in its error
// line, its ".error" file and its report.
TEST_F(ProgramasVisores, UnattendedPdfGivesLargeAmountsWhole) {
  SinPantalla sinPantalla;
  LogicoSantander santander = LogicoSantanderCorrecto();
  santander.pagos.resize(1);
  santander.pagos[0].centimos = 1234567890123;
  // Its first order of 123.456.789.012,34 and three more.
  Registros sabadell = SabadellCorrecto();
  PonCampo(sabadell[1], 66, Importe(12345678901234, 14));
  PonCampo(sabadell[10], 17, Importe(12345678966234, 14));
  LogicoEuro euro = LogicoEuroCorrecto();
  euro.ordenantes[0].beneficiarios[0].pagos[0].centimos = 123456789012345;
  Registros bankia = BankiaCorrecto();
  PonCampo(bankia[7], 46, Importe(123456789012345, 15));
  const std::string errorBankia =
      "Error en el registro 8: la suma de importes real (1834.56) no coincide con la que se recoge en el Registro de "
      "totales (1.234.567.890.123.45).\n";
  const CasoPdf casos[] = {
      {"VisorSantander", santander.Escribe(), "",
       {"--- DETALLE DE PAGOS", "12.345.678.901,23 01/03/2024", "--- TOTAL REMESA", "12.345.678.901,23"}},
      {"VisorSabadell", sabadell, "", {"+123.456.789.012,34", "--- TOTAL REMESA", "123.456.789.662,34"}},
      {"VisorEuroBbva", euro.Escribe(), "", {"ORDEN0000000000001", "+ 1.234.567.890.123,45 EUR"}},
      {"VisorBankia", bankia, errorBankia,
       {"¡El fichero tiene errores!", "(1.234.567.890.123.45)", "--- TOTAL FICHERO", "1.234.567.890.123,45"}},
  };
  for (const CasoPdf& c : casos) CompruebaPdfDe(instalacion, c, "importes.txt");
}

// "-td" gives each total to the cent however many digits its field holds
// (a SEPA total has fifteen whole ones, more than a double keeps to the
// cent), and "-t" its whole euros.
TEST_F(ProgramasVisores, TotalsOfFifteenWholeDigitsAreGivenToTheCent) {
  for (const FilaVisor* v : {&kVisores[0], &kVisores[4]}) {
    SCOPED_TRACE(v->programa);
    const std::string ruta = instalacion.Ruta("trabajo/grandes.txt");
    EscribeFichero(ruta, Fichero(DosFicherosLogicos(v->norma, 99999999999999999, 12345678901234567), Forma::TextoCrLf));
    EXPECT_EQ(EjecutaConstruido(v->programa, {"-td", ruta}).texto,
              Caja("Información", "Importe/s fichero/s lógico/s:\n999999999999999.99\n123456789012345.67\n\n"
                                  "Importe total del fichero físico:\n1123456789012345.66"));
    EXPECT_EQ(EjecutaConstruido(v->programa, {"-t", ruta}).texto,
              Caja("Información", "Importe/s fichero/s lógico/s:\n999999999999999\n123456789012345\n\n"
                                  "Importe total del fichero físico:\n1123456789012344"));
  }
}

TEST_F(ProgramasVisores, UnattendedPdfOfAFileWithAStructuralError) {
  SinPantalla sinPantalla;
  // The second logical file of each lacks a record the reader needs; its
  // boundaries are right, so only the reader finds it (and the court-deposit
  // reader names that logical file).
  std::vector<std::string> aeb68 = Concatena({LogicoAeb68Correcto().Escribe(), LogicoAeb68Correcto().Escribe()});
  aeb68.erase(aeb68.begin() + 18);  // the second file's first 012
  std::vector<std::string> sepa = Concatena({LogicoSepaCorrecto().Escribe(), LogicoSepaCorrecto().Escribe()});
  sepa.erase(sepa.begin() + 19 + 11);  // the second file's SCT total
  std::vector<std::string> consignaciones = Concatena({ConsignacionesCorrecto(), ConsignacionesCorrecto()});
  consignaciones.erase(consignaciones.begin() + 14 + 6);  // the second file's first court record
  const std::string sinOrgano =
      "Error en el registro 7 (fichero lógico 2): no se ha encontrado el registro con el nombre del órgano judicial "
      "(0766...011...).\n";
  std::vector<std::string> aeb63 = Concatena({LogicoAeb63Correcto(3).Escribe(), LogicoAeb63Correcto(3).Escribe()});
  aeb63.erase(aeb63.begin() + 5, aeb63.begin() + 7);  // the second file's debtors
  std::vector<std::string> euro = Concatena({LogicoEuroCorrecto().Escribe(), LogicoEuroCorrecto().Escribe()});
  euro.erase(euro.begin() + 28 + 7);  // the second file's first 030/021
  // The error names the logical file it is in.
  const std::string noEsperado =
      "Error en el registro 4 (fichero lógico 2): código de registro, de operación o nº de dato no esperados.\n\n";
  // The SEPA readers' errors never do.
  const std::string sinTotal = "Error en el registro 12: no se ha encontrado el registro de total del bloque.\n";
  const std::string sinDeudor = "Error en el registro 2 (fichero lógico 2): codigo de registro no esperado (!=6).\n\n";
  const std::string sinTercero =
      "Error en el registro 8 (fichero lógico 2): se esperaba el tercer registro de cabecera de Beneficiario\n";
  // A presentation whose second logical file has lost a block total, and
  // a return file given to the presentation viewer (its norm check passes).
  std::vector<std::string> sepa19 = Concatena({RemesaSepa19Correcta('0').Escribe(), RemesaSepa19Correcta('0').Escribe()});
  sepa19.erase(sepa19.begin() + 21 + 7);
  const std::vector<std::string> devoluciones = RemesaSepa19Correcta('2').Escribe();
  struct Caso {
    const char* programa;
    std::vector<std::string> registros;
    std::string error;
    std::string salida;
  } casos[] = {
      {"VisorPagosDomiciliados", aeb68, noEsperado, "roto.txt: " + noEsperado},
      {"VisorTransferenciasSepa", sepa, sinTotal, ""},
      {"VisorTransferenciasSepaNominas", sepa, sinTotal, ""},
      {"VisorEmbargos", aeb63, sinDeudor, "roto.txt: " + sinDeudor},
      {"VisorEuroBbva", euro, sinTercero, "roto.txt: " + sinTercero},
      {"VisorConsignaciones", consignaciones, sinOrgano, "roto.txt: " + sinOrgano},
      {"VisorAdeudosSepaPres", sepa19,
       "Error en el registro 8: no se ha encontrado el registro de totales del bloque Acreedor-Fecha\n", ""},
      {"VisorAdeudosSepaPres", devoluciones,
       "Error en el registro 1: código de registro, de operación o versión de cuaderno no esperados.\n", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = instalacion.Ruta("trabajo/roto.txt");
    EscribeFichero(ruta, Fichero(c.registros, Forma::TextoCrLf));
    std::remove(instalacion.Ruta("trabajo/TMP.MV/roto.txt.error").c_str());
    const SalidaPrograma s = EjecutaConstruido(c.programa, {"-pdf", ruta});
    EXPECT_EQ(s.codigo, -1);
    EXPECT_EQ(s.texto, c.salida);
    EXPECT_EQ(LeeTodo(instalacion.Ruta("trabajo/TMP.MV/roto.txt.error")), c.error);
    EXPECT_FALSE(qz::ficheros::Existe(instalacion.Ruta("trabajo/TMP.MV/roto.txt.pdf")));
  }
}

// Presentations of several creditors and collection dates, as a person
// sends them: three logical files, each of three creditors with three
// blocks of many debits, the records after a debit in every combination.
// `errores`: the second logical file has a wrong debtor account and a wrong
// block sum.
std::vector<std::string> RemesasVariadas(bool errores) {
  std::vector<std::string> registros;
  int n = 0;
  for (int l = 0; l < 3; ++l) {
    RemesaSepa19 r;
    r.identificacion = "PRE2024031500000" + std::to_string(l + 1);
    for (int a = 0; a < 3; ++a) {
      std::vector<BloqueSepa19> bloques;
      for (int b = 0; b < 3; ++b) {
        std::vector<AdeudoSepa19> adeudos;
        for (int d = 0; d < 30 + 11 * b + 5 * a + l; ++d, ++n) {
          std::vector<std::string> siguientes;
          if (n % 2 == 0) siguientes.push_back(Ultimos19("ÚLTIMO ACREEDOR " + std::to_string(n), "TITULAR Ñ"));
          if (n % 3 == 0) siguientes.push_back(Registro005());
          if (n % 5 == 0) siguientes.push_back(Original19("MDT-ANT-" + std::to_string(n), IbanEspanol("00491500051234567892")));
          AdeudoSepa19 x = Adeudo19(1 + (static_cast<std::int64_t>(n) * 7919) % 99999999LL * (n % 4 + 1),
                                    "REF-" + std::to_string(l) + std::to_string(a) + std::to_string(b) + "-" +
                                        std::to_string(d),
                                    "DEUDOR Nº " + std::to_string(n) + " CAÑETE", siguientes);
          if (n % 13 == 0) {
            x.tipoCuenta = "B";
            x.cuenta = "CUENTA " + std::to_string(n);
          }
          adeudos.push_back(x);
        }
        bloques.push_back(Bloque19("2024" + std::to_string(10 + a) + std::to_string(10 + 3 * b + l), adeudos));
      }
      r.acreedores.push_back(Acreedor19("ES" + std::to_string(10 + a) + "000A1234567" + std::to_string(a),
                                        "ACREEDOR " + std::to_string(a) + " Y ASOCIADOS", bloques));
    }
    if (errores && l == 1) {
      r.acreedores[1].bloques[2].adeudos[3].cuenta = "ES0000000000000000000000";
      r.acreedores[2].bloques[0].suma = 1;
    }
    const std::vector<std::string> logico = r.Escribe();
    registros.insert(registros.end(), logico.begin(), logico.end());
  }
  return registros;
}

// Each run of a viewer starts its ".error" file anew: three "-mov" runs on
// a broken file leave its error once (not three times), and a "-pdf" run
// after them leaves what that run alone leaves. The file is emptied in
// place, keeping the rights it was given.
TEST_F(ProgramasVisores, EachRunLeavesOnlyItsOwnErrors) {
  SinPantalla sinPantalla;
  const FilaVisor& v = *std::find_if(std::begin(kVisores), std::end(kVisores), [](const FilaVisor& f) {
    return std::strcmp(f.programa, "VisorTransferenciasSepa") == 0;
  });
  const std::string ruta = Roto(v);
  const std::string error = instalacion.Ruta("trabajo/TMP.MV/roto.txt.error");

  std::remove(error.c_str());
  EXPECT_EQ(EjecutaConstruido(v.programa, {"-pdf", ruta}).codigo, -1);
  const std::string soloPdf = LeeTodo(error);
  ASSERT_FALSE(soloPdf.empty());

  ASSERT_EQ(::chmod(error.c_str(), 0660), 0);
  struct stat antes {};
  ASSERT_EQ(::stat(error.c_str(), &antes), 0);
  for (int vez = 1; vez <= 3; ++vez) {
    EXPECT_EQ(EjecutaConstruido(v.programa, {"-mov", ruta}).codigo, -1);
    EXPECT_EQ(LeeTodo(error), ErrorRoto(v)) << "after run " << vez;
  }
  EXPECT_EQ(EjecutaConstruido(v.programa, {"-pdf", ruta}).codigo, -1);
  EXPECT_EQ(LeeTodo(error), soloPdf);
  struct stat despues {};
  ASSERT_EQ(::stat(error.c_str(), &despues), 0);
  EXPECT_EQ(despues.st_ino, antes.st_ino);
  EXPECT_EQ(despues.st_mode & 07777, 0660u);
}

// "-pdf" on presentations as a user runs it keeps its report and its PDF
// byte for byte (the digests of the text and the PDF the viewer gave
// before it read the file once), in every form a file comes in, with and
// without errors. The report text is the one the converter leaves when it
// cannot put the PDF in place.
TEST_F(ProgramasVisores, UnattendedPdfOfPresentationsIsUnchanged) {
  SinPantalla sinPantalla;
  struct Caso {
    bool errores;
    std::size_t texto;
    std::uint64_t huellaTexto;
    std::size_t pdf;
    std::uint64_t huellaPdf;
  } casos[] = {
      {false, 209886, 0xb17664c40701cb9eULL, 49675, 0x3d2f953fa9e80f5aULL},
      {true, 210150, 0x9446a114751ec14ULL, 49845, 0x239a6f53eb4a7c6dULL},
  };
  const std::string ruta = instalacion.Ruta("trabajo/remesas");
  const std::string mv = instalacion.Ruta("trabajo/TMP.MV/remesas");
  for (const Caso& c : casos) {
    for (Forma forma : {Forma::TextoCrLf, Forma::TextoCortoLf, Forma::TextoFijo, Forma::Ebcdic}) {
      SCOPED_TRACE(std::to_string(c.errores) + " " + std::to_string(static_cast<int>(forma)));
      EscribeFichero(ruta, Fichero(RemesasVariadas(c.errores), forma));
      std::remove((mv + ".error").c_str());
      // A directory where the PDF goes: the conversion fails and the text stays.
      ASSERT_TRUE(qz::ficheros::CreaDirectorios(mv + ".pdf"));
      SalidaPrograma s = EjecutaConstruido("VisorAdeudosSepaPres", {"-pdf", ruta});
      EXPECT_EQ(s.codigo, 0);
      ::rmdir((mv + ".pdf").c_str());
      const std::string texto = LeeTodo(mv + ".TXT");
      EXPECT_EQ(texto.size(), c.texto);
      EXPECT_EQ(Huella(texto), c.huellaTexto) << std::hex << "0x" << Huella(texto) << "ULL";
      std::remove((mv + ".TXT").c_str());

      s = EjecutaConstruido("VisorAdeudosSepaPres", {"-pdf", ruta});
      EXPECT_EQ(s.codigo, 0);
      EXPECT_FALSE(qz::ficheros::Existe(mv + ".TXT"));
      const std::string pdf = LeeTodo(mv + ".pdf");
      EXPECT_EQ(pdf.size(), c.pdf);
      EXPECT_EQ(Huella(pdf), c.huellaPdf) << std::hex << "0x" << Huella(pdf) << "ULL";
      std::remove((mv + ".pdf").c_str());
      // The errors of the second logical file, and nothing else, reach the
      // ".error" file.
      EXPECT_EQ(LeeTodo(mv + ".error").empty(), !c.errores);
    }
  }
}

}  // namespace
