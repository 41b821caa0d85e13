// What a member of the group may put into an application's directories
// besides its files: a symbolic link to a file the member could not read, a
// FIFO that blocks whoever opens it. Neither is a file of the application:
// lists leave them out (and say so once), nothing reads, signs, compresses
// or moves them, and they stop nothing else. Also the names that begin with
// another data file's name, whose signatures are never taken for that
// file's, and what initialising does with a name already taken.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

namespace fs = std::filesystem;

// The bytes of the file a member's link points at: no file the workflow
// writes may carry them.
constexpr const char* kSecreto = "SECRETO-QUE-NO-ES-DE-LA-APLICACION";

// Directories as an installation has them: the group may write them, so a
// link there is never followed.
void Compartido(const std::string& dir) { ASSERT_EQ(::chmod(dir.c_str(), 02770), 0) << dir; }

// Every file below `dir`, links included, with what it holds.
struct Hallado {
  std::string ruta;
  bool enlace = false;
  std::string contenido;
};
std::vector<Hallado> Todo(const std::string& dir) {
  std::vector<Hallado> r;
  std::error_code e;
  for (auto it = fs::recursive_directory_iterator(dir, e); !e && it != fs::recursive_directory_iterator();
       it.increment(e)) {
    Hallado h{it->path().string(), it->is_symlink(), {}};
    if (!h.enlace && it->is_regular_file()) qz::ficheros::LeeFichero(h.ruta, h.contenido);
    r.push_back(std::move(h));
  }
  return r;
}

// Nothing below `dir` is a link or holds the secret's bytes, and no name
// there is the link's.
void SinRastro(const std::string& dir, const std::string& nombreEnlace) {
  for (const Hallado& h : Todo(dir)) {
    EXPECT_FALSE(h.enlace) << h.ruta;
    EXPECT_EQ(h.contenido.find(kSecreto), std::string::npos) << h.ruta;
    EXPECT_EQ(fs::path(h.ruta).filename().string().find(nombreEnlace), std::string::npos) << h.ruta;
  }
}

class FicherosAjenos : public ::testing::Test {
 protected:
  void SetUp() override {
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    secreto_ = f_.Escribe(f_.Raiz() + "/privado", "clave.txt", kSecreto);
  }
  // A link `nombre` in `dir` to the secret file.
  void Enlace(const std::string& dir, const std::string& nombre) const {
    ASSERT_EQ(::symlink(secreto_.c_str(), (dir + "/" + nombre).c_str()), 0);
  }
  void Fifo(const std::string& dir, const std::string& nombre) const {
    ASSERT_EQ(::mkfifo((dir + "/" + nombre).c_str(), 0660), 0);
  }
  std::vector<std::string> Lista(const std::string& app) {
    CFicherosAplicacionQZ flujo;
    return qz::flujo::detalle::NombresDatos(flujo, app);
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
  std::string secreto_;
};

TEST_F(FicherosAjenos, UnaFifoNoBloqueaNadaYLaListaDaLosFicheros) {
  AplicacionReglas a = r_.Aplicacion("TUBO");
  a.Relacion("ANA");
  a.Remesa("A.TXT", 10000);
  a.Remesa("B.TXT", 20000);
  a.Firma("A.TXT", {"ANA"});
  Compartido(f_.Datos("TUBO"));
  Fifo(f_.Datos("TUBO"), "TUBO.TXT");
  const std::string fifo = f_.Datos("TUBO") + "/TUBO.TXT";

  for (int vez = 0; vez < 2; ++vez)
    EXPECT_EQ(SinBloquearseEn(fifo, [&] { return Lista("TUBO"); }), (std::vector<std::string>{"A.TXT", "B.TXT"}));
  // Said once, however often the list is asked for.
  int dichos = 0;
  for (const std::string& t : f_.Log("TUBO")) dichos += t.find("TUBO.TXT") != std::string::npos ? 1 : 0;
  EXPECT_EQ(dichos, 1);

  EXPECT_EQ(SinBloquearseEn(fifo, [] { return CFicherosAplicacionQZ().DameEstadoAplicacion("TUBO"); }),
            qz::flujo::kAplicacionFaltanFirmas);
  // The hash dialog's function refuses it at once.
  const auto huella = SinBloquearseEn(fifo, [&] {
    std::string h, error;
    return std::make_pair(CFicherosAplicacionQZ::CalculaHashFichero(fifo, qz::flujo::kCalgSha1,
                                                                     qz::flujo::kFormatoBase64, h, error),
                          h);
  });
  EXPECT_NE(huella.first, 0u);
  EXPECT_EQ(huella.second, "");
  // Asked for by name, it has no signers and breaks nothing.
  const int firmantes = SinBloquearseEn(fifo, [] {
    CFicherosAplicacionQZ flujo;
    std::vector<std::string> u, s;
    std::string importe;
    return flujo.DameFirmantesFichero("TUBO.TXT", "TUBO", u, s, importe);
  });
  EXPECT_EQ(firmantes, 0);
}

TEST_F(FicherosAjenos, UnEnlaceNoSeLeeNiCuentaComoFichero) {
  AplicacionReglas a = r_.Aplicacion("LEE");
  a.Relacion("ANA");
  a.Remesa("A.TXT", 10000);
  Compartido(f_.Datos("LEE"));
  Compartido(f_.Firmas("LEE"));
  Enlace(f_.Datos("LEE"), "CLAVE.TXT");
  // The hash of the secret is not given for the link.
  std::string h, error;
  EXPECT_NE(CFicherosAplicacionQZ::CalculaHashFichero(f_.Datos("LEE") + "/CLAVE.TXT", qz::flujo::kCalgSha1,
                                                      qz::flujo::kFormatoBase64, h, error),
            0u);
  EXPECT_EQ(h, "");
  EXPECT_EQ(CFicherosAplicacionQZ::ExisteFichero(f_.Datos("LEE") + "/CLAVE.TXT"), 0);
  EXPECT_EQ(CFicherosAplicacionQZ::ExisteFichero(f_.Datos("LEE") + "/A.TXT"), 1);

  // Another application's enabling file, reached through a link named as
  // this application's, does not make this one enabled.
  AplicacionReglas otra = r_.Aplicacion("OTRA");
  otra.Relacion("ANA");
  f_.FirmaHabilitacion("LEE", "F;A.TXT\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;A.TXT.ANA.p7b\r\n");
  ASSERT_EQ(::rename((f_.Firmas("LEE") + "/LEE.p7b").c_str(), (f_.Firmas("OTRA") + "/LEE.p7b").c_str()), 0);
  ASSERT_EQ(::symlink((f_.Firmas("OTRA") + "/LEE.p7b").c_str(), (f_.Firmas("LEE") + "/LEE.p7b").c_str()), 0);
  EXPECT_EQ(CFicherosAplicacionQZ().DameEstadoAplicacion("LEE"), qz::flujo::kAplicacionSinFirmas);
}

// The automatic signer signs the ordinary files of the data directory and
// never the member's link, in each signing mode.
TEST_F(FicherosAjenos, ElFirmanteAutomaticoNoFirmaUnEnlace) {
  const struct {
    const char* app;
    OpcionesReglas op;
  } casos[] = {
      {"ADJ", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached}},
      {"SEP", {}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.app);
    AplicacionReglas a = r_.Aplicacion(c.app, c.op);
    a.Relacion("AUTO");
    a.Remesa("R1.TXT", 10000);
    a.Remesa("R2.TXT", 20000);
    Compartido(f_.Datos(c.app));
    Compartido(f_.Firmas(c.app));
    // The secret is a file the signer would sign: only where it lies
    // keeps it out.
    const std::string remesa = f_.Lee(f_.Datos(c.app) + "/R1.TXT");
    f_.Escribe(f_.Raiz() + "/privado", "clave.txt", remesa + kSecreto);
    Enlace(f_.Datos(c.app), "CLAVE.TXT");
    std::string informe;
    EXPECT_EQ(CFicherosAplicacionQZ().FirmaFicherosAplicacion(c.app, "AUTO", 0, &informe), 2) << informe;
    EXPECT_EQ(informe, "Se han firmado 2 ficheros\n");
    EXPECT_EQ(a.Firmantes("R1.TXT"), std::vector<std::string>{"AUTO"});
    EXPECT_EQ(a.Firmantes("R2.TXT"), std::vector<std::string>{"AUTO"});
    SinRastro(f_.Firmas(c.app), "CLAVE");
  }
}

// Enabled with compression, then moved into a sending directory on this
// file system and on another one: the link a member put in place of an
// enabled file is never compressed, copied or moved, and the other files
// go.
TEST_F(FicherosAjenos, NingunEnlaceLlegaAlDirectorioDeEnvio) {
  f_.ConCompresor();
  std::string shm;
  if (fs::is_directory("/dev/shm")) {
    char plantilla[] = "/dev/shm/qz-envio-XXXXXX";
    if (::mkdtemp(plantilla) != nullptr) shm = plantilla;
  }
  struct Caso {
    std::string app, envio;
  };
  // Removed however the test ends.
  struct Borra {
    const std::string& dir;
    ~Borra() {
      if (!dir.empty()) BorraArbol(dir);
    }
  } borra{shm};
  std::vector<Caso> casos{{"MISMO", ""}};
  if (!shm.empty()) casos.push_back({"OTRO", shm});
  else std::cout << "[ note ] /dev/shm unavailable: the move across file systems is not tried\n";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.app);
    AplicacionReglas a = r_.Aplicacion(c.app);
    a.Relacion("ANA");
    a.Remesa("CLAVE.TXT", 5000);
    a.Remesa("R1.TXT", 10000);
    a.Remesa("R2.TXT", 20000);
    for (const char* x : {"CLAVE.TXT", "R1.TXT", "R2.TXT"}) a.Firma(x, {"ANA"});
    t_Aplicacion registro = a.Registro();
    registro.iComprimir = 1;
    registro.iModoEnvio = 1;  // the data files compressed, the signatures as they are
    const std::string envio = c.envio.empty() ? f_.Raiz() + "/aplicaciones/" + c.app + "/envio" : c.envio;
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(envio));
    qz::perfiles::PonTexto(registro.szDirEnvio, envio);
    f_.Guarda(registro);
    for (const std::string& d : {f_.Datos(c.app), f_.Firmas(c.app), envio}) Compartido(d);
    // A member's own data file, readable by the owner alone: its copy
    // across file systems is the group's all the same.
    ASSERT_EQ(::chmod((f_.Datos(c.app) + "/R2.TXT").c_str(), 0600), 0);

    IdentidadUsuario ana("ana");
    CFicherosAplicacionQZ flujo;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, c.app.c_str(), 0, nullptr, "", 0), 1)
        << flujo.m_sUltimoMensajeHabilitacion;
    // After enabling, a member puts a link to the secret in the place of
    // an enabled file and of its compressed form.
    ASSERT_EQ(::unlink((f_.Datos(c.app) + "/CLAVE.TXT").c_str()), 0);
    Enlace(f_.Datos(c.app), "CLAVE.TXT");
    ASSERT_EQ(::unlink((f_.Firmas(c.app) + "/CLAVE.TXT.cmp").c_str()), 0);
    Enlace(f_.Firmas(c.app), "CLAVE.TXT.cmp");

    EXPECT_GT(flujo.MovFichsHabilitados(&registro, 'A'), 0);
    const std::set<std::string> llegados = f_.Nombres(envio);
    for (const char* n : {"R1.TXT", "R2.TXT", "R1.TXT.ANA.p7b", "R2.TXT.ANA.p7b", "R1.TXT.cmp", "R2.TXT.cmp",
                          "CLAVE.TXT.ANA.p7b"})
      EXPECT_TRUE(llegados.count(n)) << n;
    EXPECT_TRUE(llegados.count(c.app + ".p7b"));
    SinRastro(envio, "CLAVE.TXT.cmp");
    EXPECT_FALSE(llegados.count("CLAVE.TXT"));
    bool dicho = false;
    for (const std::string& t : f_.Log(c.app))
      dicho = dicho || (t.find("CLAVE.TXT") != std::string::npos && t.find("no se mueve") != std::string::npos);
    EXPECT_TRUE(dicho);
    struct stat st {};
    ASSERT_EQ(::stat((envio + "/R2.TXT").c_str(), &st), 0);
    if (!c.envio.empty()) {
      EXPECT_EQ(st.st_mode & 0060, 0060u);
    }
  }
}

// A data file whose name begins with another's, and dot: R.TXT and
// R.TXT.2, each soundly signed.
class NombresQueEmpiezanIgual : public ::testing::Test {
 protected:
  AplicacionReglas Dos(const std::string& app, const std::string& firmante, int modoEnvio = 0) {
    AplicacionReglas a = r_.Aplicacion(app);
    a.Relacion(firmante);
    a.Remesa("R.TXT", 10000);
    a.Remesa("R.TXT.2", 20000);
    if (modoEnvio != 0) {
      t_Aplicacion registro = a.Registro();
      registro.iModoEnvio = modoEnvio;
      qz::perfiles::PonTexto(registro.szDirEnvio, f_.Raiz() + "/aplicaciones/" + app + "/envio");
      f_.Guarda(registro);
    }
    return a;
  }
  bool FalloRegistrado(const std::string& app) const {
    for (const std::string& t : f_.Log(app))
      if (t.find(".p7b: ") != std::string::npos) return true;
    return false;
  }
  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(NombresQueEmpiezanIgual, CadaFicheroTieneSusFirmas) {
  AplicacionReglas a = Dos("PREF", "ANA");
  a.Firma("R.TXT", {"ANA"});
  a.Firma("R.TXT.2", {"ANA"});
  EXPECT_EQ(a.Firmantes("R.TXT"), std::vector<std::string>{"ANA"});
  EXPECT_EQ(a.Firmantes("R.TXT.2"), std::vector<std::string>{"ANA"});
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("PREF"), qz::flujo::kAplicacionFirmada);
  EXPECT_FALSE(FalloRegistrado("PREF"));

  std::string texto, sello;
  ASSERT_EQ(flujo.GeneraTextoHabilitacion("PREF", texto, sello, ""), 1);
  EXPECT_NE(texto.find("F;R.TXT\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;R.TXT.ANA.p7b\r\nF;R.TXT.2\r\n"),
            std::string::npos);
  IdentidadUsuario ana("ana");
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PREF", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;
}

TEST_F(NombresQueEmpiezanIgual, ElFirmanteAutomaticoFirmaLoQueFalta) {
  AplicacionReglas a = Dos("AUTOPREF", "AUTO");
  a.Firma("R.TXT.2", {"AUTO"});
  std::string informe;
  EXPECT_EQ(CFicherosAplicacionQZ().FirmaFicherosAplicacion("AUTOPREF", "AUTO", 0, &informe), 1) << informe;
  EXPECT_EQ(informe, "Se han firmado 1 ficheros\n");
  EXPECT_EQ(a.Firmantes("R.TXT"), std::vector<std::string>{"AUTO"});
  EXPECT_FALSE(FalloRegistrado("AUTOPREF"));
}

TEST_F(NombresQueEmpiezanIgual, CadaFicheroSeMueveConSusFirmas) {
  AplicacionReglas a = Dos("MOVPREF", "ANA", 3);
  a.Firma("R.TXT", {"ANA"});
  a.Firma("R.TXT.2", {"ANA"});
  t_Aplicacion registro = a.Registro();
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.MovFichsFirmados(&registro, 'A'), 4);
  EXPECT_EQ(f_.Nombres(f_.Raiz() + "/aplicaciones/MOVPREF/envio"),
            (std::set<std::string>{"R.TXT", "R.TXT.2", "R.TXT.ANA.p7b", "R.TXT.2.ANA.p7b"}));
}

// What initialising does when a file's name is already taken where it goes.
std::string Inicializa(const char* aplicacion, const char* destino) {
  CFicherosAplicacionQZ flujo;
  ::testing::internal::CaptureStdout();
  flujo.InicializaAplicacion(aplicacion, destino);
  return ::testing::internal::GetCapturedStdout();
}

TEST(InicializarSinReemplazar, UnNombreOcupadoNoSeReemplaza) {
  InstalacionFlujo f;
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  f.Relacion(Relacion("ANA", "", "COBROS"));
  f.FirmaHabilitacion("COBROS", "F;r.txt\r\nD;CN=Ana\r\nP;r.txt.ANA.p7b\r\n");
  f.Escribe(f.Datos("COBROS"), "r.txt", "los datos");
  f.Escribe(f.Firmas("COBROS"), "r.txt", "lo recibido");
  const std::string destino = f.Raiz() + "/destino";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(destino));
  const std::string impreso = Inicializa("COBROS", destino.c_str());
  EXPECT_EQ(impreso, "- r.txt\nNo se ha movido " + f.Firmas("COBROS") + "/r.txt: en " + destino +
                         " ya hay un fichero con ese nombre.\n- COBROS.p7b\n");
  EXPECT_EQ(f.Lee(destino + "/r.txt"), "los datos");
  EXPECT_EQ(f.Lee(f.Firmas("COBROS") + "/r.txt"), "lo recibido");
}

TEST(InicializarSinReemplazar, SoloLosFicherosDeLaAplicacion) {
  // Two emission applications that share a sending directory, each with
  // its files enabled and moved there.
  InstalacionFlujo f;
  for (const char* app : {"E1", "E2"}) {
    f.Aplicacion(app, {.modoEnvio = 3});
    f.Relacion(Relacion("ANA", "", app));
  }
  t_Aplicacion e2{};
  CPerfilesQZ().LeerAplicacion("E2", &e2);
  qz::perfiles::PonTexto(e2.szDirEnvio, f.Envio("E1"));
  f.Guarda(e2);
  for (const std::string app : {"E1", "E2"}) {
    const std::string x = app == "E1" ? "e1.txt" : "e2.txt";
    f.FirmaHabilitacion(app, "F;" + x + "\r\nD;CN=Ana\r\nP;" + x + ".ANA.p7b\r\n");
    ASSERT_EQ(::rename((f.Firmas(app) + "/" + app + ".p7b").c_str(), (f.Envio("E1") + "/" + app + ".p7b").c_str()), 0);
    f.Escribe(f.Envio("E1"), x, "datos de " + app);
    f.Escribe(f.Envio("E1"), x + ".ANA.p7b", "firma de " + app);
  }
  Inicializa("E1", nullptr);
  EXPECT_EQ(f.Nombres(f.Datos("E1")), (std::set<std::string>{"e1.txt"}));
  EXPECT_EQ(f.Nombres(f.Envio("E1")), (std::set<std::string>{"E2.p7b", "e2.txt", "e2.txt.ANA.p7b"}));
}

TEST(CausaDeNoFirmar, UnaAplicacionDeRecepcionDiceLaCausa) {
  InstalacionFlujo f;
  f.Aplicacion("REC", {.sentido = qz::flujo::kSentidoRecepcion});
  f.Escribe(f.Datos("REC"), "r.txt", "recibido");
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "REC", "ANA", "r.txt"), -1);
  const std::vector<std::string> log = f.Log("REC");
  ASSERT_FALSE(log.empty());
  const std::string inicio = "ANA no ha podido firmar r.txt. Causa: ";
  ASSERT_EQ(log.back().substr(0, inicio.size()), inicio);
  EXPECT_GT(log.back().size(), inicio.size()) << log.back();
}

}  // namespace
}  // namespace qz::prueba
