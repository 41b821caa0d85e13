// The account the installation's services run as.
//
// The registry value "CuentaServicio" of the QUILLEXQZ key names it
// ("quillexqz", the account packaging/systemd/quillexqz.sysusers makes,
// when the value is missing). The servers (the signing server and the
// XML-signature service) switch to it when root starts them, as their
// systemd units do, so that every file, queue and lock they make is the
// account's and none of them ever serves as root; and the clients of the
// XML-signature service believe only a server end owned by it (or by root,
// or by themselves). An installation whose services must run as root (the
// test suite, run as root) says so with "CuentaServicio=root".
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace qz::cuentaservicio {

inline constexpr const char* kValorCuenta = "CuentaServicio";
inline constexpr const char* kCuentaPorDefecto = "quillexqz";

// The account's name: the registry value, else the default.
std::string NombreCuenta();

struct Cuenta {
  std::string nombre;
  uid_t uid = 0;
  gid_t gid = 0;
  std::string home;
};

// The account of this machine with that name; nothing when there is none.
std::optional<Cuenta> BuscaCuenta(const std::string& nombre);
// The name of a user id (its number when the machine has no name for it).
std::string NombreUsuario(uid_t uid);

// What AdoptaCuentaServicio did.
enum class Adopcion {
  SinCambio,  // not root, or the installation's account is root itself
  Cambiada,   // root became the installation's account
  Fallida,    // root, and the account is missing or cannot be taken
};

// When the process runs as root: becomes the installation's account for good
// (its supplementary groups, its group, its user; HOME, USER and LOGNAME
// follow), before it makes anything. `texto` gets the line to log: the
// account taken, or why it could not be taken (the caller must then stop:
// a server never goes on as root against what the installation says).
Adopcion AdoptaCuentaServicio(std::string& texto);

}  // namespace qz::cuentaservicio
