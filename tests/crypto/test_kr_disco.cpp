// Keys kept on the removable disk: written encrypted with the disk password,
// found with "DISK:", used for one signature after the right password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "tests/crypto/AyudaKR.h"

using namespace qz::prueba;

namespace {

const std::string kTexto = "fichero de pagos\r\n";

int Firma(KR_CERT_ID* id) {
  unsigned char* f = nullptr;
  const int n = FirmarBuffer(1, id, B(kTexto), L(kTexto), &f);
  if (n > 0) {
    char* sujeto = nullptr;
    EXPECT_GT(VerificarFirmaBufferAttached(f, n, nullptr, nullptr, &sujeto, nullptr), 0);
    LiberarPROP(sujeto);
  }
  LiberarPROP(f);
  return n;
}

}  // namespace

TEST(ClavesDisco, ExportedKeySignsAfterTheRightPasswordOnly) {
  AlmacenPrueba almacen;
  const std::string disco = almacen.Ruta("disco");
  qz::ficheros::CreaDirectorios(disco);
  KR_CERT_ID ana{};
  ASSERT_EQ(ObtenerCertID("Ana", &ana, 1), 1);

  EXPECT_EQ(ExportaDisquete(&ana, "clave-disco"), -4);  // no disk directory configured
  ::setenv("QUILLEXQZ_DISQUETE", disco.c_str(), 1);
  EXPECT_EQ(ExportaDisquete(&ana, ""), -4);  // a key no password protects is never written
  EXPECT_STREQ(ObtenerTextoError(), "No ha introducido su clave.");
  ASSERT_EQ(ExportaDisquete(&ana, "clave-disco"), 1) << ObtenerTextoError();

  // The key file: the subject's values, encrypted PKCS#8, readable by its owner only.
  const std::string pvk = disco + "/ES, Empresa Demo, Tesorería, Ana Gil, ana.gil@empresa.test.pvk";
  struct stat st {};
  ASSERT_EQ(::stat(pvk.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  const std::string clave = LeeBytes(pvk);
  EXPECT_NE(clave.find("-----BEGIN ENCRYPTED PRIVATE KEY-----"), std::string::npos);
  EXPECT_EQ(clave.find("BEGIN PRIVATE KEY"), std::string::npos);
  EXPECT_EQ(Openssl({"pkey", "-in", pvk, "-passin", "pass:clave-disco", "-noout"}), 0);
  EXPECT_NE(Openssl({"pkey", "-in", pvk, "-passin", "pass:otra", "-noout"}), 0);
  LiberarIdentificador(&ana);

  KR_CERT_ID disk{};
  ASSERT_EQ(ObtenerCertID("DISK:", &disk, 1), 1);
  EXPECT_EQ(disk.fromDisk, 1);
  EXPECT_NE(Sujeto(&disk).find("CN=Ana Gil"), std::string::npos);

  struct Caso {
    const char* password;  // null: no callback
    int codigo;
    const char* texto;
  };
  const Caso casos[] = {
      {nullptr, -3, "Falta la funcion de CallBack para el password del disquete."},
      {"", -3, "No ha introducido su clave."},
      {"otra", -3, "Password incorrecta."},
      {"clave", -3, "Password incorrecta."},              // a prefix of the password
      {"clave-disco-larga", -3, "Password incorrecta."},  // the password and more
  };
  for (const auto& c : casos) {
    if (c.password) setPassword(c.password);
    else setCallBackPass(nullptr);
    EXPECT_EQ(Firma(&disk), c.codigo) << (c.password ? c.password : "(none)");
    EXPECT_STREQ(ObtenerTextoError(), c.texto);
  }
  setPassword("clave-disco");
  EXPECT_GT(Firma(&disk), 0) << ObtenerTextoError();
  EXPECT_GT(Firma(&disk), 0);  // again: the key stays on the disk only

  // A co-signature with the disk key.
  unsigned char* f = nullptr;
  const int n = FirmarBuffer(1, &disk, B(kTexto), L(kTexto), &f);
  ASSERT_GT(n, 0);
  unsigned char* dos = nullptr;
  const int m = CoFirmarBuffer(&disk, f, n, &dos);
  EXPECT_GT(m, 0) << ObtenerTextoError();
  EXPECT_EQ(VerificarFirmaBufferAttachedEx(dos, m, nullptr, nullptr, nullptr, nullptr, 5), 2);
  LiberarPROP(f);
  LiberarPROP(dos);

  // A key in the clear on the disk is refused: nothing would check the password.
  almacen.Copia("MY/ana.key", pvk);
  EXPECT_EQ(Firma(&disk), -3);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido Importar la clave privada del disquete\n", 0), 0u);
  // No key file at all.
  std::remove(pvk.c_str());
  EXPECT_EQ(Firma(&disk), -3);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error al leer el fichero de claves", 0), 0u);
  setCallBackPass(nullptr);
  LiberarIdentificador(&disk);
}

// Where the store cannot be made (a directory holds its name) the export
// fails as a store not made, and leaves no key without its certificate.
TEST(ClavesDisco, AStoreThatCannotBeMadeLeavesNothing) {
  AlmacenPrueba almacen;
  const std::string disco = almacen.Ruta("disco");
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(disco + "/StorKR.sto"));
  KR_CERT_ID ana{};
  ASSERT_EQ(ObtenerCertID("Ana", &ana, 1), 1);
  ::setenv("QUILLEXQZ_DISQUETE", disco.c_str(), 1);
  EXPECT_EQ(ExportaDisquete(&ana, "clave-disco"), -5);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido crear el almacen en el disco.", 0), 0u);
  ::unsetenv("QUILLEXQZ_DISQUETE");
  LiberarIdentificador(&ana);
  EXPECT_EQ(qz::ficheros::BuscaFicheros(disco, "*").size(), 1u);  // StorKR.sto, the directory
  EXPECT_TRUE(qz::ficheros::EsDirectorio(disco + "/StorKR.sto"));
}
