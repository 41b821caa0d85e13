#include "platform/conexionlocal.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/cuentaservicio.h"
#include "platform/texto.h"

namespace qz::conexionlocal {

namespace {

constexpr int kEstablecida = 1;        // TCP_ESTABLISHED
constexpr int kPeticionRecibida = 3;   // TCP_SYN_RECV
constexpr int kPeticionNueva = 12;     // TCP_NEW_SYN_RECV
constexpr int kEsperaEstablecidaMs = 2000;

// The states of a socket whose own side is closing or closed while the
// other's is not done: FIN_WAIT1, FIN_WAIT2, CLOSE_WAIT, LAST_ACK, CLOSING.
bool CerrandoConDueno(int estado) { return estado == 4 || estado == 5 || estado == 8 || estado == 9 || estado == 11; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }

 private:
  int fd_;
};

// An address of the answer, in the socket's own family: the IPv4 address
// itself, or its IPv4-mapped IPv6 form.
bool MismaDireccion(std::uint8_t familia, const __be32 (&dir)[4], const in_addr& buscada) {
  if (familia == AF_INET) return dir[0] == buscada.s_addr;
  return familia == AF_INET6 && dir[0] == 0 && dir[1] == 0 && dir[2] == htonl(0xffff) && dir[3] == buscada.s_addr;
}

bool Extremos(int fd, sockaddr_in& local, sockaddr_in& remoto) {
  socklen_t a = sizeof local, b = sizeof remoto;
  return ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &a) == 0 && local.sin_family == AF_INET &&
         ::getpeername(fd, reinterpret_cast<sockaddr*>(&remoto), &b) == 0 && remoto.sin_family == AF_INET;
}

// The kernel's record of the socket of exactly those four addresses,
// whatever its state.
std::optional<Socket> Consulta(const sockaddr_in& local, const sockaddr_in& remoto) {
  Descriptor nl(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
  if (nl.fd() < 0) return std::nullopt;
  // The kernel answers at once; the limit only guards against a kernel that
  // does not answer at all.
  const timeval espera{1, 0};
  ::setsockopt(nl.fd(), SOL_SOCKET, SO_RCVTIMEO, &espera, sizeof espera);

  // Not a dump: the exact lookup of one socket by its four addresses.
  struct {
    nlmsghdr cabecera;
    inet_diag_req_v2 peticion;
  } mensaje{};
  mensaje.cabecera.nlmsg_len = sizeof mensaje;
  mensaje.cabecera.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  mensaje.cabecera.nlmsg_flags = NLM_F_REQUEST;
  mensaje.cabecera.nlmsg_seq = 1;
  mensaje.peticion.sdiag_family = AF_INET;
  mensaje.peticion.sdiag_protocol = IPPROTO_TCP;
  mensaje.peticion.idiag_states = ~0u;
  mensaje.peticion.id.idiag_sport = local.sin_port;
  mensaje.peticion.id.idiag_dport = remoto.sin_port;
  mensaje.peticion.id.idiag_src[0] = local.sin_addr.s_addr;
  mensaje.peticion.id.idiag_dst[0] = remoto.sin_addr.s_addr;
  mensaje.peticion.id.idiag_cookie[0] = INET_DIAG_NOCOOKIE;
  mensaje.peticion.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  sockaddr_nl kernel{};
  kernel.nl_family = AF_NETLINK;
  if (::sendto(nl.fd(), &mensaje, sizeof mensaje, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) !=
      static_cast<ssize_t>(sizeof mensaje))
    return std::nullopt;

  alignas(nlmsghdr) char buf[8192];
  ssize_t n;
  do {
    sockaddr_nl de{};
    socklen_t largo = sizeof de;
    n = ::recvfrom(nl.fd(), buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&de), &largo);
    // Only the kernel's own answer counts.
    if (n >= 0 && (largo != sizeof de || de.nl_pid != 0)) return std::nullopt;
  } while (n < 0 && errno == EINTR);
  if (n <= 0) return std::nullopt;

  std::optional<Socket> hallado;
  int vistos = 0;
  int resto = static_cast<int>(n);
  for (auto* h = reinterpret_cast<nlmsghdr*>(buf); NLMSG_OK(h, resto); h = NLMSG_NEXT(h, resto)) {
    if (h->nlmsg_seq != 1) continue;
    if (h->nlmsg_type == NLMSG_ERROR || h->nlmsg_type == NLMSG_DONE) break;
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) continue;
    const auto* m = static_cast<const inet_diag_msg*>(NLMSG_DATA(h));
    ++vistos;
    // The answer must be exactly the socket asked for: the lookup falls
    // back to a listener of the local port when no connection matches.
    if (m->id.idiag_sport != local.sin_port ||
        m->id.idiag_dport != remoto.sin_port || !MismaDireccion(m->idiag_family, m->id.idiag_src, local.sin_addr) ||
        !MismaDireccion(m->idiag_family, m->id.idiag_dst, remoto.sin_addr))
      continue;
    hallado = Socket{static_cast<uid_t>(m->idiag_uid), m->idiag_inode, m->idiag_state};
  }
  // One connection has one socket at each end: more than one answer is not
  // an answer.
  if (vistos != 1) return std::nullopt;
  return hallado;
}

}  // namespace

std::optional<Socket> BuscaSocket(const sockaddr_in& local, const sockaddr_in& remoto) {
  std::optional<Socket> s = Consulta(local, remoto);
  if (!s || s->estado != kEstablecida) return std::nullopt;
  return s;
}

std::optional<uid_t> DuenoDelServidor(int fd) {
  sockaddr_in local{}, remoto{};
  if (!Extremos(fd, local, remoto)) return std::nullopt;
  // The client's connect ends before the server's end has taken the last
  // packet of the handshake: until then the kernel lists that end as a
  // connection request, which says nothing of its owner (and stays so
  // while a listener's queue is full). It is asked again for a moment.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(kEsperaEstablecidaMs);
  for (long pausa = 1;; pausa = std::min(pausa * 2, 50L)) {
    const std::optional<Socket> s = Consulta(remoto, local);
    if (s && s->estado == kEstablecida) return s->uid;
    // A server that has already answered and closed its side (a refusal)
    // still holds its end: its owner is known while a process holds it.
    if (s && s->inodo != 0 && CerrandoConDueno(s->estado)) return s->uid;
    if (!s || (s->estado != kPeticionRecibida && s->estado != kPeticionNueva) ||
        std::chrono::steady_clock::now() >= limite)
      return std::nullopt;
    const timespec t{0, pausa * 1000 * 1000};
    ::nanosleep(&t, nullptr);
  }
}

std::optional<uid_t> DuenoDelCliente(int fd) {
  sockaddr_in local{}, remoto{};
  if (!Extremos(fd, local, remoto)) return std::nullopt;
  const std::optional<Socket> s = BuscaSocket(remoto, local);
  if (!s || s->inodo == 0) return std::nullopt;
  return s->uid;
}

bool ServidorAdmitido(uid_t dueno) {
  if (dueno == 0 || dueno == ::geteuid()) return true;
  const auto cuenta = qz::cuentaservicio::BuscaCuenta(qz::cuentaservicio::NombreCuenta());
  return cuenta && cuenta->uid == dueno;
}

std::string TextoRechazo(const std::optional<uid_t>& dueno, std::uint16_t puerto) {
  if (!dueno) return qz::texto::FormatoC("no se ha podido saber qué usuario atiende el puerto %u", unsigned(puerto));
  return qz::texto::FormatoC("el puerto %u lo atiende el usuario %s (uid %u), no la cuenta del servicio (%s)",
                             unsigned(puerto), qz::cuentaservicio::NombreUsuario(*dueno).c_str(), unsigned(*dueno),
                             qz::cuentaservicio::NombreCuenta().c_str());
}

Comprobacion CompruebaServicio(const std::string& direccion, std::uint16_t puerto, int esperaMs) {
  Comprobacion r;
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(puerto);
  if (::inet_pton(AF_INET, direccion.c_str(), &dir.sin_addr) != 1) {
    r.motivo = "dirección IPv4 no válida: " + direccion;
    return r;
  }
  Descriptor s(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (s.fd() < 0) {
    r.motivo = "socket(): " + qz::texto::TextoErrno(errno);
    return r;
  }
  bool conectado = ::connect(s.fd(), reinterpret_cast<const sockaddr*>(&dir), sizeof dir) == 0;
  if (!conectado && errno == EINPROGRESS) {
    pollfd pf{s.fd(), POLLOUT, 0};
    int listo;
    do listo = ::poll(&pf, 1, esperaMs < 0 ? 0 : esperaMs);
    while (listo < 0 && errno == EINTR);
    int error = ETIMEDOUT;
    socklen_t largo = sizeof error;
    if (listo > 0) ::getsockopt(s.fd(), SOL_SOCKET, SO_ERROR, &error, &largo);
    conectado = listo > 0 && error == 0;
    errno = error;
  }
  if (!conectado) {
    const int e = errno;
    if (e == ETIMEDOUT) {
      r.estado = Comprobacion::Estado::NoResponde;
      r.motivo = qz::texto::FormatoC("el puerto %s:%u no ha aceptado la conexión en %d ms", direccion.c_str(),
                                     unsigned(puerto), esperaMs);
      return r;
    }
    r.motivo = qz::texto::FormatoC("nadie atiende en %s:%u (%s)", direccion.c_str(), unsigned(puerto),
                                   qz::texto::TextoErrno(e).c_str());
    return r;
  }
  const std::optional<uid_t> dueno = DuenoDelServidor(s.fd());
  if (!dueno || !ServidorAdmitido(*dueno)) {
    r.estado = Comprobacion::Estado::Ajeno;
    r.dueno = dueno.value_or(0);
    r.motivo = TextoRechazo(dueno, puerto);
    return r;
  }
  r.dueno = *dueno;
  r.estado = Comprobacion::Estado::Responde;
  return r;
}

}  // namespace qz::conexionlocal
