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
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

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
  if (argc != 2 && argc != 4) {
    std::fputs("uso: userqz_demo USUARIO [APLICACION FICHERO]\n", stderr);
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
    app.Marco()->close();
  });
  vigia.start();
  const int codigo = app.Ejecuta();
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return persona.fallo ? 1 : codigo;
}
