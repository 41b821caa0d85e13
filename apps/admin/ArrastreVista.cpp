/*
 * Turns left-button presses, moves and releases on the viewports of the tree and the list into a
 * drag whose phase is held in estado_. A press only records where it began; the first move past
 * the platform's drag distance starts the drag, and later moves carry the label, the highlight and
 * the expansion timer along. The release ends the drag, packs source and target as plain texts for
 * AplicaSoltar and, if that asks for it, rebuilds the tree and selects the affected node.
 * Positions travel in global coordinates because a drag begun in the list must still find nodes in
 * the tree.
 */
#include "apps/admin/ArrastreVista.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QTreeWidget>

#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/ReglasArrastre.h"
#include "apps/admin/VistaAdmin.h"
#include "platform/mensajes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

std::string TextoDe(const QTreeWidgetItem* n) { return n ? DeQString(n->text(0)) : std::string(); }
int ImagenDe(const QTreeWidgetItem* n) { return n ? n->data(0, Qt::UserRole).toInt() : -1; }

// Copies a node's text, image and up to four ancestor texts. Levels above the root stay empty: a
// node at depth two fills padre and abuelo only. A null node gives empty texts and image -1.
RutaNodo Ruta(const QTreeWidgetItem* n) {
  RutaNodo r;
  r.texto = TextoDe(n);
  r.imagen = ImagenDe(n);
  std::string* arriba[] = {&r.padre, &r.abuelo, &r.bisabuelo, &r.tatarabuelo};
  const QTreeWidgetItem* a = n ? n->parent() : nullptr;
  for (std::string* t : arriba) {
    if (!a) break;
    *t = TextoDe(a);
    a = a->parent();
  }
  return r;
}

// Climbs from nodo to the root, so a node counts as below itself. A null nodo gives false.
bool Debajo(const QTreeWidgetItem* nodo, const QTreeWidgetItem* raiz) {
  for (const QTreeWidgetItem* n = nodo; n; n = n->parent())
    if (n == raiz) return true;
  return false;
}

// Depth-first search for the first node whose text and kind both match. A non-empty aplicacion
// asks for a group and must equal the text of the group's grandparent, because an end node sits
// between application and group. With usuario set, the grandparent must be "Usuarios", which keeps
// out the same user's nodes under applications.
QTreeWidgetItem* Busca(QTreeWidgetItem* n, const std::string& nombre, const std::string& aplicacion, bool usuario) {
  if (!n) return nullptr;
  const bool grupo = !aplicacion.empty();
  const int imagen = ImagenDe(n);
  const bool clase = usuario ? (imagen == kImgUsuarioLocal || imagen == kImgUsuarioRemoto) && n->parent() &&
                                   TextoDe(n->parent()->parent()) == "Usuarios"
                             : imagen == (grupo ? kImgGrupo : kImgAplicacion);
  if (TextoDe(n) == nombre && clase && (!grupo || (n->parent() && TextoDe(n->parent()->parent()) == aplicacion)))
    return n;
  for (int i = 0; i < n->childCount(); ++i)
    if (QTreeWidgetItem* r = Busca(n->child(i), nombre, aplicacion, usuario)) return r;
  return nullptr;
}

}  // namespace

// The filter watches the viewports because Qt delivers the mouse events of a scroll area to them
// and not to the outer widget. Being a child of the view, this object is destroyed with it.
CArrastreVista::CArrastreVista(CAdminQZView& vista)
    : QObject(&vista), vista_(vista), arbol_(vista.Arbol()->viewport()), lista_(vista.Lista()->viewport()) {
  arbol_->installEventFilter(this);
  lista_->installEventFilter(this);
  expansion_.setSingleShot(true);
  expansion_.setInterval(kEsperaExpansion);
  connect(&expansion_, &QTimer::timeout, this, [this] { Expande(); });
}

bool CArrastreVista::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != arbol_ && objeto != lista_) return false;
  const bool arbol = objeto == arbol_;
  switch (evento->type()) {
    case QEvent::MouseButtonPress: {
      auto* e = static_cast<QMouseEvent*>(evento);
      // A press only arms the drag. Returning false lets the control handle the click as usual, so
      // a plain click still selects.
      if (e->button() == Qt::LeftButton && estado_ == 0) {
        pulsado_ = true;
        desdeArbol_ = arbol;
        inicio_ = e->globalPosition().toPoint();
      }
      return false;
    }
    case QEvent::MouseMove: {
      auto* e = static_cast<QMouseEvent*>(evento);
      const QPoint p = e->globalPosition().toPoint();
      // The Manhattan distance is compared with the platform's threshold, so a slight tremor
      // during a click starts nothing.
      if (estado_ == 0 && pulsado_ && (p - inicio_).manhattanLength() >= QApplication::startDragDistance())
        Empieza(desdeArbol_);
      if (estado_ == 0) return false;
      Mueve(p);
      return true;  // while dragging, neither control selects under the mouse
    }
    case QEvent::MouseButtonRelease: {
      auto* e = static_cast<QMouseEvent*>(evento);
      pulsado_ = false;
      if (e->button() != Qt::LeftButton || estado_ == 0) return false;
      Suelta(e->globalPosition().toPoint());
      return true;
    }
    default: return false;
  }
}

// Prepares the dragged data and shows the label. When there is no node or selected row it returns
// with estado_ still 0, and since pulsado_ stays set the next move tries again.
void CArrastreVista::Empieza(bool desdeArbol) {
  if (desdeArbol) {
    QTreeWidgetItem* nodo = NodoEn(inicio_);
    if (!nodo) return;
    arrastrado_ = nodo;
    texto_ = TextoDe(nodo);
    destino_ = nullptr;
    estado_ = 1;
  } else {
    const int fila = vista_.Lista()->FilaSeleccionada();
    if (fila < 0) return;
    // The row's texts and the node type are copied now, so the drop does not depend on what the
    // list shows by then.
    fila_.clear();
    for (int c = 0; c < vista_.Lista()->Columnas(); ++c) fila_.push_back(vista_.Lista()->Filas().Celda(fila, c));
    texto_ = fila_.empty() ? std::string() : fila_[0];
    tipoInicio_ = vista_.TipoNodo();
    estado_ = 2;
  }
  // The label is created on the first drag and reused afterwards; the view owns it.
  if (!imagen_) {
    imagen_ = new QLabel(&vista_, Qt::ToolTip | Qt::FramelessWindowHint);
    imagen_->setObjectName(QStringLiteral("ImagenArrastre"));
  }
  imagen_->setText(AQString(texto_));
  imagen_->adjustSize();
  imagen_->move(inicio_ + QPoint(8, 8));
  imagen_->show();
}

void CArrastreVista::Mueve(const QPoint& global) {
  // Each move restarts the single-shot timer, so Expande runs only after the mouse has rested for
  // the whole interval.
  expansion_.start();
  ultimo_ = global;
  if (imagen_) imagen_->move(global + QPoint(8, 8));
  if (QTreeWidgetItem* nodo = NodoEn(global)) {
    // Resalta must run before destino_ changes, because it uses destino_ to find the node whose
    // highlight has to be removed.
    Resalta(nodo);
    destino_ = nodo;
    vista_.Arbol()->scrollToItem(nodo);
  }
}

void CArrastreVista::Expande() {
  if (estado_ == 0) return;
  if (QTreeWidgetItem* nodo = NodoEn(ultimo_)) {
    vista_.Arbol()->setCurrentItem(nodo);
    nodo->setExpanded(true);
  }
}

// Returns the node under a global point, or null outside the tree's viewport. On a null result
// sobreEtiqueta is not written, so the caller must initialise it.
QTreeWidgetItem* CArrastreVista::NodoEn(const QPoint& global, bool* sobreEtiqueta) const {
  QTreeWidget* arbol = vista_.Arbol();
  const QPoint p = arbol->viewport()->mapFromGlobal(global);
  if (!arbol->viewport()->rect().contains(p)) return nullptr;
  QTreeWidgetItem* nodo = arbol->itemAt(p);
  if (nodo && sobreEtiqueta) {
    // The icon and the text, not the row's empty right-hand part.
    const QRect fila = arbol->visualItemRect(nodo);
    const int ancho = arbol->iconSize().width() + 8 + arbol->fontMetrics().horizontalAdvance(nodo->text(0));
    *sobreEtiqueta = p.x() >= fila.left() && p.x() <= fila.left() + ancho;
  }
  return nodo;
}

void CArrastreVista::Resalta(QTreeWidgetItem* nodo) {
  // The same node again needs no repainting, which is the usual case while the mouse moves within
  // a row.
  if (destino_ == nodo) return;
  if (destino_) destino_->setBackground(0, QBrush());
  if (nodo) nodo->setBackground(0, QApplication::palette().highlight());
}

void CArrastreVista::Suelta(const QPoint& global) {
  const int estado = estado_;
  // The state goes back to 0 before anything else, so mouse events delivered while the later steps
  // run no longer count as part of this drag.
  estado_ = 0;
  expansion_.stop();
  if (imagen_) imagen_->hide();
  bool sobreEtiqueta = false;
  // t is the node under the release point, while destino_ is the last node the drag passed over.
  // They differ when the button is released outside the tree: t is null and destino_ still names a
  // node.
  QTreeWidgetItem* t = NodoEn(global, &sobreEtiqueta);
  Resalta(nullptr);
  QTreeWidgetItem* destino = destino_;
  destino_ = nullptr;
  // A node dropped on itself or below itself; only a tree drag has a
  // dragged node to compare with.
  if (estado == 1 && destino && Debajo(destino, arrastrado_)) return;
  // The last highlighted node is opened and made current even when the drop itself is then
  // refused.
  if (destino) {
    destino->setExpanded(true);
    vista_.Arbol()->setCurrentItem(destino);
  }
  // A release on the empty part of a row, to the right of its text, is refused like one outside
  // the tree.
  if (!t || !sobreEtiqueta) {
    qz::CuadroMensaje("El destino del movimiento debe ser un elemento del árbol.", TipoMensaje::Informacion);
    return;
  }
  if (!PuedeGuardarPerfiles()) return;
  DatosSoltar d;
  d.estado = estado;
  d.usuario = texto_;
  d.destino = Ruta(t);
  if (estado == 1) {
    d.arrastrado = Ruta(arrastrado_);
    d.mismoPadre = arrastrado_ && arrastrado_->parent() == t->parent();
  } else {
    d.tipoInicio = tipoInicio_;
    d.fila = fila_;
  }
  CFicherosAplicacionQZ perfiles;
  const ResultadoSoltar r =
      AplicaSoltar(perfiles, d, [this](const std::string& u, const std::string& g, const std::string& a) {
        vista_.EditaRelacion(u, g, a, 1);
      });
  if (!r.refrescar) return;
  // The tree is rebuilt: its old nodes are gone.
  arrastrado_ = nullptr;
  vista_.ActualizaArbol(7);
  SeleccionaNodo(vista_, r.nodo, r.aplicacion);
}

QTreeWidgetItem* CArrastreVista::SeleccionaNodo(CAdminQZView& vista, const std::string& nombre,
                                                const std::string& aplicacion, bool usuario) {
  QTreeWidget* arbol = vista.Arbol();
  QTreeWidgetItem* nodo = nullptr;
  // The loop stops at the first top-level branch that yields a match; with none, the current
  // selection is left alone.
  for (int i = 0; !nodo && i < arbol->topLevelItemCount(); ++i) nodo = Busca(arbol->topLevelItem(i), nombre, aplicacion, usuario);
  if (!nodo) return nullptr;
  arbol->setCurrentItem(nodo);
  vista.ExpandeRama(nodo);
  vista.MuestraLista();
  return nodo;
}

}  // namespace qz::admin
