// The files of one request of the XML-signature service, as its caller may
// not change them under it. The applications' directories are shared with
// the callers, who may rename, replace and link names there while a request
// runs; so every file is opened once, without following any symbolic link
// on its way, checked through that descriptor, and read only from it, and an
// output is made in a directory the service made and holds open, then moved
// into the directory it also holds open. No name is looked up again after
// it was checked.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace qz::servicioxml {

// Who sent a request: the owner of the client's end of its connection, as
// the kernel records it, with the account's name and groups (primary and
// supplementary).
struct Llamante {
  uid_t uid = 0;
  std::string nombre;
  std::vector<gid_t> grupos;
};

// The account behind a user id; nothing when the account database does not
// know it.
std::optional<Llamante> DatosLlamante(uid_t uid);

// Whether the caller could itself read (R_OK) or write into (W_OK | X_OK)
// a file with this status, by its permission bits as the kernel applies
// them (the owner's, else the group's, else everybody's). Root and the
// service's own user always could: the service adds no right to anyone
// else.
bool PuedeUsar(const struct stat& st, const Llamante& quien, int acceso);
bool EsDelServicioORoot(const Llamante& quien);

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

// Opens an absolute path without following a symbolic link anywhere on it:
// each component is opened with O_NOFOLLOW from the directory before it, so
// a link met on the way (ELOOP, ENOTDIR) ends the walk. `flags` are those
// of the last component (O_NOFOLLOW and O_CLOEXEC added). -1 with errno.
int AbreSinEnlaces(const std::string& ruta, int flags);

// The name under which a library that only takes paths reaches an open
// descriptor: /proc/self/fd/N names the open file itself (a directory's
// files are reached below it), never a path looked up anew.
std::string RutaDescriptor(int fd);

// An output of a request, made where nobody else can enter: a private
// directory (mode 0700) that the service makes inside the output's
// directory, so that the final move stays on one file system. The work
// writes into Ruta(); Coloca() moves the result into the output's directory,
// and the end of the object removes what the service made itself, all
// through the descriptors of the two directories: a caller who renames the
// private directory away, or puts a link in its place, changes nothing the
// service touches.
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
  // Moves what the work wrote over the output's name, with the mode (and
  // the group, when there is one) of the service's outputs. Nothing written
  // is no error. False, with errno, when it cannot.
  bool Coloca(std::optional<gid_t> grupo);

 private:
  Descriptor directorio_, privado_;
  std::string nombre_, nombrePrivado_, ruta_;
};

}  // namespace qz::servicioxml
