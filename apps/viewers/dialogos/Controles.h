// The controls of a page or detail template built into a window, and the
// reader's lists shown in its tables: each table shows the reader's list
// with its id, through the table's own column table.
#pragma once

#include <memory>
#include <vector>

#include "apps/viewers/dialogos/PlantillasSepa.h"
#include "formats/lectores/Modelo.h"
#include "ui/common/ModeloTabla.h"
#include "ui/common/TablaMarcada.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace qz::ui {
class UnidadesDialogo;
}

namespace qz::visores {

// A table that shows a reader's list (none: no rows).
class TablaLector {
 public:
  TablaLector(int id, qz::ui::TablaMarcada* vista) : id_(id), vista_(vista) {}
  int Id() const { return id_; }
  qz::ui::TablaMarcada* Vista() const { return vista_; }
  // Shows the list of `listas` with this table's id; none when `listas` is
  // null or has no such list.
  void Muestra(const std::vector<qz::lectores::Lista>* listas);
  void Muestra(const qz::lectores::Lista* lista);

 private:
  int id_;
  qz::ui::TablaMarcada* vista_;
  std::unique_ptr<qz::ui::ListaComoModelo<qz::lectores::Lista>> modelo_;
};

// A new list control: columns, object name "c<id>", placed in dialog units.
qz::ui::TablaMarcada* CreaTabla(QWidget* padre, int id, ColumnasUi columnas, const QRect& posicion,
                                const qz::ui::UnidadesDialogo& u);

// A group box and a push button with object name "c<id>" (a group box
// with id -1 has none), placed in dialog units.
QGroupBox* CreaMarco(QWidget* padre, int id, const char* texto, const QRect& posicion, const qz::ui::UnidadesDialogo& u);
QPushButton* CreaBoton(QWidget* padre, int id, const char* texto, const QRect& posicion,
                       const qz::ui::UnidadesDialogo& u);

// A text (the red note) made as wide as its font needs when its template
// gives it too little room: it grows the way it is aligned (a
// right-aligned one to the left), within `anchoVentana` pixels.
void AjustaAncho(QLabel* texto, int anchoVentana);

class ControlesPlantilla {
 public:
  ControlesPlantilla(QWidget* padre, DisenoControles diseno, const qz::ui::UnidadesDialogo& u);

  TablaLector* Tabla(int id);
  QPushButton* Boton(int id) const;
  const std::vector<QGroupBox*>& Marcos() const { return marcos_; }
  // Every table shows its list of `listas` (null: every table empty).
  void Muestra(const std::vector<qz::lectores::Lista>* listas);

 private:
  std::vector<TablaLector> tablas_;
  std::vector<std::pair<int, QPushButton*>> botones_;
  std::vector<QGroupBox*> marcos_;
};

}  // namespace qz::visores
