// The rows of a list that its window fills, sorts and queries itself (the
// lists of the user and administrator programs), with no Qt: each row holds
// its texts (cp1252), the image of its first and of its last column, and
// per-cell text colours. CListaGestionada (GestionLista.h) shows one.
//
// The column sort follows the rules the users know from these lists: a
// column of digits sorts by value, a column with a dd/mm/yy(yy) date sorts
// by date, any other by text without regard to case; sorting a column that
// is already in ascending order reverses it.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "ui/common/ModeloTabla.h"

namespace qz::ui {

struct FilaLista {
  std::vector<std::string> textos;
  int imagen = -1;        // image of the first column
  int imagenUltima = -1;  // image of the last column
  std::vector<unsigned> colores;  // per column; ModeloTabla::kColorTextoLista when unset
};

class FilasLista : public ModeloTabla {
 public:
  int Filas() const override { return static_cast<int>(filas_.size()); }
  std::string Celda(int fila, int columna) const override;
  int Imagen(int fila, int columna) const override;
  unsigned ColorTexto(int fila, int columna) const override;

  // Columns of the rows' last image (the last column of the list).
  void PonColumnas(int columnas) { columnas_ = columnas; }
  int Columnas() const { return columnas_; }
  // The columns that hold names read from disk (ColumnaDeNombres): their
  // rows keep the names' bytes, the list shows them as a person may tell
  // them apart. Vacia keeps them; CListaGestionada::PonColumnasLista
  // clears them with the columns.
  void PonColumnasDeNombres(std::set<int> columnas) { nombres_ = std::move(columnas); }
  bool ColumnaDeNombres(int columna) const override { return nombres_.count(columna) != 0; }

  void Vacia() { filas_.clear(); }
  // Inserts a row at `indice` (clamped to the end); returns its index.
  int Inserta(int indice, FilaLista fila);
  void PonColor(int fila, int columna, unsigned color);
  // The index of the first row whose first text is `texto`, -1 when none.
  int Busca(const std::string& texto) const;
  // Sorts by `columna` (see above).
  void Ordena(int columna);

  std::vector<FilaLista>& Datos() { return filas_; }
  const std::vector<FilaLista>& Datos() const { return filas_; }

 private:
  std::vector<FilaLista> filas_;
  int columnas_ = 0;
  std::set<int> nombres_;
};

// The key tests of the sort.
// Digits only (an empty text counts as digits).
bool SoloDigitos(const std::string& texto);
// "/" as the third and sixth character (dd/mm/yy or dd/mm/yyyy).
bool PareceFecha(const std::string& texto);
// Whether date `b` is earlier than date `a` (year, then month, then day; a
// text longer than 8 characters has a four-digit year).
bool ComparaFechas(const std::string& a, const std::string& b);

// Sorts rows by one column as FilasLista::Ordena does.
void OrdenaFilas(std::vector<FilaLista>& filas, int columna);

}  // namespace qz::ui
