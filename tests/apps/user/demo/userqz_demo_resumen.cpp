// userqz_demo_resumen: runs UserQZ offscreen for the demo (make demo): USER
// logs in as a person would, selects APP under "De firma de ficheros",
// opens "Resumen de la Aplicación" (telling what its wait window says while
// it reads the files) and reads its rows aloud, then runs
// "Consulta de Integridad" on the secure log (its box goes to the console).
//
//   userqz_demo_resumen USER APP
//
// Exit code 0, or 1 when the login failed or APP is not in the user's tree.
#include <QHeaderView>
#include <QTableWidget>

#include <cstdio>
#include <string>

#include "persona_demo.h"
#include "platform/texto.h"
#include "ui/common/DlgTrabajando.h"

namespace {

void Escribe(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto + "\n"); }

// Reads the summary's list row by row, the cells joined by " | ", and
// closes it.
class Lector : public qz::demo::PersonaDemo {
 public:
  using PersonaDemo::PersonaDemo;
  bool leido = false;

 private:
  void Otro(QDialog& d) override {
    if (d.objectName() == QStringLiteral("CDlgResumen")) {
      if (auto* lista = d.findChild<QTableWidget*>(QStringLiteral("c1034"))) {
        std::string titulos;
        for (int c = 0; c < lista->columnCount(); ++c) {
          const QTableWidgetItem* t = lista->horizontalHeaderItem(c);
          titulos += (c > 0 ? " | " : "") + (t != nullptr ? qz::ui::DeQString(t->text().trimmed()) : std::string());
        }
        Escribe("  " + titulos);
        for (int f = 0; f < lista->rowCount(); ++f) {
          std::string fila;
          for (int c = 0; c < lista->columnCount(); ++c) {
            const QTableWidgetItem* i = lista->item(f, c);
            fila += (c > 0 ? " | " : "") + (i != nullptr ? qz::ui::DeQString(i->text().trimmed()) : std::string());
          }
          Escribe("  " + fila);
        }
        leido = true;
      }
    }
    d.reject();
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("uso: userqz_demo_resumen USUARIO APLICACION\n", stderr);
    return 1;
  }
  Lector persona(argv[1]);
  const std::string nombre = argv[2];
  return qz::demo::EjecutaUserQZ(argc, argv, persona, [&](qz::usuario::CUserQZApp& app) {
    qz::usuario::CUserQZView& vista = *app.Vista();
    QTreeWidgetItem* nodo = qz::demo::NodoAplicacion(vista, nombre);
    if (nodo == nullptr) {
      Escribe(nombre + " no está en el árbol de " + argv[1]);
      persona.fallo = true;
      return;
    }
    vista.Arbol()->setCurrentItem(nodo);
    Escribe("Resumen de la Aplicación " + nombre + ":");
    qz::ui::PonObservadorTrabajando([](qz::ui::CDlgTrabajando& espera) {
      std::string texto = espera.Texto();
      for (std::size_t i = 0; (i = texto.find('\n', i)) != std::string::npos;) texto.replace(i, 1, " ");
      Escribe("  (espera) " + texto);
    });
    vista.Accion(qz::usuario::kResumen)->trigger();
    qz::ui::PonObservadorTrabajando({});
    if (!persona.leido) persona.fallo = true;
    Escribe("Consulta de Integridad del log seguro:");
    vista.Accion(qz::usuario::kIntegridad)->trigger();
  });
}
