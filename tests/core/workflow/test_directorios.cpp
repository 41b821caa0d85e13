// Path resolvers and the directories of an application, on real
// directories.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

using C = CFicherosAplicacionQZ;

// The extension is asked of the name NombreFichero returns, not of the whole path. It is what
// follows the last dot, so "f.dat.ANA.p7b" gives "p7b" and "f." gives nothing, while a name
// without a dot comes back whole: "sin" gives "sin".
TEST(NombresDeRuta, NombreExtensionYDirectorio) {
  struct Caso {
    std::string ruta, nombre, extension;
    // Expected return of DirectorioDatos: 1 when the path holds a separator, 0 when it is a bare
    // name.
    int conDirectorio;
    std::string directorio;
  };
  const Caso casos[] = {
      {"/a/b/c.txt", "c.txt", "txt", 1, "/a/b/"},
      {"C:\\d\\f.dat.ANA.p7b", "f.dat.ANA.p7b", "p7b", 1, "C:\\d\\"},
      {"/a\\b/c", "c", "c", 1, "/a\\"},  // '/' first for the name, '\' first for the directory
      {"f.", "f.", "", 0, "sin tocar"},
      {"sin", "sin", "sin", 0, "sin tocar"},
      {"/a/", "", "", 1, "/a/"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(C::NombreFichero(c.ruta), c.nombre) << c.ruta;
    EXPECT_EQ(C::ExtensionFichero(C::NombreFichero(c.ruta)), c.extension) << c.ruta;
    // A marker value: when DirectorioDatos returns 0 the output must still hold it, which shows
    // the string was left alone and not emptied.
    std::string dir = "sin tocar";
    EXPECT_EQ(C::DirectorioDatos(c.ruta, dir), c.conDirectorio) << c.ruta;
    EXPECT_EQ(dir, c.directorio) << c.ruta;
  }
}

// Each test gets its own installation with a "datos" directory holding one regular file and one
// FIFO; "nada" is never created, so it serves as the missing path.
class Resolutores : public ::testing::Test {
 protected:
  void SetUp() override {
    t = f.Raiz();
    f.Escribe(t + "/datos", "f.txt", "x");
    // A fatal failure here keeps the test body from running, so no resolver is judged against a
    // tree that lacks the FIFO.
    ASSERT_EQ(::mkfifo((t + "/datos/tuberia").c_str(), 0600), 0);
  }
  InstalacionFlujo f;
  std::string t;
};

TEST_F(Resolutores, DirectorioPath) {
  const std::pair<std::string, std::string> casos[] = {
      {t + "/datos", t + "/datos"},
      {t + "/datos/", t + "/datos"},
      {t + "/datos/f.txt", t + "/datos"},
      {t + "/datos/*.txt", t + "/datos"},
      {t + "/datos\\*.txt", t + "/datos"},           // both separators alike
      {t + "/datos/sub*/x*.txt", t + "/datos"},      // climbs while the mask names nothing
      {t + "/nada/*.txt", t + "/nada/*.txt"},        // no directory above the mask: unchanged
      {t + "/nada", t + "/nada"},                    // missing, no mask: unchanged
      {"/*.txt", "/"},                               // the root keeps its separator
      {"*.txt", "*.txt"},
  };
  for (const auto& [ruta, esperado] : casos) {
    EXPECT_EQ(C::DirectorioPath(ruta), esperado) << ruta;
    std::string nue;
    EXPECT_EQ(C::DirectorioPathNue(ruta.c_str(), nue), static_cast<int>(esperado.size())) << ruta;
    EXPECT_EQ(nue, esperado) << ruta;
  }
  std::string nue = "previo";
  EXPECT_EQ(C::DirectorioPathNue(nullptr, nue), 0);
}

// Unlike DirectorioPath, a missing last part without a mask resolves to its parent, but just one
// level up: "datos/nuevo" gives "datos", "nada/nuevo" stays as it is. An empty result means
// something other than a directory is in the way.
TEST_F(Resolutores, DirectorioPathDefinitivo) {
  const std::pair<std::string, std::string> casos[] = {
      {t + "/datos", t + "/datos"},
      {t + "/datos/", t + "/datos"},
      {t + "/datos/f.txt", t + "/datos"},
      {t + "/datos/*.txt", t + "/datos"},
      {t + "/datos/nuevo", t + "/datos"},            // parent exists: the parent
      {t + "/nada/nuevo", t + "/nada/nuevo"},        // parent missing too: the path itself
      {t + "/datos/f.txt/x", ""},                    // a file in the way
      {t + "/datos/tuberia", ""},                    // neither a directory nor a file
  };
  for (const auto& [ruta, esperado] : casos) EXPECT_EQ(C::DirectorioPathDefinitivo(ruta), esperado) << ruta;
}

TEST_F(Resolutores, ExisteYTieneFicheros) {
  EXPECT_EQ(C::ExisteFichero(t + "/datos"), 1);
  EXPECT_EQ(C::ExisteFichero(t + "/datos/f.txt"), 1);
  EXPECT_EQ(C::ExisteFichero(t + "/nada"), 0);
  EXPECT_FALSE(C::DirectorioTieneFicheros(t + "/datos"));  // true only for what is not a directory
  EXPECT_TRUE(C::DirectorioTieneFicheros(t + "/datos/f.txt"));
  // A missing path answers false just as a directory does, so false alone does not prove that a
  // directory is there.
  EXPECT_FALSE(C::DirectorioTieneFicheros(t + "/nada"));
}

// Gathers the returned letter and the three output strings so that one comparison checks them
// together and a failure prints them all.
struct Directorios {
  char resultado;
  std::string datos, busqueda, firmas;
  // The defaulted comparison takes in any field added later; the printing operator below has to be
  // extended by hand.
  bool operator==(const Directorios&) const = default;
};

Directorios De(const t_Aplicacion& a) {
  Directorios d;
  // The three outputs have the same type, so swapping two still compiles; the order is data,
  // search path, signatures.
  d.resultado = C::DirectoriosAplicacion(a, d.datos, d.busqueda, d.firmas);
  return d;
}

// Has to stay in the namespace of Directorios, where gtest finds it by argument lookup; otherwise
// a failure would print raw bytes.
std::ostream& operator<<(std::ostream& o, const Directorios& d) {
  return o << d.resultado << " " << d.datos << " | " << d.busqueda << " | " << d.firmas;
}

// The answer turns to 'E' when sentido is 3, a send mode is set, and the send directory holds both
// a visible regular file matching the mask and a signature with the extension of the mode.
// "F1.TXT" satisfies "*.txt", so case is ignored; XADES_BES needs "xsig" and does not accept
// "p7b".
TEST(DirectoriosAplicacion, PasanAlDirectorioDeEnvioConDatosYFirmas) {
  struct Caso {
    const char* que;
    int sentido;
    const char* modo;
    int modoEnvio;
    std::vector<std::string> enEnvio;  // names; a trailing '/' makes a directory
    bool enDirEnvio;
  };
  const Caso casos[] = {
      {"nada en envio", 3, "PKCS#7_DETACHED", 3, {}, false},
      {"solo datos (modo 1)", 3, "PKCS#7_DETACHED", 1, {"f1.txt"}, false},
      {"datos y firmas", 3, "PKCS#7_DETACHED", 3, {"F1.TXT", "f1.txt.ANA.p7b"}, true},
      {"sin modo de envio", 3, "PKCS#7_DETACHED", 0, {"f1.txt", "f1.txt.p7b"}, false},
      {"recepcion", 4, "PKCS#7_DETACHED", 3, {"f1.txt", "f1.txt.p7b"}, false},
      {"xades con xsig", 3, "XADES_BES", 3, {"f1.txt", "f1.txt.xsig"}, true},
      {"xades con p7b", 3, "XADES_BES", 3, {"f1.txt", "f1.txt.p7b"}, false},
      {"ocultos y directorios", 3, "PKCS#7_DETACHED", 3, {".f1.txt", "d.txt/", "f1.txt.p7b"}, false},
      {"mascara de datos", 3, "PKCS#7_DETACHED", 3, {"f1.dat", "f1.dat.p7b"}, false},
  };
  for (const Caso& c : casos) {
    // A new installation per case, so files left in one send directory cannot change the answer of
    // the next.
    InstalacionFlujo f;
    t_Aplicacion a = f.Aplicacion(
        "NOMINAS", {.sentido = c.sentido, .modo = c.modo, .mascara = "*.txt", .modoEnvio = c.modoEnvio});
    if (c.modoEnvio == 0) PonTexto(a.szDirEnvio, f.Envio("NOMINAS"));  // set, but nothing is sent
    for (const std::string& n : c.enEnvio) {
      if (n.ends_with("/")) qz::ficheros::CreaDirectorios(f.Envio("NOMINAS") + "/" + n);
      else f.Escribe(f.Envio("NOMINAS"), n, "x");
    }
    EXPECT_EQ(C::AplicacionEnDirEnvio(a), c.enDirEnvio) << c.que;
    const std::string envio = f.Envio("NOMINAS");
    // With 'E' data and signatures share the send directory; with 'O' each keeps its own. The
    // search path is the data directory plus "/" and the mask.
    const Directorios esperado =
        c.enDirEnvio ? Directorios{'E', envio, envio + "/*.txt", envio}
                     : Directorios{'O', f.Datos("NOMINAS"), f.Datos("NOMINAS") + "/*.txt", f.Firmas("NOMINAS")};
    EXPECT_EQ(De(a), esperado) << c.que;
  }
}

TEST(DirectoriosAplicacion, RecepcionSinMascaraYSeparadorFinal) {
  InstalacionFlujo f;
  t_Aplicacion a = f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion, .mascara = ""});
  PonTexto(a.szDirDatos, f.Datos("COBROS") + "/");
  // The final separator is dropped, and with an empty mask the search path is the bare directory,
  // with no "/" added.
  EXPECT_EQ(De(a), (Directorios{'O', f.Datos("COBROS"), f.Datos("COBROS"), f.Firmas("COBROS")}));
}

// The older single-directory queries.
TEST(DirectoriosAplicacion, ConsultasDeUnDirectorio) {
  struct Caso {
    const char* que;
    int sentido, attached, modoEnvio;
    std::vector<std::string> ficheros;  // "datos/..", "firmas/..", "envio/.."
    std::string datos, firmas;          // relative to the application; "*" the data path
    int datoos, firmaas;
  };
  const Caso casos[] = {
      {"nada enviado", 3, 0, 3, {}, "*", "firmas", 0, 1},
      {"habilitada, en firmas", 3, 0, 3, {"firmas/NOMINAS.p7b"}, "envio/*.*", "firmas", 0, 1},
      {"habilitada, en envio", 3, 0, 3, {"envio/NOMINAS.p7b"}, "envio/*.*", "envio", 2, 2},
      {"habilitada, modo 4", 3, 0, 4, {"envio/NOMINAS.p7b"}, "*", "firmas", 2, 2},
      {"attached 2 con ficheros", 3, 2, 2, {"envio/f1.txt"}, "envio/*.*", "envio/*.*", 2, 2},
      {"attached 2, modo 4", 3, 2, 4, {"envio/f1.txt"}, "*", "firmas", 2, 2},
      {"attached 2 vacio", 3, 2, 2, {"envio/.oculto"}, "*", "firmas", 0, 1},
      {"recepcion", 4, 0, 3, {"envio/COBROS.p7b"}, "*", "firmas", 0, 1},
  };
  for (const Caso& c : casos) {
    InstalacionFlujo f;
    const t_Aplicacion a =
        f.Aplicacion("NOMINAS", {.sentido = c.sentido, .attached = c.attached, .modoEnvio = c.modoEnvio});
    const std::string raiz = f.Raiz() + "/aplicaciones/NOMINAS/";
    for (const std::string& n : c.ficheros) f.Escribe(raiz, n, "x");
    // "*" takes the data path exactly as the application structure stores it; anything else hangs
    // from the application's root, which already ends in "/".
    const auto ruta = [&](const std::string& r) { return r == "*" ? std::string(a.szDirDatos) : raiz + r; };
    EXPECT_EQ(C::DameDirectorioDatos(a), ruta(c.datos)) << c.que;
    EXPECT_EQ(C::DameDirectorioFirmas(a), ruta(c.firmas)) << c.que;
    // 2 stands for the send directory in both numeric queries; otherwise data answers 0 and
    // signatures 1.
    EXPECT_EQ(C::DameDirectorioDatoos(a), c.datoos) << c.que;
    EXPECT_EQ(C::DameDirectorioFirmaas(a), c.firmaas) << c.que;
  }
}

}  // namespace
}  // namespace qz::prueba
