// The relation and group dialogs: what they offer for each user and
// application, and what they refuse.
#include <QCheckBox>
#include <QComboBox>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "apps/admin/DlgRelaciones.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// Gives the entries in the order the user sees them, the blank one included, so a comparison
// checks the order as well as the contents.
std::vector<std::string> Elementos(QComboBox* lista) {
  std::vector<std::string> r;
  for (int i = 0; i < lista->count(); ++i) r.push_back(DeQString(lista->itemText(i)));
  return r;
}

// NOMINAS (signing in order of levels, viewer AEB 63) with ANA, LUIS, the
// automatic signer AUTO and the remote REMO.
class DlgRelacionesPrueba : public ::testing::Test {
 public:
  void SetUp() override {
    t_Aplicacion a = f.Aplicacion("NOMINAS", {.modo = "XADES_ENVELOPED"});
    // Set on the returned copy and stored a second time, because the dialog reads the application
    // from the profiles and not from this variable.
    a.iCoordinacionFirmantes = 1;
    f.Guarda(a);
    for (const char* u : {"ANA", "LUIS"}) f.Usuario(qz::prueba::Usuario(u, 0));
    f.Usuario(qz::prueba::Usuario("AUTO", 3));
    f.Usuario(qz::prueba::Usuario("REMO", 1));
    // All four belong to group G1, so any of them missing from a list of next signers was left out
    // by the dialog and not by the data.
    for (const char* u : {"ANA", "LUIS", "AUTO", "REMO"}) f.Relacion(qz::prueba::Relacion(u, "G1", "NOMINAS"));
  }
  InstalacionFlujo f;
};

TEST_F(DlgRelacionesPrueba, ElFirmanteAutomaticoNoEligeNada) {
  const struct {
    const char* usuario;
    bool habilitados;
    // The next signers offered, after a blank entry. The user being edited is left out: ANA is
    // offered LUIS alone. AUTO and REMO are missing from both lists although they are in the
    // group.
    std::vector<std::string> siguientes;
  } casos[] = {
      {"AUTO", false, {"", "ANA", "LUIS"}},
      {"ANA", true, {"", "LUIS"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.usuario);
    CDlgRelacionUsuario d;
    d.m_sAplicacion = "NOMINAS";
    d.m_sUsuario = c.usuario;
    d.m_sGrupo = "G1";
    d.m_sVisualizador = "AEB 63 - Embargos";
    d.m_iCompleta = 1;
    GuionDialogos guion;
    guion.Espera("CDlgRelacionUsuario", [&](QDialog&) {
      // These five controls are enabled or disabled together, according to the type of user. The
      // two checked after them stay enabled for both.
      for (const char* id : {"c1112", "c1044", "c1075", "c1023", "c1111"})
        EXPECT_EQ(Hijo<QWidget>(d, id)->isEnabled(), c.habilitados) << id;
      EXPECT_TRUE(Hijo<QCheckBox>(d, "c1041")->isEnabled());
      EXPECT_TRUE(Hijo<QGroupBox>(d, "c1170")->isEnabled());  // an XAdES application
      EXPECT_EQ(Elementos(Hijo<QComboBox>(d, "c1075")), c.siguientes);
      EXPECT_EQ(Hijo<QLineEdit>(d, "c1173")->maxLength(), 34);  // the record's field
      if (std::string(c.usuario) == "AUTO") GuardaCaptura(d, "AdminQZ-relacion");
      Pulsa(d, "c1");
    });
    ASSERT_EQ(d.Ejecuta(), QDialog::Accepted);
    // The test never sets a level, so this value comes from the dialog, and for AUTO as well,
    // whose controls were disabled.
    EXPECT_EQ(d.m_sNivel, "NIVEL 5");
    EXPECT_EQ(d.m_iCompleta, 1);
  }
}

TEST_F(DlgRelacionesPrueba, ElVisualizadorDebeSerElDeLaAplicacion) {
  CDlgRelacionUsuario d;
  d.m_sAplicacion = "NOMINAS";
  d.m_sUsuario = "ANA";
  d.m_sVisualizador = "AEB 63 - Embargos";
  GuionDialogos guion;
  guion.Espera("CDlgRelacionUsuario", [&](QDialog&) {
    auto* visor = Hijo<QComboBox>(d, "c1112");
    // A viewer other than the one the test treats as the application's. Choosing it raises nothing
    // yet; the check runs when the list loses the focus.
    Elige(visor, "SEPA 34-14");
    {
      GuionMensajes mensajes;
      mensajes.Espera("El visualizador debe coincidir con el definido en el perfil de la Aplicación (AEB 63 - "
                      "Embargos).");
      QFocusEvent fuera(QEvent::FocusOut);
      // sendEvent delivers the event before it returns, so the message arrives while its script is
      // still alive, and the test does not depend on the window system moving the focus.
      QApplication::sendEvent(visor, &fuera);
    }
    // After the message the list goes back to the application's viewer, so the wrong choice cannot
    // be saved by accident.
    EXPECT_EQ(DeQString(visor->currentText()), "AEB 63 - Embargos");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(d.Ejecuta(), QDialog::Rejected);
}

TEST_F(DlgRelacionesPrueba, GrupoNombreYCuentas) {
  // Gives the second case a name that is already taken in the same application.
  f.Grupo(qz::prueba::Grupo("G1", "NOMINAS"));
  struct Caso {
    const char* que;
    int nuevo;
    const char* nombre;
    const char* mensaje;
  };
  const Caso casos[] = {
      {"sin nombre", 1, "", "Por favor, complete el campo Nombre del grupo."},
      {"nombre repetido", 1, "G1", "La aplicación ya tiene un grupo denominado \"G1\". Por favor, indique otro nombre."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    CDlgGrupoAplicacion d;
    d.m_iNuevo = c.nuevo;
    d.m_sAplicacion = "NOMINAS";
    GuionDialogos guion;
    guion.Espera("CDlgGrupoAplicacion", [&](QDialog&) {
      Hijo<QLineEdit>(d, "c1022")->setText(AQString(c.nombre));
      GuionMensajes mensajes;
      mensajes.Espera(c.mensaje);
      Pulsa(d, "c1");
      // The refused save left the dialog open, so it is cancelled here, which accounts for the
      // Rejected result.
      Pulsa(d, "c2");
    });
    EXPECT_EQ(d.Ejecuta(), QDialog::Rejected);
  }

  // Stored with obligatory 3 over allowed 2: the dialog says so at once.
  CDlgGrupoAplicacion d;
  d.m_sAplicacion = "NOMINAS";
  d.m_sGrupo = "G1";
  d.m_iUsarObligatorias = d.m_iUsarPermitidas = 1;
  d.m_iObligatorias = 3;
  d.m_iPermitidas = 2;
  // Installed before the dialog runs because the message comes on opening, without any button
  // being pressed.
  GuionMensajes mensajes;
  mensajes.Espera("El número de firmas obligatorias no puede ser mayor que el nº de firmas permitidas.");
  GuionDialogos guion;
  guion.Espera("CDlgGrupoAplicacion", [&](QDialog&) {
    QZ_ESPERA(mensajes.Recibidos().size() == 1);
    EXPECT_TRUE(Hijo<QLineEdit>(d, "c1028")->isVisible());
    GuardaCaptura(d, "AdminQZ-grupo");
    Hijo<QLineEdit>(d, "c1015")->setText(QStringLiteral("4"));
    // Raising the allowed count to 4 already satisfies the rule, since 3 is not greater than 4.
    // Unticking then hides the c1028 field, and the result must carry both changes: flag 0 and
    // count 4.
    Hijo<QCheckBox>(d, "c1016")->click();  // obligatory count no longer used
    EXPECT_FALSE(Hijo<QLineEdit>(d, "c1028")->isVisible());
    Pulsa(d, "c1");
  });
  ASSERT_EQ(d.Ejecuta(), QDialog::Accepted);
  EXPECT_EQ(d.m_iUsarObligatorias, 0);
  EXPECT_EQ(d.m_iPermitidas, 4);
}

TEST_F(DlgRelacionesPrueba, RecepcionYMancomunada) {
  CDlgUsuarioRecepcion r;
  r.m_sPermiso = "Aceptar";
  r.m_sAplicacion = "RECIBE";
  r.m_sUsuario = "ANA";
  GuionDialogos guion;
  guion.Espera("CDlgUsuarioRecepcion", [&](QDialog&) {
    EXPECT_EQ(DeQString(Hijo<QGroupBox>(r, "c1157")->title()), "Aceptar");
    EXPECT_FALSE(Hijo<QCheckBox>(r, "c1156")->isVisible());
    // The second box is shown only while the first is ticked, so this click has to come before the
    // one on c1156.
    Hijo<QCheckBox>(r, "c1065")->click();
    EXPECT_TRUE(Hijo<QCheckBox>(r, "c1156")->isVisible());
    Hijo<QCheckBox>(r, "c1156")->click();
    Pulsa(r, "c1");
  });
  ASSERT_EQ(r.Ejecuta(), QDialog::Accepted);
  // Neither field was set by the test, so a sum of 2 means that both boxes came back as 1.
  EXPECT_EQ(r.m_iCompleta + r.m_iForzada, 2);

  t_Aplicacion a{};
  CPerfilesQZ p;
  // The stored record is read first so that saving it changes iAttached alone and keeps the rest
  // of the application as the fixture left it.
  ASSERT_EQ(p.LeerAplicacion("NOMINAS", &a), 1);
  a.iAttached = 2;  // no enabling file: nothing to enable
  f.Guarda(a);
  CDlgRelacionMancomunada m;
  m.m_sAplicacion = "NOMINAS";
  m.m_sUsuario = "LUIS";
  // Asked for on purpose: the dialog must ignore it and show the box off and disabled, because
  // this application has no enabling file.
  m.m_iCompleta = 1;
  // The script is reused: its first step was consumed by the reception dialog, and this one waits
  // for the next dialog by name.
  guion.Espera("CDlgRelacionMancomunada", [&](QDialog&) {
    EXPECT_FALSE(Hijo<QCheckBox>(m, "c1041")->isChecked());
    EXPECT_FALSE(Hijo<QCheckBox>(m, "c1041")->isEnabled());
    Hijo<QComboBox>(m, "c1183")->setCurrentText(QStringLiteral("firmante-con-un-rol-largo"));
    Pulsa(m, "c1");
  });
  ASSERT_EQ(m.Ejecuta(), QDialog::Accepted);
  // The text typed has 25 characters and the field holds 19, so the last six, "-largo", are
  // dropped.
  EXPECT_EQ(m.m_xades.rol, "firmante-con-un-rol");  // the field's 19 characters
}

}  // namespace
}  // namespace qz::prueba
