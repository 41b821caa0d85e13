// UserQZ on a reception that came compressed and encrypted, the way a user
// meets it: the list shows it so and offers only its decryption; the
// decrypt command makes its files usable, and the accept command then
// accepts it.
#include <gtest/gtest.h>

#include "core/workflow/EstadosFlujo.h"
#include "tests/apps/user/test_consultas_vista.h"
#include "ui/common/CertificadosKR.h"

namespace qz::prueba {
namespace {

namespace fs = std::filesystem;

class RecepcionCifrada : public VistaConsultas {
 public:
  void SetUp() override {
    VistaConsultas::SetUp();
    qz::ui::RegistraDialogosCertificados();
  }
  // The state column of the application's row in the verification node's
  // list, after selecting (clicking) the row.
  std::string Estado(const std::string& aplicacion) {
    vista->Arbol()->setCurrentItem(vista->m_hVerificacion);
    return SeleccionaFila(aplicacion) ? Celda(vista->Lista()->currentIndex().row(), 2) : "(no row)";
  }
  void Ejecuta(int comando) {
    QAction* accion = vista->Accion(comando);
    ASSERT_TRUE(accion->isEnabled()) << comando;
    accion->trigger();
  }
};

TEST_F(RecepcionCifrada, DecryptedFromTheListThenAccepted) {
  // The workflow's own test has the same reception: REMLUIS signed
  // RECIBO.TXT and sent it compressed and encrypted for ANA's certificate.
  InstalacionFlujo& f = e.Flujo();
  e.Usuario("REMLUIS", 1, {EntornoUserQZ::EntradaPki("luis")});
  f.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion, .visor = InstalacionFlujo::kVisorRemesas});
  f.Relacion(Relacion("ANA", "", "RECIBOS"));
  f.Relacion(Relacion("REMLUIS", "", "RECIBOS"));
  const std::string recibo = f.Remesa("RECIBOS", "RECIBO.TXT", 7000);
  const std::string claro = f.Lee(recibo);
  f.RecibeCifradaComprimida("RECIBOS", {"RECIBO.TXT"}, "REMLUIS", "luis");

  Vista();
  ASSERT_EQ(Estado("RECIBOS"), "Habilitado el envío. Cifrada y/o comprimida");
  GuardaCaptura(*marco, "UserQZ-RecepcionCifrada-Recibida");
  {
    GuionMensajes mensajes;
    mensajes.Espera("Los datos de la aplicación RECIBOS han llegado cifrados y/o comprimidos.", qz::IDOK);
    mensajes.Espera("El fichero descifrado\n\n" + recibo + ".cmp");
    mensajes.Espera("Resumen de la descompresión del fichero:");
    mensajes.Espera("Los datos han sido descifrados y descomprimidos.");
    Ejecuta(qz::usuario::kDescifrar);
  }
  EXPECT_EQ(f.Lee(recibo), claro);
  EXPECT_EQ(Estado("RECIBOS"), "Habilitado el envío");
  EXPECT_FALSE(vista->Accion(qz::usuario::kDescifrar)->isEnabled()) << "nothing left to decrypt";
  GuardaCaptura(*marco, "UserQZ-RecepcionCifrada-Descifrada");

  {
    GuionMensajes mensajes;
    mensajes.Espera("Se van a aceptar los datos de recepción de la aplicación \"RECIBOS\".", qz::IDOK);
    GuionDialogos dialogos;
    dialogos.Espera("CDlgObservaciones", [](QDialog& d) { Pulsa(d, "c1"); });
    Ejecuta(qz::usuario::kHabilitar);
  }
  EXPECT_EQ(Estado("RECIBOS"), "Recepción aceptada");
  EXPECT_TRUE(fs::exists(f.Firmas("RECIBOS") + "/RECIBOS.Rec.Acept.p7b"));
  GuardaCaptura(*marco, "UserQZ-RecepcionCifrada-Aceptada");
}

}  // namespace
}  // namespace qz::prueba
