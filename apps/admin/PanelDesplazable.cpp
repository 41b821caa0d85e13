/*
 * Connects a Qt scroll bar and a movable content widget to a scrolling helper that decides the
 * positions. Bar actions, wheel turns and resizes go to the helper, which answers through the
 * overridden VentanaDesplazable methods by setting the bar and moving the content. Only the
 * vertical direction is real; the horizontal one reports zero or an empty range.
 */
#include "apps/admin/PanelDesplazable.h"

#include <QAbstractSlider>
#include <QApplication>
#include <QLayout>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace qz::admin {

PanelDesplazable::PanelDesplazable(QWidget* padre, int altoContenido)
    : QWidget(padre), contenido_(new QWidget(this)), barra_(new QScrollBar(Qt::Vertical, this)),
      altoContenido_(altoContenido) {
  barra_->setRange(0, 0);
  barra_->setSingleStep(CAyudaDesplazamiento::kPixelesLinea);
  barra_->hide();
  barra_->installEventFilter(this);
  connect(barra_, &QAbstractSlider::actionTriggered, this, &PanelDesplazable::Accion);
  ayuda_.AsociaVentana(this);
  // Both widgets already exist at this point, so the helper can call back into the panel.
  ayuda_.PonTamanoContenido(0, altoContenido_);
}

PanelDesplazable* PanelDesplazable::Instala(QWidget* dialogo) {
  // The dialog must not have a layout yet, as a widget takes only one.
  auto* exterior = new QVBoxLayout(dialogo);
  exterior->setContentsMargins(0, 0, 0, 0);
  auto* panel = new PanelDesplazable(dialogo);
  exterior->addWidget(panel);
  return panel;
}

void PanelDesplazable::AjustaDialogo(int ancho) {
  QWidget* dialogo = window();
  if (QLayout* capa = contenido_->layout()) {
    // Activating the layout first brings the size hint up to date. Without a layout, the height
    // given to the constructor stands.
    capa->activate();
    altoContenido_ = capa->sizeHint().height();
    ayuda_.PonTamanoContenido(0, altoContenido_);
  }
  int alto = altoContenido_;
  if (const QScreen* pantalla = dialogo->screen()) {
    // The window manager's title bar and borders come on top of the size
    // asked for; they are not known before the dialog shows.
    constexpr int kMarco = 40;
    const QRect disponible = pantalla->availableGeometry();
    // With 768 pixels available, a content of 912 opens at 768 - 40 = 728 and scrolls.
    alto = std::min(alto, disponible.height() - kMarco);
    ancho = std::min(ancho, disponible.width() - kMarco);
  }
  dialogo->resize(ancho, alto);
}

void PanelDesplazable::AreaUtil(int& ancho, int& alto) const {
  ancho = width();
  alto = height();
}

int PanelDesplazable::PosicionBarra(Barra barra) const { return barra == Barra::Vertical ? barra_->value() : 0; }

void PanelDesplazable::PonBarra(Barra barra, int, int maximo, int pagina, int posicion) {
  if (barra != Barra::Vertical) return;  // the content's width always fits
  // Without the blocker, setSliderPosition() could emit actionTriggered and re-enter the helper
  // through Accion() while it is still updating the bar.
  const QSignalBlocker bloqueo(barra_);
  // A page or maximum of zero or less means there is nothing to scroll. Otherwise, maximo 911 and
  // pagina 600 give a last position of 911 - 600 + 1 = 312.
  if (pagina <= 0 || maximo <= 0) {
    barra_->setRange(0, 0);
    barra_->hide();
  } else {
    // Qt's range ends at the last position, the platform's at the last pixel.
    barra_->setRange(0, std::max(0, maximo - pagina + 1));
    barra_->setPageStep(pagina);
    barra_->show();
  }
  barra_->setValue(posicion);
  barra_->setSliderPosition(posicion);
  ColocaContenido();
}

void PanelDesplazable::PonPosicionBarra(Barra barra, int posicion) {
  if (barra != Barra::Vertical) return;
  const QSignalBlocker bloqueo(barra_);
  barra_->setSliderPosition(posicion);
  barra_->setValue(posicion);
}

void PanelDesplazable::DesplazaContenido(int dx, int dy) { contenido_->move(contenido_->x() + dx, contenido_->y() + dy); }

int PanelDesplazable::PosicionArrastre(Barra barra) const {
  // During actionTriggered the slider position is already the new one, while value() still holds
  // the old one.
  return barra == Barra::Vertical ? barra_->sliderPosition() : 0;
}

int PanelDesplazable::LineasRueda() const { return QApplication::wheelScrollLines(); }

bool PanelDesplazable::RangoVacio(Barra barra) const {
  return barra != Barra::Vertical || barra_->minimum() == barra_->maximum();
}

void PanelDesplazable::Accion(int accion) {
  using C = CAyudaDesplazamiento;
  // Actions without a case, such as SliderToMinimum, go on as Otro.
  C::Codigo codigo = C::Otro;
  switch (accion) {
    case QAbstractSlider::SliderSingleStepSub: codigo = C::LineaArriba; break;
    case QAbstractSlider::SliderSingleStepAdd: codigo = C::LineaAbajo; break;
    case QAbstractSlider::SliderPageStepSub: codigo = C::PaginaArriba; break;
    case QAbstractSlider::SliderPageStepAdd: codigo = C::PaginaAbajo; break;
    case QAbstractSlider::SliderMove: codigo = C::ArrastrePulgar; break;
    default: break;
  }
  ayuda_.OnVScroll(codigo);
  // The bar ends where the helper put the content, whatever Qt computed.
  barra_->setSliderPosition(ayuda_.PosicionVertical());
}

void PanelDesplazable::ColocaContenido() {
  // isHidden() is used because isVisible() is false until the dialog itself is shown, even for a
  // bar already switched on.
  const int ancho = width() - (!barra_->isHidden() ? barra_->sizeHint().width() : 0);
  contenido_->resize(std::max(0, ancho), std::max(altoContenido_, height()));
  barra_->setGeometry(width() - barra_->sizeHint().width(), 0, barra_->sizeHint().width(), height());
}

void PanelDesplazable::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  ColocaContenido();
  ayuda_.OnSize();
  // OnSize() may show or hide the bar, which changes the width left for the content, so the
  // placing is repeated.
  ColocaContenido();
}

void PanelDesplazable::wheelEvent(QWheelEvent* e) {
  if (ayuda_.OnMouseWheel(e->angleDelta().y()))
    e->accept();
  else
    QWidget::wheelEvent(e);
}

bool PanelDesplazable::eventFilter(QObject* objeto, QEvent* e) {
  // The bar's own wheel handling would bypass the helper.
  if (objeto == barra_ && e->type() == QEvent::Wheel) {
    wheelEvent(static_cast<QWheelEvent*>(e));
    return true;
  }
  return QWidget::eventFilter(objeto, e);
}

}  // namespace qz::admin
