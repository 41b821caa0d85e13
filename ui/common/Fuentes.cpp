#include "ui/common/Fuentes.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

// The dialog units' rounding of the platform: MulDiv rounds half away from 0.
int MulDiv(int valor, int por, int entre) { return (valor * por + entre / 2) / entre; }

}  // namespace

void RegistraSustitutosArial() {
  QFont::insertSubstitutions(QStringLiteral("Arial"), {QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
}

QFont CCambiaFuente::CreaFuenteArial() {
  QFont fuente = QApplication::font("QMessageBox");
  fuente.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
  return fuente;
}

void CCambiaFuente::Aplica(QWidget* ventana) {
  const QFont fuente = CreaFuenteArial();
  ventana->setFont(fuente);
  // Controls that chose a font of their own keep it unless told again.
  for (QWidget* w : ventana->findChildren<QWidget*>()) w->setFont(fuente);
}

UnidadesDialogo::UnidadesDialogo(const QFont& fuente) {
  const QFontMetrics m(fuente);
  const int ancho = m.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = (ancho / 26 + 1) / 2;
  baseY_ = m.height();
}

UnidadesDialogo::UnidadesDialogo(const char* familia, int puntos) : UnidadesDialogo(QFont(AQString(familia), puntos)) {}

int UnidadesDialogo::X(int unidades) const { return MulDiv(unidades, baseX_, 4); }
int UnidadesDialogo::Y(int unidades) const { return MulDiv(unidades, baseY_, 8); }

}  // namespace qz::ui

