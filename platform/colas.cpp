// libcolas over System V queues: see colas.h for what it guarantees.
//
// A System V message needs a positive mtype and carries no sender, so every
// message of ours is mtype 1 with a header in front of its body; mtype 2 is
// the wake-up a client's own timer thread puts in its reply queue when the
// wait is over (msgrcv has no time limit of its own).
#include "platform/colas.h"

#include <pwd.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <unistd.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

namespace {

struct Cabecera {
  std::int32_t tipo;
  std::int32_t pid;            // the client's process (its instance)
  std::int32_t colaRespuesta;  // the client's reply queue
  std::uint32_t numero;        // request number in the client; a reply carries its request's
  std::int64_t plazo;          // when the client stops waiting (seconds since the epoch)
  std::int32_t longitud;       // body length
  std::int32_t reservado;
};

struct Mensaje {
  long mtype;
  Cabecera c;
  char cuerpo[COLAS_MAX_CUERPO];
};

constexpr long kTipoMensaje = 1;
constexpr long kTipoDespertar = 2;
constexpr std::size_t kMaxRecibido = sizeof(Cabecera) + COLAS_MAX_CUERPO;
constexpr int kMaxPid = 0x400000;  // the kernel's highest pid_max
// A reply that finds the client's queue full is tried again for this long.
constexpr int kReintentosEnvio = 20;
constexpr auto kPausaReintento = std::chrono::milliseconds(10);

std::mutex g_mutex;
void (*g_registro)(const char*) = nullptr;
int g_servidorPropio = -1;  // queue this process created as a server
int g_claveServidorPropio = 0;
struct Remitente {
  int cola;
  std::uint32_t numero;
};
std::map<int, Remitente> g_remitentes;  // by client pid: the last request of each
std::map<int, int> g_bloqueados;        // by client pid: the reply queue that took no more
std::map<int, int> g_servidores;        // client: open server queues by logical key
int g_respuesta = -1;                   // client: this process's reply queue
int g_claveEnviada = 0;                 // client: the key of the last request sent
int g_colaEnviada = -1;                 // client: and its server queue
pid_t g_pidRespuesta = 0;               // the process that created it (not a forked child)
std::uint32_t g_numero = 0;
int g_servidorAjustado = 0;

void Registra(const std::string& linea) {
  void (*registro)(const char*);
  {
    std::lock_guard<std::mutex> l(g_mutex);
    registro = g_registro;
  }
  if (registro != nullptr) {
    registro(linea.c_str());
  } else {
    std::fprintf(stderr, "%s\n", linea.c_str());
    std::fflush(stderr);
  }
}

// Lines about dropped messages: a flood of junk must not flood the log.
// The first kLineasDescarte of each minute are written; the rest are
// counted and told in one line when the minute is over.
constexpr int kLineasDescarte = 20;
constexpr std::int64_t kMinuto = 60;
struct LimiteDescartes {
  std::int64_t inicio = 0;  // start of the current minute
  int escritas = 0;
  long omitidas = 0;
};
LimiteDescartes g_descartes;  // under g_mutex

std::int64_t Ahora();

// The summary of a minute that is over, to be written (empty when none).
std::string CierraMinutoDescartes(std::int64_t ahora) {
  std::string resumen;
  if (ahora - g_descartes.inicio < kMinuto) return resumen;
  if (g_descartes.omitidas > 0) {
    resumen = "Colas: " + std::to_string(g_descartes.omitidas) +
              " mensajes descartados mas en el ultimo minuto, sin linea propia.";
  }
  g_descartes = LimiteDescartes{ahora, 0, 0};
  return resumen;
}

void RegistraDescarte(const std::string& linea) {
  std::string resumen;
  bool escribe = false;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    resumen = CierraMinutoDescartes(Ahora());
    if (g_descartes.escritas < kLineasDescarte) {
      ++g_descartes.escritas;
      escribe = true;
    } else {
      ++g_descartes.omitidas;
    }
  }
  if (!resumen.empty()) Registra(resumen);
  if (escribe) Registra(linea);
}

// Writes the summary of a minute of drops once that minute is over.
void CierraDescartes() {
  std::string resumen;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    resumen = CierraMinutoDescartes(Ahora());
  }
  if (!resumen.empty()) Registra(resumen);
}

std::string Formato(const char* formato, ...) __attribute__((format(printf, 1, 2)));
std::string Formato(const char* formato, ...) {
  char texto[512];
  va_list args;
  va_start(args, formato);
  std::vsnprintf(texto, sizeof texto, formato, args);
  va_end(args);
  return texto;
}

bool ClaveValida(int clave) { return clave >= 1 && clave <= 65535; }
key_t ClaveSistema(int clave) { return static_cast<key_t>(COLAS_CLAVE_SERVIDOR + clave); }

// getpid and geteuid are system calls, and a call makes many of them: both
// are kept (the pid again after a fork).
std::atomic<pid_t> g_pid{0};
pid_t Pid() {
  pid_t p = g_pid.load(std::memory_order_relaxed);
  if (p == 0) {
    static const bool registrado = [] {
      ::pthread_atfork(nullptr, nullptr, [] { g_pid.store(0, std::memory_order_relaxed); });
      return true;
    }();
    (void)registrado;
    p = ::getpid();
    g_pid.store(p, std::memory_order_relaxed);
  }
  return p;
}
uid_t Euid() {
  static const uid_t uid = ::geteuid();
  return uid;
}

// A queue is ours only when this user both owns it and created it: the
// creator of a queue keeps its rights after handing the queue to us with
// IPC_SET.
bool EsNuestra(const ipc_perm& p) { return p.uid == Euid() && p.cuid == Euid(); }

// A reply queue of the client `pid`: private (no key anybody could open it
// by), ours, and last read by that client (it reads its own queue once
// when it makes it, and nobody else ever reads it).
bool EsColaRespuesta(const msqid_ds& ds, pid_t pid) {
  return EsNuestra(ds.msg_perm) && ds.msg_perm.__key == IPC_PRIVATE && ds.msg_lrpid == pid;
}

bool ProcesoVivo(pid_t pid) { return pid > 0 && (::kill(pid, 0) == 0 || errno != ESRCH); }

std::int64_t Ahora() { return static_cast<std::int64_t>(std::time(nullptr)); }

int EsperaSegundos() {
  const char* v = std::getenv("QZ_COLAS_ESPERA");
  if (v != nullptr && *v != '\0') {
    char* fin = nullptr;
    const long s = std::strtol(v, &fin, 10);
    if (fin != v && *fin == '\0' && s >= 1 && s <= 86400) return static_cast<int>(s);
  }
  return 600;
}

// Removes the reply queue of a client that has ended.
void RetiraColaCliente(int cola, pid_t pid) {
  msqid_ds ds{};
  if (cola < 0 || ::msgctl(cola, IPC_STAT, &ds) != 0 || !EsColaRespuesta(ds, pid)) return;
  ::msgctl(cola, IPC_RMID, nullptr);
}

// A queue as /proc/sysvipc/msg lists it (readable by every user, also for
// queues one cannot open).
struct ColaListada {
  long long clave = 0;
  long long id = -1;
  unsigned modo = 0;
  long long lrpid = 0;
  long long uid = -1;
  long long cuid = -1;
};

template <typename F>
void RecorreColas(F visita) {
  std::ifstream f("/proc/sysvipc/msg");
  std::string linea;
  std::getline(f, linea);  // column names
  while (std::getline(f, linea)) {
    std::istringstream campos(linea);
    ColaListada c;
    std::string permisos, bytes, mensajes, lspid, gid;
    if (!(campos >> c.clave >> c.id >> permisos >> bytes >> mensajes >> lspid >> c.lrpid >> c.uid >> gid >> c.cuid)) {
      continue;
    }
    c.modo = static_cast<unsigned>(std::strtoul(permisos.c_str(), nullptr, 8)) & 0777u;
    if (!visita(c)) return;
  }
}

// The name of a user, or its number when the account database does not
// know it.
std::string NombreDeUsuario(long long uid) {
  passwd pw{};
  passwd* r = nullptr;
  char buf[4096];
  if (uid >= 0 && ::getpwuid_r(static_cast<uid_t>(uid), &pw, buf, sizeof buf, &r) == 0 && r != nullptr)
    return pw.pw_name;
  return std::to_string(uid);
}

// The line about another user's queue at the server's own key: whose it
// is, that the server cannot use its key while it is there, and how root
// removes it (nobody else can).
std::string TextoColaAjena(int clave, long long id, long long uid, long long cuid, unsigned modo) {
  return Formato("Colas: la cola %lld de la clave %d es del usuario %s (uid %lld; creada por el uid %lld, modo %03o), "
                 "no de este servidor: el servidor no puede usar su clave mientras exista. root puede borrarla con: "
                 "ipcrm -q %lld",
                 id, clave, NombreDeUsuario(uid).c_str(), uid, cuid, modo, id);
}

// The line of a client about the server queue at its key when the queue is
// not its user's to use: whose it is, which only its user (and root, who
// is refused such a queue all the same) may use.
std::string TextoColaDeOtro(int clave, long long uid, long long cuid, unsigned modo) {
  // Made by one user and handed to another (IPC_SET): its creator keeps
  // every right on it, so it is the creator's whoever owns it now.
  if (cuid != uid)
    return Formato("Colas: la cola de la clave %d es del usuario %s, que la creo (uid %lld), aunque ahora su "
                   "propietario es el usuario %s (uid %lld, modo %03o): su creador puede seguir leyendola y "
                   "escribiendola; solo una cola que el usuario del servidor creo es suya; no se usa.",
                   clave, NombreDeUsuario(cuid).c_str(), cuid, NombreDeUsuario(uid).c_str(), uid, modo);
  return Formato("Colas: la cola de la clave %d es del usuario %s (propietario %lld, creador %lld, modo %03o), no de "
                 "este usuario: solo el usuario del servidor puede usarla; no se usa.",
                 clave, NombreDeUsuario(uid).c_str(), uid, cuid, modo);
}

// The same line for a queue this user may not even look at: what the
// listing of the queues says of it.
void RegistraColaDeOtro(int clave) {
  bool dicha = false;
  RecorreColas([&](const ColaListada& c) {
    if (c.clave != ClaveSistema(clave)) return true;
    Registra(TextoColaDeOtro(clave, c.uid, c.cuid, c.modo));
    dicha = true;
    return false;
  });
  if (!dicha) Registra(Formato("Colas: la cola de la clave %d es de otro usuario y no se puede abrir: no se usa.", clave));
}

// The reply queues of clients of ours that ended without closing them.
void RetiraColasHuerfanas() {
  RecorreColas([](const ColaListada& c) {
    if (c.clave == IPC_PRIVATE && c.uid == static_cast<long long>(Euid()) &&
        c.cuid == static_cast<long long>(Euid()) && c.lrpid > 0 && c.lrpid < kMaxPid &&
        !ProcesoVivo(static_cast<pid_t>(c.lrpid))) {
      RetiraColaCliente(static_cast<int>(c.id), static_cast<pid_t>(c.lrpid));
    }
    return true;
  });
}

// --- The client's timer: wakes a blocked receive when its wait is over. ---

struct Temporizador {
  std::mutex m;
  std::condition_variable cv;
  bool activo = false;
  std::uint32_t espera = 0;  // the wait being timed
  int cola = -1;
  std::chrono::steady_clock::time_point plazo;
  // The thread sleeps until `plazoHilo` (while `enPlazo`). A later deadline
  // needs no wake-up: the thread looks again when it wakes, so calls one
  // after another cost it nothing.
  bool enPlazo = false;
  std::chrono::steady_clock::time_point plazoHilo;
  pid_t pid = 0;  // the process whose thread runs it
};
// Never destroyed: its thread may still wait on it while the process ends.
Temporizador& g_temporizador = *new Temporizador;

void BucleTemporizador() {
  Temporizador& t = g_temporizador;
  std::unique_lock<std::mutex> l(t.m);
  for (;;) {
    t.cv.wait(l, [&t] { return t.activo; });
    while (t.activo && std::chrono::steady_clock::now() < t.plazo) {
      t.enPlazo = true;
      t.plazoHilo = t.plazo;
      t.cv.wait_until(l, t.plazoHilo);
      t.enPlazo = false;
    }
    if (!t.activo) continue;
    Mensaje m;
    m.mtype = kTipoDespertar;
    std::memset(&m.c, 0, sizeof m.c);
    m.c.numero = t.espera;
    const int cola = t.cola;
    t.activo = false;
    l.unlock();
    ::msgsnd(cola, &m, sizeof(Cabecera), IPC_NOWAIT);
    l.lock();
  }
}

std::uint32_t IniciaEspera(int cola, int segundos) {
  Temporizador& t = g_temporizador;
  std::lock_guard<std::mutex> l(t.m);
  if (t.pid != Pid()) {
    t.pid = Pid();
    t.enPlazo = false;
    std::thread(BucleTemporizador).detach();
  }
  t.activo = true;
  t.espera++;
  t.cola = cola;
  t.plazo = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  if (!t.enPlazo || t.plazo < t.plazoHilo) t.cv.notify_all();
  return t.espera;
}

void TerminaEspera() {
  std::lock_guard<std::mutex> l(g_temporizador.m);
  g_temporizador.activo = false;
}

void RetiraColaRespuesta() {
  std::lock_guard<std::mutex> l(g_mutex);
  if (g_respuesta >= 0 && g_pidRespuesta == Pid()) ::msgctl(g_respuesta, IPC_RMID, nullptr);
  g_respuesta = -1;
}

// The reply queue of this process, created on first use (mutex held). It
// is private: no key leads to it, so no other account can make it first or
// open it; the server learns its id from the request's header. Reading it
// once at once marks it as this process's (its last reader).
int ColaRespuesta() {
  if (g_respuesta >= 0 && g_pidRespuesta == Pid()) return g_respuesta;
  static bool alSalir = false;
  if (!alSalir) {
    alSalir = true;
    std::atexit([] { RetiraColaRespuesta(); });
  }
  const pid_t pid = Pid();
  if (pid >= kMaxPid) return COLAS_ERROR;
  const int cola = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  if (cola < 0) return COLAS_ERROR;
  Mensaje m;
  m.mtype = kTipoDespertar;
  std::memset(&m.c, 0, sizeof m.c);  // request number 0: no wait ever has it
  if (::msgsnd(cola, &m, sizeof(Cabecera), IPC_NOWAIT) != 0 ||
      ::msgrcv(cola, &m, sizeof(Cabecera), kTipoDespertar, IPC_NOWAIT) < 0) {
    const int e = errno;
    ::msgctl(cola, IPC_RMID, nullptr);
    errno = e;
    return COLAS_ERROR;
  }
  g_respuesta = cola;
  g_pidRespuesta = pid;
  return cola;
}

int EnviaRespuesta(int tipo, const void* cuerpo, int longitud, pid_t pid) {
  Remitente r{};
  {
    std::lock_guard<std::mutex> l(g_mutex);
    const auto it = g_remitentes.find(pid);
    if (it == g_remitentes.end()) return COLAS_ERROR;
    r = it->second;
    // A client that does not read its replies gets no more tries.
    const auto b = g_bloqueados.find(pid);
    if (b != g_bloqueados.end() && b->second == r.cola) return COLAS_ERROR;
  }
  if (!ProcesoVivo(pid)) {
    RetiraColaCliente(r.cola, pid);
    RegistraDescarte(Formato("Colas: respuesta descartada: el cliente %d ha terminado.", static_cast<int>(pid)));
    return COLAS_ERROR;
  }
  thread_local Mensaje m;
  m.mtype = kTipoMensaje;
  std::memset(&m.c, 0, sizeof m.c);
  m.c.tipo = tipo;
  m.c.pid = static_cast<std::int32_t>(Pid());
  m.c.colaRespuesta = -1;
  m.c.numero = r.numero;
  m.c.longitud = longitud;
  if (longitud > 0) std::memcpy(m.cuerpo, cuerpo, static_cast<std::size_t>(longitud));
  const std::size_t tam = sizeof(Cabecera) + static_cast<std::size_t>(longitud);
  for (int intento = 0;; ++intento) {
    if (::msgsnd(r.cola, &m, tam, IPC_NOWAIT) == 0) return 0;
    const int e = errno;
    if (e == EINTR) continue;
    if (e != EAGAIN || intento >= kReintentosEnvio || !ProcesoVivo(pid)) break;
    std::this_thread::sleep_for(kPausaReintento);
  }
  if (!ProcesoVivo(pid)) {
    RetiraColaCliente(r.cola, pid);
    RegistraDescarte(Formato("Colas: respuesta descartada: el cliente %d ha terminado.", static_cast<int>(pid)));
  } else {
    // Its other requests waiting in our queue would each wait the retries
    // in vain, holding every other client: they are dropped on arrival
    // until the client empties its queue again.
    {
      std::lock_guard<std::mutex> l(g_mutex);
      if (g_bloqueados.size() > 64) g_bloqueados.clear();
      g_bloqueados[pid] = r.cola;
    }
    RegistraDescarte(Formato("Colas: respuesta descartada: la cola del cliente %d no la admite; sus demas "
                             "peticiones se descartan hasta que lea sus respuestas.",
                             static_cast<int>(pid)));
  }
  return COLAS_ERROR;
}

// A request of a client whose replies could not be delivered: dropped
// while its reply queue still holds unread replies.
bool ClienteBloqueado(pid_t pid, int cola) {
  std::lock_guard<std::mutex> l(g_mutex);
  const auto b = g_bloqueados.find(pid);
  if (b == g_bloqueados.end()) return false;
  msqid_ds ds{};
  if (b->second == cola && ::msgctl(cola, IPC_STAT, &ds) == 0 && ds.msg_qnum > 0) return true;
  g_bloqueados.erase(b);
  return false;
}

int RecibeServidor(int* tipo, void* buffer, int tamano, DireccionCola* direccion) {
  int cola;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    cola = g_servidorPropio;
  }
  if (cola < 0) return COLAS_SIN_COLA;
  // One byte more than our largest message: a longer one shows as longer
  // instead of being cut to a size that looks right.
  struct MensajeRecibido {
    Mensaje m;
    char exceso[8];
  };
  thread_local MensajeRecibido recibido;
  Mensaje* m = &recibido.m;
  for (;;) {
    const ssize_t n = ::msgrcv(cola, m, kMaxRecibido + 1, 0, MSG_NOERROR);
    if (n < 0) {
      if (errno == EINTR) continue;
      return COLAS_ERROR;
    }
    CierraDescartes();
    const Cabecera& c = m->c;
    if (m->mtype != kTipoMensaje || static_cast<std::size_t>(n) < sizeof(Cabecera) ||
        static_cast<std::size_t>(n) > kMaxRecibido || c.longitud < 0 || c.longitud > COLAS_MAX_CUERPO ||
        static_cast<std::size_t>(n) != sizeof(Cabecera) + c.longitud) {
      RegistraDescarte(Formato(static_cast<std::size_t>(n) > kMaxRecibido
                                   ? "Colas: mensaje descartado: pasa del tamano de una peticion (mas de %ld bytes)."
                                   : "Colas: mensaje descartado: no tiene la forma de una peticion (%ld bytes).",
                               static_cast<long>(std::min<ssize_t>(n, static_cast<ssize_t>(kMaxRecibido)))));
      continue;
    }
    if (c.pid <= 0 || c.pid >= kMaxPid || !ProcesoVivo(c.pid)) {
      RegistraDescarte(Formato("Colas: peticion %d descartada: el cliente %d ha terminado.", c.tipo, c.pid));
      if (c.pid > 0 && c.pid < kMaxPid) RetiraColaCliente(c.colaRespuesta, c.pid);
      continue;
    }
    if (c.plazo < Ahora()) {
      RegistraDescarte(Formato("Colas: peticion %d descartada: el cliente %d ya no espera respuesta.", c.tipo, c.pid));
      continue;
    }
    // Replies go only to the client's own reply queue, never to another
    // queue a request might name.
    msqid_ds ds{};
    if (c.colaRespuesta < 0 || ::msgctl(c.colaRespuesta, IPC_STAT, &ds) != 0 || !EsColaRespuesta(ds, c.pid)) {
      RegistraDescarte(
          Formato("Colas: peticion %d descartada: el cliente %d no tiene cola de respuesta.", c.tipo, c.pid));
      continue;
    }
    if (ClienteBloqueado(c.pid, c.colaRespuesta)) continue;
    {
      std::lock_guard<std::mutex> l(g_mutex);
      // One request at a time: only recent senders are kept.
      if (g_remitentes.size() > 64) g_remitentes.clear();
      g_remitentes[c.pid] = Remitente{c.colaRespuesta, c.numero};
    }
    *tipo = c.tipo;
    if (buffer != nullptr && tamano > 0) {
      std::memcpy(buffer, m->cuerpo, static_cast<std::size_t>(std::min(tamano, c.longitud)));
    }
    direccion->clase = COLAS_CLASE_CLIENTE;
    direccion->instancia = c.pid;
    return c.longitud;
  }
}

// Why a request got no reply in time: whether any process still reads the
// server queue it went to.
void DiceSinRespuesta(int segundos) {
  int clave, cola;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    clave = g_claveEnviada;
    cola = g_colaEnviada;
  }
  msqid_ds ds{};
  if (cola < 0 || ::msgctl(cola, IPC_STAT, &ds) != 0) return;
  const pid_t lector = static_cast<pid_t>(ds.msg_lrpid);
  if (ProcesoVivo(lector)) {
    Registra(Formato("Colas: el servidor de la cola de la clave %d (proceso %d) no ha contestado en %d segundos.",
                     clave, static_cast<int>(lector), segundos));
  } else if (lector <= 0) {
    Registra(Formato("Colas: ningun servidor atiende la cola de la clave %d: nadie ha leido la peticion en %d "
                     "segundos, y ningun proceso ha leido nunca esa cola.",
                     clave, segundos));
  } else {
    Registra(Formato("Colas: ningun servidor atiende la cola de la clave %d: nadie ha leido la peticion en %d "
                     "segundos, y el ultimo proceso que la leyo, el %d, ya no existe.",
                     clave, segundos, static_cast<int>(lector)));
  }
}

int RecibeCliente(int* tipo, void* buffer, int tamano) {
  int cola;
  std::uint32_t numero;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    cola = g_respuesta >= 0 && g_pidRespuesta == Pid() ? g_respuesta : -1;
    numero = g_numero;
  }
  if (cola < 0) return COLAS_SIN_COLA;
  thread_local Mensaje recibido;
  Mensaje* m = &recibido;
  const int segundos = EsperaSegundos();
  const std::uint32_t espera = IniciaEspera(cola, segundos);
  int resultado = COLAS_ERROR;
  for (;;) {
    const ssize_t n = ::msgrcv(cola, m, kMaxRecibido, 0, MSG_NOERROR);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    if (m->mtype == kTipoDespertar) {
      if (m->c.numero != espera) continue;  // the timer of an earlier wait
      resultado = COLAS_ESPERA_AGOTADA;
      break;
    }
    const Cabecera& c = m->c;
    if (static_cast<std::size_t>(n) < sizeof(Cabecera) || c.longitud < 0 || c.longitud > COLAS_MAX_CUERPO ||
        static_cast<std::size_t>(n) != sizeof(Cabecera) + c.longitud || c.numero != numero) {
      continue;  // not ours, or late: the answer to an earlier request
    }
    *tipo = c.tipo;
    if (buffer != nullptr && tamano > 0) {
      std::memcpy(buffer, m->cuerpo, static_cast<std::size_t>(std::min(tamano, c.longitud)));
    }
    resultado = c.longitud;
    break;
  }
  TerminaEspera();
  if (resultado == COLAS_ESPERA_AGOTADA) DiceSinRespuesta(segundos);
  return resultado;
}

int EnviaPeticion(int tipo, const void* cuerpo, int longitud, int clave) {
  int servidor;
  int respuesta;
  std::uint32_t numero;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    const auto it = g_servidores.find(clave);
    if (it == g_servidores.end()) return COLAS_SIN_COLA;
    servidor = it->second;
    respuesta = ColaRespuesta();
    if (respuesta < 0) return respuesta;
    numero = ++g_numero;
  }
  const int segundos = EsperaSegundos();
  thread_local Mensaje enviado;
  Mensaje* m = &enviado;
  m->mtype = kTipoMensaje;
  std::memset(&m->c, 0, sizeof m->c);
  m->c.tipo = tipo;
  m->c.pid = static_cast<std::int32_t>(Pid());
  m->c.colaRespuesta = respuesta;
  m->c.numero = numero;
  m->c.plazo = Ahora() + segundos;
  m->c.longitud = longitud;
  if (longitud > 0) std::memcpy(m->cuerpo, cuerpo, static_cast<std::size_t>(longitud));
  const std::size_t tam = sizeof(Cabecera) + static_cast<std::size_t>(longitud);
  // A full server queue is waited for, within the same time limit.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(segundos);
  for (;;) {
    if (::msgsnd(servidor, m, tam, IPC_NOWAIT) == 0) {
      std::lock_guard<std::mutex> l(g_mutex);
      g_claveEnviada = clave;
      g_colaEnviada = servidor;
      return 0;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN || std::chrono::steady_clock::now() >= limite) return COLAS_ERROR;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace

extern "C" {

int CreateMsgQueue(int clave, int /*opciones*/) {
  if (!ClaveValida(clave)) return COLAS_CLAVE_MALA;
  const int cola = ::msgget(ClaveSistema(clave), IPC_CREAT | 0600);
  if (cola < 0) {
    const int e = errno;
    // A queue at the key that we may not even open is another user's.
    bool ajena = false;
    RecorreColas([&](const ColaListada& c) {
      if (c.clave != ClaveSistema(clave)) return true;
      Registra(TextoColaAjena(clave, c.id, c.uid, c.cuid, c.modo));
      ajena = true;
      return false;
    });
    if (!ajena) Registra(Formato("Colas: no se ha podido crear la cola de la clave %d: %s.", clave, std::strerror(e)));
    errno = e;
    return ajena ? COLAS_AJENA : COLAS_ERROR;
  }
  msqid_ds ds{};
  if (::msgctl(cola, IPC_STAT, &ds) != 0) {
    const int e = errno;
    Registra(Formato("Colas: no se ha podido leer la cola de la clave %d: %s.", clave, std::strerror(e)));
    errno = e;
    return COLAS_ERROR;
  }
  const unsigned modo = ds.msg_perm.mode & 0777;
  if (!EsNuestra(ds.msg_perm)) {
    Registra(TextoColaAjena(clave, cola, static_cast<long long>(ds.msg_perm.uid),
                            static_cast<long long>(ds.msg_perm.cuid), modo));
    return COLAS_AJENA;
  }
  if (modo != 0600) {
    ds.msg_perm.mode = static_cast<unsigned short>((ds.msg_perm.mode & ~0777u) | 0600);
    if (::msgctl(cola, IPC_SET, &ds) != 0) return COLAS_ERROR;
    Registra(Formato("Colas: la cola de la clave %d tenia el modo %03o: ahora es 0600.", clave, modo));
  }
  {
    std::lock_guard<std::mutex> l(g_mutex);
    g_servidorPropio = cola;
    g_claveServidorPropio = clave;
  }
  RetiraColasHuerfanas();
  return 0;
}

int RemoveMsgQueue(int clave, int /*opciones*/) {
  if (!ClaveValida(clave)) return COLAS_CLAVE_MALA;
  const int cola = ::msgget(ClaveSistema(clave), 0);
  if (cola < 0) return COLAS_SIN_COLA;
  msqid_ds ds{};
  if (::msgctl(cola, IPC_STAT, &ds) != 0) return COLAS_ERROR;
  if (!EsNuestra(ds.msg_perm)) return COLAS_AJENA;
  if (::msgctl(cola, IPC_RMID, nullptr) != 0) return COLAS_ERROR;
  std::lock_guard<std::mutex> l(g_mutex);
  if (g_claveServidorPropio == clave) g_servidorPropio = -1;
  return 0;
}

int ReceiveMsgQueue(int* tipo, void* buffer, int tamano, DireccionCola* direccion, int /*opciones*/) {
  if (tipo == nullptr || direccion == nullptr || tamano < 0) return COLAS_ERROR;
  if (direccion->clase == COLAS_CLASE_SERVIDOR) return RecibeServidor(tipo, buffer, tamano, direccion);
  return RecibeCliente(tipo, buffer, tamano);
}

int SendMsgQueue(int tipo, const void* cuerpo, int longitud, int a, int b) {
  if (longitud < 0 || longitud > COLAS_MAX_CUERPO) return COLAS_DEMASIADO;
  if (longitud > 0 && cuerpo == nullptr) return COLAS_ERROR;
  bool servidor;
  {
    std::lock_guard<std::mutex> l(g_mutex);
    servidor = g_servidorPropio >= 0;
  }
  if (servidor) return EnviaRespuesta(tipo, cuerpo, longitud, static_cast<pid_t>(b));
  if (!ClaveValida(a)) return COLAS_CLAVE_MALA;
  return EnviaPeticion(tipo, cuerpo, longitud, a);
}

int GetInstance(void) { return static_cast<int>(Pid()); }

int DameServer(void) {
  std::lock_guard<std::mutex> l(g_mutex);
  return g_servidorAjustado;
}

void PonServer(int servidor) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_servidorAjustado = servidor;
}

int GetMsgQueue(int /*clase*/, int /*instancia*/, int clave, int /*opciones*/) {
  if (!ClaveValida(clave)) return COLAS_CLAVE_MALA;
  const int cola = ::msgget(ClaveSistema(clave), 0);
  if (cola < 0) {
    if (errno != EACCES) return COLAS_SIN_COLA;
    RegistraColaDeOtro(clave);
    return COLAS_AJENA;
  }
  msqid_ds ds{};
  if (::msgctl(cola, IPC_STAT, &ds) != 0) {
    if (errno != EACCES) return COLAS_ERROR;
    // Opened, but not even its state may be read: another user's 0600
    // queue, as every server's is.
    RegistraColaDeOtro(clave);
    return COLAS_AJENA;
  }
  if (!EsNuestra(ds.msg_perm)) {
    Registra(TextoColaDeOtro(clave, ds.msg_perm.uid, ds.msg_perm.cuid, ds.msg_perm.mode & 0777));
    return COLAS_AJENA;
  }
  std::lock_guard<std::mutex> l(g_mutex);
  const int respuesta = ColaRespuesta();
  if (respuesta < 0) return respuesta;
  g_servidores[clave] = cola;
  return 0;
}

int CloseMsgQueue(int clave, int /*opciones*/) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_servidores.erase(clave);
  return 0;
}

void ColasRegistraDescarte(const char* linea) { RegistraDescarte(linea != nullptr ? linea : ""); }

void ColasPonRegistro(void (*registro)(const char* linea)) {
  std::lock_guard<std::mutex> l(g_mutex);
  g_registro = registro;
}

}  // extern "C"
