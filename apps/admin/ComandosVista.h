// Commands of the administrator's view that the menu, the tool bar, the
// keys and the context menu run. Each acts on the element that the control
// with the focus stands for: the selected tree node (with its ancestors and
// image) or the list's selected row read by the node kind.
#pragma once

#include <string>
#include <vector>

class QMainWindow;

namespace qz::admin {

class CAdminQZView;
struct NodoElegido;

// What a list row stands for.
struct ElementoFila {
  enum Tipo { kNinguno, kUsuario, kAplicacion, kGrupo, kRelacion };
  Tipo tipo = kNinguno;
  std::string usuario, aplicacion, grupo;
  bool operator==(const ElementoFila&) const = default;
};
// The element of a list row for the node kind; `nodo` is the selected
// node's text the list was filled for.
ElementoFila ElementoDeFila(int tipoNodo, const std::string& nodo, const std::vector<std::string>& fila);

// Which of the view's commands are enabled.
struct EstadoComandos {
  bool nuevo = true;
  bool editar = true;
  bool eliminar = true;
  bool copia = true;  // "Alta con copia" and the new group / conditions commands
  bool operator==(const EstadoComandos&) const = default;
};
// The rules for the node N selected in the tree (image -1: none), the
// control with the focus, the node kind and whether the list has a
// selected row.
EstadoComandos ReglasComandos(const NodoElegido& n, bool focoLista, int tipoNodo, bool filaSeleccionada);

// "Nuevo", "Nuevo grupo/Condiciones para firma mancomunada", "Editar",
// "Eliminar" (also Supr and Backspace in the tree).
void OnNuevo(CAdminQZView& vista);
void OnNuevoGrupoCondiciones(CAdminQZView& vista);
void OnEditar(CAdminQZView& vista);
void OnEliminar(CAdminQZView& vista);
// Edits or deletes the element of the list's selected row (keys, double
// click); nothing without a selected row.
void ActuaSobreFila(CAdminQZView& vista, bool eliminar);
// A double click on a list row: the editors some node kinds open.
void OnDblclkLista(CAdminQZView& vista);
// The secure-log query.
void OnConsultarLog(CAdminQZView& vista);

// The exchange dialogs with the installation's reception (Generar) or
// emission (Insertar) applications.
void OnGenerarCertificado(CAdminQZView& vista);
void OnInsertarCertificado(CAdminQZView& vista);
// "Alta con copia" of the application the tree node or the list row stands for.
void OnAltaConCopia(CAdminQZView& vista);
// "Actualizar": false when the login it asked for was cancelled (the frame
// then closes).
bool OnActualizar(CAdminQZView& vista);

}  // namespace qz::admin
