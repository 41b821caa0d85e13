// VisorDocumentos: shows one document or image and answers whether the user
// accepted it (0) or not (1). With no display it cannot ask anybody: a path
// given then ends with 1 and the reason on stderr.
#include <optional>

#include "apps/viewers/VisorDocumentos/VisorDocumentosDlg.h"
#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "ui/common/Sesion.h"

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  const std::string linea = qz::proceso::LineaDeArgumentos(argc, argv);
  const bool pantalla = qz::ui::HayPantalla();
  if (!linea.empty() && !pantalla) return qz::ui::SalidaSinPantalla("VisorDocumentos");
  std::optional<qz::ui::SesionGrafica> sesion;
  if (pantalla) sesion.emplace(argc, argv, "VisorDocumentos");
  return qz::visores::EjecutaVisorDocumentos(linea);
}
