// AceptaQZ run as scripts run it: who may accept, what is refused with
// which exit code, accepting and rejecting a reception signed by the remote
// side (openssl), enabling an emission signed by our own signing code, and
// the post-enabling command.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/intrusion_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuenta_servicio_prueba.h"
#include "tests/support/pki.h"
#include "tests/support/programas.h"

namespace qz::prueba {
namespace {

class AceptaQZ : public ::testing::Test {
 protected:
  // A reception COBROS from REMLUIS (luis signs with openssl), accepted by
  // ANA, who holds the enabling right.
  AplicacionReglas Recepcion(const std::string& nombre = "COBROS") {
    AplicacionReglas a = r_.Aplicacion(nombre, {.sentido = qz::flujo::kSentidoRecepcion});
    a.Relacion("ANA").Relacion("REMLUIS");
    a.Remesa("D1", 80000);
    a.Firma("D1", {"REMLUIS"});
    f_.FirmaHabilitacion(nombre,
                         "F;D1\r\nD;" + InstalacionFlujo::DN("luis") + "\r\nP;D1.REMLUIS.p7b\r\n", "luis");
    return a;
  }
  void ProcesoPosterior(const std::string& app, const std::string& comando) {
    t_Aplicacion a{};
    CPerfilesQZ p;
    ASSERT_EQ(p.LeerAplicacion(app.c_str(), &a), 1);
    qz::perfiles::PonTexto(a.szProcesoPosterior, comando);
    f_.Guarda(a);
  }
  bool Existe(const std::string& app, const std::string& sufijo) const {
    return qz::ficheros::Existe(f_.Firmas(app) + "/" + app + sufijo);
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
  // Run by root, the post-enabling command runs as the services' account.
  CuentaServicioPrueba cuenta_{f_.Raiz()};
};

TEST_F(AceptaQZ, UsoYRechazosDeEntrada) {
  Recepcion();
  t_RelUsuarioGrupoAplicacion sinDerecho = Relacion("LUIS", "", "COBROS");
  sinDerecho.iHabilitacion = 0;
  f_.Relacion(sinDerecho);
  // A local user whose certificate is in no store.
  t_Usuario sinCert = Usuario("NADIE", 0, "CN=Nadie, O=Ninguna, C=ES");
  f_.Usuario(sinCert);
  // A name with a letter outside ASCII, related to nothing.
  f_.Usuario(Usuario("MUÑOZ", 0, "CN=Muñoz, O=Empresa, C=ES"));
  f_.Relacion(Relacion("NADIE", "", "COBROS"));

  const std::string uso = "AceptaQZ.exe. Version 6.2.7\n\nAplicacion de consola que acepta una aplicacion de QUILLEX/QZ.\n";
  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;  // the start of the output
  };
  const std::vector<Caso> casos = {
      {{}, 0, uso},
      {{"-ACOBROS"}, 0, uso},
      {{"-ACOBROS", "-UANA", "-X"}, 0, uso},
      {{"-ACOBROS", "-UNOEXISTE"}, -100, "Error. Usuario NOEXISTE no encontrado."},
      {{"-ACOBROS", "-UREMLUIS"}, -101, "Error. Usuario REMLUIS debe ser Local."},
      {{"-ACOBROS", "-UAUTO"}, -101, "Error. Usuario AUTO debe ser Local."},
      // An empty name is nobody and nothing, never the first of the profiles.
      {{"-ACOBROS", "-U"}, -100, "Error. Usuario  no encontrado."},
      {{"-A", "-UANA"}, -102, "Error. Aplicacion  no encontrada."},
      {{"-ANOEXISTE", "-UANA"}, -102, "Error. Aplicacion NOEXISTE no encontrada."},
      {{"-ACOBROS", "-UMARTA"}, -103, "Error. Solo pueden validar la recepcion los usuarios que esten asociados a la "
                                      "presentacion y tengan permiso para habilitar-aceptar la aplicacion."},
      {{"-ACOBROS", "-ULUIS", "-D"}, -103, "Error. Solo pueden validar"},
      // The name typed at a UTF-8 terminal and as cp1252 bytes finds the
      // same user (related to nothing here).
      {{"-ACOBROS", "-UMU\xC3\x91OZ"}, -103, "Error. Solo pueden validar"},
      {{"-ACOBROS", "-UMUÑOZ"}, -103, "Error. Solo pueden validar"},
      // A later repetition replaces the earlier value.
      {{"-ANOEXISTE", "-UANA", "-ANOEXISTE2"}, -102, "Error. Aplicacion NOEXISTE2 no encontrada."},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido("AceptaQZ", c.argumentos);
    const std::string nombre = c.argumentos.empty() ? "-" : c.argumentos.back();
    EXPECT_EQ(s.codigo, c.codigo) << nombre << ": " << s.texto;
    EXPECT_TRUE(s.texto.starts_with(c.texto)) << nombre << ": " << s.texto;
    // A message is printed as it is: only the usage text ends its line.
    EXPECT_EQ(s.texto.ends_with("\n"), c.codigo == 0) << nombre << ": " << s.texto;
  }
  // No certificate found: the crypto library's error, never a success.
  const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UNADIE"});
  EXPECT_NE(s.codigo, 0) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Error. ")) << s.texto;
  EXPECT_FALSE(Existe("COBROS", ".Rec.Acept.p7b"));

  // Profiles that name nobody exactly (an empty DN, part of ana's DN, ana's
  // friendly name) never accept with ana's certificate.
  t_Usuario vacio = Usuario("VACIO", 0);
  vacio.iNumCertificados = 1;
  f_.Usuario(vacio);
  f_.Usuario(Usuario("PARTE", 0, "CN=Ana Gil"));
  f_.Usuario(Usuario("AMIGO", 0, "Ana"));
  for (const char* u : {"VACIO", "PARTE", "AMIGO"}) {
    f_.Relacion(Relacion(u, "", "COBROS"));
    const SalidaPrograma r = EjecutaConstruido("AceptaQZ", {"-ACOBROS", std::string("-U") + u});
    EXPECT_NE(r.codigo, 0) << u << ": " << r.texto;
    EXPECT_TRUE(r.texto.starts_with("Error. Error. Certificado no encontrado.")) << u << ": " << r.texto;
    EXPECT_FALSE(Existe("COBROS", ".Rec.Acept.p7b")) << u;
  }
}

TEST_F(AceptaQZ, AceptaYRechazaUnaRecepcion) {
  Recepcion();
  ProcesoPosterior("COBROS", "/bin/true");
  CFicherosAplicacionQZ flujo;
  ASSERT_EQ(flujo.DameEstadoAplicacion("COBROS"), 4);

  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-OTodo correcto"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion COBROS aceptada-habilitada correctamente.\n"
                     "Proceso posterior a la habilitacion: /bin/true ejecutado y finalizado correctamente.");
  ASSERT_TRUE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_NE(InstalacionFlujo::VerificaOpenssl(f_.Firmas("COBROS") + "/COBROS.Rec.Acept.p7b").find("\r\nTodo correcto\r\n"),
            std::string::npos);
  EXPECT_TRUE(f_.Log("COBROS").back().starts_with("Aceptada la Recepción. Fichero Validación: "));
  EXPECT_EQ(flujo.DameEstadoAplicacion("COBROS"), 5);

  // Rejecting: the acceptance goes, the post-enabling command runs again.
  ProcesoPosterior("COBROS", "/bin/false");
  s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-OImportes erroneos", "-D"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion COBROS rechazada-deshabilitada correctamente.\n"
                     "Proceso posterior a la habilitacion: /bin/false ejecutado y no finalizado correctamente.");
  EXPECT_FALSE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_TRUE(Existe("COBROS", ".Rec.Recha.p7b"));
  EXPECT_TRUE(f_.Log("COBROS").back().starts_with("Rechazada la recepción por ANA. Fichero rechazo: "));
  EXPECT_EQ(flujo.DameEstadoAplicacion("COBROS"), 6);

  // A command that cannot start changes nothing of the outcome.
  ProcesoPosterior("COBROS", "/no/existe/programa");
  s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Aplicacion COBROS aceptada-habilitada correctamente.\n"
                                  "Error al ejecutar el proceso posterior a la habilitacion: /no/existe/programa\n"))
      << s.texto;
}

// Root's AceptaQZ on profiles every member could write (the profiles
// directory laid out as an earlier version did): it accepts nothing, runs
// no command and says why, on its output and in the secure log. Laid out as
// make install does, it runs the administrator's command as the services'
// account, never as root.
TEST_F(AceptaQZ, RootRunsTheCommandAsTheAccountAndOnlyFromTrustedProfiles) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: root's AceptaQZ runs the command as a temporary services' account";
  ASSERT_TRUE(cuenta_.Lista());
  Recepcion();
  const std::string uid = cuenta_.Salida() + "/uid";
  ProcesoPosterior("COBROS", "/bin/sh -c \"id -u > " + uid + "\"");
  const std::string perfiles = f_.Instalacion().Perfiles();
  struct stat antes {};
  ASSERT_EQ(::stat(perfiles.c_str(), &antes), 0);
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, -105) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Error. AceptaQZ: Los perfiles de \"" + perfiles +
                                  "\" no son de confianza: los miembros del grupo root pueden escribir en"))
      << s.texto;
  EXPECT_FALSE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_FALSE(qz::ficheros::Existe(uid));
  EXPECT_TRUE(f_.Log("COBROS").back().starts_with("AceptaQZ: Los perfiles de")) << f_.Log("COBROS").back();

  ASSERT_EQ(::chmod(perfiles.c_str(), antes.st_mode & 07777), 0);
  s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_EQ(f_.Lee(uid), std::to_string(cuenta_.Uid()) + "\n");
}

// Root's run: /bin/sh given a member's script (in a sending directory the
// group writes) runs nothing, as the services' account or otherwise, and
// the text says why; given root's script it runs it as the account.
TEST_F(AceptaQZ, RootsRunHoldsTheScriptAnInterpreterRunsToTheRule) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member writes a script, a temporary account runs it";
  ASSERT_TRUE(cuenta_.Lista());
  CuentaTemporal miembro("qzint");
  GrupoTemporal grupo("qzintg");
  ASSERT_TRUE(miembro.Creada() && grupo.Creado() && grupo.Anade(miembro));
  const std::string envio = f_.Raiz() + "/envio", deRoot = f_.Raiz() + "/deroot";
  const std::string uid = cuenta_.Salida() + "/uid";
  const std::string guion = "#!/bin/sh\nid -u > " + uid + "\n";
  ASSERT_EQ(::mkdir(envio.c_str(), 0), 0);
  ASSERT_EQ(::chown(envio.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(envio.c_str(), 02770), 0);
  ASSERT_EQ(miembro.Hace({{"escribe", envio + "/post-i.sh", guion}}), 0);
  ASSERT_EQ(::mkdir(deRoot.c_str(), 0755), 0);
  f_.Escribe(deRoot, "post.sh", guion);
  Recepcion("MIEMBRO");
  ProcesoPosterior("MIEMBRO", "/bin/sh " + envio + "/post-i.sh X");
  Recepcion("DEROOT");
  ProcesoPosterior("DEROOT", "/bin/sh " + deRoot + "/post.sh X");

  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-AMIEMBRO", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Error al ejecutar el proceso posterior a la habilitacion: /bin/sh " + envio +
                         "/post-i.sh X\nNo se ejecuta el programa \"" + envio + "/post-i.sh\", que /bin/sh ejecutaría: "
                         "los miembros del grupo " + grupo.Nombre() + " pueden escribir en \"" + envio + "\""),
            std::string::npos)
      << s.texto;
  EXPECT_FALSE(qz::ficheros::Existe(uid));

  s = EjecutaConstruido("AceptaQZ", {"-ADEROOT", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Proceso posterior a la habilitacion: /bin/sh " + deRoot +
                         "/post.sh X ejecutado y finalizado correctamente."),
            std::string::npos)
      << s.texto;
  EXPECT_EQ(f_.Lee(uid), std::to_string(cuenta_.Uid()) + "\n");
}

// The profiles directory in one the members' group may write: a member
// swaps it (a rename in that directory) for another directory of the
// account's whose application runs another command. Root's AceptaQZ checks
// every directory from '/' down, refuses, says which directory and what
// root changes, and runs nothing. With the sticky bit on that directory
// nobody but their owner renames the account's directories there, and the
// profiles are trusted again.
TEST_F(AceptaQZ, ProfilesInADirectoryTheGroupWritesAreRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member swaps the profiles directory";
  ASSERT_TRUE(cuenta_.Lista());
  CuentaTemporal miembro("qzswp");
  ASSERT_TRUE(miembro.Creada());
  Recepcion();
  const std::string quien = cuenta_.Salida() + "/quien";
  ProcesoPosterior("COBROS", "/bin/sh -c \"echo perfiles > " + quien + "\"");
  const std::string raiz = f_.Raiz();
  const std::string perfiles = f_.Instalacion().Perfiles();
  const std::string otros = raiz + "/otros";
  std::filesystem::copy(perfiles, otros, std::filesystem::copy_options::recursive);
  // The other directory's COBROS runs another command.
  f_.Instalacion().Escribe(f_.Instalacion().Instalacion() + "/path", otros);
  ProcesoPosterior("COBROS", "/bin/sh -c \"echo otros > " + quien + "\"");
  f_.Instalacion().Escribe(f_.Instalacion().Instalacion() + "/path", perfiles);

  f_.RegistroAparte();
  ASSERT_EQ(::chown(raiz.c_str(), 0, miembro.Gid()), 0);
  ASSERT_EQ(::chmod(raiz.c_str(), 02775), 0);
  const auto intercambia = [&] {
    const std::string aparte = raiz + "/aparte";
    return miembro.Hace({{"renombra", perfiles, aparte}, {"renombra", otros, perfiles}, {"renombra", aparte, otros}});
  };
  ASSERT_EQ(intercambia(), 0);
  const std::string q = "\"" + raiz + "\"";
  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, -105) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Error. AceptaQZ: Los perfiles de \"" + perfiles + "\" no son de confianza: los "
                                  "miembros del grupo " + miembro.Nombre() + " pueden escribir en " + q +
                                  " (root lo corrige con: chmod g-w " + *qz::texto::PalabraShell(raiz)))
      << s.texto;
  EXPECT_FALSE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_FALSE(qz::ficheros::Existe(quien));

  // Swapped back, and the directory sticky: the member can no longer swap.
  ASSERT_EQ(intercambia(), 0);
  ASSERT_EQ(::chmod(raiz.c_str(), 01775), 0);
  EXPECT_EQ(intercambia(), Hecho(1, EPERM));
  s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(Existe("COBROS", ".Rec.Acept.p7b"));
  EXPECT_EQ(f_.Lee(quien), "perfiles\n");
}

// Post-enabling commands named without a directory, or with one relative
// to the installation directory (wherever AceptaQZ runs), laid out as an
// earlier version did (root's, the members' group, 1775), where a member
// may make any free name. Root's AceptaQZ never runs a member's link or
// program found there, and says whose it is and what root does; root's
// own command there runs as the services' account.
TEST_F(AceptaQZ, AMembersProgramAtTheCommandsNameIsNeverRun) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member plants the programs";
  ASSERT_TRUE(cuenta_.Lista());
  CuentaTemporal miembro("qzpln");
  ASSERT_TRUE(miembro.Creada());
  const std::string inst = f_.Instalacion().Instalacion();
  const std::string marca = cuenta_.Salida() + "/marca";
  const std::string guion = "#!/bin/sh\nid -u > " + marca + "\n";
  ASSERT_EQ(::chown(inst.c_str(), 0, miembro.Gid()), 0);
  ASSERT_EQ(::chmod(inst.c_str(), 01775), 0);
  ASSERT_EQ(::mkdir((inst + "/herramientas").c_str(), 0755), 0);
  f_.Instalacion().Escribe(inst + "/herramientas/post.sh", guion);
  ASSERT_EQ(::chmod((inst + "/herramientas/post.sh").c_str(), 0755), 0);
  ASSERT_EQ(miembro.Hace({{"enlace", inst + "/herramientas/post.sh", inst + "/avisa"},
                          {"escribe", inst + "/notifica", guion},
                          {"modo", inst + "/notifica", "755"},
                          {"directorio", inst + "/scripts", "755"},
                          {"escribe", inst + "/scripts/post.sh", guion},
                          {"modo", inst + "/scripts/post.sh", "755"}}),
            0);

  const std::string m = miembro.Nombre();
  const auto q = [](const std::string& ruta) { return "\"" + ruta + "\""; };
  struct Caso {
    const char* aplicacion;
    std::string comando;
    std::string dice;  // empty: it runs
  };
  const std::vector<Caso> casos = {
      {"NOMBRE", "notifica",
       "No se ejecuta el programa \"notifica\": " + q(inst + "/notifica") + " pertenece al usuario " + m},
      {"ENLACE", "avisa",
       "No se ejecuta el programa \"avisa\": el enlace simbólico " + q(inst + "/avisa") + " pertenece al usuario " +
           m},
      {"RELATIVO", "scripts/post.sh",
       "No se ejecuta el programa " + q(inst + "/scripts/post.sh") + ": " + q(inst + "/scripts") +
           " pertenece al usuario " + m},
      {"DEROOT", "herramientas/post.sh", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aplicacion);
    Recepcion(c.aplicacion);
    ProcesoPosterior(c.aplicacion, c.comando);
    const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {std::string("-A") + c.aplicacion, "-UANA", "-O"}, inst);
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_TRUE(Existe(c.aplicacion, ".Rec.Acept.p7b"));
    if (c.dice.empty()) {
      EXPECT_NE(s.texto.find("ejecutado y finalizado correctamente"), std::string::npos) << s.texto;
      EXPECT_EQ(f_.Lee(marca), std::to_string(cuenta_.Uid()) + "\n");
      continue;
    }
    EXPECT_NE(s.texto.find("Error al ejecutar el proceso posterior a la habilitacion: " + c.comando + "\n" + c.dice),
              std::string::npos)
        << s.texto;
    EXPECT_FALSE(qz::ficheros::Existe(marca)) << c.comando;
  }
}

// A member's own AceptaQZ (it holds ANA's key) runs the administrator's
// command with the member's rights, so it must never start what another
// member could have put on the command's way: a program in the sending
// directory the group writes (2770), named by its absolute path, or a
// relative directory a member made in an installation laid out as an
// earlier version did (root's, the group's, 1775); a trusted interpreter
// or runner (/bin/sh, /usr/bin/env) given such a program as its operand,
// or any other program given it as a word (flock, ionice, awk -f) or
// inside one (glued to its option, in a list, in another member's home
// named "~user", a name in a list that holds a separator of its own).
// Nothing runs and the text says which name and why; root's commands (an
// inline shell line, root's script through /bin/sh, flock, ionice or awk,
// glued or given /dev/null, or after root's library of such a name) run as
// the member.
TEST_F(AceptaQZ, AMembersOwnRunNeverStartsAnotherMembersProgram) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: two temporary members share a group";
  CuentaTemporal otro("qzpmo"), miembro("qzpmm");
  GrupoTemporal grupo("qzpmg");
  ASSERT_TRUE(otro.Creada() && miembro.Creada() && grupo.Creado());
  ASSERT_TRUE(grupo.Anade(otro) && grupo.Anade(miembro));
  const std::string raiz = f_.Raiz(), inst = f_.Instalacion().Instalacion();
  const std::string envio = raiz + "/envio", marca = raiz + "/marca/quien";
  const std::string guion = "#!/bin/sh\nid -un > " + marca + "\n";
  const auto q = [](const std::string& ruta) { return "\"" + ruta + "\""; };
  const std::string cerrojo = raiz + "/cerrojo";
  const auto palabra = [&](const std::string& comando, const std::string& ruta) {
    return "No se ejecuta " + q(comando) + ": " + q(ruta) +
           " nombra un fichero que otros pudieron poner ahí, y un programa puede ejecutar o leer lo que se le da: los "
           "miembros del grupo " + grupo.Nombre() + " pueden escribir en " + q(envio);
  };
  const std::string flock = "/usr/bin/flock " + cerrojo + " " + envio + "/post-a.sh X";
  const std::string ionice = "/usr/bin/ionice -c 3 " + envio + "/post-a.sh X";
  const std::string awk = "/usr/bin/awk -f " + envio + "/post.awk";
  const std::string pegado = "/usr/bin/awk -f" + envio + "/post.awk";
  const std::string lista = "/usr/bin/env LD_PRELOAD=/nonexistent/x.so:" + envio + "/e.so /bin/true";
  // The other member's home, where "~user" leads.
  const std::string casa = raiz + "/casa";
  const std::string tilde = "/usr/bin/awk -f ~" + otro.Nombre() + "/post.awk";
  // A response file ("gcc @F"), a JVM agent before its options, a file:
  // URL percent-encoded, given to root's script that leaves the mark: only
  // whose file the word names tells the refused from what runs.
  const std::string herramientas = inst + "/herramientas", deRoot = "/bin/sh " + herramientas + "/post.sh ";
  const std::string respuesta = deRoot + "@" + envio + "/a.rsp";
  const std::string agente = deRoot + "-javaagent:" + envio + "/j.jar=x";
  const std::string url = deRoot + "--import file://" + envio + "/%6A.jar";
  // A preloaded library whose name holds an '=', before root's script that
  // leaves the mark.
  const auto precarga = [&](const std::string& biblioteca) {
    return "/usr/bin/env LD_PRELOAD=" + biblioteca + ":/lib/none.so /bin/sh " + herramientas + "/post.sh X";
  };
  const std::string precargaAjena = precarga(envio + "/e=1.so");
  struct Caso {
    const char* aplicacion;
    std::string comando;
    std::string dice;  // empty: it runs, as the member
  };
  const std::vector<Caso> casos = {
      {"ABSOLUTO", envio + "/post-a.sh X",
       "No se ejecuta el programa " + q(envio + "/post-a.sh") + ": los miembros del grupo " + grupo.Nombre() +
           " pueden escribir en " + q(envio)},
      {"RELATIVO", "scripts/post.sh X",
       "No se ejecuta el programa " + q(inst + "/scripts/post.sh") + ": " + q(inst + "/scripts") +
           " pertenece al usuario " + otro.Nombre()},
      {"INTERPRETE", "/bin/sh " + envio + "/post-a.sh X",
       "No se ejecuta el programa " + q(envio + "/post-a.sh") + ", que /bin/sh ejecutaría: los miembros del grupo " +
           grupo.Nombre() + " pueden escribir en " + q(envio)},
      {"LANZADOR", "/usr/bin/env post-a.sh X",
       "No se ejecuta el programa \"post-a.sh\": los miembros del grupo " + grupo.Nombre() + " pueden escribir en " +
           q(envio)},
      // Any program may run what a word names: every word is held to the rule.
      {"FLOCK", flock, palabra(flock, envio + "/post-a.sh")},
      {"IONICE", ionice, palabra(ionice, envio + "/post-a.sh")},
      {"AWK", awk, palabra(awk, envio + "/post.awk")},
      // A file named inside a word: glued to its option, in a list, after "~user".
      {"PEGADO", pegado, palabra(pegado, envio + "/post.awk")},
      {"LISTA", lista, palabra(lista, envio + "/e.so")},
      {"TILDE", tilde,
       "No se ejecuta " + q(tilde) + ": " + q("~" + otro.Nombre() + "/post.awk") +
           " nombra un fichero que otros pudieron poner ahí, y un programa puede ejecutar o leer lo que se le da: " +
           q(casa) + " pertenece al usuario " + otro.Nombre()},
      {"RESPUESTA", respuesta, palabra(respuesta, envio + "/a.rsp")},
      {"AGENTE", agente, palabra(agente, envio + "/j.jar")},
      {"URL", url, palabra(url, "file://" + envio + "/%6A.jar")},
      {"PRECARGA", precargaAjena, palabra(precargaAjena, envio + "/e=1.so")},
      // What runs, last: the refusals above find no mark.
      {"DEROOT", "/bin/sh -c \"id -un > " + marca + "\"", ""},
      {"GUIONDEROOT", "/bin/sh " + inst + "/herramientas/post.sh X", ""},
      {"FLOCKDEROOT", "/usr/bin/flock " + cerrojo + " /bin/sh " + inst + "/herramientas/post.sh X", ""},
      {"IONICEDEROOT", "/usr/bin/ionice -c 3 /bin/sh " + inst + "/herramientas/post.sh X", ""},
      {"AWKDEROOT", "/usr/bin/awk -f " + inst + "/herramientas/post.awk", ""},
      {"PEGADODEROOT", "/usr/bin/awk -f" + inst + "/herramientas/post.awk /dev/null", ""},
      {"DEVNULL", "/bin/sh " + inst + "/herramientas/post.sh /dev/null", ""},
      {"RESPUESTADEROOT", deRoot + "@" + herramientas + "/a.rsp", ""},
      {"AGENTEDEROOT", deRoot + "-javaagent:" + herramientas + "/j.jar=x", ""},
      {"URLDEROOT", deRoot + "file://" + herramientas + "/%6A.jar", ""},
      {"PRECARGADEROOT", precarga(herramientas + "/r=1.so"), ""},
  };
  for (const Caso& c : casos) {
    Recepcion(c.aplicacion);
    ProcesoPosterior(c.aplicacion, c.comando);
  }
  // The member's own installation and store (it reads ANA's key), then the
  // sending directory the group writes and the installation directory as
  // an earlier version left it, where the other member left its programs.
  const std::string almacen = raiz + "/almacen";
  ASSERT_EQ(qz::proceso::EjecutaArgv({"/bin/cp", "-r", PkiCompartida(), almacen}).codigo, 0);
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(raiz + "/marca"));
  ASSERT_EQ(qz::proceso::EjecutaArgv({"/bin/chown", "-R", miembro.Nombre() + ":", raiz}).codigo, 0);
  ASSERT_EQ(::mkdir(envio.c_str(), 0), 0);
  ASSERT_EQ(::chown(envio.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(envio.c_str(), 02770), 0);
  ASSERT_EQ(::chown(inst.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(inst.c_str(), 01775), 0);
  ASSERT_EQ(::mkdir((inst + "/herramientas").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((inst + "/herramientas").c_str(), 0755), 0);
  f_.Instalacion().Escribe(inst + "/herramientas/post.sh", guion);
  ASSERT_EQ(::chmod((inst + "/herramientas/post.sh").c_str(), 0644), 0) << "read by the shell, never executed";
  const std::string programaAwk = "BEGIN { system(\"id -un > " + marca + "\") }\n";
  f_.Instalacion().Escribe(inst + "/herramientas/post.awk", programaAwk);
  f_.Instalacion().Escribe(herramientas + "/a.rsp", "-wrapper " + herramientas + "/post.sh\n");
  f_.Instalacion().Escribe(herramientas + "/j.jar", "no es un jar\n");
  f_.Instalacion().Escribe(herramientas + "/r=1.so", "no es una biblioteca\n");
  ASSERT_EQ(::mkdir(casa.c_str(), 0755), 0);
  ASSERT_EQ(::chown(casa.c_str(), otro.Uid(), otro.Gid()), 0);
  ASSERT_TRUE(OrdenCuentas({"usermod", "--home", casa, otro.Nombre()}));
  ASSERT_EQ(otro.Hace({{"escribe", casa + "/post.awk", programaAwk},
                       {"escribe", envio + "/e.so", "no es una biblioteca\n"},
                       {"escribe", envio + "/e=1.so", "no es una biblioteca\n"},
                       {"escribe", envio + "/a.rsp", "-wrapper " + envio + "/post-a.sh\n"},
                       {"escribe", envio + "/j.jar", "no es un jar\n"},
                       {"escribe", envio + "/post.awk", programaAwk},
                       {"escribe", envio + "/post-a.sh", guion},
                       {"modo", envio + "/post-a.sh", "755"},
                       {"directorio", inst + "/scripts", "755"},
                       {"escribe", inst + "/scripts/post.sh", guion},
                       {"modo", inst + "/scripts/post.sh", "755"}}),
            0);

  const char* antes = std::getenv("QUILLEXQZ_CERTSTORE");
  const std::string almacenAnterior = antes != nullptr ? antes : "";
  ::setenv("QUILLEXQZ_CERTSTORE", almacen.c_str(), 1);
  // The member's PATH begins with the sending directory, where env would
  // find the other member's program first.
  const std::string path = std::getenv("PATH") != nullptr ? std::getenv("PATH") : "";
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.aplicacion);
    std::vector<std::string> argv = {"/usr/bin/env", "PATH=" + envio + ":" + path};
    for (std::string& a :
         ComoCuenta(miembro.Nombre(), ArgvConstruido("AceptaQZ", {std::string("-A") + c.aplicacion, "-UANA", "-O"})))
      argv.push_back(std::move(a));
    const SalidaPrograma s = EjecutaCapturando(argv, "", "AceptaQZ");
    EXPECT_EQ(s.codigo, 0) << s.texto;
    EXPECT_TRUE(Existe(c.aplicacion, ".Rec.Acept.p7b"));
    if (c.dice.empty()) {
      EXPECT_NE(s.texto.find("Proceso posterior a la habilitacion: " + c.comando +
                             " ejecutado y finalizado correctamente."),
                std::string::npos)
          << s.texto;
      EXPECT_EQ(f_.Lee(marca), miembro.Nombre() + "\n");
      continue;
    }
    EXPECT_NE(s.texto.find("Error al ejecutar el proceso posterior a la habilitacion: " + c.comando + "\n" + c.dice),
              std::string::npos)
        << s.texto;
    EXPECT_FALSE(qz::ficheros::Existe(marca)) << f_.Lee(marca);
  }
  ::setenv("QUILLEXQZ_CERTSTORE", almacenAnterior.c_str(), 1);
}

TEST_F(AceptaQZ, HabilitaUnaEmisionFirmadaPorNosotros) {
  AplicacionReglas a = r_.Aplicacion("PAGOS");
  a.Relacion("ANA").Relacion("LUIS");
  a.Remesa("D1", 80000);
  CFicherosAplicacionQZ flujo;
  {
    IdentidadUsuario ana("ana"), luis("luis");
    ASSERT_GE(flujo.FirmaFicheroQZ(&ana.id, "PAGOS", "ANA", "D1"), 1);
    // Half signed: the refusal of an unsigned application, then the error
    // line with the crypto library's text (it has none here); an error
    // number of 0 must not read as success.
    const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-APAGOS", "-UANA", "-O"});
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_EQ(s.texto, "No se puede habilitar/aceptar una aplicacion de QUILLEX/QZ que no este firmada.\n"
                       "Error al aceptar/habilitar la aplicacion PAGOS. \nCodigo de error: 0\n");
    EXPECT_FALSE(Existe("PAGOS", ".p7b"));
    ASSERT_GE(flujo.FirmaFicheroQZ(&luis.id, "PAGOS", "LUIS", "D1"), 1);
  }
  ASSERT_EQ(flujo.DameEstadoAplicacion("PAGOS"), 3);
  const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-APAGOS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion PAGOS aceptada-habilitada correctamente.\n");
  EXPECT_TRUE(Existe("PAGOS", ".p7b"));
  EXPECT_EQ(flujo.DameEstadoAplicacion("PAGOS"), 4);
}

// A member names a data file so that its name holds CR LF and an enabling
// line of its own, and it is signed as the other is. No program of the
// system names a file so: it is no file of the application. The signed
// enabling text names the one real file once and nothing else, and the
// secure log says the other was left out, its name escaped.
TEST_F(AceptaQZ, UnNombreConSaltosDeLineaNoEscribeElTextoHabilitado) {
  AplicacionReglas a = r_.Aplicacion("APPN");
  a.Relacion("ANA");
  const std::string evil = "EVIL.TXT\r\nF;PAGO.TXT";
  for (const std::string& f : {std::string("PAGO.TXT"), evil}) {
    a.Remesa(f, 80000);
    a.Firma(f, {"ANA"});
  }
  const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-AAPPN", "-UANA", "-O"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion APPN aceptada-habilitada correctamente.\n");
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(f_.Firmas("APPN") + "/APPN.p7b");
  std::vector<std::string> lineas;
  for (std::size_t i = 0, fin; (fin = contenido.find("\r\n", i)) != std::string::npos; i = fin + 2)
    lineas.push_back(contenido.substr(i, fin - i));
  std::vector<std::string> ficheros;
  for (const std::string& l : lineas)
    if (l.starts_with("F;") || l.starts_with("P;")) ficheros.push_back(l);
  EXPECT_EQ(ficheros, (std::vector<std::string>{"F;PAGO.TXT", "P;PAGO.TXT.ANA.p7b"})) << contenido;
  EXPECT_EQ(contenido.find("EVIL"), std::string::npos) << contenido;
  bool dicho = false;
  for (const std::string& r : f_.Log("APPN"))
    dicho = dicho || r.ends_with("no se tienen en cuenta: EVIL.TXT\\x0d\\x0aF;PAGO.TXT");
  EXPECT_TRUE(dicho);
  EXPECT_TRUE(qz::ficheros::Existe(f_.Datos("APPN") + "/" + evil)) << "left where it was";
}

// A member copies a signed data file under a name that differs from it
// only in case. A signature file belongs to the data file whose name it
// carries exactly: the copy has none, it is unsigned, and the application
// is not enabled (another file's signature never counts for it, nor names
// a signature file the signed text would promise). Signed on its own, the
// copy is enabled with its own signature file beside the other's.
TEST_F(AceptaQZ, UnaCopiaQueSoloDifiereEnMayusculasNoTieneLaFirmaDelOriginal) {
  AplicacionReglas a = r_.Aplicacion("APPC");
  a.Relacion("ANA");
  a.Remesa("PAGO.TXT", 80000);
  a.Firma("PAGO.TXT", {"ANA"});
  f_.Escribe(f_.Datos("APPC"), "pago.txt", f_.Lee(f_.Datos("APPC") + "/PAGO.TXT"));
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("APPC", "PAGO.TXT"), std::vector<std::string>{"ANA"});
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("APPC", "pago.txt"), std::vector<std::string>{});
  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-AAPPC", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_EQ(s.texto,
            "No se puede habilitar/aceptar una aplicacion de QUILLEX/QZ que no este firmada.\nError al "
            "aceptar/habilitar la aplicacion APPC. \nCodigo de error: 0\n");
  EXPECT_FALSE(Existe("APPC", ".p7b"));

  a.Firma("pago.txt", {"ANA"});
  s = EjecutaConstruido("AceptaQZ", {"-AAPPC", "-UANA", "-O"});
  ASSERT_EQ(s.codigo, 0) << s.texto;
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(f_.Firmas("APPC") + "/APPC.p7b");
  std::vector<std::string> ficheros;
  for (std::size_t i = 0, fin; (fin = contenido.find("\r\n", i)) != std::string::npos; i = fin + 2)
    if (contenido.compare(i, 2, "F;") == 0 || contenido.compare(i, 2, "P;") == 0)
      ficheros.push_back(contenido.substr(i, fin - i));
  EXPECT_EQ(ficheros, (std::vector<std::string>{"F;PAGO.TXT", "P;PAGO.TXT.ANA.p7b", "F;pago.txt",
                                                "P;pago.txt.ANA.p7b"}))
      << contenido;
}

// An emission enabled from the console is handed over as UserQZ hands it
// over: its files and the enabling file go into its sending directory
// (made on the way), where the signing server finds them to send. A move
// that fails is said, and the run does not end as a success.
TEST_F(AceptaQZ, HabilitaYLlevaLosFicherosAlDirectorioDeEnvio) {
  const auto conEnvio = [&](const std::string& nombre, const std::string& envio) {
    AplicacionReglas a = r_.Aplicacion(nombre);
    a.Relacion("ANA");
    a.Remesa("D1", 80000);
    a.Firma("D1", {"ANA"});
    t_Aplicacion registro = a.Registro();
    qz::perfiles::PonTexto(registro.szDirEnvio, envio);
    registro.iModoEnvio = 3;
    f_.Guarda(registro);
  };
  const std::string envio = f_.Raiz() + "/envio-general/PAGOS";
  conEnvio("PAGOS", envio);
  ProcesoPosterior("PAGOS", "/bin/true");
  SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-APAGOS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion PAGOS aceptada-habilitada correctamente.\n"
                     "Se han movido los ficheros de datos y firma al directorio de envio.\n"
                     "Proceso posterior a la habilitacion: /bin/true ejecutado y finalizado correctamente.");
  EXPECT_EQ(InstalacionFlujo::Nombres(envio), (std::set<std::string>{"D1", "D1.ANA.p7b", "PAGOS.p7b"}));
  EXPECT_TRUE(InstalacionFlujo::Nombres(f_.Datos("PAGOS")).empty());
  EXPECT_TRUE(f_.Registrado("PAGOS", "Se han movido 3 ficheros al directorio de envío."));

  // A new D1 came into the data directory meanwhile: disabling leaves the
  // enabled one where it is (never over the new one), says it in the log,
  // and is a success.
  f_.Escribe(f_.Datos("PAGOS"), "D1", "nuevo");
  s = EjecutaConstruido("AceptaQZ", {"-APAGOS", "-UANA", "-O", "-D"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("Aplicacion PAGOS rechazada-deshabilitada correctamente.\n")) << s.texto;
  EXPECT_FALSE(Existe("PAGOS", ".p7b"));
  EXPECT_EQ(InstalacionFlujo::Nombres(envio), (std::set<std::string>{"D1"}));
  EXPECT_EQ(f_.Lee(f_.Datos("PAGOS") + "/D1"), "nuevo");
  EXPECT_TRUE(f_.Registrado("PAGOS", "Nota: el fichero " + envio + "/D1 sigue en el directorio de envío y se "
                                     "enviaría con la aplicación; no se ha podido devolver al directorio " +
                                     f_.Datos("PAGOS") + ": El fichero ya existe"));

  // Where the sending directory should be made stands a file.
  f_.Escribe(f_.Raiz(), "ocupado", "no es un directorio");
  conEnvio("COBROS", f_.Raiz() + "/ocupado/COBROS");
  s = EjecutaConstruido("AceptaQZ", {"-ACOBROS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, -104) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion COBROS aceptada-habilitada correctamente.\n"
                     "Ha ocurrido un error moviendo los ficheros de datos y firma al directorio de envio, consulte el "
                     "log.\n");
  EXPECT_TRUE(f_.Registrado("COBROS", "Error: no se ha podido crear el directorio de envío " + f_.Raiz() +
                                          "/ocupado/COBROS.\n"));
  EXPECT_TRUE(Existe("COBROS", ".p7b")) << "the enabling stands";
}

// An application of a thousand files is enabled, and its enabling file is
// read back whole: the text has no size limit.
TEST_F(AceptaQZ, HabilitaUnaAplicacionDeMilFicheros) {
  AplicacionReglas a = r_.Aplicacion("MIL");
  a.Relacion("ANA");
  // One signed file and 999 links to it (a detached signature holds no
  // name): enabling reads and verifies each of them.
  const std::string primero = a.Remesa("D0000.TXT", 1000);
  a.Firma("D0000.TXT", {"ANA"});
  const std::string firma = f_.Firmas("MIL") + "/D0000.TXT.ANA.p7b";
  for (int i = 1; i < 1000; ++i) {
    const std::string nombre = qz::texto::FormatoC("D%04d.TXT", i);
    ASSERT_EQ(::link(primero.c_str(), (f_.Datos("MIL") + "/" + nombre).c_str()), 0);
    ASSERT_EQ(::link(firma.c_str(), (f_.Firmas("MIL") + "/" + nombre + ".ANA.p7b").c_str()), 0);
  }
  const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-AMIL", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 0) << s.texto;
  EXPECT_EQ(s.texto, "Aplicacion MIL aceptada-habilitada correctamente.\n");
  CFicherosAplicacionQZ flujo;
  t_FicheroHabilitacion h{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichHabilitacion("MIL", &h, (f_.Firmas("MIL") + "/MIL.p7b").c_str(), -1), 1);
  EXPECT_EQ(h.iNumFicheros, 1000);
  if (h.iNumFicheros == 1000) {
    EXPECT_EQ(std::string(qz::flujo::detalle::CampoLeido(h.pFicheros[999].szDatos)), "D0999.TXT");
  }
  qz::flujo::LiberaHabilitacion(h);
}

// Root enables by script, and the compressor it starts must not hand a
// member what only root reads. LUIS swaps his own signed file for a link
// to such a file the moment the compressor starts (a stand-in compressor
// does it, then hands over to the real one): nothing compressed and nothing
// written anywhere carries that file's bytes. The links and the FIFO a
// member put beside the files are not compressed and keep nobody waiting.
TEST_F(AceptaQZ, ElCompresorNoSigueLoQueUnMiembroPoneEnSuLugar) {
  AplicacionReglas a = r_.Aplicacion("PAGOS");
  a.Relacion("ANA");
  a.Remesa("D1", 80000);
  a.Remesa("D2", 1000);
  a.Firma("D1", {"ANA"});
  a.Firma("D2", {"ANA"});
  // Compressed for sending through its sending directory.
  t_Aplicacion registro = a.Registro();
  registro.iComprimir = 1;
  registro.iModoEnvio = 5;
  qz::perfiles::PonTexto(registro.szDirEnvio, f_.Envio("PAGOS"));
  f_.Guarda(registro);
  const Intrusion intrusion(f_, "PAGOS");
  // AceptaQZ starts the compressor that lies beside it: a copy of it here,
  // beside the stand-in.
  const std::string bin = f_.Raiz() + "/bin";
  std::filesystem::create_directories(bin);
  std::filesystem::copy_file(DirectorioProgramas() + "/AceptaQZ", bin + "/AceptaQZ");
  const std::string compresor = f_.Escribe(
      bin, "CompactaFichero",
      "#!/bin/sh\n"
      "eval \"origen=\\${$(($# - 1))}\"\n"
      "case \"$origen\" in */D1) ln -sf '" + intrusion.DeRoot() + "' \"$origen\" ;; esac\n"
      "exec '" + DirectorioProgramas() + "/CompactaFichero' \"$@\"\n");
  ASSERT_EQ(::chmod(compresor.c_str(), 0755), 0);
  const SalidaPrograma s = EjecutaCapturando({bin + "/AceptaQZ", "-APAGOS", "-UANA", "-O"}, {}, "AceptaQZ");
  std::error_code e;
  EXPECT_TRUE(std::filesystem::is_symlink(f_.Datos("PAGOS") + "/D1", e)) << "the stand-in compressor did not run";
  for (const std::string& dir : {f_.Datos("PAGOS"), f_.Firmas("PAGOS"), f_.Envio("PAGOS")})
    EXPECT_FALSE(qz::ficheros::Existe(dir + "/D1.cmp")) << dir << "\n" << s.texto;
  EXPECT_EQ(intrusion.Rastros(), std::vector<std::string>{});
}

TEST_F(AceptaQZ, CertificadoDeCifradoQueNoEsta) {
  AplicacionReglas a = r_.Aplicacion("PAGOS");
  a.Relacion("ANA");
  a.Remesa("D1", 80000);
  a.Firma("D1", {"ANA"});
  t_Aplicacion registro = a.Registro();
  registro.iCifrar = 1;
  qz::perfiles::PonTexto(registro.szCertificadoCifrado, f_.Raiz() + "/no-esta.cer");
  f_.Guarda(registro);
  const SalidaPrograma s = EjecutaConstruido("AceptaQZ", {"-APAGOS", "-UANA", "-O"});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_TRUE(s.texto.starts_with("El fichero \"" + f_.Raiz() +
                                  "/no-esta.cer\" con el que se desea cifrar los datos no existe.\n"
                                  "Modifique los perfiles o pida el certificado al extremo remoto."))
      << s.texto;
  EXPECT_FALSE(Existe("PAGOS", ".p7b"));
}

}  // namespace
}  // namespace qz::prueba
