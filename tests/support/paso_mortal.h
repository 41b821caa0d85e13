// For the programs of the interrupted-move tests: kills this process
// (SIGKILL) at the n-th step of a file move, as a crash or a kill -9 would
// stop it there. 0 never kills.
#pragma once

#include <signal.h>

#include "platform/ficheros.h"

namespace qz::prueba {

inline int g_pasosHastaMatar = 0;

inline void MataEnPaso(int paso) {
  g_pasosHastaMatar = paso;
  qz::ficheros::ObservaMovimientosParaPrueba([](const char*) {
    if (--g_pasosHastaMatar == 0) ::raise(SIGKILL);
  });
}

}  // namespace qz::prueba
