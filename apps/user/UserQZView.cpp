/*
 * Builds the main view: a tree and a list, the menus and toolbar, and the commands for login, user
 * change and the signature service. Selecting a tree node leads to CambiaSeleccion, which turns
 * its place in the tree into a number in m_iTipoSeleccion; ActualizaLista then picks the rows to
 * list and raises command flags, and ActualizaAcciones turns the flags into enabled or disabled
 * actions. The fixed nodes kept in the m_h members and the name in m_sUsuario are what the
 * classification compares against, so the login has to come before the tree is built. The actions
 * must exist before any selection is handled.
 */
#include "apps/user/UserQZView.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>

#include "apps/user/ConexionesServidores.h"
#include "apps/user/DlgLogin.h"
#include "apps/user/UserQZApp.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/mensajes.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/EtiquetaColor.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ImagenesRecurso.h"
#include "ui/common/MainFrame.h"
#include "ui/common/Texto.h"

namespace qz::usuario {

namespace {

using qz::ui::AQString;

// The images of the list, by position: 0 application rows, 34 the logged
// user's rows, 35 other users' rows, 36 a commented file.
constexpr int kImagenesLista[] = {147, 150, 149, 148, 148, 147, 162, 148, 148, 167, 148, 289, 154,
                                  153, 151, 152, 155, 156, 159, 160, 146, 158, 161, 163, 164, 166,
                                  158, 164, 164, 164, 164, 164, 164, 164, 354, 355, 254};

// The tree's node images (also how a node tells what it is).
enum ImagenArbol { kImgAplicaciones = 0, kImgFirma = 1, kImgVerificacion = 2, kImgFicherosFirmar = 8 };
// Qt leaves the roles from UserRole upwards to the program. The image number is kept here because
// it can't be read back from the icon itself.
constexpr int kRolImagen = Qt::UserRole + 1;

// With a parent the node goes under it and `arbol` is not used; with a null parent it becomes a
// top-level node of `arbol`. Either way the tree ends up owning the node, so the pointer is good
// until the tree is cleared.
QTreeWidgetItem* NuevoNodo(QTreeWidgetItem* padre, QTreeWidget* arbol, const std::string& texto, int imagen) {
  auto* nodo = padre != nullptr ? new QTreeWidgetItem(padre) : new QTreeWidgetItem(arbol);
  nodo->setText(0, AQString(texto));
  nodo->setData(0, kRolImagen, imagen);
  // Node images are resources from 300 upwards: kImgFicherosFirmar, which is 8, shows resource
  // 308.
  nodo->setIcon(0, qz::ui::IconoRecurso(300 + imagen, 20));
  return nodo;
}

// A null node gives an empty string, so CambiaSeleccion can ask for ancestors that a node near the
// root doesn't have.
std::string TextoNodo(const QTreeWidgetItem* nodo) {
  return nodo != nullptr ? qz::ui::DeQString(nodo->text(0)) : std::string();
}

}  // namespace

// The view becomes a child of the main window, which therefore deletes it, and it keeps references
// to the window and to the application object: both must outlive it.
CUserQZView::CUserQZView(CUserQZApp& app, qz::ui::CMainFrame& marco) : QWidget(&marco), app_(app), marco_(marco) {
  setObjectName(QStringLiteral("CUserQZView"));
  // Menus open through this replaceable function. By default it blocks until the menu closes, and
  // the chosen action has been triggered by then.
  muestraMenu = [](QMenu& menu, const QPoint& punto) { menu.exec(punto); };

  arbol_ = new QTreeWidget(this);
  arbol_->setObjectName(QStringLiteral("c1000"));
  arbol_->setHeaderHidden(true);
  arbol_->setIconSize(QSize(20, 20));
  // With this policy the widget emits customContextMenuRequested, which MenuArbol answers, instead
  // of handling the event itself.
  arbol_->setContextMenuPolicy(Qt::CustomContextMenu);
  lista_ = new qz::ui::CListaGestionada(this);
  lista_->setObjectName(QStringLiteral("c1001"));
  lista_->setContextMenuPolicy(Qt::CustomContextMenu);
  icono_ = new QLabel(this);
  icono_->setObjectName(QStringLiteral("c207"));
  icono_->setPixmap(qz::ui::ImagenRecurso(207, 32));
  icono_->setAlignment(Qt::AlignCenter);
  usuario_ = new qz::ui::CEtiquetaColor(this);
  usuario_->setObjectName(QStringLiteral("c1003"));
  certificado_ = new qz::ui::CEtiquetaColor(this);
  certificado_->setObjectName(QStringLiteral("c1019"));
  for (QLabel* etiqueta : {static_cast<QLabel*>(usuario_), static_cast<QLabel*>(certificado_)}) {
    etiqueta->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    etiqueta->setTextInteractionFlags(Qt::TextSelectableByMouse);
    etiqueta->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  }
  marco_.PonControlesVista(lista_, arbol_, icono_, usuario_, certificado_);
  gestion_.CreaListaImagenes(std::vector<int>(std::begin(kImagenesLista), std::end(kImagenesLista)), *lista_);
  CreaAcciones();

  // Connected after CreaAcciones because a selection change ends in ActualizaAcciones, which uses
  // the actions without testing for null.
  connect(arbol_, &QTreeWidget::currentItemChanged, this, [this] { CambiaSeleccion(); });
  connect(arbol_, &QWidget::customContextMenuRequested, this, &CUserQZView::MenuArbol);
  connect(lista_, &QWidget::customContextMenuRequested, this, &CUserQZView::MenuLista);
  connect(lista_, &QAbstractItemView::clicked, this, &CUserQZView::ClickFila);
  // Widgets have no signal for gaining the focus, so the list's FocusIn is caught with an event
  // filter.
  lista_->installEventFilter(this);
}

// Entering the list by keyboard counts as a click on its row. The event is passed on, not
// consumed, so the list still does its own focus handling afterwards.
bool CUserQZView::eventFilter(QObject* objeto, QEvent* evento) {
  if (objeto == lista_ && evento->type() == QEvent::FocusIn) ClickFila();
  return QWidget::eventFilter(objeto, evento);
}

CUserQZView::~CUserQZView() = default;

// Creates an action owned by the view and records it in acciones_ under its id, where Accion finds
// it. The last three digits of the id choose the icon: an id ending in 045 takes resource 45. Ids
// must be unique, since a repeated one would replace the earlier entry.
QAction* CUserQZView::NuevaAccion(int id, const char* texto) {
  auto* accion = new QAction(AQString(texto), this);
  accion->setObjectName(QStringLiteral("c%1").arg(id));
  accion->setIcon(qz::ui::IconoRecurso(id % 1000, 16));
  // The icons are meant for the toolbar; menus show the text alone.
  accion->setIconVisibleInMenu(false);
  acciones_[id] = accion;
  return accion;
}

// An unknown id gives null. The callers in this file use the result directly, so an id has to be
// registered in CreaAcciones before it is used there.
QAction* CUserQZView::Accion(int id) const {
  const auto i = acciones_.find(id);
  return i != acciones_.end() ? i->second : nullptr;
}

// Fills the menus first, then the toolbar from the same action objects, so enabling or disabling
// one shows in both places. The signals are connected last, when each id they name is registered.
void CUserQZView::CreaAcciones() {
  QMenuBar* barra = marco_.menuBar();
  QMenu* usuario = barra->addMenu(AQString("&Usuario"));
  usuario->addAction(NuevaAccion(kOtroUsuario, "Entrar con otro Usuario"));
  usuario->addSeparator();
  usuario->addAction(NuevaAccion(kSalir, "&Salir"));

  // Kept in a member because this same menu also serves as the context menu of the tree and of the
  // list.
  operaciones_ = barra->addMenu(AQString("Operaciones"));
  operaciones_->setObjectName(QStringLiteral("menuOperaciones"));
  QMenu* fichero = operaciones_->addMenu(AQString("Fichero"));
  fichero->addAction(NuevaAccion(kFirmar, "Firmar"));
  fichero->addAction(NuevaAccion(kEliminarFirma, "Eliminar la firma"));
  fichero->addAction(NuevaAccion(kComentarios, "Comentarios"));
  fichero->addAction(NuevaAccion(kRechazar, "Rechazar/Mover/Eliminar"));
  QMenu* aplicacion = operaciones_->addMenu(AQString("Aplicación"));
  aplicacion->addAction(NuevaAccion(kHabilitar, "Habilitar (F)/Aceptar (V)"));
  aplicacion->addAction(NuevaAccion(kDeshabilitar, "Deshabilitar (F)/Rechazar (V)"));
  aplicacion->addAction(NuevaAccion(kValidar, "Validar la Emisión-Recepción"));
  aplicacion->addAction(NuevaAccion(kInicializar, "Inicializar"));
  aplicacion->addAction(NuevaAccion(kDescifrar, "Descifrar/descomprimir los ficheros (V)"));
  operaciones_->addAction(NuevaAccion(kMostrar, "Mostrar "));

  QMenu* consultas = barra->addMenu(AQString("Consultas"));
  consultas->addAction(NuevaAccion(kHash, "Hash de los ficheros"));
  consultas->addAction(NuevaAccion(kResumen, "Resumen de la Aplicación"));
  consultas->addAction(NuevaAccion(kConsultarLog, "Consultar Log"));
  consultas->addAction(NuevaAccion(kIntegridad, "Consulta de Integridad"));
  consultas->addSeparator();
  consultas->addAction(NuevaAccion(kActualizar, "Actualizar la información"));

  QMenu* ver = barra->addMenu(AQString("&Ver"));
  // This action comes from Qt already checkable and tied to the toolbar's visibility, so it needs
  // no connection and is entered in acciones_ by hand instead of through NuevaAccion.
  QAction* verHerramientas = marco_.BarraHerramientas()->toggleViewAction();
  verHerramientas->setText(AQString("&Barra de herramientas"));
  verHerramientas->setObjectName(QStringLiteral("c%1").arg(kVerBarraHerramientas));
  acciones_[kVerBarraHerramientas] = verHerramientas;
  ver->addAction(verHerramientas);
  QAction* verEstado = NuevaAccion(kVerBarraEstado, "Barra de &estado");
  verEstado->setCheckable(true);
  // Checked before the connection below is made, so building the menu doesn't call setVisible on
  // the status bar.
  verEstado->setChecked(true);
  connect(verEstado, &QAction::toggled, marco_.statusBar(), &QWidget::setVisible);
  ver->addAction(verEstado);

  QMenu* ayuda = barra->addMenu(AQString("Ay&uda"));
  ayuda->addAction(NuevaAccion(kAcercaDe, "&Acerca de UserQZ..."));

  // These two are in no menu, but they must be registered before the loop below looks them up for
  // the toolbar.
  NuevaAccion(kOtroCertificado, "Seleccionar otro certificado");
  NuevaAccion(kCorreo, "Enviar correo electrónico de notificación");
  QToolBar* herramientas = marco_.BarraHerramientas();
  for (int id : {kOtroUsuario, kFirmar, kEliminarFirma, kComentarios, kRechazar, kHabilitar, kDeshabilitar, kMostrar,
                 kResumen, kConsultarLog, kActualizar, kOtroCertificado, kCorreo, kAcercaDe}) {
    // The separators come before these ids, which splits the toolbar into groups of five, three,
    // three and three buttons.
    if (id == kHabilitar || id == kResumen || id == kOtroCertificado) herramientas->addSeparator();
    herramientas->addAction(Accion(id));
  }

  // Every menu brings its actions up to date as it opens, as a context menu does.
  for (QMenu* menu : barra->findChildren<QMenu*>())
    connect(menu, &QMenu::aboutToShow, this, &CUserQZView::ActualizaAcciones);

  connect(Accion(kOtroUsuario), &QAction::triggered, this, &CUserQZView::OnOtroUsuario);
  // Closing the window is the way out: the close filter in CUserQZApp::Ejecuta sees the event and
  // ends the loop with code 0, and Salida then does the final work.
  connect(Accion(kSalir), &QAction::triggered, &marco_, &QWidget::close);
  // Refreshing classifies the current node again and lists its rows anew; the tree itself is not
  // rebuilt.
  connect(Accion(kActualizar), &QAction::triggered, this, &CUserQZView::CambiaSeleccion);
  connect(Accion(kAcercaDe), &QAction::triggered, this, &CUserQZView::OnAcercaDe);
  connect(Accion(kFirmar), &QAction::triggered, this, &CUserQZView::OnFirmar);
  connect(Accion(kEliminarFirma), &QAction::triggered, this, &CUserQZView::OnEliminarFirma);
  ConectaComandosConsulta();
  ConectaComandosHabilitacion();
  ActualizaAcciones();
}

// Reads the flags and decides nothing itself: a flag other than zero enables its actions. Code
// that changes a flag has to call this, or wait for a menu to open, before the toolbar shows the
// change.
void CUserQZView::ActualizaAcciones() {
  for (int id : {kFirmar, kEliminarFirma, kRechazar}) Accion(id)->setEnabled(m_iFlagComandosFichero != 0);
  Accion(kMostrar)->setEnabled(m_iFlagMostrar != 0);
  for (int id : {kHabilitar, kDeshabilitar, kValidar, kInicializar})
    Accion(id)->setEnabled(m_iFlagComandosAplicacion != 0);
  Accion(kDescifrar)->setEnabled(m_iFlagDescifrar != 0);
  Accion(kComentarios)->setEnabled(m_iFlagComentarios != 0);
}

// Runs the first login and fills the view for that user. It returns false on a cancelled login,
// before any user data is stored, and CUserQZApp::Ejecuta then ends the program.
bool CUserQZView::PrimeraActualizacion() {
  qz::ui::CCambiaFuente::Aplica(this);
  usuario_->setToolTip(AQString("Usuario logeado"));
  certificado_->setToolTip(AQString("DN del certificado seleccionado para firmar y habilitar"));

  CDlgLogin login(app_.Flujo());
  if (qz::ui::EjecutaModal(login) != QDialog::Accepted) return false;
  m_sUsuario = login.m_sUsuario;
  // The login certificate and the one chosen for signing start out the same; the label shows
  // m_sDNCertificado.
  m_sDNLogin = login.m_sDNCertificado;
  m_sDNCertificado = login.m_sDNCertificado;
  m_sNumeroSerieLogin = login.m_sNumeroSerie;

  // The labels' face: Arial in the size the program's own face had.
  QFont fuente = qz::ui::CCambiaFuente::CreaFuenteArial();
  fuente.setPixelSize(17);
  for (qz::ui::CEtiquetaColor* e : {usuario_, certificado_}) {
    e->setFont(fuente);
    e->PonColorTexto(QColor::fromRgb(static_cast<QRgb>(0xFF000000u | kVerdeVista)));
  }
  setCallBackPass(qz::ui::PideClaveDisquete);
  ConstruyeArbol();
  // CUserQZApp::Salida disconnects the servers and asks about the signature service under this
  // name.
  app_.SetUsuario(m_sUsuario);
  MuestraTextos();
  return true;
}

void CUserQZView::MuestraTextos() {
  usuario_->setText(AQString(m_sUsuario));
  certificado_->setText(AQString(m_sDNCertificado));
}

// Throws the whole tree away and makes it again with its fixed nodes, starting on the files to
// sign. Used after the first login and after each change of user.
void CUserQZView::ConstruyeArbol() {
  // Clearing the tree would otherwise emit currentItemChanged and run CambiaSeleccion while the
  // m_h members still point to deleted nodes. The block lasts to the end of the method, which is
  // why CambiaSeleccion is called by hand below.
  const QSignalBlocker bloqueo(arbol_);
  arbol_->clear();
  m_hAplicaciones = NuevoNodo(nullptr, arbol_, "Aplicaciones", kImgAplicaciones);
  m_hFirma = NuevoNodo(m_hAplicaciones, arbol_, "De firma de ficheros", kImgFirma);
  m_hVerificacion = NuevoNodo(m_hAplicaciones, arbol_, "De verificación de firmas", kImgVerificacion);
  m_hFicherosFirmar = NuevoNodo(nullptr, arbol_, "Ficheros a firmar", kImgFicherosFirmar);
  arbol_->setCurrentItem(m_hFicherosFirmar);
  CambiaSeleccion();
  LlenaArbol();
}

// Gives -1 for a null node. A node without the stored role would read as 0, the same as
// kImgAplicaciones, so nodes should be made with NuevoNodo.
int CUserQZView::Imagen(const QTreeWidgetItem* nodo) {
  return nodo != nullptr ? nodo->data(0, kRolImagen).toInt() : -1;
}

// Classifies the current node by its ancestors. The fixed nodes are recognised by pointer; the
// others by how deep they hang under m_hFirma or m_hVerificacion, by their image and by whether
// their text is the logged user's name. What fits nowhere gets -1.
void CUserQZView::CambiaSeleccion() {
  const QTreeWidgetItem* nodo = arbol_->currentItem();
  const QTreeWidgetItem* padre = nodo != nullptr ? nodo->parent() : nullptr;
  const QTreeWidgetItem* abuelo = padre != nullptr ? padre->parent() : nullptr;
  const QTreeWidgetItem* bisabuelo = abuelo != nullptr ? abuelo->parent() : nullptr;
  m_sSeleccionado = TextoNodo(nodo);
  m_sPadre = TextoNodo(padre);
  m_sAbuelo = TextoNodo(abuelo);
  m_sBisabuelo = TextoNodo(bisabuelo);

  int tipo = -1;
  if (nodo == nullptr) tipo = -1;
  else if (nodo == m_hAplicaciones) tipo = 1;
  else if (nodo == m_hFirma) tipo = 2;
  else if (nodo == m_hVerificacion) tipo = 3;
  else if (nodo == m_hFicherosFirmar) tipo = 15;
  else if (m_sSeleccionado != m_sUsuario) {
    // Each level down moves the match one ancestor further. Under m_hFirma an application is 4;
    // below it, image 6 gives 8 (a user) and image 7 gives 13 (a group); a member inside that
    // group is 11.
    if (padre == m_hFirma) tipo = 4;
    else if (padre == m_hVerificacion) tipo = 5;
    else if (abuelo == m_hFirma) tipo = Imagen(nodo) == 6 ? 8 : (Imagen(nodo) == 7 ? 13 : -1);
    else if (abuelo == m_hVerificacion) tipo = Imagen(nodo) == 7 ? 14 : 10;
    else if (bisabuelo == m_hFirma) tipo = 11;
    else if (bisabuelo == m_hVerificacion) tipo = 12;
  } else {
    // The logged user's own node is 18 when it lies three levels below m_hFirma, inside a group,
    // and 6 otherwise. ActualizaLista needs the difference to know which ancestor is the
    // application.
    tipo = bisabuelo == m_hFirma ? 18 : 6;
  }
  // Must be stored before ActualizaLista runs, as its switch reads it.
  m_iTipoSeleccion = tipo;
  if (tipo == 12) m_sTextoSeleccion = "Validación de los ficheros recibidos. Usuario de grupo.";
  if (tipo == -1) m_sTextoSeleccion = "...";
  ActualizaLista();
}

// Lists the rows that belong to m_iTipoSeleccion, using the node texts CambiaSeleccion has just
// stored, and then brings the actions into line with the flags.
void CUserQZView::ActualizaLista() {
  // Lowered first, so that each case only has to raise what it grants and nothing carries over
  // from the previous node.
  m_iFlagComandosFichero = m_iFlagComandosAplicacion = m_iFlagDescifrar = m_iFlagComentarios = 0;
  switch (m_iTipoSeleccion) {
    case 1: ListaAplicaciones(11); break;
    case 2: ListaAplicaciones(9); break;
    case 3: ListaAplicaciones(7); break;
    case 4:
    case 5:
      m_sAplicacionActual = m_sSeleccionado;
      m_iFlagComandosAplicacion = 1;
      m_iFlagMostrar = 1;
      ListaUsuarios(m_sAplicacionActual);
      break;
    case 13:
    case 14:
      m_sAplicacionActual = m_sPadre;
      ListaMiembrosGrupo(m_sAplicacionActual, m_sSeleccionado);
      break;
    case 15:
      m_iFlagComandosFichero = 1;
      m_iFlagComentarios = 1;
      ListaFicherosAFirmar();
      break;
    case 6:
    case 18:
      m_iFlagComandosFichero = 1;
      m_iFlagComentarios = 1;
      // The user's own nodes differ from other users' only in the file commands raised above; the
      // listing is the same.
      [[fallthrough]];
    case 8:
    case 10:
    case 11:
    case 12:
      // Inside a group the path is application, group, user, so the application is the
      // grandparent; for types 6, 8 and 10 it is taken from the parent.
      m_sAplicacionActual = (m_iTipoSeleccion == 11 || m_iTipoSeleccion == 12 || m_iTipoSeleccion == 18)
                                ? m_sAbuelo
                                : m_sPadre;
      ListaFicherosUsuario(m_sAplicacionActual, m_sSeleccionado);
      break;
    default: break;
  }
  ActualizaAcciones();
}

void CUserQZView::MuestraTrabajando(const std::string& texto, int rango, int icono) {
  trabajando_.MuestraTrabajando(texto, rango, icono, 128);
}

void CUserQZView::AvanzaTrabajando() { trabajando_.AvanzaTrabajando(); }

void CUserQZView::OcultaTrabajando() { trabajando_.OcultaTrabajando(); }

// Makes sure the signature service is running, starting it if need be, and returns false when
// signing can't go on. Success is remembered and later calls return at once; a failure is not, so
// the next call tries again. On success the progress notice is left showing, while the failure
// exits hide it.
bool CUserQZView::CompruebaServiciosFirma() {
  if (m_bServiciosComprobados) return true;
  MuestraTrabajando("Comprobando si el servicio Signature Services está arrancado...", 3, 287);
  const EstadoServicio estado = EstadoServiciosFirma(2, m_sUsuario);
  CSecureLogQZ log;
  switch (estado) {
    case EstadoServicio::Fatal: OcultaTrabajando(); return false;
    case EstadoServicio::Proceso:
      log.slEscribeLog("El proceso Signature Services ya estaba arrancado.", "");
      MuestraTrabajando("El proceso Signature Services ya estaba arrancado.", 0, 0);
      break;
    // Running as a Windows service only brings a warning about some certificates; the check still
    // succeeds.
    case EstadoServicio::Servicio:
      CuadroMensaje("¡Atención!, Quillex Signature Services está arrancado como servicio Windows: desde este "
                    "UserQZ.exe no podrá realizar firmas modo XAdES con certificados que tengan habilitada la protección segura de clave "
                    "privada.",
                    TipoMensaje::Aviso);
      break;
    case EstadoServicio::Ninguno: {
      MuestraTrabajando("Arrancando el proceso Signature Services...", 0, 0);
      std::string comando, error;
      const bool arrancado = ArrancaProcesoFirma(m_sUsuario, comando, error);
      // A failed start with an error text is reported here. One without any text falls through to
      // the next test and gets the general message.
      if (!arrancado && !error.empty()) {
        OcultaTrabajando();
        CuadroMensaje("Ha habido un error ejecutando " + comando + ": " + error, TipoMensaje::Stop);
        return false;
      }
      // A start that reports success is confirmed by asking for the state again. If the start
      // failed, the state isn't asked for at all.
      if (!arrancado || EstadoServiciosFirma(1, m_sUsuario) != EstadoServicio::Proceso) {
        OcultaTrabajando();
        CuadroMensaje("El proceso Signature Services no se ha podido arrancar desde \"" + comando +
                          "\", UserQZ finalizará.\nEste servicio es necesario para firmar y validar los ficheros de "
                          "las aplicaciones cuyo modo de firma es de tipo XAdES.\nConsulte con el Administrador de "
                          "Quillex/QZ para resolver el problema.",
                      TipoMensaje::Stop);
        return false;
      }
      // Set only once the process is confirmed, because Salida relies on it to decide whether the
      // process is this program's to stop.
      app_.m_bProcesoFirmaArrancado = true;
      log.slEscribeLog("El proceso Signature Services se ha arrancado correctamente.", "");
      MuestraTrabajando("El proceso Signature Services se ha arrancado correctamente.", 0, 0);
      break;
    }
  }
  m_bServiciosComprobados = true;
  return true;
}

// Changes the user without leaving the program. The new data is written only after the login is
// accepted, so until then the members still hold the previous user's.
void CUserQZView::OnOtroUsuario() {
  if (CuadroMensaje("Se va a terminar la sesión.", TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) !=
      IDOK)
    return;
  marco_.showMinimized();
  CDlgLogin login(app_.Flujo());
  if (qz::ui::EjecutaModal(login) != QDialog::Accepted) return;
  arbol_->collapseItem(m_hAplicaciones);
  // The rows are emptied and the list redrawn before the new name is stored, so the previous
  // user's rows don't stay under it.
  lista_->Filas().Vacia();
  lista_->Refresca();
  m_sUsuario = login.m_sUsuario;
  m_sDNLogin = login.m_sDNCertificado;
  m_sDNCertificado = login.m_sDNCertificado;
  m_sNumeroSerieLogin = login.m_sNumeroSerie;
  // Set before ConstruyeArbol, so the application object already has the new name while the tree
  // is filled.
  app_.SetUsuario(m_sUsuario);
  MuestraTextos();
  ConstruyeArbol();
  marco_.showNormal();
}

void CUserQZView::OnAcercaDe() {
  // __DATE__ is the day this source file was compiled; a build that doesn't recompile it keeps
  // showing the earlier date.
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  qz::ui::PlantillaAcercaDe p;
  p.titulo = "Acerca de UserQZ";
  p.tamano = QSize(285, 66);
  p.icono = QRect(11, 17, 21, 20);
  p.lineas = {
      {1058, "UserQZ Versión 6.0", QRect(40, 10, 180, 8)},
      {1057, "Copyright (C) " + f.anio + " Los autores de QuillexQZ", QRect(40, 22, 180, 8)},
      {1056, "Fecha de compilación: " + f.dia + "/" + f.mes + "/" + f.anio, QRect(40, 34, 180, 8)},
  };
  p.boton = QRect(228, 7, 50, 14);
  p.botones.push_back(qz::ui::BotonLogo(QRect(228, 26, 50, 30)));
  qz::ui::CAboutDlg caja(p, this);
  qz::ui::EjecutaModal(caja);
}

// Accepting the event stops it here. Otherwise it would go up to the main window, where Qt offers
// its own menu for showing and hiding toolbars.
void CUserQZView::contextMenuEvent(QContextMenuEvent* evento) { evento->accept(); }

// Opens the operations menu for application nodes, the direct children of m_hFirma and
// m_hVerificacion. A right click on another node just selects it, and one on empty space does
// nothing.
void CUserQZView::MenuArbol(const QPoint& punto) {
  QTreeWidgetItem* nodo = arbol_->itemAt(punto);
  if (nodo == nullptr) return;
  // Selecting first runs CambiaSeleccion when the node changes, so the commands act on the node
  // under the pointer and not on the earlier one.
  arbol_->setCurrentItem(nodo);
  const QTreeWidgetItem* padre = nodo->parent();
  if (padre == nullptr || (padre != m_hFirma && padre != m_hVerificacion)) return;
  ActualizaAcciones();
  // The point comes in the coordinates of the viewport, not of the whole widget, so the viewport
  // has to convert it.
  muestraMenu(*operaciones_, arbol_->viewport()->mapToGlobal(punto));
}

// Without a selected row there is nothing to act on and no menu opens. Otherwise the row is
// handled as a click first, so that the menu opens for that row.
void CUserQZView::MenuLista(const QPoint& punto) {
  if (lista_->FilaSeleccionada() < 0) return;
  ClickFila();
  muestraMenu(*operaciones_, lista_->viewport()->mapToGlobal(punto));
}

}  // namespace qz::usuario
