/*
 * Asks for the name of an application to be created as a copy. Ejecuta moves the caller's
 * m_sEtiqueta and m_sNuevoNombre into the controls and runs the dialog. accept() writes the
 * upper-cased name back and closes with success once RechazoNombreAplicacion has nothing against
 * it.
 */
#include "apps/admin/DlgAltaCopia.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "apps/admin/Controles.h"
#include "apps/admin/FiltroNombre.h"
#include "platform/mensajes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;

CDlgAltaCopia::CDlgAltaCopia(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgAltaCopia"));
  setWindowTitle(QStringLiteral("Alta con copia"));
  auto* v = new QVBoxLayout(this);
  v->addWidget(new QLabel(AQString("Permite crear un nuevo elemento partiendo de otro ya existente."), this));
  etiqueta_ = new QLabel(QStringLiteral("Alta con copia de xxxxxxxxxxxxxxxxxxxxxxxxxxx"), this);
  etiqueta_->setObjectName(QStringLiteral("c1139"));
  v->addWidget(etiqueta_);
  auto* fila = new QHBoxLayout;
  fila->addWidget(new QLabel(QStringLiteral("Nuevo nombre:"), this));
  nombre_ = new QLineEdit(this);
  nombre_->setObjectName(QStringLiteral("c1138"));
  // The record's name holds 24 characters.
  nombre_->setMaxLength(24);
  new FiltroNombreAplicacion(nombre_, false);
  // Typed letters show in upper case, as they are stored.
  connect(nombre_, &QLineEdit::textEdited, this, [this](const QString& texto) {
    const QString mayusculas = texto.toUpper();
    if (mayusculas == texto) return;
    // setText moves the cursor to the end, so its position is put back to let the user go on
    // typing in the middle of a name. It emits no textEdited, so the slot does not call itself.
    const int cursor = nombre_->cursorPosition();
    nombre_->setText(mayusculas);
    nombre_->setCursorPosition(cursor);
  });
  fila->addWidget(nombre_, 1);
  v->addLayout(fila);
  v->addLayout(FilaBotones(this, this, "Dar de alta"));
  qz::ui::CCambiaFuente::Aplica(this);
}

int CDlgAltaCopia::Ejecuta() {
  etiqueta_->setText(AQString(m_sEtiqueta));
  nombre_->setText(AQString(m_sNuevoNombre).toUpper());
  return qz::ui::EjecutaModal(*this);
}

void CDlgAltaCopia::accept() {
  // The field is overwritten even when the name is then refused, so the caller must go by the
  // result of Ejecuta.
  m_sNuevoNombre = qz::ui::DeQString(nombre_->text().toUpper());
  // Pasted text passes no key filter; the copy operation checks the rest.
  if (const std::string rechazo = RechazoNombreAplicacion(m_sNuevoNombre); !rechazo.empty()) {
    qz::CuadroMensaje(rechazo, qz::TipoMensaje::Aviso);
    return;
  }
  QDialog::accept();
}

}  // namespace qz::admin
