/*
 * Builds an about box from a caller's template and hooks the entry that opens it to a window. The
 * constructor turns dialog units into pixels and creates the icon, the text lines, the closing
 * button and then the further buttons. BotonLogo supplies a ready-made further button, and
 * PartesFechaCompilacion cuts a build date into pieces for the caller.
 */
#include "ui/common/AcercaDe.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QWidget>

#include <algorithm>
#include <cstring>

#include "ui/common/Dialogos.h"
#include "ui/common/DlgLogo.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::ui {

CAboutDlg::CAboutDlg(const PlantillaAcercaDe& plantilla, QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CAboutDlg"));
  setWindowTitle(AQString(plantilla.titulo));
  const UnidadesDialogo u = UnidadesDialogo::Estandar();
  setFixedSize(u.Tamano(plantilla.tamano.width(), plantilla.tamano.height()));
  const QRect r = plantilla.icono;

  auto* icono = new QLabel(this);
  const QRect ri = u.Rect(r.x(), r.y(), r.width(), r.height());
  icono->setGeometry(ri);
  icono->setPixmap(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(ri.size()));

  for (const LineaAcercaDe& l : plantilla.lineas) {
    auto* etiqueta = new QLabel(AQString(l.texto), this);
    etiqueta->setObjectName(QStringLiteral("c%1").arg(l.id));
    etiqueta->setGeometry(u.Rect(l.posicion.x(), l.posicion.y(), l.posicion.width(), l.posicion.height()));
  }
  auto* boton = new QPushButton(AQString(plantilla.textoBoton), this);
  boton->setObjectName(QStringLiteral("c%1").arg(plantilla.idBoton));
  boton->setGeometry(
      u.Rect(plantilla.boton.x(), plantilla.boton.y(), plantilla.boton.width(), plantilla.boton.height()));
  // Enter presses this button, which closes the box through accept.
  boton->setDefault(true);
  connect(boton, &QPushButton::clicked, this, &QDialog::accept);
  for (const BotonAcercaDe& b : plantilla.botones) {
    auto* otro = new QPushButton(AQString(b.texto), this);
    otro->setObjectName(QStringLiteral("c%1").arg(b.id));
    otro->setGeometry(u.Rect(b.posicion.x(), b.posicion.y(), b.posicion.width(), b.posicion.height()));
    // Buttons in a QDialog are auto-default unless told otherwise, and a focused one would take
    // Enter from the closing button.
    otro->setAutoDefault(false);
    if (b.imagen != 0) {
      // The icon is a square 4 pixels smaller than the button's shorter side: 20 for a 40 by 24
      // button. The geometry must be set before this.
      otro->setIcon(IconoRecurso(b.imagen, std::min(otro->width(), otro->height()) - 4));
      otro->setIconSize(QSize(std::min(otro->width(), otro->height()) - 4, std::min(otro->width(), otro->height()) - 4));
    }
    // The action is copied into the lambda because the template is only a reference and may be
    // gone at the click. An empty one is not connected, since calling it would throw.
    if (b.accion) connect(otro, &QPushButton::clicked, this, [this, accion = b.accion] { accion(this); });
  }
  CCambiaFuente::Aplica(this);
}

BotonAcercaDe BotonLogo(const QRect& posicion) {
  return {1046, std::string(), posicion,
          [](QWidget* caja) {
            CDlgLogo logo(caja);
            EjecutaModal(logo);
          },
          128};
}

FechaCompilacion PartesFechaCompilacion(const char* fecha) {
  // "Mmm dd yyyy": month at 0, day at 4, year from 7.
  const std::string f = fecha != nullptr ? fecha : "";
  // Guards substr against short texts, which give three empty parts. "Jan  5 2024" gives " 5",
  // "Jan" and "2024".
  if (f.size() < 11) return {};
  return {f.substr(4, 2), f.substr(0, 3), f.substr(7)};
}

void AnadeEntradaAcercaDe(QWidget* ventana, const std::string& texto, std::function<void()> muestra) {
  if (texto.empty()) return;
  // The window is the action's parent and deletes it; addAction alone would not take ownership.
  auto* accion = new QAction(AQString(texto), ventana);
  accion->setObjectName(QStringLiteral("acercaDe"));
  accion->setShortcut(QKeySequence(Qt::Key_F1));
  accion->setShortcutContext(Qt::WindowShortcut);
  QObject::connect(accion, &QAction::triggered, ventana, [muestra = std::move(muestra)] { muestra(); });
  ventana->addAction(accion);
  // Qt now makes the context menu out of the window's own actions, so others added to it appear
  // there too.
  ventana->setContextMenuPolicy(Qt::ActionsContextMenu);
}

}  // namespace qz::ui
