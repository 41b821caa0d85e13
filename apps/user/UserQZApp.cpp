#include "apps/user/UserQZApp.h"

#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>

#include <algorithm>

#include "apps/user/ConexionesServidores.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/mensajes.h"
#include "platform/registry.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/MainFrame.h"

namespace qz::usuario {

namespace {

// Closing the main window ends the event loop.
class FiltroCierre : public QObject {
 public:
  explicit FiltroCierre(QEventLoop& bucle) : bucle_(bucle) {}
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    if (evento->type() == QEvent::Close) bucle_.exit(0);
    return QObject::eventFilter(objeto, evento);
  }

 private:
  QEventLoop& bucle_;
};

}  // namespace

CUserQZApp::CUserQZApp() : flujo_(std::make_unique<CFicherosAplicacionQZ>()) {}

CUserQZApp::~CUserQZApp() = default;

int CUserQZApp::Ejecuta() {
  // Without the registry file nothing of the installation can be found:
  // said first, and nothing else.
  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty()) {
    CuadroMensaje(falta, TipoMensaje::Stop);
    return 1;
  }
  qz::ui::RegistraDialogosCertificados();
  marco_ = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
  vista_ = new CUserQZView(*this, *marco_);
  marco_->setCentralWidget(vista_);
  // Wide enough for the file lists' columns, where the screen has the room.
  int ancho = kAnchoVentana;
  if (const QScreen* pantalla = QGuiApplication::primaryScreen())
    ancho = std::max(ancho, std::min(vista_->AnchoVentanaListas(), pantalla->availableGeometry().width()));
  marco_->resize(ancho, kAltoVentana);
  qz::ui::EstableceVentanaPrincipal(marco_.get());
  if (!vista_->PrimeraActualizacion()) {
    // A cancelled first login: the program ends before its window shows.
    qz::ui::EstableceVentanaPrincipal(nullptr);
    return 0;
  }
  if (codigoPendiente_ >= 0) return Salida(codigoPendiente_);
  marco_->show();
  marco_->raise();
  marco_->activateWindow();

  QEventLoop bucle;
  FiltroCierre filtro(bucle);
  marco_->installEventFilter(&filtro);
  bucle_ = &bucle;
  const int codigo = bucle.exec();
  bucle_ = nullptr;
  marco_->removeEventFilter(&filtro);
  marco_->hide();
  return Salida(codigo);
}

void CUserQZApp::Termina(int codigo) {
  if (bucle_ != nullptr) bucle_->exit(codigo);
  else codigoPendiente_ = codigo;
}

int CUserQZApp::Salida(int codigo) {
  DesconectaServidores(usuario_);
  // Only a process this program started is stopped: one that was running
  // before belongs to somebody else.
  if (m_bProcesoFirmaArrancado && EstadoServiciosFirma(1, usuario_) == EstadoServicio::Proceso) {
    std::string comando, error;
    if (!ParaProcesoFirma(comando, error))
      CuadroMensaje("Ha habido un error ejecutando " + comando + ": " + error, TipoMensaje::Stop);
    if (EstadoServiciosFirma(1, usuario_) == EstadoServicio::Proceso)
      CuadroMensaje("El servicio Signature Services no se ha podido detener desde \"" + comando +
                        "\".\nConsulte con el Administrador de Quillex/QZ para resolver el problema.",
                    TipoMensaje::Stop);
  }
  qz::ui::EstableceVentanaPrincipal(nullptr);
  return codigo;
}

}  // namespace qz::usuario
