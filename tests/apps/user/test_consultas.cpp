// The main view's "Mostrar", query commands (hashes, summary, log,
// integrity) and "Seleccionar otro certificado", and the whole review of a
// file by two users: comments, a notice, the summary and the viewer.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTextBrowser>

#include <ctime>
#include <filesystem>
#include <regex>

#include "apps/user/DlgHash.h"
#include "apps/user/DlgResumen.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/RegistrosFlujo.h"
#include "tests/apps/user/test_consultas_vista.h"
#include "ui/common/DlgSeleccionCertificado.h"

namespace qz::prueba {
namespace {

using qz::ui::DeQString;
namespace fs = std::filesystem;

// Adds the verification application RECIBOS and lookups in the tree and the labels to the shared
// view fixture. The tests select something in the view, trigger a command as the menu would, and
// check the dialogs, the messages or the arguments the fake viewer wrote down. A script for
// dialogs or messages has to exist before the command is triggered, since the command opens them
// while it runs.
class Consultas : public VistaConsultas {
 public:
  // RECIBOS, a verification application whose own viewer is the fake one;
  // ANA's relation names no viewer; REM is its remote user.
  void Recibos() {
    InstalacionFlujo& f = e.Flujo();
    f.Aplicacion("RECIBOS", {.sentido = qz::flujo::kSentidoRecepcion, .visor = visor});
    e.Usuario("REM", 1, {EntornoUserQZ::EntradaPki("marta")});
    f.Relacion(Relacion("ANA", "", "RECIBOS", "<Ninguno>"));
    f.Relacion(Relacion("REM", "", "RECIBOS"));
    f.Remesa("RECIBOS", "RECIBO.TXT", 5000);
  }
  // Uses EXPECT because ASSERT cannot stand in a function that returns a value; a missing node is
  // reported and comes back as null.
  QTreeWidgetItem* Aplicacion(QTreeWidgetItem* raiz, const std::string& nombre) {
    QTreeWidgetItem* nodo = Hijo(raiz, nombre);
    EXPECT_NE(nodo, nullptr) << nombre;
    return nodo;
  }
  // A missing label is reported as a failure and read as an empty text, so the caller can go on
  // comparing.
  static std::string Etiqueta(QWidget& ventana, const char* nombre) {
    auto* etiqueta = ventana.findChild<QLabel*>(QString::fromLatin1(nombre));
    EXPECT_NE(etiqueta, nullptr) << nombre;
    return etiqueta != nullptr ? DeQString(etiqueta->text()) : std::string();
  }
};

// Triggers "Mostrar" on one kind of selection after another and checks which of three things
// happens: the viewer runs, a message refuses, or a dialog shows the application's own file.
TEST_F(Consultas, ShowOpensTheViewerOrTheApplicationsOwnFile) {
  Recibos();
  struct Caso {
    const char* caso;
    std::function<void(Consultas&)> selecciona;
    std::string argumentos;  // what the viewer got ("" not run)
    std::string mensaje;     // "" none
    std::string dialogo;     // "" none
  };
  // The rows share one installation and what a row writes stays for the next. So NOMINAS without
  // enabling must come before the row that signs its enabling file.
  const Caso casos[] = {
      {"a data file to sign: the user's viewer, validate and show only",
       [](Consultas& t) { ASSERT_TRUE(t.SeleccionaFila("NOMINA.TXT")); }, "-v-1\n" + datos + "\n", "", ""},
      {"a verification data file, the user's viewer \"<Ninguno>\": the application's",
       [](Consultas& t) {
         t.vista->Arbol()->setCurrentItem(Hijo(t.Aplicacion(t.vista->m_hVerificacion, "RECIBOS"), "REM"));
         // Confirms that the tree took the remote user as selected; without that, the row put into
         // the list below would be shown for another kind of selection.
         ASSERT_EQ(t.vista->m_iTipoSeleccion, 10);
         // The received file's row, as the list shows it.
         t.vista->Lista()->Filas().Vacia();
         t.vista->Lista()->Filas().Inserta(0, {.textos = {"RECIBO.TXT", "-", "-", " "}, .imagen = -1, .imagenUltima = -1, .colores = {}});
         t.vista->Lista()->Refresca();
         ASSERT_TRUE(t.SeleccionaFila("RECIBO.TXT"));
       },
       "-v-1\n" + e.Flujo().Datos("RECIBOS") + "/RECIBO.TXT\n", "", ""},
      {"an application not enabled",
       [](Consultas& t) { t.vista->Arbol()->setCurrentItem(t.Aplicacion(t.vista->m_hFirma, "NOMINAS")); }, "",
       "No se puede mostrar el fichero de Habilitación. Estado Incompatible.", ""},
      {"an enabled application: its enabling file",
       [](Consultas& t) {
         t.e.Flujo().FirmaHabilitacion("NOMINAS", "F;NOMINA.TXT\r\nD;ANA\r\nP;NOMINA.TXT.ANA.p7b\r\n");
         t.vista->Arbol()->setCurrentItem(t.Aplicacion(t.vista->m_hFirma, "NOMINAS"));
       },
       "", "", "CDlgInfoHabilitacion"},
      {"a reception accepted: the answer file, not the enabling file",
       [](Consultas& t) {
         t.e.Flujo().FirmaHabilitacion("RECIBOS", "F;RECIBO.TXT\r\n");
         // RECIBOS now has both an enabling file and an accepted answer. The third line of the
         // answer, "Recibido conforme", must reach label c1024 of the dialog, which tells that the
         // answer was the file opened.
         InstalacionFlujo::FirmaAdjunto(
             InstalacionFlujo::Lineas({"ANA", "20230517_090807", "Recibido conforme"}) + std::string(1, '\0'),
             t.e.Flujo().Firmas("RECIBOS") + "/RECIBOS.Rec.Acept.p7b");
         t.vista->Arbol()->setCurrentItem(t.Aplicacion(t.vista->m_hVerificacion, "RECIBOS"));
       },
       "", "", "CDlgInfoAceptacionRechazo"},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.caso);
    // The arguments of an earlier row would pass for this one's. With the file gone, a viewer that
    // is not run reads as an empty text, which is what the rows without a viewer expect.
    fs::remove(e.Flujo().Raiz() + "/argumentos");
    Vista();
    c.selecciona(*this);
    // Triggering a disabled action does nothing, so this is checked first. It also holds for the
    // application not enabled: the command stays available and the refusal comes as a message.
    ASSERT_TRUE(vista->Accion(qz::usuario::kMostrar)->isEnabled());
    GuionDialogos guion;
    GuionMensajes mensajes;
    if (!c.mensaje.empty()) mensajes.Espera(c.mensaje);
    if (!c.dialogo.empty())
      guion.Espera(c.dialogo, [&](QDialog& d) {
        if (c.dialogo == "CDlgInfoAceptacionRechazo") {
          EXPECT_EQ(Etiqueta(d, "c1024"), "Recibido conforme");
        }
        d.accept();
      });
    vista->Accion(qz::usuario::kMostrar)->trigger();
    // A dialog still pending would mean that the command did not open it, and the checks inside
    // its step would have been passed over in silence.
    EXPECT_EQ(guion.Pendientes(), 0u);
    EXPECT_EQ(Argumentos(), c.argumentos);
  }
}

TEST_F(Consultas, TheQueryCommandsOpenTheirDialogsWithWhatIsSelected) {
  Vista();
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  {
    GuionDialogos guion;
    guion.Espera("CDlgHash", [](QDialog& d) {
      // The cast rests on the script having matched the dialog by its class name, CDlgHash.
      auto& h = static_cast<qz::user::CDlgHash&>(d);
      EXPECT_EQ(h.m_sUsuario, "ANA");
      EXPECT_EQ(h.m_sAplicacion, "NOMINAS");
      EXPECT_EQ(h.m_sFichero, "NOMINA.TXT");
      EXPECT_FALSE(h.m_sHash.empty());  // the file preselected and hashed
      d.reject();
    });
    guion.Espera("CDlgConsultaLog", [](QDialog& d) { d.reject(); });
    vista->Accion(qz::usuario::kHash)->trigger();
    vista->Accion(qz::usuario::kConsultarLog)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  // The integrity check reads the log this test wrote, whatever earlier
  // tests of the process wrote in theirs.
  ASSERT_EQ(CSecureLogQZ().slEscribeLog("Registro de la prueba de integridad.", "NOMINAS"), 1);
  GuionMensajes mensajes;
  mensajes.Espera("El fichero de Log es correcto y no ha sido manipulado externamente.");
  vista->Accion(qz::usuario::kIntegridad)->trigger();
}

// ANA has a single certificate here, so the command ends in a message, and the name, the serial
// number and the label of the session must stay as they were.
TEST_F(Consultas, AnotherCertificateWithASingleOneChangesNothing) {
  Vista();
  const std::string antes = Etiqueta(*marco, "c1019");
  GuionMensajes mensajes;
  mensajes.Espera("No tiene más certificados asociados.");
  vista->Accion(qz::usuario::kOtroCertificado)->trigger();
  EXPECT_EQ(vista->m_sDNLogin, InstalacionFlujo::DN("ana"));
  EXPECT_EQ(vista->m_sNumeroSerieLogin, InstalacionFlujo::Serie("ana"));
  EXPECT_EQ(Etiqueta(*marco, "c1019"), antes);
}

// Follows a change of certificate through to the signed file: the session starts with the first
// one, the second is chosen in the dialog, and the signature made next must carry the second.
TEST_F(Consultas, AnotherCertificateSignsTheNextSignature) {
  // Both certificates are made with the same holder's name and differ in serial number, 0x4101
  // against 0x4102. The serial is therefore what tells them apart in the checks below.
  const std::string uno = e.CertificadoQueCaduca("otro1", "Doble Ana", 365, 0x4101);
  const std::string dos = e.CertificadoQueCaduca("otro2", "Doble Ana", 365, 0x4102);
  e.Usuario("DOBLE", 0, {EntornoUserQZ::Entrada(uno), EntornoUserQZ::Entrada(dos)});
  e.Flujo().Relacion(Relacion("DOBLE", "", "NOMINAS", "<Ninguno>"));
  const std::string serieDos = FilaFichero(dos, "SerialNumber");
  Vista("DOBLE", FilaFichero(uno, "Subject"), FilaFichero(uno, "SerialNumber"));
  {
    GuionDialogos guion;
    guion.Espera("CDlgSeleccionCertificado", [&](QDialog& d) {
      auto& s = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
      const auto* modelo = s.Lista()->model();
      // Looks for the row by the serial number in column 2, so the test does not depend on the
      // order of the list.
      for (int f = 0; f < modelo->rowCount(); ++f)
        if (DeQString(modelo->index(f, 2).data().toString()) == serieDos) s.Lista()->selectRow(f);
      Pulsa(d, "c1");
    });
    vista->Accion(qz::usuario::kOtroCertificado)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  EXPECT_EQ(vista->m_sNumeroSerieLogin, serieDos);
  EXPECT_EQ(Etiqueta(*marco, "c1019"), FilaFichero(dos, "Subject"));

  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  {
    GuionMensajes mensajes;
    // The messages of signing are not the subject here, so they are let through; the file on disk
    // decides.
    mensajes.PermiteOtros();
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }
  const std::string firma = e.Flujo().Firmas("NOMINAS") + "/NOMINA.TXT.DOBLE.p7b";
  ASSERT_TRUE(fs::exists(firma));
  const std::string certificados = e.Flujo().Raiz() + "/firmante.pem";
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  // openssl takes the certificate out of the signature on its own, so the final comparison does
  // not rest on what the view says about itself.
  ASSERT_EQ(qz::proceso::EjecutaArgv(
                {"openssl", "pkcs7", "-inform", "DER", "-in", firma, "-print_certs", "-out", certificados}, op)
                .codigo,
            0);
  EXPECT_EQ(FilaFichero(certificados, "SerialNumber"), serieDos);
}

// ---- Two users review NOMINA.TXT -------------------------------------------

// ANA's comment files on NOMINA.TXT.
std::vector<std::string> DeAna(const std::vector<std::string>& nombres) {
  // Takes names such as NOMINA.TXT.ANA.20230517_090807.com.p7b. The whole name has to match, so a
  // signature like NOMINA.TXT.ANA.p7b or a comment by LUIS is left out.
  static const std::regex patron(R"(NOMINA\.TXT\.ANA\.\d{8}_\d{6}\.com\.p7b)");
  std::vector<std::string> r;
  for (const std::string& n : nombres)
    if (std::regex_match(n, patron)) r.push_back(n);
  return r;
}

// One session history in which each stage needs the one before: ANA's comment is read by LUIS,
// replaced and deleted by ANA, and then come the notice, the summary and the viewer on the same
// installation. The order of the blocks cannot be changed freely.
TEST_F(Consultas, AnaAndLuisReviewAFileEndToEnd) {
  Vista();
  // ANA comments over three lines.
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  {
    GuionDialogos guion;
    guion.Espera("CDlgComentarios", [](QDialog& d) {
      PublicaComentario(d, "Revisar el recibo 7\nantes del viernes\ny avisar a LUIS");
    });
    vista->Accion(qz::usuario::kComentarios)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  const auto primeros = DeAna(Comentarios());
  // Exactly one file, and an assertion because primeros[0] is used from here to the modification.
  ASSERT_EQ(primeros.size(), 1u);
  const auto lineas = Lineas(InstalacionFlujo::VerificaOpenssl(comentarios + "/" + primeros[0]));
  ASSERT_GE(lineas.size(), 3u);
  EXPECT_EQ(lineas[0], "ANA");
  EXPECT_EQ(lineas[2], "Revisar el recibo 7 antes del viernes y avisar a LUIS");
  // The list marks the file as commented by her.
  ASSERT_EQ(Filas(), 1);
  // The asterisk goes with the user's own comment: LUIS sees the same cell as plain "ANA" further
  // down. The image in the last column is 36 while there is a comment and -1 after it is deleted.
  EXPECT_EQ(Celda(0, 4), "ANA*");
  EXPECT_EQ(vista->Lista()->Filas().Datos()[0].imagenUltima, 36);

  // LUIS, through "Entrar con otro Usuario", reads it without links.
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se va a terminar la sesión.", qz::IDOK);
    GuionDialogos guion;
    guion.Espera("CDlgLogin", [](QDialog& d) {
      d.findChild<QLineEdit*>(QStringLiteral("c1001"))->setText(QStringLiteral("LUIS"));
      Pulsa(d, "c1");
    });
    // Ends one session and opens the next within the same view: the notice is answered with OK,
    // then the login dialog takes LUIS. The steps after it are meaningless under ANA, hence the
    // assertion on the user.
    vista->Accion(qz::usuario::kOtroUsuario)->trigger();
    ASSERT_EQ(vista->m_sUsuario, "LUIS");
  }
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  EXPECT_EQ(Celda(0, 4), "ANA");
  {
    GuionDialogos guion;
    guion.Espera("CDlgComentarios", [](QDialog& d) {
      auto* t = d.findChild<QTextBrowser*>(QStringLiteral("c1073"));
      EXPECT_NE(DeQString(t->toPlainText()).find("Revisar el recibo 7 antes del viernes y avisar a LUIS"),
                std::string::npos);
      // Another user's comment offers no links, so LUIS can read it but gets no way to modify or
      // delete it here.
      EXPECT_TRUE(Enlaces(*t).empty());
      Pulsa(d, "c2");
    });
    vista->Accion(qz::usuario::kComentarios)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }

  // ANA modifies it: a new file under a new time stamp, the old one gone.
  Vista();
  // The file name holds the time to the second, so a new comment within the same second could get
  // the old name and the comparison of the two names would fail.
  const std::time_t antes = std::time(nullptr);
  QZ_ESPERA(std::time(nullptr) != antes);  // the new comment gets its own second
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  {
    // Three dialogs follow one another from a single command: the link "modificar:0" leaves the
    // list of comments for the editor, publishing there returns to the list, and the list is
    // closed with c2.
    GuionDialogos guion;
    guion.Espera("CDlgComentarios", [](QDialog& d) {
      PulsaEnlace(*d.findChild<QTextBrowser*>(QStringLiteral("c1073")), "modificar:0");
    });
    guion.Espera("CDlgComentarios", [](QDialog& d) { PublicaComentario(d, "Recibo 7 revisado"); });
    guion.Espera("CDlgComentarios", [](QDialog& d) { Pulsa(d, "c2"); });
    vista->Accion(qz::usuario::kComentarios)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  const auto segundos = DeAna(Comentarios());
  ASSERT_EQ(segundos.size(), 1u);
  EXPECT_NE(segundos[0], primeros[0]);
  EXPECT_EQ(Lineas(InstalacionFlujo::VerificaOpenssl(comentarios + "/" + segundos[0]))[2], "Recibo 7 revisado");

  // "Borrar": gone, and the list no longer marks the file.
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  {
    GuionMensajes mensajes;
    // The question names the file to be deleted, and the scripted OK is what lets the deletion go
    // ahead.
    mensajes.Espera("Se va a borrar " + segundos[0], qz::IDOK);
    GuionDialogos guion;
    guion.Espera("CDlgComentarios", [](QDialog& d) {
      PulsaEnlace(*d.findChild<QTextBrowser*>(QStringLiteral("c1073")), "borrar:0");
    });
    guion.Espera("CDlgComentarios", [](QDialog& d) { Pulsa(d, "c2"); });  // none left: a new one is offered
    vista->Accion(qz::usuario::kComentarios)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  EXPECT_TRUE(DeAna(Comentarios()).empty());
  ASSERT_EQ(Filas(), 1);
  EXPECT_EQ(Celda(0, 4), "");
  EXPECT_EQ(vista->Lista()->Filas().Datos()[0].imagenUltima, -1);

  // A notice to LUIS.
  {
    GuionMensajes mensajes;
    mensajes.Espera("Se ha enviado el e-mail.");
    GuionDialogos guion;
    guion.Espera("CDlgCorreo", [](QDialog& d) { Pulsa(d, "c1"); });
    vista->Accion(qz::usuario::kCorreo)->trigger();
    // Waits for the notice that the mail was sent; reading the sink before it could find nothing
    // there yet.
    QZ_ESPERA(mensajes.Recibidos().size() == 1);
  }
  const auto correos = sumidero.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].asunto, "Notificación de QUILLEX/QZ");
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"luis@empresa.test"});

  // "Resumen" -> "Ir a Firmar": NOMINAS's first user.
  {
    GuionDialogos guion;
    guion.Espera("CDlgResumen", [](QDialog& d) {
      auto* aplicaciones = d.findChild<QComboBox*>(QStringLiteral("c1042"));
      aplicaciones->setCurrentIndex(aplicaciones->findText(QStringLiteral("NOMINAS")));
      // Qt emits activated when a user picks an entry, not when setCurrentIndex is called, so the
      // signal is sent by hand for the dialog to react to the choice.
      emit aplicaciones->activated(aplicaciones->currentIndex());
      Pulsa(d, "c1041");
    });
    vista->Accion(qz::usuario::kResumen)->trigger();
    EXPECT_EQ(guion.Pendientes(), 0u);
  }
  QTreeWidgetItem* nominas = Hijo(vista->m_hFirma, "NOMINAS");
  ASSERT_NE(nominas, nullptr);
  // The summary moves the selection of the main tree to the first user under NOMINAS, which here
  // is ANA.
  EXPECT_EQ(vista->Arbol()->currentItem(), nominas->child(0));
  EXPECT_EQ(DeQString(vista->Arbol()->currentItem()->text(0)), "ANA");

  // "Mostrar" on NOMINA.TXT: the viewer validates and shows it.
  vista->Arbol()->setCurrentItem(vista->m_hFicherosFirmar);
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  vista->Accion(qz::usuario::kMostrar)->trigger();
  // No viewer has run earlier in this test, so the recorded arguments come from this one command.
  EXPECT_EQ(Argumentos(), "-v-1\n" + datos + "\n");
}

}  // namespace
}  // namespace qz::prueba
