#include "core/profiles/DerechosGrupo.h"

#include <sys/stat.h>

#include "platform/ficheros.h"

namespace qz::perfiles {

namespace {

// The owner's rights copied to the group; the other bits (setgid
// included) stay.
mode_t ConDerechosGrupo(mode_t modo) { return (modo & 07777) | ((modo & S_IRWXU) >> 3); }

}  // namespace

bool DirectorioCompartido(const std::string& directorio) {
  struct stat st {};
  return ::stat(directorio.empty() ? "." : directorio.c_str(), &st) == 0 && S_ISDIR(st.st_mode) &&
         (st.st_mode & S_IWGRP) != 0;
}

bool DaDerechosGrupo(const std::string& ruta) {
  if (!DirectorioCompartido(qz::ficheros::DirectorioDeRuta(ruta))) return true;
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
  return qz::ficheros::CreaDirectorios(ruta, error, [](const std::string& d) { return DaDerechosGrupo(d); });
}

}  // namespace qz::perfiles
