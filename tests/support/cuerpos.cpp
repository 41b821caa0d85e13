#include "tests/support/cuerpos.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>

#include "tests/support/proceso_fondo.h"

extern char** environ;

namespace qz::prueba {

namespace {

constexpr const char* kMarca = "--qz-cuerpo";
constexpr const char* kOperaciones = "qz-operaciones";

std::map<std::string, Cuerpo>& Cuerpos() {
  static std::map<std::string, Cuerpo> cuerpos;
  return cuerpos;
}

unsigned long Octal(const std::string& texto) { return std::strtoul(texto.c_str(), nullptr, 8); }

bool EscribeTodo(int fd, const std::string& datos) {
  for (std::size_t hecho = 0; hecho < datos.size();) {
    const ssize_t n = ::write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n <= 0) return false;
    hecho += static_cast<std::size_t>(n);
  }
  return true;
}

bool LeeDescriptor(int fd, std::string& datos) {
  char buf[8192];
  ssize_t n;
  while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) datos.append(buf, static_cast<std::size_t>(n));
  return n == 0;
}

bool LeeTodo(const std::string& ruta, std::string& datos) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool leido = LeeDescriptor(fd, datos);
  ::close(fd);
  return leido;
}

bool NuevaCola(const Operacion& o, bool entrega) {
  const int cola = ::msgget(static_cast<key_t>(std::strtol(o[1].c_str(), nullptr, 0)),
                            IPC_CREAT | IPC_EXCL | static_cast<int>(Octal(o[2])));
  if (cola < 0) return false;
  if (!entrega) return true;
  msqid_ds ds{};
  if (::msgctl(cola, IPC_STAT, &ds) != 0) return false;
  ds.msg_perm.uid = static_cast<uid_t>(std::strtoul(o[3].c_str(), nullptr, 10));
  return ::msgctl(cola, IPC_SET, &ds) == 0;
}

// One operation of HaceComo; false when it failed or is not known.
bool Opera(const Operacion& o) {
  const auto con = [&](std::size_t n) { return o.size() == n + 1; };
  const std::string& que = o.empty() ? std::string() : o[0];
  if (que == "enlace" && con(2)) return ::symlink(o[1].c_str(), o[2].c_str()) == 0;
  if (que == "fichero" && con(2)) {
    const int fd = ::open(o[1].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(Octal(o[2])));
    return fd >= 0 && ::close(fd) == 0;
  }
  if (que == "escribe" && con(2)) {
    const int fd = ::open(o[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool bien = fd >= 0 && EscribeTodo(fd, o[2]);
    return fd >= 0 && ::close(fd) == 0 && bien;
  }
  if (que == "vuelca" && con(1)) {
    std::string datos;
    // Its standard input as it is: /dev/stdin is not this process's to
    // open once it has taken another identity.
    if (!LeeDescriptor(0, datos)) return false;
    const int fd = ::open(o[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    const bool bien = fd >= 0 && EscribeTodo(fd, datos);
    return fd >= 0 && ::close(fd) == 0 && bien;
  }
  if (que == "anade" && con(1)) {
    const int fd = ::open(o[1].c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    return fd >= 0 && ::close(fd) == 0;
  }
  if (que == "lee" && con(1)) {
    const int fd = ::open(o[1].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    char c = 0;
    const bool leido = fd >= 0 && ::read(fd, &c, 1) == 1;
    if (fd >= 0) ::close(fd);
    return leido;
  }
  if (que == "fifo" && con(2)) return ::mkfifo(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0;
  if (que == "directorio" && con(2)) return ::mkdir(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0;
  if (que == "modo" && con(2)) return ::chmod(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0;
  if (que == "renombra" && con(2)) return ::rename(o[1].c_str(), o[2].c_str()) == 0;
  if (que == "borra" && con(1)) return ::unlink(o[1].c_str()) == 0;
  if (que == "copia" && con(3)) {
    std::string datos;
    if (!LeeTodo(o[1], datos)) return false;
    const int fd = ::open(o[2].c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    const bool bien = fd >= 0 && EscribeTodo(fd, datos);
    return fd >= 0 && ::close(fd) == 0 && bien && ::chmod(o[2].c_str(), static_cast<mode_t>(Octal(o[3]))) == 0;
  }
  if (que == "umask" && con(1)) {
    ::umask(static_cast<mode_t>(Octal(o[1])));
    return true;
  }
  if (que == "cola" && con(2)) return NuevaCola(o, false);
  if (que == "cola-de" && con(3)) return NuevaCola(o, true);
  return false;
}

// The operations come as a count of words followed by the words, one
// operation after another.
int Operaciones(const std::vector<std::string>& palabras) {
  int numero = 0;
  for (std::size_t i = 0; i < palabras.size();) {
    const std::size_t n = std::strtoul(palabras[i].c_str(), nullptr, 10);
    ++numero;
    if (n == 0 || i + 1 + n > palabras.size()) return numero;
    const Operacion o(palabras.begin() + static_cast<long>(i) + 1, palabras.begin() + static_cast<long>(i + 1 + n));
    if (!Opera(o)) return numero;
    i += 1 + n;
  }
  return 0;
}

std::string ProgramaPropio() {
  char ruta[4096];
  const ssize_t n = ::readlink("/proc/self/exe", ruta, sizeof ruta - 1);
  return n > 0 ? std::string(ruta, static_cast<std::size_t>(n)) : std::string("/proc/self/exe");
}

std::vector<gid_t> LeeGrupos(const std::string& texto) {
  std::vector<gid_t> grupos;
  for (std::size_t i = 0; i < texto.size();) {
    std::size_t coma = texto.find(',', i);
    if (coma == std::string::npos) coma = texto.size();
    if (coma > i) grupos.push_back(static_cast<gid_t>(std::strtoul(texto.substr(i, coma - i).c_str(), nullptr, 10)));
    i = coma + 1;
  }
  return grupos;
}

}  // namespace

bool RegistraCuerpo(const char* nombre, Cuerpo cuerpo) {
  Cuerpos()[nombre] = cuerpo;
  return true;
}

namespace {

// Starts the body: its pid, or -1. `dup2s`: (descriptor of the test,
// descriptor of the body) pairs; every other descriptor above 2 is closed
// in the body (another thread's pipe held open there would keep its reader
// waiting for the body's end).
pid_t Inicia(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
             const std::vector<std::pair<int, int>>& dup2s) {
  std::string grupos;
  for (const gid_t g : quien.grupos) grupos += (grupos.empty() ? "" : ",") + std::to_string(g);
  std::vector<std::string> argv = {ProgramaPropio(), kMarca, std::to_string(quien.uid), std::to_string(quien.gid),
                                   grupos, nombre};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  // Each through a copy above them all, so that a descriptor that is
  // already another's target is not closed before it is copied.
  std::vector<int> copias;
  for (const auto& [de, a] : dup2s) {
    const int copia = ::fcntl(de, F_DUPFD_CLOEXEC, 64);
    copias.push_back(copia);
    if (copia >= 0) posix_spawn_file_actions_adddup2(&acciones, copia, a);
  }
  int mayor = 2;
  for (const auto& par : dup2s) mayor = std::max(mayor, par.second);
  posix_spawn_file_actions_addclosefrom_np(&acciones, mayor + 1);
  posix_spawnattr_t atributos;
  AtributosHijo(atributos);
  pid_t pid = -1;
  const bool bien = std::find(copias.begin(), copias.end(), -1) == copias.end() &&
                    ::posix_spawn(&pid, args[0], &acciones, &atributos, args.data(), environ) == 0;
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acciones);
  for (const int c : copias)
    if (c >= 0) ::close(c);
  return bien ? pid : -1;
}

int Espera(pid_t pid) {
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0)
    if (errno != EINTR) return -1;
  return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

}  // namespace

int EjecutaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  std::string* salida, const std::string* entrada) {
  int sale[2] = {-1, -1}, entra[2] = {-1, -1};
  if (salida != nullptr && ::pipe2(sale, O_CLOEXEC) != 0) return -1;
  if (entrada != nullptr && ::pipe2(entra, O_CLOEXEC) != 0) {
    if (salida != nullptr) ::close(sale[0]), ::close(sale[1]);
    return -1;
  }
  std::vector<std::pair<int, int>> dup2s;
  if (entrada != nullptr) dup2s.emplace_back(entra[0], 0);
  if (salida != nullptr) dup2s.emplace_back(sale[1], 1);
  const pid_t pid = Inicia(quien, nombre, argumentos, dup2s);
  if (entrada != nullptr) {
    ::close(entra[0]);
    if (pid > 0) EscribeTodo(entra[1], *entrada);
    ::close(entra[1]);
  }
  if (salida != nullptr) {
    ::close(sale[1]);
    salida->clear();
    char buf[8192];
    for (ssize_t n; pid > 0 && ((n = ::read(sale[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR));)
      if (n > 0) salida->append(buf, static_cast<std::size_t>(n));
    ::close(sale[0]);
  }
  return pid > 0 ? Espera(pid) : -1;
}

pid_t LanzaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  int propio) {
  std::vector<std::pair<int, int>> dup2s;
  if (propio >= 0) dup2s.emplace_back(propio, kDescriptorPropio);
  return Inicia(quien, nombre, argumentos, dup2s);
}

int HaceComo(const Identidad& quien, const std::vector<Operacion>& operaciones, const std::string* entrada) {
  std::vector<std::string> palabras;
  for (const Operacion& o : operaciones) {
    palabras.push_back(std::to_string(o.size()));
    palabras.insert(palabras.end(), o.begin(), o.end());
  }
  return EjecutaCuerpo(quien, kOperaciones, palabras, nullptr, entrada);
}

void AtiendeCuerpoPedido(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[1], kMarca) != 0) return;
  const uid_t uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
  const gid_t gid = static_cast<gid_t>(std::strtoul(argv[3], nullptr, 10));
  const std::vector<gid_t> grupos = LeeGrupos(argv[4]);
  if (::setgroups(grupos.size(), grupos.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) std::_Exit(100);
  const std::string nombre = argv[5];
  const std::vector<std::string> argumentos(argv + 6, argv + argc);
  int codigo = 101;
  if (nombre == kOperaciones) {
    codigo = Operaciones(argumentos);
  } else if (const auto c = Cuerpos().find(nombre); c != Cuerpos().end()) {
    codigo = c->second(argumentos);
  }
  std::fflush(nullptr);
  // No exit handlers: the leak check cannot look at a process that changed
  // its identity, and the test's own fixtures are not this run's.
  std::_Exit(codigo);
}

pid_t ForkSinHilos() {
  int hilos = 0;
  if (DIR* d = ::opendir("/proc/self/task")) {
    while (const dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') ++hilos;
    ::closedir(d);
  }
  if (hilos != 1) {
    ADD_FAILURE() << "fork with " << hilos << " threads running: the child could wait for ever on a lock another "
                  << "thread held; run the child's work as a body of its own (EjecutaCuerpo)";
    errno = EDEADLK;
    return -1;
  }
  return ::fork();
}

}  // namespace qz::prueba
