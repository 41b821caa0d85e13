#include "apps/viewers/dialogos/DlgTabCtrl.h"

#include <QItemSelectionModel>
#include <QPushButton>

#include "formats/sepa/RegistrosVisorTransferenciasSepa.h"
#include "ui/common/Fuentes.h"

namespace qz::visores {

namespace {

// The template's font: the page is laid out like the dialog it sits in.
const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

}  // namespace

CDlgTabCtrl::CDlgTabCtrl(DisenoControles diseno, QWidget* padre)
    : QWidget(padre), controles_(this, diseno, kUnidades) {
  setObjectName(QStringLiteral("CDlgTabCtrl"));
  beneficiarios_ = controles_.Tabla(CRegistrosVisorTransferenciasSepa::kListaBeneficiarios);
  detalle_ = controles_.Boton(1037);
  if (detalle_ != nullptr && beneficiarios_ != nullptr) {
    detalle_->setEnabled(false);
    connect(detalle_, &QPushButton::clicked, this, &CDlgTabCtrl::PideDetalle);
    connect(beneficiarios_->Vista(), &QAbstractItemView::doubleClicked, this, [this] {
      if (detalle_->isEnabled()) PideDetalle();
    });
  }
  qz::ui::CCambiaFuente::Aplica(this);
}

void CDlgTabCtrl::Muestra(const qz::lectores::Pagina* pagina) {
  controles_.Muestra(pagina != nullptr ? &pagina->listas : nullptr);
  if (detalle_ == nullptr || beneficiarios_ == nullptr) return;
  // A new model comes with a new selection model, and no row selected.
  detalle_->setEnabled(false);
  if (QItemSelectionModel* s = beneficiarios_->Vista()->selectionModel())
    connect(s, &QItemSelectionModel::selectionChanged, this, &CDlgTabCtrl::SeleccionCambiada, Qt::UniqueConnection);
}

void CDlgTabCtrl::SeleccionCambiada() {
  qz::ui::TablaMarcada* vista = beneficiarios_->Vista();
  const int columnas = vista->model() != nullptr ? vista->model()->columnCount() : 0;
  // The marker column is the last one of each kind of page.
  detalle_->setEnabled(columnas > 0 && vista->TextoSeleccionado(columnas - 1) == "+");
}

void CDlgTabCtrl::PideDetalle() {
  qz::ui::TablaMarcada* vista = beneficiarios_->Vista();
  const int fila = std::max(vista->FilaSeleccionada(), 0);
  const qz::ui::ModeloTabla* modelo = vista->Adaptador() != nullptr ? vista->Adaptador()->Modelo() : nullptr;
  if (modelo == nullptr || fila >= modelo->Filas()) return;
  if (alPedirDetalle) alPedirDetalle(fila, modelo->Celda(fila, 0));
}

}  // namespace qz::visores
