// The server installed and run as a service, the way the operator's guide
// (docs/operator-guide.md) goes: `make install`'s two steps (cmake --install,
// post-install.sh) into a temporary prefix, the services' account and
// directories they set up, the guide's commands that put the files in
// place, the units checked by systemd-analyze, ServicioQZ run as that
// account serving ClienteQZ, and the XML-signature service's start script
// run as that account. These need root (they create the account and switch
// to it with setpriv); run as anyone else they are skipped.
//
// The account quillexqz (and its group) is removed after each test that
// made it; one that was there before stays. The tests of this program do
// not run at the same time (ctest RESOURCE_LOCK), so that none removes the
// account under another.
#include <fcntl.h>
#include <glob.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosXadesBes.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/colas.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "server/LogServidor.h"
#include "server/ServidoresQZ.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/ocupante_puerto.h"
#include "tests/support/pki.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/red.h"

namespace {

using namespace qz::prueba;
namespace fs = std::filesystem;

constexpr const char* kCuenta = "quillexqz";
// The group through which earlier installations let the account read every
// signer's key: no longer made.
constexpr const char* kGrupoClaves = "quillexqz-claves";
constexpr const char* kGrupoAdministradores = "quillexqz-admin";

struct Salida {
  int codigo = -1;
  std::string texto;
};

Salida Ejecuta(const std::vector<std::string>& argv, const std::string& directorio = {}) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  op.directorio = directorio;
  op.limite = std::chrono::minutes(5);
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  if (!r.iniciado) return {-1, argv[0] + ": " + r.textoError};
  return {r.codigo, r.salida};
}

// systemd-analyze with `argumentos`, with a /run/systemd of its own: its
// unit loader leaves a mark there, which the machine's keeps otherwise.
std::vector<std::string> AnalizaSystemd(const std::vector<std::string>& argumentos) {
  std::vector<std::string> argv = {ProgramaPrueba("qzprueba_aparte"), "--vacio", "/run/systemd", "--",
                                   "/usr/bin/systemd-analyze"};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  return argv;
}

// The command line run as the services' account, as systemd runs the unit.
std::vector<std::string> ComoCuenta(std::vector<std::string> argv) { return qz::prueba::ComoCuenta(kCuenta, argv); }

std::string Lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Existe(const std::string& programa) { return ::access(programa.c_str(), X_OK) == 0; }

// The value of a line of a process's /proc/PID/status ("NoNewPrivs" ...).
std::string LineaEstado(pid_t pid, const std::string& clave) {
  std::istringstream estado(Lee("/proc/" + std::to_string(pid) + "/status"));
  for (std::string linea; std::getline(estado, linea);)
    if (linea.rfind(clave + ":", 0) == 0) {
      const std::size_t valor = linea.find_first_not_of(" \t", clave.size() + 1);
      return valor == std::string::npos ? std::string() : linea.substr(valor);
    }
  return {};
}

class InstalacionServicio : public ::testing::Test {
 protected:
  void SetUp() override {
    if (::geteuid() != 0)
      GTEST_SKIP() << "needs root: it creates the services' account and runs the programs as it (setpriv)";
    for (const char* p : {"/usr/bin/setpriv", "/usr/bin/systemd-sysusers", "/usr/bin/systemd-tmpfiles",
                          "/usr/bin/systemd-analyze"})
      if (!Existe(p)) GTEST_SKIP() << p << " is missing (scripts/install-deps.sh installs it)";
    cuentaPrevia_ = ::getpwnam(kCuenta) != nullptr;
    // The account's runtime directory, which the tmpfiles.d file makes:
    // removed with the test unless it was there before.
    runtimePrevio_ = ::access("/run/quillexqz", F_OK) == 0;
    grupoPrevio_ = ::getgrnam(kCuenta) != nullptr;
    clavesPrevio_ = ::getgrnam(kGrupoClaves) != nullptr;
    administradoresPrevio_ = ::getgrnam(kGrupoAdministradores) != nullptr;
    raiz_ = CreaDirectorioTemporal("qzservicio");
    ASSERT_EQ(::chmod(raiz_.c_str(), 0755), 0);  // the account reaches the installation through it
    prefijo_ = raiz_ + "/quillexqz";
    registro_ = raiz_ + "/registry.ini";
    if (const char* r = std::getenv("QUILLEXQZ_REGISTRY")) registroAnterior_ = r;
    ::setenv("QUILLEXQZ_REGISTRY", registro_.c_str(), 1);
    // The temporary files of every program the test starts (the server's
    // answer directory of the start script among them) stay in its tree,
    // also when a program is ended before it cleans up.
    const std::string temporal = raiz_ + "/tmp";
    ASSERT_EQ(::mkdir(temporal.c_str(), 01777), 0);
    ASSERT_EQ(::chmod(temporal.c_str(), 01777), 0);
    for (const char* v : {"TMP", "TMPDIR"}) {
      if (const char* t = std::getenv(v)) temporalesAnteriores_.emplace_back(v, t);
      ::setenv(v, temporal.c_str(), 1);
    }

    // make install, after its build: the install rules, then post-install.sh.
    const Salida instala = Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_});
    ASSERT_EQ(instala.codigo, 0) << "the whole build must be there:\n" << instala.texto;
    postInstalacion_ = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro_});
    ASSERT_EQ(postInstalacion_.codigo, 0) << postInstalacion_.texto;
    const passwd* pw = ::getpwnam(kCuenta);
    ASSERT_NE(pw, nullptr) << postInstalacion_.texto;
    uid_ = pw->pw_uid;
    gid_ = pw->pw_gid;
  }
  void TearDown() override {
    // The queue is the account's: removed whoever owns it, with the lock.
    restos_.reset();
    // A signature service the start script left running from this prefix.
    if (!prefijo_.empty()) {
      const pid_t pid = std::atoi(Lee(prefijo_ + "/XAdES/servicio/ServicioFirmaXml.pid").c_str());
      std::error_code e;
      if (pid > 0 && fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", e) == prefijo_ + "/ServicioFirmaXml") {
        ::kill(pid, SIGTERM);
        EsperaHasta([&] { return ::kill(pid, 0) != 0; });
      }
      // And whatever else of this installation still runs as the account (a
      // start script the stopped server left waiting for the service).
      TerminaProcesosDeLaInstalacion();
    }
    if (!runtimePrevio_) ::rmdir("/run/quillexqz");
    // The account and its group, when this test made them.
    if (!cuentaPrevia_ && ::getpwnam(kCuenta) != nullptr) {
      EXPECT_TRUE(OrdenCuentas({"userdel", kCuenta}));
    }
    if (!grupoPrevio_ && ::getgrnam(kCuenta) != nullptr) {
      EXPECT_TRUE(OrdenCuentas({"groupdel", kCuenta}));
    }
    if (!administradoresPrevio_ && ::getgrnam(kGrupoAdministradores) != nullptr) {
      EXPECT_TRUE(OrdenCuentas({"groupdel", kGrupoAdministradores}));
    }
    ::unsetenv("TMP");
    ::unsetenv("TMPDIR");
    for (const auto& [v, t] : temporalesAnteriores_) ::setenv(v.c_str(), t.c_str(), 1);
    if (registroAnterior_) {
      ::setenv("QUILLEXQZ_REGISTRY", registroAnterior_->c_str(), 1);
    } else {
      ::unsetenv("QUILLEXQZ_REGISTRY");
    }
    if (!raiz_.empty()) BorraArbol(raiz_);
  }

  // The account's processes: all of them when this test made the account,
  // else those whose command line names this installation.
  std::vector<pid_t> ProcesosDeLaInstalacion() const {
    std::vector<pid_t> r;
    std::error_code e;
    for (const auto& entrada : fs::directory_iterator("/proc", e)) {
      const std::string nombre = entrada.path().filename();
      if (nombre.find_first_not_of("0123456789") != std::string::npos) continue;
      struct stat st {};
      if (::stat(entrada.path().c_str(), &st) != 0 || st.st_uid != uid_) continue;
      if (!cuentaPrevia_ || Lee(entrada.path().string() + "/cmdline").find(prefijo_) != std::string::npos)
        r.push_back(std::atoi(nombre.c_str()));
    }
    return r;
  }
  // A home directory of the member's own under the test's root; empty when
  // it could not be made.
  std::string CasaDe(const CuentaTemporal& m) const {
    const std::string casa = raiz_ + "/casa";
    if (::mkdir(casa.c_str(), 0700) != 0 || ::chown(casa.c_str(), m.Uid(), m.Gid()) != 0) return {};
    return casa;
  }
  // Whether a start script of this installation still runs (it may still be
  // checking the service after it listens).
  bool QssCorre() const {
    for (pid_t p : ProcesosDeLaInstalacion())
      if (Lee("/proc/" + std::to_string(p) + "/cmdline").find(prefijo_ + "/XAdES/qss.sh") != std::string::npos)
        return true;
    return false;
  }
  // A start script's children (its pauses) outlive it for a moment: ended
  // until none is left.
  void TerminaProcesosDeLaInstalacion() const {
    if (uid_ == 0) return;
    EsperaHasta([&] {
      const std::vector<pid_t> quedan = ProcesosDeLaInstalacion();
      for (pid_t p : quedan) ::kill(p, SIGKILL);
      return quedan.empty();
    });
  }

  std::string raiz_, prefijo_, registro_;
  std::optional<std::string> registroAnterior_;
  std::vector<std::pair<std::string, std::string>> temporalesAnteriores_;
  Salida postInstalacion_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  int clave_ = 0;
  std::unique_ptr<RestosServidor> restos_;
  bool cuentaPrevia_ = true;
  bool runtimePrevio_ = true;
  bool grupoPrevio_ = true;
  bool clavesPrevio_ = true;
  bool administradoresPrevio_ = true;
};

// The guide's commands of a section that begin with `comienzo`: its code
// spans that do ("install ": those that install files).
std::vector<std::string> OrdenesDeLaGuia(const std::string& seccion, const std::string& comienzo = "install ") {
  const std::string guia = Lee(DirectorioFuentes() + "/docs/operator-guide.md");
  const std::size_t inicio = guia.find("\n## " + seccion + "\n");
  if (inicio == std::string::npos) return {};
  const std::size_t fin = guia.find("\n## ", inicio + 1);
  const std::string texto = guia.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio);
  std::vector<std::string> ordenes;
  for (std::size_t a = texto.find('`'); a != std::string::npos; a = texto.find('`', a + 1)) {
    const std::size_t b = texto.find('`', a + 1);
    if (b == std::string::npos) break;
    std::string orden = texto.substr(a + 1, b - a - 1);
    // A span that goes on over lines is one line: the line end and the
    // indent that follows it are one blank.
    std::replace(orden.begin(), orden.end(), '\n', ' ');
    orden.erase(std::unique(orden.begin(), orden.end(), [](char x, char y) { return x == ' ' && y == ' '; }),
                orden.end());
    if (orden.rfind(comienzo, 0) == 0) ordenes.push_back(orden);
    a = b;
  }
  return ordenes;
}

// The code blocks of a section of the guide (lines indented four blanks
// past their paragraph, after a blank line), each as the text of its lines.
std::vector<std::string> BloquesDeLaGuia(const std::string& seccion) {
  const std::string guia = Lee(DirectorioFuentes() + "/docs/operator-guide.md");
  const std::size_t inicio = guia.find("\n## " + seccion + "\n");
  if (inicio == std::string::npos) return {};
  const std::size_t fin = guia.find("\n## ", inicio + 1);
  std::istringstream texto(guia.substr(inicio, fin == std::string::npos ? std::string::npos : fin - inicio));
  std::vector<std::string> bloques;
  bool enBloque = false, blanca = false;
  for (std::string linea; std::getline(texto, linea);) {
    const bool codigo = linea.rfind("    ", 0) == 0 && linea.find_first_not_of(' ') != std::string::npos &&
                        (enBloque || blanca);
    if (codigo) {
      if (!enBloque) bloques.emplace_back();
      bloques.back() += linea.substr(linea.find_first_not_of(' ')) + "\n";
    }
    enBloque = codigo;
    blanca = linea.find_first_not_of(' ') == std::string::npos;
  }
  return bloques;
}

// `texto` with each `de` replaced by its `por`, in one pass from its start:
// at each place the first `de` that begins there wins, and what was put in
// is not looked at again.
std::string Sustituye(const std::string& texto, const std::vector<std::pair<std::string, std::string>>& cambios) {
  std::string r;
  for (std::size_t i = 0; i < texto.size();) {
    const auto cambio = std::find_if(cambios.begin(), cambios.end(),
                                     [&](const auto& c) { return texto.compare(i, c.first.size(), c.first) == 0; });
    if (cambio == cambios.end()) {
      r += texto[i++];
      continue;
    }
    r += cambio->second;
    i += cambio->first.size();
  }
  return r;
}

TEST_F(InstalacionServicio, OperatorStepsFromInstallToAServedRequest) {
  EXPECT_NE(postInstalacion_.texto.find("Account quillexqz and its directories set up"), std::string::npos)
      << postInstalacion_.texto;
  // What the tmpfiles.d file gave the account: the installation and its
  // XAdES folder are root's alone (nobody else creates a name there), the
  // account writes its own files in its two directories of the
  // installation; the profiles are its own.
  struct Directorio {
    std::string ruta;
    unsigned modo;
    uid_t dueno;
    gid_t grupo;
  };
  for (const Directorio& d : {Directorio{prefijo_, 0755, 0, 0}, Directorio{prefijo_ + "/XAdES", 0755, 0, 0},
                              Directorio{prefijo_ + "/servicio", 02750, uid_, gid_},
                              Directorio{prefijo_ + "/XAdES/servicio", 02750, uid_, gid_},
                              Directorio{prefijo_ + "/XAdES/servicio/ServicioFirmaXml.log", 0640, uid_, gid_},
                              // With an ACL the group bits are its mask: the group itself reads.
                              Directorio{prefijo_ + "/perfiles", 02770, uid_, gid_},
                              Directorio{prefijo_ + "/perfiles/userqz.log", 0660, uid_, gid_},
                              Directorio{prefijo_ + "/perfiles/log", 02770, uid_, gid_},
                              Directorio{prefijo_ + "/perfiles/log-rec", 02770, uid_, gid_},
                              Directorio{prefijo_ + "/perfiles/avisos", 02770, uid_, gid_}}) {
    struct stat st {};
    ASSERT_EQ(::lstat(d.ruta.c_str(), &st), 0) << d.ruta;
    EXPECT_EQ(st.st_mode & 07777, d.modo) << d.ruta;
    EXPECT_EQ(st.st_uid, d.dueno) << d.ruta;
    EXPECT_EQ(st.st_gid, d.grupo) << d.ruta;
  }
  // No group reads the signers' keys: what make install makes is the
  // account and its own group, and no group it would be put in.
  std::istringstream usuarios(Lee(prefijo_ + "/systemd/sysusers.d/quillexqz.conf"));
  std::vector<std::string> lineas;
  for (std::string l; std::getline(usuarios, l);)
    if (!l.empty() && l[0] != '#') lineas.push_back(l);
  EXPECT_EQ(lineas, (std::vector<std::string>{"u quillexqz - \"QuillexQZ signing services\" /nonexistent /usr/sbin/nologin",
                                               "g quillexqz-admin -"}));
  // The profiles: the administrators write them through the directory's
  // ACL (and the default ACL its new files take); the members read them;
  // and the programs that act for everyone trust them so.
  const Salida acl = Ejecuta({"getfacl", "-cp", prefijo_ + "/perfiles"});
  for (const char* e : {"group::r-x", "group:quillexqz-admin:rwx", "default:group::r-x",
                        "default:group:quillexqz-admin:rwx", "other::---"})
    EXPECT_NE(acl.texto.find(std::string(e) + "\n"), std::string::npos) << e << "\n" << acl.texto;
  EXPECT_NE(postInstalacion_.texto.find("usermod -a -G quillexqz-admin USER"), std::string::npos)
      << postInstalacion_.texto;
  if (!clavesPrevio_) {
    EXPECT_EQ(::getgrnam(kGrupoClaves), nullptr) << postInstalacion_.texto;
  }
  // The guide's commands that put the account, the directories and the
  // units where systemd reads them, as written, into an empty root (Debian
  // has no /etc/sysusers.d until something makes it): the installation's
  // /opt/quillexqz is this prefix, /etc that root's; a word with "*" is
  // expanded as the shell would.
  const std::vector<std::string> ordenes = OrdenesDeLaGuia("Running the server as a service");
  EXPECT_EQ(ordenes.size(), 3u);
  const std::string etc = raiz_ + "/raiz/etc";
  for (const std::string& orden : ordenes) {
    std::vector<std::string> argv;
    std::istringstream palabras(orden);
    for (std::string p; palabras >> p;) {
      if (p.rfind("/opt/quillexqz", 0) == 0) p = prefijo_ + p.substr(14);
      if (p.rfind("/etc/", 0) == 0) p = etc + p.substr(4);
      if (p.find('*') == std::string::npos) {
        argv.push_back(p);
        continue;
      }
      glob_t g{};
      if (::glob(p.c_str(), 0, nullptr, &g) == 0)
        for (std::size_t i = 0; i < g.gl_pathc; ++i) argv.push_back(g.gl_pathv[i]);
      ::globfree(&g);
    }
    const Salida s = Ejecuta(argv);
    EXPECT_EQ(s.codigo, 0) << orden << "\n" << s.texto;
  }
  for (const auto& [instalado, fuente] :
       {std::pair{etc + "/sysusers.d/quillexqz.conf", prefijo_ + "/systemd/sysusers.d/quillexqz.conf"},
        std::pair{etc + "/tmpfiles.d/quillexqz.conf", prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf"},
        std::pair{etc + "/systemd/system/quillexqz.service", prefijo_ + "/systemd/quillexqz.service"},
        std::pair{etc + "/systemd/system/quillex-signature-services.service",
                  prefijo_ + "/systemd/quillex-signature-services.service"}}) {
    struct stat st {};
    ASSERT_EQ(::stat(instalado.c_str(), &st), 0) << instalado;
    EXPECT_EQ(st.st_mode & 07777, 0644u) << instalado;
    EXPECT_EQ(Lee(instalado), Lee(fuente)) << instalado;
  }

  // systemd takes the installed units as they are: the programs they start
  // exist, every setting is known.
  const Salida verifica = Ejecuta(AnalizaSystemd({"verify", prefijo_ + "/systemd/quillexqz.service",
                                                  prefijo_ + "/systemd/quillex-signature-services.service"}));
  EXPECT_EQ(verifica.codigo, 0) << verifica.texto;
  EXPECT_EQ(verifica.texto.find("quillex"), std::string::npos) << verifica.texto;
  // Hardened as far as their work allows, writing only where the account
  // writes (this installation's own directories), and nothing that would
  // hide an application's directory or the queues the server shares with
  // its clients.
  const std::string escritura = "ReadWritePaths=-" + prefijo_ + "/servicio -" + prefijo_ + "/XAdES/servicio -" +
                                prefijo_ + "/perfiles\n";
  for (const char* u : {"quillexqz.service", "quillex-signature-services.service"}) {
    SCOPED_TRACE(u);
    const std::string unidad = Lee(prefijo_ + "/systemd/" + u);
    EXPECT_NE(unidad.find(escritura), std::string::npos) << unidad;
    for (const char* d : {"ProtectSystem=full\n", "PrivateDevices=yes\n", "RestrictSUIDSGID=yes\n",
                          "SystemCallArchitectures=native\n",
                          "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6 AF_NETLINK\n"})
      EXPECT_NE(unidad.find(d), std::string::npos) << d;
    for (const char* d : {"PrivateIPC=", "RemoveIPC=", "ProtectHome=", "ProtectSystem=strict", "InaccessiblePaths="})
      EXPECT_EQ(unidad.find(std::string("\n") + d), std::string::npos) << d;
    // systemd's own rating of what the unit still exposes: "OK" (below 4).
    const Salida seguridad = Ejecuta(AnalizaSystemd({"security", "--offline=true", prefijo_ + "/systemd/" + u}));
    const std::size_t nivel = seguridad.texto.find("Overall exposure level for " + std::string(u) + ": ");
    ASSERT_NE(nivel, std::string::npos) << seguridad.texto;
    const double exposicion = std::strtod(seguridad.texto.c_str() + seguridad.texto.find(": ", nivel) + 2, nullptr);
    EXPECT_LT(exposicion, 4.0) << seguridad.texto;
  }
  // The server's unit works in its own directory, and makes it again (as
  // root, before the start) when it went missing: its command, as written.
  const std::string servidor = Lee(prefijo_ + "/systemd/quillexqz.service");
  EXPECT_NE(servidor.find("WorkingDirectory=-" + prefijo_ + "/servicio\n"), std::string::npos);
  const std::string marca = "\nExecStartPre=-+";
  const std::size_t previa = servidor.find(marca);
  ASSERT_NE(previa, std::string::npos) << servidor;
  const std::size_t orden = previa + marca.size();
  std::vector<std::string> crea;
  std::istringstream palabras(servidor.substr(orden, servidor.find('\n', orden) - orden));
  for (std::string p; palabras >> p;) crea.push_back(p);
  fs::remove_all(prefijo_ + "/servicio");
  const Salida rehecho = Ejecuta(crea);
  EXPECT_EQ(rehecho.codigo, 0) << rehecho.texto;
  struct stat propio {};
  ASSERT_EQ(::lstat((prefijo_ + "/servicio").c_str(), &propio), 0);
  EXPECT_EQ(propio.st_mode & 07777, 02750u);
  EXPECT_EQ(propio.st_uid, uid_);

  // The administrator's settings: the server's port, no shares, one signer;
  // written by root here, so handed to the account as the guide says.
  clave_ = ClavePrueba();
  restos_ = std::make_unique<RestosServidor>(clave_);
  const int puerto = clave_ + 8000;
  ASSERT_NO_FATAL_FAILURE(ServidorConUnFirmante(puerto));
  {
    CPerfilesQZ p;
    // An XAdES application: the server's first cycle makes sure the
    // XML-signature service runs, and starts it through XAdES/qss.sh.
    const t_Aplicacion a = Aplicacion("NOMINAS", 3, "XADES_ENVELOPED");  // signs for sending
    ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);
    const t_RelUsuarioGrupoAplicacion r = Relacion("ANA", "", "NOMINAS");
    ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }
  const std::uint16_t puertoXades = PuertoCerrado();
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puertoXades << "\n#TrustStore\n";
  const Salida chown = Ejecuta({"chown", "-R", std::string(kCuenta) + ":" + kCuenta, prefijo_ + "/perfiles"});
  ASSERT_EQ(chown.codigo, 0) << chown.texto;
  const Salida tmpfiles = Ejecuta({"systemd-tmpfiles", "--create", prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf"});
  ASSERT_EQ(tmpfiles.codigo, 0) << tmpfiles.texto;
  // Made by root through the profile store: what the directory's default
  // ACL gives, whatever root's umask.
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupuserqz.cfg", "config.cfg", "cnx.cfg"}) {
    struct stat st {};
    ASSERT_EQ(::stat((prefijo_ + "/perfiles/" + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, uid_) << f;
    // The group bits are the mask; others get nothing (ls -l shows
    // -rw-rw----+, as the guide's table says).
    EXPECT_EQ(st.st_mode & 07777, 0660u) << f;
    // The members' group reads, the administrators write.
    const std::string entradas = Ejecuta({"getfacl", "-cp", prefijo_ + "/perfiles/" + f}).texto;
    EXPECT_NE(entradas.find("mask::rw-\n"), std::string::npos) << f << "\n" << entradas;
    EXPECT_NE(entradas.find("group::r"), std::string::npos) << f << "\n" << entradas;
    EXPECT_EQ(entradas.find("group::rw"), std::string::npos) << f << "\n" << entradas;
    EXPECT_NE(entradas.find("group:quillexqz-admin:rw"), std::string::npos) << f << "\n" << entradas;
  }

  // The unit's command, as the unit runs it (in its WorkingDirectory=).
  ProcesoFondo servicio(ComoCuenta({prefijo_ + "/ServicioQZ"}), prefijo_ + "/servicio");
  ASSERT_TRUE(servicio.Iniciado());
  const std::string log = prefijo_ + "/servicio/servicio.out";
  const std::string arranque = "Servicio arrancado en el puerto: " + std::to_string(puerto);
  const bool arrancado = EsperaHasta([&] { return Lee(log).find(arranque) != std::string::npos; });
  if (!arrancado) {
    servicio.Senal(SIGTERM);
    servicio.Espera();
  }
  ASSERT_TRUE(arrancado) << Lee(log) << servicio.Salida();
  struct stat st {};
  ASSERT_EQ(::stat(log.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  // The XML-signature service the server started, as its own account.
  const std::string escucha = "escuchando en 127.0.0.1:" + std::to_string(puertoXades);
  const std::string logXades = prefijo_ + "/XAdES/servicio/ServicioFirmaXml.log";
  EXPECT_TRUE(EsperaHasta([&] { return Lee(logXades).find(escucha) != std::string::npos; }))
      << Lee(log) << Lee(logXades) << servicio.Salida();
  const std::string pid = Lee(prefijo_ + "/XAdES/servicio/ServicioFirmaXml.pid");
  ASSERT_EQ(::stat(("/proc/" + std::to_string(std::atoi(pid.c_str()))).c_str(), &st), 0) << pid;
  EXPECT_EQ(st.st_uid, uid_);

  // A request of the account's ClienteQZ is served.
  const Salida cliente = Ejecuta(ComoCuenta({prefijo_ + "/ClienteQZ", "-p" + std::to_string(puerto), "250"}));
  EXPECT_EQ(cliente.texto, "Aplicaciones para firmar configuaradas para envio con Quillex\n0Fin de los datos enviados.");
  EXPECT_EQ(cliente.codigo, 0);

  // The start script has given the server its answer (it may still be
  // checking once the service listens): a stop in the middle would end the
  // script with the server, and the server would log that it got none.
  EXPECT_TRUE(EsperaHasta([&] { return !QssCorre(); }));
  servicio.Senal(SIGTERM);
  EXPECT_EQ(servicio.Espera(), 0) << servicio.Salida();
  const std::string texto = Lee(log);
  EXPECT_NE(texto.find("Fin FuncionActividadServicio\r\n"), std::string::npos) << texto;
  EXPECT_EQ(texto.find("Quillex Signature Services no esta arrancado!"), std::string::npos) << texto;
}

// Tries to create a name in the directory ARGS[0] (a file, a directory, a
// link), and to rename and to remove each of its names ARGS[1...]. Says on
// its standard output how each try ended, one line each ("<try> EACCES",
// "<try> hecho" when it succeeded), and returns 0.
QZ_CUERPO(IntentaUnNombre) {
  const std::string& d = args.at(0);
  std::string dice;
  const auto intenta = [&](const std::string& intento, const auto& llamada) {
    const int e = llamada() == 0 ? 0 : errno;
    dice += intento + " " + (e == 0 ? std::string("hecho") : NombreError(e)) + "\n";
  };
  intenta("fichero", [&] {
    const int fd = ::open((d + "/fichero").c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 ? ::close(fd) : -1;
  });
  intenta("directorio", [&] { return ::mkdir((d + "/directorio").c_str(), 0755); });
  intenta("systemctl", [&] { return ::symlink("/usr/bin/python3", (d + "/systemctl").c_str()); });
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string nombre = d + "/" + args[i], otro = d + "/otro";
    intenta("renombra " + args[i], [&] { return ::rename(nombre.c_str(), otro.c_str()); });
    intenta("borra " + args[i], [&] { return ::unlink(nombre.c_str()); });
  }
  return std::fwrite(dice.data(), 1, dice.size(), stdout) == dice.size() ? 0 : 2;
}

// A member of the services' group, and the account itself, on the
// installation as make install lays it out: nobody but root creates,
// replaces or removes a name in the installation directory or its XAdES
// folder (so nothing there is a member's program or a member's link where a
// service writes), and only the account writes its own two directories.
TEST_F(InstalacionServicio, NobodyButRootCreatesANameInTheInstallation) {
  CuentaTemporal miembro("qzmiembro");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  struct Caso {
    std::string directorio;
    bool cuenta;  // whether the account writes there
  };
  for (const Caso& c : {Caso{prefijo_, false}, Caso{prefijo_ + "/XAdES", false}, Caso{prefijo_ + "/XAdES/conf", false},
                        Caso{prefijo_ + "/XAdES/plantillas", false}, Caso{prefijo_ + "/servicio", true},
                        Caso{prefijo_ + "/XAdES/servicio", true}}) {
    SCOPED_TRACE(c.directorio);
    const auto antes = [&] {
      std::vector<std::string> n;
      for (const auto& e : fs::directory_iterator(c.directorio)) n.push_back(e.path().filename());
      std::sort(n.begin(), n.end());
      return n;
    };
    const std::vector<std::string> nombres = antes();
    // Every try refused for want of the right to write the directory.
    std::vector<std::string> intento = {c.directorio};
    intento.insert(intento.end(), nombres.begin(), nombres.end());
    std::string esperado = "fichero EACCES\ndirectorio EACCES\nsystemctl EACCES\n", dice;
    for (const std::string& n : nombres) esperado += "renombra " + n + " EACCES\nborra " + n + " EACCES\n";
    EXPECT_EQ(miembro.Ejecuta("IntentaUnNombre", intento, &dice), 0);
    EXPECT_EQ(dice, esperado);
    EXPECT_EQ(antes(), nombres);
    if (c.cuenta) continue;
    EXPECT_EQ(EjecutaCuerpo(Identidad{uid_, gid_, {}}, "IntentaUnNombre", intento, &dice), 0);
    EXPECT_EQ(dice, esperado);
    EXPECT_EQ(antes(), nombres);
  }
}

// A program that writes files of fixed names in its current directory
// (here RetiraNoFirmados and its RetiraNoFirmados.log), started in the
// installation directory, where it may not write: a member's writes in its
// home directory, the account's in its own directory of the installation;
// the installation gets nothing.
TEST_F(InstalacionServicio, AProgramStartedInTheInstallationWritesItsFilesInItsUsersPlace) {
  CuentaTemporal miembro("qzmiembro");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  const std::string casa = CasaDe(miembro);
  ASSERT_FALSE(casa.empty());
  ASSERT_EQ(::chmod(registro_.c_str(), 0644), 0);
  const auto nombres = [&] {
    std::vector<std::string> n;
    for (const auto& e : fs::directory_iterator(prefijo_)) n.push_back(e.path().filename());
    std::sort(n.begin(), n.end());
    return n;
  };
  const std::vector<std::string> instalacion = nombres();
  struct Caso {
    std::string quien;
    std::string donde;
  };
  for (const Caso& c : {Caso{miembro.Nombre(), casa}, Caso{kCuenta, prefijo_ + "/servicio"}}) {
    SCOPED_TRACE(c.quien);
    const Salida s = Ejecuta(qz::prueba::ComoCuenta(c.quien, {"/usr/bin/env", "HOME=" + casa,
                                                                  prefijo_ + "/RetiraNoFirmados", "NOAPP"}),
                             prefijo_);
    EXPECT_NE(Lee(c.donde + "/RetiraNoFirmados.log").find("La aplicacion NOAPP no existe."), std::string::npos)
        << s.texto;
    EXPECT_EQ(nombres(), instalacion);
  }
}

// An upgrade built in the same second as the installed version: every
// program and script is installed again, whatever its time says.
TEST_F(InstalacionServicio, AnUpgradeInstallsEveryFileWhateverItsTime) {
  for (const char* f : {"/XAdES/qss.sh", "/ServicioFirmaXml"}) {
    const std::string instalado = prefijo_ + f;
    struct stat antes {};
    ASSERT_EQ(::stat(instalado.c_str(), &antes), 0) << f;
    std::ofstream(instalado, std::ios::trunc) << "#!/bin/sh\necho version anterior\n";
    const timespec tiempos[2] = {antes.st_atim, antes.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, instalado.c_str(), tiempos, 0), 0) << f;
  }
  const Salida instala = Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_});
  ASSERT_EQ(instala.codigo, 0) << instala.texto;
  EXPECT_EQ(Lee(prefijo_ + "/XAdES/qss.sh"), Lee(DirectorioFuentes() + "/packaging/XAdES/qss.sh"));
  EXPECT_EQ(Lee(prefijo_ + "/ServicioFirmaXml").find("version anterior"), std::string::npos);
}

// The service's address is the operator's setting: an upgrade keeps the
// port the operator wrote, and says so; a link in the file's place is no
// setting and is replaced by the installation's file.
TEST_F(InstalacionServicio, AnUpgradeKeepsTheServicesAddress) {
  const std::string propiedades = prefijo_ + "/XAdES/conf/xades.properties";
  const std::string original = Lee(DirectorioFuentes() + "/packaging/XAdES/conf/xades.properties");
  ASSERT_EQ(Lee(propiedades), original);
  const std::string operador = "ipQuillexXades=127.0.0.1\npuertoQuillexXades=7799\n#TrustStore\n";
  std::ofstream(propiedades, std::ios::trunc) << operador;
  Salida instala = Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_});
  ASSERT_EQ(instala.codigo, 0) << instala.texto;
  EXPECT_EQ(Lee(propiedades), operador);
  EXPECT_NE(instala.texto.find("Kept as it is (the service's address): " + propiedades), std::string::npos)
      << instala.texto;

  const std::string otro = raiz_ + "/otras.properties";
  std::ofstream(otro) << "puertoQuillexXades=1\n";
  ASSERT_TRUE(fs::remove(propiedades));
  ASSERT_EQ(::symlink(otro.c_str(), propiedades.c_str()), 0);
  instala = Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_});
  ASSERT_EQ(instala.codigo, 0) << instala.texto;
  EXPECT_FALSE(fs::is_symlink(propiedades));
  EXPECT_EQ(Lee(propiedades), original);
  EXPECT_EQ(Lee(otro), "puertoQuillexXades=1\n");
}

// make install over an installation laid out as earlier versions did (its
// directory and XAdES/ the group's, 1775, where members could put names):
// the modes are root's alone again, and what others left there is named
// with what to do, never removed or followed. A member had made
// XAdES/servicio itself, with a link at the service's log name to a file of
// the account's (its key, say): make install names it, and root's start
// script refuses to start beside it and writes nothing through it.
TEST_F(InstalacionServicio, MakeInstallOverAnEarlierLayoutMakesTheInstallationRootsAlone) {
  CuentaTemporal miembro("qzmiembro");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  for (const std::string& d : {prefijo_, prefijo_ + "/XAdES"}) {
    ASSERT_EQ(::chown(d.c_str(), 0, gid_), 0);
    ASSERT_EQ(::chmod(d.c_str(), 01777), 0);
  }
  const std::string servicioXades = prefijo_ + "/XAdES/servicio", log = servicioXades + "/ServicioFirmaXml.log";
  const std::string clave = raiz_ + "/clave.key";
  std::ofstream(clave) << "CLAVE\n";
  ASSERT_EQ(::chown(clave.c_str(), uid_, gid_), 0);
  ASSERT_EQ(::chmod(clave.c_str(), 0600), 0);
  fs::remove_all(servicioXades);
  ASSERT_EQ(miembro.Hace({{"enlace", "/usr/bin/python3", prefijo_ + "/systemctl"},
                          {"fichero", prefijo_ + "/XAdES/is-active", "755"},
                          {"directorio", servicioXades, "777"},
                          {"modo", servicioXades, "777"},
                          {"enlace", clave, log}}),
            0);
  std::ofstream(prefijo_ + "/servicio.out") << "2024-01-01 00:00:00 000  Servicio QuillexQZ\r\n";
  ASSERT_EQ(::chown((prefijo_ + "/servicio.out").c_str(), uid_, gid_), 0);

  const Salida post = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro_});
  ASSERT_EQ(post.codigo, 0) << post.texto;
  for (const std::string& d : {prefijo_, prefijo_ + "/XAdES"}) {
    struct stat st {};
    ASSERT_EQ(::lstat(d.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u) << d;
    EXPECT_EQ(st.st_uid, 0u) << d;
    EXPECT_EQ(st.st_gid, 0u) << d;
  }
  // The guide's line that moves the server's earlier logs, as make install
  // prints it too: beside what this version logged there already, which
  // stays; run again, it finds nothing to move and ends well.
  const std::vector<std::string> mueve = OrdenesDeLaGuia("The profiles and their administrators", "find /opt/quillexqz ");
  ASSERT_EQ(mueve.size(), 1u);
  const std::string lineaMueve = Sustituye(mueve[0], {{"/opt/quillexqz", prefijo_}});
  for (const std::string& f :
       {prefijo_ + "/systemctl (" + miembro.Nombre() + ")", prefijo_ + "/XAdES/is-active (" + miembro.Nombre() + ")",
        prefijo_ + "/servicio.out (" + kCuenta + ")", lineaMueve}) {
    EXPECT_NE(post.texto.find(f), std::string::npos) << f << "\n" << post.texto;
  }
  std::ofstream(prefijo_ + "/servicio/servicio.out") << "2025-01-01 00:00:00 000  Esta version\r\n";
  for (int vez = 0; vez < 2; ++vez) {
    const Salida s = Ejecuta({"/bin/bash", "-ec", lineaMueve});
    EXPECT_EQ(s.codigo, 0) << lineaMueve << "\n" << s.texto;
  }
  EXPECT_FALSE(fs::exists(prefijo_ + "/servicio.out"));
  EXPECT_EQ(Lee(prefijo_ + "/servicio/servicio.out.anterior"), "2024-01-01 00:00:00 000  Servicio QuillexQZ\r\n");
  EXPECT_EQ(Lee(prefijo_ + "/servicio/servicio.out"), "2025-01-01 00:00:00 000  Esta version\r\n");
  EXPECT_TRUE(fs::is_symlink(prefijo_ + "/systemctl"));
  EXPECT_EQ(post.texto.find(prefijo_ + "/perfiles ("), std::string::npos) << post.texto;
  EXPECT_EQ(post.texto.find(prefijo_ + "/servicio ("), std::string::npos) << post.texto;
  EXPECT_NE(post.texto.find(log + " (" + miembro.Nombre() + ", symbolic link)"), std::string::npos) << post.texto;

  // Root's start of the service: nothing started, nothing written through
  // the link, and what root does said.
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << PuertoCerrado() << "\n#TrustStore\n";
  const Salida s = Ejecuta({prefijo_ + "/XAdES/qss.sh"});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_NE(s.texto.find(log + " es un enlace simbolico del usuario " + miembro.Nombre()), std::string::npos)
      << s.texto;
  EXPECT_NE(s.texto.find("root puede borrarlo con: rm " + log), std::string::npos) << s.texto;
  EXPECT_EQ(Lee(clave), "CLAVE\n");
  struct stat st {};
  ASSERT_EQ(::stat(clave.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_FALSE(fs::exists(servicioXades + "/ServicioFirmaXml.pid"));
  EXPECT_NE(Ejecuta({prefijo_ + "/ServicioFirmaXml", "-comprueba"}).codigo, 0);
}

// `argv` run where /usr/bin/systemctl is `falso`: in a mount namespace of
// its own, the fake bound over the system's program. The scripts take the
// tool by its absolute path, so only there can a test play systemd.
std::vector<std::string> ConSystemctl(const std::string& falso, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {ProgramaPrueba("qzprueba_aparte"), "--pon", falso, "/usr/bin/systemctl", "--"});
  return argv;
}

// XAdES/qss.sh run as the services' account: it never asks systemd to start
// a unit (only root may), starts the program itself when the unit is not
// running, waits for a unit systemd is starting, and says why when nothing
// answers. systemd is played by a script bound over /usr/bin/systemctl that
// answers as told and keeps what it was asked.
TEST_F(InstalacionServicio, TheSignatureServiceStartScriptWorksAsTheServiceAccount) {
  const std::string bin = raiz_ + "/bin";
  const std::string tmp = raiz_ + "/tmp";
  const std::string llamadas = raiz_ + "/tmp/systemctl";
  fs::create_directories(bin);
  fs::create_directories(tmp);
  ASSERT_EQ(::chmod(tmp.c_str(), 01777), 0);
  std::ofstream(bin + "/systemctl") << "#!/bin/sh\n"
                                       "echo \"$*\" >> \"$QZ_LLAMADAS\"\n"
                                       "case \"$1\" in\n"
                                       "  cat) [ -n \"$QZ_UNIDAD\" ] ;;\n"
                                       "  is-active) echo \"${QZ_UNIDAD:-inactive}\"; [ \"$QZ_UNIDAD\" = active ] ;;\n"
                                       "  *) exit 1 ;;\n"
                                       "esac\n";
  ASSERT_EQ(::chmod((bin + "/systemctl").c_str(), 0755), 0);
  const std::string systemctl = bin + "/systemctl";
  const std::uint16_t puerto = PuertoCerrado();
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puerto << "\n#TrustStore\n";
  const std::string xades = prefijo_ + "/XAdES";
  const std::string pidfile = xades + "/servicio/ServicioFirmaXml.pid";

  struct Caso {
    const char* nombre;
    const char* unidad;  // what systemctl says of the unit ("": not installed)
    bool comoCuenta;
    bool responde;
    const char* dice;  // on standard error
    bool pideArranque;
  };
  const Caso casos[] = {
      {"no unit", "", true, true, "", false},
      {"the unit failed", "failed", true, true, "", false},
      {"the unit is stopped, root", "inactive", false, false,
       "systemctl start quillex-signature-services.service ha fallado", true},
      {"systemd is starting it", "activating", true, false,
       "la unidad quillex-signature-services.service esta en el estado activating", false},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    fs::remove(llamadas);
    const std::string respuesta = tmp + "/respuesta" + std::to_string(n++);
    std::vector<std::string> argv = {"/usr/bin/env", "QZ_LLAMADAS=" + llamadas, std::string("QZ_UNIDAD=") + c.unidad,
                                     xades + "/qss.sh", respuesta};
    if (c.comoCuenta) argv = ComoCuenta(argv);
    const Salida s = Ejecuta(ConSystemctl(systemctl, argv));
    EXPECT_EQ(s.codigo, c.responde ? 0 : 1) << s.texto;
    EXPECT_EQ(Lee(respuesta), c.responde ? "True\n" : "False\n");
    EXPECT_NE(s.texto.find(c.dice), std::string::npos) << s.texto;
    EXPECT_EQ(Lee(llamadas).find("start quillex-signature-services.service") != std::string::npos, c.pideArranque)
        << Lee(llamadas);
    if (!c.responde) continue;
    // The account's own process, stopped by the account with qss-parar.sh.
    const pid_t pid = std::atoi(Lee(pidfile).c_str());
    ASSERT_GT(pid, 0);
    struct stat st {};
    ASSERT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, uid_);
    const Salida para = Ejecuta(ConSystemctl(systemctl, ComoCuenta({"/usr/bin/env", "QZ_LLAMADAS=" + llamadas,
                                                                    std::string("QZ_UNIDAD=") + c.unidad,
                                                                    xades + "/qss-parar.sh"})));
    EXPECT_EQ(para.codigo, 0) << para.texto;
    EXPECT_TRUE(EsperaHasta([&] { return ::kill(pid, 0) != 0; }));
    EXPECT_FALSE(fs::exists(pidfile));
  }

  // The program ends at once: the script says so, with the end of its log.
  // A port closed a minute ago may have been taken by another test since:
  // a fresh one, so that nothing else answers there.
  const std::uint16_t puertoFin = PuertoCerrado();
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puertoFin << "\n#TrustStore\n";
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "GrupoServicioXades", "qz-grupo-inexistente"));
  const Salida s = Ejecuta(ConSystemctl(systemctl, ComoCuenta({"/usr/bin/env", "QZ_LLAMADAS=" + llamadas,
                                                                "QZ_UNIDAD=failed", xades + "/qss.sh",
                                                                tmp + "/respuesta-fin"})));
  EXPECT_EQ(s.codigo, 1);
  EXPECT_EQ(Lee(tmp + "/respuesta-fin"), "False\n");
  EXPECT_NE(s.texto.find("ServicioFirmaXml ha terminado sin responder en 127.0.0.1:" + std::to_string(puertoFin)),
            std::string::npos)
      << s.texto;
  EXPECT_NE(s.texto.find("qz-grupo-inexistente"), std::string::npos) << s.texto;
  EXPECT_NE(s.texto.find("esta en el estado failed"), std::string::npos) << s.texto;
}

std::string g_log;
void Guarda(const char* linea) { g_log += std::string(linea) + "\n"; }

// The server's own start path hands the start script's reasons to its log.
TEST(ServiciosFirma, TheServerLogsWhyTheStartScriptCouldNotStartTheService) {
  InstalacionTemporal inst;
  fs::create_directories(inst.Instalacion() + "/XAdES/conf");
  CParametrosXadesBes x;
  x.m_sLineaDireccion = "ipQuillexXades=127.0.0.1";
  x.m_sLineaPuerto = "puertoQuillexXades=" + std::to_string(PuertoCerrado());
  ASSERT_EQ(x.GrabaConfiguracionXADESBESQZ(), 1) << x.m_sMensaje;
  const std::string script = inst.Instalacion() + "/XAdES/qss.sh";
  std::ofstream(script) << "#!/bin/sh\necho False > \"$1\"\n"
                           "echo 'qss.sh: ServicioFirmaXml ha terminado sin responder; lo ultimo de su log:' >&2\n"
                           "echo '  no se puede escuchar' >&2\n";
  ASSERT_EQ(::chmod(script.c_str(), 0755), 0);
  g_log.clear();
  PonLogServidor(Guarda);
  EXPECT_EQ(CompruebaServiciosFirma(2), 0);
  PonLogServidor(EscribeLogConsola);
  EXPECT_EQ(g_log,
            "qss.sh: ServicioFirmaXml ha terminado sin responder; lo ultimo de su log:\n"
            "  no se puede escuchar\n");
}

// Another account listening on the XML-signature service's port: neither
// the server's check nor the start script take it for the service, both say
// whose the port is, and the script starts nothing.
TEST_F(InstalacionServicio, AnotherAccountOnTheSignatureServicePortIsNotTheService) {
  CuentaTemporal otra("qzocupa");
  ASSERT_TRUE(otra.Creada()) << "useradd";
  OcupantePuerto ocupa(otra, "");
  ASSERT_NE(ocupa.Puerto(), 0);
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << ocupa.Puerto() << "\n#TrustStore\n";
  const std::string quien = "lo atiende el usuario " + otra.Nombre() + " (uid " + std::to_string(otra.Uid()) + ")";

  const std::string respuesta = raiz_ + "/respuesta";
  const Salida s = Ejecuta({prefijo_ + "/XAdES/qss.sh", respuesta});
  EXPECT_EQ(s.codigo, 1) << s.texto;
  EXPECT_EQ(Lee(respuesta), "False\n");
  EXPECT_NE(s.texto.find("el puerto " + std::to_string(ocupa.Puerto()) + " " + quien), std::string::npos) << s.texto;
  EXPECT_NE(s.texto.find("no es el servicio de firma XML de esta instalacion"), std::string::npos) << s.texto;
  EXPECT_FALSE(fs::exists(prefijo_ + "/XAdES/servicio/ServicioFirmaXml.pid"));

  // The server's own check, then its start through the script.
  g_log.clear();
  PonLogServidor(Guarda);
  EXPECT_EQ(CompruebaServiciosFirma(2), 0);
  PonLogServidor(EscribeLogConsola);
  EXPECT_NE(g_log.find("Quillex Signature Services: el puerto " + std::to_string(ocupa.Puerto()) + " " + quien),
            std::string::npos)
      << g_log;
  EXPECT_NE(g_log.find("qss.sh: el puerto"), std::string::npos) << g_log;
  EXPECT_EQ(ocupa.Recibidos(), 0u);
}

// Without a registry file its program believes, the start script cannot
// tell which service is this installation's, nor which account runs it:
// the service's check says so (5, never 1, "nobody listens"), and the
// script says the registry's line and starts, stops and writes nothing.
// Nor does it on a check that ends otherwise (it crashed): it says so.
TEST_F(InstalacionServicio, TheStartScriptStartsNothingWithoutARegistryItBelieves) {
  const std::string xades = prefijo_ + "/XAdES", respuesta = raiz_ + "/respuesta";
  const std::string aparte = raiz_ + "/registry.ini.aparte";
  // A check that crashes tells nothing either: the program, put aside, in
  // place of one whose check dies of a signal and whose start leaves a mark.
  const std::string programa = prefijo_ + "/ServicioFirmaXml", guardado = raiz_ + "/ServicioFirmaXml.aparte";
  const std::string arrancado = raiz_ + "/arrancado";
  struct Caso {
    const char* nombre;
    std::function<void()> prepara, restaura;
    int comprueba;  // what the check ends with
    std::string dice;
  };
  const Caso casos[] = {
      {"anybody may write it", [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0666), 0); },
       [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0644), 0); }, 5,
       "El fichero de registro \"" + registro_ + "\" no es de confianza: "},
      {"it is not there", [&] { ASSERT_EQ(::rename(registro_.c_str(), aparte.c_str()), 0); },
       [&] { ASSERT_EQ(::rename(aparte.c_str(), registro_.c_str()), 0); }, 5,
       "El fichero de registro \"" + registro_ + "\" no existe."},
      {"the check crashes",
       [&] {
         ASSERT_EQ(::rename(programa.c_str(), guardado.c_str()), 0);
         std::ofstream(programa) << "#!/bin/sh\n[ \"$1\" = -comprueba ] && kill -SEGV $$\n/usr/bin/touch " << arrancado
                                 << "\n";
         ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
       },
       [&] { ASSERT_EQ(::rename(guardado.c_str(), programa.c_str()), 0); }, -1,
       "la comprobacion del servicio (" + programa + " -comprueba) termino con el codigo 139"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string pid = xades + "/servicio/ServicioFirmaXml.pid", log = xades + "/servicio/ServicioFirmaXml.log";
    const bool habiaPid = fs::exists(pid), habiaLog = fs::exists(log);
    const std::string logAntes = Lee(log);
    c.prepara();
    const Salida comprueba = Ejecuta({programa, "-comprueba"});
    EXPECT_EQ(comprueba.codigo, c.comprueba) << comprueba.texto;
    const Salida s = Ejecuta({xades + "/qss.sh", respuesta});
    c.restaura();
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_EQ(Lee(respuesta), "False\n");
    EXPECT_NE(s.texto.find("qss.sh: " + c.dice), std::string::npos) << s.texto;
    EXPECT_EQ(fs::exists(pid), habiaPid);
    EXPECT_EQ(fs::exists(log), habiaLog);
    EXPECT_EQ(Lee(log), logAntes);
    EXPECT_FALSE(fs::exists(arrancado)) << "a service was started";
    EXPECT_EQ(ProcesosDeLaInstalacion(), std::vector<pid_t>{});
  }
}

// Root runs the start script by hand: the service runs as the services'
// account, which owns its log and process id file too; root's own check
// then takes it for the service. Root's PATH begins with a directory a
// member writes, where the member put a program at the name of every tool
// the scripts run: none of them runs, as root or as the account.
TEST_F(InstalacionServicio, RootStartsTheSignatureServiceAsTheServiceAccount) {
  CuentaTemporal miembro("qzpath");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  const std::string suyo = raiz_ + "/suyo", marca = raiz_ + "/tmp/herramientas";
  ASSERT_EQ(::mkdir(suyo.c_str(), 0755), 0);
  ASSERT_EQ(::chown(suyo.c_str(), miembro.Uid(), miembro.Gid()), 0);
  std::vector<Operacion> herramientas;
  for (const char* h : {"systemctl", "setpriv", "id", "stat", "sed", "tail", "tr", "mkdir", "mktemp", "rm", "seq", "sleep",
                        "chmod", "nohup", "dirname", "readlink", "awk", "pgrep", "grep", "head", "bash", "sh", "env", "cat",
                        "kill", "ps", "systemd-tmpfiles"}) {
    const std::string ruta = suyo + "/" + h;
    herramientas.push_back({"escribe", ruta,
                            "#!/bin/sh\necho \"$0 $(id -u)\" >> " + marca + "\nexec /usr/bin/" + h + " \"$@\"\n"});
    herramientas.push_back({"modo", ruta, "755"});
  }
  ASSERT_EQ(miembro.Hace(herramientas), 0);

  const std::string path = "PATH=" + suyo + ":/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";
  const std::uint16_t puerto = PuertoCerrado();
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puerto << "\n#TrustStore\n";
  const std::string xades = prefijo_ + "/XAdES";
  const std::string respuesta = raiz_ + "/respuesta";
  // No systemd unit here: the script starts the program itself.
  const Salida s = Ejecuta({"/usr/bin/env", path, xades + "/qss.sh", respuesta});
  ASSERT_EQ(s.codigo, 0) << s.texto << Lee(xades + "/servicio/ServicioFirmaXml.log");
  EXPECT_EQ(Lee(respuesta), "True\n");
  const pid_t pid = std::atoi(Lee(xades + "/servicio/ServicioFirmaXml.pid").c_str());
  ASSERT_GT(pid, 0);
  struct stat st {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(pid)).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_gid, gid_);
  // As under its unit (NoNewPrivileges=yes), whatever started it.
  EXPECT_EQ(LineaEstado(pid, "NoNewPrivs"), "1");
  // Both written by the account alone: the group reads them.
  for (const auto& [f, modo] : {std::pair{"/servicio/ServicioFirmaXml.log", 0640u},
                                std::pair{"/servicio/ServicioFirmaXml.pid", 0644u}}) {
    ASSERT_EQ(::stat((xades + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, uid_) << f;
    EXPECT_EQ(st.st_mode & 07777, modo) << f;
  }
  const Salida comprueba = Ejecuta({prefijo_ + "/ServicioFirmaXml", "-comprueba"});
  EXPECT_EQ(comprueba.codigo, 0) << comprueba.texto;
  // Asked at a terminal, without an answer file, the script says it there.
  const Salida terminal = Ejecuta({xades + "/qss.sh"});
  EXPECT_EQ(terminal.codigo, 0);
  EXPECT_EQ(terminal.texto, "True\n");

  const Salida para = Ejecuta({"/usr/bin/env", path, xades + "/qss-parar.sh"});
  EXPECT_EQ(para.codigo, 0) << para.texto;
  EXPECT_TRUE(EsperaHasta([&] { return ::kill(pid, 0) != 0; }));
  EXPECT_EQ(Lee(marca), "");

  // Run by root by hand, the program itself does the same.
  ProcesoFondo servicio({prefijo_ + "/ServicioFirmaXml", "-p0"}, prefijo_);
  ASSERT_TRUE(servicio.Iniciado());
  EXPECT_TRUE(EsperaHasta([&] { return servicio.Salida().find("escuchando en") != std::string::npos; }))
      << servicio.Salida();
  EXPECT_NE(servicio.Salida().find("se ejecuta como la cuenta de servicio \"quillexqz\""), std::string::npos)
      << servicio.Salida();
  ASSERT_EQ(::stat(("/proc/" + std::to_string(servicio.Pid())).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(LineaEstado(servicio.Pid(), "NoNewPrivs"), "1");
  servicio.Senal(SIGTERM);
  EXPECT_EQ(servicio.Espera(), 0) << servicio.Salida();
}

// The console server tried by root as the guide's tip says (`cd PREFIX &&
// ./servidorqz`, then Ctrl+C): it starts the XML-signature service as the
// account, without the right to act as the members, and that service
// outlives it; a member signing through it is refused. Root's XAdES/qss.sh,
// run next as the guide says, replaces it and says so: the member's
// signature is then made, with the member's own key. Nothing of either run
// reads a registry variable: the installation's record names its file.
TEST_F(InstalacionServicio, RootsStartScriptReplacesTheConsoleServersServiceAndTheMembersAreServed) {
  CuentaTemporal miembro("qzluis");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  // The certificate store: root's, the member's key the member's alone.
  const std::string almacen = raiz_ + "/certificados";
  ASSERT_EQ(Ejecuta({"/bin/cp", "-r", PkiCompartida(), almacen}).codigo, 0);
  ASSERT_EQ(Ejecuta({"/bin/chown", "-R", "root:root", almacen}).codigo, 0);
  ASSERT_EQ(Ejecuta({"/bin/chmod", "-R", "go-w", almacen}).codigo, 0);
  ASSERT_EQ(::chown((almacen + "/MY/luis.key").c_str(), miembro.Uid(), 0), 0);
  ASSERT_EQ(::chmod((almacen + "/MY/luis.key").c_str(), 0600), 0);
  using qz::registro::EscribeCadena;
  using qz::registro::kClaveQuillexQZ;
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "CertStore", almacen));
  ASSERT_TRUE(EscribeCadena(kClaveQuillexQZ, "GrupoServicioXades", kCuenta));

  // An XAdES application (the server's first cycle then starts the service)
  // with its directories the group's, LUIS related to it, and his file.
  clave_ = ClavePrueba();
  restos_ = std::make_unique<RestosServidor>(clave_);
  ASSERT_NO_FATAL_FAILURE(ServidorConUnFirmante(clave_ + 8000));
  const std::string datos = raiz_ + "/aplicaciones/datos", firmas = raiz_ + "/aplicaciones/firmas";
  for (const std::string& d : {raiz_ + "/aplicaciones", datos, datos + "/TMP.XD", firmas}) {
    ASSERT_EQ(::mkdir(d.c_str(), 0755), 0) << d;
    ASSERT_EQ(::chown(d.c_str(), 0, gid_), 0) << d;
    ASSERT_EQ(::chmod(d.c_str(), d == raiz_ + "/aplicaciones" ? 0755 : 02770), 0) << d;
  }
  const std::string dn = "SERIALNUMBER=12345678Z, CN=Luis Pérez Muñoz, O=Empresa Demo, C=ES";
  {
    CPerfilesQZ p;
    t_Aplicacion a = Aplicacion("NOMINAS", 3, "XADES_ENVELOPING_IMPLICITA");
    qz::perfiles::PonTexto(a.szDirDatos, datos);
    qz::perfiles::PonTexto(a.szDirFirmas, firmas);
    ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);
    t_Usuario u = Usuario("LUIS", 0, dn);
    ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
    const t_RelUsuarioGrupoAplicacion r = Relacion("LUIS", "", "NOMINAS");
    ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }
  ASSERT_EQ(miembro.Hace({{"umask", "007"}, {"escribe", datos + "/NOMINA1.TXT", "01 NOMINA DE LUIS\r\n99 0000012345\r\n"}}),
            0);
  const std::uint16_t puertoXades = PuertoCerrado();
  std::ofstream(prefijo_ + "/XAdES/conf/xades.properties")
      << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << puertoXades << "\n#TrustStore\n";
  ASSERT_EQ(Ejecuta({"chown", "-R", std::string(kCuenta) + ":" + kCuenta, prefijo_ + "/perfiles"}).codigo, 0);
  ASSERT_EQ(Ejecuta({"systemd-tmpfiles", "--create", prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf"}).codigo, 0);

  // LUIS signs as he would, his ConsolaFirmas run with no variable.
  const auto firma = [&] {
    return Ejecuta(qz::prueba::ComoCuenta(miembro.Nombre(),
                                          {"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/ConsolaFirmas",
                                           "-QZNOMINAS", "-CNOMINA1.TXT", "-ALUIS", "-DN" + dn}),
                   datos);
  };
  const auto derechos = [](pid_t pid) {
    return std::strtoull(LineaEstado(pid, "CapEff").c_str(), nullptr, 16) & 0xe0;  // CAP_KILL, CAP_SETGID, CAP_SETUID
  };
  const std::string pidfile = prefijo_ + "/XAdES/servicio/ServicioFirmaXml.pid";

  // The tip: the console server, as root, in the installation directory.
  pid_t anterior = -1;
  {
    ProcesoFondo consola({"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/servidorqz"}, prefijo_);
    ASSERT_TRUE(consola.Iniciado());
    const std::string escucha = "escuchando en 127.0.0.1:" + std::to_string(puertoXades);
    const bool arrancado = EsperaHasta(
        [&] { return Lee(prefijo_ + "/XAdES/servicio/ServicioFirmaXml.log").find(escucha) != std::string::npos; },
        std::chrono::seconds(60));
    // Its start script has given the server its answer.
    EXPECT_TRUE(EsperaHasta([&] { return !QssCorre(); }));
    consola.Senal(SIGINT);
    EXPECT_EQ(consola.Espera(), 0) << consola.Salida();
    ASSERT_TRUE(arrancado) << consola.Salida() << Lee(prefijo_ + "/XAdES/servicio/ServicioFirmaXml.log");
    EXPECT_NE(consola.Salida().find("se ejecuta como la cuenta de servicio \"quillexqz\""), std::string::npos)
        << consola.Salida();
  }
  anterior = std::atoi(Lee(pidfile).c_str());
  ASSERT_GT(anterior, 0);
  ASSERT_EQ(::kill(anterior, 0), 0) << "the service outlives the console server";
  EXPECT_EQ(derechos(anterior), 0u);
  const Salida rechazada = firma();
  EXPECT_NE(rechazada.codigo, 0) << rechazada.texto;
  EXPECT_NE(rechazada.texto.find("arrancado sin derecho a cambiar de identidad"), std::string::npos)
      << rechazada.texto;
  EXPECT_FALSE(fs::exists(firmas + "/NOMINA1.TXT.xsig"));

  // Root's start script, as the guide says next.
  const Salida qss = Ejecuta({"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/XAdES/qss.sh"});
  EXPECT_EQ(qss.codigo, 0) << qss.texto;
  EXPECT_NE(qss.texto.find("True\n"), std::string::npos) << qss.texto;
  EXPECT_NE(qss.texto.find("qss.sh: el servicio de firma XML de esta instalacion en marcha (proceso " +
                           std::to_string(anterior) + ") se arranco sin derecho a cambiar de identidad"),
            std::string::npos)
      << qss.texto;
  EXPECT_TRUE(EsperaHasta([&] { return ::kill(anterior, 0) != 0; }));
  const pid_t nuevo = std::atoi(Lee(pidfile).c_str());
  ASSERT_GT(nuevo, 0);
  EXPECT_NE(nuevo, anterior);
  struct stat st {};
  ASSERT_EQ(::stat(("/proc/" + std::to_string(nuevo)).c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(derechos(nuevo), 0xe0u);

  const Salida servida = firma();
  EXPECT_EQ(servida.codigo, 0) << servida.texto;
  ASSERT_EQ(::stat((firmas + "/NOMINA1.TXT.xsig").c_str(), &st), 0) << servida.texto;
  EXPECT_EQ(st.st_uid, miembro.Uid());
  // Asked again, root's script finds the service it wants, and says nothing more.
  const Salida otraVez = Ejecuta({prefijo_ + "/XAdES/qss.sh"});
  EXPECT_EQ(otraVez.codigo, 0);
  EXPECT_EQ(otraVez.texto, "True\n");
  EXPECT_EQ(std::atoi(Lee(pidfile).c_str()), nuevo);
}

// make install beside what is in /etc at its names: a file of another
// installation of the machine is left to it, and this installation told to
// take names of its own (never to install its file over the other's); an
// earlier version's file of this installation is named with the line that
// installs this version's. The two directories of /etc that post-install.sh
// looks into are empty ones of the test's, laid over the machine's for it
// alone (the rest of /etc stays the machine's, which other tests change).
TEST_F(InstalacionServicio, MakeInstallTellsAnotherInstallationsFileFromAnEarlierVersions) {
  for (const char* d : {"/etc/tmpfiles.d", "/etc/systemd/system"})
    if (!fs::is_directory(d)) GTEST_SKIP() << d << " is missing: nothing can be laid over it";
  const std::string copia = raiz_ + "/etc";
  fs::create_directories(copia + "/systemd/system");
  fs::create_directories(copia + "/tmpfiles.d");
  const std::string otra = "d \"/opt/otra\" 0755 root root -\n";
  const std::string anterior = "d \"" + prefijo_ + "\" 1775 root quillexqz -\n";
  const std::string unidadOtra = "[Service]\nExecStart=/opt/otra/ServicioQZ\n";
  const std::string unidadAnterior = "[Service]\nExecStart=" + prefijo_ + "/ServicioQZ\n";
  // This installation's unit as make install writes it given an
  // applications' directory, less that directory.
  fs::create_directories(raiz_ + "/envio");
  const Salida conAplicacion = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro_,
                                        "", raiz_ + "/envio"});
  ASSERT_EQ(conAplicacion.codigo, 0) << conAplicacion.texto;
  std::string sinAplicacion = Lee(prefijo_ + "/systemd/quillexqz.service");
  const std::size_t envio = sinAplicacion.find(" -" + raiz_ + "/envio\n");
  ASSERT_NE(envio, std::string::npos) << sinAplicacion;
  sinAplicacion.erase(envio, raiz_.size() + 8);
  struct Caso {
    const char* nombre;
    std::string fichero;  // in /etc
    std::string contenido;
    const char* nombreInstalacion;
    std::vector<std::string> dice, noDice;
  };
  const std::string tmpfiles = prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf";
  const Caso casos[] = {
      {"another installation's tmpfiles.d file", "/tmpfiles.d/quillexqz.conf", otra, "",
       {"Left as it is: /etc/tmpfiles.d/quillexqz.conf, the installation /opt/otra's, not an earlier version of "
        "this one.",
        "NOMBRE=NAME"},
       {"Install this version's: install -m 644 " + tmpfiles}},
      {"an earlier version's tmpfiles.d file of this installation", "/tmpfiles.d/quillexqz.conf", anterior, "",
       {"Left as it is: /etc/tmpfiles.d/quillexqz.conf, which differs from this version's " + tmpfiles,
        "Install this version's: install -m 644 " + tmpfiles + " /etc/tmpfiles.d/quillexqz.conf"},
       {"NOMBRE=NAME"}},
      {"another installation's unit", "/systemd/system/quillexqz.service", unidadOtra, "",
       {"Left as it is: /etc/systemd/system/quillexqz.service, the installation /opt/otra's"},
       {"install -m 644 " + prefijo_ + "/systemd/quillexqz.service"}},
      {"an earlier version's unit of this installation", "/systemd/system/quillexqz.service", unidadAnterior, "",
       {"Install this version's (it works in " + prefijo_ + "/servicio, confined): install -m 644 " + prefijo_ +
        "/systemd/quillexqz.service /etc/systemd/system/quillexqz.service, then, where systemd runs, systemctl "
        "daemon-reload"},
       {"NOMBRE=NAME"}},
      // The same unit but for the directories the account writes: this
      // version's gives it one more (an applications' directory given now).
      {"this installation's unit with fewer directories", "/systemd/system/quillexqz.service", sinAplicacion, "",
       {"Install this version's (it differs only in the directories quillexqz may write: " + prefijo_ +
        "/servicio " + prefijo_ + "/XAdES/servicio " + prefijo_ + "/perfiles " + raiz_ + "/envio): install -m 644 " +
        prefijo_ + "/systemd/quillexqz.service /etc/systemd/system/quillexqz.service"},
       {"it works in", "NOMBRE=NAME"}},
      // Last: the name stays with the installation's units.
      {"a named installation beside another's files", "/tmpfiles.d/quillexqz.conf", otra, "prueba",
       {"This installation is named prueba",
        "install -D -m 644 " + tmpfiles + " /etc/tmpfiles.d/quillexqz-prueba.conf",
        "install -m 644 -t /etc/systemd/system/ " + prefijo_ + "/systemd/quillexqz-prueba.service " + prefijo_ +
            "/systemd/quillex-signature-services-prueba.service"},
       {"Left as it is", "NOMBRE=NAME"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::ofstream(copia + c.fichero) << c.contenido;
    const Salida post = Ejecuta({ProgramaPrueba("qzprueba_aparte"), "--pon", copia + "/tmpfiles.d", "/etc/tmpfiles.d",
                                 "--pon", copia + "/systemd/system", "/etc/systemd/system", "--", "/bin/bash",
                                 DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro_, "", "",
                                 c.nombreInstalacion});
    EXPECT_EQ(post.codigo, 0) << post.texto;
    for (const std::string& t : c.dice) EXPECT_NE(post.texto.find(t), std::string::npos) << t << "\n" << post.texto;
    for (const std::string& t : c.noDice) EXPECT_EQ(post.texto.find(t), std::string::npos) << t << "\n" << post.texto;
    // Nothing of /etc is replaced.
    EXPECT_EQ(Lee(copia + c.fichero), c.contenido);
    fs::remove(copia + c.fichero);
  }
  // The named installation's units, and only they, are in its systemd/:
  // installing systemd/*.service puts nothing at the first one's names.
  std::vector<std::string> unidades;
  for (const auto& e : fs::directory_iterator(prefijo_ + "/systemd"))
    if (e.path().extension() == ".service") unidades.push_back(e.path().filename());
  std::sort(unidades.begin(), unidades.end());
  EXPECT_EQ(unidades, (std::vector<std::string>{"quillex-signature-services-prueba.service", "quillexqz-prueba.service"}));
  const std::string servidor = Lee(prefijo_ + "/systemd/quillexqz-prueba.service");
  EXPECT_NE(servidor.find("\nWants=quillex-signature-services-prueba.service\n"), std::string::npos) << servidor;
  EXPECT_NE(servidor.find("\nExecStart=" + prefijo_ + "/ServicioQZ\n"), std::string::npos) << servidor;
  const Salida verifica = Ejecuta(AnalizaSystemd({"verify", prefijo_ + "/systemd/quillexqz-prueba.service",
                                                  prefijo_ + "/systemd/quillex-signature-services-prueba.service"}));
  EXPECT_EQ(verifica.codigo, 0) << verifica.texto;
  // A later make install keeps the name.
  ASSERT_EQ(Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", prefijo_}).codigo, 0);
  const Salida otraVez = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, registro_});
  EXPECT_NE(otraVez.texto.find("Installation name prueba kept"), std::string::npos) << otraVez.texto;
  EXPECT_FALSE(fs::exists(prefijo_ + "/systemd/quillexqz.service"));
  EXPECT_TRUE(fs::exists(prefijo_ + "/systemd/quillexqz-prueba.service"));
}

// The two directories of /etc that post-install.sh looks into, made empty
// in `etc` to be laid over the machine's; false where the machine has none
// to lay them over.
bool EtcAparte(const std::string& etc) {
  for (const char* d : {"/etc/tmpfiles.d", "/etc/systemd/system"})
    if (!fs::is_directory(d)) return false;
  fs::create_directories(etc + "/systemd/system");
  fs::create_directories(etc + "/tmpfiles.d");
  return true;
}

// make install as the Makefile runs it over this test's installation:
// post-install.sh given the build, which judges everything before it
// installs the build (the install rules) and writes the rest, with its
// five arguments (empty when not given), with `etc`'s two directories
// (EtcAparte) laid over the machine's for it alone.
// `pon`: more of the machine's paths laid over for it (ORIGIN, PATH).
Salida MakeInstallSobre(const std::string& prefijo, const std::string& etc, const std::string& registro,
                        const std::string& perfiles, const std::string& aplicaciones, const std::string& nombre = {},
                        const std::vector<std::pair<std::string, std::string>>& pon = {}) {
  std::vector<std::string> argv = {ProgramaPrueba("qzprueba_aparte"), "--pon", etc + "/tmpfiles.d", "/etc/tmpfiles.d",
                                   "--pon", etc + "/systemd/system", "/etc/systemd/system"};
  for (const auto& [origen, destino] : pon) argv.insert(argv.end(), {"--pon", origen, destino});
  argv.insert(argv.end(), {"--", "/bin/bash", DirectorioFuentes() + "/scripts/post-install.sh", "--build", QZ_BUILD_DIR,
                           prefijo, registro, perfiles, aplicaciones, nombre});
  return Ejecuta(argv);
}

// An installation made with APLICACIONES, then upgraded as "Upgrading"
// says, with make install and PREFIX alone: the applications' directories
// stay in its tmpfiles.d file and in both units' ReadWritePaths=, and where
// /etc holds an earlier version's files the line it gives to install this
// version's names files that carry them. PERFILES and APLICACIONES given
// again replace what was kept, and say so; the /etc files that gave the
// account the directories given no longer are then not to be replaced (the
// make install that keeps them is said instead); a later upgrade keeps
// the new ones.
TEST_F(InstalacionServicio, AnUpgradeKeepsTheApplicationsDirectories) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string envio = raiz_ + "/srv/envio", datos = raiz_ + "/srv/REMESAS/datos", otra = raiz_ + "/srv/otra";
  const std::string perfiles = prefijo_ + "/perfiles", otrosPerfiles = raiz_ + "/perfiles-nuevos";
  const std::string tmpfiles = prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf";
  const std::vector<std::pair<std::string, std::string>> ficheros = {
      {tmpfiles, "/etc/tmpfiles.d/quillexqz.conf"},
      {prefijo_ + "/systemd/quillexqz.service", "/etc/systemd/system/quillexqz.service"},
      {prefijo_ + "/systemd/quillex-signature-services.service",
       "/etc/systemd/system/quillex-signature-services.service"}};
  // What the installation's files give the account: its profiles and
  // applications' directories, in the tmpfiles.d file (the lines after the
  // template's) and in each unit.
  const auto daLaCuenta = [&](const std::string& p, const std::vector<std::string>& aplicaciones) {
    const std::string t = Lee(tmpfiles);
    std::string lineas, escritura = "\nReadWritePaths=-" + prefijo_ + "/servicio -" + prefijo_ + "/XAdES/servicio -" + p;
    for (const std::string& a : aplicaciones) {
      lineas += "d \"" + a + "\" 2770 quillexqz quillexqz -\n";
      escritura += " -" + a;
    }
    const std::string marca = "# the server signs, enables and moves the applications' files:\n";
    ASSERT_NE(t.find(marca), std::string::npos) << t;
    EXPECT_EQ(t.substr(t.find(marca) + marca.size()), lineas);
    EXPECT_NE(t.find("d \"" + p + "\" 2750 quillexqz quillexqz -\n"), std::string::npos) << t;
    for (std::size_t i = 1; i < ficheros.size(); ++i)
      EXPECT_NE(Lee(ficheros[i].first).find(escritura + "\n"), std::string::npos) << ficheros[i].first;
  };

  Salida s = MakeInstallSobre(prefijo_, etc, "", "", envio + " " + datos);
  ASSERT_EQ(s.codigo, 0) << s.texto;
  daLaCuenta(perfiles, {envio, datos});
  // /etc holds what that install made, as an earlier version's (it differs).
  for (const auto& [nuevo, instalado] : ficheros) std::ofstream(etc + instalado.substr(4)) << Lee(nuevo) << "# anterior\n";

  {
    SCOPED_TRACE("upgraded without the variables");
    s = MakeInstallSobre(prefijo_, etc, "", "", "");
    ASSERT_EQ(s.codigo, 0) << s.texto;
    daLaCuenta(perfiles, {envio, datos});
    for (const std::string& t :
         {"Registry file " + registro_ + " kept for this installation",
          "Profiles directory " + perfiles + " kept for this installation",
          "Applications' directories kept for this installation (given to quillexqz by an earlier make install,\n  named "
          "in " + tmpfiles + "): " + envio + " " + datos + "\n"})
      EXPECT_NE(s.texto.find(t), std::string::npos) << t << "\n" << s.texto;
    for (const auto& [nuevo, instalado] : ficheros) {
      EXPECT_NE(s.texto.find("Left as it is: " + instalado + ", which differs from this version's " + nuevo),
                std::string::npos)
          << s.texto;
      EXPECT_NE(s.texto.find("install -m 644 " + nuevo + " " + instalado), std::string::npos) << s.texto;
    }
    EXPECT_EQ(s.texto.find("Not to be replaced"), std::string::npos) << s.texto;
  }
  {
    SCOPED_TRACE("both given again, other ones");
    s = MakeInstallSobre(prefijo_, etc, "", otrosPerfiles, otra);
    ASSERT_EQ(s.codigo, 0) << s.texto;
    daLaCuenta(otrosPerfiles, {otra});
    EXPECT_EQ(Lee(prefijo_ + "/path"), otrosPerfiles);
    for (const std::string& t :
         {"Profiles directory " + otrosPerfiles + " given (PERFILES=): it replaces " + perfiles + " in " + prefijo_ +
              "/path",
          "Applications' directories given (APLICACIONES=): " + otra +
              "; they replace those an earlier\n  make install gave quillexqz: " + envio + " " + datos + "."})
      EXPECT_NE(s.texto.find(t), std::string::npos) << t << "\n" << s.texto;
    // /etc's files give the account what this version's would take away.
    for (const auto& [nuevo, instalado] : ficheros) {
      const std::string dice = "Left as it is: " + instalado + ", which differs from this version's " + nuevo +
                               ".\n  Not to be replaced by it: it gives quillexqz applications' directories that this "
                               "version's does not,\n  " + envio + " " + datos +
                               ". To keep them, give them to make install with the others, then install this "
                               "version's:\n    make install PREFIX=" + prefijo_ + " APLICACIONES='" + otra + " " +
                               envio + " " + datos + "'\n";
      EXPECT_NE(s.texto.find(dice), std::string::npos) << dice << "\n" << s.texto;
      EXPECT_EQ(s.texto.find("install -m 644 " + nuevo), std::string::npos) << s.texto;
    }
  }
  {
    SCOPED_TRACE("upgraded again without the variables");
    s = MakeInstallSobre(prefijo_, etc, "", "", "");
    ASSERT_EQ(s.codigo, 0) << s.texto;
    daLaCuenta(otrosPerfiles, {otra});
    EXPECT_EQ(Lee(prefijo_ + "/path"), otrosPerfiles);
  }
}

// The record of the registry file (PREFIX/registro) read by make install
// as the installation's programs read it: what they refuse (two lines, a
// control character, no absolute path of a file, another's to write) stops
// make install, which says what is wrong and how to mend it and changes
// nothing (never the path its lines would make joined); what they read (one
// line end, CR LF) is kept. The programs, run with no variable, agree.
TEST_F(InstalacionServicio, MakeInstallReadsTheRegistryRecordAsTheProgramsDo) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string grabado = prefijo_ + "/registro", unida = raiz_ + "/otro/registry.ini";
  struct Caso {
    const char* nombre;
    std::string contenido;
    unsigned modo;
    std::string porque;  // empty: the record is kept
  };
  // The programs' own words (but their accents, written in the console's
  // encoding).
  const std::string noEsRuta = "no tiene la ruta absoluta de un fichero, y nada m";
  const Caso casos[] = {
      {"two lines", raiz_ + "/otro\n/registry.ini", 0644, noEsRuta},
      {"two line ends", registro_ + "\n\n", 0644, noEsRuta},
      {"a carriage return inside", raiz_ + "/otro\r/registry.ini", 0644, noEsRuta},
      {"a control character", raiz_ + "/otro\x01/registry.ini", 0644, noEsRuta},
      {"a NUL byte", registro_ + std::string(1, '\0'), 0644, noEsRuta},
      {"a relative path", "registry.ini", 0644, noEsRuta},
      {"a directory", raiz_ + "/", 0644, noEsRuta},
      {"empty", "", 0644, noEsRuta},
      {"others may write it", registro_, 0666,
       "cualquier usuario puede escribir en \"" + grabado + "\" (root lo corrige con: chmod go-w " + grabado + ")"},
      {"one line end", registro_ + "\n", 0644, ""},
      {"CR LF", registro_ + "\r\n", 0644, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_TRUE(fs::remove(grabado));
    std::ofstream(grabado, std::ios::binary) << c.contenido;
    ASSERT_EQ(::chmod(grabado.c_str(), c.modo), 0);
    const Salida s = MakeInstallSobre(prefijo_, etc, "", "", "");
    const Salida programa =
        Ejecuta({"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/ConsultaEstado", "NOAPP"}, raiz_);
    // The refusal of the record, but its accents (the program writes them in its console's encoding).
    const std::string rehusa = "fichero de registro lee esta instalaci";
    if (c.porque.empty()) {
      EXPECT_EQ(s.codigo, 0) << s.texto;
      EXPECT_NE(s.texto.find("Registry file " + registro_ + " kept for this installation"), std::string::npos)
          << s.texto;
      EXPECT_EQ(Lee(grabado), registro_);
      EXPECT_EQ(programa.texto.find(rehusa), std::string::npos) << programa.texto;
      continue;
    }
    EXPECT_EQ(s.codigo, 1) << s.texto;
    const std::string dice = "Not used: " + grabado + ", which names this installation's registry file. Its programs say:";
    EXPECT_NE(s.texto.find(c.porque), std::string::npos) << c.porque << "\n" << s.texto;
    EXPECT_NE(s.texto.find(dice), std::string::npos) << dice << "\n" << s.texto;
    EXPECT_NE(s.texto.find("make install PREFIX=" + prefijo_ + " REGISTRY=FILE"), std::string::npos) << s.texto;
    EXPECT_EQ(Lee(grabado), c.contenido);
    EXPECT_FALSE(fs::exists(fs::symlink_status(unida)));
    EXPECT_NE(programa.texto.find(rehusa), std::string::npos) << programa.texto;
  }
}

// make install judges the registry file it is to keep or record with the
// installation's own code, as the programs judge it: over one table of
// registry files, it refuses (before it writes anything, with the
// programs' reason) exactly what the installation's program refuses, and
// keeps or records what it believes. Where an earlier installation lost
// its record, or its record names a file no longer there, it makes no new
// registry (which would lose the earlier one's settings): it asks for
// REGISTRY=, and the programs name the missing file (and the missing
// record).
TEST_F(InstalacionServicio, MakeInstallAndTheProgramsJudgeARegistryAlike) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string grabado = prefijo_ + "/registro", contenido = Lee(registro_);
  const std::string abierto = raiz_ + "/abierto", enlace = raiz_ + "/enlace.ini", ajeno = raiz_ + "/ajeno.ini";
  const std::string falta = raiz_ + "/falta.ini", nuevo = raiz_ + "/nuevo.ini";
  const std::string aparte = raiz_ + "/registry.ini.aparte";
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    std::string dado;     // REGISTRY= (empty: the recorded one, or the variable's)
    std::string fichero;  // the file the program is given; empty: it reads the record, with no variable
    bool creido;          // both keep it and read it
    std::string porque;   // what both say (the program's words, but accents)
  };
  const auto escribe = [&](const std::string& f, mode_t modo) {
    std::ofstream(f, std::ios::binary) << contenido;
    ASSERT_EQ(::chmod(f.c_str(), modo), 0);
  };
  const std::vector<Caso> casos = {
      {"anybody may write it", [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0666), 0); }, "", registro_, false,
       "cualquier usuario puede escribir en \"" + registro_ + "\" (root lo corrige con: chmod go-w " + registro_},
      {"its group may write it", [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0664), 0); }, "", registro_, false,
       "pueden escribir en \"" + registro_ + "\" (root lo corrige con: chmod g-w " + registro_},
      {"in a directory anybody may write",
       [&] {
         fs::create_directories(abierto);
         ASSERT_EQ(::chmod(abierto.c_str(), 0777), 0);
         escribe(abierto + "/registry.ini", 0644);
       },
       abierto + "/registry.ini", abierto + "/registry.ini", false, "cualquier usuario puede escribir en \"" + abierto},
      {"root's link in root's directories", [&] { fs::create_symlink(registro_, enlace); }, enlace, enlace, true, ""},
      {"another user's file",
       [&] {
         escribe(ajeno, 0644);
         ASSERT_EQ(::chown(ajeno.c_str(), 65534, 65534), 0);
       },
       ajeno, ajeno, false, "\"" + ajeno + "\" pertenece al usuario nobody (root lo borra: rm " + ajeno + ")"},
      {"a record naming a file no longer there",
       [&] { std::ofstream(grabado, std::ios::binary) << falta; }, "", "", false,
       "El fichero de registro \"" + falta + "\" no existe."},
      {"no record, and no registry file", [&] {
         fs::remove(grabado);
         ASSERT_EQ(::rename(registro_.c_str(), aparte.c_str()), 0);
       },
       "", "", false, ""},
      {"a new one given", [] {}, nuevo, "", true, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Without record or variable the programs read the default file: only
    // where this machine has none.
    if (c.dado.empty() && c.fichero.empty() && fs::exists(qz::registro::kRegistroPorDefecto)) continue;
    // The installation as the first make install left it.
    escribe(registro_, 0644);
    std::ofstream(grabado, std::ios::binary) << registro_;
    ASSERT_EQ(::chmod(grabado.c_str(), 0644), 0);
    c.prepara();
    const std::string grabadoAntes = Lee(grabado);
    const Salida instala = MakeInstallSobre(prefijo_, etc, c.dado, "", "");
    std::vector<std::string> argv = {"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/ConsultaEstado", "NOAPP"};
    if (!c.fichero.empty()) argv[2] = "QUILLEXQZ_REGISTRY=" + c.fichero, argv.erase(argv.begin() + 1);
    const Salida programa = Ejecuta(argv, raiz_);
    // ConsultaEstado stops at a registry file it does not read, saying so
    // first (-101); believed, it never speaks of it.
    EXPECT_EQ(instala.codigo == 0, c.creido) << instala.texto;
    EXPECT_EQ(programa.texto.find("fichero de registro") == std::string::npos, c.creido) << programa.texto;
    if (!c.creido) {
      EXPECT_EQ(programa.codigo, -101) << programa.texto;
    }
    if (!c.porque.empty()) {
      EXPECT_NE(instala.texto.find(c.porque), std::string::npos) << c.porque << "\n" << instala.texto;
      EXPECT_NE(programa.texto.find(c.porque), std::string::npos) << c.porque << "\n" << programa.texto;
    }
    if (c.creido) {
      EXPECT_EQ(Lee(grabado), c.dado.empty() ? registro_ : c.dado);
      EXPECT_TRUE(fs::is_regular_file(c.dado.empty() ? registro_ : c.dado));
    } else {
      // Nothing written: the record as it was, no new registry file.
      EXPECT_EQ(fs::exists(fs::symlink_status(grabado)) ? Lee(grabado) : std::string(), grabadoAntes);
      EXPECT_FALSE(fs::exists(falta));
      EXPECT_EQ(instala.texto.find("Installed in"), std::string::npos) << instala.texto;
      EXPECT_NE(instala.texto.find("make install PREFIX=" + prefijo_ + " REGISTRY=FILE"), std::string::npos)
          << instala.texto;
      EXPECT_EQ(instala.texto.find("kept for this installation"), std::string::npos) << instala.texto;
    }
    fs::remove_all(abierto);
    fs::remove(enlace);
    fs::remove(ajeno);
    fs::remove(nuevo);
    if (fs::exists(aparte)) {
      EXPECT_FALSE(fs::exists(registro_)) << "a new registry file was made in place of the lost one";
      EXPECT_NE(instala.texto.find("Not made: a new registry file " + registro_), std::string::npos) << instala.texto;
      {
        EXPECT_NE(programa.texto.find("tampoco existe \"" + grabado + "\""), std::string::npos) << programa.texto;
      }
      ASSERT_EQ(::rename(aparte.c_str(), registro_.c_str()), 0);
    }
  }
  std::ofstream(grabado, std::ios::binary) << registro_;
}

// make install judges the registry file as those who read it too: a file
// root reads but the services' account or a member could not (only root
// reads it, or a directory above it only root searches) is refused before
// anything is written, with the programs' reason as the account gives it
// and root's line; the account's own program says the same. Root's
// servers stop before they become the account, saying so. Once root has
// run the line, make install keeps it.
TEST_F(InstalacionServicio, MakeInstallJudgesTheRegistryAsItsReadersDo) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string grabado = prefijo_ + "/registro", contenido = Lee(registro_);
  const std::string cerrado = raiz_ + "/cerrado", dentro = cerrado + "/registry.ini";
  fs::create_directories(cerrado);
  std::ofstream(dentro, std::ios::binary) << contenido;
  ASSERT_EQ(::chmod(dentro.c_str(), 0644), 0);
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    std::string fichero;  // REGISTRY=
    std::string arreglo;  // root's line
  };
  const Caso casos[] = {
      {"only root reads it", [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0600), 0); }, registro_,
       "chmod a+r " + registro_},
      {"a directory above it only root searches", [&] { ASSERT_EQ(::chmod(cerrado.c_str(), 0700), 0); }, dentro,
       "chmod a+x " + cerrado},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    c.prepara();
    const std::string grabadoAntes = Lee(grabado);
    const Salida instala = MakeInstallSobre(prefijo_, etc, c.fichero, "", "");
    EXPECT_EQ(instala.codigo, 1) << instala.texto;
    EXPECT_NE(instala.texto.find("Not used: the registry file " + c.fichero +
                                 ". The installation's programs, run by the services' account " + kCuenta),
              std::string::npos)
        << instala.texto;
    EXPECT_NE(instala.texto.find("(root lo corrige con: " + c.arreglo + ")"), std::string::npos) << instala.texto;
    EXPECT_EQ(instala.texto.find("Installed in"), std::string::npos) << instala.texto;
    EXPECT_EQ(Lee(grabado), grabadoAntes);
    // The account's own program says the same, and stops (-101).
    const Salida programa = Ejecuta(ComoCuenta({"/usr/bin/env", "QUILLEXQZ_REGISTRY=" + c.fichero,
                                                prefijo_ + "/ConsultaEstado", "NOAPP"}),
                                    raiz_);
    EXPECT_EQ(programa.codigo, -101) << programa.texto;
    EXPECT_NE(programa.texto.find("(root lo corrige con: " + c.arreglo + ")"), std::string::npos) << programa.texto;
    // Root's servers stop as root, before they become the account or make
    // anything, saying why.
    for (const char* servidor : {"servidorqz", "ServicioQZ", "ServicioFirmaXml"}) {
      SCOPED_TRACE(servidor);
      const Salida s = Ejecuta({"/usr/bin/env", "QUILLEXQZ_REGISTRY=" + c.fichero, prefijo_ + "/" + servidor}, raiz_);
      EXPECT_EQ(s.codigo, 1) << s.texto;
      EXPECT_NE(s.texto.find("no lee el fichero de registro que root lee"), std::string::npos) << s.texto;
      EXPECT_NE(s.texto.find("(root lo corrige con: " + c.arreglo + ")"), std::string::npos) << s.texto;
    }
    EXPECT_FALSE(fs::exists(prefijo_ + "/servicio/servicio.out")) << "a log made before the account was taken";
    ASSERT_EQ(Ejecuta({"/bin/sh", "-c", c.arreglo}).codigo, 0);
    const Salida otraVez = MakeInstallSobre(prefijo_, etc, c.fichero, "", "");
    EXPECT_EQ(otraVez.codigo, 0) << otraVez.texto;
    EXPECT_EQ(Lee(grabado), c.fichero);
  }
  std::ofstream(grabado, std::ios::binary) << registro_;
}

// make install records the registry file it judged, as the programs will
// open it: a name through root's link and ".." is the file the kernel
// reaches there, never the one the text seems to name. And it takes only
// the judge's verdict: what the judge says on standard error never goes
// into the record, and a judge that crashes stops make install, said as
// such, before anything is written.
TEST_F(InstalacionServicio, MakeInstallRecordsWhatItsJudgeJudged) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string grabado = prefijo_ + "/registro";
  const std::string dentro = raiz_ + "/conf/dentro", enlace = raiz_ + "/lnk";
  fs::create_directories(dentro);
  ASSERT_EQ(::chmod((raiz_ + "/conf").c_str(), 0755), 0);
  ASSERT_EQ(::chmod(dentro.c_str(), 0755), 0);
  fs::create_symlink(dentro, enlace);
  const std::string dado = enlace + "/../reg.ini";
  const Salida s = MakeInstallSobre(prefijo_, etc, dado, "", "");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_TRUE(fs::is_regular_file(raiz_ + "/conf/reg.ini")) << s.texto;
  EXPECT_FALSE(fs::exists(raiz_ + "/reg.ini"));
  EXPECT_EQ(Lee(grabado), dado);
  // The programs read the file recorded, with no variable set.
  const Salida programa =
      Ejecuta({"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", prefijo_ + "/ConsultaEstado", "NOAPP"}, raiz_);
  EXPECT_EQ(programa.texto.find("fichero de registro"), std::string::npos) << programa.texto;

  // Stand-ins for the judge, the installation's own put aside.
  // Beside it, where it finds its libraries.
  const std::string juez = prefijo_ + "/CompruebaRegistro", aparte = prefijo_ + "/CompruebaRegistro.aparte";
  ASSERT_EQ(::rename(juez.c_str(), aparte.c_str()), 0);
  struct Caso {
    const char* nombre;
    std::string guion;
    int codigo;
    std::string dice;
  };
  const Caso casos[] = {
      {"it says more on standard error", "echo 'aviso del juez' >&2\nexec " + aparte + " \"$@\"\n", 0, ""},
      {"it crashes", "kill -SEGV $$\n", 1,
       "Not installed: the installation's CompruebaRegistro registro " + prefijo_ + " ended with exit\n  code 139"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::ofstream(juez) << "#!/bin/sh\n" << c.guion;
    ASSERT_EQ(::chmod(juez.c_str(), 0755), 0);
    const Salida otra = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", prefijo_, "", "", "", ""});
    EXPECT_EQ(otra.codigo, c.codigo) << otra.texto;
    EXPECT_NE(otra.texto.find(c.dice), std::string::npos) << c.dice << "\n" << otra.texto;
    EXPECT_EQ(Lee(grabado), dado);
  }
  ASSERT_EQ(::rename(aparte.c_str(), juez.c_str()), 0);
  std::ofstream(grabado, std::ios::binary) << registro_;
}

// make install judges the profiles directory and the applications'
// directories before "path" names them and its tmpfiles.d lines give them
// to the account: as the programs judge a profiles directory (nothing
// above it that others could replace; root's link on the way taken as
// they take it, and the directory it leads to recorded), and never
// handing the account a directory or file of another user's. An
// application's directory the members fill is its use. What is refused on
// the way is never mended by handing something over or by taking a right
// from a directory the members work in: another directory is chosen. And
// as they will be once its own lines are applied: nothing the programs
// believe may lie in a directory those lines give the members to write.
// Refused, nothing is written and the member's files stay the member's.
TEST_F(InstalacionServicio, MakeInstallJudgesTheProfilesAndApplicationsDirectories) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  CuentaTemporal miembro("qzperf");
  GrupoTemporal grupo("qzperfg");
  ASSERT_TRUE(miembro.Creada() && grupo.Creado() && grupo.Anade(miembro));
  const std::string path = prefijo_ + "/path", tmpfiles = prefijo_ + "/systemd/tmpfiles.d/quillexqz.conf";
  // A directory the group writes, where the member made a profiles
  // directory of his own with his own secure log.
  const std::string envio = raiz_ + "/envio", suyo = envio + "/perf";
  fs::create_directories(envio);
  ASSERT_EQ(::chown(envio.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(envio.c_str(), 02770), 0);
  ASSERT_EQ(miembro.Hace({{"directorio", suyo, "755"}, {"escribe", suyo + "/userqz.log", "del miembro\n"}}), 0);
  // The member's directory where only root writes.
  const std::string casa = raiz_ + "/casa-perf";
  fs::create_directories(casa);
  ASSERT_EQ(::chown(casa.c_str(), miembro.Uid(), miembro.Gid()), 0);
  // Applications' directories: the member's own, one inside the directory
  // the group writes, root's that the members fill, and one given with
  // another given one inside it (which the lines make the members').
  const std::string appSuya = raiz_ + "/app-suya", appEnvio = envio + "/app", app = raiz_ + "/app";
  const std::string salida = raiz_ + "/salida", anidada = salida + "/APP2";
  fs::create_directories(appSuya);
  ASSERT_EQ(::chown(appSuya.c_str(), miembro.Uid(), miembro.Gid()), 0);
  fs::create_directories(app);
  ASSERT_EQ(::chown(app.c_str(), 0, grupo.Gid()), 0);
  ASSERT_EQ(::chmod(app.c_str(), 02770), 0);
  ASSERT_EQ(miembro.Hace({{"escribe", app + "/PAGOS.TXT", "datos\n"}}), 0);
  // Root's links to root's directories, for the profiles and for an
  // applications' directory: taken as the programs take them.
  const std::string destinoPerfiles = raiz_ + "/reales/perfiles", destinoApp = raiz_ + "/reales/app";
  const std::string enlacePerfiles = raiz_ + "/perfiles-enlace", enlaceApp = raiz_ + "/app-enlace";
  fs::create_directories(destinoPerfiles);
  fs::create_directories(destinoApp);
  ASSERT_EQ(::chmod((raiz_ + "/reales").c_str(), 0755), 0);
  fs::create_symlink("reales/perfiles", enlacePerfiles);
  fs::create_symlink(destinoApp, enlaceApp);
  const std::string g = grupo.Nombre(), m = miembro.Nombre();
  struct Caso {
    const char* nombre;
    std::string perfiles, aplicaciones;
    std::string dice;  // a part of the reason; empty: installed
    std::string mend;  // a part of what is said to do instead
  };
  const Caso casos[] = {
      {"a member's profiles directory in a directory the group writes", suyo, "",
       "los miembros del grupo " + g + " pueden escribir en \"" + envio + "\"",
       "(elija otro directorio, fuera de \"" + envio + "\")"},
      {"a member's profiles directory", casa, "", "\"" + casa + "\" pertenece al usuario " + m,
       "(elija otro directorio)"},
      {"a member's applications' directory", "", appSuya, "\"" + appSuya + "\" pertenece al usuario " + m,
       "(elija otro directorio)"},
      {"an applications' directory where the group writes", "", appEnvio,
       "los miembros del grupo " + g + " pueden escribir en \"" + envio + "\"",
       "(elija otro directorio, fuera de \"" + envio + "\")"},
      {"an applications' directory in another given one", "", salida + " " + anidada,
       "Not used: the applications' directory " + anidada + ".\n  It lies in " + salida +
           ", which this installation's own lines give the members",
       "Choose another directory, outside " + salida + ":"},
      {"the profiles in a given applications' directory", salida + "/perfiles", salida,
       "Not used: the profiles directory " + salida + "/perfiles.\n  It lies in " + salida,
       "Choose another directory, outside " + salida + ":"},
      {"root's applications' directory the members fill", "", app, "", ""},
      {"root's links to root's directories", enlacePerfiles, enlaceApp, "", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string pathAntes = Lee(path), tmpfilesAntes = Lee(tmpfiles);
    const struct stat envioAntes = [&] {
      struct stat st {};
      ::stat(envio.c_str(), &st);
      return st;
    }();
    const Salida s = MakeInstallSobre(prefijo_, etc, "", c.perfiles, c.aplicaciones);
    if (c.dice.empty()) {
      ASSERT_EQ(s.codigo, 0) << s.texto;
      // What is recorded is the directory itself, where a link led.
      const bool enlaces = !c.perfiles.empty();
      const std::string dado = enlaces ? destinoApp : c.aplicaciones;
      EXPECT_NE(Lee(tmpfiles).find("d \"" + dado + "\" 2770 "), std::string::npos) << Lee(tmpfiles);
      if (enlaces) {
        EXPECT_EQ(Lee(path), destinoPerfiles);
        EXPECT_NE(Lee(tmpfiles).find("d \"" + destinoPerfiles + "\" 2750 "), std::string::npos) << Lee(tmpfiles);
        EXPECT_TRUE(fs::is_symlink(enlacePerfiles) && fs::is_symlink(enlaceApp));
        // And what the programs say of them, once the lines are applied.
        EXPECT_EQ(Ejecuta({prefijo_ + "/CompruebaRegistro", "-aplicacion", enlaceApp}).codigo, 0);
      }
      continue;
    }
    EXPECT_EQ(s.codigo, 1) << s.texto;
    EXPECT_NE(s.texto.find(c.dice), std::string::npos) << c.dice << "\n" << s.texto;
    EXPECT_NE(s.texto.find(c.mend), std::string::npos) << c.mend << "\n" << s.texto;
    // No line hands anything over, removes it or takes a right from a
    // directory others work in.
    for (const char* mal : {"chown ", "chmod ", "setfacl ", " rm "})
      EXPECT_EQ(s.texto.find(mal), std::string::npos) << mal << "\n" << s.texto;
    EXPECT_EQ(s.texto.find("Installed in"), std::string::npos) << s.texto;
    EXPECT_EQ(Lee(path), pathAntes);
    EXPECT_EQ(Lee(tmpfiles), tmpfilesAntes);
    struct stat st {};
    ASSERT_EQ(::stat(envio.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode, envioAntes.st_mode);
    EXPECT_FALSE(fs::exists(salida)) << "made by a refused make install";
  }
  // Nothing of the member's was handed to anyone.
  struct stat st {};
  for (const std::string& f : {suyo, suyo + "/userqz.log", casa, appSuya}) {
    ASSERT_EQ(::lstat(f.c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, miembro.Uid()) << f;
  }
  EXPECT_EQ(Lee(suyo + "/userqz.log"), "del miembro\n");
}

// What is in a tree, name by name, as lstat finds it: what a refused make
// install must leave as it was.
std::map<std::string, std::string> Arbol(const std::string& raiz) {
  std::map<std::string, std::string> r;
  std::error_code e;
  for (auto i = fs::recursive_directory_iterator(raiz, e); !e && i != fs::recursive_directory_iterator();
       i.increment(e)) {
    struct stat st {};
    if (::lstat(i->path().c_str(), &st) != 0) continue;
    std::ostringstream o;
    o << st.st_ino << " " << std::oct << st.st_mode << std::dec << " " << st.st_uid << ":" << st.st_gid << " "
      << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec << " " << st.st_ctim.tv_sec << "."
      << st.st_ctim.tv_nsec;
    r[i->path().string()] = o.str();
  }
  return r;
}

// The guide's move from an earlier installation: its profiles directory
// was root's and the group's to write (2770), and the members' own
// programs made the secure log, log/ (with log/Comentarios/), log-rec/
// and avisos/ there, so they are the members'. make install with the
// same profiles directory takes each over by a copy of root's in its
// place, every byte kept, and gives it to the account as its lines say:
// nothing the member held open reaches it any more, and the members'
// records inside stay theirs.
TEST_F(InstalacionServicio, MakeInstallTakesOverAnEarlierLayoutsRecords) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  CuentaTemporal miembro("qzmueve");
  ASSERT_TRUE(miembro.Creada());
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  const std::string perfiles = raiz_ + "/perfiles-antiguos", log = perfiles + "/userqz.log";
  fs::create_directories(perfiles);
  ASSERT_EQ(::chown(perfiles.c_str(), 0, gid_), 0);
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  std::string registros("QZLOG\0\x01\xff\r\nsegundo registro\n", 26);
  ASSERT_EQ(miembro.Hace({{"umask", "002"},
                          {"vuelca", log},
                          {"directorio", perfiles + "/log", "2775"},
                          {"escribe", perfiles + "/log/APL.hab", "habilitacion\n"},
                          {"directorio", perfiles + "/log/Comentarios", "2775"},
                          {"escribe", perfiles + "/log/Comentarios/APL.txt", "comentario\n"},
                          {"directorio", perfiles + "/log-rec", "2775"},
                          {"escribe", perfiles + "/log-rec/REC.log", "recibido\n"},
                          {"directorio", perfiles + "/avisos", "2775"},
                          {"escribe", perfiles + "/avisos/1234.aviso", ""},
                          {"escribe", perfiles + "/aplicqz.cfg", "[APL]\nComando=\n"}},
                         &registros),
            0);
  struct stat antes {};
  ASSERT_EQ(::stat(log.c_str(), &antes), 0);
  // What the member's program still holds open on it.
  const int abierto = ::open(log.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(abierto, 0);

  const Salida s = MakeInstallSobre(prefijo_, etc, "", perfiles, "");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  EXPECT_NE(s.texto.find("Taken over from the members' programs of an earlier layout"), std::string::npos) << s.texto;
  for (const char* n : {"/userqz.log", "/log", "/log/Comentarios", "/log-rec", "/avisos", "/aplicqz.cfg"})
    EXPECT_NE(s.texto.find("  " + perfiles + n + " (" + miembro.Nombre() + ")\n"), std::string::npos) << n << "\n"
                                                                                                    << s.texto;
  EXPECT_EQ(Lee(prefijo_ + "/path"), perfiles);
  // Every byte, in a file of the account's that is not the member's.
  EXPECT_EQ(Lee(log), registros);
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_NE(st.st_ino, antes.st_ino);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_mode & 07777, 0660u);
  EXPECT_EQ(st.st_mtim.tv_sec, antes.st_mtim.tv_sec);
  ASSERT_EQ(::write(abierto, "FUERA\n", 6), 6);
  struct stat suelto {};
  ASSERT_EQ(::fstat(abierto, &suelto), 0);
  EXPECT_EQ(suelto.st_nlink, 0u);
  ::close(abierto);
  EXPECT_EQ(Lee(log), registros);
  for (const char* d : {"/log", "/log/Comentarios", "/log-rec", "/avisos"}) {
    ASSERT_EQ(::lstat((perfiles + d).c_str(), &st), 0) << d;
    EXPECT_TRUE(S_ISDIR(st.st_mode)) << d;
    EXPECT_EQ(st.st_uid, uid_) << d;
    EXPECT_EQ(st.st_mode & 07777, 02770u) << d;
  }
  // The profile file the member saved, the account's now, the group's to
  // read, with the line that gives the administrators theirs.
  EXPECT_EQ(Lee(perfiles + "/aplicqz.cfg"), "[APL]\nComando=\n");
  ASSERT_EQ(::lstat((perfiles + "/aplicqz.cfg").c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_NE(s.texto.find("cd " + perfiles + " && setfacl --set u::rw,g::r,g:quillexqz-admin:rw,m::rw,o::- *.cfg"),
            std::string::npos)
      << s.texto;
  // The records inside, as they were and still the member's.
  for (const auto& [f, texto] : std::vector<std::pair<std::string, std::string>>{
           {"/log/APL.hab", "habilitacion\n"},
           {"/log/Comentarios/APL.txt", "comentario\n"},
           {"/log-rec/REC.log", "recibido\n"},
           {"/avisos/1234.aviso", ""}}) {
    EXPECT_EQ(Lee(perfiles + f), texto) << f;
    ASSERT_EQ(::lstat((perfiles + f).c_str(), &st), 0) << f;
    EXPECT_EQ(st.st_uid, miembro.Uid()) << f;
  }
  // Nothing left of the taking over, and the directory the lines' own.
  for (const auto& entrada : fs::directory_iterator(perfiles))
    EXPECT_EQ(entrada.path().filename().string().find(".toma."), std::string::npos) << entrada.path();
  ASSERT_EQ(::lstat(perfiles.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, uid_);
  EXPECT_EQ(st.st_mode & 02002, 02000u);
  // The member's programs go on with it: the member appends to the log.
  EXPECT_EQ(miembro.Hace({{"anade", log}, {"anade", perfiles + "/log/APL.hab"}}), 0);
  // The guide's step that follows: the profile files' ACL, as make
  // install said it; then the programs believe the profiles moved.
  const std::vector<std::string> acl = OrdenesDeLaGuia("The profiles and their administrators", "cd PROFILES && ");
  ASSERT_EQ(acl.size(), 1u);
  const Salida hecho = Ejecuta({"/bin/sh", "-c", Sustituye(acl[0], {{"PROFILES", perfiles}})});
  ASSERT_EQ(hecho.codigo, 0) << acl[0] << "\n" << hecho.texto;
  const Salida getfacl = Ejecuta({"/usr/bin/getfacl", "-p", perfiles + "/aplicqz.cfg"});
  for (const char* entrada : {"group::r--", "group:quillexqz-admin:rw-", "mask::rw-"})
    EXPECT_NE(getfacl.texto.find(entrada), std::string::npos) << entrada << "\n" << getfacl.texto;
  std::string motivo;
  EXPECT_TRUE(qz::perfiles::PerfilesDeConfianza(&motivo)) << motivo;
  // A second make install finds nothing to take.
  const Salida otra = MakeInstallSobre(prefijo_, etc, "", "", "");
  ASSERT_EQ(otra.codigo, 0) << otra.texto;
  EXPECT_EQ(otra.texto.find("Taken over"), std::string::npos) << otra.texto;
  EXPECT_EQ(Lee(log), registros);
}

// What make install would not take over from an earlier layout's profiles
// directory (a member's link, FIFO or second name, or not what its line
// makes) stops it before anything is written, and root's line moves it
// aside, never removes it: after it the same make install takes the rest.
TEST_F(InstalacionServicio, MakeInstallRefusesWhatItWouldNotTakeOverAndMovesItAside) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  CuentaTemporal miembro("qzaparta");
  ASSERT_TRUE(miembro.Creada());
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  const std::string secreto = raiz_ + "/secreto";
  std::ofstream(secreto) << "SOLO ROOT\n";
  ASSERT_EQ(::chmod(secreto.c_str(), 0600), 0);
  struct Caso {
    const char* nombre;
    std::string nombreEn;  // the name in the profiles directory
    std::vector<Operacion> hace;
    std::string es;  // what the judge says it is
  };
  const std::string p = raiz_ + "/perfiles-aparte", m = miembro.Nombre();
  const Caso casos[] = {
      {"a link at the secure log's name", "userqz.log", {{"enlace", secreto, p + "/userqz.log"}},
       "es un enlace simbólico del usuario " + m + ", que la instalación no toma"},
      {"a FIFO where log-rec/ goes", "log-rec", {{"fifo", p + "/log-rec", "644"}},
       "es una FIFO del usuario " + m + ", que la instalación no toma"},
      {"a secure log with a second name", "userqz.log", {{"escribe", p + "/userqz.log", "REGISTRO\n"}},
       "es un fichero con otro nombre (enlace duro) del usuario " + m + ", que la instalación no toma"},
      {"a file where log/ goes", "log", {{"escribe", p + "/log", "no es un directorio\n"}},
       "es un fichero del usuario " + m + ", y la instalación hace ahí un directorio"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::error_code e;
    fs::remove_all(p, e);
    fs::create_directories(p);
    ASSERT_EQ(::chown(p.c_str(), 0, gid_), 0);
    ASSERT_EQ(::chmod(p.c_str(), 02770), 0);
    ASSERT_EQ(miembro.Hace(c.hace), 0);
    const std::string ruta = p + "/" + c.nombreEn;
    if (c.nombre == std::string("a secure log with a second name")) {
      ASSERT_EQ(::link(ruta.c_str(), (raiz_ + "/otro-nombre").c_str()), 0);
    }
    const std::map<std::string, std::string> instalacion = Arbol(prefijo_);
    const Salida s = MakeInstallSobre(prefijo_, etc, "", p, "");
    EXPECT_EQ(s.codigo, 1) << s.texto;
    const std::string linea = "mv --backup=numbered -T " + ruta + " " + ruta + ".anterior";
    // What the judge says, on the console in UTF-8.
    EXPECT_NE(s.texto.find(qz::texto::Cp1252AUtf8("\"" + ruta + "\" " + c.es + " (root lo aparta con: " + linea + ")")),
              std::string::npos)
        << s.texto;
    EXPECT_EQ(Arbol(prefijo_), instalacion) << "a refused make install wrote in the installation";
    // Root's line keeps it, aside; then nothing stops make install.
    ASSERT_EQ(Ejecuta({"/bin/sh", "-c", linea}).codigo, 0);
    struct stat st {};
    ASSERT_EQ(::lstat((ruta + ".anterior").c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, miembro.Uid());
    const Salida despues = MakeInstallSobre(prefijo_, etc, "", p, "");
    EXPECT_EQ(despues.codigo, 0) << despues.texto;
    EXPECT_EQ(Lee(secreto), "SOLO ROOT\n");
    ::unlink((raiz_ + "/otro-nombre").c_str());
  }
}

// A make install refused after an earlier one succeeded changes nothing
// of the installation: everything is judged, with the build's own judge,
// before the build is installed. setpriv's own failure is said as such,
// never read as the judge's verdict. And a named installation never keeps
// the units of the plain names beside its own.
TEST_F(InstalacionServicio, ARefusedMakeInstallChangesNothing) {
  const std::string etc = raiz_ + "/etc";
  if (!EtcAparte(etc)) GTEST_SKIP() << "no /etc/tmpfiles.d or /etc/systemd/system to lay the test's over";
  const std::string setprivFalso = raiz_ + "/setpriv";
  std::ofstream(setprivFalso) << "#!/bin/sh\necho 'setpriv: failed to parse regid' >&2\nexit 1\n";
  ASSERT_EQ(::chmod(setprivFalso.c_str(), 0755), 0);
  struct Caso {
    const char* nombre;
    std::function<void()> prepara, deshace;
    std::vector<std::pair<std::string, std::string>> pon;
    std::string dice;
  };
  const Caso casos[] = {
      {"a registry file only root reads", [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0600), 0); },
       [&] { ASSERT_EQ(::chmod(registro_.c_str(), 0644), 0); }, {},
       "(root lo corrige con: chmod a+r " + registro_ + ")"},
      {"setpriv fails", [] {}, [] {}, {{setprivFalso, "/usr/bin/setpriv"}},
       "Not installed: setpriv could not run the installation's judge as the services' account quillexqz:\n"
       "  setpriv: failed to parse regid\n"},
  };
  for (const Caso& c : casos) {
    for (const std::string nombre : {"", "segunda"}) {
      SCOPED_TRACE(std::string(c.nombre) + " " + nombre);
      c.prepara();
      const std::map<std::string, std::string> antes = Arbol(prefijo_);
      const Salida s = MakeInstallSobre(prefijo_, etc, registro_, "", "", nombre, c.pon);
      EXPECT_EQ(s.codigo, 1) << s.texto;
      EXPECT_NE(s.texto.find(c.dice), std::string::npos) << c.dice << "\n" << s.texto;
      EXPECT_EQ(s.texto.find("-- Installing"), std::string::npos) << s.texto;
      EXPECT_EQ(Arbol(prefijo_), antes);
      c.deshace();
    }
  }
  glob_t g{};
  EXPECT_NE(::glob("/tmp/juez-quillexqz.*", 0, nullptr, &g), 0) << "the judge's directory was left behind";
  ::globfree(&g);
  // Named now: its own units, and none of the plain names beside them.
  const Salida s = MakeInstallSobre(prefijo_, etc, registro_, "", "", "segunda");
  ASSERT_EQ(s.codigo, 0) << s.texto;
  std::vector<std::string> unidades;
  for (const auto& entrada : fs::directory_iterator(prefijo_ + "/systemd"))
    if (entrada.path().extension() == ".service") unidades.push_back(entrada.path().filename());
  std::sort(unidades.begin(), unidades.end());
  EXPECT_EQ(unidades, (std::vector<std::string>{"quillex-signature-services-segunda.service",
                                                 "quillexqz-segunda.service"}));
}

// Two installations on one machine, as the guide's section of that name
// lays them out: the second named, with its own registry file, ports and
// files in /etc (a temporary one here). Both are run by hand by the guide's
// lines of "Without systemd", with no variable set; a member then runs the
// programs of each, with no variable either, and each works on its own
// installation (its registry, its profiles, its service). Each is removed
// by the lines of the guide's "Uninstalling", with its own names put in as
// the guide says, while the other goes on answering its ClienteQZ and its
// service's check; nothing of the removed one is left (its units, the
// links `systemctl enable` made, its logrotate file), and what the two
// share stays.
//
// Twice: as where systemd runs (systemctl a stand-in that does what it is
// asked and keeps it), and as where it does not (systemctl as it is there:
// `enable` and `disable` make and remove the links, the real program on
// the test's /etc, and every call that needs systemd fails with its
// message; the guide's lines that begin with systemctl are left out, as
// it says).
class DosInstalaciones : public InstalacionServicio, public ::testing::WithParamInterface<bool> {
 protected:
  bool SinSystemd() const { return GetParam(); }
};

TEST_P(DosInstalaciones, TwoInstallationsEachRemovedWhileTheOtherAnswers) {
  const std::string raizFalsa = raiz_ + "/raiz";
  const std::string etc = raizFalsa + "/etc";
  const std::string llamadas = raiz_ + "/tmp/systemctl";
  const std::string systemctl = raiz_ + "/systemctl-falso";
  if (SinSystemd()) {
    const std::string real = raiz_ + "/systemctl-real";
    ASSERT_EQ(Ejecuta({"/bin/cp", "/usr/bin/systemctl", real}).codigo, 0);
    std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> " << llamadas
                             << "\n"
                                "no_arrancado() {\n"
                                "  echo \"System has not been booted with systemd as init system (PID 1). Can't "
                                "operate.\" >&2\n"
                                "  echo 'Failed to connect to bus: Host is down' >&2\n"
                                "  exit 1\n"
                                "}\n"
                                "case \"$1\" in\n"
                                "  enable|disable)\n"
                                "    orden=$1; shift; ahora=\n"
                                "    for a in \"$@\"; do shift; [ \"$a\" = --now ] && ahora=1 || set -- \"$@\" \"$a\"; "
                                "done\n"
                                "    "
                             << real << " --root=" << raizFalsa
                             << " \"$orden\" \"$@\" || exit 1\n"
                                "    [ -z \"$ahora\" ] || no_arrancado ;;\n"
                                "  *) no_arrancado ;;\n"
                                "esac\n";
  } else {
    std::ofstream(systemctl) << "#!/bin/sh\necho \"$*\" >> " << llamadas << "\n[ \"$1\" != cat ]\n";
  }
  ASSERT_EQ(::chmod(systemctl.c_str(), 0755), 0);
  CuentaTemporal miembro("qzmiembro");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  ASSERT_TRUE(OrdenCuentas({"usermod", "-a", "-G", kCuenta, miembro.Nombre()}));
  const std::string casa = CasaDe(miembro);
  ASSERT_FALSE(casa.empty());

  struct Instalacion {
    Instalacion(std::string p, std::string r, std::string n, std::string a, int c)
        : prefijo(std::move(p)), registro(std::move(r)), nombre(std::move(n)), aplicacion(std::move(a)), clave(c) {}
    std::string prefijo, registro, nombre;
    std::string aplicacion;  // one of its own, in no other installation's profiles
    int clave;
    std::uint16_t puertoXades = 0;
    std::unique_ptr<RestosServidor> restos;
    int Puerto() const { return clave + 8000; }
    std::string Sufijo() const { return nombre.empty() ? "" : "-" + nombre; }
  };
  Instalacion a(prefijo_, registro_, "", "PAGOSA", ClavePrueba(1));
  Instalacion b(raiz_ + "/qz-prueba", etc + "/quillexqz/prueba.ini", "prueba", "PAGOSB", ClavePrueba(2));

  // The guide's lines of one installation: its paths, ports and names in
  // place of the guide's first installation's, as its text says.
  const auto cambios = [&](const Instalacion& i) {
    char clave[16];
    std::snprintf(clave, sizeof clave, "0x%08x", 0x515A0000 + i.clave);
    std::vector<std::pair<std::string, std::string>> c = {{"/etc/quillexqz/registry.ini", i.registro}};
    if (!i.nombre.empty())
      c.insert(c.end(), {{"/etc/tmpfiles.d/quillexqz.conf", etc + "/tmpfiles.d/quillexqz" + i.Sufijo() + ".conf"},
                         {"/etc/logrotate.d/quillexqz", etc + "/logrotate.d/quillexqz" + i.Sufijo()},
                         {"quillexqz.service", "quillexqz" + i.Sufijo() + ".service"},
                         {"quillex-signature-services.service", "quillex-signature-services" + i.Sufijo() + ".service"},
                         {"--now quillexqz quillex-signature-services",
                          "--now quillexqz" + i.Sufijo() + " quillex-signature-services" + i.Sufijo()}});
    c.insert(c.end(), {{"/opt/qz-prueba", b.prefijo},
                       {"/opt/quillexqz", i.prefijo},
                       {"/etc/", etc + "/"},
                       {"8300", std::to_string(i.Puerto())},
                       {"0x515a012c", clave}});
    return c;
  };
  // Lines run by root's shell, with systemctl as the machine has it and no
  // registry variable.
  const auto conSystemctl = [&](const std::string& texto) {
    return ConSystemctl(systemctl, {"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", "/bin/bash", "-ec", texto});
  };
  // The guide's blocks of a section, but those that need systemd running
  // where it does not.
  const auto bloques = [&](const std::string& seccion) {
    std::vector<std::string> r;
    for (const std::string& bloque : BloquesDeLaGuia(seccion))
      if (!SinSystemd() || bloque.rfind("systemctl ", 0) != 0) r.push_back(bloque);
    return r;
  };
  // Installed by make install's two steps, the guide's lines for /etc (the
  // units enabled as it says, which where systemd does not run fails, and
  // still makes their links) and the logrotate file of "Logs".
  const auto instala = [&](Instalacion& i) {
    if (i.prefijo != prefijo_) {
      ASSERT_EQ(Ejecuta({QZ_CMAKE, "--install", QZ_BUILD_DIR, "--prefix", i.prefijo}).codigo, 0);
      const Salida post = Ejecuta({"bash", DirectorioFuentes() + "/scripts/post-install.sh", i.prefijo, i.registro,
                                   "", "", i.nombre});
      ASSERT_EQ(post.codigo, 0) << post.texto;
      EXPECT_EQ(post.texto.find("Left as it is"), std::string::npos) << post.texto;
      EXPECT_NE(post.texto.find("This installation's programs read the registry file " + i.registro), std::string::npos)
          << post.texto;
      // Its tmpfiles.d file says where it goes in /etc: under its own name.
      const std::string tmpfiles = Lee(i.prefijo + "/systemd/tmpfiles.d/quillexqz.conf");
      EXPECT_NE(tmpfiles.find("/etc/tmpfiles.d/quillexqz" + i.Sufijo() + ".conf "), std::string::npos) << tmpfiles;
      if (!i.nombre.empty()) {
        EXPECT_EQ(tmpfiles.find("/etc/tmpfiles.d/quillexqz.conf"), std::string::npos) << tmpfiles;
      }
    }
    std::string lineas;
    for (const std::string& orden : i.nombre.empty() ? OrdenesDeLaGuia("Running the server as a service")
                                                     : std::vector<std::string>{})
      lineas += orden + "\n";
    if (!i.nombre.empty())
      for (const std::string& bloque : BloquesDeLaGuia("Two installations on one machine"))
        if (bloque.rfind("install ", 0) == 0) lineas += bloque;
    lineas = Sustituye(lineas, cambios(i));
    const Salida s = Ejecuta(conSystemctl(lineas));
    ASSERT_EQ(s.codigo, 0) << lineas << s.texto;
    const std::vector<std::string> habilita =
        OrdenesDeLaGuia(i.nombre.empty() ? "Running the server as a service" : "Two installations on one machine",
                        "systemctl enable --now ");
    ASSERT_EQ(habilita.size(), 1u);
    const Salida h = Ejecuta(conSystemctl(habilita[0] + " || true"));
    EXPECT_EQ(h.codigo, 0) << h.texto;
    if (SinSystemd()) {
      EXPECT_NE(h.texto.find("System has not been booted with systemd"), std::string::npos) << h.texto;
      EXPECT_TRUE(fs::is_symlink(etc + "/systemd/system/multi-user.target.wants/quillexqz" + i.Sufijo() + ".service"))
          << h.texto;
    }
    std::string rotacion;
    for (const std::string& bloque : BloquesDeLaGuia("Logs"))
      if (bloque.find("{\n") != std::string::npos) rotacion += bloque;
    ASSERT_NE(rotacion, "");
    fs::create_directories(etc + "/logrotate.d");
    std::ofstream(etc + "/logrotate.d/quillexqz" + i.Sufijo()) << Sustituye(rotacion, cambios(i));
    // Its ports, its signer and its application, its profiles given to the
    // account.
    ::setenv("QUILLEXQZ_REGISTRY", i.registro.c_str(), 1);
    ServidorConUnFirmante(i.Puerto());
    {
      CPerfilesQZ p;
      const t_Aplicacion app = Aplicacion(i.aplicacion, 3);
      ASSERT_EQ(p.InsertarAplicacion(&app, true), 1);
    }
    ::setenv("QUILLEXQZ_REGISTRY", registro_.c_str(), 1);
    i.puertoXades = PuertoCerrado();
    std::ofstream(i.prefijo + "/XAdES/conf/xades.properties")
        << "ipQuillexXades=127.0.0.1\npuertoQuillexXades=" << i.puertoXades << "\n#TrustStore\n";
    ASSERT_EQ(Ejecuta({"chown", "-R", std::string(kCuenta) + ":" + kCuenta, i.prefijo + "/perfiles"}).codigo, 0);
  };
  // Started by root by the guide's lines of "Without systemd", with no
  // registry variable: each program finds its installation's.
  const auto arranca = [&](Instalacion& i) {
    i.restos = std::make_unique<RestosServidor>(i.clave);
    std::string lineas;
    for (const std::string& bloque : BloquesDeLaGuia("Running the server as a service"))
      if (bloque.rfind("systemd-tmpfiles --create", 0) == 0) lineas += bloque;
    ASSERT_NE(lineas.find("/opt/quillexqz/ServicioQZ &\n"), std::string::npos) << lineas;
    lineas = Sustituye(lineas, cambios(i));
    // Beside the test: the server it leaves running writes into the run's
    // output, which is not waited for.
    ProcesoFondo arranque(conSystemctl(lineas));
    ASSERT_TRUE(arranque.Iniciado());
    ASSERT_EQ(arranque.Espera(std::chrono::seconds(60)), 0) << lineas << arranque.Salida();
    const std::string arrancado = "Servicio arrancado en el puerto: " + std::to_string(i.Puerto());
    ASSERT_TRUE(EsperaHasta([&] { return Lee(i.prefijo + "/servicio/servicio.out").find(arrancado) != std::string::npos; }))
        << Lee(i.prefijo + "/servicio/servicio.out") << arranque.Salida();
  };
  // Run as the member, with no registry variable, as anyone would run it.
  const auto comoMiembro = [&](const Instalacion& i, std::vector<std::string> argv) {
    argv.insert(argv.begin(), {"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", "HOME=" + casa});
    return Ejecuta(qz::prueba::ComoCuenta(miembro.Nombre(), argv), i.prefijo);
  };
  const auto responde = [&](const Instalacion& i) {
    SCOPED_TRACE(i.prefijo);
    const Salida cliente = Ejecuta(ComoCuenta({"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY", i.prefijo + "/ClienteQZ",
                                               "-p" + std::to_string(i.Puerto()), "250"}));
    EXPECT_EQ(cliente.codigo, 0) << cliente.texto;
    EXPECT_EQ(cliente.texto, "Aplicaciones para firmar configuaradas para envio con Quillex\n0Fin de los datos enviados.");
    const Salida comprueba = comoMiembro(i, {i.prefijo + "/ServicioFirmaXml", "-comprueba"});
    EXPECT_EQ(comprueba.codigo, 0) << comprueba.texto;
    EXPECT_EQ(comprueba.texto, "ServicioFirmaXml: el servicio responde en 127.0.0.1:" +
                                   std::to_string(i.puertoXades) + "\n");
  };
  // The member's console programs of an installation, with no variable:
  // they know its application and not the other's.
  const auto programasDelMiembro = [&](const Instalacion& i, const Instalacion& otra) {
    SCOPED_TRACE("the programs of " + i.prefijo);
    const Salida propia = comoMiembro(i, {i.prefijo + "/ConsultaEstado", i.aplicacion});
    EXPECT_EQ(propia.texto.find("no existe"), std::string::npos) << propia.texto;
    EXPECT_EQ(propia.texto.find("registro"), std::string::npos) << propia.texto;
    const Salida ajena = comoMiembro(i, {i.prefijo + "/ConsultaEstado", otra.aplicacion});
    EXPECT_NE(ajena.texto.find("no existe"), std::string::npos) << ajena.texto;
    fs::remove(casa + "/RetiraNoFirmados.log");
    const Salida retira = comoMiembro(i, {i.prefijo + "/RetiraNoFirmados", i.aplicacion});
    const std::string log = Lee(casa + "/RetiraNoFirmados.log");
    EXPECT_NE(log, "") << retira.texto;
    EXPECT_EQ(log.find("no existe"), std::string::npos) << log << retira.texto;
    const Salida cuenta = comoMiembro(i, {i.prefijo + "/ServicioFirmaXml", "-cuenta"});
    EXPECT_EQ(cuenta.texto, std::string(kCuenta) + "\n");
  };
  // The guide's uninstall lines but the last installation's (the account,
  // its groups and their files are the other's too).
  const auto quita = [&](Instalacion& i, const Instalacion* otra) {
    SCOPED_TRACE("removing " + i.prefijo);
    std::string lineas;
    for (const std::string& bloque : bloques("Uninstalling"))
      if (bloque.find("sysusers.d") == std::string::npos && bloque.find("userdel") == std::string::npos)
        lineas += bloque;
    ASSERT_NE(lineas.find("rm -r /opt/quillexqz\n"), std::string::npos) << lineas;
    lineas = Sustituye(lineas, cambios(i));
    fs::remove(llamadas);
    const Salida s = Ejecuta(conSystemctl(lineas));
    EXPECT_EQ(s.codigo, 0) << lineas << s.texto;
    EXPECT_EQ(Lee(llamadas).find("disable --now quillexqz" + i.Sufijo() + " quillex-signature-services" +
                                 i.Sufijo() + "\n") != std::string::npos,
              !SinSystemd())
        << Lee(llamadas);
    // Nothing of it is left.
    for (const std::string& f :
         {i.prefijo, i.registro, etc + "/tmpfiles.d/quillexqz" + i.Sufijo() + ".conf",
          etc + "/logrotate.d/quillexqz" + i.Sufijo(), etc + "/systemd/system/quillexqz" + i.Sufijo() + ".service",
          etc + "/systemd/system/quillex-signature-services" + i.Sufijo() + ".service",
          etc + "/systemd/system/multi-user.target.wants/quillexqz" + i.Sufijo() + ".service",
          etc + "/systemd/system/multi-user.target.wants/quillex-signature-services" + i.Sufijo() + ".service",
          std::string("/run/quillexqz/quillexqz-") + std::to_string(i.Puerto()) + ".lock"})
      EXPECT_FALSE(fs::exists(fs::symlink_status(f))) << f;
    EXPECT_FALSE(ExisteColaSistema(0x515A0000L + i.clave));
    for (pid_t p : ProcesosDeLaInstalacion())
      EXPECT_EQ(Lee("/proc/" + std::to_string(p) + "/cmdline").find(i.prefijo + "/"), std::string::npos) << p;
    // What the two share stays; the other's files too.
    EXPECT_NE(::getpwnam(kCuenta), nullptr);
    EXPECT_TRUE(fs::is_directory("/run/quillexqz"));
    EXPECT_TRUE(fs::exists(etc + "/sysusers.d/quillexqz.conf"));
    if (otra == nullptr) {
      // The last one's links are gone with the directory that held them.
      EXPECT_FALSE(fs::exists(etc + "/systemd/system/multi-user.target.wants"));
      return;
    }
    EXPECT_TRUE(fs::exists(etc + "/tmpfiles.d/quillexqz" + otra->Sufijo() + ".conf"));
    EXPECT_TRUE(fs::exists(etc + "/logrotate.d/quillexqz" + otra->Sufijo()));
    EXPECT_TRUE(fs::exists(etc + "/systemd/system/quillexqz" + otra->Sufijo() + ".service"));
    EXPECT_EQ(fs::is_symlink(etc + "/systemd/system/multi-user.target.wants/quillexqz" + otra->Sufijo() + ".service"),
              SinSystemd());
    EXPECT_TRUE(fs::exists(otra->registro));
  };

  ASSERT_NO_FATAL_FAILURE(instala(a));
  ASSERT_NO_FATAL_FAILURE(instala(b));
  {
    // Root's stop script of the second, nothing of it running, asks
    // systemd for its own unit, never the first's.
    const std::string todo = raiz_ + "/systemctl-todo";
    std::ofstream(todo) << "#!/bin/sh\necho \"$*\" >> " << llamadas << "\n";
    ASSERT_EQ(::chmod(todo.c_str(), 0755), 0);
    fs::remove(llamadas);
    const Salida parar = Ejecuta(ConSystemctl(todo, {"/usr/bin/env", "-u", "QUILLEXQZ_REGISTRY",
                                                     b.prefijo + "/XAdES/qss-parar.sh"}));
    EXPECT_EQ(parar.codigo, 0) << parar.texto;
    EXPECT_EQ(Lee(llamadas),
              "cat quillex-signature-services-prueba.service\nstop quillex-signature-services-prueba.service\n");
  }
  ASSERT_NO_FATAL_FAILURE(arranca(a));
  ASSERT_NO_FATAL_FAILURE(arranca(b));
  responde(a);
  responde(b);
  programasDelMiembro(b, a);
  programasDelMiembro(a, b);
  {
    // The second's registry file gone: its programs say which file they
    // looked for, and never take the first's for it.
    SCOPED_TRACE("without the second's registry file");
    const std::string aparte = raiz_ + "/prueba.ini.aparte";
    ASSERT_EQ(::rename(b.registro.c_str(), aparte.c_str()), 0);
    const std::string falta = "El fichero de registro \"" + b.registro + "\" no existe.";
    for (const std::vector<std::string>& argv : {std::vector<std::string>{b.prefijo + "/ServicioFirmaXml", "-comprueba"},
                                                 {b.prefijo + "/ConsultaEstado", b.aplicacion}}) {
      const Salida s = comoMiembro(b, argv);
      EXPECT_NE(s.texto.find(falta), std::string::npos) << argv[0] << "\n" << s.texto;
      EXPECT_EQ(s.texto.find("responde en 127.0.0.1:" + std::to_string(a.puertoXades)), std::string::npos) << s.texto;
    }
    ASSERT_EQ(::rename(aparte.c_str(), b.registro.c_str()), 0);
  }

  // The second removed, then made again; the first removed; the second
  // removed last.
  ASSERT_NO_FATAL_FAILURE(quita(b, &a));
  responde(a);
  ASSERT_NO_FATAL_FAILURE(instala(b));
  ASSERT_NO_FATAL_FAILURE(arranca(b));
  responde(b);
  ASSERT_NO_FATAL_FAILURE(quita(a, &b));
  responde(b);
  programasDelMiembro(b, a);
  ASSERT_NO_FATAL_FAILURE(quita(b, nullptr));
}

INSTANTIATE_TEST_SUITE_P(Systemd, DosInstalaciones, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? "WithoutSystemd" : "WithSystemd";
                         });

}  // namespace
