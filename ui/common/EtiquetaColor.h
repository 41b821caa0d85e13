// A label with its own text and background colours, each of which may blink
// between two colours. A colour left invalid (the default) is the
// platform's, so a label with no colours set draws as a plain QLabel.
#pragma once

#include <QColor>
#include <QLabel>
#include <QTimer>

namespace qz::ui {

class CEtiquetaColor : public QLabel {
  Q_OBJECT

 public:
  explicit CEtiquetaColor(QWidget* padre = nullptr);
  CEtiquetaColor(const QString& texto, QWidget* padre = nullptr);

  void PonColorTexto(const QColor& color);
  void PonColorFondo(const QColor& color);
  // The two colours a blinking text or background takes in turn.
  void PonColoresParpadeoTexto(const QColor& fase0, const QColor& fase1);
  void PonColoresParpadeoFondo(const QColor& fase0, const QColor& fase1);
  // Blinking runs on a timer with this period (1000 ms unless set).
  void PonPeriodo(int milisegundos);
  void ParpadeaTexto(bool si);
  void ParpadeaFondo(bool si);

  int Fase() const { return fase_; }
  bool Parpadeando() const { return temporizador_.isActive(); }
  // What a tick of the timer does: the other phase, when something blinks.
  void AlternaFase();

  // The colours drawn now (invalid: the platform's).
  QColor ColorTexto() const;
  QColor ColorFondo() const;

 private:
  void Actualiza();

  QTimer temporizador_;
  int fase_ = 0;
  bool parpadeaTexto_ = false;
  bool parpadeaFondo_ = false;
  QColor texto_;
  QColor fondo_;
  QColor parpadeoTexto_[2];
  QColor parpadeoFondo_[2];
};

// The blinking label of the programs is the same control.
using CEtiquetaParpadeo = CEtiquetaColor;

}  // namespace qz::ui
