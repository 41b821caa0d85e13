// Who is at the other end of a TCP connection on this machine.
//
// A TCP connection on loopback has both of its sockets in this kernel, and
// the kernel knows the account each belongs to. The lookup asks the
// kernel's socket-diagnostics interface (netlink, as `ss` does) for the one
// socket whose local and remote ends are exactly the connection's four
// addresses, and takes it only when it is ESTABLISHED (or, for a server's
// end, closing while its process still holds it): a socket its owner has
// closed (an orphan the kernel keeps to finish the connection, listed with
// no owner), a connection request, a listener or a socket of another
// connection never answers for it. Nothing here trusts what the other end
// says of itself.
#pragma once

#include <netinet/in.h>
#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>

namespace qz::conexionlocal {

// The kernel's record of one socket.
struct Socket {
  uid_t uid = 0;
  std::uint64_t inodo = 0;  // 0: no process holds it any more
  int estado = 0;           // TCP state (1 ESTABLISHED)
};

// The socket whose local end is `local` and remote end is `remoto` (IPv4;
// a dual-stack socket carrying an IPv4 connection counts), ESTABLISHED;
// nothing when there is none, the kernel cannot be asked, or the answer is
// not exactly that socket.
std::optional<Socket> BuscaSocket(const sockaddr_in& local, const sockaddr_in& remoto);

// For a client, on its connected socket: the owner of the server's end of
// this very connection. A server end not yet accepted counts (it is the
// listener's owner's), and so does one the server has already closed
// while a process still holds it (a server that answered a refusal at
// once); one still finishing the handshake, which has no owner yet, is
// waited for a moment (2 s at most) and never believed, nor is an end no
// process holds any more.
std::optional<uid_t> DuenoDelServidor(int fd);

// For a server, on an accepted socket: the owner of the client's end, only
// while a process still holds it open (a client that has closed its end
// has no owner left to believe).
std::optional<uid_t> DuenoDelCliente(int fd);

// Whether a client believes a server end owned by `dueno`: the
// installation's service account, root, or the client itself.
bool ServidorAdmitido(uid_t dueno);

// A check of the installation's XML-signature service: connects to the
// address and port, proves the owner of the server end, and closes.
// NoEscucha: nothing holds the port (the connection was refused);
// NoResponde: the connection was not taken within the wait (something may
// hold the port, too busy to take it).
struct Comprobacion {
  enum class Estado { Responde, NoEscucha, Ajeno, NoResponde } estado = Estado::NoEscucha;
  uid_t dueno = 0;     // who holds the port (0 when unknown)
  std::string motivo;  // all but Responde: the line to show
};
Comprobacion CompruebaServicio(const std::string& direccion, std::uint16_t puerto, int esperaMs);

// The line that refuses a server end held by another account, or whose
// owner could not be known (nothing).
std::string TextoRechazo(const std::optional<uid_t>& dueno, std::uint16_t puerto);

}  // namespace qz::conexionlocal
