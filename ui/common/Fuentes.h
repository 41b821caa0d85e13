// Fonts and dialog geometry.
//
// Every dialog gives its controls Arial at the size of the system's message
// font. Arial is not free: where it is missing, a face with the same metrics
// takes its place (Liberation Sans, Arimo), so texts fit where they were
// meant to fit.
//
// Dialog layouts are given in dialog units of their template's font; a
// window is laid out from them as the platform lays out a dialog template.
#pragma once

#include <QFont>
#include <QRect>
#include <QSize>

class QWidget;

namespace qz::ui {

// Registers the faces that stand in for Arial. SesionGrafica calls it.
void RegistraSustitutosArial();

class CCambiaFuente {
 public:
  // Arial at the point size of the message boxes' font.
  static QFont CreaFuenteArial();
  // Gives `ventana` and every control in it CreaFuenteArial(); every dialog
  // calls it when it has built its controls.
  static void Aplica(QWidget* ventana);
};

// Dialog units of a template font: x units are quarters of the font's
// average character width, y units eighths of its height.
class UnidadesDialogo {
 public:
  explicit UnidadesDialogo(const QFont& fuente);
  // A template's font by face and point size ("Arial", 12).
  UnidadesDialogo(const char* familia, int puntos);
  // The units of a template that names no font: the platform's dialog font
  // at 96 dpi, 6 x 13 pixels, which the pixel widths of the lists assume.
  static UnidadesDialogo Estandar() { return UnidadesDialogo(6, 13); }

  int X(int unidades) const;
  int Y(int unidades) const;
  QRect Rect(int x, int y, int ancho, int alto) const { return {X(x), Y(y), X(ancho), Y(alto)}; }
  QSize Tamano(int ancho, int alto) const { return {X(ancho), Y(alto)}; }

 private:
  UnidadesDialogo(int baseX, int baseY) : baseX_(baseX), baseY_(baseY) {}
  int baseX_;
  int baseY_;
};

}  // namespace qz::ui
