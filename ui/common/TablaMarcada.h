// The lists of the GUI programs: a QTableView over a ModeloTabla
// (ModeloTabla.h), with grid lines, whole-row single selection, column
// titles, widths and alignment from the window's constant table, fields
// found wrong in red, highlighted rows, and the whole text of a cell as its
// tool tip when the cell is too narrow to show it. A cell shows its text
// without trailing blanks; a cell of a column of names (read from disk)
// shows the name as a person may tell it from any other
// (ModeloTabla::ColumnaDeNombres, TextoMostrado), while the model, and
// TextoSeleccionado, keep its bytes.
//
// A red cell stays red when its row is selected: selected rows are drawn
// in a light selection colour with dark text, and a marked cell keeps its
// red text on it.
//
// With AnchosSegunContenido, a column is at least as wide as its title and
// its widest cell (the column table's width is then the least), so that no
// amount or title is cut.
//
// The model is read, never changed. Whoever changes it does so on the GUI
// thread and then calls Refresca (everything may have changed) or
// FilasAnadidas (rows were appended at the end).
#pragma once

#include <QAbstractTableModel>
#include <QIcon>
#include <QTableView>

#include <set>
#include <span>
#include <vector>

#include "ui/common/ModeloTabla.h"

namespace qz::ui {

// Whether a cell whose text is `anchoTexto` pixels wide gets a tool tip in a
// column `anchoColumna` wide: when the text reaches the column's width less
// its margins (5 pixels in the first column, 10 in the others).
bool NecesitaAyuda(int anchoTexto, int anchoColumna, int columna);

class AdaptadorTabla : public QAbstractTableModel {
  Q_OBJECT

 public:
  AdaptadorTabla(std::span<const Columna> columnas, QObject* padre = nullptr);

  // The model shown (not owned; nullptr: no rows). Resets the view.
  void PonModelo(const ModeloTabla* modelo);
  // Other columns for the same model (a list whose columns are known only
  // once it is read). Resets the view; the selection model stays.
  void CambiaColumnas(std::span<const Columna> columnas);
  const ModeloTabla* Modelo() const { return modelo_; }
  void Refresca();
  void FilasAnadidas();

  // Highlighted rows (as a row another list points at), drawn in the
  // selection colours of the platform.
  void Resalta(int fila, bool si);
  void QuitaResaltes();
  bool Resaltada(int fila) const { return resaltadas_.count(fila) != 0; }

  // The images the model's cells name by index (ModeloTabla::Imagen).
  void PonImagenes(std::vector<QIcon> imagenes);

  int rowCount(const QModelIndex& padre = QModelIndex()) const override;
  int columnCount(const QModelIndex& padre = QModelIndex()) const override;
  QVariant data(const QModelIndex& indice, int rol) const override;
  QVariant headerData(int seccion, Qt::Orientation orientacion, int rol) const override;

 private:
  std::vector<Columna> columnas_;
  const ModeloTabla* modelo_ = nullptr;
  int filas_ = 0;  // the rows the view has been told of
  std::set<int> resaltadas_;
  std::vector<QIcon> imagenes_;
};

class TablaMarcada : public QTableView {
  Q_OBJECT

 public:
  explicit TablaMarcada(QWidget* padre = nullptr);

  // The list's columns; call once, before PonModelo.
  void PonColumnas(std::span<const Columna> columnas);
  void PonModelo(const ModeloTabla* modelo);
  // Other columns later, keeping the adapter and the selection model (and
  // so whatever is connected to them); the widths as PonColumnas sets them.
  void CambiaColumnas(std::span<const Columna> columnas);
  void Refresca();
  void FilasAnadidas();
  AdaptadorTabla* Adaptador() const { return adaptador_; }

  // Columns widen to their title and widest cell whenever rows are shown
  // (off by default: the table's widths as they are).
  void AnchosSegunContenido(bool si);
  // Widens the columns now (the first kFilasMedidas rows are measured).
  void AjustaAnchos();
  static constexpr int kFilasMedidas = 2000;
  // The height that shows the titles, `filas` rows and a horizontal
  // scroll bar.
  int AltoParaFilas(int filas) const;

  // The first selected row, -1 when none.
  int FilaSeleccionada() const;
  // The text (cp1252) of `columna` in the first selected row; empty when none.
  std::string TextoSeleccionado(int columna) const;

 private:
  AdaptadorTabla* adaptador_ = nullptr;
  bool segunContenido_ = false;
};

}  // namespace qz::ui
