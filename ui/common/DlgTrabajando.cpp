/*
 * Shows a progress window that the working code drives by direct calls, so it paints itself
 * instead of waiting for the event loop. Changes of text, icon and step go through Dibuja, which
 * limits how often the screen is touched. Trabajando holds one such window: the first
 * MuestraTrabajando creates it, later ones update it and advance the bar, and OcultaTrabajando
 * destroys it, which also restores the cursor.
 */
#include "ui/common/DlgTrabajando.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>

#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::ui {

CDlgTrabajando::CDlgTrabajando(const std::string& texto, int rango, QWidget* padre)
    : QDialog(padre, Qt::Window | Qt::WindowTitleHint | Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("CDlgTrabajando"));
  setWindowTitle(QStringLiteral("Quillex/QZ"));
  setWindowIcon(IconoRecurso(100, 16));
  setAutoFillBackground(true);
  QPalette paleta = palette();
  paleta.setColor(QPalette::Window, QColor(kGrisTrabajando));
  setPalette(paleta);

  const UnidadesDialogo u = UnidadesDialogo::Estandar();
  setFixedSize(u.Tamano(230, 90));
  auto* marco = new QGroupBox(this);
  marco->setObjectName(QStringLiteral("c1075"));
  marco->setGeometry(u.Rect(4, 2, 222, 84));
  icono_ = new QLabel(this);
  icono_->setObjectName(QStringLiteral("c1064"));
  icono_->setGeometry(u.Rect(10, 10, 64, 60));
  icono_->setAlignment(Qt::AlignCenter);
  texto_ = new QLabel(this);
  texto_->setObjectName(QStringLiteral("c1010"));
  texto_->setGeometry(u.Rect(80, 10, 140, 44));
  texto_->setWordWrap(true);
  texto_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  barra_ = new QProgressBar(this);
  barra_->setObjectName(QStringLiteral("c1058"));
  barra_->setGeometry(u.Rect(80, 60, 140, 12));
  barra_->setTextVisible(false);
  CCambiaFuente::Aplica(this);

  // The window is still hidden, so these calls only set its state: Dibuja returns at once until
  // Muestra has run.
  PonTexto(texto);
  ReiniciaBarra(rango);
  // A bar opens with one step already taken: a range of 5 starts at 1.
  if (rango > 0) Avanza();
  // Qt stacks override cursors, so this one needs its own restore, which the destructor makes.
  QApplication::setOverrideCursor(CargaCursorAnimado(171));
  cursor_ = true;
}

CDlgTrabajando::~CDlgTrabajando() {
  if (cursor_) QApplication::restoreOverrideCursor();
}

void CDlgTrabajando::PonTexto(const std::string& texto) {
  texto_->setText(AQString(texto.empty() ? std::string(kTextoTrabajando) : texto));
  Dibuja();
}

std::string CDlgTrabajando::Texto() const { return DeQString(texto_->text()); }

void CDlgTrabajando::PonIcono(int id, int lado) {
  icono_->setPixmap(ImagenRecurso(id, std::min(lado, icono_->width())));
  Dibuja();
}

void CDlgTrabajando::ReiniciaBarra(int rango) {
  if (rango > 0) {
    barra_->setRange(0, rango);
    barra_->setValue(0);
    barra_->show();
  } else {
    barra_->hide();
  }
}

int CDlgTrabajando::Avanza() {
  // A step past the end starts the bar again, as the platform's bar does.
  const int siguiente = barra_->value() + 1;
  // With a maximum of 3 the values run 1, 2, 3, 0, 1: the step past the end gives 0, not 1.
  barra_->setValue(siguiente > barra_->maximum() ? 0 : siguiente);
  Dibuja();
  return barra_->value();
}

int CDlgTrabajando::Posicion() const { return barra_->value(); }
// isHidden looks at the bar's own state; isVisible would also be false whenever the window itself
// is not shown.
int CDlgTrabajando::Rango() const { return barra_->isHidden() ? 0 : barra_->maximum(); }

void CDlgTrabajando::Muestra() {
  const bool nueva = !isVisible();
  show();
  if (nueva) raise();
  // A window that has just appeared is drawn whatever the pace; one already up keeps to it.
  Dibuja(nueva);
}

void CDlgTrabajando::closeEvent(QCloseEvent* evento) { evento->ignore(); }

void CDlgTrabajando::Dibuja(bool ahora) {
  if (!isVisible()) return;
  // A person sees no more than some twenty changes a second: a long run of
  // quick steps is drawn at that pace (the last state is always the one
  // shown), so that drawing never outweighs the work it reports.
  if (!ahora && dibujado_.isValid() && dibujado_.elapsed() < kMilisegundosEntreDibujos) return;
  repaint();
  // Keys and clicks are held back, so the user cannot set off another action in the middle of the
  // work.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  // Counting starts after the drawing, so the time it took does not shorten the pause before the
  // next one.
  dibujado_.start();
}

QCursor CargaCursorAnimado(int id) {
  (void)id;
  return QCursor(Qt::BusyCursor);
}

namespace {

std::function<void(CDlgTrabajando&)>& Observador() {
  // A local static is built on first use, so it does not depend on the order in which globals are
  // initialised.
  static std::function<void(CDlgTrabajando&)> observador;
  return observador;
}

}  // namespace

void PonObservadorTrabajando(std::function<void(CDlgTrabajando&)> observador) {
  Observador() = std::move(observador);
}

void Trabajando::MuestraTrabajando(const std::string& texto, int rango, int icono, int lado) {
  if (!ventana_) {
    ventana_ = std::make_unique<CDlgTrabajando>(texto, rango);
    ventana_->PonIcono(icono, lado);
    posicion_ = ventana_->Posicion();
  } else {
    // For a window already up, an icon of 0 keeps the present image and a range of 0 lets the bar
    // run on. A new range restarts at 0 and the step below brings it to 1, as in a new window.
    if (icono != 0) ventana_->PonIcono(icono, lado);
    ventana_->PonTexto(texto);
    if (rango > 0) ventana_->ReiniciaBarra(rango);
    posicion_ = ventana_->Avanza();
  }
  ventana_->Muestra();
  if (Observador()) Observador()(*ventana_);
}

void Trabajando::AvanzaTrabajando() {
  if (ventana_) posicion_ = ventana_->Avanza();
}

void Trabajando::OcultaTrabajando() { ventana_.reset(); }

}  // namespace qz::ui
