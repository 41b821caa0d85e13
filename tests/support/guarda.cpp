#include "tests/support/guarda.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <vector>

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

}  // namespace qz::prueba::guarda
