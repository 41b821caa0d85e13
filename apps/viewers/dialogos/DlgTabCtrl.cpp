/*
 * Ties the lists of one tab page to the callbacks its owner sets. The constructor picks the mode
 * from the controls the template built: a record list with a detail button or, failing that, an
 * upper list of blocks over a list of debits. Muestra fills the tables; selection changes then
 * enable the button or report the chosen block, and the owner answers through MuestraAdeudos or
 * ActualizaAdeudos. The page is kept as a bare pointer, so it must stay alive while shown.
 */
#include "apps/viewers/dialogos/DlgTabCtrl.h"

#include <QItemSelectionModel>
#include <QPushButton>

#include <algorithm>

#include "ui/common/Fuentes.h"

namespace qz::visores {

namespace {

// The template's font: the page is laid out like the dialog it sits in.
const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

// The ids the pages' lists share in every viewer.
constexpr int kListaSuperior = 1001;
constexpr int kListaRegistros = 1036;
constexpr int kBotonDetalle = 1037;

// Blanks alone give an empty text: find_last_not_of returns npos, and npos + 1 wraps to 0, so
// everything is erased.
std::string SinBlancosDerecha(std::string texto) {
  texto.erase(texto.find_last_not_of(' ') + 1);
  return texto;
}

}  // namespace

CDlgTabCtrl::CDlgTabCtrl(DisenoControles diseno, QWidget* padre) : QWidget(padre), controles_(this, diseno, kUnidades) {
  setObjectName(QStringLiteral("CDlgTabCtrl"));
  TablaLector* registros = controles_.Tabla(kListaRegistros);
  detalle_ = controles_.Boton(kBotonDetalle);
  if (detalle_ != nullptr && registros != nullptr) {
    beneficiarios_ = registros;
    detalle_->setEnabled(false);
    connect(detalle_, &QPushButton::clicked, this, &CDlgTabCtrl::PideDetalle);
    connect(beneficiarios_->Vista(), &QAbstractItemView::doubleClicked, this, [this] {
      if (detalle_->isEnabled()) PideDetalle();
    });
    // Connected only once, so it relies on the view keeping this selection model when its list or
    // columns change.
    connect(beneficiarios_->Vista()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgTabCtrl::SeleccionCambiada);
  } else if (registros != nullptr && controles_.Tabla(kListaSuperior) != nullptr) {
    bloques_ = controles_.Tabla(kListaSuperior);
    adeudos_ = registros;
    connect(bloques_->Vista()->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgTabCtrl::BloqueElegido);
    connect(adeudos_->Vista(), &QAbstractItemView::doubleClicked, this, &CDlgTabCtrl::PideDetalleAdeudo);
  }
  qz::ui::CCambiaFuente::Aplica(this);
}

void CDlgTabCtrl::Muestra(const qz::lectores::Pagina* pagina) {
  pagina_ = pagina;
  controles_.Muestra(pagina != nullptr ? &pagina->listas : nullptr);
  // A new model shows no row selected.
  if (detalle_ != nullptr) detalle_->setEnabled(false);
}

void CDlgTabCtrl::SeleccionCambiada() {
  qz::ui::TablaMarcada* vista = beneficiarios_->Vista();
  // No model counts as 0 columns, which leaves the button disabled; with 5 columns the marker is
  // read from column 4.
  const int columnas = vista->model() != nullptr ? vista->model()->columnCount() : 0;
  // The marker column is the last one of each kind of page.
  detalle_->setEnabled(columnas > 0 && vista->TextoSeleccionado(columnas - 1) == "+");
}

void CDlgTabCtrl::PideDetalle() {
  qz::ui::TablaMarcada* vista = beneficiarios_->Vista();
  // No selection (a negative row) becomes row 0; the check below then turns away an empty list.
  const int fila = std::max(vista->FilaSeleccionada(), 0);
  const qz::ui::ModeloTabla* modelo = vista->Adaptador() != nullptr ? vista->Adaptador()->Modelo() : nullptr;
  if (modelo == nullptr || fila >= modelo->Filas()) return;
  if (alPedirDetalle) alPedirDetalle(fila, modelo->Celda(fila, 0));
}

void CDlgTabCtrl::MuestraAdeudos(const qz::lectores::Lista* lista) {
  if (adeudos_ == nullptr) return;
  // A given list is shown directly, whatever its id; otherwise the table looks up its own id in
  // the page, and no page empties it.
  if (lista != nullptr) adeudos_->Muestra(lista);
  else adeudos_->Muestra(pagina_ != nullptr ? &pagina_->listas : nullptr);
}

void CDlgTabCtrl::ActualizaAdeudos() {
  if (adeudos_ == nullptr) return;
  adeudos_->Vista()->Refresca();
  VeAPrimeraMarca(adeudos_->Vista());
}

void CDlgTabCtrl::SeleccionaPrimerBloque() {
  if (bloques_ == nullptr) return;
  qz::ui::TablaMarcada* vista = bloques_->Vista();
  vista->setFocus();
  // A page whose block is chosen already keeps its debits.
  if (vista->model() == nullptr || vista->model()->rowCount() == 0 || vista->FilaSeleccionada() >= 0) return;
  // The selection signal runs BloqueElegido, so alElegirBloque must be set before this call or the
  // block goes unreported.
  vista->selectRow(0);
}

void CDlgTabCtrl::BloqueElegido() {
  const int fila = bloques_->Vista()->FilaSeleccionada();
  // Clearing the selection also signals; its negative row is not passed on.
  if (fila >= 0 && alElegirBloque) alElegirBloque(fila);
}

void CDlgTabCtrl::PideDetalleAdeudo() {
  qz::ui::TablaMarcada* vista = adeudos_->Vista();
  const qz::ui::ModeloTabla* modelo = vista->Adaptador() != nullptr ? vista->Adaptador()->Modelo() : nullptr;
  // No row selected: the first.
  const int bloque = std::max(bloques_->Vista()->FilaSeleccionada(), 0);
  const int adeudo = std::max(vista->FilaSeleccionada(), 0);
  if (modelo == nullptr || adeudo >= modelo->Filas() || !alPedirDetalleAdeudo) return;
  // Only the first column is trimmed: "0001  " and "Ana" give "0001 - Ana".
  alPedirDetalleAdeudo(bloque, adeudo, SinBlancosDerecha(modelo->Celda(adeudo, 0)) + " - " + modelo->Celda(adeudo, 1));
}

}  // namespace qz::visores
