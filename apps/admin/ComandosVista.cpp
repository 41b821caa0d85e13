/*
 * Carries out the administrator's commands on whatever has the focus: the selected list row or the
 * current tree node. For a row, ElementoDeFila works out from the node type and the cell texts
 * which user, application, group or relation it stands for, and Actua edits or deletes it. For a
 * tree node, the image and ancestor texts decide. Deletions share one course: ask, check that
 * profiles can be saved, delete, rebuild the tree and show the list again.
 */
#include "apps/admin/ComandosVista.h"

#include <QTreeWidget>

#include <cstdlib>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/DlgAltaCopia.h"
#include "apps/admin/DlgCifrado.h"
#include "apps/admin/DlgCondiciones.h"
#include "apps/admin/DlgLoginAdministrador.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VistaAdmin.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/mensajes.h"
#include "ui/common/ConsultaLog.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::Texto;

namespace {

// Runs a dialog that offers applications, with selector passed as iSentido of the read filter. The
// names are copied into strings before the array is released, and the array is released here with
// std::free.
template <typename Dialogo>
void ConAplicaciones(CAdminQZView& vista, int selector) {
  Dialogo dlg(&vista);
  t_Aplicacion filtro{};
  filtro.iSentido = selector;
  t_Aplicacion* aplicaciones = nullptr;
  const int n = vista.LeerAplicaciones(&filtro, &aplicaciones);
  for (int i = 0; i < n; ++i) dlg.AnadeAplicacion(std::string(Texto(aplicaciones[i].szNombre)));
  std::free(aplicaciones);
  dlg.Ejecuta();
}

bool Pregunta(const std::string& texto) {
  return qz::CuadroMensaje(texto, TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo) == qz::IDYES;
}

bool EsAplicacion(const NodoElegido& n) { return n.padreFijo == kNodoFirma || n.padreFijo == kNodoVerificacion; }
bool EsUsuarioDeArbol(int imagen) { return imagen == kImgUsuarioLocal || imagen == kImgUsuarioRemoto; }
// Fixed nodes and ends: nothing to edit or delete there.
bool SinElemento(int imagen) {
  return imagen == kImgUsuarios || imagen == kImgLocales || imagen == kImgRemotos || imagen == kImgAplicaciones ||
         imagen == kImgFirma || imagen == kImgVerificacion;
}

// Copies the selected row's cells; an empty vector means that no row is selected, and the callers
// test for that.
std::vector<std::string> FilaElegida(const CAdminQZView& vista) {
  std::vector<std::string> fila;
  const int i = vista.Lista()->FilaSeleccionada();
  if (i < 0) return fila;
  for (int c = 0; c < vista.Lista()->Columnas(); ++c) fila.push_back(vista.Lista()->Filas().Celda(i, c));
  return fila;
}

// A row shorter than expected yields an empty text instead of an out-of-range access.
std::string Columna(const std::vector<std::string>& fila, std::size_t c) { return c < fila.size() ? fila[c] : ""; }

// The application node (under either purpose node), selected with all
// below it open, then its list.
void SeleccionaAplicacion(CAdminQZView& vista, const std::string& aplicacion) {
  CArrastreVista::SeleccionaNodo(vista, aplicacion, "");
  vista.MuestraLista();
}

void EliminaUsuario(CAdminQZView& vista, const std::string& alias) {
  // The save check stands after the question and is evaluated only on a Yes, so a refusal ends the
  // command without it.
  if (!Pregunta("¿Está seguro de que desea eliminar el Usuario \"" + alias + "\"?") || !PuedeGuardarPerfiles()) return;
  t_Usuario filtro{};
  qz::perfiles::PonTexto(filtro.szAlias, alias);
  filtro.iTipo = 2;
  vista.EliminarUsuario(&filtro);
  vista.ActualizaArbol(7);
  vista.MuestraLista();
}

void EliminaAplicacion(CAdminQZView& vista, const std::string& nombre) {
  if (!Pregunta("¿Está seguro de que desea eliminar la Aplicación \"" + nombre + "\"?") || !PuedeGuardarPerfiles()) return;
  t_Aplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szNombre, nombre);
  filtro.iSentido = 11;
  vista.EliminarAplicacion(&filtro);
  vista.ActualizaArbol(7);
  vista.MuestraLista();
}

// A group is identified by its name together with its application, so both go into the record.
void EliminaGrupo(CAdminQZView& vista, const std::string& grupo, const std::string& aplicacion) {
  if (!Pregunta("¿Está seguro de que desea eliminar el grupo \"" + grupo + "\" de la aplicación \"" + aplicacion +
                "\"?") ||
      !PuedeGuardarPerfiles())
    return;
  t_RelGrupoAplicacion g{};
  qz::perfiles::PonTexto(g.szGrupo, grupo);
  qz::perfiles::PonTexto(g.szAplicacion, aplicacion);
  vista.EliminarRelGrupoAplicacion(&g);
  vista.ActualizaArbol(7);
  // The rebuild drops the old nodes, so the application is found again by name.
  SeleccionaAplicacion(vista, aplicacion);
}

void EliminaRelacion(CAdminQZView& vista, const std::string& usuario, const std::string& aplicacion) {
  if (!Pregunta("¿Está seguro de que desea eliminar el usuario \"" + usuario + "\" de la aplicación \"" +
                aplicacion + "\"?") ||
      !PuedeGuardarPerfiles())
    return;
  // The first relation of the pair in file order, whatever its group.
  const auto relaciones = qz::perfiles::RelacionesDe(vista, usuario, aplicacion);
  // With no relation found nothing is deleted, but the tree is still refreshed.
  if (!relaciones.empty()) vista.EliminarRelUsuarioGrupoAplicacion(&relaciones.front());
  vista.ActualizaArbol(7);
  SeleccionaAplicacion(vista, aplicacion);
}

void Actua(CAdminQZView& vista, const ElementoFila& e, bool eliminar) {
  switch (e.tipo) {
    case ElementoFila::kUsuario:
      if (eliminar)
        EliminaUsuario(vista, e.usuario);
      else
        vista.EditaUsuario(e.usuario, 0);
      break;
    case ElementoFila::kAplicacion:
      if (eliminar)
        EliminaAplicacion(vista, e.aplicacion);
      else
        vista.EditaAplicacion(e.aplicacion, 0);
      break;
    case ElementoFila::kGrupo:
      if (eliminar)
        EliminaGrupo(vista, e.grupo, e.aplicacion);
      else
        vista.EditaGrupo(e.grupo, e.aplicacion, 0);
      break;
    case ElementoFila::kRelacion:
      if (eliminar)
        EliminaRelacion(vista, e.usuario, e.aplicacion);
      else
        vista.EditaRelacion(e.usuario, "", e.aplicacion, 0);
      break;
    case ElementoFila::kNinguno: break;
  }
}

// The application a new group or the conditions are for, with its purpose
// text; empty when the focus names none.
std::pair<std::string, std::string> AplicacionElegida(CAdminQZView& vista) {
  if (vista.ListaConFoco()) {
    const auto fila = FilaElegida(vista);
    return {Columna(fila, 0), Columna(fila, 1)};
  }
  const NodoElegido n = vista.NodoActual();
  if (!EsAplicacion(n)) return {};
  return {n.texto, n.padreFijo == kNodoFirma ? "Firmar" : "Verificar firmas"};
}

}  // namespace

// Says what a list row stands for. The same first column is an application under one node type and
// a user under another, so tipoNodo chooses the reading, and nodo supplies the half that the row
// lacks. A row that fits no case keeps the type ElementoFila starts with.
ElementoFila ElementoDeFila(int tipoNodo, const std::string& nodo, const std::vector<std::string>& fila) {
  ElementoFila e;
  if (fila.empty()) return e;
  const std::string& f = fila[0];
  switch (tipoNodo) {
    case kNodoAplicaciones:
    case kNodoFirma:
    case kNodoVerificacion:
      e.tipo = ElementoFila::kAplicacion;
      e.aplicacion = f;
      break;
    case kNodoUsuarios:
    case kNodoLocales:
    case kNodoRemotos:
      e.tipo = ElementoFila::kUsuario;
      e.usuario = f;
      break;
    // Under a user the rows are applications, so the user comes from the node and the application
    // from the row.
    case kNodoUsuario:
    case kNodoUsuarioAplicacion:
      e.tipo = ElementoFila::kRelacion;
      e.usuario = nodo;
      e.aplicacion = f;
      break;
    case kNodoGrupo:
      e.tipo = ElementoFila::kGrupo;
      e.grupo = nodo;
      e.aplicacion = f;
      break;
    case kNodoAplicacion: {
      const std::string c2 = Columna(fila, 2);
      // A "-" marks the unused column. The row "-", x, "G1", "APP" is group G1 of APP, and "ANA",
      // x, "-", "APP" is the relation of ANA with APP. Rows with both or neither filled are left
      // undecided.
      if (f == "-" && c2 != "-") {
        e.tipo = ElementoFila::kGrupo;
        e.grupo = c2;
        e.aplicacion = Columna(fila, 3);
      } else if (f != "-" && c2 == "-") {
        e.tipo = ElementoFila::kRelacion;
        e.usuario = f;
        e.aplicacion = Columna(fila, 3);
      }
      break;
    }
    case kNodoExtremoLocal:
    case kNodoExtremoRemoto: {
      const std::string c1 = Columna(fila, 1);
      // Rows of an end have the group in column 1 and the application in column 2. Unlike above, a
      // row with a user is a relation whatever its group column holds.
      if (f == "-" && c1 != "-") {
        e.tipo = ElementoFila::kGrupo;
        e.grupo = c1;
        e.aplicacion = Columna(fila, 2);
      } else if (f != "-") {
        e.tipo = ElementoFila::kRelacion;
        e.usuario = f;
        e.aplicacion = Columna(fila, 2);
      }
      break;
    }
    default: break;
  }
  return e;
}

// Decides which commands are enabled, using only its arguments, so it can be evaluated without a
// view.
EstadoComandos ReglasComandos(const NodoElegido& n, bool focoLista, int tipoNodo, bool filaSeleccionada) {
  EstadoComandos e;
  const bool extremo = (n.imagen == kImgLocales || n.imagen == kImgRemotos) &&
                       (n.texto == kExtremoLocal || n.texto == kExtremoRemoto);
  if (!focoLista && (extremo || EsUsuarioDeArbol(n.imagen) || n.imagen == kImgAplicacion || n.imagen == kImgGrupo))
    e.nuevo = false;
  // A selected row is enough to enable editing even on a fixed node, whereas deleting depends on
  // the node alone.
  e.editar = filaSeleccionada || !SinElemento(n.imagen);
  e.eliminar = !SinElemento(n.imagen);
  const bool deAplicaciones = tipoNodo == kNodoAplicaciones || tipoNodo == kNodoFirma || tipoNodo == kNodoVerificacion;
  e.copia = EsAplicacion(n) || (deAplicaciones && filaSeleccionada);
  return e;
}

// With the focus on the list, creates a group for the selected application; on the tree, creates
// an application or a user depending on the branch.
void OnNuevo(CAdminQZView& vista) {
  if (vista.ListaConFoco()) {
    const int tipo = vista.TipoNodo();
    if (tipo != kNodoAplicaciones && tipo != kNodoFirma && tipo != kNodoVerificacion) return;
    const auto fila = FilaElegida(vista);
    if (fila.empty()) return;
    t_Aplicacion a{};
    if (vista.LeerAplicacion(fila[0].c_str(), &a) != 1) return;
    // Only applications with a coordination value below 2 may have groups; the others get an
    // explanation.
    if (a.iCoordinacionFirmantes < 2)
      vista.EditaGrupo("", fila[0], 1);
    else
      qz::CuadroMensaje("Las aplicaciones mancomunadas no pueden tener grupos.\nLas relaciones de firmas se deben "
                        "hacer desde las \n\"Condiciones Mancomunadas\" del diálogo de aplicación.");
    return;
  }
  QTreeWidgetItem* nodo = vista.Arbol()->currentItem();
  // An application node is excluded here, before the climb, since it would otherwise reach the
  // applications root and open a new application.
  if (!nodo || EsAplicacion(vista.NodoActual())) return;
  while (nodo->parent()) nodo = nodo->parent();
  if (nodo == vista.NodoFijo(kNodoAplicaciones))
    vista.EditaAplicacion("", 1);
  else if (nodo == vista.NodoFijo(kNodoUsuarios))
    vista.EditaUsuario("", 1);
}

// One command with two results: a coordination value below 2 opens a new group, and a higher one
// opens the conditions dialog.
void OnNuevoGrupoCondiciones(CAdminQZView& vista) {
  const auto [nombre, proposito] = AplicacionElegida(vista);
  if (nombre.empty()) return;
  t_Aplicacion a{};
  if (vista.LeerAplicacion(nombre.c_str(), &a) != 1) return;
  if (a.iCoordinacionFirmantes < 2) {
    vista.EditaGrupo("", nombre, 1);
    return;
  }
  // The conditions dialog is not opened for an application without any related user.
  if (qz::perfiles::RelacionesDe(vista, "", nombre).empty()) {
    qz::CuadroMensaje("La aplicación no tiene ningún usuario asociado.", TipoMensaje::Aviso);
    return;
  }
  CDlgCondiciones dlg(&vista, nombre, proposito);
  dlg.Ejecuta();
}

// The first rule that matches wins. The application's level depends on the node: for a group or a
// user directly under an end it is the grandparent, and for a user inside a group (application,
// end, group, user) it is the great-grandparent. In those relation positions only local users can
// be edited.
void OnEditar(CAdminQZView& vista) {
  if (vista.ListaConFoco()) {
    ActuaSobreFila(vista, false);
    return;
  }
  const NodoElegido n = vista.NodoActual();
  if (n.imagen < 0) return;
  if (n.padreFijo == kNodoLocales || n.padreFijo == kNodoRemotos)
    vista.EditaUsuario(n.texto, 0);
  else if (EsAplicacion(n))
    vista.EditaAplicacion(n.texto, 0);
  else if (n.imagen == kImgGrupo)
    vista.EditaGrupo(n.texto, n.abuelo, 0);
  else if (n.padre == kExtremoLocal && n.imagen == kImgUsuarioLocal)
    vista.EditaRelacion(n.texto, "", n.abuelo, 0);
  else if (n.abuelo == kExtremoLocal && n.imagen == kImgUsuarioLocal)
    vista.EditaRelacion(n.texto, "", n.bisabuelo, 0);
}

// Deletes what the focus names. For the tree, n is a copy of the node's texts, so the later tests
// still work after an earlier rule has rebuilt the tree.
void OnEliminar(CAdminQZView& vista) {
  if (vista.ListaConFoco()) {
    ActuaSobreFila(vista, true);
    return;
  }
  const NodoElegido n = vista.NodoActual();
  if (n.imagen < 0) return;
  // Every rule that matches runs, in this order.
  if (n.padreFijo == kNodoLocales || n.padreFijo == kNodoRemotos) EliminaUsuario(vista, n.texto);
  if (EsAplicacion(n)) EliminaAplicacion(vista, n.texto);
  if (n.imagen == kImgGrupo) EliminaGrupo(vista, n.texto, n.abuelo);
  // The prefix test accepts either end, so remote users can be removed here although OnEditar has
  // no editor for them.
  if (n.padre.rfind("Extremo", 0) == 0 && EsUsuarioDeArbol(n.imagen)) EliminaRelacion(vista, n.texto, n.abuelo);
  if (n.abuelo.rfind("Extremo", 0) == 0 && EsUsuarioDeArbol(n.imagen))
    qz::CuadroMensaje("Para eliminar el usuario del grupo, arrástrelo desde su posición en el grupo hasta la "
                      "aplicación.",
                      TipoMensaje::Informacion);
}

// Shared path for editing and deleting a row; without a selected row nothing happens.
void ActuaSobreFila(CAdminQZView& vista, bool eliminar) {
  const auto fila = FilaElegida(vista);
  if (fila.empty()) return;
  Actua(vista, ElementoDeFila(vista.TipoNodo(), vista.TextoNodo(), fila), eliminar);
}

// Chooses the editor by node type directly instead of going through ElementoDeFila. Rows under an
// application or an end node fall to the default and open nothing.
void OnDblclkLista(CAdminQZView& vista) {
  const auto fila = FilaElegida(vista);
  if (fila.empty()) return;
  const int tipo = vista.TipoNodo();
  const std::string& nodo = vista.TextoNodo();
  switch (tipo) {
    case kNodoAplicaciones:
    case kNodoFirma:
    case kNodoVerificacion: vista.EditaAplicacion(fila[0], 0); break;
    case kNodoUsuarios:
    case kNodoLocales:
    case kNodoRemotos: vista.EditaUsuario(fila[0], 0); break;
    case kNodoUsuario:
    case kNodoUsuarioAplicacion: {
      // Only a local user's relation has an editor.
      const NodoElegido n = vista.NodoActual();
      if (n.padre == kExtremoLocal || n.padreFijo == kNodoLocales) vista.EditaRelacion(nodo, "", fila[0], 0);
      break;
    }
    case kNodoGrupo: vista.EditaGrupo(nodo, fila[0], 0); break;
    default: break;
  }
}

void OnConsultarLog(CAdminQZView& vista) {
  qz::ui::CDlgConsultaLog dlg(qz::ui::kConsultaLogAdministrador, &vista);
  qz::ui::EjecutaModal(dlg);
}

void OnGenerarCertificado(CAdminQZView& vista) { ConAplicaciones<CDlgFirmaCifrado>(vista, 7); }
void OnInsertarCertificado(CAdminQZView& vista) { ConAplicaciones<CDlgCertificadoCifrado>(vista, 9); }

// Copies an application under a new name. The source is the first column of the selected row, or
// the current tree node, which must then be an application.
void OnAltaConCopia(CAdminQZView& vista) {
  std::string origen;
  if (vista.ListaConFoco()) {
    origen = Columna(FilaElegida(vista), 0);
  } else {
    QTreeWidgetItem* nodo = vista.Arbol()->currentItem();
    if (!nodo) return;
    if (vista.TipoNodo() != kNodoAplicacion) {
      qz::CuadroMensaje("Operación no implementada");
      return;
    }
    origen = qz::ui::DeQString(nodo->text(0));
  }
  if (origen.empty()) return;
  CDlgAltaCopia dlg(&vista);
  dlg.m_sEtiqueta = "Alta con copia de la aplicación '" + origen + "'";
  // Cancelling ends the command before the save check, so that check applies only to an accepted
  // name.
  if (dlg.Ejecuta() != QDialog::Accepted || !PuedeGuardarPerfiles()) return;
  std::string nueva = dlg.m_sNuevoNombre;
  // Only the letters a to z are raised: "nómina1" becomes "NóMINA1", with the accented letter
  // unchanged.
  for (char& c : nueva)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (vista.AltaCopiaAplicacion(nueva.c_str(), origen.c_str()) == 1) {
    qz::CuadroMensaje("Alta con copia realizada correctamente.", TipoMensaje::Informacion);
    vista.ActualizaArbol(7);
  } else {
    qz::CuadroMensaje("Ha habido un error al realizar el alta con copia.", TipoMensaje::Stop);
  }
}

// Refreshes tree and list. The administrator is asked to identify only while no alias is held and
// a local administrator exists; false means that this identification did not succeed and nothing
// was refreshed.
bool OnActualizar(CAdminQZView& vista) {
  if (vista.m_sAliasAdministrador.empty()) {
    bool ilegible = false;
    if (HayAdministradorLocal(vista, ilegible) && !IdentificaAdministrador(&vista, vista.m_sAliasAdministrador))
      return false;
  }
  vista.ActualizaArbol(7);
  vista.MuestraLista();
  return true;
}

}  // namespace qz::admin
