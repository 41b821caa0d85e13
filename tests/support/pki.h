// The test PKI: made by scripts/make-test-pki.sh with the openssl command.
//
// Layout (a certificate-store root):
//   ROOT/raiz.pem                  the root CA
//   CA/intermedia.pem              the intermediate CA
//   CA/intermedia.crl, CA/raiz.crl the CAs' revocation lists (DER)
//   MY/<name>.pem, <name>.key, <name>.props   users with keys (0600)
//   ADDRESSBOOK/<name>.pem         the users' certificates without keys
//   TRUST/, USERDS/                empty stores
//   crl/Intermedia QZ 1.crl        the intermediate's CRL under the local name its
//                                  distribution point gives
//   otra/ca.pem                    "Otra CA QZ", a self-signed CA in no store
//   otra/ana.pem, otra/ana.key     ana's subject and serial number copied by a
//                                  certificate of that CA (an impostor)
//   renovado/1.pem, 1.key          "Usuario Renovado", expired (2020-2021)
//   renovado/2.pem, 2.key          the same subject, valid: a renewal that kept
//                                  the DN (in no store)
//   pki/                           the CA working files (serials, index, keys)
// Users: ana (friendly name "Ana"), luis (accented DN), marta, caducado
// (expired), futuro (not yet valid), revocado (revoked in the intermediate's
// CRL), cifrada (key encrypted with the password "secreto").
#pragma once

#include <string>

namespace qz::prueba {

// Generates a PKI into `directorio` (created when missing). False, with the
// script's output in *salida, on failure.
bool GeneraPki(const std::string& directorio, std::string* salida = nullptr);

// The PKI of the build (generated once by the build into build/tests/pki),
// or, when there is none, one generated on first use into a temporary
// directory and removed when the program ends. Read-only: tests that change
// stores copy it.
const std::string& PkiCompartida();

}  // namespace qz::prueba
