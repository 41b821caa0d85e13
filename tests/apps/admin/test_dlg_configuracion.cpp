// The general configuration dialog: the menu opens it, its refusals leave
// both files as they were, its SMTP test mails the sender through a real
// SMTP exchange, its connection test tries a real SMB server, and the
// start-up check brings a stale sending directory into line.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "apps/admin/DlgConfiguracion.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "platform/registry.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/red.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// setText replaces the whole text, works on a disabled field too, and emits textChanged but not
// textEdited. A handler tied to typing alone would therefore not run, which is why the menu test
// types its port with keyClicks instead.
void Pon(QLineEdit* e, const std::string& texto) { e->setText(AQString(texto)); }

// Each test starts from an installation whose two configuration files are already saved, so a test
// that must write nothing has real contents to compare against.
class DlgConfiguracionPrueba : public ::testing::Test {
 public:
  void SetUp() override {
    // Lets through whatever messages the two saves raise. It is local to SetUp, so a test that
    // expects messages has to install its own script.
    GuionMensajes avisos;
    avisos.PermiteOtros();
    CParametrosConfiguracion c;
    c.m_sPuertoServQZ = "8300";
    c.m_sDirEnvioQuillex = f.Raiz() + "/envio";
    // A fatal failure in SetUp keeps the test body from running, so no test works on a
    // half-written configuration. The server fields below are still empty at this point and go out
    // with the second save.
    ASSERT_EQ(c.GrabaConfiguracionQZ(), 1);
    c.m_sIpServidorPerfiles = "10.0.0.1";
    c.m_sRecursoServidorPerfiles = "perfiles";
    c.m_sDominioServidorPerfiles = "EMPRESA";
    c.m_sUsuarioServidorPerfiles = "qz";
    c.m_sPasswordServidorPerfiles = "clave-perfiles";
    ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1);
    // Taken after both saves, because this is the state that refusals, cancelled dialogs and test
    // buttons must leave untouched.
    antes = FicherosPerfiles(f);
  }
  // Runs the dialog modally and returns its result, Accepted or Rejected. The step is handed `d`
  // itself, so it reaches the pages without a cast, and it is the step that closes the dialog, by
  // pressing c1 or c2.
  int Ejecuta(const std::function<void(CDlgConfiguracion&)>& paso) {
    CDlgConfiguracion d;
    GuionDialogos guion;
    // Queued before d.Ejecuta(), which does not return until the dialog is closed; a step added
    // after it would come too late.
    guion.Espera("CDlgConfiguracion", [&](QDialog&) { paso(d); });
    return d.Ejecuta();
  }
  InstalacionFlujo f;
  std::map<std::string, std::string> antes;
};

// A mail account typed on the mail page.
void Cuenta(CDlgConfiguracion& d, const std::string& servidor, const std::string& puerto, const std::string& usuario,
            const std::string& password, const std::string& repetida) {
  CPaginaCorreo* c = d.Correo();
  // click() toggles, so it is sent only when the box is off. A dialog that loaded with mail
  // services on would otherwise have them switched off and its fields disabled.
  if (!c->servicios->isChecked()) c->servicios->click();
  Pon(c->servidor, servidor);
  Pon(c->puerto, puerto);
  // The sender is fixed because the SMTP test mails it: the same address is expected as the
  // recipient in both the dialog's message and the mail received.
  Pon(c->remitente, "tesoreria@example.com");
  Pon(c->usuario, usuario);
  Pon(c->password, password);
  Pon(c->repetida, repetida);
}

// "Administrador -> Configuraciones generales" as the administrator reaches
// it, with the mouse on the menu bar and then on the item; "Guardar" writes
// config.cfg and "Cancelar" writes nothing.
TEST_F(DlgConfiguracionPrueba, SeAbreDesdeElMenuAdministrador) {
  CMainFrame ventana;
  ASSERT_TRUE(ventana.Arranca());  // no administrator: no login
  ventana.activateWindow();
  // Activation by the window system is asynchronous, so the test waits for it before sending any
  // mouse event.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  QMenu* administrador = nullptr;
  // text() keeps the "&" that marks the mnemonic, so the comparison includes it. Without a match
  // the pointer stays null and the assertion below stops the test.
  for (QAction* a : ventana.menuBar()->actions())
    if (a->text() == QStringLiteral("&Administrador")) administrador = a->menu();
  ASSERT_NE(administrador, nullptr);
  // Opens the dialog with real clicks and runs `paso` inside it. Here the window creates the
  // dialog, so the step gets it as a QDialog and casts it, unlike the fixture's Ejecuta, which
  // owns its dialog.
  auto abre = [&](const std::function<void(CDlgConfiguracion&)>& paso) {
    GuionDialogos guion;
    guion.Espera("CDlgConfiguracion", [&](QDialog& q) { paso(static_cast<CDlgConfiguracion&>(q)); });
    QMenuBar* barra = ventana.menuBar();
    // actionGeometry is given in the menu bar's own coordinates, the same that mouseClick expects,
    // so the centre of the rectangle can be passed on unchanged.
    QTest::mouseClick(barra, Qt::LeftButton, {}, barra->actionGeometry(administrador->menuAction()).center());
    // The pop-up must be on screen before its item is clicked, and before the capture is taken.
    QZ_ESPERA(administrador->isVisible());
    GuardaCaptura(*administrador, "AdminQZ-menu-administrador");
    // This click runs the whole dialog: by the time it returns, the scripted step has pressed its
    // button and the dialog is closed.
    QTest::mouseClick(administrador, Qt::LeftButton, {}, administrador->actionGeometry(ventana.Accion(32782)).center());
    // Proves that the dialog really opened. If the click had missed the item, the step would still
    // be pending and none of its checks would have run.
    EXPECT_EQ(guion.Pendientes(), 0u);
  };
  const std::string envio = f.Raiz() + "/envio-nuevo";
  abre([&](CDlgConfiguracion& d) {
    EXPECT_EQ(d.parentWidget(), &ventana);
    EXPECT_EQ(DeQString(d.windowTitle()), "Configuraciones generales");
    EXPECT_EQ(d.Varios()->puerto->text(), QStringLiteral("8300"));
    EXPECT_EQ(DeQString(d.Varios()->dirEnvio->text()), f.Raiz() + "/envio");
    GuardaCaptura(d, "AdminQZ-configuracion-desde-menu");
    // Selecting first makes the typed digits replace the old port; without it they would be
    // inserted next to 8300.
    d.Varios()->puerto->selectAll();
    QTest::keyClicks(d.Varios()->puerto, QStringLiteral("8400"));
    Pon(d.Varios()->dirEnvio, envio);
    Pulsa(d, "c1");
  });
  // A new object reads the files back, so the checks see what was written and not what the dialog
  // held in memory.
  CParametrosConfiguracion leida;
  ASSERT_EQ(leida.LeeConfiguracionQZ(false), 1) << leida.m_sMensaje;
  EXPECT_EQ(leida.m_sPuertoServQZ, "8400");
  EXPECT_EQ(leida.m_sDirEnvioQuillex, envio);
  ASSERT_EQ(leida.LeeConfiguracionConexQZ(false), 1) << leida.m_sMensaje;  // the same servers
  EXPECT_EQ(leida.m_sIpServidorPerfiles, "10.0.0.1");
  EXPECT_EQ(leida.m_sPasswordServidorPerfiles, "clave-perfiles");

  // The save above made `antes` out of date, so cancelling is compared with a fresh copy of the
  // files.
  const auto guardados = FicherosPerfiles(f);
  abre([&](CDlgConfiguracion& d) {
    EXPECT_EQ(d.Varios()->puerto->text(), QStringLiteral("8400"));
    // An edited field makes the cancel meaningful: 9999 is on screen when c2 is pressed and must
    // not reach config.cfg.
    Pon(d.Varios()->puerto, "9999");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(FicherosPerfiles(f), guardados);
  EXPECT_TRUE(ventana.isVisible());  // its result changes nothing in the window
}

// A member saves the configuration of a shared profiles directory (2770,
// the group's) with the umask a session usually has: "Guardar" replaces
// both files with ones the group still reads and saves, and others do not.
TEST_F(DlgConfiguracionPrueba, GuardarDejaLosFicherosAlGrupo) {
  const std::string perfiles = f.Instalacion().Perfiles();
  // The leading 2 is the set-group-ID bit: on Linux, files created in the directory take its group
  // rather than the group of the process that creates them.
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);
  // With this umask a file created with mode 0660 ends up as 0660 & ~022 = 0640, which the group
  // can read but not save. The 0660 expected below therefore cannot come from the creation mode
  // alone.
  const UmaskPrueba umask(022);
  EXPECT_EQ(Ejecuta([&](CDlgConfiguracion& d) { Pulsa(d, "c1"); }), QDialog::Accepted);
  for (const char* nombre : {"config.cfg", "cnx.cfg"}) {
    struct stat st {};
    ASSERT_EQ(::stat((perfiles + "/" + nombre).c_str(), &st), 0) << nombre;
    // The mask 07777 keeps the set-ID and sticky bits in the comparison, so one of those left on
    // would fail the test as well.
    EXPECT_EQ(st.st_mode & 07777, 0660u) << nombre << ": the group's, never others'";
  }
}

// Each case opens a new dialog, spoils one thing, presses "Guardar" and expects one message. The
// files are compared after every case, so a failure points to the refusal that wrote something.
TEST_F(DlgConfiguracionPrueba, LasNegativasNoTocanNingunFichero) {
  struct Caso {
    const char* que;
    std::function<void(CDlgConfiguracion&)> prepara;
    const char* mensaje;
    // The answer given to the message. It is 0 where the message only informs, and IDYES where it
    // asks whether the server needs authentication: that answer contradicts the empty user, so the
    // save stops there too.
    int respuesta;
  };
  const Caso casos[] = {
      {"SMTP sin servidor", [](CDlgConfiguracion& d) { d.Correo()->servicios->click(); },
       "Las opciones seleccionadas requieren configurar los parámetros SMTP.", 0},
      {"contraseña sin usuario", [](CDlgConfiguracion& d) { Cuenta(d, "smtp.example.com", "25", "", "x", "x"); },
       "Especifique el usuario para la autenticación.", 0},
      {"contraseñas SMTP distintas", [](CDlgConfiguracion& d) { Cuenta(d, "smtp.example.com", "25", "u", "x", "y"); },
       "Las contraseñas introducidas para la configuración de SMTP no son iguales.", 0},
      {"sin autenticación, y la hace falta", [](CDlgConfiguracion& d) { Cuenta(d, "smtp.example.com", "25", "", "", ""); },
       "¿El servidor SMTP requiere autenticación?", qz::IDYES},
      {"contraseñas del servidor de configuración",
       [](CDlgConfiguracion& d) { Pon(d.Conexion()->perfiles.repetida, "otra"); },
       "Las contraseñas introducidas para \"Servidor de ficheros de configuración y de ficheros a firmar\" no son "
       "iguales.",
       0},
      {"contraseñas del servidor de ficheros",
       [](CDlgConfiguracion& d) {
         Pon(d.Varios()->dirEnvio, "/otro/envio");  // config.cfg would change: it must not be written
         // The fixture saves no separate file server, so this box starts ticked and the second
         // column disabled. Unticking it brings that column, and its password check, into play.
         d.Conexion()->comun->click();
         Pon(d.Conexion()->ficheros.ip, "10.0.0.2");
         Pon(d.Conexion()->ficheros.password, "a");
         Pon(d.Conexion()->ficheros.repetida, "b");
       },
       "Las contraseñas introducidas para \"Servidor de ficheros a firmar\" no son iguales.", 0},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    const int r = Ejecuta([&](CDlgConfiguracion& d) {
      // The fields are filled before the message script exists, so the expected message is the one
      // raised by "Guardar".
      c.prepara(d);
      GuionMensajes mensajes;
      mensajes.Espera(c.mensaje, c.respuesta);
      Pulsa(d, "c1");
      // A refusal leaves the dialog open for correction, so it still has to be closed with c2, and
      // that gives the Rejected result checked below.
      EXPECT_TRUE(d.isVisible());
      Pulsa(d, "c2");
    });
    EXPECT_EQ(r, QDialog::Rejected);
    EXPECT_EQ(FicherosPerfiles(f), antes);
  }
}

TEST_F(DlgConfiguracionPrueba, CargaLoGuardadoYRellenaLasPaginas) {
  Ejecuta([&](CDlgConfiguracion& d) {
    EXPECT_EQ(d.Varios()->puerto->text(), QStringLiteral("8300"));
    EXPECT_EQ(DeQString(d.Varios()->dirEnvio->text()), f.Raiz() + "/envio");
    // With no server saved for the files to sign, the dialog shows one server for both uses and
    // keeps the second column disabled.
    EXPECT_TRUE(d.Conexion()->comun->isChecked());
    EXPECT_FALSE(d.Conexion()->ficheros.ip->isEnabled());
    EXPECT_EQ(d.Conexion()->perfiles.password->text(), QStringLiteral("clave-perfiles"));
    // The saved configuration has no mail services switched on, so the account fields are not open
    // for typing.
    EXPECT_FALSE(d.Correo()->servidor->isEnabled());
    // In the order of the tabs, since the index of the name is also the index of the page. The
    // other tests rely on the same order when they select page 1 for mail and page 2 for the
    // connection.
    const char* nombres[] = {"varios", "correo", "conexion"};
    for (int i = 0; i < 3; ++i) {
      d.Pestanas()->setCurrentIndex(i);
      // Gives the page just selected the chance to be laid out and painted before it is captured.
      QApplication::processEvents();
      GuardaCaptura(d, std::string("AdminQZ-configuracion-") + nombres[i]);
    }
    Pulsa(d, "c2");
  });
}

TEST_F(DlgConfiguracionPrueba, PruebaSmtpContraElServidor) {
  const struct {
    const char* que;
    SumideroSmtp::Opciones opciones;
  } casos[] = {
      {"sin cifrado ni usuario", {}},
      {"STARTTLS con usuario", {.tls = true, .usuario = "qzuser", .password = "pw-secreta"}},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.que);
    SumideroSmtp servidor(c.opciones);
    ASSERT_TRUE(servidor.Listo()) << servidor.Error();
    if (c.opciones.tls) {
      // The server's own certificate is stored as the CA before the dialog runs, so that the
      // client can check it during STARTTLS. The case without encryption has no use for it.
      ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CAServidorSMTP", servidor.Certificado()));
    }
    // The port is known only once the server is listening, so the account and the expected texts
    // are built from it at run time.
    const std::string puerto = std::to_string(servidor.Puerto());
    Ejecuta([&](CDlgConfiguracion& d) {
      // The password goes in twice to satisfy the repetition check. In the first case user and
      // password are empty, and the mail is expected to go out without authentication.
      Cuenta(d, "127.0.0.1", puerto, c.opciones.usuario, c.opciones.password, c.opciones.password);
      GuionMensajes mensajes;
      mensajes.Espera("Correo de prueba enviado correctamente desde el servidor 127.0.0.1:" + puerto +
                      " al destinatario tesoreria@example.com.");
      d.Pestanas()->setCurrentIndex(1);  // the mail page's button (the connection page has a 1249 too)
      d.Correo()->comprobar->click();
      Pulsa(d, "c2");
    });
    const auto recibidos = servidor.Recibidos();
    // Exactly one mail: none would mean a success message without a delivery, and two a repeated
    // send. The assertion also protects the uses of recibidos[0] below.
    ASSERT_EQ(recibidos.size(), 1u);
    EXPECT_EQ(recibidos[0].asunto, "Quillex/QZ: prueba de servidor SMTP");
    // Drops the line ends that close the body. For "abc.\r\n" the last other character is at 3, so
    // substr takes 4 characters. For a body made of line ends alone, npos + 1 wraps to 0 and the
    // result is empty.
    EXPECT_EQ(recibidos[0].cuerpo.substr(0, recibidos[0].cuerpo.find_last_not_of("\r\n") + 1),
              "Correo de prueba enviado desde 127.0.0.1:" + puerto + ".");
    EXPECT_EQ(recibidos[0].destinatarios, (std::vector<std::string>{"tesoreria@example.com"}));
    EXPECT_EQ(recibidos[0].tls, c.opciones.tls);
    // Empty in the first case, which shows that no user was presented to a server that did not ask
    // for one.
    EXPECT_EQ(recibidos[0].usuario, c.opciones.usuario);
  }
  EXPECT_EQ(FicherosPerfiles(f), antes);  // a test writes nothing
}

// An SMB server on loopback (tests/apps/admin/servidor_smb.py) sharing
// "DATOS" to qzprueba with the password "clave-buena".
class ServidorSmb {
 public:
  // The share and the credentials are written before the process starts, because the script
  // receives the directory as its argument. It answers by leaving a "puerto" file there, which is
  // how the test learns where to connect.
  ServidorSmb() : dir_(CreaDirectorioTemporal("qzsmb")) {
    qz::ficheros::CreaDirectorios(dir_ + "/DATOS");
    qz::ficheros::EscribeAtomico(dir_ + "/DATOS/NOMINA.TXT", "datos");
    qz::ficheros::EscribeAtomico(dir_ + "/credenciales", "qzprueba\nclave-buena");
    proceso_ = std::make_unique<ProcesoFondo>(
        std::vector<std::string>{"/usr/bin/python3", DirectorioFuentes() + "/tests/apps/admin/servidor_smb.py", dir_});
    // Waits for the port file or for the end of the process, whichever comes first. The second
    // condition saves the full 30 seconds when the script ends at once, for instance because a
    // Python module is not installed.
    EsperaHasta([&] { return qz::ficheros::Existe(dir_ + "/puerto") || proceso_->Espera(std::chrono::milliseconds(0)); },
                std::chrono::seconds(30));
    std::string puerto;
    // If the script never wrote its port, puerto_ stays empty, and that is what Listo reports to
    // the test.
    qz::ficheros::LeeFichero(dir_ + "/puerto", puerto);
    puerto_ = puerto;
  }
  ~ServidorSmb() {
    // Members are destroyed after the destructor's body, so without this reset the directory would
    // be deleted while the process was still serving files from it.
    proceso_.reset();
    BorraArbol(dir_);
  }
  bool Listo() const { return !puerto_.empty(); }
  std::string Salida() const { return proceso_->Salida(); }
  // As typed in "IP o Nombre DNS": the address and the server's port.
  std::string Direccion() const { return "127.0.0.1:" + puerto_; }

 private:
  std::string dir_, puerto_;
  std::unique_ptr<ProcesoFondo> proceso_;
};

TEST_F(DlgConfiguracionPrueba, PruebaDeConexionContraUnServidorSmb) {
  ServidorSmb servidor;
  // A machine without the Python SMB package skips the test instead of failing it, and the output
  // of the process tells why.
  if (!servidor.Listo()) GTEST_SKIP() << "no SMB server could start on loopback (python3-impacket): " << servidor.Salida();
  // A port that accepts no conversation, for the timeout case. It is declared here because it must
  // stay open until the dialog has finished.
  PuertoMudo mudo;
  // A port with nobody listening, so the connection is refused at once; the silent port above has
  // to run into the time limit instead.
  const std::string cerrado = "127.0.0.1:" + std::to_string(PuertoCerrado());
  const std::string mudoDir = "127.0.0.1:" + std::to_string(mudo.Puerto());
  const std::string ok = "* Se ha podido establecer de manera correcta conexión con:\n\n\\\\Servidor\\Directorio --> \\\\" +
                         servidor.Direccion() + "\\DATOS\nDominio\\Usuario --> EMPRESA\\qzprueba\ny la password "
                         "introducida.\n\n\n* Se ha podido eliminar de manera correcta la conexión con:\n\n"
                         "\\\\Servidor\\Directorio --> \\\\" + servidor.Direccion() + "\\DATOS";
  // Builds the expected failure text. The address, the share and the cause change from case to
  // case; EMPRESA and qzprueba are fixed and must match what is typed in the loop below.
  auto error = [](const std::string& direccion, const std::string& recurso, const char* causa) {
    return "Error estableciendo conexión con:\n\n\\\\Servidor\\Directorio --> \\\\" + direccion + "\\" + recurso +
           "\nDominio\\Usuario --> EMPRESA\\qzprueba\ny la password introducida.\n\nCausa: " + causa +
           "\n\n\n";  // no disconnection after a failed connection
  };
  const struct {
    const char* que;
    bool ficheros;  // the file server's column, else the configuration server's
    std::string direccion, recurso, password, mensaje;
  } casos[] = {
      {"la contraseña buena", false, servidor.Direccion(), "DATOS", "clave-buena", ok},
      {"la del servidor de ficheros", true, servidor.Direccion(), "DATOS", "clave-buena", ok},
      // Each cause in Spanish, the system's word for it too.
      {"una contraseña mala", false, servidor.Direccion(), "DATOS", "clave-mala",
       error(servidor.Direccion(), "DATOS",
             "Acceso denegado: el dominio, el usuario o la contraseña no son correctos, o el usuario no tiene "
             "permiso sobre el directorio compartido. (permiso denegado)")},
      {"un recurso que no existe", false, servidor.Direccion(), "NOHAY", "clave-buena",
       error(servidor.Direccion(), "NOHAY",
             "El directorio compartido no existe en el servidor. (no existe el fichero o el directorio)")},
      {"nadie escucha", false, cerrado, "DATOS", "clave-buena",
       error(cerrado, "DATOS",
             "El servidor rechaza la conexión: no hay servicio de ficheros compartidos en esa dirección. "
             "(conexión rechazada)")},
      {"nadie responde", false, mudoDir, "DATOS", "clave-buena",
       error(mudoDir, "DATOS", "El servidor no ha respondido a tiempo. (tiempo de espera agotado)")},
  };
  Ejecuta([&](CDlgConfiguracion& d) {
    CPaginaConexion* c = d.Conexion();
    d.Pestanas()->setCurrentIndex(2);
    for (const auto& caso : casos) {
      SCOPED_TRACE(caso.que);
      // The box must be off to use the file server's column and on to use the common server, so it
      // is clicked when both values are equal. After the second case it is off; the third has
      // ficheros false, false == false, and the click ticks it again.
      if (c->comun->isChecked() == caso.ficheros) c->comun->click();
      const CPaginaConexion::Columna& col = caso.ficheros ? c->ficheros : c->perfiles;
      Pon(col.ip, caso.direccion);
      Pon(col.recurso, caso.recurso);
      Pon(col.dominio, "EMPRESA");
      Pon(col.usuario, "qzprueba");
      Pon(col.password, caso.password);
      // All the cases share one dialog, so every field of the column is written again each time
      // and nothing typed for an earlier case remains.
      Pon(col.repetida, caso.password);
      GuionMensajes mensajes;
      mensajes.Espera(caso.mensaje);
      col.comprobar->click();
      ASSERT_EQ(mensajes.Recibidos().size(), 1u);
      // The script also accepts a fragment of a message, as other tests use it, so the whole text
      // is compared here. Otherwise an extra line about disconnecting after a failure would go
      // unnoticed.
      EXPECT_EQ(mensajes.Textos()[0], caso.mensaje);
      EXPECT_EQ(mensajes.Recibidos()[0].tipo,
                caso.mensaje == ok ? qz::TipoMensaje::Informacion : qz::TipoMensaje::Stop);
      if (caso.mensaje == ok && !caso.ficheros) GuardaCaptura(d, "AdminQZ-configuracion-conexion-probada");
    }
    // Not enough data: no test, an information icon on the configuration
    // server's button, an error icon on the file server's.
    for (bool ficheros : {false, true}) {
      if (c->comun->isChecked() == ficheros) c->comun->click();
      const CPaginaConexion::Columna& col = ficheros ? c->ficheros : c->perfiles;
      // A blank domain is enough to refuse the test: in the configuration server's column the
      // other fields still hold the values of the last case above.
      col.dominio->clear();
      GuionMensajes mensajes;
      mensajes.Espera("No hay datos suficientes para realizar la prueba.");
      col.comprobar->click();
      ASSERT_EQ(mensajes.Recibidos().size(), 1u);
      EXPECT_EQ(mensajes.Recibidos()[0].tipo, ficheros ? qz::TipoMensaje::Stop : qz::TipoMensaje::Informacion);
    }
    Pulsa(d, "c2");
  });
  EXPECT_EQ(FicherosPerfiles(f), antes);  // a test writes nothing
}

// NOMINAS sends data and signatures to a sending directory that is not
// the general one's; ANA is the administrator.
TEST(ArranqueConfiguracion, ElDirectorioDeEnvioIncoherenteSeCorrigeAlGuardar) {
  InstalacionFlujo f;
  qz::ui::RegistraDialogosCertificados();
  t_Aplicacion a = f.Aplicacion("NOMINAS", {.modoEnvio = 3});
  t_Usuario ana = qz::prueba::Usuario("ANA", 0, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("ana"));
  // The flag is set before the record is stored; the start-up login further down accepts ANA as
  // administrator.
  ana.iAdministrador = 1;
  f.Usuario(ana);
  const std::string aplicaciones = f.Instalacion().Perfiles() + "/aplicqz.cfg";
  const std::string antes = f.Lee(aplicaciones);
  const std::string envio = f.Raiz() + "/salida";
  // Ending the program is replaced by a function that records the exit code in g_codigoFin, so the
  // test process survives. The previous finaliser is kept to be put back at the end.
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);

  // Cancelling the configuration ends the program with -1, before any login.
  g_codigoFin = 1000;
  // The check of the sending directories keeps state within the process, so it is reset before
  // each of the three starts to make each behave like a new run.
  ReiniciaComprobacionEnvio();
  {
    GuionMensajes mensajes;
    mensajes.PermiteOtros();
    GuionDialogos guion;
    guion.Espera("CDlgConfiguracion", [&](QDialog& d) {
      // The dialog and the notice appear independently. Closing the dialog without waiting could
      // end the start-up before the notice had been shown.
      QZ_ESPERA(!mensajes.Recibidos().empty());  // the notice, from its own thread
      Pulsa(d, "c2");
    });
    CMainFrame ventana;
    // False tells the caller that the start was abandoned. No login dialog is scripted, since none
    // should appear.
    EXPECT_FALSE(ventana.Vista()->OnInitialUpdate());
  }
  EXPECT_EQ(g_codigoFin, -1);
  EXPECT_EQ(f.Lee(aplicaciones), antes);

  ReiniciaComprobacionEnvio();
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se ha detectado que el directorio de envío de al menos una aplicación es incoherente");
    mensajes.PermiteOtros();  // the store's report of the applications it moved
    GuionDialogos guion;
    guion.Espera("CDlgConfiguracion", [&](QDialog& q) {
      auto& d = static_cast<CDlgConfiguracion&>(q);
      QZ_ESPERA(!mensajes.Recibidos().empty());
      Pon(d.Varios()->dirEnvio, envio);
      Cuenta(d, "smtp.example.com", "587", "tesoreria", "clave-smtp", "clave-smtp");
      Pulsa(d, "c1");
    });
    // Queued together with the configuration step: once the configuration is accepted, the same
    // call to OnInitialUpdate goes on to the login.
    guion.Espera("CDlgLoginAdministrador", [](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("c1067"))->setText(QStringLiteral("ANA"));
      Pulsa(d, "c1");
    });
    CMainFrame ventana;
    ASSERT_TRUE(ventana.Vista()->OnInitialUpdate());
    EXPECT_EQ(ventana.Vista()->m_sAliasAdministrador, "ANA");
    QTreeWidgetItem* firma = ventana.Vista()->NodoFijo(kNodoFirma);
    // The tree is filled after the login, and NOMINAS must hang from the signing node with its new
    // directory already corrected.
    ASSERT_EQ(firma->childCount(), 1);
    EXPECT_EQ(DeQString(firma->child(0)->text(0)), "NOMINAS");
  }
  const std::string config = f.Lee(f.Instalacion().Perfiles() + "/config.cfg");
  EXPECT_NE(config.find("dirEnvioQuillex=" + envio + "\n"), std::string::npos);
  // The two checks go together: the key is present, so the password was saved, yet its clear text
  // appears nowhere in the file.
  EXPECT_NE(config.find("passwordAutenticacion="), std::string::npos);
  EXPECT_EQ(config.find("clave-smtp"), std::string::npos);  // enciphered
  CParametrosConfiguracion leida;
  ASSERT_EQ(leida.LeeConfiguracionQZ(false), 1) << leida.m_sMensaje;
  EXPECT_TRUE(leida.m_bCtrlValido);
  // Reading the file back gives the clear password again, so the enciphered form can be recovered
  // by the program.
  EXPECT_EQ(leida.m_sPasswordAutenticacion, "clave-smtp");
  const std::string despues = f.Lee(aplicaciones);
  // The file holds a single application record. The checks below rely on fixed byte positions in
  // it, so its size is settled first.
  ASSERT_EQ(despues.size(), 2423u);
  const std::string esperado = envio + "/NOMINAS";
  // The directory field takes 260 bytes from position 611. The rest must be zeros, so nothing of a
  // longer old path can remain: a path of 40 characters is followed by 220 zero bytes.
  EXPECT_EQ(despues.substr(611, 260), esperado + std::string(260 - esperado.size(), '\0'));
  EXPECT_EQ(despues.substr(0, 611), antes.substr(0, 611));
  // 611 + 260 = 871 is the first byte after the field. Together with the check above it shows that
  // the correction changed no other byte of the record.
  EXPECT_EQ(despues.substr(871), antes.substr(871));

  // The next start asks nothing but the login.
  ReiniciaComprobacionEnvio();
  {
    GuionDialogos guion;
    guion.Espera("CDlgLoginAdministrador", [](QDialog& d) { Pulsa(d, "c2"); });
    CMainFrame ventana;
    EXPECT_FALSE(ventana.Vista()->OnInitialUpdate());
    // Cancelling the login also ends the program, but with 0, whereas cancelling the forced
    // configuration gave -1.
    EXPECT_EQ(g_codigoFin, 0);
  }
  // The finaliser is global to the process, so later tests in the same program need the earlier
  // one back.
  qz::ui::InstalaFinalizadorProceso(anterior);
  (void)a;
}

}  // namespace
}  // namespace qz::prueba
