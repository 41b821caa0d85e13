// The share and signature-service checks of the server.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "core/profiles/ParametrosXadesBes.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/recursos.h"
#include "server/ActuacionesPeriodicas.h"
#include "server/LogServidor.h"
#include "server/ServidoresQZ.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/red.h"

namespace {

using qz::prueba::InstalacionTemporal;
namespace fs = std::filesystem;

// Guarda is a free function with no object to write to, so the captured lines live in this global;
// SetUp empties it, and each test sees only its own lines.
std::string g_log;
void Guarda(const char* linea) { g_log += std::string(linea) + "\n"; }

// Every test runs against a made-up mount table and with Guarda as the log sink. Both settings
// reach beyond the fixture object, so TearDown puts them back.
class Servidores : public ::testing::Test {
 protected:
  void SetUp() override {
    g_log.clear();
    PonLogServidor(Guarda);
    fs::create_directories(inst_.Ruta("montado"));
    tabla_ = inst_.Ruta("mountinfo");
    // In the second row the part after the dash gives the type, cifs, and the source,
    // //SRV01/Perfiles: the one network share these tests have mounted. The temporary stream
    // closes at the end of the statement, so the table is complete on disk before its path is
    // handed over.
    std::ofstream(tabla_) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                          << "95 22 0:50 / " << inst_.Ruta("montado") << " rw - cifs //SRV01/Perfiles rw\n";
    qz::recursos::PonTablaMontajes(tabla_);
  }
  void TearDown() override {
    // The table lies in this test's own installation, so the override must not outlive it.
    qz::recursos::PonTablaMontajes({});
    PonLogServidor(EscribeLogConsola);
  }
  InstalacionTemporal inst_;
  std::string tabla_;
};

TEST_F(Servidores, AShareIsConnectedWhenTheSystemHasItMounted) {
  struct Caso {
    const char* recurso;
    int resultado;
  };
  // \\SRV01\Perfiles matches the source //SRV01/Perfiles once the slashes are turned, and the
  // second case shows that letter case does not count. The last two each get one half wrong, the
  // share or the server, and must give 0.
  for (const Caso& c : {Caso{"\\\\SRV01\\Perfiles", 1}, Caso{"\\\\srv01\\perfiles", 1}, Caso{"\\\\SRV01\\Otro", 0},
                        Caso{"\\\\SRV02\\Perfiles", 0}}) {
    EXPECT_EQ(CompruebaConexionRecurso(c.recurso), c.resultado) << c.recurso;
    // The listing the check read is left for the next run to replace.
    const std::string listado = inst_.Lee(inst_.Trabajo() + "/net_use.log");
    // rfind with position 0 can match only at the start, so this asks whether the listing begins
    // with the word; anything else gives npos.
    EXPECT_EQ(listado.rfind(c.resultado ? "OK" : "Unavailable", 0), 0u) << listado;
  }
  EXPECT_EQ(g_log, "");  // a check logs nothing
  EXPECT_EQ(DesconectaServidores(), 1);
  EXPECT_TRUE(fs::exists(inst_.Ruta("montado")));
}

// The listing lies in the working directory, the installation's, which the
// group writes: a link a member put at its free name is never written
// through nor read back (the check says the listing is missing); the file
// it points at keeps its bytes.
TEST_F(Servidores, TheShareListingIsNotWrittenThroughALinkAtItsName) {
  const std::string dir = inst_.Trabajo();
  ASSERT_EQ(::chmod(dir.c_str(), 01777), 0);
  const std::string victima = inst_.Ruta("victima");
  // The bait says OK for SRV02, which the mount table lacks. A check that read through the link
  // would answer 1 for it, and one that wrote through the link would change these bytes.
  inst_.Escribe(victima, "OK           \\\\SRV02\\Perfiles Microsoft Windows Network\n");
  ASSERT_EQ(::symlink(victima.c_str(), (dir + "/net_use.log").c_str()), 0);
  // SRV01 is mounted, yet the answer is 0: without a listing of its own the check does not report
  // a connection.
  EXPECT_EQ(CompruebaConexionRecurso("\\\\SRV01\\Perfiles"), 0);
  EXPECT_EQ(CompruebaConexionRecurso("\\\\SRV02\\Perfiles"), 0);
  EXPECT_EQ(inst_.Lee(victima), "OK           \\\\SRV02\\Perfiles Microsoft Windows Network\n");
  EXPECT_TRUE(fs::is_symlink(dir + "/net_use.log"));
  EXPECT_NE(g_log.find("No se ha encontrado el fichero net_use.log."), std::string::npos) << g_log;

  // Gone, the check works again.
  ASSERT_EQ(::unlink((dir + "/net_use.log").c_str()), 0);
  EXPECT_EQ(CompruebaConexionRecurso("\\\\SRV01\\Perfiles"), 1);
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
}

TEST_F(Servidores, TextSearchInAServiceAnswer) {
  struct Caso {
    const char* nombre;
    std::string contenido;
    const char* uno;
    const char* dos;
    bool encontrado;
  };
  // With two different texts, the second counts only on a line after the first: RUNNING on the
  // name's own line or above it is not enough. When both texts are equal, a single occurrence will
  // do, even within a longer line.
  const Caso casos[] = {
      {"running after the name", "SERVICE_NAME: Quillex Signature Services\r\n  STATE : 4 RUNNING\r\n",
       "Quillex Signature Services", "RUNNING", true},
      {"running on the name's line", "Quillex Signature Services RUNNING\n", "Quillex Signature Services", "RUNNING",
       false},
      {"another state", "Quillex Signature Services\n STATE : 1 STOPPED\n", "Quillex Signature Services", "RUNNING",
       false},
      {"running before the name", "RUNNING\nQuillex Signature Services\n", "Quillex Signature Services", "RUNNING",
       false},
      {"the same text, any case", "true\n", "True", "True", true},
      {"the same text inside a line", "answer: True.\n", "True", "True", true},
      {"empty", "", "True", "True", false},
  };
  for (const auto& c : casos) {
    const std::string ruta = inst_.Ruta("respuesta.tmp");
    std::ofstream(ruta, std::ios::binary) << c.contenido;
    EXPECT_EQ(BuscaTextoEnFichero(ruta, c.uno, c.dos), c.encontrado) << c.nombre;
    EXPECT_FALSE(fs::exists(ruta)) << c.nombre;  // read once, then deleted
  }
  EXPECT_FALSE(BuscaTextoEnFichero(inst_.Ruta("no-existe.tmp"), "True", "True"));
  EXPECT_NE(g_log.find("no-existe.tmp no se ha podido abrir. Causa: "), std::string::npos) << g_log;
}

TEST_F(Servidores, SignatureServiceRunningStartedOrNot) {
  // The service's address: a loopback port, listening or not.
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  fs::create_directories(inst_.Instalacion() + "/XAdES/conf");
  CParametrosXadesBes x;
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(puerto);
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1) << x.m_sMensaje;
  // The listening port is enough for a 1. No start script exists yet, and with the port closed
  // that same lack gives -1 below, so the socket must stay open until this call returns.
  EXPECT_EQ(CompruebaServiciosFirma(2), 1);
  ::close(escucha);

  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(qz::prueba::PuertoCerrado());
  // The check takes no address as an argument; the closed port reaches it only through the saved
  // configuration.
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1);
  const std::string script = inst_.Instalacion() + "/XAdES/qss.sh";
  // No start script: an error.
  EXPECT_EQ(CompruebaServiciosFirma(2), -1);
  EXPECT_NE(g_log.find("No se ha encontrado el archivo qss.sh"), std::string::npos) << g_log;
  struct Caso {
    const char* nombre;
    const char* cuerpo;
    int peticion;
    int resultado;
  };
  // The script receives the path of the answer file as $1. Request 2 with the answer True gives 2,
  // although the port is still closed; False gives 0. Request 0 gives 0 even with a script that
  // would answer True.
  for (const Caso& c : {Caso{"started", "echo True > \"$1\"\n", 2, 2}, Caso{"not started", "echo False > \"$1\"\n", 2, 0},
                        Caso{"query only", "echo True > \"$1\"\n", 0, 0}}) {
    std::ofstream(script) << "#!/bin/sh\n" << c.cuerpo;
    ::chmod(script.c_str(), 0755);
    EXPECT_EQ(CompruebaServiciosFirma(c.peticion), c.resultado) << c.nombre;
  }
  // The private answer file cannot be made: its real cause is logged.
  const char* tmp = std::getenv("TMP");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards the
  // pointer serves only to tell an unset TMP, which must be unset again, from an empty one.
  const std::string antes = tmp != nullptr ? tmp : "";
  ::setenv("TMP", inst_.Ruta("no-existe").c_str(), 1);
  g_log.clear();
  // EXPECT rather than ASSERT, so that a failure still reaches the lines that restore TMP.
  EXPECT_EQ(CompruebaServiciosFirma(2), -1);
  if (tmp != nullptr) {
    ::setenv("TMP", antes.c_str(), 1);
  } else {
    ::unsetenv("TMP");
  }
  EXPECT_NE(g_log.find("No se ha podido crear el fichero temporal " + inst_.Ruta("no-existe") + "/qss-srv."),
            std::string::npos)
      << g_log;
  EXPECT_EQ(g_log.find("TMP no est"), std::string::npos) << g_log;
}

// The server stopped while the start script runs: its answer directory is
// removed at once, and what the script writes after that stays nowhere.
TEST_F(Servidores, AStopWhileTheStartScriptRunsLeavesNothingInTheTemporaryDirectory) {
  fs::create_directories(inst_.Instalacion() + "/XAdES/conf");
  CParametrosXadesBes x;
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(qz::prueba::PuertoCerrado());
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1) << x.m_sMensaje;
  const std::string script = inst_.Instalacion() + "/XAdES/qss.sh";
  const std::string marca = inst_.Ruta("el-guion-ha-empezado");
  // The mark comes first, to tell the test that the script is running; the sleep then leaves a
  // second to remove the directory. The late redirection fails, since the shell creates a file but
  // not its missing directory.
  std::ofstream(script) << "#!/bin/sh\n: > '" << marca << "'\nsleep 1\necho True > \"$1\"\n";
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  const std::string tmp = inst_.Ruta("tmp");
  fs::create_directories(tmp);
  const char* antes = std::getenv("TMP");
  const std::string valorAntes = antes != nullptr ? antes : "";
  ::setenv("TMP", tmp.c_str(), 1);

  // A value none of these checks expects, so a result that was never assigned shows up.
  int resultado = -9;
  // The call waits for the script, so it needs its own thread for the test to act meanwhile.
  std::thread trabajador([&] { resultado = CompruebaServiciosFirma(2); });
  // Without this wait the removal could come before there is an answer directory to remove.
  ASSERT_TRUE(qz::prueba::EsperaHasta([&] { return fs::exists(marca); }));
  EXPECT_FALSE(fs::is_empty(tmp)) << "the answer directory while the script runs";
  BorraRespuestaPendiente();  // what the server's end does
  EXPECT_TRUE(fs::is_empty(tmp));
  // Only after the join may resultado be read and TMP changed again, as the worker writes the one
  // and may read the other.
  trabajador.join();
  if (antes != nullptr) {
    ::setenv("TMP", valorAntes.c_str(), 1);
  } else {
    ::unsetenv("TMP");
  }
  // The same request and answer gave 2 in the "started" case; here the answer had nowhere to go.
  EXPECT_EQ(resultado, 0) << "the answer was not read";
  EXPECT_TRUE(fs::is_empty(tmp)) << "nothing written late";
}

// A notice marker that cannot be made is named by its user, in the log and
// the secure log.
TEST_F(Servidores, AMarkerThatCannotBeMadeIsLoggedForItsUser) {
  fs::create_directories(inst_.Perfiles() + "/LUIS.aviso");  // a directory where the file would go
  EXPECT_FALSE(CreaMarcaAviso("LUIS"));
  EXPECT_EQ(g_log, "No se ha podido crear el fichero de aviso para LUIS.\n");
  CSecureLogQZ log;
  CSecureLog::Cabecera cabecera{};
  std::vector<CSecureLog::Log*> registros;
  log.slRetornaLog("", nullptr, &cabecera, &registros);
  // Stops the test here if there are no records, because back() on an empty vector is undefined.
  ASSERT_FALSE(registros.empty());
  EXPECT_EQ(CSecureLogQZ::slTexto(*registros.back()), "No se ha podido crear el fichero de aviso para LUIS.");
  // The vector holds plain pointers and would not free the records itself; they are released once
  // the text has been compared.
  CSecureLog::slLiberaRegistros(registros);
}

}  // namespace
