/*
 * Reads the kernel's System V queue table, makes temporary accounts and groups, and clears up
 * after servers started by tests. Queue questions are answered from a fresh reading of
 * /proc/sysvipc/msg, not by opening the queue. Accounts and groups are noted through guarda before
 * they are created, and the note is dropped once they are gone. RestosServidor records which lock
 * entries exist when it is built, so that Borra removes only later ones. Contestador runs a
 * scripted helper process and follows it through its log file.
 */
#include "tests/support/colas_prueba.h"

#include <grp.h>
#include <pwd.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/colas.h"
#include "platform/proceso.h"
#include "server/BloqueoPuerto.h"
#include "tests/support/guarda.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

// Consecutive process ids get keys three apart, so n from 0 to 2 stays clear of the neighbour's:
// pid 20005 gives 1000 + 5 * 3 + n, that is 1015 to 1017. Pids 20000 apart share the same keys.
int ClavePrueba(int n) { return 1000 + static_cast<int>(::getpid() % 20000) * 3 + n; }

namespace {

// One queue as /proc/sysvipc/msg lists it.
struct FilaCola {
  long clave = 0;
  long id = -1;
  unsigned modo = 0;
  long lspid = 0;
  long lrpid = 0;
  unsigned uid = 0;
};

// The first line holds the column titles and is dropped. A file that can't be opened gives an
// empty list, which callers see as no queue at all.
std::vector<FilaCola> ColasSistema() {
  std::vector<FilaCola> r;
  std::ifstream f("/proc/sysvipc/msg");
  std::string linea;
  std::getline(f, linea);
  while (std::getline(f, linea)) {
    std::istringstream c(linea);
    FilaCola q;
    unsigned long long bytes = 0, num = 0;
    // The table prints the mode in octal and the other columns in decimal, so the base changes for
    // that one field: "660" is read as 0660. A row that doesn't parse is skipped.
    if (!(c >> q.clave >> q.id >> std::oct >> q.modo >> std::dec >> bytes >> num >> q.lspid >> q.lrpid >> q.uid)) continue;
    q.modo &= 0777;
    r.push_back(q);
  }
  return r;
}

}  // namespace

// modo and uid are written only when the key is found; otherwise they keep the caller's values.
bool ModoColaSistema(long clave, unsigned& modo, unsigned& uid) {
  for (const FilaCola& q : ColasSistema()) {
    if (q.clave != clave) continue;
    modo = q.modo;
    uid = q.uid;
    return true;
  }
  return false;
}

// Gives -1 when no queue has this key, and 0 when the queue exists but nothing has been sent to it
// yet.
pid_t UltimoEmisorCola(long clave) {
  for (const FilaCola& q : ColasSistema())
    if (q.clave == clave) return static_cast<pid_t>(q.lspid);
  return -1;
}

bool ExisteColaSistema(long clave) {
  unsigned modo = 0, uid = 0;
  return ModoColaSistema(clave, modo, uid);
}

// Returns a queue id, not a key. The queue can't be found until the client has received from it
// once, because the kernel keeps the last reader as 0 until then.
int ColaRespuesta(pid_t pid) {
  // Private (key 0), last read by the client.
  for (const FilaCola& q : ColasSistema()) {
    if (q.clave == 0 && q.lrpid == pid) return static_cast<int>(q.id);
  }
  return -1;
}

bool ExisteColaRespuesta(pid_t pid) { return ColaRespuesta(pid) >= 0; }

// Account tools fail while another process holds the lock on the account files, hence up to 50
// tries with 100 ms between them. A command that can never succeed therefore costs at least five
// seconds.
bool OrdenCuentas(const std::vector<std::string>& orden) {
  for (int intento = 0; intento < 50; ++intento) {
    const qz::proceso::ResultadoEjecucion r = qz::proceso::EjecutaArgv(orden);
    if (r.iniciado && r.codigo == 0) return true;
    ::usleep(100000);
  }
  return false;
}

CuentaTemporal::CuentaTemporal(const std::string& prefijo)
    : nombre_(prefijo + "p" + std::to_string(::getpid())) {
  if (::geteuid() != 0) return;
  // Noted before useradd runs, so the account never exists without a note, even if the test dies
  // in between.
  guarda::Anota("cuenta", nombre_);
  if (!OrdenCuentas({"useradd", "--system", "--no-create-home", "--shell", "/usr/sbin/nologin", nombre_})) return;
  const passwd* p = ::getpwnam(nombre_.c_str());
  if (p == nullptr) return;
  uid_ = p->pw_uid;
  gid_ = p->pw_gid;
  creada_ = true;
}

CuentaTemporal::~CuentaTemporal() {
  if (!creada_) return;
  // Must come before userdel, which refuses an account that still has running processes.
  guarda::AcabaCuenta(uid_);
  OrdenCuentas({"userdel", nombre_});
  // userdel keeps the account's own group when a test made another group
  // its primary one.
  if (::getgrnam(nombre_.c_str()) != nullptr) OrdenCuentas({"groupdel", nombre_});
  if (::getpwnam(nombre_.c_str()) == nullptr && ::getgrnam(nombre_.c_str()) == nullptr) guarda::Quita("cuenta", nombre_);
}

std::vector<gid_t> CuentaTemporal::Grupos() const {
  int n = 64;
  std::vector<gid_t> grupos(static_cast<std::size_t>(n));
  // n goes in as the capacity and comes back as the number of groups. With 70 groups the first
  // call fails and leaves 70 in n, and the second fits.
  if (::getgrouplist(nombre_.c_str(), gid_, grupos.data(), &n) < 0) {
    grupos.resize(static_cast<std::size_t>(n));
    if (::getgrouplist(nombre_.c_str(), gid_, grupos.data(), &n) < 0) return {gid_};
  }
  grupos.resize(static_cast<std::size_t>(n));
  return grupos;
}

std::string EnlaceDeMiembro(const CuentaTemporal& miembro, const std::string& directorio, const std::string& nombre) {
  const std::string padre = directorio.substr(0, directorio.rfind('/'));
  const std::string secreto = padre + "/secreto-root-" + nombre;
  std::ofstream(secreto, std::ios::binary) << kSoloRoot;
  const std::string enlace = directorio + "/" + nombre;
  // The link comes last because the member can create it only once the directory is
  // group-writable. The sticky bit lets the member add entries but not remove those of others. Any
  // failed step gives an empty string.
  const bool hecho = ::chown(directorio.c_str(), 0, miembro.Gid()) == 0 && ::chmod(directorio.c_str(), 01775) == 0 &&
                     ::chmod(padre.c_str(), 0755) == 0 && ::chmod(secreto.c_str(), 0600) == 0 &&
                     miembro.Hace({{"enlace", secreto, enlace}}) == 0;
  return hecho ? secreto : std::string();
}

bool SystemctlDeMiembro(const CuentaTemporal& miembro, const std::string& instalacion, const std::string& marca) {
  const std::string guion = instalacion.substr(0, instalacion.rfind('/')) + "/systemctl-de-root";
  // The script records the uid it runs under, so the marker shows both that it ran and as whom: 0
  // means root.
  std::ofstream(guion, std::ios::binary) << "#!/bin/sh\nid -u > " << marca << "\n";
  return ::chmod(guion.c_str(), 0755) == 0 && ::chown(instalacion.c_str(), 0, miembro.Gid()) == 0 &&
         ::chmod(instalacion.c_str(), 01775) == 0 &&
         miembro.Hace({{"enlace", guion, instalacion + "/systemctl"}}) == 0;
}

GrupoTemporal::GrupoTemporal(const std::string& prefijo) : nombre_(prefijo + "p" + std::to_string(::getpid())) {
  if (::geteuid() != 0) return;
  guarda::Anota("grupo", nombre_);
  if (!OrdenCuentas({"groupadd", "--system", nombre_})) return;
  const group* g = ::getgrnam(nombre_.c_str());
  if (g == nullptr) return;
  gid_ = g->gr_gid;
  creado_ = true;
}

GrupoTemporal::~GrupoTemporal() {
  if (creado_ && OrdenCuentas({"groupdel", nombre_})) guarda::Quita("grupo", nombre_);
}

bool GrupoTemporal::Anade(const CuentaTemporal& cuenta) const {
  // Without --append, usermod would replace the account's other supplementary groups.
  return creado_ && cuenta.Creada() && OrdenCuentas({"usermod", "--append", "--groups", nombre_, cuenta.Nombre()});
}

namespace {

// The server's queue at this key, whoever made it.
void BorraColaServidor(int clave) {
  // Without IPC_CREAT this only looks the key up, so a missing queue is not created just to be
  // removed.
  const int cola = ::msgget(COLAS_CLAVE_SERVIDOR + clave, 0);
  if (cola >= 0) ::msgctl(cola, IPC_RMID, nullptr);
}

}  // namespace

namespace {

// The lock directories of every user's servers (see BloqueoPuerto.h).
std::vector<std::string> DirectoriosBloqueos() {
  std::vector<std::string> r = {kDirectorioBloqueosInstalacion};
  for (const char* padre : {"/run/user", "/run", "/tmp"}) {
    std::error_code ec;
    // With the error code, a directory that can't be read yields no entries instead of throwing.
    for (const auto& e : std::filesystem::directory_iterator(padre, ec)) {
      const std::string n = e.path().filename();
      if (std::string(padre) == "/run/user" || n.rfind("quillexqz-", 0) == 0) r.push_back(e.path());
    }
  }
  return r;
}

bool ExisteEntrada(const std::string& ruta) {
  struct stat st {};
  // lstat also counts a symbolic link whose target is missing.
  return ::lstat(ruta.c_str(), &st) == 0;
}

}  // namespace

// Must be built before the test's server starts, or that server's lock would count as already
// there and be kept.
RestosServidor::RestosServidor(int clave) : clave_(clave) {
  const std::string nombre = NombreBloqueoPuerto(clave + 8000);
  for (const std::string& d : DirectoriosBloqueos()) {
    if (ExisteEntrada(d)) previos_.insert(d);
    if (ExisteEntrada(d + "/" + nombre)) previos_.insert(d + "/" + nombre);
  }
}

void RestosServidor::Borra() const {
  BorraColaServidor(clave_);
  const std::string nombre = NombreBloqueoPuerto(clave_ + 8000);
  for (const std::string& d : DirectoriosBloqueos()) {
    const std::string fichero = d + "/" + nombre;
    const bool quitado = previos_.count(fichero) == 0 && ::unlink(fichero.c_str()) == 0;
    // A directory that appeared meanwhile is the test's server's when it
    // held that server's lock, or when it is this user's: another user's
    // empty one is left alone.
    struct stat st {};
    if (previos_.count(d) == 0 && DirectorioBloqueosPropio(d) &&
        (quitado || (::lstat(d.c_str(), &st) == 0 && st.st_uid == ::geteuid())))
      ::rmdir(d.c_str());
  }
}

std::vector<std::string> ComoCuenta(const std::string& cuenta, std::vector<std::string> argv) {
  argv.insert(argv.begin(), {"/usr/bin/setpriv", "--reuid=" + cuenta, "--regid=" + cuenta, "--init-groups",
                             "--no-new-privs", "--"});
  return argv;
}

std::string ProgramaPrueba(const std::string& nombre) { return std::string(QZ_PRUEBAS_BIN_DEF) + "/" + nombre; }

Contestador::Contestador(int clave, const std::string& guion) : clave_(clave) {
  directorio_ = CreaDirectorioTemporal("qzcontestador");
  std::ofstream(directorio_ + "/guion.txt") << guion;
  proceso_ = std::make_unique<ProcesoFondo>(std::vector<std::string>{
      ProgramaPrueba("qzprueba_contestador"), std::to_string(clave), directorio_ + "/guion.txt",
      directorio_ + "/registro.txt"});
  // Either text ends the wait, so a queue that can't be created is noticed without using up the
  // whole timeout; only "listo" counts as success.
  listo_ = EsperaHasta([&] {
    const std::string r = Registro();
    return r.find("listo") != std::string::npos || r.find("CreateMsgQueue") != std::string::npos;
  }) && Registro().find("listo") != std::string::npos;
}

Contestador::~Contestador() {
  proceso_.reset();
  // The server queue outlives its server: the test removes it.
  BorraColaServidor(clave_);
  BorraArbol(directorio_);
}

// A log that doesn't exist yet reads as empty, so it can be polled from the start.
std::string Contestador::Registro() const {
  std::ifstream f(directorio_ + "/registro.txt");
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

bool Contestador::EsperaRegistro(const std::string& texto) const {
  return EsperaHasta([&] { return Registro().find(texto) != std::string::npos; });
}

}  // namespace qz::prueba
