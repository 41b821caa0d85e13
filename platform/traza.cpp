/*
 * Writes trace lines to standard error: EscribeTraza stamps a printf-style message with the local
 * time, and Traza builds on it to add the process id and, for a nonzero error number, where it
 * arose and its text.
 */
#include "platform/traza.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/texto.h"

namespace qz {

const char* DameNombreModulo() { return ""; }

void EscribeTraza(const char* formato, ...) {
  timespec ahora{};
  ::clock_gettime(CLOCK_REALTIME, &ahora);
  std::tm local{};
  ::localtime_r(&ahora.tv_sec, &local);
  char fecha[64];
  std::strftime(fecha, sizeof fecha, "%d/%m/%Y %H:%M:%S", &local);
  std::string linea = fecha;
  // Integer division cuts the nanoseconds down to milliseconds without rounding: 7,999,999 ns
  // prints as .007.
  linea += qz::texto::FormatoC(".%.3u ", static_cast<unsigned>(ahora.tv_nsec / 1000000));

  va_list args;
  va_start(args, formato);
  linea += qz::texto::FormatoCV(formato, args);
  va_end(args);
  qz::texto::EscribeConsola(stderr, linea);
}

void Traza(const std::string& mensaje, int numeroError, const char* unidad, int linea) {
  const int pid = static_cast<int>(::getpid());
  if (numeroError == 0) {
    EscribeTraza("%s (%d) %s.\n", DameNombreModulo(), pid, mensaje.c_str());
  } else {
    EscribeTraza("%s (%d) %s.\n  Modulo %s (%d) errno = %d. %s\n", DameNombreModulo(), pid, mensaje.c_str(), unidad,
                 linea, numeroError, qz::texto::TextoErrno(numeroError).c_str());
  }
}

}  // namespace qz
