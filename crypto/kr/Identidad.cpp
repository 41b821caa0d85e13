// Certificate identities: lookup by store prefix, creation from DER bytes,
// the six data rows, release functions, settings and the last error.
#include <openssl/err.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "crypto/QuillexKR.h"
#include "crypto/kr/Almacen.h"
#include "crypto/kr/Contexto.h"
#include "crypto/kr/Errores.h"
#include "crypto/kr/NombreDN.h"
#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

using namespace qz::kr;

namespace {

// What a search walks: the shared certificate entries, and the flag that is copied into the
// KR_CERT_ID entries it fills. The flag is 1 for DISK: and CER: sources and stays 0 for the
// stores.
struct OrigenBusqueda {
  std::vector<std::shared_ptr<const CertificadoAlmacen>> certificados;
  int fromDisk = 0;
};

// Moves each certificate out of certs, so the caller's vector is left holding null pointers and
// must not be used again. The entries get only their certificate; the other fields keep their
// default values.
std::vector<std::shared_ptr<const CertificadoAlmacen>> SinCompanias(std::vector<X509Ptr>& certs) {
  std::vector<std::shared_ptr<const CertificadoAlmacen>> r;
  for (auto& c : certs) {
    auto e = std::make_shared<CertificadoAlmacen>();
    e->cert = std::move(c);
    r.push_back(std::move(e));
  }
  return r;
}

// Opens the store a search text names and removes its prefix. False, with
// the error recorded, when the store cannot be opened.
bool AbreOrigen(std::string& texto, OrigenBusqueda& origen) {
  struct Prefijo {
    const char* prefijo;
    Almacen almacen;
    const char* error;
  };
  // No prefix here is the beginning of another one, so the order of the rows does not matter. A
  // new prefix has to keep that, because the loop below stops at the first hit.
  static const Prefijo kPrefijos[] = {
      {"TRUST:", Almacen::TRUST, "Error al abrir el almacen de TRUST."},
      {"OTHERS:", Almacen::ADDRESSBOOK, "Error al abrir el almacen de Otros."},
      {"CA:", Almacen::CA, "Error al abrir el almacen de CA."},
      {"ROOT:", Almacen::ROOT, "Error al abrir el almacen de ROOT."},
      {"USERDS:", Almacen::USERDS, "Error al abrir el almacen de USERDS."},
      {"MY:", Almacen::MY, "Error al abrir el almacen de MY."},
  };
  // compare() limits the range to the length of the text, so a text shorter than the prefix is
  // simply unequal. Case counts: "my:" is no prefix and stays part of the search text.
  auto empieza = [&](std::string_view p) { return texto.compare(0, p.size(), p) == 0; };

  if (empieza("DISK:")) {
    // Only the five characters of "DISK:" go; "DISK:Ana" leaves "Ana" for the search passes, and
    // "DISK:" alone leaves an empty text, which lists the file.
    texto.erase(0, 5);
    origen.fromDisk = 1;
    const std::string dir = DirectorioDisco();
    std::vector<X509Ptr> certs;
    int e = 0;
    if (dir.empty() || !LeeFicheroCertificados(qz::ficheros::UneRuta(dir, "StorKR.sto"), certs, &e)) {
      // A non-zero errno decides the code. With e at 0, an empty directory gives kRutaNoEncontrada
      // and any other failure counts as bad encoding.
      Falla(-1, "No se ha podido abrir el Almacen del disquete.",
            e ? ErrorDesdeErrno(e) : (dir.empty() ? err::kRutaNoEncontrada : err::kCodificacionIncorrecta));
      return false;
    }
    origen.certificados = SinCompanias(certs);
    return true;
  }
  if (empieza("CER:")) {
    // The whole rest is the path, so no search text can follow it. The text is emptied on purpose:
    // ObtenerCertID then takes its listing branch and accepts the certificates of that file
    // without comparing names.
    const std::string ruta = texto.substr(4);
    texto.clear();
    origen.fromDisk = 1;
    std::vector<X509Ptr> certs;
    int e = 0;
    if (!LeeFicheroCertificados(ruta, certs, &e)) {
      Falla(-1, "No se ha podido abrir el almacén del certificado " + ruta,
            e ? ErrorDesdeErrno(e) : err::kCodificacionIncorrecta);
      return false;
    }
    origen.certificados = SinCompanias(certs);
    return true;
  }
  // A text without a known prefix is searched in MY, with a message of its own, and is left uncut.
  Almacen almacen = Almacen::MY;
  const char* error = "Error al abrir el almacen PROPIO.";
  for (const auto& p : kPrefijos) {
    if (empieza(p.prefijo)) {
      texto.erase(0, std::strlen(p.prefijo));
      almacen = p.almacen;
      error = p.error;
      break;
    }
  }
  ContenidoPtr contenido = AbreAlmacen(almacen);
  if (!contenido) {
    Falla(-1, error, err::kRutaNoEncontrada);
    return false;
  }
  // Copies the list of shared pointers, so the entries stay alive after contenido goes out of
  // scope.
  origen.certificados = contenido->certificados;
  return true;
}

// Takes only the first certificate of the file. A null ids turns the call into a test of whether
// the file holds a certificate. Failure gives 0, not the -1 of a store that cannot be opened, and
// leaves a null context in the first entry.
int BuscaEnFichero(const std::string& ruta, KR_CERT_ID* ids) {
  std::vector<X509Ptr> certs;
  int e = 0;
  if (!LeeFicheroCertificados(ruta, certs, &e) || certs.empty()) {
    if (ids) ids[0].context = nullptr;
    Falla(0, e ? "No se ha podido leer el fichero del certificado " + ruta
               : "Error al intentar crear el contexto del certificado.",
          e ? ErrorDesdeErrno(e) : err::kCodificacionIncorrecta);
    return 0;
  }
  if (ids) PonIdentidad(&ids[0], certs.front().get(), 0);
  return 1;
}

// Cuts to at most max bytes; a shorter text comes back unchanged.
std::string Recorta(std::string s, std::size_t max) {
  if (s.size() > max) s.resize(max);
  return s;
}

// tm_mon counts from 0 and tm_year from 1900, hence the two additions: tm_mon 11 and tm_year 125
// show as 12 and 2025. A missing or unreadable time gives an empty text, so the row stays blank.
std::string FechaFila(const ASN1_TIME* t) {
  std::tm tm{};
  if (!t || ASN1_TIME_to_tm(t, &tm) != 1) return {};
  // The certificate's UTC fields as they are, on a 24-hour clock.
  return qz::texto::FormatoC("%02d/%02d/%04d %02d:%02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                             tm.tm_hour, tm.tm_min, tm.tm_sec);
}

// The serial number's DER content bytes in upper-case hexadecimal.
std::string SerieFila(const X509* c) {
  const ASN1_INTEGER* serie = X509_get0_serialNumber(c);
  unsigned char* der = nullptr;
  // With a null pointer passed in, OpenSSL allocates the buffer itself; it is released below,
  // after the digits are taken.
  const int n = i2d_ASN1_INTEGER(serie, &der);
  std::string r;
  if (n > 2) {
    std::size_t i = 1;  // past the tag
    std::size_t largo = der[i++];
    // In the long form the low seven bits count the length bytes that follow, and those are
    // skipped. The short form needs no skip: 02 03 01 E2 40 starts at index 2 and gives "01E240".
    // A leading zero byte belongs to the content and is kept, so 02 02 00 8F gives "008F".
    if (largo & 0x80) i += largo & 0x7f;
    static const char kHex[] = "0123456789ABCDEF";
    for (; i < static_cast<std::size_t>(n); ++i) {
      r += kHex[der[i] >> 4];
      r += kHex[der[i] & 15];
    }
  }
  OPENSSL_free(der);
  return r;
}

std::string UsoClaveFila(X509* c) {
  // Without the extension X509_get_key_usage returns all bits set, which would list every use in
  // the table; the flag must be tested first.
  if (!(X509_get_extension_flags(c) & EXFLAG_KUSAGE)) return {};
  const std::uint32_t uso = X509_get_key_usage(c) & 0xff;
  // The order of the rows, not of the bits, sets the order of the text, and each text ends in a
  // blank so that they can be joined directly. A value of 0xA0 gives "Firma Digital. Cifrado de
  // Clave. ".
  static const struct {
    std::uint32_t bit;
    const char* texto;
  } kUsos[] = {
      {0x10, "Cifrado de Datos. "}, {0x80, "Firma Digital. "},         {0x08, "KEY_AGREEMENT. "},
      {0x04, "Firma de Certificados. "}, {0x20, "Cifrado de Clave. "}, {0x40, "No Repudio. "},
      {0x02, "Firma de CRL OffLine. "},
  };
  std::string r;
  for (const auto& u : kUsos)
    if (uso & u.bit) r += u.texto;
  return r;
}

// Needs a row already filled with zeros: both copies stop one byte before the end of the field and
// write no terminator of their own when the text fills it. Longer texts are cut without an error.
void PonFila(t_PropiedadCertificado& fila, const char* nombre, const std::string& valor) {
  std::strncpy(fila.nombre, nombre, sizeof fila.nombre - 1);
  const std::size_t n = std::min(valor.size(), sizeof fila.valor - 1);
  std::memcpy(fila.valor, valor.data(), n);
}

}  // namespace

extern "C" {

// Returns the number of matches, 0 for none and -1 when the store cannot be opened. The passes go
// from strict to loose: exact amigo, exact descripcion, part of the simple name, then the DN. The
// first pass that matches ends the search, so a looser one never adds to its results. The contexts
// written here belong to the caller, who releases them with LiberarIdentificador.
KR_API int ObtenerCertID(const char* busqueda, KR_CERT_ID* ids, int max) {
  std::string texto = busqueda ? busqueda : "";
  if (texto.compare(0, 5, "FILE:") == 0) return BuscaEnFichero(texto.substr(5), ids);

  OrigenBusqueda origen;
  if (!AbreOrigen(texto, origen)) return -1;

  // Shared by all passes. A pass without matches leaves it at 0, so the next one still begins at
  // the first entry of ids.
  int cuenta = 0;
  // Writes the accepted certificate into the next entry; true when the
  // maximum is reached. Nothing is written with a maximum of 0 or less: the
  // caller's array has no known size then.
  auto acepta = [&](const CertificadoAlmacen& c) {
    if (ids && max > 0) {
      ids[cuenta].context = NuevoContexto(c);
      ids[cuenta].fromDisk = origen.fromDisk;
    }
    ++cuenta;
    // With a maximum of 2 the second match ends the pass; with 0 it never ends early, so the call
    // counts all matches.
    return max > 0 && cuenta >= max;
  };
  auto fase = [&](auto coincide) {
    for (const auto& c : origen.certificados)
      if (coincide(*c) && acepta(*c)) break;
    return cuenta;
  };

  // A store named alone lists it; an empty text names nobody (a profile
  // without a DN must never find someone else's certificate).
  if (texto.empty()) {
    if (!busqueda || *busqueda == '\0') return Falla(0, "Error. Certificado no encontrado.", err::kNoEncontrado);
    return fase([](const CertificadoAlmacen&) { return true; });
  }
  if (fase([&](const CertificadoAlmacen& c) { return c.amigo == texto; })) return cuenta;
  if (fase([&](const CertificadoAlmacen& c) { return c.descripcion == texto; })) return cuenta;
  // Both sides get the same cp1252 conversion, so that case does not matter: "ana gil" finds a
  // subject whose CN is "Ana Gil Ruiz".
  const std::string textoMayusculas = qz::texto::MayusculasCp1252(texto);
  if (fase([&](const CertificadoAlmacen& c) {
        const std::string simple = TextoNombre(X509_get_subject_name(c.cert.get()), kNombreSimple);
        return qz::texto::MayusculasCp1252(simple).find(textoMayusculas) != std::string::npos;
      }))
    return cuenta;
  // Computed once, outside the loop over the certificates. "CN=Ana, C=ES" becomes "Ana*ES*":
  // attribute names and the blank after a comma drop out of the comparison.
  const std::string valoresBusqueda = ValoresDNTexto(texto);
  // Accepts an equal DN, a DN that contains the text, or one whose values begin the values
  // searched for. The direction matters: a subject "Ana*ES*" matches a search for "Ana*ES*1*",
  // while a shorter search text has to be found inside the DN itself.
  auto coincideDN = [&](const std::string& dn) {
    if (dn == texto || dn.find(texto) != std::string::npos) return true;
    const std::string valores = ValoresDNTexto(dn);
    // A subject without values would be a prefix of any text: never a match.
    return !valores.empty() && valoresBusqueda.compare(0, valores.size(), valores) == 0;
  };
  if (fase([&](const CertificadoAlmacen& c) {
        const X509_NAME* sujeto = X509_get_subject_name(c.cert.get());
        // The form without "+" separators, and the form the data rows give
        // (and profiles store), so that a multi-valued RDN is found by its
        // own subject text.
        return coincideDN(Recorta(TextoNombre(sujeto, kNombreX500 | kNombreInverso | kNombreSinMas), 1000)) ||
               coincideDN(Recorta(TextoNombre(sujeto, kNombreX500 | kNombreInverso), 1000));
      }))
    return cuenta;
  return Falla(0, "Error. Certificado no encontrado.", err::kNoEncontrado);
}

// Stricter than ObtenerCertID: the whole DN must agree, only MY is searched and the first hit
// wins. The serial number is optional; a null or empty one is not compared. The identity is
// cleared before any check, so each failure leaves a null context.
KR_API int ObtenerCertIDFirmante(const char* dn, const char* serie, KR_CERT_ID* id) {
  if (id) {
    id->context = nullptr;
    id->fromDisk = 0;
  }
  const std::string buscado = dn ? dn : "";
  // SerieFila writes upper-case digits, so the serial number given is raised to match.
  const std::string serieBuscada = qz::texto::MayusculasCp1252(serie ? serie : "");
  if (buscado.empty() || !id) return Falla(0, "Error. Certificado no encontrado.", err::kNoEncontrado);
  // AbreOrigen removes the prefix from the string it gets, so it needs a variable and not a
  // literal.
  std::string texto = "MY:";
  OrigenBusqueda origen;
  if (!AbreOrigen(texto, origen)) return -1;
  const std::string valores = ValoresDNTexto(buscado);
  // Equal text, or equal values in the same order whatever the attribute names. The test for empty
  // values keeps a text without any "TYPE=value" piece from matching a subject that has no values
  // either.
  auto mismo = [&](const std::string& sujeto) {
    return sujeto == buscado || (!valores.empty() && ValoresDNTexto(sujeto) == valores);
  };
  for (const auto& c : origen.certificados) {
    const X509_NAME* sujeto = X509_get_subject_name(c->cert.get());
    // An RDN with several attributes reads differently with " + " and with a blank, and the DN
    // given may carry either form; both must fail before the certificate is passed over.
    if (!mismo(TextoNombre(sujeto, kNombreX500 | kNombreInverso)) &&
        !mismo(TextoNombre(sujeto, kNombreX500 | kNombreInverso | kNombreSinMas)))
      continue;
    if (!serieBuscada.empty() && SerieFila(c->cert.get()) != serieBuscada) continue;
    id->context = NuevoContexto(*c);
    id->fromDisk = origen.fromDisk;
    return 1;
  }
  return Falla(0, "Error. Certificado no encontrado.", err::kNoEncontrado);
}

KR_API int CrearCertID(const unsigned char* codificado, int longitud, KR_CERT_ID* id) {
  if (!id) return Falla(0, "Error al intentar crear el contexto del certificado.", err::kArgumentoInvalido);
  // Cleared before decoding, so that a caller who ignores the result finds no old context to use
  // or release.
  id->context = nullptr;
  id->fromDisk = 0;
  // d2i_X509 advances the pointer it receives, so it works on a copy.
  const unsigned char* p = codificado;
  X509Ptr cert(codificado && longitud > 0 ? d2i_X509(nullptr, &p, longitud) : nullptr);
  // Empties OpenSSL's error queue after a failed decoding; callers learn of the failure through
  // Falla instead.
  ERR_clear_error();
  if (!cert) return Falla(0, "Error al intentar crear el contexto del certificado.", err::kCodificacionIncorrecta);
  PonIdentidad(id, cert.get(), 0);
  return 1;
}

// Returns the length of the DER bytes. The buffer comes from OpenSSL's allocator and is the
// caller's, to be freed with LiberarPROP. On failure the result is -1 and *certificado is not
// touched.
KR_API int ObtenerCert(KR_CERT_ID* id, unsigned char** certificado) {
  X509* cert = CertDe(id);
  if (!cert || !certificado) return Falla(-1, "Error al obtener el certificado.", err::kArgumentoInvalido);
  unsigned char* der = nullptr;
  const int n = i2d_X509(cert, &der);
  if (n <= 0) return Falla(-1, "Error al obtener el certificado.", err::kCodificacionIncorrecta);
  *certificado = der;
  return n;
}

// The six rows are one block in a fixed order, freed by a single LiberarPROP call. Returns the
// number of rows, or -1 with *filas untouched.
KR_API int ObtenerDatosCertID(KR_CERT_ID* id, t_PropiedadCertificado** filas) {
  X509* cert = CertDe(id);
  if (!cert || !filas) return Falla(-1, "Error al obtener el certificado.", err::kArgumentoInvalido);
  // Zeroed memory is required here: it supplies the terminators that PonFila leaves out.
  auto* f = static_cast<t_PropiedadCertificado*>(OPENSSL_zalloc(6 * sizeof(t_PropiedadCertificado)));
  if (!f) return Falla(-1, "Error al reservar memoria.", err::kSinMemoria);
  PonFila(f[0], "Subject", SujetoX500(cert));
  PonFila(f[1], "Issuer", TextoNombre(X509_get_issuer_name(cert), kNombreX500 | kNombreInverso));
  PonFila(f[2], "SerialNumber", SerieFila(cert));
  PonFila(f[3], "Not Before", FechaFila(X509_get0_notBefore(cert)));
  PonFila(f[4], "Not After", FechaFila(X509_get0_notAfter(cert)));
  PonFila(f[5], "Uso de la Clave", UsoClaveFila(cert));
  *filas = f;
  return 6;
}

// Goes through a temporary identity. The rows hold copies of the texts, so they outlive its
// release. The 0 of a failed CrearCertID becomes -1 here.
KR_API int ObtenerDatosCert(const unsigned char* codificado, int longitud, t_PropiedadCertificado** filas) {
  KR_CERT_ID id{};
  if (CrearCertID(codificado, longitud, &id) != 1) return -1;
  const int r = ObtenerDatosCertID(&id, filas);
  LiberarIdentificador(&id);
  return r;
}

KR_API void LiberarIdentificador(KR_CERT_ID* id) {
  if (!id || !id->context) return;
  LiberaContexto(id->context);
  // Makes a second call on the same identity do nothing.
  id->context = nullptr;
}

// Frees what ObtenerCert and the data row functions hand out; null is accepted, as OPENSSL_free
// ignores it.
KR_API void LiberarPROP(void* p) { OPENSSL_free(p); }
KR_API void LiberarSzDN(void* p) { OPENSSL_free(p); }

// Returns 0 when no viewer is registered, otherwise the viewer's own result. A null title is
// replaced, while the identity is passed on as given.
KR_API int MostrarCertID(void* padre, const char* titulo, KR_CERT_ID* id) {
  KR_CALLBACK_MOSTRAR_CERT visor = VisorCertificados();
  if (!visor) return 0;
  return visor(padre, titulo ? titulo : "QuillexKR", id);
}

KR_API KR_CALLBACK_MOSTRAR_CERT KR_setCallBackMostrarCert(KR_CALLBACK_MOSTRAR_CERT visor) {
  return PonVisorCertificados(visor);
}

KR_API const char* DameTipoPKI(void) { return "CryptoAPI (Microsoft)"; }

KR_API const char* ObtenerTextoError(void) { return TextoUltimoError(); }
KR_API int ObtenerNumeroError(void) { return static_cast<int>(NumeroUltimoError()); }

KR_API int InicializaError(void) {
  LimpiaUltimoError();
  return 0;
}

KR_API int KR_setAlgoritmoCifrado(const char* nombre) {
  PonAlgoritmoCifrado(nombre);
  // The size is read back from the stored name, not from the argument, and counts the terminator:
  // 6 characters return 7.
  return static_cast<int>(AlgoritmoCifrado().size() + 1);
}

// Can be called twice: with null to learn the size, terminator included, then with a buffer of
// that size.
KR_API int KR_getAlgoritmoCifrado(char* destino) {
  const std::string a = AlgoritmoCifrado();
  if (destino) std::memcpy(destino, a.c_str(), a.size() + 1);
  return static_cast<int>(a.size() + 1);
}

KR_API int setPassword(const char* password) {
  PonPasswordGuardada(password);
  // A null password counts as an empty one, giving 1.
  return static_cast<int>(std::strlen(password ? password : "") + 1);
}

KR_API KR_CALLBACK_PASS setCallBackPass(KR_CALLBACK_PASS callback) { return PonCallbackPassword(callback); }

// Returns the size with its terminator whether or not it copies, so a first call with null tells
// how much to reserve.
KR_API int VBObtenerTextoError(char* destino) {
  const char* t = TextoUltimoError();
  const std::size_t n = std::strlen(t);
  if (destino) std::memcpy(destino, t, n + 1);
  return static_cast<int>(n + 1);
}

KR_API int VBObtenerNumeroError(void) { return static_cast<int>(NumeroUltimoError()); }

// Displays nothing: the result is 1 when the file can be read and decodes as a DER certificate,
// else 0. The first argument is ignored.
KR_API int VBMostrarCert(void*, const char* ruta) {
  std::string datos;
  int e = 0;
  if (!ruta || !qz::ficheros::LeeFichero(ruta, datos, &e)) return 0;
  const auto* p = reinterpret_cast<const unsigned char*>(datos.data());
  X509Ptr cert(d2i_X509(nullptr, &p, static_cast<long>(datos.size())));
  ERR_clear_error();
  return cert ? 1 : 0;
}

}  // extern "C"

namespace quillexkr {

// Writes exactly the bytes of the value text, so out needs room for up to 449 of them. Returns 0
// in each case, also when an argument is null and nothing is written.
extern "C" KR_API int ValoresDN(const char* dn, char* out) {
  if (!dn || !out) return 0;
  const std::string v = ValoresDNTexto(dn);
  std::memcpy(out, v.data(), v.size());
  return 0;
}

}  // namespace quillexkr
