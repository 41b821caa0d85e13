// The colours of the GUI programs, and the one way to colour a control.
#pragma once

#include <QColor>
#include <QRgb>

class QWidget;

namespace qz::ui {

inline constexpr QRgb kRojo = qRgb(255, 0, 0);             // fields found wrong, the red notes
inline constexpr QRgb kGrisTrabajando = qRgb(220, 220, 220);  // wait windows
inline constexpr QRgb kAzulMarco = qRgb(0, 51, 153);       // group captions of the SEPA 19 viewers
inline constexpr QRgb kGrisMarco = qRgb(215, 215, 215);    // and their background
inline constexpr QRgb kAzul = qRgb(0, 0, 255);             // group captions of the SEPA 34-14 viewers
inline constexpr QRgb kAzulSeleccion = qRgb(204, 224, 248);  // selected rows of a list, under dark or red text

// Text and background colour of a control; an invalid colour (QColor())
// leaves the platform's colour for that control kind.
void PonColores(QWidget* control, const QColor& texto, const QColor& fondo = QColor());

}  // namespace qz::ui
