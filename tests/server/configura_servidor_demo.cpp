// The demo's server settings: config.cfg with the server's port, the
// periodic work off, and a cnx.cfg without servers, written through the
// configuration class of the installation that QUILLEXQZ_REGISTRY names.
//
//   configura_servidor_demo PORT
#include <cstdio>

#include "core/profiles/ParametrosConfiguracion.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 0;
  c.m_sPuertoServQZ = argv[1];
  c.m_iNotificarFicherosDisponibles = 0;
  c.m_iPuestosFirmantesCorreo = 0;
  if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1) {
    std::fprintf(stderr, "%s\n", c.m_sMensaje.c_str());
    return 1;
  }
  return 0;
}
