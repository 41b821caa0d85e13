// The queues as the server and its clients use them, with real System V
// queues and, for the other side, the scripted server qzprueba_contestador.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/colas.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuerpos.h"

namespace {

using namespace qz::prueba;
using namespace std::chrono;

// The library's lines, kept for the test.
std::string g_lineas;
void Guarda(const char* linea) {
  g_lineas += linea;
  g_lineas += '\n';
}

std::size_t Veces(const std::string& texto, const std::string& trozo) {
  std::size_t n = 0;
  for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

// The server's queue at the key ARGS[0] made by this process: 0 when it
// was refused as another's; the library's lines on standard output.
QZ_CUERPO(CreaColaServidor) {
  ColasPonRegistro(Guarda);
  const int creada = CreateMsgQueue(std::stoi(args.at(0)), 0);
  std::fwrite(g_lineas.data(), 1, g_lineas.size(), stdout);
  return creada == COLAS_AJENA ? 0 : 1;
}

// Queues (mode 0622) at ARGS[1] keys from ARGS[0] on, where none is yet.
QZ_CUERPO(OcupaClaves) {
  const long primera = std::stol(args.at(0));
  for (long i = 0; i < std::stol(args.at(1)); ++i) ::msgget(static_cast<key_t>(primera + i), IPC_CREAT | 0622);
  return 0;
}

class Colas : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lineas.clear();
    ColasPonRegistro(Guarda);
    ::setenv("QZ_COLAS_ESPERA", "1", 1);
  }
  void TearDown() override {
    for (int n = 0; n < 3; ++n) {
      const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + ClavePrueba(n), 0);
      if (cola >= 0) ::msgctl(cola, IPC_RMID, nullptr);
    }
    ColasPonRegistro(nullptr);
    ::unsetenv("QZ_COLAS_ESPERA");
  }
};

// One call of a client, as ClienteQZ makes it: open, send, receive, close.
struct Respuesta {
  int bytes;
  int tipo;
  std::string cuerpo;
};
Respuesta Llamada(int clave, int tipo, const std::string& cuerpo, bool cerrar = true) {
  Respuesta r{GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), 0, {}};
  if (r.bytes < 0) return r;
  r.bytes = SendMsgQueue(tipo, cuerpo.data(), static_cast<int>(cuerpo.size()), clave, 0);
  if (r.bytes < 0) return r;
  std::vector<char> b(COLAS_MAX_CUERPO);
  DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
  r.bytes = ReceiveMsgQueue(&r.tipo, b.data(), COLAS_MAX_CUERPO, &d, 0);
  if (r.bytes > 0) r.cuerpo.assign(b.data(), static_cast<std::size_t>(r.bytes));
  if (cerrar) CloseMsgQueue(clave, 0);
  return r;
}

TEST_F(Colas, KeysOutsideTheRangeAndOversizeBodiesAreRefused) {
  for (int clave : {0, -1, 65536, -700}) {
    EXPECT_EQ(CreateMsgQueue(clave, 0), COLAS_CLAVE_MALA) << clave;
    EXPECT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), COLAS_CLAVE_MALA) << clave;
  }
  Contestador servidor(ClavePrueba(), "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  const int clave = ClavePrueba();
  ASSERT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), 0);
  const std::vector<char> grande(COLAS_MAX_CUERPO + 1, 'x');
  EXPECT_EQ(SendMsgQueue(31, grande.data(), COLAS_MAX_CUERPO + 1, clave, 0), COLAS_DEMASIADO);
  EXPECT_EQ(SendMsgQueue(31, grande.data(), -1, clave, 0), COLAS_DEMASIADO);
  CloseMsgQueue(clave, 0);
  // The largest body travels whole ('y' is 0x79).
  const auto r = Llamada(clave, 31, std::string(COLAS_MAX_CUERPO, 'y'));
  EXPECT_EQ(r.tipo, 31);
  EXPECT_EQ(r.bytes, 8 + 3);
  std::string hex;
  for (int i = 0; i < COLAS_MAX_CUERPO; ++i) hex += "79";
  EXPECT_TRUE(servidor.EsperaRegistro("peticion 31 " + hex + "\n"));
}

TEST_F(Colas, NoServerAndNoAnswerFailInTime) {
  const int clave = ClavePrueba();
  EXPECT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), COLAS_SIN_COLA);
  // A queue nobody reads: the wait ends after QZ_COLAS_ESPERA seconds.
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, IPC_CREAT | 0600);
  ASSERT_GE(cola, 0);
  const auto inicio = steady_clock::now();
  const auto r = Llamada(clave, 31, "APP");
  const auto duracion = steady_clock::now() - inicio;
  EXPECT_EQ(r.bytes, COLAS_ESPERA_AGOTADA);
  EXPECT_GE(duracion, milliseconds(900));
  EXPECT_LT(duracion, seconds(5));
}

TEST_F(Colas, AnOpenQueueIsMadePrivateAgain) {
  const int clave = ClavePrueba();
  ASSERT_GE(::msgget(COLAS_CLAVE_SERVIDOR + clave, IPC_CREAT | 0666), 0);
  ASSERT_EQ(CreateMsgQueue(clave, 0), 0);
  unsigned modo = 0, uid = 0;
  ASSERT_TRUE(ModoColaSistema(COLAS_CLAVE_SERVIDOR + clave, modo, uid));
  EXPECT_EQ(modo, 0600u);
  EXPECT_NE(g_lineas.find("666"), std::string::npos) << g_lineas;
  EXPECT_EQ(RemoveMsgQueue(clave, 0), 0);
  EXPECT_FALSE(ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave));
}

TEST_F(Colas, AnotherUsersQueueIsRefusedByServerAndClient) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a queue to another user";
  const int clave = ClavePrueba();
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, IPC_CREAT | 0620);
  ASSERT_GE(cola, 0);
  msqid_ds ds{};
  ASSERT_EQ(::msgctl(cola, IPC_STAT, &ds), 0);
  ds.msg_perm.uid = 65534;
  ASSERT_EQ(::msgctl(cola, IPC_SET, &ds), 0);
  EXPECT_EQ(CreateMsgQueue(clave, 0), COLAS_AJENA);
  const passwd* nadie = ::getpwuid(65534);
  EXPECT_NE(g_lineas.find("Colas: la cola " + std::to_string(cola) + " de la clave " + std::to_string(clave) +
                          " es del usuario " + (nadie != nullptr ? std::string(nadie->pw_name) : "65534") + " (uid 65534; creada por el uid 0, modo "
                          "620), no de este servidor: el servidor no puede usar su clave mientras exista. root puede "
                          "borrarla con: ipcrm -q " + std::to_string(cola)),
            std::string::npos)
      << g_lineas;
  EXPECT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), COLAS_AJENA);
  EXPECT_EQ(RemoveMsgQueue(clave, 0), COLAS_AJENA);
  unsigned modo = 0, uid = 0;
  ASSERT_TRUE(ModoColaSistema(COLAS_CLAVE_SERVIDOR + clave, modo, uid));
  EXPECT_EQ(uid, 65534u);  // left as it was
  ::msgctl(cola, IPC_RMID, nullptr);
}

TEST_F(Colas, AnotherUserCannotTalkToTheServer) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a process as another user";
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  const pid_t hijo = qz::prueba::ForkSinHilos();
  if (hijo == 0) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(10);
    if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) >= 0) ::_exit(11);
    // Bare: the queue can be looked up but not written.
    const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
    struct {
      long mtype;
      char datos[64];
    } m{1, {}};
    if (cola >= 0 && ::msgsnd(cola, &m, sizeof m.datos, IPC_NOWAIT) == 0) ::_exit(12);
    ::_exit(0);
  }
  int estado = 0;
  ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << WEXITSTATUS(estado);
  EXPECT_EQ(servidor.Registro().find("peticion"), std::string::npos);
}

TEST_F(Colas, ALateReplyNeverAnswersTheNextCall) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "P 1600\nR 1 primera\n--\nR 2 segunda\n");
  ASSERT_TRUE(servidor.Listo());
  // The first call gives up after a second; the queue stays open, as in a
  // list call, and the second call must get its own answer.
  const auto primera = Llamada(clave, 31, "A", false);
  EXPECT_EQ(primera.bytes, COLAS_ESPERA_AGOTADA);
  ::setenv("QZ_COLAS_ESPERA", "5", 1);
  const auto segunda = Llamada(clave, 31, "B");
  ASSERT_GT(segunda.bytes, 8);
  EXPECT_EQ(segunda.cuerpo.substr(8), std::string("segunda") + '\0');
}

TEST_F(Colas, RequestsWhoseClientGaveUpOrEndedAreDroppedNotRun) {
  const int clave = ClavePrueba();
  ASSERT_GE(::msgget(COLAS_CLAVE_SERVIDOR + clave, IPC_CREAT | 0600), 0);
  // Queued while no server runs: one from a client that gave up and ended,
  // one from this process, which gives up and keeps running.
  const pid_t hijo = qz::prueba::ForkSinHilos();
  if (hijo == 0) {
    Llamada(clave, 34, "ANTIGUA");
    ::_exit(0);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_EQ(Llamada(clave, 34, "ABANDONADA").bytes, COLAS_ESPERA_AGOTADA);
  ::sleep(1);  // its deadline passes
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  ::setenv("QZ_COLAS_ESPERA", "5", 1);
  const auto r = Llamada(clave, 31, "NUEVA");
  EXPECT_EQ(r.tipo, 31);
  const std::string registro = servidor.Registro();
  EXPECT_EQ(registro.find("peticion 34"), std::string::npos) << registro;
  EXPECT_NE(registro.find("peticion 31"), std::string::npos) << registro;
  const std::string salida = servidor.Proceso().Salida();
  EXPECT_NE(salida.find("ha terminado"), std::string::npos) << salida;
  EXPECT_NE(salida.find("ya no espera"), std::string::npos) << salida;
}

TEST_F(Colas, MessagesThatAreNotRequestsAreDroppedWithoutJammingTheQueue) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
  ASSERT_GE(cola, 0);
  struct {
    long mtype;
    char datos[6000];
  } bruto{};
  for (std::size_t n : {std::size_t{6000}, std::size_t{10}, std::size_t{0}}) {
    bruto.mtype = 1;
    std::fill(std::begin(bruto.datos), std::end(bruto.datos), '\x7f');
    ASSERT_EQ(::msgsnd(cola, &bruto, n, IPC_NOWAIT), 0) << n;
  }
  bruto.mtype = 99;  // not the type of our messages
  ASSERT_EQ(::msgsnd(cola, &bruto, 40, IPC_NOWAIT), 0);
  // Type 0 through the library reaches the server, which drops it.
  ASSERT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), 0);
  ASSERT_EQ(SendMsgQueue(0, "x", 1, clave, 0), 0);
  CloseMsgQueue(clave, 0);
  ::setenv("QZ_COLAS_ESPERA", "10", 1);
  const auto r = Llamada(clave, 31, "APP");
  EXPECT_EQ(r.tipo, 31);
  EXPECT_EQ(r.bytes, 8 + 3);
  ASSERT_TRUE(servidor.EsperaRegistro("peticion 31"));
  EXPECT_NE(servidor.Registro().find("tipo 0"), std::string::npos);
  const std::string salida = servidor.Proceso().Salida();
  EXPECT_EQ(Veces(salida, "mensaje descartado: no tiene la forma"), 3u) << salida;
  EXPECT_EQ(Veces(salida, "mensaje descartado: pasa del tamano"), 1u) << salida;
}

}  // namespace

namespace {

// The header every message of the library carries (see colas.cpp), for the
// tests that write raw messages.
struct CabeceraBruta {
  std::int32_t tipo;
  std::int32_t pid;
  std::int32_t colaRespuesta;
  std::uint32_t numero;
  std::int64_t plazo;
  std::int32_t longitud;
  std::int32_t reservado;
};

TEST_F(Colas, AMessageLongerThanAnyRequestIsDroppedWhateverItsHeaderSays) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  ASSERT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), 0);
  CloseMsgQueue(clave, 0);
  const int respuesta = ColaRespuesta(::getpid());
  ASSERT_GE(respuesta, 0);
  // 8,000 bytes whose header claims the largest body: cut to size it would
  // look like a request.
  struct {
    long mtype;
    CabeceraBruta c;
    char cuerpo[8000];
  } m{};
  m.mtype = 1;
  m.c = CabeceraBruta{31, ::getpid(), respuesta, 1, static_cast<std::int64_t>(std::time(nullptr)) + 60,
                      COLAS_MAX_CUERPO, 0};
  std::memcpy(m.cuerpo, "\0\0\0\3APP", 7);
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
  ASSERT_EQ(::msgsnd(cola, &m, sizeof m.c + sizeof m.cuerpo, IPC_NOWAIT), 0);
  const auto r = Llamada(clave, 31, "SIGUIENTE");
  EXPECT_EQ(r.tipo, 31);
  EXPECT_EQ(Veces(servidor.Registro(), "peticion 31"), 1u) << servidor.Registro();
  EXPECT_TRUE(servidor.Proceso().EsperaSalida("pasa del tamano")) << servidor.Proceso().Salida();
}

// A client that sends and never reads: after one reply its queue is full
// (made small here), and its other requests are dropped at once, with one
// line, instead of each holding the server for its retries.
TEST_F(Colas, AClientThatDoesNotReadItsRepliesIsCutOffWithOneLine) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  constexpr int kPeticiones = 60;
  int tubo[2];
  ASSERT_EQ(::pipe(tubo), 0);
  const pid_t sordo = qz::prueba::ForkSinHilos();
  if (sordo == 0) {
    ::setenv("QZ_COLAS_ESPERA", "120", 1);
    if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) != 0) ::_exit(1);
    msqid_ds ds{};
    const int propia = ColaRespuesta(::getpid());
    if (propia < 0 || ::msgctl(propia, IPC_STAT, &ds) != 0) ::_exit(2);
    ds.msg_qbytes = 64;  // one reply fits
    if (::msgctl(propia, IPC_SET, &ds) != 0) ::_exit(3);
    for (int i = 0; i < kPeticiones; ++i) {
      if (SendMsgQueue(31, "\0\0\0\1S", 5, clave, 0) != 0) ::_exit(4);
    }
    char c = 0;
    if (::write(tubo[1], &c, 1) != 1) ::_exit(5);
    ::pause();
    ::_exit(0);
  }
  ::close(tubo[1]);
  char c = 0;
  ASSERT_EQ(::read(tubo[0], &c, 1), 1);
  ::close(tubo[0]);
  ::setenv("QZ_COLAS_ESPERA", "60", 1);
  const auto r = Llamada(clave, 31, "NORMAL");
  EXPECT_EQ(r.tipo, 31);
  ::kill(sordo, SIGKILL);
  ::waitpid(sordo, nullptr, 0);
  const std::string salida = servidor.Proceso().Salida();
  EXPECT_EQ(Veces(salida, "no la admite"), 1u) << salida;
  // The first reply went, the second found the queue full; none after.
  EXPECT_EQ(Veces(servidor.Registro(), "peticion 31 00000001"), 2u) << servidor.Registro();
}

// 200 junk messages: 20 lines, then, once the minute is over, one line
// with the count of the rest (this test waits that minute).
TEST_F(Colas, AFloodOfJunkWritesBoundedLinesAndACount) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "R 1 ok\n");
  ASSERT_TRUE(servidor.Listo());
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
  struct {
    long mtype;
    char datos[10];
  } basura{1, {}};
  const auto envia = [&](int n) {
    for (int i = 0; i < n; ++i) {
      while (::msgsnd(cola, &basura, sizeof basura.datos, IPC_NOWAIT) != 0) ::usleep(1000);
    }
  };
  envia(200);
  ::setenv("QZ_COLAS_ESPERA", "30", 1);
  ASSERT_EQ(Llamada(clave, 31, "A").tipo, 31);
  EXPECT_EQ(Veces(servidor.Proceso().Salida(), "mensaje descartado"), 20u);
  ::sleep(61);
  envia(1);
  ASSERT_EQ(Llamada(clave, 31, "B").tipo, 31);
  const std::string salida = servidor.Proceso().Salida();
  EXPECT_EQ(Veces(salida, "Colas: 180 mensajes descartados mas en el ultimo minuto"), 1u) << salida;
  EXPECT_EQ(Veces(salida, "mensaje descartado"), 21u);
}

// --- Another account on the same machine (root tests: a temporary account
// is made and removed). ---

class OtraCuenta : public Colas {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes temporary second accounts to attack from";
    Colas::SetUp();
    ASSERT_TRUE(cuentas_[0].Creada() && cuentas_[1].Creada()) << "useradd";
    uids_[0] = cuentas_[0].Uid();
    uids_[1] = cuentas_[1].Uid();
  }
  CuentaTemporal cuentas_[2] = {CuentaTemporal("qzcolas0"), CuentaTemporal("qzcolas1")};
  uid_t uids_[2]{};
};

// The attacker makes the server's queue before the server does, mode 0600,
// and hands it to the server's user: the creator would keep its rights.
TEST_F(OtraCuenta, AQueueHandedOverWithIpcSetIsRefusedByServerAndClient) {
  const int clave = ClavePrueba();
  const long sistema = COLAS_CLAVE_SERVIDOR + clave;
  // Handed to the server's user (root here).
  ASSERT_EQ(cuentas_[0].Hace({{"cola-de", std::to_string(sistema), "600", "0"}}), 0);
  EXPECT_EQ(CreateMsgQueue(clave, 0), COLAS_AJENA);
  const std::string esperado =
      "es del usuario root (uid 0; creada por el uid " + std::to_string(uids_[0]) + ", modo 600), no de este servidor";
  EXPECT_NE(g_lineas.find(esperado), std::string::npos) << g_lineas;
  EXPECT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0), COLAS_AJENA);
  EXPECT_NE(g_lineas.find("no se usa"), std::string::npos) << g_lineas;
}

// The server's account cannot even open a foreign queue at its key: the
// reason is logged, not only the failure.
TEST_F(OtraCuenta, AForeignQueueTheServerCannotOpenIsNamedInTheLog) {
  const int clave = ClavePrueba();
  for (unsigned modo : {0000u, 0622u}) {
    SCOPED_TRACE(modo);
    char modoTexto[8];
    std::snprintf(modoTexto, sizeof modoTexto, "%03o", modo);
    ASSERT_EQ(cuentas_[0].Hace({{"cola", std::to_string(COLAS_CLAVE_SERVIDOR + clave), modoTexto}}), 0);
    std::string lineas;
    EXPECT_EQ(cuentas_[1].Ejecuta("CreaColaServidor", {std::to_string(clave)}, &lineas), 0) << lineas;
    // Whose it is, that the server cannot use its key, and root's command.
    const int id = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
    EXPECT_NE(lineas.find("Colas: la cola " + std::to_string(id) + " de la clave " + std::to_string(clave) +
                          " es del usuario " + cuentas_[0].Nombre() + " (uid " + std::to_string(uids_[0]) +
                          "; creada por el uid " + std::to_string(uids_[0]) + ", modo " + modoTexto +
                          "), no de este servidor: el servidor no puede usar su clave mientras exista. root puede "
                          "borrarla con: ipcrm -q " + std::to_string(id)),
              std::string::npos)
        << lineas;
    ::msgctl(::msgget(COLAS_CLAVE_SERVIDOR + clave, 0), IPC_RMID, nullptr);
  }
}

// Queues at the keys clients once used for their replies, for the next
// few hundred pids, made by the attacker: clients do not use keys for their
// replies, so every call still works and the attacker's queues see nothing.
TEST_F(OtraCuenta, SquattedReplyKeysBreakNoClient) {
  const int clave = ClavePrueba();
  Contestador servidor(clave, "E 1\n");
  ASSERT_TRUE(servidor.Listo());
  constexpr long kAntiguaClaveRespuesta = 0x51C00000;
  const pid_t base = ::getpid();
  ASSERT_EQ(cuentas_[0].Ejecuta("OcupaClaves", {std::to_string(kAntiguaClaveRespuesta + base + 1), "300"}), 0);
  ::setenv("QZ_COLAS_ESPERA", "10", 1);
  for (int i = 0; i < 5; ++i) {
    const pid_t hijo = qz::prueba::ForkSinHilos();
    if (hijo == 0) {
      const auto r = Llamada(clave, 31, std::string("\0\0\0\2OK", 6));
      ::_exit(r.tipo == 31 && r.cuerpo.find("OK") != std::string::npos ? 0 : 1);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << "client " << i;
  }
  for (int i = 1; i <= 300; ++i) {
    const int cola = ::msgget(kAntiguaClaveRespuesta + base + i, 0);
    if (cola < 0) continue;
    msqid_ds ds{};
    if (::msgctl(cola, IPC_STAT, &ds) == 0 && ds.msg_perm.cuid == uids_[0]) {
      EXPECT_EQ(ds.msg_qnum, 0u);
      ::msgctl(cola, IPC_RMID, nullptr);
    }
  }
}

}  // namespace
