/*
 * Looks up accounts and groups in the machine's database and changes who the process runs as: for
 * the length of one call, or for good. AdoptaCuentaServicio ties the pieces together: it finds the
 * service account, judges the registry under ComoIdentidad while root can still return, then
 * changes groups, group and user in that order. The capability helpers write the kernel's sets
 * directly and settle which rights outlive the change. SalDeLaInstalacion uses the same lookups to
 * pick a working directory. Ids, environment and current directory belong to the whole process, so
 * the order of calls matters.
 */
#include "platform/cuentaservicio.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::cuentaservicio {

std::string NombreCuenta() {
  std::string nombre;
  // A value that cannot be read and one that is set but empty both end in the default name.
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, kValorCuenta, nombre) != qz::registro::Resultado::Ok ||
      nombre.empty())
    nombre = kCuentaPorDefecto;
  return nombre;
}

std::optional<Cuenta> BuscaCuenta(const std::string& nombre) {
  passwd pw{};
  passwd* r = nullptr;
  // The strings of pw point into this buffer, so they are copied into the Cuenta before it goes.
  std::vector<char> buf(16384);
  if (nombre.empty() || ::getpwnam_r(nombre.c_str(), &pw, buf.data(), buf.size(), &r) != 0 || r == nullptr)
    return std::nullopt;
  return Cuenta{pw.pw_name, pw.pw_uid, pw.pw_gid, pw.pw_dir ? pw.pw_dir : ""};
}

std::optional<Cuenta> BuscaCuenta(uid_t uid) {
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) != 0 || r == nullptr) return std::nullopt;
  return Cuenta{pw.pw_name, pw.pw_uid, pw.pw_gid, pw.pw_dir ? pw.pw_dir : ""};
}

std::string NombreUsuario(uid_t uid) {
  if (const auto cuenta = BuscaCuenta(uid)) return cuenta->nombre;
  return std::to_string(uid);
}

std::string NombreGrupo(gid_t gid) {
  group gr{};
  group* r = nullptr;
  std::vector<char> buf(16384);
  if (::getgrgid_r(gid, &gr, buf.data(), buf.size(), &r) == 0 && r != nullptr) return gr.gr_name;
  return std::to_string(gid);
}

std::optional<gid_t> BuscaGrupo(const std::string& nombre) {
  group gr{};
  group* r = nullptr;
  std::vector<char> buf(16384);
  if (nombre.empty() || ::getgrnam_r(nombre.c_str(), &gr, buf.data(), buf.size(), &r) != 0 || r == nullptr)
    return std::nullopt;
  return gr.gr_gid;
}

std::string DirectorioServicio() {
  std::string instalacion;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", instalacion) !=
          qz::registro::Resultado::Ok ||
      instalacion.empty())
    return {};
  while (instalacion.size() > 1 && instalacion.back() == '/') instalacion.pop_back();
  // "/opt/qz//" gives "/opt/qz/servicio". A bare "/" is kept and gives "//servicio", from which
  // EnLaInstalacion still cuts back to "/".
  return instalacion + "/" + kDirectorioServicio;
}

std::optional<Ajeno> AjenoEnDirectorioPropio(const std::string& ruta, uid_t uid) {
  Ajeno a;
  a.ruta = ruta;
  // Opened once and then examined through the descriptor, so a rename of the path between the
  // checks cannot swap the directory. O_NOFOLLOW refuses a link as the last component.
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    a.error = errno;
    // errno is already saved, as this call may overwrite it. lstat describes a link itself, not
    // its target.
    if (::lstat(ruta.c_str(), &a.st) != 0) a.st = {};
    return a;
  }
  // Root counts as an owner everywhere here, since it could write in the directory anyway.
  const auto propio = [uid](const struct stat& st) { return st.st_uid == uid || st.st_uid == 0; };
  // Mode 0755 passes; 0775 carries S_IWGRP and stops here even when the owner is right.
  if (::fstat(fd, &a.st) != 0 || !propio(a.st) || (a.st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    a.error = errno;
    ::close(fd);
    return a;
  }
  // From here the stream owns fd and closedir closes it; only when fdopendir fails must fd be
  // closed by hand.
  DIR* d = ::fdopendir(fd);
  if (d == nullptr) {
    a.error = errno;
    ::close(fd);
    return a;
  }
  std::optional<Ajeno> r;
  while (const dirent* e = ::readdir(d)) {
    const std::string nombre = e->d_name;
    if (nombre == "." || nombre == "..") continue;
    struct stat st {};
    // Looked up relative to the open directory and without following links, so a link is judged by
    // its own owner. A name that cannot be examined, such as one removed since readdir, is passed
    // over.
    if (::fstatat(::dirfd(d), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || propio(st)) continue;
    r = Ajeno{ruta + "/" + nombre, st, 0};
    break;
  }
  ::closedir(d);
  return r;
}

namespace {

// Compares device and inode instead of text, so a link or another spelling of the same directory
// still matches.
bool MismoDirectorio(const std::string& a, const char* b) {
  struct stat sa {}, sb {};
  return ::stat(a.c_str(), &sa) == 0 && ::stat(b, &sb) == 0 && S_ISDIR(sa.st_mode) && sa.st_dev == sb.st_dev &&
         sa.st_ino == sb.st_ino;
}

// An absolute path to a directory of `uid`'s.
bool DirectorioDe(const char* ruta, uid_t uid) {
  // stat follows links: a home that is a link counts when its target is a directory of the user's.
  // The null test covers an unset environment variable.
  struct stat st {};
  return ruta != nullptr && ruta[0] == '/' && ::stat(ruta, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == uid;
}

}  // namespace

bool EnLaInstalacion() {
  const std::string servicio = DirectorioServicio();
  // Cutting the last component off the service directory gives back the installation path without
  // its trailing slashes.
  return !servicio.empty() && MismoDirectorio(servicio.substr(0, servicio.rfind('/')), ".");
}

std::string SalDeLaInstalacion() {
  if (!EnLaInstalacion()) return {};
  const std::string servicio = DirectorioServicio();
  const uid_t yo = ::geteuid();
  // Candidates in order of preference; the first one chdir accepts wins, so a failure only moves
  // on to the next.
  std::vector<std::string> destinos;
  const std::optional<Cuenta> cuenta = BuscaCuenta(NombreCuenta());
  // Only the service account itself may take this one, and only while nobody else can write there
  // or owns a name in it.
  if (cuenta && cuenta->uid == yo && !AjenoEnDirectorioPropio(servicio, yo)) destinos.push_back(servicio);
  if (const char* home = std::getenv("HOME"); DirectorioDe(home, yo)) destinos.emplace_back(home);
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  // Serves when HOME is unset or names a directory of another user.
  if (::getpwuid_r(yo, &pw, buf.data(), buf.size(), &r) == 0 && r != nullptr && DirectorioDe(pw.pw_dir, yo))
    destinos.emplace_back(pw.pw_dir);
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); DirectorioDe(runtime, yo)) destinos.emplace_back(runtime);
  for (const std::string& d : destinos)
    if (::chdir(d.c_str()) == 0) return d;
  return {};
}

namespace {

// The capability sets through the kernel's own calls (no library needed for
// three bits).
struct Capacidades {
  // Version 3 of the interface splits each set into two 32-bit words, hence the array of two
  // below. Pid 0 means the calling thread.
  __user_cap_header_struct cabecera{_LINUX_CAPABILITY_VERSION_3, 0};
  // Zeroed, so a Capacidades that was never filled by Lee stands for no rights at all;
  // SueltaCapacidades relies on that.
  __user_cap_data_struct datos[2]{};
};

bool Lee(Capacidades& c) { return ::syscall(SYS_capget, &c.cabecera, c.datos) == 0; }
bool Pon(Capacidades& c) { return ::syscall(SYS_capset, &c.cabecera, c.datos) == 0; }

// CAP_KILL is 5, so it sits in word 0, bit 5; a capability numbered 38 would be in word 1, bit 6.
bool Tiene(const __u32 conjunto[2], int cap) { return (conjunto[cap / 32] >> (cap % 32)) & 1u; }

constexpr int kConservadas[] = {CAP_SETUID, CAP_SETGID, CAP_KILL};

// Only the kept capabilities, in the effective and permitted sets.
bool DejaSoloConservadas() {
  Capacidades c;
  if (!Lee(c)) return false;
  // Copied before the sets are zeroed: the kernel refuses to add a permitted capability the
  // process does not hold, so only those found here are asked for again.
  __u32 permitidas[2] = {c.datos[0].permitted, c.datos[1].permitted};
  for (auto& d : c.datos) d = {};
  for (int cap : kConservadas)
    if (Tiene(permitidas, cap)) {
      c.datos[cap / 32].permitted |= 1u << (cap % 32);
      // Raised explicitly because a change from root to another user empties the effective set,
      // even when the permitted one was kept.
      c.datos[cap / 32].effective |= 1u << (cap % 32);
    }
  return ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) == 0 && Pon(c);
}

}  // namespace

bool PuedeCambiarIdentidad() {
  Capacidades c;
  if (!Lee(c)) return false;
  // The effective set is what the kernel checks; a capability that is merely permitted would not
  // let the change through.
  const __u32 efectivas[2] = {c.datos[0].effective, c.datos[1].effective};
  return Tiene(efectivas, CAP_SETUID) && Tiene(efectivas, CAP_SETGID);
}

bool ConservaSoloCambioIdentidad() { return DejaSoloConservadas(); }

bool SueltaCapacidades() {
  Capacidades c;
  // The sets are written without reading them first, so all three go to the kernel empty.
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0 || !Pon(c)) return false;
  // The flag cannot be cleared again and passes to children, so running a set-uid program gains
  // nothing.
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0;
}

std::vector<std::string> CuentasConCaracteres(const std::string& caracteres) {
  // The listing is the process's one: one lister at a time.
  static std::mutex mutex;
  const std::lock_guard<std::mutex> l(mutex);
  std::vector<std::string> r;
  passwd pw{};
  passwd* p = nullptr;
  std::vector<char> buf(16384);
  ::setpwent();
  // Each turn reuses the buffer, so the name is copied out. An empty `caracteres` matches no
  // account.
  while (::getpwent_r(&pw, buf.data(), buf.size(), &p) == 0 && p != nullptr)
    if (std::string_view(p->pw_name).find_first_of(caracteres) != std::string_view::npos) r.emplace_back(p->pw_name);
  ::endpwent();
  return r;
}

std::optional<Identidad> IdentidadDe(uid_t uid) {
  passwd pw{};
  passwd* r = nullptr;
  std::vector<char> buf(16384);
  if (::getpwuid_r(uid, &pw, buf.data(), buf.size(), &r) != 0 || r == nullptr) return std::nullopt;
  Identidad i;
  i.uid = uid;
  i.gid = pw.pw_gid;
  i.nombre = pw.pw_name;
  int n = 64;
  i.grupos.resize(static_cast<std::size_t>(n));
  // When the room is too small, the call fails and leaves the needed count in n: with 80 groups
  // the first call sets n to 80 and the second fits. If that fails too, the list is emptied and
  // only the primary group is put back below.
  if (::getgrouplist(pw.pw_name, pw.pw_gid, i.grupos.data(), &n) < 0) {
    i.grupos.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(pw.pw_name, pw.pw_gid, i.grupos.data(), &n) < 0) n = 0;
  }
  i.grupos.resize(static_cast<std::size_t>(n));
  if (std::find(i.grupos.begin(), i.grupos.end(), pw.pw_gid) == i.grupos.end()) i.grupos.push_back(pw.pw_gid);
  return i;
}

bool ComoIdentidad(const Identidad& quien, const std::function<void()>& f) {
  const int cuantos = ::getgroups(0, nullptr);
  std::vector<gid_t> propios(static_cast<std::size_t>(cuantos > 0 ? cuantos : 0));
  // The list is read completely before anything is changed, because Vuelta can only restore what
  // was saved here.
  if (cuantos < 0 || ::getgroups(cuantos, propios.data()) != cuantos) return false;
  // Once anything is changed the process is itself again however it
  // leaves: `f` done or thrown, or a later step refused. Its user first
  // (only root may set the groups back), then its group and its groups; a
  // process that cannot is never left to go on as anyone else.
  struct Vuelta {
    const std::vector<gid_t>& grupos;
    gid_t grupo;
    uid_t usuario;
    ~Vuelta() {
      // Restoring must not hide the errno of the step that failed, which the caller reports.
      const int e = errno;
      // The -1 arguments leave the real and saved ids alone. The user is skipped when it never
      // changed, as happens when the group step was refused.
      if ((::geteuid() != usuario && ::setresuid(static_cast<uid_t>(-1), usuario, static_cast<uid_t>(-1)) != 0) ||
          ::setresgid(static_cast<gid_t>(-1), grupo, static_cast<gid_t>(-1)) != 0 ||
          ::setgroups(grupos.size(), grupos.data()) != 0)
        std::abort();
      errno = e;
    }
  };
  const gid_t grupo = ::getegid();
  const uid_t usuario = ::geteuid();
  if (::setgroups(quien.grupos.size(), quien.grupos.data()) != 0) return false;
  const Vuelta vuelta{propios, grupo, usuario};
  // The group goes before the user, since without root's effective id the group change would be
  // refused. Only effective ids change, which is what makes the way back possible.
  if (::setresgid(static_cast<gid_t>(-1), quien.gid, static_cast<gid_t>(-1)) != 0 ||
      ::setresuid(static_cast<uid_t>(-1), quien.uid, static_cast<uid_t>(-1)) != 0)
    return false;
  f();
  return true;
}

bool ActuaComo(const Identidad& quien) {
  // All three ids are set, so no saved id is left to return to, unlike in ComoIdentidad.
  if (::setgroups(quien.grupos.size(), quien.grupos.data()) != 0 ||
      ::setresgid(quien.gid, quien.gid, quien.gid) != 0 || ::setresuid(quien.uid, quien.uid, quien.uid) != 0)
    return false;
  // Needed even after the user change: a process that was not root but held capabilities keeps
  // them across setresuid, and so does one whose target is root.
  if (!SueltaCapacidades()) return false;
  uid_t r, e, s;
  gid_t gr, ge, gs;
  if (::getresuid(&r, &e, &s) != 0 || ::getresgid(&gr, &ge, &gs) != 0 || r != quien.uid || e != quien.uid ||
      s != quien.uid || gr != quien.gid || ge != quien.gid || gs != quien.gid) {
    errno = EPERM;
    return false;
  }
  return true;
}

Adopcion AdoptaCuentaServicio(std::string& texto, bool cambiaIdentidad) {
  return AdoptaCuentaServicio(texto, cambiaIdentidad, IdentidadDe);
}

Adopcion AdoptaCuentaServicio(std::string& texto, bool cambiaIdentidad,
                              const std::function<std::optional<Identidad>(uid_t)>& identidadDe) {
  texto.clear();
  // Either id being 0 counts as root: a process with real uid 1000 and effective uid 0 goes on to
  // the change.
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
  // What it reads from now on, it reads as the account: the registry that
  // root has just read first, judged as the account finds it. Without it
  // the account would go on with the defaults, in no installation.
  // No identity, no judgement: root stops rather than become an account
  // that may not read what root has read.
  const std::optional<Identidad> identidad = identidadDe(cuenta->uid);
  if (!identidad) {
    texto = qz::texto::FormatoC(
        "Arrancado por root, pero no se han podido leer la identidad y los grupos de la cuenta de servicio \"%s\" "
        "(uid %u) en la base de cuentas de esta maquina, y sin ellos no se sabe si la cuenta lee el registro: no se "
        "sirve como root. Compruebe la cuenta con \"getent passwd %u\".",
        nombre.c_str(), unsigned(cuenta->uid), unsigned(cuenta->uid));
    return Adopcion::Fallida;
  }
  qz::registro::Diagnostico comoCuenta;
  if (!ComoIdentidad(*identidad, [&] { comoCuenta = qz::registro::DiagnosticaRegistroDeNuevo(); })) {
    texto = qz::texto::FormatoC("Arrancado por root: no se ha podido leer el registro como la cuenta de servicio "
                                "\"%s\" (%s).",
                                nombre.c_str(), qz::texto::TextoErrno(errno).c_str());
    return Adopcion::Fallida;
  }
  // Fails only when root believes the registry and the account does not. If root does not believe
  // it either, the change goes ahead.
  if (comoCuenta.estado != qz::registro::Diagnostico::Estado::Creido &&
      qz::registro::DiagnosticaRegistro().estado == qz::registro::Diagnostico::Estado::Creido) {
    texto = qz::texto::FormatoC(
        "Arrancado por root, pero la cuenta de servicio \"%s\", que ha de servir, no lee el fichero de registro que "
        "root lee: no se sirve sin el. La cuenta dice: %s",
        nombre.c_str(), comoCuenta.texto.c_str());
    return Adopcion::Fallida;
  }
  // Reads errno while building the text, so it must be called straight after the failed step.
  auto falla = [&](const char* paso) {
    texto = qz::texto::FormatoC("Arrancado por root: no se ha podido pasar a la cuenta de servicio \"%s\" (%s: %s).",
                                nombre.c_str(), paso, qz::texto::TextoErrno(errno).c_str());
    return Adopcion::Fallida;
  };
  // Groups first: once the user is no longer root they cannot change.
  if (::initgroups(cuenta->nombre.c_str(), cuenta->gid) != 0) return falla("initgroups");
  if (::setresgid(cuenta->gid, cuenta->gid, cuenta->gid) != 0) return falla("setresgid");
  if (cambiaIdentidad) {
    // Nothing a later exec could bring back, and the kept rights survive
    // the change of user.
    for (int cap = 0; cap <= CAP_LAST_CAP; ++cap)
      if (std::find(std::begin(kConservadas), std::end(kConservadas), cap) == std::end(kConservadas) &&
          ::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0 && errno != EINVAL)
        return falla("PR_CAPBSET_DROP");
    // Without this flag, leaving uid 0 would empty the permitted set and DejaSoloConservadas would
    // find nothing to keep.
    if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) return falla("PR_SET_KEEPCAPS");
  }
  if (::setresuid(cuenta->uid, cuenta->uid, cuenta->uid) != 0) return falla("setresuid");
  if (cambiaIdentidad) {
    ::prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0);
    if (!DejaSoloConservadas()) return falla("capset");
    uid_t r, e, s;
    // The ids are read back here because the setuid(0) trial of the other branch would succeed
    // with CAP_SETUID kept.
    if (::getresuid(&r, &e, &s) != 0 || r != cuenta->uid || e != cuenta->uid || s != cuenta->uid) {
      errno = EPERM;
      return falla("getresuid");
    }
  } else if (::setuid(0) == 0 || ::geteuid() == 0) {
    // For good: a process that could become root again has not left it.
    errno = EPERM;
    return falla("setuid(0)");
  }
  ::setenv("USER", cuenta->nombre.c_str(), 1);
  ::setenv("LOGNAME", cuenta->nombre.c_str(), 1);
  // An account without a home directory leaves HOME as the process inherited it.
  if (!cuenta->home.empty()) ::setenv("HOME", cuenta->home.c_str(), 1);
  texto = qz::texto::FormatoC("Arrancado por root: se ejecuta como la cuenta de servicio \"%s\" (uid %u).",
                              nombre.c_str(), unsigned(cuenta->uid));
  return Adopcion::Cambiada;
}

}  // namespace qz::cuentaservicio
