// XAdES-BES signatures with libxmlsec1 (OpenSSL back end) and libxml2: the
// signing and verification of one request of the XML-signature service.
//
// A signature file holds the data file (base64, the "implicit" kinds) or its
// digest (the "explicit" kinds) in an element whose Id begins "Documento",
// or names the data file by its file name (the external detached kind).
// Every signature is a ds:Signature with the signing certificate in its
// KeyInfo and XAdES signed properties (signing time, signing certificate
// and, when the request carries them, production place, signer role and
// commitment). A co-signature adds a parallel ds:Signature over the same
// document; a countersignature goes into the unsigned properties of the
// signature it countersigns.
//
// Documents are parsed with no network access, no DTD and no external
// entity. A signature file may carry a data file of any size: nothing here
// caps it, the memory of the request's process bounds it (Servidor.h); a
// reference may only name an element of the same document or, for
// the external detached kind, the request's own data file. No transform that
// could reach outside (XSLT) is allowed.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <cstddef>
#include <string>
#include <vector>

#include "crypto/firmaxml/FirmaXml.h"
#include "tools/ServicioFirmaXml/Protocolo.h"

namespace qz::servicioxml {

// Reply statuses of the service: the protocol's, as its client reads them.
enum EstadoServicio : int {
  kEstadoCorrecto = kXadesCorrecto,
  kEstadoAviso = kXadesAviso,                      // done, with a warning text
  kEstadoPeticion = kXadesPeticion,                // the request is malformed or incomplete, or refused
  kEstadoFirmaIncorrecta = kXadesFirmaIncorrecta,  // a signature does not verify
  kEstadoFichero = kXadesFichero,                  // a file cannot be read or written
  kEstadoCertificado = kXadesCertificado,          // no certificate or key for the signer, or a certificate check failed
  kEstadoPlantilla = kXadesPlantilla,              // the template or the policy cannot be used
  kEstadoInterno = kXadesInterno,
};

// Starts libxml2 and xmlsec once per process (idempotent); false when the
// library cannot be used.
bool InicializaXmlSec();
void TerminaXmlSec();

// The signer of a signing request: its certificate and private key.
struct FirmanteXml {
  X509* certificado = nullptr;  // not owned
  EVP_PKEY* clave = nullptr;    // not owned
};

// Signs the request's data file (item 1) into the output file (item 3),
// adding to the existing signature file (item 2) when there is one, with the
// template of `plantilla` (its XML text). The DN texts of the reply are left
// empty. `nombreDatos`: the data file's name as its signature names it (the
// paths of the request are the names of the descriptors the service opened
// and checked, /proc/self/fd/N, and the output's is in the request's
// private directory: nothing here looks a name up again in a directory
// others write).
Respuesta FirmaXades(const Peticion& p, const FirmanteXml& firmante, const std::string& plantilla,
                     const std::string& nombreDatos);

// Verifies every signature of the signature file (item 1) against the data
// file (item 2) for the kinds that keep it apart, writes the signed data to
// item 3 for the kinds that carry it, and gives the signers' DNs in document
// order. `politica`: the XML text of the policy to check against, or empty;
// `nombreDatos`: the data file's name, which an external detached signature
// names.
Respuesta VerificaXades(const Peticion& p, const std::string& politica, const std::string& nombreDatos);

// The subject DN of a certificate as the profiles store it (cp1252).
std::string SujetoCertificado(X509* c);
// Two DN texts name the same subject: equal, or the same values in the same
// order (the profiles and the service may name an attribute differently).
bool MismoDN(const std::string& a, const std::string& b);
// A reply with an error status and its text ("Error: " and the reason).
Respuesta RespuestaError(int estado, const std::string& texto);

}  // namespace qz::servicioxml
