// The controls of a page or detail template built into a window, and the
// reader's lists shown in its tables: each table shows the reader's list
// with its id, with the columns the reader declares (titles, widths,
// alignment).
#pragma once

#include <memory>
#include <vector>

#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "formats/lectores/Modelo.h"
#include "ui/common/ModeloTabla.h"
#include "ui/common/TablaMarcada.h"

#include <QGroupBox>
#include <QWidget>

class QAbstractItemModel;
class QGridLayout;
class QStyleOptionGroupBox;
class QLabel;
class QPushButton;

namespace qz::ui {
class UnidadesDialogo;
}

namespace qz::visores {

// A group box whose caption alone takes the colours and font the viewer
// gives it: the lists, tabs and buttons it holds keep their own (the
// caption is drawn from a palette and font of its own, never handed on
// to the children as the box's own palette and font would be).
class MarcoColor : public QGroupBox {
  Q_OBJECT

 public:
  using QGroupBox::QGroupBox;
  // The caption in `texto` (an invalid colour: the platform's), on `fondo`
  // behind its text when valid, and bold when asked.
  void PonTitulo(const QColor& texto, const QColor& fondo = QColor(), bool negrita = false);
  QColor ColorTitulo() const { return texto_; }
  QColor FondoTitulo() const { return fondo_; }
  bool TituloNegrita() const { return negrita_; }
  // Where the caption's text is drawn, in the box's coordinates.
  QRect RectanguloTitulo() const;

 protected:
  void paintEvent(QPaintEvent* evento) override;

 private:
  void OpcionTitulo(QStyleOptionGroupBox* opcion) const;

  QColor texto_;
  QColor fondo_;
  bool negrita_ = false;
};

// A list of one row shown as a form (object name "c<id>"): each column's
// title beside its whole text, a field found wrong in red. Its model is
// the one a TablaMarcada would show (the same texts and marks).
class FormaLista : public QWidget {
  Q_OBJECT

 public:
  explicit FormaLista(int id, QWidget* padre = nullptr);
  // The rows shown (not owned; nullptr: none) under these columns.
  void PonModelo(const qz::ui::ModeloTabla* modelo, ColumnasUi columnas);
  QAbstractItemModel* model() const;

  // Fields per line of the form.
  static constexpr int kCamposPorLinea = 3;

 private:
  qz::ui::AdaptadorTabla* adaptador_;
  QGridLayout* rejilla_;
};

// A table or a form that shows a reader's list (none: no rows).
class TablaLector {
 public:
  TablaLector(int id, qz::ui::TablaMarcada* vista) : id_(id), vista_(vista) {}
  TablaLector(int id, FormaLista* forma) : id_(id), forma_(forma) {}
  int Id() const { return id_; }
  // The table (null when the list is a form).
  qz::ui::TablaMarcada* Vista() const { return vista_; }
  // Shows the list of `listas` with this table's id; none when `listas` is
  // null or has no such list.
  void Muestra(const std::vector<qz::lectores::Lista>* listas);
  void Muestra(const qz::lectores::Lista* lista);
  // Only the columns of `lista` (its titles before it is read).
  void PonColumnasDe(const qz::lectores::Lista& lista);

 private:
  int id_;
  qz::ui::TablaMarcada* vista_ = nullptr;
  FormaLista* forma_ = nullptr;
  std::unique_ptr<qz::ui::ListaComoModelo<qz::lectores::Lista>> modelo_;
  std::vector<std::string> titulos_;
  std::vector<qz::ui::Columna> columnas_;
};

// The columns a table shows for a reader's list: its titles (as the reader
// has them now), and the width and alignment each column declares; a
// column declared without a width gets one from its title and the width
// of its fields. `titulos` keeps the texts the columns point at.
std::vector<qz::ui::Columna> ColumnasDeLista(const qz::lectores::Lista& lista, std::vector<std::string>& titulos);

// Gives `vista` (null: none yet) the columns of `lista` when they differ
// from those it shows (`titulos`, `columnas`: what it shows, kept by the
// caller); the view keeps its selection model. False when nothing changed.
bool CambiaColumnasDe(qz::ui::TablaMarcada* vista, const qz::lectores::Lista& lista,
                      std::vector<std::string>& titulos, std::vector<qz::ui::Columna>& columnas);

// A new list control: columns (none: those of the list it shows),
// object name "c<id>", placed in dialog units (a layout may place it
// later). Its columns widen to their titles and widest cells.
qz::ui::TablaMarcada* CreaTabla(QWidget* padre, int id, ColumnasUi columnas, const QRect& posicion,
                                const qz::ui::UnidadesDialogo& u);

// A group box and a push button with object name "c<id>" (a group box
// with id -1 has none), placed in dialog units.
MarcoColor* CreaMarco(QWidget* padre, int id, const char* texto, const QRect& posicion,
                      const qz::ui::UnidadesDialogo& u);
QPushButton* CreaBoton(QWidget* padre, int id, const char* texto, const QRect& posicion,
                       const qz::ui::UnidadesDialogo& u);

// Scrolls the list to its first field found wrong (rows top down), so
// that a red mark is in sight when the list is shown.
void VeAPrimeraMarca(qz::ui::TablaMarcada* tabla);

// A list the height of its titles, one row and its scroll bar, which it
// keeps; a taller one grows with the window.
void FijaAltoUnaFila(qz::ui::TablaMarcada* tabla);

// Builds a template's controls into `padre` under a layout that keeps the
// template's arrangement: controls side by side stay in one row, group
// boxes hold what lies inside them, a lone button is centred, lists more
// than one row high take the height the window gains and every list its
// width; hints wrap.
//
// With `formas`, a list one row high (a detail's) is a FormaLista.
class ControlesPlantilla {
 public:
  ControlesPlantilla(QWidget* padre, DisenoControles diseno, const qz::ui::UnidadesDialogo& u, bool formas = false);

  TablaLector* Tabla(int id);
  QPushButton* Boton(int id) const;
  const std::vector<MarcoColor*>& Marcos() const { return marcos_; }
  // Every table shows its list of `listas` (null: every table empty).
  void Muestra(const std::vector<qz::lectores::Lista>* listas);

 private:
  std::vector<TablaLector> tablas_;
  std::vector<std::pair<int, QPushButton*>> botones_;
  std::vector<MarcoColor*> marcos_;
};

}  // namespace qz::visores
