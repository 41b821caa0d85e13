#include "core/profiles/PerfilesProvisionales.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/ficheros.h"

namespace qz::perfiles {

namespace {

// (The class has a member of the same name.)
using DirectorioAbierto = qz::ficheros::Directorio;

// The longest profile file name the scratch store builds paths for
// ("aplicgroupuserqz.cfg"), with room to spare; the store's paths hold 259
// characters.
constexpr std::size_t kNombreMasLargo = 32;

// Removes the files of a directory (not its subdirectories). What is not a
// file of the application (a link, a FIFO, a hard-linked file another
// administrator put there) stays, and its removal fails. 0 or an errno value.
int VaciaDirectorio(const DirectorioAbierto& dir) {
  int e = 0;
  std::vector<std::string> omitidos;
  const std::vector<qz::ficheros::EntradaDirectorio> entradas = dir.Lista("*", &e, &omitidos);
  if (e != 0) return e;
  for (const auto& entrada : entradas)
    if (!entrada.esDirectorio) omitidos.push_back(entrada.nombre);
  for (const std::string& nombre : omitidos) {
    const int r = dir.Borra(nombre);
    if (r != 0 && e == 0) e = r;
  }
  return e;
}

}  // namespace

PerfilesProvisionales::PerfilesProvisionales(const std::string& dirPerfiles, const std::string& nombre)
    : dirPerfiles_(dirPerfiles), nombre_(nombre), directorio_(qz::ficheros::UneRuta(dirPerfiles, nombre)) {
  // The scratch store must never fall back to the real profiles directory:
  // it only gets a directory when the whole path fits.
  if (!dirPerfiles.empty() && directorio_.size() + kNombreMasLargo < sizeof perfiles_.m_szDirPerfiles)
    std::memcpy(perfiles_.m_szDirPerfiles, directorio_.c_str(), directorio_.size() + 1);
}

PerfilesProvisionales::~PerfilesProvisionales() {
  if (!creado_) return;
  if (provisionalAbierto_.Abierto()) VaciaDirectorio(provisionalAbierto_);
  provisionalAbierto_ = DirectorioAbierto();
  perfilesAbierto_.BorraDirectorio(nombre_);
}

int PerfilesProvisionales::AbreDirectorios() {
  int e = 0;
  if (!perfilesAbierto_.Abierto()) {
    perfilesAbierto_ = DirectorioAbierto::Abre(dirPerfiles_, &e);
    if (e != 0) return e;
  }
  if (!provisionalAbierto_.Abierto()) provisionalAbierto_ = perfilesAbierto_.Subdirectorio(nombre_, &e);
  return e;
}

int PerfilesProvisionales::Prepara() {
  if (perfiles_.m_szDirPerfiles[0] == '\0') return dirPerfiles_.empty() ? ENOENT : ENAMETOOLONG;
  int e = 0;
  perfilesAbierto_ = DirectorioAbierto::Abre(dirPerfiles_, &e);
  if (e != 0) return e;
  struct stat st {};
  if (perfilesAbierto_.Estado(nombre_, st)) {
    if (!S_ISDIR(st.st_mode)) return EEXIST;
    // Left by a run that was interrupted: its files never replaced anything.
    const DirectorioAbierto anterior = perfilesAbierto_.Subdirectorio(nombre_, &e);
    if (e != 0) return e;
    if ((e = VaciaDirectorio(anterior)) != 0) return e;
    if ((e = perfilesAbierto_.BorraDirectorio(nombre_)) != 0) return e;
  }
  // Made by this run, so that one another run made meanwhile is never
  // emptied and removed as this run's own.
  bool creado = false;
  provisionalAbierto_ = perfilesAbierto_.CreaSubdirectorio(nombre_, &e, &creado);
  creado_ = creado;
  if (e == 0 && !creado) {
    provisionalAbierto_ = DirectorioAbierto();
    return EEXIST;
  }
  return e;
}

std::string PerfilesProvisionales::Provisional(const char* nombreFichero) const {
  return qz::ficheros::UneRuta(directorio_, nombreFichero);
}

std::string PerfilesProvisionales::Definitivo(const char* nombreFichero) const {
  return qz::ficheros::UneRuta(dirPerfiles_, nombreFichero);
}

int PerfilesProvisionales::Crea(const char* nombreFichero) {
  if (const int e = AbreDirectorios(); e != 0) return e;
  const int fd = provisionalAbierto_.AbreEscritura(nombreFichero, O_WRONLY | O_TRUNC);
  if (fd < 0) return errno;
  return ::close(fd) == 0 ? 0 : errno;
}

int PerfilesProvisionales::Copia(const char* nombreFichero) {
  if (const int e = AbreDirectorios(); e != 0) return e;
  return qz::ficheros::CopiaFichero(perfilesAbierto_, nombreFichero, provisionalAbierto_, nombreFichero, false);
}

int PerfilesProvisionales::Coloca(const char* nombreFichero) {
  if (const int e = AbreDirectorios(); e != 0) return e;
  const int fd = provisionalAbierto_.Abre(nombreFichero, O_RDONLY);
  if (fd < 0) return errno;
  // The profiles are shared by several programs and users: the new file
  // takes the old one's permissions (and its owner, when allowed).
  struct stat st {};
  if (perfilesAbierto_.Estado(nombreFichero, st) && S_ISREG(st.st_mode)) {
    ::fchmod(fd, st.st_mode & 07777);
    if (::fchown(fd, st.st_uid, st.st_gid) != 0) {
      // Only the owner or root may hand a file over; the permissions stay.
    }
  }
  int e = ::fsync(fd) == 0 ? 0 : errno;
  if (e == EINVAL) e = 0;  // a file system that cannot sync still renames
  ::close(fd);
  if (e != 0) return e;
  if ((e = provisionalAbierto_.Renombra(nombreFichero, perfilesAbierto_, nombreFichero, true)) != 0) return e;
  // Failures are not errors: some file systems cannot sync a directory.
  perfilesAbierto_.Sincroniza();
  return 0;
}

int CopiaNueva(const std::string& origen, const std::string& destino) {
  // Refused when anything (a link too) is at the name, and never put over
  // one made in between.
  return qz::ficheros::CopiaFichero(origen, destino, true);
}

}  // namespace qz::perfiles
