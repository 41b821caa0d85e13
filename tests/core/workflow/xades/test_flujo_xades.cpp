// The workflow's XAdES checks with the real ConsolaFirmas and our
// XML-signature service: files signed and co-signed through the console
// program, then listed, checked for one user and, received, given a state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/support/programas.h"
#include "tests/tools/ServicioFirmaXml/entorno_xades.h"

namespace qz::prueba {
namespace {

using qz::perfiles::PonTexto;

// The environment member is declared before the profiles object, so it is built first and
// destroyed last. Each test gets a fresh pair. The helpers assert inside void functions: a failed
// one ends that helper alone, SetUp runs on, and the test body is then skipped.
class FlujoXades : public ::testing::Test {
 protected:
  void SetUp() override {
    // The workflow finds ConsolaFirmas in the installation directory.
    ASSERT_EQ(::symlink((DirectorioProgramas() + "/ConsolaFirmas").c_str(),
                        (e_.Instalacion().Instalacion() + "/ConsolaFirmas").c_str()),
              0);
    // The second argument decides what Aplicacion stores in szPlantillaXades: EMI, with 3, gets
    // the enveloped signing template, and REC, with 4, gets the policy file.
    Aplicacion("EMI", 3);
    Aplicacion("REC", 4);
    Usuario("ANA", 0, "ana");
    Usuario("LUIS", 0, "luis");
    Usuario("MARTA", 1, "marta");
    for (const char* u : {"ANA", "LUIS", "MARTA"}) Relaciona(u, "EMI");
    Relaciona("MARTA", "REC");
    // The reception test compares these bytes, line ends included, with the data that comes out at
    // REC.
    e_.Instalacion().Escribe(Ruta("EMI", "datos/PAGOS.TXT"), "0180ES1234 ORDENANTE\r\n0880 TOTAL 000150000\r\n");
  }

  // The call to qz::prueba::Aplicacion has to be qualified, because inside the class the plain
  // name finds this member. Usuario below does the same.
  void Aplicacion(const std::string& nombre, int sentido) {
    t_Aplicacion a = qz::prueba::Aplicacion(nombre, sentido, "XADES_ENVELOPED");
    a.iAttached = 1;
    PonTexto(a.szDirDatos, Ruta(nombre, "datos"));
    PonTexto(a.szDirFirmas, Ruta(nombre, "firmas"));
    PonTexto(a.szDirEnvio, "");
    // Signing applications name their template; verifying ones the policy.
    PonTexto(a.szPlantillaXades, sentido == 3 ? e_.Plantilla("pln-envped-BES.xml")
                                              : e_.Instalacion().Instalacion() + "/XAdES/politicas/politica-BES.xml");
    ASSERT_EQ(perfiles_.InsertarAplicacion(&a, true), 1);
    // The record holds just the paths; the directories themselves are made here, under the same
    // Ruta that filled the record.
    qz::ficheros::CreaDirectorios(Ruta(nombre, "datos"));
    qz::ficheros::CreaDirectorios(Ruta(nombre, "firmas"));
  }
  void Usuario(const std::string& alias, int tipo, const std::string& pki) {
    t_Usuario u = qz::prueba::Usuario(alias, tipo, EntornoXades::DN(pki));
    ASSERT_EQ(perfiles_.InsertarUsuario(&u, true), 1);
  }
  void Relaciona(const std::string& usuario, const std::string& app) {
    t_RelUsuarioGrupoAplicacion r = Relacion(usuario, "", app);
    ASSERT_EQ(perfiles_.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
  }
  std::string Ruta(const std::string& app, const std::string& relativa) const {
    return e_.Instalacion().Trabajo() + "/" + app + "/" + relativa;
  }
  // Signs (or co-signs, naming the .xsig) through ConsolaFirmas.
  void Firma(const std::string& app, const std::string& fichero, const std::string& usuario, const std::string& pki) {
    // The console runs as a process of its own, so it and the workflow meet only in the profiles
    // and the files on disk. The assertion prints its output when the exit code is not 0.
    const SalidaPrograma r = EjecutaConstruido(
        "ConsolaFirmas", {"-QZ" + app, "-C" + fichero, "-A" + usuario, "-DN" + EntornoXades::DN(pki)});
    ASSERT_EQ(r.codigo, 0) << r.texto;
  }

  EntornoXades e_;
  CPerfilesQZ perfiles_;
};

TEST_F(FlujoXades, FirmantesYFirmaDelUsuarioConLaConsolaReal) {
  // The order matters: the first call produces PAGOS.TXT.xsig, and the second names that file to
  // add LUIS to it.
  Firma("EMI", "PAGOS.TXT", "ANA", "ana");
  Firma("EMI", "PAGOS.TXT.xsig", "LUIS", "luis");

  CFicherosAplicacionQZ flujo;
  std::vector<std::string> usuarios, sujetos;
  std::string importe;
  ASSERT_EQ(flujo.DameFirmantesFichero("PAGOS.TXT", "EMI", usuarios, sujetos, importe), 2);
  // The order of the signers is not part of what is tested. Users and subjects are sorted
  // separately, so after this an index no longer pairs a user with a subject.
  std::sort(usuarios.begin(), usuarios.end());
  EXPECT_EQ(usuarios, (std::vector<std::string>{"ANA", "LUIS"}));
  std::sort(sujetos.begin(), sujetos.end());
  std::vector<std::string> dns = {EntornoXades::DN("ana"), EntornoXades::DN("luis")};
  std::sort(dns.begin(), dns.end());
  EXPECT_EQ(sujetos, dns);

  // Starting at 7 shows that the call itself writes the 0.
  int invalida = 7;
  EXPECT_EQ(flujo.VerificaFirmaEmision("EMI", "ANA", "PAGOS.TXT", 1, &invalida), 1);
  EXPECT_EQ(invalida, 0);
  // MARTA belongs to EMI but has not signed: 0 with invalida at 0 means her signature is absent.
  // The damaged file below also gives 0, but with invalida at 1.
  EXPECT_EQ(flujo.VerificaFirmaEmision("EMI", "MARTA", "PAGOS.TXT", 1, &invalida), 0);
  EXPECT_EQ(invalida, 0);
  // Nothing is left in the control directory.
  for (const auto& f : qz::ficheros::BuscaFicheros(Ruta("EMI", "datos/TMP.XD"), "*"))
    ADD_FAILURE() << "left behind: " << f.nombre;

  // A signature changed after signing: the service rejects it.
  const std::string firma = Ruta("EMI", "firmas/PAGOS.TXT.xsig");
  std::string xml = e_.Instalacion().Lee(firma);
  // The search leaves out the closing bracket, since the tag may carry attributes. The file holds
  // two signatures, and the first one found is damaged.
  const std::size_t p = xml.find("<ds:SignatureValue");
  ASSERT_NE(p, std::string::npos);
  // With the bracket at position 100, v is 105, the fifth character of the value. Writing A, or B
  // where an A stood, always changes it and stays within the base64 alphabet, so the XML still
  // parses and it is the signature that fails.
  const std::size_t v = xml.find('>', p) + 5;
  xml[v] = xml[v] == 'A' ? 'B' : 'A';
  e_.Instalacion().Escribe(firma, xml);
  usuarios.clear();
  // One bad signature of the two spoils the whole file: the listing gives -1 instead of the
  // remaining signer.
  EXPECT_EQ(flujo.DameFirmantesFichero("PAGOS.TXT", "EMI", usuarios, sujetos, importe), -1);
  EXPECT_EQ(flujo.m_sUltimoMensajeFirma, "\"PAGOS.TXT.xsig\": error firma incorrecta (XAdES).");
  EXPECT_EQ(flujo.VerificaFirmaEmision("EMI", "ANA", "PAGOS.TXT", 1, &invalida), 0);
  EXPECT_EQ(invalida, 1);
}

TEST_F(FlujoXades, EstadoDeUnFicheroRecibidoConLaConsolaReal) {
  // MARTA signs at the other end; her signature file arrives.
  Firma("EMI", "PAGOS.TXT", "MARTA", "marta");
  // Only the signature file travels. REC has no PAGOS.TXT yet, so the copy compared further down
  // must have been taken out of the signature.
  ASSERT_EQ(qz::ficheros::CopiaFichero(Ruta("EMI", "firmas/PAGOS.TXT.xsig"), Ruta("REC", "firmas/PAGOS.TXT.xsig"),
                                       false),
            0);
  CFicherosAplicacionQZ flujo;
  std::string codigo;
  t_Usuario marta{}, luis{};
  // Both users are read back from the profiles, so they carry the subject names stored in SetUp.
  // LUIS has a certificate, but not one that signed this file, hence his 0.
  ASSERT_EQ(flujo.LeerUsuario("MARTA", &marta), 1);
  ASSERT_EQ(flujo.LeerUsuario("LUIS", &luis), 1);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(marta, "REC", Ruta("REC", "datos"), "PAGOS.TXT.xsig",
                                                            codigo, nullptr),
            1);
  EXPECT_EQ(codigo, "00");
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(luis, "REC", Ruta("REC", "datos"), "PAGOS.TXT.xsig",
                                                            codigo, nullptr),
            0);
  // Asked with no certificate: the signers the profiles know.
  std::vector<std::string> firmantes;
  // NADIE is built on the spot and was never inserted in the profiles. With no subject to look
  // for, the 0 does not mean unsigned; the result is in firmantes.
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(qz::prueba::Usuario("NADIE", 1), "REC",
                                                            Ruta("REC", "datos"), "PAGOS.TXT.xsig", codigo, &firmantes),
            0);
  EXPECT_EQ(firmantes, std::vector<std::string>{EntornoXades::DN("marta")});
  // The signed data came out into the data directory.
  EXPECT_EQ(e_.Instalacion().Lee(Ruta("REC", "datos/PAGOS.TXT")), e_.Instalacion().Lee(Ruta("EMI", "datos/PAGOS.TXT")));

  // The service is gone: 11.
  e_.ConfiguraPuerto(1);
  // This step comes last because the test does not put the service's port back. The capture keeps
  // the console notice out of the test output, and has to be closed by GetCapturedStdout below.
  testing::internal::CaptureStdout();
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(marta, "REC", Ruta("REC", "datos"), "PAGOS.TXT.xsig",
                                                            codigo, nullptr),
            11);
  testing::internal::GetCapturedStdout();
}

}  // namespace
}  // namespace qz::prueba
