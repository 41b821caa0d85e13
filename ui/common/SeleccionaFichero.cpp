#include "ui/common/SeleccionaFichero.h"

#include <sys/stat.h>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QListView>
#include <QLocale>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QStringList>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <vector>

#include "platform/mensajes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

std::vector<std::string> Trozos(const std::string& texto) {
  std::vector<std::string> trozos;
  std::size_t inicio = 0;
  while (inicio < texto.size()) {
    const std::size_t barra = texto.find('|', inicio);
    const std::string trozo = texto.substr(inicio, barra == std::string::npos ? std::string::npos : barra - inicio);
    if (trozo.empty()) break;  // "||" ends the list
    trozos.push_back(trozo);
    if (barra == std::string::npos) break;
    inicio = barra + 1;
  }
  return trozos;
}

// "*.*" becomes "*" (built by appending: GCC 12 warns falsely on replace).
std::string SinTodos(const std::string& texto) {
  std::string r;
  for (std::size_t i = 0; i < texto.size();) {
    if (texto.compare(i, 3, "*.*") == 0) {
      r += '*';
      i += 3;
    } else {
      r += texto[i++];
    }
  }
  return r;
}

bool EsUnidad(const std::string& ruta) {
  return ruta.size() >= 2 && ruta[1] == ':' &&
         ((ruta[0] >= 'A' && ruta[0] <= 'Z') || (ruta[0] >= 'a' && ruta[0] <= 'z'));
}

// The file dialog's list over Qt's file system model, whose sizes and
// dates follow the system's locale (the C one gives "Dec") and whose
// folders are "Folder": these three columns in the program's locale,
// Spanish (PreparaAplicacion).
class ListaEnEspanol : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& indice, int rol) const override {
    const auto* ficheros = qobject_cast<const QFileSystemModel*>(sourceModel());
    if (rol != Qt::DisplayRole || ficheros == nullptr || indice.column() < kTamano)
      return QIdentityProxyModel::data(indice, rol);
    const QModelIndex origen = mapToSource(indice);
    const bool carpeta = ficheros->isDir(origen);
    const QLocale local;
    switch (indice.column()) {
      case kTamano: return carpeta ? QString() : local.formattedDataSize(ficheros->size(origen));
      case kTipo: return carpeta ? QStringLiteral("Carpeta") : QIdentityProxyModel::data(indice, rol);
      case kFecha: return local.toString(ficheros->lastModified(origen), QStringLiteral("d MMM yyyy H:mm"));
      default: return QIdentityProxyModel::data(indice, rol);
    }
  }

 private:
  // The columns of QFileSystemModel.
  static constexpr int kTamano = 1, kTipo = 2, kFecha = 3;
};

// Every column at least as wide as its title and cells, and the places on
// the left as theirs, as the rows and what is known of them (kinds come
// later than names) arrive; while the dialog is up with a folder listed, it
// grows to show the columns, within its screen: never wider than the
// screen's room, and moved so that none of it is off the screen.
class AjusteColumnas : public QObject {
 public:
  AjusteColumnas(QFileDialog& dialogo, QAbstractItemModel& lista) : QObject(&dialogo), dialogo_(dialogo) {
    dialogo.installEventFilter(this);
    pendiente_.setSingleShot(true);
    pendiente_.setInterval(0);
    connect(&pendiente_, &QTimer::timeout, this, [this] { Ajusta(); });
    // Many changes come in a row: one adjustment for them.
    connect(&lista, &QAbstractItemModel::dataChanged, &pendiente_, qOverload<>(&QTimer::start));
    connect(&lista, &QAbstractItemModel::rowsInserted, &pendiente_, qOverload<>(&QTimer::start));
  }

  // A folder has been listed (its rows come from a worker of Qt's).
  void Listada() {
    listada_ = true;
    pendiente_.start();
  }

 protected:
  bool eventFilter(QObject* objeto, QEvent* evento) override {
    // Shown: the layout has given every part its size.
    if (objeto == &dialogo_ && evento->type() == QEvent::Show) pendiente_.start();
    return QObject::eventFilter(objeto, evento);
  }

 private:
  void Ajusta() {
    if (!dialogo_.isVisible()) return;
    auto* vista = dialogo_.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (vista == nullptr) return;
    QHeaderView* cabecera = vista->header();
    const QAbstractItemView& columnas = *vista;
    for (int c = 0; c < cabecera->count(); ++c) {
      const int ancho = std::max(cabecera->sectionSizeHint(c), columnas.sizeHintForColumn(c));
      if (cabecera->sectionSize(c) < ancho) cabecera->resizeSection(c, ancho);
    }
    // The places take their room from the list (at once), which the
    // dialog then gives back.
    auto* lugares = dialogo_.findChild<QListView*>(QStringLiteral("sidebar"));
    auto* division = dialogo_.findChild<QSplitter*>(QStringLiteral("splitter"));
    if (lugares != nullptr && division != nullptr && division->count() == 2) {
      const int ancho = lugares->sizeHintForColumn(0) + 2 * lugares->frameWidth() + 4;
      const QList<int> tamanos = division->sizes();
      if (tamanos[0] < ancho) division->setSizes({ancho, std::max(0, tamanos[0] + tamanos[1] - ancho)});
    }
    // Once a folder is listed. Its rows and what is known of them arrive
    // after Qt says it is listed, one batch at a time: each adjustment that
    // finds the columns wider than the list grows the dialog again.
    if (!listada_) return;
    // What the columns want beyond what the list has.
    const int falta = cabecera->length() + 2 * vista->frameWidth() + vista->verticalScrollBar()->sizeHint().width() -
                      vista->width();
    if (falta <= 0) return;
    const QScreen* pantalla = dialogo_.screen();
    if (pantalla == nullptr) return;
    // Never wider than the screen's room, its frame included (the columns
    // are then cut, with their tool tips, or scroll); and moved back onto
    // the screen as far as it grew off it, with its buttons.
    const QRect sitio = pantalla->availableGeometry();
    const int marco = dialogo_.frameGeometry().width() - dialogo_.width();
    const int ancho = std::min(dialogo_.width() + falta, sitio.width() - marco);
    if (ancho <= dialogo_.width()) return;
    dialogo_.resize(ancho, dialogo_.height());
    QRect fuera = dialogo_.frameGeometry();
    if (fuera.right() > sitio.right()) fuera.moveRight(sitio.right());
    if (fuera.left() < sitio.left()) fuera.moveLeft(sitio.left());
    if (fuera.topLeft() != dialogo_.frameGeometry().topLeft()) dialogo_.move(fuera.topLeft());
  }

  QFileDialog& dialogo_;
  QTimer pendiente_;
  bool listada_ = false;
};

}  // namespace

void PreparaDialogoFicheros(QFileDialog& dialogo) {
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  auto* lista = new ListaEnEspanol(&dialogo);
  dialogo.setProxyModel(lista);
  auto* ficheros = qobject_cast<QFileSystemModel*>(lista->sourceModel());
  if (ficheros == nullptr) return;
  auto* ajuste = new AjusteColumnas(dialogo, *lista);
  QObject::connect(ficheros, &QFileSystemModel::directoryLoaded, ajuste, [ajuste] { ajuste->Listada(); });
}

QString FiltroQt(const std::string& filtro) {
  const std::vector<std::string> trozos = Trozos(filtro);
  QStringList filtros;
  for (std::size_t i = 0; i + 1 < trozos.size(); i += 2) {
    std::string descripcion = trozos[i];
    // Its own patterns are only shown: the ones that follow filter.
    const std::size_t parentesis = descripcion.rfind('(');
    if (parentesis != std::string::npos && descripcion.back() == ')') descripcion.resize(parentesis);
    while (!descripcion.empty() && descripcion.back() == ' ') descripcion.pop_back();
    std::string patrones = trozos[i + 1];
    for (char& c : patrones)
      if (c == ';') c = ' ';
    const std::string sinTodos = SinTodos(patrones);
    patrones.assign(1, '(');
    patrones.append(sinTodos).push_back(')');
    filtros << AQString(descripcion.empty() ? patrones : SinTodos(descripcion) + " " + patrones);
  }
  return filtros.join(QStringLiteral(";;"));
}

std::optional<std::string> EligeFichero(const PeticionSeleccion& peticion, QWidget* padre) {
  const bool guardar = peticion.modo == ModoSeleccion::Guardar;
  std::string inicial = peticion.inicial;
  for (;;) {
    QFileDialog dialogo(padre);
    dialogo.setObjectName(QStringLiteral("SeleccionaFichero"));
    PreparaDialogoFicheros(dialogo);
    dialogo.setOption(QFileDialog::DontResolveSymlinks);
    dialogo.setAcceptMode(guardar ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialogo.setFileMode(peticion.modo == ModoSeleccion::AbrirExistente ? QFileDialog::ExistingFile
                                                                        : QFileDialog::AnyFile);
    if (guardar) {
      // The question about an existing file is ours, through the message seam.
      dialogo.setOption(QFileDialog::DontConfirmOverwrite);
      dialogo.setWindowTitle(AQString("Guardar como"));
      dialogo.setLabelText(QFileDialog::Accept, AQString("Guardar"));
    }
    const QString filtros = FiltroQt(peticion.filtro);
    if (!filtros.isEmpty()) dialogo.setNameFilter(filtros);

    if (inicial.empty() || EsUnidad(inicial)) {
      dialogo.setDirectory(QDir::home());
    } else {
      const std::size_t barra = inicial.find_last_of('/');
      const std::string directorio =
          barra == std::string::npos ? std::string() : inicial.substr(0, barra == 0 ? 1 : barra);
      const std::string nombre = barra == std::string::npos ? inicial : inicial.substr(barra + 1);
      if (!directorio.empty()) dialogo.setDirectory(RutaAQString(directorio));
      if (nombre.find_first_of("*?") != std::string::npos) {
        // A mask names what to list, not a file.
        dialogo.setNameFilter(AQString(SinTodos(nombre)) +
                              (filtros.isEmpty() ? QString() : QStringLiteral(";;") + filtros));
      } else if (!nombre.empty()) {
        dialogo.selectFile(RutaAQString(inicial));
      }
    }
    if (EjecutaModal(dialogo) != QDialog::Accepted) return std::nullopt;
    const QStringList elegidos = dialogo.selectedFiles();
    if (elegidos.isEmpty()) return std::nullopt;
    const std::string elegido = RutaDeQString(elegidos.front());
    if (!guardar) return elegido;
    // Whatever the answer, the dialog comes back on the name just chosen.
    inicial = elegido;
    if (peticion.admite && !peticion.admite(elegido)) continue;
    struct stat st;
    if (::lstat(elegido.c_str(), &st) == 0 &&
        CuadroMensaje(DeQString(QFileInfo(elegidos.front()).fileName()) + " ya existe.\n¿Desea reemplazarlo?",
                      TipoMensaje::Aviso, BotonesMensaje::SiNo, IDNO, "Confirmar Guardar como") != IDYES)
      continue;
    return elegido;
  }
}

std::string SeleccionaFichero(std::string inicial, const std::string& filtro, QWidget* padre, bool abrir) {
  PeticionSeleccion peticion;
  peticion.inicial = inicial;
  peticion.filtro = filtro;
  peticion.modo = abrir ? ModoSeleccion::Abrir : ModoSeleccion::Guardar;
  return EligeFichero(peticion, padre).value_or(inicial);
}

}  // namespace qz::ui
