#include "apps/admin/ComandosVista.h"

#include <QTreeWidget>

#include <cstdlib>

#include "apps/admin/DlgAltaCopia.h"
#include "apps/admin/DlgCifrado.h"
#include "apps/admin/DlgLoginAdministrador.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VistaAdmin.h"
#include "platform/mensajes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::perfiles::Texto;

namespace {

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

}  // namespace

void OnGenerarCertificado(CAdminQZView& vista) { ConAplicaciones<CDlgFirmaCifrado>(vista, 7); }
void OnInsertarCertificado(CAdminQZView& vista) { ConAplicaciones<CDlgCertificadoCifrado>(vista, 9); }

void OnAltaConCopia(CAdminQZView& vista) {
  std::string origen;
  if (vista.Lista()->hasFocus()) {
    const int fila = vista.Lista()->FilaSeleccionada();
    if (fila >= 0) origen = vista.Lista()->Filas().Celda(fila, 0);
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
  if (dlg.Ejecuta() != QDialog::Accepted) return;
  std::string nueva = dlg.m_sNuevoNombre;
  for (char& c : nueva)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  if (vista.AltaCopiaAplicacion(nueva.c_str(), origen.c_str()) == 1) {
    qz::CuadroMensaje("Alta con copia realizada correctamente.", TipoMensaje::Informacion);
    vista.ActualizaArbol(7);
  } else {
    qz::CuadroMensaje("Ha habido un error al realizar el alta con copia.", TipoMensaje::Stop);
  }
}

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
