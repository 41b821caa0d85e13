// ServicioQZ: the signing server as a service (packaging/systemd), logging
// to servicio.out in the installation directory; SIGTERM stops it.
#include "server/Servidor.h"

int main() { return EjecutaServicio(); }
