#include "tools/ServicioFirmaXml/Servidor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <vector>

#include "platform/conexionlocal.h"
#include "platform/cuentaservicio.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Protocolo.h"
#include "tools/ServicioFirmaXml/Servicio.h"

namespace qz::servicioxml {

namespace {

using Reloj = std::chrono::steady_clock;

void Cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for `evento` on fd until the limit; false on the limit or an error.
bool Espera(int fd, short evento, Reloj::time_point limite) {
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
    if (resta <= 0) return false;
    pollfd pf{fd, evento, 0};
    const int r = ::poll(&pf, 1, resta > INT_MAX ? INT_MAX : static_cast<int>(resta));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

void EnviaTodo(int fd, std::string_view datos, Reloj::time_point limite) {
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    const ssize_t n = ::send(fd, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) hecho += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Espera(fd, POLLOUT, limite)) return;
    } else {
      return;
    }
  }
}

std::string ErrorPeticion(const char* texto) { return CodificaRespuesta(RespuestaError(kEstadoPeticion, texto)); }

// A short error reply (it always fits in the socket's buffer) and the end
// of the connection.
void Despide(int& fd, const char* texto) {
  EnviaTodo(fd, ErrorPeticion(texto), Reloj::now() + std::chrono::milliseconds(200));
  Cierra(fd);
}

// Reads and throws away what the caller has sent, without waiting, up to
// `cuanto` bytes: what was read, and whether the caller has closed its end
// (or the connection failed).
std::pair<std::size_t, bool> TiraRecibido(int fd, std::size_t cuanto) {
  char tira[4096];
  std::size_t tirados = 0;
  while (tirados < cuanto) {
    const ssize_t n = ::recv(fd, tira, std::min(sizeof tira, cuanto - tirados), MSG_DONTWAIT);
    if (n > 0) tirados += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else return {tirados, !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))};
  }
  return {tirados, false};
}

// Refuses a connection at once: the reply (it always fits in the socket's
// buffer) and the end of what the service sends. What the caller has sent
// is thrown away, so that the close does not reset the connection under a
// reply not yet read.
void Rechaza(int fd, const std::string& texto) {
  const std::string r = ErrorPeticion(texto.c_str());
  (void)!::send(fd, r.data(), r.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
  ::shutdown(fd, SHUT_WR);
  TiraRecibido(fd, std::size_t{64} * 4096);
}

// A refused connection the service keeps open until its caller has closed
// it, or for a short while. A client proves who answers it by the kernel's
// record of the server's end of that very connection, which names its
// owner only while a process holds it: closed at once, the refusal would
// often reach a client that can no longer tell the service from any other
// account's listener, and the refused caller would be told the wrong thing.
// (The listening socket, which stays while the service runs, proves
// nothing of a connection whose server end is gone: a socket another
// account bound to the port before the service started can take a
// connection without any listener, answer it and close, and the kernel
// then keeps no owner of that end.)
struct Despedida {
  int fd = -1;
  uid_t uid = 0;             // the caller, or (uid_t)-1 when unknown
  Reloj::time_point limite;  // when it is closed whatever the caller does
  std::size_t tirados = 0;   // what the caller sent since, thrown away
};

// One connection being received.
struct Recepcion {
  int fd = -1;
  std::string datos;
  std::size_t esperado = 0;  // the whole frame, once its length is known
  Reloj::time_point limite;  // for the whole request
  Reloj::time_point lectura;  // for the next bytes
  Llamante quien;
  bool miembro = false;  // neither root nor the service's own user
};

// One request being worked by its process, or the removal of what an ended
// one left (then with no connection, request or caller of its own).
struct Trabajo {
  pid_t pid = -1;
  int fd = -1;
  Reloj::time_point limite;
  std::string cuerpo;   // the request, for the removal
  Llamante quien;
  bool miembro = false;
  std::string privado;  // the name of its private output directory
  // A member's worker: the main process's end of the channel on which it
  // asks for its memory allowance (until it is answered), and what it was
  // granted.
  int permiso = -1;
  std::uint64_t reserva = 0;
};

// The refusal of a caller the service does not serve at all.
constexpr const char* kAjeno = "acceso denegado: el servicio sólo atiende a su propio usuario en esta máquina";

// The refusal of a caller that already has its share of connections open.
constexpr const char* kDemasiadasConexiones =
    "el servicio tiene demasiadas conexiones abiertas del mismo usuario, inténtelo más tarde";

// The refusal of a caller that already holds its share of the slots.
constexpr const char* kOcupadoPorElLlamante =
    "el servicio está ocupado con otras peticiones del mismo usuario, inténtelo más tarde";

// How a worker ends when its memory watch has answered for it: what it made
// must then be removed by others.
constexpr int kFinCortado = 3;

// The main process's answers to a member's worker that asks for its memory
// allowance.
constexpr char kMemoriaConcedida = 'S';
constexpr char kMemoriaOcupada = 'T';               // the members' bound is taken
constexpr char kMemoriaOcupadaPorElLlamante = 'U';  // that member's is
constexpr char kMemoriaExcesiva = 'G';              // more than a member may ever have

// A member's worker asks the main process for its allowance before it
// begins; the answer, or 0 when none came in time.
char PideMemoria(int canal, std::uint64_t permitida, Reloj::time_point limite) {
  char veredicto = 0;
  if (::send(canal, &permitida, sizeof permitida, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof permitida) &&
      Espera(canal, POLLIN, limite) && ::recv(canal, &veredicto, 1, 0) != 1)
    veredicto = 0;
  ::close(canal);
  return veredicto;
}

// What a member's worker that was not granted its allowance answers.
std::string TextoMemoria(char veredicto, std::uint64_t permitida, const ServidorFirmaXml::Opciones& op) {
  switch (veredicto) {
    case kMemoriaOcupada: return "el servicio está ocupado, inténtelo más tarde";
    case kMemoriaOcupadaPorElLlamante: return kOcupadoPorElLlamante;
    case kMemoriaExcesiva:
      return qz::texto::FormatoC(
          "la petición puede necesitar hasta %llu MB de memoria, más de los %llu MB que el servicio da a las "
          "peticiones de un usuario de su grupo",
          static_cast<unsigned long long>(permitida >> 20),
          static_cast<unsigned long long>(std::min(MemoriaPorMiembro(op), MemoriaMiembros(op)) >> 20));
    default: return "el servicio no puede atender la petición ahora";
  }
}

// The account database's files: a change in any of them (a member added
// to the group or taken out of it) is seen at the next connection.
constexpr const char* kFicherosCuentas[] = {"/etc/passwd", "/etc/group", "/etc/nsswitch.conf"};
// How long an identity read is believed, for the database's sources other
// than its files.
constexpr auto kVidaIdentidad = std::chrono::seconds(1);
// Callers remembered at most (identities, rates): beyond, all are forgotten.
constexpr std::size_t kMaxLlamantes = 4096;

// The callers' identities as the account database gives them, read once
// for each caller and again when the database changes: a connection is
// decided without reading it, however often its caller connects.
class Llamantes {
 public:
  // Whether the database's files have changed: what was read before is
  // then read again.
  void Revisa() {
    std::vector<long long> firma;
    for (const char* f : kFicherosCuentas) {
      struct stat st {};
      if (::stat(f, &st) != 0) {
        firma.push_back(-1);
        continue;
      }
      for (long long v : {static_cast<long long>(st.st_dev), static_cast<long long>(st.st_ino),
                          static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                          static_cast<long long>(st.st_mtim.tv_nsec), static_cast<long long>(st.st_ctim.tv_sec),
                          static_cast<long long>(st.st_ctim.tv_nsec)})
        firma.push_back(v);
    }
    if (firma != firma_) {
      entradas_.clear();
      firma_ = std::move(firma);
    }
  }
  // The identity of `uid`, or nothing when the database does not know it.
  std::optional<Llamante> De(uid_t uid, Reloj::time_point ahora) {
    const auto it = entradas_.find(uid);
    if (it != entradas_.end() && ahora - it->second.leida < kVidaIdentidad) return it->second.quien;
    if (entradas_.size() >= kMaxLlamantes) entradas_.clear();
    Entrada& e = entradas_[uid];
    e.quien = qz::cuentaservicio::IdentidadDe(uid);
    e.leida = ahora;
    return e.quien;
  }

 private:
  struct Entrada {
    std::optional<Llamante> quien;
    Reloj::time_point leida;
  };
  std::unordered_map<uid_t, Entrada> entradas_;
  std::vector<long long> firma_;
};

// How fast each caller opens connections: a bucket of `rafaga` that fills
// at `porSegundo`; a connection takes one, and finds none beyond its
// caller's rate.
class Ritmo {
 public:
  Ritmo(double porSegundo, int rafaga) : porSegundo_(porSegundo), rafaga_(std::max(1, rafaga)) {}
  bool Admite(uid_t uid, Reloj::time_point ahora) {
    if (cubos_.size() >= kMaxLlamantes) cubos_.clear();
    const auto [it, nuevo] = cubos_.try_emplace(uid, Cubo{static_cast<double>(rafaga_), ahora});
    Cubo& c = it->second;
    if (!nuevo) {
      const double pasado = std::chrono::duration<double>(ahora - c.visto).count();
      c.fichas = std::min(static_cast<double>(rafaga_), c.fichas + pasado * porSegundo_);
      c.visto = ahora;
    }
    if (c.fichas < 1) return false;
    c.fichas -= 1;
    return true;
  }

 private:
  struct Cubo {
    double fichas;
    Reloj::time_point visto;
  };
  double porSegundo_;
  int rafaga_;
  std::unordered_map<uid_t, Cubo> cubos_;
};

// The identity a request is worked with: the caller's own, but for root's
// and the service's own user's, which are worked as the service's user.
// False when the process could not take it (nothing may be done then).
bool TomaIdentidad(const Llamante& quien, uid_t propio) {
  if (quien.uid != propio && quien.uid != 0) return qz::cuentaservicio::ActuaComo(quien);
  // A service that runs as root (an installation whose services' account
  // is root) works its own requests with root's rights; any other drops
  // the rights it keeps to act for others.
  return propio == 0 || qz::cuentaservicio::SueltaCapacidades();
}

// The identity the removal of an ended request's leftovers works with: the
// caller's user, groups and group for every file access, while the real
// and saved user and group stay the service's, so that the caller can
// neither stop nor end nor trace the process that cleans up after it (a
// worker runs wholly as its caller, who may). No right is kept.
bool TomaIdentidadLimpieza(const Llamante& quien, uid_t propio) {
  if (quien.uid == propio || quien.uid == 0) return propio == 0 || qz::cuentaservicio::SueltaCapacidades();
  const gid_t grupoPropio = ::getegid();
  if (::setgroups(quien.grupos.size(), quien.grupos.data()) != 0 ||
      ::setresgid(grupoPropio, quien.gid, grupoPropio) != 0 || ::setresuid(propio, quien.uid, propio) != 0)
    return false;
  ::prctl(PR_SET_DUMPABLE, 0);
  return qz::cuentaservicio::SueltaCapacidades() && ::geteuid() == quien.uid && ::getuid() == propio;
}

// The first lines of every process the service starts: it dies with the
// service, takes no signal or descriptor of the main process's, and its
// lines go to the main process (`registro`, the pipe's end to write).
void PreparaHijo(int registro) {
  if (registro >= 0) {
    ::dup2(registro, STDOUT_FILENO);
    ::dup2(registro, STDERR_FILENO);
  }
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  sigset_t todas;
  sigemptyset(&todas);
  ::sigprocmask(SIG_SETMASK, &todas, nullptr);
  ::signal(SIGTERM, SIG_DFL);
  ::signal(SIGINT, SIG_DFL);
}

// Under AddressSanitizer the address space is the sanitizer's (its shadow
// alone is terabytes): a limit on it would stop the process from starting
// anything, so only the resident memory is watched there.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kLimitaDirecciones = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kLimitaDirecciones = false;
#else
constexpr bool kLimitaDirecciones = true;
#endif
#else
constexpr bool kLimitaDirecciones = true;
#endif

// The process's resident and virtual sizes in bytes (0 when unknown), read
// without allocating: the watch below runs beside the request's work.
void Tamanos(std::uint64_t& residente, std::uint64_t& virtual_) {
  residente = virtual_ = 0;
  const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  char buf[128];
  const ssize_t n = ::read(fd, buf, sizeof buf - 1);
  ::close(fd);
  if (n <= 0) return;
  buf[n] = '\0';
  unsigned long long paginasVirtual = 0, paginasResidente = 0;
  if (std::sscanf(buf, "%llu %llu", &paginasVirtual, &paginasResidente) != 2) return;
  const auto pagina = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  residente = paginasResidente * pagina;
  virtual_ = paginasVirtual * pagina;
}

// The memory bound of one request's process. A thread reads the process's
// resident size every few milliseconds; once it has grown past the
// allowance, the thread answers the client with an error and ends the
// process. Outside the sanitizer builds the address space is limited too
// (at twice the allowance, as buffers reserve more than they touch), so
// that no allocation can outrun the watch: it fails instead, and the
// request's own error handling answers.
class VigilanteMemoria {
 public:
  VigilanteMemoria(int fd, std::uint64_t permitida, Reloj::duration espera) : fd_(fd), espera_(espera) {
    respuesta_ = CodificaRespuesta(RespuestaError(
        kEstadoInterno, qz::texto::FormatoC("la petición ha superado la memoria máxima de su proceso (%llu MB)",
                                            static_cast<unsigned long long>(permitida >> 20))));
    std::uint64_t residente = 0, virtual_ = 0;
    Tamanos(residente, virtual_);
    limite_ = residente + permitida;
    try {
      std::thread([this] { Vigila(); }).detach();
    } catch (const std::system_error&) {
      // No thread to spare: the address-space limit alone bounds the request.
    }
    if (kLimitaDirecciones && virtual_ > 0) {
      // The watch thread's own stack is mapped by now.
      Tamanos(residente, virtual_);
      const rlimit r{virtual_ + 2 * permitida, virtual_ + 2 * permitida};
      ::setrlimit(RLIMIT_AS, &r);
    }
  }
  // Whether the request's own reply may go out: false when the watch has
  // already answered (the process is then ending).
  bool Reclama() { return !reclamada_.exchange(true); }

 private:
  void Vigila() {
    for (;;) {
      const timespec pausa{0, 5 * 1000 * 1000};
      ::nanosleep(&pausa, nullptr);
      if (reclamada_.load()) return;
      std::uint64_t residente = 0, virtual_ = 0;
      Tamanos(residente, virtual_);
      if (residente <= limite_ || reclamada_.exchange(true)) continue;
      EnviaTodo(fd_, respuesta_, Reloj::now() + espera_);
      ::shutdown(fd_, SHUT_WR);
      ::_exit(kFinCortado);
    }
  }

  int fd_;
  Reloj::duration espera_;
  std::string respuesta_;
  std::uint64_t limite_ = 0;
  std::atomic<bool> reclamada_{false};
};

// How long the removal of an ended request's leftovers may take.
constexpr auto kEsperaLimpieza = std::chrono::seconds(5);

int HastaMs(Reloj::time_point t) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - Reloj::now()).count();
  return ms <= 0 ? 0 : ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}

}  // namespace

bool UsuarioAdmitido(const Llamante& quien, uid_t usuario, std::optional<gid_t> grupo) {
  return quien.uid == usuario || (grupo && std::find(quien.grupos.begin(), quien.grupos.end(), *grupo) != quien.grupos.end());
}

bool UsuarioAdmitido(uid_t quien, uid_t usuario, std::optional<gid_t> grupo) {
  if (quien == usuario) return true;
  const std::optional<Llamante> l = qz::cuentaservicio::IdentidadDe(quien);
  return l && UsuarioAdmitido(*l, usuario, grupo);
}

namespace {

// MotivoRechazo, with the name of the service's own user already known.
std::optional<std::string> Rechazo(const Llamante& quien, const ServidorFirmaXml::Opciones& op, uid_t propio,
                                   const std::string& nombrePropio) {
  if (quien.uid == propio) return std::nullopt;
  // Root's requests are worked as the service's user: only a service that
  // runs as the installation's account (or as root) is that.
  if (quien.uid == 0 && (propio == 0 || (op.cuenta && *op.cuenta == propio))) return std::nullopt;
  if (quien.uid != 0 && UsuarioAdmitido(quien, propio, op.grupo)) {
    if (op.cambiaIdentidad.value_or(false)) return std::nullopt;
    return "acceso denegado: el servicio, arrancado sin derecho a cambiar de identidad, sólo atiende a su cuenta " +
           nombrePropio +
           "; para atender a su grupo, arránquelo como root con XAdES/qss.sh o con la unidad quillex-signature-services";
  }
  return std::string(kAjeno);
}

}  // namespace

std::optional<std::string> MotivoRechazo(const Llamante& quien, const ServidorFirmaXml::Opciones& op) {
  const uid_t propio = op.usuario.value_or(::geteuid());
  return Rechazo(quien, op, propio, qz::cuentaservicio::NombreUsuario(propio));
}

int PlazasMiembros(const ServidorFirmaXml::Opciones& op) {
  return std::max(1, op.simultaneas - std::max(0, op.reservadas));
}

int PlazasPorLlamante(const ServidorFirmaXml::Opciones& op, bool miembro) {
  return std::max(1, (miembro ? PlazasMiembros(op) : op.simultaneas) / 2);
}

std::uint64_t MemoriaPermitida(const ServidorFirmaXml::Opciones& op, std::string_view cuerpo) {
  return op.memoriaBase + op.memoriaPorByte * TamanoFicherosPeticion(cuerpo);
}

std::uint64_t MemoriaMiembros(const ServidorFirmaXml::Opciones& op) {
  if (op.memoriaMiembros != 0) return op.memoriaMiembros;
  const long paginas = ::sysconf(_SC_PHYS_PAGES), pagina = ::sysconf(_SC_PAGESIZE);
  if (paginas <= 0 || pagina <= 0) return op.memoriaBase * 4;
  return static_cast<std::uint64_t>(paginas) * static_cast<std::uint64_t>(pagina) / 2;
}

std::uint64_t MemoriaPorMiembro(const ServidorFirmaXml::Opciones& op) {
  return op.memoriaPorMiembro != 0 ? op.memoriaPorMiembro : MemoriaMiembros(op) / 2;
}

ServidorFirmaXml::~ServidorFirmaXml() { Para(); }

bool ServidorFirmaXml::Inicia(const Opciones& opciones, std::string* motivo) {
  op_ = opciones;
  if (!op_.usuario) op_.usuario = ::geteuid();
  if (!op_.cambiaIdentidad) op_.cambiaIdentidad = qz::cuentaservicio::PuedeCambiarIdentidad();
  auto falla = [&](const std::string& texto) {
    if (motivo) *motivo = texto;
    Cierra(escucha_);
    return false;
  };
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(op_.puerto);
  if (::inet_pton(AF_INET, op_.direccion.c_str(), &dir.sin_addr) != 1)
    return falla("dirección IPv4 no válida: " + op_.direccion);
  escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (escucha_ < 0) return falla("socket(): " + qz::texto::TextoErrno(errno));
  const int si = 1;
  ::setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  socklen_t largo = sizeof dir;
  if (::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0)
    return falla(qz::texto::FormatoC("bind() %s:%u: ", op_.direccion.c_str(), unsigned(op_.puerto)) +
                 qz::texto::TextoErrno(errno));
  // The system's listening queue: connections wait there only while the
  // loop takes in those before them, which it always does.
  if (::listen(escucha_, SOMAXCONN) != 0 || ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
    return falla("listen(): " + qz::texto::TextoErrno(errno));
  if (::pipe2(parada_, O_CLOEXEC) != 0 || ::pipe2(registro_, O_CLOEXEC | O_NONBLOCK) != 0)
    return falla("pipe(): " + qz::texto::TextoErrno(errno));
  puerto_ = ntohs(dir.sin_port);
  hilo_ = std::thread([this] { Bucle(); });
  return true;
}

void ServidorFirmaXml::Para() {
  if (hilo_.joinable()) {
    const char c = 'x';
    (void)!::write(parada_[1], &c, 1);
    hilo_.join();
  }
  Cierra(escucha_);
  Cierra(parada_[0]);
  Cierra(parada_[1]);
  Cierra(registro_[0]);
  Cierra(registro_[1]);
}

void ServidorFirmaXml::Bucle() {
  std::vector<Recepcion> recibiendo;
  std::vector<Trabajo> trabajando, limpiando;
  // Leftovers whose removal did not end well: tried again at the next
  // request, and at the stop.
  std::vector<Trabajo> pendientes;
  std::vector<Despedida> despidiendo;
  const auto esperaMs = std::chrono::milliseconds(op_.esperaMs);
  const auto lecturaMs = std::chrono::milliseconds(std::min(op_.lecturaMs, op_.esperaMs));
  const uid_t propio = *op_.usuario;
  const std::string nombrePropio = qz::cuentaservicio::NombreUsuario(propio);
  Llamantes llamantes;
  Ritmo ritmo(op_.conexionesPorSegundo, op_.rafaga);
  const std::uint64_t memoriaMiembros = MemoriaMiembros(op_), memoriaPorMiembro = MemoriaPorMiembro(op_);
  // Root and the service's own user: theirs are taken first, and have no rate.
  const auto dePropios = [propio](uid_t uid) { return uid == 0 || uid == propio; };

  // Closes, in a new process, what belongs to the main process alone.
  auto cierraAjenos = [&](int propioFd) {
    for (Recepcion& o : recibiendo)
      if (o.fd != propioFd) ::close(o.fd);
    for (Trabajo& t : trabajando) {
      if (t.fd != propioFd) ::close(t.fd);
      if (t.permiso >= 0) ::close(t.permiso);
    }
    for (Despedida& d : despidiendo) ::close(d.fd);
    ::close(escucha_);
    ::close(parada_[0]);
    ::close(parada_[1]);
    ::close(registro_[0]);
    ::close(registro_[1]);
  };

  // The request's own process: it takes its caller's identity, answers on
  // the connection and ends.
  auto lanza = [&](Recepcion& r) {
    // Root's and the service's own user's requests may take any slot; the
    // members' together only those not kept for them, and no member more
    // than half of those: members whose workers never end (stopped by the
    // members themselves, which they run as) keep the others served.
    const auto deMiembros = std::count_if(trabajando.begin(), trabajando.end(), [](const Trabajo& t) {
      return t.miembro;
    });
    if (static_cast<int>(trabajando.size()) >= op_.simultaneas || (r.miembro && deMiembros >= PlazasMiembros(op_))) {
      Despide(r.fd, "el servicio está ocupado, inténtelo más tarde");
      return;
    }
    const auto suyos = std::count_if(trabajando.begin(), trabajando.end(),
                                     [&](const Trabajo& t) { return t.quien.uid == r.quien.uid; });
    if (suyos >= PlazasPorLlamante(op_, r.miembro)) {
      Despide(r.fd, kOcupadoPorElLlamante);
      return;
    }
    std::string privado = NuevoNombrePrivado();
    // A member's worker asks for its memory allowance on a channel of its
    // own before it begins.
    int canal[2] = {-1, -1};
    if (r.miembro && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, canal) != 0) {
      Despide(r.fd, "el servicio no puede atender la petición ahora");
      return;
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
      PreparaHijo(registro_[1]);
      cierraAjenos(r.fd);
      if (canal[0] >= 0) ::close(canal[0]);
      // Before anything of the request is read or opened; the death signal
      // does not survive a change of identity.
      if (!TomaIdentidad(r.quien, propio)) {
        EnviaTodo(r.fd, ErrorPeticion("el servicio no puede actuar como el usuario que llama"),
                  Reloj::now() + esperaMs);
        ::_exit(1);
      }
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      ::umask(077);
      PonNombrePrivado(privado);
      const std::string_view cuerpo = std::string_view(r.datos).substr(4);
      // What the files hold as the caller sees them, so as the caller.
      const std::uint64_t permitida = MemoriaPermitida(op_, cuerpo);
      if (canal[1] >= 0) {
        // Nothing has been made yet: a refusal leaves nothing behind.
        const char veredicto = PideMemoria(canal[1], permitida, Reloj::now() + esperaMs);
        if (veredicto != kMemoriaConcedida) {
          EnviaTodo(r.fd, ErrorPeticion(TextoMemoria(veredicto, permitida, op_).c_str()), Reloj::now() + esperaMs);
          ::shutdown(r.fd, SHUT_WR);
          ::_exit(0);
        }
      }
      // Lives until _exit: its thread uses it to the end.
      auto* vigilante = new VigilanteMemoria(r.fd, permitida, esperaMs);
      const std::string respuesta = op_.atiende ? op_.atiende(cuerpo, r.quien) : AtiendeCuerpo(cuerpo, r.quien);
      if (vigilante->Reclama()) {
        EnviaTodo(r.fd, respuesta, Reloj::now() + esperaMs);
        ::shutdown(r.fd, SHUT_WR);
        ::_exit(0);
      }
      // The watch is answering: it ends the process.
      for (;;) ::pause();
    }
    if (canal[1] >= 0) ::close(canal[1]);
    if (pid < 0) {
      if (canal[0] >= 0) ::close(canal[0]);
      Despide(r.fd, "el servicio no puede atender la petición ahora");
      return;
    }
    Trabajo t;
    t.permiso = canal[0];
    t.pid = pid;
    t.fd = r.fd;
    t.limite = Reloj::now() + std::chrono::milliseconds(op_.procesoMs) + esperaMs;
    t.cuerpo = r.datos.substr(4);
    t.quien = r.quien;
    t.miembro = r.miembro;
    t.privado = std::move(privado);
    trabajando.push_back(std::move(t));
    r.fd = -1;
  };

  // A member's worker asks for its memory allowance: granted when the
  // members' allowances together, and that member's, stay within their
  // bounds; otherwise it answers "busy" at once.
  auto concede = [&](Trabajo& t) {
    std::uint64_t pedida = 0;
    ssize_t n;
    do n = ::recv(t.permiso, &pedida, sizeof pedida, MSG_DONTWAIT);
    while (n < 0 && errno == EINTR);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
    if (n == static_cast<ssize_t>(sizeof pedida)) {
      std::uint64_t todos = 0, suyos = 0;
      for (const Trabajo& o : trabajando)
        if (o.miembro) {
          todos += o.reserva;
          if (o.quien.uid == t.quien.uid) suyos += o.reserva;
        }
      char veredicto = kMemoriaConcedida;
      if (pedida > std::min(memoriaPorMiembro, memoriaMiembros)) veredicto = kMemoriaExcesiva;
      else if (pedida > memoriaMiembros - std::min(todos, memoriaMiembros)) veredicto = kMemoriaOcupada;
      else if (pedida > memoriaPorMiembro - std::min(suyos, memoriaPorMiembro)) veredicto = kMemoriaOcupadaPorElLlamante;
      if (veredicto == kMemoriaConcedida) t.reserva = pedida;
      (void)!::send(t.permiso, &veredicto, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
    }
    // Asked once: a worker that said anything else, or ended, gets nothing.
    Cierra(t.permiso);
  };

  // What a worker that did not end by itself left: removed by a process of
  // its own that works with the request's caller's file rights, as the
  // worker did, but that the caller cannot stop.
  auto limpia = [&](const Trabajo& t) {
    const pid_t pid = ::fork();
    if (pid == 0) {
      PreparaHijo(registro_[1]);
      cierraAjenos(-1);
      if (!TomaIdentidadLimpieza(t.quien, propio)) ::_exit(1);
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      LimpiaSalidaPrivada(t.cuerpo, t.privado);
      ::_exit(0);
    }
    Trabajo l;
    l.cuerpo = t.cuerpo;
    l.quien = t.quien;
    l.privado = t.privado;
    if (pid < 0) {
      pendientes.push_back(std::move(l));
      return;
    }
    l.pid = pid;
    l.limite = Reloj::now() + kEsperaLimpieza;
    limpiando.push_back(std::move(l));
  };
  auto reintenta = [&] {
    std::vector<Trabajo> otra;
    otra.swap(pendientes);
    for (const Trabajo& t : otra) limpia(t);
  };
  // Whether a worker ended as one that removed its own leftovers.
  const auto terminoBien = [](int estado) { return WIFEXITED(estado) && WEXITSTATUS(estado) == 0; };

  // The workers' lines, passed on to the service's own standard error.
  auto pasaLineas = [&] {
    char buf[4096];
    for (ssize_t n; (n = ::read(registro_[0], buf, sizeof buf)) > 0;) {
      for (ssize_t hecho = 0; hecho < n;) {
        const ssize_t w = ::write(STDERR_FILENO, buf + hecho, static_cast<std::size_t>(n - hecho));
        if (w <= 0 && errno != EINTR) break;
        if (w > 0) hecho += w;
      }
    }
  };

  // What a held refusal's caller has sent since: the refusal is let go when
  // the caller has closed, has sent more than a request could hold, or its
  // time is up.
  auto terminada = [&](Despedida& d, bool legible) {
    if (Reloj::now() >= d.limite) return true;
    if (!legible) return false;
    const auto [tirados, cerrada] = TiraRecibido(d.fd, kMaxPeticion + 4 - d.tirados);
    d.tirados += tirados;
    return cerrada || d.tirados >= kMaxPeticion + 4;
  };
  auto quitaCerradas = [&] {
    despidiendo.erase(
        std::remove_if(despidiendo.begin(), despidiendo.end(), [](const Despedida& d) { return d.fd < 0; }),
        despidiendo.end());
  };
  // A refusal at the connection's acceptance: kept open until the caller
  // closes it (see Despedida), within bounds of its own, so that refused
  // callers hold no more than a few descriptors for a few seconds. The new
  // one is always held (its caller is about to ask who refused it): beyond
  // the bounds, the oldest of its own caller's is let go when that caller
  // has its share, else the oldest of whoever holds the most, so that no
  // caller's refusals, however many, take the others' room.
  auto despideYa = [&](int& fd, std::optional<uid_t> uid, const std::string& texto) {
    Rechaza(fd, texto);
    if (op_.recibiendo <= 0 || op_.conexionesPorLlamante <= 0) {
      Cierra(fd);
      return;
    }
    const uid_t quien = uid.value_or(static_cast<uid_t>(-1));
    const auto suyas = [&](uid_t u) {
      return static_cast<int>(
          std::count_if(despidiendo.begin(), despidiendo.end(), [&](const Despedida& d) { return d.uid == u; }));
    };
    const auto lleno = [&] {
      return static_cast<int>(despidiendo.size()) >= op_.recibiendo || suyas(quien) >= op_.conexionesPorLlamante;
    };
    // A caller quick enough to close and call again within one turn of the
    // loop has its earlier refusals let go here first.
    if (lleno()) {
      for (Despedida& d : despidiendo)
        if (terminada(d, true)) Cierra(d.fd);
      quitaCerradas();
    }
    if (lleno()) {
      uid_t cede = quien;
      if (suyas(quien) < op_.conexionesPorLlamante) {
        std::unordered_map<uid_t, int> cuantas;
        int mas = 0;
        for (const Despedida& d : despidiendo)
          if (const int c = ++cuantas[d.uid]; c > mas || (c == mas && d.uid == quien)) {
            mas = c;
            cede = d.uid;
          }
      }
      // The list is in the order the refusals were made.
      const auto vieja = std::find_if(despidiendo.begin(), despidiendo.end(),
                                      [&](const Despedida& d) { return d.uid == cede; });
      if (vieja != despidiendo.end()) {
        Cierra(vieja->fd);
        despidiendo.erase(vieja);
      }
    }
    despidiendo.push_back({fd, quien, Reloj::now() + esperaMs, 0});
    fd = -1;
  };

  // A connection just accepted, and who holds its client's end: its
  // caller decides at once whether it is received at all.
  auto acepta = [&](int fd, std::optional<uid_t> uid, Reloj::time_point ahora) {
    std::optional<Llamante> quien = uid ? llamantes.De(*uid, ahora) : std::nullopt;
    // The service's own user is let in even when the account database
    // does not know it (a container's bare uid).
    if (uid && !quien && *uid == propio) quien = Llamante{*uid, {}, {}, ::getegid()};
    const std::optional<std::string> rechazo =
        quien ? Rechazo(*quien, op_, propio, nombrePropio) : std::optional<std::string>(kAjeno);
    // Beyond its rate a caller's connections are refused and let go at
    // once: it holds nothing of the service's, and slows down nobody else.
    if (!(uid && dePropios(*uid)) && !ritmo.Admite(uid.value_or(static_cast<uid_t>(-1)), ahora)) {
      Rechaza(fd, rechazo.value_or(kDemasiadasConexiones));
      Cierra(fd);
      return;
    }
    if (rechazo) {
      despideYa(fd, uid, *rechazo);
      return;
    }
    const bool miembro = quien->uid != 0 && quien->uid != propio;
    const auto suyas = std::count_if(recibiendo.begin(), recibiendo.end(),
                                     [&](const Recepcion& r) { return r.quien.uid == quien->uid; });
    // Root's and the service's own user's (a few processes of the
    // installation) are bounded as all the members' together.
    if (suyas >= (miembro ? op_.conexionesPorLlamante : op_.recibiendo)) {
      despideYa(fd, uid, kDemasiadasConexiones);
      return;
    }
    if (miembro && std::count_if(recibiendo.begin(), recibiendo.end(), [](const Recepcion& r) {
                     return r.miembro;
                   }) >= op_.recibiendo) {
      despideYa(fd, uid, "el servicio está ocupado, inténtelo más tarde");
      return;
    }
    recibiendo.push_back({fd, {}, 0, ahora + esperaMs, ahora + lecturaMs, std::move(*quien), miembro});
  };

  for (;;) {
    std::vector<pollfd> pf;
    pf.push_back({parada_[0], POLLIN, 0});
    pf.push_back({registro_[0], POLLIN, 0});
    pf.push_back({escucha_, POLLIN, 0});
    constexpr std::size_t kPrimera = 3;
    for (const Recepcion& r : recibiendo) pf.push_back({r.fd, POLLIN, 0});
    const std::size_t primeraDespedida = pf.size();
    for (const Despedida& d : despidiendo) pf.push_back({d.fd, POLLIN, 0});
    // The members' workers that ask for their allowance.
    std::vector<std::size_t> piden;
    for (std::size_t i = 0; i < trabajando.size(); ++i)
      if (trabajando[i].permiso >= 0) piden.push_back(i);
    const std::size_t primeraPeticion = pf.size();
    for (std::size_t i : piden) pf.push_back({trabajando[i].permiso, POLLIN, 0});
    int espera = -1;
    for (const Recepcion& r : recibiendo) {
      const int hasta = HastaMs(std::min(r.limite, r.lectura));
      espera = espera < 0 ? hasta : std::min(espera, hasta);
    }
    for (const Despedida& d : despidiendo) {
      const int hasta = HastaMs(d.limite);
      espera = espera < 0 ? hasta : std::min(espera, hasta);
    }
    // A finished worker is noticed within a few milliseconds.
    if (!trabajando.empty() || !limpiando.empty()) espera = espera < 0 ? 10 : std::min(espera, 10);
    const int n = ::poll(pf.data(), pf.size(), espera);
    if (n < 0 && errno != EINTR) break;
    if (n > 0 && pf[0].revents != 0) break;
    if (n > 0 && pf[1].revents != 0) pasaLineas();

    // The held refusals, but those made in this turn, which come after.
    const std::size_t despedidas = despidiendo.size();
    for (std::size_t i = 0; i < despedidas; ++i)
      if (terminada(despidiendo[i], n > 0 && pf[primeraDespedida + i].revents != 0)) Cierra(despidiendo[i].fd);
    quitaCerradas();
    for (std::size_t k = 0; k < piden.size(); ++k)
      if (n > 0 && pf[primeraPeticion + k].revents != 0) concede(trabajando[piden[k]]);

    const std::size_t antes = recibiendo.size();
    if (n > 0 && pf[2].revents != 0) {
      // A burst is taken in a few at a time, so that the connections being
      // received are read between them; of those, root's and the service's
      // own user's are decided first.
      std::vector<std::pair<int, std::optional<uid_t>>> nuevas;
      for (int vuelta = 0; vuelta < 256; ++vuelta) {
        const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) break;
        nuevas.emplace_back(fd, qz::conexionlocal::DuenoDelCliente(fd));
      }
      std::stable_partition(nuevas.begin(), nuevas.end(),
                            [&](const auto& c) { return c.second && dePropios(*c.second); });
      llamantes.Revisa();
      const auto ahora = Reloj::now();
      for (auto& [fd, uid] : nuevas) acepta(fd, uid, ahora);
    }

    // What has arrived on each connection being received (those accepted
    // just now are read at the next turn).
    for (std::size_t i = 0; i < antes; ++i) {
      if (pf[i + kPrimera].revents == 0) continue;
      Recepcion& r = recibiendo[i];
      for (;;) {
        const std::size_t falta = r.esperado == 0 ? 4 - r.datos.size() : r.esperado - r.datos.size();
        if (falta == 0) break;
        const std::size_t base = r.datos.size();
        r.datos.resize(base + falta);
        const ssize_t m = ::recv(r.fd, r.datos.data() + base, falta, 0);
        r.datos.resize(base + (m > 0 ? static_cast<std::size_t>(m) : 0));
        if (m > 0) {
          r.lectura = Reloj::now() + lecturaMs;
          if (r.esperado == 0 && r.datos.size() == 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(r.datos.data());
            const std::size_t largo =
                std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
            if (largo > kMaxPeticion) {
              Despide(r.fd, "la petición es demasiado grande");
              break;
            }
            r.esperado = 4 + largo;
          }
          continue;
        }
        if (m < 0 && errno == EINTR) continue;
        if (m < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // Closed or failed before the end: a connection that sent nothing
        // usable gets nothing.
        if (r.esperado != 0) Despide(r.fd, "la petición está incompleta o ha tardado demasiado");
        else Cierra(r.fd);
        break;
      }
      if (r.fd >= 0 && r.esperado != 0 && r.datos.size() == r.esperado) {
        // What earlier requests could not have removed goes first.
        reintenta();
        lanza(r);
      }
    }
    const auto ahora = Reloj::now();
    for (Recepcion& r : recibiendo)
      if (r.fd >= 0 && (ahora >= r.limite || ahora >= r.lectura)) {
        if (r.esperado != 0) Despide(r.fd, "la petición está incompleta o ha tardado demasiado");
        else Cierra(r.fd);
      }
    recibiendo.erase(std::remove_if(recibiendo.begin(), recibiendo.end(), [](const Recepcion& r) { return r.fd < 0; }),
                     recibiendo.end());

    // Workers that ended, and those past their limit.
    for (Trabajo& t : trabajando) {
      int estado = 0;
      pid_t w = ::waitpid(t.pid, &estado, WNOHANG);
      if (w == 0 && ahora >= t.limite) {
        ::kill(t.pid, SIGKILL);
        w = ::waitpid(t.pid, &estado, 0);
        Despide(t.fd, "la petición ha superado el tiempo máximo de proceso");
      }
      // A worker that died without answering (killed from outside, a
      // crash) still leaves its client an answer.
      if (w > 0 && WIFSIGNALED(estado) && t.fd >= 0) Despide(t.fd, "la petición no ha podido terminarse");
      if (w != 0) {
        Cierra(t.fd);
        Cierra(t.permiso);
        if (w < 0 || !terminoBien(estado)) limpia(t);
        t.pid = -1;
      }
    }
    for (Trabajo& l : limpiando) {
      int estado = 0;
      pid_t w = ::waitpid(l.pid, &estado, WNOHANG);
      if (w == 0 && ahora >= l.limite) {
        ::kill(l.pid, SIGKILL);
        w = ::waitpid(l.pid, &estado, 0);
      }
      if (w != 0) {
        if (w < 0 || !terminoBien(estado)) pendientes.push_back(l);
        l.pid = -1;
      }
    }
    for (auto* lista : {&trabajando, &limpiando})
      lista->erase(std::remove_if(lista->begin(), lista->end(), [](const Trabajo& t) { return t.pid < 0; }),
                   lista->end());
  }

  // The stop: the requests being worked end now, and what they made (and
  // what earlier removals left) is removed before the service goes.
  for (Recepcion& r : recibiendo) Cierra(r.fd);
  for (Despedida& d : despidiendo) Cierra(d.fd);
  for (Trabajo& t : trabajando) {
    ::kill(t.pid, SIGKILL);
    ::waitpid(t.pid, nullptr, 0);
    Cierra(t.fd);
    Cierra(t.permiso);
    limpia(t);
  }
  reintenta();
  for (Trabajo& l : limpiando) {
    pid_t w;
    while ((w = ::waitpid(l.pid, nullptr, WNOHANG)) == 0 && Reloj::now() < l.limite) {
      const timespec pausa{0, 5 * 1000 * 1000};
      ::nanosleep(&pausa, nullptr);
    }
    if (w == 0) {
      ::kill(l.pid, SIGKILL);
      ::waitpid(l.pid, nullptr, 0);
    }
  }
  pasaLineas();
}

}  // namespace qz::servicioxml
