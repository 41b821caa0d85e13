#include "platform/confianza.h"

#include <fcntl.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::confianza {

namespace {

namespace cs = qz::cuentaservicio;
using qz::texto::FormatoC;

// At most as many links as the kernel follows in one path.
constexpr int kMaxEnlaces = 40;

// The entries of a POSIX access ACL as the kernel keeps it in the extended
// attribute system.posix_acl_access: a 4-byte version (2), then entries of
// tag (2 bytes), permissions (2) and id (4).
constexpr std::uint16_t kUsuario = 0x02, kGrupoPropio = 0x04, kGrupo = 0x08, kMascara = 0x10;
constexpr std::uint16_t kEscritura = 0x02;

struct EntradaAcl {
  std::uint16_t tipo;
  std::uint16_t permisos;
  std::uint32_t id;
};

// The entries of the object's ACL; none when it has no ACL (or its file
// system keeps none). False when it cannot be read.
bool LeeAcl(int fd, std::vector<EntradaAcl>& entradas) {
  entradas.clear();
  const std::string ruta = "/proc/self/fd/" + std::to_string(fd);
  std::vector<char> buf(4096);
  const ssize_t n = ::getxattr(ruta.c_str(), "system.posix_acl_access", buf.data(), buf.size());
  if (n < 0) return errno == ENODATA || errno == ENOTSUP || errno == EOPNOTSUPP;
  if (n < 4) return false;
  for (std::size_t i = 4; i + 8 <= static_cast<std::size_t>(n); i += 8) {
    EntradaAcl e{};
    std::memcpy(&e.tipo, buf.data() + i, 2);
    std::memcpy(&e.permisos, buf.data() + i + 2, 2);
    std::memcpy(&e.id, buf.data() + i + 4, 4);
    entradas.push_back(e);
  }
  return true;
}

bool Usuario(const Escritores& e, uid_t uid) { return uid == 0 || (e.usuario && e.usuario(uid)); }
bool Grupo(const Escritores& e, gid_t gid) { return e.grupo && e.grupo(gid); }

// A name as a sentence shows it.
std::string Citada(const std::string& ruta) { return "\"" + ruta + "\""; }

// What stands for root's line when a name on it cannot be given on a line.
constexpr const char* kAMano =
    "root lo corrige a mano: el nombre tiene caracteres que no se pueden dar en una línea de órdenes";

// The lines of a mend joined by `entre`, each name on them already put as
// a shell reads it back byte for byte (texto::OrdenShell), so that a name
// holding "$(...)", a quote or a blank, pasted as written, does only what
// the line says; nothing when one of them could not be given.
std::optional<std::string> Junta(const std::vector<std::optional<std::string>>& lineas, std::string_view entre) {
  std::string r;
  for (const std::optional<std::string>& l : lineas) {
    if (!l) return std::nullopt;
    r += (r.empty() ? "" : std::string(entre)) + *l;
  }
  return r;
}

// Who besides the owner may write the object open as `fd`: empty when only
// trusted writers may, else who (the first named) and the one line that
// takes every untrusted writer's right away at once, so that root's mend
// is never followed by another refusal of the same object. A directory
// that is not sticky and still leads somewhere may also be made sticky.
// A refusal: why, and root's line to mend it (" (root lo ...)"), apart,
// so that a caller that mends otherwise may give the why alone.
struct Rechazo {
  std::string causa;
  std::string arreglo;
  bool vacio() const { return causa.empty(); }
  std::string texto() const { return causa + arreglo; }
};

Rechazo OtrosEscritores(int fd, const struct stat& st, const std::string& ruta, const Escritores& escritores,
                        bool ultimo) {
  using qz::texto::OrdenShell;
  const bool dir = S_ISDIR(st.st_mode);
  const std::string p = Citada(ruta);
  const bool pegajoso = dir && !ultimo && (st.st_mode & S_ISVTX) == 0;
  std::vector<EntradaAcl> acl;
  if (!LeeAcl(fd, acl)) return {FormatoC("no se pueden leer los derechos (ACL) de %s", p.c_str()), {}};
  const bool otros = (st.st_mode & S_IWOTH) != 0;
  // Without an ACL the group bits are the owning group's; with one they are
  // its mask, the most any group or named user entry gives.
  const bool mascaraEscribe = (st.st_mode & S_IWGRP) != 0;
  std::string quien;     // the first untrusted writer but "anybody"
  std::string entradas;  // the ACL entries that lose their write, for setfacl -m
  if (acl.empty()) {
    if (mascaraEscribe && !Grupo(escritores, st.st_gid))
      quien = FormatoC("los miembros del grupo %s pueden escribir en %s", cs::NombreGrupo(st.st_gid).c_str(),
                       p.c_str());
  } else if (mascaraEscribe) {
    const char* derechos = dir ? "rx" : "r";
    bool hayMascara = false;
    for (const EntradaAcl& e : acl) hayMascara |= e.tipo == kMascara;
    const auto anade = [&](const std::string& entrada, const std::string& dicho) {
      entradas += (entradas.empty() ? "" : ",") + entrada + ":" + derechos;
      if (quien.empty()) quien = dicho;
    };
    for (const EntradaAcl& e : acl) {
      if ((e.permisos & kEscritura) == 0) continue;
      if (e.tipo == kUsuario && !Usuario(escritores, e.id)) {
        const std::string u = cs::NombreUsuario(e.id);
        anade("u:" + u, FormatoC("el usuario %s puede escribir en %s (ACL)", u.c_str(), p.c_str()));
      } else if (e.tipo == kGrupo && !Grupo(escritores, e.id)) {
        const std::string g = cs::NombreGrupo(e.id);
        anade("g:" + g, FormatoC("los miembros del grupo %s pueden escribir en %s (ACL)", g.c_str(), p.c_str()));
      } else if (e.tipo == kGrupoPropio && !Grupo(escritores, st.st_gid) && (hayMascara || mascaraEscribe)) {
        // Without a mask (no named entries) the group bits are this entry's.
        anade("g:", FormatoC("los miembros del grupo %s pueden escribir en %s", cs::NombreGrupo(st.st_gid).c_str(),
                             p.c_str()));
      }
    }
  }
  if (!otros && quien.empty()) return {};
  // The mode bits by chmod; ACL entries by setfacl, which keeps the
  // trusted ones (the administrators' group of the profiles).
  std::vector<std::optional<std::string>> pasos;
  if (acl.empty()) pasos.push_back(OrdenShell({"chmod", otros ? (quien.empty() ? "o-w" : "go-w") : "g-w", ruta}));
  else if (otros) pasos.push_back(OrdenShell({"chmod", "o-w", ruta}));
  if (!entradas.empty()) pasos.push_back(OrdenShell({"setfacl", "-m", entradas, ruta}));
  std::optional<std::string> arreglo = Junta(pasos, " && ");
  // The sticky bit is the other mend of the mode bits alone: an ACL entry
  // is someone named, to be named in the mend.
  if (pegajoso && entradas.empty()) {
    std::optional<std::string> mas = OrdenShell({"chmod", "+t", ruta});
    if (mas) *mas += " si otros deben seguir creando nombres en él";
    arreglo = Junta({arreglo, mas}, ", o ");
  }
  return {otros ? "cualquier usuario puede escribir en " + p : quien, ArregloDeRoot("root lo corrige con", arreglo)};
}

// A component of someone no trusted writer is: a directory root takes
// over; a file or link is either the installation's (root takes it) or
// someone else's (root removes it). Where what the file says is what is
// believed (`soloSeBorra`), root removes it: taking it over would make
// another user's words root's.
// `plantado`: it lies where others may create names, so it may be anyone's
// leftover as well as a directory of the installation.
Rechazo DeOtro(const struct stat& st, const std::string& ruta, const char* que, const Escritores& escritores,
               bool plantado = false) {
  using qz::texto::OrdenShell;
  const bool dir = S_ISDIR(st.st_mode);
  std::string dicho = FormatoC("%s%s pertenece al usuario %s", dir ? "" : que, Citada(ruta).c_str(),
                               cs::NombreUsuario(st.st_uid).c_str());
  if (dir && !plantado) return {std::move(dicho), ArregloDeRoot("root lo corrige con", OrdenShell({"chown", "root", ruta}))};
  if (!dir && escritores.ajenoSoloSeBorra)
    return {std::move(dicho), ArregloDeRoot("root lo borra", OrdenShell({"rm", ruta}))};
  const std::optional<std::string> toma =
      dir ? OrdenShell({"chown", "root", ruta}) : OrdenShell({"chown", "-h", "root", ruta});
  return {std::move(dicho),
          ArregloDeRoot("si no es de la instalación, root lo borra",
                        Junta({dir ? OrdenShell({"rm", "-r", ruta}) : OrdenShell({"rm", ruta}),
                               toma ? std::optional("si lo es: " + *toma) : std::nullopt},
                              "; "))};
}

struct Parte {
  std::string nombre;
  bool enlaces;  // a link may be followed here
};

void AnadePartes(const std::string& ruta, bool enlaces, std::deque<Parte>& partes, bool delante) {
  std::vector<Parte> nuevas;
  std::size_t i = 0;
  while (i <= ruta.size()) {
    std::size_t fin = ruta.find('/', i);
    if (fin == std::string::npos) fin = ruta.size();
    std::string n = ruta.substr(i, fin - i);
    if (!n.empty() && n != ".") nuevas.push_back({std::move(n), enlaces});
    i = fin + 1;
  }
  if (delante) partes.insert(partes.begin(), nuevas.begin(), nuevas.end());
  else partes.insert(partes.end(), nuevas.begin(), nuevas.end());
}

// A directory of the walk, held open.
struct Nivel {
  int fd = -1;
  std::string ruta;
  bool deRoot = false;      // it and every directory above it are root's
  Rechazo porPegajoso;  // it counts only for its sticky bit: why others may write it
};

class Camino {
 public:
  ~Camino() {
    for (Nivel& n : niveles_) ::close(n.fd);
  }
  std::vector<Nivel>& Niveles() { return niveles_; }
  void Sube() {
    if (niveles_.size() <= 1) return;
    ::close(niveles_.back().fd);
    niveles_.pop_back();
  }
  void VuelveARaiz() {
    while (niveles_.size() > 1) Sube();
  }

 private:
  std::vector<Nivel> niveles_;
};

std::string Une(const std::string& dir, const std::string& nombre) {
  return dir == "/" ? "/" + nombre : dir + "/" + nombre;
}

}  // namespace

std::string SinPaso(const std::string& ruta) {
  std::string absoluta = ruta;
  if (absoluta.empty() || absoluta.front() != '/') {
    const std::optional<std::string> actual = qz::ficheros::DirectorioActual();
    if (!actual) return {};
    absoluta = Une(*actual, ruta);
  }
  // Walked as the kernel walks it, so that what blocks is named by its own
  // path: a link's mode is not the mode of the directory it leads to.
  std::deque<Parte> partes;
  AnadePartes(absoluta, true, partes, false);
  std::string dir = "/";  // the directory reached, every link on its way followed
  int enlaces = 0;
  while (!partes.empty()) {
    const Parte parte = std::move(partes.front());
    partes.pop_front();
    if (parte.nombre == "..") {
      const std::size_t barra = dir.rfind('/');
      dir = barra == 0 ? "/" : dir.substr(0, barra);
      continue;
    }
    if (::faccessat(AT_FDCWD, dir.c_str(), X_OK, AT_EACCESS) != 0 && errno == EACCES)
      return FormatoC("%s: no se puede pasar por %s", qz::texto::TextoErrno(EACCES).c_str(), Citada(dir).c_str()) +
             ArregloDeRoot("root lo corrige con", qz::texto::OrdenShell({"chmod", "a+x", dir}));
    const std::string siguiente = Une(dir, parte.nombre);
    struct stat st {};
    // Nothing there (or nothing more to pass through): no directory of it
    // to search.
    if (::lstat(siguiente.c_str(), &st) != 0) return {};
    if (S_ISLNK(st.st_mode)) {
      if (++enlaces > kMaxEnlaces) return {};
      std::vector<char> destino(PATH_MAX + 1);
      const ssize_t n = ::readlink(siguiente.c_str(), destino.data(), destino.size());
      if (n <= 0 || static_cast<std::size_t>(n) >= destino.size()) return {};
      const std::string a(destino.data(), static_cast<std::size_t>(n));
      if (a.front() == '/') dir = "/";
      AnadePartes(a, true, partes, true);
      continue;
    }
    dir = siguiente;
  }
  return {};
}

std::string ArregloDeRoot(const char* como, const std::optional<std::string>& linea) {
  if (!linea) return std::string(" (") + kAMano + ")";
  return std::string(" (") + como + ": " + *linea + ")";
}

Comprobacion Comprueba(const std::string& ruta, const std::string& debajo, const Escritores& escritores) {
  Comprobacion r;
  // A refusal with no mend of its own (the walk could not go on).
  const auto rechaza = [&](std::string motivo) {
    r.estado = Comprobacion::Estado::NoConfia;
    r.motivo = std::move(motivo);
    r.causa = r.motivo;
    return r;
  };
  // A component refused, with root's line.
  const auto rehusa = [&](const Rechazo& x, const std::string& componente, bool ultimo) {
    rechaza(x.texto());
    r.causa = x.causa;
    r.rechazado = componente;
    r.enElUltimo = ultimo;
    return r;
  };
  std::string absoluta = ruta;
  if (absoluta.empty() || absoluta.front() != '/') {
    const auto actual = qz::ficheros::DirectorioActual();
    if (!actual)
      return rechaza(FormatoC("no se puede saber cuál es el directorio actual: %s",
                              qz::texto::TextoErrno(errno).c_str()));
    absoluta = absoluta.empty() ? *actual : Une(*actual, absoluta);
  }
  std::deque<Parte> partes;
  AnadePartes(absoluta, true, partes, false);
  AnadePartes(debajo, false, partes, false);

  Camino camino;
  std::vector<Nivel>& niveles = camino.Niveles();
  {
    const int raiz = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (raiz < 0) return rechaza(FormatoC("no se puede abrir \"/\": %s", qz::texto::TextoErrno(errno).c_str()));
    niveles.push_back({raiz, "/", false, {}});
    if (::fstat(raiz, &r.st) != 0)
      return rechaza(FormatoC("no se puede consultar \"/\": %s", qz::texto::TextoErrno(errno).c_str()));
    if (!Usuario(escritores, r.st.st_uid)) return rehusa(DeOtro(r.st, "/", "", escritores), "/", partes.empty());
    niveles.back().deRoot = r.st.st_uid == 0;
    Rechazo otros = OtrosEscritores(raiz, r.st, "/", escritores, partes.empty());
    if (!otros.vacio()) {
      if ((r.st.st_mode & S_ISVTX) == 0 || partes.empty()) return rehusa(otros, "/", partes.empty());
      niveles.back().porPegajoso = std::move(otros);
    }
  }
  int enlaces = 0;
  bool trasEnlace = false;  // a link was followed (programs: all root's from then on)
  while (!partes.empty()) {
    const Parte parte = std::move(partes.front());
    partes.pop_front();
    if (parte.nombre == "..") {
      camino.Sube();
      continue;
    }
    Nivel& arriba = niveles.back();
    const std::string rutaParte = Une(arriba.ruta, parte.nombre);
    struct stat st {};
    if (::fstatat(arriba.fd, parte.nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) {
        r.estado = Comprobacion::Estado::Falta;
        r.motivo = FormatoC("no existe \"%s\"", rutaParte.c_str());
        r.faltaDebajo = !parte.enlaces;
        return r;
      }
      return rechaza(FormatoC("no se puede consultar \"%s\": %s", rutaParte.c_str(),
                              qz::texto::TextoErrno(errno).c_str()));
    }
    // In a directory others may write, only a trusted writer's name counts:
    // nobody else may rename or remove it there, but anyone may make one.
    if (!arriba.porPegajoso.vacio() && !Usuario(escritores, st.st_uid)) {
      const Rechazo suyo =
          DeOtro(st, rutaParte, S_ISLNK(st.st_mode) ? "el enlace simbólico " : "", escritores, true);
      const std::string donde = ", en un directorio donde otros pueden crear nombres: ";
      rehusa({suyo.causa + donde + arriba.porPegajoso.causa, {}}, rutaParte, partes.empty());
      r.motivo = suyo.texto() + donde + arriba.porPegajoso.texto();
      return r;
    }
    if (S_ISLNK(st.st_mode)) {
      const std::string p = Citada(rutaParte);
      if (!parte.enlaces) {
        r.porEnlace = true;
        return rehusa({FormatoC("%s es un enlace simbólico", p.c_str()), {}}, rutaParte, partes.empty());
      }
      if (++enlaces > kMaxEnlaces)
        return rechaza(FormatoC("hay demasiados enlaces simbólicos en el camino de \"%s\"", absoluta.c_str()));
      if (escritores.enlacesSoloDeRoot) {
        if (st.st_uid != 0) {
          Rechazo x = DeOtro(st, rutaParte, "el enlace simbólico ", escritores);
          x.arreglo += "; sólo se sigue un enlace de root en directorios de root";
          return rehusa(x, rutaParte, partes.empty());
        }
        bool deRoot = true;
        for (const Nivel& n : niveles) deRoot = deRoot && n.deRoot;
        if (!deRoot)
          return rehusa({FormatoC("%s es un enlace simbólico en \"%s\", que no es sólo de root; sólo se sigue un "
                                  "enlace de root en directorios de root",
                                  p.c_str(), arriba.ruta.c_str()),
                         {}},
                        rutaParte, partes.empty());
      } else if (!Usuario(escritores, st.st_uid)) {
        return rehusa(DeOtro(st, rutaParte, "el enlace simbólico ", escritores), rutaParte, partes.empty());
      }
      std::vector<char> destino(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4095) + 1);
      const ssize_t n = ::readlinkat(arriba.fd, parte.nombre.c_str(), destino.data(), destino.size());
      if (n < 0 || static_cast<std::size_t>(n) >= destino.size())
        return rechaza(FormatoC("no se puede leer el enlace simbólico %s", p.c_str()));
      const std::string a(destino.data(), static_cast<std::size_t>(n));
      if (!a.empty() && a.front() == '/') camino.VuelveARaiz();
      AnadePartes(a, true, partes, true);
      trasEnlace = true;
      continue;
    }
    const bool ultimo = partes.empty();
    const int fd = ::openat(arriba.fd, parte.nombre.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
      return rechaza(FormatoC("no se puede abrir \"%s\": %s", rutaParte.c_str(), qz::texto::TextoErrno(errno).c_str()));
    Nivel nivel{fd, rutaParte, arriba.deRoot && st.st_uid == 0, {}};
    struct stat abierto {};
    if (::fstat(fd, &abierto) != 0 || abierto.st_dev != st.st_dev || abierto.st_ino != st.st_ino) {
      ::close(fd);
      return rechaza(FormatoC("\"%s\" ha cambiado mientras se comprobaba", rutaParte.c_str()));
    }
    Rechazo motivo;
    if (!Usuario(escritores, st.st_uid)) {
      motivo = DeOtro(st, rutaParte, "", escritores);
    } else if (escritores.enlacesSoloDeRoot && trasEnlace && st.st_uid != 0) {
      motivo.causa = FormatoC("\"%s\", a donde lleva un enlace simbólico, pertenece al usuario %s; un enlace sólo lleva a "
                        "lo que es de root",
                        rutaParte.c_str(), cs::NombreUsuario(st.st_uid).c_str());
    } else if (ultimo && escritores.ultimoPorDueno) {
      // Its owner decides what is written in it.
    } else if (ultimo && S_ISCHR(st.st_mode) && st.st_uid == 0) {
      // A character device of root's gives what the kernel gives, not what
      // whoever writes to it wrote: the directories above decide, never its
      // mode (/dev/null is anyone's to write). A block device holds what its
      // writers put on it, and a device another account owns was handed to
      // it: both are judged by their mode, as any file.
    } else if (Rechazo otros = OtrosEscritores(fd, st, rutaParte, escritores, ultimo); !otros.vacio()) {
      if (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0 && !ultimo) nivel.porPegajoso = std::move(otros);
      else motivo = std::move(otros);
    } else if (!ultimo && !S_ISDIR(st.st_mode)) {
      motivo.causa = FormatoC("\"%s\" no es un directorio", rutaParte.c_str());
    }
    if (!motivo.vacio()) {
      ::close(fd);
      return rehusa(motivo, rutaParte, ultimo);
    }
    niveles.push_back(std::move(nivel));
  }
  // What the walk ended on (the parent again after a last "..").
  if (::fstat(niveles.back().fd, &r.st) != 0)
    return rechaza(FormatoC("no se puede consultar \"%s\": %s", niveles.back().ruta.c_str(),
                            qz::texto::TextoErrno(errno).c_str()));
  r.estado = Comprobacion::Estado::Confia;
  r.motivo.clear();
  r.real = niveles.back().ruta;
  return r;
}

}  // namespace qz::confianza
