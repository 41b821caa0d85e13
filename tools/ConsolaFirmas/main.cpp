// ConsolaFirmas: the console program through which the workflow and scripts
// sign and validate XAdES (and PKCS#7) signatures with the XML-signature
// service. See ConsolaFirmas.h.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/cuentaservicio.h"
#include "tools/ConsolaFirmas/ConsolaFirmas.h"
#include "tools/ConsolaFirmas/FlujoConsola.h"

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  const std::vector<std::string> argumentos = qz::consolafirmas::ArgumentosConsola(argc, argv);
  auto flujo = qz::consolafirmas::CreaFlujoConsola();
  return qz::consolafirmas::EjecutaConsolaFirmas(argumentos, *flujo, stdout, stderr);
}
