#include "platform/traspaso.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <utility>

#include "platform/confianza.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::traspaso {

namespace {

namespace cs = qz::cuentaservicio;
using qz::texto::FormatoC;

// A copy's growth caught up after it took the original's place: an
// original another process still appends to is followed a few times, no
// more (what he writes after that went to a file that is no longer the
// installation's).
constexpr int kPasadas = 8;

// What `st` is, as a sentence says it; empty for a plain file or
// directory.
std::string QueEs(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return "un enlace simbólico";
  if (S_ISFIFO(st.st_mode)) return "una FIFO";
  if (S_ISSOCK(st.st_mode)) return "un socket";
  if (S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) return "un dispositivo";
  if (S_ISREG(st.st_mode) && st.st_nlink > 1) return "un fichero con otro nombre (enlace duro)";
  return {};
}

using qz::ficheros::Fd;

bool Mismo(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A free name for a copy beside `nombre` in its directory.
std::string NombreAparte(const std::string& nombre) {
  unsigned char azar[6] = {};
  if (::getrandom(azar, sizeof azar, 0) != static_cast<ssize_t>(sizeof azar)) {
    for (unsigned char& c : azar) c = static_cast<unsigned char>(::getpid() + (&c - azar));
  }
  std::string r = "." + nombre + ".toma.";
  for (unsigned char c : azar) r += FormatoC("%02x", c);
  return r;
}

struct Contexto {
  uid_t uid;
  gid_t gid;
  std::string& error;
  bool falla(std::string texto) {
    error = std::move(texto);
    return false;
  }
  bool fallaErrno(const char* paso, const std::string& ruta) {
    return falla(FormatoC("%s \"%s\": %s", paso, ruta.c_str(), qz::texto::TextoErrno(errno).c_str()));
  }
};

// Puts what is at `aparte` in the place of `nombre` (in `dir`) and what
// was there at `aparte`, then checks that what it took the place of is
// `antes`; when not (swapped meanwhile), puts both back.
bool Intercambia(int dir, const std::string& aparte, const std::string& nombre, const struct stat& antes,
                 const std::string& ruta, Contexto& c) {
  if (::renameat2(dir, aparte.c_str(), dir, nombre.c_str(), RENAME_EXCHANGE) != 0)
    return c.fallaErrno("no se ha podido poner la copia en el lugar de", ruta);
  struct stat ahora {};
  if (::fstatat(dir, aparte.c_str(), &ahora, AT_SYMLINK_NOFOLLOW) != 0 || !Mismo(ahora, antes)) {
    ::renameat2(dir, aparte.c_str(), dir, nombre.c_str(), RENAME_EXCHANGE);
    return c.falla(FormatoC("\"%s\" ha cambiado mientras se tomaba", ruta.c_str()));
  }
  return true;
}

// A plain file of another user's at `nombre`: its bytes copied into a new
// file of the installation's, which takes its name; then what was
// appended to the original meanwhile; then the original goes.
bool TomaFichero(int dir, const std::string& nombre, const struct stat& visto, mode_t modo, const std::string& ruta,
                 Contexto& c) {
  const Fd origen(::openat(dir, nombre.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st {};
  if (!origen.ok() || ::fstat(origen.get(), &st) != 0) return c.fallaErrno("no se ha podido abrir", ruta);
  if (!Mismo(st, visto) || !S_ISREG(st.st_mode) || st.st_nlink != 1)
    return c.falla(FormatoC("\"%s\" ha cambiado mientras se tomaba", ruta.c_str()));
  const std::string aparte = NombreAparte(nombre);
  const Fd copia(::openat(dir, aparte.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!copia.ok()) return c.fallaErrno("no se ha podido crear la copia de", ruta);
  const auto deshace = [&] { ::unlinkat(dir, aparte.c_str(), 0); };
  long long copiados = 0;
  const auto copiaHastaElFinal = [&]() {
    char buf[65536];
    for (;;) {
      std::size_t leidos = 0;
      if (!qz::ficheros::LeeEnPosicion(origen.get(), copiados, buf, sizeof buf, &leidos)) return false;
      if (leidos == 0) return true;
      if (!qz::ficheros::EscribeEnPosicion(copia.get(), copiados, buf, leidos)) return false;
      copiados += static_cast<long long>(leidos);
    }
  };
  const struct timespec tiempos[2] = {st.st_atim, st.st_mtim};
  if (!copiaHastaElFinal() || ::fchown(copia.get(), c.uid, c.gid) != 0 || ::fchmod(copia.get(), modo) != 0 ||
      ::fsync(copia.get()) != 0) {
    const int e = errno;
    deshace();
    errno = e;
    return c.fallaErrno("no se ha podido copiar", ruta);
  }
  if (!Intercambia(dir, aparte, nombre, st, ruta, c)) {
    deshace();
    return false;
  }
  // What was appended to the original until it lost its name.
  for (int pasada = 0; pasada < kPasadas; ++pasada) {
    struct stat ahora {};
    if (::fstat(origen.get(), &ahora) != 0 || ahora.st_size <= copiados) break;
    if (!copiaHastaElFinal()) return c.fallaErrno("no se ha podido copiar lo añadido a", ruta);
  }
  ::futimens(copia.get(), tiempos);
  if (::fsync(copia.get()) != 0) return c.fallaErrno("no se ha podido guardar la copia de", ruta);
  struct stat aun {};
  if (::fstatat(dir, aparte.c_str(), &aun, AT_SYMLINK_NOFOLLOW) == 0 && Mismo(aun, st))
    ::unlinkat(dir, aparte.c_str(), 0);
  ::fsync(dir);
  return true;
}

// Moves every entry of `de` into `a` as it is; true when `de` is left
// empty (a name `a` already holds stays in `de`).
bool MueveEntradas(int de, int a) {
  const int otro = ::dup(de);
  if (otro < 0) return false;
  DIR* d = ::fdopendir(otro);
  if (d == nullptr) {
    ::close(otro);
    return false;
  }
  ::rewinddir(d);
  bool vacio = true;
  std::vector<std::string> nombres;
  while (const dirent* e = ::readdir(d)) {
    const std::string n = e->d_name;
    if (n != "." && n != "..") nombres.push_back(n);
  }
  ::closedir(d);
  for (const std::string& n : nombres)
    if (::renameat2(de, n.c_str(), a, n.c_str(), RENAME_NOREPLACE) != 0 && errno != ENOENT) vacio = false;
  return vacio;
}

// A directory of another user's at `nombre`: a new one of the
// installation's takes its name, with every entry of the old moved into
// it; the old one, emptied, goes.
bool TomaDirectorio(int dir, const std::string& nombre, const struct stat& visto, mode_t modo,
                    const std::string& ruta, Contexto& c) {
  const Fd viejo(::openat(dir, nombre.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat st {};
  if (!viejo.ok() || ::fstat(viejo.get(), &st) != 0) return c.fallaErrno("no se ha podido abrir", ruta);
  if (!Mismo(st, visto)) return c.falla(FormatoC("\"%s\" ha cambiado mientras se tomaba", ruta.c_str()));
  const std::string aparte = NombreAparte(nombre);
  if (::mkdirat(dir, aparte.c_str(), 0700) != 0) return c.fallaErrno("no se ha podido crear la copia de", ruta);
  const Fd nuevo(::openat(dir, aparte.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  struct stat hecho {};
  if (!nuevo.ok() || ::fstat(nuevo.get(), &hecho) != 0 || hecho.st_uid != ::geteuid()) {
    const int e = errno;
    ::unlinkat(dir, aparte.c_str(), AT_REMOVEDIR);
    errno = e;
    return c.fallaErrno("no se ha podido abrir la copia de", ruta);
  }
  MueveEntradas(viejo.get(), nuevo.get());
  if (::fchown(nuevo.get(), c.uid, c.gid) != 0 || ::fchmod(nuevo.get(), modo) != 0) {
    const int e = errno;
    MueveEntradas(nuevo.get(), viejo.get());
    ::unlinkat(dir, aparte.c_str(), AT_REMOVEDIR);
    errno = e;
    return c.fallaErrno("no se ha podido dar la copia de", ruta);
  }
  if (!Intercambia(dir, aparte, nombre, st, ruta, c)) {
    MueveEntradas(nuevo.get(), viejo.get());
    ::unlinkat(dir, aparte.c_str(), AT_REMOVEDIR);
    return false;
  }
  // What was made in the old one meanwhile, through a descriptor held open.
  bool vacio = false;
  for (int pasada = 0; pasada < kPasadas && !vacio; ++pasada) vacio = MueveEntradas(viejo.get(), nuevo.get());
  if (vacio && ::unlinkat(dir, aparte.c_str(), AT_REMOVEDIR) == 0) {
    ::fsync(dir);
    return true;
  }
  // Names it could not move (taken in the new one meanwhile) stay in the
  // old directory, kept aside under a name of its own.
  const std::string anterior = nombre + ".anterior";
  const std::string queda = ::renameat2(dir, aparte.c_str(), dir, anterior.c_str(), RENAME_NOREPLACE) == 0
                                ? ruta + ".anterior"
                                : qz::ficheros::UneRuta(qz::ficheros::DirectorioDeRuta(ruta), aparte);
  return c.falla(FormatoC("\"%s\" se ha tomado, pero lo que se hizo en el de antes mientras tanto queda en \"%s\"",
                          ruta.c_str(), queda.c_str()));
}

}  // namespace

Juicio Juzga(const struct stat& st, const std::string& ruta, const Nombre& n) {
  if (n.propios(st.st_uid)) return {Trato::Propio, {}};
  const std::string que = QueEs(st), usuario = cs::NombreUsuario(st.st_uid);
  std::string motivo;
  if (!que.empty())
    motivo = FormatoC("\"%s\" es %s del usuario %s, que la instalación no toma", ruta.c_str(), que.c_str(),
                      usuario.c_str());
  else if (n.directorio != S_ISDIR(st.st_mode))
    motivo = FormatoC("\"%s\" es un %s del usuario %s, y la instalación hace ahí un %s", ruta.c_str(),
                      n.directorio ? "fichero" : "directorio", usuario.c_str(), n.directorio ? "directorio" : "fichero");
  else
    return {Trato::Toma, {}};
  return {Trato::Aparta,
          motivo +
              qz::confianza::ArregloDeRoot(
                  "root lo aparta con",
                  qz::texto::OrdenShell({"mv", "--backup=numbered", "-T", ruta, ruta + ".anterior"}))};
}

bool TomaRegistros(const std::string& directorio, const std::vector<Nombre>& nombres, uid_t uid, gid_t gid,
                   std::vector<Tomado>& tomados, std::string& error) {
  Contexto c{uid, gid, error};
  const Fd raiz(qz::ficheros::AbreSinEnlaces(directorio, O_RDONLY | O_DIRECTORY));
  if (!raiz.ok()) return c.fallaErrno("no se ha podido abrir el directorio de perfiles", directorio);
  bool congelado = false;
  for (const Nombre& n : nombres) {
    const std::string ruta = qz::ficheros::UneRuta(directorio, n.nombre);
    // The directory that holds it, reached from the profiles directory
    // without following anything.
    const std::string arriba = qz::ficheros::DirectorioDeRuta(n.nombre), nombre = qz::ficheros::NombreDeRuta(n.nombre);
    std::optional<Fd> propio;
    int dir = raiz.get();
    if (!arriba.empty() && arriba != ".") {
      propio.emplace(qz::ficheros::AbreSinEnlacesEn(raiz.get(), arriba, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
      if (!propio->ok()) {
        if (errno == ENOENT) continue;
        return c.fallaErrno("no se ha podido abrir", qz::ficheros::UneRuta(directorio, arriba));
      }
      dir = propio->get();
    }
    struct stat st {};
    if (::fstatat(dir, nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) continue;
      return c.fallaErrno("no se ha podido consultar", ruta);
    }
    const Juicio j = Juzga(st, ruta, n);
    if (j.trato == Trato::Aparta) return c.falla(j.motivo);
    if (j.trato != Trato::Toma) continue;
    if (!congelado) {
      // Nobody but the installation renames a name of the profiles
      // directory from now on: its lines give it 2750.
      struct stat d {};
      if (::fstat(raiz.get(), &d) != 0 ||
          ((d.st_mode & (S_IWGRP | S_IWOTH)) != 0 && ::fchmod(raiz.get(), d.st_mode & 07755) != 0))
        return c.fallaErrno("no se ha podido quitar a otros la escritura de", directorio);
      congelado = true;
    }
    if (!(n.directorio ? TomaDirectorio(dir, nombre, st, n.modo, ruta, c) : TomaFichero(dir, nombre, st, n.modo, ruta, c)))
      return false;
    tomados.push_back({ruta, st.st_uid});
  }
  return true;
}

}  // namespace qz::traspaso
