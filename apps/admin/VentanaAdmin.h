// The administrator's main window: menu, tool bar and status bar around
// the main view, whose three controls it places in pixels on every resize.
#pragma once

#include <QMainWindow>
#include <QRect>

#include <functional>

class QAction;
class QMenu;

namespace qz::admin {

class CAdminQZView;

// Where the view's controls go for a frame client area of cx x cy pixels
// (the title keeps its y and height).
struct ColocacionAdmin {
  QRect titulo;
  QRect lista;
  QRect arbol;
};
ColocacionAdmin ColocaVistaAdmin(int cx, int cy, const QRect& tituloActual);

class CMainFrame : public QMainWindow {
  Q_OBJECT
 public:
  explicit CMainFrame(QWidget* padre = nullptr);

  CAdminQZView* Vista() const { return vista_; }
  // Start-up as the program runs it: the view's initial update (the
  // sending-directory check, then the login) while the frame is still
  // hidden, so nobody sees the profiles before logging in; the frame is
  // shown only when it may go on. False when the process is to end (it was
  // ended through qz::ui::FinalizaProceso).
  bool Arranca();
  // The action of a menu command, by its id (objectName "c<id>").
  QAction* Accion(int id) const;
  void ColocaControles();
  // The "&Operaciones" menu, which a right click shows at the mouse.
  QMenu* MenuOperaciones() const { return operaciones_; }
  // Enables the view's commands for the focus, the node and the row.
  void ActualizaEstadoComandos();
  // How the context menu is shown (tests look at it instead).
  std::function<void(QMenu& menu, const QPoint& global)> muestraMenu;

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void MuestraAcercaDe();
  // "Configuraciones generales": the configuration dialog as any
  // administrator opens it (no notice); its result changes nothing here.
  void OnConfiguracionesGenerales();
  void Actualizar();
  CAdminQZView* vista_;
  QMenu* operaciones_ = nullptr;
};

}  // namespace qz::admin
