// What the UserQZ demo drivers share: a person who answers the login (types
// the user id once and presses "Entrar") and the certificate choice (the
// first row not marked unusable), and the run of UserQZ offscreen with one
// action once its main window shows.
#pragma once

#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

#include <cstdio>
#include <functional>
#include <string>
#include <utility>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/MainFrame.h"
#include "ui/common/Sesion.h"
#include "ui/common/Texto.h"

namespace qz::demo {

class PersonaDemo : public qz::ui::EjecutorDialogos {
 public:
  explicit PersonaDemo(std::string usuario) : usuario_(std::move(usuario)) {}
  bool fallo = false;

  int Ejecuta(QDialog& d) override {
    Atiende(d);
    return d.exec();
  }

 protected:
  // Any other window: closed (its default refusal).
  virtual void Otro(QDialog& d) { d.reject(); }

 private:
  // Once the event loop runs; a dialog that reads its data before it first
  // shows (its wait window lets events through) once it is on the screen.
  void Atiende(QDialog& d) {
    QTimer::singleShot(0, &d, [this, &d] {
      if (!d.testAttribute(Qt::WA_WState_ExplicitShowHide)) return Atiende(d);
      if (!Identifica(d)) Otro(d);
    });
  }
  bool Identifica(QDialog& d) {
    const QString nombre = d.objectName();
    if (nombre == QStringLiteral("CDlgLogin")) {
      if (intentos_++ > 0) {  // the login failed once: give up
        fallo = true;
        d.reject();
        return true;
      }
      d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(qz::ui::AQString(usuario_));
      d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
      if (d.isVisible()) {
        fallo = true;
        d.reject();
      }
      return true;
    }
    if (nombre == QStringLiteral("CDlgSeleccionCertificado")) {
      auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
      const auto* modelo = s.Lista()->model();
      int fila = 0;
      while (fila < modelo->rowCount() &&
             modelo->index(fila, 0).data(Qt::ForegroundRole).value<QColor>() == QColor(197, 29, 52))
        ++fila;
      s.Lista()->selectRow(fila < modelo->rowCount() ? fila : 0);
      d.findChild<QPushButton*>(QStringLiteral("c1"))->click();
      return true;
    }
    return false;
  }

  std::string usuario_;
  int intentos_ = 0;
};

// The node of application `nombre` under "De firma de ficheros"; null when
// the user has no relation with it.
inline QTreeWidgetItem* NodoAplicacion(qz::usuario::CUserQZView& vista, const std::string& nombre) {
  for (int i = 0; i < vista.m_hFirma->childCount(); ++i)
    if (qz::ui::DeQString(vista.m_hFirma->child(i)->text(0)) == nombre) return vista.m_hFirma->child(i);
  return nullptr;
}

// Runs UserQZ offscreen with `persona` answering its windows; `accion` runs
// once the main window shows, then the window is closed. An installation
// with no server settings ("cnx.cfg") gets one naming no servers first: the
// demo has no file servers. Exit code: UserQZ's, or 1 when the person
// failed.
inline int EjecutaUserQZ(int argc, char** argv, PersonaDemo& persona,
                         const std::function<void(qz::usuario::CUserQZApp&)>& accion) {
  // Qt's own notes about the offscreen platform are no part of the story.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication programa(argc, argv);
  qz::ui::PreparaAplicacion();  // as the programs themselves look
  CPerfilesQZ perfiles;
  if (perfiles.ConstruyePath("cnx.cfg") == 1 && !qz::ficheros::Existe(perfiles.m_szPath)) {
    CParametrosConfiguracion sinServidores;
    if (sinServidores.GrabaConfiguracionConexQZ() == 1) std::puts("cnx.cfg: sin servidores de ficheros");
  }
  qz::ui::InstalaEjecutorDialogos(&persona);
  int codigo = 0;
  {
    qz::usuario::CUserQZApp app;
    QTimer vigia;
    vigia.setInterval(20);
    QObject::connect(&vigia, &QTimer::timeout, [&] {
      if (app.Marco() == nullptr || !app.Marco()->isVisible()) return;
      vigia.stop();
      accion(app);
      app.Marco()->close();
    });
    vigia.start();
    codigo = app.Ejecuta();
  }
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return persona.fallo ? 1 : codigo;
}

}  // namespace qz::demo
