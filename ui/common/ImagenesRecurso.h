// The pictures the programs name by resource id (list and tree images, the
// icons of the wait window and of the dialogs). We draw our own: a rounded
// tile in a colour of the id with a mark, so that each id keeps one look
// wherever it is shown.
#pragma once

#include <QIcon>
#include <QPixmap>

namespace qz::ui {

QPixmap ImagenRecurso(int id, int lado);
QIcon IconoRecurso(int id, int lado = 16);

}  // namespace qz::ui
