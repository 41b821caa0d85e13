// Trace lines on standard error: the local time with milliseconds, then the
// message. The compressor's record readers, table loader and file helpers
// and the queue field codec of the server report through these.
#pragma once

#include <string>

namespace qz {

// Module name the trace lines begin with; empty in this system.
const char* DameNombreModulo();

// One line on standard error, flushed: "%d/%m/%Y %H:%M:%S", "." and the
// milliseconds as three digits, a blank, then the formatted message.
void EscribeTraza(const char* formato, ...) __attribute__((format(printf, 1, 2)));

// "<module> (<pid>) <mensaje>.", followed, when `numeroError` is not 0, by a
// line naming the source unit and line, the error number and its text.
void Traza(const std::string& mensaje, int numeroError = 0, const char* unidad = "", int linea = 0);

}  // namespace qz
