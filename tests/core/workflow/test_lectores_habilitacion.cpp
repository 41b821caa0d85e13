// Reading enabling files back: verified content, the file a state calls
// for, the signer's certificate, the current and the older layout, and the
// texts both parsers refuse.
#include <gtest/gtest.h>

#include <memory>

#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

// Sets up an application in a test installation, puts a signed text in its signatures directory
// and checks what CFicherosAplicacionQZ reads back. The text comes from TextoHabilitacion or is
// given raw, and is signed by FirmaHabilitacion or FirmaAdjunto. Altera then breaks a signed file
// where a failed check is wanted. The fixture keeps one record per parser: Lee releases its record
// before parsing again, while LeeAntiguo overwrites its own with a filler. The last test needs no
// installation, as the layout check works on a plain string.
constexpr auto Lineas = &InstalacionFlujo::Lineas;

using qz::flujo::detalle::CampoLeido;

// Changes the first occurrence of `antes` in a file's bytes.
void Altera(const std::string& ruta, const std::string& antes, const std::string& despues) {
  // This works on a signed file because the attached signature carries its text as plain bytes.
  // Callers swap in a text of the same length, so the encoded lengths still hold and only the
  // signed digest stops matching.
  std::string bytes;
  ASSERT_TRUE(qz::ficheros::LeeFichero(ruta, bytes));
  const std::size_t p = bytes.find(antes);
  // An ASSERT leaves only this function: the calling test records the failure but goes on with the
  // file unaltered.
  ASSERT_NE(p, std::string::npos) << antes;
  bytes.replace(p, antes.size(), despues);
  ASSERT_TRUE(qz::ficheros::EscribeAtomico(ruta, bytes));
}

class Lectores : public ::testing::Test {
 protected:
  std::string Habilitacion() const { return f.Firmas("COBROS") + "/COBROS.p7b"; }

  // Parses the enabling file of COBROS; the result, the record kept in r_.
  int Lee(const char* ruta = nullptr) {
    // The parser hangs newly allocated arrays on r_, so those of an earlier call must go first or
    // they would leak. The first call releases the zeroed r_, and a refused text must also leave
    // r_ fit to be released.
    Libera();
    CFicherosAplicacionQZ flujo;
    return flujo.DameInformacionCompletaFichHabilitacion("COBROS", &r_, ruta, -1);
  }
  int LeeAntiguo() {
    CFicherosAplicacionQZ flujo;
    // The filler makes untouched fields visible: after a refusal szRuta still starts with 'x',
    // which a zeroed record could not show.
    std::memset(antiguo_.get(), 'x', sizeof *antiguo_);
    return flujo.DameInformacionCompletaFichHabilitacionAntiguo("COBROS", antiguo_.get(), nullptr, -1);
  }
  void Libera() { qz::flujo::LiberaHabilitacion(r_); }
  // Runs even when an ASSERT has ended the test early, so the last parsed record is released on
  // that path too.
  ~Lectores() override { Libera(); }

  InstalacionFlujo f;
  t_FicheroHabilitacion r_{};
  // The files of this record lie inside it, up to a fixed number, so it owns nothing to release
  // and can be overwritten whole.
  std::unique_ptr<t_FicheroHabilitacionAntiguo> antiguo_ = std::make_unique<t_FicheroHabilitacionAntiguo>();
};

TEST_F(Lectores, ContenidoVerificadoConSuCeroFinal) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  std::string firmante, contenido;
  // Nothing has been signed yet: a missing file gives -1 and an empty content.
  EXPECT_EQ(CFicherosAplicacionQZ::DameInformacionHabilitacionFichero(Habilitacion(), firmante, contenido), -1);
  EXPECT_EQ(contenido, "");

  f.FirmaHabilitacion("COBROS", "F;a.txt\r\n");
  const std::string texto = InstalacionFlujo::TextoHabilitacion("COBROS", "F;a.txt\r\n");
  // The result is the length of the content, counting the zero byte that ends the text.
  EXPECT_EQ(CFicherosAplicacionQZ::DameInformacionHabilitacionFichero(Habilitacion(), firmante, contenido),
            static_cast<int>(texto.size()));
  EXPECT_EQ(contenido, texto);
  EXPECT_EQ(contenido.back(), '\0');
  EXPECT_EQ(firmante, InstalacionFlujo::DN("ana"));
  // No content file is left beside the shared file.
  EXPECT_EQ(qz::ficheros::BuscaFicheros(f.Firmas("COBROS"), "*.*").size(), 1u);

  Altera(Habilitacion(), "F;a.txt", "F;b.txt");
  EXPECT_LT(CFicherosAplicacionQZ::DameInformacionHabilitacionFichero(Habilitacion(), firmante, contenido), 0);
}

TEST_F(Lectores, ElEstadoEligeElFichero) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  const std::string d = f.Firmas("COBROS") + "/COBROS";
  // The three files hold different words, so the content read tells which one was opened.
  f.FirmaAdjunto("habilitacion", d + ".p7b");
  f.FirmaAdjunto("aceptacion", d + ".Rec.Acept.p7b");
  f.FirmaAdjunto("rechazo", d + ".Rec.Recha.p7b");
  // States 5 and 6 pick the acceptance and the rejection; 4 falls to the plain enabling file.
  const struct {
    int estado;
    std::string contenido, ruta;
  } casos[] = {
      {5, "aceptacion", d + ".Rec.Acept.p7b"},
      {6, "rechazo", d + ".Rec.Recha.p7b"},
      {4, "habilitacion", d + ".p7b"},
      // -1: the application's state decides, here 5 (its acceptance file).
      {-1, "aceptacion", d + ".Rec.Acept.p7b"},
  };
  CFicherosAplicacionQZ flujo;
  for (const auto& c : casos) {
    std::string firmante, contenido, ruta;
    // The signed words carry no zero byte here, and none is added: "rechazo" gives 7.
    EXPECT_EQ(flujo.DameInformacionHabilitacion("COBROS", firmante, contenido, &ruta, c.estado),
              static_cast<int>(c.contenido.size()))
        << c.estado;
    EXPECT_EQ(contenido, c.contenido) << c.estado;
    EXPECT_EQ(ruta, c.ruta) << c.estado;
  }
  std::string firmante, contenido;
  EXPECT_EQ(flujo.DameInformacionHabilitacion("NO EXISTE", firmante, contenido, nullptr, -1), -1);
}

TEST_F(Lectores, CertificadoDeLaHabilitacion) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  CFicherosAplicacionQZ flujo;
  KR_CERT_ID id{};
  {
    GuionMensajes guion;
    guion.Espera("No se ha podido abrir el fichero: El sistema no puede encontrar el archivo especificado.");
    EXPECT_EQ(flujo.DameCertHabilitacion("COBROS", &id), 0);
  }
  // Signed by luis and not by the default signer ana, so the name checked below can only come from
  // this file's signature.
  f.FirmaHabilitacion("COBROS", "F;a.txt\r\n", "luis");
  ASSERT_EQ(flujo.DameCertHabilitacion("COBROS", &id), 1);
  ASSERT_NE(id.context, nullptr);
  t_PropiedadCertificado* filas = nullptr;
  ASSERT_GT(ObtenerDatosCertID(&id, &filas), 0);
  EXPECT_EQ(std::string(filas[0].valor), InstalacionFlujo::DN("luis"));
  // Both the rows and the identifier are the caller's to release.
  LiberarPROP(filas);
  LiberarIdentificador(&id);

  Altera(Habilitacion(), "F;a.txt", "F;b.txt");
  EXPECT_EQ(flujo.DameCertHabilitacion("COBROS", &id), 0);
  // After a refusal the identifier holds no context, so there is nothing to release.
  EXPECT_EQ(id.context, nullptr);
}

TEST_F(Lectores, DetachedUnFirmantePorLineaConSuFichero) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion, .modo = "PKCS#7_DETACHED"});
  std::string entradas;
  for (const std::string x : {"a.txt", "b.txt", "c.txt"})
    entradas += Lineas({"F;" + x, "D;CN=Ana", "P;" + x + ".ANA.p7b", "D;CN=Luis", "P;" + x + ".LUIS.p7b"});
  // Added after the loop, so the condition belongs to the last file, c.txt; the other two must
  // read back an empty one.
  entradas += Lineas({"C;---- FALTAN FIRMAS ----"});
  f.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("COBROS", entradas, "---- CIFRADA ----:CN=Banco, C=ES", true),
                 Habilitacion());

  ASSERT_EQ(Lee(), 1);
  EXPECT_EQ(CampoLeido(r_.szRuta), Habilitacion());
  EXPECT_EQ(CampoLeido(r_.szAplicacion), "COBROS");
  // The text carries the date in the form 20240131_174502; the parser checks it and puts in the
  // separators.
  EXPECT_EQ(CampoLeido(r_.szFecha), "2024/01/31 - 17:45:02");
  EXPECT_EQ(CampoLeido(r_.szFirmante), InstalacionFlujo::DN("ana"));
  EXPECT_EQ(CampoLeido(r_.szCertificado), "CN=Banco, C=ES");
  EXPECT_EQ(r_.cCifrada, 1);
  EXPECT_EQ(r_.cComprimida, 1);
  EXPECT_EQ(r_.cAttached, 0);
  EXPECT_EQ(CampoLeido(r_.szModoFirma), "PKCS#7_DETACHED");
  ASSERT_EQ(r_.iNumFicheros, 3);
  for (int i = 0; i < 3; ++i) {
    const t_FicheroDatosHabilitacion& e = r_.pFicheros[i];
    const std::string x = std::string(1, static_cast<char>('a' + i)) + ".txt";
    EXPECT_EQ(CampoLeido(e.szDatos), x);
    EXPECT_EQ(e.szDatos[x.size() + 1], ' ');  // blank-filled behind the name
    ASSERT_EQ(e.iNumFirmantes, 2);
    EXPECT_EQ(CampoLeido(e.pFirmantes[0].szDN), "CN=Ana");
    EXPECT_EQ(CampoLeido(e.pFirmantes[0].szFirma), x + ".ANA.p7b");
    EXPECT_EQ(CampoLeido(e.pFirmantes[1].szDN), "CN=Luis");
    EXPECT_EQ(CampoLeido(e.pFirmantes[1].szFirma), x + ".LUIS.p7b");
    EXPECT_EQ(CampoLeido(e.szCondicion), i == 2 ? "---- FALTAN FIRMAS ----" : "");
  }
}

TEST_F(Lectores, AttachedElFicheroDeFirmaEnElPrimerFirmante) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion,
                          .modo = "PKCS#7_ATTACHED",
                          .attached = qz::flujo::kAttached});
  // One signature file serves all signers of a data file, so a single P line follows the D lines.
  // The entries cover two signers, a signature with no signer, and a condition alone.
  f.FirmaHabilitacion("COBROS", Lineas({"F;a.txt", "D;CN=Ana", "D;CN=Luis", "P;a.txt.p7b", "F;b.txt",
                                        "P;b.txt.p7b", "F;c.txt", "C;---- FALTAN FIRMAS ----"}) +
                                    "F;sin-fin.txt");
  ASSERT_EQ(Lee(), 1);
  EXPECT_EQ(CampoLeido(r_.szCertificado), "Aplicación no cifrada.");
  EXPECT_EQ(r_.cCifrada, 0);
  EXPECT_EQ(r_.cComprimida, 0);
  EXPECT_EQ(r_.cAttached, 1);
  // A last line without its CR LF is not read.
  ASSERT_EQ(r_.iNumFicheros, 3);
  const t_FicheroDatosHabilitacion& a = r_.pFicheros[0];
  ASSERT_EQ(a.iNumFirmantes, 2);
  EXPECT_EQ(CampoLeido(a.pFirmantes[0].szFirma), "a.txt.p7b");
  EXPECT_EQ(CampoLeido(a.pFirmantes[1].szDN), "CN=Luis");
  EXPECT_EQ(CampoLeido(a.pFirmantes[1].szFirma), "");  // blanks, no zero byte
  EXPECT_EQ(a.pFirmantes[1].szFirma[259], ' ');
  // A signature line without signer: one blank signer entry holds the name.
  const t_FicheroDatosHabilitacion& b = r_.pFicheros[1];
  // The count is 0 although entry 0 exists and holds the signature name, so code that trusts the
  // count alone would miss it.
  EXPECT_EQ(b.iNumFirmantes, 0);
  ASSERT_TRUE(b.pFirmantes != nullptr);
  EXPECT_EQ(CampoLeido(b.pFirmantes[0].szDN), "");
  EXPECT_EQ(CampoLeido(b.pFirmantes[0].szFirma), "b.txt.p7b");
  const t_FicheroDatosHabilitacion& c = r_.pFicheros[2];
  EXPECT_EQ(c.iNumFirmantes, 0);
  // The blank entry is there even with neither a signer nor a signature line.
  EXPECT_TRUE(c.pFirmantes != nullptr);
  EXPECT_EQ(CampoLeido(c.szCondicion), "---- FALTAN FIRMAS ----");
}

TEST_F(Lectores, TextosQueNoSeLeen) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  const std::string largo(1000, 'x');
  std::string muchos;
  // The lines take 10 to 13 bytes each, 24890 in all, which is past 20000.
  for (int i = 0; i < 2000; ++i) muchos += "F;f" + std::to_string(i) + ".txt\r\n";
  // The layout test looks at the line structure only, so a text can pass it (1) and still be
  // refused by the current parser (0) for a bad entry. The older parser takes lines in threes (DN,
  // data, signature) and gives the letters no meaning: "F;../a.txt" alone is just a DN of an
  // unfinished group and passes, while "P;/tmp/a.p7b" stands third, as a signature name, and is
  // refused. The 2000 lines make over 600 groups, more than its record holds.
  const struct {
    const char* que;
    std::string texto;
    int nuevo, actual, antiguo;  // the layout test and the two parsers
  } casos[] = {
      {"formato anterior", InstalacionFlujo::TextoHabilitacion("COBROS", Lineas({"CN=Ana", "a.txt", "a.txt.p7b"})), 0,
       0, 1},
      {"sin ficheros", InstalacionFlujo::TextoHabilitacion("COBROS", ""), 1, 1, 1},
      {"dato fuera del directorio", InstalacionFlujo::TextoHabilitacion("COBROS", Lineas({"F;../a.txt"})), 1, 0, 1},
      {"firma fuera del directorio",
       InstalacionFlujo::TextoHabilitacion("COBROS", Lineas({"F;a.txt", "D;CN=Ana", "P;/tmp/a.p7b"})), 1, 0, 0},
      {"DN que no cabe", InstalacionFlujo::TextoHabilitacion("COBROS", Lineas({"F;a.txt", "D;" + largo})), 1, 0, 0},
      // Any length is read whole (the older layout still holds at most 300 files).
      {"texto de mas de 20000 bytes", InstalacionFlujo::TextoHabilitacion("COBROS", muchos), 1, 1, 0},
      {"fecha corta", Lineas({"COBROS", "20240131_1745", "---- NO CIFRADA ----", "---- NO COMPRIMIDA ----"}), 1, 0,
       0},
      {"dos lineas", Lineas({"COBROS", "20240131_174502"}), 0, 0, 0},
  };
  for (const auto& c : casos) {
    // Each case signs over the same file, so both parsers read a correctly signed text and a
    // refusal comes from the text itself.
    f.FirmaAdjunto(c.texto, Habilitacion());
    EXPECT_EQ(CFicherosAplicacionQZ::EsTextoHabilitacionNuevo(c.texto), c.nuevo) << c.que;
    EXPECT_EQ(Lee(), c.actual) << c.que;
    EXPECT_EQ(LeeAntiguo(), c.antiguo) << c.que;
  }

  // Not verified, not there, or an application the profiles do not hold.
  f.FirmaHabilitacion("COBROS", Lineas({"F;a.txt"}));
  Altera(Habilitacion(), "F;a.txt", "F;b.txt");
  EXPECT_EQ(Lee(), 0);
  EXPECT_EQ(LeeAntiguo(), 0);
  EXPECT_EQ(antiguo_->szRuta[0], 'x');  // untouched
  std::remove(Habilitacion().c_str());
  // A missing file gives the same 0 as an unverified one; only the unknown application below has a
  // code of its own, -100.
  EXPECT_EQ(Lee(), 0);
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameInformacionCompletaFichHabilitacion("NO EXISTE", &r_, nullptr, -1), -100);
}

TEST_F(Lectores, FormatoAnterior) {
  f.Aplicacion("COBROS", {.sentido = qz::flujo::kSentidoRecepcion});
  // The last name is joined on outside Lineas, so it has no CR LF behind it.
  f.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("COBROS", Lineas({"CN=Ana", "a.txt", "a.txt.p7b", "CN=Luis",
                                                                      "b.txt"}) +
                                                                   "b.txt.p7b",
                                                     "---- CIFRADA ----:CN=Banco", false),
                 Habilitacion());
  ASSERT_EQ(LeeAntiguo(), 1);
  EXPECT_EQ(CampoLeido(antiguo_->szFecha), "2024/01/31 - 17:45:02");
  EXPECT_EQ(CampoLeido(antiguo_->szCertificado), "CN=Banco");
  EXPECT_EQ(antiguo_->cCifrada, 1);
  ASSERT_EQ(antiguo_->iNumFicheros, 2);
  EXPECT_EQ(CampoLeido(antiguo_->Ficheros[0].szDN), "CN=Ana");
  EXPECT_EQ(CampoLeido(antiguo_->Ficheros[0].szDatos), "a.txt");
  EXPECT_EQ(CampoLeido(antiguo_->Ficheros[0].szFirma), "a.txt.p7b");
  // The last line runs to the end of the text (its zero byte).
  EXPECT_EQ(CampoLeido(antiguo_->Ficheros[1].szFirma), "b.txt.p7b");

  // 300 files are read; one more does not fit the record.
  for (const int n : {300, 301}) {
    std::string grupos;
    // Three lines make one file, so n groups are n files: 300 fills the record exactly.
    for (int i = 0; i < n; ++i) grupos += Lineas({"CN=A", "f" + std::to_string(i), "f.p7b"});
    f.FirmaAdjunto(InstalacionFlujo::TextoHabilitacion("COBROS", grupos), Habilitacion());
    EXPECT_EQ(LeeAntiguo(), n == 300 ? 1 : 0) << n;
    if (n == 300) {
      EXPECT_EQ(antiguo_->iNumFicheros, 300);
    }
  }
}

TEST(TextoHabilitacionNuevo, CuatroLineasYDespuesUnFicheroONada) {
  // The fourth line needs its CR LF: "D" at the very end gives 0. A zero byte ends the text, so
  // the "F;" behind it counts as nothing. That case passes its length, 12 bytes of lines plus the
  // zero and two letters, because a string built from the bare literal would stop at the zero.
  const struct {
    std::string texto;
    int nuevo;
  } casos[] = {
      {"A\r\nB\r\nC\r\nD\r\nF;x\r\n", 1},
      {"A\r\nB\r\nC\r\nD\r\n", 1},
      {std::string("A\r\nB\r\nC\r\nD\r\n\0F;", 15), 1},
      {"A\r\nB\r\nC\r\nD\r\nCN=Ana\r\n", 0},
      {"A\r\nB\r\nC\r\nD", 0},
      {"", 0},
  };
  for (const auto& c : casos) EXPECT_EQ(CFicherosAplicacionQZ::EsTextoHabilitacionNuevo(c.texto), c.nuevo) << c.texto;
}

}  // namespace
}  // namespace qz::prueba
