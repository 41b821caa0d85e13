// servidorqz: the signing server as a console program, started by hand in
// the directory whose files it uses; Ctrl+C stops it.
#include "server/Servidor.h"

int main() { return EjecutaServidorConsola(); }
