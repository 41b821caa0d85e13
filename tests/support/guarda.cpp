#include "tests/support/guarda.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "server/BloqueoPuerto.h"
#include "tests/support/proceso_fondo.h"

extern char** environ;

namespace qz::prueba::guarda {
namespace {

int g_socket = -1;
pid_t g_guarda = -1;

void Envia(const std::string& linea) {
  if (g_socket < 0) return;
  const std::string l = linea + "\n";
  for (std::size_t hecho = 0; hecho < l.size();) {
    const ssize_t n = ::send(g_socket, l.data() + hecho, l.size() - hecho, MSG_NOSIGNAL);
    if (n <= 0) return;
    hecho += static_cast<std::size_t>(n);
  }
}

}  // namespace

void Arranca() {
  if (g_socket >= 0) return;
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, par) != 0) return;
  const std::string programa = std::string(QZ_PRUEBAS_BIN_DEF) + "/qzprueba_guarda";
  const std::string pid = std::to_string(::getpid());
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, par[1], 0);
  posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
  // A session of its own: what ends the test's process group spares it.
  posix_spawnattr_t atributos;
  AtributosHijo(atributos, POSIX_SPAWN_SETSID);
  std::vector<char*> argv{const_cast<char*>(programa.c_str()), const_cast<char*>(pid.c_str()), nullptr};
  if (::posix_spawn(&g_guarda, programa.c_str(), &acciones, &atributos, argv.data(), environ) != 0) g_guarda = -1;
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acciones);
  ::close(par[1]);
  if (g_guarda > 0) g_socket = par[0];
  else ::close(par[0]);
}

void Termina() {
  if (g_socket < 0) return;
  Envia("fin");
  ::close(g_socket);
  g_socket = -1;
  ::waitpid(g_guarda, nullptr, 0);
  g_guarda = -1;
}

void Anota(const std::string& tipo, const std::string& valor) { Envia("+" + tipo + " " + valor); }
void Quita(const std::string& tipo, const std::string& valor) { Envia("-" + tipo + " " + valor); }

std::string InicioProceso(const std::string& pid) {
  std::ifstream f("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(f, stat);
  // The name, in parentheses, may hold blanks: the fields are counted from
  // after it.
  const std::size_t cierre = stat.rfind(')');
  if (cierre == std::string::npos || cierre + 2 > stat.size()) return {};
  std::istringstream campos(stat.substr(cierre + 2));
  std::string c;
  for (int i = 3; i <= 22 && campos >> c; ++i)
    if (i == 22) return c;
  return {};
}

std::string Proceso(pid_t pid) {
  const std::string p = std::to_string(pid);
  return p + " " + InicioProceso(p);
}

namespace {

// Whether the process `pid` runs as `uid` (its real, effective or saved
// user) and has not ended (a zombie has, whoever reaps it).
bool CorreComo(const std::string& pid, uid_t uid) {
  std::ifstream f("/proc/" + pid + "/status");
  for (std::string linea; std::getline(f, linea);) {
    if (linea.rfind("State:", 0) == 0 && linea.find_first_of("ZX") != std::string::npos) return false;
    if (linea.rfind("Uid:", 0) == 0) {
      std::istringstream c(linea.substr(4));
      long real = -1, efectivo = -1, guardado = -1;
      c >> real >> efectivo >> guardado;
      const long u = static_cast<long>(uid);
      return real == u || efectivo == u || guardado == u;
    }
  }
  return false;
}

std::vector<std::string> ProcesosDe(uid_t uid) {
  std::vector<std::string> r;
  if (DIR* d = ::opendir("/proc")) {
    while (const dirent* e = ::readdir(d)) {
      const std::string n = e->d_name;
      if (n.find_first_not_of("0123456789") == std::string::npos && CorreComo(n, uid)) r.push_back(n);
    }
    ::closedir(d);
  }
  return r;
}

// The lock directory the servers of `uid` made, with what is in it, when it
// is that user's own (another user's at its name is its test's to remove).
// Reached from its parent's descriptor, never through a link.
void BorraBloqueos(uid_t uid) {
  const std::string directorio = DirectorioBloqueos(uid);
  // /run/quillexqz is an installation's, /run/user/UID a session's.
  if (!DirectorioBloqueosPropio(directorio)) return;
  const std::size_t barra = directorio.rfind('/');
  const std::string nombre = directorio.substr(barra + 1);
  const int padre = ::open(directorio.substr(0, barra).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (padre < 0) return;
  const int fd = ::openat(padre, nombre.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st {};
  if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == uid) {
    std::vector<std::string> dentro;
    if (DIR* d = ::fdopendir(::fcntl(fd, F_DUPFD_CLOEXEC, 0))) {
      while (const dirent* e = ::readdir(d))
        if (std::string n = e->d_name; n != "." && n != "..") dentro.push_back(n);
      ::closedir(d);
    }
    for (const std::string& n : dentro) ::unlinkat(fd, n.c_str(), 0);
    ::unlinkat(padre, nombre.c_str(), AT_REMOVEDIR);
  }
  if (fd >= 0) ::close(fd);
  ::close(padre);
}

}  // namespace

void AcabaCuenta(uid_t uid) {
  if (uid == 0) return;
  // Until a look finds none: each may have started another meanwhile.
  for (int vuelta = 0; vuelta < 100; ++vuelta) {
    const std::vector<std::string> procesos = ProcesosDe(uid);
    if (procesos.empty()) break;
    std::vector<pollfd> fines;
    for (const std::string& p : procesos) {
      // The descriptor holds the very process: looked at again once it is
      // open, a number given meanwhile to another process is never taken
      // for it, and a process that has ended cannot be signalled through it.
      const int fd = static_cast<int>(::syscall(SYS_pidfd_open, std::atoi(p.c_str()), 0));
      if (fd < 0) continue;
      if (CorreComo(p, uid) && ::syscall(SYS_pidfd_send_signal, fd, SIGKILL, nullptr, 0) == 0)
        fines.push_back({fd, POLLIN, 0});
      else
        ::close(fd);
    }
    // Its end, as the kernel tells it (the descriptor becomes readable).
    for (pollfd& f : fines) {
      while (::poll(&f, 1, -1) < 0 && errno == EINTR) {
      }
      ::close(f.fd);
    }
  }
  // Nothing of the account runs now that could make it again.
  BorraBloqueos(uid);
}

}  // namespace qz::prueba::guarda
