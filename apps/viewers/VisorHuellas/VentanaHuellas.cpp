/*
 * Puts the dialog up at once and fills it later. The constructor builds the widgets around an
 * unloaded model and starts a thread that loads another model of its own. That thread touches no
 * widget: it posts the result to the window, and Carga, on the window's thread, swaps the model
 * in, points the table adapter at it and settles the summary and the accept button. Delivery needs
 * a running event loop. Aceptar then asks that same model to accept the files.
 */
#include "apps/viewers/VisorHuellas/VentanaHuellas.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/mensajes.h"
#include "ui/common/Fuentes.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::huellas {

using qz::ui::AQString;
using qz::ui::RutaAQString;

namespace {

constexpr qz::ui::Columna kColumnas[] = {{"Fichero", 200}, {"Hash (SHA-256)", 700}, {"Estado", 100}};

}  // namespace

// The rows of the model as a list: the cells of a file that keeps the files
// from being accepted are red. A file whose hash could not be computed
// shows why in its place.
class ModeloTablaHuellas : public qz::ui::ModeloTabla {
 public:
  void Pon(const ModeloHuellas* m) { modelo_ = m; }
  // No rows until Pon has given a model; Celda and Marcada lean on this, as they use the pointer
  // untested.
  int Filas() const override { return modelo_ != nullptr ? static_cast<int>(modelo_->Filas().size()) : 0; }
  std::string Celda(int fila, int columna) const override {
    const Fila& f = modelo_->Filas()[static_cast<std::size_t>(fila)];
    switch (columna) {
      case 0: return qz::ui::DeQString(RutaAQString(f.nombre));  // a file name, not cp1252
      case 1: return f.detalle.empty() ? f.huella : f.detalle;
      case 2: return TextoEstado(f.estado);
      default: return {};
    }
  }
  bool Marcada(int fila, int /*columna*/) const override {
    const Estado e = modelo_->Filas()[static_cast<std::size_t>(fila)].estado;
    return e != Estado::Nuevo && e != Estado::Coincide;
  }

 private:
  const ModeloHuellas* modelo_ = nullptr;
};

VentanaHuellas::VentanaHuellas(const Argumentos& argumentos, QWidget* padre)
    : QDialog(padre), argumentos_(argumentos),
      modelo_(std::make_unique<ModeloHuellas>(argumentos.directorio, argumentos.lista)) {
  setObjectName(QStringLiteral("VisorHuellas"));
  setWindowTitle(AQString("Huellas de varios ficheros - ") + RutaAQString(argumentos.lista));
  auto* capa = new QVBoxLayout(this);
  auto* directorio = new QLabel(AQString("Ficheros del directorio ") + RutaAQString(argumentos.directorio), this);
  directorio->setObjectName(QStringLiteral("cDirectorio"));
  capa->addWidget(directorio);

  tabla_ = std::make_unique<ModeloTablaHuellas>();
  vista_ = new qz::ui::TablaMarcada(this);
  vista_->setObjectName(QStringLiteral("cFicheros"));
  vista_->PonColumnas(kColumnas);
  vista_->PonModelo(tabla_.get());
  vista_->horizontalHeader()->setStretchLastSection(true);
  capa->addWidget(vista_);

  resumen_ = new QLabel(AQString("Calculando el hash de los ficheros..."), this);
  resumen_->setObjectName(QStringLiteral("cResumen"));
  capa->addWidget(resumen_);

  auto* botones = new QDialogButtonBox(this);
  if (!argumentos_.soloVer) {
    aceptar_ = botones->addButton(AQString("Aceptar"), QDialogButtonBox::AcceptRole);
    aceptar_->setObjectName(QStringLiteral("c1"));
    aceptar_->setEnabled(false);
  }
  QPushButton* cerrar =
      botones->addButton(AQString(argumentos_.soloVer ? "Cerrar" : "Cancelar"), QDialogButtonBox::RejectRole);
  cerrar->setObjectName(QStringLiteral("c2"));
  if (aceptar_) connect(aceptar_, &QPushButton::clicked, this, [this] { Aceptar(); });
  connect(cerrar, &QPushButton::clicked, this, &QDialog::reject);
  capa->addWidget(botones);
  resize(1060, 420);
  qz::ui::CCambiaFuente::Aplica(this);

  // The thread works on its own copy of the arguments and uses the window only as the receiver of
  // the posted call. The shared_ptr keeps the posted lambda copyable, which a captured unique_ptr
  // would not, and Carga moves the model out of it.
  trabajo_ = std::jthread([this, a = argumentos_] {
    auto m = std::make_shared<std::unique_ptr<ModeloHuellas>>(std::make_unique<ModeloHuellas>(a.directorio, a.lista));
    auto error = std::make_shared<std::string>();
    const bool bien = (*m)->Carga(*error);
    QMetaObject::invokeMethod(
        this, [this, m, error, bien] { Carga(std::move(*m), bien, *error); }, Qt::QueuedConnection);
  });
}

VentanaHuellas::~VentanaHuellas() {
  // The worker posts to this window, so it must end while the window is whole; closing early waits
  // for the hashing to finish. A call still queued is dropped by Qt with its receiver.
  if (trabajo_.joinable()) trabajo_.join();
  vista_->PonModelo(nullptr);  // the list goes before its view
}

void VentanaHuellas::Carga(std::unique_ptr<ModeloHuellas> modelo, bool bien, const std::string& error) {
  modelo_ = std::move(modelo);
  tabla_->Pon(modelo_.get());
  vista_->Refresca();
  // Set on failure too: it tells that the worker has delivered, not that the load went well. After
  // a failure the accept button stays disabled, as the constructor left it.
  cargada_ = true;
  if (!bien) {
    fallo_ = true;
    resumen_->setText(AQString(error));
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return;
  }
  resumen_->setText(AQString(modelo_->Resumen()));
  if (aceptar_) aceptar_->setEnabled(modelo_->Aceptable());
}

void VentanaHuellas::Aceptar() {
  std::string error;
  // A failure leaves the window open with its rows; only success ends the dialog as accepted.
  if (!modelo_->Acepta(error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return;
  }
  accept();
}

}  // namespace qz::huellas
