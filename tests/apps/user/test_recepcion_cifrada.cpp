// UserQZ on a reception that came compressed and encrypted, the way a user
// meets it: the list shows it so and offers only its decryption; the
// decrypt command makes its files usable, and the accept command then
// accepts it.
#include <gtest/gtest.h>

#include <QPlainTextEdit>
#include <QTreeWidget>

#include <unistd.h>

#include <filesystem>
#include <memory>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/EstadosFlujo.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
using qz::ui::DeQString;
namespace fs = std::filesystem;

namespace {

class RecepcionCifrada : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sumidero_.Listo());
    ASSERT_EQ(::chdir(f().Raiz().c_str()), 0);
    EntornoUserQZ::EscribeCorreo(sumidero_.Direccion());
    qz::ui::RegistraDialogosCertificados();
  }
  void TearDown() override {
    marco_.reset();
    ::chdir(anterior_.c_str());
  }
  InstalacionFlujo& f() { return e_.Flujo(); }

  // ANA's main view, on the application lists of the verification node.
  void Vista() {
    marco_ = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
    vista_ = new qz::usuario::CUserQZView(app_, *marco_);
    marco_->setCentralWidget(vista_);
    marco_->resize(1000, 560);
    marco_->show();
    vista_->m_sUsuario = "ANA";
    vista_->m_sDNLogin = InstalacionFlujo::DN("ana");
    vista_->m_sNumeroSerieLogin = InstalacionFlujo::Serie("ana");
    vista_->ConstruyeArbol();
    vista_->Arbol()->setCurrentItem(vista_->m_hVerificacion);
  }
  // The state column of an application's row, after selecting (clicking) it.
  std::string EstadoEnLista(const std::string& aplicacion) {
    auto* modelo = vista_->Lista()->model();
    for (int fila = 0; fila < modelo->rowCount(); ++fila) {
      if (DeQString(modelo->index(fila, 0).data().toString()) != aplicacion) continue;
      vista_->Lista()->selectRow(fila);
      vista_->ClickFila();
      return DeQString(modelo->index(fila, 2).data().toString());
    }
    return "(no row)";
  }
  void Ejecuta(int comando) {
    QAction* accion = vista_->Accion(comando);
    ASSERT_TRUE(accion->isEnabled()) << comando;
    accion->trigger();
  }

  SumideroSmtp sumidero_;
  EntornoUserQZ e_;
  ReglasPrueba reglas_{e_.Flujo()};
  qz::usuario::CUserQZApp app_;
  std::unique_ptr<qz::ui::CMainFrame> marco_;
  qz::usuario::CUserQZView* vista_ = nullptr;
  std::string anterior_ = fs::current_path().string();
};

TEST_F(RecepcionCifrada, DecryptedFromTheListThenAccepted) {
  // The same reception as the workflow's own test: REMLUIS signed RECIBO.TXT
  // and sent it compressed and encrypted for ANA's certificate.
  AplicacionReglas recibos = reglas_.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion});
  recibos.Relacion("ANA").Relacion("REMLUIS");
  const std::string recibo = recibos.Remesa("RECIBO.TXT", 7000);
  const std::string claro = f().Lee(recibo);
  recibos.RecibeCifradaComprimida({"RECIBO.TXT"}, "REMLUIS");

  Vista();
  ASSERT_EQ(EstadoEnLista("RECIBOS"), "Habilitado el envío. Cifrada y/o comprimida");
  GuardaCaptura(*marco_, "UserQZ-RecepcionCifrada-Recibida");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Los datos de la aplicación RECIBOS han llegado cifrados y/o comprimidos.", qz::IDOK);
    mensajes.Espera("El fichero descifrado\n\n" + recibo + ".cmp");
    mensajes.Espera("Resumen de la descompresión del fichero:");
    mensajes.Espera("Los datos han sido descifrados y descomprimidos.");
    Ejecuta(qz::usuario::kDescifrar);
  }
  EXPECT_EQ(f().Lee(recibo), claro);
  EXPECT_EQ(EstadoEnLista("RECIBOS"), "Habilitado el envío");
  EXPECT_FALSE(vista_->Accion(qz::usuario::kDescifrar)->isEnabled()) << "nothing left to decrypt";
  GuardaCaptura(*marco_, "UserQZ-RecepcionCifrada-Descifrada");

  {
    GuionMensajes mensajes;
    mensajes.Espera("Se van a aceptar los datos de recepción de la aplicación \"RECIBOS\".", qz::IDOK);
    GuionDialogos dialogos;
    dialogos.Espera("CDlgObservaciones", [](QDialog& d) { Pulsa(d, "c1"); });
    Ejecuta(qz::usuario::kHabilitar);
  }
  EXPECT_EQ(EstadoEnLista("RECIBOS"), "Recepción aceptada");
  EXPECT_TRUE(fs::exists(f().Firmas("RECIBOS") + "/RECIBOS.Rec.Acept.p7b"));
  GuardaCaptura(*marco_, "UserQZ-RecepcionCifrada-Aceptada");
}

}  // namespace
