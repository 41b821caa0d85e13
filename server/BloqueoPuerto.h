// Where the signing server's one-server-per-port lock lives. The server
// holds an exclusive lock on this file for its life; the file itself stays
// when the server ends (empty, locked by nobody), and is made again by the
// next server of the port when it is missing.
//
// The file lies in a directory that only the server's user writes, so that
// no other account can take its name (a file, a FIFO or a link of another
// user's where the lock goes would keep the server from starting):
//   1. /run/quillexqz, the installation's runtime directory (made by
//      systemd-tmpfiles and by the unit's RuntimeDirectory=), when it is the
//      user's and nobody else may write it: the services' account;
//   2. else /run/user/UID, the user's own runtime directory, likewise;
//   3. else quillexqz-UID, which the server makes (0700) and uses only
//      while it is the user's and nobody else may write it (a server run by
//      hand by another user, a test's): in /run for root, which nobody else
//      writes, in /tmp for the others.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <string>

inline constexpr const char* kDirectorioBloqueosInstalacion = "/run/quillexqz";

// Whether `ruta` is a directory of `uid` that nobody else may write (no link).
inline bool DirectorioSoloDe(const std::string& ruta, uid_t uid) {
  struct stat st {};
  return ::lstat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid && (st.st_mode & 022) == 0;
}

// The directory of the locks of the servers `uid` runs (see above). The
// last one may not exist yet: the server makes it.
inline std::string DirectorioBloqueos(uid_t uid = ::geteuid()) {
  if (DirectorioSoloDe(kDirectorioBloqueosInstalacion, uid)) return kDirectorioBloqueosInstalacion;
  const std::string propio = "/run/user/" + std::to_string(uid);
  if (DirectorioSoloDe(propio, uid)) return propio;
  return std::string(uid == 0 ? "/run" : "/tmp") + "/quillexqz-" + std::to_string(uid);
}

// Whether the server makes the directory itself (the last case above).
inline bool DirectorioBloqueosPropio(const std::string& directorio) {
  return directorio.rfind("/tmp/quillexqz-", 0) == 0 || directorio.rfind("/run/quillexqz-", 0) == 0;
}

inline std::string NombreBloqueoPuerto(int puerto) { return "quillexqz-" + std::to_string(puerto) + ".lock"; }

// The lock file of the port for a server run by `uid`.
inline std::string FicheroBloqueoPuerto(int puerto, uid_t uid = ::geteuid()) {
  return DirectorioBloqueos(uid) + "/" + NombreBloqueoPuerto(puerto);
}

// What a server of `uid` leaves at a port (tests, benchmarks): noted before
// the server starts, Borra removes, once it has ended, the lock file and the
// lock directory it made, and nothing that was there before it (another
// server's lock, the directory holding it, a lock of this port left by an
// earlier server).
class RestosBloqueoPuerto {
 public:
  explicit RestosBloqueoPuerto(int puerto, uid_t uid = ::geteuid())
      : directorio_(DirectorioBloqueos(uid)), fichero_(directorio_ + "/" + NombreBloqueoPuerto(puerto)),
        habiaDirectorio_(Existe(directorio_)), habiaFichero_(Existe(fichero_)) {}

  void Borra() const {
    if (!habiaFichero_) ::unlink(fichero_.c_str());
    // Only the directories the server makes, once empty.
    if (!habiaDirectorio_ && DirectorioBloqueosPropio(directorio_)) ::rmdir(directorio_.c_str());
  }

 private:
  static bool Existe(const std::string& ruta) {
    struct stat st {};
    return ::lstat(ruta.c_str(), &st) == 0;
  }

  std::string directorio_;
  std::string fichero_;
  bool habiaDirectorio_;
  bool habiaFichero_;
};
