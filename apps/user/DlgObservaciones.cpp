/*
 * Puts two explanatory lines over a free-text box and hands the text to the caller only on OK, so
 * that after a cancel m_sObservaciones keeps what it held before.
 */
#include "apps/user/DlgObservaciones.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::ui::AQString;

CDlgObservaciones::CDlgObservaciones(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgObservaciones"));
  setWindowTitle(AQString("Observaciones"));
  auto* explicacion = new QLabel(
      AQString("     A continuación puede, opcionalmente, describir las causas, u otras observaciones, de la "
               "Aceptación o del Rechazo de la AplicaciónQZ de recepción."),
      this);
  explicacion->setWordWrap(true);
  auto* lectura = new QLabel(AQString("     El emisor de la aplicación podrá leerlas mediante la opción "
                                      "\"Mostrar fichero\"."),
                             this);
  lectura->setWordWrap(true);
  texto_ = new QPlainTextEdit(this);
  texto_->setObjectName(QStringLiteral("c1024"));
  auto* ok = new QPushButton(AQString("OK"), this);
  ok->setObjectName(QStringLiteral("c1"));
  // In the text box Enter starts a new line, so the default button answers it only when the focus
  // is elsewhere.
  ok->setDefault(true);
  auto* cancelar = new QPushButton(AQString("Cancel"), this);
  cancelar->setObjectName(QStringLiteral("c2"));
  cancelar->setAutoDefault(false);
  connect(ok, &QPushButton::clicked, this, &CDlgObservaciones::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(ok);
  botones->addWidget(cancelar);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(explicacion);
  capa->addWidget(lectura);
  // The stretch of 1 gives the text box the extra height when the dialog grows.
  capa->addWidget(texto_, 1);
  capa->addLayout(botones);
  qz::ui::CCambiaFuente::Aplica(this);
  resize(460, 300);
}

// The text is copied before QDialog::accept closes the dialog, because the caller reads the member
// once it has closed. An empty text is accepted too.
void CDlgObservaciones::accept() {
  m_sObservaciones = qz::ui::DeQString(texto_->toPlainText());
  QDialog::accept();
}

}  // namespace qz::user
