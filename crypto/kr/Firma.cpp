// PKCS#7 (CMS) signing, co-signing and verification.
//
// Messages are DER SignedData with binary content: the signed bytes are
// exactly the caller's bytes (bank files hold CR LF, bare LF, NUL and bytes
// above 0x7F). Each signer has SHA-1, the signed attributes content type,
// message digest and signing time, and the message carries the signer's
// chain (at most 8 certificates). Verification checks each signer against the
// message's own certificates; trust is the callers' business (validation).
#include <openssl/err.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Cadena.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Der.h"
#include "crypto/kr/Errores.h"
#include "crypto/kr/NombreDN.h"
#include "platform/ficheros.h"

using namespace qz::kr;

namespace {

constexpr const char* kFalloVerificacion = "Ha fallado la verificación de la Firma\n";
constexpr std::size_t kMaxCadena = 8;

std::string_view Vista(const unsigned char* p, std::size_t n) {
  return {reinterpret_cast<const char*>(p), n};
}

// A detached SignedData with one signer over `datos`, carrying `cadena`.
// Empty on failure.
std::string FirmaSeparada(std::string_view datos, X509* cert, EVP_PKEY* clave, const std::vector<X509Ptr>& cadena,
                          const ASN1_OBJECT* tipo) {
  const unsigned flags = CMS_PARTIAL | CMS_DETACHED | CMS_BINARY | CMS_NOCERTS | CMS_NOSMIMECAP;
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  std::string der;
  unsigned char resumen[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  if (!cms || (tipo && OBJ_obj2nid(tipo) != NID_pkcs7_data && CMS_set1_eContentType(cms.get(), tipo) != 1))
    return der;
  CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert, clave, EVP_sha1(), flags);
  ASN1_TIME* ahora = X509_gmtime_adj(nullptr, 0);
  bool ok = si && ahora && EVP_Digest(datos.data(), datos.size(), resumen, &largo, EVP_sha1(), nullptr) == 1 &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                        tipo ? tipo : OBJ_nid2obj(NID_pkcs7_data), -1) == 1 &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, ahora->type, ahora, -1) == 1 &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, resumen,
                                        static_cast<int>(largo)) == 1 &&
            CMS_SignerInfo_sign(si) == 1;
  ASN1_TIME_free(ahora);
  for (std::size_t i = 0; ok && i < cadena.size() && i < kMaxCadena; ++i) ok = CMS_add1_cert(cms.get(), cadena[i].get()) == 1;
  if (ok) {
    unsigned char* p = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &p);
    if (n > 0) der.assign(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
    OPENSSL_free(p);
  }
  ERR_clear_error();
  return der;
}

// A signed message parsed for verification.
class Mensaje {
 public:
  Mensaje() = default;
  Mensaje(const Mensaje&) = delete;
  Mensaje& operator=(const Mensaje&) = delete;
  ~Mensaje() { LiberaCadena(); }

  bool Abre(const unsigned char* p, int n) {
    if (!p || n <= 0) return false;
    const unsigned char* q = p;
    cms_.reset(d2i_CMS_ContentInfo(nullptr, &q, n));
    ERR_clear_error();
    if (!cms_ || OBJ_obj2nid(CMS_get0_type(cms_.get())) != NID_pkcs7_signed) return false;
    CMS_set1_signers_certs(cms_.get(), nullptr, 0);
    ERR_clear_error();
    return true;
  }

  CMS_ContentInfo* Cms() const { return cms_.get(); }
  int Firmantes() const { return sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms_.get())); }

  bool TieneContenido() const {
    ASN1_OCTET_STRING** pos = CMS_get0_content(cms_.get());
    return pos && *pos;
  }
  std::string_view Contenido() const {
    ASN1_OCTET_STRING** pos = CMS_get0_content(cms_.get());
    if (!pos || !*pos) return {};
    return Vista(ASN1_STRING_get0_data(*pos), static_cast<std::size_t>(ASN1_STRING_length(*pos)));
  }
  // Hands the content's buffer over to the caller (no copy).
  unsigned char* EntregaContenido(int& n) {
    ASN1_OCTET_STRING* os = *CMS_get0_content(cms_.get());
    n = ASN1_STRING_length(os);
    unsigned char* d = os->data;
    if (!d) return CopiaParaLlamador("", 0);
    // Detached by hand: ASN1_STRING_set0 would free the buffer.
    os->data = nullptr;
    os->length = 0;
    return d;
  }

  // Reads the content once through the digests of the message: `datos` for
  // a detached signature, else the content inside.
  bool Resume(const unsigned char* datos, std::size_t n) {
    LiberaCadena();
    if (datos) externo_ = BioDeMemoria(datos, n).release();
    else if (!TieneContenido()) return false;
    cadena_ = CMS_dataInit(cms_.get(), externo_);
    if (!cadena_) return false;
    std::vector<unsigned char> buf(1 << 16);
    int r;
    while ((r = BIO_read(cadena_, buf.data(), static_cast<int>(buf.size()))) > 0) {
    }
    ERR_clear_error();
    return r == 0;
  }

  X509* Certificado(int i) const {
    X509* c = nullptr;
    CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms_.get()), i), nullptr, &c, nullptr,
                             nullptr);
    return c;
  }

  // 0 when signer i is good, else the platform's error number.
  std::uint32_t Verifica(int i) {
    CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms_.get()), i);
    std::uint32_t r = 0;
    if (!si || !Certificado(i)) r = err::kFirmanteNoEncontrado;
    else if (CMS_signed_get_attr_count(si) >= 0 && CMS_SignerInfo_verify(si) <= 0) r = err::kFirmaIncorrecta;
    else if (!cadena_ || CMS_SignerInfo_verify_content(si, cadena_) <= 0) r = err::kHashIncorrecto;
    ERR_clear_error();
    return r;
  }

 private:
  void LiberaCadena() {
    // The chain ends in the caller's data BIO, which is freed apart.
    while (cadena_ && cadena_ != externo_) {
      BIO* siguiente = BIO_pop(cadena_);
      BIO_free(cadena_);
      cadena_ = siguiente;
    }
    cadena_ = nullptr;
    BIO_free(externo_);
    externo_ = nullptr;
  }

  CmsPtr cms_;
  BIO* cadena_ = nullptr;
  BIO* externo_ = nullptr;
};

void DaSujetoEIdentidad(X509* cert, char** sujeto, KR_CERT_ID* id) {
  if (sujeto) *sujeto = TextoParaLlamador(SujetoX500(cert));
  if (id) PonIdentidad(id, cert, 0);
}

// Signs with the key of an identity; the codes are those of FirmarBuffer
// (-3 for a disk key, -6 otherwise) or of CoFirmarBuffer (-11).
ClavePtr ClaveParaFirmar(KR_CERT_ID* id, int codigoFallo, int& codigo) {
  FalloClave fallo;
  ClavePtr clave = ClaveDeIdentidad(id, fallo);
  if (!clave) {
    if (id && id->fromDisk == 1 && codigoFallo == -6) codigo = Falla(-3, fallo.texto, fallo.numero);
    else if (codigoFallo == -6) codigo = Falla(-6, "Error firmando...", fallo.numero);
    else codigo = Falla(codigoFallo, "Error al adquirir la clave privada del certificado.", fallo.numero);
  }
  return clave;
}

// The first certificate a message carries (not verified).
int PrimerCertificado(const unsigned char* mensaje, int longitud, char** sujeto, KR_CERT_ID* id, int extra) {
  Mensaje m;
  if (!m.Abre(mensaje, longitud)) return Falla(-1, "Error al obtener el certificado.", err::kCodificacionIncorrecta);
  STACK_OF(X509)* certs = CMS_get1_certs(m.Cms());
  X509* primero = sk_X509_num(certs) > 0 ? sk_X509_value(certs, 0) : nullptr;
  int r;
  if (!primero) {
    r = Falla(-1, "No se ha encontrado ningún certificado.", err::kNoEncontrado);
  } else {
    DaSujetoEIdentidad(primero, sujeto, id);
    r = sujeto && *sujeto ? static_cast<int>(std::strlen(*sujeto)) + extra : 0;
  }
  sk_X509_pop_free(certs, X509_free);
  return r;
}

// Verifies signers 0..n-1 of a parsed message whose content has been read
// through its digests, writing subjects and identities. On failure nothing is
// left in the caller's arrays.
int VerificaFirmantes(Mensaje& m, int n, char** sujetos, KR_CERT_ID* ids, bool textoConIndice) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = m.Verifica(i);
    if (e != 0) {
      for (int k = 0; k < i; ++k) {
        if (sujetos) {
          LiberarPROP(sujetos[k]);
          sujetos[k] = nullptr;
        }
        if (ids) LiberarIdentificador(&ids[k]);
      }
      char texto[100];
      std::snprintf(texto, sizeof texto, "Error verificando la firma %d del fichero.\n", i);
      return Falla(-1, textoConIndice ? texto : kFalloVerificacion, e);
    }
    DaSujetoEIdentidad(m.Certificado(i), sujetos ? &sujetos[i] : nullptr, ids ? &ids[i] : nullptr);
  }
  return n;
}

// The multi-signer verification; `m` stays parsed for the caller.
int VerificaTodos(Mensaje& m, const unsigned char* mensaje, int longitud, char** sujetos, KR_CERT_ID* ids, int max) {
  if (!m.Abre(mensaje, longitud)) return Falla(-1, "Error obteniendo el número de firmantes.\n", err::kCodificacionIncorrecta);
  const int n = m.Firmantes();
  if (n > max) return Falla(-1, "Número de firmantes del fichero superior al permitido.\n", err::kNinguno);
  if (!m.Resume(nullptr, 0))
    return Falla(-1, "CryptVerifyMessageSignature. Ha fallado la verificación de la Firma\n", err::kMensajeIncorrecto);
  return VerificaFirmantes(m, n, sujetos, ids, true);
}

bool LeeEntero(const char* ruta, std::string& datos, std::uint32_t& numero) {
  int e = 0;
  if (!ruta || !qz::ficheros::LeeFichero(ruta, datos, &e)) {
    numero = ruta ? ErrorDesdeErrno(e) : err::kFicheroNoEncontrado;
    return false;
  }
  if (datos.size() > static_cast<std::size_t>(INT_MAX)) {
    numero = err::kFicheroDemasiadoGrande;
    return false;
  }
  return true;
}

bool EscribeEntero(const char* ruta, std::string_view datos, std::uint32_t& numero) {
  int e = 0;
  if (ruta && qz::ficheros::EscribeAtomico(ruta, datos, &e)) return true;
  numero = ruta ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada;
  return false;
}

const unsigned char* Bytes(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

extern "C" {

KR_API int FirmarBuffer(int attached, KR_CERT_ID* id, const unsigned char* datos, int longitud,
                        unsigned char** firma) {
  X509* cert = CertDe(id);
  if (!cert || !firma || longitud < 0 || (!datos && longitud > 0))
    return Falla(-6, "Error firmando...", err::kArgumentoInvalido);
  int codigo = 0;
  ClavePtr clave = ClaveParaFirmar(id, -6, codigo);
  if (!clave) return codigo;
  const Cadena cadena = ConstruyeCadena(cert);
  if (!cadena.construida) return Falla(-11, "Error obteniendo la cadena de certificación", err::kNoEncontrado);
  const std::string_view contenido = Vista(datos ? datos : reinterpret_cast<const unsigned char*>(""),
                                           static_cast<std::size_t>(longitud));
  const std::string separada = FirmaSeparada(contenido, cert, clave.get(), cadena.certificados, nullptr);
  if (separada.empty()) return Falla(-6, "Error firmando...", err::kFirmaIncorrecta);
  std::size_t n = separada.size();
  unsigned char* r;
  if (attached) {
    der::PartesFirma partes;
    if (!der::AnalizaFirma(separada, partes)) return Falla(-6, "Error firmando...", err::kCodificacionIncorrecta);
    r = der::Ensambla(partes, &contenido, n);
    if (!r && n > static_cast<std::size_t>(INT_MAX))
      return Falla(-4, "Error obteniendo longitud de buffer para firmar.", err::kFicheroDemasiadoGrande);
  } else {
    r = CopiaParaLlamador(separada.data(), n);
  }
  if (!r) return Falla(-5, "Error reservando memoria.", err::kSinMemoria);
  *firma = r;
  return static_cast<int>(n);
}

KR_API int CoFirmarBuffer(KR_CERT_ID* id, const unsigned char* mensaje, int longitud, unsigned char** resultado) {
  if (!mensaje || longitud < 0 || !resultado) return Falla(-10, "Error en CryptMsgOpenToDecode.", err::kArgumentoInvalido);
  const std::string_view entrada = Vista(mensaje, static_cast<std::size_t>(longitud));
  // Anything that is not a PKCS#7 message is data: it gets its first signature.
  if (!der::EsContentInfo(entrada)) return FirmarBuffer(1, id, mensaje, longitud, resultado);
  der::PartesFirma partes;
  if (!der::AnalizaFirma(entrada, partes) || !partes.tieneContenido)
    return Falla(-12, "Error al firmar (CoSing).", err::kMensajeIncorrecto);
  X509* cert = CertDe(id);
  if (!cert) return Falla(-11, "Error al adquirir la clave privada del certificado.", err::kArgumentoInvalido);
  int codigo = 0;
  ClavePtr clave = ClaveParaFirmar(id, -11, codigo);
  if (!clave) return codigo;
  const Cadena cadena = ConstruyeCadena(cert);
  if (!cadena.construida) return Falla(-11, "Error obteniendo la cadena de certificación", err::kNoEncontrado);

  const auto* oid = reinterpret_cast<const unsigned char*>(partes.tipoContenido.data());
  ASN1_OBJECT* tipo = d2i_ASN1_OBJECT(nullptr, &oid, static_cast<long>(partes.tipoContenido.size()));
  const std::string nueva = FirmaSeparada(partes.Contenido(), cert, clave.get(), cadena.certificados, tipo);
  ASN1_OBJECT_free(tipo);
  der::PartesFirma delNuevo;
  if (nueva.empty() || !der::AnalizaFirma(nueva, delNuevo) || delNuevo.firmantes.size() != 1)
    return Falla(-12, "Error al firmar (CoSing).", err::kFirmaIncorrecta);

  // The new signer goes after the existing ones, which stay as they were.
  partes.firmantes.push_back(delNuevo.firmantes[0]);
  for (auto a : delNuevo.algoritmos) {
    const bool esta = std::any_of(partes.algoritmos.begin(), partes.algoritmos.end(),
                                  [&](std::string_view x) { return der::OidDeAlgoritmo(x) == der::OidDeAlgoritmo(a); });
    if (!esta) partes.algoritmos.push_back(a);
  }
  for (auto c : delNuevo.certificados)
    if (std::find(partes.certificados.begin(), partes.certificados.end(), c) == partes.certificados.end())
      partes.certificados.push_back(c);
  std::size_t n = 0;
  unsigned char* r = der::Ensambla(partes, nullptr, n);
  if (!r && n > static_cast<std::size_t>(INT_MAX))
    return Falla(-14, "Error al calcular el tamaño del BLOG resultante.", err::kFicheroDemasiadoGrande);
  if (!r) return Falla(-15, "Error al reservar memoria.", err::kSinMemoria);
  *resultado = r;
  return static_cast<int>(n);
}

KR_API int FirmarFichero(int attached, KR_CERT_ID* id, const char* rutaDatos, const char* rutaFirma) {
  std::string datos;
  std::uint32_t numero = 0;
  if (!LeeEntero(rutaDatos, datos, numero))
    return Falla(-1, "No se ha podido abrir en modo lectura el fichero a firmar.", numero);
  unsigned char* firma = nullptr;
  const int n = FirmarBuffer(attached, id, Bytes(datos), static_cast<int>(datos.size()), &firma);
  if (n < 0) return n;
  std::string().swap(datos);
  const bool escrito = EscribeEntero(rutaFirma, Vista(firma, static_cast<std::size_t>(n)), numero);
  LiberarPROP(firma);
  if (!escrito) return Falla(-1, "No se ha podido abrir en modo escritura el fichero con la firma.", numero);
  return n;
}

KR_API int CoFirmarFichero(KR_CERT_ID* id, const char* rutaEntrada, const char* rutaSalida) {
  std::string entrada;
  std::uint32_t numero = 0;
  if (!LeeEntero(rutaEntrada, entrada, numero))
    return Falla(-1, "No se ha podido abrir en modo lectura el fichero a firmar.", numero);
  unsigned char* firma = nullptr;
  const int n = CoFirmarBuffer(id, Bytes(entrada), static_cast<int>(entrada.size()), &firma);
  if (n < 0) return n;
  std::string().swap(entrada);
  // Written whole under a temporary name and renamed: co-signing in place
  // never leaves a half-written file with the earlier signatures lost.
  const bool escrito = EscribeEntero(rutaSalida, Vista(firma, static_cast<std::size_t>(n)), numero);
  LiberarPROP(firma);
  if (!escrito) return Falla(-1, "No se ha podido abrir en modo escritura el fichero con la firma.", numero);
  return n;
}

KR_API int VerificarFirmaBufferDettached(const unsigned char* firma, int longitudFirma, const unsigned char* datos,
                                         int longitudDatos, char** sujeto, KR_CERT_ID* id) {
  if (!datos) return PrimerCertificado(firma, longitudFirma, sujeto, id, 0);
  Mensaje m;
  if (!m.Abre(firma, longitudFirma) || m.Firmantes() < 1 || longitudDatos < 0)
    return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (!m.Resume(datos, static_cast<std::size_t>(longitudDatos))) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  return sujeto && *sujeto ? static_cast<int>(std::strlen(*sujeto)) : 0;
}

KR_API int VerificarFirmaBufferAttached(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                        unsigned* longitudContenido, char** sujeto, KR_CERT_ID* id) {
  Mensaje m;
  if (!m.Abre(mensaje, longitud) || m.Firmantes() < 1) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (!m.Resume(nullptr, 0))
    return Falla(-1, "CryptVerifyMessageSignature. Ha fallado la verificación de la Firma\n", err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  int n = static_cast<int>(m.Contenido().size());
  if (contenido) contenido->datos = m.EntregaContenido(n);
  if (longitudContenido) *longitudContenido = static_cast<unsigned>(n);
  if (id) return 0;
  if (sujeto && *sujeto) return static_cast<int>(std::strlen(*sujeto));
  return n;
}

KR_API int VerificarFirmaBufferAttachedEx(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                          int* longitudContenido, char** sujetos, KR_CERT_ID* ids, int max) {
  Mensaje m;
  const int n = VerificaTodos(m, mensaje, longitud, sujetos, ids, max);
  if (n < 0) return n;
  int largo = static_cast<int>(m.Contenido().size());
  if (contenido) contenido->datos = m.EntregaContenido(largo);
  if (longitudContenido) *longitudContenido = largo;
  return n;
}

KR_API int VerificarFirmaFichero(int attached, const char* rutaFirma, const char* otraRuta, char** sujeto,
                                 KR_CERT_ID* id) {
  std::string firma;
  std::uint32_t numero = 0;
  if (!LeeEntero(rutaFirma, firma, numero)) return Falla(-1, "No puedo abrir para lectura el fichero PKCS#7.", numero);
  if (!attached) {
    std::string datos;
    if (!LeeEntero(otraRuta, datos, numero))
      return Falla(-1, "No se ha podido abrir para para lectura el fichero original.", numero);
    return VerificarFirmaBufferDettached(Bytes(firma), static_cast<int>(firma.size()), Bytes(datos),
                                         static_cast<int>(datos.size()), sujeto, id);
  }
  Mensaje m;
  if (!m.Abre(Bytes(firma), static_cast<int>(firma.size())) || m.Firmantes() < 1)
    return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  std::string().swap(firma);
  if (!m.Resume(nullptr, 0))
    return Falla(-1, "CryptVerifyMessageSignature. Ha fallado la verificación de la Firma\n", err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  // The content is written only once the signature proved good.
  if (otraRuta && !EscribeEntero(otraRuta, m.Contenido(), numero)) {
    if (sujeto) {
      LiberarPROP(*sujeto);
      *sujeto = nullptr;
    }
    LiberarIdentificador(id);
    return Falla(-1, "Error al generar el fichero contenido en el PKCS#7.", numero);
  }
  if (id) return 0;
  if (sujeto && *sujeto) return static_cast<int>(std::strlen(*sujeto));
  return static_cast<int>(m.Contenido().size());
}

KR_API int VerificarFirmasFichero(const char* rutaFirma, const char* rutaContenido, const char* rutaDatos,
                                  char** sujetos, KR_CERT_ID* ids, int max, int* numeroFirmantes) {
  std::string firma;
  std::uint32_t numero = 0;
  if (!LeeEntero(rutaFirma, firma, numero))
    return Falla(-11, "No se ha podido abrir para lectura el fichero PKCS#7.", numero);
  Mensaje m;
  const int n = VerificaTodos(m, Bytes(firma), static_cast<int>(firma.size()), sujetos, ids, max);
  std::string().swap(firma);
  if (n < 0) return n;
  if (numeroFirmantes) *numeroFirmantes = n;
  auto falla = [&](int codigo, const char* texto, std::uint32_t num) {
    for (int i = 0; i < n; ++i) {
      if (sujetos) {
        LiberarPROP(sujetos[i]);
        sujetos[i] = nullptr;
      }
      if (ids) LiberarIdentificador(&ids[i]);
    }
    return Falla(codigo, texto, num);
  };
  const std::string_view contenido = m.Contenido();
  if (rutaDatos) {
    // Compared piece by piece: the data file is never held whole.
    std::FILE* f = std::fopen(rutaDatos, "rb");
    if (!f) return falla(-12, "No se ha podido abrir el fichero original a comparar.", ErrorDesdeErrno(errno));
    struct stat st {};
    if (::fstat(::fileno(f), &st) != 0 || static_cast<std::uint64_t>(st.st_size) != contenido.size()) {
      std::fclose(f);
      return falla(-13,
                   "VerificarFirmasFichero. La longitud del fichero original no coincide con la del fichero firmado "
                   "en el PKCS#7 (long).",
                   err::kNinguno);
    }
    std::vector<char> buf;
    try {
      buf.resize(std::min<std::size_t>(contenido.size(), 1 << 20) + 1);
    } catch (const std::bad_alloc&) {
      std::fclose(f);
      return falla(-100, "VerificarFirmasFichero. Error al solicitar memoria.", err::kSinMemoria);
    }
    std::size_t hecho = 0, r = 0;
    bool igual = true;
    while (igual && (r = std::fread(buf.data(), 1, buf.size(), f)) > 0) {
      igual = hecho + r <= contenido.size() && std::memcmp(buf.data(), contenido.data() + hecho, r) == 0;
      hecho += r;
    }
    std::fclose(f);
    if (!igual || hecho != contenido.size())
      return falla(-14, "VerificarFirmasFichero. El fichero original no coincide con el fichero firmado en el PKCS#7.",
                   err::kNinguno);
  }
  if (rutaContenido && !EscribeEntero(rutaContenido, contenido, numero))
    return falla(-15, "Error al generar el fichero contenido en el PKCS#7.", numero);
  return n;
}

KR_API int ObtenerCertificadoFirmante(const unsigned char* mensaje, int longitud, char** sujeto, KR_CERT_ID* id) {
  return PrimerCertificado(mensaje, longitud, sujeto, id, 1);
}

}  // extern "C"
