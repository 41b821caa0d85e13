// The files a user may sign now, as the server's available-files notice
// lists them: which applications are looked at, which files are listed,
// what is logged for a file whose signatures cannot be read, and the
// amount the XAdES check gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

using Lista = std::vector<std::pair<std::string, std::string>>;  // (application, file)

class FicherosDisponibles : public ::testing::Test {
 protected:
  Lista Disponibles(const std::string& usuario, char modo = 'T') {
    CFicherosAplicacionQZ flujo;
    std::vector<std::string> ficheros = {"basura"}, aplicaciones = {"basura"};
    const int n = flujo.FicherosDisponibles(usuario, ficheros, aplicaciones, modo);
    EXPECT_EQ(static_cast<std::size_t>(n), ficheros.size());
    EXPECT_EQ(ficheros.size(), aplicaciones.size());
    Lista r;
    for (std::size_t i = 0; i < ficheros.size() && i < aplicaciones.size(); ++i)
      r.emplace_back(aplicaciones[i], ficheros[i]);
    return r;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(FicherosDisponibles, SoloLosFicherosQueElUsuarioPuedeFirmar) {
  AplicacionReglas e1 = r_.Aplicacion("E1");
  e1.Relacion("ANA").Relacion("LUIS");
  e1.Remesa("F1.TXT", 10000);
  e1.Remesa("F2.TXT", 20000);
  e1.Firma("F2.TXT", {"ANA"});
  // A signature that does not verify: logged and left out, the rest goes on.
  e1.Remesa("F3.TXT", 30000);
  f_.Escribe(f_.Firmas("E1"), "F3.TXT.ANA.p7b", "no es una firma");

  const Lista ana = Disponibles("ANA");
  EXPECT_EQ(std::count(ana.begin(), ana.end(), Lista::value_type{"E1", "F1.TXT"}), 1);
  EXPECT_EQ(std::count(ana.begin(), ana.end(), Lista::value_type{"E1", "F2.TXT"}), 0) << "signed by her already";
  EXPECT_EQ(ana.size(), 1u);
  const Lista luis = Disponibles("LUIS");
  EXPECT_EQ(luis.size(), 2u);
  EXPECT_EQ(std::count(luis.begin(), luis.end(), Lista::value_type{"E1", "F2.TXT"}), 1);
  EXPECT_TRUE(f_.Registrado("E1", "El fichero F3.TXT tiene firmas incorrectas o no se han podido validar."));
  EXPECT_TRUE(Disponibles("NADIE").empty());
}

// Applications whose files wait for no signature are not looked at: not an
// emission, enabled, answered, validated, or already in the sending
// directory; with 'P', none in an XAdES mode.
TEST_F(FicherosDisponibles, AplicacionesQueNoSeMiran) {
  const struct {
    const char* app;
    const char* fichero;  // a file in the signature directory, or none
    int sentido;
  } casos[] = {
      {"LIBRE", nullptr, qz::flujo::kSentidoEmision},
      {"HABILITADA", "HABILITADA.p7b", qz::flujo::kSentidoEmision},
      {"ACEPTADA", "ACEPTADA.Rec.Acept.p7b", qz::flujo::kSentidoEmision},
      {"RECHAZADA", "RECHAZADA.Rec.Recha.p7b", qz::flujo::kSentidoEmision},
      {"VALIDADA", "VALIDADA.ValEmiRec.p7b", qz::flujo::kSentidoEmision},
      {"RECIBIDA", nullptr, qz::flujo::kSentidoRecepcion},
  };
  for (const auto& c : casos) {
    AplicacionReglas a = r_.Aplicacion(c.app, {.sentido = c.sentido});
    a.Relacion("ANA");
    a.Remesa("F.TXT", 10000);
    if (c.fichero != nullptr) f_.Escribe(f_.Firmas(c.app), c.fichero, "cualquier contenido");
  }
  // Files already in the sending directory.
  t_Aplicacion enviada = f_.Aplicacion("ENVIADA", {.visor = InstalacionFlujo::kVisorRemesas, .modoEnvio = 1});
  f_.Relacion(Relacion("ANA", "", "ENVIADA"));
  f_.Remesa("ENVIADA", "F.TXT", 10000);
  f_.Escribe(f_.Envio("ENVIADA"), "F.TXT", "x");
  f_.Escribe(f_.Envio("ENVIADA"), "F.TXT.LUIS.p7b", "x");
  ASSERT_TRUE(CFicherosAplicacionQZ::AplicacionEnDirEnvio(enviada));
  // An XAdES application with a file nobody has signed (no console call).
  AplicacionReglas x = r_.Aplicacion("XADES", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
  x.Relacion("ANA");
  x.Remesa("F.TXT", 10000);

  EXPECT_EQ(Disponibles("ANA", 'T'), (Lista{{"LIBRE", "F.TXT"}, {"XADES", "F.TXT"}}));
  EXPECT_EQ(Disponibles("ANA", 'P'), (Lista{{"LIBRE", "F.TXT"}}));
  EXPECT_TRUE(f_.LlamadasConsola().empty());
}

// A user related to an application through two groups gets its files twice.
TEST_F(FicherosDisponibles, DosGruposListanDosVeces) {
  AplicacionReglas a = r_.Aplicacion("G2");
  a.Grupo("A", 1, 0, 1, 0).Grupo("B", 1, 0, 1, 0).Relacion("ANA", "A").Relacion("ANA", "B");
  a.Remesa("F.TXT", 10000);
  EXPECT_EQ(Disponibles("ANA"), (Lista{{"G2", "F.TXT"}, {"G2", "F.TXT"}}));
}

// XAdES: the amount is the one the console program's check gives (not the
// file's own total); without the service the cause is logged.
TEST_F(FicherosDisponibles, XadesImporteDelControlYServicioCaido) {
  AplicacionReglas x = r_.Aplicacion("XEMI", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
  x.Relacion("ANA", "", 2, "100").Relacion("LUIS");
  x.Remesa("F.TXT", 10000000);  // 100000.00 by its own total
  f_.Escribe(f_.Firmas("XEMI"), "F.TXT.xsig", "<firma/>");
  const std::string control = f_.Datos("XEMI") + "/TMP.XD";
  const std::string luis = InstalacionFlujo::DN("luis");

  f_.ConsolaFirmasFalsa(0, control, "00 \nS " + luis + "\nI 50.00");
  EXPECT_EQ(Disponibles("ANA"), (Lista{{"XEMI", "F.TXT"}}));
  f_.ConsolaFirmasFalsa(0, control, "00 \nS " + luis + "\nI 500.00");
  EXPECT_TRUE(Disponibles("ANA").empty()) << "over her limit";

  f_.ConsolaFirmasFalsa(4, control, std::nullopt);
  EXPECT_TRUE(Disponibles("ANA").empty());
  EXPECT_TRUE(f_.Registrado("XEMI",
                         "No se han podido validar las firmas del fichero F.TXT. Causa: No se ha podido establecer "
                         "conexión con el servidor XAdES."));
  // Any other failure of the check gets the general record.
  f_.ConsolaFirmasFalsa(5, control, std::nullopt);
  EXPECT_TRUE(Disponibles("ANA").empty());
  EXPECT_TRUE(f_.Registrado("XEMI", "El fichero F.TXT tiene firmas incorrectas o no se han podido validar."));
}

TEST_F(FicherosDisponibles, LaVarianteAntiguaNoListaNada) {
  AplicacionReglas a = r_.Aplicacion("E1");
  a.Relacion("ANA");
  a.Remesa("F.TXT", 10000);
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> ficheros = {"x"}, aplicaciones = {"y"};
  EXPECT_EQ(flujo.DameFicherosDisponibles("ANA", ficheros, aplicaciones), 0);
  EXPECT_TRUE(ficheros.empty());
  EXPECT_TRUE(aplicaciones.empty());
}

}  // namespace
}  // namespace qz::prueba
