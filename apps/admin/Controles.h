// Small helpers of the administrator's dialogs.
#pragma once

#include <QComboBox>
#include <QString>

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

}  // namespace qz::admin
