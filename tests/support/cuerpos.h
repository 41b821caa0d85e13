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
//     return 0;                              // the run's exit code
//   }
//
// and run with CuentaTemporal::Ejecuta("FirmaComoMiembro", {...}) or
// EjecutaCuerpo. What it writes to its standard output can be read back.
// The few file operations most tests need (a member's link, file, FIFO,
// rename ...) are built in: CuentaTemporal::Hace.
#pragma once

#include <sys/types.h>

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

// Runs the body `nombre` with `argumentos` in a fresh run of this test
// program as `quien`, and waits for it: its exit code (100 when the
// identity could not be taken, 101 when no body has that name, -1 when it
// did not exit). `salida`: its standard output, else it writes to the
// test's. `entrada`: its standard input (written whole before its output
// is read: a body reads all its input before it writes much). No
// descriptor of the test's but 0, 1 and 2 reaches it.
int EjecutaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  std::string* salida = nullptr, const std::string* entrada = nullptr);

// The same body started in the background: its pid (the test waits for it
// or kills it), or -1. The test's descriptor `propio` (a pipe's or a
// socket's end) is its descriptor kDescriptorPropio, and no other of the
// test's but 0, 1 and 2 reaches it.
inline constexpr int kDescriptorPropio = 3;
pid_t LanzaCuerpo(const Identidad& quien, const std::string& nombre, const std::vector<std::string>& argumentos,
                  int propio = -1);

// One file operation run as another account: the first word names it.
//   {"enlace", DESTINO, NOMBRE}        symlink
//   {"fichero", RUTA, MODO}            a new empty file (O_EXCL), MODO octal
//   {"escribe", RUTA, TEXTO}           made or truncated, TEXTO written
//   {"vuelca", RUTA}                   made or truncated, the run's input written
//   {"anade", RUTA}                    opened to append (made when missing)
//   {"lee", RUTA}                      opened and at least a byte read
//   {"fifo", RUTA, MODO}               mkfifo
//   {"directorio", RUTA, MODO}         mkdir
//   {"modo", RUTA, MODO}               chmod
//   {"renombra", ORIGEN, DESTINO}      rename
//   {"borra", RUTA}                    unlink
//   {"copia", ORIGEN, DESTINO, MODO}   a new file (O_EXCL) with ORIGEN's bytes, then chmod
//   {"umask", MODO}                    the umask of the operations after it
//   {"cola", CLAVE, MODO}              a new System V queue (IPC_CREAT | IPC_EXCL)
//   {"cola-de", CLAVE, MODO, UID}      the same, then handed to UID (IPC_SET)
using Operacion = std::vector<std::string>;
// Runs them in order as `quien`: 0 when each succeeded, else the number
// (from 1) of the first that failed (the later ones are not tried).
// `entrada`: the run's standard input (for "vuelca": a text too large for
// a word of a command line).
int HaceComo(const Identidad& quien, const std::vector<Operacion>& operaciones, const std::string* entrada = nullptr);

// The test main's first call: when this run was started to run a body (or
// operations), it runs it and ends the process with its code; otherwise it
// returns and the tests run.
void AtiendeCuerpoPedido(int argc, char** argv);

// fork() for a test that needs its child to share the test's memory (a
// queue client of its own, a process to kill mid-call): only while no
// other thread runs in this process, so that the child may run any code.
// With other threads it forks nothing, fails the test and returns -1.
pid_t ForkSinHilos();

}  // namespace qz::prueba
