#include "core/profiles/DerechosGrupo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/ficheros.h"

namespace qz::perfiles {

namespace {

// The owner's rights copied to the group; the other bits (setgid
// included) stay, except that a directory keeps for others only what its
// parent (`padre`, its mode) gives them.
mode_t ConDerechosGrupo(mode_t modo, mode_t padre) {
  mode_t r = (modo & 07777) | ((modo & S_IRWXU) >> 3);
  if (S_ISDIR(modo)) r &= ~S_IRWXO | (padre & S_IRWXO);
  return r;
}

// The mode of a shared directory, or 0 when it is not one.
mode_t ModoCompartido(const std::string& directorio) {
  struct stat st {};
  if (::stat(directorio.empty() ? "." : directorio.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) ||
      (st.st_mode & S_IWGRP) == 0)
    return 0;
  return st.st_mode;
}

}  // namespace

bool DirectorioCompartido(const std::string& directorio) { return ModoCompartido(directorio) != 0; }

bool DaDerechosGrupo(const std::string& ruta) {
  const mode_t padre = ModoCompartido(qz::ficheros::DirectorioDeRuta(ruta));
  if (padre == 0) return true;
  // Reached as any name in a shared directory is: a link a member swapped
  // in meanwhile widens nothing of what it points at. The change is made on
  // the file reached, through its descriptor's own name.
  int fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH);
  if (fd < 0 && errno == EISDIR) fd = qz::ficheros::AbreSinEnlaces(ruta, O_PATH | O_DIRECTORY);
  if (fd < 0) return false;
  struct stat st {};
  bool hecho = ::fstat(fd, &st) == 0;
  if (hecho) {
    const mode_t modo = ConDerechosGrupo(st.st_mode, padre);
    hecho = modo == (st.st_mode & 07777) || ::chmod(("/proc/self/fd/" + std::to_string(fd)).c_str(), modo) == 0;
  }
  const int e = errno;
  ::close(fd);
  errno = e;
  return hecho;
}

bool DaDerechosGrupo(int fd, const std::string& directorio) {
  const mode_t padre = ModoCompartido(directorio);
  if (padre == 0) return true;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return false;
  const mode_t modo = ConDerechosGrupo(st.st_mode, padre);
  return modo == (st.st_mode & 07777) || ::fchmod(fd, modo) == 0;
}

bool CreaDirectoriosCompartidos(const std::string& ruta, int* error) {
  return qz::ficheros::CreaDirectorios(ruta, error, [](const std::string& d) { return DaDerechosGrupo(d); });
}

bool EscribeCompartido(const std::string& ruta, std::string_view datos, int* error) {
  if (!qz::ficheros::EscribeAtomico(ruta, datos, error)) return false;
  DaDerechosGrupo(ruta);
  return true;
}

int CopiaCompartida(const std::string& origen, const std::string& destino, bool fallarSiExiste) {
  const int r = qz::ficheros::CopiaFichero(origen, destino, fallarSiExiste);
  if (r == 0) DaDerechosGrupo(destino);
  return r;
}

}  // namespace qz::perfiles
