// The administrator's login on the test PKI: who may come in, with which
// certificate, and what start-up does when nobody may.
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "apps/admin/DlgLoginAdministrador.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/pki.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/DlgSeleccionCertificado.h"
#include "ui/common/GestionLista.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// Plays the administrator's login and the program's start-up against the test PKI, with dialogs
// and messages answered by scripts. SetUp stores users whose certificates lead to the different
// outcomes, and Entra runs one login and hands back its result with the signer's subject. The end
// of the process is observed, not suffered: RegistraFin takes the place of the process finisher
// and the tests read the exit code from g_codigoFin. Whoever installs it has to put the former
// finisher back. The ArranqueAdmin tests use no fixture and do this themselves where they need it.
class LoginAdminPrueba : public ::testing::Test {
 public:
  void SetUp() override {
    qz::ui::RegistraDialogosCertificados();
    Admin("ANA", {"ana"});
    // PEPE has a valid certificate's DN and serial number but not the administrator flag, so his
    // refusal can only come from the role.
    f.Usuario(qz::prueba::Usuario("PEPE", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
    Admin("SINCERT", {});
    Admin("DOS", {"luis", "marta"});
    Admin("REVOCADO", {"revocado"});
    Admin("CADUCADO", {"caducado"});
    Admin("CIFRADA", {"cifrada"});
    // ana's DN with a serial number that is not hers.
    t_Usuario otra = qz::prueba::Usuario("OTRASERIE", 0, InstalacionFlujo::DN("ana"), "0A1B2C");
    // Flagged by hand because Admin() takes the DN and the serial number from the same certificate
    // and so cannot build this mismatch.
    otra.iAdministrador = 1;
    f.Usuario(otra);
    anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
    // 1000 is a mark for "not ended": the tests expect 0 or -1 when the finisher has been called,
    // and 1000 when it has not.
    g_codigoFin = 1000;
  }
  void TearDown() override { qz::ui::InstalaFinalizadorProceso(anterior); }
  // Stores a local user with the administrator flag and one entry per named certificate. The count
  // has to agree with the entries filled: {"luis", "marta"} gives 2 and fills entries 0 and 1,
  // while an empty list gives 0. The list must fit in the record's Certificados array, as the loop
  // does not check it.
  void Admin(const std::string& alias, const std::vector<std::string>& certificados) {
    t_Usuario u = qz::prueba::Usuario(alias, 0);
    u.iAdministrador = 1;
    u.iNumCertificados = static_cast<int>(certificados.size());
    for (std::size_t i = 0; i < certificados.size(); ++i) {
      perfiles::PonTexto(u.Certificados[i].szDN, InstalacionFlujo::DN(certificados[i]));
      perfiles::PonTexto(u.Certificados[i].szEmisor, "CN=Intermedia QZ");
      perfiles::PonTexto(u.Certificados[i].szNumeroSerie, InstalacionFlujo::Serie(certificados[i]));
    }
    f.Usuario(u);
  }
  // Types the alias and presses "Entrar"; `antes` scripts what comes up.
  // The dialog's result and the signer's subject.
  std::pair<int, std::string> Entra(const std::string& alias, const char* mensaje,
                                    const std::function<void(GuionDialogos&)>& antes = {}) {
    CDlgLoginAdministrador login;
    GuionDialogos guion;
    guion.Espera("CDlgLoginAdministrador", [&](QDialog& d) {
      // Runs when the login is already open, so the steps it adds queue up behind the login's own
      // and are there before the button is pressed.
      if (antes) antes(guion);
      d.findChild<QLineEdit*>(QStringLiteral("c1067"))->setText(AQString(alias));
      {
        GuionMensajes mensajes;
        // With a null message nothing is queued, which is how a caller says that the login should
        // succeed.
        if (mensaje) mensajes.Espera(mensaje);
        Pulsa(d, "c1");
      }
      // A refused login stays open, and EjecutaModal would not return until it is closed. After a
      // successful one the dialog is already hidden and must not be pressed again.
      if (d.isVisible()) Pulsa(d, "c2");
    });
    const int r = qz::ui::EjecutaModal(login);
    return {r, login.SujetoFirmante()};
  }

  InstalacionFlujo f;
  qz::ui::FinalizadorProceso anterior = nullptr;
};

TEST_F(LoginAdminPrueba, QuienEntraYQuienNo) {
  // Each row stops at a different point: unknown alias, no administrator role, no certificate,
  // certificate not found, revoked, expired. NADIE is the one alias here that SetUp does not
  // store. ANA comes last and gets in, which shows that the earlier refusals are not due to the
  // setup as a whole.
  const struct {
    const char* alias;
    const char* mensaje;  // null: comes in
  } casos[] = {
      {"NADIE", "Usuario no existente"},
      {"PEPE", "El usuario no es Administrador de Quillex/QZ."},
      {"SINCERT", "Debe tener al menos un certificado asociado para acceder a la aplicación"},
      {"OTRASERIE", "Certificado asociado al Administrador no encontrado."},
      {"REVOCADO", "¡Atención!\nEl certificado con el que intenta entrar en la aplicación no es válido.\nCausa: "},
      // The library's chain check already looks at the dates.
      {"CADUCADO", "Alguno de los certificados de la cadena de certificación no es válido.\n"},
      {"ANA", nullptr},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alias);
    const auto [r, sujeto] = Entra(c.alias, c.mensaje);
    // The message column also decides the result: a row with a text must end in Rejected, a row
    // with null in Accepted.
    EXPECT_EQ(r, c.mensaje ? QDialog::Rejected : QDialog::Accepted);
    if (!c.mensaje) {
      EXPECT_EQ(sujeto, InstalacionFlujo::DN("ana"));
    }
  }
}

// Scripts the dialog directly instead of using Entra, which presses the button once and then
// closes the dialog; here the alias field has to be looked at between presses.
TEST_F(LoginAdminPrueba, ElNoAdministradorVaciaElAliasYNadaNoHaceNada) {
  CDlgLoginAdministrador login;
  GuionDialogos guion;
  guion.Espera("CDlgLoginAdministrador", [&](QDialog& d) {
    auto* alias = d.findChild<QLineEdit*>(QStringLiteral("c1067"));
    Pulsa(d, "c1");  // nothing typed: nothing happens
    EXPECT_TRUE(d.isVisible());
    alias->setText(QStringLiteral("PEPE"));
    {
      GuionMensajes mensajes;
      mensajes.Espera("El usuario no es Administrador de Quillex/QZ.");
      Pulsa(d, "c1");
    }
    // The refusal empties the field but leaves the dialog open, so another alias can be typed at
    // once.
    EXPECT_EQ(alias->text(), QString());
    GuardaCaptura(d, "AdminQZ-login");
    Pulsa(d, "c2");
  });
  EXPECT_EQ(qz::ui::EjecutaModal(login), QDialog::Rejected);
}

TEST_F(LoginAdminPrueba, DeDosCertificadosFirmaElElegido) {
  // DOS has two certificates, so the login asks which one to use. That second dialog opens while
  // the first is still waiting, and its step is therefore queued through the callback.
  const auto [r, sujeto] = Entra("DOS", nullptr, [](GuionDialogos& guion) {
    guion.Espera("CDlgSeleccionCertificado", [](QDialog& d) {
      // The administrator's form: its caption, prompt and icon, no viewer
      // button, and its own text when nothing is chosen.
      EXPECT_EQ(DeQString(d.windowTitle()), "Selección de certificados");
      auto* indicacion = d.findChild<QLabel*>(QStringLiteral("indicacion"));
      ASSERT_NE(indicacion, nullptr);
      EXPECT_EQ(DeQString(indicacion->text()), "Seleccione el certificado con el que desea acceder:");
      auto* icono = d.findChild<QLabel*>(QStringLiteral("c1142"));
      ASSERT_NE(icono, nullptr);
      EXPECT_EQ(icono->pixmap().size(), QSize(64, 64));
      // The button still exists, since findChild must return it for this call, but it is hidden in
      // this form of the dialog.
      EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("c1077"))->isVisibleTo(&d));
      auto* lista = d.findChild<qz::ui::CListaGestionada*>(QStringLiteral("c1017"));
      ASSERT_NE(lista, nullptr);
      EXPECT_EQ(lista->Filas().Filas(), 2);
      lista->clearSelection();
      // Qt keeps the current index apart from the selection, and clearSelection() leaves it alone.
      // Both are cleared so that no row counts as chosen.
      lista->setCurrentIndex(QModelIndex());
      {
        GuionMensajes mensajes;
        mensajes.Espera("Por favor, seleccione un certificado en la lista.");
        Pulsa(d, "c1");
      }
      EXPECT_TRUE(d.isVisible());
      // Rows count from 0, so this is the second certificate. Choosing marta and not the first row
      // shows that the choice is passed on, and not merely the first certificate taken.
      lista->selectRow(1);
      GuardaCaptura(d, "AdminQZ-seleccion");
      Pulsa(d, "c1");
      // The cast holds because this step is queued for that dialog class alone. The object
      // outlives the press, so its result can still be read.
      auto& seleccion = static_cast<qz::ui::CDlgSeleccionCertificado&>(d);
      EXPECT_EQ(seleccion.Serie(), InstalacionFlujo::Serie("marta"));
      EXPECT_EQ(seleccion.Dn(), "");  // the serial number alone is handed back
    });
  });
  EXPECT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(sujeto, InstalacionFlujo::DN("marta"));
}

TEST_F(LoginAdminPrueba, UnaClaveCifradaPideSuPassword) {
  // The key of this certificate is encrypted, so a password dialog comes up between the press and
  // the result; its step is queued from inside the login's step.
  const auto [r, sujeto] = Entra("CIFRADA", nullptr, [](GuionDialogos& guion) {
    guion.Espera("CDlgPassword", [](QDialog& d) {
      // The administrator's texts, not the workstation's.
      EXPECT_EQ(DeQString(d.findChild<QGroupBox*>()->title()), " Almacén de disquete ");
      EXPECT_EQ(DeQString(d.findChild<QLabel*>()->text()), "Introduzca la password:");
      EXPECT_EQ(DeQString(d.findChild<QPushButton*>(QStringLiteral("c1"))->text()), "Aceptar");
      GuardaCaptura(d, "AdminQZ-password");
      d.findChild<QLineEdit*>(QStringLiteral("c1013"))->setText(QStringLiteral("secreto"));
      Pulsa(d, "c1");
    });
  });
  EXPECT_EQ(r, QDialog::Accepted);
  EXPECT_EQ(sujeto, InstalacionFlujo::DN("cifrada"));
}

// A certificate of another CA with ana's subject and serial number, and its
// key, in the place of hers: refused at the chain.
TEST_F(LoginAdminPrueba, ElImpostorSeParaEnLaCadena) {
  // Works on a copy, so that swapping ana's files does not spoil the shared PKI for the other
  // tests.
  const std::string almacen = f.Raiz() + "/almacen";
  std::filesystem::copy(PkiCompartida(), almacen, std::filesystem::copy_options::recursive);
  for (const char* ext : {".pem", ".key"}) {
    // copy_file without options fails when the target exists, so the old file goes first.
    // Certificate and key are swapped together, which keeps them a matching pair.
    std::filesystem::remove(almacen + "/MY/ana" + ext);
    std::filesystem::copy_file(almacen + "/otra/ana" + ext, almacen + "/MY/ana" + ext);
  }
  // Sets the key's mode to exactly 0600, whatever mode the copy brought along.
  std::filesystem::permissions(almacen + "/MY/ana.key", std::filesystem::perms::owner_read |
                                                            std::filesystem::perms::owner_write);
  const char* previo = std::getenv("QUILLEXQZ_CERTSTORE");
  // Copied into a string because the pointer from getenv may no longer be valid after setenv. The
  // name hides the fixture's member of the same name, which TearDown still uses.
  const std::string anterior = previo ? previo : "";
  ::setenv("QUILLEXQZ_CERTSTORE", almacen.c_str(), 1);
  // The login has to run between the two setenv calls, while the variable points at the altered
  // copy.
  const auto [r, sujeto] = Entra("ANA", "Alguno de los certificados de la cadena de certificación no es válido.");
  ::setenv("QUILLEXQZ_CERTSTORE", anterior.c_str(), 1);
  EXPECT_EQ(r, QDialog::Rejected);
}

TEST_F(LoginAdminPrueba, ArranqueConAdministradorPideElLogin) {
  CMainFrame ventana;
  GuionDialogos guion;
  guion.Espera("CDlgLoginAdministrador", [](QDialog& d) { Pulsa(d, "c2"); });
  EXPECT_FALSE(ventana.Vista()->OnInitialUpdate());
  // A cancelled login ends the program with 0, an orderly end; the start-up failures further down
  // end with -1.
  EXPECT_EQ(g_codigoFin, 0);

  CMainFrame otra;
  // The first step has been used up by the first window, so the same script can serve the second
  // one.
  guion.Espera("CDlgLoginAdministrador", [](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("c1067"))->setText(QStringLiteral("ANA"));
    Pulsa(d, "c1");
  });
  EXPECT_TRUE(otra.Vista()->OnInitialUpdate());
  EXPECT_EQ(otra.Vista()->m_sAliasAdministrador, "ANA");
}

// Counts the times a window is shown.
class Apariciones : public QObject {
 public:
  int veces = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Show) ++veces;
    // Returning false lets the event go on to the window, so counting does not change how it
    // behaves.
    return false;
  }
};

bool AlgunaVentanaPrincipalVisible() {
  // Looks through the whole application, not just the window under test. The login dialog is a
  // top-level widget as well, hence the cast to pick out main windows.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (qobject_cast<CMainFrame*>(w) && w->isVisible()) return true;
  return false;
}

// The program's start-up: the login comes before the main window, which a
// cancelled login never shows.
TEST_F(LoginAdminPrueba, ElLoginVaAntesQueLaVentanaPrincipal) {
  const struct {
    const char* alias;  // null: "Salir"
    bool sigue;
  } casos[] = {{nullptr, false}, {"ANA", true}};
  for (const auto& c : casos) {
    SCOPED_TRACE(c.alias ? c.alias : "Salir");
    CMainFrame ventana;
    Apariciones apariciones;
    // Has to be in place before Arranca(), or the window could be shown without being counted.
    ventana.installEventFilter(&apariciones);
    GuionDialogos guion;
    guion.Espera("CDlgLoginAdministrador", [&](QDialog& d) {
      EXPECT_FALSE(AlgunaVentanaPrincipalVisible());
      if (!c.alias) {
        GuardaCaptura(d, "AdminQZ-login-arranque");
        Pulsa(d, "c2");
        return;
      }
      d.findChild<QLineEdit*>(QStringLiteral("c1067"))->setText(AQString(c.alias));
      Pulsa(d, "c1");
    });
    // Reset in each round: the cancelled login leaves 0 behind, and the next round expects to find
    // 1000 untouched.
    g_codigoFin = 1000;
    EXPECT_EQ(ventana.Arranca(), c.sigue);
    EXPECT_EQ(g_codigoFin, c.sigue ? 1000 : 0);
    EXPECT_EQ(ventana.isVisible(), c.sigue);
    // The count also catches a window that was shown and hidden again, which isVisible() at the
    // end would miss.
    EXPECT_EQ(apariciones.veces, c.sigue ? 1 : 0);
    if (c.sigue) {
      EXPECT_EQ(ventana.Vista()->m_sAliasAdministrador, c.alias);
    }
  }
}

// With no local administrator stored, start-up goes on without asking: it returns true and the
// alias stays empty. No dialog step is queued because no login is expected.
TEST(ArranqueAdmin, SinAdministradorLocalNoHayLogin) {
  InstalacionFlujo f;
  t_Usuario remoto = qz::prueba::Usuario("REMO", 1);
  remoto.iAdministrador = 1;  // only local users count
  f.Usuario(remoto);
  CMainFrame ventana;
  EXPECT_TRUE(ventana.Vista()->OnInitialUpdate());
  EXPECT_EQ(ventana.Vista()->m_sAliasAdministrador, "");
}

// Without its registry file, or with one that is not a registry, nothing
// of the installation can be found: the program says so first, naming the
// file, and ends (-1) before it reads or writes anything: no profiles
// looked for in the current directory, no secure log written there.
TEST(ArranqueAdmin, SinFicheroDeRegistroLoDiceYNoSigue) {
  for (const bool basura : {false, true}) {
    SCOPED_TRACE(basura ? "no es un registro" : "no existe");
    InstalacionTemporal::Opciones op;
    op.registro = basura;
    InstalacionTemporal inst(op);  // the current directory is its empty "trabajo"
    if (basura) inst.Escribe(inst.Registro(), "MZ\x90\x03 esto no es un registro\n");
    const std::string falta = basura ? "El fichero de registro \"" + inst.Registro() +
                                           "\" no es un fichero de registro: su línea 1 no es una clave, un valor ni "
                                           "un comentario."
                                     : "El fichero de registro \"" + inst.Registro() + "\" no existe.";
    // Done by hand, as there is no TearDown here. Only EXPECT checks follow, so the restoring
    // below is reached even when one of them fails.
    const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
    g_codigoFin = 1000;
    {
      GuionDialogos guion;  // no login, no configuration
      GuionMensajes mensajes;
      mensajes.Espera(falta);
      CMainFrame ventana;
      EXPECT_FALSE(ventana.Arranca());
      EXPECT_FALSE(ventana.isVisible());
      // Compares the complete list, so one further message, before or after this one, would fail
      // the test.
      EXPECT_EQ(mensajes.Textos(), std::vector<std::string>{falta});
    }
    EXPECT_EQ(g_codigoFin, -1);
    qz::ui::InstalaFinalizadorProceso(anterior);
    // Looked at once the window has been destroyed, so that anything written while closing would
    // be found too.
    EXPECT_TRUE(qz::ficheros::BuscaFicheros(inst.Trabajo(), "*").empty());
    EXPECT_TRUE(qz::ficheros::BuscaFicheros(inst.Perfiles(), "*").empty());
  }
}

TEST(ArranqueAdmin, UnFicheroDeUsuariosIlegibleCierraElPrograma) {
  // A directory in the file's place: no user can read it, root included.
  InstalacionFlujo f;
  const std::string usuarios = f.Instalacion().Perfiles() + "/userqz.cfg";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(usuarios));
  // Installed after the ASSERT above, which could leave the test early; from here on only EXPECT
  // checks are used, so the former finisher is put back.
  const qz::ui::FinalizadorProceso anterior = qz::ui::InstalaFinalizadorProceso(&RegistraFin);
  g_codigoFin = 1000;
  {
    GuionMensajes mensajes;
    mensajes.PermiteOtros();  // the store reports the file it could not open
    CMainFrame ventana;
    EXPECT_FALSE(ventana.Vista()->OnInitialUpdate());
    const auto textos = mensajes.Textos();
    // Asks only that some message names the file, leaving the rest of its wording open.
    EXPECT_TRUE(std::any_of(textos.begin(), textos.end(),
                            [](const std::string& t) { return t.find("userqz.cfg") != std::string::npos; }));
  }
  // Unreadable users are not taken for "no administrators": start-up ends with -1 instead of going
  // on without a login.
  EXPECT_EQ(g_codigoFin, -1);
  qz::ui::InstalaFinalizadorProceso(anterior);
}

}  // namespace
}  // namespace qz::prueba
