/*
 * Shows rows in a table and keeps the view in step with them. CListaGestionada owns the titles,
 * rows and images; CGestionLista keeps no state and works on the list it is given, changing the
 * rows first and then telling the view. Columns must be set before rows are added, since setting
 * them empties the list. A click on a title goes through the same OrdenaColumna that callers use.
 */
#include "ui/common/GestionLista.h"

#include <QFontMetrics>
#include <QHeaderView>

#include <algorithm>

#include "ui/common/ImagenesRecurso.h"
#include "ui/common/Texto.h"

namespace qz::ui {

CListaGestionada::CListaGestionada(QWidget* padre) : TablaMarcada(padre) {
  horizontalHeader()->setSectionsClickable(true);
  setSortingEnabled(false);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int columna) {
    CGestionLista().OrdenaColumna(*this, columna);
  });
}

void CListaGestionada::PonColumnasLista(const std::vector<std::string>& titulos, const std::vector<int>& anchos,
                                        const std::vector<Alineacion>& alineaciones) {
  // Moving the old titles keeps them alive: the columns are built from c_str() of these strings,
  // and the old adapter may read them until PonColumnas has replaced it. The next call frees them.
  titulosAnteriores_ = std::move(titulos_);
  titulos_ = titulos;
  columnas_.clear();
  for (std::size_t i = 0; i < titulos_.size(); ++i)
    columnas_.push_back({titulos_[i].c_str(), i < anchos.size() ? anchos[i] : 100,
                         i < alineaciones.size() ? alineaciones[i] : Alineacion::Izquierda});
  filas_.Vacia();
  filas_.PonColumnas(static_cast<int>(titulos_.size()));
  filas_.PonColumnasDeNombres({});
  PonColumnas(columnas_);
  // The images are given again after PonColumnas, as the adapter may be a new one; imagenes_ also
  // serves for images set before there was an adapter.
  if (Adaptador() != nullptr) Adaptador()->PonImagenes(imagenes_);
  PonModelo(&filas_);
}

std::string CListaGestionada::Titulo(int columna) const {
  return columna >= 0 && columna < Columnas() ? titulos_[static_cast<std::size_t>(columna)] : std::string();
}

void CListaGestionada::PonImagenesLista(std::vector<QIcon> imagenes) {
  imagenes_ = std::move(imagenes);
  if (Adaptador() != nullptr) Adaptador()->PonImagenes(imagenes_);
}

int CListaGestionada::AmpliaColumnas(int desde) {
  const QFontMetrics medida(font());
  // Titles are drawn in the header's font.
  const QFontMetrics titulo = horizontalHeader()->fontMetrics();
  int total = 0;
  for (int c = 0; c < Columnas(); ++c) {
    int ancho = titulo.horizontalAdvance(AQString(titulos_[static_cast<std::size_t>(c)])) + 12;
    for (int f = std::max(desde, 0); f < filas_.Filas(); ++f) {
      // Measured as shown, not as stored: a column of names may be shown differently from the
      // bytes its rows keep.
      const std::string texto = TextoMostrado(filas_, f, c);
      const int imagen = filas_.Imagen(f, c) >= 0 ? iconSize().width() + 4 : 0;
      // With 16-pixel icons, a text 50 pixels wide needs 50 + 20 + 14 = 84 pixels beside an image
      // and 64 without one.
      ancho = std::max(ancho, medida.horizontalAdvance(AQString(texto)) + imagen + 14);
    }
    if (ancho > columnWidth(c)) setColumnWidth(c, ancho);
    total += columnWidth(c);
  }
  return total;
}

int AnchoColumnaTitulo(const QWidget& lista, const std::string& titulo) {
  return QFontMetrics(lista.font()).horizontalAdvance(AQString(titulo)) + 12;
}

void CGestionLista::PreparaColumnas(const std::vector<std::string>& titulos, CListaGestionada& lista) {
  std::vector<int> anchos;
  std::vector<Alineacion> alineaciones;
  for (const std::string& t : titulos) {
    anchos.push_back(AnchoColumnaTitulo(lista, t));
    // Only the very start of the title counts: with a blank before "Importe" the column stays
    // left-aligned.
    alineaciones.push_back(t.rfind("Importe", 0) == 0 ? Alineacion::Derecha : Alineacion::Izquierda);
  }
  lista.PonColumnasLista(titulos, anchos, alineaciones);
}

int CGestionLista::AnadeFila(const std::vector<std::string>& textos, CListaGestionada& lista, int imagen,
                             int imagenUltima) {
  return InsertaFila(textos, lista, lista.Filas().Filas(), imagen, imagenUltima);
}

int CGestionLista::InsertaFila(const std::vector<std::string>& textos, CListaGestionada& lista, int indice,
                               int imagen, int imagenUltima) {
  FilaLista fila;
  fila.textos = textos;
  fila.imagen = imagen;
  fila.imagenUltima = imagenUltima;
  // Decided before the row goes in, while the count is still the old one; it matches Inserta,
  // which puts an index out of range at the end. A row put in the middle moves those below it, so
  // the whole view is refreshed.
  const bool alFinal = indice < 0 || indice >= lista.Filas().Filas();
  const int i = lista.Filas().Inserta(indice, std::move(fila));
  if (alFinal) lista.FilasAnadidas();
  else lista.Refresca();
  return i;
}

void CGestionLista::OrdenaColumna(CListaGestionada& lista, int columna) {
  if (lista.Filas().Filas() == 0) return;
  lista.Filas().Ordena(columna);
  lista.Refresca();
}

std::string CGestionLista::DameTextoSeleccionado(const CListaGestionada& lista, int columna) const {
  return lista.TextoSeleccionado(columna);
}

int CGestionLista::DameFilaSeleccionada(const CListaGestionada& lista) const { return lista.FilaSeleccionada(); }

int CGestionLista::BuscaFila(const std::string& texto, const CListaGestionada& lista) const {
  return lista.Filas().Busca(texto);
}

void CGestionLista::CreaListaImagenes(const std::vector<int>& ids, CListaGestionada& lista) {
  std::vector<QIcon> imagenes;
  // Three ids give sides of 13, 13 and 16 pixels; the view's icon size is 16, so the largest fits.
  for (std::size_t i = 0; i < ids.size(); ++i) imagenes.push_back(IconoRecurso(ids[i], i + 1 == ids.size() ? 16 : 13));
  lista.setIconSize(QSize(16, 16));
  lista.PonImagenesLista(std::move(imagenes));
}

}  // namespace qz::ui
