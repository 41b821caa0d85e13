// The joint-signature conditions on their own: for a file being signed
// (its signers read from signature files made with the openssl command),
// one condition against a list of signers, the candidates who have signed,
// and received files signed by remote users.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

class ReglasMancomunadas : public ::testing::Test {
 protected:
  // Conditions A (ANA or LUIS, files up to 1000 euros) and B (two of ANA,
  // LUIS and EVA, any amount).
  AplicacionReglas Mancomunada(const std::string& nombre, const OpcionesReglas& op = {.coordinacion = 2}) {
    AplicacionReglas a = r_.Aplicacion(nombre, op);
    a.Condicion("ANA, LUIS", 1, 1000).Condicion("ANA, LUIS, EVA", 2);
    for (const char* u : {"ANA", "LUIS", "EVA", "PEPE", "REVOCADO"}) a.Relacion(u);
    return a;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(ReglasMancomunadas, CondicionesDeUnFicheroQueSeFirma) {
  AplicacionReglas a = Mancomunada("JUNTA");
  a.Remesa("F800", 80000);
  a.Firma("F800", {"LUIS"});
  a.Remesa("F5000", 500000);
  a.Firma("F5000", {"LUIS"});
  a.Remesa("DOS5000", 500000);
  a.Firma("DOS5000", {"LUIS", "ANA"});
  a.Remesa("NONORMA", -1);
  a.Firma("NONORMA", {"LUIS"});
  a.Remesa("SINFIRMA", 80000);
  // A signature that no longer verifies.
  a.Remesa("ROTO", 80000);
  a.Firma("ROTO", {"LUIS"});
  a.Remesa("ROTO", 80001);

  const struct {
    const char* fichero;
    const char* usuario;  // null: no user
    double importe;
    int resultado;
    int firmado;
  } casos[] = {
      {"F800", "EVA", 0, 1, 0},
      {"F800", nullptr, 0, 1, 0},
      {"F5000", "EVA", 0, 0, 0},
      {"F5000", "PEPE", 0, 2, 0},
      {"F5000", "LUIS", 0, 0, 1},
      {"F5000", nullptr, 0, 2, 0},
      {"DOS5000", "EVA", 0, 1, 0},
      {"SINFIRMA", "EVA", 0, 0, 0},
      // The caller's amount stands until the first condition with a maximum.
      {"F800", "EVA", 123456, 1, 0},
      {"NONORMA", "EVA", 0, 10, 0},
      {"ROTO", "EVA", 0, -1, 0},
      {"F800", "EVA", -1, -1, 0},
      {"F800", "EVA", -100, -1, 0},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    int firmado = 7;
    EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision(c.usuario, "JUNTA", c.fichero, c.importe, &firmado, nullptr),
              c.resultado)
        << c.fichero << " " << (c.usuario ? c.usuario : "-") << " " << c.importe;
    if (c.importe >= 0) {
      EXPECT_EQ(firmado, c.firmado) << c.fichero << " " << (c.usuario ? c.usuario : "-");
    }
  }
  int firmado = 0;
  EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision("LUIS", "JUNTA", "F800", &firmado, nullptr), 0);
  EXPECT_EQ(firmado, 1);

  // No conditions: nobody takes part.
  AplicacionReglas sin = r_.Aplicacion("SINREGLAS", {.coordinacion = 2});
  sin.Relacion("ANA");
  sin.Remesa("F", 80000);
  EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision("ANA", "SINREGLAS", "F", 0.0, &firmado), 2);

  // Conditions without a maximum apply to a file that cannot be totalled;
  // with a viewer that gives no total, a maximum does not stop the file.
  AplicacionReglas libre = r_.Aplicacion("SINMAXIMO", {.coordinacion = 2});
  libre.Condicion("ANA, LUIS", 2).Relacion("ANA").Relacion("LUIS").Relacion("EVA");
  libre.Remesa("NONORMA", -1);
  libre.Firma("NONORMA", {"LUIS"});
  EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision("ANA", "SINMAXIMO", "NONORMA", 0.0, &firmado), 0);
  EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision("EVA", "SINMAXIMO", "NONORMA", 0.0, &firmado), 2);
  AplicacionReglas embargos = Mancomunada("SINTOTAL", {.visor = "VisorEmbargos.exe", .coordinacion = 2});
  embargos.Remesa("F5000", 500000);
  embargos.Firma("F5000", {"LUIS"});
  EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmision("EVA", "SINTOTAL", "F5000", 0.0, &firmado), 1);
}

TEST_F(ReglasMancomunadas, UnaCondicionFrenteAUnaListaDeFirmantes) {
  AplicacionReglas a = r_.Aplicacion("LISTA", {.coordinacion = 2});
  a.Remesa("F800", 80000);
  a.Remesa("F1000", 100075);
  a.Remesa("NONORMA", -1);
  AplicacionReglas e = r_.Aplicacion("LISTAEMB", {.visor = "VisorEmbargos.exe", .coordinacion = 2});
  e.Remesa("F", 500000);
  const t_Condicion conTope = Condicion("LISTA", "ANA, LUIS", 2, 1000);
  const t_Condicion sinTope = Condicion("LISTA", "ANA, LUIS", 2);
  const t_Condicion vacia = Condicion("LISTA", "", 0);
  const struct {
    const AplicacionReglas* app;
    const char* fichero;
    const t_Condicion* condicion;
    std::vector<std::string> firmantes;
    int resultado;
  } casos[] = {
      {&a, "F800", &conTope, {"ANA", "LUIS"}, 1},
      {&a, "F800", &conTope, {"ANA", "PEPE"}, 0},
      {&a, "F800", &conTope, {"LUIS", "LUIS"}, 1},  // a signer listed twice counts twice
      {&a, "F1000", &conTope, {"ANA", "LUIS"}, 0},  // 1000.75 is above 1000
      {&a, "NONORMA", &conTope, {"ANA", "LUIS"}, 0},
      {&a, "NONORMA", &sinTope, {"ANA", "LUIS"}, 1},
      {&a, "F800", &vacia, {"ANA"}, 0},
      {&e, "F", &conTope, {"ANA", "LUIS"}, 1},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos)
    EXPECT_EQ(flujo.VerificaCondicionMancomunado(c.app->Registro(), c.fichero, *c.condicion, c.firmantes), c.resultado)
        << c.app->Nombre() << " " << c.fichero << " " << c.condicion->szUsuarios;
}

TEST_F(ReglasMancomunadas, CandidatosQueHanFirmado) {
  AplicacionReglas s = r_.Aplicacion("SEPARADA", {.coordinacion = 2, .verificaCertificados = 1});
  AplicacionReglas j = r_.Aplicacion("JUNTA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                               .coordinacion = 2, .verificaCertificados = 1});
  for (AplicacionReglas* a : {&s, &j}) {
    for (const char* u : {"ANA", "LUIS", "MARTA", "REVOCADO"}) a->Relacion(u);
    a->Remesa("BIEN", 80000);
    a->Firma("BIEN", {"ANA", "LUIS"});
    a->Remesa("REVOCADA", 80000);
    a->Firma("REVOCADA", {"REVOCADO", "ANA"});
  }
  const std::string ana = InstalacionFlujo::DN("ana"), luis = InstalacionFlujo::DN("luis");
  const std::vector<std::string> candidatos = {"ANA", "LUIS", "MARTA", "REVOCADO"};
  const struct {
    const char* app;
    const char* fichero;
    int resultado;
    std::vector<std::string> firmados, sujetos;
  } casos[] = {
      {"SEPARADA", "BIEN", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"JUNTA", "BIEN", 2, {"ANA", "LUIS"}, {ana, luis}},
      // A revoked certificate spoils the answer: every candidate with a
      // signature file from then on is named, without a DN.
      {"SEPARADA", "REVOCADA", -1, {"ANA", "REVOCADO"}, {ana, ""}},
      {"JUNTA", "REVOCADA", -1, {"ANA", "REVOCADO"}, {ana, ""}},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    std::vector<std::string> firmados = {"antes"}, sujetos;
    EXPECT_EQ(flujo.DameFirmantesMancomunadoEmision(c.app, c.fichero, candidatos, firmados, sujetos), c.resultado)
        << c.app << " " << c.fichero;
    EXPECT_EQ(firmados, c.firmados) << c.app << " " << c.fichero;
    EXPECT_EQ(sujetos, c.sujetos) << c.app << " " << c.fichero;
  }
  // After a bad one, a candidate whose signature is not in the shared file
  // is named too.
  std::vector<std::string> firmados, sujetos;
  EXPECT_EQ(flujo.DameFirmantesMancomunadoEmision("JUNTA", "REVOCADA", {"REVOCADO", "MARTA"}, firmados, sujetos), -1);
  EXPECT_EQ(firmados, (std::vector<std::string>{"REVOCADO", "MARTA"}));
}

TEST_F(ReglasMancomunadas, FormaAnteriorDeLaComprobacion) {
  AplicacionReglas a = Mancomunada("ANTERIOR");
  a.Remesa("F", 80000);
  a.Firma("F", {"LUIS"});
  const struct {
    const char* usuario;
    double importe;
    int resultado, firmado;
    std::string sujeto;
  } casos[] = {
      {nullptr, 800, 1, 0, ""},
      {nullptr, 5000, 2, 0, ""},
      {"LUIS", 800, 0, 1, InstalacionFlujo::DN("luis")},
      {"EVA", 800, 0, 0, ""},
      {nullptr, -1, 2, 0, ""},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    int firmado = 7;
    std::string sujeto;
    EXPECT_EQ(flujo.VerificaCondicionesMancomunadoEmisionBis(c.usuario, "ANTERIOR", "F", c.importe, &firmado, &sujeto),
              c.resultado)
        << (c.usuario ? c.usuario : "-") << " " << c.importe;
    EXPECT_EQ(firmado, c.firmado);
    EXPECT_EQ(sujeto, c.sujeto);
  }
}

// Received files signed by remote users, each holding a certificate of the
// test PKI; a condition of two of them.
TEST_F(ReglasMancomunadas, FicheroRecibido) {
  const OpcionesReglas separada = {.sentido = qz::flujo::kSentidoRecepcion, .coordinacion = 2,
                                   .verificaCertificados = 1};
  AplicacionReglas s = r_.Aplicacion("RECSEPARADA", separada);
  OpcionesReglas adjunta = separada;
  adjunta.modo = "PKCS#7_ATTACHED";
  adjunta.attached = qz::flujo::kAttached;
  AplicacionReglas j = r_.Aplicacion("RECJUNTA", adjunta);
  for (AplicacionReglas* a : {&s, &j})
    for (const char* u : {"REMLUIS", "REMANA", "REMREVOCADO"}) a->Relacion(u);
  const t_Condicion dos = Condicion("RECSEPARADA", "REMLUIS, REMANA, REMREVOCADO", 2);

  // Detached: one signature file per remote signer, named as they came.
  const std::string datos = s.Remesa("R.TXT", 80000);
  const auto firma = [&](const std::string& nombre, const char* pki) {
    f_.FirmaOpenssl(datos, f_.Firmas("RECSEPARADA") + "/" + nombre, {pki}, false);
  };
  firma("R.TXT.1.p7b", "luis");
  firma("R.TXT.2.p7b", "ana");
  firma("R.TXT.3.p7b", "revocado");
  CFicherosAplicacionQZ flujo;
  const t_Aplicacion rs = s.Registro();
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rs, "R.TXT", {"R.TXT.1.p7b", "R.TXT.2.p7b"}, dos), 1);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rs, "R.TXT", {"R.TXT.1.p7b", "R.TXT.3.p7b"}, dos), 0);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rs, "R.TXT", {"R.TXT.1.p7b", "FALTA.p7b"}, dos), 0);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rs, "R.TXT", {"../R.TXT.1.p7b"}, dos), -1);
  s.Remesa("R.TXT", 80001);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rs, "R.TXT", {"R.TXT.1.p7b", "R.TXT.2.p7b"}, dos), -1);

  // Attached: both signers in the file that came; the data file it holds
  // is written when it is not there, and compared when it is.
  j.Remesa("J.TXT", 80000);
  j.Firma("J.TXT", {"REMLUIS", "REMANA"});
  j.Remesa("V.TXT", 80000);
  j.Firma("V.TXT", {"REMLUIS", "REMREVOCADO"});
  const std::string contenido = f_.Lee(f_.Datos("RECJUNTA") + "/J.TXT");
  std::remove((f_.Datos("RECJUNTA") + "/J.TXT").c_str());
  const t_Aplicacion rj = j.Registro();
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rj, "J.TXT", {"J.TXT.p7b"}, dos), 1);
  EXPECT_EQ(f_.Lee(f_.Datos("RECJUNTA") + "/J.TXT"), contenido);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rj, "V.TXT", {"V.TXT.p7b"}, dos), 0);
  j.Remesa("J.TXT", 80002);
  EXPECT_EQ(flujo.VerificaCondicionMancomunadaRecepcion(rj, "J.TXT", {"J.TXT.p7b"}, dos), -1);
  EXPECT_DOUBLE_EQ(j.Importe("J.TXT"), 800.02) << "the received data file is left as it is";
}

}  // namespace
}  // namespace qz::prueba
