// The main of every viewer program: the build names the program (QZ_VISOR),
// which selects its row of constants.
//
// Whether there is a display is settled before any window exists. The batch
// modes build no Qt object at all; the modes that show boxes show them as
// dialogs where there is a display and on the console where there is none;
// a mode that shows the file to a person cannot run without a display: once
// the file has opened as the viewer's norm it ends with 1 (not accepted) and
// says why on stderr.
#include <cstdio>
#include <optional>

#include "apps/viewers/dialogos/FabricaDialogos.h"
#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/ConstantesVisores.h"
#include "apps/viewers/shell/Lectores.h"
#include "platform/cuentaservicio.h"
#include "platform/proceso.h"
#include "ui/common/Sesion.h"

#ifndef QZ_VISOR
#error "QZ_VISOR names the viewer program"
#endif

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  const qz::visores::ConstantesVisor* visor = qz::visores::BuscaVisor(QZ_VISOR);
  if (visor == nullptr) {
    std::fprintf(stderr, "%s: no viewer row for this program\n", QZ_VISOR);
    return 1;
  }
  const std::string linea = qz::proceso::LineaDeArgumentos(argc, argv);
  const bool pantalla = qz::ui::HayPantalla();
  std::optional<qz::ui::SesionGrafica> sesion;
  if (pantalla && !qz::visores::SinVentanas(*visor, linea)) sesion.emplace(argc, argv, QZ_VISOR);

  // A structural error in the data file ends this process with -1: the
  // file tasks throw it up to here.
  CTareasFicherosSEPA::EstableceModoVisor(true);
  CTareasFicherosSEPA::EstableceFamiliaSepa(visor->familiaSepa);

  qz::visores::CAplicacionVisor aplicacion(*visor, qz::visores::FabricaDe(*visor), qz::visores::CreaLector);
  if (!pantalla) aplicacion.EstableceSinPantalla([] { return qz::ui::SalidaSinPantalla(QZ_VISOR); });
  try {
    aplicacion.InitInstance(linea);
  } catch (const FinProceso& fin) {
    std::fflush(nullptr);
    return fin.Codigo();
  }
  // -1 leaves the process as 255, which callers read back as -1.
  return aplicacion.ExitInstance();
}
