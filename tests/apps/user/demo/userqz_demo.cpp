// userqz_demo: runs UserQZ offscreen for the demo (make demo) and logs a
// user in as a person would: types the id in the login, presses "Entrar",
// takes the first usable certificate when asked to choose; then prints what
// the main window's two labels show and closes it.
//
//   userqz_demo USER                logs USER in
//   userqz_demo USER APP FILE       and signs FILE of APP from "Ficheros a
//                                   firmar", as the "Firmar" command does
//
// Boxes go to the console with their default answers. An installation with
// no server settings ("cnx.cfg") gets one naming no servers first: the demo
// has no file servers. Exit code: UserQZ's (0), or 1 when the login failed.
#include <QLabel>

#include <cstdio>
#include <string>

#include "persona_demo.h"
#include "platform/texto.h"

namespace {

std::string Etiqueta(QWidget& ventana, const char* nombre) {
  auto* e = ventana.findChild<QLabel*>(QString::fromLatin1(nombre));
  return e != nullptr ? qz::ui::DeQString(e->text()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 4) {
    std::fputs("uso: userqz_demo USUARIO [APLICACION FICHERO]\n", stderr);
    return 1;
  }
  qz::demo::PersonaDemo persona(argv[1]);
  return qz::demo::EjecutaUserQZ(argc, argv, persona, [&](qz::usuario::CUserQZApp& app) {
    qz::texto::EscribeConsola(stdout, "c1003 (usuario): " + Etiqueta(*app.Marco(), "c1003") + "\n");
    qz::texto::EscribeConsola(stdout, "c1019 (DN del certificado): " + Etiqueta(*app.Marco(), "c1019") + "\n");
    if (argc == 4) {
      qz::usuario::CUserQZView& vista = *app.Vista();
      const qz::ui::FilasLista& filas = vista.Lista()->Filas();
      int fila = -1;
      for (int f = 0; f < filas.Filas() && fila < 0; ++f)
        if (filas.Celda(f, 0) == argv[3] && filas.Celda(f, 1) == argv[2]) fila = f;
      qz::texto::EscribeConsola(stdout, std::string("Ficheros a firmar: ") + std::to_string(filas.Filas()) +
                                            (fila < 0 ? " (sin " : " (con ") + argv[3] + ")\n");
      if (fila >= 0) {
        vista.Lista()->selectRow(fila);
        vista.Accion(qz::usuario::kFirmar)->trigger();
        qz::texto::EscribeConsola(stdout, "Firmar: quedan " + std::to_string(filas.Filas()) + " ficheros a firmar\n");
      } else {
        persona.fallo = true;
      }
    }
  });
}
