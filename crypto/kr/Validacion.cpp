// Certificate validation: dates, revocation (a local CRL file named after the
// certificate's distribution point, else the CRLs of the CA store) and chain.
#include <openssl/err.h>

#include <string>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Almacen.h"
#include "crypto/kr/Cadena.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Errores.h"
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

using namespace qz::kr;

namespace {

constexpr const char* kSinComprobacion = "No ha podido hacerse una comprobacion de CRL.";

// The first URL of the first distribution point that has a full name.
std::string UrlDistribucion(X509* cert) {
  // Null when the extension is absent or cannot be decoded; the loop then does not run and the URL
  // stays empty. The decoded list is owned here and freed at the end.
  auto* puntos = static_cast<STACK_OF(DIST_POINT)*>(X509_get_ext_d2i(cert, NID_crl_distribution_points, nullptr, nullptr));
  ERR_clear_error();
  std::string url;
  for (int i = 0; puntos && url.empty() && i < sk_DIST_POINT_num(puntos); ++i) {
    const DIST_POINT* p = sk_DIST_POINT_value(puntos, i);
    // Type 0 is the full name; otherwise the union holds a name relative to the issuer, and
    // reading fullname from it would be wrong.
    if (!p->distpoint || p->distpoint->type != 0) continue;
    const GENERAL_NAMES* nombres = p->distpoint->name.fullname;
    // A point without any URI leaves the URL empty, and the outer loop goes on to the next point.
    for (int j = 0; j < sk_GENERAL_NAME_num(nombres); ++j) {
      const GENERAL_NAME* g = sk_GENERAL_NAME_value(nombres, j);
      if (g->type != GEN_URI) continue;
      const ASN1_IA5STRING* s = g->d.uniformResourceIdentifier;
      // Copied by length, so a NUL inside the URL survives into the string, where NombreSeguro can
      // see it.
      url.assign(reinterpret_cast<const char*>(ASN1_STRING_get0_data(s)), static_cast<size_t>(ASN1_STRING_length(s)));
      break;
    }
  }
  sk_DIST_POINT_pop_free(puntos, DIST_POINT_free);
  return url;
}

int ValorHex(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  // Lower-casing first lets both cases share one formula: 'F' and 'f' give 5 + 10 = 15.
  return qz::texto::MinusculaCp1252(static_cast<char>(c)) - 'a' + 10;
}

// The last segment of the URL, '+' as a blank and %XX decoded.
std::string NombreLocalCrl(const std::string& url) {
  // The URL is cut before it is decoded, so an encoded slash ends up inside the name instead of
  // moving the cut. The segment "CA+Uno%2D1.crl" becomes "CA Uno-1.crl", as 16 * 2 + 13 = 45 is
  // '-'.
  const auto barra = url.rfind('/');
  const std::string s = barra == std::string::npos ? url : url.substr(barra + 1);
  std::string r;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '+') {
      r += ' ';
    } else if (c == '%') {
      // A '%' with fewer than two characters after it is dropped and the rest is kept: "a%4" gives
      // "a4".
      if (s.size() - i - 1 >= 2) {
        r += static_cast<char>(16 * ValorHex(static_cast<unsigned char>(s[i + 1])) +
                               ValorHex(static_cast<unsigned char>(s[i + 2])));
        i += 2;
      }
    } else {
      r += c;
    }
  }
  return r;
}

// A name taken from the certificate must stay a plain file of the current
// directory.
bool NombreSeguro(const std::string& n) {
  // Must run on the decoded name, because %2F and %5C only become separators by decoding. Two dots
  // in a row are refused anywhere, even in a name such as "a..crl".
  return !n.empty() && n.find('/') == std::string::npos && n.find('\\') == std::string::npos &&
         n.find("..") == std::string::npos && n.find('\0') == std::string::npos;
}

// A CRL counts only when its issuer signed it and it is current.
bool CrlValida(X509_CRL* crl, X509* cert, X509* emisor) {
  // Without an issuer certificate there is no key to check with, so the CRL does not count. The
  // names are compared before the costlier signature check.
  if (!emisor || X509_NAME_cmp(X509_CRL_get_issuer(crl), X509_get_issuer_name(cert)) != 0) return false;
  EVP_PKEY* clave = X509_get0_pubkey(emisor);
  const bool firma = clave && X509_CRL_verify(crl, clave) == 1;
  const ASN1_TIME* desde = X509_CRL_get0_lastUpdate(crl);
  const ASN1_TIME* hasta = X509_CRL_get0_nextUpdate(crl);
  // A CRL without a next update has no end date here and counts as current once its start has
  // passed.
  const bool fechas = desde && X509_cmp_current_time(desde) <= 0 && (!hasta || X509_cmp_current_time(hasta) >= 0);
  ERR_clear_error();
  return firma && fechas;
}

int MotivoRevocacion(X509_REVOKED* r) {
  int critica = 0;
  auto* motivo = static_cast<ASN1_ENUMERATED*>(X509_REVOKED_get_ext_d2i(r, NID_crl_reason, &critica, nullptr));
  // An entry without a reason extension reads as 0, the code for an unspecified reason.
  const long m = motivo ? ASN1_ENUMERATED_get(motivo) : 0;
  ASN1_ENUMERATED_free(motivo);
  ERR_clear_error();
  return static_cast<int>(m);
}

std::string TextoRevocacion(std::uint32_t error, int motivo) {
  switch (error) {
    case err::kSinComprobacionRevocacion: return kSinComprobacion;
    case err::kNoEstaEnBdRevocacion: return "El contexto no ha sido encontrado en la BD de la CRL.";
    case err::kRevocado:
      switch (motivo) {
        case 0: return "El Certificado ha sido revocado. Razón no especificada";
        case 1: return "El Certificado ha sido revocado. Clave privada comprometida.";
        case 2: return "El Certificado ha sido revocado. CA comprometida.";
        case 3: return "El Certificado ha sido revocado. Información del certificado modificada.";
        case 4: return "El Certificado ha sido revocado por haber sido reemplazado.";
        case 5: return "El Certificado ha sido revocado. Cese de operaciones.";
        case 6: return "El Certificado ha sido revocado. Certificado en espera.";
        // Reason codes outside 0 to 6 get the general text.
        default: return "El Certificado ha sido revocado.";
      }
    case 0: return "Certificado Correcto.";
    case err::kArgumentoInvalido: return "Argumento invalido.";
    default: return "Error desconocido.";
  }
}

// The revocation status from the CRLs of the CA store: revoked, or offline
// when no current CRL of the issuer is there.
int RevocacionAlmacen(X509* cert) {
  X509Ptr emisor = BuscaEmisor(cert);
  ContenidoPtr ca = AbreAlmacen(Almacen::CA);
  bool comprobada = false;
  // A CA store that cannot be opened gives an empty list, which ends in the offline status below.
  for (const auto& crl : ca ? ca->crls : std::vector<std::shared_ptr<X509_CRL>>{}) {
    if (!CrlValida(crl.get(), cert, emisor.get())) continue;
    comprobada = true;
    X509_REVOKED* r = nullptr;
    // Only 1 means revoked. OpenSSL returns 2 for an entry that takes the certificate off the list
    // again, and that must not count as a revocation.
    if (X509_CRL_get0_by_cert(crl.get(), &r, cert) == 1) {
      const int motivo = MotivoRevocacion(r);
      return Falla(-20, TextoRevocacion(err::kRevocado, motivo), err::kRevocado);
    }
  }
  // Both outcomes return 1; callers can tell "checked and not listed" from "nothing to check with"
  // only by the system error set here.
  PonErrorSistema(comprobada ? err::kNinguno : err::kRevocacionSinConexion);
  return 1;
}

std::string TextoEstadoCadena(std::uint32_t e) {
  // The whole value is compared, not its bits. A combination such as 0x1 with 0x20 is 0x21,
  // matches no case and shows as "ErrorStatus:33".
  switch (e) {
    case 0x1: return "Certificado caducado o todavía no válido.";
    case 0x2: return "Certificado no propiamente anidado en el tiempo.\n";
    case 0x4: return "Certificado Revocado.\n";
    case 0x8: return "La firma de algún certificado de la cadena no es válida.\n";
    case 0x10: return "Se está intentando utilizar un certificado para un propósito que el certificado no admite. .\n";
    case 0x20: return "La cadena de certificados termina en un certificado raíz en el que no se confía.\n";
    case 0x40: return "El estado de revocación del certificado es desconocido.\n";
    case 0x80:
      return "El certificado fue emitido por una Autoridad de Certificación que el certificado original tenia "
             "certificada.\n";
    case 0x10000: return "La cadena de certificación está incompleta.\n";
    case 0x20000: return "A CTL used to create this chain was not time-valid.\n";
    case 0x40000: return "A CTL used to create this chain did not have a valid signature.\n";
    case 0x80000: return "A CTL used to create this chain is not valid for this usage.\n";
    default: return qz::texto::FormatoC("Error al validar la cadena de certificación. ErrorStatus:%d", static_cast<int>(e));
  }
}

int SinCertificado() { return Falla(-1, "Argumento invalido.", err::kArgumentoInvalido); }

}  // namespace

extern "C" {

KR_API int ValidarCertificadoIDFecha(KR_CERT_ID* id) {
  X509* cert = CertDe(id);
  if (!cert) return SinCertificado();
  // A positive result means the time lies in the future. The start is tested first, so -10 stands
  // for not yet valid and -11 for expired.
  if (X509_cmp_current_time(X509_get0_notBefore(cert)) > 0)
    return Falla(-10, "El certificado todavía no es válido.", err::kNinguno);
  if (X509_cmp_current_time(X509_get0_notAfter(cert)) < 0)
    return Falla(-11, "El certificado ha caducado.", err::kNinguno);
  return 1;
}

// Returns 1 when nothing speaks against the certificate, which includes having no distribution
// URL. A local file with the CRL's name comes first and, once read, decides alone: -12 for a
// listed certificate, 1 for one not listed, -20 when no CRL in it counts. The CA store is asked
// only when the name is empty or the file cannot be read.
KR_API int ValidarCertificadoIDCRL(KR_CERT_ID* id) {
  X509* cert = CertDe(id);
  if (!cert) return SinCertificado();
  const std::string url = UrlDistribucion(cert);
  if (url.empty()) return 1;
  const std::string nombre = NombreLocalCrl(url);
  if (!NombreSeguro(nombre)) {
    // An empty name names no file; any other unsafe one is refused.
    if (nombre.empty()) return RevocacionAlmacen(cert);
    return Falla(-20, kSinComprobacion, err::kSinComprobacionRevocacion);
  }
  std::string datos;
  int e = 0;
  if (!qz::ficheros::LeeFichero(nombre, datos, &e)) return RevocacionAlmacen(cert);
  std::vector<CrlPtr> crls;
  CargaObjetos(datos, nullptr, &crls);
  X509Ptr emisor = BuscaEmisor(cert);
  // The first CRL that counts settles the answer and later ones are not read, whereas
  // RevocacionAlmacen goes on through the whole store.
  for (auto& crl : crls) {
    if (!CrlValida(crl.get(), cert, emisor.get())) continue;
    X509_REVOKED* r = nullptr;
    if (X509_CRL_get0_by_cert(crl.get(), &r, cert) == 1)
      return Falla(-12, "El certificado está incluido en la lista de revocados del fichero QuillexQZ.crl",
                   err::kRevocado);
    return 1;
  }
  // A file that is no CRL of the issuer, or a stale one, proves nothing.
  return Falla(-20, kSinComprobacion, err::kSinComprobacionRevocacion);
}

KR_API int ValidarCertificadoIDCA(KR_CERT_ID* id) {
  X509* cert = CertDe(id);
  if (!cert) return SinCertificado();
  constexpr const char* kPrefijo = "La cadena de certificación incluye algún certificado inválido.\n";
  const Cadena cadena = ConstruyeCadena(cert);
  if (!cadena.construida) return Falla(-30, kPrefijo, err::kNinguno);
  const std::uint32_t e = cadena.estado;
  // These exact values pass. 0x1000040 is accepted only as a whole; 0x40 alone is not equal to it.
  if (e == 0 || e == 0x1000040 || e == err::kNoEncontrado) return 1;
  return Falla(-30, std::string(kPrefijo) + TextoEstadoCadena(e), err::kNinguno);
}

// Runs dates, revocation and chain in that order and stops at the first negative result, so the
// code returned names the check that failed: -10 or -11, -12 or -20, -30, or -1 without a
// certificate. An offline revocation status returns 1 and does not stop the sequence.
KR_API int ValidarCertificadoID(KR_CERT_ID* id) {
  int r = ValidarCertificadoIDFecha(id);
  if (r < 0) return r;
  r = ValidarCertificadoIDCRL(id);
  if (r < 0) return r;
  r = ValidarCertificadoIDCA(id);
  return r < 0 ? r : 1;
}

KR_API int ValidarCertificado(const unsigned char* codificado, int longitud) {
  KR_CERT_ID id{};
  if (CrearCertID(codificado, longitud, &id) != 1) return -1;
  // The result is taken before the temporary identity is released, since the checks read the
  // certificate through it. Bytes that do not decode return -1, the same code as a missing
  // certificate.
  const int r = ValidarCertificadoID(&id);
  LiberarIdentificador(&id);
  return r;
}

}  // extern "C"
