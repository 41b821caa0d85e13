#include "tests/support/red.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qz::prueba {

int EscuchaEnLoopback(std::uint16_t& puerto) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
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

}  // namespace qz::prueba
