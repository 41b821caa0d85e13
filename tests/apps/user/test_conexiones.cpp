// The server shares (mounted by the system) and the XML-signature service
// as UserQZ checks them.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "apps/user/ConexionesServidores.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/ParametrosXadesBes.h"
#include "platform/ficheros.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ocupante_puerto.h"
#include "tests/support/red.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
namespace fs = std::filesystem;

namespace {

// ConnectingChecksEachConfiguredShare searches the messages shown and the log for this text, and
// fails if it turns up in either.
constexpr char kPassword[] = "clave-recurso";

// A mount table where //srv01/perfiles is mounted on a directory of the
// installation (answering) and //srv02/firmas on a path that is gone.
std::string Montajes(EntornoUserQZ& e) {
  const std::string punto = e.Flujo().Raiz() + "/montado";
  fs::create_directories(punto);
  const std::string tabla = e.Flujo().Raiz() + "/mountinfo";
  // The lines have the mountinfo layout: the mount point is the fifth field, and after the lone
  // hyphen come the file system type and the source. The source is written //SRV01/Perfiles while
  // the tests configure srv01 and perfiles, so a match needs a comparison that ignores case. The
  // unnamed stream is closed at the end of the statement, so the table is complete on disk before
  // its path is handed over below.
  std::ofstream(tabla) << "22 1 8:1 / / rw - ext4 /dev/sda1 rw\n"
                       << "90 22 0:50 / " << punto << " rw - cifs //SRV01/Perfiles rw\n"
                       << "91 22 0:51 / /no/existe rw - cifs //srv02/firmas rw\n";
  // The table lies under the root of the environment passed in, so a test builds its EntornoUserQZ
  // first, then calls this, and connects afterwards.
  qz::recursos::PonTablaMontajes(tabla);
  return punto;
}

// Runs ConectaServidores over rows of server settings. Empty strings mean that the server is not
// configured, and with neither of the two configured the connection counts as made. When the
// profile server fails in the last row, the result is false although the file server's share is
// mounted and answers.
TEST(Servidores, ConnectingChecksEachConfiguredShare) {
  // With no file server of its own configured, the profile server stands for both roles, so the
  // message names the configuration files and the files to sign together. With both servers
  // configured, as in the last row, the text goes straight from "QuillexQZ" to "con los
  // parámetros" and names the one role.
  const std::string sinMontar =
      "No se ha podido establecer conexión con el servidor de ficheros de configuracion de QuillexQZ y de ficheros a "
      "firmar con los parámetros establecidos en los perfiles.\nCausa: El recurso //srv09/perfiles no está montado "
      "en este equipo.\nConsulte con el Administrador de Quillex/QZ.";
  const struct {
    const char* caso;
    const char* ipPerfiles;
    const char* recursoPerfiles;
    const char* ipFicheros;
    const char* recursoFicheros;
    bool conectado;
    std::string mensaje;
  } casos[] = {
      {"no servers", "", "", "", "", true, ""},
      {"profile server mounted", "srv01", "perfiles", "", "", true, ""},
      {"profile server not mounted", "srv09", "perfiles", "", "", false, sinMontar},
      {"both, the file server's mount point gone", "srv01", "perfiles", "srv02", "firmas", false,
       "No se ha podido establecer conexión con el servidor de ficheros a firmar con los parámetros establecidos en "
       "los perfiles.\n\nCausa: El recurso //srv02/firmas está montado en /no/existe pero no responde.\nConsulte con "
       "el Administrador de Quillex/QZ."},
      {"both, the profile server not mounted", "srv09", "perfiles", "srv01", "perfiles", false,
       "No se ha podido establecer conexión con el servidor de ficheros de configuracion de QuillexQZ con los "
       "parámetros"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // The environment is local to the row, so the log searched at the end of the loop belongs to
    // this row's installation and not to an earlier one.
    EntornoUserQZ e;
    Montajes(e);
    EntornoUserQZ::EscribeServidores(c.ipPerfiles, c.recursoPerfiles, c.ipFicheros, c.recursoFicheros);
    GuionMensajes mensajes;
    // A row without a text registers no expected message; for the others the call must show the
    // given one, whole or in part.
    if (!c.mensaje.empty()) mensajes.Espera(c.mensaje);
    EXPECT_EQ(qz::usuario::ConectaServidores("ANA"), c.conectado);
    for (const std::string& t : mensajes.Textos()) EXPECT_EQ(t.find(kPassword), std::string::npos);
    // Nothing is disconnected, and the password never reaches the log.
    EXPECT_TRUE(qz::usuario::DesconectaServidores("ANA"));
    for (const std::string& t : e.Flujo().Log("")) EXPECT_EQ(t.find(kPassword), std::string::npos) << t;
  }
}

// Takes the same failure through the login. ANA exists and has a certificate entry, so the share
// that is not mounted is the one obstacle set up here. The login is refused, but the name stays in
// the edit box, so she can try again without typing it.
TEST(Servidores, AShareNotMountedKeepsTheLoginOpen) {
  EntornoUserQZ e;
  Montajes(e);
  EntornoUserQZ::EscribeServidores("srv09", "perfiles", "", "");
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  CFicherosAplicacionQZ flujo;
  GuionMensajes mensajes;
  mensajes.Espera("No se ha podido establecer conexión con el servidor de ficheros de configuracion de QuillexQZ y "
                  "de ficheros a firmar");
  const ResultadoLogin r = IntentaLogin(flujo, "ANA");
  EXPECT_FALSE(r.entrado);
  EXPECT_EQ(r.edicion, "ANA");
}

// The secure log tells when a user's shares were found connected (once per
// run of the program) and each time one was not, with the labels of the
// login's messages.
TEST(Servidores, TheSecureLogTellsWhetherEachShareConnected) {
  EntornoUserQZ e;
  Montajes(e);
  // The dialog text and the log lines below are both built from this label, so the test also fails
  // if the two stop using the same words.
  const std::string perfiles = "servidor de ficheros de configuracion de QuillexQZ";
  // Reads the log again at each call and cuts each line at the user's name, which drops what the
  // log puts before it and lets the texts be compared exactly. The user is MARTA because the
  // success line is written once per run: ANA connects in an earlier test, and in the same process
  // her line might already be spent.
  const auto lineas = [&] {
    std::vector<std::string> r;
    for (const std::string& l : e.Flujo().Log(""))
      if (l.find("MARTA") != std::string::npos) r.push_back(l.substr(l.find("MARTA")));
    return r;
  };
  // The two shares end differently: srv01 is mounted and gets the success line, srv02 points to a
  // path that is gone and gets the failure line. One failure is enough for the whole call to
  // return false.
  EntornoUserQZ::EscribeServidores("srv01", "perfiles", "srv02", "firmas");
  {
    GuionMensajes mensajes;
    mensajes.Espera("No se ha podido establecer conexión con el servidor de ficheros a firmar");
    EXPECT_FALSE(qz::usuario::ConectaServidores("MARTA"));
  }
  // The order counts in the comparison: the profile server's line comes before the file server's,
  // and there is no third line.
  const std::vector<std::string> primeras = {
      "MARTA se ha conectado al " + perfiles + " correctamente.",
      "MARTA: la conexion al servidor de ficheros a firmar no se ha podido establecer."};
  EXPECT_EQ(lineas(), primeras);
  // Connected already: the checks before each list add nothing.
  EntornoUserQZ::EscribeServidores("srv01", "perfiles", "", "");
  EXPECT_TRUE(qz::usuario::ConectaServidores("MARTA"));
  EXPECT_TRUE(qz::usuario::ConectaServidores("MARTA"));
  EXPECT_EQ(lineas(), primeras);

  // At the login: the profile server not mounted.
  EntornoUserQZ::EscribeServidores("srv09", "perfiles", "", "");
  e.Usuario("MARTA", 0, {EntornoUserQZ::EntradaPki("ana")});
  CFicherosAplicacionQZ flujo;
  GuionMensajes mensajes;
  mensajes.Espera("No se ha podido establecer conexión con el " + perfiles + " y de ficheros a firmar");
  EXPECT_FALSE(IntentaLogin(flujo, "MARTA").entrado);
  // The two lines of primeras plus the one from the refused login make 3. The assertion stops the
  // test here if they are missing, since back() needs a list that is not empty.
  ASSERT_EQ(lineas().size(), 3u);
  EXPECT_EQ(lineas().back(), "MARTA: la conexion al " + perfiles + " y de ficheros a firmar no se ha podido establecer.");
}

// The search ignores case: "True" is found in TRUE. Two equal texts are satisfied by a single
// line, as the first row shows. Two different texts must stand on different lines in the order
// given: the service name and then RUNNING on the next line is found, while RUNNING before the
// name, or both on one line, is not. An empty file finds nothing.
TEST(BuscaTextosFichero, LinesInOrderAndTheFileIsDeleted) {
  InstalacionTemporal inst;
  const struct {
    const char* contenido;
    const char* a;
    const char* b;
    bool encontrado;
  } casos[] = {
      {"x\r\nTRUE\r\n", "True", "True", true},
      {"false\n", "True", "True", false},
      {"SERVICE_NAME: Quillex Signature Services\n  STATE : 4 RUNNING\n", "Quillex Signature Services", "RUNNING",
       true},
      {"STATE : 4 RUNNING\nSERVICE_NAME: Quillex Signature Services\n", "Quillex Signature Services", "RUNNING", false},
      {"Quillex Signature Services RUNNING\n", "Quillex Signature Services", "RUNNING", false},
      {"", "True", "True", false},
  };
  for (const auto& c : casos) {
    // The rows share one path. The file must be gone after each search, found or not, so an old
    // answer cannot be read as a new one.
    const std::string ruta = inst.Ruta("respuesta.tmp");
    inst.Escribe(ruta, c.contenido);
    EXPECT_EQ(qz::usuario::BuscaTextosFichero(ruta, c.a, c.b), c.encontrado) << c.contenido;
    EXPECT_FALSE(fs::exists(ruta));
  }
  GuionMensajes mensajes;
  // A file that cannot be opened gives a message and the result false. The expected text stops
  // after "Causa: " and leaves the cause itself open.
  mensajes.Espera("El fichero " + inst.Ruta("no-existe") + " no se ha podido abrir. Causa: ");
  EXPECT_FALSE(qz::usuario::BuscaTextosFichero(inst.Ruta("no-existe"), "True", "True"));
}

// The installation's XAdES folder with stand-ins for the start and stop
// scripts: starting points the address file at `puertoArrancado` and
// answers "True"; stopping points it back at a closed port. Each run is
// recorded in XAdES/llamadas.
class ServicioFirma : public ::testing::Test {
 protected:
  // Two ports stand for the two states of the service: puerto has a listener opened here, cerrado
  // has none. The address file starts at cerrado, so a test begins with the service down until it
  // calls PonPuerto(puerto) or UserQZ runs qss.sh.
  void SetUp() override {
    fd = EscuchaEnLoopback(puerto);
    ASSERT_GE(fd, 0);
    cerrado = PuertoCerrado();
    xades = e.Flujo().Instalacion().Instalacion() + "/XAdES";
    fs::create_directories(xades + "/conf");
    // This needs xades set and the conf directory created, because an ofstream that cannot open
    // its file fails without a word.
    PonPuerto(cerrado);
    // The script receives the path of the answer file as its first argument. It writes the answer
    // last, so by the time "True" can be read the address file already names the port that
    // listens.
    std::ofstream(xades + "/qss.sh") << "#!/bin/bash\necho \"qss $1\" >> \"$(dirname \"$0\")/llamadas\"\n"
                                     << "sed -i 's/^puertoQuillexXades=.*/puertoQuillexXades=" << puerto
                                     << "/' \"$(dirname \"$0\")/conf/xades.properties\"\necho True > \"$1\"\n";
    std::ofstream(xades + "/qss-parar.sh") << "#!/bin/bash\necho parar >> \"$(dirname \"$0\")/llamadas\"\n"
                                           << "sed -i 's/^puertoQuillexXades=.*/puertoQuillexXades=" << cerrado
                                           << "/' \"$(dirname \"$0\")/conf/xades.properties\"\n";
    // systemd is asked through a stand-in that records its runs and answers
    // "inactive".
    systemctl = e.Flujo().Raiz() + "/systemctl";
    // The answer depends on a file: while XAdES/activo exists the unit is active with exit code 0,
    // otherwise it is inactive with 3, as systemctl is-active reports a unit that is not running.
    // A test switches the unit on by creating that file.
    std::ofstream(systemctl) << "#!/bin/bash\necho \"$*\" >> \"" << xades << "/llamadas\"\n"
                             << "if [ -f \"" << xades << "/activo\" ]; then echo active; exit 0; fi\n"
                             << "echo inactive; exit 3\n";
    // A file created through ofstream has no execute permission, and this one is run as a program.
    fs::permissions(systemctl, fs::perms::owner_all);
    qz::usuario::PonProgramaSystemctl(systemctl);
  }
  void TearDown() override {
    // The setting is not held by the fixture, so it has to be undone here; an empty path goes back
    // to the system's own systemctl.
    qz::usuario::PonProgramaSystemctl({});
    ::close(fd);
  }
  // Rewrites the whole file, since ofstream truncates it. The port must stay at the start of its
  // own line under this key, because the sed commands of both scripts look for it there.
  void PonPuerto(int p) {
    std::ofstream(xades + "/conf/xades.properties") << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << p << "\n";
  }
  // Returns an empty text when nothing has been recorded yet, as a stream that did not open yields
  // no characters.
  std::string Llamadas() const {
    std::ifstream f(xades + "/llamadas");
    return std::string(std::istreambuf_iterator<char>(f), {});
  }

  EntornoUserQZ e;
  std::uint16_t puerto = 0;
  std::uint16_t cerrado = 0;
  // TearDown runs even if SetUp stops at its assertion; closing -1 then fails harmlessly and
  // touches no other descriptor.
  int fd = -1;
  std::string xades, systemctl;
};

// Kind 2 asks systemd and then looks at the address, kind 1 goes straight to the address. With the
// unit inactive and the port closed the answer is Ninguno.
TEST_F(ServicioFirma, TheUnitThenTheProcessByItsAddress) {
  using qz::usuario::EstadoServicio;
  EXPECT_EQ(qz::usuario::EstadoServiciosFirma(2, "ANA"), EstadoServicio::Ninguno);
  EXPECT_EQ(Llamadas(), "is-active quillex-signature-services\n");
  PonPuerto(puerto);
  EXPECT_EQ(qz::usuario::EstadoServiciosFirma(1, "ANA"), EstadoServicio::Proceso);
  EXPECT_EQ(Llamadas(), "is-active quillex-signature-services\n");  // kind 1 never asks systemd
  // The port still answers at this point, so getting Servicio and not Proceso shows that the unit
  // is asked first and settles the matter.
  std::ofstream(xades + "/activo").close();
  EXPECT_EQ(qz::usuario::EstadoServiciosFirma(2, "ANA"), EstadoServicio::Servicio);
}

// Another account listening on the service's address is no running
// service: UserQZ goes on to start the installation's own.
TEST_F(ServicioFirma, AnotherAccountOnTheAddressIsNoService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account to listen as";
  qz::prueba::CuentaTemporal otra("qzocupa");
  ASSERT_TRUE(otra.Creada()) << "useradd";
  qz::prueba::OcupantePuerto ocupa(otra, "");
  ASSERT_NE(ocupa.Puerto(), 0);
  // Something does listen on this port, so an open port alone cannot count as the service: the
  // account behind the listener has to make the difference.
  PonPuerto(ocupa.Puerto());
  EXPECT_EQ(qz::usuario::EstadoServiciosFirma(1, "ANA"), qz::usuario::EstadoServicio::Ninguno);
  // The foreign listener must have received nothing, so the decision is reached without sending it
  // data.
  EXPECT_EQ(ocupa.Recibidos(), 0u);
}

// Asking for the state already checks that the start script is there, so the result is Fatal and
// not Ninguno, even though nothing has been started yet.
TEST_F(ServicioFirma, AMissingScriptEndsTheProgram) {
  fs::remove(xades + "/qss.sh");
  GuionMensajes mensajes;
  mensajes.Espera("No se ha encontrado el archivo qss.sh en la instalación, el proceso no puede continuar. Consulte "
                  "con el Administrador de QuillexQZ.");
  EXPECT_EQ(qz::usuario::EstadoServiciosFirma(1, "ANA"), qz::usuario::EstadoServicio::Fatal);
}

// Two runs of the program over one installation. In the first the service is down, UserQZ starts
// it, m_bProcesoFirmaArrancado becomes true and Salida runs the stop script. In the second it was
// up beforehand, the flag stays false and Salida must leave it running.
TEST_F(ServicioFirma, StartedHereIsStoppedAtTheEndRunningBeforeIsLeftAlone) {
  // The answer file of qss.sh is created under TMP. A directory of the test's own lets it check
  // the start of the file's name, qss-ANA-, and that nothing is left behind.
  const std::string tmp = e.Flujo().Raiz() + "/tmp";
  fs::create_directories(tmp);
  ::setenv("TMP", tmp.c_str(), 1);
  {
    qz::usuario::CUserQZApp app;
    qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
    auto* vista = new qz::usuario::CUserQZView(app, marco);
    vista->m_sUsuario = "ANA";
    ASSERT_TRUE(vista->CompruebaServiciosFirma());
    EXPECT_TRUE(app.m_bProcesoFirmaArrancado);
    EXPECT_TRUE(e.Flujo().Registrado("", "El proceso Signature Services se ha arrancado correctamente."));
    // Once per build of the list.
    ASSERT_TRUE(vista->CompruebaServiciosFirma());
    EXPECT_EQ(app.Salida(0), 0);
    const std::string llamadas = Llamadas();
    EXPECT_NE(llamadas.find("qss " + tmp + "/qss-ANA-"), std::string::npos) << llamadas;
    EXPECT_NE(llamadas.find("parar\n"), std::string::npos) << llamadas;
    EXPECT_TRUE(fs::is_empty(tmp));  // the answer file is gone
  }
  // Clears the record, which still holds "parar" from the first run and would spoil the search at
  // the end of the second.
  fs::remove(xades + "/llamadas");
  // The stop script has put the closed port back, so the address is pointed at the listener again
  // before the second program starts.
  PonPuerto(puerto);
  {
    qz::usuario::CUserQZApp app;
    qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
    auto* vista = new qz::usuario::CUserQZView(app, marco);
    vista->m_sUsuario = "ANA";
    ASSERT_TRUE(vista->CompruebaServiciosFirma());
    EXPECT_FALSE(app.m_bProcesoFirmaArrancado);
    EXPECT_TRUE(e.Flujo().Registrado("", "El proceso Signature Services ya estaba arrancado."));
    EXPECT_EQ(app.Salida(0), 0);
    EXPECT_EQ(Llamadas().find("parar"), std::string::npos);
  }
  ::unsetenv("TMP");
}

// The installation directory as an earlier version laid it out (root's,
// the members' group, 1775), UserQZ running in it: a member makes a link
// "systemctl" there to a script of root's that leaves a mark. UserQZ asks the system's systemctl by its absolute path, never the
// member's, and goes on to start the installation's own process.
TEST_F(ServicioFirma, AMembersSystemctlInTheInstallationIsNeverRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member plants the link";
  qz::prueba::CuentaTemporal miembro("qzusc");
  ASSERT_TRUE(miembro.Creada());
  qz::usuario::PonProgramaSystemctl({});  // the system's own
  const std::string inst = e.Flujo().Instalacion().Instalacion();
  const std::string marca = e.Flujo().Raiz() + "/marca";
  // Lets the other account pass through the test's root to reach the installation below it.
  ASSERT_EQ(::chmod(e.Flujo().Raiz().c_str(), 0755), 0);
  ASSERT_TRUE(qz::prueba::SystemctlDeMiembro(miembro, inst, marca));
  const std::string tmp = e.Flujo().Raiz() + "/tmp";
  fs::create_directories(tmp);
  ::setenv("TMP", tmp.c_str(), 1);
  char antes[4096];
  ASSERT_NE(::getcwd(antes, sizeof antes), nullptr);
  // With the installation as working directory, a systemctl looked up there would be the member's
  // link. The directory belongs to the whole process, so the old one is kept in antes and restored
  // before the checks.
  ASSERT_EQ(::chdir(inst.c_str()), 0);
  {
    qz::usuario::CUserQZApp app;
    qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
    auto* vista = new qz::usuario::CUserQZView(app, marco);
    vista->m_sUsuario = "ANA";
    EXPECT_TRUE(vista->CompruebaServiciosFirma());
    EXPECT_TRUE(app.m_bProcesoFirmaArrancado);
    EXPECT_EQ(app.Salida(0), 0);
  }
  ASSERT_EQ(::chdir(antes), 0);
  ::unsetenv("TMP");
  // The planted script leaves this mark when it runs, so its absence shows that the link was not
  // followed.
  EXPECT_FALSE(qz::ficheros::Existe(marca));
  const std::string llamadas = Llamadas();
  EXPECT_NE(llamadas.find("qss " + tmp + "/qss-ANA-"), std::string::npos) << llamadas;
  EXPECT_EQ(llamadas.find("is-active"), std::string::npos) << llamadas;  // nor the stand-in
}

TEST_F(ServicioFirma, AProcessThatDoesNotStartEndsTheProgram) {
  // Replaces the script from SetUp with one that answers False and leaves the address file at the
  // closed port.
  std::ofstream(xades + "/qss.sh") << "#!/bin/bash\necho False > \"$1\"\n";
  qz::usuario::CUserQZApp app;
  qz::ui::CMainFrame marco("Usuario de Quillex/QZ");
  auto* vista = new qz::usuario::CUserQZView(app, marco);
  GuionMensajes mensajes;
  mensajes.Espera("El proceso Signature Services no se ha podido arrancar desde \"" + xades +
                  "/qss.sh\", UserQZ finalizará.");
  EXPECT_FALSE(vista->CompruebaServiciosFirma());
  EXPECT_FALSE(app.m_bProcesoFirmaArrancado);
}

}  // namespace

namespace {

// The same failure seen from the whole program: after the login the list needs the service, the
// start fails, Ejecuta returns 1 and the main window is not visible.
TEST_F(ServicioFirma, AServiceThatCannotStartEndsUserQZWithOne) {
  std::ofstream(xades + "/qss.sh") << "#!/bin/bash\necho False > \"$1\"\n";
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  // ANA's one application signs in a XAdES mode, which is what brings the signature service into
  // her session.
  e.Flujo().Aplicacion("XEMI", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
  e.Flujo().Relacion(Relacion("ANA", "", "XEMI"));
  qz::usuario::CUserQZApp app;
  GuionDialogos guion;
  guion.Espera("CDlgLogin", [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(QStringLiteral("ANA"));
    Pulsa(d, "c1");
  });
  GuionMensajes mensajes;
  mensajes.Espera("El proceso Signature Services no se ha podido arrancar desde");
  EXPECT_EQ(app.Ejecuta(), 1);
  EXPECT_FALSE(app.Marco()->isVisible());
}

}  // namespace
