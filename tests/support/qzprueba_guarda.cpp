// qzprueba_guarda: the guard of one test process (guarda.h).
//
//   qzprueba_guarda PID
//
// PID is the test process, its parent. Standard input is a socket on which
// the test notes what it makes that would outlive it and what it has
// removed again, one line each:
//   +cuenta NAME / -cuenta NAME     an account (useradd), with its processes
//                                   and its servers' lock directory
//   +grupo NAME / -grupo NAME       a group (groupadd)
//   +proceso PID START / -proceso   a process it started (START: its start
//                                   time, field 22 of /proc/PID/stat)
//   +arbol PATH / -arbol PATH       a temporary directory tree
//   fin                             the test process is ending by itself
// When the test process has ended without "fin" (a crash, a signal, a
// kill -9), what is still noted is removed: the processes, then every
// process of the accounts and their lock directories, the accounts, the
// groups and the trees. The guard runs in a session of its own, so that
// what ends the test's process group does not end it.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/guarda.h"

namespace {

using Notas = std::map<std::string, std::set<std::string>>;

void Aplica(Notas& notas, bool& fin, const std::string& linea) {
  if (linea == "fin") {
    fin = true;
    return;
  }
  const std::size_t espacio = linea.find(' ');
  if (linea.size() < 2 || espacio == std::string::npos) return;
  const std::string tipo = linea.substr(1, espacio - 1), valor = linea.substr(espacio + 1);
  if (linea[0] == '+') notas[tipo].insert(valor);
  else if (linea[0] == '-') notas[tipo].erase(valor);
}

// Runs a command of the account tools; they fail while another one holds
// the account files, and are tried again for a few seconds.
bool Orden(const std::vector<std::string>& argv) {
  std::vector<char*> a;
  for (const std::string& s : argv) a.push_back(const_cast<char*>(s.c_str()));
  a.push_back(nullptr);
  for (int intento = 0; intento < 50; ++intento) {
    // The child makes system calls only, then execs.
    const pid_t hijo = ::fork();
    if (hijo == 0) {
      const int nulo = ::open("/dev/null", O_WRONLY);
      ::dup2(nulo, 1);
      ::dup2(nulo, 2);
      ::execvp(a[0], a.data());
      ::_exit(127);
    }
    int estado = 0;
    if (hijo > 0 && ::waitpid(hijo, &estado, 0) == hijo && WIFEXITED(estado) && WEXITSTATUS(estado) == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

void Limpia(const Notas& notas, pid_t prueba) {
  const auto avisa = [&](const std::string& que) {
    std::fprintf(stderr, "qzprueba_guarda: the test process %d ended without removing %s: removed\n",
                 static_cast<int>(prueba), que.c_str());
  };
  auto buscar = [&](const char* tipo) {
    const auto i = notas.find(tipo);
    return i == notas.end() ? std::set<std::string>{} : i->second;
  };
  for (const std::string& p : buscar("proceso")) {
    std::istringstream c(p);
    std::string pid, inicio;
    c >> pid >> inicio;
    if (!inicio.empty() && qz::prueba::guarda::InicioProceso(pid) == inicio) {
      ::kill(std::atoi(pid.c_str()), SIGKILL);
      avisa("process " + pid);
    }
  }
  // Whatever runs as the accounts (a service, its workers), and their
  // servers' lock directories.
  for (const std::string& n : buscar("cuenta"))
    if (const passwd* pw = ::getpwnam(n.c_str())) qz::prueba::guarda::AcabaCuenta(pw->pw_uid);
  for (const std::string& n : buscar("cuenta")) {
    if (::getpwnam(n.c_str()) != nullptr && Orden({"userdel", n})) avisa("the account " + n);
    // userdel keeps the account's own group when it was not its primary one.
    if (::getgrnam(n.c_str()) != nullptr) Orden({"groupdel", n});
  }
  for (const std::string& n : buscar("grupo"))
    if (::getgrnam(n.c_str()) != nullptr && Orden({"groupdel", n})) avisa("the group " + n);
  for (const std::string& a : buscar("arbol")) {
    std::error_code e;
    if (a.size() > 1 && std::filesystem::exists(std::filesystem::symlink_status(a, e))) {
      std::filesystem::remove_all(a, e);
      avisa(a);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "uso: qzprueba_guarda PID\n");
    return 2;
  }
  const pid_t prueba = static_cast<pid_t>(std::atol(argv[1]));
  // Its end is what is waited for; when it has ended already, the guard is
  // not its child any more.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, prueba, 0));
  bool terminada = pidfd < 0 || ::getppid() != prueba;

  Notas notas;
  bool fin = false;
  std::string pendiente;
  char buf[4096];
  const auto lee = [&](int espera) {
    // False at the end of the notes.
    pollfd p{0, POLLIN, 0};
    if (::poll(&p, 1, espera) <= 0) return espera != 0;
    const ssize_t n = ::read(0, buf, sizeof buf);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    pendiente.append(buf, static_cast<std::size_t>(n));
    for (std::size_t salto; (salto = pendiente.find('\n')) != std::string::npos;) {
      Aplica(notas, fin, pendiente.substr(0, salto));
      pendiente.erase(0, salto + 1);
    }
    return true;
  };
  while (!terminada && !fin) {
    pollfd p[2] = {{0, POLLIN, 0}, {pidfd, POLLIN, 0}};
    if (::poll(p, 2, -1) < 0 && errno != EINTR) break;
    if (p[0].revents != 0 && !lee(0)) break;
    if (p[1].revents != 0) terminada = true;
  }
  // What the test wrote before it ended is read whole.
  while (!fin && lee(0)) {
  }
  if (!fin) Limpia(notas, prueba);
  return 0;
}
