// Running other programs. A command line given as text is split with the
// Windows C-runtime quoting rules into an argv and started with posix_spawn:
// never through a shell, so no file name, user name or DN can inject an
// argument or a command.
//
// Program resolution (ResuelvePrograma): a trailing ".exe" (any case) is
// dropped; a name without a '/' is looked for in the running program's
// directory, the installation directory (registry InstallPath) and then
// the absolute entries of PATH, matching the file name case-insensitively.
// The current directory is never searched. A program runs with the rights
// of whoever starts it (the services' account, root), so a candidate is
// taken only when nobody but root or the caller could have put it there:
// the file a regular one of root's or the caller's that nobody else may
// write, and every directory from '/' down to it writable by nobody else
// either (a directory others may write counts only when it is sticky and
// the next name in it is root's or the caller's), as sshd's StrictModes
// checks a key file; a symbolic link is followed only when it and the
// directories on its way are root's, and it leads to what is root's. A
// name with a relative directory ("scripts/post.sh") is taken from the
// current directory under the same rule, and a name with an absolute path
// too, whoever runs it: a member's own run must not start what another
// member left in a directory the group writes (it would run with the
// member's rights, its key among them). A candidate refused is said in the
// failure's text: which file or directory, whose, and what root changes.
//
// A shell or a script interpreter (sh, bash, python3, perl ...) runs the
// file its first operand names, and a runner (env, nice, timeout ...) the
// program its operand names: that operand is held to the same rule (a
// runner's program looked up as a first word is, a script taken only as a
// regular file that passes it), and named by its full path to the
// interpreter, so that nothing else is found in its place. Code given on
// the command line itself (sh -c) is the command's writer's own; an
// option after which what runs cannot be told (python3 -m, env -S) is
// refused.
//
// A command line someone else wrote (OpcionesEjecucion::compruebaPalabras)
// is held to the rule word by word: any program (flock, ionice, awk -f,
// xargs, strace -o, gcc @F, java -javaagent:F=x, node --import URL ...) may
// run, read or write a file it is given, so every name a program could take
// from a word must pass the rule as a program does, when something is
// there: every span of the word between any two of the separators '=', ':',
// ',' and ';' or its ends, the whole word among them ("--define=X=F",
// "LD_PRELOAD=A:F", "-Wl,-T,F", "-javaagent:F=x", and a name that holds a
// separator of its own: "LD_PRELOAD=/d/e=1.so:/x", "-cp /d/c,d:/x"); and,
// from any of these, the name after a leading '@' (a response file: "@F",
// "-d@F", "-Wl,@F"), a value glued to a short option or a cluster of them
// ("-f/path", "-xvf/path", "-Wl,-T/path"), the path of a "file:" URL at its
// start (the scheme in any case, with any host: "file://HOST/path",
// "file:///path", "file:/path"; up to a '?' or '#', percent-decoded; and
// the path of each element of a list that follows it), and "~" or "~user"
// at its start, expanded as programs expand them. The names are parts of
// the word, each text looked at once. A word as long as a profile's command
// may be (259 characters) is judged whole, however many names it gives
// (tens of thousands, for one of separators alone); a longer one is counted
// as its names are made (each piece between neighbouring separators and all
// that follows each separator as often as it is met, any other span only
// the first time its text is met followed by the same separator) and
// refused whole past 4096. A name longer than a path may be (PATH_MAX) is
// never looked at. A name that names a directory or nothing is left alone
// (a link that leads nowhere is not: a program would create what it leads
// to), a relative one looked at in the command's working directory; a
// character device of root's passes whatever its mode (/dev/null). No rule
// sees code on the line, what a directory given to a program holds, a name
// a program completes with a prefix or suffix of its own ("node -r F" loads
// F.js), a file put where nothing or a directory was once the check is
// done, or standard input: those are the writer's to avoid.
//
// "java"/"javaw" with "-jar NAME.jar ARGS" runs our own program NAME with
// ARGS: the system's Java tools are programs of this installation.
//
// Exit codes: a child's status is read as a signed byte (255 is -1, 156 is
// -100); a child killed by a signal counts as -1 with the signal's text.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qz::proceso {

// Splits a command line the way the Windows C runtime builds argv.
std::vector<std::string> DivideLineaComandos(std::string_view linea);
// Quotes one argument so that DivideLineaComandos gives it back unchanged.
// With `siempre` it is quoted even when it needs no quotes.
std::string CitaArgumento(std::string_view argumento, bool siempre = false);
// Joins arguments into a command line (the program name first).
std::string UneLineaComandos(const std::vector<std::string>& argv);
// The command line a program of the system reads, as the Windows runtime
// handed it over: its arguments (argv[1..]) joined with single blanks,
// leading blanks removed, no quoting. A caller that passes a path with
// blanks as one argument gets it back whole after the option word.
std::string LineaDeArgumentos(int argc, const char* const* argv);

// Directory of the running program.
std::string DirectorioPrograma();

// The system's own tools, run by their absolute path: never looked up
// where a program of someone else's could be found first.
inline constexpr const char* kProgramaSystemctl = "/usr/bin/systemctl";
inline constexpr const char* kProgramaSetpriv = "/usr/bin/setpriv";

struct OpcionesEjecucion {
  enum class Salida {
    Nula,      // stdout and stderr to /dev/null
    Fichero,   // appended to `fichero` (created when missing)
    Captura,   // collected into ResultadoEjecucion::salida
    Heredada,  // the caller's own streams
  };
  Salida salida = Salida::Nula;
  std::string fichero;
  std::string directorio;  // empty: the caller's current directory
  // How long the program may run; zero: the process-wide limit
  // (PonLimiteEjecucion), none when that is zero too. A program still
  // running then is killed with every process it started (it runs in a
  // process group of its own) and the run fails.
  std::chrono::milliseconds limite{0};
  // What the program reads on its standard input (empty: /dev/null): once
  // it has started, `entrada` is called in the calling thread with the
  // write end of a pipe to it, which is closed when `entrada` returns; the
  // program is waited for afterwards (its captured output read then: a
  // program that writes much before it has read its input must not have
  // both). A program that ends early makes the writes fail (EPIPE), never
  // the caller end.
  std::function<void(int)> entrada;
  // Run as this account (the caller is root): its user, its group and the
  // groups the account database gives it, no capability, a clean
  // environment (that of a login of the account), and no gain of rights
  // through anything it starts (no-new-privileges). The program is resolved
  // as root resolves it, then started through /usr/bin/setpriv, which takes
  // that identity before it runs it.
  struct Cuenta {
    unsigned uid = 0;
    unsigned gid = 0;
  };
  std::optional<Cuenta> como;
  // Beside root, the caller and the account of `como`: who else may own
  // and write the program and the directories on its way (for a command
  // the profiles name, their writers). Empty: nobody else.
  std::function<bool(unsigned uid)> duenosDeConfianza;
  std::function<bool(unsigned gid)> gruposDeConfianza;
  // The command line is someone else's text (a post-enabling command of
  // the profiles): every file name a program could take from any of its
  // words is held to the program's rule, whatever program it is given to
  // (see above). Our own command lines, which hand a data file to a
  // program of ours, leave it off.
  bool compruebaPalabras = false;
};

// Full path of the program a command names, or nothing when none is found
// (see the rule above; resolved for the caller itself).
std::optional<std::string> ResuelvePrograma(std::string_view nombre);

struct ResolucionPrograma {
  std::optional<std::string> ruta;  // always absolute
  // When nothing was taken: why each candidate found was refused ("No se
  // ejecuta el programa ...: ..."); empty when there was none at all.
  std::string motivo;
};
// The same for a run with `opciones` (their `como` account and trusted
// owners count as the caller).
ResolucionPrograma ResuelveProgramaPara(std::string_view nombre, const OpcionesEjecucion& opciones);

struct ResultadoEjecucion {
  bool iniciado = false;   // the program started and was waited for
  int codigo = 0;          // its signed exit code, when iniciado
  bool porSenal = false;   // it was killed by a signal (codigo is -1)
  int errorSistema = 0;    // on a failed start: the platform error number
  // The system's text for the failure, or the signal; for a program found
  // only where others could have put it (errorSistema 5), why it was refused.
  std::string textoError;
  std::string salida;      // the captured output (Salida::Captura)
  bool tiempoAgotado = false;  // killed at its time limit (codigo -1, porSenal)
};

// The time limit of every program this process starts without a limit of
// its own (a server sets one, so that no hung child holds a thread); zero
// removes it.
void PonLimiteEjecucion(std::chrono::milliseconds limite);
std::chrono::milliseconds LimiteEjecucion();

ResultadoEjecucion Ejecuta(std::string_view lineaComandos, const OpcionesEjecucion& opciones = {});
ResultadoEjecucion EjecutaArgv(std::vector<std::string> argv, const OpcionesEjecucion& opciones = {});

// The platform error number and the system's Spanish text for an errno
// value raised while starting a program (2, "El sistema no puede encontrar
// el archivo especificado." for ENOENT).
int ErrorSistemaDesdeErrno(int numero);
std::string TextoErrorSistema(int errorSistema);
// The system's text for any errno value, as a message of the system shows
// it: the Spanish text where the platform has one, else the C runtime's.
std::string TextoSistemaDesdeErrno(int numero);

// The platform error number of a file that another program holds locked
// (the stand-in for a file opened without sharing).
inline constexpr int kErrorComparticion = 32;

// A wait status to the signed exit code callers expect.
int CodigoSalidaConSigno(int estado);

}  // namespace qz::proceso
