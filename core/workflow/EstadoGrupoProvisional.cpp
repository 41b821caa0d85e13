// The state of a signer group, until the group states are computed: what
// the profiles alone say (no application, no group record), and
// "signatures missing" for every group that exists. The file state by
// names reads it.
#include "core/workflow/FicherosAplicacionQZ.h"

int CFicherosAplicacionQZ::DameEstadoGrupoAplicacion(const std::string& aplicacion, const std::string& grupo,
                                                     const char* /*fichero*/) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) return 0;
  t_RelGrupoAplicacion g{};
  if (LeerGrupo(grupo.c_str(), aplicacion.c_str(), &g) != 1) return 2;
  return 1;
}
