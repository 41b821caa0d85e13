// The private key of an identity, handed to programs that sign in formats of
// their own (XML signatures).
#include "crypto/QuillexKR.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Errores.h"

using namespace qz::kr;

extern "C" {

KR_API EVP_PKEY* ObtenerClavePrivadaID(KR_CERT_ID* id) {
  FalloClave fallo;
  ClavePtr clave = ClaveDeIdentidad(id, fallo);
  if (!clave) {
    Falla(-1, fallo.texto, fallo.numero);
    return nullptr;
  }
  return clave.release();
}

}  // extern "C"
