/*
 * Draws the picture of a resource id from the number alone: the remainder by 8 picks the tile's
 * colour and the quotient, modulo 4, the mark, which makes 32 looks. Nothing is loaded or cached;
 * each call paints afresh, and the same id and size give the same picture.
 */
#include "ui/common/ImagenesRecurso.h"

#include <QPainter>
#include <QPainterPath>

namespace qz::ui {

QPixmap ImagenRecurso(int id, int lado) {
  static constexpr QRgb kTonos[] = {qRgb(34, 139, 34),  qRgb(0, 51, 153),  qRgb(255, 140, 0), qRgb(197, 29, 52),
                                    qRgb(70, 130, 180), qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(112, 112, 112)};
  // A size below 1 would make a null pixmap, which cannot be painted on.
  if (lado < 1) lado = 16;
  QPixmap imagen(lado, lado);
  imagen.fill(Qt::transparent);
  QPainter p(&imagen);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor tono = QColor::fromRgb(kTonos[static_cast<unsigned>(id) % 8u]);
  const qreal margen = lado / 8.0;
  QPainterPath fondo;
  fondo.addRoundedRect(QRectF(margen, margen, lado - 2 * margen, lado - 2 * margen), lado / 5.0, lado / 5.0);
  p.fillPath(fondo, tono);
  // A light mark that differs with the id, so neighbouring ids look apart.
  p.setPen(QPen(Qt::white, std::max(1.0, lado / 10.0)));
  const qreal c = lado / 2.0;
  const qreal r = lado / 5.0;
  // Id 21 takes colour 5 (21 % 8) and mark 2 (21 / 8), the square; the unsigned cast keeps a
  // negative id within the table and the cases.
  switch ((static_cast<unsigned>(id) / 8u) % 4u) {
    case 0: p.drawEllipse(QPointF(c, c), r, r); break;
    case 1: p.drawLine(QPointF(c - r, c), QPointF(c + r, c)); break;
    case 2: p.drawRect(QRectF(c - r, c - r, 2 * r, 2 * r)); break;
    default: p.drawLine(QPointF(c - r, c + r), QPointF(c + r, c - r)); break;
  }
  return imagen;
}

QIcon IconoRecurso(int id, int lado) { return QIcon(ImagenRecurso(id, lado)); }

}  // namespace qz::ui
