// The file state of a user given the names alone: the user's own
// signature checked on the files (detached, attached, XAdES without the
// console program), the file's own amount against the limits, the joint
// conditions, groups and the signing order.
#include <gtest/gtest.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

class EstadoPorNombres : public ::testing::Test {
 protected:
  // A data file of `centimos` (negative: of no norm) signed by `firman`,
  // and the state each user is given.
  struct Caso {
    const char* fichero;
    std::int64_t centimos;
    std::vector<std::string> firman;
    std::vector<std::pair<const char*, int>> estados;
  };
  void Comprueba(const AplicacionReglas& a, const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
      a.Remesa(c.fichero, c.centimos);
      if (!c.firman.empty()) a.Firma(c.fichero, c.firman);
    }
    CFicherosAplicacionQZ flujo;
    for (const Caso& c : casos)
      for (const auto& [usuario, estado] : c.estados)
        EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ(a.Nombre(), usuario, c.fichero), estado)
            << a.Nombre() << " " << c.fichero << " " << usuario;
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

// A signature that does not verify is invalid; one whose certificate
// fails the application's checks counts as none.
TEST_F(EstadoPorNombres, FirmaPropia) {
  AplicacionReglas s = r_.Aplicacion("SEPARADA", {.verificaCertificados = 1});
  AplicacionReglas j = r_.Aplicacion("JUNTA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                               .verificaCertificados = 1});
  for (AplicacionReglas* a : {&s, &j}) {
    a->Relacion("ANA").Relacion("LUIS").Relacion("REVOCADO");
    Comprueba(*a, {{"F", 80000, {"ANA", "REVOCADO"}, {{"ANA", 1}, {"LUIS", 5}, {"REVOCADO", 5}}},
                   {"ROTO", 80000, {"ANA"}, {}}});
  }
  s.Remesa("ROTO", 80001);
  j.Remesa("ROTO", 80001);
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "ANA", "ROTO"), 2);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "LUIS", "ROTO"), 5);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("JUNTA", "ANA", "ROTO"), 2);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("JUNTA", "LUIS", "ROTO"), 2);
  std::string sujeto;
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("JUNTA", "ANA", "F", &sujeto), 1);
  EXPECT_EQ(sujeto, InstalacionFlujo::DN("ana"));
  // Enabled: whoever has not signed may not sign any more.
  s.Habilita();
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "LUIS", "F"), 7);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "REVOCADO", "F"), 7);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "ANA", "F"), 1);
  // Nothing to say of an application that is not there, or of a name
  // that is no plain file name.
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("NOEXISTE", "ANA", "F"), 0);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("SEPARADA", "ANA", "../datos/F"), 0);
}

TEST_F(EstadoPorNombres, XadesSinProgramaDeConsola) {
  AplicacionReglas x = r_.Aplicacion("XADES", {.modo = "XADES_ENVELOPED", .attached = qz::flujo::kAttached});
  x.Relacion("ANA");
  x.Remesa("F", 80000);
  f_.Escribe(f_.Firmas("XADES"), "F.xsig", "<firma/>");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("XADES", "ANA", "F"), 11);
}

// Both limits are compared with the whole amount here.
TEST_F(EstadoPorNombres, LimitesDeImporte) {
  AplicacionReglas u = r_.Aplicacion("LIMITEUSUARIO");
  u.Relacion("ANA", "", 2, "1000").Relacion("LUIS");
  Comprueba(u, {{"F", 100075, {}, {{"ANA", 12}, {"LUIS", 5}}},
                {"G", 100000, {}, {{"ANA", 5}}},
                {"NONORMA", -1, {}, {{"ANA", 10}, {"LUIS", 5}}}});
  AplicacionReglas a = r_.Aplicacion("LIMITEAPLICACION", {.limite = "1000"});
  a.Relacion("LUIS");
  Comprueba(a, {{"F", 100075, {}, {{"LUIS", 12}}}, {"NONORMA", -1, {}, {{"LUIS", 10}}}});
}

TEST_F(EstadoPorNombres, CondicionesMancomunadas) {
  AplicacionReglas a = r_.Aplicacion("MANCOMUNADA", {.coordinacion = 2});
  a.Condicion("ANA, LUIS", 1, 1000).Condicion("ANA, LUIS, EVA", 2);
  for (const char* u : {"ANA", "LUIS", "EVA", "PEPE"}) a.Relacion(u);
  Comprueba(a, {
                   // A condition that is met answers for everybody, listed or not.
                   {"M800", 80000, {"LUIS"}, {{"LUIS", 1}, {"EVA", 9}, {"PEPE", 9}}},
                   {"M5000", 500000, {"LUIS"}, {{"LUIS", 1}, {"EVA", 5}, {"PEPE", 8}}},
                   {"NONORMA", -1, {"LUIS"}, {{"LUIS", 10}, {"EVA", 10}}},
                   {"ROTO", 80000, {"LUIS"}, {}},
               });
  a.Remesa("ROTO", 80001);
  a.Habilita();
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("MANCOMUNADA", "EVA", "ROTO"), 2);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionUsuarioQZ("MANCOMUNADA", "EVA", "M5000"), 7);
}

TEST_F(EstadoPorNombres, Grupos) {
  // Two signatures, no more: the third member may not sign.
  AplicacionReglas a = r_.Aplicacion("MAXIMO");
  a.Grupo("G", 1, 1, 2, 2).Relacion("ANA", "G").Relacion("LUIS", "G").Relacion("MARTA", "G");
  Comprueba(a, {{"F", 80000, {"ANA", "LUIS"}, {{"MARTA", 4}}}, {"H", 80000, {"ANA"}, {{"MARTA", 5}}}});
  // Without limits every member signs.
  AplicacionReglas b = r_.Aplicacion("TODOS");
  b.Grupo("G", 0, 0, 0, 0).Relacion("ANA", "G").Relacion("LUIS", "G").Relacion("MARTA", "G");
  Comprueba(b, {{"F", 80000, {"ANA", "LUIS"}, {{"MARTA", 5}}}, {"H", 80000, {"ANA", "LUIS", "MARTA"}, {}}});
}

TEST_F(EstadoPorNombres, OrdenPorNivel) {
  AplicacionReglas sueltos = r_.Aplicacion("SUELTOS", {.coordinacion = 1});
  sueltos.Relacion("ANA", "", 2).Relacion("LUIS", "", 4);
  Comprueba(sueltos, {{"F0", 80000, {}, {{"ANA", 3}, {"LUIS", 5}}}, {"F1", 80000, {"LUIS"}, {{"ANA", 5}}}});
  // A higher member of the user's own group.
  AplicacionReglas propio = r_.Aplicacion("PROPIO", {.coordinacion = 1});
  propio.Grupo("G", 0, 0, 0, 0).Relacion("ANA", "G", 2).Relacion("LUIS", "G", 4);
  Comprueba(propio, {{"F0", 80000, {}, {{"ANA", 3}, {"LUIS", 5}}}, {"F1", 80000, {"LUIS"}, {{"ANA", 5}}}});
  // Another group of a higher level that has not signed.
  AplicacionReglas otro = r_.Aplicacion("OTRO", {.coordinacion = 1});
  otro.Grupo("DIR", 1, 0, 1, 0).Relacion("ANA", "", 2).Relacion("MARTA", "DIR", 5);
  Comprueba(otro, {{"F0", 80000, {}, {{"ANA", 3}, {"MARTA", 5}}}});
  // The same without an order.
  AplicacionReglas libre = r_.Aplicacion("LIBRE");
  libre.Relacion("ANA", "", 2).Relacion("LUIS", "", 4);
  Comprueba(libre, {{"F0", 80000, {}, {{"ANA", 5}}}});
}

}  // namespace
}  // namespace qz::prueba
