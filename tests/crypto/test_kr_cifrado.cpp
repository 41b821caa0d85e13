// Enveloped encryption and decryption, round trips with the openssl command.
#include <gtest/gtest.h>
#include <openssl/provider.h>

#include <cstdlib>

#include "crypto/QuillexKR.h"
#include "tests/crypto/AyudaKR.h"

using namespace qz::prueba;

namespace {

std::string Datos() { return std::string("cabecera\r\nlínea\nNUL\0\xFF\x80 fin", 27); }


std::string Cifrado(const char* algoritmo, KR_CERT_ID* destinatario, const std::string& datos) {
  unsigned char* c = nullptr;
  const int n = EncriptarBufferIDEx(algoritmo, nullptr, destinatario, B(datos), L(datos), &c);
  EXPECT_GT(n, 0) << ObtenerTextoError();
  std::string r(n > 0 ? reinterpret_cast<char*>(c) : "", n > 0 ? static_cast<std::size_t>(n) : 0);
  LiberarPROP(c);
  return r;
}

}  // namespace

TEST(CifradoSobre, WhatWeEncryptOpensslDecryptsForEveryAlgorithm) {
  AlmacenPrueba almacen;
  Identidad ana("Ana");
  struct Caso {
    const char* nombre;
    std::string oid;  // DER of the content-encryption OID the message must carry
  };
  const Caso casos[] = {
      {"DES_ECB", std::string("\x06\x05\x2b\x0e\x03\x02\x06", 7)},
      {"DES_CBC", std::string("\x06\x05\x2b\x0e\x03\x02\x07", 7)},
      {"DES_OFB", std::string("\x06\x05\x2b\x0e\x03\x02\x08", 7)},
      {"DES_CFB", std::string("\x06\x05\x2b\x0e\x03\x02\x09", 7)},
      {"DES_EDE", std::string("\x06\x05\x2b\x0e\x03\x02\x11", 7)},
      {"RC2_CBC", std::string("\x06\x08\x2a\x86\x48\x86\xf7\x0d\x03\x02", 10)},
      {"RC4", std::string("\x06\x08\x2a\x86\x48\x86\xf7\x0d\x03\x04", 10)},
      {"3DES_CBC", std::string("\x06\x08\x2a\x86\x48\x86\xf7\x0d\x03\x07", 10)},
      {"AES", std::string("\x06\x08\x2a\x86\x48\x86\xf7\x0d\x03\x07", 10)},  // unknown names are triple DES
      {"", std::string("\x06\x08\x2a\x86\x48\x86\xf7\x0d\x03\x07", 10)},
  };
  for (const auto& c : casos) {
    const std::string cifrado = Cifrado(c.nombre, &ana.id, Datos());
    EXPECT_NE(cifrado.find(c.oid), std::string::npos) << c.nombre;
    EXPECT_EQ(cifrado.find("cabecera"), std::string::npos) << c.nombre;
    EscribeBytes(almacen.Ruta("c.der"), cifrado);
    std::string s;
    ASSERT_EQ(Openssl({"cms", "-decrypt", "-provider", "default", "-provider", "legacy", "-binary", "-inform", "DER",
                       "-in", almacen.Ruta("c.der"), "-recip", almacen.Ruta("MY/ana.pem"), "-inkey",
                       almacen.Ruta("MY/ana.key"), "-out", almacen.Ruta("claro.bin")},
                      &s),
              0)
        << c.nombre << ": " << s;
    EXPECT_EQ(LeeBytes(almacen.Ruta("claro.bin")), Datos()) << c.nombre;
  }
  // The setting chooses the algorithm of the forms without "Ex".
  KR_setAlgoritmoCifrado("DES_CBC");
  unsigned char* c = nullptr;
  const int n = EncriptarBufferID(&ana.id, B(Datos()), L(Datos()), &c);
  ASSERT_GT(n, 0);
  EXPECT_NE(std::string(reinterpret_cast<char*>(c), n).find(casos[1].oid), std::string::npos);
  LiberarPROP(c);
  KR_setAlgoritmoCifrado("3DES_CBC");
}

TEST(CifradoSobre, WhatOpensslEncryptsWeDecryptWithTheMyKeys) {
  AlmacenPrueba almacen;
  EscribeBytes(almacen.Ruta("claro.txt"), Datos());
  for (const char* cifra : {"-des3", "-aes256"}) {
    std::string s;
    ASSERT_EQ(Openssl({"cms", "-encrypt", "-binary", cifra, "-outform", "DER", "-in", almacen.Ruta("claro.txt"), "-out",
                       almacen.Ruta("c.der"), almacen.Ruta("MY/luis.pem")},
                      &s),
              0)
        << s;
    unsigned char* cert = nullptr;
    unsigned largo = 0;
    EXPECT_EQ(DesencriptarFichero(almacen.Ruta("c.der").c_str(), almacen.Ruta("d.txt").c_str(), &cert, &largo),
              L(Datos()))
        << ObtenerTextoError();
    EXPECT_EQ(LeeBytes(almacen.Ruta("d.txt")), Datos());
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cert), largo), DerDeCertificado(almacen.Ruta("MY/luis.pem")));
    LiberarPROP(cert);
  }
  EXPECT_EQ(VBDesencriptarFichero(almacen.Ruta("c.der").c_str(), almacen.Ruta("d2.txt").c_str(),
                                  almacen.Ruta("recip.cer").c_str()),
            L(Datos()));
  EXPECT_EQ(LeeBytes(almacen.Ruta("recip.cer")), DerDeCertificado(almacen.Ruta("MY/luis.pem")));

  // Our own file forms, with the recipient as DER bytes.
  const std::string der = DerDeCertificado(almacen.Ruta("MY/marta.pem"));
  ASSERT_GT(EncriptarFichero(B(der), L(der), almacen.Ruta("claro.txt").c_str(), almacen.Ruta("m.cif").c_str()), 0);
  EXPECT_EQ(DesencriptarFichero(almacen.Ruta("m.cif").c_str(), almacen.Ruta("m.txt").c_str(), nullptr, nullptr), L(Datos()));
  EXPECT_EQ(LeeBytes(almacen.Ruta("m.txt")), Datos());
}

TEST(CifradoSobre, FailuresAndEncryptedKeys) {
  AlmacenPrueba almacen;
  // Addressed to a certificate whose key we do not hold.
  Identidad impostora("CER:" + almacen.Ruta("otra/ana.pem"));
  std::string cifrado = Cifrado("3DES_CBC", &impostora.id, Datos());
  unsigned char* claro = nullptr;
  EXPECT_EQ(DesencriptarBuffer(B(cifrado), L(cifrado), nullptr, nullptr, &claro), -2);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error intentando descifrar el mensaje.\nNumero de Error 8009200c.", 0), 0u)
      << ObtenerTextoError();
  EXPECT_EQ(DesencriptarBuffer(B(Datos()), L(Datos()), nullptr, nullptr, &claro), -2);

  // A recipient whose MY key is encrypted: its password through the callback.
  Identidad cifrada("CN=Clave Cifrada");
  cifrado = Cifrado("3DES_CBC", &cifrada.id, Datos());
  setCallBackPass(nullptr);
  EXPECT_EQ(DesencriptarBuffer(B(cifrado), L(cifrado), nullptr, nullptr, &claro), -2);
  setPassword("secreto");
  ASSERT_EQ(DesencriptarBuffer(B(cifrado), L(cifrado), nullptr, nullptr, &claro), L(Datos()));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(claro), Datos().size()), Datos());
  LiberarPROP(claro);
  setCallBackPass(nullptr);

  unsigned char* c = nullptr;
  EXPECT_EQ(EncriptarBufferIDEx("3DES_CBC", "Proveedor Inventado", &cifrada.id, B(Datos()), L(Datos()), &c), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error al adquirir el CSP.", 0), 0u);
  EXPECT_GT(EncriptarBufferIDEx("3DES_CBC", "Microsoft Strong Cryptographic Provider", &cifrada.id, B(Datos()),
                                L(Datos()), &c),
            0);
  LiberarPROP(c);
  EXPECT_EQ(EncriptarBuffer(B(Datos()), L(Datos()), B(Datos()), L(Datos()), &c), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error al crear el contexto del certificado.", 0), 0u);
  const std::string der = DerDeCertificado(almacen.Ruta("MY/ana.pem"));
  EXPECT_EQ(EncriptarFicheroEx("3DES_CBC", nullptr, B(der), L(der), almacen.Ruta("no-existe").c_str(),
                               almacen.Ruta("x.cif").c_str()),
            -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No puedo abrir en modo lectura el fichero a cifrar.", 0), 0u);
  EXPECT_EQ(DesencriptarFichero(almacen.Ruta("no-existe").c_str(), almacen.Ruta("x.txt").c_str(), nullptr, nullptr), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No puedo abrir en modo lectura el fichero a descifrar.", 0), 0u);
}

// Run alone (each test is its own process under ctest): without OpenSSL's
// legacy provider, a legacy algorithm is refused with a clear text.
TEST(CifradoSobre, AnAlgorithmOpensslLacksIsRefusedClearly) {
  bool cargado = false;
  OSSL_PROVIDER_do_all(
      nullptr,
      [](OSSL_PROVIDER* p, void* c) {
        *static_cast<bool*>(c) |= std::string(OSSL_PROVIDER_get0_name(p)) == "legacy";
        return 1;
      },
      &cargado);
  if (cargado) GTEST_SKIP() << "the legacy provider is already loaded";
  ::setenv("OPENSSL_MODULES", "/sin/modulos", 1);
  AlmacenPrueba almacen;
  Identidad ana("Ana");
  unsigned char* c = nullptr;
  EXPECT_EQ(EncriptarBufferIDEx("DES_CBC", nullptr, &ana.id, B(Datos()), L(Datos()), &c), -2);
  EXPECT_EQ(std::string(ObtenerTextoError()),
            "Error al intentar encriptar el mensaje. El algoritmo de cifrado DES_CBC (DES-CBC) no está disponible en "
            "este sistema.\nNumero de Error 80090008.\nAlgoritmo especificado no válido.");
  EXPECT_GT(EncriptarBufferIDEx("3DES_CBC", nullptr, &ana.id, B(Datos()), L(Datos()), &c), 0);
  LiberarPROP(c);
  ::unsetenv("OPENSSL_MODULES");
}
