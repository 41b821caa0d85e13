// Validation by dates, revocation (local CRL file, CRLs of the CA store) and
// chain, with the codes and texts callers show.
#include <gtest/gtest.h>

#include <string>

#include "crypto/QuillexKR.h"
#include "tests/crypto/AyudaKR.h"

using namespace qz::prueba;

namespace {

constexpr const char* kPrefijoCadena = "La cadena de certificación incluye algún certificado inválido.\n";
constexpr const char* kLocal = "Intermedia QZ 1.crl";  // the name ana's distribution point gives

std::string Texto() { return ObtenerTextoError(); }
unsigned Numero() { return static_cast<unsigned>(ObtenerNumeroError()); }

}  // namespace

TEST(ValidacionCertificado, DatesRevocationAndChainOfThePki) {
  AlmacenPrueba almacen;
  struct Caso {
    const char* busqueda;
    int id, fecha, crl, ca;
    const char* texto;  // the last error after ValidarCertificadoID
  };
  const Caso casos[] = {
      {"Ana", 1, 1, 1, 1, nullptr},
      {"Usuario Caducado", -11, -11, 1, -30, "El certificado ha caducado."},
      {"Usuario Futuro", -10, -10, 1, -30, "El certificado todavía no es válido."},
      {"Usuario Revocado", -20, 1, -20, 1,
       "El Certificado ha sido revocado. Clave privada comprometida.\nNumero de Error 80092010.\n"
       "El certificado se revocó."},
  };
  for (const auto& c : casos) {
    Identidad i(c.busqueda);
    InicializaError();
    EXPECT_EQ(ValidarCertificadoID(&i.id), c.id) << c.busqueda;
    if (c.texto) {
      EXPECT_EQ(Texto(), c.texto) << c.busqueda;
    }
    EXPECT_EQ(ValidarCertificadoIDFecha(&i.id), c.fecha) << c.busqueda;
    EXPECT_EQ(ValidarCertificadoIDCRL(&i.id), c.crl) << c.busqueda;
    EXPECT_EQ(ValidarCertificadoIDCA(&i.id), c.ca) << c.busqueda;
  }
  Identidad caducado("Usuario Caducado");
  ValidarCertificadoIDCA(&caducado.id);
  EXPECT_EQ(Texto(), std::string(kPrefijoCadena) + "Certificado caducado o todavía no válido.");

  // The DER forms and a certificate without a distribution point.
  EXPECT_EQ(ValidarCertificado(nullptr, 0), -1);
  const std::string der = DerDeCertificado(almacen.Ruta("MY/ana.pem"));
  EXPECT_EQ(ValidarCertificado(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size())), 1);
  Identidad raiz("ROOT:");
  EXPECT_EQ(ValidarCertificadoID(&raiz.id), 1);
}

TEST(ValidacionCertificado, LocalCrlFileIsUsedOnlyWhenItsIssuerSignedItAndItIsCurrent) {
  AlmacenPrueba almacen;
  const std::string trabajo = almacen.Instalacion().Trabajo();  // the current directory
  const std::string ca = almacen.Ruta("CA/intermedia.pem"), clave = almacen.Ruta("pki/intermedia/ca.key");
  Identidad ana("Ana"), revocado("Usuario Revocado");

  // The intermediate's own CRL under the decoded name: revocado is listed.
  almacen.Copia("crl/Intermedia QZ 1.crl", trabajo + "/" + kLocal);
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), -12);
  EXPECT_EQ(Texto(), "El certificado está incluido en la lista de revocados del fichero QuillexQZ.crl\n"
                     "Numero de Error 80092010.\nEl certificado se revocó.");
  EXPECT_EQ(ValidarCertificadoID(&revocado.id), -12);
  EXPECT_EQ(ValidarCertificadoIDCRL(&ana.id), 1);

  // A current CRL made now that lists ana (serial 1000) and not revocado.
  EscribeBytes(trabajo + "/" + kLocal, CrlDer(ca, clave, -60, 86400, {"1000"}));
  EXPECT_EQ(ValidarCertificadoIDCRL(&ana.id), -12);
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), 1);

  // Files that prove nothing: not revocation-checkable, whatever they list.
  const std::string otraRaiz = LeeBytes(almacen.Ruta("CA/raiz.crl"));
  const std::string caducada = CrlDer(ca, clave, -2 * 86400, -86400, {});
  const std::string futura = CrlDer(ca, clave, 86400, 2 * 86400, {});
  const std::string deOtro = CrlDer(almacen.Ruta("otra/ca.pem"), almacen.Ruta("pki/otra/ca.key"), -60, 86400, {});
  for (const std::string& contenido : {otraRaiz, caducada, futura, deOtro, std::string("no es una CRL")}) {
    EscribeBytes(trabajo + "/" + kLocal, contenido);
    EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), -20);
    EXPECT_EQ(Numero(), 0x80092012u);
    EXPECT_EQ(Texto().rfind("No ha podido hacerse una comprobacion de CRL.\nNumero de Error 80092012.\n", 0), 0u)
        << Texto();
  }
}

TEST(ValidacionCertificado, LocalNamesFromTheUrlNeverLeaveTheCurrentDirectory) {
  AlmacenPrueba almacen;
  const std::string trabajo = almacen.Instalacion().Trabajo();
  const std::string ca = almacen.Ruta("CA/intermedia.pem"), clave = almacen.Ruta("pki/intermedia/ca.key");
  auto emitido = [&](const std::string& url) {
    OpcionesCertificado op;
    op.urlCrl = url;
    op.serie = {0x77, 0x01};
    op.emisorCert = ca;
    op.emisorClave = clave;
    return CertificadoDer(op);
  };
  // Valid CRLs of the issuer (not listing the certificates) where each unsafe
  // name would reach: only the refusal keeps them from passing.
  const std::string valida = CrlDer(ca, clave, -60, 86400, {});
  EscribeBytes(almacen.Instalacion().Raiz() + "/secreto.crl", valida);
  EscribeBytes(trabajo + "/a", valida);
  EscribeBytes(trabajo + "/a\\b.crl", valida);
  for (const char* url : {"http://x/..%2Fsecreto.crl", "http://x/%2E%2E%2fsecreto.crl", "http://x/a%5Cb.crl",
                          "http://x/..", "http://x/a%00.crl"}) {
    Identidad i(emitido(url), true);
    EXPECT_EQ(ValidarCertificadoIDCRL(&i.id), -20) << url;
    EXPECT_EQ(Numero(), 0x80092012u) << url;
  }
  // Decoding: '+' is a blank, %XX a byte; the decoded name is opened.
  Identidad i(emitido("http://x/Sub%20CA+1.crl"), true);
  EscribeBytes(trabajo + "/Sub CA 1.crl", CrlDer(ca, clave, -60, 86400, {"7701"}));
  EXPECT_EQ(ValidarCertificadoIDCRL(&i.id), -12);
  // Without that file the store's CRL of the issuer decides.
  std::remove((trabajo + "/Sub CA 1.crl").c_str());
  EXPECT_EQ(ValidarCertificadoIDCRL(&i.id), 1);
}

TEST(ValidacionCertificado, StoreCrlsCountOnlyWhenCurrentAndSigned) {
  AlmacenPrueba almacen;
  Identidad revocado("Usuario Revocado");
  const std::string serie = Fila(&revocado.id, 2);
  // No CRL of the issuer in the CA store: offline, which passes.
  almacen.Borra("CA/intermedia.crl");
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), 1);
  // A stale one is no better.
  const std::string ca = almacen.Ruta("CA/intermedia.pem"), clave = almacen.Ruta("pki/intermedia/ca.key");
  almacen.Escribe("CA/vieja.crl", CrlDer(ca, clave, -2 * 86400, -86400, {serie}));
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), 1);
  // A CRL of another CA under the issuer's name does not verify.
  almacen.Escribe("CA/falsa.crl", CrlDer(almacen.Ruta("otra/ca.pem"), almacen.Ruta("pki/otra/ca.key"), -60, 86400, {serie}));
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), 1);
  // A current one without a reason code.
  almacen.Escribe("CA/nueva.crl", CrlDer(ca, clave, -60, 86400, {serie}));
  EXPECT_EQ(ValidarCertificadoIDCRL(&revocado.id), -20);
  EXPECT_EQ(Texto().rfind("El Certificado ha sido revocado. Razón no especificada\n", 0), 0u) << Texto();
}

TEST(ValidacionCertificado, AnImpostorWithAUsersDnIsToldApartByItsChain) {
  AlmacenPrueba almacen;
  almacen.Copia("otra/ana.pem", "MY/impostora.pem");
  KR_CERT_ID ids[2] = {};
  ASSERT_EQ(ObtenerCertID("E=ana.gil@empresa.test, CN=Ana Gil, OU=Tesorería, O=Empresa Demo, C=ES", ids, 2), 2);
  EXPECT_EQ(Fila(&ids[0], 0), Fila(&ids[1], 0));
  EXPECT_EQ(Fila(&ids[0], 2), Fila(&ids[1], 2));  // the serial number too
  EXPECT_EQ(ValidarCertificadoID(&ids[0]), 1);
  // Its issuer is nowhere: the chain is incomplete.
  EXPECT_EQ(ValidarCertificadoID(&ids[1]), -30);
  EXPECT_EQ(Texto(), std::string(kPrefijoCadena) + "La cadena de certificación está incompleta.\n");
  // With its CA among the intermediate CAs: a root nobody trusts.
  almacen.Copia("otra/ca.pem", "CA/otra.pem");
  EXPECT_EQ(ValidarCertificadoIDCA(&ids[1]), -30);
  EXPECT_EQ(Texto(), std::string(kPrefijoCadena) +
                         "La cadena de certificados termina en un certificado raíz en el que no se confía.\n");
  // Its CRL file: the intermediate's CRL is not its issuer's.
  almacen.Copia("crl/Intermedia QZ 1.crl", almacen.Instalacion().Trabajo() + "/" + kLocal);
  EXPECT_EQ(ValidarCertificadoIDCRL(&ids[1]), -20);
  for (auto& i : ids) LiberarIdentificador(&i);

  // Two problems at once: the status as a number.
  OpcionesCertificado op;
  op.desde = "20200101000000Z";
  op.hasta = "20210101000000Z";
  Identidad autofirmado(CertificadoDer(op), true);
  EXPECT_EQ(ValidarCertificadoIDCA(&autofirmado.id), -30);
  EXPECT_EQ(Texto(), std::string(kPrefijoCadena) + "Error al validar la cadena de certificación. ErrorStatus:33");
}
