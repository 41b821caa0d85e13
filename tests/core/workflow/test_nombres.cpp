// File naming: signature and data names, which entries are data files, the
// state colours, and the lookup of a received file in its enabling file.
#include <gtest/gtest.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

using C = CFicherosAplicacionQZ;

TEST(NombresFicheros, FicheroFirmaYFicheroDatos) {
  struct Caso {
    int sentido;
    const char* modo;
    int attached;
    const char* usuario;
    const char* firma;  // relative to the signature directory; "" none
  };
  const Caso casos[] = {
      {3, "PKCS#7_ATTACHED", 1, "ANA", "F.dat.p7b"},
      {3, "PKCS#7_ATTACHED", 2, "ANA", "F.dat.p7b"},
      {3, "PKCS#7_DETACHED", 0, "ANA", "F.dat.ANA.p7b"},
      {3, "PKCS#7_DETACHED", 0, "", "F.dat.p7b"},
      {3, "XADES_BES", 0, "ANA", "F.dat.xsig"},
      {3, "OTRO", 0, "ANA", ""},
      {4, "PKCS#7_DETACHED", 0, "ANA", "F.dat"},  // a received signature is named as it came
  };
  for (const Caso& c : casos) {
    InstalacionFlujo f;
    f.Aplicacion("NOMINAS", {.sentido = c.sentido, .modo = c.modo, .attached = c.attached});
    CFicherosAplicacionQZ flujo;
    std::string salida = "previo";
    flujo.FicheroFirma("NOMINAS", c.usuario, "F.dat", salida);
    EXPECT_EQ(salida, *c.firma ? f.Firmas("NOMINAS") + "/" + c.firma : "") << c.modo << " " << c.usuario;
    flujo.FicheroDatos("NOMINAS", "F.dat", salida);
    EXPECT_EQ(salida, f.Datos("NOMINAS") + "/F.dat");
  }
  InstalacionFlujo f;
  CFicherosAplicacionQZ flujo;
  std::string salida = "previo";
  flujo.FicheroDatos("NO EXISTE", "F.dat", salida);
  EXPECT_EQ(salida, "previo");
  flujo.FicheroFirma("NO EXISTE", "", "F.dat", salida);
  EXPECT_EQ(salida, "");
}

TEST(NombresFicheros, FicheroDatosCorrespondienteAFirma) {
  struct Caso {
    const char* modo;
    const char* firma;
    const char* previo;
    const char* esperado;
  };
  const Caso casos[] = {
      {"PKCS#7_DETACHED", "F.dat.ANA.p7b", "", "F.dat"},
      {"PKCS#7_ATTACHED", "F.dat.p7b", "", "F.dat"},
      {"XADES_BES", "F.dat.xsig", "", "F.dat"},
      {"PKCS#7_DETACHED", "F.dat", "sin tocar", "sin tocar"},          // a data file
      {"PKCS#7_ATTACHED", "F.dat.p7b", "f.DAT.P7B", "f.DAT.P7B"},     // already there
      {"PKCS#7_DETACHED", "NOM", "sin tocar", ""},                     // part of NOM.p7b: no data file
      {"PKCS#7_DETACHED", "F.p7b", "", "F"},                           // no signer part to cut
  };
  for (const Caso& c : casos) {
    InstalacionFlujo f;
    f.Aplicacion("NOM", {.modo = c.modo});
    CFicherosAplicacionQZ flujo;
    std::string salida = c.previo;
    flujo.FicheroDatosCorrespondienteAFirma("NOM", c.firma, salida);
    EXPECT_EQ(salida, c.esperado) << c.modo << " " << c.firma;
  }
}

TEST(NombresFicheros, EsFichFirmaYEsFichAuxiliar) {
  struct Caso {
    const char* nombre;
    const char* modo;
    bool firma, auxiliar;
  };
  const Caso casos[] = {
      {"F.dat", "PKCS#7_DETACHED", false, false},
      {"F.dat.ANA.p7b", "PKCS#7_DETACHED", true, false},
      {"F.dat.p7bx", "PKCS#7_ATTACHED", true, false},  // the extension only has to begin "p7b"
      {"F.dat.P7B", "PKCS#7_ATTACHED", false, false},
      {"F.dat.xsig", "PKCS#7_ATTACHED", false, false},
      {"F.dat.xsig", "XADES_T", true, false},
      {"F.dat.p7b", "XADES_T", false, false},
      {"F.dat", "OTRO", true, false},                  // a mode of neither kind: nothing is data
      {"APP.p7b", "XADES_T", true, true},              // the enabling file
      {"APP", "XADES_T", true, true},                  // a file named like the application
      {"AP", "PKCS#7_DETACHED", true, true},
      {"", "PKCS#7_DETACHED", true, true},
      {"APP.txt", "PKCS#7_DETACHED", false, true},
      {"APP.quillex", "PKCS#7_DETACHED", false, true},
      {"APP.Rec.Acept.p7b", "XADES_T", false, true},
      {"APP.Rec.Recha.p7b", "XADES_T", false, true},
      {"APP.ValEmiRec.p7b", "XADES_T", false, true},
      {"APP.Rec", "XADES_T", false, true},             // a leading part of the answer files
      {"APP.hash", "PKCS#7_DETACHED", false, false},
      {"app.p7b", "XADES_T", false, false},            // names compare exactly
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(C::EsFichFirma(c.nombre, "APP", c.modo), c.firma) << c.nombre << " " << c.modo;
    EXPECT_EQ(C::EsFichAuxiliar(c.nombre, "APP"), c.auxiliar) << c.nombre;
  }
}

TEST(NombresFicheros, ColorEstado) {
  const std::pair<const char*, const char*> casos[] = {
      {"Faltan todas las firmas", "ambar"},
      {"Faltan firmas", "ambar"},
      {"No existen ficheros de datos", "ambar"},
      {"Firmada. No habilitado el envío", "ambar"},
      {"No recibida", "ambar"},
      {"Habilitado el envío", "verde"},
      {"habilitado el ENVÍO", "verde"},
      {"Recepción aceptada", "verde"},
      {"Emisión-Recepción aceptada", "verde"},
      {"Habilitado el envío sin todas las firmas (forzadamente)", "verde"},
      {"Habilitado el envío. Cifrada y/o comprimida", "verde"},
      {"Aplicación firmada. No requiere fichero de habilitación", "verde"},
      {"Habilitado el envío con certificado inválido", "rojo"},
      {"Hay alguna firma incorrecta", "rojo"},
      {"Habilitado el envío ", "rojo"},  // the whole text must match
      {"", "rojo"},
  };
  for (const auto& [estado, color] : casos) EXPECT_EQ(C::ColorEstado(estado), color) << estado;
}

// A received application: its enabling file, signed by the sender, names
// each data file ("F;"), its signers ("D;") and its signature files ("P;").
class RecepcionHabilitada : public ::testing::Test {
 protected:
  void SetUp() override {
    f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  }
  void Habilita(const std::string& entradas) { f.FirmaHabilitacion("COBROS", entradas); }
  int Busca(const std::string& nombre) {
    CFicherosAplicacionQZ flujo;
    datos = firma = "previo";
    return flujo.FicheroDatosFirmaRecepcion("COBROS", nombre, datos, firma);
  }
  InstalacionFlujo f;
  std::string datos, firma;
};

TEST_F(RecepcionHabilitada, FicheroDatosFirmaRecepcionSigueLasEntradas) {
  const std::string entradas =
      "F;a.txt\r\nD;CN=Ana\r\nP;a.txt.ANA.p7b\r\nD;CN=Luis\r\nP;a.txt.LUIS.p7b\r\n"
      "F;b.txt\r\nD;CN=Ana\r\nD;CN=Luis\r\nP;b.txt.p7b\r\n"
      "F;c.txt\r\nC;---- FALTAN FIRMAS ----\r\n";
  Habilita(entradas);
  EXPECT_EQ(Busca("a.txt"), 1);
  EXPECT_EQ(datos, f.Datos("COBROS") + "/a.txt");
  EXPECT_EQ(firma, f.Firmas("COBROS") + "/a.txt.ANA.p7b");
  EXPECT_EQ(Busca("b.txt"), 1);
  EXPECT_EQ(firma, f.Firmas("COBROS") + "/b.txt.p7b");
  EXPECT_EQ(Busca("c.txt"), 0);  // listed, but without a signature file
  EXPECT_EQ(datos, f.Datos("COBROS") + "/c.txt");
  EXPECT_EQ(Busca("d.txt"), 0);
  EXPECT_EQ(datos, "previo");
  // The verified content is left beside the enabling file.
  EXPECT_TRUE(f.Lee(f.Firmas("COBROS") + "/COBROS.txt").starts_with("COBROS\r\n20240131_174502\r\n"));
}

TEST_F(RecepcionHabilitada, FicheroDatosFirmaRecepcionRechazaLoQueNoVerifica) {
  EXPECT_EQ(Busca("a.txt"), 0);  // no enabling file
  Habilita("F;a.txt\r\nD;CN=Ana\r\nP;../../fuera.p7b\r\n");
  EXPECT_EQ(Busca("a.txt"), 0);  // a signature name outside the directory
  EXPECT_EQ(firma, "previo");
  // A data name that is no plain file name leads out of the data directory.
  for (const char* fuera : {"../../../etc/passwd", "sub/a.txt", "/etc/passwd"}) {
    Habilita(std::string("F;") + fuera + "\r\nD;CN=Ana\r\nP;a.txt.p7b\r\n");
    EXPECT_EQ(Busca(fuera), 0) << fuera;
    EXPECT_EQ(datos, "previo") << fuera;
    EXPECT_EQ(firma, "previo") << fuera;
  }

  Habilita("F;a.txt\r\nD;CN=Ana\r\nP;a.txt.p7b\r\n");
  std::string firmado = f.Lee(f.Firmas("COBROS") + "/COBROS.p7b");
  const std::size_t p = firmado.find("a.txt.p7b");
  ASSERT_NE(p, std::string::npos);
  firmado[p] = 'b';  // changed after signing
  f.Escribe(f.Firmas("COBROS"), "COBROS.p7b", firmado);
  EXPECT_EQ(Busca("a.txt"), 0);
  EXPECT_EQ(datos, "previo");
}

}  // namespace
}  // namespace qz::prueba
