// The state tables, a user's file state and the completeness of a data
// file, on files signed with the openssl command and profiles built for
// each rule: the automatic signer, joint conditions, amount limits of
// users and applications, groups, signing levels, enabling and hash lists.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "core/profiles/MuestraMensaje.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

TEST(TextosEstados, TablasCompletasYCopiaSinAcentos) {
  for (int i = 0; i < qz::flujo::kNumEstadosFichero; ++i) ASSERT_NE(TextosEstadosFichero[i], nullptr) << i;
  EXPECT_EQ(TextosEstadosFichero[qz::flujo::kNumEstadosFichero], nullptr);
  EXPECT_STREQ(TextosEstadosFichero[qz::flujo::kFirmaInvalida], "Firma inv\xE1lida");
  EXPECT_STREQ(TextosEstadosFichero[qz::flujo::kImporteSuperado],
               "No puede firmar: superado el importe m\xE1ximo permitido");
  EXPECT_EQ(TextosEstadosAplicacion[qz::flujo::kNumEstadosAplicacion], nullptr);
  EXPECT_EQ(TextosEstadosAplicacionSinAcentos[qz::flujo::kNumEstadosAplicacion], nullptr);
  // The console copy is the same table with its accents folded, entry by
  // entry, and holds no byte outside ASCII.
  for (int i = 0; i < qz::flujo::kNumEstadosAplicacion; ++i) {
    ASSERT_NE(TextosEstadosAplicacion[i], nullptr) << i;
    std::string plegado = TextosEstadosAplicacion[i];
    QuitaAcentos(plegado.data());
    EXPECT_EQ(plegado, TextosEstadosAplicacionSinAcentos[i]) << i;
    for (const char c : std::string(TextosEstadosAplicacionSinAcentos[i]))
      EXPECT_EQ(static_cast<unsigned char>(c) & 0x80, 0) << i;
  }
  EXPECT_STREQ(TextosEstadosAplicacion[24], "Habilitado el env\xEDo. Alg\xFAn fichero de datos/firma es nuevo");
}

class EstadosFichero : public ::testing::Test {
 protected:
  // One data file of a test: its amount in cents (negative: of no norm),
  // who signs it, its completeness and the state each user is given.
  struct Caso {
    const char* fichero;
    std::int64_t centimos;
    std::vector<std::string> firman;
    int completo;
    std::vector<std::pair<const char*, int>> estados;
  };

  void Comprueba(const AplicacionReglas& a, const std::vector<Caso>& casos) {
    for (const Caso& c : casos) {
      a.Remesa(c.fichero, c.centimos);
      if (!c.firman.empty()) a.Firma(c.fichero, c.firman);
      const std::vector<std::string> firmantes = a.Firmantes(c.fichero);
      EXPECT_EQ(firmantes.size(), c.firman.size()) << c.fichero;
      const double importe = a.Importe(c.fichero);
      CFicherosAplicacionQZ flujo;
      for (const auto& [usuario, estado] : c.estados)
        EXPECT_EQ(flujo.DameEstadoFicheroUsuario(importe, a.Registro(), a.RelacionDe(usuario), firmantes), estado)
            << a.Nombre() << " " << c.fichero << " " << usuario;
      EXPECT_EQ(flujo.DameEstadoFichero(importe, a.Registro(), firmantes), c.completo) << a.Nombre() << " " << c.fichero;
    }
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(EstadosFichero, NumeroFirmasGrupo) {
  AplicacionReglas a = r_.Aplicacion("GRUPOS");
  a.Grupo("LIBRE", 0, 0, 5, 5).Grupo("MIN2", 1, 0, 2, 0).Grupo("RARO", 2, 0, 0, 0).Grupo("MAX2", 0, 1, 0, 2);
  for (const char* g : {"LIBRE", "MIN2", "RARO", "MAX2"}) a.Relacion("ANA", g).Relacion("LUIS", g).Relacion("MARTA", g);
  a.Relacion("PEPE", "OTRO");
  const struct {
    const char* grupo;
    std::vector<std::string> firmantes;
    int cuenta;
    bool minimo;
    int maximo;
  } casos[] = {
      {"LIBRE", {}, 0, true, -1},
      {"MIN2", {"ANA", "PEPE"}, 1, false, -1},
      {"MIN2", {"LUIS", "EVA", "ANA"}, 2, true, -1},
      {"RARO", {"ANA", "LUIS", "MARTA"}, 3, false, -1},
      {"MAX2", {"ANA"}, 1, true, 0},
      {"MAX2", {"ANA", "MARTA"}, 2, true, 1},
      {"MAX2", {"ANA", "MARTA", "LUIS"}, 3, true, 2},
      // Without a group, or with one that is not in the profiles, nothing
      // is counted and the outputs stay as they were.
      {"", {"ANA"}, 0, false, 7},
      {"OTRO", {"PEPE"}, 0, false, 7},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    bool minimo = false;
    int maximo = 7;
    EXPECT_EQ(flujo.NumeroFirmasGrupo("GRUPOS", c.grupo, c.firmantes, minimo, maximo), c.cuenta) << c.grupo;
    EXPECT_EQ(minimo, c.minimo) << c.grupo;
    EXPECT_EQ(maximo, c.maximo) << c.grupo;
  }
}

// Nobody signs before the automatic signer of a signing application.
TEST_F(EstadosFichero, FirmanteAutomatico) {
  AplicacionReglas a = r_.Aplicacion("AUTOMATICA");
  a.Relacion("AUTO").Relacion("ANA").Relacion("LUIS");
  Comprueba(a, {
                   {"F0", 80000, {}, 0, {{"ANA", 3}, {"LUIS", 3}, {"AUTO", 5}}},
                   {"F1", 80000, {"ANA"}, 2, {{"ANA", 2}, {"LUIS", 2}, {"AUTO", 2}}},
                   {"F2", 80000, {"AUTO"}, 0, {{"ANA", 5}, {"AUTO", 1}}},
                   {"F3", 80000, {"AUTO", "ANA"}, 0, {{"ANA", 1}, {"LUIS", 5}}},
                   {"F4", 80000, {"AUTO", "ANA", "LUIS"}, 1, {{"LUIS", 1}}},
               });
  EXPECT_TRUE(f_.Registrado("AUTOMATICA", "El firmante automático debe firmar en primer lugar."));
  EXPECT_TRUE(f_.Registrado("AUTOMATICA",
                         "Hay firmas inválidas: alguna firma se ha realizado antes que la firma automática."));
  EXPECT_TRUE(f_.Registrado("AUTOMATICA", "Las firmas se han realizado antes de que firme el usuario automático."));
}

// Conditions A (ANA or LUIS up to 1000 euros) and B (two of ANA, LUIS and
// EVA, any amount).
TEST_F(EstadosFichero, CondicionesMancomunadas) {
  AplicacionReglas a = r_.Aplicacion("MANCOMUNADA", {.coordinacion = 2});
  a.Condicion("ANA, LUIS", 1, 1000).Condicion("ANA, LUIS, EVA", 2);
  for (const char* u : {"ANA", "LUIS", "EVA", "MARTA", "PEPE"}) a.Relacion(u);
  Comprueba(a, {
                   {"M1", 80000, {"LUIS"}, 1, {{"LUIS", 1}, {"EVA", 9}, {"ANA", 9}, {"PEPE", 8}}},
                   {"M2", 500000, {"LUIS"}, 0, {{"LUIS", 1}, {"EVA", 5}, {"ANA", 5}, {"PEPE", 8}}},
                   {"M3", 500000, {"LUIS", "ANA"}, 1, {{"EVA", 9}, {"ANA", 1}}},
                   {"M4", 500000, {"MARTA"}, 0, {{"MARTA", 2}, {"ANA", 5}}},
                   // A file that cannot be totalled meets no condition
                   // with a maximum: B alone decides its completeness.
                   {"M5", -1, {"LUIS"}, 0, {{"LUIS", 10}, {"EVA", 10}, {"PEPE", 10}}},
                   {"M6", -1, {"LUIS", "ANA"}, 1, {}},
                   {"M7", 100000, {}, 0, {{"EVA", 5}}},
               });
  EXPECT_TRUE(f_.Registrado("MANCOMUNADA", "MARTA no debería haber firmado, no participa en ninguna regla mancomunada."));

  // With conditions that all have a maximum, a file above them all.
  AplicacionReglas b = r_.Aplicacion("TOPE", {.coordinacion = 2});
  b.Condicion("ANA, LUIS", 1, 1000).Relacion("ANA").Relacion("LUIS");
  Comprueba(b, {
                   {"T1", 500000, {"LUIS"}, 0, {{"LUIS", 2}, {"ANA", 8}}},
                   {"T2", 100000, {"LUIS"}, 1, {{"LUIS", 1}, {"ANA", 9}}},
               });
  EXPECT_TRUE(f_.Registrado("TOPE", "Ninguna condición se cumple para el importe del fichero."));

  // Without any readable condition nobody takes part.
  AplicacionReglas c = r_.Aplicacion("SINCONDICION", {.coordinacion = 2});
  c.Relacion("ANA").Relacion("LUIS");
  Comprueba(c, {{"S1", 80000, {"ANA"}, 0, {{"ANA", 2}, {"LUIS", 8}}}});
}

// The user's limit is read as whole euros and compared with the whole
// amount; the application's is compared with the amount cut to whole
// euros.
TEST_F(EstadosFichero, LimitesDeImporte) {
  AplicacionReglas u = r_.Aplicacion("LIMITEUSUARIO");
  u.Relacion("ANA", "", 2, "1000").Relacion("LUIS");
  Comprueba(u, {
                   {"I1", 100075, {}, 0, {{"ANA", 12}, {"LUIS", 5}}},
                   {"I2", 100000, {}, 0, {{"ANA", 5}}},
                   {"I3", 100075, {"ANA", "LUIS"}, 2, {{"ANA", 12}, {"LUIS", 1}}},
                   {"I4", 90000, {"ANA", "LUIS"}, 1, {{"ANA", 1}}},
                   // Not of the norm: the limit cannot be checked, so the
                   // limited signer's signature does not complete the file.
                   {"I5", -1, {}, 0, {{"ANA", 10}, {"LUIS", 5}}},
                   {"I6", -1, {"ANA", "LUIS"}, 0, {{"ANA", 10}, {"LUIS", 1}}},
               });
  EXPECT_TRUE(f_.Registrado("LIMITEUSUARIO",
                         "ANA ha firmado un fichero con importe (1000) superior al permitido en los perfiles."));

  AplicacionReglas a = r_.Aplicacion("LIMITEAPLICACION", {.limite = "1000"});
  a.Relacion("ANA").Relacion("LUIS");
  Comprueba(a, {
                   {"J1", 100075, {}, 0, {{"ANA", 5}}},
                   {"J2", 100100, {}, 0, {{"ANA", 12}}},
                   {"J3", 100075, {"ANA", "LUIS"}, 1, {{"ANA", 1}}},
                   {"J4", 100100, {"ANA", "LUIS"}, 2, {{"ANA", 12}}},
                   {"J5", -1, {}, 0, {{"LUIS", 10}}},
               });

  // A viewer that gives no total leaves every limit unchecked.
  AplicacionReglas e = r_.Aplicacion("SINTOTAL", {.visor = "VisorEmbargos.exe", .limite = "5"});
  e.Relacion("ANA", "", 2, "1").Relacion("LUIS");
  Comprueba(e, {
                   {"K1", 500000, {}, 0, {{"ANA", 5}, {"LUIS", 5}}},
                   {"K2", 500000, {"ANA", "LUIS"}, 1, {{"ANA", 1}}},
               });
  AplicacionReglas m = r_.Aplicacion("SINTOTALMANC", {.visor = "VisorEmbargos.exe", .coordinacion = 2});
  m.Condicion("ANA, LUIS", 1, 10).Relacion("ANA").Relacion("LUIS");
  Comprueba(m, {{"L1", 500000, {"LUIS"}, 1, {{"LUIS", 1}, {"ANA", 9}}}});
}

TEST_F(EstadosFichero, Grupos) {
  // At most two signatures of the group.
  AplicacionReglas maximo = r_.Aplicacion("MAXIMO");
  maximo.Grupo("G", 0, 1, 0, 2).Relacion("ANA", "G").Relacion("LUIS", "G").Relacion("MARTA", "G");
  Comprueba(maximo, {
                        {"G1", 80000, {"ANA"}, 1, {{"LUIS", 5}, {"ANA", 1}}},
                        {"G2", 80000, {"ANA", "LUIS"}, 1, {{"MARTA", 9}}},
                        {"G3", 80000, {"ANA", "LUIS", "MARTA"}, 2, {{"MARTA", 1}}},
                    });
  EXPECT_TRUE(f_.Registrado("MAXIMO", "El grupo G ha superado el número de firmas permitidas."));

  // Neither limit in force: the group never waits for anybody.
  AplicacionReglas libre = r_.Aplicacion("LIBRE");
  libre.Grupo("H", 0, 0, 3, 3).Relacion("ANA", "H").Relacion("LUIS", "H");
  Comprueba(libre, {{"H1", 80000, {}, 0, {{"ANA", 9}, {"LUIS", 9}}}});

  // At least two signatures, and one member without a group.
  AplicacionReglas minimo = r_.Aplicacion("MINIMO");
  minimo.Grupo("M", 1, 0, 2, 0).Relacion("ANA", "M").Relacion("LUIS", "M").Relacion("MARTA", "M").Relacion("PEPE");
  Comprueba(minimo, {
                        {"N1", 80000, {"ANA"}, 0, {{"LUIS", 5}}},
                        {"N2", 80000, {"ANA", "LUIS"}, 0, {{"MARTA", 9}, {"PEPE", 5}}},
                    });
}

// A relation through a group that has no group record asks for no
// signature, as the group state counts such a group complete: ANA's
// signature completes the file although LUIS's relation names the group.
TEST_F(EstadosFichero, GrupoSinRegistro) {
  AplicacionReglas a = r_.Aplicacion("SINREGISTRO");
  a.Relacion("ANA").Relacion("LUIS", "BORRADO");
  Comprueba(a, {
                   {"S1", 80000, {"ANA"}, 1, {{"ANA", 1}, {"LUIS", 5}}},
                   {"S2", 80000, {}, 0, {{"ANA", 5}, {"LUIS", 5}}},
               });
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoGrupoAplicacion("SINREGISTRO", "BORRADO", nullptr), 2);
}

// Level 5 signs first: the group DIR (one signature of ANA or LUIS), then
// PEPE (level 3), then MARTA (level 1).
TEST_F(EstadosFichero, OrdenPorNivel) {
  const auto relaciones = [](AplicacionReglas& a) {
    a.Grupo("DIR", 1, 0, 1, 0).Relacion("ANA", "DIR", 5).Relacion("LUIS", "DIR", 5).Relacion("PEPE", "", 3).Relacion(
        "MARTA", "", 1);
  };
  AplicacionReglas a = r_.Aplicacion("ORDEN", {.coordinacion = 1});
  relaciones(a);
  Comprueba(a, {
                   {"O1", 80000, {}, 0, {{"PEPE", 3}, {"ANA", 5}, {"MARTA", 3}}},
                   {"O2", 80000, {"LUIS"}, 0, {{"PEPE", 5}, {"ANA", 9}, {"MARTA", 3}, {"LUIS", 1}}},
                   // MARTA out of turn: the group short of its minimum
                   // comes first in the relations, so the file is only
                   // incomplete; once it is complete, PEPE's turn is broken.
                   {"O3", 80000, {"MARTA"}, 0, {{"MARTA", 2}}},
                   {"O4", 80000, {"LUIS", "MARTA"}, 2, {{"MARTA", 2}, {"PEPE", 5}}},
               });
  EXPECT_TRUE(f_.Registrado("ORDEN", "Hay firmantes en el grupo DIR que tendrían que haber firmado antes."));
  EXPECT_TRUE(f_.Registrado("ORDEN", "Hay firmantes en el grupo  que tendrían que haber firmado antes."));
  EXPECT_TRUE(f_.Registrado("ORDEN", "PEPE debería haber firmado antes que MARTA, no se ha respetado el orden de firma."));

  // The same people without an order.
  AplicacionReglas b = r_.Aplicacion("SINORDEN");
  relaciones(b);
  Comprueba(b, {{"P1", 80000, {"MARTA"}, 0, {{"MARTA", 1}, {"PEPE", 5}}}});
}

TEST_F(EstadosFichero, AplicacionHabilitada) {
  AplicacionReglas a = r_.Aplicacion("HABILITADA");
  a.Relacion("ANA").Relacion("LUIS");
  AplicacionReglas m = r_.Aplicacion("HABILITADAMANC", {.coordinacion = 2});
  m.Condicion("ANA, LUIS", 2).Relacion("ANA").Relacion("LUIS");
  a.Habilita();
  m.Habilita();
  Comprueba(a, {{"E1", 80000, {"ANA"}, 0, {{"ANA", 1}, {"LUIS", 7}}}});
  Comprueba(m, {{"E1", 80000, {"ANA"}, 0, {{"ANA", 1}, {"LUIS", 7}}}});
}

// The users of a hash-list application sign its list; the list must still
// match the files of the data directory.
TEST_F(EstadosFichero, ListaDeHuellas) {
  AplicacionReglas a = r_.Aplicacion("HUELLAS", {.visor = "VisorHuellas.exe"});
  a.Relacion("ANA").Relacion("LUIS");
  f_.Escribe(f_.Datos("HUELLAS"), "a.txt", "primero\r\n");
  f_.Escribe(f_.Datos("HUELLAS"), "b.txt", "segundo\r\n");
  f_.ListaHuellas("HUELLAS", {"a.txt", "b.txt"});
  a.Firma("HUELLAS.hash", {"ANA"});
  const std::vector<std::string> firmantes = a.Firmantes("HUELLAS.hash");
  ASSERT_EQ(firmantes, std::vector<std::string>{"ANA"});
  const double importe = a.Importe("HUELLAS.hash");
  EXPECT_EQ(importe, -100);
  CFicherosAplicacionQZ flujo;
  const auto estados = [&] {
    return std::vector<int>{flujo.DameEstadoFicheroUsuario(importe, a.Registro(), a.RelacionDe("ANA"), firmantes),
                            flujo.DameEstadoFicheroUsuario(importe, a.Registro(), a.RelacionDe("LUIS"), firmantes),
                            flujo.DameEstadoFichero(importe, a.Registro(), firmantes)};
  };
  EXPECT_EQ(estados(), (std::vector<int>{1, 5, 0}));

  f_.Escribe(f_.Datos("HUELLAS"), "b.txt", "segundo cambiado\r\n");
  EXPECT_EQ(estados(), (std::vector<int>{2, 2, 2}));
  f_.Escribe(f_.Datos("HUELLAS"), "b.txt", "segundo\r\n");
  // A data file the users never reviewed.
  f_.Escribe(f_.Datos("HUELLAS"), "c.txt", "nuevo\r\n");
  EXPECT_EQ(estados(), (std::vector<int>{2, 2, 2}));
  EXPECT_TRUE(f_.Registrado("HUELLAS", "El fichero c.txt no está incluido en HUELLAS.hash."));
  // Nobody signed yet: nothing to check.
  EXPECT_EQ(flujo.DameEstadoFicheroUsuario(importe, a.Registro(), a.RelacionDe("LUIS"), {}), 5);
}

// Only local users sign for sending, only remote users sign what is
// received; without readable relations no file is complete.
TEST_F(EstadosFichero, UsuariosQueCuentan) {
  AplicacionReglas r = r_.Aplicacion("RECIBIDA", {.sentido = qz::flujo::kSentidoRecepcion});
  r.Relacion("REMLUIS").Relacion("ANA");
  AplicacionReglas e = r_.Aplicacion("ENVIADA");
  e.Relacion("ANA").Relacion("REMLUIS");
  CFicherosAplicacionQZ flujo;
  r.Remesa("R.TXT", 80000);
  r.Firma("R.TXT", {"REMLUIS"});
  EXPECT_EQ(flujo.DameEstadoFichero(r.Importe("R.TXT"), r.Registro(), r.Firmantes("R.TXT")), 1);
  e.Remesa("E.TXT", 80000);
  e.Firma("E.TXT", {"ANA"});
  EXPECT_EQ(flujo.DameEstadoFichero(e.Importe("E.TXT"), e.Registro(), e.Firmantes("E.TXT")), 1);

  // No relation at all: whoever signed, the application asks for nobody.
  AplicacionReglas sin = r_.Aplicacion("SINUSUARIOS");
  sin.Remesa("S.TXT", 80000);
  sin.Firma("S.TXT", {"ANA"});
  const std::vector<std::string> firmantes = sin.Firmantes("S.TXT");
  EXPECT_EQ(firmantes, std::vector<std::string>{"¿?"});
  EXPECT_EQ(flujo.DameEstadoFichero(80000, sin.Registro(), firmantes), 1);
  EXPECT_EQ(flujo.DameEstadoFichero(80000, sin.Registro(), {}), 0);
  // A relations file that cannot be read is not an application without users.
  const std::string relaciones = f_.Instalacion().Perfiles() + "/aplicgroupuserqz.cfg";
  ASSERT_EQ(std::rename(relaciones.c_str(), (relaciones + ".aparte").c_str()), 0);
  ASSERT_EQ(::mkdir(relaciones.c_str(), 0700), 0);
  EXPECT_EQ(flujo.DameEstadoFichero(80000, sin.Registro(), firmantes), 0);
  EXPECT_EQ(flujo.DameEstadoFichero(80000, e.Registro(), {"ANA"}), 0);
}

}  // namespace
}  // namespace qz::prueba
