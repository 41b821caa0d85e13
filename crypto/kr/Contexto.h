// Certificate contexts held by identities, the library-wide settings and the
// private keys behind the certificates.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Almacen.h"
#include "crypto/kr/Ossl.h"

// One certificate and its key binding. Identities share it by reference
// count; it stays valid after its store has been read again.
struct KR_CONTEXTO_CERT {
  std::atomic<int> referencias{1};
  qz::kr::X509Ptr cert;
  std::string rutaClave;  // key file of a MY certificate; empty: no key binding
  std::string amigo;
  std::string descripcion;
};

namespace qz::kr {

KR_CONTEXTO_CERT* NuevoContexto(X509* cert);  // takes a new reference to cert
KR_CONTEXTO_CERT* NuevoContexto(const CertificadoAlmacen& c);
KR_CONTEXTO_CERT* DuplicaContexto(KR_CONTEXTO_CERT* c);
void LiberaContexto(KR_CONTEXTO_CERT* c);

// The certificate of an identity; null when the identity is null or empty.
X509* CertDe(const KR_CERT_ID* id);
// Fills an identity with a new context for `cert` (no key binding).
void PonIdentidad(KR_CERT_ID* id, X509* cert, int fromDisk);

// --- Settings (process-wide) --------------------------------------------

std::string AlgoritmoCifrado();
void PonAlgoritmoCifrado(const char* nombre);
void PonPasswordGuardada(const char* password);
KR_CALLBACK_PASS PonCallbackPassword(KR_CALLBACK_PASS cb);
KR_CALLBACK_MOSTRAR_CERT PonVisorCertificados(KR_CALLBACK_MOSTRAR_CERT visor);
KR_CALLBACK_MOSTRAR_CERT VisorCertificados();

enum class Password { Ok, SinCallback, Vacia };
// Asks the registered callback (a zeroed 100-byte buffer).
Password PidePassword(std::string& password);

// --- Private keys --------------------------------------------------------

struct FalloClave {
  std::string texto;
  std::uint32_t numero = 0;
};

// The key of a MY certificate from its key file; an encrypted key asks the
// password callback. Null, with the reason, when there is none, the password
// is missing or wrong, or the key is not the certificate's.
ClavePtr ClaveDeFichero(const std::string& rutaClave, X509* cert, FalloClave& fallo);

// The key kept on the removable disk for `cert` (the disk password through
// the callback); the texts are those of the disk-key import.
ClavePtr ClaveDeDisco(X509* cert, FalloClave& fallo);

// True when `clave` is the private key of `cert` (OpenSSL's errors cleared).
bool EsClaveDe(X509* cert, EVP_PKEY* clave);

// The key an identity signs with: from the disk when fromDisk is 1, else from
// its key binding.
ClavePtr ClaveDeIdentidad(const KR_CERT_ID* id, FalloClave& fallo);

// Frees a password's bytes.
void BorraSecreto(std::string& s);

}  // namespace qz::kr
