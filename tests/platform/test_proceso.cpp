#include "platform/proceso.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>

#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"

using namespace qz::proceso;
using qz::prueba::InstalacionTemporal;

namespace {

using Argv = std::vector<std::string>;

// The arguments the echo program printed ("<len>:<bytes>\n" each).
Argv ArgumentosEco(const std::string& salida) {
  Argv r;
  std::size_t i = 0;
  while (i < salida.size()) {
    const std::size_t dos = salida.find(':', i);
    if (dos == std::string::npos) break;
    const std::string cabeza = salida.substr(i, dos - i);
    if (cabeza == "pwd") break;
    const std::size_t n = std::stoul(cabeza);
    r.push_back(salida.substr(dos + 1, n));
    i = dos + 1 + n + 1;
  }
  return r;
}

ResultadoEjecucion Captura(const std::string& linea, bool palabras = false) {
  OpcionesEjecucion op;
  op.salida = OpcionesEjecucion::Salida::Captura;
  op.compruebaPalabras = palabras;
  return Ejecuta(linea, op);
}

// The program ARGS[0] resolved for this process: 0 and its path, or 1 and
// the refusal, on standard output.
QZ_CUERPO(Resuelve) {
  const ResolucionPrograma r = ResuelveProgramaPara(args.at(0), {});
  const std::string& texto = r.ruta ? *r.ruta : r.motivo;
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  return r.ruta ? 0 : 1;
}

// The command line ARGS[0] run by this process: 0 and what it printed, or,
// when it was not started, 1 and the refusal (2 when the refusal was not
// for the program's place).
QZ_CUERPO(Linea) {
  const ResultadoEjecucion e = Captura(args.at(0));
  const std::string& texto = e.iniciado ? e.salida : e.textoError;
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  return e.iniciado ? 0 : e.errorSistema == 5 ? 1 : 2;
}

// Copies the echo program into `dir` under `nombre`.
void CopiaEco(const std::string& dir, const std::string& nombre) {
  const std::string destino = dir + "/" + nombre;
  ASSERT_EQ(qz::ficheros::CopiaFichero(QZ_ECO, destino, false), 0);
  ::chmod(destino.c_str(), 0755);
}

}  // namespace

TEST(Proceso, SplitsLikeTheWindowsRuntime) {
  struct Caso {
    const char* linea;
    Argv argv;
  } casos[] = {
      {R"(prog "abc" d e)", {"prog", "abc", "d", "e"}},
      {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
      {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
      {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
      {R"(prog "a""b" c)", {"prog", R"(a"b)", "c"}},
      {R"(prog "" x)", {"prog", "", "x"}},
      {"prog\t a  \t b ", {"prog", "a", "b"}},
      {R"("C:\Program Files\Visor.exe" -v-1 "C:\datos\f 1.txt")", {R"(C:\Program Files\Visor.exe)", "-v-1", R"(C:\datos\f 1.txt)"}},
      {R"(pro"g x"y z)", {"prog xy", "z"}},
      {R"(prog -F"nombre con blancos.p7b" -DN"CN=A \"B\", O=C")", {"prog", "-Fnombre con blancos.p7b", R"(-DNCN=A "B", O=C)"}},
      {"   ", {}},
  };
  for (const Caso& c : casos) EXPECT_EQ(DivideLineaComandos(c.linea), c.argv) << c.linea;
}

TEST(Proceso, ArgumentsJoinIntoTheProgramsCommandLine) {
  struct Caso {
    Argv argv;
    const char* linea;
  } casos[] = {
      {{"prog"}, ""},
      {{"prog", "-v-1", "/datos/f 1.txt"}, "-v-1 /datos/f 1.txt"},
      // Words are joined again with single blanks; leading blanks go.
      {{"prog", " ", " -t", "a", "b"}, "-t a b"},
      {{"prog", "\"/x y\""}, "\"/x y\""},
  };
  for (const Caso& c : casos) {
    std::vector<const char*> argv;
    for (const std::string& a : c.argv) argv.push_back(a.c_str());
    EXPECT_EQ(qz::proceso::LineaDeArgumentos(static_cast<int>(argv.size()), argv.data()), c.linea);
  }
}

TEST(Proceso, QuotingRoundTripsHostileArguments) {
  const Argv hostiles = {"simple", "", "a b", "\"", "\\", "a\\\"b", "x\\\\", "fin\\", "\" ; rm -rf / \"",
                         "$(id)", "`id`", "*", "a\tb", "ñandú €", "-F\"x\"", "\\\\servidor\\recurso\\"};
  Argv argv = {"prog"};
  argv.insert(argv.end(), hostiles.begin(), hostiles.end());
  EXPECT_EQ(DivideLineaComandos(UneLineaComandos(argv)), argv);
  for (const std::string& h : hostiles) EXPECT_EQ(DivideLineaComandos("p " + CitaArgumento(h, true)), (Argv{"p", h})) << h;
}

TEST(Proceso, ArgumentsReachTheChildIntact) {
  InstalacionTemporal inst;
  const Argv hostiles = {"a b", "\"", "x\\\\", "\" ; touch hecho \"", "$(touch hecho)", "*", "ñ", ""};
  Argv argv = {QZ_ECO};
  argv.insert(argv.end(), hostiles.begin(), hostiles.end());
  const ResultadoEjecucion r = Captura(UneLineaComandos(argv));
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(ArgumentosEco(r.salida), hostiles);
  EXPECT_FALSE(qz::ficheros::Existe(inst.Trabajo() + "/hecho")) << "no shell may run";
}

TEST(Proceso, ExitCodesAreSignedBytes) {
  const std::pair<int, int> casos[] = {{0, 0}, {1, 1}, {8, 8}, {32, 32}, {255, -1}, {156, -100}, {216, -40}, {226, -30}};
  for (auto [sale, esperado] : casos) {
    ::setenv("QZ_ECO_CODIGO", std::to_string(sale).c_str(), 1);
    const ResultadoEjecucion r = Ejecuta(QZ_ECO);
    ASSERT_TRUE(r.iniciado);
    EXPECT_EQ(r.codigo, esperado) << sale;
  }
  ::unsetenv("QZ_ECO_CODIGO");
}

TEST(Proceso, SignalDeathIsMinusOneWithItsText) {
  ::setenv("QZ_ECO_SENAL", "9", 1);
  const ResultadoEjecucion r = Ejecuta(QZ_ECO);
  ::unsetenv("QZ_ECO_SENAL");
  ASSERT_TRUE(r.iniciado);
  EXPECT_TRUE(r.porSenal);
  EXPECT_EQ(r.codigo, -1);
  EXPECT_NE(r.textoError.find("SIGKILL"), std::string::npos) << r.textoError;
}

TEST(Proceso, MissingProgramGivesTheStartErrorText) {
  InstalacionTemporal inst;
  for (const char* linea : {"NoExisteEstePrograma.exe a b", "/no/existe/prog", "\"\"", ""}) {
    const ResultadoEjecucion r = Ejecuta(linea);
    EXPECT_FALSE(r.iniciado) << linea;
    EXPECT_EQ(r.errorSistema, 2) << linea;
    EXPECT_EQ(r.textoError, "El sistema no puede encontrar el archivo especificado.");
  }
  inst.Escribe("trabajo/noejecutable", "#!/bin/sh\n");
  EXPECT_FALSE(Ejecuta("./noejecutable").iniciado);
}

TEST(Proceso, SystemTextOfAnyErrno) {
  const std::pair<int, std::string> casos[] = {
      {ENOENT, "El sistema no puede encontrar el archivo especificado."},
      {EISDIR, "Acceso denegado."},  // opening a directory as a file
      {EXDEV, qz::texto::TextoErrno(EXDEV)},  // no system text of its own: the runtime's
  };
  for (const auto& [numero, texto] : casos) EXPECT_EQ(TextoSistemaDesdeErrno(numero), texto) << numero;
  EXPECT_EQ(TextoErrorSistema(kErrorComparticion),
            "El proceso no tiene acceso al archivo porque está siendo utilizado por otro proceso.");
}

TEST(Proceso, ResolutionDropsExeAndIgnoresCase) {
  InstalacionTemporal inst;
  CopiaEco(inst.Instalacion(), "RetiraNoFirmados");
  CopiaEco(inst.Instalacion(), "CompactaFichero");
  for (const char* linea : {"retiranofirmados.EXE uno", "RETIRANOFIRMADOS uno", "CompactaFichero.exe uno",
                            "compactafichero uno"}) {
    const ResultadoEjecucion r = Captura(linea);
    ASSERT_TRUE(r.iniciado) << linea;
    EXPECT_EQ(ArgumentosEco(r.salida), Argv{"uno"}) << linea;
  }
  auto ruta = ResuelvePrograma("compactafichero.exe");
  ASSERT_TRUE(ruta.has_value());
  EXPECT_EQ(*ruta, inst.Instalacion() + "/CompactaFichero");
  EXPECT_TRUE(ResuelvePrograma("sh").has_value()) << "PATH is searched last";
}

TEST(Proceso, TheCurrentDirectoryIsNeverSearched) {
  InstalacionTemporal inst;
  // Planted in the working directory (a data or signatures folder).
  CopiaEco(inst.Trabajo(), "CompactaFichero");
  CopiaEco(inst.Trabajo(), "Plantado");
  CopiaEco(inst.Instalacion(), "CompactaFichero");
  const std::string pathAnterior = std::getenv("PATH") ? std::getenv("PATH") : "";
  // Empty and relative PATH entries name the current directory too.
  for (const char* path : {"/usr/bin:/bin", ":/usr/bin", "/usr/bin::/bin", "/usr/bin:", ".:/usr/bin", "trabajo/..:."}) {
    SCOPED_TRACE(path);
    ::setenv("PATH", path, 1);
    EXPECT_EQ(ResuelvePrograma("compactafichero"), inst.Instalacion() + "/CompactaFichero");
    EXPECT_EQ(ResuelvePrograma("Plantado"), std::nullopt);
    const ResultadoEjecucion r = Ejecuta("Plantado.exe a");
    EXPECT_FALSE(r.iniciado);
    EXPECT_EQ(r.errorSistema, 2);
  }
  ::setenv("PATH", pathAnterior.c_str(), 1);
  // Named with a path, it runs (taken from where it was found, whatever
  // directory it is run in).
  EXPECT_EQ(ResuelvePrograma("./plantado.exe"), inst.Trabajo() + "/Plantado");
  const ResultadoEjecucion r = Captura("./Plantado uno");
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(ArgumentosEco(r.salida), Argv{"uno"});
}

// The installation directory lets the group's members make a free name: a
// program found by searching is run only when root or the caller owns it and
// nobody else may rewrite it, so a member's planted "notifica" never runs
// under the account's post-enabling command.
TEST(Proceso, ASearchFindsOnlyProgramsOfRootOrTheCaller) {
  InstalacionTemporal inst;
  const std::string pathAnterior = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  struct Caso {
    const char* nombre;
    uid_t dueno;  // (uid_t)-1: left as it was made
    mode_t modo;
    bool hallado;
  } casos[] = {
      {"Propio", static_cast<uid_t>(-1), 0755, true},
      {"EscribeElGrupo", static_cast<uid_t>(-1), 0775, false},
      {"EscribenTodos", static_cast<uid_t>(-1), 0757, false},
      {"DeOtro", 65534, 0755, false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    if (c.dueno != static_cast<uid_t>(-1) && ::geteuid() != 0) continue;  // only root gives a file away
    CopiaEco(inst.Instalacion(), c.nombre);
    const std::string ruta = inst.Instalacion() + "/" + c.nombre;
    if (c.dueno != static_cast<uid_t>(-1)) {
      ASSERT_EQ(::chown(ruta.c_str(), c.dueno, static_cast<gid_t>(-1)), 0);
    }
    ASSERT_EQ(::chmod(ruta.c_str(), c.modo), 0);
    EXPECT_EQ(ResuelvePrograma(c.nombre).has_value(), c.hallado);
    // Another case of the same name goes through the same check.
    std::string otroCaso = c.nombre;
    for (char& ch : otroCaso) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(ResuelvePrograma(otroCaso).has_value(), c.hallado);
    EXPECT_EQ(Ejecuta(std::string(c.nombre) + " a").iniciado, c.hallado);
  }
  ::setenv("PATH", pathAnterior.c_str(), 1);
}

// The installation directory as an earlier version laid it out (root's,
// the members' group, 1775): every member may make a free name there. A
// member's link or program at the name a program is started by, or on the
// way to a command with a relative directory, is never run, and the
// refusal says whose it is and what root does; root's programs and links
// there still run. Without the sticky bit, or with an ACL entry for a
// member, the directory refuses even root's, saying what root changes.
TEST(Proceso, AMembersProgramInTheInstallationIsNeverRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member plants the programs";
  InstalacionTemporal inst;
  qz::prueba::CuentaTemporal miembro("qzpla");
  ASSERT_TRUE(miembro.Creada());
  const std::string dir = inst.Instalacion();
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  ASSERT_EQ(::chown(dir.c_str(), 0, miembro.Gid()), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 01775), 0);
  CopiaEco(dir, "CompactaFichero");
  ASSERT_EQ(::symlink(QZ_ECO, (dir + "/EnlaceDeRoot").c_str()), 0);
  ASSERT_EQ(::mkdir((dir + "/herramientas").c_str(), 0755), 0);
  CopiaEco(dir + "/herramientas", "post");
  ASSERT_EQ(miembro.Hace({{"enlace", QZ_ECO, dir + "/notifica"},
                          {"copia", QZ_ECO, dir + "/planta", "755"},
                          {"directorio", dir + "/scripts", "755"},
                          {"copia", QZ_ECO, dir + "/scripts/post", "755"}}),
            0);

  const std::string pathAnterior = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", "/usr/bin:/bin", 1);
  ASSERT_EQ(::chdir(dir.c_str()), 0);  // where a command with a relative directory is taken from

  const std::string m = miembro.Nombre();
  const std::string g = qz::cuentaservicio::NombreGrupo(miembro.Gid());
  const auto q = [](const std::string& ruta) { return "\"" + ruta + "\""; };
  // A name as root's line gives it, for a shell.
  const auto sh = [](const std::string& ruta) { return *qz::texto::PalabraShell(ruta); };
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    const char* linea;
    std::vector<std::string> dice;  // empty: it runs
  };
  const std::vector<Caso> casos = {
      {"root's program", [] {}, "compactafichero.exe uno", {}},
      {"root's link in root's directory", [] {}, "EnlaceDeRoot uno", {}},
      {"root's script with a relative directory", [] {}, "herramientas/post uno", {}},
      {"a member's link to one of root's programs", [] {}, "notifica uno",
       {"No se ejecuta el programa \"notifica\": el enlace simbólico " + q(dir + "/notifica") +
            " pertenece al usuario " + m,
        "rm " + sh(dir + "/notifica")}},
      {"a member's program", [] {}, "PLANTA uno",
       {"No se ejecuta el programa \"PLANTA\": " + q(dir + "/planta") + " pertenece al usuario " + m,
        "si no es de la instalación, root lo borra: rm " + sh(dir + "/planta")}},
      {"a command in a member's directory", [] {}, "scripts/post uno",
       {"No se ejecuta el programa \"scripts/post\": " + q(dir + "/scripts") + " pertenece al usuario " + m}},
      {"the group writes the directory without the sticky bit", [&] { ::chmod(dir.c_str(), 0775); },
       "CompactaFichero uno",
       {"los miembros del grupo " + g + " pueden escribir en " + q(dir) + " (root lo corrige con: chmod g-w " + sh(dir) +
        ", o chmod +t " + sh(dir)}},
      {"an ACL entry lets a member write it",
       [&] {
         ::chmod(dir.c_str(), 0755);
         ASSERT_EQ(EjecutaArgv({"setfacl", "-m", "u:" + m + ":rwx", dir}).codigo, 0);
       },
       "CompactaFichero uno",
       {"el usuario " + m + " puede escribir en " + q(dir) + " (ACL) (root lo corrige con: setfacl -m u:" + m +
        ":rx " + sh(dir) + ")"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    c.prepara();
    const ResultadoEjecucion r = Captura(c.linea);
    EXPECT_EQ(r.iniciado, c.dice.empty()) << r.textoError;
    if (c.dice.empty()) {
      EXPECT_EQ(ArgumentosEco(r.salida), Argv{"uno"});
      continue;
    }
    EXPECT_EQ(r.errorSistema, 5);
    for (const std::string& d : c.dice) EXPECT_NE(r.textoError.find(d), std::string::npos) << d << "\n" << r.textoError;
  }
  ::setenv("PATH", pathAnterior.c_str(), 1);
  ASSERT_EQ(::chdir(inst.Trabajo().c_str()), 0);
}

// Two directories side by side, each with the same script s.sh (it prints
// "guion" and its arguments): `abierto`, which anyone may write, and
// `propio`, which only root writes.
static void AbiertoYPropio(InstalacionTemporal& inst, const std::string& abierto, const std::string& propio) {
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  for (const std::string& d : {abierto, propio}) {
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    inst.Escribe(d + "/s.sh", "#!/bin/sh\necho \"guion $*\"\n");
    ASSERT_EQ(::chmod((d + "/s.sh").c_str(), 0755), 0);
  }
  ASSERT_EQ(::chmod(abierto.c_str(), 0777), 0);
}

// A shell or a script interpreter runs the file its operand names, a
// runner (env, nice, timeout) the program its operand names: that is the
// program held to the rule, whatever trusted program comes first. A script
// or program in a directory anyone may write is never run, through any of
// them, nested or after their options; what runs cannot be told after some
// options, and that is refused too. The writer's own line (sh -c) and
// root's scripts run, named by their full path.
TEST(Proceso, WhatAnInterpreterOrARunnerWouldRunIsHeldToTheRule) {
  InstalacionTemporal inst;
  const std::string abierto = inst.Raiz() + "/abierto", propio = inst.Raiz() + "/propio";
  ASSERT_NO_FATAL_FAILURE(AbiertoYPropio(inst, abierto, propio));
  inst.Escribe(propio + "/p.pl", "print \"perl\\n\";\n");
  const std::string pathAnterior = std::getenv("PATH") ? std::getenv("PATH") : "";
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const std::string deAbierto = "cualquier usuario puede escribir en \"" + abierto + "\"";
  struct Caso {
    const char* nombre;
    std::string linea;
    std::string path;        // PATH's first directory, when given
    bool enAbierto;          // run in the open directory
    std::string dice;        // the refusal's text (a part of it); empty: it runs
    std::string imprime;     // what it prints when it runs
  };
  const std::vector<Caso> casos = {
      {"sh with a script there", "/bin/sh " + abierto + "/s.sh uno", "", false,
       "No se ejecuta el programa \"" + abierto + "/s.sh\", que /bin/sh ejecutaría: " + deAbierto, ""},
      {"bash after its options", "/bin/bash -e -o pipefail " + abierto + "/s.sh", "", false,
       "que /bin/bash ejecutaría: " + deAbierto, ""},
      {"sh with a relative script, run there", "/bin/sh s.sh", "", true,
       "No se ejecuta el programa \"s.sh\", que /bin/sh ejecutaría: " + deAbierto, ""},
      {"env with a name found there first", "/usr/bin/env -i A=1 s.sh", abierto, false,
       "No se ejecuta el programa \"s.sh\": " + deAbierto, ""},
      {"env running sh running a script there", "/usr/bin/env nice -n 5 /bin/sh " + abierto + "/s.sh", "", false,
       "que /bin/sh ejecutaría: " + deAbierto, ""},
      {"timeout's program after its duration", "/usr/bin/timeout -s KILL 30 " + abierto + "/s.sh", "", false,
       "No se ejecuta el programa \"" + abierto + "/s.sh\": " + deAbierto, ""},
      {"perl after an option's value with letters", "/usr/bin/perl -I/usr/share/e " + abierto + "/s.sh", "", false,
       "que /usr/bin/perl ejecutaría: " + deAbierto, ""},
      {"python's module", "/usr/bin/python3 -m json.tool", "", false,
       "con la opción -m no se puede saber qué programa ejecutaría /usr/bin/python3", ""},
      {"env's split line", "/usr/bin/env -S \"sh x\"", "", false,
       "con la opción -S no se puede saber qué programa ejecutaría /usr/bin/env", ""},
      {"the writer's own line", "/bin/sh -ec \"echo linea\"", "", true, "", "linea\n"},
      {"root's script through sh", "/bin/sh " + propio + "/s.sh uno", "", false, "", "guion uno\n"},
      {"root's program found by env", "/usr/bin/env s.sh dos", propio, false, "", "guion dos\n"},
      // Options whose value is the next word, and "-" alone, are no program.
      {"nice's long option with its value apart", "/usr/bin/nice --adjustment 5 " + propio + "/s.sh", "", false, "",
       "guion \n"},
      {"stdbuf's long option with its value apart", "/usr/bin/stdbuf --output L " + propio + "/s.sh", "", false, "",
       "guion \n"},
      {"perl's -I with its directory apart", "/usr/bin/perl -I " + propio + " " + propio + "/p.pl", "", false, "",
       "perl\n"},
      {"env's - and an assignment", "/usr/bin/env - PATH=/usr/bin " + propio + "/s.sh", "", false, "", "guion \n"},
      {"sh's - before its script", "/bin/sh - " + propio + "/s.sh", "", false, "", "guion \n"},
      {"perl's -l before -e", "/usr/bin/perl -le \"print 1\"", "", false, "", "1\n"},
      {"perl's -I apart before a script there", "/usr/bin/perl -I " + propio + " " + abierto + "/s.sh", "", false,
       "que /usr/bin/perl ejecutaría: " + deAbierto, ""},
      {"sh's - before a script there", "/bin/sh - " + abierto + "/s.sh", "", false,
       "que /bin/sh ejecutaría: " + deAbierto, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ::setenv("PATH", c.path.empty() ? pathAnterior.c_str() : (c.path + ":" + pathAnterior).c_str(), 1);
    ASSERT_EQ(::chdir(c.enAbierto ? abierto.c_str() : cwd), 0);
    // Alike when every word of the line is held to the rule too.
    for (const bool palabras : {false, true}) {
      SCOPED_TRACE(palabras ? "every word" : "the program and what it runs");
      const ResultadoEjecucion r = Captura(c.linea, palabras);
      EXPECT_EQ(r.iniciado, c.dice.empty()) << r.textoError;
      if (c.dice.empty()) {
        EXPECT_EQ(r.codigo, 0);
        EXPECT_EQ(r.salida, c.imprime);
        continue;
      }
      EXPECT_EQ(r.errorSistema, 5);
      EXPECT_NE(r.textoError.find(c.dice), std::string::npos) << c.dice << "\n" << r.textoError;
    }
  }
  ::setenv("PATH", pathAnterior.c_str(), 1);
  ASSERT_EQ(::chdir(cwd), 0);
}

// A command line someone else wrote: whatever program a word is given to
// (flock, ionice, awk -f, a value after '=', a response file, a name before
// a JVM agent's options, a file: URL, a relative name, a name that holds a
// separator of its own), a file it names where others could have put it
// stops the run, and the text says which name and why; a word naming a
// directory or nothing, and root's files in the same forms, run. Only a
// character device of root's passes whatever its mode. A word as long as a
// profile's command may be is judged whole, however many names it gives; a
// longer one that would give more names than can be looked at is refused,
// however it is made.
TEST(Proceso, EveryWordOfSomeoneElsesLineThatNamesAFileIsHeldToTheRule) {
  InstalacionTemporal inst;
  const std::string abierto = inst.Raiz() + "/abierto", propio = inst.Raiz() + "/propio";
  ASSERT_NO_FATAL_FAILURE(AbiertoYPropio(inst, abierto, propio));
  for (const std::string& d : {abierto, propio}) {
    inst.Escribe(d + "/p.awk", "BEGIN { print \"awk\" }\n");
    inst.Escribe(d + "/a.rsp", "-wrapper " + d + "/s.sh\n");
    inst.Escribe(d + "/j.jar", "no es un jar\n");
    inst.Escribe(d + "/u.js", "process.exit(0)\n");
    // Names that hold the separators a word is cut at.
    for (const char* n : {"e=1.so", "r=1.so", "k;v", "a=b", "x:y", "c,d"}) inst.Escribe(d + "/" + n, "datos\n");
  }
  // Root's FIFO that anyone may write: what it carries is theirs.
  const std::string fifo = propio + "/fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(::chmod(fifo.c_str(), 0666), 0);
  // A link there that leads nowhere: a program would create what it names.
  const std::string colgado = abierto + "/colgado";
  ASSERT_EQ(::symlink((abierto + "/perdido").c_str(), colgado.c_str()), 0);
  // Device nodes (that of /dev/null, and a block device): only a character
  // device of root's is the kernel's whatever its mode; the run also trusts
  // another owner, as a post-enabling command trusts the profiles' writers.
  constexpr uid_t kConfiado = 4000123;
  const auto nodo = [](const std::string& ruta, mode_t tipo, mode_t modo, uid_t dueno) {
    ASSERT_EQ(::mknod(ruta.c_str(), tipo | 0600, tipo == S_IFCHR ? makedev(1, 3) : makedev(7, 200)), 0) << ruta;
    ASSERT_EQ(::chown(ruta.c_str(), dueno, 0), 0);
    ASSERT_EQ(::chmod(ruta.c_str(), modo), 0);
  };
  const std::string caracter = propio + "/caracter", bloque = propio + "/bloque", bloqueCerrado = propio + "/bloque2",
                    ajeno = propio + "/ajeno", ajenoCerrado = propio + "/ajeno2";
  ASSERT_NO_FATAL_FAILURE(nodo(caracter, S_IFCHR, 0666, 0));
  ASSERT_NO_FATAL_FAILURE(nodo(bloque, S_IFBLK, 0666, 0));
  ASSERT_NO_FATAL_FAILURE(nodo(bloqueCerrado, S_IFBLK, 0600, 0));
  ASSERT_NO_FATAL_FAILURE(nodo(ajeno, S_IFCHR, 0666, kConfiado));
  ASSERT_NO_FATAL_FAILURE(nodo(ajenoCerrado, S_IFCHR, 0600, kConfiado));
  char cwd[4096];
  ASSERT_NE(::getcwd(cwd, sizeof cwd), nullptr);
  const char* const homeAntes = std::getenv("HOME");
  const std::optional<std::string> home = homeAntes ? std::optional<std::string>(homeAntes) : std::nullopt;
  const auto escribible = [](const std::string& ruta) {
    return "cualquier usuario puede escribir en \"" + ruta + "\"";
  };
  const std::string deAbierto = escribible(abierto);
  const auto dice = [&](const std::string& linea, const std::string& palabra, const std::string& motivo) {
    return "No se ejecuta \"" + linea + "\": \"" + palabra +
           "\" nombra un fichero que otros pudieron poner ahí, y un programa puede ejecutar o leer lo que se le da: " +
           motivo;
  };
  const std::string cerrojo = propio + "/cerrojo";
  const std::string awk = abierto + "/p.awk";
  struct Caso {
    const char* nombre;
    std::string linea;
    bool enAbierto = false;    // run in the open directory, HOME the open directory
    std::string palabra;       // the name refused, as the line writes it; empty: it runs
    std::string imprime = {};  // what it prints when it runs
    std::string motivo = {};   // why, when not the open directory
    bool demasiados = false;   // refused whole: it gives too many names
  };
  // One name in a thousand-element list, and words that would give more
  // names than can be looked at: every '=' a piece and all after it, every
  // letter of an option a glued value.
  std::string mil = "LD_LIBRARY_PATH=";
  for (int i = 0; i < 1000; ++i) mil += "/usr/lib:";
  const std::string iguales(4000, '='), letras = "-" + std::string(60000, 'a');
  const std::string url = "file://" + abierto + "/%75.js";
  // Words as long as a profile's command may be (259 characters), of over
  // a hundred separators: tens of thousands of names in the worst of them.
  constexpr std::size_t kLargoPerfil = 259;
  const auto hasta259 = [](std::string w, const std::string& trozo) {
    while (w.size() < kLargoPerfil) w += trozo;
    w.resize(kLargoPerfil);
    return w;
  };
  std::string separadores;  // in no order
  for (unsigned x = 1; separadores.size() < kLargoPerfil; x = x * 1103515245u + 12345u)
    separadores += "=:,;"[(x >> 16) % 4];
  const std::string alternos = hasta259("", "a=b:c,d;"), barras = hasta259("", "/x=");
  const std::string precarga = "LD_PRELOAD=" + abierto + "/e=1.so:";
  ASSERT_LE(precarga.size(), kLargoPerfil - 101) << precarga;
  const std::string entreSeparadores = hasta259(precarga, ":=,;");
  const std::vector<Caso> casos = {
      {"flock's command", "/usr/bin/flock " + cerrojo + " " + abierto + "/s.sh", false, abierto + "/s.sh", ""},
      {"ionice's command", "/usr/bin/ionice -c 3 " + abierto + "/s.sh uno", false, abierto + "/s.sh", ""},
      {"a known runner before ionice", "/usr/bin/nice -n 5 /usr/bin/ionice -c 3 " + abierto + "/s.sh", false,
       abierto + "/s.sh", ""},
      {"awk's program file", "/usr/bin/awk -f " + awk, false, awk, ""},
      {"a value after '='", "/usr/bin/awk --file=" + awk, false, awk, ""},
      {"an assignment", "/usr/bin/env LD_PRELOAD=" + awk + " /bin/true", false, awk, ""},
      {"a relative word, where it runs", "/usr/bin/ionice -c 3 ./s.sh", true, "./s.sh", ""},
      {"the lock file itself", "/usr/bin/flock " + abierto + "/s.sh " + propio + "/s.sh", false, abierto + "/s.sh",
       ""},
      // Inside a word, whatever program is given it.
      {"a value glued to its option", "/usr/bin/awk -f" + awk, false, awk, ""},
      {"a relative value glued, where it runs", "/usr/bin/awk -fp.awk", true, "p.awk", ""},
      {"the value of a cluster of options", "/bin/true -xvf" + awk, false, awk, ""},
      {"the second element of a ':' list", "/usr/bin/env LD_PRELOAD=/nonexistent/x.so:" + awk + " /bin/true", false,
       awk, ""},
      {"an element of a ',' list", "/bin/true -Wl,-T," + awk, false, awk, ""},
      {"after a second '='", "/bin/true --define=X=" + awk, false, awk, ""},
      {"a glued value in a list", "/bin/true -Wl,-T" + awk, false, awk, ""},
      {"'~' of the run", "/bin/true ~/p.awk", true, "~/p.awk", ""},
      {"'~' in a list", "/bin/true --rutas=/nonexistent:~/p.awk", true, "~/p.awk", ""},
      {"root's FIFO anyone may write", "/bin/true " + fifo, false, fifo, "", escribible(fifo)},
      {"an element of a ';' list", "/bin/true X=/nonexistent;" + awk, false, awk, ""},
      {"a link that leads nowhere", "/bin/true " + colgado, false, colgado, ""},
      // A response file ("gcc @F", "java @F"), alone, glued or in a list.
      {"a response file", "/bin/true @" + abierto + "/a.rsp", false, abierto + "/a.rsp", ""},
      {"a response file glued to an option, where it runs", "/bin/true -d@a.rsp", true, "a.rsp", ""},
      {"a response file in a list", "/bin/true -Wl,@" + abierto + "/a.rsp", false, abierto + "/a.rsp", ""},
      // A name before the options of a list element ("-javaagent:F=x").
      {"a name before '='", "/bin/true -javaagent:" + abierto + "/j.jar=x", false, abierto + "/j.jar", ""},
      // A file: URL: its path, with any host, percent-decoded, each of a list.
      {"a file: URL with a host", "/bin/true file://localhost" + abierto + "/u.js", false,
       "file://localhost" + abierto + "/u.js", ""},
      {"a percent-encoded file: URL with a query", "/bin/true --import " + url + "?v=1#x", false, url, ""},
      {"a file: URL in any case after '='", "/bin/true --import=FILE:" + abierto + "/%75.js", false,
       "FILE:" + abierto + "/%75.js", ""},
      {"the first of a list of file: URLs", "/bin/true " + url + ",file:///nonexistent/x", false, url, ""},
      {"a response file given by a URL", "/bin/true @" + url, false, url, ""},
      // A name that holds a separator of its own, in a list or before one.
      {"a name with '=' in a ':' list", "/usr/bin/env LD_PRELOAD=" + abierto + "/e=1.so:/lib/none.so /bin/true", false,
       abierto + "/e=1.so", ""},
      {"a name with ';' before ':'", "/bin/true --list=" + abierto + "/k;v:/x", false, abierto + "/k;v", ""},
      {"a name with '=' in a ',' list", "/bin/true -Wl,--script=" + abierto + "/a=b,--foo", false, abierto + "/a=b",
       ""},
      {"a name with ':' in a ',' list", "/bin/true -Wl,-T," + abierto + "/x:y,--foo", false, abierto + "/x:y", ""},
      {"a name with ',' before ':'", "/bin/true -cp " + abierto + "/c,d:/x", false, abierto + "/c,d", ""},
      {"a name in a profile's longest word", "/bin/true " + entreSeparadores, false, abierto + "/e=1.so", ""},
      {"a name behind another whose text it starts", "/bin/true LD_PRELOAD=" + abierto + "/e=1.so0," + abierto +
       "/e=1.so:/x", false, abierto + "/e=1.so", ""},
      // Only a character device of root's passes whatever its mode.
      {"root's block device anyone may write", "/bin/true " + bloque, false, bloque, "", escribible(bloque)},
      {"another owner's character device anyone may write", "/bin/true " + ajeno, false, ajeno, "",
       escribible(ajeno)},
      // Words that give too many names, however cheaply each is made.
      {.nombre = "a word of 4000 '='", .linea = "/bin/true " + iguales, .palabra = iguales, .demasiados = true},
      {.nombre = "an option of 60000 letters", .linea = "/bin/true " + letras, .palabra = letras,
       .demasiados = true},
      // What runs.
      {"root's command through flock", "/usr/bin/flock " + cerrojo + " " + propio + "/s.sh dos", false, "",
       "guion dos\n"},
      {"root's command through ionice", "/usr/bin/ionice -c 3 " + propio + "/s.sh tres", false, "", "guion tres\n"},
      {"root's awk program", "/usr/bin/awk -f " + propio + "/p.awk", false, "", "awk\n"},
      {"root's awk program glued", "/usr/bin/awk -f" + propio + "/p.awk /dev/null", false, "", "awk\n"},
      {"a directory given", "/usr/bin/flock " + abierto + " " + propio + "/s.sh", false, "", "guion \n"},
      {"words naming nothing", "/usr/bin/ionice -c 3 /bin/sh -c \"echo " + abierto + "/nada\"", true, "",
       abierto + "/nada\n"},
      // A device node of root's is the kernel's, whatever its mode.
      {"/dev/null given to root's script", propio + "/s.sh /dev/null", false, "", "guion /dev/null\n"},
      {"/dev/null after '='", "/usr/bin/touch --reference=/dev/null " + propio + "/tocado", false, "", ""},
      {"/dev/null in a list", "/bin/sh " + propio + "/s.sh /dev/null:/dev/zero,/dev/tty", false, "",
       "guion /dev/null:/dev/zero,/dev/tty\n"},
      {"/dev/null in the new forms", "/bin/true @/dev/null -agentpath:/dev/null=opt file://localhost/dev/%6Eull", false,
       "", ""},
      {"root's character device anyone may write", "/bin/true " + caracter, false, "", ""},
      // Anything else is judged by its mode, as any file.
      {"root's block device only root writes", "/bin/true " + bloqueCerrado, false, "", ""},
      {"another owner's character device only it writes", "/bin/true " + ajenoCerrado, false, "", ""},
      // Root's files in the forms refused above.
      {"root's response files",
       "/bin/true @" + propio + "/a.rsp -d@" + propio + "/a.rsp -Wl,@" + propio + "/a.rsp", false, "", ""},
      {"root's name before '='", "/bin/true -javaagent:" + propio + "/j.jar=x", false, "", ""},
      {"root's file: URLs", "/bin/true file://localhost" + propio + "/%75.js FILE:" + propio + "/u.js?v=1 file://" +
       propio + "/u.js,file:///nonexistent/x", false, "", ""},
      {"one name in a list of a thousand", "/bin/true " + mil, false, "", ""},
      {"root's names that hold separators",
       "/bin/true LD_PRELOAD=" + propio + "/r=1.so:/lib/none.so --list=" + propio + "/k;v:/x -Wl,--script=" + propio +
           "/a=b,--foo -Wl,-T," + propio + "/x:y,--foo -cp " + propio + "/c,d:/x",
       false, "", ""},
      // A profile's longest words, judged whole.
      {"a profile's longest word, all separators", "/bin/true " + separadores, false, "", ""},
      {"a profile's longest word, letters and separators", "/bin/true " + alternos, false, "", ""},
      {"a profile's longest word, '/x=' over and over", "/bin/true " + barras, false, "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(::chdir(c.enAbierto ? abierto.c_str() : cwd), 0);
    ::setenv("HOME", c.enAbierto ? abierto.c_str() : propio.c_str(), 1);
    OpcionesEjecucion op;
    op.salida = OpcionesEjecucion::Salida::Captura;
    op.compruebaPalabras = true;
    op.duenosDeConfianza = [](unsigned uid) { return uid == kConfiado; };
    const ResultadoEjecucion r = Ejecuta(c.linea, op);
    EXPECT_EQ(r.iniciado, c.palabra.empty()) << r.textoError;
    if (c.palabra.empty()) {
      EXPECT_EQ(r.codigo, 0) << r.salida;
      EXPECT_EQ(r.salida, c.imprime);
      continue;
    }
    EXPECT_EQ(r.errorSistema, 5);
    if (c.demasiados) {
      EXPECT_EQ(r.textoError, "No se ejecuta \"" + c.linea + "\": \"" + c.palabra +
                                  "\" da demasiados nombres de fichero que comprobar.");
      continue;
    }
    EXPECT_EQ(r.textoError.substr(0, r.textoError.find(" (root lo corrige")),
              dice(c.linea, c.palabra, c.motivo.empty() ? deAbierto : c.motivo))
        << r.textoError;
    // Our own lines hand data files to our programs: not held word by word.
    if (!c.enAbierto && c.linea.find("ionice") != std::string::npos) {
      EXPECT_TRUE(Captura(c.linea).iniciado);
    }
  }
  if (home) ::setenv("HOME", home->c_str(), 1);
  else ::unsetenv("HOME");
  ASSERT_EQ(::chdir(cwd), 0);
}

// A relative word is looked at where the command runs, through that
// directory held open: a name there is within a program's reach even when
// the directory's path and the name together are longer than a path may
// be. Here the command runs in a directory anybody may write whose path
// is nearly as long as a path may be, where the word names a file of 200
// characters: it is refused; root's file of that name, in root's own such
// directory, runs.
TEST(Proceso, ARelativeWordIsLookedAtWhereTheCommandRunsHoweverLongItsPath) {
  InstalacionTemporal inst;
  const std::string nombre(200, 'f');
  std::string hondo[2] = {inst.Raiz() + "/abierto", inst.Raiz() + "/propio"};
  // The files' paths are longer than a path may be: removed through their
  // directories, so that the rest of the tree goes with the installation.
  struct Quita {
    const std::string (&dirs)[2];
    const std::string& nombre;
    ~Quita() {
      for (const std::string& d : dirs) {
        const int dir = ::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) ::unlinkat(dir, nombre.c_str(), 0);
        if (dir >= 0) ::close(dir);
      }
    }
  } quita{hondo, nombre};
  for (std::string& d : hondo) {
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0);
    while (d.size() + 1 + 250 < PATH_MAX - 1) {
      d += "/" + std::string(250, 'd');
      ASSERT_EQ(::mkdir(d.c_str(), 0755), 0) << d.size();
    }
    ASSERT_GT(d.size() + 1 + nombre.size(), static_cast<std::size_t>(PATH_MAX));
    const int dir = ::open(d.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(dir, 0);
    const int f = ::openat(dir, nombre.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    ::close(dir);
    ASSERT_GE(f, 0);
    ::close(f);
  }
  ASSERT_EQ(::chmod(hondo[0].c_str(), 0777), 0);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i == 0 ? "anybody may write the directory" : "root's directory");
    OpcionesEjecucion op;
    op.salida = OpcionesEjecucion::Salida::Captura;
    op.compruebaPalabras = true;
    op.directorio = hondo[i];
    const ResultadoEjecucion r = Ejecuta("/bin/true " + nombre, op);
    EXPECT_EQ(r.iniciado, i == 1) << r.textoError;
    if (i == 0) {
      EXPECT_NE(r.textoError.find("\"" + nombre + "\" nombra un fichero que otros pudieron poner"), std::string::npos)
          << r.textoError;
    }
  }
}

// A member's own run (not root's, not the account's) names a program by its
// absolute path, as a post-enabling command does: a sending directory the
// group writes (2770), where another member left a program, is refused as
// it would be for root, and nothing starts; root's program in root's
// directory runs as the member.
TEST(Proceso, AMembersOwnRunNeverStartsAnotherMembersProgramByItsPath) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: two temporary members share a group";
  InstalacionTemporal inst;
  qz::prueba::CuentaTemporal otro("qzabo"), miembro("qzabm");
  qz::prueba::GrupoTemporal grupo("qzabg");
  ASSERT_TRUE(otro.Creada() && miembro.Creada() && grupo.Creado());
  ASSERT_TRUE(grupo.Anade(otro) && grupo.Anade(miembro));
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  const std::string envio = inst.Raiz() + "/envio", deRoot = inst.Raiz() + "/deroot";
  ASSERT_EQ(::mkdir(envio.c_str(), 0), 0);
  ASSERT_EQ(::chown(envio.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(envio.c_str(), 02770), 0);
  ASSERT_EQ(::mkdir(deRoot.c_str(), 0755), 0);
  CopiaEco(deRoot, "post");
  ASSERT_EQ(otro.Hace({{"copia", QZ_ECO, envio + "/post-a.sh", "755"}}), 0);

  const std::string dice = "No se ejecuta el programa \"" + envio + "/post-a.sh\": los miembros del grupo " +
                           grupo.Nombre() + " pueden escribir en \"" + envio + "\"";
  std::string texto;
  EXPECT_EQ(miembro.Ejecuta("Resuelve", {envio + "/post-a.sh"}, &texto), 1);
  EXPECT_NE(texto.find(dice), std::string::npos) << texto;
  EXPECT_EQ(miembro.Ejecuta("Linea", {envio + "/post-a.sh X"}, &texto), 1);
  EXPECT_NE(texto.find(dice), std::string::npos) << texto;
  EXPECT_EQ(miembro.Ejecuta("Linea", {deRoot + "/post uno"}, &texto), 0);
  EXPECT_EQ(ArgumentosEco(texto), Argv{"uno"});

}

// A symbolic link is followed only when it and every directory on its way
// are root's, and only to what is root's: run as an account (which counts
// as the caller), that account's own directory or program is taken when
// named, but never reached through a link.
TEST(Proceso, ALinkIsFollowedOnlyOnRootsWay) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: the run is for a temporary account";
  InstalacionTemporal inst;
  qz::prueba::CuentaTemporal cuenta("qzenl");
  ASSERT_TRUE(cuenta.Creada());
  const std::string suyo = inst.Raiz() + "/suyo";
  const std::string deRoot = inst.Raiz() + "/deroot";
  ASSERT_EQ(::mkdir(suyo.c_str(), 0755), 0);
  ASSERT_EQ(::mkdir(deRoot.c_str(), 0755), 0);
  CopiaEco(suyo, "programa");
  ASSERT_EQ(::chown((suyo + "/programa").c_str(), cuenta.Uid(), cuenta.Gid()), 0);
  ASSERT_EQ(::chown(suyo.c_str(), cuenta.Uid(), cuenta.Gid()), 0);
  ASSERT_EQ(::symlink(QZ_ECO, (suyo + "/enlace").c_str()), 0);
  ASSERT_EQ(::symlink((suyo + "/programa").c_str(), (deRoot + "/asuyo").c_str()), 0);
  ASSERT_EQ(::symlink(QZ_ECO, (deRoot + "/eco").c_str()), 0);
  OpcionesEjecucion op;
  op.como = OpcionesEjecucion::Cuenta{cuenta.Uid(), cuenta.Gid()};
  const std::string q = "\"" + suyo + "\"";
  const struct {
    std::string nombre;
    std::string dice;  // empty: taken
  } casos[] = {
      {suyo + "/programa", ""},
      {deRoot + "/eco", ""},
      {suyo + "/enlace", "es un enlace simbólico en " + q + ", que no es sólo de root"},
      {deRoot + "/asuyo", q + ", a donde lleva un enlace simbólico, pertenece al usuario " + cuenta.Nombre()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const ResolucionPrograma r = ResuelveProgramaPara(c.nombre, op);
    EXPECT_EQ(r.ruta.has_value(), c.dice.empty()) << r.motivo;
    EXPECT_NE(r.motivo.find(c.dice), std::string::npos) << r.motivo;
  }
}

TEST(Proceso, JavaJarRunsOurOwnProgram) {
  InstalacionTemporal inst;
  CopiaEco(inst.Instalacion(), "VuelcaInforme");
  const ResultadoEjecucion r =
      Captura("\"C:\\Program Files\\Java\\bin\\javaw.exe\" -jar \"/opt/qz/VuelcaInforme.jar\" \"informe 1.txt\" x.pdf");
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(ArgumentosEco(r.salida), (Argv{"informe 1.txt", "x.pdf"}));
}

TEST(Proceso, OutputGoesWhereAsked) {
  InstalacionTemporal inst;
  ::setenv("QZ_ECO_STDERR", "error!", 1);
  const ResultadoEjecucion capturado = Captura(std::string(QZ_ECO) + " a");
  EXPECT_NE(capturado.salida.find("1:a\n"), std::string::npos);
  EXPECT_NE(capturado.salida.find("error!"), std::string::npos) << "stderr is captured too";

  OpcionesEjecucion op;
  op.salida = OpcionesEjecucion::Salida::Fichero;
  op.fichero = inst.Trabajo() + "/salida.log";
  inst.Escribe(op.fichero, "previo\n");
  ASSERT_TRUE(Ejecuta(std::string(QZ_ECO) + " b", op).iniciado);
  ::unsetenv("QZ_ECO_STDERR");
  EXPECT_EQ(inst.Lee(op.fichero), "previo\n1:b\nerror!");

  const ResultadoEjecucion nulo = Ejecuta(std::string(QZ_ECO) + " c");
  EXPECT_TRUE(nulo.salida.empty());
}

TEST(Proceso, WorkingDirectoryCanBeChosen) {
  InstalacionTemporal inst;
  ::setenv("QZ_ECO_PWD", "1", 1);
  OpcionesEjecucion op;
  op.salida = OpcionesEjecucion::Salida::Captura;
  op.directorio = inst.Perfiles();
  const ResultadoEjecucion r = Ejecuta(QZ_ECO, op);
  ::unsetenv("QZ_ECO_PWD");
  EXPECT_NE(r.salida.find("pwd:" + inst.Perfiles()), std::string::npos) << r.salida;
}

TEST(Proceso, AProgramOverItsTimeLimitIsKilledWithWhatItStarted) {
  using namespace std::chrono;
  struct Caso {
    const char* nombre;
    const char* linea;
    qz::proceso::OpcionesEjecucion::Salida salida;
  };
  // The second one leaves a child of its own holding the captured output.
  const Caso casos[] = {
      {"hung", "sleep 30", qz::proceso::OpcionesEjecucion::Salida::Nula},
      {"hung, with a child holding the output", "sh -c \"sleep 30 & sleep 30\"",
       qz::proceso::OpcionesEjecucion::Salida::Captura},
  };
  for (const auto& c : casos) {
    qz::proceso::OpcionesEjecucion op;
    op.salida = c.salida;
    op.limite = milliseconds(300);
    const auto inicio = steady_clock::now();
    const auto r = qz::proceso::Ejecuta(c.linea, op);
    EXPECT_LT(steady_clock::now() - inicio, seconds(5)) << c.nombre;
    EXPECT_TRUE(r.iniciado && r.tiempoAgotado && r.porSenal) << c.nombre;
    EXPECT_EQ(r.codigo, -1) << c.nombre;
    EXPECT_EQ(r.textoError, "El programa no terminó en 1 segundos y se ha detenido.") << c.nombre;
  }
  // The process-wide limit applies to every run without its own; a program
  // that ends in time is not touched.
  qz::proceso::PonLimiteEjecucion(milliseconds(300));
  EXPECT_TRUE(qz::proceso::Ejecuta("sleep 30").tiempoAgotado);
  qz::proceso::PonLimiteEjecucion(seconds(30));
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::Ejecuta(std::string(QZ_ECO) + " uno", op);
  qz::proceso::PonLimiteEjecucion(milliseconds(0));
  EXPECT_FALSE(r.tiempoAgotado);
  EXPECT_EQ(r.codigo, 0);
  EXPECT_NE(r.salida.find("uno"), std::string::npos) << r.salida;
}
