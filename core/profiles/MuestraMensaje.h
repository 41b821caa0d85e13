// The message output of the core library: the secure log, the console, or both.
#pragma once

#include <string>

// modo 'L': one secure-log record (texto under nombre); 'S': texto with its
// accented letters folded in place, printed as "nombre - texto" on standard
// output; 'A': both, the log record first (with the accents still in texto);
// any other: nothing.
void MuestraMensaje(char* texto, const char* nombre, char modo);
// For callers that hold a constant text: works on a copy.
void MuestraMensaje(const std::string& texto, const std::string& nombre, char modo);

// Folds á é í ó ú ñ (and capitals) to plain letters, in place.
void QuitaAcentos(char* texto);
