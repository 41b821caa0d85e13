/*
 * Runs the PKI script through the process layer and keeps one generated tree for the whole
 * program.
 */
#include "tests/support/pki.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/proceso.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

bool GeneraPki(const std::string& directorio, std::string* salida) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv({"bash", DirectorioFuentes() + "/scripts/make-test-pki.sh", directorio}, op);
  if (salida) *salida = r.salida + r.textoError;
  return r.iniciado && r.codigo == 0;
}

const std::string& PkiCompartida() {
  // Runs once per program; if it throws, the static stays unset and the next call generates again.
  static const std::string dir = [] {
    const std::string d = CreaDirectorioTemporal("qzpki");
    std::string salida;
    if (!GeneraPki(d, &salida)) throw std::runtime_error("make-test-pki.sh: " + salida);
    // Built only after a successful generation, so its destructor removes the finished tree at
    // program exit.
    static struct Borrador {
      std::string d;
      ~Borrador() { BorraArbol(d); }
    } borrador{d};
    return d;
  }();
  return dir;
}

}  // namespace qz::prueba
