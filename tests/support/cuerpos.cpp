#include "tests/support/cuerpos.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "tests/support/proceso_fondo.h"

extern char** environ;

namespace qz::prueba {

namespace {

constexpr const char* kMarca = "--qz-cuerpo";
constexpr const char* kOperaciones = "qz-operaciones";
// The run's descriptor on which it says how it ended (see Aviso): never its
// exit status, which a sanitizer's report, a signal or exit() set as well.
constexpr int kDescriptorFin = 4;

// What a run says on kDescriptorFin, once, just before it ends.
struct Aviso {
  int tipo;    // one of the three below
  int codigo;  // the body's code
  int error;   // the operations' errno; the identity's errno
};
constexpr int kDevuelto = 1, kSinIdentidad = 2, kSinCuerpo = 3;

std::map<std::string, Cuerpo>& Cuerpos() {
  static std::map<std::string, Cuerpo> cuerpos;
  return cuerpos;
}

unsigned long Octal(const std::string& texto) { return std::strtoul(texto.c_str(), nullptr, 8); }

bool EscribeTodo(int fd, const std::string& datos) {
  for (std::size_t hecho = 0; hecho < datos.size();) {
    const ssize_t n = ::write(fd, datos.data() + hecho, datos.size() - hecho);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;
      return false;
    }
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

// The errno of the call that just failed (set to 0 before it).
int Fallo() { return errno != 0 ? errno : EIO; }

bool LeeTodo(const std::string& ruta, std::string& datos) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool leido = LeeDescriptor(fd, datos);
  const int e = errno;
  ::close(fd);
  errno = e;
  return leido;
}

// A new file at `ruta`: `datos` written, then closed; 0 or the errno.
int Escribe(const std::string& ruta, int banderas, mode_t modo, const std::string& datos) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | banderas, modo);
  if (fd < 0) return Fallo();
  int e = EscribeTodo(fd, datos) ? 0 : Fallo();
  if (::close(fd) != 0 && e == 0) e = Fallo();
  return e;
}

int NuevaCola(const Operacion& o, bool entrega) {
  const int cola = ::msgget(static_cast<key_t>(std::strtol(o[1].c_str(), nullptr, 0)),
                            IPC_CREAT | IPC_EXCL | static_cast<int>(Octal(o[2])));
  if (cola < 0) return Fallo();
  if (!entrega) return 0;
  msqid_ds ds{};
  if (::msgctl(cola, IPC_STAT, &ds) != 0) return Fallo();
  ds.msg_perm.uid = static_cast<uid_t>(std::strtoul(o[3].c_str(), nullptr, 10));
  return ::msgctl(cola, IPC_SET, &ds) == 0 ? 0 : Fallo();
}

// One operation of HaceComo: 0, or the errno it failed with (EINVAL when
// it is not known).
int Opera(const Operacion& o) {
  const auto con = [&](std::size_t n) { return o.size() == n + 1; };
  const std::string& que = o.empty() ? std::string() : o[0];
  const auto hecho = [](bool bien) { return bien ? 0 : Fallo(); };
  errno = 0;
  if (que == "enlace" && con(2)) return hecho(::symlink(o[1].c_str(), o[2].c_str()) == 0);
  if (que == "fichero" && con(2)) return Escribe(o[1], O_EXCL, static_cast<mode_t>(Octal(o[2])), "");
  if (que == "escribe" && con(2)) return Escribe(o[1], O_TRUNC, 0666, o[2]);
  if (que == "vuelca" && con(1)) {
    std::string datos;
    // Its standard input as it is: /dev/stdin is not this process's to
    // open once it has taken another identity.
    if (!LeeDescriptor(0, datos)) return Fallo();
    return Escribe(o[1], O_TRUNC, 0666, datos);
  }
  if (que == "anade" && con(1)) return Escribe(o[1], O_APPEND, 0666, "");
  if (que == "lee" && con(1)) {
    const int fd = ::open(o[1].c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return Fallo();
    char c = 0;
    const ssize_t n = ::read(fd, &c, 1);
    const int e = n == 1 ? 0 : n == 0 ? ENODATA : Fallo();
    ::close(fd);
    return e;
  }
  if (que == "fifo" && con(2)) return hecho(::mkfifo(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0);
  if (que == "directorio" && con(2)) return hecho(::mkdir(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0);
  if (que == "modo" && con(2)) return hecho(::chmod(o[1].c_str(), static_cast<mode_t>(Octal(o[2]))) == 0);
  if (que == "renombra" && con(2)) return hecho(::rename(o[1].c_str(), o[2].c_str()) == 0);
  if (que == "borra" && con(1)) return hecho(::unlink(o[1].c_str()) == 0);
  if (que == "copia" && con(3)) {
    std::string datos;
    if (!LeeTodo(o[1], datos)) return Fallo();
    if (const int e = Escribe(o[2], O_EXCL, 0600, datos); e != 0) return e;
    return hecho(::chmod(o[2].c_str(), static_cast<mode_t>(Octal(o[3]))) == 0);
  }
  if (que == "umask" && con(1)) {
    ::umask(static_cast<mode_t>(Octal(o[1])));
    return 0;
  }
  if (que == "cola" && con(2)) return NuevaCola(o, false);
  if (que == "cola-de" && con(3)) return NuevaCola(o, true);
  return EINVAL;
}

// The operations come as a count of words followed by the words, one
// operation after another: what they did.
Hecho Operaciones(const std::vector<std::string>& palabras) {
  int numero = 0;
  for (std::size_t i = 0; i < palabras.size();) {
    const std::size_t n = std::strtoul(palabras[i].c_str(), nullptr, 10);
    ++numero;
    if (n == 0 || i + 1 + n > palabras.size()) return {numero, EINVAL};
    const Operacion o(palabras.begin() + static_cast<long>(i) + 1, palabras.begin() + static_cast<long>(i + 1 + n));
    if (const int e = Opera(o); e != 0) return {numero, e};
    i += 1 + n;
  }
  return {};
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

std::string NombreError(int error) {
  const char* n = ::strerrorname_np(error);
  return n != nullptr ? n : "errno " + std::to_string(error);
}

void PrintTo(const Hecho& h, std::ostream* os) {
  if (h.operacion == 0 && h.error == 0) *os << "every operation done";
  else if (h.operacion < 0) *os << "a run that did not return";
  else
    *os << "operation " << h.operacion << " failed with " << NombreError(h.error) << " ("
        << (h.error != 0 ? ::strerrordesc_np(h.error) : "no errno") << ")";
}

namespace {

// A run started: its pid (-1 when it did not start, `error` says why) and
// the reading end of its kDescriptorFin (non-blocking).
struct Inicio {
  pid_t pid = -1;
  int fin = -1;
  int error = 0;
};

// Starts the body. `dup2s`: (descriptor of the test, descriptor of the
// body) pairs; every other descriptor above 2 is closed in the body
// (another thread's pipe held open there would keep its reader waiting for
// the body's end).
Inicio Inicia(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
              std::vector<std::pair<int, int>> dup2s) {
  Inicio r;
  int fin[2];
  if (::pipe2(fin, O_CLOEXEC) != 0) {
    r.error = errno;
    return r;
  }
  ::fcntl(fin[0], F_SETFL, O_NONBLOCK);
  dup2s.emplace_back(fin[1], kDescriptorFin);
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
  for (int d = 3; d < mayor; ++d)
    if (std::none_of(dup2s.begin(), dup2s.end(), [d](const auto& par) { return par.second == d; }))
      posix_spawn_file_actions_addclose(&acciones, d);
  posix_spawn_file_actions_addclosefrom_np(&acciones, mayor + 1);
  posix_spawnattr_t atributos;
  AtributosHijo(atributos);
  r.error = std::find(copias.begin(), copias.end(), -1) != copias.end()
                ? EMFILE
                : ::posix_spawn(&r.pid, args[0], &acciones, &atributos, args.data(), environ);
  posix_spawnattr_destroy(&atributos);
  posix_spawn_file_actions_destroy(&acciones);
  for (const int c : copias)
    if (c >= 0) ::close(c);
  ::close(fin[1]);
  if (r.error != 0) {
    r.pid = -1;
    ::close(fin[0]);
  } else {
    r.fin = fin[0];
  }
  return r;
}

std::string ElCuerpo(const std::string& nombre, pid_t pid) {
  return "the body " + nombre + " (pid " + std::to_string(pid) + ")";
}

// The notice the run left on kDescriptorFin, if it left one.
bool LeeAviso(int fin, Aviso& a) { return fin >= 0 && ::read(fin, &a, sizeof a) == static_cast<ssize_t>(sizeof a); }

// How the run `pid` (reaped, with status `estado`) ended: `aviso`, what it
// said, or none.
FinCuerpo Describe(const std::string& nombre, pid_t pid, const Aviso* aviso, int estado, bool limite) {
  FinCuerpo r;
  if (limite) {
    r.senal = SIGKILL;
    r.motivo = ElCuerpo(nombre, pid) + " ran past its time limit of " + std::to_string(kLimiteCuerpo.count()) +
               " s and was killed (or a process it started kept its output open)";
  } else if (aviso != nullptr && aviso->tipo == kDevuelto) {
    r.devuelto = true;
    r.codigo = aviso->codigo;
    r.error = aviso->error;
  } else if (aviso != nullptr && aviso->tipo == kSinIdentidad) {
    r.motivo = ElCuerpo(nombre, pid) + " could not take its identity: " + NombreError(aviso->error);
  } else if (aviso != nullptr && aviso->tipo == kSinCuerpo) {
    r.motivo = "no body is named " + nombre + " in this test program";
  } else if (WIFSIGNALED(estado)) {
    r.senal = WTERMSIG(estado);
    const char* nombreSenal = ::sigabbrev_np(r.senal);
    r.motivo = ElCuerpo(nombre, pid) + " was ended by signal " + std::to_string(r.senal) + " (SIG" +
               (nombreSenal != nullptr ? nombreSenal : "?") + ") before it returned";
  } else {
    r.motivo = ElCuerpo(nombre, pid) + " ended with exit status " + std::to_string(WEXITSTATUS(estado)) +
               " before it returned: a sanitizer's report (its standard error, above) or an exit() in the body";
  }
  return r;
}

void Cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for the run `pid` to end, at most kLimiteCuerpo (then it is
// killed), meanwhile writing `entrada` to `entra` and reading `sale` into
// `salida` to its end; reaps it and reads how it ended.
FinCuerpo Espera(const std::string& nombre, pid_t pid, int fin, int entra = -1, const std::string* entrada = nullptr,
                 int sale = -1, std::string* salida = nullptr) {
  const auto limite = std::chrono::steady_clock::now() + kLimiteCuerpo;
  int proceso = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  std::size_t escrito = 0;
  bool acabado = false, agotado = false;
  for (;;) {
    if (entra >= 0 && (entrada == nullptr || escrito >= entrada->size())) Cierra(entra);
    siginfo_t info{};
    if (!acabado && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == pid)
      acabado = true;
    if (acabado && sale < 0) break;
    const auto queda = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now());
    if (queda.count() <= 0) {
      agotado = true;
      break;
    }
    std::vector<pollfd> pf;
    if (!acabado && proceso >= 0) pf.push_back({proceso, POLLIN, 0});
    if (sale >= 0) pf.push_back({sale, POLLIN, 0});
    if (entra >= 0) pf.push_back({entra, POLLOUT, 0});
    // Without a pidfd the end is looked for now and then.
    const long espera = !acabado && proceso < 0 ? std::min<long>(queda.count(), 50) : queda.count();
    if (::poll(pf.data(), pf.size(), static_cast<int>(std::min<long>(espera, 60000))) < 0 && errno != EINTR) {
      agotado = true;
      break;
    }
    if (entra >= 0) {
      const ssize_t n =
          ::send(entra, entrada->data() + escrito, entrada->size() - escrito, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) escrito += static_cast<std::size_t>(n);
      else if (n < 0 && errno != EAGAIN && errno != EINTR) Cierra(entra);  // it reads no more
    }
    if (sale >= 0) {
      char buf[8192];
      const ssize_t n = ::read(sale, buf, sizeof buf);
      if (n > 0) salida->append(buf, static_cast<std::size_t>(n));
      else if (n == 0 || (errno != EAGAIN && errno != EINTR)) Cierra(sale);
    }
  }
  if (agotado) ::kill(pid, SIGKILL);
  Cierra(proceso);
  Cierra(entra);
  Cierra(sale);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  Aviso a{};
  const bool avisado = LeeAviso(fin, a);
  ::close(fin);
  return Describe(nombre, pid, avisado ? &a : nullptr, estado, agotado);
}

// The background bodies: the reading end of each one's kDescriptorFin and
// its name, until the test has waited for it.
struct Fondo {
  int fin;
  std::string nombre;
};
std::mutex g_fondo;
std::map<pid_t, Fondo>& Fondos() {
  static std::map<pid_t, Fondo> fondos;
  return fondos;
}
Fondo SacaFondo(pid_t pid) {
  const std::lock_guard<std::mutex> cierre(g_fondo);
  const auto f = Fondos().find(pid);
  if (f == Fondos().end()) return {-1, "started in the background"};
  const Fondo r = f->second;
  Fondos().erase(f);
  return r;
}

}  // namespace

FinCuerpo CorreCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                      std::string* salida, const std::string* entrada) {
  FinCuerpo r;
  // Its input through a socket, so that a body that ends without reading
  // it all ends the writing, not the test (SIGPIPE).
  int sale[2] = {-1, -1}, entra[2] = {-1, -1};
  if ((salida != nullptr && ::pipe2(sale, O_CLOEXEC) != 0) ||
      (entrada != nullptr && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, entra) != 0)) {
    r.motivo = "the body " + nombre + " was not started: " + NombreError(errno);
    for (int* fd : {&sale[0], &sale[1], &entra[0], &entra[1]}) Cierra(*fd);
    return r;
  }
  std::vector<std::pair<int, int>> dup2s;
  if (entrada != nullptr) dup2s.emplace_back(entra[1], 0);
  if (salida != nullptr) dup2s.emplace_back(sale[1], 1);
  const Inicio inicio = Inicia(quien, nombre, argumentos, dup2s);
  Cierra(entra[1]);
  Cierra(sale[1]);
  if (salida != nullptr) {
    salida->clear();
    ::fcntl(sale[0], F_SETFL, O_NONBLOCK);
  }
  if (inicio.pid < 0) {
    Cierra(entra[0]);
    Cierra(sale[0]);
    r.motivo = "the body " + nombre + " was not started: " + NombreError(inicio.error);
    return r;
  }
  return Espera(nombre, inicio.pid, inicio.fin, entra[0], entrada, sale[0], salida);
}

int EjecutaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  std::string* salida, const std::string* entrada) {
  const FinCuerpo fin = CorreCuerpo(quien, nombre, argumentos, salida, entrada);
  if (!fin.devuelto) ADD_FAILURE() << fin.motivo;
  return fin.codigo;
}

pid_t LanzaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  int propio) {
  std::vector<std::pair<int, int>> dup2s;
  if (propio >= 0) dup2s.emplace_back(propio, kDescriptorPropio);
  const Inicio inicio = Inicia(quien, nombre, argumentos, dup2s);
  if (inicio.pid < 0) return -1;
  const std::lock_guard<std::mutex> cierre(g_fondo);
  Fondos()[inicio.pid] = {inicio.fin, nombre};
  return inicio.pid;
}

bool CuerpoVivo(pid_t pid) {
  siginfo_t info{};
  return pid > 0 && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == 0;
}

int EsperaCuerpo(pid_t pid) {
  if (pid <= 0) {
    ADD_FAILURE() << "no body to wait for: it was not started";
    return -1;
  }
  const Fondo f = SacaFondo(pid);
  const FinCuerpo fin = Espera(f.nombre, pid, f.fin);
  if (!fin.devuelto) ADD_FAILURE() << fin.motivo;
  return fin.codigo;
}

bool ParaCuerpo(pid_t pid) {
  if (pid <= 0) {
    ADD_FAILURE() << "no body to stop: it was not started";
    return false;
  }
  const Fondo f = SacaFondo(pid);
  ::kill(pid, SIGKILL);
  int estado = 0;
  while (::waitpid(pid, &estado, 0) < 0 && errno == EINTR) {
  }
  // Killed here, unless it had ended (or returned, about to end) before.
  Aviso a{};
  const bool avisado = LeeAviso(f.fin, a);
  if (f.fin >= 0) ::close(f.fin);
  if (!avisado && WIFSIGNALED(estado) && WTERMSIG(estado) == SIGKILL) return true;
  const FinCuerpo fin = Describe(f.nombre, pid, avisado ? &a : nullptr, estado, false);
  ADD_FAILURE() << "it had already ended when the test stopped it: "
                << (fin.devuelto ? ElCuerpo(f.nombre, pid) + " had returned " + std::to_string(fin.codigo)
                                 : fin.motivo);
  return false;
}

Hecho HaceComo(const Identidad& quien, const std::vector<Operacion>& operaciones, const std::string* entrada) {
  std::vector<std::string> palabras;
  for (const Operacion& o : operaciones) {
    palabras.push_back(std::to_string(o.size()));
    palabras.insert(palabras.end(), o.begin(), o.end());
  }
  const FinCuerpo fin = CorreCuerpo(quien, kOperaciones, palabras, nullptr, entrada);
  if (!fin.devuelto) {
    ADD_FAILURE() << fin.motivo;
    return {-1};
  }
  return {fin.codigo, fin.codigo == 0 ? 0 : fin.error};
}

namespace {

// Says how the run ended on kDescriptorFin (when the test gave one).
void Avisa(int tipo, int codigo, int error) {
  const Aviso a{tipo, codigo, error};
  (void)!::write(kDescriptorFin, &a, sizeof a);
}

}  // namespace

void AtiendeCuerpoPedido(int argc, char** argv) {
  if (argc < 6 || std::strcmp(argv[1], kMarca) != 0) return;
  // Its own, never a program's it starts.
  ::fcntl(kDescriptorFin, F_SETFD, FD_CLOEXEC);
  const uid_t uid = static_cast<uid_t>(std::strtoul(argv[2], nullptr, 10));
  const gid_t gid = static_cast<gid_t>(std::strtoul(argv[3], nullptr, 10));
  const std::vector<gid_t> grupos = LeeGrupos(argv[4]);
  if (::setgroups(grupos.size(), grupos.data()) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) {
    Avisa(kSinIdentidad, 0, errno);
    std::_Exit(100);
  }
  const std::string nombre = argv[5];
  const std::vector<std::string> argumentos(argv + 6, argv + argc);
  Hecho hecho;
  if (nombre == kOperaciones) {
    hecho = Operaciones(argumentos);
  } else if (const auto c = Cuerpos().find(nombre); c != Cuerpos().end()) {
    hecho.operacion = c->second(argumentos);
  } else {
    Avisa(kSinCuerpo, 0, 0);
    std::_Exit(101);
  }
  std::fflush(nullptr);
  Avisa(kDevuelto, hecho.operacion, hecho.error);
  // No exit handlers: the leak check cannot look at a process that changed
  // its identity, and the test's own fixtures are not this run's. The exit
  // status is the code too, for a test that waits for a background body
  // itself.
  std::_Exit(hecho.operacion);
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
