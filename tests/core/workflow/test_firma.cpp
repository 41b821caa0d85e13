// Signing data files: PKCS#7 first signature, co-signature and detached
// signature read back by openssl and by the signer listing; two users
// co-signing at once; XAdES through a stand-in ConsolaFirmas; the
// certificate questions of a signed file; the delete and move helpers; the
// automatic signer's run; signed comments.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

// Holds a lone \xF1 byte, which is not valid UTF-8, and CRLF line ends. A test that gets this
// exact string back from a signature therefore shows that no character set or line end was
// converted on the way. The backslash after \xF1 ends the hex escape; a hex digit put there would
// be read as part of it.
const std::string kContenido = "0180ES1234 CABECERA\r\n0280 detalle con \xF1\r\n0880 TOTAL\r\n";

// Fixture with five applications, one for each signing mode under test, and two users who may sign
// in all of them. GoogleTest builds a new object for each test, so every test starts from its own
// installation.
class Firma : public ::testing::Test {
 protected:
  void SetUp() override {
    // The cache belongs to the process, not to the fixture, so it outlives a test. Without this
    // call a check remembered from an earlier test could answer for a file of this one.
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    f_.Aplicacion("ADJ", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
    // With the default options each signer gets a separate file, F.TXT.ANA.p7b for example,
    // whereas ADJ keeps all its signers in F.TXT.p7b.
    f_.Aplicacion("SEP");
    f_.Aplicacion("XEMI", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
    f_.Aplicacion("XUNA", {.modo = "XADES_ENVELOPING_EXPLICITA", .attached = qz::flujo::kAttached});
    f_.Aplicacion("XSEP", {.modo = "XADES_DETACHED_EXTERNA"});
    for (const std::string u : {"ana", "luis"}) {
      const std::string alias = u == "ana" ? "ANA" : "LUIS";
      // The profile takes the DN and serial number of the user's test certificate. The signer
      // listing needs them to turn a signature back into the alias ANA or LUIS.
      f_.Usuario(Usuario(alias, 0, InstalacionFlujo::DN(u), InstalacionFlujo::Serie(u)));
      for (const char* app : {"ADJ", "SEP", "XEMI", "XUNA", "XSEP"}) f_.Relacion(Relacion(alias, "", app));
    }
  }
  std::string Control(const std::string& app) const { return f_.Datos(app) + "/TMP.XD"; }

  InstalacionFlujo f_;
};

TEST_F(Firma, Pkcs7PrimeraCofirmaYSeparada) {
  f_.Escribe(f_.Datos("ADJ"), "F.TXT", kContenido);
  f_.Escribe(f_.Datos("SEP"), "F.TXT", kContenido);
  IdentidadUsuario ana("ana"), luis("luis");
  CFicherosAplicacionQZ flujo;

  // The first signature carries the data; the second adds its signer.
  EXPECT_GE(flujo.FirmaFicheroQZ(&ana.id, "ADJ", "ANA", "F.TXT"), 1) << ObtenerTextoError();
  // Only the signature file is passed, so the content must come from inside it. The detached check
  // further down has to pass the data file as well.
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(f_.Firmas("ADJ") + "/F.TXT.p7b"), kContenido);
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("ADJ", "F.TXT"), std::vector<std::string>{"ANA"});
  EXPECT_GE(flujo.FirmaFicheroQZ(&luis.id, "ADJ", "LUIS", "F.TXT"), 1) << ObtenerTextoError();
  // The co-signature is written into the same file and must leave the signed content as it was.
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(f_.Firmas("ADJ") + "/F.TXT.p7b"), kContenido);
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("ADJ", "F.TXT"), (std::vector<std::string>{"ANA", "LUIS"}));

  // Detached: one file per signer.
  EXPECT_GE(flujo.FirmaFicheroQZ(&ana.id, "SEP", "ANA", "F.TXT"), 1);
  EXPECT_GE(flujo.FirmaFicheroQZ(&luis.id, "SEP", "LUIS", "F.TXT"), 1);
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("SEP")), (std::set<std::string>{"F.TXT.ANA.p7b", "F.TXT.LUIS.p7b"}));
  const std::string datos = f_.Datos("SEP") + "/F.TXT";
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(f_.Firmas("SEP") + "/F.TXT.LUIS.p7b", datos), kContenido);
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("SEP", "F.TXT"), (std::vector<std::string>{"ANA", "LUIS"}));

  // The whole list is compared, so an additional record would fail too. The SEP signatures made in
  // between do not appear, because each application has its own log.
  EXPECT_EQ(f_.Log("ADJ"), (std::vector<std::string>{"ANA ha firmado el fichero F.TXT",
                                                      "LUIS ha firmado el fichero F.TXT"}));
  // No lock file is left behind.
  EXPECT_TRUE(qz::ficheros::BuscaFicheros(f_.Firmas("ADJ"), ".*").empty());

  // Failures are logged with their cause.
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "ADJ", "ANA", "FALTA.TXT"), -1);
  // Stops the test here if the record is missing, since the next line reads index 2.
  ASSERT_EQ(f_.Log("ADJ").size(), 3u);
  // rfind with position 0 tests how the record begins. The cause that follows is left open.
  EXPECT_EQ(f_.Log("ADJ")[2].rfind("ANA no ha podido firmar FALTA.TXT. Causa: ", 0), 0u) << f_.Log("ADJ")[2];
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "NOEXISTE", "ANA", "F.TXT"), -1);
}

TEST_F(Firma, DosUsuariosCofirmandoALaVezNoPierdenFirmas) {
  constexpr int kFicheros = 6;
  for (int i = 0; i < kFicheros; ++i) f_.Escribe(f_.Datos("ADJ"), "F" + std::to_string(i), kContenido);
  // Start gate for the two threads: each adds one when it is ready and then waits until the count
  // is 2.
  std::atomic<int> listos{0};
  const auto firma = [&](const std::string& usuario, const std::string& alias) {
    // The identity and the flow object belong to one thread and are built before the gate. The
    // time they take to set up cannot give either user a head start.
    IdentidadUsuario id(usuario);
    CFicherosAplicacionQZ flujo;
    ++listos;
    while (listos.load() < 2) std::this_thread::yield();
    // Both begin with no signature file and race on every file.
    for (int i = 0; i < kFicheros; ++i)
      EXPECT_GE(flujo.FirmaFicheroQZ(&id.id, "ADJ", alias, "F" + std::to_string(i)), 1);
  };
  // The lambda holds references to locals of this test, such as the gate, so both threads must be
  // joined before the function ends. The joins also guarantee that all signing is over before the
  // files are read.
  std::thread a(firma, "ana", "ANA"), l(firma, "luis", "LUIS");
  a.join();
  l.join();
  for (int i = 0; i < kFicheros; ++i) {
    std::vector<std::string> u = InstalacionFlujo::UsuariosFirmantes("ADJ", "F" + std::to_string(i));
    // Who signs first differs from run to run and from file to file, so the names are sorted
    // before comparing. If one user had overwritten the other's signature, a name would be missing
    // here.
    std::sort(u.begin(), u.end());
    EXPECT_EQ(u, (std::vector<std::string>{"ANA", "LUIS"})) << "F" << i;
  }
}

TEST_F(Firma, XadesAtravesDeConsolaFirmas) {
  f_.Escribe(f_.Datos("XEMI"), "N.TXT", "datos");
  IdentidadUsuario ana("ana"), luis("luis");
  CFicherosAplicacionQZ flujo;
  // The first signature names the data file; the DN travels as one argument.
  f_.ConsolaFirmasFalsa(0, Control("XEMI"), std::nullopt);
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "XEMI", "ANA", "N.TXT"), 1);
  // Once the signature file exists, the next one names it.
  f_.Escribe(f_.Firmas("XEMI"), "N.TXT.xsig", "<firma/>");
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "XEMI", "ANA", "N.TXT"), 1);
  const auto llamadas = f_.LlamadasConsola();
  ASSERT_EQ(llamadas.size(), 2u);
  // Each recorded call holds its arguments one per line. A DN contains spaces, so if it had been
  // split into several arguments it would show here as additional lines.
  EXPECT_EQ(llamadas[0], "-QZXEMI\n-FN.TXT\n-AANA\n-DN" + InstalacionFlujo::DN("ana"));
  EXPECT_EQ(llamadas[1], "-QZXEMI\n-FN.TXT.xsig\n-AANA\n-DN" + InstalacionFlujo::DN("ana"));

  // One way for the external program to fail: its exit code, the control file it leaves, and what
  // the caller must then see in the message, in the log and on disk.
  struct Caso {
    int codigo;
    std::optional<std::string> control;
    std::string mensaje;
    bool registro;       // a failure record in the secure log
    bool controlQueda;   // the control file stays
  };
  const std::string sinServidor = "no se ha podido establecer conexión con el servidor XAdES.";
  // Code 5 takes its message from the control text after the leading number: "12 La firma..."
  // gives " La firma...", space included. Code 9 uses the text "anterior" found in the file. Code
  // 7 has a fixed message and is not logged, as the user cancelled. Code 4 also has a fixed
  // message, and leaves the control file alone.
  for (const Caso& c : std::vector<Caso>{
           {5, "12 La firma no es válida\r\nS x\r\n", " La firma no es válida", true, false},
           {9, std::nullopt, "anterior", true, false},
           {7, "07 cancelado\r\n", "Operación cancelada", false, false},
           {4, std::nullopt, sinServidor, true, true},
       }) {
    SCOPED_TRACE(c.codigo);
    // The name comes from N.TXT.xsig and not from N.TXT, because the signature file already exists
    // and is what these calls sign.
    const std::string control = Control("XEMI") + "/N.TXT.xsig.ctrl";
    if (!c.control) f_.Escribe(Control("XEMI"), "N.TXT.xsig.ctrl", "anterior");
    f_.ConsolaFirmasFalsa(c.codigo, Control("XEMI"), c.control);
    // The log keeps growing through the cases, so each one compares with the count taken just
    // before its call.
    const std::size_t antes = f_.Log("XEMI").size();
    EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "XEMI", "ANA", "N.TXT"), -1);
    EXPECT_EQ(flujo.m_sUltimoMensajeFirma.substr(0, c.mensaje.size()), c.mensaje);
    EXPECT_EQ(qz::ficheros::Existe(control), c.controlQueda);
    // Case 4 leaves its control file, which must not reach later steps. Where the file is already
    // gone, the failed removal does no harm.
    std::remove(control.c_str());
    const auto log = f_.Log("XEMI");
    EXPECT_EQ(log.size(), antes + (c.registro ? 1 : 0));
    if (c.registro) {
      EXPECT_EQ(log.back(), "ANA no ha podido firmar N.TXT. Causa: " + flujo.m_sUltimoMensajeFirma);
    }
  }

  // A single-signature mode refuses a second signature.
  f_.Escribe(f_.Datos("XUNA"), "U.TXT", "datos");
  f_.Escribe(f_.Firmas("XUNA"), "U.TXT.xsig", "<firma/>");
  // The existing U.TXT.xsig is enough to refuse, whatever it contains. The result -200 sets this
  // refusal apart from the -1 of a failed signing.
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "XUNA", "ANA", "U.TXT"), -200);
  EXPECT_EQ(f_.Log("XUNA"), std::vector<std::string>{"ANA no ha podido firmar U.TXT. Causa: el modo de firma de la "
                                                     "aplicacíón, XADES_ENVELOPING_EXPLICITA, no admite más de una "
                                                     "firma por fichero."});
  // An XAdES application stored with attached 0 (the administrator's
  // dialog does so for the external detached mode) signs its one file
  // S.TXT.xsig like any XAdES application: the first signature names the
  // data file, the next one co-signs S.TXT.xsig.
  const std::size_t llamadasAntes = f_.LlamadasConsola().size();
  f_.Escribe(f_.Datos("XSEP"), "S.TXT", "datos");
  f_.ConsolaFirmasFalsa(0, Control("XSEP"), std::nullopt);
  EXPECT_EQ(flujo.FirmaFicheroQZ(&ana.id, "XSEP", "ANA", "S.TXT"), 1);
  f_.Escribe(f_.Firmas("XSEP"), "S.TXT.xsig", "<firma/>");
  EXPECT_EQ(flujo.FirmaFicheroQZ(&luis.id, "XSEP", "LUIS", "S.TXT"), 1);
  const auto todas = f_.LlamadasConsola();
  // Earlier runs are still in the list, so the two new ones are counted and indexed from
  // llamadasAntes.
  ASSERT_EQ(todas.size(), llamadasAntes + 2);
  EXPECT_EQ(todas[llamadasAntes], "-QZXSEP\n-FS.TXT\n-AANA\n-DN" + InstalacionFlujo::DN("ana"));
  EXPECT_EQ(todas[llamadasAntes + 1], "-QZXSEP\n-FS.TXT.xsig\n-ALUIS\n-DN" + InstalacionFlujo::DN("luis"));
}

TEST_F(Firma, CertificadoDeLaFirmaYVerificacion) {
  const std::string datosAdj = f_.Escribe(f_.Datos("ADJ"), "F.TXT", kContenido);
  const std::string datosSep = f_.Escribe(f_.Datos("SEP"), "F.TXT", kContenido);
  // openssl makes the signatures here, so the checks below do not depend on our own signing code.
  f_.FirmaOpenssl(datosAdj, f_.Firmas("ADJ") + "/F.TXT.p7b", {"ana", "luis"}, true);
  f_.FirmaOpenssl(datosSep, f_.Firmas("SEP") + "/F.TXT.LUIS.p7b", {"luis"}, false);
  // MARTA has a profile but signed nothing, which gives -1 below; NADIE has no profile at all,
  // which gives -2.
  f_.Usuario(Usuario("MARTA", 0, InstalacionFlujo::DN("marta")));
  CFicherosAplicacionQZ flujo;

  struct Caso {
    std::string app, usuario;
    // A positive value stands for "1 or more"; 0 and negative values must match exactly. Zero is
    // not a failure: ANA's case returns it and still hands out her certificate.
    int resultado;
    std::string sujeto;  // of the identity handed out
  };
  for (const Caso& c : std::vector<Caso>{
           {"ADJ", "LUIS", 1, "luis"},
           {"ADJ", "ANA", 0, "ana"},
           {"ADJ", "MARTA", -1, ""},
           {"ADJ", "NADIE", -2, ""},
           {"OTRA", "ANA", -1, ""},
           {"SEP", "LUIS", 1, "luis"},
       }) {
    SCOPED_TRACE(c.app + " " + c.usuario);
    // Starts zeroed for each case, because it is released at the end of the loop body even when
    // the call returned no certificate.
    KR_CERT_ID id{};
    const int r = flujo.DameCertificadoFirma(c.app, c.usuario, "F.TXT", &id);
    if (c.resultado > 0) EXPECT_GE(r, 1);
    else EXPECT_EQ(r, c.resultado);
    if (!c.sujeto.empty()) {
      t_PropiedadCertificado* filas = nullptr;
      // Stops before filas is read, as it is still null if no properties were obtained. Its first
      // entry is the subject's DN.
      ASSERT_GT(ObtenerDatosCertID(&id, &filas), 0);
      EXPECT_EQ(std::string(filas[0].valor), InstalacionFlujo::DN(c.sujeto));
      LiberarPROP(filas);
    }
    LiberarIdentificador(&id);
  }

  t_Aplicacion adj{}, sep{};
  ASSERT_EQ(flujo.LeerAplicacion("ADJ", &adj), 1);
  ASSERT_EQ(flujo.LeerAplicacion("SEP", &sep), 1);
  std::vector<std::string> sujetos;
  const std::string firmaAdj = f_.Firmas("ADJ") + "/F.TXT.p7b";
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(adj, datosAdj, firmaAdj, nullptr, &sujetos), 2);
  EXPECT_EQ(sujetos, (std::vector<std::string>{InstalacionFlujo::DN("ana"), InstalacionFlujo::DN("luis")}));
  // A DN does not narrow the count: LUIS is one of two signers and the result is still 2. A DN
  // that is not among the signers gives 0.
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(adj, datosAdj, firmaAdj, InstalacionFlujo::DN("luis").c_str(),
                                                  nullptr),
            2);
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(adj, datosAdj, firmaAdj, InstalacionFlujo::DN("marta").c_str(),
                                                  nullptr),
            0);
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(sep, datosSep, f_.Firmas("SEP") + "/F.TXT.LUIS.p7b", nullptr,
                                                  nullptr),
            1);
  // An expired signer's certificate; a changed data file.
  f_.FirmaOpenssl(datosSep, f_.Firmas("SEP") + "/F.TXT.CAD.p7b", {"caducado"}, false);
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(sep, datosSep, f_.Firmas("SEP") + "/F.TXT.CAD.p7b", nullptr,
                                                  nullptr),
            -2);
  // This step comes last because the changed data spoils the detached signatures in SEP that the
  // checks above rely on.
  f_.Escribe(f_.Datos("SEP"), "F.TXT", kContenido + "x");
  EXPECT_EQ(CFicherosAplicacionQZ::VerificarFirma(sep, datosSep, f_.Firmas("SEP") + "/F.TXT.LUIS.p7b", nullptr,
                                                  nullptr),
            -1);
}

TEST_F(Firma, BorrarOMoverFirmasYFormas) {
  const std::string destino = f_.Raiz() + "/fuera";
  qz::ficheros::CreaDirectorios(destino);
  // The helpers go by file name, so any content will do for a signature here.
  f_.Escribe(f_.Firmas("SEP"), "F.TXT.ANA.p7b", "firma");
  f_.Escribe(f_.Firmas("ADJ"), "F.TXT.p7b", "firma");
  for (const char* forma : {"F.TXT.cmp", "F.TXT.cif", "F.TXT.ANA.p7b.cmp.cif", "F.TXT.LUIS.p7b.cmp", "G.TXT.cmp"})
    f_.Escribe(f_.Firmas("SEP"), forma, "forma");
  CFicherosAplicacionQZ flujo;
  // With a destination the file is moved; with a null destination, as in the next call, it is
  // deleted. Repeating the deletion returns false because nothing is left to delete.
  EXPECT_TRUE(flujo.EliminaMueveFirmaFicheroQZ("SEP", "ANA", "F.TXT", destino.c_str()));
  EXPECT_TRUE(flujo.EliminaMueveFirmaFicheroQZ("ADJ", "", "F.TXT", nullptr));
  EXPECT_FALSE(flujo.EliminaMueveFirmaFicheroQZ("ADJ", "", "F.TXT", nullptr));
  EXPECT_FALSE(CFicherosAplicacionQZ::BorraMueveFichero("sinSeparador", destino.c_str()));
  EXPECT_EQ(InstalacionFlujo::Nombres(destino), std::set<std::string>{"F.TXT.ANA.p7b"});
  EXPECT_TRUE(InstalacionFlujo::Nombres(f_.Firmas("ADJ")).empty());

  // ANA's forms and the data file's go; LUIS's and another file's stay.
  flujo.EliminaMueveFicheroCmpCif("SEP", "ANA", "F.TXT", destino.c_str());
  // F.TXT.LUIS.p7b.cmp also begins with F.TXT, so a plain prefix match would have taken it along
  // with ANA's forms.
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("SEP")), (std::set<std::string>{"F.TXT.LUIS.p7b.cmp", "G.TXT.cmp"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(destino),
            (std::set<std::string>{"F.TXT.ANA.p7b", "F.TXT.cmp", "F.TXT.cif", "F.TXT.ANA.p7b.cmp.cif"}));
}

}  // namespace
}  // namespace qz::prueba
