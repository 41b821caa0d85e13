// The listening side of the XML-signature service: TCP on the configured
// address, one request per connection.
//
// Only the service's own user, root (when the service runs as the
// installation's services' account) and the members of one group the
// installation names may use it: the caller of a loopback connection is the
// owner of the client's live socket of that very connection, as the kernel
// records it (a client that has already closed its end has no owner to
// believe), and a connection from anyone else, or from another machine, is
// answered with an error status.
//
// Each request is worked as its caller: the request's process takes the
// caller's groups, group and user before it decodes the request, and gives
// up every capability, so the kernel decides each file access as for the
// caller itself (ACLs, every directory on the way, sticky directories,
// links). The requests of root and of the service's own user run as the
// service's user. Acting for a member needs the right to change identity
// (CAP_SETUID and CAP_SETGID, with CAP_KILL to end the workers): the main
// process keeps those and nothing else, and without them (the services'
// account, or a member, started by hand) it serves its own user alone and
// tells the others how it must be started.
//
// A connection's caller is known when it is accepted: one the service does
// not serve is answered at once, and its connection held (reading nothing
// it sends) until the caller closes it or a few seconds pass, so that the
// caller can still prove from the kernel who refused it. A few of them are
// held per caller, and a bound for all; a new refusal is always held, and
// makes room by letting go the oldest of its own caller's when that caller
// has its share, else the oldest of whoever holds the most: no caller can
// use up the others' room. The others' connections are received with a size
// limit (kMaxPeticion), a short limit between reads (an idle connection is
// closed) and one for the whole request; each caller has a bound on the
// connections it has open at once, and the members together one more.
// Accepting never stops, so that nobody's connections keep another's out of
// the listening queue.
//
// What decides a connection costs a lookup in the kernel and nothing more:
// the account database is read once for each caller, and again when its
// files change (or a moment later, for its other sources). Root's and the
// service's own user's connections are taken first of those accepted
// together, and every other caller has a rate: beyond it (an account that
// opens and closes connections as fast as it can) its connections are
// refused at once and let go, so that it slows down nobody but itself.
//
// Only a request that has arrived whole takes one of the few working slots.
// Some of them are kept for root and the service's own user (the automatic
// signer, the signing server's checks): the members together take the
// rest, and no member more than half of that, so that members whose
// workers never end (they run as their callers, who may stop them) keep
// neither each other nor root and the account waiting. Each request is
// worked in a process of its own, ended when it passes its time limit, so
// that no request (a file that never ends, a document that never finishes)
// can hold a slot or the stop of the service. That process is also bounded
// in memory: it may grow by a fixed margin plus a multiple of what the
// files the request reads hold on disk (a signature that carries a large
// data file needs a few times its size), and a request that needs more (a
// document built to swell once parsed) is ended with an error reply while
// the service goes on. The members' workers together, and each member's,
// have a bound on what they may take so: a member's worker first tells the
// main process its allowance, and gets "busy" at once when the allowances
// already granted to the members (or to that member) leave no room for it. A request that is ended (its limits, the service's
// stop, a crash) leaves nothing behind: the main process has what the
// worker made removed as the caller, by a process the caller can neither
// stop nor trace, and what that could not remove is tried again at the
// next request.
//
// The workers' lines (their standard output and error) go through a pipe
// to the main process, which alone writes them to its own: a worker, which
// runs as a member, holds no descriptor of the service's log.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "tools/ServicioFirmaXml/FicherosPeticion.h"

namespace qz::servicioxml {

class ServidorFirmaXml {
 public:
  struct Opciones {
    std::string direccion = "127.0.0.1";
    std::uint16_t puerto = 7770;  // 0: one the system chooses
    int esperaMs = 5000;          // to receive the whole request, and to send the reply
    int procesoMs = 120000;       // to work one request
    int lecturaMs = 1000;         // between two reads of a request being received
    int simultaneas = 8;          // requests worked at once
    int reservadas = 2;           // of them, kept for root and the service's own user
    int recibiendo = 64;          // members' connections being received at once
    int conexionesPorLlamante = 16;  // connections being received of one member (root's and
                                     // the service's own user's: `recibiendo` each)
    // What one request's process may grow by: memoriaBase plus
    // memoriaPorByte times the size of the files the request names.
    std::uint64_t memoriaBase = std::uint64_t{256} << 20;
    unsigned memoriaPorByte = 4;
    // What the members' workers may be allowed together, and one member's
    // (0: half of the machine's memory, and half of that).
    std::uint64_t memoriaMiembros = 0;
    std::uint64_t memoriaPorMiembro = 0;
    // How fast each caller but root and the service's own user may open
    // connections: `rafaga` at once, and `conexionesPorSegundo` from then
    // on; beyond that they are refused at once, and not held.
    double conexionesPorSegundo = 200;
    int rafaga = 100;
    std::optional<uid_t> usuario;  // the service's own user; geteuid() by default
    std::optional<gid_t> grupo;    // the members of this group are served as themselves
    // The installation's services' account: root's requests are served
    // (as the service's user) when the service runs as it, or as root.
    std::optional<uid_t> cuenta;
    // Whether members can be served: by default, whether the process may
    // change identity (PuedeCambiarIdentidad).
    std::optional<bool> cambiaIdentidad;
    // The work of one request, from its body and its caller to its reply
    // frame (the service's own by default; a test puts a worker that never
    // ends here).
    std::function<std::string(std::string_view, const Llamante&)> atiende;
  };

  ServidorFirmaXml() = default;
  ~ServidorFirmaXml();
  ServidorFirmaXml(const ServidorFirmaXml&) = delete;
  ServidorFirmaXml& operator=(const ServidorFirmaXml&) = delete;

  // Listens and starts serving; false, with the reason, when it cannot.
  bool Inicia(const Opciones& opciones, std::string* motivo);
  std::uint16_t Puerto() const { return puerto_; }
  // Stops accepting and ends the requests being worked (at once).
  void Para();

 private:
  void Bucle();

  Opciones op_;
  int escucha_ = -1;
  int parada_[2] = {-1, -1};
  std::uint16_t puerto_ = 0;
  int registro_[2] = {-1, -1};  // the workers' lines to the main process
  std::thread hilo_;
};

// How many requests the members together have worked at once: the slots
// but those kept for root and the service's own user (at least one).
int PlazasMiembros(const ServidorFirmaXml::Opciones& op);
// How many requests of one caller are worked at once: half of the slots it
// may take (the members' for a member, all of them for root and the
// service's own user; at least one), so that no caller can keep the others
// waiting.
int PlazasPorLlamante(const ServidorFirmaXml::Opciones& op, bool miembro = false);

// The memory one request's process may grow by (see Opciones).
std::uint64_t MemoriaPermitida(const ServidorFirmaXml::Opciones& op, std::string_view cuerpo);
// The bounds of the members' workers' allowances together and of one
// member's (Opciones, with the machine's defaults filled in).
std::uint64_t MemoriaMiembros(const ServidorFirmaXml::Opciones& op);
std::uint64_t MemoriaPorMiembro(const ServidorFirmaXml::Opciones& op);

// Whether a user may use the service: it is `usuario`, or a member of
// `grupo` (its primary group or a supplementary one).
bool UsuarioAdmitido(uid_t quien, uid_t usuario, std::optional<gid_t> grupo);
bool UsuarioAdmitido(const Llamante& quien, uid_t usuario, std::optional<gid_t> grupo);

// Why the service `op` (its options filled in by Inicia) does not serve
// `quien`, or nothing when it does.
std::optional<std::string> MotivoRechazo(const Llamante& quien, const ServidorFirmaXml::Opciones& op);

}  // namespace qz::servicioxml
