// Commands of the administrator's view that the menu, the tool bar and the
// keys run: the encryption-certificate exchange, the copy of an
// application and the refresh (which asks for the login again once the
// administrator has lost it).
#pragma once

class QMainWindow;

namespace qz::admin {

class CAdminQZView;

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
