// The main view of UserQZ: the tree of the user's applications (c1000), the
// list of what is selected (c1001), the logged user (c1003) and the DN of
// the certificate in use (c1019). Every command of the menu bar, the tool
// bar and the context menus is one QAction named "c<id>", enabled by the
// view's command flags, so a context menu always shows what the menu bar
// shows.
#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/workflow/ComentariosDatos.h"
#include "crypto/QuillexKR.h"
#include "ui/common/DlgTrabajando.h"
#include "ui/common/GestionLista.h"

struct t_Aplicacion;

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz::ui {
class CMainFrame;
class CEtiquetaColor;
struct IdentidadesDN;
}  // namespace qz::ui

namespace qz::usuario {

class CUserQZApp;

// The command ids of the menus and the tool bar.
enum Comando : int {
  kFirmar = 32771,
  kEliminarFirma = 32772,
  kHabilitar = 32773,
  kActualizar = 32774,
  kOtroUsuario = 32778,
  kDeshabilitar = 32780,
  kCorreo = 32785,
  kMostrar = 32786,
  kValidar = 32788,
  kDescifrar = 32790,
  kConsultarLog = 32791,
  kIntegridad = 32792,
  kResumen = 32794,
  kRechazar = 32797,
  kOtroCertificado = 32806,
  kComentarios = 32807,
  kHash = 32816,
  kInicializar = 32819,
  kAcercaDe = 57664,
  kSalir = 57665,
  kVerBarraHerramientas = 59392,
  kVerBarraEstado = 59393,
};

// The cells of the file lists.
// An amount: "1.234.567,50"; -100 (no total) "-"; -1 (not of the norm) "?";
// any other value below -1 empty.
std::string CeldaImporte(double importe);
// The signers joined by ", "; a single blank when there are none.
std::string CeldaFirmantes(const std::vector<std::string>& firmantes);
// The commenters joined by ", ", the logged user's name followed by "*".
std::string CeldaComentadores(const std::vector<std::string>& autores, const std::string& usuario);
// The identity the logged user signs with: of several found, the first
// whose serial number begins the login's, else the first; none when none
// was found.
KR_CERT_ID* IdentidadDeLaSerie(qz::ui::IdentidadesDN& identidades, const std::string& serieLogin);
// The text of a state table for a state number; "-" for one outside it.
std::string TextoEstado(const char* const* tabla, int numero, int estado);

// The view's own colour (labels, background).
inline constexpr unsigned kVerdeVista = 0x278B22;  // RGB(39,139,34)

class CUserQZView : public QWidget {
  Q_OBJECT

 public:
  CUserQZView(CUserQZApp& app, qz::ui::CMainFrame& marco);
  ~CUserQZView() override;

  // The first update: fonts, tips, the list's images, the login (false when
  // it was cancelled: the program ends with 0) and the tree.
  bool PrimeraActualizacion();

  QAction* Accion(int id) const;
  QMenu* MenuOperaciones() const { return operaciones_; }
  QTreeWidget* Arbol() const { return arbol_; }
  qz::ui::CListaGestionada* Lista() const { return lista_; }

  // Enables every action by the command flags.
  void ActualizaAcciones();
  // Refills the list for the selection kind (clearing the command flags
  // but the show flag).
  void ActualizaLista();
  // The selection change of the tree (also "Actualizar la información").
  void CambiaSeleccion();

  // The view's wait window.
  void MuestraTrabajando(const std::string& texto, int rango, int icono);
  void AvanzaTrabajando();
  void OcultaTrabajando();

  // The XML-signature service check before XAdES files are listed: at most
  // once per build of the files-to-sign list (the flag below). False when
  // the program must end (the service could not be started).
  bool CompruebaServiciosFirma();

  // The whole tree: the fixed nodes, "Ficheros a firmar" selected (its list
  // built), then the application nodes.
  void ConstruyeArbol();
  // The tree's application nodes from the logged user's relations.
  void LlenaArbol();
  // The applications of the logged user's relations whose record can be
  // read (filter 11 all, 9 signing, 7 verification), in relation order.
  int DameAplicacionesUsuario(int filtro, std::vector<std::string>& nombres);
  // The users of an application: local users and the automatic signer only
  // under a signing application, remote users only under a verification
  // one; with their group (empty: none) and signing level.
  int DameUsuariosAplicacion(const std::string& aplicacion, std::vector<std::string>& usuarios,
                             std::vector<std::string>& grupos, std::vector<int>& niveles);
  // The distinct authors of the comments on a data file, in the order found.
  int DameComentadoresFichero(const std::string& fichero, std::vector<std::string>& autores);
  // The window's width at which the widest of the file lists shows every
  // column whole at its title's width.
  int AnchoVentanaListas() const;
  // A click on a list row (and the list taking the focus): the flags.
  void ClickFila();

  // "Firmar" and "Eliminar la firma".
  void OnFirmar();
  void OnEliminarFirma();
  // Enabling, accepting, disabling, rejecting, validating, initialising,
  // decrypting, double click and reject/move/delete commands.
  void ConectaComandosHabilitacion();
  // The enable worker: kEstadoPorLeer reads the application's state and
  // asks for confirmation; 3 (signed, not enabled) is what the sign and
  // reject/move/delete commands know, and asks nothing.
  static constexpr int kEstadoPorLeer = -1000;
  void HabilitaAplicacion(int conocido);
  // 1 when the certificate may sign for the application (its checks pass,
  // or the user signs with one out of its dates all the same), else 0.
  static int CompruebaCertificadoFirma(KR_CERT_ID* id, const t_Aplicacion& aplicacion);
  void OnDeshabilitar();
  void OnValidar();
  void OnInicializar();
  void OnDescifrar();
  void DobleClickFila();
  void OnRechazar();
  // The comment files of the application's data files, appended to
  // `comentarios`; their number.
  int CuentaComentariosAplicacion(const std::string& aplicacion, std::vector<std::string>& comentarios);
  // Deletes them (each failure shown), then tells how many were attempted.
  int BorraComentariosAplicacion(const std::string& aplicacion, const std::vector<std::string>& comentarios);
  // The application a disable, validate or initialise command works on,
  // read into `a`; empty, after a box, when none is selected.
  std::string AplicacionDelComando(t_Aplicacion& a);
  // The row of `aplicacion` in an application list shows its state again.
  void PonEstadoFilaAplicacion(const std::string& aplicacion);
  // Runs a viewer on a file (with an option, empty for none): 1 when the
  // user accepted it, 0 to stop (the viewer or this said why).
  int CodigoSalidaVisor(const std::string& visor, const std::string& opcion, const std::string& fichero);

  // Show, comments and query commands
  void OnMostrar();
  void OnComentarios();
  void OnHash();
  void OnResumen();
  void OnConsultarLog();
  void OnIntegridad();
  void OnCorreo();
  void OnOtroCertificado();
  // The comments directory: <profiles>/log/Comentarios, or ./log/Comentarios.
  std::string DirectorioComentarios();
  // The comment files of one data file (a name or a path: only its last
  // component counts), as full paths, in the directory listing's order.
  int DameComentariosFichero(const std::string& fichero, std::vector<std::string>& rutas);
  // How the commands of this family are connected (from CreaAcciones).
  void ConectaComandosConsulta();

  // Commands of this view.
  void OnOtroUsuario();
  void OnAcercaDe();

  // How a context menu is shown (tests replace it): the menu at a global
  // point.
  std::function<void(QMenu& menu, const QPoint& punto)> muestraMenu;

  // Selection and command state.
  int m_iTipoSeleccion = 0;
  int m_iFlagComandosFichero = 0;
  int m_iFlagMostrar = 0;
  int m_iFlagComandosAplicacion = 0;
  int m_iFlagDescifrar = 0;
  int m_iFlagComentarios = 0;
  bool m_bServiciosComprobados = false;
  std::string m_sSeleccionado, m_sPadre, m_sAbuelo, m_sBisabuelo;
  std::string m_sTextoSeleccion;
  std::string m_sAplicacionActual;
  std::string m_sUsuario;
  std::string m_sDNCertificado;
  std::string m_sDNLogin;
  std::string m_sNumeroSerieLogin;
  std::string m_sCorreo;  // always empty: the mail dialog's preset

  // The fixed nodes.
  QTreeWidgetItem* m_hAplicaciones = nullptr;
  QTreeWidgetItem* m_hFirma = nullptr;
  QTreeWidgetItem* m_hVerificacion = nullptr;
  QTreeWidgetItem* m_hFicherosFirmar = nullptr;

 protected:
  void contextMenuEvent(QContextMenuEvent* evento) override;
  // The list taking the focus (a click, the tab key, a closed box) acts
  // as a row click.
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  void ListaAplicaciones(int filtro);
  void ListaUsuarios(const std::string& aplicacion);
  void ListaMiembrosGrupo(const std::string& aplicacion, const std::string& grupo);
  void ListaFicherosUsuario(const std::string& aplicacion, const std::string& usuario);
  void ListaFicherosAFirmar();
  // The names in the comments directory, read once per build of a file list.
  void LeeComentarios();
  // Appends a row and draws it at once.
  void AnadeFilaVisible(const std::vector<std::string>& textos, int imagen, int imagenUltima);
  void CreaAcciones();
  QAction* NuevaAccion(int id, const char* texto);
  void MuestraTextos();
  void MenuArbol(const QPoint& punto);
  void MenuLista(const QPoint& punto);
  // The tree node's image index.
  static int Imagen(const QTreeWidgetItem* nodo);

  CUserQZApp& app_;
  qz::ui::CMainFrame& marco_;
  QTreeWidget* arbol_;
  qz::ui::CListaGestionada* lista_;
  qz::ui::CGestionLista gestion_;
  qz::ui::CEtiquetaColor* usuario_;
  qz::ui::CEtiquetaColor* certificado_;
  QLabel* icono_;
  QMenu* operaciones_ = nullptr;
  std::map<int, QAction*> acciones_;
  qz::ui::Trabajando trabajando_;
  std::vector<std::string> comentarios_;
  // Which of them are a file's, as the users were when they were read.
  std::optional<qz::flujo::ComentariosDeDatos> comentadores_;
  bool comentariosLeidos_ = false;
  QElapsedTimer dibujoLista_;
};

}  // namespace qz::usuario
