// userqz_demo_abre: opens UserQZ offscreen on the installation
// QUILLEXQZ_REGISTRY names, as a user who starts it would: the login is
// answered (persona_demo.h); any other window that opens on the way (a box,
// a dialog) is a fault of the installation, named and closed. Prints the
// applications of the tree and the rows of the list the window opens with
// ("Ficheros a firmar"), and saves a picture of the window as
// demo-UserQZ.png in the demo's pictures (QZ_CAPTURAS; build/screenshots
// without it).
//
//   userqz_demo_abre USER
//
// Exit code 0 when the window opened cleanly, 1 otherwise.
#include <QTreeWidget>

#include <algorithm>
#include <cstdio>
#include <string>

#include "persona_demo.h"
#include "platform/texto.h"
#include "tests/support/ventanas.h"

namespace {

using qz::texto::EscribeConsola;

class Usuario : public qz::demo::PersonaDemo {
 public:
  using PersonaDemo::PersonaDemo;

 protected:
  void Otro(QDialog& d) override {
    EscribeConsola(stdout, "  ventana inesperada: " + qz::ui::DeQString(d.objectName()) + " \"" +
                               qz::ui::DeQString(d.windowTitle()) + "\"\n");
    fallo = true;
    d.reject();
  }
};

void Rama(QTreeWidgetItem* nodo, int nivel) {
  EscribeConsola(stdout, std::string(2 + 2 * nivel, ' ') + qz::ui::DeQString(nodo->text(0)) + "\n");
  for (int i = 0; i < nodo->childCount() && nivel < 2; ++i) Rama(nodo->child(i), nivel + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("uso: userqz_demo_abre USUARIO\n", stderr);
    return 1;
  }
  Usuario persona(argv[1]);
  return qz::demo::EjecutaUserQZ(argc, argv, persona, [&](qz::usuario::CUserQZApp& app) {
    qz::usuario::CUserQZView& vista = *app.Vista();
    // Its file lists whole, as on a screen wide enough for them.
    app.Marco()->resize(std::max(1000, vista.AnchoVentanaListas()), 700);
    QTreeWidget* arbol = vista.Arbol();
    EscribeConsola(stdout, "UserQZ abierto por " + std::string(argv[1]) + "; su árbol:\n");
    for (int i = 0; i < arbol->topLevelItemCount(); ++i) Rama(arbol->topLevelItem(i), 0);
    const qz::ui::FilasLista& filas = vista.Lista()->Filas();
    EscribeConsola(stdout, "su lista (" + std::to_string(filas.Filas()) + " filas):\n");
    for (int f = 0; f < filas.Filas(); ++f)
      EscribeConsola(stdout, "  " + filas.Celda(f, 0) + " | " + filas.Celda(f, 1) + "\n");
    QApplication::processEvents();
    qz::prueba::GuardaCaptura(*app.Marco(), "demo-UserQZ");
  });
}
