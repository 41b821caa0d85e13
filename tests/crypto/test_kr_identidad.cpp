// Certificate lookup by store prefix and match phase, the data rows, the
// release functions, the settings and the last error.
#include <gtest/gtest.h>

#include <cctype>

#include <cstring>
#include <thread>

#include "crypto/QuillexKR.h"
#include "platform/proceso.h"
#include "platform/registry.h"
#include "tests/crypto/AyudaKR.h"
#include "tests/support/pki.h"

using namespace qz::prueba;

namespace {

// Ana's subject as the library prints it, with E first, C last and ", " between the parts. It
// serves both as expected output and as search text, and the comparisons are exact, accent
// included, so a change in the printed form breaks checks in several tests.
const char* const kDnAna = "E=ana.gil@empresa.test, CN=Ana Gil, OU=Tesorería, O=Empresa Demo, C=ES";

}  // namespace

TEST(BusquedaCertificados, EachPrefixOpensItsStore) {
  AlmacenPrueba almacen;
  struct Caso {
    // A null primero marks a store expected to be empty, where only the count and the error text
    // are checked.
    const char* busqueda;
    int esperados;
    const char* primero;
  };
  const Caso casos[] = {
      {"MY:", 7, kDnAna},
      {"OTHERS:", 7, kDnAna},
      {"CA:", 1, "CN=Intermedia QZ, O=QuillexQZ Pruebas, C=ES"},
      {"ROOT:", 1, "CN=Raiz QZ Pruebas, O=QuillexQZ Pruebas, C=ES"},
      {"TRUST:", 0, nullptr},
      {"USERDS:", 0, nullptr},
  };
  for (const auto& c : casos) {
    // A successful call does not clear the last error, so without this reset a text left by an
    // earlier call would fail the check for an empty text below.
    InicializaError();
    Identidades ids(10);
    const int n = ObtenerCertID(c.busqueda, ids.data(), 10);
    EXPECT_EQ(n, c.esperados) << c.busqueda;
    // The count check above does not stop the test, so this guard keeps a failed search from
    // reading an unfilled ids[0].
    if (c.primero && n > 0) {
      EXPECT_EQ(Sujeto(&ids[0]), c.primero) << c.busqueda;
      EXPECT_EQ(ids[0].fromDisk, 0);
    }
    // An empty search of an empty store is no error.
    if (n == 0) {
      EXPECT_STREQ(ObtenerTextoError(), "") << c.busqueda;
    }
  }
  // Enumeration order is the order of the store's files.
  Identidades ids(10);
  // Must stop on a wrong count, because ids[6] is the last of the seven and is filled only if all
  // of them were found.
  ASSERT_EQ(ObtenerCertID("MY:", ids.data(), 10), 7);
  EXPECT_EQ(Fila(&ids[6], 0), "CN=Usuario Revocado, O=Empresa Demo, C=ES");
}

TEST(BusquedaCertificados, PhasesRunInOrderAndTheFirstThatFindsWins) {
  AlmacenPrueba almacen;
  // luis's friendly name is a word that three other subjects contain.
  almacen.Escribe("MY/luis.props", "FriendlyName=Usuario\nDescription=" + U8(u8"Clave de Luis Pérez") + "\n");
  struct Caso {
    std::string busqueda;
    // The length of this list is also the expected number of matches: three for "usuario", one for
    // the other searches.
    std::vector<std::string> cn;  // a piece of each expected subject, in order
  };
  // "Usuario" and "usuario" differ only in case and take different paths. The first equals luis's
  // friendly name, so the search ends there with one match. The second misses it, because that
  // comparison respects case, and falls through to the subject substring, which ignores case and
  // finds three.
  const Caso casos[] = {
      {"Ana", {"CN=Ana Gil"}},                                   // friendly name
      {"Usuario", {"CN=Luis"}},                                  // friendly name before subjects
      {"Clave de Luis Pérez", {"CN=Luis"}},                      // description, read as UTF-8
      {"usuario", {"Caducado", "Futuro", "Revocado"}},           // subject substring, any case
      {"PÉREZ MUÑOZ", {"CN=Luis"}},                              // cp1252 case folding
      {kDnAna, {"CN=Ana Gil"}},                                  // the subject row text
      {std::string(kDnAna) + ", L=Madrid", {"CN=Ana Gil"}},      // longer stored DN: value prefix
      {"EMAIL=ana.gil@empresa.test, CN=Ana Gil, OU=Tesorería, O=Empresa Demo, C=ES", {"CN=Ana Gil"}},
      {"CN=Luis Pérez Muñoz, O=Empresa Demo", {"CN=Luis"}},      // substring of the DN text
      {"SERIALNUMBER=87654321X + CN=Marta Ruiz, O=Empresa Demo, C=ES", {"CN=Marta"}},
      {"SERIALNUMBER=87654321X CN=Marta Ruiz, O=Empresa Demo, C=ES", {"CN=Marta"}},
  };
  for (const auto& c : casos) {
    Identidades ids(10);
    const int n = ObtenerCertID(c.busqueda.c_str(), ids.data(), 10);
    // The loop below indexes both ids and c.cn up to n, so a larger count than expected has to
    // stop the test here. Comparing by position also fixes the order of the matches.
    ASSERT_EQ(n, static_cast<int>(c.cn.size())) << c.busqueda;
    for (int i = 0; i < n; ++i) EXPECT_NE(Sujeto(&ids[i]).find(c.cn[i]), std::string::npos) << c.busqueda;
  }
}

TEST(BusquedaCertificados, TheSignerIsFoundByItsWholeDnAndSerialOnly) {
  AlmacenPrueba almacen;
  // Gives the strict search a friendly name that the general search would accept, so the "Usuario"
  // row below shows that names are not consulted here.
  almacen.Escribe("MY/luis.props", "FriendlyName=Usuario\n");
  Identidades ana(1);
  ASSERT_EQ(ObtenerCertID(kDnAna, ana.data(), 1), 1);
  // Row 2 holds the serial number. Reading it from the certificate spares the test a fixed value.
  const std::string serie = Fila(&ana[0], 2);
  std::string serieMinusculas = serie;
  // The cast matters because tolower is undefined for a negative char other than EOF.
  for (char& c : serieMinusculas) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // An empty text names nobody, though a store named alone still lists it.
  EXPECT_EQ(ObtenerCertID("", nullptr, 10), 0);
  EXPECT_EQ(ObtenerCertID("MY:", nullptr, 10), 7);
  struct Caso {
    // An empty serie leaves the DN to decide alone; a given one has to match as well, so "01" with
    // Ana's full DN finds nothing.
    std::string dn, serie;
    const char* cn;  // a piece of the subject found, or nothing
  };
  const Caso casos[] = {
      {kDnAna, "", "CN=Ana Gil"},
      {kDnAna, serie, "CN=Ana Gil"},
      {kDnAna, serieMinusculas, "CN=Ana Gil"},
      {kDnAna, "01", nullptr},                                   // another certificate's serial
      {"", "", nullptr},
      {"", serie, nullptr},
      {"Ana", "", nullptr},                                      // friendly name
      {"Usuario", "", nullptr},                                  // friendly name
      {"usuario", "", nullptr},                                  // part of three subjects
      {"CN=Ana Gil", "", nullptr},                               // part of the DN
      {std::string(kDnAna) + ", L=Madrid", "", nullptr},         // a longer DN
      {"EMAIL=ana.gil@empresa.test, CN=Ana Gil, OU=Tesorería, O=Empresa Demo, C=ES", "", "CN=Ana Gil"},
      {"SERIALNUMBER=87654321X + CN=Marta Ruiz, O=Empresa Demo, C=ES", "", "CN=Marta"},
      {"SERIALNUMBER=87654321X CN=Marta Ruiz, O=Empresa Demo, C=ES", "", "CN=Marta"},
  };
  for (const auto& c : casos) {
    Identidades ids(1);
    const int n = ObtenerCertIDFirmante(c.dn.c_str(), c.serie.c_str(), ids.data());
    EXPECT_EQ(n, c.cn ? 1 : 0) << c.dn << " / " << c.serie;
    if (c.cn && n == 1) {
      EXPECT_NE(Sujeto(&ids[0]).find(c.cn), std::string::npos) << c.dn;
    }
    // A miss has to leave the identity without a context and set an error text, even when the DN
    // passed in was empty.
    if (n == 0) {
      EXPECT_EQ(ids[0].context, nullptr);
      EXPECT_STRNE(ObtenerTextoError(), "") << c.dn;
    }
  }
}

TEST(BusquedaCertificados, NoMatchAndMaximumCount) {
  AlmacenPrueba almacen;
  // Zero means that the store was opened and nothing matched; a store that cannot be opened gives
  // -1 instead.
  EXPECT_EQ(ObtenerCertID("CN=Nadie, O=Ninguna", nullptr, 10), 0);
  EXPECT_STREQ(ObtenerTextoError(),
               "Error. Certificado no encontrado.\nNumero de Error 80092004.\nNo se encuentra el objeto o la propiedad.");
  // The code has its top bit set, so as an int it is negative. The cast lets it be compared with
  // the unsigned constant.
  EXPECT_EQ(static_cast<unsigned>(ObtenerNumeroError()), 0x80092004u);

  Identidades ids(3);
  // Marks the slot after the first. The array has room for three but the call allows one, so
  // although "usuario" matches three subjects, this slot must stay null.
  ids[1].context = nullptr;
  EXPECT_EQ(ObtenerCertID("usuario", ids.data(), 1), 1);
  EXPECT_EQ(ids[1].context, nullptr);
  EXPECT_NE(Sujeto(&ids[0]).find("Caducado"), std::string::npos);
  // Without an array the matches are only counted.
  EXPECT_EQ(ObtenerCertID("usuario", nullptr, 0), 3);
  // A successful call leaves the last error as it was.
  EXPECT_EQ(static_cast<unsigned>(ObtenerNumeroError()), 0x80092004u);
}

TEST(BusquedaCertificados, CertificateFilesAndTheDisk) {
  AlmacenPrueba almacen;
  // One PEM holding two certificates, a DER file and a certificates-only PKCS#7.
  almacen.Escribe("ficheros/dos.pem", LeeBytes(almacen.Ruta("ROOT/raiz.pem")) + LeeBytes(almacen.Ruta("CA/intermedia.pem")));
  almacen.Escribe("ficheros/ana.cer", DerDeCertificado(almacen.Ruta("MY/ana.pem")));
  // Needs the openssl program to be available. A non-zero exit code stops the test, since a case
  // below reads the file it writes.
  ASSERT_EQ(qz::proceso::EjecutaArgv({"openssl", "crl2pkcs7", "-nocrl", "-certfile", almacen.Ruta("MY/luis.pem"),
                                      "-certfile", almacen.Ruta("MY/ana.pem"), "-outform", "DER", "-out",
                                      almacen.Ruta("ficheros/dos.p7b")})
                .codigo,
            0);
  struct Caso {
    std::string busqueda;
    int esperados;
    // CER: marks its identities as coming from disk and FILE: does not, even for the same ana.cer.
    int fromDisk;
    // Null for the PKCS#7 file, where the order of the two certificates is left unchecked.
    const char* primero;
  };
  const Caso casos[] = {
      {"CER:" + almacen.Ruta("ficheros/dos.pem"), 2, 1, "CN=Raiz QZ"},
      {"CER:" + almacen.Ruta("ficheros/ana.cer"), 1, 1, "CN=Ana Gil"},
      {"CER:" + almacen.Ruta("ficheros/dos.p7b"), 2, 1, nullptr},
      {"FILE:" + almacen.Ruta("ficheros/ana.cer"), 1, 0, "CN=Ana Gil"},
      {"FILE:" + almacen.Ruta("MY/luis.pem"), 1, 0, "CN=Luis"},
  };
  for (const auto& c : casos) {
    Identidades ids(5);
    ASSERT_EQ(ObtenerCertID(c.busqueda.c_str(), ids.data(), 5), c.esperados) << c.busqueda;
    EXPECT_EQ(ids[0].fromDisk, c.fromDisk) << c.busqueda;
    if (c.primero) {
      EXPECT_NE(Sujeto(&ids[0]).find(c.primero), std::string::npos) << c.busqueda;
    }
  }

  const std::string falta = almacen.Ruta("ficheros/no-existe.cer");
  EXPECT_EQ(ObtenerCertID(("CER:" + falta).c_str(), nullptr, 5), -1);
  // rfind with position 0 can match only at the start, so this is a prefix test. The rest of the
  // message is left out of the comparison.
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido abrir el almacén del certificado " + falta + "\n", 0), 0u)
      << ObtenerTextoError();
  EXPECT_EQ(ObtenerNumeroError(), 2);
  // The same missing path is an open failure (-1) through CER:, but simply no match (0) through
  // FILE:.
  EXPECT_EQ(ObtenerCertID(("FILE:" + falta).c_str(), nullptr, 5), 0);

  // The removable disk: a store file in the configured directory.
  EXPECT_EQ(ObtenerCertID("DISK:", nullptr, 5), -1);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("No se ha podido abrir el Almacen del disquete.", 0), 0u);
  ::setenv("QUILLEXQZ_DISQUETE", almacen.Ruta("disco").c_str(), 1);
  // The failing DISK: search has to come before this point: once the directory is set and
  // StorKR.sto exists in it, the prefix opens.
  almacen.Copia("MY/luis.pem", "disco/StorKR.sto");
  Identidades ids(2);
  // The text after the prefix is searched within that store, as with the other prefixes.
  ASSERT_EQ(ObtenerCertID("DISK:Luis", ids.data(), 2), 1);
  EXPECT_EQ(ids[0].fromDisk, 1);
}

TEST(BusquedaCertificados, StoresThatCannotOpenAndTheRegistryRoot) {
  InstalacionTemporal inst;
  ::unsetenv("QUILLEXQZ_CERTSTORE");
  // A search with no prefix and one with MY: report different texts, so the message tells which
  // form was used.
  const std::pair<const char*, const char*> casos[] = {
      {"", "Error al abrir el almacen PROPIO."},      {"MY:x", "Error al abrir el almacen de MY."},
      {"CA:", "Error al abrir el almacen de CA."},    {"ROOT:", "Error al abrir el almacen de ROOT."},
      {"TRUST:", "Error al abrir el almacen de TRUST."}, {"USERDS:", "Error al abrir el almacen de USERDS."},
      {"OTHERS:", "Error al abrir el almacen de Otros."},
  };
  for (const auto& [busqueda, texto] : casos) {
    EXPECT_EQ(ObtenerCertID(busqueda, nullptr, 1), -1) << busqueda;
    EXPECT_EQ(std::string(ObtenerTextoError()).rfind(texto, 0), 0u) << ObtenerTextoError();
  }
  // The store root also comes from the registry.
  ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CertStore", qz::prueba::PkiCompartida()));
  // The environment variable is still unset, so the root store can only have been found through
  // the registry value just written.
  EXPECT_EQ(ObtenerCertID("ROOT:", nullptr, 0), 1);
}

TEST(DatosCertificado, SixRowsInTheirFormats) {
  AlmacenPrueba almacen;
  Identidades ids(1);
  ASSERT_EQ(ObtenerCertID("Ana", ids.data(), 1), 1);
  t_PropiedadCertificado* filas = nullptr;
  // The return value is the number of rows. Their order is fixed, and other tests rely on it when
  // they ask for row 0 (subject), 2 (serial) or 5 (key usage).
  ASSERT_EQ(ObtenerDatosCertID(&ids[0], &filas), 6);
  const char* nombres[] = {"Subject", "Issuer", "SerialNumber", "Not Before", "Not After", "Uso de la Clave"};
  for (int i = 0; i < 6; ++i) EXPECT_STREQ(filas[i].nombre, nombres[i]);
  EXPECT_STREQ(filas[0].valor, kDnAna);
  EXPECT_STREQ(filas[1].valor, "CN=Intermedia QZ, O=QuillexQZ Pruebas, C=ES");
  EXPECT_STREQ(filas[2].valor, "1000");
  // Each usage ends in a full stop and a space, so the trailing space is part of the expected
  // value.
  EXPECT_STREQ(filas[5].valor, "Cifrado de Datos. Firma Digital. Cifrado de Clave. No Repudio. ");
  // The rows are allocated by the library and released by the caller. This has to happen before
  // the loop below reuses filas.
  LiberarPROP(filas);

  Identidades raiz(1);
  ASSERT_EQ(ObtenerCertID("ROOT:", raiz.data(), 1), 1);
  EXPECT_EQ(Fila(&raiz[0], 5), "Firma de Certificados. Firma de CRL OffLine. ");

  // Dates on a 24-hour clock, serial numbers with their leading zero and
  // their sign byte, no key usage extension.
  struct Caso {
    std::vector<unsigned char> serie;
    const char* serieTexto;
  };
  // Every byte prints as two hex digits, so 0A 1B gives "0A1B". DER integers are signed, so 80,
  // whose top bit is set, needs a 00 in front to stay positive and prints as "0080"; 7F does not
  // need one.
  for (const Caso& c : {Caso{{0x0A, 0x1B}, "0A1B"}, Caso{{0x80}, "0080"}, Caso{{0x7F, 0x00, 0x01}, "7F0001"}}) {
    OpcionesCertificado op;
    op.serie = c.serie;
    // Written as year, month, day, then time: 20210304130509Z must print as 04/03/2021 13:05:09,
    // day first and with the hour unchanged.
    op.desde = "20210304130509Z";
    op.hasta = "20391231235959Z";
    // Without the extension the sixth row still exists with an empty value, so the count stays at
    // 6.
    op.usoClave = false;
    const std::string der = CertificadoDer(op);
    ASSERT_EQ(ObtenerDatosCert(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &filas), 6);
    EXPECT_STREQ(filas[2].valor, c.serieTexto);
    EXPECT_STREQ(filas[3].valor, "04/03/2021 13:05:09");
    EXPECT_STREQ(filas[4].valor, "31/12/2039 23:59:59");
    EXPECT_STREQ(filas[5].valor, "");
    LiberarPROP(filas);
  }
  EXPECT_EQ(ObtenerDatosCert(reinterpret_cast<const unsigned char*>("nada"), 4, &filas), -1);
}

TEST(IdentidadCertificado, CreateCopyAndRelease) {
  AlmacenPrueba almacen;
  const std::string der = DerDeCertificado(almacen.Ruta("MY/luis.pem"));
  KR_CERT_ID id{};
  ASSERT_EQ(CrearCertID(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &id), 1);
  EXPECT_EQ(id.fromDisk, 0);
  unsigned char* copia = nullptr;
  // Returns the length in bytes and hands over a newly allocated copy, which the caller frees with
  // LiberarPROP just like the rows.
  const int n = ObtenerCert(&id, &copia);
  ASSERT_EQ(n, static_cast<int>(der.size()));
  EXPECT_EQ(std::memcmp(copia, der.data(), der.size()), 0);
  LiberarPROP(copia);
  LiberarIdentificador(&id);
  // Releasing clears the context, and that is how the second release can tell there is nothing
  // left to do.
  EXPECT_EQ(id.context, nullptr);
  LiberarIdentificador(&id);  // a second release does nothing
  LiberarPROP(nullptr);

  // An identity found by a search stays valid after its store changed.
  Identidades ids(1);
  ASSERT_EQ(ObtenerCertID("Ana", ids.data(), 1), 1);
  // Removes the file behind an identity already found; reading its subject afterwards must not
  // depend on the store.
  almacen.Borra("MY/ana.pem");
  EXPECT_EQ(Sujeto(&ids[0]), kDnAna);

  // Creation returns 1 on success and 0 on failure, and a failure leaves the context null.
  EXPECT_EQ(CrearCertID(reinterpret_cast<const unsigned char*>("\x30\x03\x02\x01\x01"), 5, &id), 0);
  EXPECT_EQ(id.context, nullptr);
  EXPECT_EQ(std::string(ObtenerTextoError()).rfind("Error al intentar crear el contexto del certificado.", 0), 0u);
}

TEST(ErroresYAjustes, LastErrorSettingsAndViewer) {
  AlmacenPrueba almacen;
  InicializaError();
  EXPECT_STREQ(ObtenerTextoError(), "");
  EXPECT_EQ(ObtenerNumeroError(), 0);
  // Number 0: the message alone.
  Identidades ids(1);
  ASSERT_EQ(ObtenerCertID("Usuario Caducado", ids.data(), 1), 1);
  EXPECT_EQ(ValidarCertificadoIDFecha(&ids[0]), -11);
  EXPECT_STREQ(ObtenerTextoError(), "El certificado ha caducado.");
  char copia[1000];
  // The return value counts the terminating null: 27 characters plus one gives 28.
  EXPECT_EQ(VBObtenerTextoError(copia), static_cast<int>(std::strlen("El certificado ha caducado.") + 1));
  EXPECT_STREQ(copia, "El certificado ha caducado.");
  // Each thread has its own last error.
  std::thread([] { ObtenerCertID("CN=Nadie", nullptr, 1); }).join();
  // The search in the other thread failed and set its own error there; this thread must still see
  // the expiry message.
  EXPECT_STREQ(ObtenerTextoError(), "El certificado ha caducado.");
  EXPECT_EQ(VBObtenerNumeroError(), 0);

  char alg[100];
  // Getter and setter count the terminating null too: 8 + 1 for "3DES_CBC", 3 + 1 for "RC4".
  EXPECT_EQ(KR_getAlgoritmoCifrado(alg), 9);
  EXPECT_STREQ(alg, "3DES_CBC");
  EXPECT_EQ(KR_setAlgoritmoCifrado("RC4"), 4);
  EXPECT_EQ(KR_getAlgoritmoCifrado(alg), 4);
  EXPECT_STREQ(alg, "RC4");
  // Puts back the value this test expected at its start, so that later code does not find RC4 set.
  KR_setAlgoritmoCifrado("3DES_CBC");

  EXPECT_EQ(setPassword("secreto"), 8);
  // The callback writes the password into the buffer it is given and returns its length with the
  // null, here 1 + 1. Having no captures, the lambda converts to a plain function pointer.
  KR_CALLBACK_PASS cb = [](char* p) {
    std::strcpy(p, "x");
    return 2;
  };
  EXPECT_EQ(setCallBackPass(cb), cb);
  setCallBackPass(nullptr);

  EXPECT_STREQ(DameTipoPKI(), "CryptoAPI (Microsoft)");
  // With no viewer callback set, nothing is shown and the result is 0.
  EXPECT_EQ(MostrarCertID(nullptr, "t", &ids[0]), 0);
  // Static so that the lambda can reach it without a capture, which would prevent its conversion
  // to a function pointer.
  static std::string tituloVisto;
  KR_setCallBackMostrarCert([](void*, const char* titulo, KR_CERT_ID* id) {
    tituloVisto = titulo;
    return id && id->context ? 7 : -1;
  });
  // The callback's own result is passed back, so 7 also shows that it received an identity with a
  // context. A null title is replaced by the default "QuillexKR".
  EXPECT_EQ(MostrarCertID(nullptr, nullptr, &ids[0]), 7);
  EXPECT_EQ(tituloVisto, "QuillexKR");
  KR_setCallBackMostrarCert(nullptr);

  almacen.Escribe("ana.der", DerDeCertificado(almacen.Ruta("MY/ana.pem")));
  // Takes a file path rather than an identity: 1 for a readable certificate, 0 both for a file
  // that holds a key and for a missing one.
  EXPECT_EQ(VBMostrarCert(nullptr, almacen.Ruta("ana.der").c_str()), 1);
  EXPECT_EQ(VBMostrarCert(nullptr, almacen.Ruta("MY/ana.key").c_str()), 0);
  EXPECT_EQ(VBMostrarCert(nullptr, almacen.Ruta("no-existe").c_str()), 0);
}
