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

// The systemd unit of the XML-signature service of the installation in
// `instalacion`: the one make install left in its systemd/ folder (a second
// installation's carries the installation's name), else the plain
// "quillex-signature-services". Another installation's unit is never
// taken for this one's.
std::string UnidadServicioFirma(const std::string& instalacion);

}  // namespace qz::programas
