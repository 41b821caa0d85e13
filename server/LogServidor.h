// The server's log. The same server code writes through EscribeLog; the
// service (ServicioQZ) sends it to servicio.out in the server's directory of
// the installation (InstallPath/servicio, which only the services' account
// writes: the installation directory itself is root's alone), the console
// program (servidorqz) to standard output.
#pragma once

#include <string>

#include "platform/texto.h"

// Appends "YYYY-MM-DD hh:mm:ss mmm  <texto>\r\n" to
// InstallPath/servicio/servicio.out,
// one append write per line (the threads of the server write at once). A
// line that cannot be written there (no installation directory, or an
// unwritable one) goes to standard error; with an unwritable one, a line
// saying so goes to ./servicio.out too.
void EscribeLogServicio(const char* texto);
// The text on standard output (UTF-8) with a line feed; no time stamp.
void EscribeLogConsola(const char* texto);
// The service's line (time stamp and text) on standard error only, which
// the service manager keeps: for what must be said before the service may
// make its log file.
void EscribeLogErrorEstandar(const char* texto);
// Reads InstallPath from the registry once. A missing key or an empty value
// writes "No se ha encontrado la variable "InstallPath"..." to
// ./servicio.out and gives false.
bool LeeDirectorioInstalacion();
// The installation directory read so far (empty before).
std::string DirectorioInstalacion();

// The server's directory of the installation `instalacion` (its log, and
// its working directory: net_use.log, the mail outputs), made when missing
// and the server's user may make it. True when it is a directory of that
// user (or root) that nobody else may write, no link; otherwise `motivo`
// says what is there, whose it is and the command with which root mends it,
// and the server must not start: its log would go where another user
// decides.
bool PreparaDirectorioServicio(const std::string& instalacion, std::string& motivo);

// The log of this program: EscribeLogServicio or EscribeLogConsola.
void PonLogServidor(void (*log)(const char*));
void EscribeLog(const std::string& texto);
void EscribeLogFormato(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// A field that came from outside (a request, a file name, a profile) as it
// may go into a log line: control characters become "\xNN", so that no
// field can end a line or forge the next one (platform/texto).
using qz::texto::Registrable;
