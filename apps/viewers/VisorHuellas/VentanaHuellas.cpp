#include "apps/viewers/VisorHuellas/VentanaHuellas.h"

#include <QAbstractTableModel>
#include <QBrush>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "platform/mensajes.h"
#include "ui/common/Texto.h"

namespace qz::huellas {

using qz::ui::AQString;

namespace {

struct Columna {
  const char* titulo;
  int ancho;
};
constexpr Columna kColumnas[] = {{"Fichero", 200}, {"Hash (SHA-256)", 700}, {"Estado", 100}};

}  // namespace

// The rows of the model as a table: files that keep the files from being
// accepted are red; the full error text is the tool tip.
class ModeloTablaHuellas : public QAbstractTableModel {
 public:
  void Pon(const ModeloHuellas* m) {
    beginResetModel();
    modelo_ = m;
    endResetModel();
  }
  int rowCount(const QModelIndex& p = {}) const override {
    return p.isValid() || !modelo_ ? 0 : static_cast<int>(modelo_->Filas().size());
  }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : 3; }
  QVariant headerData(int s, Qt::Orientation o, int rol) const override {
    if (o == Qt::Horizontal && rol == Qt::DisplayRole && s >= 0 && s < 3) return AQString(kColumnas[s].titulo);
    return {};
  }
  QVariant data(const QModelIndex& i, int rol) const override {
    if (!modelo_ || !i.isValid()) return {};
    const Fila& f = modelo_->Filas()[static_cast<std::size_t>(i.row())];
    const bool mala = f.estado != Estado::Nuevo && f.estado != Estado::Coincide;
    switch (rol) {
      case Qt::DisplayRole:
        return AQString(i.column() == 0 ? f.nombre : i.column() == 1 ? f.huella : std::string(TextoEstado(f.estado)));
      case Qt::ToolTipRole:
        return AQString(f.detalle.empty() ? (i.column() == 1 ? f.huella : f.nombre) : f.detalle);
      case Qt::ForegroundRole:
        return mala ? QVariant(QBrush(Qt::red)) : QVariant();
      case Qt::FontRole:
        return i.column() == 1 ? QVariant(QFontDatabase::systemFont(QFontDatabase::FixedFont)) : QVariant();
      default:
        return {};
    }
  }

 private:
  const ModeloHuellas* modelo_ = nullptr;
};

VentanaHuellas::VentanaHuellas(const Argumentos& argumentos, QWidget* padre)
    : QDialog(padre), argumentos_(argumentos),
      modelo_(std::make_unique<ModeloHuellas>(argumentos.directorio, argumentos.lista)) {
  setObjectName(QStringLiteral("VisorHuellas"));
  setWindowTitle(AQString("Huellas de varios ficheros - " + argumentos.lista));
  auto* capa = new QVBoxLayout(this);
  auto* directorio = new QLabel(AQString("Ficheros del directorio " + argumentos.directorio), this);
  directorio->setObjectName(QStringLiteral("cDirectorio"));
  capa->addWidget(directorio);

  tabla_ = new ModeloTablaHuellas;
  tabla_->setParent(this);
  vista_ = new QTableView(this);
  vista_->setObjectName(QStringLiteral("cFicheros"));
  vista_->setModel(tabla_);
  vista_->setSelectionBehavior(QAbstractItemView::SelectRows);
  vista_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  vista_->verticalHeader()->hide();
  vista_->setWordWrap(false);
  for (int c = 0; c < 3; ++c) vista_->setColumnWidth(c, kColumnas[c].ancho);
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

  trabajo_ = std::jthread([this, a = argumentos_] {
    auto m = std::make_shared<std::unique_ptr<ModeloHuellas>>(std::make_unique<ModeloHuellas>(a.directorio, a.lista));
    auto error = std::make_shared<std::string>();
    const bool bien = (*m)->Carga(*error);
    QMetaObject::invokeMethod(
        this, [this, m, error, bien] { Carga(std::move(*m), bien, *error); }, Qt::QueuedConnection);
  });
}

VentanaHuellas::~VentanaHuellas() {
  if (trabajo_.joinable()) trabajo_.join();
}

void VentanaHuellas::Carga(std::unique_ptr<ModeloHuellas> modelo, bool bien, const std::string& error) {
  modelo_ = std::move(modelo);
  tabla_->Pon(modelo_.get());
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
  if (!modelo_->Acepta(error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return;
  }
  accept();
}

}  // namespace qz::huellas
