/*
 * Builds the administrator's frame around the main view and wires up its commands. The constructor
 * makes the actions from one table, as children named by their ids, and menus, tool bar,
 * connections and enabling fetch them back through Accion, so the table has to be processed first.
 * Triggers go to the frame's own methods or to command functions that receive the view; in return
 * the view's EstadoCambiado and MenuPedido signals renew the enabled state. Resizes of the frame
 * and of the view both end in ColocaControles, which places title, list and tree by hand.
 */
#include "apps/admin/VentanaAdmin.h"

#include <QAction>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include "apps/admin/ComandosVista.h"
#include "apps/admin/DlgAcercaDe.h"
#include "apps/admin/DlgConfiguracion.h"
#include "apps/admin/VistaAdmin.h"
#include "ui/common/EtiquetaColor.h"
#include "ui/common/GestionLista.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;

namespace {

// The pointers refer to string literals. A null ayuda leaves the action with no status tip and
// with the tool tip that Qt derives from its text.
struct Comando {
  int id;
  const char* texto;
  const char* ayuda;  // status prompt "\n" tool tip
};

// The name given here is the one Accion looks for, "c32775" for id 32775. The parent owns the
// action and deletes it.
QAction* CreaAccion(QWidget* padre, const Comando& c) {
  auto* accion = new QAction(AQString(c.texto), padre);
  accion->setObjectName(QStringLiteral("c%1").arg(c.id));
  if (c.ayuda) {
    const std::string ayuda = c.ayuda;
    // The part before the line break goes to the status bar and the rest to the tool tip. A text
    // without a break, such as that of 32786, serves whole for both, since substr with npos runs
    // to the end.
    const std::size_t salto = ayuda.find('\n');
    accion->setStatusTip(AQString(ayuda.substr(0, salto)));
    accion->setToolTip(AQString(salto == std::string::npos ? ayuda : ayuda.substr(salto + 1)));
  }
  return accion;
}

}  // namespace

// The tree's column is fixed and the list takes the remaining width. For cx 900 and cy 600 the
// tree is 297 by 545, the list 597 by 515 and the title 592 wide; the list ends at x 897, three
// pixels short of the edge.
ColocacionAdmin ColocaVistaAdmin(int cx, int cy, const QRect& tituloActual) {
  ColocacionAdmin c;
  c.titulo = QRect(305, tituloActual.y(), cx - 308, tituloActual.height());
  c.lista = QRect(300, 30, cx - 303, cy - 85);
  c.arbol = QRect(3, 0, 297, cy - 55);
  return c;
}

CMainFrame::CMainFrame(QWidget* padre) : QMainWindow(padre), vista_(new CAdminQZView(this)) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(AQString("Administrador de Quillex/QZ"));
  setCentralWidget(vista_);
  // Lets eventFilter see the view's own resizes, which can happen while the frame keeps its size.
  vista_->installEventFilter(this);

  const Comando comandos[] = {
      {32782, "&Configuraciones generales", nullptr},
      {57665, "&Salir", nullptr},
      {32775, "Nuevo", "Nuevo\nNuevo"},
      {32794, "Nuevo grupo/Condiciones para firma mancomunada",
       "Nuevo grupo/Condiciones para firma mancomunada\nNuevo grupo/Añadir condiciones para firma mancomunada"},
      {32774, "Editar", "Editar\nEditar"},
      {32773, "Eliminar", "Eliminar\nEliminar"},
      {32786, "Alta con copia", "Alta con copia de una aplicación"},
      {32780, "Generar certificado (en extremo receptor)",
       "En el extremo receptor, genera un fichero firmado con el certificado con el que el emisor cifrará y el "
       "receptor descifrará.\nEn el extremo receptor, genera un fichero firmado con el certificado con el que el "
       "emisor cifrará y el receptor descifrará."},
      {32779, "Insertar certificado (en extremo emisor)",
       "En el extremo emisor, inserta el certificado con el que el emisor cifrará y el receptor descifrará\nEn el "
       "extremo emisor, inserta el certificado con el que el emisor cifrará y el receptor descifrará"},
      {32776, "Actualizar", "Refresco de información\nRefresco de información"},
      {32777, "Nuevo grupo/Condiciones para firma mancomunada",
       "Crear grupo o Reglas mancomunadas para la aplicación\nNuevo grupo/Condiciones para firma mancomunada"},
      {32795, "&Consultar Log", "Consultar el Log\nConsultar el Log"},
      {57664, "&Acerca de AdminQZ...", nullptr},
  };
  // Accion finds the commands from here on; before this loop it would return null to the calls
  // below.
  for (const Comando& c : comandos) addAction(CreaAccion(this, c));
  auto a = [this](int id) { return Accion(id); };
  a(32776)->setShortcut(QKeySequence(Qt::Key_F5));

  QMenu* administrador = menuBar()->addMenu(QStringLiteral("&Administrador"));
  administrador->addAction(a(32782));
  administrador->addSeparator();
  administrador->addAction(a(57665));
  QMenu* operaciones = operaciones_ = menuBar()->addMenu(QStringLiteral("&Operaciones"));
  for (int id : {32775, 32794, 32774, 32773, 32786}) operaciones->addAction(a(id));
  operaciones->addSeparator();
  QMenu* certificado = operaciones->addMenu(QStringLiteral(" "));
  certificado->addAction(a(32780));
  certificado->addAction(a(32779));
  operaciones->addSeparator();
  operaciones->addAction(a(32776));
  QMenu* ver = menuBar()->addMenu(QStringLiteral("&Ver"));
  QMenu* consultas = menuBar()->addMenu(QStringLiteral("&Consultas"));
  consultas->addAction(a(32795));
  QMenu* ayuda = menuBar()->addMenu(QStringLiteral("Ay&uda"));
  ayuda->addAction(a(57664));

  auto* barra = addToolBar(QStringLiteral("Barra de herramientas"));
  barra->setObjectName(QStringLiteral("c59392"));
  barra->setIconSize(QSize(18, 18));
  barra->setMovable(true);
  // A 0 stands for a separator. The buttons are the same action objects that
  // ActualizaEstadoComandos enables, so they need no upkeep of their own.
  for (int id : {32775, 32774, 32773, 0, 32777, 0, 32776, 0, 32795, 57664}) {
    if (id == 0)
      barra->addSeparator();
    else
      barra->addAction(a(id));
  }
  // The tree and list keep the focus when a tool button is pressed.
  for (QWidget* w : barra->findChildren<QWidget*>()) w->setFocusPolicy(Qt::NoFocus);
  // Qt keeps this action's check mark in step with the bar's visibility. The status bar offers no
  // such action, so verEstado is made by hand.
  QAction* verBarra = barra->toggleViewAction();
  verBarra->setText(QStringLiteral("Barra de &herramientas"));
  ver->addAction(verBarra);
  auto* verEstado = new QAction(QStringLiteral("Barra de &estado"), this);
  verEstado->setObjectName(QStringLiteral("c59393"));
  verEstado->setCheckable(true);
  // Set before the connection, so the initial mark does not run the handler.
  verEstado->setChecked(true);
  connect(verEstado, &QAction::toggled, this, [this](bool si) { statusBar()->setVisible(si); });
  ver->addAction(verEstado);
  // The first statusBar() call creates the bar, so it is there from the start, as the check mark
  // says.
  statusBar()->showMessage(QStringLiteral("Preparado"));

  connect(a(57665), &QAction::triggered, this, &QMainWindow::close);
  connect(a(57664), &QAction::triggered, this, [this] { MuestraAcercaDe(); });
  connect(a(32782), &QAction::triggered, this, [this] { OnConfiguracionesGenerales(); });
  connect(a(32780), &QAction::triggered, this, [this] { OnGenerarCertificado(*vista_); });
  connect(a(32779), &QAction::triggered, this, [this] { OnInsertarCertificado(*vista_); });
  connect(a(32786), &QAction::triggered, this, [this] { OnAltaConCopia(*vista_); });
  connect(a(32776), &QAction::triggered, this, [this] { Actualizar(); });
  connect(a(32775), &QAction::triggered, this, [this] { OnNuevo(*vista_); });
  connect(a(32774), &QAction::triggered, this, [this] { OnEditar(*vista_); });
  connect(a(32773), &QAction::triggered, this, [this] { OnEliminar(*vista_); });
  // Two actions lead to one command: 32794 sits in the menu and 32777 on the tool bar, with
  // different help texts.
  for (int id : {32794, 32777})
    connect(a(id), &QAction::triggered, this, [this] { OnNuevoGrupoCondiciones(*vista_); });
  connect(a(32795), &QAction::triggered, this, [this] { OnConsultarLog(*vista_); });

  // The commands' enabling follows the focus, the node and the row, and is
  // renewed before a menu shows.
  connect(vista_, &CAdminQZView::EstadoCambiado, this, [this] { ActualizaEstadoComandos(); });
  connect(operaciones, &QMenu::aboutToShow, this, [this] { ActualizaEstadoComandos(); });
  // The function is looked up when a menu is asked for, so a replacement assigned later takes
  // effect. exec returns once the menu closes.
  muestraMenu = [](QMenu& menu, const QPoint& global) { menu.exec(global); };
  connect(vista_, &CAdminQZView::MenuPedido, this, [this](const QPoint& global) {
    // Renewed here as well, because a replaced muestraMenu may not raise aboutToShow.
    ActualizaEstadoComandos();
    muestraMenu(*operaciones_, global);
  });
  // Must follow the creation of the actions, whose pointers it uses directly.
  ActualizaEstadoComandos();
  resize(900, 600);
}

// Only the frame's direct children are searched, not the view's or a dialog's. An unknown id gives
// null, so callers must pass ids from the table.
QAction* CMainFrame::Accion(int id) const {
  return findChild<QAction*>(QStringLiteral("c%1").arg(id), Qt::FindDirectChildrenOnly);
}

void CMainFrame::ColocaControles() {
  // The client area of the frame: the window without its menu (which is
  // only laid out once the frame shows).
  const int cx = width();
  // isVisibleTo tells whether the menu will show once the frame does, so its height counts even
  // while the frame is hidden, when isVisible would be false.
  const int cy = height() - (menuBar()->isVisibleTo(this) ? menuBar()->height() : 0);
  ColocacionAdmin c = ColocaVistaAdmin(cx, cy, vista_->Titulo()->geometry());
  // The tool bar and the status bar may take more room than the layout
  // counts on: the list and the tree end inside the view, so that the
  // list's horizontal scroll bar never lies under the status bar.
  const int fondo = vista_->height() - 1;
  // QRect::bottom() is the last row inside. A list at y 30 and 515 high ends at row 544; in a view
  // 500 high it is cut at 499 and becomes 470 high.
  for (QRect* r : {&c.lista, &c.arbol})
    if (r->bottom() > fondo) r->setBottom(fondo);
  vista_->Titulo()->setGeometry(c.titulo);
  vista_->Lista()->setGeometry(c.lista);
  vista_->Arbol()->setGeometry(c.arbol);
}

// Both this and eventFilter may place the controls for one change; the same sizes give the same
// places, so repeating it does no harm.
void CMainFrame::resizeEvent(QResizeEvent* e) {
  QMainWindow::resizeEvent(e);
  ColocaControles();
}

bool CMainFrame::eventFilter(QObject* objeto, QEvent* e) {
  // The view changes size without the frame when the menu or a bar comes
  // or goes (the frame's first show, "Barra de estado").
  if (objeto == vista_ && e->type() == QEvent::Resize) ColocaControles();
  // The event is observed and not consumed, so the view still receives its resize.
  return QMainWindow::eventFilter(objeto, e);
}

bool CMainFrame::Arranca() {
  // Centred on the desktop, so that the login dialog, centred on the frame,
  // comes up in the middle of the screen too.
  if (const QScreen* pantalla = screen()) {
    // move() takes the outer corner of the window, so the rectangle that is centred includes the
    // decoration.
    QRect r = frameGeometry();
    r.moveCenter(pantalla->availableGeometry().center());
    move(r.topLeft());
  }
  if (!vista_->OnInitialUpdate()) return false;
  show();
  return true;
}

void CMainFrame::OnConfiguracionesGenerales() {
  CDlgConfiguracion dialogo(this);
  dialogo.Ejecuta();
}

void CMainFrame::MuestraAcercaDe() {
  // The next profile access reads "path" again.
  vista_->m_szDirPerfiles[0] = '\0';
  CDlgAcercaDe acerca(this);
  // The directory is cleared before this refresh, which therefore already looks the path up again.
  if (acerca.Ejecuta()) Actualizar();
}

// A refresh that reports false closes the window.
void CMainFrame::Actualizar() {
  if (!OnActualizar(*vista_)) close();
}

// Worked out anew from the node, the focus, the node's kind and whether a row is selected (index 0
// or higher), with nothing remembered between calls.
void CMainFrame::ActualizaEstadoComandos() {
  const EstadoComandos e = ReglasComandos(vista_->NodoActual(), vista_->ListaConFoco(), vista_->TipoNodo(),
                                          vista_->Lista()->FilaSeleccionada() >= 0);
  Accion(32775)->setEnabled(e.nuevo);
  Accion(32774)->setEnabled(e.editar);
  Accion(32773)->setEnabled(e.eliminar);
  // Copying and the two new-group commands share one flag. Commands not named in this method, such
  // as refresh and log, keep their state.
  for (int id : {32786, 32794, 32777}) Accion(id)->setEnabled(e.copia);
}

}  // namespace qz::admin
