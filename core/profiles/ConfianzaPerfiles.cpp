#include "core/profiles/ConfianzaPerfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <cerrno>
#include <optional>

#include "core/profiles/PerfilesQZ.h"
#include "platform/confianza.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::perfiles {

namespace {

namespace cs = qz::cuentaservicio;
using qz::texto::FormatoC;

// Who may write a profile: root, the services' account, the
// administrators (their group, and each member of it) and this process's
// own user.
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

qz::confianza::Escritores EscritoresDePerfiles() {
  const auto escritores = std::make_shared<const Escritores>();
  qz::confianza::Escritores e;
  e.usuario = [escritores](uid_t uid) { return escritores->Usuario(uid); };
  e.grupo = [escritores](gid_t gid) { return escritores->Grupo(gid); };
  return e;
}

bool RutaDeConfianza(const std::string& raiz, const std::string& relativa, std::string* motivo) {
  // The profiles directory is reached as the operator laid it out (a link
  // of a trusted writer's, where only they could have put it, is
  // followed); what lies below it is never reached through a link.
  const qz::confianza::Comprobacion c =
      qz::confianza::Comprueba(raiz.empty() ? "." : raiz, relativa, EscritoresDePerfiles());
  using Estado = qz::confianza::Comprobacion::Estado;
  std::string texto = c.motivo;
  if (c.estado == Estado::Falta && c.faltaDebajo) return true;  // nothing there, nothing read from it
  if (c.estado == Estado::Falta || (c.estado == Estado::Confia && relativa.empty() && !S_ISDIR(c.st.st_mode)))
    texto = FormatoC("no se puede abrir el directorio de perfiles \"%s\": %s", raiz.c_str(),
                     qz::texto::TextoErrno(c.estado == Estado::Falta ? ENOENT : ENOTDIR).c_str());
  else if (c.estado == Estado::Confia)
    return true;
  if (motivo) *motivo = texto;
  return false;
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
  // Whoever may write the command may also have written the program it
  // names: the profiles' writers count as its owners too.
  const qz::confianza::Escritores escritores = EscritoresDePerfiles();
  opciones.duenosDeConfianza = escritores.usuario;
  opciones.gruposDeConfianza = escritores.grupo;
  // The command is the profiles' text: a file any word of it names is held
  // to the rule too, whatever program it is given to.
  opciones.compruebaPalabras = true;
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
  // A program named with a relative directory ("scripts/post.sh") is the
  // installation's: the signing server, which ran in the installation
  // directory, always took it from there, and every caller must start the
  // same program wherever it was started itself (the server now works in
  // its own directory, a user's program in the user's).
  std::vector<std::string> argv = qz::proceso::DivideLineaComandos(comando);
  if (!argv.empty() && !argv[0].empty() && argv[0].front() != '/' && argv[0].find('/') != std::string::npos) {
    std::string base;
    if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", base) != qz::registro::Resultado::Ok ||
        base.empty())
      base = qz::proceso::DirectorioPrograma();
    argv[0] = qz::ficheros::UneRuta(base, argv[0]);
  }
  return qz::proceso::EjecutaArgv(std::move(argv), opciones);
}

}  // namespace qz::perfiles
