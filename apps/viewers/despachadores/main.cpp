// The main of the two dispatchers: the build names the program
// (QZ_DESPACHADOR), which selects its row of constants. Its boxes are
// dialogs where there is a display and lines on the console where there is
// none; "-mov" and "-pdf" show none at all.
#include <cstdio>
#include <optional>

#include "apps/viewers/despachadores/Despachador.h"
#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "ui/common/Sesion.h"

#ifndef QZ_DESPACHADOR
#error "QZ_DESPACHADOR names the dispatcher program"
#endif

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  const qz::visores::ConstantesDespachador* despachador = qz::visores::BuscaDespachador(QZ_DESPACHADOR);
  if (despachador == nullptr) {
    std::fprintf(stderr, "%s: no dispatcher row for this program\n", QZ_DESPACHADOR);
    return 1;
  }
  const std::string linea = qz::proceso::LineaDeArgumentos(argc, argv);
  std::optional<qz::ui::SesionGrafica> sesion;
  if (qz::ui::HayPantalla() && !qz::visores::DespachoSinVentanas(linea)) sesion.emplace(argc, argv, QZ_DESPACHADOR);
  CTareasFicherosSEPA::EstableceFamiliaSepa(despachador->familiaSepa);

  // The viewers are those installed beside this program.
  qz::visores::CDespachadorVisores aplicacion(*despachador, qz::proceso::DirectorioPrograma());
  aplicacion.InitInstance(linea);
  return aplicacion.ExitInstance();
}
