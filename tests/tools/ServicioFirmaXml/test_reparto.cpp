// How the XML-signature service shares itself among its callers: its
// listening side run in the test process, with a stand-in for the work of a
// request. A caller's rate of connections (root's and the service's own
// user's have none), the refusals it holds so that their callers can prove
// who refused them, the account database read again when it changes, the
// memory the members' workers may be allowed together and each, and the
// slots kept for root and the service's own user. Those that need other
// accounts make temporary ones (root only) and are skipped otherwise.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/conexionlocal.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/red.h"
#include "tests/support/servicio_xades_falso.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"
#include "tools/ServicioFirmaXml/Servidor.h"

namespace {

using namespace qz::prueba;
using qz::servicioxml::ServidorFirmaXml;

constexpr std::uint64_t kMB = std::uint64_t{1} << 20;

// What the service answers on a connection, read to its end (the service
// ends what it sends); the connection is closed then.
std::string Respuesta(int fd) {
  std::string r;
  char buf[4096];
  for (;;) {
    // Only a guard against a service that never answers.
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, 120000) <= 0) break;
    const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    if (n <= 0) break;
    r.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return LeeRespuesta(r).second;
}

// A request sent on a connection; the connection, or -1.
int Envia(int fd, const std::string& trama) {
  if (fd >= 0 && ::send(fd, trama.data(), trama.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(trama.size())) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection of the test process's own.
int Conecta(std::uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A connection refused at once: its text read to the end, the connection
// kept open, as a client keeps it while it asks who refused it.
struct Rechazada {
  int fd = -1;
  std::string texto;
};
Rechazada LeeRechazo(int fd) {
  Rechazada r{fd, {}};
  std::string bytes;
  char buf[512];
  for (ssize_t n; fd >= 0 && (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) bytes.append(buf, static_cast<std::size_t>(n));
  r.texto = LeeRespuesta(bytes).second;
  return r;
}

// Whether the service still holds its end of a refused connection (its
// owner is then known to the client).
bool Retenida(const Rechazada& r) { return qz::conexionlocal::DuenoDelServidor(r.fd).has_value(); }

// The stand-in for a request's work. A body that names RETEN tells its
// process id and never ends (a member's stopped worker); one that names
// RAIZ tells it and waits for a byte of `suelta`; any other answers
// "hecho". The workers are children of the test process.
class Trabajos {
 public:
  Trabajos() {
    if (::pipe(aviso_) != 0 || ::pipe(suelta_) != 0) throw std::runtime_error("pipe");
  }
  ~Trabajos() {
    for (int fd : {aviso_[0], aviso_[1], suelta_[0], suelta_[1]}) ::close(fd);
  }
  Trabajos(const Trabajos&) = delete;
  Trabajos& operator=(const Trabajos&) = delete;

  std::function<std::string(std::string_view, const qz::servicioxml::Llamante&)> Atiende() {
    return [this](std::string_view cuerpo, const qz::servicioxml::Llamante&) -> std::string {
      const pid_t yo = ::getpid();
      if (cuerpo.find("RETEN") != std::string_view::npos) {
        (void)!::write(aviso_[1], &yo, sizeof yo);
        for (;;) ::pause();
      }
      if (cuerpo.find("RAIZ") != std::string_view::npos) {
        (void)!::write(aviso_[1], &yo, sizeof yo);
        char c;
        (void)!::read(suelta_[0], &c, 1);
      }
      return RespuestaXades(0, 0, "hecho");
    };
  }
  // The next worker that has begun; -1 when none did.
  pid_t Empezado() const {
    pollfd pf{aviso_[0], POLLIN, 0};
    pid_t pid = -1;
    if (::poll(&pf, 1, 120000) != 1 || ::read(aviso_[0], &pid, sizeof pid) != sizeof pid) return -1;
    return pid;
  }
  // Lets `n` RAIZ workers end.
  void Suelta(int n) const {
    for (int i = 0; i < n; ++i) (void)!::write(suelta_[1], "x", 1);
  }

 private:
  int aviso_[2] = {-1, -1};
  int suelta_[2] = {-1, -1};
};

std::string Peticion(const std::string& fichero) { return Trama(1, 3, fichero, "", ""); }

ServidorFirmaXml::Opciones OpcionesBase() {
  ServidorFirmaXml::Opciones o;
  o.puerto = 0;
  o.procesoMs = 3600000;
  return o;
}

// An account that opens connections as fast as it can is refused beyond
// its rate at once, its refusal not held: its client learns the refusal
// but cannot prove who refused it, which is its own doing. Its refusals
// within the rate are held. Root's and the service's own user's
// connections have no rate.
TEST(RepartoServicio, BeyondItsRateACallerIsRefusedAtOnceAndLetGoAndTheServicesOwnUserHasNoRate) {
  const passwd* nadie = ::getpwnam("nobody");
  ASSERT_NE(nadie, nullptr);
  ServidorFirmaXml::Opciones o = OpcionesBase();
  // The service believes it runs as another account. The caller is the
  // test process, or nobody when the test runs as root (root has no rate).
  const bool comoRoot = ::geteuid() == 0;
  o.usuario = comoRoot ? 54321 : ::geteuid() == nadie->pw_uid ? nadie->pw_uid + 1 : nadie->pw_uid;
  const auto conecta = [&](std::uint16_t puerto) {
    return comoRoot ? ConectaComo(nadie->pw_uid, nadie->pw_gid, {nadie->pw_gid}, puerto) : Conecta(puerto);
  };
  // A rate that gives no connection back while the test runs.
  o.rafaga = 3;
  o.conexionesPorSegundo = 1e-9;
  o.esperaMs = 3600000;
  ServidorFirmaXml ajeno;
  std::string motivo;
  ASSERT_TRUE(ajeno.Inicia(o, &motivo)) << motivo;
  std::vector<Rechazada> r;
  for (int i = 0; i < o.rafaga + 1; ++i) r.push_back(LeeRechazo(conecta(ajeno.Puerto())));
  for (const Rechazada& x : r) EXPECT_NE(x.texto.find("acceso denegado"), std::string::npos) << x.texto;
  for (int i = 0; i < o.rafaga; ++i) EXPECT_TRUE(Retenida(r[static_cast<std::size_t>(i)])) << i;
  EXPECT_TRUE(EsperaHasta([&] { return !Retenida(r.back()); })) << "the one beyond the rate is let go";
  for (const Rechazada& x : r) ::close(x.fd);
  ajeno.Para();

  Trabajos t;
  o.usuario = ::geteuid();
  o.atiende = t.Atiende();
  ServidorFirmaXml propio;
  ASSERT_TRUE(propio.Inicia(o, &motivo)) << motivo;
  for (int i = 0; i < 4 * o.rafaga; ++i) EXPECT_EQ(Respuesta(Envia(Conecta(propio.Puerto()), Peticion("x"))), "hecho") << i;
  propio.Para();
}

// Callers the service refuses, as root sees them. The service runs as the
// test process (root) but believes it is another account's.
class RechazosDeVarios : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: the callers are other accounts";
    ASSERT_NE(nadie_, nullptr);
  }
  // A connection of nobody's, its refusal read.
  Rechazada DeNadie(std::uint16_t puerto) const {
    return LeeRechazo(ConectaComo(nadie_->pw_uid, nadie_->pw_gid, {nadie_->pw_gid}, puerto));
  }
  const passwd* nadie_ = ::getpwnam("nobody");
};

// Another caller's held refusals fill the room for all of them: a new
// refusal is held all the same (its client is about to ask who refused
// it), and room is made by letting go the oldest of whoever holds the
// most. A caller at its own share lets go its own oldest.
TEST_F(RechazosDeVarios, NoCallersHeldRefusalsTakeAnothersRoom) {
  ServidorFirmaXml::Opciones o = OpcionesBase();
  o.usuario = 54321;  // neither root nor nobody
  o.recibiendo = 4;
  o.conexionesPorLlamante = 3;
  o.esperaMs = 3600000;
  ServidorFirmaXml servidor;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;

  // nobody at its share: each new one lets its own oldest go.
  std::vector<Rechazada> deNadie;
  for (int i = 0; i < o.conexionesPorLlamante + 1; ++i) deNadie.push_back(DeNadie(servidor.Puerto()));
  for (const Rechazada& r : deNadie) ASSERT_NE(r.texto.find("acceso denegado"), std::string::npos) << r.texto;
  EXPECT_TRUE(EsperaHasta([&] { return !Retenida(deNadie[0]); })) << "its oldest is let go";
  for (std::size_t i = 1; i < deNadie.size(); ++i) EXPECT_TRUE(Retenida(deNadie[i])) << i;

  // Root's refusals: the first takes the fourth place left, the second
  // finds all four taken (nobody's 3, root's 1) and nobody's oldest makes
  // room; the third finds them shared 2 and 2, and root's own oldest does.
  std::vector<Rechazada> deRoot;
  for (int i = 0; i < 3; ++i) {
    deRoot.push_back(LeeRechazo(Conecta(servidor.Puerto())));
    EXPECT_NE(deRoot.back().texto.find("acceso denegado"), std::string::npos) << deRoot.back().texto;
    EXPECT_TRUE(Retenida(deRoot.back())) << i;
  }
  EXPECT_TRUE(EsperaHasta([&] { return !Retenida(deNadie[1]) && !Retenida(deRoot[0]); }));
  EXPECT_TRUE(Retenida(deNadie[2]) && Retenida(deNadie[3]) && Retenida(deRoot[1]));
  for (const Rechazada& r : deNadie) ::close(r.fd);
  for (const Rechazada& r : deRoot) ::close(r.fd);
  servidor.Para();
}

// Members of the service's group: two temporary accounts.
class MiembrosDelServicio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes two members and their group";
    ASSERT_TRUE(luis_.Creada() && marta_.Creada() && grupo_.Creado()) << "useradd, groupadd";
    for (const CuentaTemporal* c : {&luis_, &marta_}) ASSERT_TRUE(grupo_.Anade(*c)) << c->Nombre();
  }
  ServidorFirmaXml::Opciones Opciones() {
    ServidorFirmaXml::Opciones o = OpcionesBase();
    o.grupo = grupo_.Gid();
    o.atiende = trabajos_.Atiende();
    return o;
  }
  // A request of `quien` on a connection of its own; the connection.
  static int Pide(const CuentaTemporal& quien, std::uint16_t puerto, const std::string& trama) {
    return Envia(ConectaComo(quien.Uid(), quien.Gid(), quien.Grupos(), puerto), trama);
  }

  GrupoTemporal grupo_{"qzrepg"};
  CuentaTemporal luis_{"qzrepl"}, marta_{"qzrepm"};
  Trabajos trabajos_;
};

// The group's members are read once and again when the account database
// changes: an account added to the group is served at its next request,
// and refused again at the next one once it is taken out.
TEST_F(MiembrosDelServicio, AnAccountAddedToTheGroupOrTakenOutOfItIsSeenAtItsNextRequest) {
  CuentaTemporal nueva("qzrepn");
  ASSERT_TRUE(nueva.Creada());
  ServidorFirmaXml servidor;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(Opciones(), &motivo)) << motivo;
  const auto pide = [&] { return Respuesta(Pide(nueva, servidor.Puerto(), Peticion("x"))); };
  EXPECT_NE(pide().find("acceso denegado"), std::string::npos);
  ASSERT_TRUE(grupo_.Anade(nueva));
  EXPECT_EQ(pide(), "hecho");
  ASSERT_TRUE(OrdenCuentas({"usermod", "--groups", "", nueva.Nombre()}));
  EXPECT_NE(pide().find("acceso denegado"), std::string::npos);
  servidor.Para();
}

// The members' workers together, and each member's, are allowed no more
// memory than their bounds: a request beyond them is answered "busy" at
// once, root's are served meanwhile, and once a member's worker ends its
// allowance is free again. A request that alone needs more than a member
// may have is told so.
TEST_F(MiembrosDelServicio, TheMembersWorkersStayWithinTheirMemoryTogetherAndEach) {
  ServidorFirmaXml::Opciones o = Opciones();
  o.memoriaBase = 16 * kMB;
  o.memoriaPorByte = 4;
  o.memoriaMiembros = 48 * kMB;    // three requests
  o.memoriaPorMiembro = 32 * kMB;  // two of one member
  ServidorFirmaXml servidor;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  const std::uint16_t puerto = servidor.Puerto();

  const int luis1 = Pide(luis_, puerto, Peticion("RETEN1"));
  const pid_t trabajoLuis1 = trabajos_.Empezado();
  ASSERT_GT(trabajoLuis1, 0);
  const int luis2 = Pide(luis_, puerto, Peticion("RETEN2"));
  ASSERT_GT(trabajos_.Empezado(), 0);
  EXPECT_NE(Respuesta(Pide(luis_, puerto, Peticion("otra"))).find("ocupado con otras peticiones del mismo usuario"),
            std::string::npos)
      << "LUIS's own bound";
  const int marta1 = Pide(marta_, puerto, Peticion("RETEN3"));
  ASSERT_GT(trabajos_.Empezado(), 0);
  EXPECT_NE(Respuesta(Pide(marta_, puerto, Peticion("otra"))).find("el servicio está ocupado, inténtelo más tarde"), std::string::npos)
      << "the members' bound";

  // A file of 8 MB that MARTA may read: 16 MB + 4 times 8 MB alone.
  InstalacionTemporal inst;
  const std::string grande = inst.Trabajo() + "/GRANDE.TXT";
  std::ofstream(grande) << std::string(8 * kMB, 'G');
  for (const std::string& d : {inst.Raiz(), inst.Trabajo()}) ASSERT_EQ(::chmod(d.c_str(), 0755), 0) << d;
  ASSERT_EQ(::chmod(grande.c_str(), 0644), 0);
  const std::string sola = Respuesta(Pide(marta_, puerto, Peticion(grande)));
  EXPECT_NE(sola.find("la petición puede necesitar hasta 48 MB de memoria, más de los 32 MB"), std::string::npos)
      << sola;

  EXPECT_EQ(Respuesta(Envia(Conecta(puerto), Peticion("otra"))), "hecho") << "root is served";

  ASSERT_EQ(::kill(trabajoLuis1, SIGKILL), 0);
  EXPECT_NE(Respuesta(luis1).find("no ha podido terminarse"), std::string::npos);
  EXPECT_EQ(Respuesta(Pide(marta_, puerto, Peticion("otra"))), "hecho") << "LUIS's ended request freed its share";
  servidor.Para();
  ::close(luis2);
  ::close(marta1);
}

// With the members' workers holding all the members' slots (they run as the
// members, who may stop them), root and the service's own user share the
// two slots kept for them: root's two requests at once are both worked
// and answered; a third while they run finds the service busy.
TEST_F(MiembrosDelServicio, WithTheMembersSlotsHeldRootsTwoRequestsAtOnceAreServed) {
  ServidorFirmaXml::Opciones o = Opciones();
  ASSERT_EQ(o.simultaneas, 8);
  ASSERT_EQ(o.reservadas, 2);
  // Whatever the machine's memory: only the slots count here.
  o.memoriaMiembros = o.memoriaPorMiembro = std::uint64_t{1} << 40;
  ServidorFirmaXml servidor;
  std::string motivo;
  ASSERT_TRUE(servidor.Inicia(o, &motivo)) << motivo;
  const std::uint16_t puerto = servidor.Puerto();
  std::vector<int> retenidas;
  for (const CuentaTemporal* m : {&luis_, &marta_})
    for (int i = 0; i < 3; ++i) {
      retenidas.push_back(Pide(*m, puerto, Peticion("RETEN")));
      ASSERT_GT(trabajos_.Empezado(), 0) << m->Nombre() << " " << i;
    }
  EXPECT_NE(Respuesta(Pide(luis_, puerto, Peticion("otra"))).find("el servicio está ocupado, inténtelo más tarde"), std::string::npos)
      << "the members' slots are all held";

  const int raiz1 = Envia(Conecta(puerto), Peticion("RAIZ"));
  const int raiz2 = Envia(Conecta(puerto), Peticion("RAIZ"));
  ASSERT_GT(trabajos_.Empezado(), 0);
  ASSERT_GT(trabajos_.Empezado(), 0) << "both of root's requests are worked at once";
  EXPECT_NE(Respuesta(Envia(Conecta(puerto), Peticion("otra"))).find("el servicio está ocupado, inténtelo más tarde"), std::string::npos)
      << "root's third, while the two kept slots are in use";
  trabajos_.Suelta(2);
  EXPECT_EQ(Respuesta(raiz1), "hecho");
  EXPECT_EQ(Respuesta(raiz2), "hecho");
  servidor.Para();
  for (int fd : retenidas) ::close(fd);
}

}  // namespace
