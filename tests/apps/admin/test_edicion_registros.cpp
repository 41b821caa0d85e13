// The view's editors of users and groups: an unchanged save writes nothing,
// a rename onto another user's alias keeps the old alias and stores the
// rest, and a group whose counts conflict is stored and shown again.
#include <QCheckBox>
#include <QRadioButton>
#include <QLineEdit>
#include <gtest/gtest.h>

#include "apps/admin/VistaAdmin.h"
#include "core/profiles/RanurasPerfiles.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::perfiles::Texto;
using qz::ui::AQString;

// Drives the view's edit methods through scripted dialogs and message boxes, then reads the
// profile store back to see what was written. A dialog step is queued in GuionDialogos before the
// Edita call, because that call runs the dialog and returns only once it has been answered. Some
// tests compare whole files byte for byte, others read single records through CPerfilesQZ. This
// fixture starts from one application, two users and a group; EdicionAplicacion, further down,
// starts from an application that the dialog has already saved once.
class EdicionRegistros : public ::testing::Test {
 public:
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    f.Usuario(qz::prueba::Usuario("ANA", 0, "CN=Ana, O=Empresa, C=ES", "01"));
    f.Usuario(qz::prueba::Usuario("LUIS", 0, "CN=Luis, O=Empresa, C=ES", "02"));
    f.Grupo(qz::prueba::Grupo("G1", "NOMINAS", 1, 1, 1, 2));
    vista.CreaRaicesArbol();
    vista.show();
  }
  std::string Perfil(const char* fichero) const { return f.Lee(f.Instalacion().Perfiles() + "/" + fichero); }
  // Declared before the view, so the installation exists when the view is constructed and is
  // destroyed after it.
  InstalacionFlujo f;
  CAdminQZView vista;
};

TEST_F(EdicionRegistros, GuardarSinCambiosNoPreguntaNiEscribe) {
  // Both snapshots have to be taken before the first edit, since the later comparisons are against
  // these bytes.
  const std::string usuarios = Perfil("userqz.cfg"), grupos = Perfil("aplicgroupqz.cfg");
  GuionDialogos guion;
  guion.Espera("CDlgUsuario", [](QDialog& d) { Pulsa(d, "c1"); });
  guion.Espera("CDlgGrupoAplicacion", [](QDialog& d) { Pulsa(d, "c1"); });
  vista.EditaUsuario("ANA", 0);
  vista.EditaGrupo("G1", "NOMINAS", 0);
  // Shows that both dialogs really opened. Without it, a view that did nothing at all would also
  // leave the files equal.
  EXPECT_EQ(guion.Pendientes(), 0u);
  EXPECT_EQ(Perfil("userqz.cfg"), usuarios);
  EXPECT_EQ(Perfil("aplicgroupqz.cfg"), grupos);
}

TEST_F(EdicionRegistros, RenombrarAUnAliasAjenoGuardaElRestoConElAliasAntiguo) {
  GuionDialogos guion;
  // Lives at test scope although the text is queued inside the step, so it still covers a message
  // that comes up after the step has returned.
  GuionMensajes m;
  guion.Espera("CDlgUsuario", [&](QDialog& d) {
    Hijo<QLineEdit>(d, "c1003")->setText(QStringLiteral("LUIS"));
    Hijo<QLineEdit>(d, "c1059")->setText(QStringLiteral("ana@nueva.test"));
    m.Espera("En los perfiles de configuración, ya existe una usuario con el alias \"LUIS\". Por favor, indique un "
             "alias diferente.");
    Pulsa(d, "c1");
  });
  // Shown again on the old alias; closed as it is.
  guion.Espera("CDlgUsuario", [](QDialog& d) {
    EXPECT_EQ(Hijo<QLineEdit>(d, "c1003")->text(), QStringLiteral("ANA"));
    Pulsa(d, "c2");
  });
  vista.EditaUsuario("ANA", 0);
  EXPECT_EQ(guion.Pendientes(), 0u);
  CPerfilesQZ p;
  t_Usuario ana{}, luis{};
  // ANA is still found under the old alias and has the new address, so only the rename was
  // refused. LUIS keeping his own address shows that the clash did not overwrite his record.
  ASSERT_EQ(p.LeerUsuario("ANA", &ana), 1);
  EXPECT_EQ(Texto(ana.szEmail), "ana@nueva.test");
  ASSERT_EQ(p.LeerUsuario("LUIS", &luis), 1);
  EXPECT_EQ(Texto(luis.szEmail), "LUIS@empresa.test");
}

TEST_F(EdicionRegistros, UnCambioConfirmadoSeEscribeYUnNoLoDeja) {
  for (const int respuesta : {IDNO, IDYES}) {
    GuionDialogos guion;
    guion.Espera("CDlgUsuario", [](QDialog& d) {
      Hijo<QLineEdit>(d, "c1059")->setText(QStringLiteral("otra@empresa.test"));
      Pulsa(d, "c1");
    });
    GuionMensajes m;
    m.Espera("¿Está seguro de que desea modificar los datos del usuario?", respuesta);
    vista.EditaUsuario("LUIS", 0);
    CPerfilesQZ p;
    t_Usuario luis{};
    ASSERT_EQ(p.LeerUsuario("LUIS", &luis), 1);
    EXPECT_EQ(Texto(luis.szEmail), respuesta == IDYES ? "otra@empresa.test" : "LUIS@empresa.test");
  }
}

TEST_F(EdicionRegistros, GrupoConObligatoriasPorEncimaDePermitidasSeGuardaYSeReabre) {
  GuionDialogos guion;
  guion.Espera("CDlgGrupoAplicacion", [](QDialog& d) {
    Hijo<QLineEdit>(d, "c1022")->setText(QStringLiteral("CAJA"));
    // click() toggles the box and emits clicked, as a user's press does; setChecked() would not
    // emit clicked.
    Hijo<QCheckBox>(d, "c1016")->click();
    Hijo<QCheckBox>(d, "c1017")->click();
    // Makes the conflict: 3 goes into this field and 1 into c1015, and they come back from the
    // store as iMinimo 3 and iMaximo 1.
    Hijo<QLineEdit>(d, "c1028")->setText(QStringLiteral("3"));
    Hijo<QLineEdit>(d, "c1015")->setText(QStringLiteral("1"));
    // Lasts only for this press, so its leniency does not reach the reopened dialog, whose message
    // the outer script names exactly.
    GuionMensajes m;
    m.PermiteOtros();  // the store's own report of the conflict
    Pulsa(d, "c1");
  });
  // The dialog shown again reports the conflict as it opens.
  GuionMensajes m;
  m.Espera("El número de firmas obligatorias no puede ser mayor que el nº de firmas permitidas.");
  guion.Espera("CDlgGrupoAplicacion", [&](QDialog& d) {
    EXPECT_EQ(Hijo<QLineEdit>(d, "c1022")->text(), QStringLiteral("CAJA"));
    Pulsa(d, "c2");
  });
  // An empty group name with 1 as the last argument adds a group, where the other test passes G1
  // and 0 to edit one that exists.
  vista.EditaGrupo("", "NOMINAS", 1);
  EXPECT_EQ(guion.Pendientes(), 0u);
  CPerfilesQZ p;
  t_RelGrupoAplicacion caja{};
  ASSERT_EQ(p.LeerGrupo("CAJA", "NOMINAS", &caja), 1);
  // Both counts are stored as typed: the conflict is reported, but neither number is adjusted to
  // the other.
  EXPECT_EQ(static_cast<int>(caja.iMinimo), 3);
  EXPECT_EQ(static_cast<int>(caja.iMaximo), 1);
}

}  // namespace
}  // namespace qz::prueba

namespace qz::prueba {
namespace {

TEST_F(EdicionRegistros, Relaciones) {
  f.Usuario(qz::prueba::Usuario("REMO", 1, "CN=Remo, O=Banco, C=ES", "03"));
  f.Relacion(qz::prueba::Relacion("REMO", "G1", "NOMINAS"));
  // Taken after REMO's relation is added, so the comparison below covers that record too.
  const std::string antes = Perfil("aplicgroupuserqz.cfg");
  {  // a remote user's relation: no dialog, no question, nothing written
    vista.EditaRelacion("REMO", "", "NOMINAS", 0);
    EXPECT_EQ(Perfil("aplicgroupuserqz.cfg"), antes);
  }
  {  // a new relation starts at level 5 and is stored as the dialog left it
    GuionDialogos guion;
    guion.Espera("CDlgRelacionUsuario", [](QDialog& d) {
      GuionMensajes m;
      m.PermiteOtros();
      Pulsa(d, "c1");
    });
    vista.EditaRelacion("ANA", "", "NOMINAS", 1);
    CPerfilesQZ p;
    const auto rels = qz::perfiles::RelacionesDe(p, "ANA", "NOMINAS");
    // SetUp gives ANA no relation, so the only one found is the new one. ASSERT also stops the
    // test before rels[0] could index an empty list.
    ASSERT_EQ(rels.size(), 1u);
    EXPECT_EQ(static_cast<int>(rels[0].iNivelFirma), 5);
  }
}

}  // namespace
}  // namespace qz::prueba

namespace qz::prueba {
namespace {

// Saves NOMINAS once through the dialog before each test, so that a later byte comparison of
// aplicqz.cfg shows only what the test itself changed.
class EdicionAplicacion : public ::testing::Test {
 public:
  void SetUp() override {
    CarpetasXades(f);
    Configuracion(f.Raiz() + "/envio");
    f.Aplicacion("NOMINAS");
    vista.CreaRaicesArbol();
    // A first save brings the record to what the dialog stores.
    GuionDialogos guion;
    guion.Espera("CDlgAplicacion", [](QDialog& d) { Pulsa(d, "c1"); });
    // Both scripts end with SetUp, so what this first save says is not among the texts a test
    // collects in its own script.
    GuionMensajes m;
    m.PermiteOtros();
    vista.EditaAplicacion("NOMINAS", 0);
  }
  std::string Aplicaciones() const { return f.Lee(f.Instalacion().Perfiles() + "/aplicqz.cfg"); }
  // Looks for a fragment in any of the messages shown, so a test need not quote the full text;
  // with no messages the answer is false.
  bool Dijo(const GuionMensajes& m, const std::string& fragmento) {
    for (const std::string& t : m.Textos())
      if (t.find(fragmento) != std::string::npos) return true;
    return false;
  }
  InstalacionFlujo f;
  CAdminQZView vista;
};

TEST_F(EdicionAplicacion, UnImporteNuevoPreguntaYSoloCambiaSuCampo) {
  const std::string antes = Aplicaciones();
  GuionDialogos guion;
  guion.Espera("CDlgAplicacion", [](QDialog& d) {
    Hijo<QLineEdit>(d, "c1011")->setText(QStringLiteral("5000"));
    Pulsa(d, "c1");
  });
  GuionMensajes m;
  m.PermiteOtros();
  vista.EditaAplicacion("NOMINAS", 0);
  EXPECT_TRUE(Dijo(m, "¿Está seguro de que desea modificar los datos de la Aplicación?"));
  const std::string despues = Aplicaciones();
  ASSERT_EQ(despues.size(), antes.size());
  // Reads from byte 1915 up to the first NUL, so it also checks that the amount is terminated
  // right after its four digits.
  EXPECT_EQ(std::string(despues.c_str() + 1915), "5000");
  std::string esperado = antes;
  // Copies just the 100 bytes of the field, 1915 to 2014, from the new file into the old one. If
  // the result equals the new file, no byte outside that range has changed.
  esperado.replace(1915, 100, despues.substr(1915, 100));
  EXPECT_EQ(despues, esperado);
}

TEST_F(EdicionAplicacion, ReglasMancomunadasConGruposNoSeEscriben) {
  // The refusal depends on this group: joint validation rules are turned down here for an
  // application that has groups.
  f.Grupo(qz::prueba::Grupo("G1", "NOMINAS"));
  const std::string antes = Aplicaciones();
  GuionDialogos guion;
  guion.Espera("CDlgAplicacion", [](QDialog& d) {
    Hijo<QRadioButton>(d, "c1219")->click();
    Pulsa(d, "c1");
  });
  GuionMensajes m;
  m.PermiteOtros();
  vista.EditaAplicacion("NOMINAS", 0);
  EXPECT_TRUE(Dijo(m, "No se pueden aplicar condiciones para validación mancomunada"));
  EXPECT_EQ(Aplicaciones(), antes);
}

}  // namespace
}  // namespace qz::prueba
