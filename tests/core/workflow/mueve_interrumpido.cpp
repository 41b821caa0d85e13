// Moves an application's files into its sending directory and kills itself
// (SIGKILL) at the n-th step of a file move, as a crash or a kill would
// stop it there. Run by the move tests in the test installation (its
// registry and certificate store come from the environment).
//
//   mueve_interrumpido PASO habilitados|firmados APLICACION
//
// PASO 0 never kills. Prints the result of the move; exit code 0 when it
// was not negative.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/support/paso_mortal.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "uso: %s PASO habilitados|firmados APLICACION\n", argv[0]);
    return 2;
  }
  qz::prueba::MataEnPaso(std::atoi(argv[1]));
  CFicherosAplicacionQZ flujo;
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(argv[3], &a) != 1) return 2;
  const int r = std::string(argv[2]) == "habilitados" ? flujo.MovFichsHabilitados(&a, 'A')
                                                      : flujo.MovFichsFirmados(&a, 'A');
  std::printf("%d\n", r);
  return r < 0 ? 1 : 0;
}
