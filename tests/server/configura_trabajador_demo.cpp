// The demo's worker settings: config.cfg with the server's port, automatic
// first signatures and available-files notices on, mail through the SMTP
// server given, the general sending directory (each sending application's
// own is DIR/NAME); a cnx.cfg without file servers; and the address that an
// application's automatic notices go to. Written through the configuration
// and profile classes of the installation that QUILLEXQZ_REGISTRY names.
//
//   configura_trabajador_demo PORT SMTP_HOST:PORT SENDING_DIR APPLICATION EMAIL
#include <cstdio>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"

int main(int argc, char** argv) {
  if (argc != 6) {
    std::fprintf(stderr, "uso: configura_trabajador_demo PUERTO SMTP DIR_ENVIO APLICACION EMAIL\n");
    return 2;
  }
  CParametrosConfiguracion c;
  c.m_sPuertoServQZ = argv[1];
  c.m_iPrimeraFirmaAutomatica = 1;
  c.m_iNotificarFicherosDisponibles = 1;
  c.m_iPuestosFirmantesCorreo = 1;
  c.m_iCorreoSmtp = 1;
  c.m_sServidorSMTP = argv[2];
  c.m_sEmailFrom = "quillexqz@empresa.demo";
  c.m_sDirEnvioQuillex = argv[3];
  if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1) {
    std::fprintf(stderr, "%s\n", c.m_sMensaje.c_str());
    return 1;
  }
  CPerfilesQZ perfiles;
  t_Aplicacion antes{};
  if (perfiles.LeerAplicacion(argv[4], &antes) != 1) {
    std::fprintf(stderr, "no application %s\n", argv[4]);
    return 1;
  }
  t_Aplicacion despues = antes;
  qz::perfiles::PonTexto(despues.szEmailNotificaciones, argv[5]);
  perfiles.ModificarAplicacion(&antes, &despues);
  return 0;
}
