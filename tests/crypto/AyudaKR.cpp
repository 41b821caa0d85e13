/*
 * Gives tests a certificate store of their own and makes certificates and CRLs on demand, as DER
 * bytes in strings. The store is a copy of the shared PKI, found through an environment variable,
 * so tests can replace or delete its files without touching the source; that variable belongs to
 * the whole process, so two stores alive at once would disturb each other. The identity wrappers
 * get a KR_CERT_ID by search or from DER, and its rows are read as text. Problems are reported as
 * test failures, and most helpers still return, so a caller may go on with an empty or partial
 * value.
 */
#include "tests/crypto/AyudaKR.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/support/pki.h"

namespace qz::prueba {

namespace fs = std::filesystem;

// The path is built from instalacion_, which must therefore be initialised before raiz_.
AlmacenPrueba::AlmacenPrueba() : raiz_(instalacion_.Raiz() + "/almacen") {
  fs::copy(PkiCompartida(), raiz_, fs::copy_options::recursive);
  ::setenv("QUILLEXQZ_CERTSTORE", raiz_.c_str(), 1);
  ::unsetenv("QUILLEXQZ_DISQUETE");
}

AlmacenPrueba::~AlmacenPrueba() {
  ::unsetenv("QUILLEXQZ_CERTSTORE");
  ::unsetenv("QUILLEXQZ_DISQUETE");
}

// A path that starts with a slash is taken as it stands, any other is placed under the store, so
// files can come from outside it. An existing target is overwritten; a missing source throws.
void AlmacenPrueba::Copia(const std::string& origen, const std::string& destino) const {
  const std::string o = origen.starts_with("/") ? origen : Ruta(origen);
  const std::string d = destino.starts_with("/") ? destino : Ruta(destino);
  fs::create_directories(fs::path(d).parent_path());
  fs::copy_file(o, d, fs::copy_options::overwrite_existing);
}

// Removing a file that is not there passes silently.
void AlmacenPrueba::Borra(const std::string& relativa) const { fs::remove(Ruta(relativa)); }

void AlmacenPrueba::Escribe(const std::string& relativa, const std::string& contenido) const {
  EscribeBytes(Ruta(relativa), contenido);
}

Identidades::~Identidades() {
  // Taken by reference, so that the stored identifiers are released and not copies of them.
  for (auto& i : ids) LiberarIdentificador(&i);
}

Identidad::Identidad(const std::string& busqueda) {
  // A constructor cannot use the ASSERT macros, so a failed search is recorded and the test goes
  // on with id as the call left it.
  EXPECT_EQ(ObtenerCertID(busqueda.c_str(), &id, 1), 1) << busqueda << ": " << ObtenerTextoError();
}

// The unnamed bool merely selects this overload; without it a DER string would be taken as a
// search text. Its value is ignored.
Identidad::Identidad(const std::string& der, bool) { EXPECT_EQ(CrearCertID(B(der), L(der), &id), 1); }

// Exactly six rows are expected, so fila runs from 0 to 5. The value is copied before the rows are
// freed, and any other count gives a marker text that shows up in the failed comparison.
std::string Fila(KR_CERT_ID* id, int fila) {
  t_PropiedadCertificado* filas = nullptr;
  if (ObtenerDatosCertID(id, &filas) != 6) return "<sin filas>";
  std::string v = filas[fila].valor;
  LiberarPROP(filas);
  return v;
}

std::string Sujeto(KR_CERT_ID* id) { return Fila(id, 0); }

std::string LeeBytes(const std::string& ruta) {
  std::string d;
  EXPECT_TRUE(qz::ficheros::LeeFichero(ruta, d)) << ruta;
  return d;
}

void EscribeBytes(const std::string& ruta, const std::string& bytes) {
  qz::ficheros::CreaDirectorios(qz::ficheros::DirectorioDeRuta(ruta));
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(ruta, bytes)) << ruta;
}

int Openssl(const std::vector<std::string>& argumentos, std::string* salida) {
  std::vector<std::string> argv = {"openssl"};
  argv.insert(argv.end(), argumentos.begin(), argumentos.end());
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  // Standard output comes first and the error text after it, not in the order they were written.
  // The pointer may be null.
  if (salida) *salida = r.salida + r.textoError;
  // -1000 lies outside the range of exit codes, so a program that did not start cannot be taken
  // for one that failed.
  return r.iniciado ? r.codigo : -1000;
}

namespace {

struct LiberaX509 {
  void operator()(X509* p) const { X509_free(p); }
};
struct LiberaClave {
  void operator()(EVP_PKEY* p) const { EVP_PKEY_free(p); }
};
using X509P = std::unique_ptr<X509, LiberaX509>;
using ClaveP = std::unique_ptr<EVP_PKEY, LiberaClave>;

std::string Der(X509* c) {
  unsigned char* p = nullptr;
  // With a null pointer OpenSSL allocates the buffer itself, hence OPENSSL_free. The length is
  // passed because DER may contain zero bytes.
  const int n = i2d_X509(c, &p);
  std::string r(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
  OPENSSL_free(p);
  return r;
}

// An empty text means an offset in seconds from now: -3600 is one hour ago, 365 * 86400 one year
// ahead.
void PonFecha(ASN1_TIME* t, const std::string& texto, long defectoSeg) {
  if (texto.empty()) X509_gmtime_adj(t, defectoSeg);
  else ASSERT_EQ(ASN1_TIME_set_string_X509(t, texto.c_str()), 1) << texto;
}

}  // namespace

std::string DerDeCertificado(const std::string& rutaPem) {
  const std::string pem = LeeBytes(rutaPem);
  // The BIO reads pem in place without copying it, so the string must outlive it.
  BIO* b = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
  X509P c(PEM_read_bio_X509(b, nullptr, nullptr, nullptr));
  BIO_free(b);
  EXPECT_TRUE(c) << rutaPem;
  return c ? Der(c.get()) : std::string();
}

// Each call makes a new key and drops it on return, so the result cannot sign anything later.
// Without an issuer file the certificate is self-signed.
std::string CertificadoDer(const OpcionesCertificado& op) {
  ClaveP clave(EVP_EC_gen("P-256"));
  X509P c(X509_new());
  // Versions count from zero: 2 is X.509 v3, which extensions require.
  X509_set_version(c.get(), 2);
  // The bytes are read most significant first: 01 00 becomes serial 256.
  BIGNUM* bn = BN_bin2bn(op.serie.data(), static_cast<int>(op.serie.size()), nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c.get()));
  BN_free(bn);
  X509_NAME* nombre = X509_get_subject_name(c.get());
  for (const auto& a : op.sujeto) {
    // Zero lets OpenSSL choose the string type from UTF-8 text; another value is passed on as the
    // type to use.
    const int tipo = a.tipoCadena ? a.tipoCadena : MBSTRING_UTF8;
    // The -1 position appends. A set of 0 opens a new RDN, while -1 joins the attribute to the
    // previous one, giving a multi-valued RDN.
    EXPECT_EQ(X509_NAME_add_entry_by_txt(nombre, a.tipo.c_str(), tipo,
                                         reinterpret_cast<const unsigned char*>(a.valor.data()),
                                         static_cast<int>(a.valor.size()), -1, a.mismoRdn ? -1 : 0),
              1)
        << a.tipo;
  }
  X509P emisor;
  ClaveP claveEmisor;
  if (!op.emisorCert.empty()) {
    const std::string certPem = LeeBytes(op.emisorCert), clavePem = LeeBytes(op.emisorClave);
    BIO* b = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
    emisor.reset(PEM_read_bio_X509(b, nullptr, nullptr, nullptr));
    BIO_free(b);
    b = BIO_new_mem_buf(clavePem.data(), static_cast<int>(clavePem.size()));
    claveEmisor.reset(PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr));
    BIO_free(b);
    EXPECT_TRUE(emisor && claveEmisor) << op.emisorCert;
  }
  // The name is copied, so a self-signed certificate needs its subject complete by now.
  X509_set_issuer_name(c.get(), emisor ? X509_get_subject_name(emisor.get()) : nombre);
  PonFecha(X509_getm_notBefore(c.get()), op.desde, -3600);
  PonFecha(X509_getm_notAfter(c.get()), op.hasta, 365L * 86400);
  X509_set_pubkey(c.get(), clave.get());
  X509V3_CTX ctx;
  X509V3_set_ctx(&ctx, emisor ? emisor.get() : c.get(), c.get(), nullptr, nullptr, 0);
  auto anade = [&](int nid, const char* valor) {
    X509_EXTENSION* e = X509V3_EXT_conf_nid(nullptr, &ctx, nid, valor);
    ASSERT_NE(e, nullptr) << valor;
    // The certificate keeps its own copy, so the extension is freed here.
    X509_add_ext(c.get(), e, -1);
    X509_EXTENSION_free(e);
  };
  if (op.usoClave) anade(NID_key_usage, "critical,digitalSignature,keyCertSign");
  if (!op.urlCrl.empty()) anade(NID_crl_distribution_points, ("URI:" + op.urlCrl).c_str());
  // Signing comes last, as the signature covers all the fields set above.
  EXPECT_GT(X509_sign(c.get(), claveEmisor ? claveEmisor.get() : clave.get(), EVP_sha256()), 0);
  return Der(c.get());
}

// Both times are seconds from now: -7200 and -3600 give a CRL that expired an hour ago. An
// unreadable CA gives an empty string.
std::string CrlDer(const std::string& rutaCertCa, const std::string& rutaClaveCa, long desdeSeg, long hastaSeg,
                   const std::vector<std::string>& seriesHex) {
  const std::string certPem = LeeBytes(rutaCertCa), clavePem = LeeBytes(rutaClaveCa);
  BIO* b = BIO_new_mem_buf(certPem.data(), static_cast<int>(certPem.size()));
  X509P ca(PEM_read_bio_X509(b, nullptr, nullptr, nullptr));
  BIO_free(b);
  b = BIO_new_mem_buf(clavePem.data(), static_cast<int>(clavePem.size()));
  ClaveP clave(PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr));
  BIO_free(b);
  if (!ca || !clave) {
    ADD_FAILURE() << "CA " << rutaCertCa;
    return {};
  }
  X509_CRL* crl = X509_CRL_new();
  X509_CRL_set_version(crl, 1);
  X509_CRL_set_issuer_name(crl, X509_get_subject_name(ca.get()));
  ASN1_TIME* t = ASN1_TIME_new();
  X509_gmtime_adj(t, desdeSeg);
  X509_CRL_set1_lastUpdate(crl, t);
  X509_gmtime_adj(t, hastaSeg);
  X509_CRL_set1_nextUpdate(crl, t);
  for (const auto& s : seriesHex) {
    X509_REVOKED* r = X509_REVOKED_new();
    BIGNUM* bn = nullptr;
    // The number is allocated by the call, as bn is null: "0A1F" gives 2591.
    BN_hex2bn(&bn, s.c_str());
    ASN1_INTEGER* serie = BN_to_ASN1_INTEGER(bn, nullptr);
    X509_REVOKED_set_serialNumber(r, serie);
    // The same time object serves for all dates, since the setters copy it. It still holds the
    // next update on the first pass, so it is set back to the start.
    X509_gmtime_adj(t, desdeSeg);
    X509_REVOKED_set_revocationDate(r, t);
    // The CRL takes ownership of the entry, which must not be freed here; the serial was copied
    // into it, so that one is.
    X509_CRL_add0_revoked(crl, r);
    ASN1_INTEGER_free(serie);
    BN_free(bn);
  }
  ASN1_TIME_free(t);
  // Sorting by serial changes the encoded list, so it has to come before the signature.
  X509_CRL_sort(crl);
  EXPECT_GT(X509_CRL_sign(crl, clave.get(), EVP_sha256()), 0);
  unsigned char* p = nullptr;
  const int n = i2d_X509_CRL(crl, &p);
  std::string r(reinterpret_cast<char*>(p), static_cast<std::size_t>(n));
  OPENSSL_free(p);
  X509_CRL_free(crl);
  return r;
}

}  // namespace qz::prueba
