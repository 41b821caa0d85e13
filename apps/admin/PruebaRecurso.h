// The connection test of a server of the general configuration: the typed
// server, share, domain, user and password are tried against the server
// itself, in this process, through the SMB client library. The share is
// opened, read and closed again, so nothing stays connected. The password
// reaches the library only through its authentication callback: it is on
// no command line, in no file and in no log.
#pragma once

#include <string>

namespace qz::admin {

// What was typed, in cp1252. `servidor` is an IP address or DNS name,
// optionally followed by ":" and a port.
struct DatosRecurso {
  std::string servidor;
  std::string recurso;
  std::string dominio;
  std::string usuario;
  std::string password;
};

struct ResultadoRecurso {
  bool conectado = false;
  std::string causa;             // why the connection failed (cp1252)
  bool desconectado = false;     // only tried after a connection
  std::string causaDesconexion;  // why closing it failed
};

// How long the library may wait for the server at each step: an address
// where nothing answers ends the test within a few seconds.
inline constexpr int kEsperaServidorMs = 4000;

ResultadoRecurso PruebaRecursoCompartido(const DatosRecurso& datos, int esperaMs = kEsperaServidorMs);

// The reason shown for an errno value of the library, in Spanish: what it
// means for the test, followed by the system's word for it in brackets.
std::string CausaErrorSmb(int numero);

}  // namespace qz::admin
