// The demo's server settings: config.cfg with the server's port, the
// periodic work off, and a cnx.cfg without servers, written through the
// configuration class of the installation that QUILLEXQZ_REGISTRY names.
//
//   configura_servidor_demo PORT [--conserva-envio]
//
// Saving the settings gives every sending application the sending directory
// the settings derive (none here: sending off). With --conserva-envio the
// applications' own sending directories and modes are put back afterwards,
// for an installation whose applications already send (the demo's story).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"

namespace {

std::vector<t_Aplicacion> Aplicaciones() {
  CPerfilesQZ perfiles;
  t_Aplicacion filtro{};
  filtro.iSentido = 11;  // every direction
  t_Aplicacion* lista = nullptr;
  const int n = perfiles.LeerAplicaciones(&filtro, &lista);
  std::vector<t_Aplicacion> r(lista, lista + (n > 0 ? n : 0));
  std::free(lista);
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  const bool conserva = argc == 3 && std::strcmp(argv[2], "--conserva-envio") == 0;
  if (argc != 2 && !conserva) return 2;
  const std::vector<t_Aplicacion> antes = conserva ? Aplicaciones() : std::vector<t_Aplicacion>{};
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 0;
  c.m_sPuertoServQZ = argv[1];
  c.m_iNotificarFicherosDisponibles = 0;
  c.m_iPuestosFirmantesCorreo = 0;
  if (c.GrabaConfiguracionQZ() != 1 || c.GrabaConfiguracionConexQZ() != 1) {
    std::fprintf(stderr, "%s\n", c.m_sMensaje.c_str());
    return 1;
  }
  CPerfilesQZ perfiles;
  for (const t_Aplicacion& previa : antes) {
    t_Aplicacion ahora{};
    if (perfiles.LeerAplicacion(previa.szNombre, &ahora) != 1) continue;
    if (std::strcmp(ahora.szDirEnvio, previa.szDirEnvio) == 0 && ahora.iModoEnvio == previa.iModoEnvio) continue;
    t_Aplicacion repuesta = ahora;
    std::memcpy(repuesta.szDirEnvio, previa.szDirEnvio, sizeof repuesta.szDirEnvio);
    repuesta.iModoEnvio = previa.iModoEnvio;
    perfiles.ModificarAplicacion(&ahora, &repuesta);
    t_Aplicacion leida{};
    if (perfiles.LeerAplicacion(previa.szNombre, &leida) != 1 ||
        std::strcmp(leida.szDirEnvio, previa.szDirEnvio) != 0 || leida.iModoEnvio != previa.iModoEnvio) {
      std::fprintf(stderr, "the sending directory of %s could not be put back\n", previa.szNombre);
      return 1;
    }
  }
  return 0;
}
