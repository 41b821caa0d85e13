// The encryption-certificate exchange: a signed list of application names
// that openssl verifies, read back by us (also when openssl signed it), the
// signer's certificate stored in DER, and every failure's error text.
#include "core/workflow/CertCifDes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/pki.h"

namespace qz::prueba {
namespace {

using Lista = std::vector<std::string>;

// The titles the program's certificate viewer was called with.
std::vector<std::string> g_mostrados;
// Stands in for the viewer through the library's callback. It copies each title into a string, so
// the recorded entries don't depend on how long the caller's pointer lives.
int Visor(void*, const char* titulo, KR_CERT_ID*) {
  g_mostrados.push_back(titulo);
  return 1;
}

// The viewer callback is set through a library call and not held by the object under test, so the
// fixture saves the earlier one in SetUp and puts it back in TearDown. Otherwise later tests in
// the same process would still record into g_mostrados.
class CertCifDes : public ::testing::Test {
 protected:
  void SetUp() override {
    // The list is global and outlives each fixture; without this, the counts would include titles
    // from an earlier test.
    g_mostrados.clear();
    anterior = KR_setCallBackMostrarCert(&Visor);
  }
  void TearDown() override { KR_setCallBackMostrarCert(anterior); }
  std::string Ruta(const std::string& nombre) const { return f.Raiz() + "/" + nombre; }
  InstalacionFlujo f;
  KR_CALLBACK_MOSTRAR_CERT anterior = nullptr;
};

TEST_F(CertCifDes, ListaFirmadaIdaYVuelta) {
  CCertCifDes c;
  // A new object reports "." until an operation runs; success then changes it to "Sin Error.".
  EXPECT_EQ(c.DameError(), ".");
  IdentidadUsuario ana("ana");
  ASSERT_EQ(c.GeneraFirmaDescifrar(&ana.id, Ruta("lista.p7b"), {"NOMINAS", "PAGOS"}), 1) << c.DameError();
  EXPECT_EQ(c.DameError(), "Sin Error.");
  // Each name with its separator, no zero byte: 14 bytes.
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(Ruta("lista.p7b")), "NOMINAS;PAGOS;");

  CCertCifDes lector;
  // The earlier entry shows that names read from the list are appended and do not replace what the
  // vector holds.
  Lista nombres{"previo"};
  ASSERT_EQ(lector.ObtenerAplicacionesdeFima(Ruta("lista.p7b"), nombres), 1) << lector.DameError();
  EXPECT_EQ(nombres, (Lista{"previo", "NOMINAS", "PAGOS"}));
  std::string error;
  EXPECT_EQ(lector.DameError(error), 1);
  EXPECT_EQ(error, "Sin Error.");
  // One title after both signing and reading: it comes from the read, since signing alone opens no
  // viewer (Errores signs too and ends with none).
  EXPECT_EQ(g_mostrados, Lista{"Certificado que se usará para cifrar los datos."});

  // The certificate to encrypt for: the signer's, in DER.
  ASSERT_EQ(lector.GrabarCertCifrar(Ruta("lista.p7b"), Ruta("cifrar.cer")), 1) << lector.DameError();
  unsigned char* der = nullptr;
  // The library hands back a buffer that LiberarPROP must release. The length is checked before
  // the cast to size_t, where a negative value would become huge.
  const int n = ObtenerCert(&ana.id, &der);
  ASSERT_GT(n, 0);
  EXPECT_EQ(f.Lee(Ruta("cifrar.cer")), std::string(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n)));
  LiberarPROP(der);
  // Still one: storing the certificate to a path does not open the viewer.
  EXPECT_EQ(g_mostrados.size(), 1u);
  // Without an output path the certificate is shown instead.
  EXPECT_EQ(lector.GrabarCertCifrar(Ruta("lista.p7b"), ""), 1);
  EXPECT_EQ(g_mostrados.size(), 2u);
}

TEST_F(CertCifDes, ListaFirmadaPorOpenssl) {
  // A piece after the last separator is no name.
  f.FirmaAdjunto("A;B;;C", Ruta("lista.p7b"), "luis");
  CCertCifDes c;
  Lista nombres;
  ASSERT_EQ(c.ObtenerAplicacionesdeFima(Ruta("lista.p7b"), nombres), 1) << c.DameError();
  // The empty piece between the two adjacent separators is kept as a name, while "C", which no
  // separator follows, is dropped.
  EXPECT_EQ(nombres, (Lista{"A", "B", ""}));
  ASSERT_EQ(c.GrabarCertCifrar(Ruta("lista.p7b"), Ruta("luis.cer")), 1);
  KR_CERT_ID id{};
  const std::string der = f.Lee(Ruta("luis.cer"));
  // Rebuilding an identity from the stored bytes proves that they parse as a certificate; its
  // first property row is then compared with luis's subject DN.
  ASSERT_EQ(CrearCertID(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &id), 1);
  t_PropiedadCertificado* filas = nullptr;
  ASSERT_GT(ObtenerDatosCertID(&id, &filas), 0);
  EXPECT_EQ(std::string(filas[0].valor), InstalacionFlujo::DN("luis"));
  LiberarPROP(filas);
  LiberarIdentificador(&id);
}

TEST_F(CertCifDes, Errores) {
  IdentidadUsuario ana("ana");
  CCertCifDes generador;
  ASSERT_EQ(generador.GeneraFirmaDescifrar(&ana.id, Ruta("lista.p7b"), {"NOMINAS"}), 1);
  std::string firmado = f.Lee(Ruta("lista.p7b"));
  // The signed content is attached and unencrypted, so its text can be found directly in the DER
  // bytes.
  const std::size_t p = firmado.find("NOMINAS;");
  ASSERT_NE(p, std::string::npos);
  // Replacing one byte ("NOMINAS;" becomes "XOMINAS;") keeps every DER length valid, so the
  // failure comes from verifying the signature and not from parsing.
  firmado[p] = 'X';
  f.Escribe(f.Raiz(), "cambiada.p7b", firmado);

  KR_CERT_ID vacia{};
  Lista nombres{"previo"};
  const std::string falta = Ruta("falta.p7b");
  const std::string sinDirectorio = Ruta("no-existe/lista.p7b");
  // The operations capture by reference, so both failing reads receive the same nombres, which is
  // checked after the loop.
  const struct {
    const char* caso;
    std::function<int(CCertCifDes&)> operacion;
    std::string error;  // the text, or its first line when the library's last error follows
  } casos[] = {
      {"lista cambiada", [&](CCertCifDes& o) { return o.ObtenerAplicacionesdeFima(Ruta("cambiada.p7b"), nombres); },
       "Error al verificar la firma.\n"},
      {"certificado de lista cambiada", [&](CCertCifDes& o) { return o.GrabarCertCifrar(Ruta("cambiada.p7b"), Ruta("x.cer")); },
       "Error al verificar la firma.\n"},
      {"lista que falta", [&](CCertCifDes& o) { return o.ObtenerAplicacionesdeFima(falta, nombres); },
       "El fichero " + falta + " no se puede abrir en modo lectura."},
      {"firma sin identidad", [&](CCertCifDes& o) { return o.GeneraFirmaDescifrar(&vacia, Ruta("y.p7b"), {"A"}); },
       "Error al generar la Firma.\n"},
      {"lista que no se puede grabar", [&](CCertCifDes& o) { return o.GeneraFirmaDescifrar(&ana.id, sinDirectorio, {"A"}); },
       "Error al grabar el fichero de Firma."},
      {"certificado que no se puede grabar",
       [&](CCertCifDes& o) { return o.GrabarCertCifrar(Ruta("lista.p7b"), sinDirectorio); },
       "Error al grabar el Certificado."},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    CCertCifDes o;
    EXPECT_EQ(c.operacion(o), 0);
    const std::string e = o.DameError();
    // A trailing line break in the expected text marks the cases where the library's own error
    // follows. That error is read before the next library operation, which could replace it.
    if (c.error.ends_with('\n')) {
      EXPECT_EQ(e, c.error + ObtenerTextoError());
    } else {
      EXPECT_EQ(e, c.error);
    }
    // A later success clears the text.
    EXPECT_EQ(o.GrabarCertCifrar(Ruta("lista.p7b"), Ruta("bien.cer")), 1);
    EXPECT_EQ(o.DameError(), "Sin Error.");
  }
  // Neither failed read added a name or removed the earlier one.
  EXPECT_EQ(nombres, Lista{"previo"});
  // A certificate whose list fails verification is not written, and a failed signing leaves no
  // output file.
  EXPECT_FALSE(qz::ficheros::Existe(Ruta("x.cer")));
  EXPECT_FALSE(qz::ficheros::Existe(Ruta("y.p7b")));
  EXPECT_TRUE(g_mostrados.empty());
}

}  // namespace
}  // namespace qz::prueba
