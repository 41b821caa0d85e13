// A tab page of VisorEuroBbva's main dialog: one ordering party of the
// logical file on display. Its header (1001), its beneficiaries (1036) and
// the payments of the beneficiary selected (1023, in the frame 1046 whose
// caption names that beneficiary). The payments come from the dialog,
// which has them filled on a worker: selecting a beneficiary only asks for
// them (alElegirBeneficiario).
#pragma once

#include <QWidget>

#include <functional>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/PlantillasAeb.h"

class QGroupBox;

namespace qz::visores {

class CPaginaOrdenante : public QWidget {
  Q_OBJECT

 public:
  CPaginaOrdenante(const PaginasOrdenantes& plantilla, QWidget* padre = nullptr);

  // Shows the lists of `pagina`; null while the logical file is read. The
  // payments list shows nothing until MuestraPagos.
  void Muestra(const qz::lectores::Pagina* pagina);
  // The payments of the beneficiary selected (the list must outlive the
  // showing; null: none), under the frame caption `marco`.
  void MuestraPagos(const qz::lectores::Lista* pagos);
  void PonMarcoPagos(const std::string& marco);
  // Selects the first beneficiary, which asks for its payments even when
  // it was selected already.
  void SeleccionaPrimerBeneficiario();
  ControlesPlantilla& Controles() { return controles_; }

  // A beneficiary was selected (its row).
  std::function<void(int fila)> alElegirBeneficiario;

 private:
  const PaginasOrdenantes& plantilla_;
  ControlesPlantilla controles_;
  const qz::lectores::Pagina* pagina_ = nullptr;
  TablaLector* beneficiarios_ = nullptr;
  TablaLector* pagos_ = nullptr;
  QGroupBox* marcoPagos_ = nullptr;
};

}  // namespace qz::visores
