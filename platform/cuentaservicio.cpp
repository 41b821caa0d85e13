#include "platform/cuentaservicio.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::cuentaservicio {

std::string NombreCuenta() {
  std::string nombre;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, kValorCuenta, nombre) != qz::registro::Resultado::Ok ||
      nombre.empty())
    nombre = kCuentaPorDefecto;
  return nombre;
}

std::optional<Cuenta> BuscaCuenta(const std::string& nombre) {
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  if (nombre.empty() || ::getpwnam_r(nombre.c_str(), &pw, buf.data(), buf.size(), &r) != 0 || r == nullptr)
    return std::nullopt;
  return Cuenta{pw.pw_name, pw.pw_uid, pw.pw_gid, pw.pw_dir ? pw.pw_dir : ""};
}

std::string NombreUsuario(uid_t uid) {
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) == 0 && r != nullptr) return pw.pw_name;
  return std::to_string(uid);
}

Adopcion AdoptaCuentaServicio(std::string& texto) {
  texto.clear();
  if (::geteuid() != 0 && ::getuid() != 0) return Adopcion::SinCambio;
  const std::string nombre = NombreCuenta();
  const std::optional<Cuenta> cuenta = BuscaCuenta(nombre);
  if (!cuenta) {
    texto = qz::texto::FormatoC(
        "Arrancado por root, pero la cuenta de servicio \"%s\" (valor %s del registro %s) no existe en esta "
        "maquina: no se sirve como root. Cree la cuenta (systemd-sysusers) o arranque el programa como ella.",
        nombre.c_str(), kValorCuenta, qz::registro::RutaFicheroRegistro().c_str());
    return Adopcion::Fallida;
  }
  if (cuenta->uid == 0) return Adopcion::SinCambio;
  auto falla = [&](const char* paso) {
    texto = qz::texto::FormatoC("Arrancado por root: no se ha podido pasar a la cuenta de servicio \"%s\" (%s: %s).",
                                nombre.c_str(), paso, qz::texto::TextoErrno(errno).c_str());
    return Adopcion::Fallida;
  };
  // Groups first: once the user is no longer root they cannot change.
  if (::initgroups(cuenta->nombre.c_str(), cuenta->gid) != 0) return falla("initgroups");
  if (::setresgid(cuenta->gid, cuenta->gid, cuenta->gid) != 0) return falla("setresgid");
  if (::setresuid(cuenta->uid, cuenta->uid, cuenta->uid) != 0) return falla("setresuid");
  // For good: a process that could become root again has not left it.
  if (::setuid(0) == 0 || ::geteuid() == 0) {
    errno = EPERM;
    return falla("setuid(0)");
  }
  ::setenv("USER", cuenta->nombre.c_str(), 1);
  ::setenv("LOGNAME", cuenta->nombre.c_str(), 1);
  if (!cuenta->home.empty()) ::setenv("HOME", cuenta->home.c_str(), 1);
  texto = qz::texto::FormatoC("Arrancado por root: se ejecuta como la cuenta de servicio \"%s\" (uid %u).",
                              nombre.c_str(), unsigned(cuenta->uid));
  return Adopcion::Cambiada;
}

}  // namespace qz::cuentaservicio
