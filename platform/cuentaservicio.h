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

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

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
// The same by its user id.
std::optional<Cuenta> BuscaCuenta(uid_t uid);
// The names of the accounts the machine lists (every source of accounts
// that lists its own) that hold any of the characters `caracteres`.
std::vector<std::string> CuentasConCaracteres(const std::string& caracteres);
// The name of a user id (its number when the machine has no name for it).
std::string NombreUsuario(uid_t uid);
// The same for a group id.
std::string NombreGrupo(gid_t gid);
// The group of this machine with that name; nothing when there is none.
std::optional<gid_t> BuscaGrupo(const std::string& nombre);

// What AdoptaCuentaServicio did.
enum class Adopcion {
  SinCambio,  // not root, or the installation's account is root itself
  Cambiada,   // root became the installation's account
  Fallida,    // root, and the account is missing or cannot be taken
};

// When the process runs as root: becomes the installation's account for good
// (its supplementary groups, its group, its user; HOME, USER and LOGNAME
// follow), before it makes anything. The account must read the registry
// root has read: judged first under its identity (ComoIdentidad), a
// registry it would not read, or believe, fails the change with the
// programs' reason and root's line, while root can still say so; so does
// an account whose identity (its group and groups) the account database
// does not give, as nothing can then be judged. `texto` gets the line to
// log: the account taken, or why it could not be taken (the caller must
// then stop: a server never goes on as root against what the installation
// says).
//
// `cambiaIdentidad`: the process keeps, of all root's rights, only those to
// take another account's identity and to signal processes of other
// accounts (CAP_SETUID, CAP_SETGID, CAP_KILL), so that it can act for its
// callers as themselves (see ActuaComo); it can then no longer give them
// up "for good" in the sense above, and is trusted with nothing else.
Adopcion AdoptaCuentaServicio(std::string& texto, bool cambiaIdentidad = false);

// --- Where the account and the others work ---------------------------------

// The installation directory (programs, templates, "path") is root's alone:
// nobody else creates a name there. What the signing server writes while it
// runs (its log servicio.out, net_use.log, the mail outputs smtp*.out) lies
// in this directory of the installation, which only the account writes:
// InstallPath/servicio. Empty when the registry names no installation.
inline constexpr const char* kDirectorioServicio = "servicio";
std::string DirectorioServicio();

// What keeps `ruta` from being a directory that only `uid` (or root) writes
// and holds: nothing when it is a directory (no link) of theirs that nobody
// else may write, and every name in it is theirs too (a name another user
// left there while others could write it is never written through).
// Otherwise the path at fault (`ruta` itself, or a name in it) and what
// lstat says of it; when `ruta` cannot even be looked at, its `st` is zero
// and `error` the errno.
struct Ajeno {
  std::string ruta;
  struct stat st {};
  int error = 0;
};
std::optional<Ajeno> AjenoEnDirectorioPropio(const std::string& ruta, uid_t uid);

// Many programs write files of fixed names in their current directory (a
// log, the mail and compressor outputs, the PDF converter's files). Started
// with the installation directory as current directory, where they may no
// longer write, a program moves to a place of its user's before it writes
// anything: the services' account to its directory above (when it is the
// account's), anyone else to its home directory (HOME, else the account
// database's; a directory of its own), else to its runtime directory
// (XDG_RUNTIME_DIR). Relative paths are then taken from there.
// Returns the directory it moved to; empty when it stayed where it was (not
// started in the installation, or none of those is there).
std::string SalDeLaInstalacion();
// Whether the current directory is the installation directory.
bool EnLaInstalacion();

// --- Acting for another account -------------------------------------------

// Whether this process may take another account's identity: it holds
// CAP_SETUID and CAP_SETGID (root, root's start that kept them, or a unit
// that gives them to the account with AmbientCapabilities=).
bool PuedeCambiarIdentidad();

// Keeps, of the capabilities this process holds, only CAP_SETUID, CAP_SETGID
// and CAP_KILL (effective and permitted; nothing inheritable or ambient, and
// the bounding set as small when the process may still change it). False
// with errno when the kernel refuses.
bool ConservaSoloCambioIdentidad();

// Gives up every capability for good (effective, permitted, inheritable,
// ambient) and any later gain through exec. A process that runs as root
// keeps its uid but no longer its rights over other accounts' files.
bool SueltaCapacidades();

// The identity a process takes to act for an account: its user, its
// primary group and every group the account database gives it.
struct Identidad {
  uid_t uid = 0;
  std::string nombre;          // the account's name
  std::vector<gid_t> grupos;   // primary and supplementary
  gid_t gid = 0;               // primary
};

// The account database's identity of a user id; nothing when it does not
// know it.
std::optional<Identidad> IdentidadDe(uid_t uid);

// Runs `f` as that identity would (its groups, its group and its user as
// the effective ones; the real and saved ids stay root's) and becomes root
// again after it: what `f` opens, the kernel decides as it would for that
// account itself. For a root process with no other thread yet (a server at
// its start, before it becomes the account): it asks what the account will
// read once it is the account. False, with errno, when the identity cannot
// be taken (`f` has not run). However it ends (`f` done, or an exception
// of `f`'s, which goes on to the caller), the process has its own user,
// group and groups again; a process that cannot become itself again ends
// at once.
bool ComoIdentidad(const Identidad& quien, const std::function<void()>& f);

// AdoptaCuentaServicio with the account's identity read by `identidadDe`
// in place of the account database (IdentidadDe): what a database that
// knows the account by its name but gives nothing for its uid makes of
// the start. An account without an identity fails the change: without it
// nothing can tell whether the account reads the registry.
Adopcion AdoptaCuentaServicio(std::string& texto, bool cambiaIdentidad,
                              const std::function<std::optional<Identidad>(uid_t)>& identidadDe);

// Becomes that identity (groups, group, user: real, effective and saved)
// and gives up every capability, so that from here on the kernel decides
// every access of the process as it would for that account itself. False,
// with errno, when any step fails: the caller must then not go on.
bool ActuaComo(const Identidad& quien);

}  // namespace qz::cuentaservicio
