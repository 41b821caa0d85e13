// Loopback sockets for the fake servers of the tests.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <vector>

namespace qz::prueba {

// A TCP socket listening on 127.0.0.1 at a port the system chooses (into
// `puerto`); -1 when it cannot be made.
int EscuchaEnLoopback(std::uint16_t& puerto);

// A loopback port where a socket listens but nobody ever answers: a client
// connects and then waits for the greeting forever.
class PuertoMudo {
 public:
  PuertoMudo();
  ~PuertoMudo();
  PuertoMudo(const PuertoMudo&) = delete;
  PuertoMudo& operator=(const PuertoMudo&) = delete;
  std::uint16_t Puerto() const { return puerto_; }

 private:
  int fd_ = -1;
  std::uint16_t puerto_ = 0;
};

// A loopback port nobody listens on (a connection is refused).
std::uint16_t PuertoCerrado();

// A connection to 127.0.0.1:`puerto` whose client end is another account's
// (made by a child process that takes `uid`, `gid` and `grupos`, and handed
// back), held by this process: a server sees that account as its caller
// while the test works the connection itself. -1 when it cannot be made
// (root only).
int ConectaComo(uid_t uid, gid_t gid, const std::vector<gid_t>& grupos, std::uint16_t puerto);

}  // namespace qz::prueba
