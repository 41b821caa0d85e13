#include "core/profiles/DerechosGrupo.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ficheros.h"

namespace qz::perfiles {

namespace {

// The owner's rights copied to the group; the other bits (setgid
// included) stay.
mode_t ConDerechosGrupo(mode_t modo) { return (modo & 07777) | ((modo & S_IRWXU) >> 3); }

std::string Contenedor(const std::string& ruta) {
  const std::string dir = qz::ficheros::DirectorioDeRuta(ruta);
  return dir.empty() ? std::string(".") : dir;
}

}  // namespace

bool DirectorioCompartido(const std::string& directorio) {
  struct stat st {};
  return ::stat(directorio.empty() ? "." : directorio.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWGRP) != 0;
}

bool DaDerechosGrupo(const std::string& ruta) {
  if (!DirectorioCompartido(Contenedor(ruta))) return true;
  struct stat st {};
  if (::stat(ruta.c_str(), &st) != 0) return false;
  const mode_t modo = ConDerechosGrupo(st.st_mode);
  return modo == (st.st_mode & 07777) || ::chmod(ruta.c_str(), modo) == 0;
}

bool DaDerechosGrupo(int fd, const std::string& directorio) {
  if (!DirectorioCompartido(directorio)) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const mode_t modo = ConDerechosGrupo(st.st_mode);
  return modo == (st.st_mode & 07777) || ::fchmod(fd, modo) == 0;
}

bool CreaDirectoriosCompartidos(const std::string& ruta, int* error) {
  if (error != nullptr) *error = 0;
  if (ruta.empty()) {
    if (error != nullptr) *error = ENOENT;
    return false;
  }
  if (qz::ficheros::EsDirectorio(ruta)) return true;
  for (std::size_t p = 1; p <= ruta.size(); ++p) {
    if (p != ruta.size() && ruta[p] != '/') continue;
    const std::string parte = ruta.substr(0, p);
    if (::mkdir(parte.c_str(), 0777) == 0) {
      if (!DaDerechosGrupo(parte)) {
        if (error != nullptr) *error = errno;
        return false;
      }
    } else if (errno != EEXIST) {
      if (error != nullptr) *error = errno;
      return false;
    }
  }
  if (qz::ficheros::EsDirectorio(ruta)) return true;
  if (error != nullptr) *error = ENOTDIR;
  return false;
}

}  // namespace qz::perfiles
