#include "tests/support/ocupante_puerto.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <grp.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

namespace qz::prueba {

namespace {

int Escucha(std::uint16_t& puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int si = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  sockaddr_in d{};
  d.sin_family = AF_INET;
  d.sin_port = htons(puerto);
  d.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t largo = sizeof d;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&d), sizeof d) != 0 || ::listen(fd, 64) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&d), &largo) != 0) {
    ::close(fd);
    return -1;
  }
  puerto = ntohs(d.sin_port);
  return fd;
}

// One connection: what comes within a moment, the reply, then the wait for
// the client to leave.
void Atiende(int c, const std::string& respuesta, int canal) {
  std::uint32_t leidos = 0;
  char buf[8192];
  for (pollfd pf{c, POLLIN, 0}; ::poll(&pf, 1, 300) > 0;) {
    const ssize_t n = ::recv(c, buf, sizeof buf, 0);
    if (n <= 0) break;
    leidos += static_cast<std::uint32_t>(n);
  }
  (void)!::write(canal, &leidos, sizeof leidos);
  (void)!::send(c, respuesta.data(), respuesta.size(), MSG_NOSIGNAL);
  for (pollfd pf{c, POLLIN, 0}; ::poll(&pf, 1, 2000) > 0 && ::recv(c, buf, sizeof buf, 0) > 0;) {
  }
  ::close(c);
}

}  // namespace

OcupantePuerto::OcupantePuerto(const CuentaTemporal& cuenta, std::string respuesta, std::uint16_t puerto) {
  int listo[2], canal[2];
  if (::pipe2(listo, O_CLOEXEC) != 0) return;
  if (::pipe2(canal, O_CLOEXEC) != 0) {
    ::close(listo[0]);
    ::close(listo[1]);
    return;
  }
  hijo_ = ::fork();
  if (hijo_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(listo[0]);
    ::close(canal[0]);
    if (!cuenta.Creada() || ::setgroups(0, nullptr) != 0 || ::setgid(cuenta.Gid()) != 0 ||
        ::setuid(cuenta.Uid()) != 0)
      ::_exit(100);
    const int fd = Escucha(puerto);
    if (fd < 0) ::_exit(101);
    if (::write(listo[1], &puerto, sizeof puerto) != sizeof puerto) ::_exit(102);
    ::close(listo[1]);
    for (;;) {
      const int c = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) Atiende(c, respuesta, canal[1]);
    }
  }
  ::close(listo[1]);
  ::close(canal[1]);
  canal_ = canal[0];
  ::fcntl(canal_, F_SETFL, O_NONBLOCK);
  if (hijo_ < 0 || ::read(listo[0], &puerto_, sizeof puerto_) != sizeof puerto_) puerto_ = 0;
  ::close(listo[0]);
}

OcupantePuerto::~OcupantePuerto() {
  if (hijo_ > 0) {
    ::kill(hijo_, SIGKILL);
    ::waitpid(hijo_, nullptr, 0);
  }
  if (canal_ >= 0) ::close(canal_);
}

void OcupantePuerto::LeeCanal() {
  std::uint32_t n = 0;
  while (canal_ >= 0 && ::read(canal_, &n, sizeof n) == sizeof n) {
    recibidos_ += n;
    ++conexiones_;
  }
}

std::size_t OcupantePuerto::Recibidos() {
  LeeCanal();
  return recibidos_;
}

std::size_t OcupantePuerto::Conexiones() {
  LeeCanal();
  return conexiones_;
}

}  // namespace qz::prueba
