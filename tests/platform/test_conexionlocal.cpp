// Who is at the other end of a loopback connection, and the services'
// account a root-started server becomes. The second-account cases need
// root (they make a temporary account) and are skipped otherwise.
#include "platform/conexionlocal.h"

#include <arpa/inet.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/ocupante_puerto.h"
#include "tests/support/red.h"

using qz::conexionlocal::Comprobacion;
using qz::prueba::CuentaTemporal;
using qz::prueba::InstalacionTemporal;

namespace {

int Conecta(std::uint16_t puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// The account reads the registry it is to serve by: the temporary
// installation's root, where it lies, lets everyone through.
void Registro(InstalacionTemporal& inst, const std::string& cuenta) {
  inst.Escribe(inst.Registro(), "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nCuentaServicio=" + cuenta + "\n");
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
}

TEST(ConexionLocal, BothEndsOfALiveConnectionAreTheirOwners) {
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  const int cliente = Conecta(puerto);
  ASSERT_GE(cliente, 0);
  // Not accepted yet: the server's end is the listener's owner's.
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(cliente), ::geteuid());
  const int servidor = ::accept(escucha, nullptr, nullptr);
  ASSERT_GE(servidor, 0);
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(cliente), ::geteuid());
  EXPECT_EQ(qz::conexionlocal::DuenoDelCliente(servidor), ::geteuid());

  // The client closes: its end is an orphan (or gone), nobody's to believe.
  ::close(cliente);
  EXPECT_EQ(qz::conexionlocal::DuenoDelCliente(servidor), std::nullopt);
  ::close(servidor);
  ::close(escucha);
}

// A server that answers at once and closes its side (a refusal) still holds
// its end: the client knows whose it is. Once no process holds it, nobody.
TEST(ConexionLocal, AServerEndThatHasClosedIsItsOwnersOnlyWhileHeld) {
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  const int cliente = Conecta(puerto);
  ASSERT_GE(cliente, 0);
  const int servidor = ::accept(escucha, nullptr, nullptr);
  ASSERT_GE(servidor, 0);
  ::shutdown(servidor, SHUT_WR);
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(cliente), ::geteuid());
  ::close(servidor);
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(cliente), std::nullopt);
  ::close(cliente);
  ::close(escucha);
}

// A client whose socket is IPv6 (dual stack) reaching the IPv4 listener
// through the mapped address is still found, and its owner known.
TEST(ConexionLocal, AnIpv6ClientOfAnIpv4ServerIsFound) {
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  const int cliente = ::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(cliente, 0);
  sockaddr_in6 d{};
  d.sin6_family = AF_INET6;
  d.sin6_port = htons(puerto);
  ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:127.0.0.1", &d.sin6_addr), 1);
  ASSERT_EQ(::connect(cliente, reinterpret_cast<sockaddr*>(&d), sizeof d), 0);
  const int servidor = ::accept(escucha, nullptr, nullptr);
  ASSERT_GE(servidor, 0);
  EXPECT_EQ(qz::conexionlocal::DuenoDelCliente(servidor), ::geteuid());
  ::close(cliente);
  ::close(servidor);
  ::close(escucha);
}

TEST(ConexionLocal, ALookupNeverAnswersWithAnotherSocket) {
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  // A remote end no connection has: the kernel would fall back to the
  // listener of the local port, which is not an answer.
  sockaddr_in local{}, remoto{};
  local.sin_family = remoto.sin_family = AF_INET;
  local.sin_addr.s_addr = remoto.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(puerto);
  remoto.sin_port = htons(qz::prueba::PuertoCerrado());
  EXPECT_EQ(qz::conexionlocal::BuscaSocket(local, remoto), std::nullopt);
  ::close(escucha);
  // A socket that is not connected has no other end.
  const int suelto = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(suelto), std::nullopt);
  EXPECT_EQ(qz::conexionlocal::DuenoDelCliente(suelto), std::nullopt);
  ::close(suelto);
}

TEST(ConexionLocal, TheServiceCheckTellsNobodyFromTheService) {
  InstalacionTemporal inst;
  const std::uint16_t cerrado = qz::prueba::PuertoCerrado();
  Comprobacion c = qz::conexionlocal::CompruebaServicio("127.0.0.1", cerrado, 2000);
  EXPECT_EQ(c.estado, Comprobacion::Estado::NoEscucha);
  EXPECT_NE(c.motivo.find("nadie atiende en 127.0.0.1:" + std::to_string(cerrado)), std::string::npos) << c.motivo;

  // Our own listener: a client believes itself.
  std::uint16_t puerto = 0;
  const int escucha = qz::prueba::EscuchaEnLoopback(puerto);
  ASSERT_GE(escucha, 0);
  c = qz::conexionlocal::CompruebaServicio("127.0.0.1", puerto, 2000);
  EXPECT_EQ(c.estado, Comprobacion::Estado::Responde) << c.motivo;
  ::close(escucha);
}

TEST(ConexionLocal, AnotherAccountsListenerIsNotTheService) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account to listen as";
  CuentaTemporal otra("qzajeno");
  ASSERT_TRUE(otra.Creada()) << "useradd";
  InstalacionTemporal inst;
  Registro(inst, "root");
  qz::prueba::OcupantePuerto escucha(otra, "");
  ASSERT_NE(escucha.Puerto(), 0);

  const int fd = Conecta(escucha.Puerto());
  ASSERT_GE(fd, 0);
  EXPECT_EQ(qz::conexionlocal::DuenoDelServidor(fd), otra.Uid());
  ::close(fd);
  Comprobacion c = qz::conexionlocal::CompruebaServicio("127.0.0.1", escucha.Puerto(), 2000);
  EXPECT_EQ(c.estado, Comprobacion::Estado::Ajeno);
  EXPECT_EQ(c.dueno, otra.Uid());
  EXPECT_EQ(c.motivo, qz::conexionlocal::TextoRechazo(otra.Uid(), escucha.Puerto()));
  EXPECT_NE(c.motivo.find("uid " + std::to_string(otra.Uid())), std::string::npos) << c.motivo;
  EXPECT_NE(c.motivo.find(std::to_string(escucha.Puerto())), std::string::npos) << c.motivo;

  // The same listener is the service once the installation names its account.
  Registro(inst, otra.Nombre());
  c = qz::conexionlocal::CompruebaServicio("127.0.0.1", escucha.Puerto(), 2000);
  EXPECT_EQ(c.estado, Comprobacion::Estado::Responde) << c.motivo;
}

// What a root process does with the installation's account, seen from a
// child that reports its ids.
struct Ids {
  int adopcion = -1;
  uid_t uid = 0, euid = 0;
  gid_t gid = 0;
  bool vuelveARoot = true;
  std::vector<gid_t> grupos;
};

Ids AdoptaEnHijo() {
  int canal[2];
  if (::pipe(canal) != 0) return {};
  const pid_t hijo = qz::prueba::ForkSinHilos();
  if (hijo == 0) {
    ::close(canal[0]);
    std::string texto;
    Ids r;
    r.adopcion = static_cast<int>(qz::cuentaservicio::AdoptaCuentaServicio(texto));
    r.uid = ::getuid();
    r.euid = ::geteuid();
    r.gid = ::getgid();
    r.vuelveARoot = ::setuid(0) == 0;
    gid_t grupos[64];
    const int n = ::getgroups(64, grupos);
    const int cuantos = n < 0 ? 0 : n;
    if (::write(canal[1], &r, offsetof(Ids, grupos)) < 0 || ::write(canal[1], &cuantos, sizeof cuantos) < 0 ||
        ::write(canal[1], grupos, sizeof(gid_t) * cuantos) < 0)
      ::_exit(1);
    ::_exit(0);
  }
  ::close(canal[1]);
  Ids r;
  int cuantos = 0;
  if (::read(canal[0], &r, offsetof(Ids, grupos)) > 0 && ::read(canal[0], &cuantos, sizeof cuantos) > 0) {
    r.grupos.resize(static_cast<std::size_t>(cuantos));
    if (cuantos > 0 && ::read(canal[0], r.grupos.data(), sizeof(gid_t) * cuantos) < 0) r.grupos.clear();
  }
  ::close(canal[0]);
  ::waitpid(hijo, nullptr, 0);
  return r;
}

TEST(CuentaServicio, RootBecomesTheInstallationsAccountForGood) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account";
  CuentaTemporal cuenta("qzservicio");
  ASSERT_TRUE(cuenta.Creada()) << "useradd";
  InstalacionTemporal inst;
  Registro(inst, cuenta.Nombre());
  EXPECT_EQ(qz::cuentaservicio::NombreCuenta(), cuenta.Nombre());

  const Ids r = AdoptaEnHijo();
  EXPECT_EQ(r.adopcion, static_cast<int>(qz::cuentaservicio::Adopcion::Cambiada));
  EXPECT_EQ(r.uid, cuenta.Uid());
  EXPECT_EQ(r.euid, cuenta.Uid());
  EXPECT_EQ(r.gid, cuenta.Gid());
  EXPECT_FALSE(r.vuelveARoot);
  // root's own groups are gone.
  for (gid_t g : r.grupos) EXPECT_NE(g, 0u);
}

// The capability lines of this process's status ("CapEff", "CapBnd" ...).
std::string Capacidades(const std::string& linea) {
  FILE* f = std::fopen("/proc/self/status", "r");
  char buf[512];
  std::string r;
  while (f && std::fgets(buf, sizeof buf, f))
    if (std::string(buf).rfind(linea + ":", 0) == 0) r = std::string(buf).substr(linea.size() + 1);
  if (f) std::fclose(f);
  while (!r.empty() && (r.front() == '\t' || r.front() == ' ')) r.erase(0, 1);
  while (!r.empty() && r.back() == '\n') r.pop_back();
  return r;
}

// What `cuerpo` returns, run in a child of its own (the identity changes it
// makes stay there).
std::string EnHijo(const std::function<std::string()>& cuerpo) {
  int canal[2];
  if (::pipe(canal) != 0) return "pipe";
  const pid_t hijo = qz::prueba::ForkSinHilos();
  if (hijo == 0) {
    ::close(canal[0]);
    const std::string r = cuerpo();
    (void)!::write(canal[1], r.data(), r.size());
    ::_exit(0);
  }
  ::close(canal[1]);
  std::string r;
  char buf[512];
  for (ssize_t n; (n = ::read(canal[0], buf, sizeof buf)) > 0;) r.append(buf, static_cast<std::size_t>(n));
  ::close(canal[0]);
  ::waitpid(hijo, nullptr, 0);
  return r;
}

// The XML-signature service's start: root becomes the account keeping only
// the rights to act as another account and to signal it (CAP_SETUID 7,
// CAP_SETGID 6, CAP_KILL 5: 0xe0), in every set that could bring more back;
// acting as another account then leaves it that account and nothing more.
TEST(CuentaServicio, RootKeepsOnlyTheRightToActAsItsCallers) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes temporary accounts";
  CuentaTemporal cuenta("qzservicio"), otra("qzotra");
  ASSERT_TRUE(cuenta.Creada() && otra.Creada()) << "useradd";
  InstalacionTemporal inst;
  Registro(inst, cuenta.Nombre());
  const std::string r = EnHijo([&] {
    std::string texto, r;
    const auto adopcion = qz::cuentaservicio::AdoptaCuentaServicio(texto, true);
    r += std::to_string(static_cast<int>(adopcion)) + " " + std::to_string(::getuid()) + " " +
         std::to_string(::geteuid()) + " " + std::to_string(qz::cuentaservicio::PuedeCambiarIdentidad()) + "\n";
    for (const char* c : {"CapEff", "CapPrm", "CapInh", "CapBnd", "CapAmb"}) r += Capacidades(c) + "\n";
    const auto identidad = qz::cuentaservicio::IdentidadDe(otra.Uid());
    const bool actua = identidad && qz::cuentaservicio::ActuaComo(*identidad);
    r += std::to_string(actua) + " " + std::to_string(::getuid()) + " " + std::to_string(::getgid()) + " " +
         std::to_string(qz::cuentaservicio::PuedeCambiarIdentidad()) + " " + std::to_string(::setuid(0) == 0) + "\n";
    r += Capacidades("CapEff") + " " + Capacidades("CapPrm") + "\n";
    return r;
  });
  const std::string u = std::to_string(cuenta.Uid()), o = std::to_string(otra.Uid());
  const std::string kConservadas = "00000000000000e0", kNinguna = "0000000000000000";
  EXPECT_EQ(r, std::to_string(static_cast<int>(qz::cuentaservicio::Adopcion::Cambiada)) + " " + u + " " + u + " 1\n" +
                   kConservadas + "\n" + kConservadas + "\n" + kNinguna + "\n" + kConservadas + "\n" + kNinguna +
                   "\n1 " + o + " " + std::to_string(otra.Gid()) + " 0 0\n" + kNinguna + " " + kNinguna + "\n");
}

// The effective ids and the groups of this process ("euid egid g1,g2...").
std::string IdsEfectivos() {
  std::vector<gid_t> grupos(static_cast<std::size_t>(std::max(::getgroups(0, nullptr), 0)));
  grupos.resize(static_cast<std::size_t>(std::max(::getgroups(static_cast<int>(grupos.size()), grupos.data()), 0)));
  std::sort(grupos.begin(), grupos.end());
  std::string r = std::to_string(::geteuid()) + " " + std::to_string(::getegid()) + " ";
  for (std::size_t i = 0; i < grupos.size(); ++i) r += (i == 0 ? "" : ",") + std::to_string(grupos[i]);
  return r;
}

// Acting as an identity for a while: inside, the identity's user, group and
// groups; afterwards exactly the process's own again, whether the work
// ended or threw (the exception reaching the caller). The process starts
// with a group and groups of its own that are neither its real group nor
// the identity's, so that only what it had is what it gets back. No
// account is needed: root takes any ids.
TEST(CuentaServicio, ActingAsAnIdentityLeavesTheProcessAsItWasHoweverTheWorkEnds) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: takes other ids";
  constexpr gid_t kGrupoPropio = 4000131;
  const std::vector<gid_t> gruposPropios = {0, 4000132, 4000133};
  qz::cuentaservicio::Identidad quien;
  quien.uid = 4000134;
  quien.gid = 4000135;
  quien.grupos = {4000135, 4000136};
  const std::string antes = "0 " + std::to_string(kGrupoPropio) + " 0,4000132,4000133";
  const std::string dentro = "4000134 4000135 4000135,4000136";
  for (const bool lanza : {false, true}) {
    SCOPED_TRACE(lanza ? "the work throws" : "the work ends");
    const std::string r = EnHijo([&] {
      if (::setgroups(gruposPropios.size(), gruposPropios.data()) != 0 ||
          ::setresgid(static_cast<gid_t>(-1), kGrupoPropio, static_cast<gid_t>(-1)) != 0)
        return std::string("setup");
      std::string r = IdsEfectivos() + "\n";
      try {
        const bool hecho = qz::cuentaservicio::ComoIdentidad(quien, [&] {
          r += IdsEfectivos() + "\n";
          if (lanza) throw std::runtime_error("la tarea falla");
        });
        r += std::string(hecho ? "ok" : "false") + "\n";
      } catch (const std::runtime_error& e) {
        r += std::string(e.what()) + "\n";
      }
      return r + IdsEfectivos() + "\n";
    });
    EXPECT_EQ(r, antes + "\n" + dentro + "\n" + (lanza ? "la tarea falla" : "ok") + "\n" + antes + "\n");
  }
}

// Root reads a registry the account it is to become could not: it stops
// as root, before it becomes anyone, with the account's own reason and
// root's line; once root has run that line, it becomes the account.
TEST(CuentaServicio, RootStopsBeforeBecomingAnAccountThatCannotReadTheRegistry) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account";
  CuentaTemporal cuenta("qzservicio");
  ASSERT_TRUE(cuenta.Creada()) << "useradd";
  InstalacionTemporal inst;
  const std::string raiz = inst.Raiz(), fichero = inst.Registro();
  struct Caso {
    const char* nombre;
    mode_t modoRaiz, modoFichero;
    std::string arreglo;  // root's line the refusal gives
  };
  const Caso casos[] = {
      {"only root reads the file", 0755, 0600, "chmod a+r " + fichero},
      {"only root searches the directory above", 0700, 0644, "chmod a+x " + raiz},
  };
  // What the adoption says and what the process is afterwards.
  const auto adopta = [] {
    return EnHijo([] {
      std::string texto;
      const auto a = qz::cuentaservicio::AdoptaCuentaServicio(texto);
      return std::to_string(static_cast<int>(a)) + " " + std::to_string(::geteuid()) + "\n" + texto;
    });
  };
  const std::string fallida = std::to_string(static_cast<int>(qz::cuentaservicio::Adopcion::Fallida)) + " 0\n";
  const std::string cambiada = std::to_string(static_cast<int>(qz::cuentaservicio::Adopcion::Cambiada)) + " " +
                               std::to_string(cuenta.Uid()) + "\n";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    Registro(inst, cuenta.Nombre());
    ASSERT_EQ(::chmod(raiz.c_str(), c.modoRaiz), 0);
    ASSERT_EQ(::chmod(fichero.c_str(), c.modoFichero), 0);
    const std::string dicho = adopta();
    ASSERT_EQ(dicho.substr(0, fallida.size()), fallida) << dicho;
    EXPECT_NE(dicho.find("\"" + cuenta.Nombre() + "\""), std::string::npos) << dicho;
    EXPECT_NE(dicho.find("No se ha podido leer el fichero de registro \"" + fichero + "\""), std::string::npos)
        << dicho;
    EXPECT_NE(dicho.find("(root lo corrige con: " + c.arreglo + ")"), std::string::npos) << dicho;
    ASSERT_EQ(qz::proceso::EjecutaArgv({"/bin/sh", "-c", c.arreglo}).codigo, 0);
    const std::string despues = adopta();
    EXPECT_EQ(despues.substr(0, cambiada.size()), cambiada) << despues;
  }
}

// The account database knows the account by its name, but gives no
// identity for its uid (a source that answers one question and not the
// other): without the account's groups nothing can tell whether it reads
// the registry, so root stops, as root, saying which account and why;
// given its identity, the same start becomes it.
TEST(CuentaServicio, RootStopsWhenTheAccountsIdentityCannotBeRead) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account";
  CuentaTemporal cuenta("qzservicio");
  ASSERT_TRUE(cuenta.Creada()) << "useradd";
  InstalacionTemporal inst;
  Registro(inst, cuenta.Nombre());
  using Busca = std::function<std::optional<qz::cuentaservicio::Identidad>(uid_t)>;
  struct Caso {
    const char* nombre;
    Busca identidadDe;
    qz::cuentaservicio::Adopcion adopcion;
    uid_t euid;
  };
  const Caso casos[] = {
      {"no identity", [](uid_t) { return std::nullopt; }, qz::cuentaservicio::Adopcion::Fallida, 0},
      {"the account database's", qz::cuentaservicio::IdentidadDe, qz::cuentaservicio::Adopcion::Cambiada,
       cuenta.Uid()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string dicho = EnHijo([&] {
      std::string texto;
      const auto a = qz::cuentaservicio::AdoptaCuentaServicio(texto, false, c.identidadDe);
      return std::to_string(static_cast<int>(a)) + " " + std::to_string(::geteuid()) + "\n" + texto;
    });
    const std::string uid = std::to_string(cuenta.Uid());
    const std::string cabeza = std::to_string(static_cast<int>(c.adopcion)) + " " + std::to_string(c.euid) + "\n";
    ASSERT_EQ(dicho.substr(0, cabeza.size()), cabeza) << dicho;
    if (c.adopcion == qz::cuentaservicio::Adopcion::Fallida) {
      EXPECT_EQ(dicho.substr(cabeza.size()),
                "Arrancado por root, pero no se han podido leer la identidad y los grupos de la cuenta de servicio \"" +
                    cuenta.Nombre() + "\" (uid " + uid +
                    ") en la base de cuentas de esta maquina, y sin ellos no se sabe si la cuenta lee el registro: no "
                    "se sirve como root. Compruebe la cuenta con \"getent passwd " + uid + "\".");
    }
  }
}

TEST(CuentaServicio, RootStaysOnlyWhereTheInstallationSaysSo) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root";
  InstalacionTemporal inst;
  struct Caso {
    const char* registro;
    qz::cuentaservicio::Adopcion esperado;
  };
  for (const Caso& c : {Caso{"root", qz::cuentaservicio::Adopcion::SinCambio},
                        Caso{"qznoexiste-cuenta", qz::cuentaservicio::Adopcion::Fallida}}) {
    Registro(inst, c.registro);
    const Ids r = AdoptaEnHijo();
    EXPECT_EQ(r.adopcion, static_cast<int>(c.esperado)) << c.registro;
    EXPECT_EQ(r.uid, 0u) << c.registro;
  }
  std::string texto;
  Registro(inst, "qznoexiste-cuenta");
  // Read in this process: the refusal names the account and the registry.
  const pid_t hijo = qz::prueba::ForkSinHilos();
  if (hijo == 0) {
    qz::cuentaservicio::AdoptaCuentaServicio(texto);
    ::_exit(texto.find("\"qznoexiste-cuenta\"") != std::string::npos &&
                    texto.find(inst.Registro()) != std::string::npos
                ? 0
                : 1);
  }
  int estado = 0;
  ::waitpid(hijo, &estado, 0);
  EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
}

TEST(CuentaServicio, TheDefaultAccountIsTheOneThePackagingMakes) {
  InstalacionTemporal inst;
  inst.Escribe(inst.Registro(), "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=/opt/quillexqz\n");
  EXPECT_EQ(qz::cuentaservicio::NombreCuenta(), "quillexqz");
}

}  // namespace
