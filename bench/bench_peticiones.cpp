// servidorqz answering 31 (an application's state) and 250 (the applications
// that send), each client a process making ClienteQZ's call (open the server
// queue, send, receive the answer, close) in a loop: 8 such processes at once
// against 1, in alternating rounds of the same run. Every request must be
// answered in full (nothing lost, nothing timed out).
//
// A round is timed from the moment its clients, all started and loaded,
// are told to begin: loading a client (tens of milliseconds of dynamic
// linking) is not serving time, and 8 of them loading at once on a busy
// machine would otherwise be charged to the 8-client figure only. The
// same rounds timed from the first process started are kept as the
// "_arranque" counters.
//
// Counters: requests per second with 1 and with 8 clients (medians of the
// rounds), their ratio and the median of the ratios of each pair of rounds.
// Goal: 8 clients at least as fast as 1 ("veces_8_1" >= 1). The server
// answers one request at a time and one client already keeps it mostly
// busy, so 8 clients can gain little; what matters is that they lose
// nothing to waiting.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/instalacion_bench.h"
#include "bench/pareado_bench.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/colas.h"
#include "platform/proceso.h"
#include "server/BloqueoPuerto.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/server/respuestas_cola.h"

namespace {

constexpr int kPeticionesPorRonda = 2400;  // split among the clients
constexpr const char* kAplicacion = "PAGOS";

using qz::prueba::Campo;

// One call as ClienteQZ makes it; the number of replies read up to and
// including the end message of a list (`lista`), or -1.
int Llamada(int clave, int funcion, const std::string& cuerpo, bool lista) {
  if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) < 0) return -1;
  int leidas = -1;
  if (SendMsgQueue(funcion, cuerpo.data(), static_cast<int>(cuerpo.size()), clave, 0) == 0) {
    leidas = 0;
    char b[COLAS_MAX_CUERPO];
    for (;;) {
      int tipo = 0;
      DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
      const int n = ReceiveMsgQueue(&tipo, b, COLAS_MAX_CUERPO, &d, 0);
      if (n < 0 || tipo != funcion) {
        leidas = -1;
        break;
      }
      ++leidas;
      if (!lista || n == 0) break;
    }
  }
  CloseMsgQueue(clave, 0);
  return leidas;
}

[[noreturn]] void Falla(const std::string& que) {
  std::fprintf(stderr, "bench_peticiones: %s\n", que.c_str());
  std::abort();
}

// The installation and its running server.
struct Servidor {
  qz::bench::InstalacionBench inst;
  int clave = 50000 + static_cast<int>(::getpid() % 10000);
  pid_t pid = -1;
  // What of a lock is at its port before it starts: only its own goes.
  RestosBloqueoPuerto bloqueo{clave + 8000};

  Servidor() {
    // The settings first: saving them sets the applications' sending
    // directory.
    CParametrosConfiguracion c;
    c.m_iPrimeraFirmaAutomatica = 0;
    c.m_iNotificarFicherosDisponibles = 0;
    c.m_iPuestosFirmantesCorreo = 0;
    c.m_sPuertoServQZ = std::to_string(clave + 8000);
    if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1) Falla("the settings: " + c.m_sMensaje);

    // One signing application that sends through a directory of its own.
    const std::string app = inst.raiz + "/app";
    for (const char* d : {"/datos", "/firmas", "/envio"}) std::filesystem::create_directories(app + d);
    CPerfilesQZ perfiles;
    t_Aplicacion a = qz::prueba::Aplicacion(kAplicacion, 3, "PKCS#7_ATTACHED", "VisorPagosDomiciliados.exe");
    qz::perfiles::PonTexto(a.szDirDatos, app + "/datos/*.*");
    qz::perfiles::PonTexto(a.szDirFirmas, app + "/firmas");
    qz::perfiles::PonTexto(a.szDirEnvio, app + "/envio");
    a.iModoEnvio = 5;
    if (perfiles.InsertarAplicacion(&a, true) != 1) Falla("the application");
    // The server ends without a signer; this one has no periodic work.
    t_Usuario u = qz::prueba::Usuario("ANA", 0);
    u.szEmail[0] = '\0';
    if (perfiles.InsertarUsuario(&u, true) != 1) Falla("the signer");
    const std::string programa = qz::proceso::DirectorioPrograma() + "/../bin/servidorqz";
    pid = ::fork();
    if (pid == 0) {
      if (::chdir(inst.raiz.c_str()) != 0) ::_exit(127);
      // Its log lines are not what is measured.
      if (std::freopen("/dev/null", "w", stdout) == nullptr) ::_exit(127);
      ::execl(programa.c_str(), programa.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Ready once a request is answered.
    const auto fin = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (Llamada(clave, 31, Campo(kAplicacion), false) != 1) {
      if (std::chrono::steady_clock::now() > fin) {
        Para();
        Falla("servidorqz does not answer");
      }
      ::usleep(20000);
    }
  }
  // The server's processor time so far, in seconds.
  double Cpu() const {
    std::FILE* f = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (f == nullptr) return 0;
    char linea[1024] = {};
    const std::size_t n = std::fread(linea, 1, sizeof linea - 1, f);
    std::fclose(f);
    // Fields 14 and 15 (user, system ticks) after the name in parentheses.
    const char* p = std::strrchr(linea, ')');
    if (n == 0 || p == nullptr) return 0;
    unsigned long long usuario = 0, sistema = 0;
    if (std::sscanf(p + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &usuario, &sistema) != 2) return 0;
    return static_cast<double>(usuario + sistema) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }
  ~Servidor() { Para(); }
  // Stops the server; what it leaves at its port goes with it: its queue
  // and the lock file it made.
  void Para() {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, nullptr, 0);
    RemoveMsgQueue(clave, 0);
    bloqueo.Borra();
  }

};

Servidor& ElServidor() {
  static Servidor s;
  return s;
}

// A client process: this program again (a process of its own, with its
// own reply queue), making `n` calls; its exit code is how many were not
// answered in full (at most 255). Started, it says so on `listo` and waits
// for `salida` to close: the calls of all clients start together, after
// every process has loaded.
int Cliente(int clave, int funcion, int n, int listo, int salida) {
  const std::string cuerpo = funcion == 31 ? Campo(kAplicacion) : std::string();
  const int esperadas = funcion == 31 ? 1 : 3;  // 250: the count, the one application, the end message
  const char uno = 1;
  if (::write(listo, &uno, 1) != 1) return 255;
  ::close(listo);
  char c;
  ssize_t r;
  do {
    r = ::read(salida, &c, 1);
  } while (r < 0 && errno == EINTR);
  ::close(salida);
  int fallos = 0;
  for (int k = 0; k < n; ++k) {
    if (Llamada(clave, funcion, cuerpo, funcion == 250) != esperadas) ++fallos;
  }
  return std::min(fallos, 255);
}

// Where a client finds its two pipe ends.
constexpr int kFdListo = 100;
constexpr int kFdSalida = 101;

// The seconds a round took: from the first process started
// (`conArranque`, process start-up included) and from the moment all of
// them were loaded and told to start (`llamadas`, the calls alone).
struct Tiempos {
  double conArranque = 0;
  double llamadas = 0;
};

// `clientes` processes share kPeticionesPorRonda calls; in `fallos` the
// calls not answered in full.
Tiempos Ronda(int clientes, int funcion, int& fallos) {
  const Servidor& s = ElServidor();
  const int porCliente = kPeticionesPorRonda / clientes;
  const std::string clave = std::to_string(s.clave), f = std::to_string(funcion), n = std::to_string(porCliente),
                    fdListo = std::to_string(kFdListo), fdSalida = std::to_string(kFdSalida);
  std::string yo = "/proc/self/exe";
  char* const argv[] = {yo.data(),
                        const_cast<char*>("--cliente"),
                        const_cast<char*>(clave.c_str()),
                        const_cast<char*>(f.c_str()),
                        const_cast<char*>(n.c_str()),
                        const_cast<char*>(fdListo.c_str()),
                        const_cast<char*>(fdSalida.c_str()),
                        nullptr};
  fallos = 0;
  int listo[2], salida[2];
  if (::pipe2(listo, O_CLOEXEC) != 0 || ::pipe2(salida, O_CLOEXEC) != 0) Falla("pipes");
  posix_spawn_file_actions_t acciones;
  posix_spawn_file_actions_init(&acciones);
  posix_spawn_file_actions_adddup2(&acciones, listo[1], kFdListo);
  posix_spawn_file_actions_adddup2(&acciones, salida[0], kFdSalida);

  Tiempos t;
  const auto t0 = std::chrono::steady_clock::now();
  std::vector<pid_t> hijos;
  for (int i = 0; i < clientes; ++i) {
    pid_t h = -1;
    if (::posix_spawn(&h, argv[0], &acciones, nullptr, argv, environ) == 0) {
      hijos.push_back(h);
    } else {
      fallos += porCliente;
    }
  }
  posix_spawn_file_actions_destroy(&acciones);
  ::close(listo[1]);
  ::close(salida[0]);
  // All loaded (a client that died before saying so ends the wait too).
  for (std::size_t listos = 0; listos < hijos.size();) {
    char c;
    const ssize_t r = ::read(listo[0], &c, 1);
    if (r == 1) ++listos;
    if (r == 0 || (r < 0 && errno != EINTR)) break;
  }
  ::close(listo[0]);
  const auto t1 = std::chrono::steady_clock::now();
  ::close(salida[1]);
  for (pid_t h : hijos) {
    int estado = 0;
    ::waitpid(h, &estado, 0);
    fallos += WIFEXITED(estado) ? WEXITSTATUS(estado) : porCliente;
  }
  const auto t2 = std::chrono::steady_clock::now();
  t.conArranque = std::chrono::duration<double>(t2 - t0).count();
  t.llamadas = std::chrono::duration<double>(t2 - t1).count();
  return t;
}

void Peticiones(benchmark::State& estado) {
  const int funcion = static_cast<int>(estado.range(0));
  // 31: one reply; 250: the count, the one application, the end message.
  ::setenv("QZ_COLAS_ESPERA", "30", 1);
  ElServidor();
  std::vector<double> uno, ocho, unoArranque, ochoArranque, pares;
  int fallos = 0;
  double cpu1 = 0, cpu8 = 0;
  for (auto _ : estado) {
    int f1 = 0, f8 = 0;
    const double c0 = ElServidor().Cpu();
    const Tiempos t1 = Ronda(1, funcion, f1);
    const double c1 = ElServidor().Cpu();
    const Tiempos t8 = Ronda(8, funcion, f8);
    uno.push_back(kPeticionesPorRonda / t1.llamadas);
    ocho.push_back(kPeticionesPorRonda / t8.llamadas);
    unoArranque.push_back(kPeticionesPorRonda / t1.conArranque);
    ochoArranque.push_back(kPeticionesPorRonda / t8.conArranque);
    pares.push_back(t1.llamadas / t8.llamadas);
    const double c2 = ElServidor().Cpu();
    cpu1 += c1 - c0;
    cpu8 += c2 - c1;
    fallos += f1 + f8;
  }
  if (fallos > 0) estado.SkipWithError("requests lost or timed out");
  estado.counters["rps_1"] = qz::bench::Mediana(uno);
  estado.counters["rps_8"] = qz::bench::Mediana(ocho);
  estado.counters["veces_8_1"] = qz::bench::Mediana(ocho) / qz::bench::Mediana(uno);
  estado.counters["veces_8_1_pares"] = qz::bench::Mediana(pares);
  estado.counters["perdidas"] = fallos;
  // The same rounds timed from the first process started: each client's
  // start-up (tens of milliseconds of loading) counted as if it were
  // serving time, eight of them at once against one.
  estado.counters["rps_1_arranque"] = qz::bench::Mediana(unoArranque);
  estado.counters["rps_8_arranque"] = qz::bench::Mediana(ochoArranque);
  estado.counters["veces_8_1_arranque"] = qz::bench::Mediana(ochoArranque) / qz::bench::Mediana(unoArranque);
  // The server's processor time per request, in microseconds.
  const double peticiones = static_cast<double>(kPeticionesPorRonda) * static_cast<double>(uno.size());
  estado.counters["cpu_us_1"] = cpu1 / peticiones * 1e6;
  estado.counters["cpu_us_8"] = cpu8 / peticiones * 1e6;
}
BENCHMARK(Peticiones)->Arg(31)->Arg(250)->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 7 && std::string(argv[1]) == "--cliente") {
    return Cliente(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                   std::atoi(argv[6]));
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
