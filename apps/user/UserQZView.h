// The main view of UserQZ: the tree of the user's applications (c1000), the
// list of what is selected (c1001), the logged user (c1003) and the DN of
// the certificate in use (c1019). Every command of the menu bar, the tool
// bar and the context menus is one QAction named "c<id>", enabled by the
// view's command flags, so a context menu always shows what the menu bar
// shows.
#pragma once

#include <QWidget>

#include <functional>
#include <map>
#include <string>

#include "ui/common/DlgTrabajando.h"
#include "ui/common/GestionLista.h"

class QAction;
class QLabel;
class QMenu;
class QTreeWidget;
class QTreeWidgetItem;

namespace qz::ui {
class CMainFrame;
class CEtiquetaColor;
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

 private:
  void CreaAcciones();
  QAction* NuevaAccion(int id, const char* texto);
  void ConstruyeArbol();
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
};

}  // namespace qz::usuario
