/*
 * Finds a viewer's main dialog by its program name, in the SEPA templates first and the AEB ones
 * next, and hands the dialog its template and the reader.
 */
#include "apps/viewers/dialogos/FabricaDialogos.h"

#include "apps/viewers/dialogos/VisorAebDlg.h"
#include "apps/viewers/dialogos/VisorSepaDlg.h"
#include "apps/viewers/shell/Lectores.h"

namespace qz::visores {

std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor,
                                          std::unique_ptr<qz::lectores::CLectorRegistros> lector) {
  if (!lector) return nullptr;
  if (const PlantillaVisorSepa* sepa = BuscaPlantillaSepa(visor.programa))
    return std::make_unique<CVisorSepaDlg>(*sepa, std::move(lector));
  if (const PlantillaVisorAeb* aeb = BuscaPlantillaAeb(visor.programa))
    return std::make_unique<CVisorAebDlg>(*aeb, std::move(lector));
  return nullptr;
}

std::unique_ptr<DialogoVisor> CreaDialogo(const ConstantesVisor& visor) { return CreaDialogo(visor, CreaLector(visor)); }

FabricaDialogo FabricaDe(const ConstantesVisor& visor) {
  const bool conDialogo = BuscaPlantillaSepa(visor.programa) != nullptr || BuscaPlantillaAeb(visor.programa) != nullptr;
  // The reader made here only answers whether the viewer has one and is dropped at once; each
  // dialog gets its own when the returned function runs.
  if (!conDialogo || !CreaLector(visor)) return {};
  return [](const ConstantesVisor& v) { return CreaDialogo(v); };
}

}  // namespace qz::visores
