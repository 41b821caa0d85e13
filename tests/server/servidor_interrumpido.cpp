// servidorqz that kills itself (SIGKILL) at the n-th step of a file move, as
// a crash or a kill -9 would stop it there: for the tests of what the next
// server finishes.
//
//   servidor_interrumpido PASO
//
// PASO 0 never kills.
#include <signal.h>

#include <cstdlib>

#include "platform/ficheros.h"
#include "server/Servidor.h"

namespace {

int g_restantes = 0;

void CuentaPaso(const char*) {
  if (--g_restantes == 0) ::raise(SIGKILL);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  g_restantes = std::atoi(argv[1]);
  qz::ficheros::ObservaMovimientosParaPrueba(&CuentaPaso);
  return EjecutaServidorConsola();
}
