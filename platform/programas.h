// Small program and file helpers shared by the GUI programs and the server
// (no Qt here: the server links it).
#pragma once

#include <string>

namespace qz::programas {

// Runs `lineaComandos` (split without a shell, see platform/proceso) with the
// caller's own standard streams and waits for it. True when it ran and its
// exit code was read into `codigo`. On a failed start: false, `codigo` is
// the platform error number and `error` the system's text followed by the
// program part of the line (the text before its first blank) in
// parentheses. A null line returns false and sets nothing.
bool EjecutaProgramaVisible(const char* lineaComandos, std::string& error, int& codigo);

// Deletes the file at `ruta` when there is one (never a directory).
void BorraFicheroSiExiste(const std::string& ruta);

}  // namespace qz::programas
