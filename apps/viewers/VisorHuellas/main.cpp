// VisorHuellas: a user reviews every file of a hash-list application's data
// directory, and accepting writes the application's hash list (or confirms
// that the files are still those of the list), which is what the users
// sign. Exit code 0 accepted (or shown, with -v-1), 1 not accepted (or no
// display to show the window on: -b runs without one), -1 the directory or
// the list could not be read or written.
#include <cstdio>

#include "apps/viewers/VisorHuellas/ModeloHuellas.h"
#include "apps/viewers/VisorHuellas/VentanaHuellas.h"
#include "platform/cuentaservicio.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"

namespace {

using namespace qz::huellas;

void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto + "\n"); }

// Without a window: the rows on standard output, then the same decision a
// user would be offered.
int Lote(const Argumentos& a) {
  ModeloHuellas m(a.directorio, a.lista);
  std::string error;
  if (!m.Carga(error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return -1;
  }
  for (const Fila& f : m.Filas())
    Imprime(qz::texto::FormatoC("%-11s %s  %s", TextoEstado(f.estado), f.nombre.c_str(),
                                f.detalle.empty() ? f.huella.c_str() : f.detalle.c_str()));
  Imprime(m.Resumen());
  if (a.soloVer) return 0;
  if (!m.Aceptable()) return 1;
  if (!m.Acepta(error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return -1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  const std::vector<std::string> argumentos(argv + 1, argv + argc);
  Argumentos a;
  std::string error;
  if (!LeeArgumentos(argumentos, a, error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return -1;
  }
  if (a.lote) return Lote(a);

  // The window needs somebody to answer it.
  if (!qz::ui::HayPantalla()) return qz::ui::SalidaSinPantalla("VisorHuellas");
  qz::ui::SesionGrafica sesion(argc, argv, "VisorHuellas");
  VentanaHuellas ventana(a);
  qz::ui::EstableceVentanaPrincipal(&ventana);  // its boxes stand over it
  const int resultado = qz::ui::EjecutaModal(ventana);
  qz::ui::EstableceVentanaPrincipal(nullptr);
  return ventana.FalloCarga() ? -1 : a.soloVer || resultado == QDialog::Accepted ? 0 : 1;
}
