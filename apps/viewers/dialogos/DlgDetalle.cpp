#include "apps/viewers/dialogos/DlgDetalle.h"

#include <QKeyEvent>
#include <QLabel>

#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::ui::AQString;

namespace {
const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();
}  // namespace

CDlgDetalle::CDlgDetalle(const PlantillaDetalle& plantilla, const std::string& texto, qz::lectores::Vista vista,
                         QWidget* padre)
    : QDialog(padre), vista_(std::move(vista)), controles_(this, plantilla.listas, kUnidades) {
  setObjectName(AQString(plantilla.nombre));
  setFixedSize(kUnidades.Tamano(plantilla.ancho, plantilla.alto));
  setWindowTitle(AQString(plantilla.conTexto ? plantilla.titulo + texto : std::string(plantilla.titulo)));
  nota_ = new QLabel(AQString(plantilla.nota), this);
  nota_->setObjectName(QStringLiteral("c%1").arg(plantilla.idNota));
  const QRect& n = plantilla.posicionNota;
  nota_->setGeometry(kUnidades.Rect(n.x(), n.y(), n.width(), n.height()));
  nota_->setAlignment((plantilla.notaIzquierda ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
  qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  nota_->setVisible(vista_.aviso);
  qz::ui::CCambiaFuente::Aplica(this);
  AjustaAncho(nota_, width());
  controles_.Muestra(&vista_.listas);
}

void CDlgDetalle::keyPressEvent(QKeyEvent* evento) {
  // Enter closes it as Esc does: there is nothing to accept.
  if (evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) {
    accept();
    return;
  }
  QDialog::keyPressEvent(evento);
}

}  // namespace qz::visores
