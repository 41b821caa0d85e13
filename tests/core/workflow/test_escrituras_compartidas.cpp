// What a member plants in a shared directory the workflow writes (at the
// secure log's name, for TMP.XD, as a hard link among the data files, at
// the current directory's free "logcmp.txt") is never written, created,
// emptied or removed through by the account or root: what it points at
// keeps its bytes, its directory keeps its listing, and the work beside it
// is done.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

constexpr const char* kSecreto = "SECRETO-DE-LA-CUENTA";

std::string DirLog() {
  CSecureLogQZ log;
  char d[260] = {};
  log.slDameDirLog(d);
  return d;
}

// Every name in `dir`, whatever it is.
std::set<std::string> Listado(const std::string& dir) {
  std::set<std::string> r;
  for (const auto& e : std::filesystem::directory_iterator(dir)) r.insert(e.path().filename().string());
  return r;
}

bool EsEnlace(const std::string& ruta) {
  struct stat st {};
  return ::lstat(ruta.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

class EscriturasCompartidas : public ::testing::Test {
 protected:
  void SetUp() override {
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    secreto_ = f_.Escribe(Privado(), "clave.txt", kSecreto);
    ASSERT_EQ(::chmod(Privado().c_str(), 0700), 0);
    ASSERT_EQ(::chmod(secreto_.c_str(), 0600), 0);
  }
  // Where only the account (or root) may write, and what it keeps there.
  std::string Privado() const { return f_.Raiz() + "/privado"; }
  void Intacto() const {
    EXPECT_EQ(Listado(Privado()), (std::set<std::string>{"clave.txt"}));
    EXPECT_EQ(f_.Lee(secreto_), kSecreto);
  }
  static void Compartido(const std::string& d) { ASSERT_EQ(::chmod(d.c_str(), 02770), 0) << d; }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
  std::string secreto_;
};

TEST_F(EscriturasCompartidas, ElLogSeguroNoSeEscribeAtravesDeLoQueUnMiembroPoneEnSuNombre) {
  const std::string perfiles = DirLog();
  Compartido(perfiles);
  const std::string log = perfiles + "/userqz.log", apartado = perfiles + "/apartado";
  ASSERT_EQ(CSecureLogQZ().slEscribeLog("antes", "APP"), 1);
  ASSERT_EQ(std::rename(log.c_str(), apartado.c_str()), 0);
  const std::string nuevo = Privado() + "/nuevo.log";
  const struct {
    const char* caso;
    std::function<int()> planta;
  } casos[] = {
      {"link", [&] { return ::symlink(secreto_.c_str(), log.c_str()); }},
      {"dangling link", [&] { return ::symlink(nuevo.c_str(), log.c_str()); }},
      {"hard link", [&] { return ::link(secreto_.c_str(), log.c_str()); }},
      {"fifo", [&] { return ::mkfifo(log.c_str(), 0660); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    ASSERT_EQ(c.planta(), 0);
    GuionMensajes mensajes;  // the failure is told (once) to whoever is at the screen
    mensajes.PermiteOtros();
    EXPECT_NE(SinBloquearseEn(log, [&] { return CSecureLogQZ().slEscribeLog(c.caso, "APP"); }), 1);
    Intacto();
    ASSERT_EQ(::unlink(log.c_str()), 0);
  }
  // The log itself is appended to as before and still checks.
  ASSERT_EQ(std::rename(apartado.c_str(), log.c_str()), 0);
  EXPECT_EQ(CSecureLogQZ().slEscribeLog("despues", "APP"), 1);
  const std::vector<std::string> textos = f_.Log("APP");
  ASSERT_EQ(textos.size(), 2u);
  EXPECT_NE(textos[0].find("antes"), std::string::npos) << textos[0];
  EXPECT_NE(textos[1].find("despues"), std::string::npos) << textos[1];
  EXPECT_GT(CSecureLogQZ().slCompruebaIntegridad(), 0) << "the log checks";
}

TEST_F(EscriturasCompartidas, UnTmpXdCambiadoPorUnEnlaceNoSeVaciaYLaInicializacionSeHace) {
  f_.Aplicacion("NOMINAS", {.modo = "XADES_BES", .attached = qz::flujo::kAttached});
  f_.Relacion(Relacion("ANA", "", "NOMINAS"));
  f_.Escribe(f_.Firmas("NOMINAS"), "NOMINAS.p7b", "habilitacion");
  Compartido(f_.Datos("NOMINAS"));
  const std::string control = f_.Datos("NOMINAS") + "/TMP.XD";
  ASSERT_EQ(::symlink(Privado().c_str(), control.c_str()), 0);

  ::testing::internal::CaptureStdout();
  CFicherosAplicacionQZ().InicializaAplicacion("NOMINAS", nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "- NOMINAS.p7b\n");
  Intacto();
  EXPECT_TRUE(EsEnlace(control)) << "the member's link stays where it was put";
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("NOMINAS") + "/NOMINAS.p7b"));
}

// A hard link to the account's file among an application's data files is
// no file of the application: not listed, not counted, not moved.
TEST_F(EscriturasCompartidas, UnEnlaceDuroEntreLosDatosNoEsUnFicheroDeLaAplicacion) {
  AplicacionReglas a = r_.Aplicacion("DURO");
  a.Relacion("ANA");
  a.Remesa("A.TXT", 10000);
  a.Firma("A.TXT", {"ANA"});
  Compartido(f_.Datos("DURO"));
  ASSERT_EQ(::link(secreto_.c_str(), (f_.Datos("DURO") + "/CLAVE.TXT").c_str()), 0);

  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(qz::flujo::detalle::NombresDatos(flujo, "DURO"), (std::vector<std::string>{"A.TXT"}));
  EXPECT_EQ(qz::ficheros::MueveFichero(f_.Datos("DURO") + "/CLAVE.TXT", f_.Raiz() + "/robada", false), EMLINK);
  std::string leido;
  EXPECT_FALSE(qz::ficheros::LeeFichero(f_.Datos("DURO") + "/CLAVE.TXT", leido));
  EXPECT_EQ(leido, "");
  Intacto();
}

// The compressor's captured output goes to "logcmp.txt" of the current
// directory, the installation's for the server, where a member may plant
// a link at the free name: nothing is written through it.
TEST_F(EscriturasCompartidas, UnLogcmpPlantadoEnElDirectorioActualNoSeEscribe) {
  f_.ConCompresor();
  const std::string trabajo = f_.Instalacion().Trabajo();
  ASSERT_EQ(::chmod(trabajo.c_str(), 01777), 0);
  const std::string logcmp = trabajo + "/logcmp.txt";
  std::remove(logcmp.c_str());
  const std::string a = f_.Escribe(f_.Raiz(), "a.txt", std::string(2000, 'A'));
  for (const std::string& destino : {secreto_, Privado() + "/nuevo.txt"}) {
    SCOPED_TRACE(destino);
    ASSERT_EQ(::symlink(destino.c_str(), logcmp.c_str()), 0);
    unsigned long tamano = 5000;
    std::string resumen = "previo";
    EXPECT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, a, a + ".cmp", &tamano, resumen), 0);
    EXPECT_EQ(resumen, "previo");
    Intacto();
    ASSERT_EQ(::unlink(logcmp.c_str()), 0);
  }
  // The name free again, the compression is done and its output kept.
  unsigned long tamano = 5000;
  std::string resumen;
  EXPECT_EQ(CFicherosAplicacionQZ::ComprimeDescomprimeFichero(1, a, a + ".cmp", &tamano, resumen), 1);
  EXPECT_FALSE(EsEnlace(logcmp));
  EXPECT_NE(f_.Lee(logcmp), "");
  ASSERT_EQ(::chmod(trabajo.c_str(), 0755), 0);
}

}  // namespace
}  // namespace qz::prueba
