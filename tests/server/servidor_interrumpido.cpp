// servidorqz that kills itself (SIGKILL) at the n-th step of a file move, as
// a crash or a kill -9 would stop it there: for the tests of what the next
// server finishes.
//
//   servidor_interrumpido PASO
//
// PASO 0 never kills.
#include <cstdlib>

#include "server/Servidor.h"
#include "tests/support/paso_mortal.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  qz::prueba::MataEnPaso(std::atoi(argv[1]));
  return EjecutaServidorConsola();
}
