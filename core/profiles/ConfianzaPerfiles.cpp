#include "core/profiles/ConfianzaPerfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

#include "core/profiles/PerfilesQZ.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::perfiles {

namespace {

namespace cs = qz::cuentaservicio;
using qz::texto::FormatoC;

// A descriptor closed when it goes.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Who may write a profile.
struct Escritores {
  std::string cuenta;
  std::optional<uid_t> uidCuenta;
  std::string administradores;
  std::optional<gid_t> gidAdministradores;

  Escritores() : cuenta(cs::NombreCuenta()), administradores(NombreGrupoAdministradores()) {
    if (const auto c = cs::BuscaCuenta(cuenta)) uidCuenta = c->uid;
    gidAdministradores = cs::BuscaGrupo(administradores);
  }
  bool Grupo(gid_t gid) const { return gidAdministradores && gid == *gidAdministradores; }
  bool Usuario(uid_t uid) const {
    // This process's own user too, as sshd trusts the user's own files: for
    // root and the account it is themselves; a member's program trusts
    // only what none but itself could have written.
    if (uid == 0 || uid == ::geteuid() || (uidCuenta && uid == *uidCuenta)) return true;
    if (!gidAdministradores) return false;
    const auto id = cs::IdentidadDe(uid);
    return id && std::find(id->grupos.begin(), id->grupos.end(), *gidAdministradores) != id->grupos.end();
  }
};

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

// The extended entries of the object's ACL; none when it has no ACL (or its
// file system keeps none). False when it cannot be read.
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

// Why nobody but the trusted writers may write the object at `ruta`, or
// empty when that holds.
std::string QuienEscribe(int fd, const std::string& ruta, const Escritores& escritores) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return FormatoC("no se puede consultar \"%s\": %s", ruta.c_str(), qz::texto::TextoErrno(errno).c_str());
  if (!escritores.Usuario(st.st_uid))
    return FormatoC("\"%s\" pertenece al usuario %s", ruta.c_str(), cs::NombreUsuario(st.st_uid).c_str());
  if (st.st_mode & S_IWOTH) return FormatoC("cualquier usuario puede escribir en \"%s\"", ruta.c_str());
  std::vector<EntradaAcl> acl;
  if (!LeeAcl(fd, acl)) return FormatoC("no se pueden leer los derechos (ACL) de \"%s\"", ruta.c_str());
  // Without an ACL the group bits are the owning group's; with one they are
  // its mask, the most any group or named user entry gives.
  const bool mascaraEscribe = (st.st_mode & S_IWGRP) != 0;
  if (acl.empty()) {
    if (mascaraEscribe && !escritores.Grupo(st.st_gid))
      return FormatoC("los miembros del grupo %s pueden escribir en \"%s\"", cs::NombreGrupo(st.st_gid).c_str(), ruta.c_str());
    return {};
  }
  if (!mascaraEscribe) return {};
  bool hayMascara = false;
  for (const EntradaAcl& e : acl) hayMascara |= e.tipo == kMascara;
  for (const EntradaAcl& e : acl) {
    if ((e.permisos & kEscritura) == 0) continue;
    if (e.tipo == kUsuario && !escritores.Usuario(e.id))
      return FormatoC("el usuario %s puede escribir en \"%s\" (ACL)", cs::NombreUsuario(e.id).c_str(), ruta.c_str());
    if (e.tipo == kGrupo && !escritores.Grupo(e.id))
      return FormatoC("los miembros del grupo %s pueden escribir en \"%s\" (ACL)", cs::NombreGrupo(e.id).c_str(),
                      ruta.c_str());
    // Without a mask (no named entries) the group bits are this entry's.
    if (e.tipo == kGrupoPropio && !escritores.Grupo(st.st_gid) && (hayMascara || mascaraEscribe))
      return FormatoC("los miembros del grupo %s pueden escribir en \"%s\"", cs::NombreGrupo(st.st_gid).c_str(),
                      ruta.c_str());
  }
  return {};
}

}  // namespace

std::string NombreGrupoAdministradores() {
  std::string valor;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, kValorGrupoAdministradores, valor) ==
          qz::registro::Resultado::Ok &&
      !valor.empty())
    return valor;
  return kGrupoAdministradoresPorDefecto;
}

const std::vector<std::string>& FicherosPerfiles() {
  static const std::vector<std::string> ficheros = {
      "userqz.cfg", "aplicqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "condicqz.cfg",
      "aplicquillex.cfg", "config.cfg", "cnx.cfg", "email.cfg"};
  return ficheros;
}

bool RutaDeConfianza(const std::string& raiz, const std::string& relativa, std::string* motivo) {
  const Escritores escritores;
  std::string texto;
  const auto falla = [&](std::string t) {
    if (motivo) *motivo = std::move(t);
    return false;
  };
  // The profiles directory itself is reached as the operator laid it out
  // (a link of theirs on the way is followed where only root or this user
  // could have put it); what lies below it is never reached through a link.
  Fd dir(qz::ficheros::AbreSinEnlaces(raiz.empty() ? "." : raiz, O_PATH | O_DIRECTORY));
  if (dir.get() < 0)
    return falla(FormatoC("no se puede abrir el directorio de perfiles \"%s\": %s", raiz.c_str(),
                          qz::texto::TextoErrno(errno).c_str()));
  if (texto = QuienEscribe(dir.get(), raiz, escritores); !texto.empty()) return falla(texto);
  std::string ruta = raiz;
  int actual = ::fcntl(dir.get(), F_DUPFD_CLOEXEC, 0);
  std::size_t inicio = 0;
  while (inicio < relativa.size()) {
    std::size_t fin = relativa.find('/', inicio);
    if (fin == std::string::npos) fin = relativa.size();
    const std::string parte = relativa.substr(inicio, fin - inicio);
    inicio = fin + 1;
    if (parte.empty() || parte == ".") continue;
    ruta += (ruta.empty() || ruta.back() == '/' ? "" : "/") + parte;
    Fd anterior(actual);
    struct stat st {};
    if (::fstatat(anterior.get(), parte.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return true;  // nothing there, nothing read from it
      return falla(FormatoC("no se puede consultar \"%s\": %s", ruta.c_str(), qz::texto::TextoErrno(errno).c_str()));
    }
    if (S_ISLNK(st.st_mode)) return falla(FormatoC("\"%s\" es un enlace simbólico", ruta.c_str()));
    actual = qz::ficheros::AbreSinEnlacesEn(anterior.get(), parte, O_PATH | (S_ISDIR(st.st_mode) ? O_DIRECTORY : 0));
    if (actual < 0)
      return falla(errno == ELOOP ? FormatoC("\"%s\" es un enlace simbólico", ruta.c_str())
                                  : FormatoC("no se puede abrir \"%s\": %s", ruta.c_str(),
                                             qz::texto::TextoErrno(errno).c_str()));
    if (texto = QuienEscribe(actual, ruta, escritores); !texto.empty()) {
      ::close(actual);
      return falla(texto);
    }
  }
  if (actual >= 0) ::close(actual);
  return true;
}

bool PerfilesDeConfianza(std::string* motivo) {
  CPerfilesQZ perfiles;
  std::string causa;
  bool bien = perfiles.LeePath() == 1;
  if (!bien) causa = "no se ha podido leer el fichero \"path\" de la instalación";
  const std::string raiz = perfiles.m_szDirPerfiles;
  if (bien) bien = RutaDeConfianza(raiz, "", &causa);
  for (std::size_t i = 0; bien && i < FicherosPerfiles().size(); ++i)
    bien = RutaDeConfianza(raiz, FicherosPerfiles()[i], &causa);
  if (bien) return true;
  if (motivo)
    *motivo = FormatoC(
        "Los perfiles de \"%s\" no son de confianza: %s. No se firma, mueve ni ejecuta nada con ellos hasta que "
        "sólo root, la cuenta de servicio %s y el grupo de administradores %s puedan escribirlos (véase \"The "
        "profiles and their administrators\" en la guía del operador, docs/operator-guide.md).",
        raiz.c_str(), causa.c_str(), cs::NombreCuenta().c_str(), NombreGrupoAdministradores().c_str());
  return false;
}

bool PuedeEscribirPerfiles(std::string* texto) {
  CPerfilesQZ perfiles;
  if (perfiles.LeePath() != 1) return true;  // said where the profiles are read
  const std::string raiz = perfiles.m_szDirPerfiles;
  std::string sinDerecho;
  int error = 0;
  if (::faccessat(AT_FDCWD, raiz.c_str(), W_OK | X_OK, AT_EACCESS) != 0) {
    sinDerecho = raiz;
    error = errno;
  }
  for (std::size_t i = 0; sinDerecho.empty() && i < FicherosPerfiles().size(); ++i) {
    const std::string ruta = qz::ficheros::UneRuta(raiz, FicherosPerfiles()[i]);
    if (::faccessat(AT_FDCWD, ruta.c_str(), W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0 && errno != ENOENT) {
      sinDerecho = ruta;
      error = errno;
    }
  }
  if (sinDerecho.empty()) return true;
  if (texto) {
    const std::string grupo = NombreGrupoAdministradores();
    *texto = FormatoC(
        "No se han guardado los cambios: el usuario %s no puede escribir en \"%s\" (%s).\n\nSólo pueden escribir "
        "los perfiles root, la cuenta de servicio %s y los administradores de la instalación, los miembros del "
        "grupo %s. Para hacer administrador a un usuario, el operador lo añade a ese grupo (usermod -a -G %s "
        "USUARIO, que cuenta desde su siguiente inicio de sesión) y marca \"Administrador\" en su usuario de "
        "AdminQZ.",
        cs::NombreUsuario(::geteuid()).c_str(), sinDerecho.c_str(), qz::texto::TextoErrno(error).c_str(),
        cs::NombreCuenta().c_str(), grupo.c_str(), grupo.c_str());
  }
  return false;
}

bool ProcesoDeServicio() {
  if (::geteuid() == 0) return true;
  const auto cuenta = cs::BuscaCuenta(cs::NombreCuenta());
  return cuenta && cuenta->uid == ::geteuid();
}

qz::proceso::ResultadoEjecucion EjecutaProcesoPosterior(const std::string& comando,
                                                        qz::proceso::OpcionesEjecucion opciones) {
  qz::proceso::ResultadoEjecucion r;
  r.errorSistema = 5;  // access denied, as the platform numbers it
  if (!PerfilesDeConfianza(&r.textoError)) return r;
  if (::geteuid() == 0) {
    const std::string nombre = cs::NombreCuenta();
    const auto cuenta = cs::BuscaCuenta(nombre);
    if (!cuenta || cuenta->uid == 0) {
      r.textoError = FormatoC(
          "un proceso posterior a la habilitación nunca se ejecuta como root, y la cuenta de servicio %s %s.",
          nombre.c_str(), cuenta ? "es root" : "no existe en esta máquina");
      return r;
    }
    opciones.como = qz::proceso::OpcionesEjecucion::Cuenta{cuenta->uid, cuenta->gid};
  }
  return qz::proceso::Ejecuta(comando, opciones);
}

}  // namespace qz::perfiles
