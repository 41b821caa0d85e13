// XAdES checks through a stand-in ConsolaFirmas that ends with each exit
// code and leaves the control file the test gives it: the command line,
// the control file read and removed (or kept), the texts logged, and what
// the signer listing and the user's signature check make of it.
#include <gtest/gtest.h>

#include <regex>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

class VerificacionXades : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.Aplicacion("XEMI", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
    f_.Aplicacion("XREC", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "XADES_ENVELOPING_IMPLICITA",
                           .attached = qz::flujo::kAttached});
    f_.Usuario(Usuario("ANA", 0, ana_));
    f_.Usuario(Usuario("LUIS", 0, luis_));
    f_.Relacion(Relacion("ANA", "", "XEMI"));
    f_.Relacion(Relacion("LUIS", "", "XEMI"));
    f_.Escribe(f_.Datos("XEMI"), "N.TXT", "datos");
    f_.Escribe(f_.Firmas("XEMI"), "N.TXT.xsig", "<firma/>");
  }
  std::string Control(const std::string& app) const { return f_.Datos(app) + "/TMP.XD"; }
  // What is left in the control directory.
  std::vector<std::string> Restos(const std::string& app) const {
    std::vector<std::string> r;
    for (const auto& e : qz::ficheros::BuscaFicheros(Control(app), "*")) r.push_back(e.nombre);
    return r;
  }

  InstalacionFlujo f_;
  const std::string ana_ = InstalacionFlujo::DN("ana");
  const std::string luis_ = InstalacionFlujo::DN("luis");
  const std::string marta_ = InstalacionFlujo::DN("marta");
};

TEST_F(VerificacionXades, FirmantesDelFicheroDeControl) {
  f_.ConsolaFirmasFalsa(6, Control("XEMI"),
                        "16 XEMI: regla\r\nS " + ana_ + "\r\nS " + luis_ + "\r\nI 1500.00\r\n", true);
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> firmantes;
  int cuenta = -5;
  std::string codigo, importe;
  EXPECT_EQ(flujo.VerificarFirmasFicheroXADES("N.TXT.xsig", "ignorado", firmantes, &cuenta, "XEMI", f_.Datos("XEMI"),
                                              codigo, importe),
            2);
  EXPECT_EQ(cuenta, 2);
  EXPECT_EQ(firmantes, (std::vector<std::string>{ana_, luis_}));
  EXPECT_EQ(codigo, "16");
  EXPECT_EQ(importe, "1500.00");
  EXPECT_TRUE(Restos("XEMI").empty()) << "control and temporary files removed";
  const auto llamadas = f_.LlamadasConsola();
  ASSERT_EQ(llamadas.size(), 1u);
  EXPECT_TRUE(std::regex_match(llamadas[0], std::regex("-QZXEMI\n-V\n-FN\\.TXT\\.xsig\n-M[0-9]{17}")))
      << llamadas[0];

  // Two requests never share a control file.
  flujo.VerificarFirmasFicheroXADES("N.TXT.xsig", "", firmantes, nullptr, "XEMI", f_.Datos("XEMI"), codigo, importe);
  const auto todas = f_.LlamadasConsola();
  ASSERT_EQ(todas.size(), 2u);
  EXPECT_NE(todas[0], todas[1]);

  // The listing maps them to users and hands the amount on.
  f_.ConsolaFirmasFalsa(0, Control("XEMI"), "00 \nS " + ana_ + "\nN " + marta_ + "\nI 20.50");
  std::vector<std::string> usuarios, sujetos;
  std::string monto;
  EXPECT_EQ(flujo.DameFirmantesFichero("N.TXT", "XEMI", usuarios, sujetos, monto), 2);
  EXPECT_EQ(usuarios, (std::vector<std::string>{"ANA", "¿?"}));
  EXPECT_EQ(sujetos, (std::vector<std::string>{ana_, marta_}));
  EXPECT_EQ(monto, "20.50");
  // No signature file: the console is not asked.
  EXPECT_EQ(flujo.DameFirmantesFichero("OTRO.TXT", "XEMI", usuarios, sujetos, monto), 0);
  EXPECT_EQ(f_.LlamadasConsola().size(), 3u);

  // Exit 0 without a control file: no signers.
  f_.ConsolaFirmasFalsa(0, Control("XEMI"), std::nullopt);
  firmantes.clear();
  EXPECT_EQ(flujo.VerificarFirmasFicheroXADES("N.TXT.xsig", "", firmantes, &cuenta, "XEMI", f_.Datos("XEMI"), codigo,
                                              importe),
            0);
  EXPECT_EQ(cuenta, 0);
  EXPECT_TRUE(firmantes.empty());
}

TEST_F(VerificacionXades, CodigosDeFalloDeLaConsola) {
  // 4: the check could not be made (here the console said no more than
  // that), which is no invalid signature.
  const struct {
    int codigo;
    std::string texto;  // logged and kept as the last signing message
    bool sinComprobar = false;
  } casos[] = {
      {1, "Error de sintaxis en llamada a XAdES."},
      {2, "Error leyendo perfiles."},
      {4, "No se ha podido establecer conexión con el servidor XAdES.", true},
      {5, "\"N.TXT.xsig\": error firma incorrecta (XAdES)."},
      {3, ""},
      {-1, ""},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    f_.ConsolaFirmasFalsa(c.codigo, Control("XEMI"), "00 \nS " + ana_ + "\n", true);
    const std::size_t antes = f_.Log("XEMI").size();
    flujo.m_sUltimoMensajeFirma = "anterior";
    std::vector<std::string> firmantes;
    int cuenta = 0;
    std::string codigo, importe;
    EXPECT_EQ(flujo.VerificarFirmasFicheroXADES("N.TXT.xsig", "", firmantes, &cuenta, "XEMI", f_.Datos("XEMI"), codigo,
                                                importe),
              c.sinComprobar ? 11 : -1)
        << c.codigo;
    EXPECT_EQ(cuenta, -1);
    EXPECT_TRUE(firmantes.empty());
    EXPECT_EQ(flujo.m_sUltimoMensajeFirma, c.texto);
    const auto log = f_.Log("XEMI");
    ASSERT_EQ(log.size(), antes + (c.texto.empty() ? 0 : 1)) << c.codigo;
    if (!c.texto.empty()) {
      EXPECT_EQ(log.back(), c.texto);
    }
    EXPECT_TRUE(Restos("XEMI").empty()) << c.codigo;

    // The listing says the signatures are not good (or were not checked);
    // the user's check says not valid (or not known), and why.
    std::vector<std::string> usuarios, sujetos;
    EXPECT_EQ(flujo.DameFirmantesFichero("N.TXT.xsig", "XEMI", usuarios, sujetos, importe),
              c.sinComprobar ? qz::flujo::kFirmasSinComprobar : -1);
    EXPECT_TRUE(usuarios.empty());
    int invalida = 0;
    EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "ANA", "N.TXT", 1, &invalida), 0);
    EXPECT_EQ(invalida, c.sinComprobar ? 0 : 1);
  }
}

TEST_F(VerificacionXades, SinConsolaNoHayFirmasComprobadas) {
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> firmantes;
  int cuenta = 0;
  std::string codigo, importe;
  EXPECT_EQ(flujo.VerificarFirmasFicheroXADES("N.TXT.xsig", "", firmantes, &cuenta, "XEMI", f_.Datos("XEMI"), codigo,
                                              importe),
            11);
  EXPECT_EQ(cuenta, -1);
  const auto log = f_.Log("XEMI");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "No se ha podido ejecutar el programa \"ConsolaFirmas\":\nEl sistema no puede encontrar el archivo "
            "especificado.\nConsulte con el Administrador de QUILLEX/QZ.");
  // Unchecked signatures are no signers, and no invalid ones either; the
  // user's check says so.
  std::vector<std::string> usuarios, sujetos;
  EXPECT_EQ(flujo.DameFirmantesFichero("N.TXT", "XEMI", usuarios, sujetos, importe), qz::flujo::kFirmasSinComprobar);
  int invalida = 0, sinComprobar = 0;
  EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "ANA", "N.TXT", 1, &invalida, nullptr, &sinComprobar), 0);
  EXPECT_EQ(sinComprobar, 1);
  EXPECT_EQ(invalida, 0);
  // A received file: not signed, and the reason on the console as well.
  testing::internal::CaptureStdout();
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(Usuario("MARTA", 1, marta_), "XREC", f_.Datos("XREC"),
                                                            "R.TXT.xsig", codigo, nullptr),
            0);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("XREC - No se ha podido ejecutar el programa"),
            std::string::npos);
}

TEST_F(VerificacionXades, FirmaDelUsuarioEnEmision) {
  f_.ConsolaFirmasFalsa(0, Control("XEMI"), "00 \nS " + ana_ + "\n");
  CFicherosAplicacionQZ flujo;
  int invalida = 7;
  std::string sujeto;
  EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "ANA", "N.TXT", 1, &invalida, &sujeto), 1);
  EXPECT_EQ(invalida, 0);
  EXPECT_EQ(sujeto, ana_);
  EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "LUIS", "N.TXT", 1, &invalida), 0);
  EXPECT_EQ(invalida, 0);
  // With the cache on, the console is asked once.
  flujo.m_iUsaCache = 1;
  CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
  const std::size_t antes = f_.LlamadasConsola().size();
  EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "ANA", "N.TXT", 1), 1);
  EXPECT_EQ(flujo.VerificaFirmaEmision("XEMI", "ANA", "N.TXT", 1), 1);
  EXPECT_EQ(f_.LlamadasConsola().size(), antes + 1);
}

// A received file: each line of the control file against the user's
// certificates.
TEST_F(VerificacionXades, EstadoDeUnFicheroRecibido) {
  const t_Usuario marta = Usuario("MARTA", 1, marta_);
  const t_Usuario sinCertificado = Usuario("NADIE", 1);
  const struct {
    const char* caso;
    int codigo;
    std::optional<std::string> control;
    const t_Usuario* usuario;
    int estado;
    std::vector<std::string> firmantes;
  } casos[] = {
      {"signed by her", 0, "00 \nS " + marta_ + "\n", &marta, 1, {}},
      {"an unknown signer before her", 0, "00 \nN " + luis_ + "\nS " + marta_ + "\n", &marta, 2, {}},
      {"her line marked unknown", 0, "00 \nN " + marta_ + "\n", &marta, 1, {}},
      {"somebody else", 0, "00 \nS " + luis_ + "\nI 10.00\n", &marta, 0, {}},
      {"no control file", 0, std::nullopt, &marta, 0, {}},
      {"the known signers", 0, "00 \nS " + marta_ + "\nS " + luis_ + "\n", &sinCertificado, 0, {marta_, luis_}},
      {"an unknown signer ends the list", 0, "00 \nS " + marta_ + "\nN " + ana_ + "\nS " + luis_ + "\n",
       &sinCertificado, 2, {marta_}},
      {"rules not met", 6, "16 regla\nS " + marta_ + "\n", &marta, 2, {}},
      {"signature rejected", 5, std::nullopt, &marta, 2, {}},
      {"not of the norm", 8, std::nullopt, &marta, 10, {}},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    std::remove((Control("XREC") + "/R.TXT.xsig.ctrl").c_str());
    f_.ConsolaFirmasFalsa(c.codigo, Control("XREC"), c.control);
    std::string codigo;
    std::vector<std::string> firmantes;
    EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(*c.usuario, "XREC", f_.Datos("XREC") + "/*.*",
                                                              "R.TXT.xsig", codigo, &firmantes),
              c.estado)
        << c.caso;
    EXPECT_EQ(firmantes, c.firmantes) << c.caso;
    if (c.codigo == 0 && c.control) {
      EXPECT_EQ(codigo, c.control->substr(0, 2)) << c.caso;
      EXPECT_EQ(Restos("XREC"), std::vector<std::string>{"R.TXT.xsig.ctrl"}) << "the control file stays";
    }
  }
  EXPECT_EQ(f_.LlamadasConsola().back(), "-QZXREC\n-V\n-FR.TXT.xsig");

  // No XML-signature service: 11, and the notice in the log and on the console.
  f_.ConsolaFirmasFalsa(4, Control("XREC"), std::nullopt);
  std::string codigo;
  testing::internal::CaptureStdout();
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcionXADES(marta, "XREC", f_.Datos("XREC"), "R.TXT.xsig", codigo,
                                                            nullptr),
            11);
  EXPECT_NE(testing::internal::GetCapturedStdout().find("Compruebe si esta arrancado"), std::string::npos);
  EXPECT_EQ(f_.Log("XREC").back().rfind("No se ha podido establecer conexión con el servidor XAdES.\nCompruebe si "
                                        "está arrancado",
                                        0),
            0u);
}

}  // namespace
}  // namespace qz::prueba
