// One request and its reply between two processes, as ClienteQZ's single
// call makes it (open the server queue, send, receive, close) through
// libcolas, against a bare msgsnd/msgrcv pair on two queues. The two are
// timed in alternating small batches within one run (the machine is shared:
// the median of the batches stands against its noise); the counters give
// the median round trip of each in microseconds and the median of the
// paired ratios. Goal: ratio within 2.
//
// Sizes: a 40-byte request with a 60-byte reply (a state query), and full
// 4076-byte messages both ways.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/msg.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/colas.h"

namespace {

using Reloj = std::chrono::steady_clock;

struct Bruto {
  long mtype;
  char datos[COLAS_MAX_CUERPO];
};

// The answering process of our queues: every request gets a reply of
// `respuesta` bytes.
pid_t ServidorColas(int clave, int respuesta) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  if (CreateMsgQueue(clave, 0) < 0) ::_exit(1);
  std::vector<char> b(COLAS_MAX_CUERPO), r(static_cast<std::size_t>(respuesta), 'r');
  for (;;) {
    int tipo = 0;
    DireccionCola d{COLAS_CLASE_SERVIDOR, 0};
    if (ReceiveMsgQueue(&tipo, b.data(), COLAS_MAX_CUERPO, &d, 0) < 0) ::_exit(0);
    SendMsgQueue(tipo, r.data(), respuesta, d.clase, d.instancia);
  }
}

// The same with a bare pair of queues.
pid_t ServidorBruto(int peticiones, int respuestas, int respuesta) {
  const pid_t pid = ::fork();
  if (pid != 0) return pid;
  Bruto m{};
  for (;;) {
    if (::msgrcv(peticiones, &m, sizeof m.datos, 0, 0) < 0) ::_exit(0);
    m.mtype = 1;
    if (::msgsnd(respuestas, &m, static_cast<std::size_t>(respuesta), 0) < 0) ::_exit(0);
  }
}

void IdaVuelta(benchmark::State& state) {
  const int peticion = static_cast<int>(state.range(0));
  const int respuesta = static_cast<int>(state.range(1));
  const int clave = 60000 + static_cast<int>(::getpid() % 5000);
  const int colaPeticiones = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  const int colaRespuestas = ::msgget(IPC_PRIVATE, IPC_CREAT | 0600);
  const pid_t servidor = ServidorColas(clave, respuesta);
  const pid_t bruto = ServidorBruto(colaPeticiones, colaRespuestas, respuesta);
  while (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) < 0) ::usleep(1000);
  CloseMsgQueue(clave, 0);

  std::vector<char> cuerpo(static_cast<std::size_t>(peticion), 'p'), b(COLAS_MAX_CUERPO);
  constexpr int kLote = 20;
  std::vector<double> nuestro, desnudo, ratios;
  for (auto _ : state) {
    auto t0 = Reloj::now();
    for (int i = 0; i < kLote; ++i) {
      GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0);
      SendMsgQueue(31, cuerpo.data(), peticion, clave, 0);
      int tipo = 0;
      DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
      if (ReceiveMsgQueue(&tipo, b.data(), COLAS_MAX_CUERPO, &d, 0) != respuesta) state.SkipWithError("reply lost");
      CloseMsgQueue(clave, 0);
    }
    auto t1 = Reloj::now();
    Bruto m{};
    for (int i = 0; i < kLote; ++i) {
      m.mtype = 1;
      std::memcpy(m.datos, cuerpo.data(), static_cast<std::size_t>(peticion));
      ::msgsnd(colaPeticiones, &m, static_cast<std::size_t>(peticion), 0);
      if (::msgrcv(colaRespuestas, &m, sizeof m.datos, 0, 0) != respuesta) state.SkipWithError("bare reply lost");
    }
    auto t2 = Reloj::now();
    nuestro.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count() / kLote);
    desnudo.push_back(std::chrono::duration<double, std::micro>(t2 - t1).count() / kLote);
    ratios.push_back(nuestro.back() / desnudo.back());
  }
  auto mediana = [](std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  state.counters["us_colas"] = mediana(nuestro);
  state.counters["us_msgsnd"] = mediana(desnudo);
  state.counters["ratio"] = mediana(ratios);

  ::kill(servidor, SIGKILL);
  ::kill(bruto, SIGKILL);
  ::waitpid(servidor, nullptr, 0);
  ::waitpid(bruto, nullptr, 0);
  RemoveMsgQueue(clave, 0);
  ::msgctl(colaPeticiones, IPC_RMID, nullptr);
  ::msgctl(colaRespuestas, IPC_RMID, nullptr);
}
BENCHMARK(IdaVuelta)->Args({40, 60})->Args({COLAS_MAX_CUERPO, COLAS_MAX_CUERPO})->Iterations(300)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
