#include "core/profiles/PerfilesProvisionales.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/ficheros.h"

namespace qz::perfiles {

namespace {

// The longest profile file name the scratch store builds paths for
// ("aplicgroupuserqz.cfg"), with room to spare; the store's paths hold 259
// characters.
constexpr std::size_t kNombreMasLargo = 32;

// Removes the files of a directory (not its subdirectories). 0 or an errno value.
int VaciaDirectorio(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return errno;
  int e = 0;
  while (struct dirent* entrada = ::readdir(d)) {
    const std::string nombre = entrada->d_name;
    if (nombre == "." || nombre == "..") continue;
    const std::string ruta = qz::ficheros::UneRuta(dir, nombre);
    struct stat st {};
    if (::lstat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    if (::unlink(ruta.c_str()) != 0 && e == 0) e = errno;
  }
  ::closedir(d);
  return e;
}

// Flushes a file or a directory to disk; failures are not errors (some file
// systems cannot sync a directory).
void Sincroniza(const std::string& ruta, int flags) {
  const int fd = ::open(ruta.c_str(), flags | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

PerfilesProvisionales::PerfilesProvisionales(const std::string& dirPerfiles, const std::string& nombre)
    : dirPerfiles_(dirPerfiles), directorio_(qz::ficheros::UneRuta(dirPerfiles, nombre)) {
  // The scratch store must never fall back to the real profiles directory:
  // it only gets a directory when the whole path fits.
  if (!dirPerfiles.empty() && directorio_.size() + kNombreMasLargo < sizeof perfiles_.m_szDirPerfiles)
    std::memcpy(perfiles_.m_szDirPerfiles, directorio_.c_str(), directorio_.size() + 1);
}

PerfilesProvisionales::~PerfilesProvisionales() {
  if (!creado_) return;
  VaciaDirectorio(directorio_);
  ::rmdir(directorio_.c_str());
}

int PerfilesProvisionales::Prepara() {
  if (perfiles_.m_szDirPerfiles[0] == '\0') return dirPerfiles_.empty() ? ENOENT : ENAMETOOLONG;
  struct stat st {};
  if (::lstat(directorio_.c_str(), &st) == 0) {
    if (!S_ISDIR(st.st_mode)) return EEXIST;
    // Left by a run that was interrupted: its files never replaced anything.
    const int e = VaciaDirectorio(directorio_);
    if (e != 0) return e;
    if (::rmdir(directorio_.c_str()) != 0) return errno;
  }
  if (::mkdir(directorio_.c_str(), 0777) != 0) return errno;
  creado_ = true;
  return 0;
}

std::string PerfilesProvisionales::Provisional(const char* nombreFichero) const {
  return qz::ficheros::UneRuta(directorio_, nombreFichero);
}

std::string PerfilesProvisionales::Definitivo(const char* nombreFichero) const {
  return qz::ficheros::UneRuta(dirPerfiles_, nombreFichero);
}

int PerfilesProvisionales::Crea(const char* nombreFichero) {
  const int fd = ::open(Provisional(nombreFichero).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

int PerfilesProvisionales::Copia(const char* nombreFichero) {
  return qz::ficheros::CopiaFichero(Definitivo(nombreFichero), Provisional(nombreFichero), false);
}

int PerfilesProvisionales::Coloca(const char* nombreFichero) {
  const std::string provisional = Provisional(nombreFichero);
  const std::string definitivo = Definitivo(nombreFichero);
  const int fd = ::open(provisional.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // The profiles are shared by several programs and users: the new file
  // takes the old one's permissions (and its owner, when allowed).
  struct stat st {};
  if (::stat(definitivo.c_str(), &st) == 0) {
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner or root may hand a file over; the permissions stay.
    }
  }
  int e = ::fsync(fd) == 0 ? 0 : errno;
  if (e == EINVAL) e = 0;  // a file system that cannot sync still renames
  ::close(fd);
  if (e != 0) return e;
  if (::rename(provisional.c_str(), definitivo.c_str()) != 0) return errno;
  Sincroniza(dirPerfiles_, O_RDONLY | O_DIRECTORY);
  return 0;
}

int CopiaNueva(const std::string& origen, const std::string& destino) {
  struct stat st {};
  if (::lstat(destino.c_str(), &st) == 0) return EEXIST;
  return qz::ficheros::CopiaFichero(origen, destino, false);
}

}  // namespace qz::perfiles
