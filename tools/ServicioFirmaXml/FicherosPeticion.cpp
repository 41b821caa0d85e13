#include "tools/ServicioFirmaXml/FicherosPeticion.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/Protocolo.h"

namespace qz::servicioxml {

namespace {

std::string& NombrePrivado() {
  static std::string n;
  return n;
}

// What a request left in its private directory (files only: nothing makes
// directories there), then the directory itself, only while its name in
// `directorio` still leads to it: one renamed away is not followed, and what
// took its name is not the request's.
void BorraPrivado(int directorio, int privado, const std::string& nombre) {
  std::vector<std::string> restos;
  const int copia = ::fcntl(privado, F_DUPFD_CLOEXEC, 0);
  if (DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) restos.emplace_back(e->d_name);
    ::closedir(d);
  } else if (copia >= 0) {
    ::close(copia);
  }
  for (const std::string& r : restos) ::unlinkat(privado, r.c_str(), 0);
  struct stat propio, actual;
  if (::fstat(privado, &propio) == 0 && ::fstatat(directorio, nombre.c_str(), &actual, AT_SYMLINK_NOFOLLOW) == 0 &&
      propio.st_dev == actual.st_dev && propio.st_ino == actual.st_ino)
    ::unlinkat(directorio, nombre.c_str(), AT_REMOVEDIR);
}

}  // namespace

void PonNombrePrivado(std::string nombre) { NombrePrivado() = std::move(nombre); }

std::string NuevoNombrePrivado() {
  unsigned char b[6];
  if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return {};
  return kPrefijoPrivado + qz::texto::FormatoC("%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
}

Descriptor& Descriptor::operator=(Descriptor&& o) noexcept {
  if (this != &o) {
    Cierra();
    fd_ = o.fd_;
    o.fd_ = -1;
  }
  return *this;
}

void Descriptor::Cierra() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::string RutaDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

std::string LugarDescriptor(int fd) {
  std::string lugar(PATH_MAX + 1, '\0');
  const ssize_t n = ::readlink(RutaDescriptor(fd).c_str(), lugar.data(), lugar.size());
  // A file removed since it was opened is named with " (deleted)": no path
  // of the file system any more.
  if (n <= 0 || static_cast<std::size_t>(n) >= lugar.size() || lugar.front() != '/') return {};
  lugar.resize(static_cast<std::size_t>(n));
  return lugar;
}

bool SalidaPrivada::Prepara(Descriptor directorio, const std::string& nombre) {
  directorio_ = std::move(directorio);
  nombre_ = nombre;
  // The name the service chose for this request, else one of its own.
  const bool elegido = !NombrePrivado().empty();
  for (int intento = 0; intento < 100; ++intento) {
    const std::string n = elegido ? NombrePrivado() : NuevoNombrePrivado();
    if (n.empty()) return false;
    if (::mkdirat(directorio_.fd(), n.c_str(), 0700) != 0) {
      if (errno == EEXIST && !elegido) continue;
      return false;
    }
    // What the name leads to now must be the directory just made, closed
    // to everybody else; another one put in its place meanwhile is left
    // alone.
    Descriptor d(::openat(directorio_.fd(), n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (!d.Valido() || ::fstat(d.fd(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 077) != 0) {
      errno = EPERM;
      return false;
    }
    privado_ = std::move(d);
    nombrePrivado_ = n;
    ruta_ = RutaDescriptor(privado_.fd()) + "/" + nombre_;
    return true;
  }
  errno = EEXIST;
  return false;
}

bool SalidaPrivada::Coloca(bool reemplaza) {
  Descriptor f(::openat(privado_.fd(), nombre_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f.Valido()) return errno == ENOENT;
  struct stat st, dir;
  if (::fstat(f.fd(), &st) != 0 || ::fstat(directorio_.fd(), &dir) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  const mode_t modo = (dir.st_mode & S_IWGRP) != 0 ? 0660 : 0600;
  if ((st.st_mode & 07777) != modo && ::fchmod(f.fd(), modo) != 0) return false;
  return ::renameat2(privado_.fd(), nombre_.c_str(), directorio_.fd(), nombre_.c_str(),
                     reemplaza ? 0u : RENAME_NOREPLACE) == 0;
}

SalidaPrivada::~SalidaPrivada() {
  if (privado_.Valido()) BorraPrivado(directorio_.fd(), privado_.fd(), nombrePrivado_);
}

void LimpiaSalidaPrivada(std::string_view cuerpo, const std::string& nombre) {
  const std::optional<Peticion> p = DecodificaPeticion(cuerpo, nullptr);
  if (!p || p->salida.empty() || nombre.rfind(kPrefijoPrivado, 0) != 0) return;
  Descriptor dir(qz::ficheros::AbreSinEnlaces(qz::ficheros::DirectorioDeRuta(p->salida), O_RDONLY | O_DIRECTORY));
  if (!dir.Valido()) return;
  Descriptor privado(::openat(dir.fd(), nombre.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st;
  if (privado.Valido() && ::fstat(privado.fd(), &st) == 0 && st.st_uid == ::geteuid())
    BorraPrivado(dir.fd(), privado.fd(), nombre);
}

}  // namespace qz::servicioxml
