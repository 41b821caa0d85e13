// The main of every viewer program: the build names the program (QZ_VISOR),
// which selects its row of constants.
#include <cstdio>

#include "apps/viewers/shell/AplicacionVisor.h"
#include "apps/viewers/shell/ConstantesVisores.h"
#include "apps/viewers/shell/Lectores.h"

#ifndef QZ_VISOR
#error "QZ_VISOR names the viewer program"
#endif

int main(int argc, char** argv) {
  const qz::visores::ConstantesVisor* visor = qz::visores::BuscaVisor(QZ_VISOR);
  if (visor == nullptr) {
    std::fprintf(stderr, "%s: no viewer row for this program\n", QZ_VISOR);
    return 1;
  }
  // A structural error in the data file ends this process with -1.
  CTareasFicherosSEPA::EstableceModoVisor(true);
  CTareasFicherosSEPA::EstableceFamiliaSepa(visor->familiaSepa);

  qz::visores::CAplicacionVisor aplicacion(*visor, {}, qz::visores::CreaLector);
  aplicacion.InitInstance(qz::visores::LineaComandos(argc, argv));
  // -1 leaves the process as 255, which callers read back as -1.
  return aplicacion.ExitInstance();
}
