// Work a test does as another account (or apart from its own process) runs
// in a program of its own: a fresh run of the test program (posix_spawn,
// then exec), which takes the account's identity and runs a named body.
// Never code in a forked child: a test process may have other threads (a
// fake service, a mail sink, std::async), and a lock one of them held when
// it forked (the allocator's, stdio's) stays locked in the child for ever.
//
// A body is registered by name in the test's own file:
//
//   QZ_CUERPO(FirmaComoMiembro) {            // args: the words the test gave
//     ...
//     return 0;                              // the body's code
//   }
//
// and run with CuentaTemporal::Ejecuta("FirmaComoMiembro", {...}) or
// EjecutaCuerpo. What it writes to its standard output can be read back.
// The few file operations most tests need (a member's link, file, FIFO,
// rename ...) are built in: CuentaTemporal::Hace.
//
// A verdict never rests on how a run ended by chance. The body's code comes
// back through a pipe of its own, not as the run's exit status: a run that
// never started, could not take the identity, named no body, died of a
// sanitizer's report (which ends a run with 1, a code bodies use too), of a
// signal or of exit(), or ran past kLimiteCuerpo (killed then), gives no
// code, and the run fails the test, saying which of these it was. So a
// check that a body refused something can only pass on the body's own
// refusal; a negative check of the operations names the one that failed
// and its errno (Hecho), never "not 0". A body that attacks in the
// background (LanzaCuerpo) is stopped with ParaCuerpo, which fails the test
// when it had already ended: an attacker that died early attacked nothing.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace qz::prueba {

using Cuerpo = int (*)(const std::vector<std::string>& argumentos);

// Registers `cuerpo` under `nombre` (at start-up; see QZ_CUERPO).
bool RegistraCuerpo(const char* nombre, Cuerpo cuerpo);

#define QZ_CUERPO(nombre)                                                                           \
  static int nombre(const std::vector<std::string>& args);                                         \
  [[maybe_unused]] static const bool qz_cuerpo_registrado_##nombre = ::qz::prueba::RegistraCuerpo( \
      #nombre, nombre);                                                                             \
  static int nombre([[maybe_unused]] const std::vector<std::string>& args)

// Who runs a body: the ids and supplementary groups it takes before it
// starts (root's own, or an account's).
struct Identidad {
  uid_t uid = 0;
  gid_t gid = 0;
  std::vector<gid_t> grupos;
};

// How long a run that the test waits for may take before it is killed: far
// above what any body needs, well below the test's own time limit, so that
// a body that hangs fails its test instead of hanging the suite.
inline constexpr std::chrono::seconds kLimiteCuerpo{300};

// How a run ended.
struct FinCuerpo {
  bool devuelto = false;  // its body returned: `codigo` and `error` are its own
  int codigo = -1;        // the body's code (-1 when it did not return)
  int error = 0;          // with the operations: the errno of the one that failed
  int senal = 0;          // the signal that ended a run that did not return
  std::string motivo;     // why it did not return ("" when it did)
};

// Runs the body `nombre` with `argumentos` in a fresh run of this test
// program as `quien`, and waits for it (killed at kLimiteCuerpo): how it
// ended. The test decides what counts; EjecutaCuerpo is this for the usual
// case. `salida`: its standard output, else it writes to the test's.
// `entrada`: its standard input. No descriptor of the test's but 0, 1 and 2
// reaches it.
FinCuerpo CorreCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                      std::string* salida = nullptr, const std::string* entrada = nullptr);

// The same, for a body that must return: its code; a run that did not
// return fails the test (with why) and gives -1.
int EjecutaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  std::string* salida = nullptr, const std::string* entrada = nullptr);

// The same body started in the background: its pid, or -1. The test's
// descriptor `propio` (a pipe's or a socket's end) is its descriptor
// kDescriptorPropio, and no other of the test's but 0, 1 and 2 reaches it.
// The test ends it with EsperaCuerpo (a body that ends by itself, or when
// told through `propio`) or ParaCuerpo (one that runs until it is killed).
inline constexpr int kDescriptorPropio = 3;
pid_t LanzaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  int propio = -1);
// Whether the background body still runs (it is not waited for here).
bool CuerpoVivo(pid_t pid);
// Waits for the background body's end (killed at kLimiteCuerpo): its code;
// an end without one fails the test (with why) and gives -1.
int EsperaCuerpo(pid_t pid);
// Kills the background body and waits for it: true when it was still
// running; one that had already ended, whatever its end, fails the test.
bool ParaCuerpo(pid_t pid);

// One file operation run as another account: the first word names it.
//   {"enlace", DESTINO, NOMBRE}        symlink
//   {"fichero", RUTA, MODO}            a new empty file (O_EXCL), MODO octal
//   {"escribe", RUTA, TEXTO}           made or truncated, TEXTO written
//   {"vuelca", RUTA}                   made or truncated, the run's input written
//   {"anade", RUTA}                    opened to append (made when missing)
//   {"lee", RUTA}                      opened and at least a byte read (ENODATA: empty)
//   {"fifo", RUTA, MODO}               mkfifo
//   {"directorio", RUTA, MODO}         mkdir
//   {"modo", RUTA, MODO}               chmod
//   {"renombra", ORIGEN, DESTINO}      rename
//   {"borra", RUTA}                    unlink
//   {"copia", ORIGEN, DESTINO, MODO}   a new file (O_EXCL) with ORIGEN's bytes, then chmod
//   {"umask", MODO}                    the umask of the operations after it
//   {"cola", CLAVE, MODO}              a new System V queue (IPC_CREAT | IPC_EXCL)
//   {"cola-de", CLAVE, MODO, UID}      the same, then handed to UID (IPC_SET)
// An unknown operation, or one with the wrong number of words, fails with
// EINVAL.
using Operacion = std::vector<std::string>;

// What a run of operations did: every one (Hecho{}, which compares equal
// to 0), or the number (from 1) of the first that failed, and its errno
// (the later ones are not tried). A negative check names both:
//   EXPECT_EQ(miembro.Hace({{"lee", ruta}}), (Hecho{1, EACCES}));
// "Not 0" would also pass on a run that never started: comparing with !=
// does not compile. A run that did not return fails the test and gives
// operacion -1.
struct Hecho {
  int operacion = 0;
  int error = 0;
  Hecho() = default;
  Hecho(int numero, int errorDe = 0) : operacion(numero), error(errorDe) {}  // NOLINT: 0 is every one done
  friend bool operator==(const Hecho&, const Hecho&) = default;
  friend bool operator!=(const Hecho&, int) = delete;
  friend void PrintTo(const Hecho& h, std::ostream* os);
};

// Runs them in order as `quien`. `entrada`: the run's standard input (for
// "vuelca": a text too large for a word of a command line).
Hecho HaceComo(const Identidad& quien, const std::vector<Operacion>& operaciones, const std::string* entrada = nullptr);

// An errno's name ("EACCES"), for a body that says which refusal it met.
std::string NombreError(int error);

// The test main's first call: when this run was started to run a body (or
// operations), it runs it and ends the process; otherwise it returns and
// the tests run.
void AtiendeCuerpoPedido(int argc, char** argv);

// fork() for a test that needs its child to share the test's memory (a
// queue client of its own, a process to kill mid-call): only while no
// other thread runs in this process, so that the child may run any code.
// With other threads it forks nothing, fails the test and returns -1.
pid_t ForkSinHilos();

}  // namespace qz::prueba
