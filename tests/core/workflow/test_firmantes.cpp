// Signer listing and signature checks on files signed by the openssl
// command and by our crypto library: attached (one signer, parallel
// signers, co-signed), detached per user, changed files and their codes,
// the user's own signature with the application's certificate checks, the
// verification cache, and the state of received files.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

const std::string kContenido = "0180ES1234 CABECERA\r\n0280 detalle con \xF1 y \xE9\r\n0880 TOTAL\r\n";

struct Listado {
  int resultado = 0;
  std::vector<std::string> usuarios, sujetos;
  std::string importe;
};

Listado Lista(const std::string& fichero, const std::string& aplicacion, CFicherosAplicacionQZ* flujo = nullptr) {
  CFicherosAplicacionQZ propio;
  Listado l;
  l.resultado = (flujo ? *flujo : propio).DameFirmantesFichero(fichero, aplicacion, l.usuarios, l.sujetos, l.importe);
  return l;
}

// Signs with our crypto library, the user's certificate taken from MY.
void FirmaKR(const std::string& usuario, const std::string& datos, const std::string& firma, int attached,
             bool cofirma = false) {
  KR_CERT_ID id{};
  const std::string busqueda = "MY:" + InstalacionFlujo::DN(usuario);
  ASSERT_EQ(ObtenerCertID(busqueda.c_str(), &id, 1), 1) << ObtenerTextoError();
  const int r = cofirma ? CoFirmarFichero(&id, firma.c_str(), firma.c_str())
                        : FirmarFichero(attached, &id, datos.c_str(), firma.c_str());
  LiberarIdentificador(&id);
  ASSERT_GT(r, 0) << ObtenerTextoError();
}

// Flips one byte of a file in place (same size).
void CambiaByte(const std::string& ruta, std::size_t posicion) {
  std::string s;
  ASSERT_TRUE(qz::ficheros::LeeFichero(ruta, s));
  ASSERT_LT(posicion, s.size());
  s[posicion] = static_cast<char>(s[posicion] ^ 0x01);
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(ruta, s));
}

class Firmantes : public ::testing::Test {
 protected:
  void SetUp() override {
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    f_.Aplicacion("ADJ", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
    f_.Aplicacion("SEP");
    for (const std::string u : {"ana", "luis"}) {
      const std::string alias = u == "ana" ? "ANA" : "LUIS";
      f_.Usuario(qz::prueba::Usuario(alias, 0, InstalacionFlujo::DN(u), InstalacionFlujo::Serie(u)));
      for (const char* app : {"ADJ", "SEP"}) f_.Relacion(qz::prueba::Relacion(alias, "", app));
    }
  }

  // A data file of the application; its path.
  std::string Datos(const std::string& app, const std::string& nombre, const std::string& contenido = kContenido) {
    return f_.Escribe(f_.Datos(app), nombre, contenido);
  }
  std::string Firma(const std::string& app, const std::string& nombre) const {
    return qz::ficheros::UneRuta(f_.Firmas(app), nombre);
  }

  InstalacionFlujo f_;
};

TEST_F(Firmantes, CadaFirmanteSeLeeComoElUsuarioQueTieneSuCertificado) {
  const std::string ana = InstalacionFlujo::DN("ana"), luis = InstalacionFlujo::DN("luis"),
                    marta = InstalacionFlujo::DN("marta");
  // openssl: one signer, two parallel signers, a signer the profiles do not know.
  f_.FirmaOpenssl(Datos("ADJ", "UNO.TXT"), Firma("ADJ", "UNO.TXT.p7b"), {"ana"}, true);
  f_.FirmaOpenssl(Datos("ADJ", "DOS.TXT"), Firma("ADJ", "DOS.TXT.p7b"), {"ana", "luis"}, true);
  f_.FirmaOpenssl(Datos("ADJ", "FUERA.TXT"), Firma("ADJ", "FUERA.TXT.p7b"), {"marta"}, true);
  // Our library: a first signature and a co-signature.
  FirmaKR("ana", Datos("ADJ", "CO.TXT"), Firma("ADJ", "CO.TXT.p7b"), 1);
  FirmaKR("luis", "", Firma("ADJ", "CO.TXT.p7b"), 1, true);
  // Detached, one file per signer, one by each signer.
  f_.FirmaOpenssl(Datos("SEP", "SEP.TXT"), Firma("SEP", "SEP.TXT.ANA.p7b"), {"ana"}, false);
  FirmaKR("luis", Datos("SEP", "SEP.TXT"), Firma("SEP", "SEP.TXT.LUIS.p7b"), 0);
  Datos("ADJ", "SINFIRMA.TXT");

  const struct {
    const char* app;
    const char* fichero;
    int resultado;
    std::vector<std::string> usuarios, sujetos;
  } casos[] = {
      {"ADJ", "UNO.TXT", 1, {"ANA"}, {ana}},
      {"ADJ", "DOS.TXT", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"ADJ", "DOS.TXT.p7b", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"ADJ", "FUERA.TXT", 1, {"¿?"}, {marta}},
      {"ADJ", "CO.TXT", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"SEP", "SEP.TXT", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"SEP", "SEP.TXT.ANA.p7b", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"SEP", "SEP.TXT.LUIS.p7b", 2, {"ANA", "LUIS"}, {ana, luis}},
      {"ADJ", "SINFIRMA.TXT", 0, {}, {}},
      {"SEP", "NOEXISTE.TXT", 0, {}, {}},
      {"NOAPP", "UNO.TXT", 0, {}, {}},
  };
  for (const auto& c : casos) {
    const Listado l = Lista(c.fichero, c.app);
    EXPECT_EQ(l.resultado, c.resultado) << c.fichero;
    EXPECT_EQ(l.usuarios, c.usuarios) << c.fichero;
    EXPECT_EQ(l.sujetos, c.sujetos) << c.fichero;
    EXPECT_EQ(l.importe, "") << c.fichero;
  }

  // The lists are appended to.
  CFicherosAplicacionQZ flujo;
  std::vector<std::string> usuarios = {"previo"}, sujetos = {"previo"};
  std::string importe;
  EXPECT_EQ(flujo.DameFirmantesFichero("UNO.TXT", "ADJ", usuarios, sujetos, importe), 1);
  EXPECT_EQ(usuarios, (std::vector<std::string>{"previo", "ANA"}));
}

// DN and serial number must both match a profile certificate, and the
// holder must have exactly one relation with the application.
TEST_F(Firmantes, SerieDistintaODosRelacionesDanDesconocido) {
  f_.Usuario(qz::prueba::Usuario("MARTA", 0, InstalacionFlujo::DN("marta"), "0BADC0DE"));
  f_.Relacion(qz::prueba::Relacion("MARTA", "", "ADJ"));
  f_.Grupo(qz::prueba::Grupo("JEFES", "ADJ"));
  f_.Relacion(qz::prueba::Relacion("LUIS", "JEFES", "ADJ"));
  f_.FirmaOpenssl(Datos("ADJ", "F.TXT"), Firma("ADJ", "F.TXT.p7b"), {"ana", "luis", "marta"}, true);
  const Listado l = Lista("F.TXT", "ADJ");
  EXPECT_EQ(l.resultado, 3);
  EXPECT_EQ(l.usuarios, (std::vector<std::string>{"ANA", "¿?", "¿?"}));
  // In the other application LUIS has one relation.
  f_.FirmaOpenssl(Datos("SEP", "F.TXT"), Firma("SEP", "F.TXT.LUIS.p7b"), {"luis"}, false);
  EXPECT_EQ(Lista("F.TXT", "SEP").usuarios, (std::vector<std::string>{"LUIS"}));
}

// A changed byte anywhere gives the check's code and a secure-log line.
TEST_F(Firmantes, UnByteCambiadoDaElCodigoDeLaComprobacion) {
  const struct {
    const char* caso;
    const char* app;
    const char* firma;  // the signature file's name
    bool cambiaFirma;   // else the data file changes
    bool otroTamano;
    int codigo;
    const char* log;    // the secure-log line begins so
  } casos[] = {
      {"attached, data changed", "ADJ", "A.TXT.p7b", false, false, -14,
       "A.TXT.p7b: el fichero original y el fichero firmado son distintos."},
      {"attached, data grown", "ADJ", "B.TXT.p7b", false, true, -13,
       "B.TXT.p7b: el tamaño del fichero original no coincide con el tamaño del fichero firmado."},
      {"attached, signed content changed", "ADJ", "C.TXT.p7b", true, false, -1,
       "C.TXT.p7b: Error verificando la firma 0 del fichero."},
      {"detached, data changed", "SEP", "D.TXT.ANA.p7b", false, false, -1,
       "D.TXT.ANA.p7b: Ha fallado la verificación de la Firma"},
  };
  for (const auto& c : casos) {
    const std::string nombre = c.firma;
    const std::string datosNombre = nombre.substr(0, 5);
    const std::string datos = Datos(c.app, datosNombre);
    const std::string firma = Firma(c.app, nombre);
    f_.FirmaOpenssl(datos, firma, {"ana"}, std::string(c.app) == "ADJ");
    ASSERT_EQ(Lista(datosNombre, c.app).resultado, 1) << c.caso;
    if (c.cambiaFirma) {
      // The content lies inside the signature: find it there.
      const std::size_t p = f_.Lee(firma).find("detalle");
      ASSERT_NE(p, std::string::npos);
      CambiaByte(firma, p);
    } else if (c.otroTamano) {
      Datos(c.app, datosNombre, kContenido + "X");
    } else {
      CambiaByte(datos, 10);
    }
    const Listado l = Lista(datosNombre, c.app);
    EXPECT_EQ(l.resultado, c.codigo) << c.caso;
    EXPECT_TRUE(l.usuarios.empty()) << c.caso;
    const auto log = f_.Log(c.app);
    ASSERT_FALSE(log.empty()) << c.caso;
    EXPECT_EQ(log.back().rfind(c.log, 0), 0u) << c.caso << ": " << log.back();
  }
}

TEST_F(Firmantes, SinFicheroDeDatosLaFirmaAdjuntaLoRecrea) {
  const std::string datos = Datos("ADJ", "MOVIDO.TXT");
  f_.FirmaOpenssl(datos, Firma("ADJ", "MOVIDO.TXT.p7b"), {"ana", "luis"}, true);
  std::remove(datos.c_str());
  EXPECT_EQ(Lista("MOVIDO.TXT", "ADJ").usuarios, (std::vector<std::string>{"ANA", "LUIS"}));
  EXPECT_EQ(f_.Lee(datos), kContenido);
  // Names that are not plain file names list nothing and write nothing.
  qz::ficheros::CreaDirectorios(f_.Firmas("ADJ") + "/sub");
  qz::ficheros::CopiaFichero(Firma("ADJ", "MOVIDO.TXT.p7b"), f_.Firmas("ADJ") + "/sub/OTRO.TXT.p7b", false);
  EXPECT_EQ(Lista("sub/OTRO.TXT", "ADJ").resultado, 0);
  EXPECT_EQ(Lista("../firmas/sub/OTRO.TXT.p7b", "ADJ").resultado, 0);
  EXPECT_FALSE(qz::ficheros::Existe(f_.Datos("ADJ") + "/sub"));
}

TEST_F(Firmantes, FirmaDelUsuarioEnEmision) {
  // ADJ: ANA and LUIS in parallel; SEP: ANA only.
  f_.FirmaOpenssl(Datos("ADJ", "F.TXT"), Firma("ADJ", "F.TXT.p7b"), {"ana", "luis"}, true);
  f_.FirmaOpenssl(Datos("SEP", "F.TXT"), Firma("SEP", "F.TXT.ANA.p7b"), {"ana"}, false);
  f_.Usuario(qz::prueba::Usuario("MARTA", 0, InstalacionFlujo::DN("marta")));
  CFicherosAplicacionQZ flujo;
  const struct {
    const char* app;
    const char* usuario;
    int modo;
    int resultado;
  } casos[] = {
      {"ADJ", "ANA", 1, 1}, {"ADJ", "LUIS", 1, 1}, {"ADJ", "MARTA", 1, 0}, {"ADJ", "NADIE", 1, 0},
      {"SEP", "ANA", 0, 1}, {"SEP", "LUIS", 0, 0}, {"NOAPP", "ANA", 0, 0},
  };
  for (const auto& c : casos) {
    int invalida = 7;
    std::string sujeto;
    EXPECT_EQ(flujo.VerificaFirmaEmision(c.app, c.usuario, "F.TXT", c.modo, &invalida, &sujeto), c.resultado)
        << c.app << " " << c.usuario;
    if (c.resultado == 1) {
      EXPECT_EQ(invalida, 0);
      EXPECT_EQ(sujeto, InstalacionFlujo::DN(std::string(c.usuario) == "ANA" ? "ana" : "luis"));
    }
  }

  // A signature that does not verify is never valid; with `invalida` the
  // caller learns why.
  CambiaByte(f_.Datos("SEP") + "/F.TXT", 3);
  int invalida = 0;
  EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0, &invalida), 0);
  EXPECT_EQ(invalida, 1);
  EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0), 0);
}

// The application's certificate checks apply to the user's own signers
// only: an expired co-signer does not spoil ANA's signature.
TEST_F(Firmantes, ComprobacionesDeCertificadoDelPropioFirmante) {
  t_Aplicacion adj = f_.Aplicacion("ADJ", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
  adj.iVerificaCertificados = 1;  // revocation lists
  f_.Guarda(adj);
  t_Aplicacion sep = f_.Aplicacion("SEP");
  sep.iVerificaCertificados = 1;
  f_.Guarda(sep);
  for (const std::string u : {"caducado", "revocado"}) {
    const std::string alias = u == "caducado" ? "CADUCADO" : "REVOCADO";
    f_.Usuario(qz::prueba::Usuario(alias, 0, InstalacionFlujo::DN(u), InstalacionFlujo::Serie(u)));
    f_.Relacion(qz::prueba::Relacion(alias, "", "ADJ"));
    f_.Relacion(qz::prueba::Relacion(alias, "", "SEP"));
  }
  f_.FirmaOpenssl(Datos("ADJ", "F.TXT"), Firma("ADJ", "F.TXT.p7b"), {"ana", "caducado", "revocado"}, true);
  f_.FirmaOpenssl(Datos("SEP", "F.TXT"), Firma("SEP", "F.TXT.REVOCADO.p7b"), {"revocado"}, false);
  CFicherosAplicacionQZ flujo;
  const struct {
    const char* app;
    const char* usuario;
    int modo;
    int resultado, invalida;
  } casos[] = {
      {"ADJ", "ANA", 1, 1, 0},
      {"ADJ", "CADUCADO", 1, 0, 1},
      {"ADJ", "REVOCADO", 1, 0, 1},
      {"SEP", "REVOCADO", 0, 0, 1},
  };
  for (const auto& c : casos) {
    int invalida = 7;
    EXPECT_EQ(flujo.VerificaFirmaEmision(c.app, c.usuario, "F.TXT", c.modo, &invalida), c.resultado) << c.usuario;
    EXPECT_EQ(invalida, c.invalida) << c.usuario;
  }
  // The listing still names them all: it checks signatures, not certificates.
  EXPECT_EQ(Lista("F.TXT", "ADJ").usuarios, (std::vector<std::string>{"ANA", "CADUCADO", "REVOCADO"}));
}

TEST_F(Firmantes, LaCacheEvitaComprobarOtraVezLoQueNoHaCambiado) {
  const std::string datos = Datos("SEP", "F.TXT");
  f_.FirmaOpenssl(datos, Firma("SEP", "F.TXT.ANA.p7b"), {"ana"}, false);
  CFicherosAplicacionQZ flujo;
  flujo.m_iUsaCache = 1;
  // Each step: a call, and how many signature files it checked.
  const auto comprobadas = [&](auto llamada) {
    const std::uint64_t antes = qz::flujo::VerificacionesDeFirma();
    llamada();
    return qz::flujo::VerificacionesDeFirma() - antes;
  };
  const auto ana = [&] { EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0), 1); };
  EXPECT_EQ(comprobadas(ana), 1u);
  EXPECT_EQ(comprobadas(ana), 0u) << "answered by the cache";
  EXPECT_EQ(comprobadas([&] { EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "LUIS", "F.TXT", 0), 0); }), 0u)
      << "no signature file: nothing to check";
  // Another object of the process shares the cache.
  CFicherosAplicacionQZ otro;
  otro.m_iUsaCache = 1;
  EXPECT_EQ(comprobadas([&] { EXPECT_EQ(otro.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0), 1); }), 0u);
  // Asking for the subject always checks.
  std::string sujeto;
  EXPECT_EQ(comprobadas([&] { flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0, nullptr, &sujeto); }), 1u);

  // A new modification time, or a new size with the old time, is a change.
  ASSERT_TRUE(qz::ficheros::PonFechaModificacion(datos, 1700000000));
  EXPECT_EQ(comprobadas(ana), 1u);
  EXPECT_EQ(comprobadas(ana), 0u);
  f_.Escribe(f_.Datos("SEP"), "F.TXT", kContenido + "X");
  ASSERT_TRUE(qz::ficheros::PonFechaModificacion(datos, 1700000000));
  EXPECT_EQ(comprobadas([&] {
              int invalida = 0;
              EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0, &invalida), 0);
              EXPECT_EQ(invalida, 1);
            }),
            1u);
  // A failed check is not kept: it is found again, and said again.
  EXPECT_EQ(comprobadas([&] {
              int invalida = 0;
              EXPECT_EQ(flujo.VerificaFirmaEmision("SEP", "ANA", "F.TXT", 0, &invalida), 0);
              EXPECT_EQ(invalida, 1);
            }),
            1u);
  f_.Escribe(f_.Datos("SEP"), "F.TXT", kContenido);
  EXPECT_EQ(comprobadas(ana), 1u);
  CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
  EXPECT_EQ(comprobadas(ana), 1u);
  // Off, every call checks.
  flujo.m_iUsaCache = 0;
  EXPECT_EQ(comprobadas(ana), 1u);
  EXPECT_EQ(comprobadas(ana), 1u);

  // The signer listing: the second listing of unchanged files checks
  // nothing; a co-signature changes the file and is listed.
  FirmaKR("ana", Datos("ADJ", "G.TXT"), Firma("ADJ", "G.TXT.p7b"), 1);
  flujo.m_iUsaCache = 1;
  const auto lista = [&](std::vector<std::string> esperados) {
    return [&flujo, esperados] { EXPECT_EQ(Lista("G.TXT", "ADJ", &flujo).usuarios, esperados); };
  };
  EXPECT_EQ(comprobadas(lista({"ANA"})), 1u);
  EXPECT_EQ(comprobadas(lista({"ANA"})), 0u);
  FirmaKR("luis", "", Firma("ADJ", "G.TXT.p7b"), 1, true);
  EXPECT_EQ(comprobadas(lista({"ANA", "LUIS"})), 1u);
  EXPECT_EQ(comprobadas(lista({"ANA", "LUIS"})), 0u);
  // Detached: one check per signature file.
  EXPECT_EQ(comprobadas([&] { EXPECT_EQ(Lista("F.TXT", "SEP", &flujo).resultado, 1); }), 1u);
  EXPECT_EQ(comprobadas([&] { EXPECT_EQ(Lista("F.TXT", "SEP", &flujo).resultado, 1); }), 0u);
}

// Received files: the state of one remote user.
TEST_F(Firmantes, EstadoDeUnFicheroRecibido) {
  f_.Aplicacion("RADJ", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_ATTACHED",
                         .attached = qz::flujo::kAttached});
  f_.Aplicacion("RSEP", {.sentido = qz::flujo::kSentidoRecepcion});
  f_.FirmaOpenssl(Datos("RADJ", "R.TXT"), Firma("RADJ", "R.TXT.p7b"), {"marta", "luis"}, true);
  f_.FirmaOpenssl(Datos("RSEP", "R.TXT"), Firma("RSEP", "R.TXT.p7b"), {"marta"}, false);
  Datos("RADJ", "MAL.TXT");
  f_.FirmaOpenssl(f_.Datos("RADJ") + "/MAL.TXT", Firma("RADJ", "MAL.TXT.p7b"), {"marta"}, true);
  CambiaByte(f_.Datos("RADJ") + "/MAL.TXT", 4);
  Datos("RSEP", "MAL.TXT");
  f_.FirmaOpenssl(f_.Datos("RSEP") + "/MAL.TXT", Firma("RSEP", "MAL.TXT.p7b"), {"marta"}, false);
  CambiaByte(f_.Datos("RSEP") + "/MAL.TXT", 4);

  const t_Usuario marta = qz::prueba::Usuario("MARTA", 1, InstalacionFlujo::DN("marta"));
  const t_Usuario luis = qz::prueba::Usuario("LUIS", 1, InstalacionFlujo::DN("luis"));
  const t_Usuario ana = qz::prueba::Usuario("ANA", 1, InstalacionFlujo::DN("ana"));
  CFicherosAplicacionQZ flujo;
  const struct {
    const char* app;
    const t_Usuario* usuario;
    const char* fichero;
    int estado;
  } casos[] = {
      {"RADJ", &marta, "R.TXT", 1}, {"RADJ", &luis, "R.TXT", 1},  {"RADJ", &ana, "R.TXT", 0},
      {"RADJ", &marta, "MAL.TXT", 2}, {"RADJ", &ana, "MAL.TXT", 2}, {"RADJ", &marta, "NADA.TXT", 0},
      {"RSEP", &marta, "R.TXT", 1}, {"RSEP", &ana, "R.TXT", 0},  {"RSEP", &marta, "MAL.TXT", 2},
      {"RSEP", &marta, "NADA.TXT", 0}, {"NOAPP", &marta, "R.TXT", 0},
  };
  for (const auto& c : casos) {
    std::string sujeto;
    EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcion(*c.usuario, c.app, c.fichero, std::string(c.fichero) + ".p7b",
                                                         &sujeto),
              c.estado)
        << c.app << " " << c.usuario->szAlias << " " << c.fichero;
    if (c.estado == 1) {
      EXPECT_EQ(sujeto, qz::perfiles::Texto(c.usuario->Certificados[0].szDN));
    }
  }

  // Files that came encrypted stay unchecked (6) until decrypted.
  const std::string cabecera = "RSEP\r\n20240131_174502\r\n---- CIFRADA ----\r\n---- NO COMPRIMIDA ----\r\n";
  f_.FirmaAdjunto(cabecera + "F;R.TXT\r\n" + std::string(1, '\0'), Firma("RSEP", "RSEP.p7b"));
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcion(marta, "RSEP", "R.TXT", "R.TXT.p7b"), 6);
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcion(ana, "RSEP", "R.TXT", "R.TXT.p7b"), 6);
  f_.Escribe(f_.Datos("RSEP"), "RSEP.DES", "");
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcion(marta, "RSEP", "R.TXT", "R.TXT.p7b"), 1);

  // A revoked signer's certificate fails an application that checks revocation.
  t_Aplicacion radj = f_.Aplicacion("RADJ", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_ATTACHED",
                                             .attached = qz::flujo::kAttached});
  radj.iVerificaCertificados = 1;
  f_.Guarda(radj);
  f_.FirmaOpenssl(Datos("RADJ", "REV.TXT"), Firma("RADJ", "REV.TXT.p7b"), {"revocado"}, true);
  const t_Usuario revocado = qz::prueba::Usuario("REVOCADO", 1, InstalacionFlujo::DN("revocado"));
  EXPECT_EQ(flujo.DameEstadoFicheroAplicacionRecepcion(revocado, "RADJ", "REV.TXT", "REV.TXT.p7b"), 2);
}

}  // namespace
}  // namespace qz::prueba
