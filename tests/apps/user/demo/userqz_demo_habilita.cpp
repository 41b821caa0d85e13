// userqz_demo_habilita: runs UserQZ offscreen for the demo (make demo), logs
// USER in as a person would (types the id, presses "Entrar", takes the first
// usable certificate), selects APP under "De firma de ficheros" and runs
// "Habilitar (F)/Aceptar (V)"; then prints the application's state as the
// application list shows it and closes the window.
//
//   userqz_demo_habilita USER APP
//
// Boxes go to the console with their default answers (the confirmation is
// accepted). Exit code: UserQZ's (0), or 1 when the login failed or APP is
// not in the user's tree.

#include <cstdio>
#include <string>

#include "persona_demo.h"
#include "platform/texto.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("uso: userqz_demo_habilita USUARIO APLICACION\n", stderr);
    return 1;
  }
  qz::demo::PersonaDemo persona(argv[1]);
  const std::string nombre = argv[2];
  return qz::demo::EjecutaUserQZ(argc, argv, persona, [&](qz::usuario::CUserQZApp& app) {
    qz::usuario::CUserQZView& vista = *app.Vista();
    QTreeWidgetItem* nodo = qz::demo::NodoAplicacion(vista, nombre);
    if (nodo == nullptr) {
      qz::texto::EscribeConsola(stdout, nombre + " no está en el árbol de " + argv[1] + "\n");
      persona.fallo = true;
    } else {
      vista.Arbol()->setCurrentItem(nodo);
      qz::texto::EscribeConsola(stdout, "Habilitar (F)/Aceptar (V) sobre " + nombre + "\n");
      vista.Accion(qz::usuario::kHabilitar)->trigger();
      vista.Arbol()->setCurrentItem(vista.m_hAplicaciones);
      const qz::ui::FilasLista& filas = vista.Lista()->Filas();
      for (int f = 0; f < filas.Filas(); ++f)
        if (filas.Celda(f, 0) == nombre)
          qz::texto::EscribeConsola(stdout, "Aplicaciones: " + nombre + " - " + filas.Celda(f, 3) + "\n");
    }
  });
}
