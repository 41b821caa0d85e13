// A tab page of the SEPA viewers' main dialog: the lists of one page of the
// reader's model.
//
// SEPA 34-14: a block kind's block headers and totals; in the payroll viewer
// also the beneficiaries of its blocks with "Ver detalle del beneficiario"
// (1037), which is enabled exactly while a beneficiary with further detail
// ("+" in the list's last column) is selected.
//
// SEPA 19: a creditor's blocks (upper list 1001), the debits of the block
// selected there (lower list 1036) and the creditor's totals (1023).
// Choosing a block asks for its debits (alElegirBloque); a double click on
// a debit asks for its detail.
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

  // SEPA 19: a block was chosen (its row in the upper list).
  std::function<void(int bloque)> alElegirBloque;
  // SEPA 19: the detail of debit `adeudo` of block `bloque`; `texto` is
  // its first two columns.
  std::function<void(int bloque, int adeudo, const std::string& texto)> alPedirDetalleAdeudo;
  // The debits list shows `lista` (filled elsewhere; it must outlive the
  // showing), or the page's own list of the model when null.
  void MuestraAdeudos(const qz::lectores::Lista* lista);
  // The page's debits list of the model has changed.
  void ActualizaAdeudos();
  // Selects the first block, which asks for its debits, unless a block is
  // selected already.
  void SeleccionaPrimerBloque();

 private:
  void SeleccionCambiada();
  void PideDetalle();
  void BloqueElegido();
  void PideDetalleAdeudo();

  ControlesPlantilla controles_;
  const qz::lectores::Pagina* pagina_ = nullptr;
  TablaLector* beneficiarios_ = nullptr;  // 1036 with 1037: payroll
  QPushButton* detalle_ = nullptr;
  TablaLector* bloques_ = nullptr;  // SEPA 19 (no 1037)
  TablaLector* adeudos_ = nullptr;
};

}  // namespace qz::visores
