// The server shares and the XML-signature service, as the user program sees
// them.
//
// Shares: the profile and file servers of "cnx.cfg" are mounted by the
// machine itself (platform/recursos); "connecting" checks that each configured
// share is mounted and answers, with the program's messages and secure-log
// lines, and runs no command: no share credential reaches a command line or
// a log. Disconnecting never unmounts (other programs of the machine share
// the mounts).
//
// XML-signature service: 1 when systemd runs the unit
// quillex-signature-services, 2 when the address of
// XAdES/conf/xades.properties answers (a local process started with
// XAdES/qss.sh), 0 when neither.
#pragma once

#include <string>

namespace qz::usuario {

// True when every configured share is mounted and answers.
bool ConectaServidores(const std::string& usuario);
// True; the shares stay mounted.
bool DesconectaServidores(const std::string& usuario);

// True when the file at `ruta` holds a line with `a` and, after it, a line
// with `b` (with a == b: a line that holds it, without regard to case). The
// file is deleted afterwards.
bool BuscaTextosFichero(const std::string& ruta, const std::string& a, const std::string& b);

// The temporary directory: TMP, then TMPDIR, then /tmp.
std::string DirectorioTemporal();

// What the service check found; Fatal: an installation file is missing
// (the message has been shown) and the program must end with exit code 1.
enum class EstadoServicio { Ninguno = 0, Servicio = 1, Proceso = 2, Fatal = -1 };

// Kind 2: the systemd unit, then the local process; kind 1: the process only.
EstadoServicio EstadoServiciosFirma(int tipo, const std::string& usuario);

// Starts the local process with XAdES/qss.sh and reads its answer file.
// True when it answers "True". `error` receives why it did not start.
bool ArrancaProcesoFirma(const std::string& usuario, std::string& comando, std::string& error);
// Stops it with XAdES/qss-parar.sh; false with `error` when the script did
// not run.
bool ParaProcesoFirma(std::string& comando, std::string& error);

// The installation directory (registry InstallPath), empty when unknown.
std::string DirectorioInstalacion();

// Where systemd is asked, for tests: the program run as "<prog> is-active
// <unit>" (default /usr/bin/systemctl); empty restores it.
void PonProgramaSystemctl(const std::string& programa);

}  // namespace qz::usuario
