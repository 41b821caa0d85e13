// A tab page of the SEPA viewers' main dialog: the lists of one page of the
// reader's model (a block kind of a SEPA 34-14 file), and in the payroll
// viewer the beneficiaries of its blocks with "Ver detalle del
// beneficiario" (1037), which is enabled exactly while a beneficiary with
// further detail ("+" in the list's last column) is selected.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

#include "apps/viewers/dialogos/Controles.h"

class QPushButton;

namespace qz::visores {

class CDlgTabCtrl : public QWidget {
  Q_OBJECT

 public:
  CDlgTabCtrl(DisenoControles diseno, QWidget* padre = nullptr);

  // Shows the lists of `pagina`; null while the logical file is read.
  void Muestra(const qz::lectores::Pagina* pagina);
  ControlesPlantilla& Controles() { return controles_; }

  // Asked to show the detail of row `fila` of the beneficiaries, whose
  // first column reads `texto`.
  std::function<void(int fila, const std::string& texto)> alPedirDetalle;

 private:
  void SeleccionCambiada();
  void PideDetalle();

  ControlesPlantilla controles_;
  TablaLector* beneficiarios_ = nullptr;
  QPushButton* detalle_ = nullptr;
};

}  // namespace qz::visores
