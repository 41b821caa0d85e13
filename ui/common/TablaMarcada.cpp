/*
 * Shows a Qt-free list in a table view. The view works through an adapter, made by PonColumnas,
 * that answers Qt's requests from the ModeloTabla it points at, and a delegate that handles tool
 * tips and the colour of selected cells. The adapter holds its own row count, so Qt learns of
 * added or removed rows only through Refresca or FilasAnadidas. Columns come first and the model
 * second: a model given while there is no adapter is not kept. When widths follow the content,
 * each of these changes ends in a measuring pass.
 */
#include "ui/common/TablaMarcada.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QPalette>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QToolTip>

#include <algorithm>

#include "ui/common/Colores.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

Qt::Alignment Alinea(Alineacion a) {
  switch (a) {
    case Alineacion::Izquierda: return Qt::AlignLeft | Qt::AlignVCenter;
    case Alineacion::Centro: return Qt::AlignHCenter | Qt::AlignVCenter;
    case Alineacion::Derecha: return Qt::AlignRight | Qt::AlignVCenter;
  }
  // Reached only by a value outside the enumeration, which is then aligned left.
  return Qt::AlignLeft | Qt::AlignVCenter;
}

// Tool tips only for cells that do not show their whole text.
class DelegadoAyuda : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  bool helpEvent(QHelpEvent* evento, QAbstractItemView* vista, const QStyleOptionViewItem& opcion,
                 const QModelIndex& indice) override {
    if (evento->type() != QEvent::ToolTip || !indice.isValid())
      return QStyledItemDelegate::helpEvent(evento, vista, opcion, indice);
    // The width is measured on the text as shown, while the tip gives the ToolTipRole text, which
    // can still carry a field's padding blanks.
    const QString texto = indice.data(Qt::DisplayRole).toString();
    const int anchoTexto = QFontMetrics(opcion.font).horizontalAdvance(texto);
    const int anchoColumna = vista->visualRect(indice).width();
    if (texto.isEmpty() || !NecesitaAyuda(anchoTexto, anchoColumna, indice.column())) {
      // Takes away a tip left over from a neighbouring cell; returning true ends the event here.
      QToolTip::hideText();
      return true;
    }
    QToolTip::showText(evento->globalPos(), indice.data(Qt::ToolTipRole).toString(), vista->viewport(),
                       vista->visualRect(indice));
    return true;
  }

 protected:
  // A field found wrong keeps its red on a selected row.
  void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override {
    QStyledItemDelegate::initStyleOption(opcion, indice);
    const QVariant texto = indice.data(Qt::ForegroundRole);
    if (texto.canConvert<QColor>() && texto.value<QColor>() == QColor(kRojo))
      opcion->palette.setColor(QPalette::HighlightedText, QColor(kRojo));
  }
};

// Selected rows light, with dark text, so that red text reads on them.
void SeleccionClara(QWidget* vista) {
  QPalette paleta = vista->palette();
  // Both groups are set so that the selection looks the same when the window loses the focus.
  for (QPalette::ColorGroup grupo : {QPalette::Active, QPalette::Inactive}) {
    paleta.setColor(grupo, QPalette::Highlight, QColor(kAzulSeleccion));
    paleta.setColor(grupo, QPalette::HighlightedText, QColor(Qt::black));
  }
  vista->setPalette(paleta);
}

}  // namespace

// Leaves 5 pixels of margin in the first column and 10 in the others: in a column 100 wide, a text
// gets a tip from 95 pixels on in column 0 and from 90 on elsewhere.
bool NecesitaAyuda(int anchoTexto, int anchoColumna, int columna) {
  return anchoTexto >= anchoColumna - (columna == 0 ? 5 : 10);
}

// The column table is copied, but its titles are still the caller's pointers and must outlive the
// adapter.
AdaptadorTabla::AdaptadorTabla(std::span<const Columna> columnas, QObject* padre)
    : QAbstractTableModel(padre), columnas_(columnas.begin(), columnas.end()) {}

// The model is only pointed at, so it must outlive its use here; null empties the table.
// Highlights are row numbers of the old content and are dropped with it.
void AdaptadorTabla::PonModelo(const ModeloTabla* modelo) {
  beginResetModel();
  modelo_ = modelo;
  filas_ = modelo_ != nullptr ? modelo_->Filas() : 0;
  resaltadas_.clear();
  endResetModel();
}

void AdaptadorTabla::CambiaColumnas(std::span<const Columna> columnas) {
  beginResetModel();
  columnas_.assign(columnas.begin(), columnas.end());
  resaltadas_.clear();
  endResetModel();
}

// Goes through a full reset, which reads the row count again but also loses the highlights and the
// view's selection.
void AdaptadorTabla::Refresca() { PonModelo(modelo_); }

// Announces only the new rows, so selection and highlights stay: with 10 rows known and 13 in the
// model, rows 10 to 12 are inserted. An equal count does nothing, so texts changed in existing
// rows need Refresca.
void AdaptadorTabla::FilasAnadidas() {
  const int ahora = modelo_ != nullptr ? modelo_->Filas() : 0;
  // Fewer rows than before cannot be an addition, so the table is read afresh.
  if (ahora < filas_) return Refresca();
  if (ahora == filas_) return;
  beginInsertRows(QModelIndex(), filas_, ahora - 1);
  filas_ = ahora;
  endInsertRows();
}

void AdaptadorTabla::Resalta(int fila, bool si) {
  // A row already in the wanted state sends no signal, which spares a repaint.
  if (fila < 0 || fila >= filas_ || Resaltada(fila) == si) return;
  if (si) resaltadas_.insert(fila);
  else resaltadas_.erase(fila);
  emit dataChanged(index(fila, 0), index(fila, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void AdaptadorTabla::QuitaResaltes() {
  // The set is emptied before the signals go out, because views answer them by calling data, which
  // must already find the rows plain. Its rows are all below filas_, since whatever could lower
  // that count clears the set.
  const std::set<int> antes = std::move(resaltadas_);
  resaltadas_.clear();
  for (int fila : antes)
    emit dataChanged(index(fila, 0), index(fila, columnCount() - 1), {Qt::BackgroundRole, Qt::ForegroundRole});
}

void AdaptadorTabla::PonImagenes(std::vector<QIcon> imagenes) {
  imagenes_ = std::move(imagenes);
  if (filas_ > 0) emit dataChanged(index(0, 0), index(filas_ - 1, columnCount() - 1), {Qt::DecorationRole});
}

int AdaptadorTabla::rowCount(const QModelIndex& padre) const { return padre.isValid() ? 0 : filas_; }

int AdaptadorTabla::columnCount(const QModelIndex& padre) const {
  return padre.isValid() ? 0 : static_cast<int>(columnas_.size());
}

QVariant AdaptadorTabla::data(const QModelIndex& indice, int rol) const {
  if (modelo_ == nullptr || !indice.isValid() || indice.row() >= filas_) return {};
  const int fila = indice.row();
  const int columna = indice.column();
  switch (rol) {
    case Qt::DisplayRole: return AQString(TextoMostrado(*modelo_, fila, columna));
    // The tip gives the cell's full text, except for names from disk, which appear in their
    // displayable form here too.
    case Qt::ToolTipRole:
      if (modelo_->ColumnaDeNombres(columna)) return AQString(TextoMostrado(*modelo_, fila, columna));
      return AQString(modelo_->Celda(fila, columna));
    case Qt::TextAlignmentRole: return QVariant::fromValue(Alinea(columnas_[static_cast<std::size_t>(columna)].alineacion));
    // The order sets the priority: the red of a wrong field wins over a highlighted row, and that
    // over the model's own colour.
    case Qt::ForegroundRole: {
      if (modelo_->Marcada(fila, columna)) return QColor(kRojo);
      if (Resaltada(fila)) return QApplication::palette().color(QPalette::HighlightedText);
      const unsigned color = modelo_->ColorTexto(fila, columna);
      // The model's colour has no alpha byte. Black, 0x000000, can still be asked for, as it
      // differs from kColorTextoLista, 0xFF000000.
      if (color != ModeloTabla::kColorTextoLista) return QColor::fromRgb(static_cast<QRgb>(color | 0xFF000000u));
      return {};
    }
    case Qt::DecorationRole: {
      const int imagen = modelo_->Imagen(fila, columna);
      // An index without an image, as before PonImagenes is called, shows no icon.
      if (imagen < 0 || static_cast<std::size_t>(imagen) >= imagenes_.size()) return {};
      return imagenes_[static_cast<std::size_t>(imagen)];
    }
    case Qt::BackgroundRole:
      if (Resaltada(fila)) return QApplication::palette().color(QPalette::Highlight);
      return {};
    default: return {};
  }
}

QVariant AdaptadorTabla::headerData(int seccion, Qt::Orientation orientacion, int rol) const {
  if (orientacion != Qt::Horizontal || seccion < 0 || seccion >= columnCount()) return {};
  const Columna& c = columnas_[static_cast<std::size_t>(seccion)];
  if (rol == Qt::DisplayRole) return AQString(c.titulo);
  if (rol == Qt::TextAlignmentRole) return QVariant::fromValue(Alinea(c.alineacion));
  return {};
}

TablaMarcada::TablaMarcada(QWidget* padre) : QTableView(padre) {
  setShowGrid(true);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setWordWrap(false);
  // The view does not take ownership of a delegate, so the parent given here is what frees it.
  setItemDelegate(new DelegadoAyuda(this));
  verticalHeader()->hide();
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);
  SeleccionClara(this);
}

// Turning this off leaves the columns at the widths they have.
void TablaMarcada::AnchosSegunContenido(bool si) {
  segunContenido_ = si;
  if (si) AjustaAnchos();
}

// Only widens, so a width from the column table or set by the user acts as a minimum. At most
// kFilasMedidas rows are measured, which bounds the work on long lists; a longer text further down
// may be cut and then gets a tip.
void TablaMarcada::AjustaAnchos() {
  if (adaptador_ == nullptr) return;
  const QFontMetrics letra = fontMetrics();
  const QFontMetrics titulo = horizontalHeader()->fontMetrics();
  const int filas = std::min(adaptador_->rowCount(), kFilasMedidas);
  for (int c = 0; c < adaptador_->columnCount(); ++c) {
    // Beyond the text, the cell's margins (see NecesitaAyuda) and the
    // header's sort-free padding.
    int ancho = titulo.horizontalAdvance(adaptador_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString()) + 14;
    // The 12 pixels exceed the margins of NecesitaAyuda, so a fitted text gets no tip: 80 pixels
    // make a column of 92, and 80 is below 92 - 10 = 82.
    for (int f = 0; f < filas; ++f)
      ancho = std::max(ancho, letra.horizontalAdvance(adaptador_->index(f, c).data().toString()) + 12);
    if (ancho > columnWidth(c)) setColumnWidth(c, ancho);
  }
}

// Room for the horizontal scroll bar is always counted, so that its appearing does not cover the
// last row. With a header of 24, rows of 20, a bar of 15 and a frame of 1, ten rows take 24 + 200
// + 15 + 2 + 2 = 243 pixels.
int TablaMarcada::AltoParaFilas(int filas) const {
  const int cabecera = horizontalHeader()->isHidden() ? 0 : horizontalHeader()->sizeHint().height();
  const int barra = horizontalScrollBar()->sizeHint().height();
  return cabecera + filas * verticalHeader()->defaultSectionSize() + barra + 2 * frameWidth() + 2;
}

// The new adapter starts without a model, so PonModelo has to follow. setModel also makes a new
// selection model, and connections to the old one must be made again.
void TablaMarcada::PonColumnas(std::span<const Columna> columnas) {
  QAbstractItemModel* anterior = model();
  adaptador_ = new AdaptadorTabla(columnas, this);
  setModel(adaptador_);
  // Deleted only once the view has let go of it; the first time it is null, which delete accepts.
  delete anterior;
  for (std::size_t i = 0; i < columnas.size(); ++i) setColumnWidth(static_cast<int>(i), columnas[i].ancho);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 4);
  if (segunContenido_) AjustaAnchos();
}

// Unlike PonColumnas, this keeps the adapter and so the model and the selection model; the widths
// go back to those of the table.
void TablaMarcada::CambiaColumnas(std::span<const Columna> columnas) {
  if (adaptador_ == nullptr) return PonColumnas(columnas);
  adaptador_->CambiaColumnas(columnas);
  for (std::size_t i = 0; i < columnas.size(); ++i) setColumnWidth(static_cast<int>(i), columnas[i].ancho);
  if (segunContenido_) AjustaAnchos();
}

void TablaMarcada::PonModelo(const ModeloTabla* modelo) {
  if (adaptador_ != nullptr) adaptador_->PonModelo(modelo);
  if (segunContenido_) AjustaAnchos();
}

void TablaMarcada::Refresca() {
  if (adaptador_ != nullptr) adaptador_->Refresca();
  if (segunContenido_) AjustaAnchos();
}

void TablaMarcada::FilasAnadidas() {
  const int antes = adaptador_ != nullptr ? adaptador_->rowCount() : 0;
  if (adaptador_ != nullptr) adaptador_->FilasAnadidas();
  // Once kFilasMedidas rows were there, added ones lie beyond those measured and cannot change a
  // width.
  if (segunContenido_ && antes < kFilasMedidas) AjustaAnchos();
}

// Gives the topmost selected row, or -1 for none. selectedRows promises no order, which matters if
// a window allows selecting several.
int TablaMarcada::FilaSeleccionada() const {
  const QModelIndexList filas = selectionModel() != nullptr ? selectionModel()->selectedRows() : QModelIndexList();
  int primera = -1;
  for (const QModelIndex& i : filas)
    if (primera < 0 || i.row() < primera) primera = i.row();
  return primera;
}

// Returns the cell's own bytes and not the text shown, so a name from disk can be used to open its
// file; padding blanks stay in.
std::string TablaMarcada::TextoSeleccionado(int columna) const {
  const int fila = FilaSeleccionada();
  if (fila < 0 || adaptador_ == nullptr || adaptador_->Modelo() == nullptr) return {};
  return adaptador_->Modelo()->Celda(fila, columna);
}

}  // namespace qz::ui
