// The state of a signer group (minimum, signing order, invalid signatures,
// received files) and the summary of groups and signers without a group.
#include <gtest/gtest.h>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

class EstadosGrupo : public ::testing::Test {
 protected:
  int Estado(const std::string& app, const std::string& grupo, const char* fichero = nullptr) {
    CFicherosAplicacionQZ flujo;
    return flujo.DameEstadoGrupoAplicacion(app, grupo, fichero);
  }
  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

// Without a minimum every member signs every file.
TEST_F(EstadosGrupo, TodosLosMiembros) {
  AplicacionReglas a = r_.Aplicacion("TODOS");
  a.Grupo("G", 0, 0, 0, 0).Relacion("ANA", "G").Relacion("LUIS", "G").Relacion("MARTA", "G");
  EXPECT_EQ(Estado("TODOS", "G"), 2);  // no data file yet
  a.Remesa("F", 80000);
  a.Remesa("H", 80000);
  a.Firma("F", {"ANA", "LUIS", "MARTA"});
  a.Firma("H", {"ANA", "LUIS"});
  EXPECT_EQ(Estado("TODOS", "G"), 1);
  EXPECT_EQ(Estado("TODOS", "G", "F"), 2);
  EXPECT_EQ(Estado("TODOS", "G", "H"), 1);
  EXPECT_EQ(Estado("TODOS", "G", "OTRO"), 2);  // no such data file
  a.Firma("H", {"MARTA"});
  EXPECT_EQ(Estado("TODOS", "G"), 2);
  // A member's signature that does not verify.
  a.Remesa("H", 80001);
  EXPECT_EQ(Estado("TODOS", "G"), 5);
  // Nothing to say of what is not in the profiles.
  EXPECT_EQ(Estado("TODOS", "NOGRUPO"), 2);
  EXPECT_EQ(Estado("NOAPLICACION", "G"), 0);
}

// In signing order a group short of its minimum waits for a signer of a
// higher level who has not signed yet.
TEST_F(EstadosGrupo, OrdenDeFirma) {
  AplicacionReglas a = r_.Aplicacion("ORDEN", {.coordinacion = 1});
  a.Grupo("G", 1, 0, 2, 0).Relacion("ANA", "G", 2).Relacion("LUIS", "G", 2).Relacion("MARTA", "", 4);
  a.Remesa("F", 80000);
  EXPECT_EQ(Estado("ORDEN", "G"), 3);
  a.Firma("F", {"MARTA"});
  EXPECT_EQ(Estado("ORDEN", "G"), 1);
  a.Firma("F", {"ANA", "LUIS"});
  EXPECT_EQ(Estado("ORDEN", "G"), 2);
  // A higher group counts once it is complete.
  AplicacionReglas b = r_.Aplicacion("ORDENGRUPOS", {.coordinacion = 1});
  b.Grupo("G", 1, 0, 1, 0).Grupo("DIR", 1, 0, 1, 0).Relacion("ANA", "G", 2).Relacion("LUIS", "DIR", 5);
  b.Remesa("F", 80000);
  EXPECT_EQ(Estado("ORDENGRUPOS", "G"), 3);
  b.Firma("F", {"LUIS"});
  EXPECT_EQ(Estado("ORDENGRUPOS", "G"), 1);
}

// Two groups that wait on each other (joint signing, where every level
// counts) each get an answer.
TEST_F(EstadosGrupo, GruposQueSeEsperan) {
  AplicacionReglas a = r_.Aplicacion("CRUCE", {.coordinacion = 2});
  a.Grupo("G1", 1, 0, 1, 0).Grupo("G2", 1, 0, 1, 0).Relacion("ANA", "G1", 2).Relacion("LUIS", "G2", 2);
  a.Remesa("F", 80000);
  EXPECT_EQ(Estado("CRUCE", "G1"), 3);
  EXPECT_EQ(Estado("CRUCE", "G2"), 3);
  a.Firma("F", {"LUIS"});
  EXPECT_EQ(Estado("CRUCE", "G1"), 1);
  EXPECT_EQ(Estado("CRUCE", "G2"), 2);
}

// Received files: the members' accepted signatures over all files count,
// however they are spread.
TEST_F(EstadosGrupo, Recepcion) {
  AplicacionReglas a = r_.Aplicacion("REC", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_ATTACHED",
                                            .attached = qz::flujo::kAttached});
  a.Grupo("G", 1, 0, 2, 0).Relacion("REMANA", "G").Relacion("REMLUIS", "G").Relacion("REMREVOCADO", "G");
  std::string entradas;
  for (const char* x : {"F1", "F2", "F3"}) {
    a.Remesa(x, 80000);
    entradas += std::string("F;") + x + "\r\nP;" + x + ".p7b\r\n";
  }
  f_.FirmaHabilitacion("REC", entradas);
  a.Firma("F1", {"REMANA", "REMLUIS", "REMREVOCADO"});
  a.Firma("F2", {"REMANA", "REMLUIS"});
  EXPECT_EQ(Estado("REC", "G"), 1);  // 5 of 6
  a.Firma("F3", {"REMANA"});
  EXPECT_EQ(Estado("REC", "G"), 2);
  // Files still encrypted say nothing yet.
  f_.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("REC", entradas, "---- CIFRADA ----:CN=Banco"),
                  f_.Firmas("REC") + "/REC.p7b");
  EXPECT_EQ(Estado("REC", "G"), 4);
  f_.Escribe(f_.Datos("REC"), "REC.DES", "descifrada");
  EXPECT_EQ(Estado("REC", "G"), 2);
}

// One row per group and per signer without a group who signs this side.
TEST_F(EstadosGrupo, Resumen) {
  AplicacionReglas a = r_.Aplicacion("RESUMEN");
  a.Grupo("G", 1, 0, 1, 0).Relacion("ANA", "G").Relacion("LUIS", "G").Relacion("MARTA").Relacion("REMLUIS");
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> tipos{"previo"}, nombres{"previo"};
  std::vector<unsigned char> estados{0};
  EXPECT_EQ(flujo.DameEstadoGruposUsuarios("RESUMEN", tipos, nombres, estados), 3);
  EXPECT_EQ(tipos, (std::vector<std::string>{"previo", "GRUPO", "USUARIO"}));
  EXPECT_EQ(nombres, (std::vector<std::string>{"previo", "G", "MARTA"}));
  EXPECT_EQ(estados, (std::vector<unsigned char>{0, 11, 11}));

  a.Remesa("F", 80000);
  a.Firma("F", {"ANA"});
  tipos.clear(), nombres.clear(), estados.clear();
  EXPECT_EQ(flujo.DameEstadoGruposUsuarios("RESUMEN", tipos, nombres, estados), 2);
  EXPECT_EQ(estados, (std::vector<unsigned char>{2, 5}));
  EXPECT_EQ(flujo.DameEstadoGruposUsuarios("NOEXISTE", tipos, nombres, estados), 2);
}

}  // namespace
}  // namespace qz::prueba
