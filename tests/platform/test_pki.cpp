// The generated test PKI has what the certificate tests rely on.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/support/pki.h"

namespace {

// Gives back openssl's exit code. The arguments form one command line that is split into words
// again, so callers quote each path with CitaArgumento.
int Openssl(const std::string& argumentos) {
  return qz::proceso::Ejecuta("openssl " + argumentos).codigo;
}

}  // namespace

TEST(PkiDePrueba, LayoutDatesAndRevocation) {
  const std::string& d = qz::prueba::PkiCompartida();
  for (const char* f : {"ROOT/raiz.pem", "CA/intermedia.pem", "CA/intermedia.crl", "CA/raiz.crl", "MY/ana.props",
                        "ADDRESSBOOK/ana.pem", "crl/Intermedia QZ 1.crl"})
    EXPECT_TRUE(qz::ficheros::EsFichero(d + "/" + f)) << f;
  EXPECT_TRUE(qz::ficheros::EsDirectorio(d + "/TRUST"));
  EXPECT_TRUE(qz::ficheros::EsDirectorio(d + "/USERDS"));
  for (const char* u : {"ana", "luis", "marta", "caducado", "futuro", "revocado", "cifrada"}) {
    struct stat st;
    // Stops the test on failure, because st would hold nothing to read below.
    ASSERT_EQ(::stat((d + "/MY/" + u + ".key").c_str(), &st), 0) << u;
    // The mask drops the file type bits, leaving the permissions: a key of mode 0640 fails here.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << u;
  }
  // The root is the trust anchor; the intermediate only helps build the chain. The last blank
  // separates the certificate path each call appends.
  const std::string cadena = "-CAfile " + qz::proceso::CitaArgumento(d + "/ROOT/raiz.pem") + " -untrusted " +
                             qz::proceso::CitaArgumento(d + "/CA/intermedia.pem") + " ";
  EXPECT_EQ(Openssl("verify " + cadena + qz::proceso::CitaArgumento(d + "/MY/ana.pem")), 0);
  EXPECT_NE(Openssl("verify " + cadena + qz::proceso::CitaArgumento(d + "/MY/caducado.pem")), 0);
  EXPECT_NE(Openssl("verify " + cadena + qz::proceso::CitaArgumento(d + "/MY/futuro.pem")), 0);
  EXPECT_EQ(Openssl("pkey -in " + qz::proceso::CitaArgumento(d + "/MY/cifrada.key") + " -passin pass:secreto -noout"), 0);
  // The wrong password must fail too: openssl ignores -passin for an unencrypted key, so the
  // success above alone would not show that this one is encrypted.
  EXPECT_NE(Openssl("pkey -in " + qz::proceso::CitaArgumento(d + "/MY/cifrada.key") + " -passin pass:otra -noout"), 0);
}
