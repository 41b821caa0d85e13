/*
 * Lays out one ordering party's page from its template and keeps the two tables and the payments
 * frame for later calls. A selection goes out through alElegirBeneficiario, and the payments come
 * back through MuestraPagos, so Muestra empties the lower table.
 */
#include "apps/viewers/dialogos/PaginaOrdenante.h"

#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>

#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

namespace {
const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();
constexpr QRgb kGrisPista = qRgb(128, 128, 128);
}  // namespace

CPaginaOrdenante::CPaginaOrdenante(const PaginasOrdenantes& plantilla, QWidget* padre)
    : QWidget(padre), plantilla_(plantilla), controles_(this, plantilla.diseno, kUnidades) {
  setObjectName(QStringLiteral("CDlgTabCtrl"));
  beneficiarios_ = controles_.Tabla(plantilla.idBeneficiarios);
  pagos_ = controles_.Tabla(plantilla.idPagos);
  for (MarcoColor* m : controles_.Marcos()) {
    m->PonTitulo(QColor(qz::ui::kAzulMarco), QColor(qz::ui::kGrisMarco));
    // Frames are matched by object name, "c1046" for id 1046; without a match marcoPagos_ stays
    // null and PonMarcoPagos does nothing.
    if (m->objectName() == QStringLiteral("c%1").arg(plantilla.idMarcoPagos)) marcoPagos_ = m;
  }
  for (QLabel* pista : findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
    qz::ui::PonColores(pista, QColor(kGrisPista));
  connect(beneficiarios_->Vista()->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const int fila = beneficiarios_->Vista()->FilaSeleccionada();
    // Clearing the selection raises this signal too; the test on fila keeps that from asking for
    // payments.
    if (fila >= 0 && alElegirBeneficiario) alElegirBeneficiario(fila);
  });
  qz::ui::CCambiaFuente::Aplica(this);
}

void CPaginaOrdenante::Muestra(const qz::lectores::Pagina* pagina) {
  pagina_ = pagina;
  controles_.Muestra(pagina != nullptr ? &pagina->listas : nullptr);
  // The model's payments list is always empty: the dialog gives the rows.
  pagos_->Muestra(static_cast<const qz::lectores::Lista*>(nullptr));
}

void CPaginaOrdenante::MuestraPagos(const qz::lectores::Lista* pagos) { pagos_->Muestra(pagos); }

void CPaginaOrdenante::PonMarcoPagos(const std::string& marco) {
  if (marcoPagos_ != nullptr) marcoPagos_->setTitle(qz::ui::AQString(marco));
}

void CPaginaOrdenante::SeleccionaPrimerBeneficiario() {
  qz::ui::TablaMarcada* vista = beneficiarios_->Vista();
  vista->setFocus();
  if (vista->model() == nullptr || vista->model()->rowCount() == 0) return;
  // Selecting a row that is already selected raises no selectionChanged, so without this the
  // payments would not be asked for again.
  vista->clearSelection();
  vista->selectRow(0);
}

}  // namespace qz::visores
