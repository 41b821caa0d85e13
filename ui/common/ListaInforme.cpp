/*
 * Builds the table widgets behind the report dialogs and reads their cells back. A list is
 * created, given its columns by one of the two column functions, then filled row by row; columns
 * must come first because an appended row takes its number of cells and their alignment from the
 * header. Cells that show a name also carry its bytes under a private data role, which reading
 * prefers to the displayed text.
 */
#include "ui/common/ListaInforme.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

#include "ui/common/Texto.h"

namespace qz::ui {

QTableWidget* CreaListaInforme(QWidget* padre, const char* nombre) {
  auto* lista = new QTableWidget(padre);
  lista->setObjectName(QString::fromLatin1(nombre));
  lista->setEditTriggers(QAbstractItemView::NoEditTriggers);
  lista->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista->setSelectionMode(QAbstractItemView::SingleSelection);
  lista->setShowGrid(true);
  lista->verticalHeader()->hide();
  lista->setWordWrap(false);
  lista->horizontalHeader()->setHighlightSections(false);
  // The row height follows the list's own font: a font 15 pixels high gives rows of 19.
  lista->verticalHeader()->setDefaultSectionSize(lista->fontMetrics().height() + 4);
  return lista;
}

void PreparaColumnas(QTableWidget* lista, const std::vector<std::string>& titulos) {
  const QFontMetrics medida(lista->horizontalHeader()->font());
  lista->setColumnCount(static_cast<int>(titulos.size()));
  for (int i = 0; i < static_cast<int>(titulos.size()); ++i) {
    const QString titulo = AQString(titulos[i]);
    auto* cabecera = new QTableWidgetItem(titulo);
    const Qt::Alignment a = titulos[i].starts_with("Importe") ? Qt::AlignRight : Qt::AlignLeft;
    cabecera->setTextAlignment(a | Qt::AlignVCenter);
    lista->setHorizontalHeaderItem(i, cabecera);
    lista->setColumnWidth(i, medida.horizontalAdvance(titulo) + 12);
  }
}

void PonColumnasFijas(QTableWidget* lista, const std::vector<ColumnaFija>& columnas) {
  lista->setColumnCount(static_cast<int>(columnas.size()));
  const QFontMetrics medida(lista->horizontalHeader()->font());
  for (int i = 0; i < static_cast<int>(columnas.size()); ++i) {
    const QString titulo = AQString(columnas[i].titulo);
    auto* cabecera = new QTableWidgetItem(titulo);
    cabecera->setTextAlignment(columnas[i].alineacion | Qt::AlignVCenter);
    lista->setHorizontalHeaderItem(i, cabecera);
    // Never narrower than its title.
    lista->setColumnWidth(i, std::max(columnas[i].ancho, medida.horizontalAdvance(titulo) + 12));
  }
}

namespace {

// Where a cell of a column of names keeps the name's bytes.
constexpr int kRolBytesNombre = Qt::UserRole + 71;

}  // namespace

int AnadeFilaInforme(QTableWidget* lista, const std::vector<std::string>& textos, const QColor& color,
                     const std::set<int>& nombres) {
  const int fila = lista->rowCount();
  lista->insertRow(fila);
  for (int c = 0; c < lista->columnCount(); ++c) {
    // A short row still gets an item in each column: two texts in a four-column list leave cells 2
    // and 3 empty but aligned. Texts beyond the last column are dropped.
    const bool hay = c < static_cast<int>(textos.size());
    const bool nombre = hay && nombres.count(c) != 0;
    const QString texto = !hay ? QString() : nombre ? NombreAQString(textos[c]) : AQString(textos[c]);
    auto* celda = new QTableWidgetItem(texto);
    if (nombre)
      celda->setData(kRolBytesNombre, QByteArray(textos[c].data(), static_cast<qsizetype>(textos[c].size())));
    celda->setToolTip(texto);
    if (const QTableWidgetItem* cabecera = lista->horizontalHeaderItem(c))
      celda->setTextAlignment(Qt::Alignment(cabecera->textAlignment()));
    if (color.isValid()) celda->setForeground(color);
    lista->setItem(fila, c, celda);
  }
  return fila;
}

std::string TextoCelda(const QTableWidget* lista, int fila, int columna) {
  const QTableWidgetItem* celda = lista->item(fila, columna);
  if (celda == nullptr) return {};
  // The test is whether bytes were stored, not whether they are empty, so an empty name is still
  // answered from its bytes.
  if (const QVariant bytes = celda->data(kRolBytesNombre); bytes.isValid()) return bytes.toByteArray().toStdString();
  return DeQString(celda->text());
}

int FilaSeleccionada(const QTableWidget* lista) {
  const QList<QTableWidgetItem*> elegidas = lista->selectedItems();
  return elegidas.isEmpty() ? -1 : elegidas.front()->row();
}

void AmpliaColumnas(QTableWidget* lista) {
  for (int c = 0; c < lista->columnCount(); ++c) {
    // resizeColumnToContents can also shrink a column, so the earlier width serves as a floor: 120
    // pixels with contents needing 80 goes back to 120.
    const int minimo = lista->columnWidth(c);
    lista->resizeColumnToContents(c);
    if (lista->columnWidth(c) < minimo) lista->setColumnWidth(c, minimo);
  }
}

void OrdenaAlPulsarTitulo(QTableWidget* lista) {
  QObject::connect(lista->horizontalHeader(), &QHeaderView::sectionClicked, lista, [lista](int columna) {
    // The property holds the column last sorted ascending, plus one, so that 0 (also what an unset
    // property reads as) means none. For column 2, the first click finds 0, sorts ascending and
    // stores 3; the second finds 3, sorts descending and stores 0. Sorting moves rows, so row
    // numbers obtained earlier no longer identify the same row.
    const bool ascendente = lista->property("qzColumnaOrden").toInt() != columna + 1;
    lista->sortItems(columna, ascendente ? Qt::AscendingOrder : Qt::DescendingOrder);
    lista->setProperty("qzColumnaOrden", ascendente ? columna + 1 : 0);
  });
}

}  // namespace qz::ui
