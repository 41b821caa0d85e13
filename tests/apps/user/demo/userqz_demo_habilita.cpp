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
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <string>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/MainFrame.h"
#include "ui/common/Texto.h"

namespace {

// Answers the login once and the certificate choice with the first row not
// marked unusable; closes any other dialog.
class Persona : public qz::ui::EjecutorDialogos {
 public:
  explicit Persona(std::string usuario) : usuario_(std::move(usuario)) {}
  bool fallo = false;

  int Ejecuta(QDialog& d) override {
    QTimer::singleShot(0, &d, [this, &d] {
      const QString nombre = d.objectName();
      if (nombre == QStringLiteral("CDlgLogin") && intentos_++ == 0) {
        d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(qz::ui::AQString(usuario_));
        d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
        if (d.isVisible()) {
          fallo = true;
          d.reject();
        }
      } else if (nombre == QStringLiteral("CDlgSeleccionCertificado")) {
        auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
        const auto* modelo = s.Lista()->model();
        int fila = 0;
        while (fila < modelo->rowCount() &&
               modelo->index(fila, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(197, 29, 52))
          ++fila;
        s.Lista()->selectRow(fila < modelo->rowCount() ? fila : 0);
        d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
      } else {
        fallo = fallo || nombre == QStringLiteral("CDlgLogin");
        d.reject();
      }
    });
    return d.exec();
  }

 private:
  std::string usuario_;
  int intentos_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fputs("uso: userqz_demo_habilita USUARIO APLICACION\n", stderr);
    return 1;
  }
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  CPerfilesQZ perfiles;
  if (perfiles.ConstruyePath("cnx.cfg") == 1 && !qz::ficheros::Existe(perfiles.m_szPath)) {
    CParametrosConfiguracion sinServidores;
    sinServidores.GrabaConfiguracionConexQZ();
  }
  Persona persona(argv[1]);
  qz::ui::InstalaEjecutorDialogos(&persona);
  const std::string nombre = argv[2];

  qz::usuario::CUserQZApp app;
  QTimer vigia;
  vigia.setInterval(20);
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (app.Marco() == nullptr || !app.Marco()->isVisible()) return;
    vigia.stop();
    qz::usuario::CUserQZView& vista = *app.Vista();
    QTreeWidgetItem* nodo = nullptr;
    for (int i = 0; i < vista.m_hFirma->childCount() && nodo == nullptr; ++i)
      if (qz::ui::DeQString(vista.m_hFirma->child(i)->text(0)) == nombre) nodo = vista.m_hFirma->child(i);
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
    app.Marco()->close();
  });
  vigia.start();
  const int codigo = app.Ejecuta();
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return persona.fallo ? 1 : codigo;
}
