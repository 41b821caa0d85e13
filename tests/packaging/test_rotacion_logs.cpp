// The logs the operator's guide says to rotate, rotated by logrotate with the
// guide's own stanzas (read from docs/operator-guide.md, "## Logs", so the
// guide and this test cannot drift apart) on an installation made as
// `make install` makes it (cmake --install, post-install.sh) into a
// temporary prefix: logrotate finds nothing to refuse in them (both logs lie
// in directories of the services' account, where logrotate acts as that
// account), rotates both logs, and the server's next line makes a new
// servicio.out of the account's in the server's directory.
//
// Needs root (post-install.sh makes the account quillexqz, and the server's
// line is written as that account); skipped otherwise. The account and the
// groups the test made are removed after it; it runs alone with the other
// tests that make the account (ctest RESOURCE_LOCK).
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "server/LogServidor.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"

namespace {

using namespace qz::prueba;

constexpr const char* kCuenta = "quillexqz";
constexpr const char* kLogrotate = "/usr/sbin/logrotate";
using Salida = SalidaPrograma;

Salida Ejecuta(const std::vector<std::string>& argv) { return EjecutaCapturando(argv, {}, argv[0]); }

std::string Lee(const std::string& ruta) {
  std::string datos;
  qz::ficheros::LeeFichero(ruta, datos);
  return datos;
}

std::optional<struct stat> Estado(const std::string& ruta) {
  struct stat st {};
  if (::lstat(ruta.c_str(), &st) != 0) return std::nullopt;
  return st;
}

// The logrotate stanzas of the guide's "Logs" section: its indented blocks
// from a line that ends with "{" to the line "}".
std::vector<std::string> EstrofasDeLaGuia() {
  const std::string guia = Lee(DirectorioFuentes() + "/docs/operator-guide.md");
  const std::size_t inicio = guia.find("\n## Logs\n");
  if (inicio == std::string::npos) return {};
  const std::size_t fin = guia.find("\n## ", inicio + 1);
  std::istringstream seccion(guia.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
  std::vector<std::string> estrofas;
  std::string actual;
  bool dentro = false;
  for (std::string linea; std::getline(seccion, linea);) {
    const std::size_t texto = linea.find_first_not_of(' ');
    if (texto == std::string::npos) continue;
    const std::string limpia = linea.substr(texto);
    if (!dentro && texto > 0 && limpia.size() > 1 && limpia.back() == '{') {
      dentro = true;
      actual.clear();
    }
    if (!dentro) continue;
    actual += limpia + "\n";
    if (limpia == "}") {
      estrofas.push_back(actual);
      dentro = false;
    }
  }
  return estrofas;
}

// The groups make install's sysusers file makes beside the account.
constexpr const char* kGruposInstalacion[] = {kCuenta, "quillexqz-claves", "quillexqz-admin"};

class RotacionLogs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root: make install's account and the server's line written as it";
    for (const char* p : {kLogrotate, "/usr/bin/systemd-sysusers", "/usr/bin/systemd-tmpfiles"})
      if (::access(p, X_OK) != 0) GTEST_SKIP() << p << " is missing (scripts/install-deps.sh installs it)";
    for (const char* g : kGruposInstalacion)
      if (::getgrnam(g) != nullptr) gruposPrevios_.emplace_back(g);
    cuentaPrevia_ = ::getpwnam(kCuenta) != nullptr;
    // The account's runtime directory, which the tmpfiles.d file makes:
    // removed with the test unless it was there before.
    runtimePrevio_ = ::access("/run/quillexqz", F_OK) == 0;
    raiz_ = CreaDirectorioTemporal("qzrotacion");
    ASSERT_EQ(::chmod(raiz_.c_str(), 0755), 0);  // the account reaches the installation through it
    prefijo_ = raiz_ + "/quillexqz";
    const std::string registro = raiz_ + "/registry.ini";
    if (const char* r = std::getenv("QUILLEXQZ_REGISTRY")) registroAnterior_ = r;
    ::setenv("QUILLEXQZ_REGISTRY", registro.c_str(), 1);
    const Salida instala = Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_});
    ASSERT_EQ(instala.codigo, 0) << "the whole build must be there:\n" << instala.texto;
    const Salida post = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro});
    ASSERT_EQ(post.codigo, 0) << post.texto;
    const passwd* pw = ::getpwnam(kCuenta);
    ASSERT_NE(pw, nullptr) << post.texto;
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  void TearDown() override {
    if (!runtimePrevio_) ::rmdir("/run/quillexqz");
    if (!cuentaPrevia_ && ::getpwnam(kCuenta) != nullptr) {
      const Salida s = Ejecuta({"userdel", kCuenta});
      EXPECT_EQ(s.codigo, 0) << s.texto;
    }
    for (const char* g : kGruposInstalacion) {
      bool previo = false;
      for (const std::string& p : gruposPrevios_) previo = previo || p == g;
      if (!previo && ::getgrnam(g) != nullptr) {
        const Salida s = Ejecuta({"groupdel", g});
        EXPECT_EQ(s.codigo, 0) << s.texto;
      }
    }
    if (registroAnterior_) {
      ::setenv("QUILLEXQZ_REGISTRY", registroAnterior_->c_str(), 1);
    } else {
      ::unsetenv("QUILLEXQZ_REGISTRY");
    }
    if (!raiz_.empty()) BorraArbol(raiz_);
  }

  // One line of the server's log, written as the server writes it: by the
  // services' account with its unit's umask.
  void LineaDelServidor(const std::string& texto) {
    const pid_t hijo = qz::prueba::ForkSinHilos();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      ::umask(0007);
      if (::setgroups(0, nullptr) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) ::_exit(2);
      if (!LeeDirectorioInstalacion()) ::_exit(3);
      EscribeLogServicio(texto.c_str());
      ::_exit(0);
    }
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0) << estado;
  }

  // logrotate with the guide's stanzas, this installation in place of
  // /opt/quillexqz, and a state file of its own.
  Salida Logrotate(const std::vector<std::string>& estrofas, const std::string& opcion) {
    const std::string configuracion = raiz_ + "/logrotate.conf";
    {
      std::ofstream f(configuracion);
      for (std::string e : estrofas) {
        for (std::size_t p; (p = e.find("/opt/quillexqz/")) != std::string::npos;)
          e.replace(p, 14, prefijo_);
        f << e;
      }
    }
    EXPECT_EQ(::chmod(configuracion.c_str(), 0644), 0);
    return Ejecuta({kLogrotate, opcion, "-s", raiz_ + "/logrotate.estado", configuracion});
  }

  std::string raiz_, prefijo_;
  std::optional<std::string> registroAnterior_;
  std::vector<std::string> gruposPrevios_;
  bool cuentaPrevia_ = true;
  bool runtimePrevio_ = true;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

TEST_F(RotacionLogs, TheGuidesStanzasRotateBothLogs) {
  const std::vector<std::string> estrofas = EstrofasDeLaGuia();
  ASSERT_EQ(estrofas.size(), 2u) << "the stanzas of servicio.out and of the XML-signature service's log";
  const std::string servicio = prefijo_ + "/servicio/servicio.out";
  const std::string xades = prefijo_ + "/XAdES/servicio/ServicioFirmaXml.log";
  LineaDelServidor("primera semana");
  std::ofstream(xades, std::ios::app) << "servicio de firma: primera semana\n";
  const auto nuevo = Estado(servicio);
  ASSERT_TRUE(nuevo);
  EXPECT_EQ(nuevo->st_uid, uid_);
  EXPECT_EQ(nuevo->st_mode & 07777, 0640u);

  // What logrotate would do, said without doing it: nothing refused.
  const Salida prueba = Logrotate(estrofas, "-d");
  EXPECT_EQ(prueba.codigo, 0) << prueba.texto;
  EXPECT_EQ(prueba.texto.find("error"), std::string::npos) << prueba.texto;

  const Salida primera = Logrotate(estrofas, "-f");
  ASSERT_EQ(primera.codigo, 0) << primera.texto;
  EXPECT_EQ(primera.texto.find("error"), std::string::npos) << primera.texto;
  EXPECT_FALSE(Estado(servicio)) << "nocreate: the server's next line makes it";
  EXPECT_NE(Lee(servicio + ".1").find("primera semana"), std::string::npos);
  // The service keeps its log open: emptied in place, still the account's
  // alone to write; the group reads it and its copy.
  EXPECT_EQ(Lee(xades), "");
  EXPECT_EQ(Lee(xades + ".1"), "servicio de firma: primera semana\n");
  for (const std::string& r : {servicio + ".1", xades, xades + ".1"}) {
    const auto st = Estado(r);
    ASSERT_TRUE(st) << r;
    EXPECT_EQ(st->st_uid, uid_) << r;
    EXPECT_EQ(st->st_gid, gid_) << r;
  }
  for (const std::string& r : {xades, xades + ".1"}) EXPECT_EQ(Estado(r)->st_mode & 07777, 0640u) << r;

  // The next line makes a new log, the account's; the next rotation
  // compresses the one before.
  LineaDelServidor("segunda semana");
  const auto otro = Estado(servicio);
  ASSERT_TRUE(otro);
  EXPECT_EQ(otro->st_uid, uid_);
  EXPECT_EQ(otro->st_mode & 07777, 0640u);
  EXPECT_EQ(Lee(servicio).find("primera semana"), std::string::npos);
  std::ofstream(xades, std::ios::app) << "servicio de firma: segunda semana\n";
  const Salida segunda = Logrotate(estrofas, "-f");
  ASSERT_EQ(segunda.codigo, 0) << segunda.texto;
  EXPECT_TRUE(Estado(servicio + ".2.gz")) << segunda.texto;
  EXPECT_NE(Lee(servicio + ".1").find("segunda semana"), std::string::npos);
  EXPECT_TRUE(Estado(xades + ".2.gz")) << segunda.texto;
}

}  // namespace
