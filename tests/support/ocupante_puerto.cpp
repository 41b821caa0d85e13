/*
 * Forks a child that takes on the account, listens and serves one client at a time, tied to the
 * parent by two pipes. One pipe brings back the chosen port, which the constructor waits for; the
 * other brings one byte count per connection. The totals live in the parent and move only when
 * LeeCanal() drains that second pipe.
 */
#include "tests/support/ocupante_puerto.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>

#include "tests/support/red.h"

namespace qz::prueba {

namespace {

// One connection: what comes within a moment, the reply, then the wait for
// the client to leave.
void Atiende(int c, const std::string& respuesta, int canal) {
  std::uint32_t leidos = 0;
  char buf[8192];
  // The 300 ms start again after each piece: pieces arriving at 0, 200 and 400 ms are all counted,
  // and the reply goes out at about 700.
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

OcupantePuerto::OcupantePuerto(const CuentaTemporal& cuenta, std::string respuesta) {
  int listo[2], canal[2];
  if (::pipe2(listo, O_CLOEXEC) != 0) return;
  if (::pipe2(canal, O_CLOEXEC) != 0) {
    ::close(listo[0]);
    ::close(listo[1]);
    return;
  }
  // The child makes system calls only (other threads of the test may hold
  // a lock it would otherwise wait for).
  hijo_ = ::fork();
  if (hijo_ == 0) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    ::close(listo[0]);
    ::close(canal[0]);
    // The user id changes last, because setgroups and setgid need the privileges it gives up.
    if (!cuenta.Creada() || ::setgroups(0, nullptr) != 0 || ::setgid(cuenta.Gid()) != 0 ||
        ::setuid(cuenta.Uid()) != 0)
      ::_exit(100);
    std::uint16_t puerto = 0;
    const int fd = EscuchaEnLoopback(puerto);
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
  // The parent has closed its own write end, so a child that exits early gives end of file here
  // instead of a wait without end, and the port stays 0.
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
  // Reads do not block, so an empty pipe ends the loop. Requests of 500 and 0 bytes add 500 bytes
  // and 2 connections.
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
