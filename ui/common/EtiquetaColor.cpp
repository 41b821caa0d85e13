/*
 * Draws a label whose text and background colours are fixed or blink between two. Each setter of a
 * colour or of a blink switch stores its value and calls Actualiza, which starts or stops the
 * timer and sets the palette. A tick of the timer calls AlternaFase, which flips the phase and
 * comes back to Actualiza. Text and background share that one phase, so they change together.
 */
#include "ui/common/EtiquetaColor.h"

#include <QApplication>
#include <QPalette>

#include "ui/common/Colores.h"

namespace qz::ui {

void PonColores(QWidget* control, const QColor& texto, const QColor& fondo) {
  // Start from the platform's palette for this kind of control, so that a
  // colour taken back returns to the platform's.
  QPalette paleta = QApplication::palette(control);
  if (texto.isValid()) {
    paleta.setColor(QPalette::WindowText, texto);
    paleta.setColor(QPalette::Text, texto);
    paleta.setColor(QPalette::ButtonText, texto);
  }
  if (fondo.isValid()) {
    paleta.setColor(QPalette::Window, fondo);
    paleta.setColor(QPalette::Base, fondo);
  }
  // Without a background colour the control does not fill itself, so what lies behind it shows
  // through.
  control->setAutoFillBackground(fondo.isValid());
  control->setPalette(paleta);
}

CEtiquetaColor::CEtiquetaColor(QWidget* padre) : QLabel(padre) {
  temporizador_.setInterval(1000);
  connect(&temporizador_, &QTimer::timeout, this, &CEtiquetaColor::AlternaFase);
}

CEtiquetaColor::CEtiquetaColor(const QString& texto, QWidget* padre) : CEtiquetaColor(padre) { setText(texto); }

void CEtiquetaColor::PonColorTexto(const QColor& color) {
  texto_ = color;
  Actualiza();
}

void CEtiquetaColor::PonColorFondo(const QColor& color) {
  fondo_ = color;
  Actualiza();
}

void CEtiquetaColor::PonColoresParpadeoTexto(const QColor& fase0, const QColor& fase1) {
  parpadeoTexto_[0] = fase0;
  parpadeoTexto_[1] = fase1;
  Actualiza();
}

void CEtiquetaColor::PonColoresParpadeoFondo(const QColor& fase0, const QColor& fase1) {
  parpadeoFondo_[0] = fase0;
  parpadeoFondo_[1] = fase1;
  Actualiza();
}

void CEtiquetaColor::PonPeriodo(int milisegundos) { temporizador_.setInterval(milisegundos); }

void CEtiquetaColor::ParpadeaTexto(bool si) {
  parpadeaTexto_ = si;
  Actualiza();
}

void CEtiquetaColor::ParpadeaFondo(bool si) {
  parpadeaFondo_ = si;
  Actualiza();
}

void CEtiquetaColor::AlternaFase() {
  if (!parpadeaTexto_ && !parpadeaFondo_) return;
  fase_ = 1 - fase_;
  Actualiza();
}

// While blinking, an invalid phase colour gives the platform's for that phase; the fixed colour is
// kept and returns when blinking stops.
QColor CEtiquetaColor::ColorTexto() const { return parpadeaTexto_ ? parpadeoTexto_[fase_] : texto_; }
QColor CEtiquetaColor::ColorFondo() const { return parpadeaFondo_ ? parpadeoFondo_[fase_] : fondo_; }

void CEtiquetaColor::Actualiza() {
  const bool parpadea = parpadeaTexto_ || parpadeaFondo_;
  // A running timer is left alone: starting it again at each colour change would begin its period
  // anew.
  if (parpadea && !temporizador_.isActive()) temporizador_.start();
  if (!parpadea) {
    temporizador_.stop();
    fase_ = 0;
  }
  PonColores(this, ColorTexto(), ColorFondo());
}

}  // namespace qz::ui
