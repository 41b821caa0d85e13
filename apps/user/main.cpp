// UserQZ: the signing user's program. It needs a person at a display: the
// login comes first.
#include "apps/user/UserQZApp.h"
#include "platform/cuentaservicio.h"
#include "ui/common/Sesion.h"

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  if (!qz::ui::HayPantalla()) return qz::ui::SalidaSinPantalla("UserQZ");
  qz::ui::SesionGrafica sesion(argc, argv, "UserQZ");
  qz::usuario::CUserQZApp app;
  return app.Ejecuta();
}
