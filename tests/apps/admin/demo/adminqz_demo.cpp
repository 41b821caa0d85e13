// adminqz_demo: runs AdminQZ's main window offscreen for the demo (make
// demo), doing what the administrator would: each dialog is filled and
// confirmed when it opens, each box goes to the console with its default
// answer (Yes to the drops' questions). Two jobs:
//
//   adminqz_demo CARPETA_APLICACIONES LUIS.cer DIR_ENVIO
//
// sets up an installation whose profile store is empty (see
// alta_instalacion.h). DIR_ENVIO is the general sending directory, written
// to the general configuration first (the store is new: nothing else is
// there). The applications' data and signature folders go under
// CARPETA_APLICACIONES/<name>/. Prints each dialog as it is met and the
// records the profile store then holds.
//
//   adminqz_demo configuracion DIR_ENVIO SERVIDOR RECURSO DOMINIO USUARIO
//
// writes a new installation's general configuration (the port only), then
// opens "Administrador > Configuraciones generales" from the menu bar,
// types DIR_ENVIO as the sending directory and the server's share and
// account, tests the connection with each password read from standard
// input (one a line: the person mistyping it first, then typing it right)
// and saves. Without SERVIDOR (an empty argument) no connection is tested.
//
// Exit code 0, or 1 when a dialog did not come as expected.
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <iostream>
#include <string>

#include "apps/admin/DlgConfiguracion.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/RanurasPerfiles.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tests/apps/admin/alta_instalacion.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Sesion.h"

namespace {

using qz::texto::EscribeConsola;

// The person at the keyboard: does the next planned step to each dialog.
class Persona : public qz::ui::EjecutorDialogos {
 public:
  bool fallo = false;
  void Espera(const std::string& nombre, qz::prueba::alta::PasoDialogo paso) {
    plan_.push_back({nombre, std::move(paso)});
  }
  int Ejecuta(QDialog& d) override {
    const std::string nombre = qz::ui::DeQString(d.objectName());
    if (plan_.empty() || plan_.front().nombre != nombre) {
      EscribeConsola(stdout, "  diálogo inesperado: " + nombre + "\n");
      fallo = true;
      return QDialog::Rejected;
    }
    auto paso = std::move(plan_.front().paso);
    plan_.pop_front();
    EscribeConsola(stdout, "  [" + nombre + "]\n");
    QTimer::singleShot(0, &d, [&d, paso = std::move(paso), this] {
      paso(d);
      if (d.isVisible()) {  // the dialog refused what it was given
        fallo = true;
        d.reject();
      }
    });
    return d.exec();
  }
  std::size_t Pendientes() const { return plan_.size(); }

 private:
  struct Paso {
    std::string nombre;
    qz::prueba::alta::PasoDialogo paso;
  };
  std::deque<Paso> plan_;
};

void Muestra(const std::string& texto) { EscribeConsola(stdout, texto + "\n"); }

// The second job: the general configuration, opened from the menu bar.
int Configuracion(char** argv) {
  const std::string envio = argv[2], servidor = argv[3], recurso = argv[4], dominio = argv[5], usuario = argv[6];
  std::vector<std::string> passwords;
  for (std::string linea; std::getline(std::cin, linea);) passwords.push_back(linea);

  // A new installation: the general configuration holds only the port.
  CParametrosConfiguracion inicial;
  inicial.m_sPuertoServQZ = "8300";
  if (inicial.GrabaConfiguracionQZ() != 1) {
    Muestra("config.cfg: " + inicial.m_sMensaje);
    return 1;
  }
  Muestra("config.cfg of the new installation: port 8300, no sending directory");

  Persona persona;
  qz::ui::InstalaEjecutorDialogos(&persona);
  qz::admin::CMainFrame ventana;
  qz::ui::EstableceVentanaPrincipal(&ventana);
  ventana.resize(1100, 700);
  if (!ventana.Arranca()) return 1;
  if (!QTest::qWaitForWindowExposed(&ventana)) return 1;

  persona.Espera("CDlgConfiguracion", [&](QDialog& q) {
    auto& d = static_cast<qz::admin::CDlgConfiguracion&>(q);
    using qz::ui::AQString;
    using qz::ui::DeQString;
    Muestra("  shown: Puerto " + DeQString(d.Varios()->puerto->text()) + ", Directorio envíos Quillex \"" +
            DeQString(d.Varios()->dirEnvio->text()) + "\"");
    d.Varios()->dirEnvio->setText(qz::ui::RutaAQString(envio));
    Muestra("  typed: Directorio envíos Quillex " + envio);
    if (!servidor.empty()) {
      d.Pestanas()->setCurrentIndex(2);
      const qz::admin::CPaginaConexion::Columna& col = d.Conexion()->perfiles;
      col.ip->setText(AQString(servidor));
      col.recurso->setText(AQString(recurso));
      col.dominio->setText(AQString(dominio));
      col.usuario->setText(AQString(usuario));
      Muestra("  typed: server " + servidor + ", share " + recurso + ", " + dominio + "\\" + usuario);
      for (const std::string& p : passwords) {
        col.password->setText(AQString(p));
        col.repetida->setText(AQString(p));
        Muestra("  typed a password of " + std::to_string(p.size()) + " characters; \"Comprobar conexión\":");
        QTest::mouseClick(col.comprobar, Qt::LeftButton);
      }
    }
    Muestra("  \"Guardar\"");
    QTest::mouseClick(d.findChild<QPushButton*>(QStringLiteral("c1")), Qt::LeftButton);
  });
  QMenuBar* barra = ventana.menuBar();
  QMenu* administrador = nullptr;
  for (QAction* a : barra->actions())
    if (a->text() == QStringLiteral("&Administrador")) administrador = a->menu();
  if (administrador == nullptr) return 1;
  Muestra("menu bar: \"Administrador\", then \"Configuraciones generales\"");
  QTest::mouseClick(barra, Qt::LeftButton, {}, barra->actionGeometry(administrador->menuAction()).center());
  if (!QTest::qWaitFor([&] { return administrador->isVisible(); }, 10000)) return 1;
  QTest::mouseClick(administrador, Qt::LeftButton, {},
                    administrador->actionGeometry(ventana.Accion(32782)).center());
  ventana.close();
  qz::ui::EstableceVentanaPrincipal(nullptr);
  qz::ui::InstalaEjecutorDialogos(nullptr);
  return !persona.fallo && persona.Pendientes() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const bool trabajoConfiguracion = argc == 7 && std::string(argv[1]) == "configuracion";
  if (argc != 4 && !trabajoConfiguracion) {
    std::fputs("uso: adminqz_demo CARPETA_APLICACIONES LUIS.cer DIR_ENVIO\n"
               "     adminqz_demo configuracion DIR_ENVIO SERVIDOR RECURSO DOMINIO USUARIO < PASSWORDS\n",
               stderr);
    return 1;
  }
  // Qt's own notes about the offscreen platform are no part of the story.
  qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
  QApplication aplicacion(argc, argv);
  qz::ui::PreparaAplicacion();  // as the programs themselves look
  if (trabajoConfiguracion) return Configuracion(argv);
  const std::string carpeta = argv[1];
  qz::prueba::alta::Rutas rutas;
  // Names of their own, apart from the demo installation's applications.
  rutas.nominas = "HABERES";
  rutas.remesas = "CONJUNTA";
  rutas.datosNominas = carpeta + "/" + rutas.nominas + "/datos/*.*";
  rutas.firmasNominas = carpeta + "/" + rutas.nominas + "/firmas";
  rutas.datosRemesas = carpeta + "/" + rutas.remesas + "/datos/*.*";
  rutas.firmasRemesas = carpeta + "/" + rutas.remesas + "/firmas";
  rutas.cerLuis = argv[2];

  CParametrosConfiguracion configuracion;
  configuracion.m_sPuertoServQZ = "8300";
  configuracion.m_sDirEnvioQuillex = argv[3];
  if (configuracion.GrabaConfiguracionQZ() != 1) {
    Muestra("config.cfg: " + configuracion.m_sMensaje);
    return 1;
  }
  Muestra(std::string("config.cfg: directorio de envío general ") + argv[3]);

  Persona persona;
  qz::ui::InstalaEjecutorDialogos(&persona);
  qz::ui::RegistraDialogosCertificados();
  qz::admin::CMainFrame ventana;
  qz::ui::EstableceVentanaPrincipal(&ventana);
  ventana.resize(1100, 1000);
  if (!ventana.Arranca()) return 1;
  const bool hecho = qz::prueba::alta::AltaInstalacion(ventana, rutas, [&](const std::string& n, auto paso) {
    persona.Espera(n, std::move(paso));
  });
  ventana.close();
  qz::ui::EstableceVentanaPrincipal(nullptr);
  qz::ui::InstalaEjecutorDialogos(nullptr);

  CPerfilesQZ p;
  for (const std::string& a : {rutas.nominas, rutas.remesas}) {
    t_Aplicacion r{};
    if (p.LeerAplicacion(a.c_str(), &r) != 1) continue;
    Muestra("aplicación " + a + ": " + std::string(qz::perfiles::Texto(r.szModoFirma)) + ", datos " +
            std::string(qz::perfiles::Texto(r.szDirDatos)) + ", envío " + std::string(qz::perfiles::Texto(r.szDirEnvio)) +
            (r.iCoordinacionFirmantes >= 2 ? ", reglas mancomunadas" : ""));
  }
  for (const char* u : {"ANA", "LUIS"}) {
    t_Usuario r{};
    if (p.LeerUsuario(u, &r) == 1 && r.iNumCertificados > 0)
      Muestra(std::string("usuario ") + u + ": " + std::string(qz::perfiles::Texto(r.Certificados[0].szDN)));
  }
  for (const auto& g : qz::perfiles::GruposDe(p, rutas.nominas))
    Muestra("grupo " + std::string(qz::perfiles::Texto(g.szGrupo)) + " de " + rutas.nominas + ": " + std::to_string(g.iMinimo) +
            " firma obligatoria");
  for (const auto& r : qz::perfiles::RelacionesDe(p, "", ""))
    Muestra("relación " + std::string(qz::perfiles::Texto(r.szUsuario)) + " - " +
            std::string(qz::perfiles::Texto(r.szAplicacion)) +
            (r.szGrupo[0] ? " (grupo " + std::string(qz::perfiles::Texto(r.szGrupo)) + ")" : std::string()) +
            ", NIVEL " + std::to_string(r.iNivelFirma));
  t_Condicion* condiciones = nullptr;
  const int n = p.LeerCondicionesAplicacion(rutas.remesas.c_str(), &condiciones);
  for (int i = 0; i < n; ++i)
    Muestra("condición de " + rutas.remesas + ": " + std::to_string(condiciones[i].iFirmas) + " de " +
            std::string(qz::perfiles::Texto(condiciones[i].szUsuarios)));
  std::free(condiciones);
  return hecho && !persona.fallo && persona.Pendientes() == 0 ? 0 : 1;
}
