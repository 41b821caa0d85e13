// adminqz_demo_abre: opens AdminQZ's main window offscreen on the
// installation QUILLEXQZ_REGISTRY names, as an administrator who starts it
// would: the administrator's login is answered (the alias typed, "Entrar"
// pressed); any other window that opens on the way (the general
// configuration, a box) is a fault of the installation, named and closed.
// Prints the tree's branches with their nodes and saves a picture of the
// window as demo-AdminQZ.png in the demo's pictures (QZ_CAPTURAS;
// build/screenshots without it).
//
//   adminqz_demo_abre ALIAS
//
// Exit code 0 when the window opened cleanly, 1 otherwise.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <string>

#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "platform/texto.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"
#include "ui/common/Texto.h"

namespace {

using qz::texto::EscribeConsola;

class Administrador : public qz::ui::EjecutorDialogos {
 public:
  explicit Administrador(std::string alias) : alias_(std::move(alias)) {}
  bool fallo = false;

  int Ejecuta(QDialog& d) override {
    const std::string nombre = qz::ui::DeQString(d.objectName());
    QTimer::singleShot(0, &d, [this, &d, nombre] {
      if (nombre == "CDlgLoginAdministrador" && !escrito_) {
        escrito_ = true;
        EscribeConsola(stdout, "  [login] " + alias_ + "\n");
        d.findChild<QLineEdit*>(QStringLiteral("c1067"))->setText(qz::ui::AQString(alias_));
        for (QPushButton* b : d.findChildren<QPushButton*>())
          if (b->text() == QStringLiteral("Entrar")) b->click();
        if (!d.isVisible()) return;
      }
      EscribeConsola(stdout, "  ventana inesperada: " + nombre + " \"" + qz::ui::DeQString(d.windowTitle()) + "\"\n");
      fallo = true;
      d.reject();
    });
    return d.exec();
  }

 private:
  std::string alias_;
  bool escrito_ = false;
};

// AdminQZ ends itself (a login given up, a store it cannot read) through
// this seam: the driver records it and reports the window as not opened.
int g_finalizado = -1;
void Finaliza(int codigo) { g_finalizado = codigo; }

void Rama(QTreeWidgetItem* nodo, int nivel) {
  EscribeConsola(stdout, std::string(2 + 2 * nivel, ' ') + qz::ui::DeQString(nodo->text(0)) + "\n");
  for (int i = 0; i < nodo->childCount(); ++i) Rama(nodo->child(i), nivel + 1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("uso: adminqz_demo_abre ALIAS\n", stderr);
    return 1;
  }
  // Qt's own notes about the offscreen platform are no part of the story.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  qz::ui::PreparaAplicacion();  // as the programs themselves look
  Administrador persona(argv[1]);
  qz::ui::InstalaEjecutorDialogos(&persona);
  qz::ui::InstalaFinalizadorProceso(&Finaliza);
  qz::ui::RegistraDialogosCertificados();
  bool abierta = false;
  {
    qz::admin::CMainFrame ventana;
    qz::ui::EstableceVentanaPrincipal(&ventana);
    ventana.resize(1000, 700);
    ventana.show();
    abierta = ventana.Vista()->OnInitialUpdate() && g_finalizado < 0;
    if (g_finalizado >= 0) EscribeConsola(stdout, "  AdminQZ terminó con " + std::to_string(g_finalizado) + "\n");
    if (abierta) {
      QTreeWidget* arbol = ventana.Vista()->Arbol();
      for (int i = 0; i < arbol->topLevelItemCount(); ++i) arbol->expandItem(arbol->topLevelItem(i));
      for (QTreeWidgetItem* n : arbol->findItems(QStringLiteral("*"), Qt::MatchWildcard | Qt::MatchRecursive))
        arbol->expandItem(n);
      EscribeConsola(stdout, "AdminQZ abierto por " + std::string(argv[1]) + "; su árbol:\n");
      for (int i = 0; i < arbol->topLevelItemCount(); ++i) Rama(arbol->topLevelItem(i), 0);
      QApplication::processEvents();
      qz::prueba::GuardaCaptura(ventana, "demo-AdminQZ");
    }
    ventana.close();
    qz::ui::EstableceVentanaPrincipal(nullptr);
  }
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return abierta && !persona.fallo ? 0 : 1;
}
