// PKCS#7 (CMS) signing, co-signing and verification.
//
// Messages are DER SignedData with binary content: the signed bytes are
// exactly the caller's bytes (bank files hold CR LF, bare LF, NUL and bytes
// above 0x7F). Each signer has SHA-1, the signed attributes content type,
// message digest and signing time, and the message carries the signer's
// chain (at most 8 certificates). Verification checks each signer against the
// message's own certificates; trust is the callers' business (validation).
//
// Large files are never copied more than needed: the file forms digest the
// data as they read it, write an attached signature around the data file's
// bytes, and verify an attached message against its content in place.
#include <fcntl.h>
#include <openssl/err.h>
#include <sys/stat.h>
#include <unistd.h>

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
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"

using namespace qz::kr;

namespace {

constexpr const char* kFalloVerificacion = "Ha fallado la verificación de la Firma\n";
constexpr const char* kFalloVerificacionMensaje = "CryptVerifyMessageSignature. Ha fallado la verificación de la Firma\n";
constexpr std::size_t kMaxCadena = 8;
constexpr std::size_t kResumen = 20;  // SHA-1

std::string_view Vista(const void* p, std::size_t n) { return {static_cast<const char*>(p), n}; }
const unsigned char* Bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// Opens a data or signature file for reading (a file of the application:
// see AbreSinEnlaces); its size must fit the library's lengths.
bool AbreDatos(const char* ruta, Descriptor& d, std::size_t& tamano, std::uint32_t& numero) {
  d.fd = ruta ? qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY) : -1;
  struct stat st {};
  if (d.fd < 0 || ::fstat(d.fd, &st) != 0) {
    numero = ruta ? ErrorDesdeErrno(errno) : err::kFicheroNoEncontrado;
    return false;
  }
  tamano = static_cast<std::size_t>(st.st_size);
  if (tamano > static_cast<std::size_t>(INT_MAX)) {
    numero = err::kFicheroDemasiadoGrande;
    return false;
  }
  return true;
}

// `mensaje` (a SignedData without certificates) carrying the chain in its
// order: the end certificate first, then its issuers. The encoder would sort
// a SET OF into DER order and put the root first, where readers take the
// first certificate for the signer's; so the set is written here, as it is.
// Empty on failure.
std::string ConCadena(const std::string& mensaje, const std::vector<X509Ptr>& cadena) {
  der::PartesFirma partes;
  if (!der::AnalizaFirma(mensaje, partes)) return {};
  std::vector<std::string> certificados;
  for (std::size_t i = 0; i < cadena.size() && i < kMaxCadena; ++i) {
    unsigned char* p = nullptr;
    const int n = i2d_X509(cadena[i].get(), &p);
    if (n <= 0) return {};
    certificados.emplace_back(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
    OPENSSL_free(p);
  }
  partes.certificados.assign(certificados.begin(), certificados.end());
  std::size_t largo = 0;
  unsigned char* r = der::Ensambla(partes, der::Contenido::Conserva, {}, largo);
  std::string resultado = r ? std::string(reinterpret_cast<char*>(r), largo) : std::string();
  OPENSSL_free(r);
  return resultado;
}

// A detached SignedData with one signer whose message digest is `resumen`
// (SHA-1 of the content), carrying `cadena`. Empty on failure.
std::string FirmaSeparada(const unsigned char* resumen, X509* cert, EVP_PKEY* clave, const std::vector<X509Ptr>& cadena,
                          const ASN1_OBJECT* tipo) {
  const unsigned flags = CMS_PARTIAL | CMS_DETACHED | CMS_BINARY | CMS_NOCERTS | CMS_NOSMIMECAP;
  CmsPtr cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
  std::string der;
  if (!cms || (tipo && OBJ_obj2nid(tipo) != NID_pkcs7_data && CMS_set1_eContentType(cms.get(), tipo) != 1))
    return der;
  CMS_SignerInfo* si = CMS_add1_signer(cms.get(), cert, clave, EVP_sha1(), flags);
  ASN1_TIME* ahora = X509_gmtime_adj(nullptr, 0);
  bool ok = si && ahora &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_contentType, V_ASN1_OBJECT,
                                        tipo ? tipo : OBJ_nid2obj(NID_pkcs7_data), -1) == 1 &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_signingTime, ahora->type, ahora, -1) == 1 &&
            CMS_signed_add1_attr_by_NID(si, NID_pkcs9_messageDigest, V_ASN1_OCTET_STRING, resumen,
                                        static_cast<int>(kResumen)) == 1 &&
            CMS_SignerInfo_sign(si) == 1;
  ASN1_TIME_free(ahora);
  if (ok) {
    unsigned char* p = nullptr;
    const int n = i2d_CMS_ContentInfo(cms.get(), &p);
    if (n > 0) der.assign(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
    OPENSSL_free(p);
  }
  ERR_clear_error();
  return der.empty() ? der : ConCadena(der, cadena);
}

// The signer's key and chain. 0, or on failure the codes of FirmarBuffer
// (-3 for a disk key, else -6) or of CoFirmarBuffer (-11), as `codigoClave`
// says.
int PreparaFirmante(KR_CERT_ID* id, int codigoClave, ClavePtr& clave, Cadena& cadena) {
  FalloClave fallo;
  clave = ClaveDeIdentidad(id, fallo);
  if (!clave) {
    if (id && id->fromDisk == 1 && codigoClave == -6) return Falla(-3, fallo.texto, fallo.numero);
    if (codigoClave == -6) return Falla(-6, "Error firmando...", fallo.numero);
    return Falla(codigoClave, "Error al adquirir la clave privada del certificado.", fallo.numero);
  }
  cadena = ConstruyeCadena(CertDe(id));
  if (!cadena.construida) return Falla(-11, "Error obteniendo la cadena de certificación", err::kNoEncontrado);
  return 0;
}

// The first signature of data whose SHA-1 is `resumen`: a detached message in
// `separada`. 0, or the negative code of FirmarBuffer.
int PreparaFirma(KR_CERT_ID* id, const unsigned char* resumen, std::string& separada) {
  ClavePtr clave;
  Cadena cadena;
  if (const int r = PreparaFirmante(id, -6, clave, cadena); r < 0) return r;
  separada = FirmaSeparada(resumen, CertDe(id), clave.get(), cadena.certificados, nullptr);
  if (separada.empty()) return Falla(-6, "Error firmando...", err::kFirmaIncorrecta);
  return 0;
}

// A co-signature ready to be written: the input's parts with the new signer,
// its algorithm and its chain added.
struct CoFirma {
  std::string nueva;  // the new signer's detached message, which the parts point into
  der::PartesFirma partes;
  der::PartesFirma delNuevo;
};

// Adds the signer of `id` over content whose SHA-1 is `resumen` to the
// parts of a message. 0, or the negative code of CoFirmarBuffer.
int AnadeFirmante(KR_CERT_ID* id, const unsigned char* resumen, CoFirma& cf) {
  ClavePtr clave;
  Cadena cadena;
  if (const int r = PreparaFirmante(id, -11, clave, cadena); r < 0) return r;
  const auto* oid = Bytes(cf.partes.tipoContenido);
  ASN1_OBJECT* tipo = d2i_ASN1_OBJECT(nullptr, &oid, static_cast<long>(cf.partes.tipoContenido.size()));
  cf.nueva = FirmaSeparada(resumen, CertDe(id), clave.get(), cadena.certificados, tipo);
  ASN1_OBJECT_free(tipo);
  if (cf.nueva.empty() || !der::AnalizaFirma(cf.nueva, cf.delNuevo) || cf.delNuevo.firmantes.size() != 1)
    return Falla(-12, "Error al firmar (CoSing).", err::kFirmaIncorrecta);

  // The new signer goes after the existing ones, which stay as they were.
  cf.partes.firmantes.push_back(cf.delNuevo.firmantes[0]);
  for (auto a : cf.delNuevo.algoritmos) {
    const bool esta = std::any_of(cf.partes.algoritmos.begin(), cf.partes.algoritmos.end(),
                                  [&](std::string_view x) { return der::OidDeAlgoritmo(x) == der::OidDeAlgoritmo(a); });
    if (!esta) cf.partes.algoritmos.push_back(a);
  }
  for (auto c : cf.delNuevo.certificados)
    if (std::find(cf.partes.certificados.begin(), cf.partes.certificados.end(), c) == cf.partes.certificados.end())
      cf.partes.certificados.push_back(c);
  return 0;
}

// 0 ready, 1 the input is no PKCS#7 message (it gets a first signature), or
// the negative code of CoFirmarBuffer.
int PreparaCoFirma(KR_CERT_ID* id, std::string_view entrada, CoFirma& cf) {
  if (!der::EsContentInfo(entrada)) return 1;
  if (!der::AnalizaFirma(entrada, cf.partes) || !cf.partes.tieneContenido)
    return Falla(-12, "Error al firmar (CoSing).", err::kMensajeIncorrecto);
  unsigned char resumen[EVP_MAX_MD_SIZE];
  const std::string_view contenido = cf.partes.Contenido();
  if (EVP_Digest(contenido.data(), contenido.size(), resumen, nullptr, EVP_sha1(), nullptr) != 1)
    return Falla(-12, "Error al firmar (CoSing).", err::kAlgoritmoIncorrecto);
  return AnadeFirmante(id, resumen, cf);
}

// A signature file opened for the file forms. An attached message in its
// usual shape (definite lengths, one primitive content) is read without its
// content, which stays in the file and is digested, compared and copied
// there; anything else is read whole.
class FicheroFirma {
 public:
  FicheroFirma() = default;
  FicheroFirma(const FicheroFirma&) = delete;
  FicheroFirma& operator=(const FicheroFirma&) = delete;

  // False, with the platform's error number, when the file cannot be read.
  bool Abre(const char* ruta, std::uint32_t& numero) {
    std::size_t total = 0;
    if (!AbreDatos(ruta, fd_, total, numero)) return false;
    if (!LeeTrozo(0, std::min<std::size_t>(total, 1 << 16), cabeza_, numero)) return false;
    std::size_t inicio = 0, largo = 0;
    if (der::LocalizaContenido(cabeza_, total, partes_, inicio, largo)) {
      const std::size_t fin = inicio + largo;
      if (!LeeTrozo(fin, total - fin, cola_, numero)) return false;
      if (der::CompletaCola(cola_, partes_)) {
        enSitio_ = true;
        inicio_ = inicio;
        largo_ = largo;
        return true;
      }
    }
    partes_ = der::PartesFirma{};
    if (!PuedeSerMensaje(cabeza_, total)) return true;  // data, or something no reader would take
    return LeeTrozo(0, total, entero_, numero);
  }

  int Fd() const { return fd_.fd; }
  bool EnSitio() const { return enSitio_; }
  const der::PartesFirma& Partes() const { return partes_; }
  std::size_t Inicio() const { return inicio_; }
  std::size_t Largo() const { return largo_; }
  // The whole file when it was read whole (empty for data files).
  std::string_view Entero() const { return entero_; }

 private:
  // A BER or DER SEQUENCE that spans the whole file.
  static bool PuedeSerMensaje(std::string_view cabeza, std::size_t total) {
    if (cabeza.size() < 2 || static_cast<unsigned char>(cabeza[0]) != 0x30) return false;
    if (static_cast<unsigned char>(cabeza[1]) == 0x80) return true;
    der::Tlv t;
    return der::Lee(cabeza, t) ? t.crudo.size() == total : cabeza.size() < total;
  }

  bool LeeTrozo(std::size_t desde, std::size_t n, std::string& s, std::uint32_t& numero) {
    s.resize(n);
    std::size_t leidos = 0;
    if (!qz::ficheros::LeeEnPosicion(fd_.fd, static_cast<long long>(desde), s.data(), n, &leidos)) {
      numero = ErrorDesdeErrno(errno);
      return false;
    }
    if (leidos != n) {
      numero = err::kAccesoDenegado;
      return false;
    }
    return true;
  }

  Descriptor fd_;
  std::string cabeza_, cola_, entero_;
  der::PartesFirma partes_;
  bool enSitio_ = false;
  std::size_t inicio_ = 0, largo_ = 0;
};

// A signed message parsed for verification. An attached message is taken
// apart at the byte level and handed to OpenSSL without its content, which is
// then digested where it lies (no copy of a large content).
class Mensaje {
 public:
  Mensaje() = default;
  Mensaje(const Mensaje&) = delete;
  Mensaje& operator=(const Mensaje&) = delete;
  ~Mensaje() { LiberaCadena(); }

  bool Abre(const unsigned char* p, int n) {
    if (!p || n <= 0) return false;
    der::PartesFirma partes;
    const std::string_view entrada = Vista(p, static_cast<std::size_t>(n));
    if (der::AnalizaFirma(entrada, partes) && partes.tieneContenido) {
      if (partes.contenidoTroceado.empty()) {
        contenido_ = partes.contenido;
      } else {
        troceado_ = std::move(partes.contenidoTroceado);
        contenido_ = troceado_;
      }
      tieneContenido_ = true;
      std::size_t largo = 0;
      unsigned char* separada = der::Ensambla(partes, der::Contenido::Sin, {}, largo);
      const unsigned char* q = separada;
      if (separada) cms_.reset(d2i_CMS_ContentInfo(nullptr, &q, static_cast<long>(largo)));
      OPENSSL_free(separada);
    } else {
      const unsigned char* q = p;
      cms_.reset(d2i_CMS_ContentInfo(nullptr, &q, n));
    }
    ERR_clear_error();
    if (!cms_ || OBJ_obj2nid(CMS_get0_type(cms_.get())) != NID_pkcs7_signed) return false;
    CMS_set1_signers_certs(cms_.get(), nullptr, 0);
    ERR_clear_error();
    return true;
  }

  // A message whose content lies elsewhere (a region of its file).
  bool AbrePartes(const der::PartesFirma& partes) {
    std::size_t largo = 0;
    unsigned char* separada = der::Ensambla(partes, der::Contenido::Sin, {}, largo);
    const unsigned char* q = separada;
    if (separada) cms_.reset(d2i_CMS_ContentInfo(nullptr, &q, static_cast<long>(largo)));
    OPENSSL_free(separada);
    ERR_clear_error();
    if (!cms_) return false;
    CMS_set1_signers_certs(cms_.get(), nullptr, 0);
    ERR_clear_error();
    return true;
  }

  CMS_ContentInfo* Cms() const { return cms_.get(); }
  int Firmantes() const { return sk_CMS_SignerInfo_num(CMS_get0_SignerInfos(cms_.get())); }
  bool TieneContenido() const { return tieneContenido_; }
  std::string_view Contenido() const { return contenido_; }

  // Reads the content once through the digests of the message: `datos` (a
  // BIO the object then owns) for a detached signature, else the content
  // inside.
  bool Resume(BIO* datos) {
    LiberaCadena();
    if (!datos && !tieneContenido_) return false;
    externo_ = datos ? datos : BioDeMemoria(contenido_.data(), contenido_.size()).release();
    cadena_ = externo_ ? CMS_dataInit(cms_.get(), externo_) : nullptr;
    if (!cadena_) return false;
    BufferLectura buf;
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
    // The chain ends in the data BIO, which is freed apart.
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
  bool tieneContenido_ = false;
  std::string_view contenido_;
  std::string troceado_;
  BIO* cadena_ = nullptr;
  BIO* externo_ = nullptr;
};

void DaSujetoEIdentidad(X509* cert, char** sujeto, KR_CERT_ID* id) {
  if (sujeto) *sujeto = TextoParaLlamador(SujetoX500(cert));
  if (id) PonIdentidad(id, cert, 0);
}

void LiberaFirmantes(int n, char** sujetos, KR_CERT_ID* ids) {
  for (int k = 0; k < n; ++k) {
    if (sujetos) {
      LiberarPROP(sujetos[k]);
      sujetos[k] = nullptr;
    }
    if (ids) LiberarIdentificador(&ids[k]);
  }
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

// Verifies signers 0..n-1 of a message whose content has been read through
// its digests, writing subjects and identities. On failure nothing is left in
// the caller's arrays.
int VerificaFirmantes(Mensaje& m, int n, char** sujetos, KR_CERT_ID* ids, bool textoConIndice) {
  for (int i = 0; i < n; ++i) {
    const std::uint32_t e = m.Verifica(i);
    if (e != 0) {
      LiberaFirmantes(i, sujetos, ids);
      char texto[100];
      std::snprintf(texto, sizeof texto, "Error verificando la firma %d del fichero.\n", i);
      return Falla(-1, textoConIndice ? texto : kFalloVerificacion, e);
    }
    DaSujetoEIdentidad(m.Certificado(i), sujetos ? &sujetos[i] : nullptr, ids ? &ids[i] : nullptr);
  }
  return n;
}

// Signer 0 of an attached message (the single-signer verifiers).
int VerificaPrimero(Mensaje& m, const unsigned char* mensaje, int longitud, char** sujeto, KR_CERT_ID* id) {
  if (!m.Abre(mensaje, longitud) || m.Firmantes() < 1) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (!m.Resume(nullptr)) return Falla(-1, kFalloVerificacionMensaje, err::kMensajeIncorrecto);
  return VerificaFirmantes(m, 1, sujeto, id, false);
}

// Every signer of an attached message; `m` stays parsed for the caller.
int VerificaTodos(Mensaje& m, const unsigned char* mensaje, int longitud, char** sujetos, KR_CERT_ID* ids, int max) {
  if (!m.Abre(mensaje, longitud)) return Falla(-1, "Error obteniendo el número de firmantes.\n", err::kCodificacionIncorrecta);
  const int n = m.Firmantes();
  if (n > max) return Falla(-1, "Número de firmantes del fichero superior al permitido.\n", err::kNinguno);
  if (!m.Resume(nullptr)) return Falla(-1, kFalloVerificacionMensaje, err::kMensajeIncorrecto);
  return VerificaFirmantes(m, n, sujetos, ids, true);
}

// What the single-signer verifiers return on success.
int ResultadoVerificacion(char** sujeto, KR_CERT_ID* id, std::size_t contenido) {
  if (id) return 0;
  if (sujeto && *sujeto) return static_cast<int>(std::strlen(*sujeto));
  return static_cast<int>(contenido);
}

bool EscribeEntero(const char* ruta, std::string_view datos, std::uint32_t& numero) {
  int e = 0;
  if (ruta && qz::kr::EscribeEntero(ruta, datos, e)) return true;
  numero = ruta ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada;
  return false;
}

bool EscribePiezasEn(const char* ruta, const der::Piezas& piezas, int fd, std::size_t desde, std::uint32_t& numero) {
  int e = 0;
  if (ruta && EscribePiezas(ruta, piezas, fd, desde, e)) return true;
  numero = ruta ? ErrorDesdeErrno(e) : err::kRutaNoEncontrada;
  return false;
}

// The message of a signature file, without its content when the content
// stays in the file.
bool AbreMensaje(Mensaje& m, const FicheroFirma& f) {
  if (f.EnSitio()) return m.AbrePartes(f.Partes());
  const std::string_view e = f.Entero();
  return e.size() <= static_cast<std::size_t>(INT_MAX) && m.Abre(Bytes(e), static_cast<int>(e.size()));
}

bool ResumeMensaje(Mensaje& m, const FicheroFirma& f) {
  return m.Resume(f.EnSitio() ? BioRegion(f.Fd(), f.Inicio(), f.Largo()) : nullptr);
}

std::size_t LargoContenido(const Mensaje& m, const FicheroFirma& f) {
  return f.EnSitio() ? f.Largo() : m.Contenido().size();
}

bool EscribeContenido(const char* ruta, const Mensaje& m, const FicheroFirma& f, std::uint32_t& numero) {
  if (!f.EnSitio()) return EscribeEntero(ruta, m.Contenido(), numero);
  der::Piezas p;
  p.Vista(std::string_view(nullptr, f.Largo()));
  return EscribePiezasEn(ruta, p, f.Fd(), f.Inicio(), numero);
}

// Whether the data file holds exactly the content (same length checked).
bool ComparaContenido(int fdDatos, const Mensaje& m, const FicheroFirma& f, bool& igual, int& error) {
  BioPtr contenido(f.EnSitio() ? BioRegion(f.Fd(), f.Inicio(), f.Largo())
                               : BioDeMemoria(m.Contenido().data(), m.Contenido().size()).release());
  BufferLectura otro;
  igual = true;
  const bool leido = RecorreFichero(
      fdDatos,
      [&](const unsigned char* p, std::size_t r) {
        std::size_t hecho = 0;
        while (igual && hecho < r) {
          const int k = BIO_read(contenido.get(), otro.data(), static_cast<int>(std::min(r - hecho, otro.size())));
          igual = k > 0 && std::memcmp(p + hecho, otro.data(), static_cast<std::size_t>(k)) == 0;
          hecho += k > 0 ? static_cast<std::size_t>(k) : 0;
        }
      },
      error);
  return leido;
}

// Signs a data file: its SHA-1 as it is read, then the signature around the
// file's bytes (attached) or alone (detached).
int FirmaFichero(int attached, KR_CERT_ID* id, const char* rutaDatos, const char* rutaFirma) {
  constexpr const char* kLectura = "No se ha podido abrir en modo lectura el fichero a firmar.";
  Descriptor datos;
  std::size_t tamano = 0;
  std::uint32_t numero = 0;
  if (!AbreDatos(rutaDatos, datos, tamano, numero)) return Falla(-1, kLectura, numero);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  unsigned char resumen[EVP_MAX_MD_SIZE];
  std::size_t leidos = 0;
  int e = 0;
  const bool leido = ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1 &&
                     RecorreFichero(
                         datos.fd,
                         [&](const unsigned char* p, std::size_t n) {
                           EVP_DigestUpdate(ctx, p, n);
                           leidos += n;
                         },
                         e) &&
                     EVP_DigestFinal_ex(ctx, resumen, nullptr) == 1;
  EVP_MD_CTX_free(ctx);
  if (!leido || leidos != tamano) return Falla(-1, kLectura, e ? ErrorDesdeErrno(e) : err::kAccesoDenegado);

  std::string separada;
  if (const int r = PreparaFirma(id, resumen, separada); r < 0) return r;
  der::PartesFirma partes;
  if (!der::AnalizaFirma(separada, partes)) return Falla(-6, "Error firmando...", err::kCodificacionIncorrecta);
  const der::Piezas piezas =
      attached ? der::Compone(partes, der::Contenido::Nuevo, std::string_view(nullptr, tamano))
               : der::Compone(partes, der::Contenido::Conserva);
  if (piezas.Total() > static_cast<std::size_t>(INT_MAX))
    return Falla(-4, "Error obteniendo longitud de buffer para firmar.", err::kFicheroDemasiadoGrande);
  if (!EscribePiezasEn(rutaFirma, piezas, datos.fd, 0, numero))
    return Falla(-1, "No se ha podido abrir en modo escritura el fichero con la firma.", numero);
  return static_cast<int>(piezas.Total());
}

// An attached signature file, verified; its content written to `salida`
// when one is given and the signature proved good.
int VerificaFicheroAdjunto(const char* rutaFirma, const char* salida, char** sujeto, KR_CERT_ID* id) {
  FicheroFirma f;
  std::uint32_t numero = 0;
  if (!f.Abre(rutaFirma, numero)) return Falla(-1, "No puedo abrir para lectura el fichero PKCS#7.", numero);
  Mensaje m;
  if (!AbreMensaje(m, f) || m.Firmantes() < 1) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (!ResumeMensaje(m, f)) return Falla(-1, kFalloVerificacionMensaje, err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  if (salida && !EscribeContenido(salida, m, f, numero)) {
    LiberaFirmantes(1, sujeto, id);
    return Falla(-1, "Error al generar el fichero contenido en el PKCS#7.", numero);
  }
  return ResultadoVerificacion(sujeto, id, LargoContenido(m, f));
}

}  // namespace

extern "C" {

KR_API int FirmarBuffer(int attached, KR_CERT_ID* id, const unsigned char* datos, int longitud,
                        unsigned char** firma) {
  if (!firma || longitud < 0 || (!datos && longitud > 0)) return Falla(-6, "Error firmando...", err::kArgumentoInvalido);
  const std::string_view contenido = Vista(datos ? static_cast<const void*>(datos) : "", static_cast<std::size_t>(longitud));
  unsigned char resumen[EVP_MAX_MD_SIZE];
  if (EVP_Digest(contenido.data(), contenido.size(), resumen, nullptr, EVP_sha1(), nullptr) != 1)
    return Falla(-6, "Error firmando...", err::kAlgoritmoIncorrecto);
  std::string separada;
  if (const int r = PreparaFirma(id, resumen, separada); r < 0) return r;
  std::size_t n = separada.size();
  unsigned char* r;
  if (attached) {
    der::PartesFirma partes;
    if (!der::AnalizaFirma(separada, partes)) return Falla(-6, "Error firmando...", err::kCodificacionIncorrecta);
    r = der::Ensambla(partes, der::Contenido::Nuevo, contenido, n);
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
  CoFirma cf;
  const int r = PreparaCoFirma(id, Vista(mensaje, static_cast<std::size_t>(longitud)), cf);
  if (r < 0) return r;
  if (r == 1) return FirmarBuffer(1, id, mensaje, longitud, resultado);
  std::size_t n = 0;
  unsigned char* salida = der::Ensambla(cf.partes, der::Contenido::Conserva, {}, n);
  if (!salida && n > static_cast<std::size_t>(INT_MAX))
    return Falla(-14, "Error al calcular el tamaño del BLOG resultante.", err::kFicheroDemasiadoGrande);
  if (!salida) return Falla(-15, "Error al reservar memoria.", err::kSinMemoria);
  *resultado = salida;
  return static_cast<int>(n);
}

KR_API int FirmarFichero(int attached, KR_CERT_ID* id, const char* rutaDatos, const char* rutaFirma) {
  return FirmaFichero(attached, id, rutaDatos, rutaFirma);
}

KR_API int CoFirmarFichero(KR_CERT_ID* id, const char* rutaEntrada, const char* rutaSalida) {
  FicheroFirma f;
  std::uint32_t numero = 0;
  if (!f.Abre(rutaEntrada, numero))
    return Falla(-1, "No se ha podido abrir en modo lectura el fichero a firmar.", numero);
  CoFirma cf;
  der::Piezas piezas;
  if (f.EnSitio()) {
    // The content is digested and copied where it lies in the input.
    cf.partes = f.Partes();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    unsigned char resumen[EVP_MAX_MD_SIZE];
    BIO* region = BioRegion(f.Fd(), f.Inicio(), f.Largo());
    BufferLectura buf;
    bool ok = ctx && region && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
    int r = 0;
    while (ok && (r = BIO_read(region, buf.data(), static_cast<int>(buf.size()))) > 0)
      ok = EVP_DigestUpdate(ctx, buf.data(), static_cast<std::size_t>(r)) == 1;
    ok = ok && r == 0 && EVP_DigestFinal_ex(ctx, resumen, nullptr) == 1;
    BIO_free(region);
    EVP_MD_CTX_free(ctx);
    if (!ok) return Falla(-1, "No se ha podido abrir en modo lectura el fichero a firmar.", err::kAccesoDenegado);
    if (const int e = AnadeFirmante(id, resumen, cf); e < 0) return e;
    piezas = der::Compone(cf.partes, der::Contenido::Nuevo, std::string_view(nullptr, f.Largo()));
  } else {
    const int r = PreparaCoFirma(id, f.Entero(), cf);
    if (r < 0) return r;
    // Data, not a message: its first signature.
    if (r == 1) return FirmaFichero(1, id, rutaEntrada, rutaSalida);
    piezas = der::Compone(cf.partes, der::Contenido::Conserva);
  }
  if (piezas.Total() > static_cast<std::size_t>(INT_MAX))
    return Falla(-14, "Error al calcular el tamaño del BLOG resultante.", err::kFicheroDemasiadoGrande);
  // The output replaces its target only once complete: co-signing in place
  // is safe, and the input's open descriptor still reads the old file.
  if (!EscribePiezasEn(rutaSalida, piezas, f.Fd(), f.Inicio(), numero))
    return Falla(-1, "No se ha podido abrir en modo escritura el fichero con la firma.", numero);
  return static_cast<int>(piezas.Total());
}

KR_API int VerificarFirmaBufferDettached(const unsigned char* firma, int longitudFirma, const unsigned char* datos,
                                         int longitudDatos, char** sujeto, KR_CERT_ID* id) {
  if (!datos) return PrimerCertificado(firma, longitudFirma, sujeto, id, 0);
  Mensaje m;
  if (!m.Abre(firma, longitudFirma) || m.Firmantes() < 1 || longitudDatos < 0 ||
      !m.Resume(BioDeMemoria(datos, static_cast<std::size_t>(longitudDatos)).release()))
    return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  return sujeto && *sujeto ? static_cast<int>(std::strlen(*sujeto)) : 0;
}

KR_API int VerificarFirmaBufferAttached(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                        unsigned* longitudContenido, char** sujeto, KR_CERT_ID* id) {
  Mensaje m;
  if (VerificaPrimero(m, mensaje, longitud, sujeto, id) < 0) return -1;
  const std::string_view c = m.Contenido();
  if (contenido) contenido->datos = CopiaParaLlamador(c.data(), c.size());
  if (longitudContenido) *longitudContenido = static_cast<unsigned>(c.size());
  return ResultadoVerificacion(sujeto, id, c.size());
}

KR_API int VerificarFirmaBufferAttachedEx(const unsigned char* mensaje, int longitud, KR_CONTENIDO* contenido,
                                          int* longitudContenido, char** sujetos, KR_CERT_ID* ids, int max) {
  Mensaje m;
  const int n = VerificaTodos(m, mensaje, longitud, sujetos, ids, max);
  if (n < 0) return n;
  const std::string_view c = m.Contenido();
  if (contenido) contenido->datos = CopiaParaLlamador(c.data(), c.size());
  if (longitudContenido) *longitudContenido = static_cast<int>(c.size());
  return n;
}

KR_API int VerificarFirmaFichero(int attached, const char* rutaFirma, const char* otraRuta, char** sujeto,
                                 KR_CERT_ID* id) {
  if (attached) {
    const int r = VerificaFicheroAdjunto(rutaFirma, otraRuta, sujeto, id);
    // After a failure the content file is left empty, never as an earlier
    // run left it: whoever reads it must not take old content for verified.
    // The verification's own error stays the one reported.
    if (r < 0 && otraRuta) {
      int e = 0;
      qz::kr::EscribeEntero(otraRuta, std::string_view("", 0), e);
    }
    return r;
  }
  FicheroFirma f;
  std::uint32_t numero = 0;
  if (!f.Abre(rutaFirma, numero)) return Falla(-1, "No puedo abrir para lectura el fichero PKCS#7.", numero);
  // The data file is digested as it is read.
  Descriptor fdDatos;
  std::size_t tamano = 0;
  if (!AbreDatos(otraRuta, fdDatos, tamano, numero))
    return Falla(-1, "No se ha podido abrir para para lectura el fichero original.", numero);
  Mensaje m;
  if (!AbreMensaje(m, f) || m.Firmantes() < 1) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (!m.Resume(BioRegion(fdDatos.fd, 0, tamano))) return Falla(-1, kFalloVerificacion, err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, 1, sujeto, id, false) < 0) return -1;
  return sujeto && *sujeto ? static_cast<int>(std::strlen(*sujeto)) : 0;
}

KR_API int VerificarFirmasFichero(const char* rutaFirma, const char* rutaContenido, const char* rutaDatos,
                                  char** sujetos, KR_CERT_ID* ids, int max, int* numeroFirmantes) {
  FicheroFirma f;
  std::uint32_t numero = 0;
  if (!f.Abre(rutaFirma, numero))
    return Falla(-11, "No se ha podido abrir para lectura el fichero PKCS#7.", numero);
  Mensaje m;
  if (!AbreMensaje(m, f)) return Falla(-1, "Error obteniendo el número de firmantes.\n", err::kCodificacionIncorrecta);
  const int n = m.Firmantes();
  if (n > max) return Falla(-1, "Número de firmantes del fichero superior al permitido.\n", err::kNinguno);
  if (!ResumeMensaje(m, f)) return Falla(-1, kFalloVerificacionMensaje, err::kMensajeIncorrecto);
  if (VerificaFirmantes(m, n, sujetos, ids, true) < 0) return -1;
  if (numeroFirmantes) *numeroFirmantes = n;
  auto falla = [&](int codigo, const char* texto, std::uint32_t num) {
    LiberaFirmantes(n, sujetos, ids);
    return Falla(codigo, texto, num);
  };
  if (rutaDatos) {
    // Compared piece by piece: neither file is ever held whole.
    Descriptor datos;
    std::size_t tamano = 0;
    if (!AbreDatos(rutaDatos, datos, tamano, numero) && datos.fd < 0)
      return falla(-12, "No se ha podido abrir el fichero original a comparar.", numero);
    if (tamano != LargoContenido(m, f))
      return falla(-13,
                   "VerificarFirmasFichero. La longitud del fichero original no coincide con la del fichero firmado "
                   "en el PKCS#7 (long).",
                   err::kNinguno);
    int e = 0;
    bool igual = false;
    try {
      if (!ComparaContenido(datos.fd, m, f, igual, e))
        return falla(-12, "No se ha podido abrir el fichero original a comparar.", ErrorDesdeErrno(e));
    } catch (const std::bad_alloc&) {
      return falla(-100, "VerificarFirmasFichero. Error al solicitar memoria.", err::kSinMemoria);
    }
    if (!igual)
      return falla(-14, "VerificarFirmasFichero. El fichero original no coincide con el fichero firmado en el PKCS#7.",
                   err::kNinguno);
  }
  if (rutaContenido && !EscribeContenido(rutaContenido, m, f, numero))
    return falla(-15, "Error al generar el fichero contenido en el PKCS#7.", numero);
  return n;
}

KR_API int ObtenerCertificadoFirmante(const unsigned char* mensaje, int longitud, char** sujeto, KR_CERT_ID* id) {
  return PrimerCertificado(mensaje, longitud, sujeto, id, 1);
}

}  // extern "C"
