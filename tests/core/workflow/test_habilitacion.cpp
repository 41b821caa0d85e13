// Enabling and accepting, disabling and rejecting: the enabling text of
// each signing mode, the texts that are refused, the signed files as
// openssl reads them and as our readers read them back, the copies beside
// the secure log, and what disabling takes back from the sending directory.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <regex>
#include <set>

#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

constexpr auto Lineas = &InstalacionFlujo::Lineas;

using qz::flujo::detalle::CampoLeido;

std::string DirLog() {
  CSecureLogQZ log;
  char d[260] = {};
  log.slDameDirLog(d);
  return d;
}

const std::string kAna = InstalacionFlujo::DN("ana");
const std::string kLuis = InstalacionFlujo::DN("luis");

class Habilitacion : public ::testing::Test {
 protected:
  // ANA and LUIS sign the application; F1 carries both signatures, F2
  // ANA's alone (or both, with `completa`).
  AplicacionReglas DosFicheros(const std::string& nombre, const OpcionesReglas& op = {}, bool completa = false) {
    AplicacionReglas a = r_.Aplicacion(nombre, op);
    a.Relacion("ANA").Relacion("LUIS");
    a.Remesa("F1", 10000);
    a.Remesa("F2", 20000);
    a.Firma("F1", {"ANA", "LUIS"});
    a.Firma("F2", completa ? std::vector<std::string>{"ANA", "LUIS"} : std::vector<std::string>{"ANA"});
    return a;
  }
  static std::string Cabecera(const std::string& app, const std::string& sello,
                              const std::string& cifrado = "---- NO CIFRADA ----",
                              const std::string& comprimida = "---- NO COMPRIMIDA ----") {
    return Lineas({app, sello, cifrado, comprimida});
  }

  InstalacionFlujo f_;
  ReglasPrueba r_{f_};
};

TEST_F(Habilitacion, TextoDeCadaModoDeFirma) {
  const struct {
    const char* app;
    OpcionesReglas op;
    std::vector<std::string> cuerpo;
  } casos[] = {
      {"SEPARADA",
       {},
       {"F;F1", "D;" + kAna, "P;F1.ANA.p7b", "D;" + kLuis, "P;F1.LUIS.p7b", "F;F2", "D;" + kAna, "P;F2.ANA.p7b",
        "C;---- FALTAN FIRMAS ----"}},
      {"JUNTA",
       {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached},
       {"F;F1", "D;" + kAna, "D;" + kLuis, "P;F1.p7b", "F;F2", "D;" + kAna, "P;F2.p7b", "C;---- FALTAN FIRMAS ----"}},
  };
  for (const auto& c : casos) {
    DosFicheros(c.app, c.op);
    CFicherosAplicacionQZ flujo;
    std::string texto, sello;
    ASSERT_EQ(flujo.GeneraTextoHabilitacion(c.app, texto, sello, nullptr), 1) << c.app;
    EXPECT_EQ(sello.size(), 15u);
    EXPECT_EQ(texto, Cabecera(c.app, sello) + Lineas(c.cuerpo)) << c.app;
  }

  // The markers of an application that compresses and encrypts, with the
  // certificate text the caller gives (none: nothing after the colon).
  t_Aplicacion a = r_.Aplicacion("JUNTA").Registro();
  a.iCifrar = 1;
  a.iComprimir = 1;
  f_.Guarda(a);
  CFicherosAplicacionQZ flujo;
  for (const char* certificado : {"CN=Banco", ""}) {
    std::string texto, sello;
    ASSERT_EQ(flujo.GeneraTextoHabilitacion("JUNTA", texto, sello, certificado), 1);
    EXPECT_TRUE(texto.starts_with(Cabecera("JUNTA", sello, std::string("---- CIFRADA ----:") + certificado,
                                           "---- COMPRIMIDA ----")))
        << texto;
  }
}

TEST_F(Habilitacion, TextosQueNoSeFirman) {
  CFicherosAplicacionQZ flujo;
  std::string texto, sello;

  // No data files: the header alone, refused.
  r_.Aplicacion("VACIA").Relacion("ANA");
  EXPECT_EQ(flujo.GeneraTextoHabilitacion("VACIA", texto, sello, ""), 0);
  EXPECT_EQ(texto, Cabecera("VACIA", sello));
  EXPECT_EQ(f_.Log("VACIA").back(), "La aplicación no se puede habilitar porque no tiene ficheros.");

  // A signature that does not verify.
  DosFicheros("ROTA");
  f_.Escribe(f_.Firmas("ROTA"), "F2.ANA.p7b", "no es una firma");
  EXPECT_EQ(flujo.GeneraTextoHabilitacion("ROTA", texto, sello, ""), -1);
  EXPECT_EQ(f_.Log("ROTA").back(), "La aplicación no se puede habilitar porque hay firmas incorrectas.");
  {
    GuionMensajes guion;
    guion.Espera("La aplicación ROTA no se ha podido habilitar. Posibles causas:");
    IdentidadUsuario ana("ana");
    EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "ROTA", 1, nullptr, "", 0), 0);
  }
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("ROTA") + "/ROTA.p7b"));

  // A text of any length is built whole (80 long names: over 20,000
  // bytes); it is only refused here because nobody signed the files.
  r_.Aplicacion("LARGA").Relacion("ANA");
  for (int i = 0; i < 80; ++i) f_.Remesa("LARGA", std::to_string(1000 + i) + std::string(230, 'x'), 100);
  EXPECT_EQ(flujo.GeneraTextoHabilitacion("LARGA", texto, sello, ""), 1);
  EXPECT_GT(texto.size(), 20000u);
  EXPECT_NE(texto.find("F;1079" + std::string(230, 'x')), std::string::npos);
}

TEST_F(Habilitacion, HabilitaYSeLeeDeVuelta) {
  DosFicheros("PAGOS", {}, true);
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;
  ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;

  // openssl reads the text and its zero byte.
  const std::string fichero = f_.Firmas("PAGOS") + "/PAGOS.p7b";
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(fichero);
  const std::string sello = InstalacionFlujo::SegundaLinea(contenido);
  const std::string texto =
      Cabecera("PAGOS", sello) + Lineas({"F;F1", "D;" + kAna, "P;F1.ANA.p7b", "D;" + kLuis, "P;F1.LUIS.p7b", "F;F2",
                                         "D;" + kAna, "P;F2.ANA.p7b", "D;" + kLuis, "P;F2.LUIS.p7b"});
  EXPECT_EQ(contenido, texto + std::string(1, '\0'));

  // Our reader gives back every file, signer and signature file.
  t_FicheroHabilitacion h{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichHabilitacion("PAGOS", &h, nullptr, -1), 1);
  ASSERT_EQ(h.iNumFicheros, 2);
  for (int i = 0; i < 2; ++i) {
    const std::string datos = "F" + std::to_string(i + 1);
    EXPECT_EQ(CampoLeido(h.pFicheros[i].szDatos), datos);
    ASSERT_EQ(h.pFicheros[i].iNumFirmantes, 2);
    EXPECT_EQ(CampoLeido(h.pFicheros[i].pFirmantes[0].szDN), kAna);
    EXPECT_EQ(CampoLeido(h.pFicheros[i].pFirmantes[1].szFirma), datos + ".LUIS.p7b");
  }
  EXPECT_EQ(CampoLeido(h.szFirmante), kAna);
  qz::flujo::LiberaHabilitacion(h);

  // The plain text and the signed file are kept beside the secure log.
  const std::string copia = DirLog() + "/log/PAGOS." + sello + ".p7b";
  EXPECT_EQ(f_.Lee(DirLog() + "/log/Hab" + sello + ".txt"), texto);
  EXPECT_EQ(f_.Lee(copia), f_.Lee(fichero));
  EXPECT_EQ(f_.Log("PAGOS").back(), "Habilitado el envío. Fichero habilitación: " + copia);

  // Enabled, it may be enabled again.
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 1);
}

// An XAdES application as the administrator's dialog stores it (attached 0
// for the external detached mode) has one signature file per data file,
// co-signed by everyone: the enabling text names that file once, the
// reader gives it back as the entry's one signature file, and the enabled
// application is "Habilitado el envío", not a missing signature per signer.
TEST_F(Habilitacion, XadesConAttachedCeroNombraSuUnicoFicheroDeFirma) {
  AplicacionReglas a = r_.Aplicacion("XADES", {.modo = "XADES_DETACHED_EXTERNA"});
  a.Relacion("ANA").Relacion("LUIS");
  a.Remesa("F1", 10000);
  f_.Escribe(f_.Firmas("XADES"), "F1.xsig", "<firma de ANA y LUIS/>");
  // The console program reads both signers from it.
  f_.ConsolaFirmasFalsa(0, f_.Datos("XADES") + "/TMP.XD", "00 \nS " + kAna + "\nS " + kLuis + "\nI 100.00\n");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("XADES"), qz::flujo::kAplicacionFirmada);

  IdentidadUsuario ana("ana");
  ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "XADES", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(f_.Firmas("XADES") + "/XADES.p7b");
  EXPECT_EQ(contenido, Cabecera("XADES", InstalacionFlujo::SegundaLinea(contenido)) +
                           Lineas({"F;F1", "D;" + kAna, "D;" + kLuis, "P;F1.xsig"}) + std::string(1, '\0'));

  t_FicheroHabilitacion h{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichHabilitacion("XADES", &h, nullptr, -1), 1);
  EXPECT_EQ(h.cAttached, 1);
  ASSERT_EQ(h.iNumFicheros, 1);
  ASSERT_EQ(h.pFicheros[0].iNumFirmantes, 2);
  EXPECT_EQ(CampoLeido(h.pFicheros[0].pFirmantes[0].szFirma), "F1.xsig");
  qz::flujo::LiberaHabilitacion(h);

  EXPECT_EQ(flujo.DameEstadoAplicacion("XADES"), qz::flujo::kHabilitada);
}

TEST_F(Habilitacion, ElEstadoDecideSiSeHabilita) {
  IdentidadUsuario ana("ana");
  // State 1 (F2 lacks LUIS's signature): only when forced, and the text
  // then says what is missing.
  DosFicheros("PAGOS");
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 0);
  EXPECT_EQ(flujo.m_sUltimoMensajeHabilitacion, " Faltan firmas: la aplicacion solo se podria habilitar de manera forzada.");
  const std::string fichero = f_.Firmas("PAGOS") + "/PAGOS.p7b";
  EXPECT_FALSE(qz::ficheros::Existe(fichero));
  ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 1, nullptr, "", 0), 1);
  EXPECT_TRUE(InstalacionFlujo::VerificaOpenssl(fichero).ends_with("C;---- FALTAN FIRMAS ----\r\n" +
                                                                    std::string(1, '\0')));
  EXPECT_TRUE(f_.Log("PAGOS").back().starts_with("Habilitado el envío de forma forzada. Fichero habilitación: "));

  // The gate by the state the caller gives, unforced.
  DosFicheros("EMISION", {}, true);
  r_.Aplicacion("RECEPCION", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  const struct {
    const char* app;
    const char* fichero;
    std::vector<int> admitidos, rechazados;
  } casos[] = {
      {"EMISION", "EMISION.p7b", {3, 4, 6, 10}, {1, 2, 5, 7, 8, 9, 11, 13}},
      {"RECEPCION", "RECEPCION.Rec.Acept.p7b", {4, 5, 6, 13}, {1, 3, 7, 8, 9, 11}},
  };
  for (const auto& c : casos) {
    const std::string destino = f_.Firmas(c.app) + "/" + c.fichero;
    for (const int e : c.admitidos) {
      std::remove(destino.c_str());
      EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, c.app, 0, nullptr, "", e), 1) << c.app << " " << e;
      EXPECT_TRUE(qz::ficheros::Existe(destino)) << c.app << " " << e;
    }
    std::remove(destino.c_str());
    for (const int e : c.rechazados) {
      EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, c.app, 0, nullptr, "", e), 0) << c.app << " " << e;
      EXPECT_TRUE(flujo.m_sUltimoMensajeHabilitacion.starts_with(std::string(" ") +
                                                                 TextosEstadosAplicacionSinAcentos[e]))
          << flujo.m_sUltimoMensajeHabilitacion;
    }
    EXPECT_FALSE(qz::ficheros::Existe(destino)) << c.app;
  }
  // A reception not yet decrypted or expanded is refused even when forced.
  for (const int forzado : {0, 1}) {
    GuionMensajes guion;
    guion.Espera("Es necesario descomprimir/descifrar la aplicacíón de recepción antes de proceder a la validación.");
    EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "RECEPCION", forzado, nullptr, "", 10), 0);
  }
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "NOEXISTE", 1, nullptr, "", 3), -100);
}

// A step of compression or encryption that fails is told and the enabling
// goes on: the text carries the application's markers (and nothing after
// the colon of the encryption line).
TEST_F(Habilitacion, CifradoQueFallaNoParaLaHabilitacion) {
  t_Aplicacion a = DosFicheros("PAGOS", {}, true).Registro();
  a.iCifrar = 1;
  f_.Guarda(a);
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;
  {
    GuionMensajes guion;
    guion.Espera("Ha habido algún problema cifrando los ficheros, consulte el log para más información.");
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 1);
  }
  EXPECT_EQ(flujo.m_sUltimoMensajeHabilitacion,
            "Ha habido algún problema cifrando los ficheros, consulte el log para más información.");
  const std::string contenido = InstalacionFlujo::VerificaOpenssl(f_.Firmas("PAGOS") + "/PAGOS.p7b");
  EXPECT_TRUE(contenido.starts_with(Lineas({"PAGOS", InstalacionFlujo::SegundaLinea(contenido), "---- CIFRADA ----:",
                                            "---- NO COMPRIMIDA ----", "F;F1"})))
      << contenido;
}

TEST_F(Habilitacion, AceptaYRechazaUnaRecepcion) {
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  const std::string base = f_.Firmas("COBROS") + "/COBROS";
  f_.FirmaHabilitacion("COBROS", "F;a.txt\r\n", "luis");
  f_.FirmaAdjunto("un rechazo anterior", base + ".Rec.Recha.p7b");
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;

  // Accepting removes the earlier rejection.
  ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "COBROS", 0, nullptr, "", 4), 1);
  EXPECT_FALSE(qz::ficheros::Existe(base + ".Rec.Recha.p7b"));
  const std::string aceptacion = InstalacionFlujo::VerificaOpenssl(base + ".Rec.Acept.p7b");
  const std::string sello = InstalacionFlujo::SegundaLinea(aceptacion);
  EXPECT_EQ(aceptacion, Lineas({"COBROS", sello, "- SIN OBSERVACIONES -"}) + std::string(1, '\0'));
  const std::string copias = DirLog() + "/log-rec/COBROS." + sello;
  EXPECT_EQ(f_.Lee(DirLog() + "/log-rec/Acept" + sello + ".txt"), Lineas({"COBROS", sello, "- SIN OBSERVACIONES -"}));
  EXPECT_EQ(f_.Lee(copias + ".Hab.p7b"), f_.Lee(base + ".p7b"));
  EXPECT_EQ(f_.Lee(copias + ".Rec.Acept.p7b"), f_.Lee(base + ".Rec.Acept.p7b"));
  EXPECT_EQ(f_.Log("COBROS").back(), "Aceptada la Recepción. Fichero Validación: " + copias + ".Rec.Acept.p7b");

  // Read back by state, and from its copy (which points to the copy of
  // the enabling file it answered).
  t_FicheroValRech v{};
  ASSERT_EQ(flujo.DameInformacionCompletaFichValRech("COBROS", &v, nullptr), 1);
  EXPECT_STREQ(v.szObservaciones, "- SIN OBSERVACIONES -");
  EXPECT_STREQ(v.szFirmante, kAna.c_str());
  EXPECT_EQ(std::string(v.szFichero), base + ".Rec.Acept.p7b");
  EXPECT_EQ(std::string(v.szHabilitacion), base + ".p7b");
  EXPECT_EQ(std::string(v.szFecha), sello.substr(0, 4) + "/" + sello.substr(4, 2) + "/" + sello.substr(6, 2) + " - " +
                                        sello.substr(9, 2) + ":" + sello.substr(11, 2) + ":" + sello.substr(13, 2));
  ASSERT_EQ(flujo.DameInformacionCompletaFichValRech("COBROS", &v, (copias + ".Rec.Acept.p7b").c_str()), 1);
  EXPECT_EQ(std::string(v.szHabilitacion), copias + ".Hab.p7b");
  EXPECT_TRUE(qz::ficheros::Existe(v.szHabilitacion));

  // Rejecting removes the acceptance.
  ASSERT_EQ(flujo.DeshabilitaAplicacionQZ("ANA", "COBROS", &ana.id, "Importes erróneos"), 1);
  EXPECT_FALSE(qz::ficheros::Existe(base + ".Rec.Acept.p7b"));
  ASSERT_EQ(flujo.DameInformacionCompletaFichValRech("COBROS", &v, nullptr), 1);
  EXPECT_STREQ(v.szObservaciones, "Importes erróneos");
  EXPECT_EQ(std::string(v.szFichero), base + ".Rec.Recha.p7b");
  const std::string rechazo = InstalacionFlujo::VerificaOpenssl(base + ".Rec.Recha.p7b");
  const std::string selloRechazo = InstalacionFlujo::SegundaLinea(rechazo);
  const std::string copiasRechazo = DirLog() + "/log-rec/COBROS." + selloRechazo;
  EXPECT_EQ(f_.Lee(DirLog() + "/log-rec/Recha" + selloRechazo + ".txt") + std::string(1, '\0'), rechazo);
  EXPECT_EQ(f_.Lee(copiasRechazo + ".Rec.Recha.p7b"), f_.Lee(base + ".Rec.Recha.p7b"));
  EXPECT_EQ(f_.Lee(copiasRechazo + ".Hab.p7b"), f_.Lee(base + ".p7b"));
  EXPECT_EQ(f_.Log("COBROS").back(), "Rechazada la recepción por ANA. Fichero rechazo: " + copiasRechazo +
                                         ".Rec.Recha.p7b");
}

TEST_F(Habilitacion, RechazosQueNoSeHacen) {
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  t_RelUsuarioGrupoAplicacion sinDerecho = Relacion("LUIS", "", "COBROS");
  sinDerecho.iHabilitacion = 0;
  f_.Relacion(sinDerecho);
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;
  const std::string largas(qz::flujo::kMaxObservaciones + 1, 'o');
  const struct {
    const char* usuario;
    const char* app;
    KR_CERT_ID* firma;
    const char* observaciones;
    int resultado;
    const char* mensaje;
  } casos[] = {
      {"ANA", "NOEXISTE", &ana.id, "", -100, nullptr},
      {"LUIS", "COBROS", &ana.id, "", -110, "No tiene permiso para Deshabilitar/Rechazar."},
      {"MARTA", "COBROS", &ana.id, "", -110, "No tiene permiso para Deshabilitar/Rechazar."},
      {"ANA", "COBROS", nullptr, "", -101, "Debe llamarse a la función DeshabilitaAplicacionQZ con un pCertID válido"},
      {"ANA", "COBROS", &ana.id, largas.c_str(), 0, "Las observaciones no pueden superar los 1999 caracteres."},
  };
  for (const auto& c : casos) {
    GuionMensajes guion;
    if (c.mensaje != nullptr) guion.Espera(c.mensaje);
    EXPECT_EQ(flujo.DeshabilitaAplicacionQZ(c.usuario, c.app, c.firma, c.observaciones), c.resultado) << c.usuario;
  }
  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Firmas("COBROS")), std::set<std::string>{});
  // Observations the reader could not return whole are not accepted either.
  GuionMensajes guion;
  guion.Espera("Las observaciones no pueden superar los 1999 caracteres.");
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "COBROS", 1, nullptr, largas.c_str(), 4), 0);
}

// A member's program with the usual umask 022, in the directories the
// group shares (2770): the signature, the enabling, acceptance and
// rejection files and their copies beside the secure log are the group's to
// read and write, and the directories made for the copies take their
// parent's mode.
TEST_F(Habilitacion, LoQueHaceUnMiembroEnDirectoriosCompartidosEsDelGrupo) {
  DosFicheros("PAGOS");
  r_.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion}).Relacion("ANA");
  f_.FirmaHabilitacion("COBROS", "F;a.txt\r\n", "luis");
  const std::string log = DirLog();
  for (const std::string& d : {log, f_.Firmas("PAGOS"), f_.Firmas("COBROS")})
    ASSERT_EQ(::chmod(d.c_str(), 02770), 0) << d;
  const auto modo = [](const std::string& ruta) {
    struct stat st {};
    EXPECT_EQ(::stat(ruta.c_str(), &st), 0) << ruta;
    return st.st_mode & 07777;
  };
  {
    const UmaskPrueba umask(022);
    IdentidadUsuario ana("ana"), luis("luis");
    CFicherosAplicacionQZ flujo;
    ASSERT_GE(flujo.FirmaFicheroQZ(&luis.id, "PAGOS", "LUIS", "F2"), 1);
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;
    ASSERT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "COBROS", 0, nullptr, "", 4), 1);
    ASSERT_EQ(flujo.DeshabilitaAplicacionQZ("ANA", "COBROS", &ana.id, "No"), 1);
  }
  std::vector<std::string> ficheros = {f_.Firmas("PAGOS") + "/F2.LUIS.p7b", f_.Firmas("PAGOS") + "/PAGOS.p7b",
                                       f_.Firmas("COBROS") + "/COBROS.Rec.Recha.p7b"};
  // The copies are named by the second they are made in: the acceptance
  // and the rejection share the copy of the enabling file when they come
  // in one second, and have one each when not. What is counted is each
  // kind of copy, whatever the clock added to its name.
  std::map<std::string, std::set<std::string>> copias;
  for (const char* sub : {"log", "log-rec"}) {
    EXPECT_EQ(modo(log + "/" + sub), 02770u) << sub;
    for (const std::string& n : InstalacionFlujo::Nombres(log + "/" + sub)) {
      ficheros.push_back(log + "/" + sub + "/" + n);
      copias[sub].insert(std::regex_replace(n, std::regex("[0-9]{8}_[0-9]{6}"), "SELLO"));
    }
  }
  EXPECT_EQ(copias["log"], (std::set<std::string>{"HabSELLO.txt", "PAGOS.SELLO.p7b"}));
  EXPECT_EQ(copias["log-rec"], (std::set<std::string>{"AceptSELLO.txt", "RechaSELLO.txt", "COBROS.SELLO.Hab.p7b",
                                                       "COBROS.SELLO.Rec.Acept.p7b", "COBROS.SELLO.Rec.Recha.p7b"}));
  // The signature itself is the crypto library's output, whose rights are
  // its own: the group's at least.
  EXPECT_EQ(modo(ficheros[0]) & 0770, 0660u) << ficheros[0];
  for (std::size_t i = 1; i < ficheros.size(); ++i)
    EXPECT_EQ(modo(ficheros[i]), 0660u) << ficheros[i] << ": the group's, never others'";
}

// A member swaps the profiles' log/ for a link to a directory of the
// account's: the enabling writes no record there and, its record not kept,
// enables nothing; with log/ back it is done and its record is kept.
TEST_F(Habilitacion, UnLogCambiadoPorUnEnlaceNoRecibeElRegistro) {
  DosFicheros("PAGOS", {}, true);
  const std::string privado = f_.Raiz() + "/privado";
  f_.Escribe(privado, "clave.txt", "SECRETO");
  ASSERT_EQ(::chmod(privado.c_str(), 0700), 0);
  const std::string perfiles = DirLog(), log = perfiles + "/log";
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  std::filesystem::remove_all(log);
  ASSERT_EQ(::symlink(privado.c_str(), log.c_str()), 0);
  IdentidadUsuario ana("ana");
  CFicherosAplicacionQZ flujo;
  {
    GuionMensajes mensajes;
    mensajes.Espera("No se ha podido abrir/crear en modo escritura el fichero de Log: " + log + "/Hab");
    EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), -25);
  }
  std::set<std::string> listado;
  for (const auto& e : std::filesystem::directory_iterator(privado)) listado.insert(e.path().filename().string());
  EXPECT_EQ(listado, (std::set<std::string>{"clave.txt"}));
  EXPECT_EQ(f_.Lee(privado + "/clave.txt"), "SECRETO");
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("PAGOS") + "/PAGOS.p7b"));

  ASSERT_EQ(::unlink(log.c_str()), 0);
  EXPECT_EQ(flujo.HabilitaAplicacionQZ(&ana.id, "PAGOS", 0, nullptr, "", 0), 1) << flujo.m_sUltimoMensajeHabilitacion;
  EXPECT_EQ(InstalacionFlujo::Nombres(log).size(), 2u);
}

TEST_F(Habilitacion, DeshabilitarDevuelveSoloLoSuyo) {
  f_.Aplicacion("PAGOS", {.modoEnvio = 3});
  f_.Relacion(Relacion("ANA", "", "PAGOS"));
  const std::string envio = f_.Envio("PAGOS"), firmas = f_.Firmas("PAGOS");
  for (const char* n : {"F1", "F1.ANA.p7b", "F2", "F2.ANA.p7b", "PAGOS.p7b", "PAGOS.quillex", "F1.cmp",
                        "F1.ANA.p7b.cif", "F2.cmp.cif", ".F3.qz1"})
    f_.Escribe(envio, n, n);
  f_.Escribe(envio + "/EnviadosQuillex/20240101_000000", "F0", "enviado");
  f_.Escribe(envio + "/RetiradosQuillex/20240101_000000", "F9", "retirado");
  for (const char* n : {"PAGOS.p7b", "PAGOS.Rec.Acept.p7b", "PAGOS.Rec.Recha.p7b"}) f_.Escribe(firmas, n, n);
  // F2 cannot go back: a directory of that name is in the way.
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(f_.Datos("PAGOS") + "/F2"));

  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DeshabilitaAplicacionQZ("ANA", "PAGOS", nullptr, nullptr), 1);

  EXPECT_EQ(InstalacionFlujo::Nombres(f_.Datos("PAGOS")), (std::set<std::string>{"F1"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(firmas), (std::set<std::string>{"F1.ANA.p7b", "F2.ANA.p7b"}));
  EXPECT_EQ(InstalacionFlujo::Nombres(envio),
            (std::set<std::string>{"F2", "PAGOS.quillex", "F1.cmp", "F1.ANA.p7b.cif", "F2.cmp.cif"}));
  EXPECT_TRUE(qz::ficheros::Existe(envio + "/.F3.qz1"));
  EXPECT_EQ(f_.Lee(envio + "/EnviadosQuillex/20240101_000000/F0"), "enviado");
  EXPECT_EQ(f_.Lee(envio + "/RetiradosQuillex/20240101_000000/F9"), "retirado");

  const std::vector<std::string> log = f_.Log("PAGOS");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(log.end() - 4, log.end()),
            (std::vector<std::string>{
                "El usuario ANA ha eliminado el fichero de rechazo de la aplicación que envió la aplicación de "
                "recepción.",
                "El usuario ANA ha eliminado el fichero de aceptación de la aplicación que envió la aplicación de "
                "recepción.",
                log[log.size() - 2], "Deshabilitado el envío por ANA."}));
  EXPECT_TRUE(log[log.size() - 2].starts_with("Nota: el fichero " + envio + "/F2 sigue en el directorio de envío"))
      << log[log.size() - 2];
}

}  // namespace
}  // namespace qz::prueba
