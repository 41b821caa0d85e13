// PKCS#7 signing, co-signing and verification, checked against the openssl
// command in both directions.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/cms.h>
#include <openssl/pem.h>

#include <cstring>
#include <fstream>
#include <functional>

#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "tests/crypto/AyudaKR.h"

using namespace qz::prueba;

namespace {

// Bytes a bank file may hold: CR LF, bare LF, NUL and bytes above 0x7F.
std::string DatosBanco() {
  std::string d = "0180ES12345678Z000 CABECERA DEL FICHERO\r\n";
  d += "0280 línea con LF solo\n";
  d += std::string("con NUL\0en medio\r", 17);
  d += "\xE9\xF1\xFF\x80\x00\r\n\r\n\n\r fin sin salto";
  return d;
}

// Frees what the multi-signer verifiers hand out.
struct Firmantes {
  char* sujetos[100] = {};
  KR_CERT_ID ids[100] = {};
  ~Firmantes() {
    for (auto* s : sujetos) LiberarPROP(s);
    for (auto& i : ids) LiberarIdentificador(&i);
  }
};


// The encoding of the SignerInfos of a DER SignedData (definite lengths).
std::string_view FirmantesCrudos(std::string_view der) {
  auto lee = [](std::string_view d, std::string_view& contenido) {
    std::size_t i = 1, n = static_cast<unsigned char>(d[i++]);
    if (n & 0x80) {
      const int k = n & 0x7f;
      n = 0;
      for (int j = 0; j < k; ++j) n = (n << 8) | static_cast<unsigned char>(d[i++]);
    }
    contenido = d.substr(i, n);
    return i + n;
  };
  std::string_view ci, explicito, sd, campo;
  lee(der, ci);
  ci.remove_prefix(lee(ci, campo));  // contentType
  lee(ci, explicito);
  lee(explicito, sd);
  std::string_view ultimo;
  while (!sd.empty()) sd.remove_prefix(lee(sd, ultimo));
  return ultimo;
}

class FirmaPkcs7 : public ::testing::Test {
 protected:
  void SetUp() override {
    datos_ = almacen_.Ruta("datos.txt");
    EscribeBytes(datos_, DatosBanco());
  }
  std::string R(const std::string& r) const { return almacen_.Ruta(r); }
  // openssl cms -verify against our root only: the chain must be in the message.
  int VerificaOpenssl(const std::string& firma, bool attached, const std::string& salida) {
    std::vector<std::string> a = {"cms", "-verify", "-binary", "-inform", "DER", "-in", firma, "-CAfile",
                                  R("ROOT/raiz.pem"), "-purpose", "any", "-out", salida};
    if (!attached) a.insert(a.end(), {"-content", datos_});
    std::string s;
    const int r = Openssl(a, &s);
    EXPECT_EQ(r, 0) << s;
    return r;
  }

  AlmacenPrueba almacen_;
  std::string datos_;
};

}  // namespace

TEST_F(FirmaPkcs7, WhatWeSignOpensslAcceptsByteForByte) {
  Identidad ana("Ana");
  for (int attached : {1, 0}) {
    for (const std::string& contenido : {DatosBanco(), std::string()}) {
      EscribeBytes(datos_, contenido);
      const std::string firma = R("firma.p7b");
      const int n = FirmarFichero(attached, &ana.id, datos_.c_str(), firma.c_str());
      ASSERT_GT(n, 0) << ObtenerTextoError();
      const std::string der = LeeBytes(firma);
      EXPECT_EQ(static_cast<int>(der.size()), n);
      ASSERT_EQ(VerificaOpenssl(firma, attached, R("salida.bin")), 0);
      if (attached) {
        EXPECT_EQ(LeeBytes(R("salida.bin")), contenido);
      }
      // SHA-1, the signing time, and the chain up to the root.
      const unsigned char* p = B(der);
      CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, L(der));
      ASSERT_NE(cms, nullptr);
      EXPECT_EQ(CMS_get0_content(cms) && *CMS_get0_content(cms), attached == 1);
      CMS_SignerInfo* si = sk_CMS_SignerInfo_value(CMS_get0_SignerInfos(cms), 0);
      X509_ALGOR* alg = nullptr;
      CMS_SignerInfo_get0_algs(si, nullptr, nullptr, &alg, nullptr);
      EXPECT_EQ(OBJ_obj2nid(alg->algorithm), NID_sha1);
      EXPECT_GE(CMS_signed_get_attr_by_NID(si, NID_pkcs9_signingTime, -1), 0);
      EXPECT_LT(CMS_signed_get_attr_by_NID(si, NID_SMIMECapabilities, -1), 0);
      STACK_OF(X509)* certs = CMS_get1_certs(cms);
      EXPECT_EQ(sk_X509_num(certs), 3);
      sk_X509_pop_free(certs, X509_free);
      CMS_ContentInfo_free(cms);
    }
  }
  // The identity keeps its key: one identity signs file after file.
  unsigned char* f = nullptr;
  ASSERT_GT(FirmarBuffer(1, &ana.id, B(DatosBanco()), L(DatosBanco()), &f), 0);
  LiberarPROP(f);
}

TEST_F(FirmaPkcs7, WhatOpensslSignsWeVerifyAndList) {
  const std::string adjunta = R("openssl.p7b"), separada = R("openssl.sig"), bloques = R("openssl-ber.p7b");
  auto firma = [&](std::vector<std::string> extra, const std::string& salida) {
    std::vector<std::string> a = {"cms", "-sign", "-binary", "-outform", "DER", "-in", datos_, "-signer",
                                  R("MY/luis.pem"), "-inkey", R("MY/luis.key"), "-out", salida};
    a.insert(a.end(), extra.begin(), extra.end());
    std::string s;
    ASSERT_EQ(Openssl(a, &s), 0) << s;
  };
  firma({"-nodetach"}, adjunta);
  firma({}, separada);
  firma({"-nodetach", "-stream"}, bloques);  // BER, indefinite lengths

  const std::string luis = "SERIALNUMBER=12345678Z, CN=Luis Pérez Muñoz, O=Empresa Demo, C=ES";
  for (const std::string& f : {adjunta, bloques}) {
    Firmantes fs;
    int n = 0;
    EXPECT_EQ(VerificarFirmasFichero(f.c_str(), R("contenido.bin").c_str(), datos_.c_str(), fs.sujetos, fs.ids, 100, &n), 1)
        << ObtenerTextoError();
    EXPECT_EQ(n, 1);
    EXPECT_STREQ(fs.sujetos[0], luis.c_str());
    EXPECT_EQ(LeeBytes(R("contenido.bin")), DatosBanco());
  }
  char* sujeto = nullptr;
  KR_CERT_ID id{};
  EXPECT_EQ(VerificarFirmaFichero(0, separada.c_str(), datos_.c_str(), &sujeto, nullptr),
            static_cast<int>(luis.size()));
  EXPECT_STREQ(sujeto, luis.c_str());
  LiberarPROP(sujeto);
  EXPECT_EQ(VerificarFirmaFichero(1, adjunta.c_str(), R("contenido2.bin").c_str(), nullptr, &id), 0);
  EXPECT_EQ(Sujeto(&id), luis);
  EXPECT_EQ(id.fromDisk, 0);
  LiberarIdentificador(&id);
  EXPECT_EQ(LeeBytes(R("contenido2.bin")), DatosBanco());

  // The buffer verifiers hand the content over.
  const std::string der = LeeBytes(adjunta);
  KR_CONTENIDO contenido{};
  unsigned largo = 0;
  EXPECT_EQ(VerificarFirmaBufferAttached(B(der), L(der), &contenido, &largo, nullptr, nullptr), L(DatosBanco()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(contenido.datos), largo), DatosBanco());
  LiberarPROP(contenido.datos);
  // The first certificate, not verified.
  EXPECT_EQ(ObtenerCertificadoFirmante(B(der), L(der), &sujeto, nullptr), static_cast<int>(luis.size() + 1));
  EXPECT_STREQ(sujeto, luis.c_str());
  LiberarPROP(sujeto);
  const std::string sep = LeeBytes(separada);
  EXPECT_EQ(VerificarFirmaBufferDettached(B(sep), L(sep), nullptr, 0, &sujeto, nullptr), static_cast<int>(luis.size()));
  LiberarPROP(sujeto);
}

TEST_F(FirmaPkcs7, CoSigningAddsAParallelSignerAndKeepsTheOthers) {
  Identidad ana("Ana"), luis("CN=Luis Pérez Muñoz"), marta("CN=Marta Ruiz");
  // A file that is no PKCS#7 message gets its first, attached signature.
  const std::string p7b = R("datos.txt.p7b");
  ASSERT_GT(CoFirmarFichero(&ana.id, datos_.c_str(), p7b.c_str()), 0) << ObtenerTextoError();
  const std::string primera = LeeBytes(p7b);
  // Then further signers, in place.
  ASSERT_GT(CoFirmarFichero(&luis.id, p7b.c_str(), p7b.c_str()), 0) << ObtenerTextoError();
  const std::string segunda = LeeBytes(p7b);
  EXPECT_EQ(FirmantesCrudos(segunda).substr(0, FirmantesCrudos(primera).size()), FirmantesCrudos(primera));
  ASSERT_GT(CoFirmarFichero(&marta.id, p7b.c_str(), p7b.c_str()), 0) << ObtenerTextoError();
  ASSERT_EQ(VerificaOpenssl(p7b, true, R("salida.bin")), 0);  // openssl checks every signer
  EXPECT_EQ(LeeBytes(R("salida.bin")), DatosBanco());

  Firmantes fs;
  int n = 0;
  ASSERT_EQ(VerificarFirmasFichero(p7b.c_str(), nullptr, datos_.c_str(), fs.sujetos, fs.ids, 100, &n), 3);
  EXPECT_NE(std::string(fs.sujetos[0]).find("CN=Ana Gil"), std::string::npos);
  EXPECT_NE(std::string(fs.sujetos[1]).find("CN=Luis"), std::string::npos);
  EXPECT_NE(std::string(fs.sujetos[2]).find("CN=Marta"), std::string::npos);
  // More signers than the caller has room for: refused before any check.
  const std::string der = LeeBytes(p7b);
  char* sujetos[2] = {};
  EXPECT_EQ(VerificarFirmaBufferAttachedEx(B(der), L(der), nullptr, nullptr, sujetos, nullptr, 2), -1);
  EXPECT_STREQ(ObtenerTextoError(), "Número de firmantes del fichero superior al permitido.\n");
  EXPECT_EQ(sujetos[0], nullptr);

  // A message signed by openssl (SHA-256, BER) keeps its signer byte for byte.
  std::string s;
  ASSERT_EQ(Openssl({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", datos_, "-signer",
                     R("MY/luis.pem"), "-inkey", R("MY/luis.key"), "-out", R("openssl.p7b")},
                    &s),
            0)
      << s;
  const std::string deOpenssl = LeeBytes(R("openssl.p7b"));
  unsigned char* cofirmada = nullptr;
  const int m = CoFirmarBuffer(&ana.id, B(deOpenssl), L(deOpenssl), &cofirmada);
  ASSERT_GT(m, 0) << ObtenerTextoError();
  const std::string resultado(reinterpret_cast<char*>(cofirmada), static_cast<std::size_t>(m));
  LiberarPROP(cofirmada);
  EXPECT_EQ(FirmantesCrudos(resultado).substr(0, FirmantesCrudos(deOpenssl).size()), FirmantesCrudos(deOpenssl));
  EscribeBytes(R("cofirmada.p7b"), resultado);
  ASSERT_EQ(VerificaOpenssl(R("cofirmada.p7b"), true, R("salida.bin")), 0);
  Firmantes otros;
  ASSERT_EQ(VerificarFirmasFichero(R("cofirmada.p7b").c_str(), nullptr, datos_.c_str(), otros.sujetos, otros.ids, 100, &n), 2);
  EXPECT_NE(std::string(otros.sujetos[0]).find("CN=Luis"), std::string::npos);
  EXPECT_NE(std::string(otros.sujetos[1]).find("CN=Ana Gil"), std::string::npos);

  // A BER message (indefinite lengths, content in pieces) is co-signed too.
  ASSERT_EQ(Openssl({"cms", "-sign", "-binary", "-nodetach", "-stream", "-outform", "DER", "-in", datos_, "-signer",
                     R("MY/luis.pem"), "-inkey", R("MY/luis.key"), "-out", R("ber.p7b")},
                    &s),
            0)
      << s;
  ASSERT_GT(CoFirmarFichero(&ana.id, R("ber.p7b").c_str(), R("ber.p7b").c_str()), 0) << ObtenerTextoError();
  ASSERT_EQ(VerificaOpenssl(R("ber.p7b"), true, R("salida.bin")), 0);
  EXPECT_EQ(LeeBytes(R("salida.bin")), DatosBanco());
  Firmantes ber;
  EXPECT_EQ(VerificarFirmasFichero(R("ber.p7b").c_str(), nullptr, datos_.c_str(), ber.sujetos, ber.ids, 100, &n), 2);
}

// The DER certificates a message carries, in the order it carries them.
std::vector<std::string> CertificadosDe(const std::string& der) {
  std::vector<std::string> r;
  const unsigned char* p = B(der);
  CMS_ContentInfo* cms = d2i_CMS_ContentInfo(nullptr, &p, L(der));
  EXPECT_NE(cms, nullptr);
  if (!cms) return r;
  STACK_OF(X509)* certs = CMS_get1_certs(cms);
  for (int i = 0; i < sk_X509_num(certs); ++i) {
    unsigned char* c = nullptr;
    const int n = i2d_X509(sk_X509_value(certs, i), &c);
    r.emplace_back(reinterpret_cast<char*>(c), static_cast<std::size_t>(n));
    OPENSSL_free(c);
  }
  sk_X509_pop_free(certs, X509_free);
  CMS_ContentInfo_free(cms);
  return r;
}

TEST_F(FirmaPkcs7, TheSignersCertificateComesFirstThenItsIssuers) {
  Identidad ana("Ana"), marta("CN=Marta Ruiz");
  const std::string cAna = DerDeCertificado(R("MY/ana.pem")), cMarta = DerDeCertificado(R("MY/marta.pem")),
                    intermedia = DerDeCertificado(R("CA/intermedia.pem")), raiz = DerDeCertificado(R("ROOT/raiz.pem"));
  const std::string sujetoAna = Sujeto(&ana.id);
  // What a buffer function handed out, freed.
  auto buffer = [](const std::function<int(unsigned char**)>& f) {
    unsigned char* p = nullptr;
    const int n = f(&p);
    std::string r = n > 0 ? std::string(reinterpret_cast<char*>(p), static_cast<std::size_t>(n)) : "";
    LiberarPROP(p);
    return r;
  };
  const std::string firma = R("firma.p7b"), d = DatosBanco();
  struct Caso {
    const char* que;
    std::function<std::string()> firma;
    bool attached;
  } casos[] = {
      {"attached file",
       [&] { return FirmarFichero(1, &ana.id, datos_.c_str(), firma.c_str()) > 0 ? LeeBytes(firma) : ""; }, true},
      {"detached file",
       [&] { return FirmarFichero(0, &ana.id, datos_.c_str(), firma.c_str()) > 0 ? LeeBytes(firma) : ""; }, false},
      {"attached buffer",
       [&] { return buffer([&](unsigned char** p) { return FirmarBuffer(1, &ana.id, B(d), L(d), p); }); },
       true},
      {"detached buffer",
       [&] { return buffer([&](unsigned char** p) { return FirmarBuffer(0, &ana.id, B(d), L(d), p); }); },
       false},
      {"first co-signature of data",
       [&] { return buffer([&](unsigned char** p) { return CoFirmarBuffer(&ana.id, B(d), L(d), p); }); },
       true},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const std::string der = c.firma();
    ASSERT_FALSE(der.empty()) << ObtenerTextoError();
    EXPECT_TRUE(CertificadosDe(der) == (std::vector<std::string>{cAna, intermedia, raiz}));
    char* sujeto = nullptr;
    EXPECT_EQ(ObtenerCertificadoFirmante(B(der), L(der), &sujeto, nullptr), static_cast<int>(sujetoAna.size() + 1));
    EXPECT_EQ(sujeto ? std::string(sujeto) : "", sujetoAna);
    LiberarPROP(sujeto);
    EscribeBytes(firma, der);
    EXPECT_EQ(VerificaOpenssl(firma, c.attached, R("salida.bin")), 0);

    if (!c.attached) continue;
    // A co-signer's chain follows; the first signer's certificate stays first.
    for (bool enFichero : {true, false}) {
      std::string cofirmada;
      if (enFichero) {
        EscribeBytes(firma, der);
        ASSERT_GT(CoFirmarFichero(&marta.id, firma.c_str(), firma.c_str()), 0) << ObtenerTextoError();
        cofirmada = LeeBytes(firma);
      } else {
        cofirmada = buffer([&](unsigned char** p) { return CoFirmarBuffer(&marta.id, B(der), L(der), p); });
      }
      SCOPED_TRACE(enFichero);
      const std::vector<std::string> certificados = CertificadosDe(cofirmada);
      ASSERT_GE(certificados.size(), 4u);
      EXPECT_TRUE((std::vector<std::string>(certificados.begin(), certificados.begin() + 4)) ==
                  (std::vector<std::string>{cAna, intermedia, raiz, cMarta}));
      EXPECT_EQ(FirmantesCrudos(cofirmada).substr(0, FirmantesCrudos(der).size()), FirmantesCrudos(der));
      EXPECT_EQ(ObtenerCertificadoFirmante(B(cofirmada), L(cofirmada), &sujeto, nullptr),
                static_cast<int>(sujetoAna.size() + 1));
      EXPECT_EQ(sujeto ? std::string(sujeto) : "", sujetoAna);
      LiberarPROP(sujeto);
      EscribeBytes(R("cofirmada.p7b"), cofirmada);
      EXPECT_EQ(VerificaOpenssl(R("cofirmada.p7b"), true, R("salida.bin")), 0);
    }
  }
}

TEST_F(FirmaPkcs7, ChangedBytesShorterContentAndWrongSignersGiveTheirCodes) {
  Identidad ana("Ana");
  const std::string adjunta = R("adjunta.p7b"), separada = R("separada.p7b");
  ASSERT_GT(FirmarFichero(1, &ana.id, datos_.c_str(), adjunta.c_str()), 0);
  ASSERT_GT(FirmarFichero(0, &ana.id, datos_.c_str(), separada.c_str()), 0);
  const std::string der = LeeBytes(adjunta);
  Firmantes fs;
  int n = 0;

  // The data file to compare with.
  std::string corto = DatosBanco();
  corto.pop_back();
  std::string cambiado = DatosBanco();
  cambiado[20] ^= 1;
  struct Caso {
    const char* nombre;
    const char* firma;  // null: the good attached signature
    std::string datos;  // empty name: none given
    const char* contenidoSalida;
    int codigo;
  };
  EscribeBytes(R("corto.txt"), corto);
  EscribeBytes(R("cambiado.txt"), cambiado);
  const Caso casos[] = {
      {"no signature file", "no-existe.p7b", "", nullptr, -11},
      {"no data file", nullptr, "no-existe.txt", nullptr, -12},
      {"one byte shorter", nullptr, "corto.txt", nullptr, -13},
      {"one byte different", nullptr, "cambiado.txt", nullptr, -14},
      {"content path in no directory", nullptr, "", "no/hay/directorio.bin", -15},
  };
  for (const auto& c : casos) {
    const std::string firma = c.firma ? R(c.firma) : adjunta;
    const std::string datos = c.datos.empty() ? "" : R(c.datos);
    const std::string salida = c.contenidoSalida ? R(c.contenidoSalida) : "";
    EXPECT_EQ(VerificarFirmasFichero(firma.c_str(), c.contenidoSalida ? salida.c_str() : nullptr,
                                     c.datos.empty() ? nullptr : datos.c_str(), fs.sujetos, fs.ids, 100, &n),
              c.codigo)
        << c.nombre;
    EXPECT_EQ(fs.sujetos[0], nullptr) << c.nombre;  // nothing left to release
    EXPECT_EQ(fs.ids[0].context, nullptr) << c.nombre;
  }

  // A changed content byte, a changed signature byte, a certificate that is not the signer's.
  std::string contenidoCambiado = der;
  contenidoCambiado[contenidoCambiado.find("CABECERA")] = 'K';
  std::string firmaCambiada = der;
  firmaCambiada[firmaCambiada.size() - 10] ^= 0x40;
  struct Mal {
    const char* nombre;
    std::string mensaje;
    unsigned numero;
  };
  const Mal malos[] = {{"content", contenidoCambiado, 0x80091007u}, {"signature", firmaCambiada, 0x80090006u}};
  for (const auto& m : malos) {
    EXPECT_EQ(VerificarFirmaBufferAttachedEx(B(m.mensaje), L(m.mensaje), nullptr, nullptr, fs.sujetos, fs.ids, 100), -1)
        << m.nombre;
    EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error verificando la firma 0 del fichero.\n", 0), 0u) << m.nombre;
    EXPECT_EQ(static_cast<unsigned>(ObtenerNumeroError()), m.numero) << m.nombre;
    EXPECT_EQ(VerificarFirmaBufferAttached(B(m.mensaje), L(m.mensaje), nullptr, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Ha fallado la verificación de la Firma\n", 0), 0u);
  }
  // Detached: the data must be the signed bytes.
  EXPECT_EQ(VerificarFirmaFichero(0, separada.c_str(), R("cambiado.txt").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()),
            "Ha fallado la verificación de la Firma\n\nNumero de Error 80091007.\nEl valor hash no es correcto.");
  EXPECT_EQ(VerificarFirmaFichero(0, separada.c_str(), R("no-existe").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido abrir para para lectura el fichero original.", 0), 0u);

  // The impostor's signature is a good signature with ana's subject: only
  // the chain of the returned identity tells it apart.
  std::string s;
  ASSERT_EQ(Openssl({"cms", "-sign", "-binary", "-nodetach", "-outform", "DER", "-in", datos_, "-signer",
                     R("otra/ana.pem"), "-inkey", R("otra/ana.key"), "-out", R("impostora.p7b")},
                    &s),
            0)
      << s;
  Firmantes imp;
  ASSERT_EQ(VerificarFirmasFichero(R("impostora.p7b").c_str(), nullptr, datos_.c_str(), imp.sujetos, imp.ids, 100, &n), 1);
  EXPECT_EQ(std::string(imp.sujetos[0]), Sujeto(&ana.id));
  EXPECT_EQ(ValidarCertificadoIDCA(&imp.ids[0]), -30);
  // A signer whose certificate the message does not carry.
  CMS_ContentInfo* cms = nullptr;
  {
    const std::string certPem = LeeBytes(R("otra/ana.pem")), clavePem = LeeBytes(R("otra/ana.key"));
    BIO* b = BIO_new_mem_buf(certPem.data(), L(certPem));
    X509* cert = PEM_read_bio_X509(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    b = BIO_new_mem_buf(clavePem.data(), L(clavePem));
    EVP_PKEY* clave = PEM_read_bio_PrivateKey(b, nullptr, nullptr, nullptr);
    BIO_free(b);
    BIO* in = BIO_new_mem_buf("datos", 5);
    cms = CMS_sign(cert, clave, nullptr, in, CMS_BINARY | CMS_NOCERTS);
    BIO_free(in);
    X509_free(cert);
    EVP_PKEY_free(clave);
  }
  ASSERT_NE(cms, nullptr);
  unsigned char* p = nullptr;
  const int largo = i2d_CMS_ContentInfo(cms, &p);
  CMS_ContentInfo_free(cms);
  EXPECT_EQ(VerificarFirmaBufferAttachedEx(p, largo, nullptr, nullptr, nullptr, nullptr, 100), -1);
  EXPECT_EQ(static_cast<unsigned>(ObtenerNumeroError()), 0x8009100Eu);
  EXPECT_EQ(ObtenerCertificadoFirmante(p, largo, nullptr, nullptr), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha encontrado ningún certificado.", 0), 0u);
  OPENSSL_free(p);
}

// A failed attached verification leaves its content file empty, made or
// replaced, whatever an earlier run left there, and reports the error the
// verification gives without a content file; a good one then writes the
// content. A detached verification's other file is the data: a failure
// leaves it as it was.
TEST_F(FirmaPkcs7, AFailedVerificationLeavesTheContentFileEmpty) {
  Identidad ana("Ana");
  const std::string buena = R("buena.p7b"), separada = R("separada.p7b");
  ASSERT_GT(FirmarFichero(1, &ana.id, datos_.c_str(), buena.c_str()), 0);
  ASSERT_GT(FirmarFichero(0, &ana.id, datos_.c_str(), separada.c_str()), 0);
  const std::string der = LeeBytes(buena);
  std::string contenidoCambiado = der;
  contenidoCambiado[contenidoCambiado.find("CABECERA")] = 'K';
  std::string firmaCambiada = der;
  firmaCambiada[firmaCambiada.size() - 10] ^= 0x40;
  EscribeBytes(R("contenido-cambiado.p7b"), contenidoCambiado);
  EscribeBytes(R("firma-cambiada.p7b"), firmaCambiada);
  EscribeBytes(R("no-es-firma.p7b"), DatosBanco());
  // The content file lies where the group writes, as the applications' files do.
  const std::string dir = R("compartido");
  ASSERT_EQ(::mkdir(dir.c_str(), 0770), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
  const std::string salida = dir + "/RECIBIDO.TXT";

  // A member's link at the content file's name is replaced, never written through.
  EscribeBytes(R("victima"), "VICTIMA");
  enum class Antes { Contenido, Nada, Enlace };
  const struct {
    const char* nombre;
    std::string firma;
    Antes antes;  // what lies at the content file's name
  } casos[] = {
      {"changed content", R("contenido-cambiado.p7b"), Antes::Contenido},
      {"changed signature", R("firma-cambiada.p7b"), Antes::Contenido},
      {"no signature file", R("no-existe.p7b"), Antes::Contenido},
      {"data, no signature", R("no-es-firma.p7b"), Antes::Contenido},
      {"changed content, no earlier content file", R("contenido-cambiado.p7b"), Antes::Nada},
      {"changed signature, a link at the name", R("firma-cambiada.p7b"), Antes::Enlace},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    ASSERT_EQ(VerificarFirmaFichero(1, c.firma.c_str(), nullptr, nullptr, nullptr), -1);
    const std::string texto = ObtenerTextoError();
    const unsigned numero = static_cast<unsigned>(ObtenerNumeroError());
    ::unlink(salida.c_str());
    if (c.antes == Antes::Contenido) EscribeBytes(salida, "OLD CONTENT");
    if (c.antes == Antes::Enlace) {
      ASSERT_EQ(::symlink(R("victima").c_str(), salida.c_str()), 0);
    }
    KR_CERT_ID id{};
    EXPECT_EQ(VerificarFirmaFichero(1, c.firma.c_str(), salida.c_str(), nullptr, &id), -1);
    EXPECT_EQ(id.context, nullptr);
    EXPECT_EQ(ObtenerTextoError(), texto);
    EXPECT_EQ(static_cast<unsigned>(ObtenerNumeroError()), numero);
    struct stat st {};
    ASSERT_EQ(::lstat(salida.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(LeeBytes(salida), "");
  }
  EXPECT_EQ(LeeBytes(R("victima")), "VICTIMA");
  EXPECT_EQ(VerificarFirmaFichero(1, buena.c_str(), salida.c_str(), nullptr, nullptr), L(DatosBanco()));
  EXPECT_EQ(LeeBytes(salida), DatosBanco());

  std::string cambiado = DatosBanco();
  cambiado[20] ^= 1;
  EscribeBytes(R("cambiado.txt"), cambiado);
  EXPECT_EQ(VerificarFirmaFichero(0, separada.c_str(), R("cambiado.txt").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(LeeBytes(R("cambiado.txt")), cambiado);
}

TEST_F(FirmaPkcs7, KeysTheLoginProofAndSigningFailures) {
  // The login proof: a 14-byte text signed detached and verified at once.
  Identidad ana("Ana");
  const std::string prueba = "QuillexQZ 2026";
  unsigned char* firma = nullptr;
  const int n = FirmarBuffer(0, &ana.id, B(prueba), L(prueba), &firma);
  ASSERT_GT(n, 0);
  char* sujeto = nullptr;
  EXPECT_EQ(VerificarFirmaBufferDettached(firma, n, B(prueba), L(prueba), &sujeto, nullptr),
            static_cast<int>(Sujeto(&ana.id).size()));
  LiberarPROP(sujeto);
  EXPECT_EQ(VerificarFirmaBufferDettached(firma, n, B(prueba), L(prueba), nullptr, nullptr), 0);
  LiberarPROP(firma);

  // A certificate without a key.
  Identidad otro("OTHERS:Ana");
  EXPECT_EQ(FirmarBuffer(1, &otro.id, B(prueba), L(prueba), &firma), -6);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error firmando...\nNumero de Error 80090016.\n", 0), 0u);
  ASSERT_GT(FirmarFichero(1, &ana.id, datos_.c_str(), R("f.p7b").c_str()), 0);
  EXPECT_EQ(CoFirmarFichero(&otro.id, R("f.p7b").c_str(), R("f.p7b").c_str()), -11);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error al adquirir la clave privada del certificado.", 0), 0u);
  EXPECT_EQ(FirmarFichero(1, &ana.id, R("no-existe").c_str(), R("f2.p7b").c_str()), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido abrir en modo lectura el fichero a firmar.", 0), 0u);
  EXPECT_EQ(FirmarFichero(1, &ana.id, datos_.c_str(), R("no/hay/f2.p7b").c_str()), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido abrir en modo escritura el fichero con la firma.", 0), 0u);

  // A MY key encrypted with a password: asked through the callback.
  Identidad cifrada("CN=Clave Cifrada");
  setCallBackPass(nullptr);
  EXPECT_EQ(FirmarBuffer(1, &cifrada.id, B(prueba), L(prueba), &firma), -6);
  setCallBackPass([](char* p) {
    p[0] = '\0';
    return 1;
  });
  EXPECT_EQ(FirmarBuffer(1, &cifrada.id, B(prueba), L(prueba), &firma), -6);  // an empty password opens nothing
  setPassword("otra");
  EXPECT_EQ(FirmarBuffer(1, &cifrada.id, B(prueba), L(prueba), &firma), -6);
  EXPECT_EQ(ObtenerNumeroError(), 86);
  setPassword("secreto");
  ASSERT_GT(FirmarBuffer(1, &cifrada.id, B(prueba), L(prueba), &firma), 0);
  LiberarPROP(firma);
  setCallBackPass(nullptr);
}

// Every member of the group may put a link, a FIFO or a device into an
// application's directory, and the library then runs for an account (the
// automatic signer, root) that reads what the member may not. A name there
// is never followed: no signature, verification, encryption or content
// carries the target's bytes, nothing waits on a FIFO, and an output named
// like a link replaces the link instead of writing through it. In a
// directory only its owner writes, the operator's own links still work.
TEST_F(FirmaPkcs7, ALinkOrAFifoInASharedDirectoryIsNoFileOfTheApplication) {
  Identidad ana("Ana");
  const std::string secreto = "-----BEGIN PRIVATE KEY----- clave de MARTA";
  EscribeBytes(R("secreto.key"), secreto);
  ASSERT_EQ(::chmod(R("secreto.key").c_str(), 0600), 0);
  // A real signature of the data, out of the members' reach, for the links
  // that lead to it.
  ASSERT_GT(FirmarFichero(1, &ana.id, datos_.c_str(), R("real.p7b").c_str()), 0);
  ASSERT_GT(FirmarFichero(0, &ana.id, datos_.c_str(), R("real.sig").c_str()), 0);

  const std::string dir = R("datos");  // the group writes here
  ASSERT_EQ(::mkdir(dir.c_str(), 0770), 0);
  ASSERT_EQ(::chmod(dir.c_str(), 02770), 0);
  const std::string clave = dir + "/CLAVE.TXT", firmada = dir + "/FIRMADA.p7b", separada = dir + "/SEPARADA.sig";
  const std::string original = dir + "/ORIGINAL.TXT", fifo = dir + "/zz.fifo", normal = dir + "/NORMAL.TXT";
  ASSERT_EQ(::symlink(R("secreto.key").c_str(), clave.c_str()), 0);
  ASSERT_EQ(::symlink(R("real.p7b").c_str(), firmada.c_str()), 0);
  ASSERT_EQ(::symlink(R("real.sig").c_str(), separada.c_str()), 0);
  ASSERT_EQ(::symlink(datos_.c_str(), original.c_str()), 0);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0660), 0);
  EscribeBytes(normal, DatosBanco());
  const std::string der = DerDeCertificado(R("MY/marta.pem"));
  const std::string salida = dir + "/salida";

  struct Caso {
    const char* nombre;
    std::function<int()> llamada;
    bool salidaVacia = false;  // the failure leaves the content file empty
  } casos[] = {
      {"attached signature of a link", [&] { return FirmarFichero(1, &ana.id, clave.c_str(), salida.c_str()); }},
      {"detached signature of a link", [&] { return FirmarFichero(0, &ana.id, clave.c_str(), salida.c_str()); }},
      {"co-signature of a link", [&] { return CoFirmarFichero(&ana.id, firmada.c_str(), salida.c_str()); }},
      {"attached verification of a link",
       [&] { return VerificarFirmaFichero(1, firmada.c_str(), salida.c_str(), nullptr, nullptr); }, true},
      {"detached verification of a linked signature",
       [&] { return VerificarFirmaFichero(0, separada.c_str(), datos_.c_str(), nullptr, nullptr); }},
      {"detached verification of linked data",
       [&] { return VerificarFirmaFichero(0, R("real.sig").c_str(), original.c_str(), nullptr, nullptr); }},
      {"all signers of a link",
       [&] {
         Firmantes f;
         int n = 0;
         return VerificarFirmasFichero(firmada.c_str(), salida.c_str(), nullptr, f.sujetos, f.ids, 100, &n);
       }},
      {"all signers compared with linked data",
       [&] {
         Firmantes f;
         int n = 0;
         return VerificarFirmasFichero(R("real.p7b").c_str(), nullptr, original.c_str(), f.sujetos, f.ids, 100, &n);
       }},
      {"encryption of a link",
       [&] { return EncriptarFichero(B(der), L(der), clave.c_str(), salida.c_str()); }},
      {"attached signature of a FIFO", [&] { return FirmarFichero(1, &ana.id, fifo.c_str(), salida.c_str()); }},
      {"detached verification against a FIFO",
       [&] { return VerificarFirmaFichero(0, R("real.sig").c_str(), fifo.c_str(), nullptr, nullptr); }},
      {"verification of a FIFO",
       [&] { return VerificarFirmaFichero(1, fifo.c_str(), nullptr, nullptr, nullptr); }},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    EXPECT_LT(c.llamada(), 0);
    if (c.salidaVacia)
      EXPECT_EQ(LeeBytes(salida), "") << "something was written";
    else
      EXPECT_FALSE(qz::ficheros::Existe(salida)) << "an output was written";
    ::unlink(salida.c_str());
  }

  // Outputs: a link at the output's name is replaced, never written
  // through, and lends neither its target's bytes nor its mode.
  EscribeBytes(R("victima"), "VICTIMA");
  ASSERT_EQ(::chmod(R("victima").c_str(), 0600), 0);
  struct Salida {
    const char* nombre;
    std::function<int(const std::string&)> llamada;
  } salidas[] = {
      {"signature", [&](const std::string& s) { return FirmarFichero(1, &ana.id, normal.c_str(), s.c_str()); }},
      {"content", [&](const std::string& s) { return VerificarFirmaFichero(1, R("real.p7b").c_str(), s.c_str(), nullptr, nullptr); }},
      {"encrypted file", [&](const std::string& s) { return EncriptarFichero(B(der), L(der), normal.c_str(), s.c_str()); }},
  };
  for (const auto& s : salidas) {
    SCOPED_TRACE(s.nombre);
    const std::string enlace = dir + "/SALIDA.p7b";
    ASSERT_EQ(::symlink(R("victima").c_str(), enlace.c_str()), 0);
    EXPECT_GE(s.llamada(enlace), 0) << ObtenerTextoError();
    EXPECT_EQ(LeeBytes(R("victima")), "VICTIMA");
    struct stat st {};
    ASSERT_EQ(::lstat(enlace.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0660u);  // a new file of the shared directory
    ::unlink(enlace.c_str());
  }

  // The ordinary file beside them is signed and verifies; so does a link
  // the owner of a directory nobody else writes put there.
  ASSERT_GT(FirmarFichero(1, &ana.id, normal.c_str(), (dir + "/NORMAL.TXT.p7b").c_str()), 0);
  EXPECT_EQ(VerificarFirmaFichero(1, (dir + "/NORMAL.TXT.p7b").c_str(), nullptr, nullptr, nullptr), L(DatosBanco()));
  ASSERT_EQ(::symlink(datos_.c_str(), R("propio").c_str()), 0);
  EXPECT_GT(FirmarFichero(0, &ana.id, R("propio").c_str(), R("propio.sig").c_str()), 0) << ObtenerTextoError();
  EXPECT_GE(VerificarFirmaFichero(0, R("propio.sig").c_str(), R("propio").c_str(), nullptr, nullptr), 0);
}

// What the library writes (signatures, which carry the bank data when
// attached, extracted contents) gets in a shared directory the group's
// rights and none for others, whatever the umask; elsewhere what the umask
// leaves. A signature it replaces keeps its mode; in a shared directory
// less others' rights and with the owner's for the group.
TEST_F(FirmaPkcs7, OutputsGetTheGroupsRightsInASharedDirectoryWhateverTheUmask) {
  Identidad ana("Ana");
  const std::string compartido = R("compartido"), privado = R("privado");
  ASSERT_EQ(::mkdir(compartido.c_str(), 0770), 0);
  ASSERT_EQ(::chmod(compartido.c_str(), 02770), 0);
  ASSERT_EQ(::mkdir(privado.c_str(), 0700), 0);
  const struct {
    mode_t umask;
    std::string dir;
    int anterior;  // the mode of a file already at the name, or -1
    mode_t modo;
  } casos[] = {
      {022, compartido, -1, 0660}, {077, compartido, -1, 0660}, {0, compartido, -1, 0660},
      {022, privado, -1, 0644},    {077, privado, -1, 0600},    {022, compartido, 0644, 0660},
      {022, compartido, 0600, 0660}, {022, privado, 0640, 0640},
  };
  for (const auto& c : casos) {
    const std::string salida = c.dir + "/NORMAL.TXT.p7b";
    SCOPED_TRACE(salida + " umask " + std::to_string(c.umask) + " before " + std::to_string(c.anterior));
    ::unlink(salida.c_str());
    if (c.anterior >= 0) {
      EscribeBytes(salida, "antes");
      ASSERT_EQ(::chmod(salida.c_str(), static_cast<mode_t>(c.anterior)), 0);
    }
    const mode_t anterior = ::umask(c.umask);
    const int r = FirmarFichero(1, &ana.id, datos_.c_str(), salida.c_str());
    ::umask(anterior);
    ASSERT_GT(r, 0) << ObtenerTextoError();
    struct stat st {};
    ASSERT_EQ(::stat(salida.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, c.modo);
  }
}
