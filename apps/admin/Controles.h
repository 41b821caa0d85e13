// Small helpers of the administrator's dialogs.
#pragma once

#include <QComboBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QString>

#include "ui/common/Texto.h"

namespace qz::admin {

// Names a control after its resource id ("c<id>"), as tests and reviewers
// find it.
template <typename T>
T* Control(T* control, int id) {
  control->setObjectName(QStringLiteral("c%1").arg(id));
  return control;
}

// Adds an item where a sorted list keeps it (case-insensitive order).
inline void AnadeOrdenado(QComboBox* lista, const QString& texto) {
  int i = 0;
  while (i < lista->count() && lista->itemText(i).compare(texto, Qt::CaseInsensitive) <= 0) ++i;
  lista->insertItem(i, texto);
}

// The row of a dialog's two closing buttons at its bottom right: the
// default one (c1, `aceptar`) runs the dialog's accept(), the other (c2,
// `cancelar`) its reject(). Texts are cp1252.
inline QHBoxLayout* FilaBotones(QDialog* dialogo, QWidget* padre, const char* aceptar = "Guardar",
                                const char* cancelar = "Cancelar") {
  auto* fila = new QHBoxLayout;
  auto* si = Control(new QPushButton(qz::ui::AQString(aceptar), padre), 1);
  si->setDefault(true);
  fila->addStretch();
  fila->addWidget(si);
  QObject::connect(si, &QPushButton::clicked, dialogo, &QDialog::accept);
  if (cancelar) {
    auto* no = Control(new QPushButton(qz::ui::AQString(cancelar), padre), 2);
    fila->addWidget(no);
    QObject::connect(no, &QPushButton::clicked, dialogo, &QDialog::reject);
  }
  return fila;
}

}  // namespace qz::admin
