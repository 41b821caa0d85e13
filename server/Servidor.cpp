#include "server/Servidor.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <future>
#include <system_error>
#include <thread>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/cuentaservicio.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "server/BloqueoPuerto.h"
#include "server/LogServidor.h"
#include "server/ServidoresQZ.h"

namespace {

constexpr int kPuertoPorDefecto = 8300;
constexpr int kBasePuerto = 8000;

// Message boxes of the libraries go to the log with their default answer:
// nobody could answer them. A box's text names files and applications, so
// it is one line of the log: its own line breaks escaped too.
class SumideroLog : public qz::SumideroMensajes {
 public:
  int Muestra(const qz::Mensaje& m) override {
    std::string_view texto = m.texto;
    while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.remove_suffix(1);
    EscribeLog(Registrable(texto));
    return qz::RespuestaPorDefecto(m);
  }
};

void LogColas(const char* linea) { EscribeLog(linea); }

// Which worker thread ended first (1 requests, 2 periodic), and whether it
// ended because it could not work (a refused queue, a share that is not
// mounted) rather than with nothing to do; the thread that waits for the
// signals is told with SIGUSR1.
std::atomic<int> g_hiloTerminado{0};
std::atomic<bool> g_finFallido{false};

void AvisaFinHilo(int hilo, bool fallido) {
  int nadie = 0;
  if (g_hiloTerminado.compare_exchange_strong(nadie, hilo)) {
    g_finFallido = fallido;
    ::kill(::getpid(), SIGUSR1);
  }
}

// The signals the front ends wait for are blocked before any thread starts,
// so that only sigwait takes them.
sigset_t SenalesBloqueadas(std::initializer_list<int> senales) {
  sigset_t s;
  sigemptyset(&s);
  for (int n : senales) sigaddset(&s, n);
  pthread_sigmask(SIG_BLOCK, &s, nullptr);
  return s;
}

// No program the server starts may hold a thread for ever: registry value
// "LimiteProcesosServidor" (seconds), 300 by default.
void PonLimiteProcesos() {
  std::uint32_t segundos = 0;
  if (qz::registro::LeeDword(qz::registro::kClaveQuillexQZ, "LimiteProcesosServidor", segundos) !=
          qz::registro::Resultado::Ok ||
      segundos == 0) {
    segundos = 300;
  }
  qz::proceso::PonLimiteEjecucion(std::chrono::seconds(segundos));
}

void PreparaProceso(void (*log)(const char*)) {
  PonLogServidor(log);
  PonLimiteProcesos();
  static SumideroLog sumidero;
  qz::InstalaSumideroMensajes(&sumidero);
  ColasPonRegistro(LogColas);
}

// Starts the two worker threads; false (with the program's message) when
// one cannot be created. The periodic thread starts once the request
// thread has said that the server started (or why its queue could not be
// made): the start is logged before any worker can end the server.
bool ArrancaHilos() {
  std::promise<void> arrancado;
  std::future<void> dicho = arrancado.get_future();
  try {
    std::thread([a = std::move(arrancado)]() mutable {
      HiloPeticiones(&a);
      AvisaFinHilo(1, true);  // it ends only when its queue fails
    }).detach();
  } catch (const std::system_error&) {
    EscribeLog("Error creando thread para peticiones cliente (Quillex, etc.).");
    return false;
  }
  dicho.wait();
  try {
    std::thread([] {
      AvisaFinHilo(2, HiloActuacionesPeriodicas() != 1);
    }).detach();
  } catch (const std::system_error&) {
    EscribeLog("Error creando thread para funciones automáticas.");
    return false;
  }
  return true;
}

// The worker threads may still be running: the process ends without
// running destructors under them.
[[noreturn]] void Termina(int codigo) {
  BorraRespuestaPendiente();
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(codigo);
}

// A registry file that is there but refused ends it first (1), whoever
// started it. Started by root, the server becomes the installation's
// service account before it makes anything (its lock file, its queue, its
// log), as its systemd unit runs it: what a server tried by hand as root
// leaves behind then never keeps the service from starting on that port. A
// root that cannot become the account is told so on `falla` and the server
// ends with 1; it never serves as root against what the installation says.
// The line of a change is for the server's log, once it has one:
// `cambiada`.
void AdoptaCuenta(void (*falla)(const char*), std::string& cambiada) {
  std::string texto;
  // Whoever started it (its unit, root by hand), nothing the server runs
  // (a post-enabling command, ConsolaFirmas, qss.sh) may gain a right
  // through a set-uid program, as the unit's NoNewPrivileges=yes ensures.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    texto = "No se ha podido impedir que el servidor gane derechos (no-new-privileges): " +
            qz::texto::TextoErrno(errno);
    falla(texto.c_str());
    Termina(1);
  }
  // A registry file that cannot be read is said first, by name: the
  // default account, or a missing InstallPath, said next, come from it.
  // One that is there but refused ends the server here: the account, the
  // port and the installation it would serve as are the registry's, and
  // the defaults would stand in for a registry it has just refused.
  const qz::registro::Diagnostico registro = qz::registro::DiagnosticaRegistro();
  if (!registro.texto.empty()) falla(registro.texto.c_str());
  if (registro.estado == qz::registro::Diagnostico::Estado::Rechazado) {
    falla("El servidor no arranca: sin su fichero de registro no sabe con qué cuenta, en qué puerto ni para qué "
          "instalación servir.");
    Termina(1);
  }
  switch (qz::cuentaservicio::AdoptaCuentaServicio(texto)) {
    case qz::cuentaservicio::Adopcion::SinCambio:
      break;
    case qz::cuentaservicio::Adopcion::Cambiada:
      cambiada = texto;
      break;
    case qz::cuentaservicio::Adopcion::Fallida:
      falla(texto.c_str());
      Termina(1);
  }
}

// The line about what holds the place of the lock directory when it is not
// a directory of the server's user that nobody else may write: what it is,
// whose, and how root removes it (in /tmp only its owner or root can).
std::string TextoBloqueoAjeno(const std::string& directorio, int puerto, const struct stat& st, uid_t yo) {
  const std::string dueno = qz::cuentaservicio::NombreUsuario(st.st_uid);
  const std::string usuario = qz::cuentaservicio::NombreUsuario(yo);
  if (!S_ISDIR(st.st_mode)) {
    return qz::texto::FormatoC(
        "%s, donde va el bloqueo del puerto %d, es %s del usuario %s (uid %u), no un directorio del usuario del "
        "servidor, %s: el servidor no arranca mientras exista. root puede borrarlo con: rm -r %s",
        directorio.c_str(), puerto,
        S_ISLNK(st.st_mode) ? "un enlace simbolico" : S_ISREG(st.st_mode) ? "un fichero" : "otra cosa que un directorio",
        dueno.c_str(), static_cast<unsigned>(st.st_uid), usuario.c_str(), directorio.c_str());
  }
  return qz::texto::FormatoC(
      "El directorio %s del bloqueo del puerto %d es del usuario %s (uid %u, modo %03o): solo puede ser del usuario "
      "del servidor, %s, y solo el puede escribir en el. El servidor no arranca mientras exista. root puede borrarlo "
      "con: rm -r %s",
      directorio.c_str(), puerto, dueno.c_str(), static_cast<unsigned>(st.st_uid),
      static_cast<unsigned>(st.st_mode & 07777), usuario.c_str(), directorio.c_str());
}

}  // namespace

int PuertoServidor() {
  CParametrosConfiguracion parametros;
  if (parametros.LeeConfiguracionQZ(false) && !parametros.m_sPuertoServQZ.empty()) {
    return qz::texto::AtoiC(parametros.m_sPuertoServQZ.c_str());
  }
  return kPuertoPorDefecto;
}

bool BloqueaPuertoServidor() {
  const int puerto = PuertoServidor();
  const uid_t yo = ::geteuid();
  const std::string nombre = NombreBloqueoPuerto(puerto);
  // The directory only this user writes (see BloqueoPuerto.h). Made when
  // it is the user's own under /run or /tmp; a test's cleanup may remove
  // it, empty, between its making and the lock's: then it is made again.
  for (int intento = 0; intento < 50; ++intento) {
    const std::string directorio = DirectorioBloqueos(yo);
    if (DirectorioBloqueosPropio(directorio) && ::mkdir(directorio.c_str(), 0700) != 0 && errno != EEXIST) {
      EscribeLogFormato("No se ha podido crear el directorio %s del bloqueo del puerto %d: %s. El servidor no arranca.",
                        directorio.c_str(), puerto, qz::texto::TextoErrno(errno).c_str());
      return false;
    }
    const int dir = ::open(directorio.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (dir < 0 && errno == ENOENT) continue;
    struct stat sd {};
    if (dir < 0 || ::fstat(dir, &sd) != 0 || sd.st_uid != yo || (sd.st_mode & 022) != 0) {
      const int e = errno;
      if (dir >= 0) ::close(dir);
      // Whatever holds the name (another user's directory this one cannot
      // even open, a link, a file): whose it is, and root's one command.
      if (dir >= 0 || ::lstat(directorio.c_str(), &sd) == 0) {
        EscribeLog(TextoBloqueoAjeno(directorio, puerto, sd, yo));
      } else {
        EscribeLogFormato("No se ha podido abrir el directorio %s del bloqueo del puerto %d: %s. El servidor no "
                          "arranca.",
                          directorio.c_str(), puerto, qz::texto::TextoErrno(e).c_str());
      }
      return false;
    }
    const int fd = ::openat(dir, nombre.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    const int e = errno;
    ::close(dir);
    if (fd < 0 && e == ENOENT) continue;
    const std::string ruta = directorio + "/" + nombre;
    if (fd < 0) {
      EscribeLogFormato("No se ha podido abrir el fichero de bloqueo %s del puerto %d: %s. El servidor no arranca.",
                        ruta.c_str(), puerto, qz::texto::TextoErrno(e).c_str());
      return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != yo) {
      EscribeLogFormato("El fichero de bloqueo %s del puerto %d no es un fichero del usuario del servidor. El "
                        "servidor no arranca.",
                        ruta.c_str(), puerto);
      ::close(fd);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int ef = errno;
      if (ef == EWOULDBLOCK) {
        EscribeLogFormato("Ya hay un servidor QuillexQZ en el puerto %d (bloqueo %s). Este servidor no arranca.",
                          puerto, ruta.c_str());
      } else {
        EscribeLogFormato("No se ha podido bloquear el fichero %s del puerto %d: %s. El servidor no arranca.",
                          ruta.c_str(), puerto, qz::texto::TextoErrno(ef).c_str());
      }
      ::close(fd);
      return false;
    }
    // Held, open, until the process ends.
    return true;
  }
  EscribeLogFormato("El directorio %s del bloqueo del puerto %d desaparece una y otra vez. El servidor no arranca.",
                    DirectorioBloqueos(yo).c_str(), puerto);
  return false;
}

int AbreColaServidor() {
  const int clave = PuertoServidor() - kBasePuerto;
  EscribeLogFormato("Servicio arrancado en el puerto: %d", clave + kBasePuerto);
  return CreateMsgQueue(clave, 0) < 0 ? 0 : 1;
}

void HiloPeticiones(std::promise<void>* arrancado) {
  const int abierta = AbreColaServidor();
  if (arrancado != nullptr) arrancado->set_value();
  if (!abierta) return;
  std::vector<char> buffer(COLAS_MAX_CUERPO);
  for (;;) {
    DireccionCola direccion{COLAS_CLASE_SERVIDOR, 0};
    int tipo = 0;
    const int n = ReceiveMsgQueue(&tipo, buffer.data(), COLAS_MAX_CUERPO, &direccion, 0);
    if (n < 0) {
      // The queue was removed under us: nothing more can arrive.
      if (errno == EIDRM || errno == EINVAL || n == COLAS_SIN_COLA) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      continue;
    }
    if (tipo == 0) continue;
    // Bounded like the queue's own lines about junk.
    if (!AtiendePeticion(tipo, buffer.data(), n, direccion)) ColasRegistraDescarte("Server : received unknown request");
  }
}

int EjecutaServidorConsola() {
  std::string cuenta;
  AdoptaCuenta(EscribeLogConsola, cuenta);
  // Its files (net_use.log, the mail outputs) go to the directory it was
  // started in; started in the installation directory, which is root's
  // alone, the account works in its own directory there instead, as the
  // service does (made when missing and it may; never one another user
  // holds).
  if (qz::cuentaservicio::EnLaInstalacion()) {
    const auto propia = qz::cuentaservicio::BuscaCuenta(qz::cuentaservicio::NombreCuenta());
    std::string instalacion, motivo;
    qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", instalacion);
    if (propia && propia->uid == ::geteuid() && !PreparaDirectorioServicio(instalacion, motivo)) {
      EscribeLogConsola(motivo.c_str());
      Termina(1);
    }
  }
  const std::string trabajo = qz::cuentaservicio::SalDeLaInstalacion();
  const sigset_t senales = SenalesBloqueadas({SIGINT, SIGTERM, SIGUSR1});
  PreparaProceso(EscribeLogConsola);
  if (!cuenta.empty()) EscribeLog(cuenta);
  if (!trabajo.empty()) EscribeLog("Directorio de trabajo: " + trabajo);
  if (!BloqueaPuertoServidor()) Termina(1);
  if (!ArrancaHilos()) Termina(3);
  for (;;) {
    int senal = 0;
    if (sigwait(&senales, &senal) != 0) {
      EscribeLogFormato("Error %d. ServidorQZ va a finalizar.", errno);
      g_finFallido = true;
      break;
    }
    if (senal == SIGINT || senal == SIGTERM) {
      EscribeLog("Recibida solicitud de parada de servidor QuillexQZ...");
      DesconectaServidores();
      Termina(0);
    }
    if (senal == SIGUSR1) {
      EscribeLog(g_hiloTerminado == 1
                     ? "Se ha detenido el proceso para solicitudes cliente (Quillex, etc.). ServidorQZ va a finalizar."
                     : "Se ha detenido el proceso para actuaciones periodicas (firma automatica y envio de emails "
                       "informativos de ficheros disponibles). ServidorQZ va a finalizar.");
      break;
    }
  }
  DesconectaServidores();
  // A worker that could not work is a failure, never reported as success;
  // one that had nothing to do (no signers) ends the server as it should.
  Termina(g_finFallido ? 1 : 0);
}

int EjecutaServicio() {
  // Still root on a failure: its line goes to standard error only, so that
  // root makes no log file the account could not write after it.
  std::string cuenta;
  AdoptaCuenta(EscribeLogErrorEstandar, cuenta);
  const sigset_t senales = SenalesBloqueadas({SIGTERM, SIGUSR1});
  PreparaProceso(EscribeLogServicio);
  // The log lies in the server's own directory of the installation: a
  // directory someone else holds there ends the server before its first
  // line, said on standard error (the journal).
  std::string instalacion;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", instalacion) ==
          qz::registro::Resultado::Ok &&
      !instalacion.empty()) {
    std::string motivo;
    if (!PreparaDirectorioServicio(instalacion, motivo)) {
      EscribeLogErrorEstandar(motivo.c_str());
      Termina(1);
    }
  }
  EscribeLogServicio("Servicio QuillexQZ");
  if (!cuenta.empty()) EscribeLogServicio(cuenta.c_str());
  EscribeLogServicio(("Directorio de instalacion de Quillex/QZ: " + DirectorioInstalacion()).c_str());

  // The service body. Any end but the stop request is a failure, so that
  // the service manager starts it again. It works in its own directory of
  // the installation, where net_use.log and the mail outputs go beside its
  // log (the installation directory is root's alone); the profiles come
  // through InstallPath and "path".
  if (DirectorioInstalacion().empty() && !LeeDirectorioInstalacion()) Termina(1);
  const std::string trabajo = DirectorioInstalacion() + "/" + qz::cuentaservicio::kDirectorioServicio;
  if (::chdir(trabajo.c_str()) != 0) {
    EscribeLogFormato("No se ha podido cambiar al directorio %s: %s", trabajo.c_str(),
                      qz::texto::TextoErrno(errno).c_str());
  }
  if (!BloqueaPuertoServidor()) Termina(1);
  if (!ArrancaHilos()) Termina(3);
  int codigo = 1;
  for (;;) {
    int senal = 0;
    if (sigwait(&senales, &senal) != 0) {
      EscribeLogFormato("Error %d. El servicio QuillexQZ se va a detener.", errno);
      break;
    }
    if (senal == SIGTERM) {
      EscribeLog("Parando servicio QuillexQZ...");
      DesconectaServidores();
      EscribeLog("Evento parada. El servicio QuillexQZ se va a detener.");
      codigo = 0;
      break;
    }
    if (senal == SIGUSR1) {
      EscribeLog(g_hiloTerminado == 1
                     ? "Se ha detenido el proceso para solicitudes cliente (Quillex, etc.). El servicio QuillexQZ se "
                       "va a detener."
                     : "Se ha detenido el proceso para actuaciones periodicas (firma automatica y envio de emails "
                       "informativos de ficheros disponibles). El servicio QuillexQZ se va a detener.");
      break;
    }
  }
  EscribeLog("Servicio parado");
  EscribeLog("Fin FuncionActividadServicio");
  Termina(codigo);
}
