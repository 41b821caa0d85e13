// The notice mail: CDlgCorreo and the main view's mail command, whose send
// runs on a worker while the main window stays usable.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <algorithm>

#include "apps/user/DlgCorreo.h"
#include "tests/apps/user/test_consultas_vista.h"
#include "tests/support/red.h"
#include "ui/common/DlgTrabajando.h"

namespace qz::prueba {
namespace {

using qz::ui::AQString;
using qz::ui::DeQString;

class Correo : public VistaConsultas {
 public:
  void SetUp() override {
    VistaConsultas::SetUp();
    e.Usuario("MARTA", 0, {EntornoUserQZ::EntradaPki("marta")});  // no address
    e.Usuario("REM", 1, {EntornoUserQZ::EntradaPki("marta")}, "rem@fuera.test");
    t_RelUsuarioGrupoAplicacion marta = Relacion("MARTA", "", "NOMINAS");
    qz::perfiles::PonTexto(marta.szSiguienteFirmante, "");
    e.Flujo().Relacion(marta);
  }
  static std::string Texto(QDialog& d, const char* nombre) {
    if (auto* l = d.findChild<QLineEdit*>(QString::fromLatin1(nombre))) return DeQString(l->text());
    if (auto* c = d.findChild<QComboBox*>(QString::fromLatin1(nombre))) return DeQString(c->currentText());
    ADD_FAILURE() << nombre;
    return {};
  }
  // The user picks `alias` in the recipient list.
  static void Elige(QDialog& d, const std::string& alias) {
    auto* c = d.findChild<QComboBox*>(QStringLiteral("c1001"));
    const int i = c->findText(AQString(alias));
    ASSERT_GE(i, 0) << alias;
    c->setCurrentIndex(i);
    emit c->activated(i);
  }
  // The wait window shown now, if any.
  static qz::ui::CDlgTrabajando* Espera() {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<qz::ui::CDlgTrabajando*>(w); t != nullptr && t->isVisible()) return t;
    return nullptr;
  }
  // "Enviar" from the main view's mail command with `cuerpo` as the body.
  void Envia(const std::string& cuerpo) {
    GuionDialogos guion;
    guion.Espera("CDlgCorreo", [&](QDialog& d) {
      d.findChild<QPlainTextEdit*>(QStringLiteral("c1010"))->setPlainText(AQString(cuerpo));
      Pulsa(d, "c1");
    });
    vista->Accion(qz::usuario::kCorreo)->trigger();
  }
};

TEST_F(Correo, TheNextSignerIsProposedAndEachChoiceAppendsItsAddress) {
  const struct {
    const char* usuario;
    std::string propuesto, direcciones;
    std::vector<std::string> elegidos;
    std::string despues;
  } casos[] = {
      {"ANA", "LUIS", "luis@empresa.test;", {"LUIS", "MARTA", "ANA"},
       "luis@empresa.test;luis@empresa.test;;ana@empresa.test;"},
      // MARTA's first relation names no next signer.
      {"MARTA", "", "", {"ANA"}, "ana@empresa.test;"},
      // LUIS's names one the profiles do not know (JEFE), not in the list:
      // the alias is the list's text all the same, with no address, only ";".
      {"LUIS", "JEFE", ";", {"ANA"}, ";ana@empresa.test;"},
  };
  bool capturado = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.usuario);
    CFicherosAplicacionQZ perfiles;
    qz::user::CDlgCorreo d(perfiles, c.usuario, "");
    GuionDialogos guion;
    guion.Espera("CDlgCorreo", [&](QDialog& v) {
      auto* lista = v.findChild<QComboBox*>(QStringLiteral("c1001"));
      ASSERT_NE(lista, nullptr);
      std::vector<std::string> locales;
      for (int i = 0; i < lista->count(); ++i) locales.push_back(DeQString(lista->itemText(i)));
      EXPECT_EQ(locales, (std::vector<std::string>{"ANA", "LUIS", "MARTA"}));  // the remote user is not offered
      EXPECT_EQ(Texto(v, "c1001"), c.propuesto);
      EXPECT_EQ(Texto(v, "c1008"), c.direcciones);
      EXPECT_EQ(Texto(v, "c1011"), "Notificación de QUILLEX/QZ");
      if (std::string(c.usuario) == "LUIS") GuardaCaptura(v, "UserQZ-correo-siguiente-sin-usuario");
      for (const std::string& alias : c.elegidos) Elige(v, alias);
      EXPECT_EQ(Texto(v, "c1008"), c.despues);
      EXPECT_EQ(Texto(v, "c1001"), c.elegidos.back());
      if (!capturado) GuardaCaptura(v, "UserQZ-correo");
      capturado = true;
      Pulsa(v, "c2");
    });
    EXPECT_EQ(qz::ui::EjecutaModal(d), QDialog::Rejected);
  }
  EXPECT_TRUE(sumidero.Recibidos().empty());  // "Cancelar" sends nothing
}

TEST_F(Correo, TwoNoticesEachKeepTheirOwnTexts) {
  Vista();
  GuionMensajes mensajes;
  mensajes.Espera("Se ha enviado el e-mail.").Espera("Se ha enviado el e-mail.");
  Envia("Hay ficheros de NOMINAS");
  // The command has returned: the send goes on behind its wait window.
  qz::ui::CDlgTrabajando* espera = Espera();
  ASSERT_NE(espera, nullptr);
  EXPECT_EQ(espera->Texto(), "Enviando, espere...");
  Envia("Segundo aviso");
  QZ_ESPERA(mensajes.Recibidos().size() == 2);
  QZ_ESPERA(Espera() == nullptr);
  auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 2u);
  std::vector<std::string> cuerpos;
  for (const CorreoRecibido& c : correos) {
    EXPECT_EQ(c.asunto, "Notificación de QUILLEX/QZ");
    EXPECT_EQ(c.destinatarios, std::vector<std::string>{"luis@empresa.test"});
    cuerpos.push_back(c.cuerpo.substr(0, c.cuerpo.find_last_not_of("\r\n") + 1));
  }
  std::sort(cuerpos.begin(), cuerpos.end());
  EXPECT_EQ(cuerpos, (std::vector<std::string>{"Hay ficheros de NOMINAS", "Segundo aviso"}));
}

TEST_F(Correo, ARefusedSendIsToldWhileTheMainWindowStaysUsable) {
  EntornoUserQZ::EscribeCorreo("127.0.0.1:" + std::to_string(PuertoCerrado()));
  Vista();
  GuionMensajes mensajes;
  mensajes.Espera("Ha habido un error enviando el e-mail, consulte el log.");
  Envia("No llegará");
  // The outcome has not come yet, and the main window works meanwhile.
  EXPECT_TRUE(mensajes.Recibidos().empty());
  EXPECT_TRUE(marco->isEnabled());
  vista->Arbol()->setCurrentItem(vista->m_hFirma);
  EXPECT_EQ(Filas(), 1);  // NOMINAS listed
  QZ_ESPERA(mensajes.Recibidos().size() == 1);
  EXPECT_EQ(mensajes.Recibidos()[0].tipo, qz::TipoMensaje::Aviso);
  EXPECT_TRUE(sumidero.Recibidos().empty());
}

}  // namespace
}  // namespace qz::prueba
