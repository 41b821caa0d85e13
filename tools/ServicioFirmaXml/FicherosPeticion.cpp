#include "tools/ServicioFirmaXml/FicherosPeticion.h"

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <grp.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/texto.h"

namespace qz::servicioxml {

std::optional<Llamante> DatosLlamante(uid_t uid) {
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) != 0 || r == nullptr) return std::nullopt;
  Llamante l;
  l.uid = uid;
  l.nombre = pw.pw_name;
  int n = 64;
  l.grupos.resize(static_cast<std::size_t>(n));
  if (::getgrouplist(pw.pw_name, pw.pw_gid, l.grupos.data(), &n) < 0) {
    l.grupos.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, l.grupos.data(), &n) < 0) n = 0;
  }
  l.grupos.resize(static_cast<std::size_t>(n));
  if (std::find(l.grupos.begin(), l.grupos.end(), pw.pw_gid) == l.grupos.end()) l.grupos.push_back(pw.pw_gid);
  return l;
}

bool EsDelServicioORoot(const Llamante& quien) { return quien.uid == 0 || quien.uid == ::geteuid(); }

bool PuedeUsar(const struct stat& st, const Llamante& quien, int acceso) {
  if (EsDelServicioORoot(quien)) return true;
  unsigned bits;
  if (st.st_uid == quien.uid) bits = (st.st_mode >> 6) & 7u;
  else if (std::find(quien.grupos.begin(), quien.grupos.end(), st.st_gid) != quien.grupos.end())
    bits = (st.st_mode >> 3) & 7u;
  else bits = st.st_mode & 7u;
  const auto pedido = static_cast<unsigned>(acceso);
  return (bits & pedido) == pedido;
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

int AbreSinEnlaces(const std::string& ruta, int flags) {
  if (ruta.empty() || ruta.front() != '/') {
    errno = EINVAL;
    return -1;
  }
  std::vector<std::string> partes;
  for (std::size_t i = 0; i < ruta.size();) {
    const std::size_t fin = std::min(ruta.find('/', i), ruta.size());
    const std::string parte = ruta.substr(i, fin - i);
    if (parte == "..") {
      errno = EINVAL;  // the callers hand resolved paths
      return -1;
    }
    if (!parte.empty() && parte != ".") partes.push_back(parte);
    i = fin + 1;
  }
  if (partes.empty()) return ::open("/", flags | O_CLOEXEC);
  Descriptor dir(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.Valido()) return -1;
  for (std::size_t i = 0; i + 1 < partes.size(); ++i) {
    Descriptor siguiente(::openat(dir.fd(), partes[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!siguiente.Valido()) return -1;
    struct stat st;
    if (::fstat(siguiente.fd(), &st) != 0 || !S_ISDIR(st.st_mode)) {
      errno = ENOTDIR;
      return -1;
    }
    dir = std::move(siguiente);
  }
  return ::openat(dir.fd(), partes.back().c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
}

std::string RutaDescriptor(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

bool SalidaPrivada::Prepara(Descriptor directorio, const std::string& nombre) {
  directorio_ = std::move(directorio);
  nombre_ = nombre;
  for (int intento = 0; intento < 100; ++intento) {
    unsigned char b[6];
    if (::getrandom(b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return false;
    const std::string n = ".qzservicio." + qz::texto::FormatoC("%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
    if (::mkdirat(directorio_.fd(), n.c_str(), 0700) != 0) {
      if (errno == EEXIST) continue;
      return false;
    }
    // What the name leads to now must be the directory just made: the
    // service's own, closed to everybody else. Another one put in its place
    // meanwhile is left alone.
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

bool SalidaPrivada::Coloca(std::optional<gid_t> grupo) {
  Descriptor f(::openat(privado_.fd(), nombre_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!f.Valido()) return errno == ENOENT;
  struct stat st;
  if (::fstat(f.fd(), &st) != 0) return false;
  if (!S_ISREG(st.st_mode)) {
    errno = EINVAL;
    return false;
  }
  if (grupo && ::fchown(f.fd(), static_cast<uid_t>(-1), *grupo) != 0) return false;
  if (::fchmod(f.fd(), grupo ? 0640 : 0600) != 0) return false;
  return ::renameat(privado_.fd(), nombre_.c_str(), directorio_.fd(), nombre_.c_str()) == 0;
}

SalidaPrivada::~SalidaPrivada() {
  if (!privado_.Valido()) return;
  // Whatever a failed write left: files only, nothing makes directories there.
  std::vector<std::string> restos;
  const int copia = ::fcntl(privado_.fd(), F_DUPFD_CLOEXEC, 0);
  if (DIR* d = copia >= 0 ? ::fdopendir(copia) : nullptr) {
    while (const dirent* e = ::readdir(d))
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) restos.emplace_back(e->d_name);
    ::closedir(d);
  } else if (copia >= 0) {
    ::close(copia);
  }
  for (const std::string& r : restos) ::unlinkat(privado_.fd(), r.c_str(), 0);
  // The directory itself, only while its name still leads to it: one that
  // was renamed away is not followed, and what took its name is not ours.
  struct stat propio, actual;
  if (::fstat(privado_.fd(), &propio) == 0 &&
      ::fstatat(directorio_.fd(), nombrePrivado_.c_str(), &actual, AT_SYMLINK_NOFOLLOW) == 0 &&
      propio.st_dev == actual.st_dev && propio.st_ino == actual.st_ino)
    ::unlinkat(directorio_.fd(), nombrePrivado_.c_str(), AT_REMOVEDIR);
}

}  // namespace qz::servicioxml
