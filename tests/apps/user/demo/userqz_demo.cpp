// userqz_demo: runs UserQZ offscreen for the demo (make demo) and logs a
// user in as a person would: types the id in the login, presses "Entrar",
// takes the first usable certificate when asked to choose; then prints what
// the main window's two labels show and closes it.
//
//   userqz_demo USER
//
// Boxes go to the console with their default answers. An installation with
// no server settings ("cnx.cfg") gets one naming no servers first: the demo
// has no file servers. Exit code: UserQZ's (0), or 1 when the login failed.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <cstdio>
#include <string>

#include "apps/user/UserQZApp.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/MainFrame.h"
#include "ui/common/Texto.h"

namespace {

class Persona : public qz::ui::EjecutorDialogos {
 public:
  explicit Persona(std::string usuario) : usuario_(std::move(usuario)) {}
  bool fallo = false;

  int Ejecuta(QDialog& d) override {
    QTimer::singleShot(0, &d, [this, &d] {
      const QString nombre = d.objectName();
      if (nombre == QStringLiteral("CDlgLogin")) {
        if (intentos_++ > 0) {  // the login failed once: give up
          fallo = true;
          d.reject();
          return;
        }
        d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(qz::ui::AQString(usuario_));
        d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
        if (d.isVisible()) {
          fallo = true;
          d.reject();
        }
      } else if (nombre == QStringLiteral("CDlgSeleccionCertificado")) {
        auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
        int fila = 0;
        const auto* modelo = s.Lista()->model();
        while (fila < modelo->rowCount() &&
               modelo->index(fila, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(197, 29, 52))
          ++fila;
        s.Lista()->selectRow(fila < modelo->rowCount() ? fila : 0);
        d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
      } else {
        d.reject();
      }
    });
    return d.exec();
  }

 private:
  std::string usuario_;
  int intentos_ = 0;
};

std::string Etiqueta(QWidget& ventana, const char* nombre) {
  auto* e = ventana.findChild<QLabel*>(QString::fromLatin1(nombre));
  return e != nullptr ? qz::ui::DeQString(e->text()) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("uso: userqz_demo USUARIO\n", stderr);
    return 1;
  }
  // Qt's own notes about the offscreen platform are no part of the story.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  CPerfilesQZ perfiles;
  if (perfiles.ConstruyePath("cnx.cfg") == 1 && !qz::ficheros::Existe(perfiles.m_szPath)) {
    CParametrosConfiguracion sinServidores;
    if (sinServidores.GrabaConfiguracionConexQZ() == 1) std::puts("cnx.cfg: sin servidores de ficheros");
  }
  Persona persona(argv[1]);
  qz::ui::InstalaEjecutorDialogos(&persona);

  qz::usuario::CUserQZApp app;
  QTimer vigia;
  vigia.setInterval(20);
  QObject::connect(&vigia, &QTimer::timeout, [&] {
    if (app.Marco() == nullptr || !app.Marco()->isVisible()) return;
    vigia.stop();
    qz::texto::EscribeConsola(stdout, "c1003 (usuario): " + Etiqueta(*app.Marco(), "c1003") + "\n");
    qz::texto::EscribeConsola(stdout, "c1019 (DN del certificado): " + Etiqueta(*app.Marco(), "c1019") + "\n");
    app.Marco()->close();
  });
  vigia.start();
  const int codigo = app.Ejecuta();
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return persona.fallo ? 1 : codigo;
}
