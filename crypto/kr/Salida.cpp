#include "crypto/kr/Salida.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "platform/ficheros.h"

namespace qz::kr {

namespace {

bool EscribeTodo(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// n bytes of `origen` from offset 0 to the current position of `destino`:
// in the kernel when it can, else through a buffer.
bool CopiaContenido(int origen, int destino, std::size_t n) {
  off_t desde = 0;
  while (n > 0) {
    const ssize_t c = ::copy_file_range(origen, &desde, destino, nullptr, n, 0);
    if (c > 0) {
      n -= static_cast<std::size_t>(c);
      continue;
    }
    if (c < 0 && errno == EINTR) continue;
    if (c == 0) return false;  // the file got shorter
    if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) return false;
    std::vector<char> buf(1 << 20);
    while (n > 0) {
      const ssize_t r = ::pread(origen, buf.data(), std::min(n, buf.size()), desde);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0 || !EscribeTodo(destino, buf.data(), static_cast<std::size_t>(r))) return false;
      desde += r;
      n -= static_cast<std::size_t>(r);
    }
  }
  return true;
}

}  // namespace

bool EscribePiezas(const std::string& ruta, const der::Piezas& piezas, int fdContenido, int& error) {
  std::string dir = qz::ficheros::DirectorioDeRuta(ruta);
  if (dir.empty()) dir.assign(1, '.');
  std::string prefijo = ".";
  prefijo += qz::ficheros::NombreDeRuta(ruta);
  prefijo += ".qz";
  std::string temporal;
  const int fd = qz::ficheros::CreaTemporal(dir, prefijo, temporal);
  if (fd < 0) {
    error = errno;
    return false;
  }
  bool ok = true;
  for (auto v : piezas.Lista()) {
    ok = v.data() ? EscribeTodo(fd, v.data(), v.size()) : CopiaContenido(fdContenido, fd, v.size());
    if (!ok) break;
  }
  error = ok ? 0 : (errno ? errno : EIO);
  struct stat st {};
  if (ok) ::fchmod(fd, ::stat(ruta.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && ::rename(temporal.c_str(), ruta.c_str()) != 0) ok = false, error = errno;
  if (!ok) ::unlink(temporal.c_str());
  return ok;
}

}  // namespace qz::kr
