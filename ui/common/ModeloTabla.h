// The lists of the GUI programs as their Qt-free code sees them: rows of
// cp1252 texts, some cells marked red. A record reader, a workflow list or a
// dialog's own totals implement ModeloTabla (or fill a TablaSimple); the
// window shows it through TablaMarcada (TablaMarcada.h), which never changes
// it. Column titles, widths and alignment are constant tables of the window,
// one per list.
//
// This header needs no Qt: the code that fills a model links no GUI.
#pragma once

#include <cstddef>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace qz::ui {

enum class Alineacion { Izquierda, Centro, Derecha };

// One column of a list: its title (cp1252), width in pixels and alignment.
struct Columna {
  const char* titulo;
  int ancho;
  Alineacion alineacion = Alineacion::Izquierda;
};

class ModeloTabla {
 public:
  virtual ~ModeloTabla() = default;
  virtual int Filas() const = 0;
  // The text of a cell, cp1252; empty for a column the row does not have.
  virtual std::string Texto(int fila, int columna) const = 0;
  // Whether the cell holds a field found wrong (drawn red).
  virtual bool Roja(int fila, int columna) const {
    (void)fila;
    (void)columna;
    return false;
  }
};

// A list that its owner fills row by row.
class TablaSimple : public ModeloTabla {
 public:
  int Filas() const override { return static_cast<int>(filas_.size()); }
  std::string Texto(int fila, int columna) const override;
  bool Roja(int fila, int columna) const override { return rojas_.count({fila, columna}) != 0; }

  void Vacia();
  // Appends a row; returns its index.
  int AnadeFila(std::vector<std::string> textos);
  // Sets one cell, growing the row when it is shorter.
  void PonTexto(int fila, int columna, std::string texto);
  void MarcaRoja(int fila, int columna) { rojas_.insert({fila, columna}); }
  bool HayRojas() const { return !rojas_.empty(); }

 private:
  std::vector<std::vector<std::string>> filas_;
  std::set<std::pair<int, int>> rojas_;
};

}  // namespace qz::ui
