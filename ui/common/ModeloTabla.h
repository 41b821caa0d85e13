// The lists of the GUI programs as their Qt-free code sees them: rows of
// cp1252 texts, some cells marked red (a field found wrong). A window shows
// one through TablaMarcada (TablaMarcada.h), which never changes it. Column
// titles, widths and alignment are constant tables of the window, one per
// list.
//
// Where the rows come from: a class that implements ModeloTabla; a
// TablaSimple the window fills itself; or any list with the same three
// members (Filas, Celda, Marcada), such as a record reader's lists, through
// ListaComoModelo.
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
  virtual std::string Celda(int fila, int columna) const = 0;
  // Whether the cell holds a field found wrong (drawn red).
  virtual bool Marcada(int fila, int columna) const {
    (void)fila;
    (void)columna;
    return false;
  }
  // The image of a cell: an index into the list's images, -1 for none.
  virtual int Imagen(int fila, int columna) const {
    (void)fila;
    (void)columna;
    return -1;
  }
  // The text colour of a cell, 0xRRGGBB; kColorTextoLista leaves the
  // list's own colour. A cell marked red stays red.
  static constexpr unsigned kColorTextoLista = 0xFF000000u;
  virtual unsigned ColorTexto(int fila, int columna) const {
    (void)fila;
    (void)columna;
    return kColorTextoLista;
  }
  // Whether the column holds names read from disk (a file's, a
  // directory's): its cells keep the names' bytes, which the window's
  // commands act on, and are shown as qz::texto::NombreMostrable gives
  // them (see TextoMostrado).
  virtual bool ColumnaDeNombres(int columna) const {
    (void)columna;
    return false;
  }
};

// The text (cp1252) a cell of the list shows: in a column of names, the
// name as a person is shown it (controls, blanks at either end and the
// characters cp1252 lacks escaped, UTF-8 as its characters); in any other,
// the text without the blanks that pad a fixed-width field.
std::string TextoMostrado(const ModeloTabla& modelo, int fila, int columna);

// A list that its owner fills row by row.
class TablaSimple : public ModeloTabla {
 public:
  int Filas() const override { return static_cast<int>(filas_.size()); }
  std::string Celda(int fila, int columna) const override;
  bool Marcada(int fila, int columna) const override { return marcas_.count({fila, columna}) != 0; }

  void Vacia();
  // Appends a row; returns its index.
  int AnadeFila(std::vector<std::string> textos);
  // Sets one cell, growing the row when it is shorter.
  void PonTexto(int fila, int columna, std::string texto);
  void Marca(int fila, int columna) { marcas_.insert({fila, columna}); }
  bool HayMarcas() const { return !marcas_.empty(); }
  // The columns that hold names read from disk (ColumnaDeNombres); Vacia
  // keeps them.
  void PonColumnasDeNombres(std::set<int> columnas) { nombres_ = std::move(columnas); }
  bool ColumnaDeNombres(int columna) const override { return nombres_.count(columna) != 0; }

 private:
  std::vector<std::vector<std::string>> filas_;
  std::set<std::pair<int, int>> marcas_;
  std::set<int> nombres_;
};

// Any list with int Filas(), std::string Celda(int, int) and
// bool Marcada(int, int) shown as a ModeloTabla; the list must outlive it.
template <typename L>
class ListaComoModelo : public ModeloTabla {
 public:
  explicit ListaComoModelo(const L& lista) : lista_(&lista) {}
  int Filas() const override { return lista_->Filas(); }
  std::string Celda(int fila, int columna) const override { return lista_->Celda(fila, columna); }
  bool Marcada(int fila, int columna) const override { return lista_->Marcada(fila, columna); }

 private:
  const L* lista_;
};

}  // namespace qz::ui
