// The application state the enabling and answering operations gate on,
// until the workflow computes application states in full: see
// EstadoAplicacionProvisional.cpp. It goes once DameEstadoAplicacion exists.
#pragma once

#include <string>

class CFicherosAplicacionQZ;

namespace qz::flujo::detalle {

// An index of TextosEstadosAplicacion; -100 for an application that is not
// in the profiles.
int EstadoAplicacion(CFicherosAplicacionQZ& flujo, const std::string& aplicacion);

}  // namespace qz::flujo::detalle
