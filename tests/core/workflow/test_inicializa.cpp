// Initialising an application: back to its first state, deleting or taking
// away what the workflow made, with one printed line per file.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

// What initialising printed.
std::string Inicializa(const char* aplicacion, const char* destino) {
  CFicherosAplicacionQZ flujo;
  ::testing::internal::CaptureStdout();
  flujo.InicializaAplicacion(aplicacion, destino);
  return ::testing::internal::GetCapturedStdout();
}

class Inicializar : public ::testing::Test {
 protected:
  t_Aplicacion Emision(int attached, int modoEnvio, const std::string& modo = "PKCS#7_ATTACHED") {
    t_Aplicacion a = f.Aplicacion("NOMINAS", {.modo = modo, .attached = attached, .modoEnvio = modoEnvio});
    f.Relacion(Relacion("ANA", "", "NOMINAS"));
    f.Relacion(Relacion("LUIS", "", "NOMINAS"));
    return a;
  }
  std::string Destino() const { return f.Raiz() + "/destino"; }
  // The enabling file of NOMINAS, naming `ficheros`, moved into its
  // sending directory with them: the files there that it names are the
  // application's.
  void HabilitadaEnEnvio(const std::vector<std::string>& ficheros) {
    std::string entradas;
    for (const std::string& x : ficheros) entradas += "F;" + x + "\r\nD;CN=Ana\r\nP;" + x + ".p7b\r\n";
    f.FirmaHabilitacion("NOMINAS", entradas);
    const std::string desde = f.Firmas("NOMINAS") + "/NOMINAS.p7b", hacia = f.Envio("NOMINAS") + "/NOMINAS.p7b";
    ASSERT_EQ(std::rename(desde.c_str(), hacia.c_str()), 0);
  }
  InstalacionFlujo f;
};

TEST_F(Inicializar, EmisionEnviadaVuelveAlDirectorioDeDatos) {
  Emision(qz::flujo::kAttached, 3);
  for (const bool conDestino : {false, true}) {
    qz::prueba::BorraArbol(Destino());
    qz::ficheros::CreaDirectorios(Destino());
    for (const std::string n : {"a.txt", "b.txt", "a.txt.p7b", "b.txt.p7b", "NOMINAS.txt", "NOMINAS.Rec.Acept.p7b"})
      f.Escribe(f.Envio("NOMINAS"), n, "de " + n);
    HabilitadaEnEnvio({"a.txt", "b.txt"});
    const std::string impreso = Inicializa("NOMINAS", conDestino ? Destino().c_str() : nullptr);
    EXPECT_EQ(impreso, "- a.txt.p7b\n- b.txt.p7b\nDevolviendo al directorio de datos inicial " + f.Datos("NOMINAS") +
                           " los ficheros de datos...\n- a.txt\n- b.txt\n- NOMINAS.txt\n- NOMINAS.Rec.Acept.p7b\n"
                           "- NOMINAS.p7b\n")
        << conDestino;
    EXPECT_EQ(f.Nombres(f.Datos("NOMINAS")), (std::set<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(f.Lee(f.Datos("NOMINAS") + "/a.txt"), "de a.txt");
    EXPECT_TRUE(f.Nombres(f.Envio("NOMINAS")).empty());
    // Taken away rather than deleted when the caller names a directory.
    const std::set<std::string> llevados{"a.txt.p7b", "b.txt.p7b", "NOMINAS.p7b", "NOMINAS.txt",
                                         "NOMINAS.Rec.Acept.p7b"};
    EXPECT_EQ(f.Nombres(Destino()), conDestino ? llevados : std::set<std::string>());
    for (const std::string& n : f.Nombres(f.Datos("NOMINAS"))) std::remove((f.Datos("NOMINAS") + "/" + n).c_str());
  }
}

TEST_F(Inicializar, FormasComprimidasYCifradasSeVan) {
  t_Aplicacion a = Emision(qz::flujo::kAttached, 3);
  a.iComprimir = a.iCifrar = 1;
  f.Guarda(a);
  for (const std::string n : {"a.txt", "a.txt.p7b", "a.txt.cmp.cif", "a.txt.p7b.cmp.cif", "a.txt.p7b.cmp"})
    f.Escribe(f.Envio("NOMINAS"), n, "de " + n);
  HabilitadaEnEnvio({"a.txt"});
  Inicializa("NOMINAS", nullptr);
  EXPECT_EQ(f.Nombres(f.Datos("NOMINAS")), (std::set<std::string>{"a.txt"}));
  EXPECT_TRUE(f.Nombres(f.Envio("NOMINAS")).empty());
  EXPECT_TRUE(f.Nombres(f.Firmas("NOMINAS")).empty());
}

TEST_F(Inicializar, DetachedPorLosUsuariosRelacionados) {
  Emision(qz::flujo::kDetached, 0, "PKCS#7_DETACHED");
  f.Escribe(f.Datos("NOMINAS"), "a.txt", "datos");
  for (const std::string n : {"a.txt.ANA.p7b", "a.txt.LUIS.p7b", "a.txt.MARTA.p7b", "NOMINAS.p7b",
                              "NOMINAS.ValEmiRec.p7b"})
    f.Escribe(f.Firmas("NOMINAS"), n, "de " + n);
  qz::ficheros::CreaDirectorios(Destino());
  EXPECT_EQ(Inicializa("NOMINAS", Destino().c_str()),
            "- a.txt.ANA.p7b\n- a.txt.LUIS.p7b\n- NOMINAS.ValEmiRec.p7b\n- NOMINAS.p7b\n");
  // MARTA is no user of the application: her signature stays.
  EXPECT_EQ(f.Nombres(f.Firmas("NOMINAS")), (std::set<std::string>{"a.txt.MARTA.p7b"}));
  EXPECT_EQ(f.Nombres(f.Datos("NOMINAS")), (std::set<std::string>{"a.txt"}));
  EXPECT_EQ(f.Nombres(Destino()),
            (std::set<std::string>{"a.txt.ANA.p7b", "a.txt.LUIS.p7b", "NOMINAS.p7b", "NOMINAS.ValEmiRec.p7b"}));
}

TEST_F(Inicializar, RecepcionPierdeLoRecibido) {
  t_Aplicacion a = f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  a.iCifrar = 1;
  f.Guarda(a);
  f.Relacion(Relacion("ANA", "", "COBROS"));
  f.FirmaHabilitacion("COBROS", "F;a.txt\r\nD;CN=Ana\r\nP;a.txt.ANA.p7b\r\n");
  for (const std::string n : {"a.txt", "a.txt.cif", "a.txt.cmp"}) f.Escribe(f.Datos("COBROS"), n, "de " + n);
  f.Escribe(f.Firmas("COBROS"), "COBROS.Rec.Acept.p7b", "respuesta");
  EXPECT_EQ(Inicializa("COBROS", nullptr), "- a.txt\n- a.txt\n- COBROS.Rec.Acept.p7b\n- COBROS.p7b\n");
  EXPECT_TRUE(f.Nombres(f.Datos("COBROS")).empty());
  EXPECT_TRUE(f.Nombres(f.Firmas("COBROS")).empty());
}

// An application sent without an enabling file owns every file of its
// mask in the sending directory. One named with a control character (a
// line break, \x01), which no list shows, goes back to the data directory
// with the others rather than stay where the transfer would send it, and
// its line shows it escaped.
TEST_F(Inicializar, SinHabilitacionUnNombreConControlVuelveConLosDemas) {
  Emision(qz::flujo::kAttachedSinHabilitacion, 3);
  const std::string envio = f.Envio("NOMINAS"), salto = "b\n.txt", uno = "c\x01.txt";
  for (const std::string& n : {std::string("a.txt"), std::string("a.txt.p7b"), salto, uno})
    f.Escribe(envio, n, "de " + n);
  qz::ficheros::CreaDirectorios(Destino());
  const std::string impreso = Inicializa("NOMINAS", Destino().c_str());
  EXPECT_EQ(f.NombresConControl(envio), std::set<std::string>{});
  EXPECT_EQ(f.NombresConControl(f.Datos("NOMINAS")), (std::set<std::string>{"a.txt", salto, uno}));
  EXPECT_EQ(f.Lee(f.Datos("NOMINAS") + "/" + salto), "de " + salto);
  EXPECT_EQ(f.NombresConControl(Destino()), std::set<std::string>{"a.txt.p7b"});
  const std::string devolviendo =
      "Devolviendo al directorio de datos inicial " + f.Datos("NOMINAS") + " los ficheros de datos...\n";
  ASSERT_NE(impreso.find(devolviendo), std::string::npos) << impreso;
  const std::string devueltos = impreso.substr(impreso.find(devolviendo) + devolviendo.size());
  for (const std::string linea : {"- a.txt\n", "- b\\x0a.txt\n", "- c\\x01.txt\n"})
    EXPECT_NE(devueltos.find(linea), std::string::npos) << linea << "\n---\n" << impreso;
  EXPECT_EQ(impreso.find('\x01'), std::string::npos) << impreso;
}

TEST_F(Inicializar, SinFicherosDeDatosSoloLosDeLaAplicacion) {
  Emision(qz::flujo::kAttached, 0, "XADES_BES");
  for (const std::string n : {"NOMINAS.txt", "NOMINAS.Rec.Recha.p7b", "NOMINAS.p7b"})
    f.Escribe(f.Firmas("NOMINAS"), n, "de " + n);
  const std::string control = f.Datos("NOMINAS") + "/TMP.XD";
  // A name with a control character is in no list, and goes too.
  for (const std::string n : {"a.txt.xsig.ctrl", "b\n.txt.xsig.ctrl", "c\x01.txt.xsig.ctrl"})
    f.Escribe(control, n, "00");
  qz::ficheros::CreaDirectorios(control + "/sub");
  EXPECT_EQ(Inicializa("NOMINAS", nullptr), "- NOMINAS.txt\n- NOMINAS.Rec.Recha.p7b\n- NOMINAS.p7b\n");
  // The signing console's result files go; what is not its file stays.
  EXPECT_TRUE(f.NombresConControl(control).empty());
  EXPECT_TRUE(qz::ficheros::EsDirectorio(control + "/sub"));
  EXPECT_EQ(Inicializa("NO EXISTE", nullptr), "");
}

}  // namespace
}  // namespace qz::prueba
