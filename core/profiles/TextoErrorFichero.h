// The text of a file failure as the configuration code reports it.
#pragma once

#include <string>

// fichero + ": " + the text of a file-exception cause number (0-14, as
// qz::ficheros::CausaDesdeErrno gives them); nothing follows ": " for 1 and
// numbers without a text.
std::string TextoErrorFichero(const char* fichero, int causa);
