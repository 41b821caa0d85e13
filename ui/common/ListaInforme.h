// The report lists of the dialogs that colour whole rows or sort by a
// column click (summaries, certificate lists, enabling information): a
// QTableWidget with grid lines, whole-row single selection and no editing.
// Column widths come from titles padded with blanks, as the dialogs give
// them: the width of the padded title plus 12 pixels; a title that begins
// with "Importe" is right-aligned.
#pragma once

#include <QColor>
#include <QTableWidget>

#include <set>
#include <string>
#include <vector>

namespace qz::ui {

// A new list named `nombre` ("c1034").
QTableWidget* CreaListaInforme(QWidget* padre, const char* nombre);
// Columns from padded titles (cp1252).
void PreparaColumnas(QTableWidget* lista, const std::vector<std::string>& titulos);
// Columns of fixed widths and alignments (Qt::AlignLeft, AlignRight, AlignHCenter).
struct ColumnaFija {
  const char* titulo;
  int ancho;
  Qt::Alignment alineacion = Qt::AlignLeft;
};
void PonColumnasFijas(QTableWidget* lista, const std::vector<ColumnaFija>& columnas);
// Appends a row with the column's alignment; `color` (when valid) is the
// text colour of every cell. Each cell's full text is its tool tip. The
// columns in `nombres` hold names read from disk: such a cell shows its
// name as NombreAQString gives it and keeps its bytes, which TextoCelda
// gives back. The row.
int AnadeFilaInforme(QTableWidget* lista, const std::vector<std::string>& textos, const QColor& color = QColor(),
                     const std::set<int>& nombres = {});
// The text (cp1252) of a cell, a name's bytes in a column of names; empty
// when there is none.
std::string TextoCelda(const QTableWidget* lista, int fila, int columna);
// The selected row, -1 when none.
int FilaSeleccionada(const QTableWidget* lista);
// Widens every column narrower than its widest cell, so nothing the user
// must judge is cut; never narrows one.
void AmpliaColumnas(QTableWidget* lista);
// A click on a column title sorts the rows by that column's text, ascending
// on the first click and descending on the next; each row keeps its colours.
void OrdenaAlPulsarTitulo(QTableWidget* lista);

}  // namespace qz::ui
