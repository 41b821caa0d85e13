// The ISO 20022 viewers as the totals library and the user program run them:
// exit codes 0, 31 (not a valid message) and 34 (no logical files), and the
// total written on the first line of the file the caller names.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"
#include "tests/tools/XmlIso/documentos_prueba.h"

using namespace qz::prueba;

namespace {


// Runs the built viewer programs on messages written to disk and judges them from outside, by exit
// code, printed text and total file. A test makes a document with DocumentoIso or by hand, writes
// it to a path of the temporary installation and launches the program through EjecutaConstruido.
// Where a total is expected, this function reads it back so that the whole text can be compared.
// The bare names f.t and total.t are looked up in the current directory, so program and test must
// share it.
std::string Lee(const std::string& ruta) {
  std::string d;
  qz::ficheros::LeeFichero(ruta, d);
  return d;
}

class XmlIso : public ::testing::Test {
 protected:
  // GoogleTest makes a new fixture object for each test, whereas the cases inside one test share
  // this one and write over the same message path.
  InstalacionTemporal instalacion;
};

// Three operations in two blocks, with and without decimals: 100.50 + 1 + 200.25 = 301.75. The
// expected totals, the count of 3 and the control sum that is wrong by a cent all rest on these
// amounts, so a change here must be carried to them.
const std::vector<std::vector<std::string>> kDosBloques = {{"100.50", "1"}, {"200.25"}};

TEST_F(XmlIso, TotalsOfValidMessagesGoToTheNamedFile) {
  // Fields not named in a message keep the defaults of MensajeIso. The cases cover a total padded
  // to two decimals (1500 + 1499.9 gives 2999.90), a count with leading zeros (0003 matches 3
  // operations) and messages with and without a control sum.
  struct Caso {
    const char* programa;
    MensajeIso mensaje;
    std::string total;
  } casos[] = {
      {"XmlAbonos", {.bloques = kDosBloques, .control = "301.75"}, "301.75\n"},
      {"XmlAbonosNominas", {.bloques = {{"1500", "1499.9"}}}, "2999.90\n"},
      {"XmlCobros", {.adeudos = true, .bloques = kDosBloques, .numero = "0003"}, "301.75\n"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.programa);
    const std::string ruta = instalacion.Ruta("mensaje con blancos.xml");
    instalacion.Escribe(ruta, DocumentoIso(c.mensaje));
    // The name is the same for all the cases, so a program that appended instead of replacing
    // would leave two lines at the second case and fail the comparison.
    const std::string destino = instalacion.Ruta("total propio.t");
    const SalidaPrograma s = EjecutaConstruido(c.programa, {"-td", ruta, destino});
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_EQ(s.texto, "");
    EXPECT_EQ(Lee(destino), c.total);
    // Has to be checked before the last run of this test, which names no destination and so
    // creates f.t.
    EXPECT_FALSE(qz::ficheros::Existe("f.t"));
  }
  // Without a file named, "f.t" in the current directory.
  const std::string ruta = instalacion.Ruta("m.xml");
  instalacion.Escribe(ruta, DocumentoIso({.bloques = kDosBloques}));
  EXPECT_EQ(EjecutaConstruido("XmlAbonos", {"-td", ruta}).codigo, 0);
  EXPECT_EQ(Lee("f.t"), "301.75\n");
}

TEST_F(XmlIso, InvalidMessagesAndMessagesWithoutLogicalFiles) {
  const std::string secreto = instalacion.Ruta("secreto.txt");
  instalacion.Escribe(secreto, "SECRETO");
  // The code also selects the headline expected below, and motivo is a fragment looked for after
  // it. In the entity case DocumentoIso's own XML declaration is cut off with substr, because a
  // document may have only one and it must come before the DOCTYPE.
  struct Caso {
    const char* que;
    const char* programa;
    std::string documento;
    int codigo;
    std::string motivo;
  } casos[] = {
      {"not well-formed", "XmlAbonos", "<?xml version=\"1.0\"?><Document><CstmrCdtTrfInitn></Document>", 31,
       "XML mal formado"},
      {"a transfer given to the debits viewer", "XmlCobros", DocumentoIso({.bloques = kDosBloques}), 31,
       "El documento no es un mensaje CstmrDrctDbtInitn."},
      {"no message identifier", "XmlAbonos", DocumentoIso({.bloques = kDosBloques, .id = ""}), 31, "(MsgId)"},
      {"a creation date that is no date-time", "XmlAbonos",
       DocumentoIso({.bloques = kDosBloques, .fecha = "15/03/2024"}), 31, "(CreDtTm)"},
      {"a count that disagrees", "XmlAbonos", DocumentoIso({.bloques = kDosBloques, .numero = "4"}), 31,
       "El número de operaciones (NbOfTxs) es 4 y el mensaje tiene 3."},
      {"a control sum that disagrees", "XmlCobros",
       DocumentoIso({.adeudos = true, .bloques = kDosBloques, .control = "301.76"}), 31,
       "La suma de control (CtrlSum) es 301.76 y los importes suman 301.75."},
      {"an amount with three decimals", "XmlAbonos", DocumentoIso({.bloques = {{"10.005"}}}), 31,
       "Importe incorrecto en la operación 1."},
      {"an amount with a comma", "XmlAbonos", DocumentoIso({.bloques = {{"10,50"}}}), 31,
       "Importe incorrecto en la operación 1."},
      {"no payment block", "XmlAbonos", DocumentoIso({.bloques = {}}), 34,
       "El mensaje no tiene bloques de pago (PmtInf)."},
      {"a payment block without transactions", "XmlCobros",
       DocumentoIso({.adeudos = true, .bloques = {{"1.00"}, {}}}), 34,
       "El bloque de pago 2 no tiene operaciones."},
      // An external entity is never read: the identifier stays empty.
      {"an external entity", "XmlAbonos",
       "<?xml version=\"1.0\"?>\n<!DOCTYPE Document [<!ENTITY x SYSTEM \"file://" + secreto + "\">]>\n" +
           DocumentoIso({.bloques = kDosBloques, .id = "&x;"}).substr(std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n").size()),
       31, "(MsgId)"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const std::string ruta = instalacion.Ruta("mensaje.xml");
    instalacion.Escribe(ruta, c.documento);
    const SalidaPrograma s = EjecutaConstruido(c.programa, {"-td", ruta, "total.t"});
    EXPECT_EQ(s.codigo, c.codigo) << s.texto;
    const std::string titular = c.codigo == 34
                                    ? "No se han podido obtener los ficheros lógicos contenidos en el fichero físico.\n"
                                    : "No se ha podido validar el fichero XML.\n";
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(s.texto.rfind("[Error] " + titular, 0), 0u) << s.texto;
    EXPECT_NE(s.texto.find(c.motivo), std::string::npos) << s.texto;
    EXPECT_EQ(s.texto.find("SECRETO"), std::string::npos);
    // A rejected message must leave no total behind, although the command line named a file for
    // it.
    EXPECT_FALSE(qz::ficheros::Existe("total.t"));
  }
}

TEST_F(XmlIso, ShowingChecksTheFileAndCannotShowItYet) {
  const std::string valido = instalacion.Ruta("valido con blancos.xml");
  instalacion.Escribe(valido, DocumentoIso({.bloques = kDosBloques}));
  const std::string invalido = instalacion.Ruta("invalido.xml");
  instalacion.Escribe(invalido, "<Document/>");
  // Without -td the file is still validated first: a broken or missing one ends with 31, a valid
  // one reaches the notice and ends with 1. Only the start of the output is compared.
  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string inicio;
  } casos[] = {
      {{valido}, 1, "[Aviso] Esta versión de XmlAbonos todavía no puede mostrar ficheros"},
      {{"-v-1", valido}, 1, "[Aviso] Esta versión de XmlAbonos todavía no puede mostrar ficheros"},
      {{invalido}, 31, "[Error] No se ha podido validar el fichero XML."},
      {{instalacion.Ruta("falta.xml")}, 31, "[Error] No se ha podido validar el fichero XML.\nNo existe el fichero o el directorio"},
      {{"-h"}, 0, "[Información] Programa Visualizador y Validador de ficheros ISO 20022\nXmlAbonos\n"},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido("XmlAbonos", c.argumentos);
    // The first argument labels a failure, so a case needs at least one.
    EXPECT_EQ(s.codigo, c.codigo) << c.argumentos[0];
    EXPECT_EQ(s.texto.rfind(c.inicio, 0), 0u) << s.texto;
  }
}

}  // namespace
