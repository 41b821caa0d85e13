// ClienteQZ as its callers run it, against the scripted queue server on
// real queues.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/colas.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"

namespace {

using namespace qz::prueba;

class ClienteQZ : public ::testing::Test {
 protected:
  void SetUp() override { ::setenv("QZ_COLAS_ESPERA", "10", 1); }
  void TearDown() override { ::unsetenv("QZ_COLAS_ESPERA"); }
  static std::string Puerto(int clave) { return "-p" + std::to_string(clave + 8000); }
};

std::string Uso() {
  return "ClienteQZ Version: 6.2 Release: 7\nModo de uso:\n\n1) Estado de la aplicacion\n";
}

TEST_F(ClienteQZ, PrintsEachAnswerAsItsCallersReadIt) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> argumentos;  // after the port
    std::string guion;
    std::string salida;
    int codigo;
    std::string peticion;  // as the server logged it
  };
  const Caso casos[] = {
      {"state", {"APP", "31"}, "R 4 EstadoID: 4. Habilitado el envio", "EstadoAplicacion\nEstadoID: 4. Habilitado el envio",
       4, "peticion 31 00000003415050"},
      // The exit code keeps the low byte; one that would be 0 for a result
      // that is not is 1.
      {"256 files signed is not a success", {"APP", "34", "ANA", "N"}, "R 256 Firmados.",
       "FirmaFicherosAplicacion\nFirmados.Valor de retorno de la funcion: 256\n", 1, ""},
      {"-256 is not a success", {"APP", "31"}, "V -256", "EstadoAplicacion\n", 1, ""},
      {"257 keeps its low byte", {"APP", "31"}, "V 257", "EstadoAplicacion\n", 1, ""},
      {"state, negative", {"NOAPP", "31"}, "R -100 EstadoID: -100. Aplicacion no existente.",
       "EstadoAplicacion\nEstadoID: -100. Aplicacion no existente.", -100, "peticion 31 000000054e4f415050"},
      {"percent signs printed as they are", {"APP", "31"}, "R 3 100% %s %d %n", "EstadoAplicacion\n100% %s %d %n", 3, ""},
      {"a 4-byte reply is a little-endian result", {"APP", "31"}, "C 1", "EstadoAplicacion\n", 1, ""},
      {"end message for a single answer", {"APP", "31"}, "F", "EstadoAplicacion\nError en la llamada.", -1, ""},
      {"a reply whose text runs past it", {"APP", "31"}, "V 6", "EstadoAplicacion\n", 6, ""},
      {"file names", {"APP", "32"}, "R 0 APP.P7B\nR 1 f1.txt\nR 2 f1.txt.p7s\nF",
       "NombreFicheros\nTipo 0. APP.P7B\nTipo 1. f1.txt\nTipo 2. f1.txt.p7s\nFin de los datos enviados.\n", 2, ""},
      {"file names of an unknown application", {"APP", "32"}, "F", "NombreFicheros\nFin de los datos enviados.\n", -1,
       ""},
      {"sign", {"APP", "34", "ANA", "S"}, "R 2 Firmados 2 ficheros.",
       "FirmaFicherosAplicacion\nFirmados 2 ficheros.Valor de retorno de la funcion: 2\n", 2,
       "peticion 34 0000000341505000000003414e410000000153"},
      {"no applications", {"250"}, "V 0\nF", "Aplicaciones para firmar configuaradas para envio con Quillex\n0Fin de los datos enviados.",
       0, "peticion 250 \n"},
      {"two applications", {"250"}, "R 2\nR 1 NOMINAS\nR 2 PAGOS\nF",
       "Aplicaciones para firmar configuaradas para envio con Quillex\nHay 2 aplicaciones\n1. NOMINAS\n2. PAGOS\n"
       "Fin de los datos enviados.",
       2, ""},
      {"an error among the applications", {"250"}, "R -1 sin perfiles\nF",
       "Aplicaciones para firmar configuaradas para envio con Quillex\n-1 *sin perfiles*Fin de los datos enviados.", -1,
       ""},
      {"files pending", {"APP", "251"}, "R 1", "QZ_FicherosPendientes\nHay ficheros para enviar.", 1, ""},
      {"no files pending", {"APP", "251"}, "V 0", "QZ_FicherosPendientes\nNo hay ficheros para enviar.", 0, ""},
      {"pending, unknown application", {"NOAPP", "251"},
       "R -3 QZ_FicherosPendientes [NOAPP]. La aplicacion para firmar no existe.",
       "QZ_FicherosPendientes\n-3 QZ_FicherosPendientes [NOAPP]. La aplicacion para firmar no existe.", -3, ""},
      {"pending, end message", {"APP", "251"}, "F", "QZ_FicherosPendientes\nFin de los datos enviados.", -1, ""},
      {"two files to send", {"APP", "252"}, "R 2\nR 1 a.txt\nR 2 b.txt\nF",
       "Ficheros a enviar por Quillex\nHay 2 ficheros\n1. a.txt\n2. b.txt\nFin de los datos enviados.", 2, ""},
      {"files to send, an error", {"APP", "252"}, "R -5 no preparada\nF",
       "Ficheros a enviar por Quillex\n-5 no preparada\nFin de los datos enviados.", -5, ""},
      {"moved, then an end message", {"APP", "253"}, "R 1 /hist/APP\nF",
       "PostEnvio\nSe han movido los ficheros al directorio /hist/APP.", 1, ""},
      {"moved without a directory", {"APP", "253"}, "R 1",
       "PostEnvio\nHa ocurrido un error moviendo los ficheros al directorio de historico. Para mas informacion, "
       "consulte el log de QuillexQZ.",
       1, ""},
      {"not moved", {"APP", "253"}, "V -9", "PostEnvio\n-9", -9, ""},
  };
  for (const auto& c : casos) {
    const int clave = ClavePrueba();
    Contestador servidor(clave, c.guion + "\n");
    ASSERT_TRUE(servidor.Listo()) << c.nombre;
    std::vector<std::string> argumentos{Puerto(clave)};
    argumentos.insert(argumentos.end(), c.argumentos.begin(), c.argumentos.end());
    const auto r = EjecutaConstruido("ClienteQZ", argumentos);
    EXPECT_EQ(r.texto, c.salida) << c.nombre;
    EXPECT_EQ(r.codigo, static_cast<signed char>(c.codigo)) << c.nombre;
    if (!c.peticion.empty()) {
      EXPECT_NE(servidor.Registro().find(c.peticion), std::string::npos) << c.nombre;
    }
    // The client's reply queue is gone with it.
    EXPECT_EQ(servidor.Registro().find("CreateMsgQueue"), std::string::npos);
  }
}

TEST_F(ClienteQZ, BadCommandLinesGetTheUsageAndExitZero) {
  const std::vector<std::vector<std::string>> malas = {
      {"APP", "31", "X"}, {"APP", "33"}, {"APP", "35", "ANA", "S"}, {"-p8300"}, {"APP"},
      {"", "32"},  // an empty name would never get an end message
      {"-p8300", "", "31"}, {"APP", "250"}, {"31"}, {"APP", "34", "ANA"},
  };
  for (const auto& a : malas) {
    const auto r = EjecutaConstruido("ClienteQZ", a);
    EXPECT_EQ(r.codigo, 0);
    EXPECT_EQ(r.texto.rfind("\nError en parametros de entrada.\n" + Uso(), 0), 0u) << r.texto;
    EXPECT_NE(r.texto.find("   ClienteQZ 250\n"), std::string::npos);
  }
  const auto r = EjecutaConstruido("ClienteQZ", {});
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(r.texto.rfind(Uso(), 0), 0u) << r.texto;
}

TEST_F(ClienteQZ, PortSelectsTheKeyAndNoServerIsAFailedCall) {
  {
    Contestador servidor(400, "R 1 en 400\n");
    ASSERT_TRUE(servidor.Listo());
    const auto r = EjecutaConstruido("ClienteQZ", {"-p8400", "APP", "31"});
    EXPECT_EQ(r.texto, "EstadoAplicacion\nen 400");
    EXPECT_EQ(r.codigo, 1);
  }
  const auto r = EjecutaConstruido("ClienteQZ", {Puerto(ClavePrueba(1)), "APP", "31"});
  EXPECT_EQ(r.texto, "EstadoAplicacion\nError en la llamada.");
  EXPECT_EQ(r.codigo, -1);
  // A port whose key is outside the range.
  EXPECT_EQ(EjecutaConstruido("ClienteQZ", {"-p7000", "250"}).texto,
            "Aplicaciones para firmar configuaradas para envio con Quillex\nError en la llamada.");
}

// A server's queue is its user's alone (mode 0600). Another account's
// ClienteQZ, which may not even read the queue's state, is told that the
// queue is not its user's and whose it is, and reaches nothing.
TEST_F(ClienteQZ, AnotherAccountIsToldTheQueueIsNotItsAndWhoseItIs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes the other account";
  CuentaTemporal otra("qzclotra");
  ASSERT_TRUE(otra.Creada());
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 hola\n");
  ASSERT_TRUE(servidor.Listo());
  const auto r = EjecutaCapturando(ComoCuenta(otra.Nombre(), ArgvConstruido("ClienteQZ", {Puerto(clave), "APP", "31"})),
                                   "", "ClienteQZ");
  EXPECT_EQ(r.codigo, -1);
  EXPECT_NE(r.texto.find("Colas: la cola de la clave " + std::to_string(clave) +
                         " es del usuario root (propietario 0, creador 0, modo 600), no de este usuario"),
            std::string::npos)
      << r.texto;
  EXPECT_NE(r.texto.find("Error en la llamada."), std::string::npos) << r.texto;
  EXPECT_EQ(servidor.Registro().find("peticion"), std::string::npos) << servidor.Registro();
}

// An outsider makes the server's queue at the key and hands it to the
// member (IPC_SET): the member's ClienteQZ is told it is the outsider's,
// who made it and keeps every right on it, and sends nothing.
TEST_F(ClienteQZ, AQueueHandedToTheMemberIsNamedAsItsCreatorsAndLeftAlone) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes the outsider and the member";
  CuentaTemporal ajeno("qzclajeno"), miembro("qzclmiem");
  ASSERT_TRUE(ajeno.Creada() && miembro.Creada());
  const int clave = ClavePrueba();
  const RestosServidor restos(clave);
  ASSERT_EQ(ajeno.Hace({{"cola-de", std::to_string(COLAS_CLAVE_SERVIDOR + clave), "600",
                         std::to_string(miembro.Uid())}}),
            0);
  const auto r = EjecutaCapturando(
      ComoCuenta(miembro.Nombre(), ArgvConstruido("ClienteQZ", {Puerto(clave), "APP", "31"})), "", "ClienteQZ");
  EXPECT_EQ(r.codigo, -1);
  EXPECT_NE(r.texto.find("Colas: la cola de la clave " + std::to_string(clave) + " es del usuario " + ajeno.Nombre() +
                         ", que la creo (uid " + std::to_string(ajeno.Uid()) + "), aunque ahora su propietario es el "
                         "usuario " + miembro.Nombre() + " (uid " + std::to_string(miembro.Uid()) +
                         ", modo 600): su creador puede seguir leyendola y escribiendola"),
            std::string::npos)
      << r.texto;
  EXPECT_NE(r.texto.find("Error en la llamada."), std::string::npos) << r.texto;
  msqid_ds ds{};
  ASSERT_EQ(::msgctl(::msgget(COLAS_CLAVE_SERVIDOR + clave, 0), IPC_STAT, &ds), 0);
  EXPECT_EQ(ds.msg_qnum, 0u) << "nothing was sent";
}

// This user's own queue at the key, which no server reads: the call fails
// after the wait and says so, whether no process ever read the queue or
// the last that did has ended; a process that still reads it and does not
// answer is named as the server that did not answer.
TEST_F(ClienteQZ, AQueueNoServerAnswersIsSaidAfterTheWait) {
  ::setenv("QZ_COLAS_ESPERA", "1", 1);
  const int clave = ClavePrueba();
  const RestosServidor restos(clave);
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, IPC_CREAT | IPC_EXCL | 0600);
  ASSERT_GE(cola, 0);
  const std::string k = std::to_string(clave);
  const auto llama = [&](const std::string& dice) {
    const auto r = EjecutaConstruido("ClienteQZ", {Puerto(clave), "APP", "31"});
    EXPECT_EQ(r.codigo, -1);
    EXPECT_NE(r.texto.find(dice), std::string::npos) << r.texto;
    EXPECT_NE(r.texto.find("Error en la llamada."), std::string::npos) << r.texto;
  };
  const std::string nadie =
      "Colas: ningun servidor atiende la cola de la clave " + k + ": nadie ha leido la peticion en 1 segundos, y ";
  llama(nadie + "ningun proceso ha leido nunca esa cola.");

  // A message of its own (of a type no request has) sent and read: the
  // last reader is this process.
  constexpr long kPropio = 77;
  struct {
    long mtype;
    char c[4];
  } m{kPropio, {}};
  ASSERT_EQ(::msgsnd(cola, &m, sizeof m.c, 0), 0);
  ASSERT_GE(::msgrcv(cola, &m, sizeof m.c, kPropio, IPC_NOWAIT), 0);
  llama("Colas: el servidor de la cola de la clave " + k + " (proceso " + std::to_string(::getpid()) +
        ") no ha contestado en 1 segundos.");

  // The same done by a process that has ended.
  const pid_t lector = ForkSinHilos();
  ASSERT_GE(lector, 0);
  if (lector == 0) {
    m.mtype = kPropio;
    ::_exit(::msgsnd(cola, &m, sizeof m.c, 0) == 0 && ::msgrcv(cola, &m, sizeof m.c, kPropio, IPC_NOWAIT) >= 0 ? 0 : 1);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(lector, &estado, 0), lector);
  ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
  llama(nadie + "el ultimo proceso que la leyo, el " + std::to_string(lector) + ", ya no existe.");
}

// QLX_DEBUG names a file the program creates, or empties, and leaves empty.
// Named in a directory others write, a link there empties nothing through
// it and a FIFO holds the call up no more than a missing file would.
TEST_F(ClienteQZ, TheDebugFileIsNeverOpenedThroughAMembersLinkOrAFifo) {
  const std::string dir = CreaDirectorioTemporal("qzcliente");
  const struct Borra {
    std::string dir;
    ~Borra() { BorraArbol(dir); }
  } borra{dir};
  const std::string compartido = dir + "/compartido";
  ASSERT_EQ(::mkdir(compartido.c_str(), 02770), 0);
  ASSERT_EQ(::chmod(compartido.c_str(), 02770), 0);
  const auto escribe = [](const std::string& ruta, const std::string& texto) {
    std::FILE* f = std::fopen(ruta.c_str(), "w");
    ASSERT_NE(f, nullptr) << ruta;
    std::fputs(texto.c_str(), f);
    std::fclose(f);
  };
  escribe(dir + "/victima", "VICTIMA");
  escribe(compartido + "/anterior.log", "de una llamada anterior");
  ASSERT_EQ(::symlink((dir + "/victima").c_str(), (compartido + "/enlace.log").c_str()), 0);
  ASSERT_EQ(::mkfifo((compartido + "/fifo.log").c_str(), 0660), 0);
  struct Caso {
    const char* nombre;
    std::string fichero;
    bool vacio;  // a regular file, empty, afterwards
  } casos[] = {
      {"a new file", compartido + "/nuevo.log", true},
      {"a file of an earlier call", compartido + "/anterior.log", true},
      {"a member's link", compartido + "/enlace.log", false},
      {"a FIFO", compartido + "/fifo.log", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ::setenv("QLX_DEBUG", c.fichero.c_str(), 1);
    const auto r = EjecutaConstruido("ClienteQZ", {Puerto(ClavePrueba(1)), "APP", "31"});
    ::unsetenv("QLX_DEBUG");
    EXPECT_EQ(r.texto, "EstadoAplicacion\nError en la llamada.");
    struct stat st {};
    ASSERT_EQ(::lstat(c.fichero.c_str(), &st), 0);
    EXPECT_EQ(S_ISREG(st.st_mode) && st.st_size == 0, c.vacio);
  }
  std::FILE* f = std::fopen((dir + "/victima").c_str(), "r");
  ASSERT_NE(f, nullptr);
  char buf[16] = {};
  EXPECT_EQ(std::fread(buf, 1, sizeof buf - 1, f), 7u);
  std::fclose(f);
  EXPECT_STREQ(buf, "VICTIMA");
}

TEST_F(ClienteQZ, EightClientsAtOnceGetTheirOwnAnswers) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "E 1\n");
  ASSERT_TRUE(servidor.Listo());
  std::vector<std::unique_ptr<ProcesoFondo>> clientes;
  for (int i = 0; i < 8; ++i) {
    clientes.push_back(std::make_unique<ProcesoFondo>(std::vector<std::string>{
        DirectorioProgramas() + "/ClienteQZ", Puerto(clave), "APLICACION" + std::to_string(i), "31"}));
  }
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(clientes[i]->Espera(), 1) << i;
    EXPECT_EQ(clientes[i]->Salida(), "EstadoAplicacion\nAPLICACION" + std::to_string(i));
  }
}

TEST_F(ClienteQZ, AClientKilledWhileWaitingLeavesNoQueue) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "P 300\nR 1 tarde\n--\nE 2\n");
  ASSERT_TRUE(servidor.Listo());
  ProcesoFondo cliente({DirectorioProgramas() + "/ClienteQZ", Puerto(clave), "APP", "31"});
  ASSERT_TRUE(servidor.EsperaRegistro("peticion 31"));
  cliente.Senal(SIGKILL);
  EXPECT_EQ(cliente.Espera(), -1);
  EXPECT_TRUE(EsperaHasta([&] { return !ExisteColaRespuesta(cliente.Pid()); }));
  EXPECT_TRUE(servidor.Proceso().EsperaSalida("ha terminado"));
  // The server goes on with the next client at once.
  const auto r = EjecutaConstruido("ClienteQZ", {Puerto(clave), "SIGUIENTE", "31"});
  EXPECT_EQ(r.texto, "EstadoAplicacion\nSIGUIENTE");

  // A queue left by a client that ended while no server ran goes when a
  // server starts.
  // (A private queue last read by a child of the test. Any server of this
  // user takes such a queue once its reader has ended, and other tests
  // start servers: so the child lives on until it is seen, and ends just
  // before this test's server starts.)
  int listo[2], fin[2];
  ASSERT_EQ(::pipe(listo), 0);
  ASSERT_EQ(::pipe(fin), 0);
  const pid_t lector = ::fork();  // system calls only in the child
  if (lector == 0) {
    ::close(listo[0]);
    ::close(fin[1]);
    const int cola = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
    struct {
      long mtype;
      char c[4];
    } m{2, {}};
    const bool hecho = cola >= 0 && ::msgsnd(cola, &m, sizeof m.c, 0) == 0 && ::msgrcv(cola, &m, sizeof m.c, 0, 0) >= 0;
    const char respuesta = hecho ? 'y' : 'n';
    if (::write(listo[1], &respuesta, 1) != 1) ::_exit(1);
    char b;
    while (::read(fin[0], &b, 1) > 0) {
    }
    ::_exit(0);
  }
  ::close(listo[1]);
  ::close(fin[0]);
  char hecho = 0;
  const bool leido = lector > 0 && ::read(listo[0], &hecho, 1) == 1;
  ::close(listo[0]);
  const bool habia = leido && hecho == 'y' && ExisteColaRespuesta(lector);
  ::close(fin[1]);
  int estado = 0;
  if (lector > 0) ::waitpid(lector, &estado, 0);
  ASSERT_TRUE(habia) << "the orphaned queue";
  Contestador otro(ClavePrueba(1), "R 1 ok\n");
  ASSERT_TRUE(otro.Listo());
  EXPECT_FALSE(ExisteColaRespuesta(lector));
}

}  // namespace
