/*
 * Joins fixed switches with values passed through CitaArgumento to build each command line;
 * nothing is started here, the caller just gets the text.
 */
#include "core/profiles/Lanzadores.h"

#include "platform/proceso.h"

using qz::proceso::CitaArgumento;

namespace {

// A switch followed at once by a quoted value: -F"value".
std::string Pegado(const char* opcion, const std::string& valor) {
  return std::string(opcion) + CitaArgumento(valor, true);
}

}  // namespace

// `visor` and `opcion` go in unquoted, so blanks in them separate arguments: "ver -x" with "-t"
// and no file gives "ver -x -t".
std::string LineaComandoVisor(const std::string& visor, const std::string& opcion, const std::string& fichero) {
  std::string r = visor;
  if (!opcion.empty()) {
    r += ' ';
    r += opcion;
  }
  if (!fichero.empty()) {
    r += ' ';
    r += CitaArgumento(fichero);
  }
  return r;
}

std::string LineaConsolaFirmasVerifica(const std::string& aplicacion, const std::string& firma,
                                       const std::string& calificador) {
  std::string r = "ConsolaFirmas ";
  // Switch and name are quoted together as a single argument, unlike -F, where the quotes enclose
  // just the value.
  r += CitaArgumento("-QZ" + aplicacion);
  r += " -V ";
  r += Pegado("-F", firma);
  if (!calificador.empty()) {
    r += ' ';
    r += Pegado("-M", calificador);
  }
  return r;
}

std::string LineaConsolaFirmasFirma(const std::string& aplicacion, const std::string& fichero,
                                    const std::string& usuario, const std::string& dn) {
  return "ConsolaFirmas " + CitaArgumento("-QZ" + aplicacion) + " " + Pegado("-F", fichero) + " " +
         Pegado("-A", usuario) + " " + Pegado("-DN", dn);
}

std::string LineaCompactaFichero(bool expandir, const std::string& origen, const std::string& destino) {
  // "/E " brings its own blank, so leaving it out does not double the space before /V.
  return std::string("CompactaFichero.exe ") + (expandir ? "/E " : "") + "/V /Fb " + CitaArgumento(origen, true) +
         " " + CitaArgumento(destino, true);
}

std::string LineaRetiraNoFirmados(const std::string& aplicacion) {
  return "retiranofirmados " + CitaArgumento(aplicacion);
}
