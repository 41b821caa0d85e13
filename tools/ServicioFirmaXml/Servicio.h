// What the XML-signature service does with one request: find the signer's
// certificate and key in the certificate stores, read the template or
// policy, and sign or verify in the request's kind (XAdES with xmlsec, the
// PKCS#7 kinds with the certificate library).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/ServicioFirmaXml/FicherosPeticion.h"
#include "tools/ServicioFirmaXml/Protocolo.h"

namespace qz::servicioxml {

// Where the installation's templates and policies are: the "XAdES" folder of
// the installation directory. A request without a template signs with the
// default template of its kind from "plantillas".
void PonDirectorioXades(const std::string& directorio);
const std::string& DirectorioXades();

// The directories of the configured applications (data, signatures,
// sending and rejected files), where they lie once opened under the rule of
// qz::ficheros::AbreSinEnlaces (a link in a directory others may write
// leaves that directory out): the only places whose files a request may
// read or write.
std::vector<std::string> DirectoriosAplicaciones();

// The reply to a request body (what follows the length field) of `quien`;
// a body that does not hold together gets a reply with an error status.
//
// The service adds no right to its caller: the process that works a
// request runs as its caller (Servidor.h), so it reads only files the
// caller could read, writes only where the caller could write, and signs
// for a DN only with a key file the caller could read.
std::string AtiendeCuerpo(std::string_view cuerpo, const Llamante& quien);
Respuesta Atiende(const Peticion& p, const Llamante& quien);

// What the regular files a request body names to be read (the data or
// signature file and the second file) hold on disk, as far as the caller
// may see them; 0 for a body that does not decode.
std::uint64_t TamanoFicherosPeticion(std::string_view cuerpo);

// The default template of a signature kind ("pln-envped-BES.xml" ...).
const char* PlantillaPorDefecto(int tipo);

}  // namespace qz::servicioxml
