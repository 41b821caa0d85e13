/*
 * Keeps the process-wide hooks of the dialogs in globals: the executor, the main window and the
 * finaliser. Installing an executor or finaliser returns the previous one, so a caller can put it
 * back afterwards.
 */
#include "ui/common/Dialogos.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace qz::ui {

namespace {

std::atomic<EjecutorDialogos*> g_ejecutor{nullptr};
// A QPointer turns null by itself when the window is destroyed.
QPointer<QWidget> g_principal;

void FinalizaPorDefecto(int codigo) {
  std::fflush(nullptr);
  std::exit(codigo);
}

std::atomic<FinalizadorProceso> g_finalizador{&FinalizaPorDefecto};

}  // namespace

EjecutorDialogos* InstalaEjecutorDialogos(EjecutorDialogos* ejecutor) { return g_ejecutor.exchange(ejecutor); }

int EjecutaModal(QDialog& dialogo) {
  EjecutorDialogos* e = g_ejecutor.load();
  return e != nullptr ? e->Ejecuta(dialogo) : dialogo.exec();
}

void EstableceVentanaPrincipal(QWidget* ventana) { g_principal = ventana; }

QWidget* VentanaPrincipal() { return g_principal.data(); }

FinalizadorProceso InstalaFinalizadorProceso(FinalizadorProceso finalizador) {
  // Null becomes the default, so FinalizaProceso has a function to call.
  return g_finalizador.exchange(finalizador != nullptr ? finalizador : &FinalizaPorDefecto);
}

void FinalizaProceso(int codigo) { g_finalizador.load()(codigo); }

}  // namespace qz::ui
