// The main dialogs of the viewer programs, for the viewer shell.
#pragma once

#include <memory>

#include "apps/viewers/shell/AplicacionVisor.h"

namespace qz::visores {

// The main dialog of `visor` reading with `lector`; null when the viewer
// has no dialog yet.
std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor,
                                          std::unique_ptr<qz::lectores::CLectorRegistros> lector);
// The same with the viewer's own reader.
std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor);
// What the shell is given: CreaDialogo for a viewer that has a dialog,
// nothing for one that has none.
FabricaDialogo FabricaDe(const ConstantesVisor& visor);

}  // namespace qz::visores
