// The queues as the server and its clients use them, with real System V
// queues and, for the other side, the scripted server qzprueba_contestador.
#include <gtest/gtest.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/colas.h"
#include "tests/support/colas_prueba.h"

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
  EXPECT_NE(g_lineas.find("propietario 65534, creador 0, modo 620"), std::string::npos) << g_lineas;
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
  const pid_t hijo = ::fork();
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
  const pid_t hijo = ::fork();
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
