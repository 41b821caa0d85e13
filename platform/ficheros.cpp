#include "ficheros.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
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

}  // namespace

namespace {

constexpr int kEnlacesMaximos = 40;

// The components of a path, in order; "" and "." left out.
void AnadePartes(std::string_view ruta, std::deque<std::string>& partes, bool delante) {
  std::vector<std::string> nuevas;
  std::size_t i = 0;
  while (i <= ruta.size()) {
    std::size_t fin = ruta.find('/', i);
    if (fin == std::string_view::npos) fin = ruta.size();
    const std::string_view parte = ruta.substr(i, fin - i);
    if (!parte.empty() && parte != ".") nuevas.emplace_back(parte);
    i = fin + 1;
  }
  if (delante) {
    partes.insert(partes.begin(), nuevas.begin(), nuevas.end());
  } else {
    partes.insert(partes.end(), nuevas.begin(), nuevas.end());
  }
}

bool LeeEnlace(int dir, const std::string& nombre, std::string& destino) {
  std::string buf(4096, '\0');
  const ssize_t n = ::readlinkat(dir, nombre.c_str(), buf.data(), buf.size());
  if (n < 0) return false;
  if (static_cast<std::size_t>(n) >= buf.size()) {
    errno = ENAMETOOLONG;
    return false;
  }
  destino.assign(buf.data(), static_cast<std::size_t>(n));
  return true;
}

bool Aceptable(const struct stat& st, int flags) {
  return S_ISREG(st.st_mode) || ((flags & O_DIRECTORY) != 0 && S_ISDIR(st.st_mode));
}

bool Escribe(int flags) { return (flags & O_ACCMODE) != O_RDONLY && (flags & O_PATH) == 0; }

// What may be written in shared directory `dir` (st_: its own stat):
// this process's own file, or outside a sticky directory the group's.
bool EscribibleEn(const struct stat& fichero, const struct stat& dir) {
  if (fichero.st_uid == ::geteuid()) return true;
  if ((dir.st_mode & S_ISVTX) != 0) return false;
  return fichero.st_gid == dir.st_gid;
}

bool Compartido(const struct stat& dir) {
  return (dir.st_uid != 0 && dir.st_uid != ::geteuid()) || (dir.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The rights of what is made in a shared directory: the owner's, given to
// the group as well, never to others.
mode_t ModoCompartido(mode_t modo) { return (modo & S_IRWXU) | ((modo & S_IRWXU) >> 3); }

// Opens the last component `nombre` of `dir` (looked at already: it is a
// regular file, a directory, or absent when `existe` is false) under the
// rules of AbreSinEnlaces for shared directories.
int AbreUltima(int dir, const std::string& nombre, int flags, unsigned modo, bool existe) {
  const int extra = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  const bool truncar = (flags & O_TRUNC) != 0;
  int abre = flags & ~O_TRUNC;
  bool creado = false;
  Fd fd;
  if (existe && (flags & (O_CREAT | O_EXCL)) == (O_CREAT | O_EXCL)) {
    errno = EEXIST;
    return -1;
  }
  if (!existe && (flags & O_CREAT) != 0) {
    fd = Fd(::openat(dir, nombre.c_str(), abre | O_EXCL | extra, static_cast<mode_t>(modo)));
    creado = fd.get() >= 0;
    if (!creado && (errno != EEXIST || (flags & O_EXCL) != 0)) return -1;
  }
  if (!creado) {
    fd = Fd(::openat(dir, nombre.c_str(), (abre & ~(O_CREAT | O_EXCL)) | extra));
    if (fd.get() < 0) return -1;
  }
  struct stat st;
  if (::fstat(fd.get(), &st) != 0) return -1;
  if (!Aceptable(st, flags)) {
    errno = S_ISLNK(st.st_mode) ? ELOOP : EINVAL;
    return -1;
  }
  if (S_ISREG(st.st_mode) && (creado || st.st_nlink > 1 || Escribe(flags))) {
    struct stat d;
    if (::fstat(dir, &d) != 0) return -1;
    if (Compartido(d)) {
      if (creado) {
        if (::fchmod(fd.get(), ModoCompartido(static_cast<mode_t>(modo))) != 0) return -1;
      } else if (st.st_nlink > 1) {
        errno = EMLINK;
        return -1;
      } else if (Escribe(flags) && !EscribibleEn(st, d)) {
        errno = EACCES;
        return -1;
      }
    }
  }
  if (truncar && !creado && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), 0) != 0) return -1;
  // An ordinary blocking descriptor again: the status flags F_SETFL sets,
  // as asked, without O_NONBLOCK.
  if ((flags & (O_NONBLOCK | O_PATH)) == 0 &&
      ::fcntl(fd.get(), F_SETFL, flags & (O_APPEND | O_ASYNC | O_DIRECT | O_NOATIME)) != 0)
    return -1;
  return fd.release();
}

// Opens what `partes` names from `dir`; see AbreSinEnlaces.
int AbrePartes(Fd propio, int inicio, std::deque<std::string> partes, int flags, unsigned modo) {
  // `propio` holds the directory reached so far when it is not the
  // caller's own `inicio`.
  int dir = propio.get() >= 0 ? propio.get() : inicio;
  int enlaces = 0;
  for (;;) {
    if (partes.empty()) {
      // The path names the directory reached so far.
      if ((flags & O_DIRECTORY) == 0) {
        errno = EISDIR;
        return -1;
      }
      Fd fd(::openat(dir, ".", (flags & ~O_CREAT) | O_CLOEXEC));
      return fd.release();
    }
    const std::string parte = partes.front();
    partes.pop_front();
    const bool ultima = partes.empty();
    if (!ultima) {
      // A directory on the way is opened at once, never through a link; only
      // when that fails is the name looked at, to follow a link the rule
      // allows.
      Fd siguiente(::openat(dir, parte.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (siguiente.get() >= 0) {
        propio = std::move(siguiente);
        dir = propio.get();
        continue;
      }
      if (errno != ENOTDIR && errno != ELOOP) return -1;
    }
    struct stat st;
    bool existe = true;
    if (::fstatat(dir, parte.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (!(errno == ENOENT && ultima && (flags & O_CREAT) != 0)) return -1;
      st.st_mode = S_IFREG;
      existe = false;
    } else if (S_ISLNK(st.st_mode)) {
      if (!DirectorioDeConfianza(dir) || ++enlaces > kEnlacesMaximos) {
        errno = ELOOP;
        return -1;
      }
      std::string destino;
      if (!LeeEnlace(dir, parte, destino)) return -1;
      if (!destino.empty() && destino.front() == '/') {
        propio = Fd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (propio.get() < 0) return -1;
        dir = propio.get();
      }
      AnadePartes(destino, partes, true);
      continue;
    }
    if (!ultima) {
      errno = ENOTDIR;
      return -1;
    }
    // The last component: looked at before it is opened, so that a FIFO or
    // a device is never opened at all, and checked again on the descriptor
    // against a name swapped in between.
    if (!Aceptable(st, flags)) {
      errno = S_ISDIR(st.st_mode) ? EISDIR : (S_ISREG(st.st_mode) ? ENOTDIR : EINVAL);
      return -1;
    }
    return AbreUltima(dir, parte, flags, modo, existe);
  }
}

// The descriptor of an open directory that holds a name, and the name:
// reached from a path under the rule of AbreSinEnlaces, or from an open
// directory (borrowed) and a name below it.
struct Lugar {
  Fd propio;
  int dir = -1;
  std::string nombre;
};

int AbreLugar(const std::string& ruta, Lugar& l) {
  std::string dir = DirectorioDeRuta(ruta);
  if (dir.empty()) dir.push_back('.');
  if (AmbitoDirectorios* ambito = AmbitoDirectorios::Actual(); ambito != nullptr && dir.front() == '/') {
    l.dir = ambito->Directorio(dir);
    if (l.dir < 0) return errno;
  } else {
    l.propio = Fd(AbreSinEnlacesEn(AT_FDCWD, dir, O_PATH | O_DIRECTORY));
    if (l.propio.get() < 0) return errno;
    l.dir = l.propio.get();
  }
  l.nombre = NombreDeRuta(ruta);
  if (l.nombre.empty() || l.nombre == "." || l.nombre == "..") return EINVAL;
  return 0;
}

int LugarEn(int dir, const std::string& nombre, Lugar& l) {
  if (dir < 0) return EBADF;
  const std::size_t barra = nombre.rfind('/');
  if (barra == std::string::npos) {
    l.dir = dir;
    l.nombre = nombre;
  } else {
    if (nombre.front() == '/') return EINVAL;
    l.propio = Fd(AbreSinEnlacesEn(dir, barra == 0 ? std::string(".") : nombre.substr(0, barra), O_PATH | O_DIRECTORY));
    if (l.propio.get() < 0) return errno;
    l.dir = l.propio.get();
    l.nombre = nombre.substr(barra + 1);
  }
  if (l.nombre.empty() || l.nombre == "." || l.nombre == "..") return EINVAL;
  return 0;
}

bool EsCompartido(int dir) {
  struct stat st;
  return ::fstat(dir, &st) != 0 || Compartido(st);
}

// A new file's mode in `dir`: what this process's umask leaves of 0666;
// in a shared directory, whatever the umask, the owner's rights for the
// group too and none for others. A copy is a new file there, whatever the
// source's mode.
// What a directory's default ACL leaves of `modo` for a file made in it (as
// the kernel gives it at creation, the umask not counted): the owner's,
// the mask's (else the owning group's) and the others' entries. False when
// the directory has no default ACL.
bool ModoSegunAclPorDefecto(int dir, mode_t modo, mode_t& resultado) {
  unsigned char acl[4 + 8 * 64];
  const std::string nombre = "/proc/self/fd/" + std::to_string(dir);
  const ssize_t n = ::getxattr(nombre.c_str(), "system.posix_acl_default", acl, sizeof acl);
  if (n < 12 || (n - 4) % 8 != 0) return false;
  auto lee16 = [&](std::size_t i) { return static_cast<unsigned>(acl[i] | (acl[i + 1] << 8)); };
  int usuario = -1, grupo = -1, mascara = -1, otros = -1;
  for (std::size_t i = 4; i + 8 <= static_cast<std::size_t>(n); i += 8) {
    const unsigned etiqueta = lee16(i), permiso = lee16(i + 2) & 7;
    if (etiqueta == 0x01) usuario = static_cast<int>(permiso);
    else if (etiqueta == 0x04) grupo = static_cast<int>(permiso);
    else if (etiqueta == 0x10) mascara = static_cast<int>(permiso);
    else if (etiqueta == 0x20) otros = static_cast<int>(permiso);
  }
  if (usuario < 0 || grupo < 0 || otros < 0) return false;
  const int g = mascara >= 0 ? mascara : grupo;
  resultado = modo & static_cast<mode_t>((usuario << 6) | (g << 3) | otros);
  return true;
}

mode_t ModoNuevoFichero(int dir) {
  if (EsCompartido(dir)) return ModoCompartido(0666);
  // A default ACL (the profiles' administrators) decides instead of the
  // umask, as it does for a file the kernel makes there.
  if (mode_t segunAcl = 0; ModoSegunAclPorDefecto(dir, 0666, segunAcl)) return segunAcl;
  const mode_t mascara = ::umask(0);
  ::umask(mascara);
  return 0666 & ~mascara;
}

// Creates a new hidden file ".<nombre>.qzXXXXXX" in `dir`; its descriptor
// and name, or -1 with errno set.
int CreaTemporalEn(int dir, const std::string& nombre, std::string& temporal) {
  static std::atomic<unsigned> contador{0};
  for (int intento = 0; intento < 100; ++intento) {
    const unsigned long long semilla =
        (static_cast<unsigned long long>(::getpid()) << 32) ^
        static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
        (static_cast<unsigned long long>(contador.fetch_add(1)) * 0x9E3779B97F4A7C15ULL);
    char sufijo[7];
    unsigned long long x = semilla;
    for (int i = 0; i < 6; ++i) {
      static const char letras[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
      sufijo[i] = letras[x % 62];
      x /= 62;
    }
    sufijo[6] = '\0';
    temporal = "." + nombre + ".qz" + sufijo;
    const int fd = ::openat(dir, temporal.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Writes all of `datos` to `fd`; 0 or an errno value.
int EscribeTodo(int fd, const char* datos, std::size_t n) {
  for (std::size_t hecho = 0; hecho < n;) {
    const ssize_t w = ::write(fd, datos + hecho, n - hecho);
    if (w < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    hecho += static_cast<std::size_t>(w);
  }
  return 0;
}

// Copies the bytes of `origen` (a file of the application: see
// AbreSinEnlaces) into a new temporary file in `destino`'s directory;
// returns 0 and the temporary name, or an errno value.
int CopiaATemporal(const Lugar& origen, const Lugar& destino, std::string& temporal, struct stat& st) {
  Fd in(AbreSinEnlacesEn(origen.dir, origen.nombre, O_RDONLY));
  if (in.get() < 0) return errno;
  if (::fstat(in.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  Fd out(CreaTemporalEn(destino.dir, destino.nombre, temporal));
  if (out.get() < 0) return errno;
  int e = 0;
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(in.get(), buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      e = errno;
      break;
    }
    if (r == 0) break;
    if ((e = EscribeTodo(out.get(), buf, static_cast<std::size_t>(r))) != 0) break;
  }
  if (e == 0) {
    ::fchmod(out.get(), ModoNuevoFichero(destino.dir));
    const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
    ::futimens(out.get(), tiempos);
    if (::fsync(out.get()) != 0) e = errno;
  }
  if (::close(out.release()) != 0 && e == 0) e = errno;
  if (e != 0) ::unlinkat(destino.dir, temporal.c_str(), 0);
  return e;
}

// Puts `temporal` (in the target's directory) in place; without
// `reemplazar` an existing target is kept and EEXIST returned.
int ColocaTemporal(const std::string& temporal, const Lugar& destino, bool reemplazar) {
  const int d = destino.dir;
  if (::renameat2(d, temporal.c_str(), d, destino.nombre.c_str(), reemplazar ? 0u : RENAME_NOREPLACE) == 0) return 0;
  if (reemplazar || (errno != EINVAL && errno != ENOSYS)) return errno;
  if (::linkat(d, temporal.c_str(), d, destino.nombre.c_str(), 0) != 0) return errno;
  ::unlinkat(d, temporal.c_str(), 0);
  return 0;
}

// Reads the rest of `fd` into `datos`; 0 or an errno value.
int LeeTodo(int fd, std::string& datos) {
  datos.clear();
  struct stat st;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) datos.reserve(static_cast<std::size_t>(st.st_size));
  char buf[1 << 16];
  for (;;) {
    const ssize_t r = ::read(fd, buf, sizeof buf);
    if (r < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (r == 0) return 0;
    datos.append(buf, static_cast<std::size_t>(r));
  }
}

// Writes `datos` under a temporary name in `l`'s directory and renames it
// onto `l`'s name. The regular file it replaces lends its mode (in a shared
// directory never others' rights); a link or nothing there lends nothing.
int EscribeAtomicoEn(const Lugar& l, std::string_view datos) {
  std::string temporal;
  Fd fd(CreaTemporalEn(l.dir, l.nombre, temporal));
  if (fd.get() < 0) return errno;
  int e = EscribeTodo(fd.get(), datos.data(), datos.size());
  if (e == 0) {
    struct stat st;
    mode_t modo = ModoNuevoFichero(l.dir);
    if (::fstatat(l.dir, l.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode)) {
      modo = st.st_mode & 07777;
      if (EsCompartido(l.dir)) modo = (modo & 0770) | ((modo & S_IRWXU) >> 3);
    }
    ::fchmod(fd.get(), modo);
    if (::fsync(fd.get()) != 0) e = errno;
  }
  if (::close(fd.release()) != 0 && e == 0) e = errno;
  if (e == 0 && ::renameat(l.dir, temporal.c_str(), l.dir, l.nombre.c_str()) != 0) e = errno;
  if (e != 0) ::unlinkat(l.dir, temporal.c_str(), 0);
  return e;
}

// Opens `l`'s name for writing (see Directorio::AbreEscritura); `flags`
// gives the access and O_APPEND or O_TRUNC.
int AbreEscrituraEn(const Lugar& l, int flags, unsigned modo) {
  for (int intento = 0; intento < 3; ++intento) {
    const int fd = AbreSinEnlacesEn(l.dir, l.nombre, flags & ~(O_CREAT | O_EXCL));
    if (fd >= 0 || errno != ENOENT) return fd;
    const int nuevo = AbreSinEnlacesEn(l.dir, l.nombre, (flags & ~O_TRUNC) | O_CREAT | O_EXCL, modo);
    if (nuevo >= 0 || errno != EEXIST) return nuevo;
  }
  errno = EAGAIN;
  return -1;
}

int FlagsFlujo(std::string_view m) {
  const bool mas = m.find('+') != std::string_view::npos;
  switch (m.empty() ? '\0' : m.front()) {
    case 'r': return mas ? O_RDWR : O_RDONLY;
    case 'w': return (mas ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
    case 'a': return (mas ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
    default: return -1;
  }
}

std::FILE* FlujoEn(const Lugar& l, const char* modo) {
  const int flags = FlagsFlujo(modo ? modo : "");
  if (flags < 0) {
    errno = EINVAL;
    return nullptr;
  }
  const int fd = (flags & O_CREAT) != 0 ? AbreEscrituraEn(l, flags, 0666) : AbreSinEnlacesEn(l.dir, l.nombre, flags);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, modo);
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    errno = e;
  }
  return f;
}

// The entries of the directory open as `dfd` (not taken); see BuscaFicheros.
std::vector<EntradaDirectorio> ListaEn(int dfd, std::string_view mascara, int* error,
                                       std::vector<std::string>* omitidos, bool conControl = false) {
  std::vector<EntradaDirectorio> r;
  if (error) *error = 0;
  // A description of its own: the caller's descriptor may be O_PATH, and
  // its offset stays where it was.
  const int propio = ::openat(dfd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  DIR* d = propio < 0 ? nullptr : ::fdopendir(propio);
  if (d == nullptr) {
    if (error) *error = errno;
    if (propio >= 0) ::close(propio);
    return r;
  }
  while (struct dirent* e = ::readdir(d)) {
    const std::string_view n = e->d_name;
    if (n == "." || n == "..") continue;
    if (!CoincideMascara(n, mascara)) continue;
    EntradaDirectorio en;
    en.nombre = std::string(n);
    // No program of the system and no bank names a file with a control
    // character; listed, such a name would write lines of its own into a
    // signed text or a log.
    en.control = texto::TieneControl(n);
    if (en.control && !conControl) {
      if (omitidos) omitidos->push_back(en.nombre);
      continue;
    }
    en.oculto = n.front() == '.';
    struct stat st;
    if (EntradaDeAplicacion(propio, e->d_name, &st)) {
      en.esDirectorio = S_ISDIR(st.st_mode);
      en.tamano = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
      en.modificado = st.st_mtime;
    } else if (errno == ENOENT) {
      continue;  // gone since it was read
    } else if (errno == EACCES && (e->d_type == DT_DIR || e->d_type == DT_REG)) {
      en.esDirectorio = e->d_type == DT_DIR;
    } else {
      if (omitidos) omitidos->push_back(en.nombre);
      continue;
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

// Makes directory `nombre` in `dir` unless it is there (the group's rights
// in a shared directory), then opens it without following a link the rule
// refuses. *creado tells whether this call made it, also when the open
// after it failed. -1 with errno set.
int CreaSubdirectorioEn(int dir, const std::string& nombre, bool* creado) {
  if (creado) *creado = false;
  struct stat padre;
  if (::fstat(dir, &padre) != 0) return -1;
  const bool compartido = Compartido(padre);
  bool hecho = ::mkdirat(dir, nombre.c_str(), compartido ? 0770 : 0777) == 0;
  if (!hecho && errno != EEXIST) return -1;
  if (creado) *creado = hecho;
  Fd fd(AbreSinEnlacesEn(dir, nombre, O_RDONLY | O_DIRECTORY));
  if (fd.get() < 0 && errno == EACCES && !hecho) fd = Fd(AbreSinEnlacesEn(dir, nombre, O_PATH | O_DIRECTORY));
  if (fd.get() < 0) return -1;
  if (hecho && compartido) {
    // Changed only when the umask left it otherwise: a service confined
    // from setting a set-group-id bit (RestrictSUIDSGID=, with its unit's
    // UMask=0007) gets it from the parent, as the kernel gives it.
    struct stat st;
    if (::fstat(fd.get(), &st) != 0) return -1;
    const mode_t modo = 0770 | (padre.st_mode & S_ISGID);
    if (st.st_uid == ::geteuid() && (st.st_mode & 07777) != modo && ::fchmod(fd.get(), modo) != 0) return -1;
  }
  return fd.release();
}

// Removes `l` when it is a regular file (with one link in a shared
// directory); 0 or an errno value.
int BorraEn(const Lugar& l) {
  struct stat st;
  if (::fstatat(l.dir, l.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  if (st.st_nlink > 1 && EsCompartido(l.dir)) return EMLINK;
  return ::unlinkat(l.dir, l.nombre.c_str(), 0) == 0 ? 0 : errno;
}

int SincronizaFd(int dir) {
  const int fd = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int e = ::fsync(fd) == 0 ? 0 : errno;
  Cierra(fd);
  return e;
}

}  // namespace

mode_t ModoNuevoFicheroEn(int fdDirectorio) { return ModoNuevoFichero(fdDirectorio); }

bool DirectorioDeConfianza(int fdDirectorio) {
  struct stat st;
  if (::fstat(fdDirectorio, &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

int AbreSinEnlaces(const std::string& ruta, int flags, unsigned modo) {
  if (AmbitoDirectorios* ambito = AmbitoDirectorios::Actual(); ambito != nullptr && ruta.size() > 1 && ruta.front() == '/') {
    const std::size_t barra = ruta.rfind('/');
    const std::string nombre = ruta.substr(barra + 1);
    if (barra > 0 && !nombre.empty() && nombre != "." && nombre != "..") {
      const int dir = ambito->Directorio(ruta.substr(0, barra));
      return dir < 0 ? -1 : AbreSinEnlacesEn(dir, nombre, flags, modo);
    }
  }
  return AbreSinEnlacesEn(AT_FDCWD, ruta, flags, modo);
}

namespace {
thread_local AmbitoDirectorios* g_ambito = nullptr;
}  // namespace

AmbitoDirectorios::AmbitoDirectorios() : anterior_(g_ambito) { g_ambito = this; }

AmbitoDirectorios::~AmbitoDirectorios() {
  for (const auto& a : abiertos_) ::close(a.second);
  g_ambito = anterior_;
}

namespace {

std::string ClaveAmbito(const std::string& ruta) {
  std::string clave = ruta;
  while (clave.size() > 1 && clave.back() == '/') clave.pop_back();
  return clave;
}

}  // namespace

AmbitoDirectorios* AmbitoDirectorios::Actual() { return g_ambito; }

bool AmbitoDirectorios::Retiene(const std::string& ruta, const qz::ficheros::Directorio& directorio) {
  if (!directorio.Abierto() || ruta.empty() || ruta.front() != '/') {
    errno = EINVAL;
    return false;
  }
  const int fd = ::fcntl(directorio.Descriptor(), F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return false;
  std::string clave = ClaveAmbito(ruta);
  for (auto& a : abiertos_)
    if (a.first == clave) {
      ::close(a.second);
      a.second = fd;
      return true;
    }
  abiertos_.emplace_back(std::move(clave), fd);
  return true;
}

int AmbitoDirectorios::Directorio(const std::string& ruta) {
  std::string clave = ClaveAmbito(ruta);
  // An enclosing scope's directory is the one this operation works in too.
  for (const AmbitoDirectorios* a = this; a != nullptr; a = a->anterior_)
    for (const auto& h : a->abiertos_)
      if (h.first == clave) return h.second;
  // What cannot be opened is not held: it may be made later in the scope.
  const int fd = AbreSinEnlacesEn(AT_FDCWD, clave, O_PATH | O_DIRECTORY);
  if (fd >= 0) abiertos_.emplace_back(std::move(clave), fd);
  return fd;
}

int AbreSinEnlacesEn(int fdDirectorio, const std::string& nombre, int flags, unsigned modo) {
  if (nombre.empty() || nombre.find('\0') != std::string::npos) {
    errno = nombre.empty() ? ENOENT : EINVAL;
    return -1;
  }
  // The caller's directory is used as it is; only '/' or the current
  // directory is opened here.
  const bool propio = nombre.front() == '/' || fdDirectorio == AT_FDCWD;
  Fd dir(propio ? ::open(nombre.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC) : -1);
  if (propio && dir.get() < 0) return -1;
  std::deque<std::string> partes;
  AnadePartes(nombre, partes, false);
  return AbrePartes(std::move(dir), fdDirectorio, std::move(partes), flags, modo);
}

std::FILE* AbreFlujoSinEnlaces(const std::string& ruta, const char* modo) {
  Lugar l;
  const int e = AbreLugar(ruta, l);
  if (e != 0) {
    errno = e;
    return nullptr;
  }
  return FlujoEn(l, modo);
}

bool DirectorioCompartido(int fdDirectorio) { return EsCompartido(fdDirectorio); }

bool EntradaDeAplicacion(int fdDirectorio, const char* nombre, struct stat* st) {
  struct stat propio;
  if (st == nullptr) st = &propio;
  if (::fstatat(fdDirectorio, nombre, st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st->st_mode)) {
    if (!DirectorioDeConfianza(fdDirectorio)) {
      errno = ELOOP;
      return false;
    }
    Fd fd(AbreSinEnlacesEn(fdDirectorio, nombre, O_PATH));
    if (fd.get() < 0) {
      Fd d(AbreSinEnlacesEn(fdDirectorio, nombre, O_PATH | O_DIRECTORY));
      if (d.get() < 0 || ::fstat(d.get(), st) != 0) return false;
      return true;
    }
    if (::fstat(fd.get(), st) != 0) return false;
  }
  if (S_ISDIR(st->st_mode)) return true;
  if (S_ISREG(st->st_mode)) {
    if (st->st_nlink <= 1 || !EsCompartido(fdDirectorio)) return true;
    errno = EMLINK;
    return false;
  }
  errno = EINVAL;
  return false;
}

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

namespace {

std::vector<EntradaDirectorio> BuscaEn(std::string_view directorio, std::string_view mascara, int* error,
                                       std::vector<std::string>* omitidos, bool conControl) {
  const std::string ruta = directorio.empty() ? std::string(".") : std::string(directorio);
  AmbitoDirectorios* ambito = AmbitoDirectorios::Actual();
  const bool enAmbito = ambito != nullptr && ruta.front() == '/';
  const Fd propio(enAmbito ? -1 : AbreSinEnlaces(ruta, O_PATH | O_DIRECTORY));
  const int dir = enAmbito ? ambito->Directorio(ruta) : propio.get();
  if (dir < 0) {
    if (error) *error = errno;
    return {};
  }
  return ListaEn(dir, mascara, error, omitidos, conControl);
}

}  // namespace

std::vector<EntradaDirectorio> BuscaFicheros(std::string_view directorio, std::string_view mascara,
                                             int* error, std::vector<std::string>* omitidos) {
  return BuscaEn(directorio, mascara, error, omitidos, false);
}

std::vector<EntradaDirectorio> BuscaFicherosConControl(std::string_view directorio, std::string_view mascara,
                                                       int* error, std::vector<std::string>* omitidos) {
  return BuscaEn(directorio, mascara, error, omitidos, true);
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

// Moves `o` to `d` (see MueveFichero); with `copiar` false a move across
// file systems gives EXDEV.
int Mueve(const Lugar& o, const Lugar& d, bool reemplazar, bool duradero, bool copiar) {
  Observa("inicio");
  // Only a file (or a directory) of the application moves: never a link,
  // FIFO, device or hard-linked file a member put in its place.
  struct stat visto;
  {
    Fd f(AbreSinEnlacesEn(o.dir, o.nombre, O_PATH));
    if (f.get() < 0 && errno == EISDIR) f = Fd(AbreSinEnlacesEn(o.dir, o.nombre, O_PATH | O_DIRECTORY));
    if (f.get() < 0) return errno;
    if (::fstat(f.get(), &visto) != 0) return errno;
  }
  // After a rename both directories changed.
  const auto sincroniza = [&]() {
    if (!duradero) return 0;
    const int r = SincronizaFd(d.dir);
    if (r != 0 || o.dir == d.dir) return r;
    return SincronizaFd(o.dir);
  };
  // What the rename moved must be what was looked at: a name swapped for
  // anything but a file in between goes back where it came from.
  const auto comprueba = [&]() {
    struct stat st;
    if (::fstatat(d.dir, d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        ((S_ISREG(st.st_mode) && (st.st_nlink <= 1 || !EsCompartido(d.dir))) ||
         (S_ISDIR(st.st_mode) && S_ISDIR(visto.st_mode))))
      return sincroniza();
    if (::renameat2(d.dir, d.nombre.c_str(), o.dir, o.nombre.c_str(), RENAME_NOREPLACE) != 0)
      ::unlinkat(d.dir, d.nombre.c_str(), 0);
    return EINVAL;
  };
  if (::renameat2(o.dir, o.nombre.c_str(), d.dir, d.nombre.c_str(), reemplazar ? 0u : RENAME_NOREPLACE) == 0)
    return comprueba();
  if (!reemplazar && (errno == EINVAL || errno == ENOSYS)) {
    // The file system cannot refuse to replace by itself.
    struct stat st;
    if (::fstatat(d.dir, d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
    if (::renameat(o.dir, o.nombre.c_str(), d.dir, d.nombre.c_str()) == 0) return comprueba();
  }
  if (errno != EXDEV || !copiar) return errno;
  std::string temporal;
  struct stat st;
  int e = CopiaATemporal(o, d, temporal, st);
  if (e != 0) return e;
  Observa("copiado");
  e = ColocaTemporal(temporal, d, reemplazar);
  if (e != 0) {
    ::unlinkat(d.dir, temporal.c_str(), 0);
    return e;
  }
  // The target must be on disk before the source goes.
  if (duradero && (e = SincronizaFd(d.dir)) != 0) return e;
  Observa("colocado");
  if (::unlinkat(o.dir, o.nombre.c_str(), 0) != 0) return errno;
  return duradero ? SincronizaFd(o.dir) : 0;
}

int Copia(const Lugar& o, const Lugar& d, bool fallarSiExiste) {
  struct stat st;
  if (fallarSiExiste && ::fstatat(d.dir, d.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
  std::string temporal;
  int e = CopiaATemporal(o, d, temporal, st);
  if (e != 0) return e;
  e = ColocaTemporal(temporal, d, !fallarSiExiste);
  if (e != 0) ::unlinkat(d.dir, temporal.c_str(), 0);
  return e;
}

}  // namespace

ObservadorMovimiento ObservaMovimientosParaPrueba(ObservadorMovimiento observador) {
  return g_observadorMovimiento.exchange(observador);
}

int MueveFichero(const std::string& origen, const std::string& destino, bool reemplazar, bool duradero) {
  if (origen == destino) return 0;
  Lugar o, d;
  int e = AbreLugar(origen, o);
  if (e == 0) e = AbreLugar(destino, d);
  if (e != 0) return e;
  return Mueve(o, d, reemplazar, duradero, true);
}

int MueveFichero(const Directorio& dirOrigen, const std::string& origen, const Directorio& dirDestino,
                 const std::string& destino, bool reemplazar, bool duradero) {
  Lugar o, d;
  int e = LugarEn(dirOrigen.Descriptor(), origen, o);
  if (e == 0) e = LugarEn(dirDestino.Descriptor(), destino, d);
  if (e != 0) return e;
  return Mueve(o, d, reemplazar, duradero, true);
}

int CopiaFichero(const std::string& origen, const std::string& destino, bool fallarSiExiste) {
  Lugar o, d;
  int e = AbreLugar(origen, o);
  if (e == 0) e = AbreLugar(destino, d);
  if (e != 0) return e;
  return Copia(o, d, fallarSiExiste);
}

int CopiaFichero(const Directorio& dirOrigen, const std::string& origen, const Directorio& dirDestino,
                 const std::string& destino, bool fallarSiExiste) {
  Lugar o, d;
  int e = LugarEn(dirOrigen.Descriptor(), origen, o);
  if (e == 0) e = LugarEn(dirDestino.Descriptor(), destino, d);
  if (e != 0) return e;
  return Copia(o, d, fallarSiExiste);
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
  Lugar l;
  int e = AbreLugar(ruta, l);
  if (e == 0) e = EscribeAtomicoEn(l, datos);
  if (error) *error = e;
  return e == 0;
}

bool LeeFichero(const std::string& ruta, std::string& datos, int* error) {
  const Fd fd(AbreSinEnlaces(ruta, O_RDONLY));
  const int e = fd.get() < 0 ? errno : LeeTodo(fd.get(), datos);
  if (error) *error = e;
  return e == 0;
}

bool LeeDescriptor(int fd, std::string& datos, int* error) {
  const int e = LeeTodo(fd, datos);
  if (error) *error = e;
  return e == 0;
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

std::optional<std::string> DirectorioActual() {
  char* actual = ::getcwd(nullptr, 0);
  if (actual == nullptr) return std::nullopt;
  std::string r(actual);
  std::free(actual);
  return r;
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
  // Each directory on the way is reached from the one before it, and one
  // made here is opened without following whatever took its name since.
  Fd dir(::open(ruta.front() == '/' ? "/" : ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() < 0) return falla(errno);
  for (std::size_t i = 0; i <= ruta.size();) {
    std::size_t fin = ruta.find('/', i);
    if (fin == std::string::npos) fin = ruta.size();
    const std::string parte = ruta.substr(i, fin - i);
    i = fin + 1;
    if (parte.empty() || parte == ".") continue;
    bool creado = false;
    Fd siguiente(CreaSubdirectorioEn(dir.get(), parte, &creado));
    if (siguiente.get() < 0) return falla(errno == EINVAL ? ENOTDIR : errno);
    if (creado && alCrear != nullptr && !alCrear(ruta.substr(0, fin))) return falla(errno);
    dir = std::move(siguiente);
  }
  return true;
}

Directorio::~Directorio() {
  if (fd_ >= 0) ::close(fd_);
}

Directorio::Directorio(Directorio&& o) noexcept : fd_(o.fd_), ruta_(std::move(o.ruta_)) { o.fd_ = -1; }

Directorio& Directorio::operator=(Directorio&& o) noexcept {
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = o.fd_;
    ruta_ = std::move(o.ruta_);
    o.fd_ = -1;
  }
  return *this;
}

namespace {

// A directory below `dir` (AT_FDCWD for a path), opened for listing where
// it may be read and as a mere place otherwise.
int AbreDirectorioEn(int dir, const std::string& nombre) {
  const int fd = AbreSinEnlacesEn(dir, nombre, O_RDONLY | O_DIRECTORY);
  if (fd >= 0 || errno != EACCES) return fd;
  return AbreSinEnlacesEn(dir, nombre, O_PATH | O_DIRECTORY);
}

int Resultado(int fd, int* error) {
  if (error) *error = fd < 0 ? errno : 0;
  return fd;
}

}  // namespace

Directorio Directorio::Abre(const std::string& ruta, int* error) {
  const int fd = Resultado(AbreDirectorioEn(AT_FDCWD, ruta.empty() ? std::string(".") : ruta), error);
  return fd < 0 ? Directorio() : Directorio(fd, ruta);
}

Directorio Directorio::Actual(int* error) {
  const int fd = Resultado(::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC), error);
  return fd < 0 ? Directorio() : Directorio(fd, ".");
}

bool Directorio::Compartido() const { return EsCompartido(fd_); }

std::string Directorio::RutaDe(std::string_view nombre) const { return UneRuta(ruta_, nombre); }

Directorio Directorio::Subdirectorio(const std::string& nombre, int* error) const {
  if (fd_ < 0) {
    if (error) *error = EBADF;
    errno = EBADF;
    return {};
  }
  const int fd = Resultado(AbreDirectorioEn(fd_, nombre), error);
  return fd < 0 ? Directorio() : Directorio(fd, RutaDe(nombre));
}

Directorio Directorio::CreaSubdirectorio(const std::string& nombre, int* error, bool* creado) const {
  if (creado) *creado = false;
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  if (e != 0) {
    if (error) *error = e;
    errno = e;
    return {};
  }
  const int fd = Resultado(CreaSubdirectorioEn(l.dir, l.nombre, creado), error);
  return fd < 0 ? Directorio() : Directorio(fd, RutaDe(nombre));
}

int Directorio::Abre(const std::string& nombre, int flags) const {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return AbreSinEnlacesEn(fd_, nombre, flags);
}

int Directorio::Crea(const std::string& nombre, int flags, unsigned modo) const {
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  if (e != 0) {
    errno = e;
    return -1;
  }
  // Whatever is at the name (a file, a link, a dangling link) is left as
  // it is.
  Fd fd(::openat(l.dir, l.nombre.c_str(),
                 (flags & ~(O_TRUNC | O_DIRECTORY | O_PATH)) | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY,
                 static_cast<mode_t>(modo)));
  if (fd.get() < 0) return -1;
  if (EsCompartido(l.dir) && ::fchmod(fd.get(), ModoCompartido(static_cast<mode_t>(modo))) != 0) return -1;
  return fd.release();
}

int Directorio::AbreEscritura(const std::string& nombre, int flags, unsigned modo) const {
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  if (e != 0) {
    errno = e;
    return -1;
  }
  return AbreEscrituraEn(l, flags & (O_ACCMODE | O_APPEND | O_TRUNC), modo);
}

std::FILE* Directorio::AbreFlujo(const std::string& nombre, const char* modo) const {
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  if (e != 0) {
    errno = e;
    return nullptr;
  }
  return FlujoEn(l, modo);
}

bool Directorio::Estado(const std::string& nombre, struct stat& st) const {
  return fd_ >= 0 && ::fstatat(fd_, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

bool Directorio::Existe(const std::string& nombre) const {
  struct stat st;
  if (!Estado(nombre, st)) return false;
  return S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_nlink <= 1 || !Compartido()));
}

int Directorio::Borra(const std::string& nombre) const {
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  return e != 0 ? e : BorraEn(l);
}


int BorraFichero(const std::string& ruta) {
  Lugar l;
  const int e = AbreLugar(ruta, l);
  if (e != 0) return e;
  return BorraEn(l);
}

int AbreEscrituraEnActual(const std::string& nombre, int flags, unsigned modo) {
  const Directorio d = Directorio::Actual();
  return d.Abierto() ? d.AbreEscritura(nombre, flags, modo) : -1;
}

std::FILE* AbreFlujoEnActual(const std::string& nombre, const char* modo) {
  const Directorio d = Directorio::Actual();
  return d.Abierto() ? d.AbreFlujo(nombre, modo) : nullptr;
}

int Directorio::BorraDirectorio(const std::string& nombre) const {
  Lugar l;
  const int e = LugarEn(fd_, nombre, l);
  if (e != 0) return e;
  return ::unlinkat(l.dir, l.nombre.c_str(), AT_REMOVEDIR) == 0 ? 0 : errno;
}

int Directorio::Renombra(const std::string& nombre, const Directorio& destino, const std::string& nuevo,
                         bool reemplazar) const {
  Lugar o, d;
  int e = LugarEn(fd_, nombre, o);
  if (e == 0) e = LugarEn(destino.fd_, nuevo, d);
  if (e != 0) return e;
  return Mueve(o, d, reemplazar, false, false);
}

std::vector<EntradaDirectorio> Directorio::Lista(std::string_view mascara, int* error,
                                                 std::vector<std::string>* omitidos) const {
  if (fd_ < 0) {
    if (error) *error = EBADF;
    return {};
  }
  return ListaEn(fd_, mascara, error, omitidos);
}

std::vector<EntradaDirectorio> Directorio::ListaConControl(std::string_view mascara, int* error,
                                                           std::vector<std::string>* omitidos) const {
  if (fd_ < 0) {
    if (error) *error = EBADF;
    return {};
  }
  return ListaEn(fd_, mascara, error, omitidos, true);
}

bool Directorio::Lee(const std::string& nombre, std::string& datos, int* error) const {
  const Fd fd(Abre(nombre, O_RDONLY));
  const int e = fd.get() < 0 ? errno : LeeTodo(fd.get(), datos);
  if (error) *error = e;
  return e == 0;
}

bool Directorio::EscribeAtomico(const std::string& nombre, std::string_view datos, int* error) const {
  Lugar l;
  int e = LugarEn(fd_, nombre, l);
  if (e == 0) e = EscribeAtomicoEn(l, datos);
  if (error) *error = e;
  return e == 0;
}

int Directorio::Sincroniza() const { return fd_ < 0 ? EBADF : SincronizaFd(fd_); }

}  // namespace qz::ficheros
