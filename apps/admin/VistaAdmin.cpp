/*
 * Runs the main view: a tree of users and applications, a list of what belongs to the selected
 * node, and a title above it. OnInitialUpdate has to come first; it fills the tree through
 * CreaRaicesArbol, ActualizaArbol and RellenaRama and then settles whether a login is due. After
 * that a selection change classifies the node, refills the list and emits EstadoCambiado, while
 * double clicks, keys and right clicks become edits, command calls or MenuPedido. tipoNodo_,
 * textoNodo_ and focoLista_ carry the current node and focus from one event to the next.
 */
#include "apps/admin/VistaAdmin.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <cstdlib>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/ComandosVista.h"
#include "apps/admin/DlgConfiguracion.h"
#include "apps/admin/DlgLoginAdministrador.h"
#include "platform/mensajes.h"
#include "platform/registry.h"
#include "ui/common/Dialogos.h"
#include "ui/common/EtiquetaColor.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

// The image number is stored beside the icon, because a QIcon cannot tell which picture it was
// made from; ImagenDe reads it back.
constexpr int kRolImagen = Qt::UserRole;

// The node pictures: a coloured square with a letter per image (users,
// ends, applications, groups), 20 x 20 pixels.
QIcon Imagen(int imagen) {
  // The position in the table is the image number, so 0 draws the "U" and 9 the "G"; inserting a
  // row in the middle would shift the pictures after it.
  static const struct {
    QColor color;
    const char* letra;
  } kImagenes[] = {
      {QColor(55, 110, 180), "U"}, {QColor(60, 150, 70), "L"},  {QColor(190, 120, 30), "R"},
      {QColor(60, 150, 70), "u"},  {QColor(190, 120, 30), "r"}, {QColor(120, 70, 160), "A"},
      {QColor(40, 120, 160), "F"}, {QColor(150, 60, 60), "V"},  {QColor(90, 90, 90), "a"},
      {QColor(170, 150, 40), "G"},
  };
  QPixmap p(20, 20);
  // A new QPixmap has undefined contents, so it is cleared before it is drawn on or returned.
  p.fill(Qt::transparent);
  // A number outside the table gives a transparent icon of the same size, which keeps the text in
  // line with the other nodes.
  if (imagen < 0 || imagen >= static_cast<int>(std::size(kImagenes))) return QIcon(p);
  QPainter pintor(&p);
  pintor.setRenderHint(QPainter::Antialiasing);
  pintor.setBrush(kImagenes[imagen].color);
  pintor.setPen(Qt::NoPen);
  pintor.drawRoundedRect(QRectF(1, 1, 18, 18), 4, 4);
  pintor.setPen(Qt::white);
  QFont f = pintor.font();
  f.setPixelSize(12);
  f.setBold(true);
  pintor.setFont(f);
  pintor.drawText(QRect(0, 0, 20, 20), Qt::AlignCenter, QString::fromLatin1(kImagenes[imagen].letra));
  return QIcon(p);
}

// A null parent puts the node at the top level. The tree owns the new item, so the pointer is good
// until the item is deleted or the tree is cleared.
QTreeWidgetItem* Inserta(QTreeWidget* arbol, QTreeWidgetItem* padre, const std::string& texto, int imagen) {
  auto* nodo = padre ? new QTreeWidgetItem(padre) : new QTreeWidgetItem(arbol);
  nodo->setText(0, AQString(texto));
  nodo->setIcon(0, Imagen(imagen));
  nodo->setData(0, kRolImagen, imagen);
  return nodo;
}

// Works depth first: a node is inserted and then becomes the parent for its hijos. An empty list
// ends the recursion.
void InsertaNodos(QTreeWidget* arbol, QTreeWidgetItem* padre, const std::vector<NodoArbol>& nodos) {
  for (const NodoArbol& n : nodos) InsertaNodos(arbol, Inserta(arbol, padre, n.texto, n.imagen), n.hijos);
}

// Null is accepted here and in TextoDe and reads as image -1 and empty text, so Elegido can ask
// for ancestors above the root.
int ImagenDe(const QTreeWidgetItem* nodo) { return nodo ? nodo->data(0, kRolImagen).toInt() : -1; }
std::string TextoDe(const QTreeWidgetItem* nodo) { return nodo ? DeQString(nodo->text(0)) : std::string(); }

}  // namespace

CAdminQZView::CAdminQZView(QWidget* padre)
    : QWidget(padre), arbol_(new QTreeWidget(this)), lista_(new qz::ui::CListaGestionada(this)),
      titulo_(new qz::ui::CEtiquetaColor(this)) {
  setObjectName(QStringLiteral("CAdminQZView"));
  arbol_->setObjectName(QStringLiteral("c1000"));
  arbol_->setHeaderHidden(true);
  // DobleClic decides itself when a node opens, so the tree's own reaction to a double click is
  // turned off.
  arbol_->setExpandsOnDoubleClick(false);
  arbol_->setIconSize(QSize(20, 20));
  lista_->setObjectName(QStringLiteral("c1001"));
  titulo_->setObjectName(QStringLiteral("c1002"));
  titulo_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  qz::ui::CCambiaFuente::Aplica(this);
  // The current item can be null at this point; Elegido then returns an empty description.
  connect(arbol_, &QTreeWidget::currentItemChanged, this, [this] { SeleccionCambiada(); });
  connect(arbol_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* nodo) { DobleClic(nodo); });
  connect(lista_, &QAbstractItemView::doubleClicked, this, [this] { OnDblclkLista(*this); });
  arbol_->setContextMenuPolicy(Qt::CustomContextMenu);
  lista_->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(arbol_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MenuArbol(p); });
  connect(lista_, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MenuLista(p); });
  // Focus and keys of both controls.
  arbol_->installEventFilter(this);
  lista_->installEventFilter(this);
  arrastre_ = new CArrastreVista(*this);
  // Template 101's places until the frame lays the controls out.
  arbol_->setGeometry(3, 0, 297, 380);
  titulo_->setGeometry(305, 5, 500, 20);
  lista_->setGeometry(300, 30, 500, 350);
}

// Start-up checks in a fixed order: registry file, sending directories while the tree fills, users
// file, login. On a false return FinalizaProceso has already been called, with -1 for a failed
// check and 0 when the login was not completed.
bool CAdminQZView::OnInitialUpdate() {
  // Without a registry file nothing of the installation can be found: said
  // first, and nothing read or written (no profiles, no secure log looked
  // for in the current directory).
  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty()) {
    qz::CuadroMensaje(falta, qz::TipoMensaje::Stop);
    qz::ui::FinalizaProceso(-1);
    return false;
  }
  CreaRaicesArbol();
  // CreaRaicesArbol returns nothing; a refusal in RellenaRama is left in finalizado_, and the end
  // of the process has been asked for there.
  if (finalizado_) return false;
  bool ilegible = false;
  // ilegible keeps "cannot be read" apart from "no administrator". Without it an unreadable users
  // file would lead past the login.
  const bool hayAdministrador = HayAdministradorLocal(*this, ilegible);
  if (ilegible) {
    // Nobody could tell whether a login is due: the store stays closed.
    qz::CuadroMensaje("No se puede leer el fichero de usuarios de los perfiles (userqz.cfg); sin él no se puede "
                      "comprobar quién es administrador.",
                      qz::TipoMensaje::Stop);
    qz::ui::FinalizaProceso(-1);
    return false;
  }
  // The login is asked for when a local administrator exists; otherwise the view opens without
  // one.
  if (hayAdministrador && !IdentificaAdministrador(this, m_sAliasAdministrador)) {
    qz::ui::FinalizaProceso(0);
    return false;
  }
  return true;
}

// Clearing the tree deletes its items, so the six node pointers kept by the view are replaced
// right away. The captions are also what the drop rules compare, so the two places must change
// together.
void CAdminQZView::CreaRaicesArbol() {
  arbol_->clear();
  usuarios_ = Inserta(arbol_, nullptr, "Usuarios", kImgUsuarios);
  locales_ = Inserta(arbol_, usuarios_, "Locales", kImgLocales);
  remotos_ = Inserta(arbol_, usuarios_, "Remotos", kImgRemotos);
  aplicaciones_ = Inserta(arbol_, nullptr, "Aplicaciones", kImgAplicaciones);
  firma_ = Inserta(arbol_, aplicaciones_, "De firma de ficheros", kImgFirma);
  verificacion_ = Inserta(arbol_, aplicaciones_, "De verificación de firmas", kImgVerificacion);
  // Code 7 fills the four branches, and their fixed nodes must exist by then because the children
  // hang from them.
  ActualizaArbol(7);
  arbol_->expandItem(usuarios_);
  arbol_->expandItem(aplicaciones_);
}

QTreeWidgetItem* CAdminQZView::NodoFijo(int tipo) const {
  switch (tipo) {
    case kNodoAplicaciones: return aplicaciones_;
    case kNodoFirma: return firma_;
    case kNodoVerificacion: return verificacion_;
    case kNodoUsuarios: return usuarios_;
    case kNodoLocales: return locales_;
    case kNodoRemotos: return remotos_;
    default: return nullptr;
  }
}

// Compares pointers and not captions, so an application called "Locales" is not mistaken for the
// fixed node. 0 means that the node is not a fixed one.
int CAdminQZView::TipoFijo(const QTreeWidgetItem* nodo) const {
  if (!nodo) return 0;
  for (int tipo : {kNodoAplicaciones, kNodoFirma, kNodoVerificacion, kNodoUsuarios, kNodoLocales, kNodoRemotos})
    if (NodoFijo(tipo) == nodo) return tipo;
  return 0;
}

void CAdminQZView::RellenaRama(int selector, QTreeWidgetItem* fijo) {
  if (!fijo) return;
  // 9 and 7 select the application branches and serve as iSentido in the read as well. The user
  // branches, 4 and 1, skip this check.
  if (selector == 9 || selector == 7) {
    // The first application read of the process checks the sending
    // directories against the general configuration.
    t_Aplicacion filtro{};
    filtro.iSentido = selector;
    t_Aplicacion* aplicaciones = nullptr;
    const int n = LeerAplicaciones(&filtro, &aplicaciones);
    const bool sigue = CompruebaDirectoriosEnvio(n, aplicaciones);
    // Freed before the decision, so the early return leaks nothing. free accepts the null that
    // remains if the read set no array.
    std::free(aplicaciones);
    if (!sigue) {
      finalizado_ = true;
      qz::ui::FinalizaProceso(-1);
      return;
    }
  }
  // takeChildren detaches the nodes without deleting them, so they are deleted here; otherwise
  // they would leak at each refresh.
  for (QTreeWidgetItem* hijo : fijo->takeChildren()) delete hijo;
  InsertaNodos(arbol_, fijo, RamaPerfiles(*this, selector));
}

// Codes 1 to 4 refresh one branch, 5 both user branches, 6 both application branches and 7 the
// four. Code 5, for example, fills the local users and then the remote ones.
void CAdminQZView::ActualizaArbol(int codigo) {
  // Override cursors are stacked, so this call needs the restore at the end; a return in between
  // would leave the wait cursor on.
  QGuiApplication::setOverrideCursor(Qt::WaitCursor);
  if (codigo == 1 || codigo == 5 || codigo == 7) RellenaRama(4, locales_);
  if (codigo == 2 || codigo == 5 || codigo == 7) RellenaRama(1, remotos_);
  if (codigo == 3 || codigo == 6 || codigo == 7) RellenaRama(9, firma_);
  if (codigo == 4 || codigo == 6 || codigo == 7) RellenaRama(7, verificacion_);
  QGuiApplication::restoreOverrideCursor();
}

// Describes a node by copies of its own text and of three ancestors' texts. For a user below an
// end node, padre is the end, abuelo the application and bisabuelo the purpose.
NodoElegido CAdminQZView::Elegido(QTreeWidgetItem* nodo) const {
  NodoElegido n;
  if (!nodo) return n;
  QTreeWidgetItem* padre = nodo->parent();
  QTreeWidgetItem* abuelo = padre ? padre->parent() : nullptr;
  QTreeWidgetItem* bisabuelo = abuelo ? abuelo->parent() : nullptr;
  n.fijo = TipoFijo(nodo);
  n.padreFijo = TipoFijo(padre);
  n.imagen = ImagenDe(nodo);
  n.texto = TextoDe(nodo);
  n.padre = TextoDe(padre);
  n.abuelo = TextoDe(abuelo);
  n.bisabuelo = TextoDe(bisabuelo);
  return n;
}

// The order matters: the new kind is worked out with the help of the previous one, the list is
// filled for that kind, and the signal goes last so that its receivers see both up to date.
void CAdminQZView::SeleccionCambiada() {
  tipoNodo_ = ClasificaNodo(Elegido(arbol_->currentItem()), tipoNodo_);
  MuestraLista();
  emit EstadoCambiado();
}

QTreeWidgetItem* CAdminQZView::ArbolActual() const { return arbol_->currentItem(); }

bool CAdminQZView::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto != arbol_ && objeto != lista_) return QWidget::eventFilter(objeto, evento);
  const bool lista = objeto == lista_;
  if (evento->type() == QEvent::FocusIn) {
    // Losing the focus is not tracked, so the last of the two controls to have it is still known
    // while a menu or dialog is open.
    focoLista_ = lista;
    emit EstadoCambiado();
    return false;
  }
  if (evento->type() != QEvent::KeyPress) return false;
  const auto* tecla = static_cast<QKeyEvent*>(evento);
  // With Shift, Ctrl or Alt the key is left to the control. The keypad flag is let through so that
  // the keypad's own Delete works too.
  if (tecla->modifiers() & ~Qt::KeypadModifier) return false;
  switch (tecla->key()) {
    case Qt::Key_Delete:
    case Qt::Key_Backspace:
      // Supr in the tree deletes what the node stands for; in the list,
      // the row's element.
      focoLista_ = lista;
      if (lista)
        ActuaSobreFila(*this, true);
      else
        OnEliminar(*this);
      return true;
    case Qt::Key_Space:
      // Space acts on the list's row from either control. The false sets it apart from deletion,
      // which passes true.
      ActuaSobreFila(*this, false);
      return true;
    default: return false;
  }
}

void CAdminQZView::MenuArbol(const QPoint& punto) {
  // The node under the mouse is selected first when the mouse is on its
  // picture or its text.
  if (QTreeWidgetItem* nodo = arbol_->itemAt(punto)) {
    const QRect fila = arbol_->visualItemRect(nodo);
    // The zone covers the icon, 8 pixels and the text: with a 20 pixel icon and a text of 60 it
    // reaches 88 pixels from the left edge of the node. A click farther right keeps the selection
    // as it was.
    const int ancho = arbol_->iconSize().width() + 8 + arbol_->fontMetrics().horizontalAdvance(nodo->text(0));
    if (punto.x() >= fila.left() && punto.x() <= fila.left() + ancho) arbol_->setCurrentItem(nodo);
  }
  if (!arbol_->currentItem()) return;
  // The command that the menu runs acts on the tree.
  arbol_->setFocus(Qt::MouseFocusReason);
  // Set directly, because no FocusIn arrives while the window is inactive. It must hold before
  // MenuPedido, whose receiver enables the commands by it.
  focoLista_ = false;
  // A scroll area reports the click in viewport coordinates, so the viewport does the mapping.
  emit MenuPedido(arbol_->viewport()->mapToGlobal(punto));
}

void CAdminQZView::MenuLista(const QPoint& punto) {
  // The list picks no row from the mouse position here; without a selected row there is no menu.
  if (lista_->FilaSeleccionada() < 0) return;
  lista_->setFocus(Qt::MouseFocusReason);
  focoLista_ = true;
  emit MenuPedido(lista_->viewport()->mapToGlobal(punto));
}

void CAdminQZView::MuestraLista() {
  const NodoElegido n = Elegido(arbol_->currentItem());
  textoNodo_ = n.texto;
  QFont fuente = qz::ui::CCambiaFuente::CreaFuenteArial();
  fuente.setPixelSize(15);
  titulo_->setFont(fuente);
  titulo_->PonColorTexto(QColor(22, 60, 182));
  // The contents depend on tipoNodo_, so a caller must have brought it up to date before.
  const ContenidoLista c = ListaDeNodo(*this, tipoNodo_, n);
  // The columns must be ready before the rows are added below.
  PreparaColumnas(c.cabeceras, *lista_);
  // Each fill gives the list a new selection model.
  if (lista_->selectionModel())
    connect(lista_->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { emit EstadoCambiado(); });
  for (const auto& fila : c.filas) AnadeFila(fila, *lista_);
  lista_->AmpliaColumnas();
  titulo_->setText(AQString(c.titulo));
}

// Opens the node and the whole subtree under it. Opening nodes pushes later ones down, so the
// scroll after the last expansion is what leaves the current node in view.
void CAdminQZView::ExpandeRama(QTreeWidgetItem* nodo) {
  if (!nodo) return;
  nodo->setExpanded(true);
  for (int i = 0; i < nodo->childCount(); ++i) ExpandeRama(nodo->child(i));
  if (arbol_->currentItem()) arbol_->scrollToItem(arbol_->currentItem());
}

void CAdminQZView::DobleClic(QTreeWidgetItem* nodo) {
  if (!nodo) return;
  const NodoElegido n = Elegido(nodo);
  QTreeWidgetItem* padre = nodo->parent();
  // The fixed parents are compared by pointer before the tests by text and picture, and a case
  // that matches returns, so the toggle at the end is not reached.
  if (padre && (padre == firma_ || padre == verificacion_)) {
    tipoNodo_ = kNodoAplicacion;
    for (QTreeWidgetItem* hijo : nodo->takeChildren()) delete hijo;
    InsertaNodos(arbol_, nodo, HijosAplicacion(*this, n.texto, padre == firma_));
    // The children have just been read again from the store; an application that has none goes to
    // its editor.
    if (nodo->childCount() == 0) EditaAplicacion(n.texto, 0);
    return;
  }
  if (padre && (padre == locales_ || padre == remotos_)) {
    tipoNodo_ = padre == locales_ ? kNodoLocales : kNodoRemotos;
    for (QTreeWidgetItem* hijo : nodo->takeChildren()) delete hijo;
    // n holds its own copies of the texts, and nodo is not used after this call, in case the edit
    // rebuilds the tree.
    EditaUsuario(n.texto, 0);
    return;
  }
  if (n.padre == kExtremoLocal && n.imagen == kImgUsuarioLocal) {
    EditaRelacion(n.texto, "", n.abuelo, 0);
    return;
  }
  // A user inside a group lies one level deeper: the end is now the grandparent, and the
  // application moves from abuelo to bisabuelo.
  if (n.abuelo == kExtremoLocal && n.imagen == kImgUsuarioLocal) {
    EditaRelacion(n.texto, "", n.bisabuelo, 0);
    return;
  }
  if (n.imagen == kImgGrupo) {
    // The editor opens for a group without members; with members below it the double click does
    // nothing more here.
    if (nodo->childCount() == 0) EditaGrupo(n.texto, n.abuelo, 0);
    return;
  }
  // Anything else expands or collapses, as the tree itself would.
  nodo->setExpanded(!nodo->isExpanded());
}


}  // namespace qz::admin
