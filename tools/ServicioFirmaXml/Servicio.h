// What the XML-signature service does with one request: find the signer's
// certificate and key in the certificate stores, read the template or
// policy, and sign or verify in the request's kind (XAdES with xmlsec, the
// PKCS#7 kinds with the certificate library).
#pragma once

#include <string>
#include <string_view>

#include "tools/ServicioFirmaXml/Protocolo.h"

namespace qz::servicioxml {

// Where the installation's templates and policies are: the "XAdES" folder of
// the installation directory. A request without a template signs with the
// default template of its kind from "plantillas".
void PonDirectorioXades(const std::string& directorio);
const std::string& DirectorioXades();

// The reply to a request body (what follows the length field); a body that
// does not hold together gets a reply with an error status.
std::string AtiendeCuerpo(std::string_view cuerpo);
Respuesta Atiende(const Peticion& p);

// The default template of a signature kind ("pln-envped-BES.xml" ...).
const char* PlantillaPorDefecto(int tipo);

}  // namespace qz::servicioxml
