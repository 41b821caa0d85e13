#include "proceso.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <climits>
#include <chrono>
#include <thread>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <unordered_set>

#include "confianza.h"
#include "cuentaservicio.h"
#include "ficheros.h"
#include "palabras.h"
#include "registry.h"
#include "texto.h"

extern char** environ;

namespace qz::proceso {

namespace {

bool EsBlanco(char c) { return c == ' ' || c == '\t'; }

std::string SinExe(std::string_view nombre) {
  if (texto::TerminaSinMayusculas(nombre, ".exe") && nombre.size() > 4)
    return std::string(nombre.substr(0, nombre.size() - 4));
  return std::string(nombre);
}

// The last component of a name written with either separator.
std::string_view UltimoComponente(std::string_view s) {
  const std::size_t p = s.find_last_of("/\\");
  return p == std::string_view::npos ? s : s.substr(p + 1);
}

// Who a program found for a run may belong to: root, the caller, the
// account it runs as and whoever the run adds.
confianza::Escritores EscritoresDe(const OpcionesEjecucion& op) {
  confianza::Escritores e;
  const uid_t propio = ::geteuid();
  const std::optional<uid_t> como = op.como ? std::optional<uid_t>(op.como->uid) : std::nullopt;
  e.usuario = [propio, como, otros = op.duenosDeConfianza](uid_t uid) {
    return uid == propio || (como && uid == *como) || (otros && otros(uid));
  };
  if (op.gruposDeConfianza) e.grupo = [g = op.gruposDeConfianza](gid_t gid) { return g(gid); };
  e.enlacesSoloDeRoot = true;
  return e;
}

// What the search found at one name.
struct Candidatos {
  std::optional<std::string> ruta;
  std::vector<std::string> rechazos;
};

// Takes `ruta` when it is an executable regular file that passes the rule;
// a refusal is noted, a name with nothing (or no program) there is not.
bool Toma(const std::string& ruta, const confianza::Escritores& e, Candidatos& c) {
  struct stat st;
  if (::lstat(ruta.c_str(), &st) != 0) return false;
  const confianza::Comprobacion k = confianza::Comprueba(ruta, "", e);
  if (k.estado == confianza::Comprobacion::Estado::NoConfia) {
    c.rechazos.push_back(k.motivo);
    return false;
  }
  if (k.estado != confianza::Comprobacion::Estado::Confia || !S_ISREG(k.st.st_mode) ||
      ::faccessat(AT_FDCWD, ruta.c_str(), X_OK, AT_EACCESS) != 0)
    return false;
  c.ruta = ruta;
  return true;
}

// The executable named `nombre` in `dir`: the exact name first, then a name
// that differs only in case; only one the rule lets through.
void BuscaEnDirectorio(const std::string& dir, const std::string& nombre, const confianza::Escritores& e,
                       Candidatos& c) {
  if (dir.empty()) return;
  if (Toma(ficheros::UneRuta(dir, nombre), e, c)) return;
  DIR* d = ::opendir(dir.c_str());
  if (d == nullptr) return;
  while (struct dirent* en = ::readdir(d)) {
    if (en->d_name != nombre && texto::IgualesSinMayusculas(en->d_name, nombre) &&
        Toma(ficheros::UneRuta(dir, en->d_name), e, c))
      break;
  }
  ::closedir(d);
}

// "java -jar X.jar a b" -> "X a b": the installation's own program X.
void TraduceJava(std::vector<std::string>& argv) {
  if (argv.size() < 3) return;
  const std::string prog = SinExe(UltimoComponente(argv[0]));
  if (!texto::IgualesSinMayusculas(prog, "java") && !texto::IgualesSinMayusculas(prog, "javaw")) return;
  if (!texto::IgualesSinMayusculas(argv[1], "-jar")) return;
  std::string jar(UltimoComponente(argv[2]));
  if (texto::TerminaSinMayusculas(jar, ".jar")) jar.resize(jar.size() - 4);
  std::vector<std::string> nuevo;
  nuevo.push_back(jar);
  nuevo.insert(nuevo.end(), argv.begin() + 3, argv.end());
  argv = std::move(nuevo);
}

void Falla(ResultadoEjecucion& r, int numero) {
  r.iniciado = false;
  r.errorSistema = ErrorSistemaDesdeErrno(numero);
  r.textoError = TextoErrorSistema(r.errorSistema);
}

// Programs that run what an operand names. A shell or a script interpreter
// reads the file its first operand names and runs it; a runner (env,
// nice ...) starts the program its operand names, looked up in PATH. What
// really runs is that operand, so it is what the rule must check: the first
// word alone would let a trusted /bin/sh run any member's script.
enum class Lanza { Guion, Programa };

struct Interprete {
  const char* nombre;
  bool version;  // also the name followed by a version ("python3.11", "perl5.36")
  Lanza lanza;
  // Short options: the code on the command line itself (the writer's own
  // text, nothing else to check); a value in the next argument; what runs
  // can no longer be told (a module or script searched for elsewhere, a
  // change of directory, a line split into another command).
  const char* enLinea;
  const char* conValor;
  const char* rechazadas;
  // Short options whose value, when they have one, is the rest of their
  // cluster ("-I/usr/lib", "-i.bak"), never the next argument...
  const char* pegadas;
  std::vector<std::string_view> largosEnLinea, largosConValor, largosRechazados;
  bool mas;            // options may begin with '+' too (the shells' +o)
  bool asignaciones;   // NAME=VALUE words before the program (env)
  int operandosPrevios;  // operands before the program (timeout's duration)
  // ...but for these, alone at the end of their cluster, the next argument
  // ("perl -I DIR").
  const char* pegadasOSiguiente = "";
  // Short options whose value is only the digits glued to them, the rest of
  // the cluster still options ("perl -l0 -le", "-0777", "-0x1FF").
  const char* soloDigitos = "";
  // What "-" alone is: an operand (the program's name), the end of the
  // options (the shells: the script follows), an option (env's -i) or the
  // code read from standard input (the writer's, as code on the line).
  enum class Guion { Operando, FinOpciones, Opcion, Entrada };
  Guion guion = Guion::Operando;
};

const std::vector<Interprete>& Interpretes() {
  static const std::vector<Interprete> t = [] {
    using G = Interprete::Guion;
    std::vector<Interprete> v;
    Interprete shell{"", false, Lanza::Guion, "c", "oO", "", "", {"--command"}, {"--rcfile", "--init-file"},
                     {}, true, false, 0};
    shell.guion = G::FinOpciones;
    for (const char* n : {"sh", "bash", "dash", "ash", "ksh", "ksh93", "mksh", "pdksh", "zsh", "yash", "posh", "csh",
                          "tcsh", "fish"}) {
      Interprete i = shell;
      i.nombre = n;
      v.push_back(i);
    }
    Interprete python{"python", true, Lanza::Guion, "c", "WX", "m", "", {}, {"--check-hash-based-pycs"}, {},
                      false, false, 0};
    python.guion = G::Entrada;
    v.push_back(python);
    Interprete perl{"perl", true, Lanza::Guion, "eE", "", "S", "CDdIilMmx", {}, {}, {}, false, false, 0};
    perl.pegadasOSiguiente = "I";
    perl.soloDigitos = "0l";
    perl.guion = G::Entrada;
    v.push_back(perl);
    Interprete ruby{"ruby", true, Lanza::Guion, "e", "Ir", "CS", "EFKTWx", {}, {}, {"--chdir"}, false, false, 0};
    ruby.soloDigitos = "0";
    ruby.guion = G::Entrada;
    v.push_back(ruby);
    for (const char* n : {"node", "nodejs"}) {
      Interprete node{n, false, Lanza::Guion, "ep", "r", "", "", {"--eval", "--print"}, {"--require", "--import"},
                      {}, false, false, 0};
      node.guion = G::Entrada;
      v.push_back(node);
    }
    Interprete env{"env", false, Lanza::Programa, "", "u", "CS", "", {}, {"--unset"}, {"--chdir", "--split-string"},
                   false, true, 0};
    env.guion = G::Opcion;
    v.push_back(env);
    v.push_back({"nice", false, Lanza::Programa, "", "n", "", "", {}, {"--adjustment"}, {}, false, false, 0});
    v.push_back({"nohup", false, Lanza::Programa, "", "", "", "", {}, {}, {}, false, false, 0});
    v.push_back({"setsid", false, Lanza::Programa, "", "", "", "", {}, {}, {}, false, false, 0});
    v.push_back({"stdbuf", false, Lanza::Programa, "", "ioe", "", "", {}, {"--input", "--output", "--error"}, {},
                 false, false, 0});
    v.push_back({"timeout", false, Lanza::Programa, "", "sk", "", "", {}, {"--signal", "--kill-after"}, {}, false,
                 false, 1});
    return v;
  }();
  return t;
}

const Interprete* InterpreteDe(std::string_view programa) {
  const std::string_view n = UltimoComponente(programa);
  for (const Interprete& i : Interpretes()) {
    const std::string_view base = i.nombre;
    if (n == base) return &i;
    if (i.version && n.starts_with(base) && n.size() > base.size() &&
        n.substr(base.size()).find_first_not_of("0123456789.") == std::string_view::npos)
      return &i;
  }
  return nullptr;
}

// Where the operand of an interpreter's command line is.
struct Operando {
  enum class Que { Ninguno, EnLinea, Rechazo, Indice } que = Que::Ninguno;
  std::size_t indice = 0;
  std::string opcion;  // Rechazo: the option
};

Operando BuscaOperando(const Interprete& i, const std::vector<std::string>& argv, std::size_t desde) {
  Operando o;
  int previos = i.operandosPrevios;
  for (std::size_t k = desde; k < argv.size(); ++k) {
    const std::string_view a = argv[k];
    if (a == "-" && i.guion == Interprete::Guion::Entrada) {
      o.que = Operando::Que::EnLinea;
      return o;
    }
    if (a == "-" && i.guion == Interprete::Guion::Opcion) continue;
    const bool opcion = (a.size() > 1 && (a.front() == '-' || (i.mas && a.front() == '+'))) ||
                        (a == "-" && i.guion == Interprete::Guion::FinOpciones);
    if (!opcion) {
      if (i.asignaciones && a.find('=') != std::string_view::npos && a.front() != '=') continue;
      if (previos-- > 0) continue;
      o.que = Operando::Que::Indice;
      o.indice = k;
      return o;
    }
    if (a == "--" || a == "-") {
      for (++k; k < argv.size(); ++k) {
        if (previos-- > 0) continue;
        o.que = Operando::Que::Indice;
        o.indice = k;
        return o;
      }
      return o;
    }
    if (a.starts_with("--")) {
      const std::string_view largo = a.substr(0, a.find('='));
      const auto es = [&](const std::vector<std::string_view>& lista) {
        for (std::string_view l : lista)
          if (largo == l) return true;
        return false;
      };
      if (es(i.largosRechazados)) {
        o.que = Operando::Que::Rechazo;
        o.opcion = std::string(largo);
        return o;
      }
      if (es(i.largosEnLinea)) {
        o.que = Operando::Que::EnLinea;
        return o;
      }
      if (es(i.largosConValor) && largo.size() == a.size()) ++k;
      continue;
    }
    // A cluster of short options ("-ec"): a value ends it.
    for (std::size_t c = 1; c < a.size(); ++c) {
      const char letra = a[c];
      if (std::strchr(i.soloDigitos, letra) != nullptr) {
        const bool hex = letra == '0' && c + 1 < a.size() && (a[c + 1] == 'x' || a[c + 1] == 'X');
        if (hex) ++c;
        while (c + 1 < a.size() && (hex ? std::isxdigit(static_cast<unsigned char>(a[c + 1])) != 0
                                        : a[c + 1] >= '0' && a[c + 1] <= '7'))
          ++c;
        continue;
      }
      if (std::strchr(i.pegadas, letra) != nullptr) {
        if (c + 1 == a.size() && std::strchr(i.pegadasOSiguiente, letra) != nullptr) ++k;
        break;
      }
      if (std::strchr(i.enLinea, letra) != nullptr) {
        o.que = Operando::Que::EnLinea;
        return o;
      }
      if (std::strchr(i.rechazadas, letra) != nullptr) {
        o.que = Operando::Que::Rechazo;
        o.opcion = std::string("-") + letra;
        return o;
      }
      if (std::strchr(i.conValor, letra) != nullptr) {
        if (c + 1 == a.size()) ++k;
        break;
      }
    }
  }
  return o;
}

// Holds what the interpreters in `argv` would run to the rule, from the
// program at argv[0] (resolved as `programa`): a runner's program is looked
// up as a first word is and named by its full path, so that the runner
// starts that one; a script is taken only when it is a regular file that
// passes the rule, and named by its full path too, so that no shell goes
// looking for it elsewhere. The refusal's text, or empty.
std::string CompruebaOperandos(std::vector<std::string>& argv, const std::string& programa,
                               const OpcionesEjecucion& op) {
  std::string actual = programa;
  std::size_t indice = 0;
  // A runner may start another runner or a shell: each in turn, a few deep.
  for (int vuelta = 0; vuelta < 8; ++vuelta) {
    // By the name it is started by, or by the file a link leads to (a
    // /usr/local/bin/guiones linked to bash is bash).
    const Interprete* i = InterpreteDe(actual);
    if (i == nullptr) {
      char real[PATH_MAX];
      if (::realpath(actual.c_str(), real) != nullptr) i = InterpreteDe(real);
    }
    if (i == nullptr) return {};
    const Operando o = BuscaOperando(*i, argv, indice + 1);
    if (o.que == Operando::Que::Rechazo)
      return texto::FormatoC("No se ejecuta \"%s\": con la opción %s no se puede saber qué programa ejecutaría %s.",
                             UneLineaComandos(argv).c_str(), o.opcion.c_str(), actual.c_str());
    if (o.que != Operando::Que::Indice) return {};
    std::string& nombre = argv[o.indice];
    if (i->lanza == Lanza::Programa) {
      const ResolucionPrograma r = ResuelveProgramaPara(nombre, op);
      if (!r.ruta)
        return r.motivo.empty() ? texto::FormatoC("No se ejecuta el programa \"%s\", que %s ejecutaría: no se ha "
                                                  "encontrado.",
                                                  nombre.c_str(), actual.c_str())
                                : r.motivo;
      nombre = *r.ruta;
      actual = *r.ruta;
      indice = o.indice;
      continue;
    }
    std::string ruta = nombre;
    if (ruta.empty() || ruta.front() != '/') {
      std::string base = op.directorio;
      if (base.empty()) {
        const auto actual = ficheros::DirectorioActual();
        if (!actual) return TextoErrorSistema(ErrorSistemaDesdeErrno(errno));
        base = *actual;
      }
      ruta = ficheros::UneRuta(base, ruta);
    }
    const confianza::Comprobacion k = confianza::Comprueba(ruta, "", EscritoresDe(op));
    std::string motivo;
    if (k.estado != confianza::Comprobacion::Estado::Confia) motivo = k.motivo;
    else if (!S_ISREG(k.st.st_mode)) motivo = texto::FormatoC("\"%s\" no es un fichero normal", ruta.c_str());
    if (!motivo.empty())
      return texto::FormatoC("No se ejecuta el programa \"%s\", que %s ejecutaría: %s.", nombre.c_str(),
                             actual.c_str(), motivo.c_str());
    nombre = ruta;
    return {};
  }
  return texto::FormatoC("No se ejecuta \"%s\": lanza demasiados programas uno dentro de otro.",
                         UneLineaComandos(argv).c_str());
}

// The home directory a "~" of the run stands for, as a program expands it:
// HOME of the environment it gets (that of a login of the account it runs
// as, else the caller's), else the account database's.
std::optional<std::string> HogarDeLaEjecucion(const OpcionesEjecucion& op) {
  if (!op.como) {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return std::string(home);
  }
  const auto cuenta = cuentaservicio::BuscaCuenta(static_cast<uid_t>(op.como ? op.como->uid : ::geteuid()));
  if (!cuenta || cuenta->home.empty()) return std::nullopt;
  return cuenta->home;
}

// A command line someone else wrote (a post-enabling command of the
// profiles) may hand a file to any program: flock, ionice, awk -f, xargs,
// make -f, strace -o, gcc @F, java -javaagent:F ... each runs, reads or
// writes what it is given, and no list of such programs is ever whole. So
// every name a word could give a program as a file
// (palabras::NombresDePalabra) is held to the rule a program is held to,
// whatever program precedes it, when something is there: a name with
// nothing there or a directory is left alone, a relative one is looked at
// where the program will open it, the command's working directory. A character device of root's passes (the
// kernel's: /dev/null). The refusal's text, or empty.
std::string CompruebaPalabras(const std::vector<std::string>& argv, const OpcionesEjecucion& op) {
  using palabras::NombreDePalabra;
  const confianza::Escritores escritores = EscritoresDe(op);
  // The working directory, by its path (for the rule's walk) and held open
  // (a relative name may be within reach of a program there even when the
  // two together are longer than a path may be).
  std::optional<std::string> base;
  struct Descriptor {
    int fd = -1;
    ~Descriptor() {
      if (fd >= 0) ::close(fd);
    }
  } dirBase;
  palabras::Hogares hogares(
      [&op] { return HogarDeLaEjecucion(op); },
      [](const std::string& usuario) -> std::optional<std::string> {
        const auto cuenta = cuentaservicio::BuscaCuenta(usuario);
        if (!cuenta || cuenta->home.empty()) return std::nullopt;
        return cuenta->home;
      },
      [] {
        const std::vector<std::string> c = cuentaservicio::CuentasConCaracteres(std::string(palabras::kSeparadores));
        return std::unordered_set<std::string>(c.begin(), c.end());
      });
  std::vector<NombreDePalabra> nombres;
  for (std::size_t k = 1; k < argv.size(); ++k) {
    nombres.clear();
    if (!palabras::NombresDePalabra(argv[k], nombres))
      return texto::FormatoC("No se ejecuta \"%s\": \"%s\" da demasiados nombres de fichero que comprobar.",
                             UneLineaComandos(argv).c_str(), argv[k].c_str());
    for (const NombreDePalabra& n : nombres) {
      std::string ruta;
      switch (n.forma) {
        case NombreDePalabra::Forma::Tal:
          ruta = std::string(n.escrito);
          break;
        case NombreDePalabra::Forma::Url: {
          std::optional<std::string> r = palabras::DecodificaRuta(n.ruta);
          if (!r) continue;
          ruta = std::move(*r);
          break;
        }
        case NombreDePalabra::Forma::Tilde: {
          std::optional<std::string> r = hogares.Expande(n.escrito);
          if (!r) continue;
          ruta = std::move(*r);
          break;
        }
      }
      if (ruta.empty()) continue;
      int dir = AT_FDCWD;
      if (ruta.front() != '/') {
        if (!base) {
          base = op.directorio.empty() ? ficheros::DirectorioActual() : std::optional<std::string>(op.directorio);
          if (!base) return TextoErrorSistema(ErrorSistemaDesdeErrno(errno));
          dirBase.fd = ::open(base->c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        }
        // No program starts in a working directory that is not there.
        if (dirBase.fd < 0) continue;
        dir = dirBase.fd;
      }
      // Something there, a link that leads nowhere too (a program would
      // create its target), but no directory.
      struct stat st;
      if (::fstatat(dir, ruta.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
      if (::fstatat(dir, ruta.c_str(), &st, 0) == 0 && S_ISDIR(st.st_mode)) continue;
      if (dir != AT_FDCWD) ruta = ficheros::UneRuta(*base, ruta);
      const confianza::Comprobacion c = confianza::Comprueba(ruta, "", escritores);
      if (c.estado == confianza::Comprobacion::Estado::NoConfia)
        return texto::FormatoC("No se ejecuta \"%s\": \"%s\" nombra un fichero que otros pudieron poner ahí, y un "
                               "programa puede ejecutar o leer lo que se le da: %s.",
                               UneLineaComandos(argv).c_str(), std::string(n.escrito).c_str(), c.motivo.c_str());
    }
  }
  return {};
}

}  // namespace

std::vector<std::string> DivideLineaComandos(std::string_view linea) {
  std::vector<std::string> argv;
  std::size_t i = 0;
  const std::size_t n = linea.size();
  while (i < n && EsBlanco(linea[i])) ++i;
  if (i >= n) return argv;

  // The program name: quotes group, backslashes are plain characters.
  {
    std::string prog;
    bool comillas = false;
    while (i < n && (comillas || !EsBlanco(linea[i]))) {
      if (linea[i] == '"') comillas = !comillas;
      else prog += linea[i];
      ++i;
    }
    argv.push_back(std::move(prog));
  }

  for (;;) {
    while (i < n && EsBlanco(linea[i])) ++i;
    if (i >= n) break;
    std::string arg;
    bool comillas = false;
    while (i < n) {
      std::size_t barras = 0;
      while (i < n && linea[i] == '\\') {
        ++barras;
        ++i;
      }
      if (i < n && linea[i] == '"') {
        arg.append(barras / 2, '\\');
        if (barras % 2 == 1) {
          arg += '"';
          ++i;
          continue;
        }
        if (comillas && i + 1 < n && linea[i + 1] == '"') {
          arg += '"';
          i += 2;
          continue;
        }
        comillas = !comillas;
        ++i;
        continue;
      }
      arg.append(barras, '\\');
      if (i >= n) break;
      if (!comillas && EsBlanco(linea[i])) break;
      arg += linea[i];
      ++i;
    }
    argv.push_back(std::move(arg));
  }
  return argv;
}

std::string CitaArgumento(std::string_view a, bool siempre) {
  if (!siempre && !a.empty() && a.find_first_of(" \t\n\v\"") == std::string_view::npos)
    return std::string(a);
  std::string r = "\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t barras = 0;
    while (i < a.size() && a[i] == '\\') {
      ++barras;
      ++i;
    }
    if (i == a.size()) {
      r.append(barras * 2, '\\');
      break;
    }
    if (a[i] == '"') {
      r.append(barras * 2 + 1, '\\');
      r += '"';
    } else {
      r.append(barras, '\\');
      r += a[i];
    }
  }
  r += '"';
  return r;
}

std::string UneLineaComandos(const std::vector<std::string>& argv) {
  std::string r;
  for (std::size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) r += ' ';
    if (i == 0) {
      // The program name takes no backslash escapes: quote it only to keep
      // its blanks together.
      if (argv[0].empty() || argv[0].find_first_of(" \t") != std::string::npos)
        r += "\"" + argv[0] + "\"";
      else
        r += argv[0];
    } else {
      r += CitaArgumento(argv[i]);
    }
  }
  return r;
}

std::string LineaDeArgumentos(int argc, const char* const* argv) {
  std::string linea;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) linea += ' ';
    linea += argv[i];
  }
  linea.erase(0, linea.find_first_not_of(' '));
  return linea;
}

std::string DirectorioPrograma() {
  char buf[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "";
  return ficheros::DirectorioDeRuta(std::string_view(buf, static_cast<std::size_t>(n)));
}

std::optional<std::string> ResuelvePrograma(std::string_view nombre) {
  return ResuelveProgramaPara(nombre, OpcionesEjecucion{}).ruta;
}

ResolucionPrograma ResuelveProgramaPara(std::string_view nombre, const OpcionesEjecucion& op) {
  ResolucionPrograma r;
  if (nombre.empty()) return r;
  const confianza::Escritores escritores = EscritoresDe(op);
  Candidatos c;
  if (nombre.find('/') != std::string_view::npos) {
    std::string_view sinPunto = nombre;
    while (sinPunto.starts_with("./")) sinPunto.remove_prefix(2);
    const std::string tal(sinPunto);
    const std::string sin = SinExe(sinPunto);
    // A relative directory is the current one's: taken as absolute, so
    // that a run in another directory starts the same file.
    std::string base;
    if (nombre.front() != '/') {
      const auto actual = ficheros::DirectorioActual();
      if (!actual) return r;
      base = *actual;
    }
    const auto absoluta = [&](const std::string& n) { return base.empty() ? n : ficheros::UneRuta(base, n); };
    if (!Toma(absoluta(tal), escritores, c) && !Toma(absoluta(sin), escritores, c))
      BuscaEnDirectorio(ficheros::DirectorioDeRuta(absoluta(sin)), ficheros::NombreDeRuta(sin), escritores, c);
  } else {
    // The current directory is never searched, not even through an empty or
    // relative PATH entry: a program planted in a data or signatures folder
    // must not run in place of ours.
    const std::string prog = SinExe(nombre);
    std::vector<std::string> dirs;
    dirs.push_back(DirectorioPrograma());
    std::string instalacion;
    if (registro::LeeCadena(registro::kClaveQuillexQZ, "InstallPath", instalacion) == registro::Resultado::Ok &&
        !instalacion.empty())
      dirs.push_back(instalacion);
    if (const char* path = std::getenv("PATH")) {
      std::string_view p = path;
      while (!p.empty()) {
        const std::size_t dp = p.find(':');
        const std::string_view d = p.substr(0, dp);
        if (d.starts_with('/')) dirs.emplace_back(d);
        if (dp == std::string_view::npos) break;
        p.remove_prefix(dp + 1);
      }
    }
    for (const std::string& d : dirs) {
      BuscaEnDirectorio(d, prog, escritores, c);
      if (c.ruta) break;
    }
  }
  r.ruta = c.ruta;
  if (!r.ruta && !c.rechazos.empty()) {
    std::string motivos;
    for (const std::string& m : c.rechazos) {
      if (motivos.find(m) != std::string::npos) continue;  // one directory refuses each of its names alike
      motivos += (motivos.empty() ? "" : "; ") + m;
    }
    r.motivo = texto::FormatoC("No se ejecuta el programa \"%s\": %s.", std::string(nombre).c_str(), motivos.c_str());
  }
  return r;
}

int ErrorSistemaDesdeErrno(int numero) {
  switch (numero) {
    case ENOENT: return 2;
    case ENOTDIR: return 3;
    case EACCES:
    case EISDIR:
    case EPERM: return 5;
    case ENOMEM:
    case EAGAIN: return 8;
    case EINVAL: return 87;
    case ENOEXEC: return 193;
    case ENAMETOOLONG:
    case E2BIG: return 206;
    default: return 1;
  }
}

std::string TextoErrorSistema(int errorSistema) {
  switch (errorSistema) {
    case 2: return "El sistema no puede encontrar el archivo especificado.";
    case 3: return "El sistema no puede encontrar la ruta especificada.";
    case 5: return "Acceso denegado.";
    case 8: return "No hay suficiente espacio de almacenamiento para procesar este comando.";
    case 87: return "El parámetro no es correcto.";
    case 193: return "El fichero no es un programa ejecutable válido.";
    case 206: return "El nombre del archivo o la extensión es demasiado largo.";
    case kErrorComparticion:
      return "El proceso no tiene acceso al archivo porque está siendo utilizado por otro proceso.";
    default: return "Función incorrecta.";
  }
}

std::string TextoSistemaDesdeErrno(int numero) {
  const int sistema = ErrorSistemaDesdeErrno(numero);
  // 1 is the platform's catch-all: the C runtime's text says more.
  if (sistema == 1) return texto::TextoErrno(numero);
  return TextoErrorSistema(sistema);
}

int CodigoSalidaConSigno(int estado) {
  if (WIFEXITED(estado)) return static_cast<signed char>(WEXITSTATUS(estado));
  return -1;
}

namespace {

std::atomic<long long> g_limiteMs{0};

int AbrePidfd(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

// Reads the child's output (when `tubo` is open) and waits for its end, up
// to `plazo` when there is one: 0 when it ended, -1 when the time ran out
// (the child was killed), else the errno of a failed wait.
int EsperaHijo(pid_t pid, int tubo, std::string& salida, int& estado,
                std::optional<std::chrono::steady_clock::time_point> plazo) {
  const int pidfd = plazo ? AbrePidfd(pid) : -1;
  auto restante = [&]() -> int {
    if (!plazo) return -1;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*plazo - std::chrono::steady_clock::now());
    return ms.count() > 0 ? static_cast<int>(ms.count()) : 0;
  };
  bool agotado = false;
  if (tubo >= 0) {
    char buf[8192];
    for (;;) {
      if (plazo) {
        pollfd p{tubo, POLLIN, 0};
        const int n = ::poll(&p, 1, restante());
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) {
          agotado = true;
          break;
        }
      }
      const ssize_t n = ::read(tubo, buf, sizeof buf);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      salida.append(buf, static_cast<std::size_t>(n));
    }
  }
  if (!agotado && plazo) {
    if (pidfd >= 0) {
      for (;;) {
        pollfd p{pidfd, POLLIN, 0};
        const int n = ::poll(&p, 1, restante());
        if (n < 0 && errno == EINTR) continue;
        agotado = n == 0;
        break;
      }
    } else {
      while (::waitpid(pid, &estado, WNOHANG) == 0) {
        if (restante() == 0) {
          agotado = true;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!agotado) return 0;
    }
  }
  if (pidfd >= 0) ::close(pidfd);
  if (agotado) {
    // The whole group: a child's own children must not hold on either.
    ::kill(-pid, SIGKILL);
  }
  while (::waitpid(pid, &estado, 0) != pid) {
    if (errno != EINTR) return errno;
  }
  return agotado ? -1 : 0;
}

}  // namespace

void PonLimiteEjecucion(std::chrono::milliseconds limite) { g_limiteMs = limite.count(); }

std::chrono::milliseconds LimiteEjecucion() { return std::chrono::milliseconds(g_limiteMs.load()); }

ResultadoEjecucion EjecutaArgv(std::vector<std::string> argv, const OpcionesEjecucion& op) {
  ResultadoEjecucion r;
  const std::chrono::milliseconds limite = op.limite.count() > 0 ? op.limite : LimiteEjecucion();
  TraduceJava(argv);
  if (argv.empty() || argv[0].empty()) {
    Falla(r, ENOENT);
    return r;
  }
  const ResolucionPrograma resuelto = ResuelveProgramaPara(argv[0], op);
  std::optional<std::string> programa = resuelto.ruta;
  if (!programa) {
    Falla(r, resuelto.motivo.empty() ? ENOENT : EACCES);
    if (!resuelto.motivo.empty()) r.textoError = resuelto.motivo;
    return r;
  }
  std::string motivo = CompruebaOperandos(argv, *programa, op);
  if (motivo.empty() && op.compruebaPalabras) motivo = CompruebaPalabras(argv, op);
  if (!motivo.empty()) {
    Falla(r, EACCES);
    r.textoError = motivo;
    return r;
  }
  if (op.como) {
    constexpr const char* kSetpriv = kProgramaSetpriv;
    std::vector<std::string> como = {kSetpriv,
                                     "--reuid=" + std::to_string(op.como->uid),
                                     "--regid=" + std::to_string(op.como->gid),
                                     "--init-groups",
                                     "--inh-caps=-all",
                                     "--ambient-caps=-all",
                                     "--bounding-set=-all",
                                     "--no-new-privs",
                                     "--reset-env",
                                     "--",
                                     *programa};
    como.insert(como.end(), std::make_move_iterator(argv.begin() + 1), std::make_move_iterator(argv.end()));
    argv = std::move(como);
    programa = kSetpriv;
  }

  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawnattr_t atributos;
  posix_spawnattr_init(&atributos);
  // The child starts with default signal handling. With a time limit it
  // gets a process group of its own, which is killed whole when time runs
  // out.
  sigset_t vacio, todos;
  sigemptyset(&vacio);
  sigfillset(&todos);
  posix_spawnattr_setsigmask(&atributos, &vacio);
  posix_spawnattr_setsigdefault(&atributos, &todos);
  short banderas = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  if (limite.count() > 0) {
    banderas |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&atributos, 0);
  }
  posix_spawnattr_setflags(&atributos, banderas);

  int tubo[2] = {-1, -1};
  int entrada[2] = {-1, -1};
  // A pipe that cannot be made: the run fails before it starts.
  auto sinTubo = [&](int e) {
    for (int fd : entrada)
      if (fd >= 0) ::close(fd);
    Falla(r, e);
    posix_spawn_file_actions_destroy(&acciones);
    posix_spawnattr_destroy(&atributos);
    return r;
  };
  if (op.entrada) {
    if (::pipe2(entrada, O_CLOEXEC) != 0) return sinTubo(errno);
    posix_spawn_file_actions_adddup2(&acciones, entrada[0], 0);
  } else {
    posix_spawn_file_actions_addopen(&acciones, 0, "/dev/null", O_RDONLY, 0);
  }
  switch (op.salida) {
    case OpcionesEjecucion::Salida::Nula:
      posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_adddup2(&acciones, 1, 2);
      break;
    case OpcionesEjecucion::Salida::Fichero:
      posix_spawn_file_actions_addopen(&acciones, 1, op.fichero.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
      posix_spawn_file_actions_adddup2(&acciones, 1, 2);
      break;
    case OpcionesEjecucion::Salida::Captura:
      if (::pipe2(tubo, O_CLOEXEC) != 0) return sinTubo(errno);
      posix_spawn_file_actions_adddup2(&acciones, tubo[1], 1);
      posix_spawn_file_actions_adddup2(&acciones, tubo[1], 2);
      break;
    case OpcionesEjecucion::Salida::Heredada:
      break;
  }
  if (!op.directorio.empty()) posix_spawn_file_actions_addchdir_np(&acciones, op.directorio.c_str());
  // Handles are not inherited: only the three standard streams reach the child.
  posix_spawn_file_actions_addclosefrom_np(&acciones, 3);

  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (std::string& a : argv) args.push_back(a.data());
  args.push_back(nullptr);

  if (op.salida == OpcionesEjecucion::Salida::Heredada) {
    std::fflush(stdout);
    std::fflush(stderr);
  }
  pid_t pid = -1;
  const int e = ::posix_spawn(&pid, programa->c_str(), &acciones, &atributos, args.data(), environ);
  posix_spawn_file_actions_destroy(&acciones);
  posix_spawnattr_destroy(&atributos);
  if (tubo[1] >= 0) ::close(tubo[1]);
  if (entrada[0] >= 0) ::close(entrada[0]);
  if (e != 0) {
    if (tubo[0] >= 0) ::close(tubo[0]);
    if (entrada[1] >= 0) ::close(entrada[1]);
    Falla(r, e);
    return r;
  }
  if (entrada[1] >= 0) {
    // A reader that has gone must not end the writer with SIGPIPE.
    struct sigaction ignora {}, antes {};
    ignora.sa_handler = SIG_IGN;
    sigemptyset(&ignora.sa_mask);
    const bool cambiada = ::sigaction(SIGPIPE, &ignora, &antes) == 0;
    op.entrada(entrada[1]);
    ::close(entrada[1]);
    if (cambiada) ::sigaction(SIGPIPE, &antes, nullptr);
  }

  const auto inicio = std::chrono::steady_clock::now();
  int estado = 0;
  const int espera = EsperaHijo(pid, tubo[0], r.salida, estado,
                                limite.count() > 0 ? std::optional(inicio + limite) : std::nullopt);
  if (tubo[0] >= 0) ::close(tubo[0]);
  if (espera > 0) {
    Falla(r, espera);
    return r;
  }
  if (espera < 0) {
    r.iniciado = true;
    r.codigo = -1;
    r.porSenal = true;
    r.tiempoAgotado = true;
    r.textoError = texto::FormatoC("El programa no terminó en %lld segundos y se ha detenido.",
                                   static_cast<long long>((limite.count() + 999) / 1000));
    return r;
  }
  r.iniciado = true;
  r.codigo = CodigoSalidaConSigno(estado);
  if (WIFSIGNALED(estado)) {
    r.porSenal = true;
    const int s = WTERMSIG(estado);
    const char* abreviatura = sigabbrev_np(s);
    r.textoError = texto::FormatoC("El programa terminó por la señal %d (SIG%s).", s,
                                   abreviatura ? abreviatura : "?");
  }
  return r;
}

ResultadoEjecucion Ejecuta(std::string_view lineaComandos, const OpcionesEjecucion& opciones) {
  return EjecutaArgv(DivideLineaComandos(lineaComandos), opciones);
}

}  // namespace qz::proceso
