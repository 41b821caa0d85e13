#include "platform/escrituraaparte.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace qz::ficheros {

EscrituraAparte::EscrituraAparte(const std::string& ruta) : nombre_(NombreDeRuta(ruta)) {
  dir_ = Directorio::Abre(DirectorioDeRuta(ruta), &error_);
  if (!dir_.Abierto()) return;
  static std::atomic<unsigned> contador{0};
  for (int intento = 0; intento < 100; ++intento) {
    temporal_ = "." + nombre_ + ".qz" + std::to_string(::getpid()) + "." + std::to_string(contador.fetch_add(1));
    // Made exclusively: whatever is at the name (planted or left over) is
    // left alone and another name tried.
    fd_ = dir_.Crea(temporal_, O_RDWR, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temporal_.clear();
  }
}

EscrituraAparte::~EscrituraAparte() { Descarta(); }

int EscrituraAparte::Coloca() {
  if (fd_ < 0) return error_ != 0 ? error_ : EBADF;
  // Outside a shared directory the file it replaces lends its mode; in one
  // the new file's (the group's rights) stands.
  struct stat st {};
  if (!dir_.Compartido() && dir_.Estado(nombre_, st) && S_ISREG(st.st_mode)) ::fchmod(fd_, st.st_mode & 07777);
  int e = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && e == 0) e = errno;
  fd_ = -1;
  if (e == 0) e = dir_.Renombra(temporal_, dir_, nombre_, true);
  if (e != 0) dir_.Borra(temporal_);
  temporal_.clear();
  return e;
}

void EscrituraAparte::Descarta() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (!temporal_.empty()) dir_.Borra(temporal_);
  temporal_.clear();
}

}  // namespace qz::ficheros
