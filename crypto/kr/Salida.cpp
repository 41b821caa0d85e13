#include "crypto/kr/Salida.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "platform/escrituraaparte.h"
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

// n bytes of `origen` from offset `inicio` to the current position of
// `destino`: in the kernel when it can, else through a buffer.
bool CopiaContenido(int origen, std::size_t inicio, int destino, std::size_t n) {
  off_t desde = static_cast<off_t>(inicio);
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

struct Region {
  int fd;
  off_t pos, fin;
};

int LeeRegion(BIO* b, char* buf, int n) {
  auto* r = static_cast<Region*>(BIO_get_data(b));
  if (r->pos >= r->fin || n <= 0) return 0;
  for (;;) {
    const ssize_t k = ::pread(r->fd, buf, static_cast<std::size_t>(std::min<off_t>(n, r->fin - r->pos)), r->pos);
    if (k < 0 && errno == EINTR) continue;
    if (k <= 0) return -1;  // an error, or the file got shorter
    r->pos += k;
    return static_cast<int>(k);
  }
}

long ControlRegion(BIO* b, int orden, long, void*) {
  auto* r = static_cast<Region*>(BIO_get_data(b));
  switch (orden) {
    case BIO_CTRL_EOF: return r->pos >= r->fin;
    case BIO_CTRL_PENDING: return static_cast<long>(std::min<off_t>(r->fin - r->pos, LONG_MAX));
    case BIO_CTRL_FLUSH: return 1;
    default: return 0;
  }
}

int LiberaRegion(BIO* b) {
  delete static_cast<Region*>(BIO_get_data(b));
  BIO_set_data(b, nullptr);
  return 1;
}

}  // namespace

BIO* BioRegion(int fd, std::size_t desde, std::size_t largo) {
  static BIO_METHOD* const metodo = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "region de fichero");
    BIO_meth_set_read(m, LeeRegion);
    BIO_meth_set_ctrl(m, ControlRegion);
    BIO_meth_set_destroy(m, LiberaRegion);
    return m;
  }();
  BIO* b = BIO_new(metodo);
  if (!b) return nullptr;
  BIO_set_data(b, new Region{fd, static_cast<off_t>(desde), static_cast<off_t>(desde + largo)});
  BIO_set_init(b, 1);
  return b;
}

bool EscribeEntero(const std::string& ruta, std::string_view datos, int& error) {
  der::Piezas p;
  p.Vista(datos.data() ? datos : std::string_view("", 0));
  return EscribePiezas(ruta, p, -1, 0, error);
}

bool EscribePiezas(const std::string& ruta, const der::Piezas& piezas, int fdContenido, std::size_t desde, int& error) {
  // Signatures are written into directories the group shares, by members,
  // the account and root alike: aside and renamed into place relative to
  // the directory, never through a link; a new signature gets the group's
  // rights there and none for others (attached ones carry the bank data),
  // whatever the umask.
  qz::ficheros::EscrituraAparte salida(ruta);
  if (salida.Error() != 0) {
    error = salida.Error();
    return false;
  }
  for (auto v : piezas.Lista()) {
    const bool ok = v.data() ? EscribeTodo(salida.Descriptor(), v.data(), v.size())
                             : CopiaContenido(fdContenido, desde, salida.Descriptor(), v.size());
    if (!ok) {
      error = errno ? errno : EIO;
      return false;
    }
  }
  error = salida.Coloca();
  return error == 0;
}

}  // namespace qz::kr
