// Whom the profiles are trusted from, decided as sshd's StrictModes does,
// and the post-enabling command that follows from it: only from trusted
// profiles, never as root. Run by root with temporary accounts (the
// services' account, a member, an administrator in the administrators'
// group), as a member would lay the files out to have the account or root
// act for it.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/texto.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "tests/support/colas_prueba.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {
namespace {

namespace perfiles = qz::perfiles;

// The post-enabling command ARGS[0] run by this process: 0 when it ran and
// ended with 0, 1 when it ran otherwise, 2 when it did not run (and why on
// standard output).
QZ_CUERPO(ProcesoPosterior) {
  const auto r = perfiles::EjecutaProcesoPosterior(args.at(0));
  if (!r.iniciado) std::fwrite(r.textoError.data(), 1, r.textoError.size(), stdout);
  return !r.iniciado ? 2 : r.codigo == 0 ? 0 : 1;
}

// Whether this process may write the profiles (0) or not (1, the refusal's
// text on standard output).
QZ_CUERPO(PuedeEscribirPerfiles) {
  std::string texto;
  if (perfiles::PuedeEscribirPerfiles(&texto)) return 0;
  std::fwrite(texto.data(), 1, texto.size(), stdout);
  return 1;
}

void Orden(const std::vector<std::string>& argv) {
  const auto r = qz::proceso::EjecutaArgv(argv);
  ASSERT_TRUE(r.iniciado && r.codigo == 0) << argv[0] << " " << argv.back() << ": " << r.textoError;
}

class ConfianzaPerfiles : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: it makes the services' account, a member and an administrator";
    ASSERT_TRUE(cuenta_.Creada() && miembro_.Creada() && admin_.Creada() && admins_.Creado());
    ASSERT_TRUE(admins_.Anade(admin_));
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CuentaServicio", cuenta_.Nombre()));
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "GrupoAdministradores", admins_.Nombre()));
    ASSERT_EQ(::chmod(inst_.Raiz().c_str(), 0711), 0);
    inst_.Escribe(Fichero(), std::string(64, 'A'));
    Instalada();
  }

  std::string Dir() const { return inst_.Perfiles(); }
  std::string Fichero() const { return inst_.Perfiles() + "/aplicqz.cfg"; }

  // As make install lays it out: the account's, read by the members' group
  // (the member's own group here), written by the administrators through
  // the ACL.
  void Instalada() {
    for (const std::string& r : {Dir(), Fichero()}) {
      Orden({"setfacl", "-b", r});
      ASSERT_EQ(::chown(r.c_str(), cuenta_.Uid(), miembro_.Gid()), 0);
    }
    ASSERT_EQ(::chmod(Dir().c_str(), 02750), 0);
    ASSERT_EQ(::chmod(Fichero().c_str(), 0640), 0);
    Orden({"setfacl", "-m", "g:" + admins_.Nombre() + ":rwx", Dir()});
    Orden({"setfacl", "-m", "g:" + admins_.Nombre() + ":rw", Fichero()});
  }

  // As an earlier version laid it out: no ACL, the members' group writes.
  void Anterior() {
    Orden({"setfacl", "-b", Dir()});
    ASSERT_EQ(::chmod(Dir().c_str(), 02770), 0);
  }

  InstalacionTemporal inst_;
  CuentaTemporal cuenta_{"qzcta"}, miembro_{"qzmie"}, admin_{"qzadm"};
  GrupoTemporal admins_{"qzadg"};
};

TEST_F(ConfianzaPerfiles, OnlyRootTheAccountAndTheAdministratorsMayWriteThem) {
  const std::string grupoMiembros = "los miembros del grupo " + miembro_.Nombre() + " pueden escribir en ";
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    bool confia;
    std::string motivo;  // part of the reason when refused
  };
  const std::vector<Caso> casos = {
      {"the installation's layout", [] {}, true, ""},
      {"the earlier layout: the members' group writes the directory", [&] { Anterior(); }, false,
       grupoMiembros + "\"" + Dir() + "\""},
      {"the members' group writes the file",
       [&] {
         Orden({"setfacl", "-b", Fichero()});
         ::chmod(Fichero().c_str(), 0660);
       },
       false, grupoMiembros + "\"" + Fichero() + "\""},
      {"anyone writes the file", [&] { ::chmod(Fichero().c_str(), 0646); }, false, "cualquier usuario puede escribir"},
      {"a member owns the file", [&] { (void)::chown(Fichero().c_str(), miembro_.Uid(), -1); }, false,
       "pertenece al usuario " + miembro_.Nombre()},
      {"an administrator owns the file", [&] { (void)::chown(Fichero().c_str(), admin_.Uid(), -1); }, true, ""},
      {"the administrators' group owns the file and writes it",
       [&] {
         Orden({"setfacl", "-b", Fichero()});
         (void)::chown(Fichero().c_str(), -1, admins_.Gid());
         ::chmod(Fichero().c_str(), 0660);
       },
       true, ""},
      {"an ACL entry lets a member write", [&] { Orden({"setfacl", "-m", "u:" + miembro_.Nombre() + ":rw", Fichero()}); },
       false, "el usuario " + miembro_.Nombre() + " puede escribir en \"" + Fichero() + "\" (ACL)"},
      {"an ACL entry lets the members' group write the directory",
       [&] { Orden({"setfacl", "-m", "g:" + miembro_.Nombre() + ":rwx", Dir()}); }, false, grupoMiembros},
      {"a member's ACL entry the mask takes the write right from",
       [&] { Orden({"setfacl", "-m", "u:" + miembro_.Nombre() + ":rw,m::r", Fichero()}); }, true, ""},
      {"a link in place of the file",
       [&] {
         const std::string otro = inst_.Raiz() + "/otro.cfg";
         inst_.Escribe(otro, "x");
         ::unlink(Fichero().c_str());
         ASSERT_EQ(::symlink(otro.c_str(), Fichero().c_str()), 0);
       },
       false, "es un enlace simbólico"},
      {"no file at all", [&] { ::unlink(Fichero().c_str()); }, true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ::unlink(Fichero().c_str());
    inst_.Escribe(Fichero(), std::string(64, 'A'));
    Instalada();
    c.prepara();
    std::string motivo;
    EXPECT_EQ(perfiles::RutaDeConfianza(Dir(), "aplicqz.cfg", &motivo), c.confia) << motivo;
    if (!c.confia) {
      EXPECT_NE(motivo.find(c.motivo), std::string::npos) << motivo;
    }
    // The installation's profiles as a whole say the same, with the whole refusal.
    std::string todo;
    EXPECT_EQ(perfiles::PerfilesDeConfianza(&todo), c.confia) << todo;
    if (!c.confia) {
      EXPECT_TRUE(todo.starts_with("Los perfiles de \"" + Dir() + "\" no son de confianza: ")) << todo;
      EXPECT_NE(todo.find("No se firma, mueve ni ejecuta nada con ellos hasta que sólo root, la cuenta de servicio " +
                          cuenta_.Nombre() + " y el grupo de administradores " + admins_.Nombre() +
                          " puedan escribirlos"),
                std::string::npos)
          << todo;
    }
  }
}

// Every directory from '/' down to the profiles directory counts, as sshd's
// StrictModes checks them all: one the members' group may write (where a
// member could swap the profiles directory for another) is refused, saying
// which and the line root runs; with the sticky bit, a directory of the
// account's in it is trusted, and a member's link there is not followed.
// An ACL entry above the profiles refuses them too.
TEST_F(ConfianzaPerfiles, EveryDirectoryAboveTheProfilesCounts) {
  const std::string raiz = inst_.Raiz();
  const std::string q = "\"" + raiz + "\"";
  // The name as root's line gives it, for a shell.
  const std::string r = *qz::texto::PalabraShell(raiz);
  const std::string enlace = raiz + "/enlace";
  const auto restaura = [&] {
    ::unlink(enlace.c_str());
    Orden({"setfacl", "-b", raiz});
    ASSERT_EQ(::chown(raiz.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(raiz.c_str(), 0711), 0);
  };
  const auto delGrupo = [&](mode_t modo) {
    ASSERT_EQ(::chown(raiz.c_str(), 0, miembro_.Gid()), 0);
    ASSERT_EQ(::chmod(raiz.c_str(), modo), 0);
  };
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    std::string perfiles;  // the profiles directory as `path` names it
    bool confia;
    std::string motivo;
  };
  const std::vector<Caso> casos = {
      {"the members' group writes the directory above", [&] { delGrupo(02775); }, Dir(), false,
       "los miembros del grupo " + miembro_.Nombre() + " pueden escribir en " + q + " (root lo corrige con: chmod g-w " +
           r + ", o chmod +t " + r},
      {"anyone writes it", [&] { ASSERT_EQ(::chmod(raiz.c_str(), 0777), 0); }, Dir(), false,
       "cualquier usuario puede escribir en " + q + " (root lo corrige con: chmod go-w " + r},
      {"the members' group writes it, sticky", [&] { delGrupo(01775); }, Dir(), true, ""},
      {"an ACL entry lets a member write it", [&] { Orden({"setfacl", "-m", "u:" + miembro_.Nombre() + ":rwx", raiz}); },
       Dir(), false,
       "el usuario " + miembro_.Nombre() + " puede escribir en " + q + " (ACL) (root lo corrige con: setfacl -m u:" +
           miembro_.Nombre() + ":rx " + r + ")"},
      {"root's link on the way", [&] { ASSERT_EQ(::symlink(Dir().c_str(), enlace.c_str()), 0); }, enlace, true, ""},
      {"a member's link on the way, in the sticky directory",
       [&] {
         delGrupo(01775);
         ASSERT_EQ(miembro_.Hace({{"enlace", Dir(), enlace}}), 0);
       },
       enlace, false, "el enlace simbólico \"" + enlace + "\" pertenece al usuario " + miembro_.Nombre()},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    restaura();
    c.prepara();
    inst_.Escribe(inst_.Instalacion() + "/path", c.perfiles);
    std::string motivo;
    EXPECT_EQ(perfiles::RutaDeConfianza(c.perfiles, "aplicqz.cfg", &motivo), c.confia) << motivo;
    EXPECT_NE(motivo.find(c.motivo), std::string::npos) << motivo;
    std::string todo;
    EXPECT_EQ(perfiles::PerfilesDeConfianza(&todo), c.confia) << todo;
    if (!c.confia) {
      EXPECT_TRUE(todo.starts_with("Los perfiles de \"" + c.perfiles + "\" no son de confianza: " + c.motivo)) << todo;
    }
  }
  restaura();
  inst_.Escribe(inst_.Instalacion() + "/path", Dir());
}

// Root runs an administrator's command as the services' account, with no
// capability and no-new-privileges; from profiles a member could write it
// runs nothing, and never as root.
TEST_F(ConfianzaPerfiles, ThePostEnablingCommandRunsAsTheAccountOnlyFromTrustedProfiles) {
  const std::string salida = inst_.Raiz() + "/salida";
  ASSERT_EQ(::mkdir(salida.c_str(), 0700), 0);
  ASSERT_EQ(::chown(salida.c_str(), cuenta_.Uid(), cuenta_.Gid()), 0);
  const std::string orden = "/bin/sh -c \"id -u > " + salida + "/uid; grep -E '^(NoNewPrivs|CapEff|CapPrm):' "
                            "/proc/self/status > " + salida + "/estado\"";

  auto r = perfiles::EjecutaProcesoPosterior(orden);
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(r.codigo, 0);
  EXPECT_EQ(inst_.Lee(salida + "/uid"), std::to_string(cuenta_.Uid()) + "\n");
  EXPECT_EQ(inst_.Lee(salida + "/estado"), "CapPrm:\t0000000000000000\nCapEff:\t0000000000000000\nNoNewPrivs:\t1\n");

  ::unlink((salida + "/uid").c_str());
  Anterior();  // every member writes the profiles
  r = perfiles::EjecutaProcesoPosterior(orden);
  EXPECT_FALSE(r.iniciado);
  EXPECT_TRUE(r.textoError.starts_with("Los perfiles de \"" + Dir() + "\" no son de confianza")) << r.textoError;
  EXPECT_FALSE(qz::ficheros::Existe(salida + "/uid"));

  // A member's own program too: a command another member wrote would run
  // with this member's rights.
  std::string porque;
  EXPECT_EQ(miembro_.Ejecuta("ProcesoPosterior", {"/bin/true"}, &porque), 2);
  EXPECT_TRUE(porque.starts_with("Los perfiles de \"" + Dir() + "\" no son de confianza")) << porque;
  Instalada();
  EXPECT_EQ(miembro_.Ejecuta("ProcesoPosterior", {"/bin/true"}, &porque), 0) << porque;

  // An account that is root itself, or none: nothing runs (the profiles
  // root's, trusted whatever the account).
  for (const std::string& r : {Dir(), Fichero()}) ASSERT_EQ(::chown(r.c_str(), 0, -1), 0);
  for (const std::string& cuenta : {std::string("root"), cuenta_.Nombre() + "x"}) {
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CuentaServicio", cuenta));
    r = perfiles::EjecutaProcesoPosterior(orden);
    EXPECT_FALSE(r.iniciado) << cuenta;
    EXPECT_NE(r.textoError.find("nunca se ejecuta como root"), std::string::npos) << r.textoError;
    EXPECT_FALSE(qz::ficheros::Existe(salida + "/uid"));
  }
}

// Saving: a member who is no administrator is told who may write the
// profiles and how an operator makes someone an administrator; an
// administrator may.
TEST_F(ConfianzaPerfiles, AMemberIsToldWhoMayWriteTheProfiles) {
  EXPECT_EQ(admin_.Ejecuta("PuedeEscribirPerfiles"), 0);
  std::string t;
  EXPECT_EQ(miembro_.Ejecuta("PuedeEscribirPerfiles", {}, &t), 1);
  EXPECT_TRUE(t.starts_with("No se han guardado los cambios: el usuario " + miembro_.Nombre() +
                            " no puede escribir en \"" + Dir() + "\"")) << t;
  EXPECT_NE(t.find("Sólo pueden escribir los perfiles root, la cuenta de servicio " + cuenta_.Nombre() +
                   " y los administradores de la instalación, los miembros del grupo " + admins_.Nombre()),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("usermod -a -G " + admins_.Nombre() + " USUARIO"), std::string::npos) << t;
  EXPECT_NE(t.find("marca \"Administrador\""), std::string::npos) << t;
}

// Whoever writes the profiles and whatever its umask, every profile file it
// makes gets the same rights as the others: the record files as the
// configuration files, in a directory the group may write (the earlier
// layout) as in one laid out with the administrators' default ACL.
TEST(ConfianzaPerfilesModos, EveryProfileFileIsMadeAlike) {
  InstalacionTemporal inst;
  const std::string dir = inst.Perfiles();
  const bool acl = qz::proceso::EjecutaArgv({"setfacl", "-m", "d:g:" + std::to_string(::getegid()) + ":rwx", dir}).codigo == 0;
  for (const mode_t modoDir : {mode_t{02770}, mode_t{02750}}) {
    mode_t primero = 0;
    for (const mode_t mascara : {mode_t{022}, mode_t{077}, mode_t{007}}) {
      SCOPED_TRACE(std::to_string(modoDir) + " umask " + std::to_string(mascara));
      for (const char* f : {"userqz.cfg", "config.cfg", "cnx.cfg", "aplicqz.cfg"}) ::unlink((dir + "/" + f).c_str());
      ASSERT_EQ(::chmod(dir.c_str(), modoDir), 0);
      {
        const UmaskPrueba u(mascara);
        CParametrosConfiguracion c;
        c.m_sPuertoServQZ = "8300";
        testing::internal::CaptureStdout();
        ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
        ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
        testing::internal::GetCapturedStdout();
        CPerfilesQZ p;
        const t_Usuario usuario = Usuario("ANA", 0);
        ASSERT_EQ(p.InsertarUsuario(&usuario, true), 1);
      }
      struct stat usuarios {}, config {}, cnx {};
      ASSERT_EQ(::stat((dir + "/userqz.cfg").c_str(), &usuarios), 0);
      ASSERT_EQ(::stat((dir + "/config.cfg").c_str(), &config), 0);
      ASSERT_EQ(::stat((dir + "/cnx.cfg").c_str(), &cnx), 0);
      EXPECT_EQ(usuarios.st_mode & 07777, config.st_mode & 07777);
      EXPECT_EQ(usuarios.st_mode & 07777, cnx.st_mode & 07777);
      // With the default ACL, the umask has no say at all.
      if (primero == 0) primero = usuarios.st_mode & 07777;
      if (acl) {
        EXPECT_EQ(usuarios.st_mode & 07777, primero);
      }
    }
  }
}

}  // namespace
}  // namespace qz::prueba
