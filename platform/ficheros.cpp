#include "ficheros.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "texto.h"

namespace qz::ficheros {

namespace {

bool Glob(std::string_view n, std::string_view m) {
  std::size_t i = 0, j = 0;
  std::size_t estrella = std::string_view::npos, marca = 0;
  while (i < n.size()) {
    if (j < m.size() && (m[j] == '?' || texto::MayusculaCp1252(m[j]) == texto::MayusculaCp1252(n[i]))) {
      ++i;
      ++j;
    } else if (j < m.size() && m[j] == '*') {
      estrella = j++;
      marca = i;
    } else if (estrella != std::string_view::npos) {
      j = estrella + 1;
      i = ++marca;
    } else {
      return false;
    }
  }
  while (j < m.size() && m[j] == '*') ++j;
  return j == m.size();
}

int Cierra(int fd) { return ::close(fd); }

std::atomic<int> g_escrituraQueFalla{0};
std::atomic<int> g_errorEscrituraQueFalla{ENOSPC};

// True when this write is the one a test asked to fail.
bool EsEscrituraQueFalla() {
  if (g_escrituraQueFalla.load(std::memory_order_relaxed) <= 0) return false;
  return g_escrituraQueFalla.fetch_sub(1) == 1;
}

struct flock PeticionBloqueo(short tipo, long long desde, long long largo) {
  struct flock fl {};
  fl.l_type = tipo;
  fl.l_whence = SEEK_SET;
  fl.l_start = static_cast<off_t>(desde);
  fl.l_len = static_cast<off_t>(largo);
  return fl;
}

short TipoFcntl(BloqueoFichero::Tipo tipo) { return tipo == BloqueoFichero::Tipo::Escritura ? F_WRLCK : F_RDLCK; }

// Tries `intentos` times, `esperaMs` apart; 0 or an errno value (EAGAIN
// when the lock stayed taken). A kernel without locks per open file gets
// the process's own lock.
int ReintentaBloqueo(int fd, struct flock& fl, int intentos, int esperaMs) {
  if (intentos < 1) intentos = 1;
  for (int i = 0; i < intentos; ++i) {
    if (i > 0) std::this_thread::sleep_for(std::chrono::milliseconds(esperaMs));
    int r = ::fcntl(fd, F_OFD_SETLK, &fl);
    if (r != 0 && errno == EINVAL) r = ::fcntl(fd, F_SETLK, &fl);
    if (r == 0) return 0;
    if (errno != EAGAIN && errno != EACCES && errno != EINTR) return errno;
  }
  return EAGAIN;
}

void SinAccion(int) {}

// True when the wait's signal has the do-nothing handler: installed here once,
// without SA_RESTART so that it ends the wait, unless the program handles the
// signal itself.
bool SenalFinEsperaPreparada() {
  static const bool preparada = [] {
    const int senal = BloqueoFichero::SenalFinEspera();
    struct sigaction actual {};
    if (::sigaction(senal, nullptr, &actual) != 0) return false;
    if ((actual.sa_flags & SA_SIGINFO) != 0 || actual.sa_handler != SIG_DFL) return false;
    struct sigaction sa {};
    sa.sa_handler = SinAccion;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;
    return ::sigaction(senal, &sa, nullptr) == 0;
  }();
  return preparada;
}

struct timespec Duracion(int ms) {
  struct timespec t {};
  t.tv_sec = ms / 1000;
  t.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
  return t;
}

// A new temporary file beside `ruta`, hidden under its name
// (".<name>.qzXXXXXX"); its fd and name, or -1 with errno set.
int CreaTemporalJunto(const std::string& ruta, std::string& temporal) {
  std::string dir = DirectorioDeRuta(ruta);
  if (dir.empty()) dir.push_back('.');
  std::string prefijo(1, '.');
  prefijo += NombreDeRuta(ruta);
  prefijo += ".qz";
  return CreaTemporal(dir, prefijo, temporal);
}

// Copies the bytes of `origen` into a new temporary file in the directory of
// `destino`; returns 0 and the temporary name, or an errno value.
int CopiaATemporal(const std::string& origen, const std::string& destino, std::string& temporal,
                   struct stat& st) {
  const int in = ::open(origen.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  if (::fstat(in, &st) != 0) {
    const int e = errno;
    Cierra(in);
    return e;
  }
  const int out = CreaTemporalJunto(destino, temporal);
  if (out < 0) {
    const int e = errno;
    Cierra(in);
    return e;
  }
  int e = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(in, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    if (r == 0) break;
    for (ssize_t hecho = 0; hecho < r;) {
      const ssize_t w = ::write(out, buf + hecho, static_cast<std::size_t>(r - hecho));
      if (w < 0) {
        if (errno == EINTR) continue;
        e = errno;
        break;
      }
      hecho += w;
    }
    if (e != 0) break;
  }
  if (e == 0) {
    ::fchmod(out, st.st_mode & 07777);
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, tiempos);
    if (::fsync(out) != 0) e = errno;
  }
  Cierra(in);
  if (Cierra(out) != 0 && e == 0) e = errno;
  if (e != 0) ::unlink(temporal.c_str());
  return e;
}

// Renames `temporal` to `destino`; without `reemplazar` an existing target
// is kept and EEXIST returned.
int ColocaTemporal(const std::string& temporal, const std::string& destino, bool reemplazar) {
  if (reemplazar) {
    if (::rename(temporal.c_str(), destino.c_str()) != 0) return errno;
    return 0;
  }
  if (::link(temporal.c_str(), destino.c_str()) != 0) return errno;
  ::unlink(temporal.c_str());
  return 0;
}

}  // namespace

bool CoincideMascara(std::string_view nombre, std::string_view mascara) {
  if (mascara.empty()) return false;
  if (mascara == "*" || mascara == "*.*") return true;
  if (mascara.size() >= 2 && mascara.substr(mascara.size() - 2) == ".*") {
    if (Glob(nombre, mascara)) return true;
    return Glob(nombre, mascara.substr(0, mascara.size() - 2));
  }
  if (mascara.back() == '.' && mascara != "." && mascara != "..") {
    return nombre.find('.') == std::string_view::npos && Glob(nombre, mascara.substr(0, mascara.size() - 1));
  }
  return Glob(nombre, mascara);
}

std::vector<EntradaDirectorio> BuscaFicheros(std::string_view directorio, std::string_view mascara,
                                             int* error) {
  std::vector<EntradaDirectorio> r;
  if (error) *error = 0;
  const std::string dir = directorio.empty() ? std::string(".") : std::string(directorio);
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) {
    if (error) *error = errno;
    return r;
  }
  const int dfd = ::dirfd(d);
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!CoincideMascara(n, mascara)) continue;
    EntradaDirectorio en;
    en.nombre = std::string(n);
    en.oculto = n.front() == '.';
    struct stat st;
    if (::fstatat(dfd, e->d_name, &st, 0) == 0) {
      en.esDirectorio = S_ISDIR(st.st_mode);
      en.tamano = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
      en.modificado = st.st_mtime;
    } else if (e->d_type == DT_DIR) {
      en.esDirectorio = true;
    }
    r.push_back(std::move(en));
  }
  ::closedir(d);
  std::sort(r.begin(), r.end(), [](const EntradaDirectorio& a, const EntradaDirectorio& b) {
    const int c = texto::ComparaSinMayusculas(a.nombre, b.nombre);
    return c != 0 ? c < 0 : a.nombre < b.nombre;
  });
  return r;
}

std::vector<EntradaDirectorio> BuscaRuta(std::string_view patron, int* error) {
  const std::size_t barra = patron.rfind('/');
  if (barra == std::string_view::npos) return BuscaFicheros(".", patron, error);
  std::string_view dir = patron.substr(0, barra);
  if (dir.empty()) dir = "/";
  return BuscaFicheros(dir, patron.substr(barra + 1), error);
}

namespace {

std::atomic<ObservadorMovimiento> g_observadorMovimiento{nullptr};

void Observa(const char* paso) {
  if (const ObservadorMovimiento o = g_observadorMovimiento.load()) o(paso);
}

// Syncs the directory that holds `ruta`, so that a rename or unlink in it
// is on disk. 0 or an errno value.
int SincronizaDirectorioDe(const std::string& ruta) {
  const std::string dir = DirectorioDeRuta(ruta);
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = ::fsync(fd) == 0 ? 0 : errno;
  Cierra(fd);
  return e;
}

}  // namespace

ObservadorMovimiento ObservaMovimientosParaPrueba(ObservadorMovimiento observador) {
  return g_observadorMovimiento.exchange(observador);
}

int MueveFichero(const std::string& origen, const std::string& destino, bool reemplazar, bool duradero) {
  if (origen == destino) return 0;
  Observa("inicio");
  // After a rename both directories changed.
  const auto sincroniza = [&]() {
    if (!duradero) return 0;
    const int e = SincronizaDirectorioDe(destino);
    if (e != 0 || DirectorioDeRuta(origen) == DirectorioDeRuta(destino)) return e;
    return SincronizaDirectorioDe(origen);
  };
  if (reemplazar) {
    if (::rename(origen.c_str(), destino.c_str()) == 0) return sincroniza();
  } else {
    if (::renameat2(AT_FDCWD, origen.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0)
      return sincroniza();
    if (errno == EINVAL || errno == ENOSYS) {
      // The file system cannot refuse to replace by itself.
      struct stat st;
      if (::lstat(destino.c_str(), &st) == 0) return EEXIST;
      if (::rename(origen.c_str(), destino.c_str()) == 0) return sincroniza();
    }
  }
  if (errno != EXDEV) return errno;
  std::string temporal;
  struct stat st;
  int e = CopiaATemporal(origen, destino, temporal, st);
  if (e != 0) return e;
  Observa("copiado");
  e = ColocaTemporal(temporal, destino, reemplazar);
  if (e != 0) {
    ::unlink(temporal.c_str());
    return e;
  }
  // The target must be on disk before the source goes.
  if (duradero && (e = SincronizaDirectorioDe(destino)) != 0) return e;
  Observa("colocado");
  if (::unlink(origen.c_str()) != 0) return errno;
  return duradero ? SincronizaDirectorioDe(origen) : 0;
}

int CopiaFichero(const std::string& origen, const std::string& destino, bool fallarSiExiste) {
  struct stat st;
  if (fallarSiExiste && ::lstat(destino.c_str(), &st) == 0) return EEXIST;
  std::string temporal;
  int e = CopiaATemporal(origen, destino, temporal, st);
  if (e != 0) return e;
  e = ColocaTemporal(temporal, destino, !fallarSiExiste);
  if (e != 0) ::unlink(temporal.c_str());
  return e;
}

bool LeeEnPosicion(int fd, long long posicion, void* destino, std::size_t n, std::size_t* leidos) {
  auto* p = static_cast<char*>(destino);
  std::size_t hecho = 0;
  while (hecho < n) {
    const ssize_t r = ::pread(fd, p + hecho, n - hecho, static_cast<off_t>(posicion + static_cast<long long>(hecho)));
    if (r < 0) {
      if (errno == EINTR) continue;
      if (leidos) *leidos = hecho;
      return false;
    }
    if (r == 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  if (leidos) *leidos = hecho;
  return true;
}

bool EscribeEnPosicion(int fd, long long posicion, const void* origen, std::size_t n) {
  const auto* p = static_cast<const char*>(origen);
  std::size_t hecho = 0;
  if (EsEscrituraQueFalla()) {
    if (n / 2 > 0 && ::pwrite(fd, p, n / 2, static_cast<off_t>(posicion)) < 0) return false;
    errno = g_errorEscrituraQueFalla.load();
    return false;
  }
  while (hecho < n) {
    const ssize_t r = ::pwrite(fd, p + hecho, n - hecho, static_cast<off_t>(posicion + static_cast<long long>(hecho)));
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    hecho += static_cast<std::size_t>(r);
  }
  return true;
}

void FallaEscrituraParaPrueba(int enesima, int error) {
  g_errorEscrituraQueFalla.store(error);
  g_escrituraQueFalla.store(enesima > 0 ? enesima : 0);
}

bool EscribeAtomico(const std::string& ruta, std::string_view datos, int* error) {
  std::string temporal;
  const int fd = CreaTemporalJunto(ruta, temporal);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  int e = 0;
  for (std::size_t hecho = 0; hecho < datos.size();) {
    const ssize_t w = ::write(fd, datos.data() + hecho, datos.size() - hecho);
    if (w < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    hecho += static_cast<std::size_t>(w);
  }
  struct stat st;
  if (e == 0) ::fchmod(fd, ::stat(ruta.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0644);
  if (e == 0 && ::fsync(fd) != 0) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(temporal.c_str(), ruta.c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(temporal.c_str());
    if (error) *error = e;
    return false;
  }
  if (error) *error = 0;
  return true;
}

bool LeeFichero(const std::string& ruta, std::string& datos, int* error) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = errno;
    return false;
  }
  datos.clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) datos.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      if (error) *error = e;
      return false;
    }
    if (r == 0) break;
    datos.append(buf, static_cast<std::size_t>(r));
  }
  ::close(fd);
  if (error) *error = 0;
  return true;
}

BloqueoFichero::~BloqueoFichero() { Libera(); }

BloqueoFichero::BloqueoFichero(BloqueoFichero&& o) noexcept : fd_(o.fd_), desde_(o.desde_), largo_(o.largo_) {
  o.fd_ = -1;
}

BloqueoFichero& BloqueoFichero::operator=(BloqueoFichero&& o) noexcept {
  if (this != &o) {
    Libera();
    fd_ = o.fd_;
    desde_ = o.desde_;
    largo_ = o.largo_;
    o.fd_ = -1;
  }
  return *this;
}

int BloqueoFichero::Adquiere(int fd, Tipo tipo, int intentos, int esperaMs) {
  Libera();
  struct flock fl = PeticionBloqueo(TipoFcntl(tipo), 0, 0);
  const int r = ReintentaBloqueo(fd, fl, intentos, esperaMs);
  if (r == 0) {
    fd_ = fd;
    desde_ = 0;
    largo_ = 0;
  }
  return r;
}

int BloqueoFichero::SenalFinEspera() { return SIGRTMAX - 2; }

int BloqueoFichero::Espera(int fd, Tipo tipo, int limiteMs, long long desde, long long largo) {
  Libera();
  struct flock fl = PeticionBloqueo(TipoFcntl(tipo), desde, largo);
  auto tomado = [&] {
    fd_ = fd;
    desde_ = desde;
    largo_ = largo;
    return 0;
  };
  int esperar = F_OFD_SETLKW;
  int r = ::fcntl(fd, F_OFD_SETLK, &fl);
  if (r != 0 && errno == EINVAL) {
    // A kernel without lock per open file: the process's own lock.
    esperar = F_SETLKW;
    r = ::fcntl(fd, F_SETLK, &fl);
  }
  if (r == 0) return tomado();
  if (errno != EAGAIN && errno != EACCES && errno != EINTR) return errno;
  if (limiteMs <= 0) return EAGAIN;

  // Without the timer's signal: short retries.
  constexpr int kPasoMs = 2;
  auto reintenta = [&] {
    const int e = ReintentaBloqueo(fd, fl, limiteMs / kPasoMs + 1, kPasoMs);
    return e == 0 ? tomado() : e;
  };
  if (!SenalFinEsperaPreparada()) return reintenta();
  struct sigevent aviso {};
  aviso.sigev_notify = SIGEV_THREAD_ID;
  aviso.sigev_signo = SenalFinEspera();
  aviso._sigev_un._tid = ::gettid();
  timer_t temporizador;
  if (::timer_create(CLOCK_MONOTONIC, &aviso, &temporizador) != 0) return reintenta();

  sigset_t senal, mascaraAnterior;
  sigemptyset(&senal);
  sigaddset(&senal, SenalFinEspera());
  ::pthread_sigmask(SIG_UNBLOCK, &senal, &mascaraAnterior);
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(limiteMs);
  // The timer repeats after the limit: a signal that arrived just before the
  // wait began is followed by another one that ends it.
  struct itimerspec plazo {};
  plazo.it_value = Duracion(limiteMs);
  plazo.it_interval = Duracion(10);
  ::timer_settime(temporizador, 0, &plazo, nullptr);
  int resultado = 0;
  for (;;) {
    if (::fcntl(fd, esperar, &fl) == 0) break;
    resultado = errno;
    if (resultado != EINTR) break;
    if (std::chrono::steady_clock::now() >= fin) {
      resultado = EAGAIN;
      break;
    }
    resultado = 0;  // another signal: wait on
  }
  ::timer_delete(temporizador);
  ::pthread_sigmask(SIG_SETMASK, &mascaraAnterior, nullptr);
  return resultado == 0 ? tomado() : resultado;
}

void BloqueoFichero::Libera() {
  if (fd_ < 0) return;
  struct flock fl = PeticionBloqueo(F_UNLCK, desde_, largo_);
  if (::fcntl(fd_, F_OFD_SETLK, &fl) != 0 && errno == EINVAL) ::fcntl(fd_, F_SETLK, &fl);
  fd_ = -1;
}

std::string DirectorioTemporal() {
  for (const char* v : {"TMP", "TMPDIR"}) {
    const char* e = std::getenv(v);
    if (e != nullptr && *e != '\0') return e;
  }
  return "/tmp";
}

int CreaTemporal(const std::string& directorio, std::string_view prefijo, std::string& ruta) {
  std::string plantilla = UneRuta(directorio, prefijo);
  plantilla += "XXXXXX";
  const int fd = ::mkostemp(plantilla.data(), O_CLOEXEC);
  if (fd >= 0) ruta = plantilla;
  return fd;
}

int CausaDesdeErrno(int numero) {
  switch (numero) {
    case 0: return 0;
    case ENOENT: return 2;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
    case EISDIR: return 3;
    case EMFILE:
    case ENFILE: return 4;
    case EACCES:
    case EPERM:
    case EROFS:
    case EEXIST: return 5;
    case EBADF: return 6;
    case EBUSY: return 7;
    case ESPIPE:
    case EOVERFLOW: return 9;
    case EIO: return 10;
    case ETXTBSY: return 11;
    case EAGAIN:
    case EDEADLK:
    case ENOLCK: return 12;
    case ENOSPC:
    case EDQUOT:
    case EFBIG: return 13;
    default: return 1;
  }
}

bool PonFechaModificacion(const std::string& ruta, std::time_t fecha) {
  struct timespec t[2];
  t[0].tv_sec = fecha;
  t[0].tv_nsec = 0;
  t[1] = t[0];
  return ::utimensat(AT_FDCWD, ruta.c_str(), t, 0) == 0;
}

std::string UneRuta(std::string_view dir, std::string_view nombre) {
  std::string r(dir);
  if (!r.empty() && r.back() != '/' && r.back() != '\\') r += '/';
  r += nombre;
  return r;
}

std::string NombreDeRuta(std::string_view ruta) {
  const std::size_t p = ruta.rfind('/');
  return std::string(p == std::string_view::npos ? ruta : ruta.substr(p + 1));
}

std::string DirectorioDeRuta(std::string_view ruta) {
  const std::size_t p = ruta.rfind('/');
  if (p == std::string_view::npos) return "";
  if (p == 0) return "/";
  return std::string(ruta.substr(0, p));
}

bool Existe(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0;
}

bool EsDirectorio(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool EsFichero(const std::string& ruta) {
  struct stat st;
  return ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool CreaDirectorios(const std::string& ruta, int* error, bool (*alCrear)(const std::string& directorio)) {
  const auto falla = [error](int e) {
    if (error != nullptr) *error = e;
    return false;
  };
  if (error != nullptr) *error = 0;
  if (ruta.empty()) return falla(ENOENT);
  if (EsDirectorio(ruta)) return true;
  for (std::size_t p = 1; p <= ruta.size(); ++p) {
    if (p != ruta.size() && ruta[p] != '/') continue;
    const std::string parte = ruta.substr(0, p);
    if (::mkdir(parte.c_str(), 0777) == 0) {
      if (alCrear != nullptr && !alCrear(parte)) return falla(errno);
    } else if (errno != EEXIST) {
      return falla(errno);
    }
  }
  return EsDirectorio(ruta) || falla(ENOTDIR);
}

}  // namespace qz::ficheros
