/*
 * Sets up the main window's tool bar and status bar and lays out five view controls by fixed pixel
 * arithmetic. The controls are handed over once through PonControlesVista, and from then on each
 * resize recomputes their rectangles from the frame's size.
 */
#include "ui/common/MainFrame.h"

#include <QMenuBar>
#include <QResizeEvent>
#include <QStatusBar>
#include <QToolBar>

#include "ui/common/Texto.h"

namespace qz::ui {

// At 800 x 600 the list is 544 x 500 from (250, 10), which leaves 6 pixels at the right and ends
// above the labels at y 519.
ColocacionVista ColocaVista(int cx, int cy) {
  return {QRect(250, 10, cx - 256, cy - 100), QRect(3, 10, 247, cy - 100), QRect(10, cy - 87, 40, 37),
          QRect(53, cy - 81, 194, 31), QRect(250, cy - 81, cx - 256, 31)};
}

CMainFrame::CMainFrame(const std::string& titulo, QWidget* padre) : QMainWindow(padre) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(AQString(titulo));
  // The frame's standard bar ids: the "Ver" menu names them.
  barra_ = new QToolBar(this);
  barra_->setObjectName(QStringLiteral("c59392"));
  barra_->setMovable(true);
  barra_->setFloatable(true);
  barra_->setIconSize(QSize(16, 16));
  addToolBar(Qt::TopToolBarArea, barra_);
  statusBar()->setObjectName(QStringLiteral("c59393"));
  statusBar()->setSizeGripEnabled(true);
}

void CMainFrame::PonControlesVista(QWidget* lista, QWidget* arbol, QWidget* icono, QWidget* usuario,
                                   QWidget* certificado) {
  lista_ = lista;
  arbol_ = arbol;
  icono_ = icono;
  usuario_ = usuario;
  certificado_ = certificado;
  ColocaControles();
}

void CMainFrame::ColocaControles() {
  // Resize events can arrive before the controls are set, and a QPointer turns null when its
  // widget is destroyed; in both cases nothing is moved.
  if (!lista_ || !arbol_ || !icono_ || !usuario_ || !certificado_) return;
  // The client area of the frame: the menu bar is no part of it.
  const int alto = height() - (menuWidget() != nullptr && menuWidget()->isVisible() ? menuWidget()->height() : 0);
  const ColocacionVista c = ColocaVista(width(), alto);
  lista_->setGeometry(c.lista);
  arbol_->setGeometry(c.arbol);
  icono_->setGeometry(c.icono);
  usuario_->setGeometry(c.usuario);
  certificado_->setGeometry(c.certificado);
}

void CMainFrame::resizeEvent(QResizeEvent* evento) {
  // The base class lays out its bars and central widget first.
  QMainWindow::resizeEvent(evento);
  ColocaControles();
}

}  // namespace qz::ui
