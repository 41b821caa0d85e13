// Test support for the crypto library: a private copy of the test PKI as the
// certificate-store root, identities released at the end of a test, and
// certificates and CRLs made on the spot for the cases the PKI lacks.
#pragma once

#include <openssl/evp.h>
#include <openssl/x509.h>

#include <string>
#include <vector>

#include "crypto/QuillexKR.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

// A temporary installation (registry, working directory) whose store root
// (QUILLEXQZ_CERTSTORE) is a copy of the shared test PKI. The removable-disk
// directory (QUILLEXQZ_DISQUETE) is unset unless a test sets it.
class AlmacenPrueba {
 public:
  AlmacenPrueba();
  ~AlmacenPrueba();
  AlmacenPrueba(const AlmacenPrueba&) = delete;
  AlmacenPrueba& operator=(const AlmacenPrueba&) = delete;

  const std::string& Raiz() const { return raiz_; }
  std::string Ruta(const std::string& relativa) const { return raiz_ + "/" + relativa; }
  const InstalacionTemporal& Instalacion() const { return instalacion_; }
  // Copies a file of the store root (relative names) or any absolute path.
  void Copia(const std::string& origen, const std::string& destino) const;
  void Borra(const std::string& relativa) const;
  void Escribe(const std::string& relativa, const std::string& contenido) const;

 private:
  InstalacionTemporal instalacion_;
  std::string raiz_;
};

// Identities filled by the library, released when the object ends.
struct Identidades {
  explicit Identidades(std::size_t n = 10) : ids(n) {}
  ~Identidades();
  KR_CERT_ID* data() { return ids.data(); }
  KR_CERT_ID& operator[](std::size_t i) { return ids[i]; }
  std::vector<KR_CERT_ID> ids;
};

// One identity, found by a search (exactly one expected) or made from DER
// bytes, released at the end.
struct Identidad {
  KR_CERT_ID id{};
  explicit Identidad(const std::string& busqueda);
  Identidad(const std::string& der, bool desdeDer);
  ~Identidad() { LiberarIdentificador(&id); }
  Identidad(const Identidad&) = delete;
  Identidad& operator=(const Identidad&) = delete;
};

inline const unsigned char* B(const std::string& s) { return reinterpret_cast<const unsigned char*>(s.data()); }
inline int L(const std::string& s) { return static_cast<int>(s.size()); }

// One data row of an identity (0 Subject ... 5 key usage).
std::string Fila(KR_CERT_ID* id, int fila);
std::string Sujeto(KR_CERT_ID* id);

// Reads a whole file (fails the test when it cannot).
std::string LeeBytes(const std::string& ruta);
void EscribeBytes(const std::string& ruta, const std::string& bytes);
// The DER bytes of the first certificate of a PEM file.
std::string DerDeCertificado(const std::string& rutaPem);

// Runs the openssl command (argv, no shell); its exit code, its output and
// errors in *salida.
int Openssl(const std::vector<std::string>& argumentos, std::string* salida = nullptr);

// --- Certificates and CRLs made by the tests ------------------------------

struct AtributoDN {
  std::string tipo;          // "CN", "O", "emailAddress", "2.5.4.97" ...
  std::string valor;         // UTF-8 (or the raw bytes of `tipoCadena`)
  bool mismoRdn = false;     // joins the previous RDN (multi-valued)
  int tipoCadena = 0;        // 0: UTF8String; else a V_ASN1_* string type
};

struct OpcionesCertificado {
  std::vector<AtributoDN> sujeto = {{"CN", "Prueba"}};
  std::vector<unsigned char> serie = {0x01};
  std::string desde;         // "YYYYMMDDHHMMSSZ"; empty: one hour ago
  std::string hasta;         // empty: in a year
  bool usoClave = true;
  std::string urlCrl;        // a distribution point URL, or none
  std::string emisorCert;    // PEM files of the issuing CA; empty: self-signed
  std::string emisorClave;
};

// A certificate with an EC P-256 key, self-signed or issued by a CA, as DER
// bytes.
std::string CertificadoDer(const OpcionesCertificado& op);

// A CRL signed with a CA's key, dated `desdeSeg`/`hastaSeg` seconds from now,
// listing the given serial numbers; DER bytes.
std::string CrlDer(const std::string& rutaCertCa, const std::string& rutaClaveCa, long desdeSeg, long hastaSeg,
                   const std::vector<std::string>& seriesHex);

}  // namespace qz::prueba

namespace qz::prueba {
// UTF-8 bytes of a u8 literal (narrow literals of the tests are cp1252).
inline std::string U8(const char8_t* s) { return reinterpret_cast<const char*>(s); }
}  // namespace qz::prueba
