// ConsolaFirmas: the console program through which the workflow and scripts
// sign and validate XAdES (and PKCS#7) signatures with the XML-signature
// service. See ConsolaFirmas.h.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/ConsolaFirmas/ConsolaFirmas.h"
#include "tools/ConsolaFirmas/FlujoConsola.h"

int main(int argc, char** argv) {
  const std::vector<std::string> argumentos = qz::consolafirmas::ArgumentosConsola(argc, argv);
  auto flujo = qz::consolafirmas::CreaFlujoConsola();
  return qz::consolafirmas::EjecutaConsolaFirmas(argumentos, *flujo, stdout, stderr);
}
