// Dragging users in the administrator's view: our own state machine on the
// tree's and the list's mouse press, move and release (no platform drag, so
// the view keeps the mouse for the whole drag and the drop always comes
// back here). A resting mouse opens the node under it after 750 ms; the
// drop goes to AplicaSoltar.
#pragma once

#include <QObject>
#include <QPoint>
#include <QTimer>

#include <string>
#include <vector>

class QLabel;
class QTreeWidgetItem;

namespace qz::admin {

class CAdminQZView;

class CArrastreVista : public QObject {
  Q_OBJECT
 public:
  explicit CArrastreVista(CAdminQZView& vista);

  // 0 none, 1 dragging a tree node, 2 dragging a list row.
  int Estado() const { return estado_; }
  static constexpr int kEsperaExpansion = 750;

  // Selects the node that carries a name (an application; a group under
  // its application; a user of the users branch), with everything below it
  // expanded, and shows its list.
  static QTreeWidgetItem* SeleccionaNodo(CAdminQZView& vista, const std::string& nombre,
                                         const std::string& aplicacion, bool usuario = false);

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void Empieza(bool desdeArbol);
  void Mueve(const QPoint& global);
  void Suelta(const QPoint& global);
  void Expande();
  QTreeWidgetItem* NodoEn(const QPoint& global, bool* sobreEtiqueta = nullptr) const;
  void Resalta(QTreeWidgetItem* nodo);

  CAdminQZView& vista_;
  QWidget* arbol_;  // the viewports watched (kept: they outlive the view's own part)
  QWidget* lista_;
  int estado_ = 0;
  bool pulsado_ = false;
  bool desdeArbol_ = false;
  QPoint inicio_;
  QPoint ultimo_;
  QTreeWidgetItem* arrastrado_ = nullptr;  // the node of the last tree drag
  QTreeWidgetItem* destino_ = nullptr;     // the node last highlighted
  std::string texto_;
  int tipoInicio_ = 0;
  std::vector<std::string> fila_;
  QTimer expansion_;
  QLabel* imagen_ = nullptr;  // the dragged text following the mouse
};

}  // namespace qz::admin
