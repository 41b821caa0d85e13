#include "apps/viewers/dialogos/FabricaDialogos.h"

#include "apps/viewers/dialogos/VisorSepaDlg.h"
#include "apps/viewers/shell/Lectores.h"

namespace qz::visores {

std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor,
                                          std::unique_ptr<qz::lectores::CLectorRegistros> lector) {
  const PlantillaVisorSepa* sepa = BuscaPlantillaSepa(visor.programa);
  if (sepa == nullptr || !lector) return nullptr;
  return std::make_unique<CVisorSepaDlg>(*sepa, std::move(lector));
}

std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor) { return CreaDialogo(visor, CreaLector(visor)); }

FabricaDialogo FabricaDe(const ConstantesVisor& visor) {
  if (BuscaPlantillaSepa(visor.programa) == nullptr || !CreaLector(visor)) return {};
  return [](const ConstantesVisor& v) { return CreaDialogo(v); };
}

}  // namespace qz::visores
