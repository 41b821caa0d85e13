// ExportaDN: lists the certificates of the user's stores, marks those that
// do not validate (red) or expire within 90 days (orange), and hands the
// identity of the selected one over: clipboard, "DN.txt", mail, or, started
// by AdminQZ with "-f<file>", that file (picker mode: "Seleccionar" writes
// it and closes, "Cancelar" writes nothing).
#include <string>

#include "apps/exportdn/VentanaExportaDN.h"
#include "platform/cuentaservicio.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  std::string linea;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) linea += ' ';
    linea += argv[i];
  }
  const qz::exportadn::Argumentos argumentos = qz::exportadn::LeeLineaOrdenes(linea);
  if (!qz::ui::HayPantalla()) return qz::ui::SalidaSinPantalla("ExportaDN");
  qz::ui::SesionGrafica sesion(argc, argv, "ExportaDN");
  qz::ui::RegistraDialogosCertificados();
  qz::exportadn::CMainFrame ventana(argumentos);
  qz::ui::EstableceVentanaPrincipal(&ventana);
  ventana.show();
  return QApplication::exec();
}
