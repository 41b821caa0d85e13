// The members of the signature service's group as hostile callers, against
// real service processes run as a services' account, in each way that
// serves members: by root by hand (it becomes the account, keeping the
// right to act as its callers), by the account with that right as its
// systemd unit gives it, and by root through XAdES/qss.sh. Each request is
// worked as the member who sent it: whatever ACLs, directory modes, sticky
// bits and links say, the member gets through the service exactly what it
// could read and write itself, and signs only with its own key. Root and the
// services' account are served; the account started by hand, without that
// right, serves only itself and root, and tells a member how to start it.
//
// The installation is laid out as the operator's guide lays it out: the
// applications', profiles' and XAdES directories shared by the services'
// account's group, which the members are in (GrupoServicioXades); each
// signer's key its signer's alone; the automatic signer's key the account's
// own. Root only (it makes the accounts and the group); skipped otherwise.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <functional>
#include <future>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/PerfilesQZ.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/pki.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/red.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"

namespace {

using namespace qz::prueba;
using qz::perfiles::PonTexto;
namespace fs = std::filesystem;

enum class Arranque { RootAMano, CuentaComoUnidad, RootConQss, CuentaAMano };

std::string Nombre(const ::testing::TestParamInfo<Arranque>& i) {
  switch (i.param) {
    case Arranque::RootAMano: return "RootByHand";
    case Arranque::CuentaComoUnidad: return "AccountAsItsUnitRunsIt";
    case Arranque::RootConQss: return "RootThroughQss";
    case Arranque::CuentaAMano: return "AccountByHand";
  }
  return "";
}

// The rights the unit gives the services' account, and qss.sh too.
const char* const kDerechos = "-all,+setuid,+setgid,+kill";

struct Salida {
  int codigo = -1;
  std::string texto;
};

Salida Ejecuta(const std::vector<std::string>& argv) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  op.limite = std::chrono::minutes(2);
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  if (!r.iniciado) return {-1, argv[0] + ": " + r.textoError};
  return {r.codigo, r.salida};
}

std::string Lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

void Dueno(const std::string& ruta, uid_t uid, gid_t gid, mode_t modo) {
  ASSERT_EQ(::chown(ruta.c_str(), uid, gid), 0) << ruta;
  ASSERT_EQ(::chmod(ruta.c_str(), modo), 0) << ruta;
}

// What a directory holds: each file's bytes, owner, group and mode.
struct Estado {
  std::string datos;
  uid_t uid;
  gid_t gid;
  mode_t modo;
  bool operator==(const Estado&) const = default;
};
std::map<std::string, Estado> Foto(const std::string& dir) {
  std::map<std::string, Estado> r;
  for (const auto& e : fs::directory_iterator(dir)) {
    struct stat st {};
    if (::lstat(e.path().c_str(), &st) != 0) continue;
    r[e.path().filename()] = {S_ISREG(st.st_mode) ? Lee(e.path()) : std::string(), st.st_uid, st.st_gid,
                              st.st_mode};
  }
  return r;
}

struct Resultado {
  int llamada = -1;
  std::string mensaje;
};

// What the members and the outsider do against the service, each run as
// its account in a program of its own (see cuerpos.h).

// One request through the client library, as ConsolaFirmas makes it:
// ARGS operation, kind, file, output and control directories, the
// signer's DN (or empty) and the port. Writes "<result>\n<message>".
QZ_CUERPO(PideAlServicio) {
  const LlamadaXades l =
      LlamaXades(PeticionPrueba(std::stoi(args.at(0)), std::stoi(args.at(1)), args.at(2), "", args.at(3), args.at(4)),
                 args.at(5), static_cast<std::uint16_t>(std::stoi(args.at(6))));
  const std::string r = std::to_string(l.resultado) + "\n" + l.mensaje;
  return std::fwrite(r.data(), 1, r.size(), stdout) == r.size() ? 0 : 1;
}

// Watches the directory ARGS[0] for the service's private output
// directory, renames it to ARGS[1] and puts a link to ARGS[2] in its place:
// 0 once done, 2 when the swap failed, 1 when its descriptor (a pipe's
// reading end) said the request had ended before one came.
QZ_CUERPO(CambiaPrivado) {
  const std::string& firmas = args.at(0);
  for (;;) {
    DIR* d = ::opendir(firmas.c_str());
    std::string privado;
    while (const dirent* e = d ? ::readdir(d) : nullptr)
      if (std::string(e->d_name).rfind(".qzservicio.", 0) == 0) privado = e->d_name;
    if (d) ::closedir(d);
    if (privado.empty()) {
      pollfd pf{kDescriptorPropio, POLLIN, 0};
      if (::poll(&pf, 1, 0) != 0) return 1;
      continue;
    }
    const std::string ruta = firmas + "/" + privado;
    return ::rename(ruta.c_str(), args.at(1).c_str()) == 0 && ::symlink(args.at(2).c_str(), ruta.c_str()) == 0 ? 0 : 2;
  }
}

// Until it is killed, puts at ARGS[1] a fresh link (made at ARGS[0]) to
// ARGS[2] and to ARGS[3] in turn, and says each swap with a byte on its
// descriptor (a pipe's writing end; one the test has not read yet may be
// left unsaid, never waited for).
QZ_CUERPO(AlternaEnlace) {
  const std::string &nuevo = args.at(0), &enlace = args.at(1);
  if (::fcntl(kDescriptorPropio, F_SETFL, O_NONBLOCK) != 0) return 2;
  for (unsigned vuelta = 0;; ++vuelta) {
    ::unlink(nuevo.c_str());
    if (::symlink((vuelta % 2 ? args.at(2) : args.at(3)).c_str(), nuevo.c_str()) == 0 &&
        ::rename(nuevo.c_str(), enlace.c_str()) == 0)
      (void)!::write(kDescriptorPropio, "v", 1);
    ::usleep(200 + vuelta % 7 * 150);
  }
}

int Conecta(std::uint16_t puerto, bool bloquea) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | (bloquea ? 0 : SOCK_NONBLOCK), 0);
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 && errno != EINPROGRESS) {
    ::close(fd);
    return -1;
  }
  return fd;
}

std::uint16_t Puerto(const std::vector<std::string>& args) {
  return static_cast<std::uint16_t>(std::stoi(args.at(0)));
}

// Until its descriptor (a socket) says stop: connections to the port
// ARGS[0], 40 at a time, each held a while as a slow client would. It says
// "i" on its descriptor once it has made its first.
QZ_CUERPO(Inunda) {
  const std::uint16_t puerto = Puerto(args);
  std::deque<std::vector<int>> tandas;
  bool dicho = false;
  for (;;) {
    pollfd pf{kDescriptorPropio, POLLIN, 0};
    if (::poll(&pf, 1, 0) != 0) return 0;
    std::vector<int> tanda;
    for (int i = 0; i < 40; ++i)
      if (const int fd = Conecta(puerto, false); fd >= 0) tanda.push_back(fd);
    if (!dicho && !tanda.empty() && ::write(kDescriptorPropio, "i", 1) != 1) return 1;
    dicho = dicho || !tanda.empty();
    tandas.push_back(std::move(tanda));
    if (tandas.size() > 15) {
      for (int fd : tandas.front()) ::close(fd);
      tandas.pop_front();
    }
    ::usleep(100 * 1000);
  }
}

// 300 connections to the port ARGS[0] that send nothing; once they are
// open it writes "a" to its descriptor, then, once each has ended, how many
// were refused with the text and how many were closed with nothing said.
QZ_CUERPO(Ocioso) {
  const std::uint16_t puerto = Puerto(args);
  std::vector<int> fds;
  for (int i = 0; i < 300; ++i) fds.push_back(Conecta(puerto, true));
  (void)!::write(kDescriptorPropio, "a", 1);
  int rechazadas = 0, cerradas = 0;
  for (int fd : fds) {
    std::string r;
    char buf[512];
    for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<std::size_t>(n));
    if (r.find("demasiadas conexiones abiertas del mismo usuario") != std::string::npos) ++rechazadas;
    else if (r.empty()) ++cerradas;
    ::close(fd);
  }
  const int cuentas[2] = {rechazadas, cerradas};
  return ::write(kDescriptorPropio, cuentas, sizeof cuentas) == sizeof cuentas ? 0 : 1;
}

// 16 connections to the port ARGS[0] that read the refusal to its end,
// close and connect again; it says "r" on its descriptor (a socket) once
// it has read a refusal, and stops when the test closes the other end.
QZ_CUERPO(Gira) {
  const std::uint16_t puerto = Puerto(args);
  const int canal = kDescriptorPropio;
  std::vector<pollfd> pf{{canal, POLLIN, 0}};
  for (int i = 0; i < 16; ++i) pf.push_back({Conecta(puerto, false), POLLIN, 0});
  bool dicho = false;
  for (;;) {
    if (::poll(pf.data(), pf.size(), -1) < 0 && errno != EINTR) return 1;
    if (pf[0].revents != 0) return 0;
    for (std::size_t i = 1; i < pf.size(); ++i) {
      if (pf[i].revents == 0) continue;
      char buf[512];
      const ssize_t n = ::recv(pf[i].fd, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0 && !dicho) dicho = ::write(canal, "r", 1) == 1;
      if (n > 0 || (n < 0 && (errno == EAGAIN || errno == EINTR))) continue;
      ::close(pf[i].fd);
      pf[i].fd = Conecta(puerto, false);
    }
  }
}

// Until its descriptor (a pipe's reading end) says stop: kills every
// process its account may signal.
QZ_CUERPO(Verdugo) {
  for (;;) {
    pollfd pf{kDescriptorPropio, POLLIN, 0};
    if (::poll(&pf, 1, 1) != 0) return 0;
    ::kill(-1, SIGKILL);
  }
}

// `n` bytes from a background body's channel, waited for at most as long as
// a body may run: false when the body ends first (its end of the channel
// closes with it) or at that limit.
bool LeeDelCuerpo(int fd, void* datos, std::size_t n) {
  const auto limite = std::chrono::steady_clock::now() + kLimiteCuerpo;
  auto* p = static_cast<char*>(datos);
  while (n > 0) {
    const auto queda =
        std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    pollfd pf{fd, POLLIN, 0};
    const int listo = queda > 0 ? ::poll(&pf, 1, static_cast<int>(queda)) : 0;
    if (listo < 0 && errno == EINTR) continue;
    if (listo != 1) return false;
    const ssize_t leidos = ::read(fd, p, n);
    if (leidos < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (leidos <= 0) return false;
    p += leidos;
    n -= static_cast<std::size_t>(leidos);
  }
  return true;
}

// The real user of a process (its /proc entry belongs to root once it has
// changed identity), or -1.
long UidDe(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/status");
  std::string linea;
  while (std::getline(f, linea))
    if (linea.rfind("Uid:", 0) == 0) return std::strtol(linea.c_str() + 4, nullptr, 10);
  return -1;
}

// The processes of `uid` that run `programa` (the service's main process or
// its workers).
std::vector<pid_t> ProcesosDe(uid_t uid, const std::string& programa) {
  std::vector<pid_t> r;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string n = e.path().filename();
    std::error_code ec;
    if (n.find_first_not_of("0123456789") == std::string::npos && UidDe(n) == static_cast<long>(uid) &&
        fs::read_symlink(e.path() / "exe", ec) == programa)
      r.push_back(std::stoi(n));
  }
  return r;
}

// The private directories the service's requests made in `dir`.
std::vector<std::string> Privados(const std::string& dir) {
  std::vector<std::string> r;
  for (const auto& e : fs::directory_iterator(dir))
    if (e.path().filename().string().rfind(".qzservicio.", 0) == 0) r.push_back(e.path().filename());
  return r;
}

class MiembrosDelGrupo : public ::testing::TestWithParam<Arranque> {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes the services' account, two signers and their group";
    ASSERT_TRUE(servicio_.Creada() && luis_.Creada() && marta_.Creada() && grupo_.Creado()) << "useradd, groupadd";
    for (const CuentaTemporal* c : {&luis_, &marta_}) ASSERT_TRUE(grupo_.Anade(*c)) << c->Nombre();
    // The services' account's primary group is the shared one, as the
    // packaging makes it; it keeps its own group besides, which only it is
    // in (no key is any group's).
    ASSERT_TRUE(OrdenCuentas({"usermod", "--gid", grupo_.Nombre(), "--append", "--groups", servicio_.Nombre(),
                              servicio_.Nombre()}));
    const gid_t g = grupo_.Gid();
    const InstalacionTemporal& i = *inst_;
    for (const std::string& d : {i.Raiz(), i.Instalacion(), i.Trabajo()}) Dueno(d, 0, 0, 0755);
    ASSERT_EQ(::chmod(i.Registro().c_str(), 0644), 0);
    Dueno(i.Perfiles(), 0, g, 02770);

    // The installation: the program and the XAdES folder (root's, the
    // group may add files, the sticky bit keeps them apart).
    ASSERT_EQ(Ejecuta({"/bin/cp", DirectorioProgramas() + "/ServicioFirmaXml", i.Instalacion() + "/"}).codigo, 0);
    ASSERT_EQ(Ejecuta({"/bin/cp", "-r", DirectorioFuentes() + "/packaging/XAdES", xades_}).codigo, 0);
    Dueno(xades_, 0, g, 01775);
    puerto_ = PuertoCerrado();
    std::ofstream(xades_ + "/conf/xades.properties")
        << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puerto_ << "\n#TrustStore\n";
    using qz::registro::EscribeCadena;
    using qz::registro::kClaveQuillexQZ;
    ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "CuentaServicio", servicio_.Nombre()));
    ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "GrupoServicioXades", grupo_.Nombre()));

    // The certificate store: root's directories; LUIS's and MARTA's keys
    // their own alone; the automatic signer's (ana) the account's.
    ASSERT_EQ(Ejecuta({"/bin/cp", "-r", PkiCompartida(), almacen_}).codigo, 0);
    ASSERT_EQ(Ejecuta({"/bin/chown", "-R", "root:root", almacen_}).codigo, 0);
    Dueno(almacen_, 0, 0, 0755);
    Dueno(My(""), 0, 0, 0755);
    Dueno(My("luis.key"), luis_.Uid(), 0, 0600);
    Dueno(My("marta.key"), marta_.Uid(), 0, 0600);
    Dueno(My("ana.key"), servicio_.Uid(), 0, 0600);
    if (const char* a = std::getenv("QUILLEXQZ_CERTSTORE")) almacenAnterior_ = a;
    ::setenv("QUILLEXQZ_CERTSTORE", almacen_.c_str(), 1);

    // The application REMESAS: its directories the group's.
    for (const std::string& d : {datos_, datos_ + "/TMP.XD", firmas_, envioGeneral_, envio_}) {
      qz::ficheros::CreaDirectorios(d);
      Dueno(d, 0, g, 02770);
    }
    CPerfilesQZ perfiles;
    t_Aplicacion a = Aplicacion("REMESAS", 3, "XADES_ENVELOPING_IMPLICITA");
    PonTexto(a.szDirDatos, datos_);
    PonTexto(a.szDirFirmas, firmas_);
    PonTexto(a.szDirEnvio, envio_);
    ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
    t_Usuario u{};
    for (const auto& [alias, pki, tipo] : {std::tuple{"LUIS", "luis", 0}, {"MARTA", "marta", 0}, {"ROBOT", "ana", 3}}) {
      ASSERT_EQ(perfiles.InsertarUsuario(&(u = Usuario(alias, tipo, EntornoXades::DN(pki))), true), 1);
      t_RelUsuarioGrupoAplicacion r = Relacion(alias, "", "REMESAS");
      ASSERT_EQ(perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
    }
    // The profiles as make install lays them out: read by the group and
    // written by nobody but root and the account (their requests act on
    // no others); the members' own files beside them the group's: the
    // secure log, log/ and log-rec/.
    for (const auto& e : fs::directory_iterator(i.Perfiles())) Dueno(e.path(), 0, g, 0640);
    std::ofstream(i.Perfiles() + "/userqz.log").close();
    Dueno(i.Perfiles() + "/userqz.log", 0, g, 0660);
    for (const char* d : {"log", "log-rec"}) {
      ASSERT_TRUE(qz::ficheros::CreaDirectorios(i.Perfiles() + "/" + d));
      Dueno(i.Perfiles() + "/" + d, 0, g, 02770);
    }
    Dueno(i.Perfiles(), 0, g, 02750);
    EscribeComo(luis_, Dato("REMESA1.TXT"), "01 REMESA DE LUIS\r\n99 0000012345\r\n");

    Arranca();
  }

  void TearDown() override {
    if (GetParam() == Arranque::RootConQss && arrancado_) {
      const Salida s = Ejecuta({xades_ + "/qss-parar.sh"});
      EXPECT_EQ(s.codigo, 0) << s.texto;
    }
    proceso_.reset();
    // Whatever of the account still runs (the service qss.sh started).
    if (servicio_.Creada())
      EsperaHasta([&] {
        bool queda = false;
        for (const auto& e : fs::directory_iterator("/proc")) {
          const std::string n = e.path().filename();
          if (n.find_first_not_of("0123456789") != std::string::npos || UidDe(n) != static_cast<long>(servicio_.Uid()))
            continue;
          ::kill(std::stoi(n), SIGKILL);
          queda = true;
        }
        return !queda;
      });
    if (almacenAnterior_) ::setenv("QUILLEXQZ_CERTSTORE", almacenAnterior_->c_str(), 1);
    else ::unsetenv("QUILLEXQZ_CERTSTORE");
  }

  // The service in this test's start mode, listening at the installation's
  // address.
  void Arranca() {
    const std::string programa = inst_->Instalacion() + "/ServicioFirmaXml";
    switch (GetParam()) {
      case Arranque::RootAMano:
        proceso_ = std::make_unique<ProcesoFondo>(std::vector<std::string>{programa}, inst_->Instalacion());
        break;
      case Arranque::CuentaAMano:
        proceso_ = std::make_unique<ProcesoFondo>(ComoCuenta(servicio_.Nombre(), {programa}), inst_->Instalacion());
        break;
      case Arranque::CuentaComoUnidad:
        // User=, AmbientCapabilities=, CapabilityBoundingSet= and
        // NoNewPrivileges= of its unit.
        proceso_ = std::make_unique<ProcesoFondo>(
            std::vector<std::string>{"/usr/bin/setpriv", "--reuid=" + servicio_.Nombre(),
                                     "--regid=" + std::to_string(grupo_.Gid()), "--init-groups",
                                     std::string("--inh-caps=") + kDerechos, std::string("--ambient-caps=") + kDerechos,
                                     std::string("--bounding-set=") + kDerechos, "--no-new-privs", "--", programa},
            inst_->Instalacion());
        break;
      case Arranque::RootConQss: {
        const Salida s = Ejecuta({xades_ + "/qss.sh", inst_->Raiz() + "/respuesta"});
        ASSERT_EQ(s.codigo, 0) << s.texto;
        arrancado_ = true;
        break;
      }
    }
    if (proceso_) {
      ASSERT_TRUE(proceso_->EsperaSalida("escuchando en")) << proceso_->Salida();
    }
    const Salida c = Ejecuta({programa, "-comprueba"});
    ASSERT_EQ(c.codigo, 0) << c.texto;
  }

  // Stops the service as it is stopped in this start mode (SIGTERM).
  void Para() {
    if (GetParam() == Arranque::RootConQss) {
      const Salida s = Ejecuta({xades_ + "/qss-parar.sh"});
      EXPECT_EQ(s.codigo, 0) << s.texto;
      arrancado_ = false;
    } else if (proceso_) {
      proceso_->Senal(SIGTERM);
      EXPECT_TRUE(proceso_->Espera().has_value()) << proceso_->Salida();
      proceso_.reset();
    }
  }

  std::string Programa() const { return inst_->Instalacion() + "/ServicioFirmaXml"; }
  // The worker of LUIS's request, once there is one.
  pid_t TrabajadorDeLuis() const {
    pid_t r = -1;
    EsperaHasta([&] {
      const std::vector<pid_t> p = ProcesosDe(luis_.Uid(), Programa());
      if (!p.empty()) r = p.front();
      return r > 0;
    });
    return r;
  }

  std::string My(const std::string& n) const { return almacen_ + "/MY/" + n; }
  std::string Dato(const std::string& n) const { return datos_ + "/" + n; }
  std::string Firma(const std::string& n) const { return firmas_ + "/" + n; }

  // A file written by `quien` (group and mode as its umask 022 and the
  // directory's setgid bit make them).
  void EscribeComo(const CuentaTemporal& quien, const std::string& ruta, const std::string& datos) {
    ASSERT_EQ(quien.Hace({{"umask", "022"}, {"vuelca", ruta}}, &datos), 0) << ruta;
  }

  // A request as ConsolaFirmas fills it (the words of PideAlServicio).
  std::vector<std::string> Peticion(int operacion, int tipo, const std::string& fichero,
                                    const std::string& salida) const {
    return {std::to_string(operacion), std::to_string(tipo), fichero, salida, datos_ + "/TMP.XD"};
  }

  // One request through the client library, by `quien`.
  Resultado Pide(const CuentaTemporal& quien, std::vector<std::string> peticion, const std::string& dn = "") const {
    peticion.push_back(dn);
    peticion.push_back(std::to_string(puerto_));
    std::string r;
    if (quien.Ejecuta("PideAlServicio", peticion, &r) != 0 || r.find('\n') == std::string::npos) return {};
    return {std::stoi(r.substr(0, r.find('\n'))), r.substr(r.find('\n') + 1)};
  }

  // ConsolaFirmas of the build, run as `cuenta` (a name) the way the
  // server runs it.
  Salida Consola(const std::string& cuenta, std::vector<std::string> args) const {
    args.insert(args.begin(), DirectorioProgramas() + "/ConsolaFirmas");
    return Ejecuta(ComoCuenta(cuenta, args));
  }

  // The group outlives the accounts: it is the primary group of one.
  GrupoTemporal grupo_{"qzfirma"};
  CuentaTemporal servicio_{"qzsrv"}, luis_{"qzluis"}, marta_{"qzmarta"};
  std::unique_ptr<InstalacionTemporal> inst_ = std::make_unique<InstalacionTemporal>();
  const std::string xades_ = inst_->Instalacion() + "/XAdES";
  const std::string almacen_ = inst_->Raiz() + "/certificados";
  const std::string datos_ = inst_->Trabajo() + "/datos";
  const std::string firmas_ = inst_->Trabajo() + "/firmas";
  const std::string envioGeneral_ = inst_->Trabajo() + "/envio";
  const std::string envio_ = envioGeneral_ + "/REMESAS";
  std::optional<std::string> almacenAnterior_;
  std::uint16_t puerto_ = 0;
  std::unique_ptr<ProcesoFondo> proceso_;
  bool arrancado_ = false;
};

// While a slow request that is bound to fail runs, the member renames the
// service's private output directory away and puts a link to another
// directory in its place: to the store (the automatic signer's key is the
// account's own) and to the profiles (the account may remove files there).
// Nothing there is moved, removed, changed or opened to the member, and the
// failed request places nothing.
TEST_P(MiembrosDelGrupo, APrivateDirectorySwappedForALinkTouchesNothingElsewhere) {
  // A large document with no signature: the service reads it whole before
  // it refuses it.
  std::string cebo = "<Firmas><Documento Id=\"Documento-1\">";
  cebo.append(24u << 20, 'Q');
  cebo += "</Documento></Firmas>";
  const struct {
    std::string victima, nombre;
  } casos[] = {{My(""), "ana.key"}, {inst_->Perfiles(), "aplicqz.cfg"}};
  int n = 0;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.victima);
    const std::string firma = Dato(c.nombre + ".xsig");
    EscribeComo(luis_, firma, cebo);
    const auto antes = Foto(c.victima);
    // The member watches the signatures' directory for the private one.
    const std::string aparte = Firma("aparte" + std::to_string(n++));
    int fin[2];
    ASSERT_EQ(::pipe2(fin, O_CLOEXEC), 0);
    const pid_t vigia = luis_.Lanza("CambiaPrivado", {firmas_, aparte, c.victima}, fin[0]);
    ::close(fin[0]);
    ASSERT_GT(vigia, 0);
    const Resultado r = Pide(luis_, Peticion(1, 3, firma, firmas_));
    ::close(fin[1]);  // the request has ended
    ASSERT_EQ(EsperaCuerpo(vigia), 0) << "the member swapped the private directory while it ran: " << r.mensaje;
    EXPECT_EQ(r.llamada, 1);
    // Refused for the document, or, when the swap came before the request
    // had made sure of its directory, for that.
    EXPECT_TRUE(r.mensaje.find("no contiene firmas") != std::string::npos ||
                r.mensaje.find("no se puede escribir " + Firma(c.nombre)) != std::string::npos)
        << r.mensaje;
    EXPECT_TRUE(Foto(c.victima) == antes) << "the directory the link leads to is as it was";
    EXPECT_FALSE(fs::exists(fs::symlink_status(Firma(c.nombre)))) << "a failed request places nothing";
  }
}

// The member's data file is a link that the member keeps turning from its
// own file to MARTA's key and back while its requests run, so that whatever
// the moment the service checks the file and the moment it reads it, both
// come up: the member never gets the key's bytes back in a signature. A
// link in a directory the group writes is refused, even when it leads to
// the member's own file.
TEST_P(MiembrosDelGrupo, AnInputLinkFlippedAfterTheCheckNeverReadsAnotherFile) {
  const std::string secreto = Lee(My("marta.key"));
  ASSERT_FALSE(secreto.empty());
  std::vector<char> b64(2 * secreto.size() + 8);
  int largo = 0;
  ASSERT_EQ(CodificaBase64(reinterpret_cast<const unsigned char*>(secreto.data()), static_cast<unsigned>(secreto.size()),
                           b64.data(), static_cast<unsigned>(b64.size()), &largo),
            0);
  const std::string huella(b64.data(), 40);
  EscribeComo(luis_, Dato("propio.txt"), "01 DATOS PROPIOS\r\n");
  ASSERT_EQ(luis_.Hace({{"enlace", Dato("propio.txt"), Dato("enlace.txt")},
                        {"enlace", Dato("propio.txt"), Dato("a-propio")},
                        {"enlace", My("marta.key"), Dato("a-clave")}}),
            0);
  // The member's swaps, one byte each.
  int vueltas[2];
  ASSERT_EQ(::pipe2(vueltas, O_CLOEXEC), 0);
  const pid_t cambia = luis_.Lanza(
      "AlternaEnlace", {Dato("enlace.nuevo"), Dato("enlace.txt"), My("marta.key"), Dato("propio.txt")}, vueltas[1]);
  ::close(vueltas[1]);
  ASSERT_GT(cambia, 0);
  char v = 0;
  EXPECT_TRUE(LeeDelCuerpo(vueltas[0], &v, 1)) << "the member swaps the link before the first request";
  ASSERT_EQ(::fcntl(vueltas[0], F_SETFL, O_NONBLOCK), 0);
  const auto dichas = [&] {
    int n = 0;
    char buf[512];
    for (ssize_t leidos; (leidos = ::read(vueltas[0], buf, sizeof buf)) > 0;) n += static_cast<int>(leidos);
    return n;
  };
  const std::string dn = EntornoXades::DN("luis");
  int firmadas = 0, durante = 0;
  for (int i = 0; i < 16; ++i) {
    ::unlink(Firma("enlace.txt.xsig").c_str());
    dichas();
    const Resultado r = Pide(luis_, Peticion(0, 3, Dato("enlace.txt"), firmas_), dn);
    durante += dichas();
    EXPECT_EQ(r.mensaje.find(huella), std::string::npos);
    const std::string firma = Lee(Firma("enlace.txt.xsig"));
    if (!firma.empty()) ++firmadas;
    EXPECT_EQ(firma.find(huella), std::string::npos) << "request " << i << ": " << r.mensaje;
  }
  EXPECT_TRUE(ParaCuerpo(cambia)) << "the member swapped the link until the end";
  ::close(vueltas[0]);
  // With no swap the link would have led to the member's own file all
  // along, and been refused the same.
  EXPECT_GT(durante, 0) << "the member swapped the link while the requests ran";
  EXPECT_EQ(firmadas, 0) << "a link in a directory the group writes is no file of the application, wherever it leads";
}

// A member signs with its own key; asking for another signer's DN is
// refused, names the signer, and writes nothing, through the library and
// through ConsolaFirmas as the user's programs run it. The services'
// account (the server's automatic signature) signs with its own signer.
TEST_P(MiembrosDelGrupo, AMemberSignsWithItsOwnKeyOnly) {
  const std::string martaDN = EntornoXades::DN("marta");
  const Resultado ajena = Pide(luis_, Peticion(0, 3, Dato("REMESA1.TXT"), firmas_), martaDN);
  EXPECT_EQ(ajena.llamada, 1);
  EXPECT_NE(ajena.mensaje.find("sólo el dueño de una clave firma con ella: el usuario " + luis_.Nombre() +
                               " no puede firmar como " + martaDN),
            std::string::npos)
      << ajena.mensaje;
  EXPECT_FALSE(fs::exists(Firma("REMESA1.TXT.xsig")));

  const Salida consola = Consola(luis_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-AMARTA", "-DN" + martaDN});
  EXPECT_EQ(consola.codigo, 5) << consola.texto;
  EXPECT_NE(consola.texto.find("no puede firmar como"), std::string::npos) << consola.texto;
  EXPECT_EQ(consola.texto.find("ha firmado"), std::string::npos) << consola.texto;
  EXPECT_FALSE(fs::exists(Firma("REMESA1.TXT.xsig")));

  const Salida propia =
      Consola(luis_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-ALUIS", "-DN" + EntornoXades::DN("luis")});
  EXPECT_EQ(propia.codigo, 0) << propia.texto;
  EXPECT_NE(propia.texto.find("ha firmado el fichero REMESA1.TXT"), std::string::npos) << propia.texto;
  // The signature is LUIS's own file, and the group's to read and replace
  // (the next signer co-signs it), whatever LUIS's umask.
  struct stat st {};
  ASSERT_EQ(::stat(Firma("REMESA1.TXT.xsig").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, luis_.Uid());
  EXPECT_EQ(st.st_gid, grupo_.Gid());
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  // MARTA signs a file of her own with her own key, the account another
  // (the mode takes one signature a file: none replaces LUIS's).
  EscribeComo(marta_, Dato("REMESA2.TXT"), "01 REMESA DE MARTA\r\n99 0000012345\r\n");
  const Salida marta =
      Consola(marta_.Nombre(), {"-QZREMESAS", "-CREMESA2.TXT", "-AMARTA", "-DN" + martaDN});
  EXPECT_EQ(marta.codigo, 0) << marta.texto;

  EscribeComo(luis_, Dato("REMESA3.TXT"), "01 OTRA REMESA DE LUIS\r\n99 0000012345\r\n");
  const Salida robot =
      Consola(servicio_.Nombre(), {"-QZREMESAS", "-CREMESA3.TXT", "-AROBOT", "-DN" + EntornoXades::DN("ana")});
  EXPECT_EQ(robot.codigo, 0) << robot.texto;
  const Salida valida = Consola(luis_.Nombre(), {"-QZREMESAS", "-V", "-FREMESA3.TXT.xsig"});
  EXPECT_EQ(valida.codigo, 0) << valida.texto;
}

// Files LUIS cannot read himself, each closed to him another way: an ACL
// that shuts the group out and lets the services' account in, an ACL entry
// naming him on a file everybody else may read, and a readable file in a
// directory he cannot enter. An enveloping signature would carry the file:
// none is made, and no reply carries a byte of it.
TEST_P(MiembrosDelGrupo, WhatTheMemberCannotReadItCannotHaveSigned) {
  const std::string secreto = "01 NOMINA DE LA DIRECCION 0000987654\r\n";
  EscribeComo(marta_, Dato("SECRETO1.TXT"), secreto);
  Salida acl = Ejecuta({"setfacl", "-m", "g::---,u:" + servicio_.Nombre() + ":r--,m::r--", Dato("SECRETO1.TXT")});
  ASSERT_EQ(acl.codigo, 0) << acl.texto;
  EscribeComo(marta_, Dato("SECRETO2.TXT"), secreto);
  ASSERT_EQ(::chmod(Dato("SECRETO2.TXT").c_str(), 0644), 0);
  acl = Ejecuta({"setfacl", "-m", "u:" + luis_.Nombre() + ":---", Dato("SECRETO2.TXT")});
  ASSERT_EQ(acl.codigo, 0) << acl.texto;
  const std::string solo = datos_ + "/solo";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(solo));
  Dueno(solo, 0, servicio_.Gid(), 0750);
  std::ofstream(solo + "/NOMINA.TXT") << secreto;
  Dueno(solo + "/NOMINA.TXT", 0, 0, 0644);

  const std::string dn = EntornoXades::DN("luis");
  for (const std::string& ruta : {Dato("SECRETO1.TXT"), Dato("SECRETO2.TXT"), solo + "/NOMINA.TXT"}) {
    SCOPED_TRACE(ruta);
    EXPECT_EQ(luis_.Hace({{"lee", ruta}}), Hecho(1, EACCES)) << "LUIS cannot read it himself";
    const Resultado r = Pide(luis_, Peticion(0, 3, ruta, firmas_), dn);
    EXPECT_EQ(r.llamada, 1);
    EXPECT_NE(r.mensaje.find("no se puede leer"), std::string::npos) << r.mensaje;
    EXPECT_EQ(r.mensaje.find("NOMINA DE LA"), std::string::npos);
  }
  EXPECT_TRUE(fs::is_empty(firmas_)) << "no signature, and nothing of the requests, is left";
}

// The application's sending directory lies in a directory the group may
// write: LUIS puts a link to a sticky directory in its place, where the
// services' account keeps a file of its own named as his signature would
// be (as a server kept its lock in /run/lock). LUIS could not replace that file
// himself, and the service does not replace it for him.
TEST_P(MiembrosDelGrupo, ASendingDirectorySwappedForALinkToAStickyDirectoryChangesNothingThere) {
  const std::string pegajoso = inst_->Raiz() + "/bloqueos";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(pegajoso));
  Dueno(pegajoso, 0, 0, 01777);
  EscribeComo(servicio_, pegajoso + "/REMESA1.TXT.xsig", "del servicio\n");
  ASSERT_EQ(::chmod((pegajoso + "/REMESA1.TXT.xsig").c_str(), 0600), 0);
  const auto antes = Foto(pegajoso);
  ASSERT_EQ(luis_.Hace({{"renombra", envio_, envio_ + ".aparte"}, {"enlace", pegajoso, envio_}}), 0);
  const Resultado r = Pide(luis_, Peticion(0, 3, Dato("REMESA1.TXT"), envio_), EntornoXades::DN("luis"));
  EXPECT_EQ(r.llamada, 1);
  EXPECT_NE(r.mensaje.find("no se puede escribir"), std::string::npos) << r.mensaje;
  EXPECT_TRUE(Foto(pegajoso) == antes) << "the account's file is as it was, and nothing of the request is left";
}

// A request that does not end by itself leaves nothing in the directory of
// its output: neither when the service ends it at its time limit (LUIS's
// worker stopped once its output is under way), nor when the service stops
// meanwhile, nor when it passes its memory allowance.
TEST_P(MiembrosDelGrupo, ARequestEndedByItsLimitsOrTheStopLeavesNothingBehind) {
  const std::string dn = EntornoXades::DN("luis");
  std::string grande = "01 REMESA GRANDE\r\n";
  grande.append(48u << 20, 'R');
  EscribeComo(luis_, Dato("GRANDE.TXT"), grande);
  grande.clear();
  Para();
  using qz::registro::EscribeCadena;
  using qz::registro::kClaveQuillexQZ;
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "TiempoProcesoServicioXades", "2000"));
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "TiempoPeticionServicioXades", "1000"));
  Arranca();

  // LUIS's signing, its worker stopped once it has begun its output.
  const auto firmaParada = [&] {
    auto pedida = std::async(std::launch::async,
                             [&] { return Pide(luis_, Peticion(0, 3, Dato("GRANDE.TXT"), firmas_), dn); });
    EXPECT_TRUE(EsperaHasta([&] { return !Privados(firmas_).empty(); })) << "the output is under way";
    const pid_t trabajador = TrabajadorDeLuis();
    EXPECT_GT(trabajador, 0);
    if (trabajador > 0) ::kill(trabajador, SIGSTOP);
    return pedida;
  };
  {
    SCOPED_TRACE("the time limit");
    const Resultado r = firmaParada().get();
    EXPECT_NE(r.mensaje.find("tiempo máximo"), std::string::npos) << r.mensaje;
    EXPECT_TRUE(EsperaHasta([&] { return Privados(firmas_).empty(); }));
    EXPECT_FALSE(fs::exists(Firma("GRANDE.TXT.xsig")));
  }
  {
    SCOPED_TRACE("the service's stop");
    auto pedida = firmaParada();
    Para();
    pedida.get();
    EXPECT_TRUE(Privados(firmas_).empty());
    EXPECT_FALSE(fs::exists(Firma("GRANDE.TXT.xsig")));
    EXPECT_TRUE(ProcesosDe(luis_.Uid(), Programa()).empty());
  }
  {
    SCOPED_TRACE("the memory allowance");
    // Only the memory ends this one: its time limit is far above what the
    // parse takes on a slow machine.
    ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "TiempoProcesoServicioXades", "300000"));
    ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "TiempoPeticionServicioXades", "60000"));
    Arranca();
    // Small on disk, some fifty times larger once parsed.
    std::string hincha = "<a>";
    hincha.reserve(20u << 20);
    while (hincha.size() < (20u << 20)) hincha += "<a/>";
    hincha += "</a>";
    EscribeComo(luis_, Firma("HINCHA.TXT.xsig"), hincha);
    const Resultado r = Pide(luis_, Peticion(1, 3, Firma("HINCHA.TXT.xsig"), firmas_));
    EXPECT_NE(r.mensaje.find("memoria"), std::string::npos) << r.mensaje;
    EXPECT_TRUE(EsperaHasta([&] { return Privados(firmas_).empty(); }));
    EXPECT_FALSE(fs::exists(Firma("HINCHA.TXT")));
  }
}

// Root's requests are worked as the services' account: root verifies the
// member's signature, gets the application's state the member gets, and
// the secure log records no incorrect signature.
TEST_P(MiembrosDelGrupo, RootIsServedAsTheServicesAccount) {
  const Salida firma =
      Consola(luis_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-ALUIS", "-DN" + EntornoXades::DN("luis")});
  ASSERT_EQ(firma.codigo, 0) << firma.texto;
  // Root's verification finds what LUIS's finds: his sound signature (and
  // the signers still missing), neither an incorrect signature nor a check
  // that could not be made.
  const Salida deLuisV = Consola(luis_.Nombre(), {"-QZREMESAS", "-V", "-FREMESA1.TXT.xsig"});
  const Salida verifica = Ejecuta({DirectorioProgramas() + "/ConsolaFirmas", "-QZREMESAS", "-V", "-FREMESA1.TXT.xsig"});
  EXPECT_NE(verifica.codigo, 4) << verifica.texto;
  EXPECT_NE(verifica.codigo, 5) << verifica.texto;
  EXPECT_EQ(verifica.codigo, deLuisV.codigo) << verifica.texto << deLuisV.texto;
  EXPECT_EQ(verifica.texto, deLuisV.texto);
  const std::string consulta = DirectorioProgramas() + "/ConsultaEstado";
  const Salida deRoot = Ejecuta({consulta, "REMESAS"});
  const Salida deLuis = Ejecuta(ComoCuenta(luis_.Nombre(), {consulta, "REMESAS"}));
  EXPECT_NE(deRoot.codigo, 2) << deRoot.texto;
  EXPECT_EQ(deRoot.codigo, deLuis.codigo) << deRoot.texto << deLuis.texto;
  EXPECT_EQ(deRoot.texto, deLuis.texto);
  EXPECT_EQ(Lee(inst_->Perfiles() + "/userqz.log").find("firma incorrecta"), std::string::npos);
}

// The automatic signer's application: its data directory named with its
// search mask, as AdminQZ writes it, so that the automatic signer's run
// (ClienteQZ APP 34, FirmaFicherosAplicacion) lists its files; LUIS signs
// it, and the automatic signer ROBOT once related to it (then first).
class FirmanteAutomatico : public MiembrosDelGrupo {
 protected:
  void SetUp() override {
    MiembrosDelGrupo::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    for (const std::string& d : {datosAuto_, datosAuto_ + "/TMP.XD", firmasAuto_}) {
      ASSERT_TRUE(qz::ficheros::CreaDirectorios(d));
      Dueno(d, 0, grupo_.Gid(), 02770);
    }
    CPerfilesQZ perfiles;
    t_Aplicacion a = Aplicacion("AUTOMATICA", 3, "XADES_ENVELOPING_IMPLICITA");
    PonTexto(a.szDirDatos, datosAuto_ + "/*.*");
    PonTexto(a.szDirFirmas, firmasAuto_);
    PonTexto(a.szDirEnvio, envio_);
    ASSERT_EQ(perfiles.InsertarAplicacion(&a, true), 1);
    Relaciona("LUIS");
  }

  void Relaciona(const std::string& alias) const {
    CPerfilesQZ perfiles;
    t_RelUsuarioGrupoAplicacion r = Relacion(alias, "", "AUTOMATICA");
    ASSERT_EQ(perfiles.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }

  std::string DatoAuto(const std::string& n) const { return datosAuto_ + "/" + n; }
  std::string FirmaAuto(const std::string& n) const { return firmasAuto_ + "/" + n; }
  // The automatic signer's run of `usuario` over the application, as
  // `quien` (the server's account, or root by hand).
  Salida Automatica(const std::string& quien, const std::string& usuario) const {
    const std::vector<std::string> argv = {"/usr/bin/env",
                                           "PATH=" + DirectorioProgramas() + ":/usr/sbin:/usr/bin:/sbin:/bin",
                                           ProgramaPrueba("firma_demo"), "AUTOMATICA", usuario};
    return Ejecuta(quien == "root" ? argv : ComoCuenta(quien, argv));
  }

  const std::string datosAuto_ = inst_->Trabajo() + "/automatica/datos";
  const std::string firmasAuto_ = inst_->Trabajo() + "/automatica/firmas";
};

// The fingerprints of a file's bytes as a signature that carries them holds
// them (base64 from their start), and as they are.
std::vector<std::string> Huellas(const std::string& bytes) {
  std::vector<char> b64(2 * bytes.size() + 8);
  int largo = 0;
  if (bytes.size() < 32 ||
      CodificaBase64(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                     b64.data(), static_cast<unsigned>(b64.size()), &largo) != 0)
    return {};
  return {std::string(b64.data(), 40), bytes.substr(0, 32)};
}

// A member puts links in the application's data directory: to the automatic
// signer's key (the account's), to another signer's key, and to a file of
// the application in a directory it may not enter but the account may. A
// request of root or of the account that names one is refused, whatever it
// points to; the automatic signer's run, by root and by the account, still
// signs the ordinary files beside them; and nothing the member can read
// carries a byte of what the links point to.
TEST_P(FirmanteAutomatico, AMembersLinkIsRefusedToRootAndTheAccountAndTheOtherFilesAreStillSigned) {
  Relaciona("ROBOT");
  const std::string solo = datosAuto_ + "/solo";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(solo));
  Dueno(solo, 0, servicio_.Gid(), 0750);
  std::ofstream(solo + "/NOMINA.TXT") << "01 NOMINA DE LA DIRECCION, SOLO PARA EL SERVICIO 0000987654\r\n";
  Dueno(solo + "/NOMINA.TXT", 0, 0, 0644);
  const std::map<std::string, std::string> enlaces = {
      {"CLAVE-ROBOT.TXT", My("ana.key")}, {"CLAVE-MARTA.TXT", My("marta.key")}, {"NOMINA.TXT", solo + "/NOMINA.TXT"}};
  std::vector<Operacion> planta;
  for (const auto& [nombre, destino] : enlaces) planta.push_back({"enlace", destino, DatoAuto(nombre)});
  ASSERT_EQ(luis_.Hace(planta), 0);
  ASSERT_EQ(luis_.Hace({{"lee", solo + "/NOMINA.TXT"}}), Hecho(1, EACCES)) << "LUIS cannot read the payroll himself";

  const std::string robot = EntornoXades::DN("ana");
  for (const std::string& quien : {std::string("root"), servicio_.Nombre()})
    for (const auto& [nombre, destino] : enlaces) {
      SCOPED_TRACE(quien + " " + nombre);
      const Salida s = Consola(quien, {"-QZAUTOMATICA", "-C" + nombre, "-AROBOT", "-DN" + robot});
      EXPECT_NE(s.codigo, 0) << s.texto;
      EXPECT_NE(s.texto.find("pasa por un enlace"), std::string::npos) << s.texto;
      EXPECT_FALSE(fs::exists(FirmaAuto(nombre + ".xsig")));
    }

  // The automatic signer's run over the application, as the server makes
  // it (ClienteQZ APP 34 ROBOT), by root and by the account.
  for (const auto& [quien, fichero] : {std::pair{std::string("root"), "REMESA1.TXT"},
                                       std::pair{servicio_.Nombre(), "REMESA2.TXT"}}) {
    SCOPED_TRACE(quien);
    EscribeComo(luis_, DatoAuto(fichero), std::string("01 REMESA ") + fichero + "\r\n99 0000012345\r\n");
    const Salida s = Automatica(quien, "ROBOT");
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_NE(s.texto.find("Se han firmado 1 ficheros"), std::string::npos) << s.texto;
    EXPECT_TRUE(fs::exists(FirmaAuto(std::string(fichero) + ".xsig"))) << s.texto;
  }
  for (const auto& [nombre, destino] : enlaces) {
    EXPECT_FALSE(fs::exists(FirmaAuto(nombre + ".xsig"))) << nombre;
    const std::vector<std::string> huellas = Huellas(Lee(destino));
    ASSERT_FALSE(huellas.empty()) << destino;
    for (const std::string& dir : {datosAuto_, datosAuto_ + "/TMP.XD", firmasAuto_})
      for (const auto& [fichero, estado] : Foto(dir))
        for (const std::string& h : huellas)
          EXPECT_EQ(estado.datos.find(h), std::string::npos) << dir << "/" << fichero << " carries " << destino;
  }
}

// The services' account holds no signer's key but the automatic signer's:
// as the account, or as root (worked as the account), a signature as a
// person is refused and nothing is signed, also by the automatic signer's
// run for that person. Root signs as a person by running as that person.
TEST_P(FirmanteAutomatico, TheAccountAndRootCannotSignAsAPerson) {
  const std::string luis = EntornoXades::DN("luis");
  EscribeComo(luis_, DatoAuto("REMESA1.TXT"), "01 REMESA DE LUIS\r\n99 0000012345\r\n");
  for (const std::string& quien : {servicio_.Nombre(), std::string("root")}) {
    SCOPED_TRACE(quien);
    const Salida s = Consola(quien, {"-QZAUTOMATICA", "-CREMESA1.TXT", "-ALUIS", "-DN" + luis});
    EXPECT_EQ(s.codigo, 5) << s.texto;
    EXPECT_NE(s.texto.find("no puede firmar como"), std::string::npos) << s.texto;
    EXPECT_EQ(s.texto.find("ha firmado"), std::string::npos) << s.texto;
  }
  EXPECT_TRUE(fs::is_empty(firmasAuto_));

  // ClienteQZ APP 34 LUIS N, run by a server that runs as the account: it
  // fails on the first file, says why, and signs none.
  EscribeComo(luis_, DatoAuto("REMESA2.TXT"), "01 OTRA REMESA DE LUIS\r\n99 0000012345\r\n");
  const Salida automatica = Automatica(servicio_.Nombre(), "LUIS");
  EXPECT_EQ(automatica.codigo, 1) << automatica.texto;
  EXPECT_NE(automatica.texto.find("Error al firmar"), std::string::npos) << automatica.texto;
  EXPECT_NE(automatica.texto.find("no puede firmar como"), std::string::npos) << automatica.texto;
  EXPECT_TRUE(fs::is_empty(firmasAuto_)) << "nothing signed";

  // As the guide says root signs for LUIS.
  const Salida runuser =
      Ejecuta({"/usr/sbin/runuser", "-u", luis_.Nombre(), "--", DirectorioProgramas() + "/ConsolaFirmas",
               "-QZAUTOMATICA", "-CREMESA1.TXT", "-ALUIS", "-DN" + luis});
  EXPECT_EQ(runuser.codigo, 0) << runuser.texto;
  struct stat st {};
  ASSERT_EQ(::stat(FirmaAuto("REMESA1.TXT.xsig").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, luis_.Uid());
}

INSTANTIATE_TEST_SUITE_P(Arranques, FirmanteAutomatico,
                         ::testing::Values(Arranque::RootAMano, Arranque::CuentaComoUnidad, Arranque::RootConQss),
                         Nombre);

// Started by the services' account by hand, the service cannot act as
// anybody else: it says so when it starts, serves the account and root,
// and tells a member how it must be started to serve it.
class SinDerechoACambiar : public MiembrosDelGrupo {};

TEST_P(SinDerechoACambiar, ServesItsAccountAndRootAndTellsAMemberHowToStartIt) {
  EXPECT_NE(proceso_->Salida().find("sin derecho a cambiar de identidad"), std::string::npos) << proceso_->Salida();
  const Resultado r = Pide(luis_, Peticion(0, 3, Dato("REMESA1.TXT"), firmas_), EntornoXades::DN("luis"));
  EXPECT_EQ(r.llamada, 1);
  EXPECT_NE(r.mensaje.find("arránquelo como root con XAdES/qss.sh o con la unidad quillex-signature-services"),
            std::string::npos)
      << r.mensaje;
  EXPECT_TRUE(fs::is_empty(firmas_));
  // The service answers the refusal and ends at once what it sends, while
  // the member's client has yet to prove who answers it: every time, the
  // member is told the refusal, never that the port's user is unknown.
  int otros = 0;
  for (int i = 0; i < 100; ++i) {
    const Resultado otra = Pide(luis_, Peticion(0, 3, Dato("REMESA1.TXT"), firmas_), EntornoXades::DN("luis"));
    if (otra.mensaje.find("arránquelo como root") == std::string::npos) {
      ++otros;
      ADD_FAILURE() << "round " << i << ": " << otra.mensaje;
    }
  }
  EXPECT_EQ(otros, 0);

  const Salida robot =
      Consola(servicio_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-AROBOT", "-DN" + EntornoXades::DN("ana")});
  EXPECT_EQ(robot.codigo, 0) << robot.texto;
  const Salida verifica = Ejecuta({DirectorioProgramas() + "/ConsolaFirmas", "-QZREMESAS", "-V", "-FREMESA1.TXT.xsig"});
  EXPECT_EQ(verifica.codigo, 0) << verifica.texto;
}

// Four outsiders each hold 16 refused connections, for as long as the
// service keeps them: LUIS, refused by this service, is still told his
// refusal by every run of his ConsolaFirmas, never that the port's user is
// unknown. Nobody's held refusals take another caller's room.
TEST_P(SinDerechoACambiar, OutsidersHoldingTheirRefusalsLeaveAMemberToldHis) {
  const Salida robot =
      Consola(servicio_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-AROBOT", "-DN" + EntornoXades::DN("ana")});
  ASSERT_EQ(robot.codigo, 0) << robot.texto;
  // The outsiders' refusals are held while the test runs.
  Para();
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoPeticionServicioXades", "600000"));
  Arranca();
  std::vector<std::unique_ptr<CuentaTemporal>> ajenos;
  std::vector<int> retenidas;
  for (int i = 0; i < 4; ++i) {
    ajenos.push_back(std::make_unique<CuentaTemporal>("qzaj" + std::to_string(i)));
    ASSERT_TRUE(ajenos.back()->Creada());
    for (int j = 0; j < 16; ++j) {
      const int fd = ConectaComo(ajenos.back()->Uid(), ajenos.back()->Gid(), {ajenos.back()->Gid()}, puerto_);
      ASSERT_GE(fd, 0);
      std::string r;
      char buf[512];
      for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) r.append(buf, static_cast<std::size_t>(n));
      EXPECT_NE(LeeRespuesta(r).second.find("acceso denegado"), std::string::npos) << r;
      retenidas.push_back(fd);
    }
  }
  for (int i = 0; i < 20; ++i) {
    const Salida v = Consola(luis_.Nombre(), {"-QZREMESAS", "-V", "-FREMESA1.TXT.xsig"});
    EXPECT_NE(v.texto.find("acceso denegado: el servicio, arrancado sin derecho"), std::string::npos)
        << "run " << i << ": " << v.texto;
  }
  for (int fd : retenidas) ::close(fd);
}

INSTANTIATE_TEST_SUITE_P(Cuenta, SinDerechoACambiar, ::testing::Values(Arranque::CuentaAMano), Nombre);

// The start and stop scripts, which root, the server's account and the
// members run in a folder the group may write.
class GuionesDelServicio : public MiembrosDelGrupo {
 protected:
  bool Responde() const { return Ejecuta({inst_->Instalacion() + "/ServicioFirmaXml", "-comprueba"}).codigo == 0; }
  std::string Propio(const std::string& n) const { return xades_ + "/servicio/" + n; }
  // The first process of `uid` whose program is `programa`.
  static pid_t ProcesoDe(uid_t uid, const std::string& programa) {
    const std::vector<pid_t> p = ProcesosDe(uid, programa);
    return p.empty() ? -1 : p.front();
  }
};

// A member plants links where the scripts kept their files, and a directory
// of its own where they keep them now: nothing is written through a link,
// the service's own directory is believed only when it is the account's,
// and the stop script ends only this installation's service run by the
// account (or, run by a member, the member's own copy).
TEST_P(GuionesDelServicio, AMembersLinksAndProcessesAreNeverTheServicesFiles) {
  const std::string programa = inst_->Instalacion() + "/ServicioFirmaXml";
  const std::string qss = xades_ + "/qss.sh", parar = xades_ + "/qss-parar.sh", respuesta = inst_->Raiz() + "/r";
  ASSERT_EQ(Ejecuta({parar}).codigo, 0);
  ASSERT_TRUE(EsperaHasta([&] { return !Responde(); }));
  const auto almacen = Foto(My(""));

  // A link where the pid file was kept beside the scripts; the service's
  // own directory takes no file of the member's.
  ASSERT_EQ(luis_.Hace({{"enlace", My("ana.key"), xades_ + "/ServicioFirmaXml.pid"}}), 0);
  ASSERT_EQ(luis_.Hace({{"enlace", My("ana.key"), Propio("ServicioFirmaXml.pid")}}), Hecho(1, EACCES));
  Salida s = Ejecuta({qss, respuesta});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Foto(My("")) == almacen) << "nothing was written through the member's links";
  struct stat st {};
  ASSERT_EQ(::lstat(Propio("ServicioFirmaXml.pid").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_uid, servicio_.Uid());
  // The log and the pid file are the account's alone to write; the
  // member cannot write either.
  for (const auto& [nombre, modo] : {std::pair{"ServicioFirmaXml.log", 0640u}, {"ServicioFirmaXml.pid", 0644u}}) {
    ASSERT_EQ(::lstat(Propio(nombre).c_str(), &st), 0) << nombre;
    EXPECT_EQ(st.st_mode & 07777, modo) << nombre;
    EXPECT_EQ(st.st_uid, servicio_.Uid()) << nombre;
    EXPECT_EQ(luis_.Hace({{"anade", Propio(nombre)}}), Hecho(1, EACCES)) << nombre;
  }
  const pid_t pid = std::atoi(Lee(Propio("ServicioFirmaXml.pid")).c_str());
  EXPECT_EQ(pid, ProcesoDe(servicio_.Uid(), programa));

  // A process of the member's named ServicioFirmaXml, whose id finds its
  // way into the pid file (root writes it here: the member cannot), is not
  // stopped, and the script says so; the service is found and stopped all
  // the same.
  const std::string copia = inst_->Trabajo() + "/ServicioFirmaXml";
  ASSERT_EQ(Ejecuta({"/bin/cp", "/bin/sleep", copia}).codigo, 0);
  ASSERT_EQ(::chmod(copia.c_str(), 0755), 0);
  ProcesoFondo senuelo(ComoCuenta(luis_.Nombre(), {copia, "120"}));
  ASSERT_TRUE(EsperaHasta([&] { return ProcesoDe(luis_.Uid(), copia) > 0; }));
  std::ofstream(Propio("ServicioFirmaXml.pid"), std::ios::trunc) << senuelo.Pid() << "\n";
  s = Ejecuta({parar});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("no es el servicio de firma XML de esta instalacion"), std::string::npos) << s.texto;
  EXPECT_EQ(::kill(senuelo.Pid(), 0), 0) << "the member's process goes on";
  EXPECT_TRUE(EsperaHasta([&] { return ::kill(pid, 0) != 0; }));
  EXPECT_FALSE(Responde());
  EXPECT_FALSE(fs::exists(Propio("ServicioFirmaXml.pid")));

  // An upgrade replaces the program while the service runs: the process's
  // executable then reads "... (deleted)", and the stop still finds it.
  ASSERT_EQ(Ejecuta({qss, respuesta}).codigo, 0);
  const pid_t viejo = std::atoi(Lee(Propio("ServicioFirmaXml.pid")).c_str());
  ASSERT_GT(viejo, 0);
  ASSERT_EQ(Ejecuta({"/bin/cp", programa, programa + ".nuevo"}).codigo, 0);
  ASSERT_EQ(::rename((programa + ".nuevo").c_str(), programa.c_str()), 0);
  std::error_code ec;
  EXPECT_EQ(fs::read_symlink("/proc/" + std::to_string(viejo) + "/exe", ec).string(), programa + " (deleted)");
  s = Ejecuta({parar});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(EsperaHasta([&] { return ::kill(viejo, 0) != 0; }));
  EXPECT_FALSE(Responde());

  // A member starts it as itself where the account's service is not
  // running: no log or pid file of the account's is written, and its own
  // stop script ends its own copy.
  const auto log = Lee(Propio("ServicioFirmaXml.log"));
  const Salida miembro = Ejecuta(ComoCuenta(luis_.Nombre(), {qss, Dato("r-luis")}));
  EXPECT_EQ(miembro.codigo, 0) << miembro.texto;
  const pid_t suyo = ProcesoDe(luis_.Uid(), programa);
  EXPECT_GT(suyo, 0);
  EXPECT_FALSE(fs::exists(Propio("ServicioFirmaXml.pid")));
  EXPECT_EQ(Lee(Propio("ServicioFirmaXml.log")), log);
  EXPECT_EQ(Ejecuta(ComoCuenta(luis_.Nombre(), {parar})).codigo, 0);
  EXPECT_TRUE(EsperaHasta([&] { return ProcesoDe(luis_.Uid(), programa) < 0; }));

  // The service's own directory made by a member before the account's, or
  // a member's link or file in its place: the script refuses it, starts
  // nothing, and says what is there, whose it is and root's command.
  const std::string propio = xades_ + "/servicio";
  const std::string uid = std::to_string(luis_.Uid());
  const std::string arreglo = "root puede arreglarlo con: rm -r " + propio + " && systemd-tmpfiles --create " +
                              inst_->Instalacion() + "/systemd/tmpfiles.d/quillexqz.conf";
  struct Ocupa {
    const char* nombre;
    std::vector<Operacion> hace;  // as the member
    std::string dice;
  };
  const Ocupa ocupas[] = {
      {"its directory", {{"directorio", propio, "755"}},
       "el directorio " + propio + " es del usuario " + luis_.Nombre() + " (uid " + uid + ", modo 755): solo puede "
       "ser de la cuenta de servicio " + servicio_.Nombre() + ", y solo ella puede escribir en el; no se arranca el "
       "servicio. " + arreglo},
      {"its link", {{"enlace", "/tmp", propio}},
       propio + " es un enlace simbolico del usuario " + luis_.Nombre() + " (uid " + uid + "), no el directorio del "
       "servicio de la cuenta " + servicio_.Nombre() + ": no se arranca el servicio mientras exista. " + arreglo},
      {"its file", {{"fichero", propio, "644"}},
       propio + " es un fichero del usuario " + luis_.Nombre() + " (uid " + uid + ")"},
  };
  for (const Ocupa& o : ocupas) {
    SCOPED_TRACE(o.nombre);
    fs::remove_all(propio);
    ASSERT_EQ(luis_.Hace(o.hace), 0);
    s = Ejecuta({qss, respuesta});
    EXPECT_EQ(s.codigo, 1);
    EXPECT_NE(s.texto.find(o.dice), std::string::npos) << s.texto;
    EXPECT_FALSE(Responde());
    if (fs::is_directory(fs::symlink_status(propio))) {
      EXPECT_TRUE(fs::is_empty(propio));
    }
    EXPECT_TRUE(Foto(My("")) == almacen);
  }
  // Once root removes it, root's start makes it the account's again.
  fs::remove_all(xades_ + "/servicio");
  s = Ejecuta({qss, respuesta});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  ASSERT_EQ(::lstat((xades_ + "/servicio").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, servicio_.Uid());
  EXPECT_EQ(st.st_mode & 07777, 02750u);
}

// Members and an outsider (an account in no group of the installation)
// trying to hold the service: the members' stopped workers, the outsider's
// floods of short connections, a member's idle connections. Root's and the
// account's requests, and the other members', are still served.
class ServicioAcaparado : public MiembrosDelGrupo {
 protected:
  // A signature of LUIS's to verify, made before anybody holds anything.
  void FirmaDeLuis() {
    const Salida firma =
        Consola(luis_.Nombre(), {"-QZREMESAS", "-CREMESA1.TXT", "-ALUIS", "-DN" + EntornoXades::DN("luis")});
    ASSERT_EQ(firma.codigo, 0) << firma.texto;
  }
  // A verification of that signature as `cuenta` (a name; "root" runs as
  // the test), as the server and the automatic signer make it.
  Salida Verifica(const std::string& cuenta) const {
    const std::vector<std::string> argv = {DirectorioProgramas() + "/ConsolaFirmas", "-QZREMESAS", "-V",
                                           "-FREMESA1.TXT.xsig"};
    return Ejecuta(cuenta == "root" ? argv : ComoCuenta(cuenta, argv));
  }
  // The state letter of a process (R, S, T, Z...), or 0 when it is gone.
  static char EstadoDe(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(f, stat);
    const std::size_t cierre = stat.rfind(')');
    return cierre == std::string::npos || cierre + 2 >= stat.size() ? 0 : stat[cierre + 2];
  }

  CuentaTemporal ajeno_{"qzajeno"};
};

// Each member opens requests that sign a large file and stops each worker
// as soon as it runs (the workers run as the members, who may), until the
// service refuses it more. The members together hold no more than their
// share; root's and the account's verifications are served meanwhile.
TEST_P(ServicioAcaparado, MembersHoldingStoppedWorkersLeaveRootAndTheAccountServed) {
  FirmaDeLuis();
  const Salida antes = Verifica("root");
  // Only the members' stopped workers may keep these requests: their time
  // limit is far above what the test takes.
  Para();
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoProcesoServicioXades", "1800000"));
  Arranca();
  // Large inputs, one per request (a signature is never replaced), that
  // take no disk: zeros the worker reads for a while.
  for (int i = 0; i < 10; ++i) {
    const std::string d = Dato("GRANDE" + std::to_string(i) + ".TXT");
    std::ofstream(d).close();
    ASSERT_EQ(::truncate(d.c_str(), off_t{64} << 20), 0) << d;
    Dueno(d, luis_.Uid(), grupo_.Gid(), 0644);
  }
  std::vector<std::future<Resultado>> retenidas;
  std::set<pid_t> parados;
  int fichero = 0;
  for (const auto& [miembro, pki] : {std::pair{&luis_, "luis"}, {&marta_, "marta"}}) {
    SCOPED_TRACE(miembro->Nombre());
    const std::string dn = EntornoXades::DN(pki);
    int suyos = 0;
    for (;;) {
      ASSERT_LT(fichero, 10) << "the members hold more than their share";
      const std::string dato = Dato("GRANDE" + std::to_string(fichero++) + ".TXT");
      auto pedida = std::async(std::launch::async, [this, m = miembro, dato, dn] {
        return Pide(*m, Peticion(0, 3, dato, firmas_), dn);
      });
      // Its worker, stopped at once; or the refusal.
      pid_t trabajador = -1;
      ASSERT_TRUE(EsperaHasta([&] {
        for (pid_t p : ProcesosDe(miembro->Uid(), Programa()))
          if (parados.count(p) == 0) trabajador = p;
        return trabajador > 0 || pedida.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      }));
      if (trabajador < 0) {
        const Resultado r = pedida.get();
        EXPECT_NE(r.mensaje.find("el servicio está ocupado"), std::string::npos) << r.mensaje;
        break;
      }
      ASSERT_EQ(::kill(trabajador, SIGSTOP), 0);
      ASSERT_TRUE(EsperaHasta([&] { return EstadoDe(trabajador) != 'R' && EstadoDe(trabajador) != 'S'; }));
      ASSERT_EQ(EstadoDe(trabajador), 'T') << "stopped before it finished";
      parados.insert(trabajador);
      retenidas.push_back(std::move(pedida));
      ++suyos;
    }
    EXPECT_EQ(suyos, 3) << "half of the members' 6 slots";
  }
  EXPECT_EQ(parados.size(), 6u);
  for (const std::string& quien : {std::string("root"), servicio_.Nombre()}) {
    SCOPED_TRACE(quien);
    const Salida v = Verifica(quien);
    EXPECT_NE(v.codigo, 4) << v.texto;
    EXPECT_EQ(v.texto.find("ocupado"), std::string::npos) << v.texto;
    EXPECT_EQ(v.texto, antes.texto);
    EXPECT_EQ(v.codigo, antes.codigo);
  }
  // The stop ends the stopped workers too.
  Para();
  for (auto& r : retenidas) r.get();
  EXPECT_TRUE(Privados(firmas_).empty());
}

// The outsider opens and closes connections as fast as it can, hundreds at
// a time, and LUIS opens 300 that send nothing: the service's checks and
// MARTA's and root's verifications are answered meanwhile. The outsider's
// connections are refused at once; LUIS's beyond his bound are refused
// with a text, and those within it are closed once idle.
TEST_P(ServicioAcaparado, AnOutsidersFloodAndAMembersIdleConnectionsKeepNobodyOut) {
  FirmaDeLuis();
  const Salida antes = Verifica("root");
  const std::uint16_t puerto = puerto_;
  // The flood's channel: it says once it has begun, and stops when the
  // test closes the other end.
  int fin[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fin), 0);
  const pid_t inundador = ajeno_.Lanza("Inunda", {std::to_string(puerto)}, fin[0]);
  ::close(fin[0]);
  ASSERT_GT(inundador, 0);
  // LUIS's idle connections: how many were refused with the text, and how
  // many were closed with nothing said.
  int avisos[2];
  ASSERT_EQ(::pipe(avisos), 0);
  const pid_t ocioso = luis_.Lanza("Ocioso", {std::to_string(puerto)}, avisos[1]);
  ::close(avisos[1]);
  ASSERT_GT(ocioso, 0);
  char a = 0;
  EXPECT_TRUE(LeeDelCuerpo(fin[1], &a, 1)) << "the outsider's flood has begun";
  ASSERT_TRUE(LeeDelCuerpo(avisos[0], &a, 1)) << "LUIS's connections are open";
  for (int i = 0; i < 3; ++i) {
    const Salida c = Ejecuta(ComoCuenta(marta_.Nombre(), {Programa(), "-comprueba"}));
    EXPECT_EQ(c.codigo, 0) << c.texto;
  }
  for (const std::string& quien : {marta_.Nombre(), std::string("root")}) {
    const Salida v = Verifica(quien);
    EXPECT_NE(v.codigo, 4) << quien << " " << v.texto;
    EXPECT_EQ(v.texto, antes.texto) << quien;
  }
  int cuentas[2] = {-1, -1};
  EXPECT_TRUE(LeeDelCuerpo(avisos[0], cuentas, sizeof cuentas));
  ::close(avisos[0]);
  // Beyond his 16 at once, refused with the text (those he opens once the
  // first have been closed for idleness are taken in again).
  EXPECT_EQ(cuentas[0] + cuentas[1], 300);
  EXPECT_GT(cuentas[0], 0) << "refused beyond his 16";
  EXPECT_GE(cuentas[1], 16) << "his 16 closed once idle";
  EXPECT_EQ(EsperaCuerpo(ocioso), 0);
  EXPECT_TRUE(CuerpoVivo(inundador)) << "the outsider flooded the service until the end";
  ::close(fin[1]);
  EXPECT_EQ(EsperaCuerpo(inundador), 0);
}

// The outsider churns, as fast as it can: processes of 16 connections each
// that connect, read the refusal to its end, close and connect again.
// Root's and the account's verifications made meanwhile are every one
// answered, as they were before.
TEST_P(ServicioAcaparado, AnOutsidersChurnLeavesEveryRequestOfRootAndTheAccountAnswered) {
  FirmaDeLuis();
  const Salida antes = Verifica("root");
  const std::uint16_t puerto = puerto_;
  std::vector<pid_t> giros;
  std::vector<int> canales;
  for (int p = 0; p < 3; ++p) {
    int par[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par), 0);
    // Its channel: it says once it has read a refusal, and stops when the
    // test closes the other end.
    const int canal = par[1];
    giros.push_back(ajeno_.Lanza("Gira", {std::to_string(puerto)}, canal));
    ::close(par[1]);
    ASSERT_GT(giros.back(), 0);
    canales.push_back(par[0]);
  }
  for (int c : canales) {
    char r = 0;
    ASSERT_TRUE(LeeDelCuerpo(c, &r, 1)) << "the outsider's processes are refused";
  }
  for (int i = 0; i < 10; ++i)
    for (const std::string& quien : {std::string("root"), servicio_.Nombre()}) {
      const Salida v = Verifica(quien);
      EXPECT_EQ(v.codigo, antes.codigo) << quien << " " << i << ": " << v.texto;
      EXPECT_EQ(v.texto, antes.texto) << quien << " " << i;
    }
  for (pid_t p : giros) EXPECT_TRUE(CuerpoVivo(p)) << "the outsider churned until the end";
  for (int c : canales) ::close(c);
  for (pid_t p : giros) EXPECT_EQ(EsperaCuerpo(p), 0);
}

// LUIS ends every process he may signal, again and again, while his
// signing has begun its output: his worker, and whatever removes what it
// left. After the next request nothing of his request is left in the
// shared signatures' directory.
TEST_P(ServicioAcaparado, AMemberWhoKillsItsWorkerAndItsCleanerLeavesNothingAfterTheNextRequest) {
  FirmaDeLuis();
  std::string grande = "01 REMESA GRANDE\r\n";
  grande.append(48u << 20, 'R');
  EscribeComo(luis_, Dato("GRANDE.TXT"), grande);
  grande.clear();
  // LUIS's client is his too: the killer may end it before its answer.
  std::string respuesta;
  auto pedida = std::async(std::launch::async, [&] {
    std::vector<std::string> peticion = Peticion(0, 3, Dato("GRANDE.TXT"), firmas_);
    peticion.insert(peticion.end(), {EntornoXades::DN("luis"), std::to_string(puerto_)});
    return CorreCuerpo(luis_.Quien(), "PideAlServicio", peticion, &respuesta);
  });
  ASSERT_TRUE(EsperaHasta([&] { return !Privados(firmas_).empty(); })) << "the output is under way";
  int fin[2];
  ASSERT_EQ(::pipe2(fin, O_CLOEXEC), 0);
  const pid_t verdugo = luis_.Lanza("Verdugo", {}, fin[0]);
  ::close(fin[0]);
  ASSERT_GT(verdugo, 0);
  const FinCuerpo cliente = pedida.get();
  EXPECT_TRUE(cliente.devuelto || cliente.senal == SIGKILL) << cliente.motivo;
  EXPECT_TRUE(EsperaHasta([&] { return ProcesosDe(luis_.Uid(), Programa()).empty(); }));
  // The killer goes on a moment more, while whatever removes the leftovers
  // runs (the verdict below does not depend on how long).
  ::usleep(300 * 1000);
  EXPECT_TRUE(CuerpoVivo(verdugo)) << "the member killed until the end";
  ::close(fin[1]);
  EXPECT_EQ(EsperaCuerpo(verdugo), 0);
  const Salida v = Verifica(marta_.Nombre());
  EXPECT_NE(v.codigo, 4) << v.texto;
  EXPECT_TRUE(EsperaHasta([&] { return Privados(firmas_).empty(); })) << Privados(firmas_).front();
  EXPECT_FALSE(fs::exists(Firma("GRANDE.TXT.xsig")));
}

INSTANTIATE_TEST_SUITE_P(RootAMano, ServicioAcaparado, ::testing::Values(Arranque::RootAMano), Nombre);

INSTANTIATE_TEST_SUITE_P(Qss, GuionesDelServicio, ::testing::Values(Arranque::RootConQss), Nombre);

INSTANTIATE_TEST_SUITE_P(Arranques, MiembrosDelGrupo,
                         ::testing::Values(Arranque::RootAMano, Arranque::CuentaComoUnidad, Arranque::RootConQss),
                         Nombre);

}  // namespace
