// The certificate login of UserQZ.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include <filesystem>
#include <fstream>

#include "apps/user/ConexionesServidores.h"
#include "apps/user/DlgLogin.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"
#include "ui/common/DlgSeleccionCertificado.h"

using namespace qz::prueba;
namespace fs = std::filesystem;

namespace {

// Shared by the expired and revoked cases: it stops at "Causa: ", so the wording of the cause
// itself is left unchecked.
constexpr char kNoValido[] = "¡Atención!\nEl certificado con el que intenta entrar en la aplicación no es válido.\nCausa: ";

// Runs one login attempt per row of the table, each against the same set of users, and compares
// the box shown, the result and what is left in the id edit.
TEST(Login, EachKindOfUserAndCertificate) {
  struct Caso {
    const char* caso;
    const char* id;
    std::string mensaje;   // the box the attempt shows ("" none)
    bool entra;
    // Emptied for an unknown user, so "zzz" leaves "", while a known user who is refused keeps the
    // id, as "CAD" does.
    const char* edicion;   // the user id edit afterwards
  };
  const Caso casos[] = {
      {"unknown user", "zzz", "El usuario *zzz* no existe.\n\nConsulte con el Administrador de Quillex/QZ.", false, ""},
      {"remote user", "rem",
       "El usuario \"rem\" es de tipo remoto.\n\nLos usuarios remotos no pueden entrar en la aplicación UserQZ.", false,
       "rem"},
      {"no certificate", "SINCERT", "Debe tener al menos un certificado asociado para acceder a la aplicación", false,
       "SINCERT"},
      {"expired certificate", "CAD", kNoValido, false, "CAD"},
      {"revoked certificate", "REV", kNoValido, false, "REV"},
      {"certificate not in the stores", "OTRA", "Certificado asociado al usuario no encontrado.", false, "OTRA"},
      {"local user", "ANA", "", true, "ANA"},
      {"automatic signer", "AUTO", "", true, "AUTO"},
      {"empty id does nothing", "", "", false, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // Built anew for each case, so no login or registered user carries over to the next one.
    EntornoUserQZ e;
    // The number is the kind of user: 0 is local, 1 remote and, for AUTO below, 3 the automatic
    // signer, which may log in like a local one.
    e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
    e.Usuario("rem", 1, {EntornoUserQZ::EntradaPki("luis")});
    e.Usuario("SINCERT", 0, {});
    e.Usuario("CAD", 0, {EntornoUserQZ::EntradaPki("caducado")});
    e.Usuario("REV", 0, {EntornoUserQZ::EntradaPki("revocado")});
    t_Certificado otra = EntornoUserQZ::EntradaPki("luis");
    // The serial is changed before the user is stored, so OTRA has an entry but no certificate in
    // the stores matches it. That sets this case apart from SINCERT, which has no entry at all.
    qz::perfiles::PonTexto(otra.szNumeroSerie, "0BADC0DE");
    e.Usuario("OTRA", 0, {otra});
    e.Usuario("AUTO", 3, {EntornoUserQZ::EntradaPki("marta")});
    CFicherosAplicacionQZ flujo;
    GuionMensajes mensajes;
    // The rows without a text, both successful logins and the empty id, script no box.
    if (!c.mensaje.empty()) mensajes.Espera(c.mensaje);
    const ResultadoLogin r = IntentaLogin(flujo, c.id);
    EXPECT_EQ(r.entrado, c.entra);
    EXPECT_EQ(r.edicion, c.edicion);
    if (c.entra) {
      EXPECT_EQ(r.usuario, c.id);
      EXPECT_FALSE(r.dn.empty());
      EXPECT_FALSE(r.serie.empty());
    }
  }
}

TEST(Login, TheLoggedUserGetsTheSignersDnAndTheEntrysSerial) {
  EntornoUserQZ e;
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  CFicherosAplicacionQZ flujo;
  const ResultadoLogin r = IntentaLogin(flujo, "ANA", {}, "UserQZ-CDlgLogin");
  ASSERT_TRUE(r.entrado);
  EXPECT_EQ(r.dn, InstalacionFlujo::DN("ana"));
  EXPECT_EQ(r.serie, InstalacionFlujo::Serie("ana"));
}

// With only a remote user registered, the unknown id "zzz" gets the message about the whole
// system, not the "no existe" one it gets in the table above, where local users exist.
TEST(Login, NoLocalUserAtAllNamesTheSystem) {
  EntornoUserQZ e;
  e.Usuario("rem", 1, {EntornoUserQZ::EntradaPki("luis")});
  CFicherosAplicacionQZ flujo;
  GuionMensajes mensajes;
  mensajes.Espera("El sistema no tiene ningún usuario de tipo local.\n\nConsulte con el Administrador de Quillex/QZ.");
  EXPECT_FALSE(IntentaLogin(flujo, "zzz").entrado);
}

TEST(Login, ARevocationStatusThatCannotBeObtainedWarnsAndLogsIn) {
  EntornoUserQZ e;
  // The local list the certificate's distribution point names is not its
  // issuer's (the root's, here): the status cannot be checked.
  fs::copy_file(PkiCompartida() + "/CA/raiz.crl", fs::current_path() / "Intermedia QZ 1.crl");
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
  CFicherosAplicacionQZ flujo;
  GuionMensajes mensajes;
  mensajes.Espera("No se puede verificar la CRL del certificado.");
  // An unobtainable status only warns, whereas the table's revoked certificate is refused.
  EXPECT_TRUE(IntentaLogin(flujo, "ANA").entrado);
  const auto textos = mensajes.Textos();
  // Asserted, not expected, because textos[0] is read next.
  ASSERT_EQ(textos.size(), 1u);
  // Searching backwards from position 0 can match only at the start, so a result of 0 means the
  // box begins with this text.
  EXPECT_EQ(textos[0].rfind("¡Atención!\nNo se puede verificar la CRL del certificado.\n", 0), 0u);
  EXPECT_NE(textos[0].find("\nDe todas maneras se le permitirá entrar en la Aplicación."), std::string::npos);
}

TEST(Login, AnEncryptedKeyAsksForItsPassword) {
  EntornoUserQZ e;
  e.Usuario("CIF", 0, {EntornoUserQZ::EntradaPki("cifrada")});
  CFicherosAplicacionQZ flujo;
  // The answer to the password dialog is scripted beforehand, since the login blocks on that
  // dialog until it is closed.
  const ResultadoLogin r = IntentaLogin(flujo, "CIF", [](GuionDialogos& g) {
    g.Espera("CDlgPassword", [](QDialog& d) {
      QTest::keyClicks(d.findChild<QLineEdit*>(QStringLiteral("c1013")), QStringLiteral("secreto"));
      Pulsa(d, "c1");
    });
  });
  EXPECT_TRUE(r.entrado);
}

TEST(Login, AChoiceAmongCertificatesWithTheUnusableOnesRed) {
  EntornoUserQZ e;
  // Two entries make the login ask which to use; their order gives the rows, the expired one at 0
  // and the usable one at 1.
  e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("caducado"), EntornoUserQZ::EntradaPki("ana")}, "ana@empresa.test");
  CFicherosAplicacionQZ flujo;
  const ResultadoLogin r = IntentaLogin(flujo, "ANA", [](GuionDialogos& g) {
    g.Espera("CDlgSeleccionCertificado", [](QDialog& d) {
      auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
      auto* lista = s.Lista();
      // Red marks the expired certificate, black the one that can be used.
      EXPECT_EQ(lista->model()->index(0, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(197, 29, 52));
      EXPECT_EQ(lista->model()->index(1, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
      lista->selectRow(1);
      Pulsa(d, "c1");
    });
  });
  ASSERT_TRUE(r.entrado);
  // Matches row 1, so the login used the certificate chosen in the list and not the user's first
  // entry.
  EXPECT_EQ(r.serie, InstalacionFlujo::Serie("ana"));
  const std::string caducado = InstalacionFlujo::Certificado("caducado");
  // The list is read through the class, after the login is over. Each unusable certificate is kept
  // as its issuer and serial number joined by "***", and only the expired one is there.
  EXPECT_EQ(qz::usuario::CDlgLogin::Inutiles(),
            std::vector<std::string>{FilaFichero(caducado, "Issuer") + "***" + FilaFichero(caducado, "SerialNumber")});
}

}  // namespace
