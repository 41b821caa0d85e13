// AdminQZ: the administrator of the profile store (users, applications,
// groups, relations and joint-signature conditions).
#include <QApplication>

#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "platform/cuentaservicio.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  if (!qz::ui::HayPantalla()) return qz::ui::SalidaSinPantalla("AdminQZ");
  qz::ui::SesionGrafica sesion(argc, argv, "AdminQZ");
  qz::admin::CMainFrame ventana;
  qz::ui::EstableceVentanaPrincipal(&ventana);
  qz::ui::RegistraDialogosCertificados();
  if (!ventana.Arranca()) return 0;  // ended through FinalizaProceso
  const int codigo = QApplication::exec();
  qz::ui::EstableceVentanaPrincipal(nullptr);
  return codigo;
}
