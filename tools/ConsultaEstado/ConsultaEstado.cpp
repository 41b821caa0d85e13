// ConsultaEstado: the state of one application for scripts. Prints the
// state's text, puts it into the variable CONSULTAESTADO of its own
// environment and ends with the state number, or, given an expected state,
// with 0 when the state is that one and 1 when it is not.
//
//   ConsultaEstado <Nombre Aplicacion QZ> [Estado Esperado]
//
// Exit codes are signed bytes: -100 the application does not exist (an
// empty name included: it names none), -101 the applications profile file
// cannot be opened (the text says which file and why; a missing registry
// file is said first), -102 the state could not be told because XAdES
// signatures it depends on could not be checked (the XML-signature service
// did not answer or refused the check: each such signature's record is
// printed first, then "No se han podido comprobar las firmas (XAdES)"), -1
// no argument.
//
// The name is taken as typed at a UTF-8 terminal, or as cp1252 bytes when it
// is not valid UTF-8 (what the workflow and stored scripts pass).
#include <cstdlib>
#include <string>

#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

using qz::texto::FormatoC;

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

// "Version: 6.2.7 (15/Sep/2023)", the date cut from the build date
// ("Sep 15 2023").
std::string Version() {
  const std::string fecha = __DATE__;
  return FormatoC("Version: %d.%d.%d (%s/%s/%s)", 6, 2, 7, fecha.substr(4, 2).c_str(), fecha.substr(0, 3).c_str(),
                  fecha.substr(fecha.size() - 4).c_str());
}

void Uso() {
  Imprime(FormatoC("\nConsultaEstado %s\n-----------------------------------------------------\n", Version().c_str()));
  Imprime("Forma de uso: ConsultaEstado <Nombre Aplicacion QZ> [Estado Esperado]\n\n");
  Imprime("Donde:\n\n");
  Imprime("\t- <Nombre Aplicacion QZ> es un parametro obligatorio. Si se utiliza\n");
  Imprime("\tsolo, el comando devuelve el estado de la Aplicacion QZ.\n");
  Imprime("\t- [Estado Esperado] es un parametro opcional. Si se indica, el comando\n");
  Imprime("\tretorna 0 cuando el estado esperado y el real coinciden y 1 en caso\n");
  Imprime("\tcontrario.\n\n");
  Imprime("\tEn ambos modos de uso imprime en la salida un texto descriptivo del\n");
  Imprime("\testado de la Aplicacion QZ consultada.\n");
}

// The text of a state, without accented letters; an unreadable
// applications file is named with the reason.
std::string Texto(CFicherosAplicacionQZ& flujo, int estado) {
  if (estado == qz::flujo::kAplicacionNoExiste) return "Aplicacion no existente.";
  if (estado == qz::flujo::kPerfilAplicacionesIlegible) {
    std::string ruta;
    const int error = flujo.ErrorPerfilAplicaciones(ruta);
    return FormatoC("No se puede abrir el fichero de aplicaciones %s: %s", ruta.c_str(),
                    qz::proceso::TextoSistemaDesdeErrno(error).c_str());
  }
  return flujo.TextoEstadoAplicacion(estado, true);
}

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  if (argc < 2) {
    Uso();
    return -1;
  }
  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty()) {
    Imprime(falta + "\n");
    return -101;  // the profiles cannot be opened
  }
  CFicherosAplicacionQZ flujo;
  // An empty name would match any application of the profiles.
  const std::string aplicacion = qz::texto::ACp1252(argv[1]);
  int estado = aplicacion.empty() ? qz::flujo::kAplicacionNoExiste : flujo.DameEstadoAplicacion(aplicacion);
  const std::string texto = Texto(flujo, estado);
  // A state the signatures not checked could change is no state: why they
  // could not be checked, and a failure.
  if (!flujo.FirmasSinComprobar().empty()) {
    for (const std::string& causa : flujo.FirmasSinComprobar()) Imprime(causa + "\n");
    estado = qz::flujo::kAplicacionSinComprobar;
  }
  if (!texto.empty()) Imprime(texto + "\n");
  ::setenv("CONSULTAESTADO", ("\"" + texto + "\"").c_str(), 1);
  if (argc != 3) return estado;
  const bool igual = estado == qz::texto::AtoiC(argv[2]);
  Imprime(igual ? "Estado de la aplicacion correcto.\n" : "Estado de la aplicacion incorrecto.\n");
  return igual ? 0 : 1;
}
