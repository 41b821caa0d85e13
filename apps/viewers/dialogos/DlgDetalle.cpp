#include "apps/viewers/dialogos/DlgDetalle.h"

#include <QBoxLayout>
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
    : QDialog(padre),
      vista_(std::move(vista)),
      cuerpo_(new QWidget(this)),
      controles_(cuerpo_, plantilla.listas, kUnidades, plantilla.formas) {
  setObjectName(AQString(plantilla.nombre));
  setWindowTitle(AQString(plantilla.conTexto ? plantilla.titulo + texto : std::string(plantilla.titulo)));
  nota_ = new QLabel(AQString(plantilla.nota), this);
  nota_->setObjectName(QStringLiteral("c%1").arg(plantilla.idNota));
  nota_->setAlignment((plantilla.notaIzquierda ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignTop);
  nota_->setWordWrap(true);
  if (plantilla.notaRoja) qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  // Its room is kept while it is hidden, so that the fields never move.
  QSizePolicy reserva = nota_->sizePolicy();
  reserva.setRetainSizeWhenHidden(true);
  nota_->setSizePolicy(reserva);

  auto* todo = new QVBoxLayout(this);
  todo->addWidget(cuerpo_, 1);
  todo->addWidget(nota_);

  qz::ui::CCambiaFuente::Aplica(this);
  controles_.Muestra(&vista_.listas);
  // Shown after the fields, so that the note lies where the layout puts it.
  nota_->setVisible(vista_.aviso);
  // At the template's size, or larger when its fields need it.
  resize(kUnidades.Tamano(plantilla.ancho, plantilla.alto).expandedTo(sizeHint()));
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
