/*
 * Builds the loopback endpoints that tests connect to. EscuchaEnLoopback does the shared work and
 * reports the port the kernel assigned; PuertoMudo keeps such a listener open for its lifetime,
 * while PuertoCerrado closes it and returns only the number. ConectaComo works from the client
 * side: a forked child changes identity, connects, and passes the connected descriptor back over a
 * socket pair.
 */
#include "tests/support/red.h"

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>

namespace qz::prueba {

int EscuchaEnLoopback(std::uint16_t& puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 makes bind pick a free port, so the number is known only after getsockname has refilled
  // dir.
  dir.sin_port = 0;
  socklen_t largo = sizeof dir;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0 || ::listen(fd, 8) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&dir), &largo) != 0) {
    ::close(fd);
    return -1;
  }
  puerto = ntohs(dir.sin_port);
  return fd;
}

// Nothing calls accept: the kernel completes the handshake from the listen backlog, so clients
// connect yet hear nothing.
PuertoMudo::PuertoMudo() { fd_ = EscuchaEnLoopback(puerto_); }

PuertoMudo::~PuertoMudo() {
  if (fd_ >= 0) ::close(fd_);
}

std::uint16_t PuertoCerrado() {
  std::uint16_t puerto = 0;
  const int fd = EscuchaEnLoopback(puerto);
  if (fd >= 0) ::close(fd);
  return puerto;
}

int ConectaComo(uid_t uid, gid_t gid, const std::vector<gid_t>& grupos, std::uint16_t puerto) {
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return -1;
  // The child makes system calls only (other threads of the test may hold
  // a lock it would otherwise wait for).
  const pid_t hijo = ::fork();
  if (hijo == 0) {
    ::close(par[0]);
    // Groups and gid go first, because setuid gives up the privilege both calls need.
    if (::setgroups(grupos.size(), grupos.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in dir{};
    dir.sin_family = AF_INET;
    dir.sin_port = htons(puerto);
    dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0) ::_exit(2);
    // The descriptor travels as ancillary data, which on a stream socket needs at least one
    // ordinary byte to carry it.
    char dato = 'c';
    iovec iov{&dato, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    cmsghdr* c = CMSG_FIRSTHDR(&m);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(c), &fd, sizeof fd);
    ::_exit(::sendmsg(par[1], &m, MSG_NOSIGNAL) == 1 ? 0 : 3);
  }
  ::close(par[1]);
  int fd = -1;
  if (hijo > 0) {
    char dato = 0;
    iovec iov{&dato, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr m{};
    m.msg_iov = &iov;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    // If the child exits without sending, this reads 0 bytes, since the parent has closed its own
    // copy of par[1], and fd stays -1.
    if (::recvmsg(par[0], &m, MSG_CMSG_CLOEXEC) == 1)
      if (const cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr && c->cmsg_type == SCM_RIGHTS)
        std::memcpy(&fd, CMSG_DATA(c), sizeof fd);
    ::waitpid(hijo, nullptr, 0);
  }
  ::close(par[0]);
  return fd;
}

}  // namespace qz::prueba
