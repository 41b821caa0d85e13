// Enveloped encryption (CMS EnvelopedData, DER, one RSA recipient) and
// decryption with the keys of the MY store.
#include <openssl/err.h>
#include <openssl/provider.h>

#include <climits>
#include <cstring>
#include <string>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Almacen.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Errores.h"
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

using namespace qz::kr;

namespace {

// DES, RC2 and RC4 live in OpenSSL's legacy provider. The providers are
// loaded on first use and unloaded at exit, before OpenSSL's own clean-up
// (this object is built after OpenSSL registered it, so it goes first).
void CargaProveedores() {
  static const struct Proveedores {
    // Loading a provider explicitly turns off OpenSSL's automatic loading of the default one, so
    // both are named here.
    OSSL_PROVIDER* porDefecto = OSSL_PROVIDER_load(nullptr, "default");
    OSSL_PROVIDER* heredado = OSSL_PROVIDER_load(nullptr, "legacy");
    ~Proveedores() {
      if (heredado) OSSL_PROVIDER_unload(heredado);
      if (porDefecto) OSSL_PROVIDER_unload(porDefecto);
    }
  } proveedores;
  // A missing legacy provider is no error at this point; it shows later, when EVP_CIPHER_fetch
  // cannot find a cipher such as RC4.
  ERR_clear_error();
}

// The algorithm setting's names and the ciphers whose object identifiers the
// messages carry; any other name is triple DES.
const char* NombreCifrado(const std::string& algoritmo) {
  static const struct {
    const char* nombre;
    const char* cifrado;
  } kTabla[] = {
      {"DES_ECB", "DES-ECB"},  // 1.3.14.3.2.6
      {"DES_CBC", "DES-CBC"},  // 1.3.14.3.2.7
      {"DES_OFB", "DES-OFB"},  // 1.3.14.3.2.8
      {"DES_CFB", "DES-CFB"},  // 1.3.14.3.2.9
      {"DES_EDE", "DES-EDE"},  // 1.3.14.3.2.17
      {"RC2_CBC", "RC2-CBC"},  // 1.2.840.113549.3.2
      {"RC4", "RC4"},          // 1.2.840.113549.3.4
  };
  // The comparison is exact: "RC4" gives RC4, while "rc4", an empty name and the initial setting
  // "3DES_CBC" are not in the table and give DES-EDE3-CBC.
  for (const auto& t : kTabla)
    if (algoritmo == t.nombre) return t.cifrado;
  return "DES-EDE3-CBC";  // 1.2.840.113549.3.7
}

// The platform's RSA providers a caller may name (none: the default one).
bool ProveedorConocido(const char* proveedor) {
  if (!proveedor || !*proveedor) return true;
  // The name is only checked, ignoring case; it has no effect on which implementation encrypts.
  for (const char* p : {"Microsoft Strong Cryptographic Provider", "Microsoft Enhanced Cryptographic Provider v1.0",
                        "Microsoft Base Cryptographic Provider v1.0"})
    if (qz::texto::IgualesSinMayusculas(proveedor, p)) return true;
  return false;
}

// Encrypts for one recipient and returns the DER length. *cifrado is set only on success, to a
// buffer from OPENSSL_malloc that the caller releases with OPENSSL_free. The failure codes tell
// the causes apart: -1 for the provider, -2 for arguments or encryption, -100 for memory.
int Cifra(const char* algoritmo, const char* proveedor, X509* destinatario, const unsigned char* datos, int longitud,
          unsigned char** cifrado) {
  if (!ProveedorConocido(proveedor)) return Falla(-1, "Error al adquirir el CSP.", err::kProveedorNoDefinido);
  // Null data is accepted with length 0, which encrypts an empty message. A null recipient is what
  // CertDe yields for an identity without a certificate, so that case is caught here.
  if (!destinatario || !cifrado || longitud < 0 || (!datos && longitud > 0))
    return Falla(-2, "Error al intentar encriptar el mensaje.", err::kArgumentoInvalido);
  CargaProveedores();
  const std::string nombreAlgoritmo = algoritmo ? algoritmo : "";
  const char* nombreCifrado = NombreCifrado(nombreAlgoritmo);
  // Fetching by name lets an unavailable cipher be reported with its name before any message is
  // built. The result carries a reference, dropped after CMS_encrypt.
  EVP_CIPHER* cifra = EVP_CIPHER_fetch(nullptr, nombreCifrado, nullptr);
  if (!cifra) {
    ERR_clear_error();
    return Falla(-2,
                 qz::texto::FormatoC("Error al intentar encriptar el mensaje. El algoritmo de cifrado %s (%s) no "
                                     "está disponible en este sistema.",
                                     nombreAlgoritmo.c_str(), nombreCifrado),
                 err::kAlgoritmoIncorrecto);
  }
  STACK_OF(X509)* destinatarios = sk_X509_new_null();
  sk_X509_push(destinatarios, destinatario);
  BioPtr entrada = BioDeMemoria(datos, static_cast<std::size_t>(longitud));
  // CMS_BINARY keeps the bytes as they are; without it OpenSSL would convert line endings to CRLF
  // as for MIME text.
  CmsPtr cms(CMS_encrypt(destinatarios, entrada.get(), cifra, CMS_BINARY));
  sk_X509_free(destinatarios);
  EVP_CIPHER_free(cifra);
  if (!cms) {
    ERR_clear_error();
    return Falla(-2, "Error al intentar encriptar el mensaje.", err::kAlgoritmoIncorrecto);
  }
  const int n = i2d_CMS_ContentInfo(cms.get(), nullptr);
  if (n <= 0) return Falla(-2, "Error al encriptar el mensaje.", err::kCodificacionIncorrecta);
  auto* r = static_cast<unsigned char*>(OPENSSL_malloc(static_cast<std::size_t>(n)));
  if (!r) return Falla(-100, "EncriptarBufferIDEx. Error al solicitar memoria.", err::kSinMemoria);
  // i2d advances the pointer it is given, so it gets the copy p and r keeps the start of the
  // buffer.
  unsigned char* p = r;
  if (i2d_CMS_ContentInfo(cms.get(), &p) != n) {
    OPENSSL_free(r);
    return Falla(-2, "Error al encriptar el mensaje.", err::kCodificacionIncorrecta);
  }
  *cifrado = r;
  return n;
}

// Decodes one DER certificate; the result is null for missing, empty or malformed bytes. d2i_X509
// moves its pointer, hence the copy p.
X509Ptr CertificadoDeBytes(const unsigned char* c, int n) {
  const unsigned char* p = c;
  X509Ptr cert(c && n > 0 ? d2i_X509(nullptr, &p, n) : nullptr);
  ERR_clear_error();
  return cert;
}

// Reads a whole file. True does not mean usable: a file above INT_MAX bytes, such as one of
// 2147483648, returns true with grande set, because the lengths passed on are int. Callers must
// test both. numero is set only when the result is false.
bool Lee(const char* ruta, std::string& datos, std::uint32_t& numero, bool& grande) {
  int e = 0;
  grande = false;
  if (!ruta || !qz::ficheros::LeeFichero(ruta, datos, &e)) {
    numero = ruta ? ErrorDesdeErrno(e) : err::kFicheroNoEncontrado;
    return false;
  }
  grande = datos.size() > static_cast<std::size_t>(INT_MAX);
  return true;
}

int CifraFichero(const char* algoritmo, const char* proveedor, X509* destinatario, const char* rutaEntrada,
                 const char* rutaSalida) {
  std::string datos;
  std::uint32_t numero = 0;
  bool grande = false;
  if (!Lee(rutaEntrada, datos, numero, grande))
    return Falla(-1, "No puedo abrir en modo lectura el fichero a cifrar.", numero);
  if (grande) return Falla(-100, "EncriptarFicheroIDEx. Error al solicitar memoria.", err::kFicheroDemasiadoGrande);
  unsigned char* cifrado = nullptr;
  const int n = Cifra(algoritmo, proveedor, destinatario, reinterpret_cast<const unsigned char*>(datos.data()),
                      static_cast<int>(datos.size()), &cifrado);
  if (n < 0) return n;
  // Swapping with an empty string gives the plaintext's memory back before the output is written;
  // clear() would keep the capacity.
  std::string().swap(datos);
  int e = 0;
  // A null output path skips the write and is reported below as path not found; e has a meaning
  // only when a write was tried.
  const bool ok = rutaSalida && EscribeEntero(
                                    rutaSalida, std::string_view(reinterpret_cast<char*>(cifrado), static_cast<std::size_t>(n)), e);
  OPENSSL_free(cifrado);
  if (!ok)
    return Falla(-2, "No se ha podido crear el fichero cifrado. Consulte los permisos del directorio de destino.",
                 rutaSalida ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada);
  return n;
}

}  // namespace

extern "C" {

KR_API int EncriptarBufferIDEx(const char* algoritmo, const char* proveedor, KR_CERT_ID* destinatario,
                               const unsigned char* datos, int longitud, unsigned char** cifrado) {
  return Cifra(algoritmo, proveedor, CertDe(destinatario), datos, longitud, cifrado);
}

KR_API int EncriptarBufferID(KR_CERT_ID* destinatario, const unsigned char* datos, int longitud,
                             unsigned char** cifrado) {
  // The string returned by AlgoritmoCifrado lives until the end of this statement, so its c_str()
  // stays valid throughout the call.
  return Cifra(AlgoritmoCifrado().c_str(), nullptr, CertDe(destinatario), datos, longitud, cifrado);
}

KR_API int EncriptarBufferEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                             int longitudCertificado, const unsigned char* datos, int longitud,
                             unsigned char** cifrado) {
  X509Ptr cert = CertificadoDeBytes(certificado, longitudCertificado);
  if (!cert) return Falla(-1, "Error al crear el contexto del certificado.", err::kCodificacionIncorrecta);
  return Cifra(algoritmo, proveedor, cert.get(), datos, longitud, cifrado);
}

KR_API int EncriptarBuffer(const unsigned char* certificado, int longitudCertificado, const unsigned char* datos,
                           int longitud, unsigned char** cifrado) {
  return EncriptarBufferEx(AlgoritmoCifrado().c_str(), nullptr, certificado, longitudCertificado, datos, longitud,
                           cifrado);
}

KR_API int EncriptarFicheroIDEx(const char* algoritmo, const char* proveedor, KR_CERT_ID* destinatario,
                                const char* rutaEntrada, const char* rutaSalida) {
  return CifraFichero(algoritmo, proveedor, CertDe(destinatario), rutaEntrada, rutaSalida);
}

KR_API int EncriptarFicheroID(KR_CERT_ID* destinatario, const char* rutaEntrada, const char* rutaSalida) {
  return CifraFichero(AlgoritmoCifrado().c_str(), nullptr, CertDe(destinatario), rutaEntrada, rutaSalida);
}

KR_API int EncriptarFicheroEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                              int longitudCertificado, const char* rutaEntrada, const char* rutaSalida) {
  // Decoded before the input file is opened, so a bad certificate is reported without any file
  // access.
  X509Ptr cert = CertificadoDeBytes(certificado, longitudCertificado);
  if (!cert) return Falla(-1, "Error al crear el contexto del certificado.", err::kCodificacionIncorrecta);
  return CifraFichero(algoritmo, proveedor, cert.get(), rutaEntrada, rutaSalida);
}

KR_API int EncriptarFichero(const unsigned char* certificado, int longitudCertificado, const char* rutaEntrada,
                            const char* rutaSalida) {
  return EncriptarFicheroEx(AlgoritmoCifrado().c_str(), nullptr, certificado, longitudCertificado, rutaEntrada,
                            rutaSalida);
}

KR_API int VBEncriptarFicheroEx(const char* algoritmo, const char* proveedor, const unsigned char* certificado,
                                int longitudCertificado, const char* rutaEntrada, const char* rutaSalida) {
  return EncriptarFicheroEx(algoritmo, proveedor, certificado, longitudCertificado, rutaEntrada, rutaSalida);
}

// Goes through the MY certificates in store order and decrypts with the first one that is a
// recipient and whose key loads. Returns the plaintext length; *claro and *certificado are set on
// success only and are released with OPENSSL_free.
KR_API int DesencriptarBuffer(const unsigned char* cifrado, int longitud, unsigned char** certificado,
                              unsigned* longitudCertificado, unsigned char** claro) {
  ContenidoPtr my = AbreAlmacen(Almacen::MY);
  if (!my) return Falla(-1, "Error al abrir el almacen PROPIO.", err::kRutaNoEncontrada);
  CargaProveedores();
  const unsigned char* p = cifrado;
  CmsPtr cms(cifrado && longitud > 0 ? d2i_CMS_ContentInfo(nullptr, &p, longitud) : nullptr);
  ERR_clear_error();
  // Other CMS content parses too, but signed data, for instance, has no recipient list to search,
  // so the type is checked first.
  if (!claro || !cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_enveloped)
    return Falla(-2, "Error intentando descifrar el mensaje.", err::kMensajeIncorrecto);

  STACK_OF(CMS_RecipientInfo)* destinatarios = CMS_get0_RecipientInfos(cms.get());
  auto esDestinatario = [&](X509* c) {
    for (int i = 0; i < sk_CMS_RecipientInfo_num(destinatarios); ++i) {
      CMS_RecipientInfo* ri = sk_CMS_RecipientInfo_value(destinatarios, i);
      // The type test must come first, since the certificate comparison applies to key-transport
      // recipients only; 0 means that the issuer and serial number, or the key identifier, match.
      if (CMS_RecipientInfo_type(ri) == CMS_RECIPINFO_TRANS && CMS_RecipientInfo_ktri_cert_cmp(ri, c) == 0) return true;
    }
    return false;
  };
  // What is reported if nothing decrypts: this value when no certificate with a key file is a
  // recipient, else the number of the last key that failed to load.
  std::uint32_t numero = err::kSinCertificadoDescifrado;
  for (const auto& c : my->certificados) {
    // Recipients are checked before the key is loaded, so the user is not asked for the password
    // of a key that cannot open the message.
    if (c->rutaClave.empty() || !esDestinatario(c->cert.get())) continue;
    FalloClave fallo;
    ClavePtr clave = ClaveDeFichero(c->rutaClave, c->cert.get(), fallo);
    if (!clave) {
      numero = fallo.numero;
      continue;
    }
    BioPtr salida(BIO_new(BIO_s_mem()));
    const bool ok = CMS_decrypt(cms.get(), clave.get(), c->cert.get(), nullptr, salida.get(), CMS_BINARY) == 1;
    ERR_clear_error();
    // Once a matching key has loaded, a failure ends the search; further certificates are not
    // tried.
    if (!ok) return Falla(-2, "Error al descifrar el mensaje.", err::kDatosIncorrectos);
    char* datos = nullptr;
    // datos points into the BIO's own memory, which goes away with salida, hence the copy.
    const long n = BIO_get_mem_data(salida.get(), &datos);
    unsigned char* r = CopiaParaLlamador(datos, static_cast<std::size_t>(n));
    if (!r) return Falla(-2, "Error al descifrar el mensaje.", err::kSinMemoria);
    // The certificate is optional, and its length is written only along with it. With der null,
    // i2d_X509 allocates the buffer itself.
    if (certificado) {
      unsigned char* der = nullptr;
      const int m = i2d_X509(c->cert.get(), &der);
      *certificado = der;
      if (longitudCertificado) *longitudCertificado = m > 0 ? static_cast<unsigned>(m) : 0;
    }
    *claro = r;
    return static_cast<int>(n);
  }
  return Falla(-2, "Error intentando descifrar el mensaje.", numero);
}

KR_API int DesencriptarFichero(const char* rutaEntrada, const char* rutaSalida, unsigned char** certificado,
                               unsigned* longitudCertificado) {
  std::string datos;
  std::uint32_t numero = 0;
  bool grande = false;
  // grande is false whenever Lee fails, so a read failure keeps its own number and
  // kFicheroDemasiadoGrande is used only for an oversized file.
  if (!Lee(rutaEntrada, datos, numero, grande) || grande)
    return Falla(-1, "No puedo abrir en modo lectura el fichero a descifrar.", grande ? err::kFicheroDemasiadoGrande : numero);
  unsigned char* claro = nullptr;
  const int n = DesencriptarBuffer(reinterpret_cast<const unsigned char*>(datos.data()), static_cast<int>(datos.size()),
                                   certificado, longitudCertificado, &claro);
  if (n < 0) return n;
  int e = 0;
  const bool ok = rutaSalida && EscribeEntero(
                                    rutaSalida, std::string_view(reinterpret_cast<char*>(claro), static_cast<std::size_t>(n)), e);
  OPENSSL_free(claro);
  if (!ok) {
    // A negative result must leave nothing for the caller to free, so the certificate already
    // handed out is taken back.
    if (certificado) {
      OPENSSL_free(*certificado);
      *certificado = nullptr;
    }
    return Falla(-2, "Error al crear el fichero descifrado. Consulte los permisos.",
                 rutaSalida ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada);
  }
  return n;
}

KR_API int VBDesencriptarFichero(const char* rutaEntrada, const char* rutaSalida, const char* rutaCertificado) {
  unsigned char* cert = nullptr;
  unsigned largo = 0;
  const int n = DesencriptarFichero(rutaEntrada, rutaSalida, &cert, &largo);
  // On failure cert is still null or has been reset to null, so there is nothing to release.
  if (n < 0) return n;
  int e = 0;
  const bool ok = rutaCertificado && EscribeEntero(
                                         rutaCertificado, std::string_view(reinterpret_cast<char*>(cert), largo), e);
  OPENSSL_free(cert);
  // The decrypted file is already written when this fails, so -1 here does not mean that no output
  // exists.
  if (!ok) return Falla(-1, "Error al crear el fichero del certificado.", rutaCertificado ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada);
  return n;
}

}  // extern "C"
