// The state of an application from the files on disk: the file counts,
// the enabling file re-checked against the directories, the answer files
// with their signers' certificates, and the applications that are not
// there. Signatures are made with the openssl command, enabling and
// answer files are signed texts of the test PKI.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <set>

#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"

namespace qz::prueba {
namespace {

// The enabling-file entry of a data file signed by `usuarios` (aliases of
// the rules' users): one signature file per signer, or one for all.
std::string Entrada(const std::string& fichero, const std::vector<std::string>& usuarios, bool adjunta = false,
                    const std::string& condicion = "") {
  std::string e = "F;" + fichero + "\r\n";
  for (const std::string& u : usuarios) {
    e += "D;" + InstalacionFlujo::DN(PkiDe(u)) + "\r\n";
    if (!adjunta) e += "P;" + fichero + "." + u + ".p7b\r\n";
  }
  if (adjunta) e += "P;" + fichero + ".p7b\r\n";
  if (!condicion.empty()) e += "C;" + condicion + "\r\n";
  return e;
}

class EstadosAplicacion : public ::testing::Test {
 protected:
  // An emission application signed by ANA and LUIS (no groups) with two
  // data files D1 and D2 of 800 euros (names that are no leading part of
  // an application's enabling file, which is never a data file).
  AplicacionReglas Emision(const std::string& nombre, const OpcionesReglas& op = {}) {
    AplicacionReglas a = r_.Aplicacion(nombre, op);
    a.Relacion("ANA").Relacion("LUIS");
    a.Remesa("D1", 80000);
    a.Remesa("D2", 80000);
    return a;
  }
  // Both files signed by both, and enabled as they are.
  AplicacionReglas Habilitada(const std::string& nombre, const OpcionesReglas& op = {}) {
    AplicacionReglas a = Emision(nombre, op);
    a.Firma("D1", {"ANA", "LUIS"});
    a.Firma("D2", {"ANA", "LUIS"});
    f_.FirmaHabilitacion(nombre, Entrada("D1", {"ANA", "LUIS"}) + Entrada("D2", {"ANA", "LUIS"}));
    return a;
  }
  void Respuesta(const std::string& app, std::string_view sufijo, const std::string& usuario = "ana") {
    f_.FirmaAdjunto("respuesta\r\n" + std::string(1, '\0'), f_.Firmas(app) + "/" + app + std::string(sufijo), usuario);
  }
  void Basura(const std::string& app, std::string_view sufijo) {
    f_.Escribe(f_.Firmas(app), app + std::string(sufijo), "esto no es una firma");
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

// Every state of the table, each from an application of its own.
TEST_F(EstadosAplicacion, CadaEstado) {
  const OpcionesReglas crl{.verificaCertificados = 1};
  struct Caso {
    const char* app;
    std::function<void(const char*)> prepara;
    int estado;
  };
  const std::vector<Caso> casos = {
      {"SINFIRMAS", [&](const char* n) { Emision(n); }, 0},
      {"FALTAN",
       [&](const char* n) {
         AplicacionReglas a = Emision(n);
         a.Firma("D1", {"ANA", "LUIS"});
         a.Firma("D2", {"ANA"});
       },
       1},
      // A signature that no longer verifies stops the count at once.
      {"ROTA",
       [&](const char* n) {
         AplicacionReglas a = Emision(n);
         a.Firma("D1", {"ANA"});
         a.Remesa("D1", 80001);
       },
       2},
      // A signer over his amount limit.
      {"LIMITE",
       [&](const char* n) {
         AplicacionReglas a = r_.Aplicacion(n);
         a.Relacion("ANA", "", 2, "100").Relacion("LUIS");
         a.Remesa("D1", 80000);
         a.Firma("D1", {"ANA", "LUIS"});
       },
       2},
      {"FIRMADA",
       [&](const char* n) {
         AplicacionReglas a = Emision(n);
         a.Firma("D1", {"ANA", "LUIS"});
         a.Firma("D2", {"ANA", "LUIS"});
       },
       3},
      {"HABILITADA", [&](const char* n) { Habilitada(n); }, 4},
      {"ACEPTADA", [&](const char* n) { Emision(n), Respuesta(n, qz::flujo::kSufijoAceptacion); }, 5},
      {"RECHAZADA", [&](const char* n) { Emision(n), Respuesta(n, qz::flujo::kSufijoRechazo); }, 6},
      {"NORECIBIDA", [&](const char* n) { r_.Aplicacion(n, {.sentido = qz::flujo::kSentidoRecepcion}); }, 7},
      {"NORECIBIDA2",
       [&](const char* n) {
         r_.Aplicacion(n, {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_ATTACHED",
                           .attached = qz::flujo::kAttachedSinHabilitacion});
       },
       7},
      // Validated: whatever the signatures, while the files are as enabled.
      // Validated: whatever else the files say, while they are as enabled.
      {"VALIDADA", [&](const char* n) { Habilitada(n), Respuesta(n, qz::flujo::kSufijoValidacion); }, 8},
      {"FORZADA",
       [&](const char* n) {
         AplicacionReglas a = Emision(n);
         a.Firma("D1", {"ANA", "LUIS"});
         a.Firma("D2", {"ANA"});
         f_.FirmaHabilitacion(n, Entrada("D1", {"ANA", "LUIS"}) +
                                     Entrada("D2", {"ANA"}, false, "---- FALTAN FIRMAS ----"));
       },
       9},
      {"CIFRADA",
       [&](const char* n) {
         AplicacionReglas a = Emision(n);
         a.Firma("D1", {"ANA", "LUIS"});
         a.Firma("D2", {"ANA", "LUIS"});
         f_.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion(
                             n, Entrada("D1", {"ANA", "LUIS"}) + Entrada("D2", {"ANA", "LUIS"}), "---- CIFRADA ----:CN=Banco", true),
                         f_.Firmas(n) + "/" + n + ".p7b");
       },
       10},
      {"VACIA", [&](const char* n) { r_.Aplicacion(n).Relacion("ANA"); }, 11},
      {"CERTIFICADO",
       [&](const char* n) {
         AplicacionReglas a = Habilitada(n, crl);
         f_.FirmaHabilitacion(n, Entrada("D1", {"ANA", "LUIS"}) + Entrada("D2", {"ANA", "LUIS"}), "revocado");
       },
       12},
      {"ADJUNTA2",
       [&](const char* n) {
         AplicacionReglas a = Emision(n, {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttachedSinHabilitacion});
         a.Firma("D1", {"ANA", "LUIS"});
         a.Firma("D2", {"ANA", "LUIS"});
       },
       13},
      {"SINDATOS", [&](const char* n) { Habilitada(n), std::filesystem::remove(f_.Datos(n) + "/D2"); }, 14},
      {"HABILITACIONROTA", [&](const char* n) { Habilitada(n), Basura(n, ".p7b"); }, 15},
      {"MASFIRMAS",
       [&](const char* n) {
         Habilitada(n);
         f_.FirmaHabilitacion(n, Entrada("D1", {"ANA"}) + Entrada("D2", {"ANA", "LUIS"}));
       },
       15},
      {"VALIDACIONROTA", [&](const char* n) { Habilitada(n), Basura(n, qz::flujo::kSufijoValidacion); }, 16},
      {"ACEPTACIONROTA", [&](const char* n) { Emision(n), Basura(n, qz::flujo::kSufijoAceptacion); }, 17},
      {"RECHAZOROTO", [&](const char* n) { Emision(n), Basura(n, qz::flujo::kSufijoRechazo); }, 18},
      {"VALIDACIONREVOCADA",
       [&](const char* n) { Habilitada(n, crl), Respuesta(n, qz::flujo::kSufijoValidacion, "revocado"); }, 19},
      {"ACEPTACIONREVOCADA", [&](const char* n) { Emision(n, crl), Respuesta(n, qz::flujo::kSufijoAceptacion, "revocado"); },
       20},
      {"RECHAZOREVOCADO", [&](const char* n) { Emision(n, crl), Respuesta(n, qz::flujo::kSufijoRechazo, "revocado"); },
       21},
      {"FIRMAROTA", [&](const char* n) { Habilitada(n).Remesa("D1", 80001); }, 22},
      {"FALTAFIRMA", [&](const char* n) { Habilitada(n), std::filesystem::remove(f_.Firmas(n) + "/D2.LUIS.p7b"); }, 23},
      {"NUEVO", [&](const char* n) { Habilitada(n).Remesa("D3", 80000); }, 24},
  };
  for (const Caso& c : casos) c.prepara(c.app);
  CFicherosAplicacionQZ flujo;
  std::set<int> vistos;
  for (const Caso& c : casos) {
    EXPECT_EQ(flujo.DameEstadoAplicacion(c.app), c.estado) << c.app;
    vistos.insert(c.estado);
  }
  EXPECT_EQ(vistos.size(), std::size_t{qz::flujo::kNumEstadosAplicacion});
}

// What the re-check of an enabled application writes when it finds a
// difference, and what it accepts.
TEST_F(EstadosAplicacion, ComprobacionDeLoHabilitado) {
  struct Caso {
    const char* app;
    std::function<void(const char*)> cambia;
    int estado;
    std::string mensaje;  // empty: none
  };
  const std::vector<Caso> casos = {
      {"DATOS", [&](const char* n) { std::filesystem::remove(f_.Datos(n) + "/D2"); }, 14, "Falta D2."},
      {"NUEVO", [&](const char* n) { f_.Escribe(f_.Datos(n), "D3", "nuevo"); }, 24,
       "El fichero D3 se añadió después de habilitar la aplicación."},
      // A signature file in the data directory, apart from the signatures.
      {"FIRMAENDATOS", [&](const char* n) { f_.Escribe(f_.Datos(n), "D1.EVA.p7b", "x"); }, 24,
       "El fichero D1.EVA.p7b se añadió después de habilitar la aplicación."},
      {"FIRMANUEVA", [&](const char* n) { f_.Escribe(f_.Firmas(n), "Z.p7b", "x"); }, 24,
       "La firma Z.p7b se añadió después de habilitar la aplicación."},
      {"MENOS", [&](const char* n) { std::filesystem::remove(f_.Firmas(n) + "/D2.LUIS.p7b"); }, 23,
       "El fichero D2 tiene menos firmas que las que existían cuando se habilitó."},
      {"ROTA", [&](const char* n) { f_.Escribe(f_.Datos(n), "D1", "otro contenido"); }, 22,
       "El fichero D1 tiene firmas incorrectas"},
      {"INVALIDA", [&](const char* n) { Basura(n, ".p7b"); }, 15, "El fichero de habilitación tiene un formato inválido."},
      // The application's own files and the companions of recorded files
      // are no news.
      {"COMPANEROS",
       [&](const char* n) {
         f_.Escribe(f_.Firmas(n), "D1.cmp.cif", "x");
         f_.Escribe(f_.Firmas(n), "D1.ANA.p7b.cmp.cif", "x");
         f_.Escribe(f_.Datos(n), std::string(n) + ".DES", "x");
         f_.Escribe(f_.Firmas(n), std::string(n) + ".quillex", "x");
       },
       4, ""},
  };
  for (const Caso& c : casos) {
    Habilitada(c.app);
    if (std::string(c.app) == "COMPANEROS") {
      CPerfilesQZ p;
      t_Aplicacion r{};
      ASSERT_EQ(p.LeerAplicacion(c.app, &r), 1);
      r.iComprimir = 1;
      r.iCifrar = 1;
      f_.Guarda(r);
    }
    c.cambia(c.app);
  }
  CFicherosAplicacionQZ flujo;
  for (const Caso& c : casos) {
    CPerfilesQZ p;
    t_Aplicacion a{};
    ASSERT_EQ(p.LeerAplicacion(c.app, &a), 1);
    int estado = 4;
    EXPECT_EQ(flujo.CompruebaBienHabilitado(a, &estado), c.mensaje.empty() ? 1 : 0) << c.app;
    EXPECT_EQ(estado, c.estado) << c.app;
    const std::vector<std::string> log = f_.Log(c.app);
    if (c.mensaje.empty()) {
      EXPECT_TRUE(log.empty()) << c.app << ": " << (log.empty() ? "" : log.back());
    } else {
      ASSERT_FALSE(log.empty()) << c.app;
      EXPECT_EQ(log.back(), c.mensaje) << c.app;
    }
  }
}

// The older re-check verifies each recorded signature file itself: it
// counts no signers and compares no DN, so a signer added where nobody
// records him is found only as a new file; a data file missing gives its
// state without a message.
TEST_F(EstadosAplicacion, ComprobacionAntiguaDeLoHabilitado) {
  struct Caso {
    const char* app;
    std::function<void(const char*)> cambia;
    int estado;
    std::string mensaje;  // empty: none
  };
  const std::vector<Caso> casos = {
      {"IGUAL", [](const char*) {}, 4, ""},
      {"FORZADA",
       [&](const char* n) {
         std::filesystem::remove(f_.Firmas(n) + "/D2.LUIS.p7b");
         f_.FirmaHabilitacion(n, Entrada("D1", {"ANA", "LUIS"}) +
                                     Entrada("D2", {"ANA"}, false, "---- FALTAN FIRMAS ----"));
       },
       9, ""},
      {"DATOS", [&](const char* n) { std::filesystem::remove(f_.Datos(n) + "/D2"); }, 14, ""},
      {"FALTA", [&](const char* n) { std::filesystem::remove(f_.Firmas(n) + "/D2.LUIS.p7b"); }, 23,
       "Falta " + f_.Firmas("FALTA") + "/D2.LUIS.p7b"},
      {"ROTA", [&](const char* n) { f_.Escribe(f_.Datos(n), "D1", "otro contenido"); }, 22,
       "La firma " + f_.Firmas("ROTA") + "/D1.ANA.p7b es incorrecta o no se ha podido validar"},
      {"OTRO",
       [&](const char* n) {
         f_.FirmaOpenssl(f_.Datos(n) + "/D1", f_.Firmas(n) + "/D1.MARTA.p7b", {"marta"}, false);
       },
       24, "La firma D1.MARTA.p7b se añadió después de habilitar la aplicación."},
      {"NUEVO", [&](const char* n) { f_.Escribe(f_.Datos(n), "D3", "nuevo"); }, 24,
       "El fichero D3 se añadió después de habilitar la aplicación."},
      {"INVALIDA", [&](const char* n) { Basura(n, ".p7b"); }, 15, "El fichero de habilitación tiene un formato inválido."},
  };
  for (const Caso& c : casos) {
    Habilitada(c.app);
    c.cambia(c.app);
  }
  CFicherosAplicacionQZ flujo;
  for (const Caso& c : casos) {
    CPerfilesQZ p;
    t_Aplicacion a{};
    ASSERT_EQ(p.LeerAplicacion(c.app, &a), 1);
    const std::size_t antes = f_.Log(c.app).size();
    int estado = 4;
    EXPECT_EQ(flujo.CompruebaBienHabilitadoo(a, &estado), c.estado == 4 || c.estado == 9 ? 1 : 0) << c.app;
    EXPECT_EQ(estado, c.estado) << c.app;
    const std::vector<std::string> log = f_.Log(c.app);
    if (c.mensaje.empty()) {
      EXPECT_EQ(log.size(), antes) << c.app << ": " << (log.empty() ? "" : log.back());
    } else {
      ASSERT_GT(log.size(), antes) << c.app;
      EXPECT_EQ(log.back(), c.mensaje) << c.app;
    }
  }
}

// A valid validation file whose application no longer matches what was
// enabled says so, and takes the state of the difference.
TEST_F(EstadosAplicacion, ValidacionConCambios) {
  Habilitada("VAL");
  Respuesta("VAL", qz::flujo::kSufijoValidacion);
  std::filesystem::remove(f_.Datos("VAL") + "/D2");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("VAL"), 14);
  const std::vector<std::string> log = f_.Log("VAL");
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(),
            "El fichero VAL.ValEmiRec.p7b es correcto, pero la comprobación del estado de la aplicación devuelve error.");
}

// Directories that cannot be searched never pass for a successful check.
TEST_F(EstadosAplicacion, DirectorioIlegible) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads every directory";
  AplicacionReglas a = Emision("ILEGIBLE", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
  a.Firma("D1", {"ANA", "LUIS"});
  a.Firma("D2", {"ANA", "LUIS"});
  f_.FirmaHabilitacion("ILEGIBLE", Entrada("D1", {"ANA", "LUIS"}, true) + Entrada("D2", {"ANA", "LUIS"}, true));
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("ILEGIBLE"), 4);
  ::chmod(f_.Datos("ILEGIBLE").c_str(), 0300);
  const int estado = flujo.DameEstadoAplicacion("ILEGIBLE");
  ::chmod(f_.Datos("ILEGIBLE").c_str(), 0700);
  EXPECT_EQ(estado, 14);
}

// A received application sent without enabling file: its signatures are
// those of the remote users.
TEST_F(EstadosAplicacion, RecepcionSinHabilitacion) {
  AplicacionReglas a = r_.Aplicacion("REC", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_ATTACHED",
                                             .attached = qz::flujo::kAttachedSinHabilitacion});
  a.Relacion("REMANA");
  const std::string datos = f_.Remesa("REC", "D1", 80000);
  f_.FirmaOpenssl(datos, f_.Firmas("REC") + "/D1.p7b", {"ana"}, true);
  std::filesystem::remove(datos);
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("REC"), 13);
  a.Relacion("REMLUIS");
  EXPECT_EQ(flujo.DameEstadoAplicacion("REC"), 1);
}

TEST_F(EstadosAplicacion, AplicacionQueNoEsta) {
  Emision("UNA");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("OTRA"), -100);
  std::filesystem::remove(qz::perfiles::RutaDe(flujo, qz::perfiles::Fichero::Aplicaciones));
  EXPECT_EQ(flujo.DameEstadoAplicacion("UNA"), -101);
}

TEST_F(EstadosAplicacion, ValidezDelCertificadoDeUnFichero) {
  AplicacionReglas a = Emision("CERT", {.verificaCertificados = 1});
  Respuesta("CERT", ".uno", "ana");
  Respuesta("CERT", ".dos", "revocado");
  Basura("CERT", ".tres");
  const t_Aplicacion r = a.Registro();
  const std::string s = f_.Firmas("CERT") + "/CERT";
  EXPECT_EQ(CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(r, s + ".uno"), 1);
  EXPECT_EQ(CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(r, s + ".dos"), -2);
  EXPECT_EQ(CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(r, s + ".tres"), -20);
  EXPECT_EQ(CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(r, s + ".cuatro"), -10);
}

// The reader asked for the state's own file computes the state.
TEST_F(EstadosAplicacion, LectorPorEstado) {
  Emision("LEC");
  Respuesta("LEC", qz::flujo::kSufijoAceptacion);
  CFicherosAplicacionQZ flujo;
  std::string firmante, contenido, ruta;
  EXPECT_GT(flujo.DameInformacionHabilitacion("LEC", firmante, contenido, &ruta, -1), 0);
  EXPECT_EQ(ruta, f_.Firmas("LEC") + "/LEC.Rec.Acept.p7b");
}

// The server's listing names the enabling file of an enabled application
// and the encrypted forms of its files.
TEST_F(EstadosAplicacion, TodosLosFicherosDeUnaHabilitada) {
  AplicacionReglas a = Emision("SRV");
  a.Firma("D1", {"ANA", "LUIS"});
  a.Firma("D2", {"ANA", "LUIS"});
  f_.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion(
                      "SRV", Entrada("D1", {"ANA", "LUIS"}) + Entrada("D2", {"ANA", "LUIS"}), "---- CIFRADA ----:CN=Banco"),
                  f_.Firmas("SRV") + "/SRV.p7b");
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> datos, firmas;
  std::string habilitacion;
  EXPECT_EQ(flujo.DameTodosLosFicherosAplicacionQZ("SRV", datos, firmas, habilitacion), 2 + 4 + 1);
  EXPECT_EQ(habilitacion, f_.Firmas("SRV") + "/SRV.p7b");
  EXPECT_EQ(datos, (std::vector<std::string>{f_.Firmas("SRV") + "/D1.cif", f_.Firmas("SRV") + "/D2.cif"}));
}

}  // namespace
}  // namespace qz::prueba
