// The user program's main window: a frame with a flat tool bar at the top
// and a status bar, around the main view (the central widget). Its title is
// the program's alone. On every size change it places the view's five
// controls by fixed pixel rules (ColocaVista), so the list and the tree grow
// with the window and the two labels stay at its foot.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <QRect>

#include <string>

class QToolBar;

namespace qz::ui {

// Where the view's controls go for a frame client area of cx x cy pixels.
struct ColocacionVista {
  QRect lista;
  QRect arbol;
  QRect icono;
  QRect usuario;
  QRect certificado;
};
ColocacionVista ColocaVista(int cx, int cy);

class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  explicit CMainFrame(const std::string& titulo, QWidget* padre = nullptr);

  QToolBar* BarraHerramientas() const { return barra_; }
  // The view's controls, placed on every size change from now on.
  void PonControlesVista(QWidget* lista, QWidget* arbol, QWidget* icono, QWidget* usuario, QWidget* certificado);
  // Places them now for the current size.
  void ColocaControles();

 protected:
  void resizeEvent(QResizeEvent* evento) override;

 private:
  QToolBar* barra_;
  QPointer<QWidget> lista_, arbol_, icono_, usuario_, certificado_;
};

}  // namespace qz::ui
