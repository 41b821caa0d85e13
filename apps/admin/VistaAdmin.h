// The administrator's main view: the profiles tree (c1000) on the left, the
// list of the selected node (c1001) under its title (c1002) on the right.
// The tree and the lists come from ModeloPerfiles; a double click opens the
// editor of the node (the editors are entry points the record editing fills).
#pragma once

#include <QWidget>

#include <string>

#include "apps/admin/ModeloPerfiles.h"
#include "core/profiles/PerfilesQZ.h"
#include "ui/common/GestionLista.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace qz::ui {
class CEtiquetaColor;
}

namespace qz::admin {

class CArrastreVista;

// Before a change of the profiles is written: true when this user may
// write all of them; otherwise the refusal (who may write them, how an
// operator makes someone an administrator) is shown and nothing is written.
bool PuedeGuardarPerfiles();

class CAdminQZView : public QWidget, public CPerfilesQZ, public qz::ui::CGestionLista {
  Q_OBJECT
 public:
  explicit CAdminQZView(QWidget* padre = nullptr);

  QTreeWidget* Arbol() const { return arbol_; }
  qz::ui::CListaGestionada* Lista() const { return lista_; }
  qz::ui::CEtiquetaColor* Titulo() const { return titulo_; }
  int TipoNodo() const { return tipoNodo_; }
  // Dragging users onto applications and groups.
  CArrastreVista* Arrastre() const { return arrastre_; }
  const std::string& TextoNodo() const { return textoNodo_; }
  // The selected tree node with its ancestors (image -1: none).
  NodoElegido NodoActual() const { return Elegido(ArbolActual()); }
  // The commands act on the list's row when the list had the focus last,
  // else on the tree's node (tool buttons take no focus, so pressing one
  // keeps it).
  bool ListaConFoco() const { return focoLista_; }

  // Start-up: the tree, then the administrator's login when the store has
  // a local administrator. False when the process is to end (it was ended
  // through qz::ui::FinalizaProceso: 0 login cancelled, -1 users' file
  // unreadable).
  bool OnInitialUpdate();
  // The alias of the administrator logged in (empty: nobody).
  std::string m_sAliasAdministrador;

  // The six fixed nodes, then every branch.
  void CreaRaicesArbol();
  // Refills branches: 1 local users, 2 remote users, 3 signing
  // applications, 4 verifying applications, 5 both user branches, 6 both
  // application branches, 7 everything.
  void ActualizaArbol(int codigo);
  void MuestraLista();
  // Expands the node and all below it, and shows the selection.
  void ExpandeRama(QTreeWidgetItem* nodo);
  // The fixed node of a kind (1, 2, 3, 11, 12, 13).
  QTreeWidgetItem* NodoFijo(int tipo) const;

  // The editors a double click opens (nuevo: 1 create, 0 edit).
  virtual void EditaAplicacion(const std::string& aplicacion, int nuevo);
  virtual void EditaUsuario(const std::string& alias, int nuevo);
  virtual void EditaRelacion(const std::string& usuario, const std::string& grupo, const std::string& aplicacion,
                             int nuevo);
  virtual void EditaGrupo(const std::string& grupo, const std::string& aplicacion, int nuevo);

 signals:
  // The focus, the tree's node or the list's selection changed: the
  // commands' enabling is due again.
  void EstadoCambiado();
  // A right click asks for the operations menu at that global point.
  void MenuPedido(const QPoint& global);

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  QTreeWidgetItem* ArbolActual() const;
  void MenuArbol(const QPoint& punto);
  void MenuLista(const QPoint& punto);
  void RellenaRama(int selector, QTreeWidgetItem* fijo);
  void SeleccionCambiada();
  void DobleClic(QTreeWidgetItem* nodo);
  NodoElegido Elegido(QTreeWidgetItem* nodo) const;
  int TipoFijo(const QTreeWidgetItem* nodo) const;

  QTreeWidget* arbol_;
  qz::ui::CListaGestionada* lista_;
  qz::ui::CEtiquetaColor* titulo_;
  QTreeWidgetItem* usuarios_ = nullptr;
  QTreeWidgetItem* locales_ = nullptr;
  QTreeWidgetItem* remotos_ = nullptr;
  QTreeWidgetItem* aplicaciones_ = nullptr;
  QTreeWidgetItem* firma_ = nullptr;
  QTreeWidgetItem* verificacion_ = nullptr;
  CArrastreVista* arrastre_ = nullptr;
  bool finalizado_ = false;  // the start-up check ended the process
  bool focoLista_ = false;   // the list, not the tree, had the focus last
  int tipoNodo_ = 0;
  std::string textoNodo_;
};

}  // namespace qz::admin
