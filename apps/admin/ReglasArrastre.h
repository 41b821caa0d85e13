// What dropping a dragged user on the profiles tree does, with no Qt: the
// view hands over where the drag started and where it ended (node texts and
// images, as the tree holds them), this decides by the profile rules, asks
// and writes, and tells the view what to refresh and select.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"

namespace qz::admin {

// A tree node and its ancestors' texts (empty above the root).
struct RutaNodo {
  std::string texto;
  int imagen = -1;
  std::string padre, abuelo, bisabuelo, tatarabuelo;
};

struct DatosSoltar {
  int estado = 0;            // 1 a tree node was dragged, 2 a list row
  int tipoInicio = 0;        // list drag: the view's node kind when it started
  std::string usuario;       // the dragged alias
  RutaNodo destino;          // the node under the mouse at the release
  RutaNodo arrastrado;       // tree drag: the dragged node
  bool mismoPadre = false;   // tree drag: the dragged node is a sibling of the target
  std::vector<std::string> fila;  // list drag: the cells of the list's selected row
};

struct ResultadoSoltar {
  bool refrescar = false;    // the store changed: refresh everything
  std::string nodo;          // then select this node
  std::string aplicacion;    // the application above it when it is a group
};

// The relation editor for a new relation of a user (and a group) with an
// application; the drop goes on only when the relation exists afterwards.
using EditorRelacion = std::function<void(const std::string& usuario, const std::string& grupo,
                                          const std::string& aplicacion)>;

ResultadoSoltar AplicaSoltar(CFicherosAplicacionQZ& perfiles, const DatosSoltar& datos, const EditorRelacion& editor);

}  // namespace qz::admin
