/*
 * Gives the text a list cell shows and keeps the rows of a list filled by hand, where rows may
 * differ in length.
 */
#include "ui/common/ModeloTabla.h"

#include "platform/texto.h"

namespace qz::ui {

// A text of blanks only ends up empty: find_last_not_of then gives npos, and npos + 1 wraps to 0.
std::string TextoMostrado(const ModeloTabla& modelo, int fila, int columna) {
  std::string texto = modelo.Celda(fila, columna);
  if (modelo.ColumnaDeNombres(columna)) return qz::texto::NombreMostrable(texto);
  // Fixed-width fields come padded with blanks, which the cell does not
  // show (they would only push the text into an ellipsis).
  texto.erase(texto.find_last_not_of(' ') + 1);
  return texto;
}

std::string TablaSimple::Celda(int fila, int columna) const {
  if (fila < 0 || fila >= Filas() || columna < 0) return {};
  const std::vector<std::string>& f = filas_[static_cast<std::size_t>(fila)];
  return static_cast<std::size_t>(columna) < f.size() ? f[static_cast<std::size_t>(columna)] : std::string();
}

void TablaSimple::Vacia() {
  // Marks are kept by row and column number, so they go with the rows; otherwise they would colour
  // the next ones.
  filas_.clear();
  marcas_.clear();
}

int TablaSimple::AnadeFila(std::vector<std::string> textos) {
  filas_.push_back(std::move(textos));
  return Filas() - 1;
}

void TablaSimple::PonTexto(int fila, int columna, std::string texto) {
  if (fila < 0 || columna < 0) return;
  // On an empty list, PonTexto(3, 2, t) leaves four rows: 0 to 2 without cells, and row 3 with
  // three.
  if (fila >= Filas()) filas_.resize(static_cast<std::size_t>(fila) + 1);
  std::vector<std::string>& f = filas_[static_cast<std::size_t>(fila)];
  if (static_cast<std::size_t>(columna) >= f.size()) f.resize(static_cast<std::size_t>(columna) + 1);
  f[static_cast<std::size_t>(columna)] = std::move(texto);
}

}  // namespace qz::ui
