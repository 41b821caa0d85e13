// Where the XML-signature service listens, from "xades.properties".
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/profiles/ParametrosXadesBes.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/texto.h"

namespace {

constexpr const char* kDireccionDefecto = "127.0.0.1";
constexpr std::uint16_t kPuertoDefecto = 7770;
constexpr const char* kNoAbre = "No se ha podido abrir el fichero de configuración:\n\n";
constexpr const char* kFaltanDatos = "Error: faltan datos necesarios en el fichero \"xades.properties\".";
constexpr const char* kDireccionLarga =
    "Error: la dirección \"%s\" del fichero \"xades.properties\" tiene más de 15 caracteres.";

// A caller that passes no motivo still gets the 0, so each failed check can end in a single
// return.
int Rechaza(std::string* motivo, const std::string& texto) {
  if (motivo != nullptr) *motivo = texto;
  return 0;
}

}  // namespace

int LeeServidorXades(t_ServidorXades* servidor, std::string* motivo) {
  *servidor = t_ServidorXades{};
  qz::perfiles::PonTexto(servidor->szDireccion, kDireccionDefecto);
  servidor->iPuerto = kPuertoDefecto;

  CParametrosXadesBes parametros;
  if (!parametros.LeeConfiguracionXADESBESQZ()) return Rechaza(motivo, kNoAbre + parametros.m_sFichero + "\n" + parametros.m_sMensaje);
  if (!parametros.FicheroLeido()) {
    // The reader treats a missing file as "nothing configured"; here it is
    // the reason the defaults are used.
    const int error = ::access(parametros.m_sFichero.c_str(), R_OK) == 0 ? ENOENT : errno;
    return Rechaza(motivo, kNoAbre + parametros.m_sFichero + "\n" + qz::texto::TextoErrno(error));
  }
  const std::string direccion = parametros.DameDireccion();
  const std::string puerto = parametros.DamePuerto();
  if (direccion.empty() || puerto.empty()) return Rechaza(motivo, kFaltanDatos);
  // The array must also hold the closing NUL, so an address exactly as long as the array is
  // refused too.
  if (direccion.size() >= sizeof servidor->szDireccion)
    return Rechaza(motivo, qz::texto::FormatoC(kDireccionLarga, direccion.c_str()));

  const long numero = qz::texto::AtolC(puerto.c_str());
  qz::perfiles::PonTexto(servidor->szDireccion, direccion);
  // A number outside 0 to 65535 becomes port 0 instead of losing its high bits: a plain cast would
  // turn 70000 into 4464, a valid port that nobody configured.
  servidor->iPuerto = numero < 0 || numero > 0xFFFF ? 0 : static_cast<std::uint16_t>(numero);
  return 1;
}
