// The file-server shares and the XML-signature service, as the server
// checks them before it works.
//
// Shares are mounted by the system: "connecting" a share checks that its
// mount is there and answers, and writes "net_use.log" as the listing the
// check reads ("OK" or "Unavailable" lines); no credential is used.
// Disconnecting leaves the system's mounts alone.
#pragma once

#include <mutex>
#include <string>

// 1 when the share ("\\address\share") is connected, 0 otherwise.
int CompruebaConexionRecurso(const std::string& recurso);
// 1 when every share of cnx.cfg is connected, 0 on any failure.
int ConectaServidores();
// 1: the system's mounts are left alone.
int DesconectaServidores();
// 1 running, 2 started now, 0 not running (request 0) or start not
// confirmed, -1 error. Request 0 queries, 1 starts, 2 queries and starts.
int CompruebaServiciosFirma(int peticion);
// Removes the start script's private answer directory while the script is
// still running: the server's end calls it, so that a stop in the middle
// leaves nothing in the temporary directory.
void BorraRespuestaPendiente();
// Searches a text file as the service checks need (see the .cpp); the file
// is deleted after it was read.
bool BuscaTextoEnFichero(const std::string& ruta, const char* texto1, const char* texto2);

// Serialises the share and service checks (they share "net_use.log" and
// the answer files) between the request thread and the periodic worker.
std::mutex& MutexServidores();
