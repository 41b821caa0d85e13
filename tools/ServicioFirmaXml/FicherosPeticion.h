// The files of one request of the XML-signature service. The request's
// worker runs as its caller (see Servidor.h): the kernel decides what it may
// open, read, make, rename and remove exactly as for the caller itself. What
// is left here is the service's own discipline: a file is opened once,
// through qz::ficheros::AbreSinEnlaces (a link that a directory's other
// writers could have put on its way is never followed, for any caller), and
// read only through that descriptor; and an output is made in a directory of its own beside its
// final name and moved into place only when the request succeeded, so that
// a failed request places nothing and an ended one leaves nothing behind.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cuentaservicio.h"

namespace qz::servicioxml {

// Who sent a request: the owner of the client's end of its connection, as
// the kernel records it, with the account's name and groups (primary and
// supplementary) as the account database gives them.
using Llamante = qz::cuentaservicio::Identidad;

// A descriptor closed with its owner.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Cierra(); }
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int fd() const { return fd_; }
  bool Valido() const { return fd_ >= 0; }
  void Cierra();

 private:
  int fd_ = -1;
};

// The name under which a library that only takes paths reaches an open
// descriptor: /proc/self/fd/N names the open file itself (a directory's
// files are reached below it), never a path looked up anew.
std::string RutaDescriptor(int fd);
// Where an open file or directory lies: the path the kernel keeps for the
// descriptor (what was opened, not a name looked up anew); empty when it
// cannot be told.
std::string LugarDescriptor(int fd);

// The name of the private directory of this process's request (see
// SalidaPrivada): the service's main process chooses it before it starts
// the request's worker, so that it can remove what a worker that was ended
// (its time or memory limit, the service's stop) left there. Empty: a name
// of the request's own.
void PonNombrePrivado(std::string nombre);
std::string NuevoNombrePrivado();
inline constexpr const char* kPrefijoPrivado = ".qzservicio.";

// An output of a request, made apart: a private directory (mode 0700) that
// the request makes inside the output's directory, so that the final move
// stays on one file system. The work writes into Ruta(); Coloca() moves the
// result into the output's directory, and the end of the object removes
// what the request made, all through the descriptors of the two
// directories.
class SalidaPrivada {
 public:
  SalidaPrivada() = default;
  ~SalidaPrivada();
  SalidaPrivada(const SalidaPrivada&) = delete;
  SalidaPrivada& operator=(const SalidaPrivada&) = delete;

  // `directorio`: the output's directory, opened and checked by the caller
  // (kept for the object's life); `nombre`: the output's file name there. False,
  // with errno, when the private directory cannot be made.
  bool Prepara(Descriptor directorio, const std::string& nombre);
  // Where the work writes the output.
  const std::string& Ruta() const { return ruta_; }
  // Moves what the work wrote to the output's name: in a directory its
  // group may write (an application's, shared by several accounts) a file
  // its group reads and replaces (0660), else its owner's alone (0600),
  // whatever the umask. `reemplaza` false: only while nothing has that name
  // (EEXIST otherwise), so that a new signature never takes the place of a
  // file made meanwhile. Nothing written is no error. False, with errno,
  // when it cannot.
  bool Coloca(bool reemplaza);

 private:
  Descriptor directorio_, privado_;
  std::string nombre_, nombrePrivado_, ruta_;
};

// Removes the private directory `nombre` that a request of `cuerpo` (a
// request body) left in its output's directory, and what it holds: run by
// a process that acts as the request's caller, once the request's worker
// has ended without doing it itself.
void LimpiaSalidaPrivada(std::string_view cuerpo, const std::string& nombre);

}  // namespace qz::servicioxml
