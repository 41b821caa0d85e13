// Golden texts of the DN renderer and of ValoresDN.
#include <gtest/gtest.h>
#include <openssl/asn1.h>

#include <cstring>

#include "crypto/QuillexKR.h"
#include "tests/crypto/AyudaKR.h"

using namespace qz::prueba;

namespace {

std::string SujetoDe(const std::vector<AtributoDN>& sujeto) {
  OpcionesCertificado op;
  op.sujeto = sujeto;
  const std::string der = CertificadoDer(op);
  t_PropiedadCertificado* filas = nullptr;
  if (ObtenerDatosCert(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &filas) != 6)
    return "<error>";
  std::string s = filas[0].valor;
  EXPECT_EQ(s, std::string(filas[1].valor));  // self-signed: the issuer is the same name
  LiberarPROP(filas);
  return s;
}

}  // namespace

TEST(TextoDN, WindowsX500ReversedForm) {
  struct Caso {
    std::vector<AtributoDN> sujeto;
    std::string esperado;  // cp1252
  };
  const Caso casos[] = {
      {{{"C", "ES"}, {"O", "Empresa"}, {"CN", "Ana Gil"}}, "CN=Ana Gil, O=Empresa, C=ES"},
      // Short names of the usual attributes, others by their OID.
      {{{"C", "ES"}, {"ST", "Madrid"}, {"L", "Getafe"}, {"street", "Calle Mayor 1"}, {"O", "Empresa"},
        {"OU", "Pagos"}, {"title", "Jefa"}, {"GN", "Ana"}, {"SN", "Gil"}, {"serialNumber", "IDCES-12345678Z"},
        {"2.5.4.97", "VATES-A12345678"}, {"emailAddress", "ana@empresa.test"}, {"DC", "empresa"}},
       "DC=empresa, E=ana@empresa.test, OID.2.5.4.97=VATES-A12345678, SERIALNUMBER=IDCES-12345678Z, SN=Gil, "
       "G=Ana, T=Jefa, OU=Pagos, O=Empresa, STREET=Calle Mayor 1, L=Getafe, S=Madrid, C=ES"},
      // Multi-valued RDN: its attributes keep their encoded order, joined by " + ".
      {{{"C", "ES"}, {"CN", "Marta Ruiz"}, {"serialNumber", "87654321X", true}},
       "SERIALNUMBER=87654321X + CN=Marta Ruiz, C=ES"},
      // Values with separators are quoted, quotes inside doubled.
      {{{"O", "Empresa, S.A."}, {"CN", "Ana \"La Jefa\""}}, "CN=\"Ana \"\"La Jefa\"\"\", O=\"Empresa, S.A.\""},
      {{{"CN", "a+b"}, {"OU", "x=y"}, {"L", "#1"}, {"ST", "<z>"}, {"O", "p;q"}},
       "O=\"p;q\", S=\"<z>\", L=\"#1\", OU=\"x=y\", CN=\"a+b\""},
      {{{"CN", " con blanco "}, {"O", "sin-nada.especial"}}, "O=sin-nada.especial, CN=\" con blanco \""},
      // UTF-8 values as cp1252; what cp1252 lacks becomes '?'.
      {{{"CN", U8(u8"Luis Pérez Muñoz")}, {"O", U8(u8"Ñandú € Ω")}}, "O=Ñandú € ?, CN=Luis Pérez Muñoz"},
      // Other string types: T61 bytes are Latin-1, PrintableString as it is.
      {{{"CN", "P\xE9rez", false, V_ASN1_T61STRING}, {"C", "ES", false, V_ASN1_PRINTABLESTRING}},
       "C=ES, CN=Pérez"},
  };
  for (const auto& c : casos) EXPECT_EQ(SujetoDe(c.sujeto), c.esperado);
}

TEST(TextoDN, ValoresDN) {
  struct Caso {
    const char* dn;
    const char* valores;
  };
  const Caso casos[] = {
      {"CN=ANA, O=EMPRESA, C=ES", "ANA*EMPRESA*ES*"},
      {"CN=Ana Gil, O=Empresa, C=ES", "Ana Gil*Empresa*ES*"},
      {"E=ana@x.es,CN=Ana Gil", "ana@x.es*Ana Gil*"},
      // Quotes are not special and empty pieces are skipped.
      {"O=\"A, B\", C=ES", "\"A*ES*"},
      {"CN=,O=X", "O=X*"},
      {"", ""},
      {"sin igual", ""},
  };
  for (const auto& c : casos) {
    char out[450];
    std::memset(out, 0, sizeof out);
    EXPECT_EQ(quillexkr::ValoresDN(c.dn, out), 0);
    EXPECT_STREQ(out, c.valores) << c.dn;
  }
  // No terminator is written, and at most 449 characters.
  char out[450];
  std::memset(out, 'x', sizeof out);
  quillexkr::ValoresDN("CN=ANA", out);
  EXPECT_EQ(std::string(out, 5), "ANA*x");
  std::string largo = "CN=" + std::string(600, 'a');
  std::memset(out, 0, sizeof out);
  quillexkr::ValoresDN(largo.c_str(), out);
  EXPECT_EQ(std::strlen(out), 447u);  // 449 characters of input, "CN=" dropped, '*' added
}
