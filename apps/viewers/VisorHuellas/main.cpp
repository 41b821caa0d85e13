// VisorHuellas: a user reviews every file of a hash-list application's data
// directory, and accepting writes the application's hash list (or confirms
// that the files are still those of the list), which is what the users
// sign. Exit code 0 accepted (or shown, with -v-1), 1 not accepted, -1 the
// directory or the list could not be read or written.
#include <QApplication>
#include <QMessageBox>

#include <cstdio>

#include "apps/viewers/VisorHuellas/ModeloHuellas.h"
#include "apps/viewers/VisorHuellas/VentanaHuellas.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

namespace {

using namespace qz::huellas;

// Message boxes of this program as Qt dialogs.
class SumideroVentanas : public qz::SumideroMensajes {
 public:
  int Muestra(const qz::Mensaje& m) override {
    const QMessageBox::Icon icono = m.tipo == qz::TipoMensaje::Stop    ? QMessageBox::Critical
                                    : m.tipo == qz::TipoMensaje::Aviso ? QMessageBox::Warning
                                                                       : QMessageBox::Information;
    QMessageBox caja(icono, QStringLiteral("VisorHuellas"), QString::fromUtf8(qz::texto::Cp1252AUtf8(m.texto)),
                     QMessageBox::Ok);
    caja.exec();
    return qz::RespuestaPorDefecto(m);
  }
};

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
  const std::vector<std::string> argumentos(argv + 1, argv + argc);
  Argumentos a;
  std::string error;
  if (!LeeArgumentos(argumentos, a, error)) {
    qz::CuadroMensaje(error, qz::TipoMensaje::Stop);
    return -1;
  }
  if (a.lote) return Lote(a);

  QApplication aplicacion(argc, argv);
  SumideroVentanas sumidero;
  qz::InstalaSumideroMensajes(&sumidero);
  int r;
  {
    VentanaHuellas ventana(a);
    const int resultado = ventana.exec();
    r = ventana.FalloCarga() ? -1 : a.soloVer || resultado == QDialog::Accepted ? 0 : 1;
  }
  qz::InstalaSumideroMensajes(nullptr);
  return r;
}
