// The lists that the user and administrator programs fill, sort and query
// row by row: a CListaGestionada (a TablaMarcada over its own FilasLista)
// and the helper CGestionLista, whose operations take the list to work on,
// so one helper serves several lists. A click on a column title sorts the
// list by that column (FilasLista's rules; Qt's own sorting stays off).
#pragma once

#include <string>
#include <vector>

#include "ui/common/FilasLista.h"
#include "ui/common/TablaMarcada.h"

namespace qz::ui {

class CListaGestionada : public TablaMarcada {
  Q_OBJECT

 public:
  explicit CListaGestionada(QWidget* padre = nullptr);

  FilasLista& Filas() { return filas_; }
  const FilasLista& Filas() const { return filas_; }
  // Titles, widths and alignment of the columns; the rows are emptied.
  void PonColumnasLista(const std::vector<std::string>& titulos, const std::vector<int>& anchos,
                        const std::vector<Alineacion>& alineaciones);
  int Columnas() const { return static_cast<int>(titulos_.size()); }
  std::string Titulo(int columna) const;
  void PonImagenesLista(std::vector<QIcon> imagenes);
  // Widens each column that is narrower than its widest cell (text and
  // image) or its title, so nothing a user must judge is cut; never
  // narrows one. Returns the width of all columns.
  int AmpliaColumnas();

 private:
  FilasLista filas_;
  std::vector<std::string> titulos_;
  std::vector<std::string> titulosAnteriores_;  // the adapter being replaced may still read them
  std::vector<Columna> columnas_;
  std::vector<QIcon> imagenes_;
};

class CGestionLista {
 public:
  virtual ~CGestionLista() = default;

  // Empties the list and gives it one column per title: as wide as the
  // title's text plus 12 pixels; a title beginning with "Importe" is
  // right-aligned, the others left-aligned. Titles come padded with blanks
  // where a column must be wider than its title.
  void PreparaColumnas(const std::vector<std::string>& titulos, CListaGestionada& lista);
  // Appends a row (see InsertaFila); returns its index.
  int AnadeFila(const std::vector<std::string>& textos, CListaGestionada& lista, int imagen = -1,
                int imagenUltima = -1);
  // Inserts a row: its texts by column, the image of its first column and
  // that of the list's last column. The view shows it at once.
  int InsertaFila(const std::vector<std::string>& textos, CListaGestionada& lista, int indice, int imagen = -1,
                  int imagenUltima = -1);
  // Sorts by a column; a column already ascending is reversed.
  void OrdenaColumna(CListaGestionada& lista, int columna);
  std::string DameTextoSeleccionado(const CListaGestionada& lista, int columna) const;
  int DameFilaSeleccionada(const CListaGestionada& lista) const;
  int BuscaFila(const std::string& texto, const CListaGestionada& lista) const;
  // The list's images from resource ids (13 x 13; the last one 16 x 16).
  void CreaListaImagenes(const std::vector<int>& ids, CListaGestionada& lista);

  static bool SoloDigitos(const std::string& t) { return qz::ui::SoloDigitos(t); }
  static bool PareceFecha(const std::string& t) { return qz::ui::PareceFecha(t); }
  static bool ComparaFechas(const std::string& a, const std::string& b) { return qz::ui::ComparaFechas(a, b); }
};

// The width of a column for its (padded) title in the list's font.
int AnchoColumnaTitulo(const QWidget& lista, const std::string& titulo);

}  // namespace qz::ui
