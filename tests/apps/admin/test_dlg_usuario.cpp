// The user dialog: its checks on "Guardar", the certificate identities read
// from a list, pasted, or handed over by ExportaDN (a stand-in here), and
// the delete key.
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "apps/admin/DlgUsuario.h"
#include "apps/exportdn/ExportaDN.h"
#include "apps/exportdn/VentanaExportaDN.h"
#include "platform/texto.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/CertificadosKR.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// Column 2 holds the serial number, after the DN and the issuer. Rows are read from the top, so
// the result also shows where new entries were placed.
std::vector<std::string> Series(QTreeWidget* lista) {
  std::vector<std::string> r;
  for (int i = 0; i < lista->topLevelItemCount(); ++i) r.push_back(DeQString(lista->topLevelItem(i)->text(2)));
  return r;
}

// One identity in the exchange format: three lines in fixed order, each ended by CR LF. Several
// are joined by simple concatenation.
std::string Entrada(const std::string& dn, const std::string& emisor, const std::string& serie) {
  return dn + "\r\n" + emisor + "\r\n" + serie + "\r\n";
}

class DlgUsuarioPrueba : public ::testing::Test {
 public:
  // ANA exists in every test, which gives the duplicate alias case something to collide with.
  void SetUp() override { f.Usuario(qz::prueba::Usuario("ANA", 0, "CN=Ana, O=Empresa, C=ES", "01")); }
  // Runs the dialog; `paso` acts on it while it is up.
  int Ejecuta(CDlgUsuario& d, const std::function<void(CDlgUsuario&)>& paso, GuionDialogos* guion = nullptr) {
    GuionDialogos propio;
    // A caller that has other dialogs to script passes its own script and this step is added to
    // it; otherwise a local one serves for the single dialog.
    GuionDialogos& g = guion ? *guion : propio;
    g.Espera("CDlgUsuario", [&](QDialog&) { paso(d); });
    return d.Ejecuta();
  }
  InstalacionFlujo f;
};

TEST_F(DlgUsuarioPrueba, GuardarRechaza) {
  struct Caso {
    const char* alias;
    int nuevo;
    // False leaves the type or the certificate out. Apart from the rule under test, a case
    // supplies what the dialog needs, so the message can be tied to that rule.
    bool tipo, certificado;
    const char* mensaje;
  };
  const Caso casos[] = {
      {"", 1, true, true, "Por favor, complete el campo Alias del usuario."},
      {"INTRODUZCA UN NOMBRE...", 1, true, true, "Por favor, complete el campo Alias del usuario."},
      {"ANA, LUIS", 1, true, true, "El alias del usuario no puede contener comas."},
      {"ANA", 1, true, true,
       "En los perfiles de configuración, ya existe una usuario con el alias \"ANA\". Por favor, indique otro alias."},
      {"PEPE", 1, false, true, "Por favor, defina el tipo de usuario."},
      {"PEPE", 1, true, false, "Por favor, asocie al usuario al menos un certificado."},
  };
  const std::string antes = f.Lee(f.Instalacion().Perfiles() + "/userqz.cfg");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.mensaje);
    CDlgUsuario d;
    d.m_iNuevo = c.nuevo;
    if (c.tipo) d.m_sTipo = "Local";
    if (c.certificado) {
      // The count and the slot are set together, because the dialog takes its initial rows from
      // both.
      d.m_iNumCertificados = 1;
      perfiles::PonTexto(d.m_Certificados[0].szDN, "CN=Pepe");
      perfiles::PonTexto(d.m_Certificados[0].szNumeroSerie, "02");
    }
    const int r = Ejecuta(d, [&](CDlgUsuario& d) {
      d.findChild<QLineEdit*>(QStringLiteral("c1003"))->setText(AQString(c.alias));
      GuionMensajes mensajes;
      mensajes.Espera(c.mensaje);
      // The message script is created after the alias is typed, so what it collects was raised by
      // "Guardar".
      Pulsa(d, "c1");
      // A plain box, with no icon.
      for (const auto& m : mensajes.Recibidos()) EXPECT_EQ(m.tipo, qz::TipoMensaje::Sencillo) << m.texto;
      Pulsa(d, "c2");
    });
    EXPECT_EQ(r, QDialog::Rejected);
  }
  EXPECT_EQ(f.Lee(f.Instalacion().Perfiles() + "/userqz.cfg"), antes);  // the dialog writes nothing
}

TEST_F(DlgUsuarioPrueba, ListasDeIdentidades) {
  const std::string lista = f.Raiz() + "/DN.txt";
  struct Caso {
    const char* que;
    std::vector<std::string> yaEstan;  // serials already in the list
    std::string contenido;
    std::vector<const char*> mensajes;
    std::vector<std::string> series;
  };
  // A user holds three certificates at most. Entries of one file keep their order and go above
  // those already listed: X1, X2 plus A1 gives A1, X1, X2, and B2 then meets the limit. A
  // duplicate is skipped and reading goes on. A blank line at the end brings a message but does
  // not undo the entries before it.
  const Caso casos[] = {
      {"cuatro entradas: tres y el límite", {},
       Entrada("CN=A", "CN=CA", "A1") + Entrada("CN=B", "CN=CA", "B2") + Entrada("CN=C", "CN=CA", "C3") +
           Entrada("CN=D", "CN=CA", "D4"),
       {"Se ha alcanzado el límite máximo de certificados asociados"}, {"A1", "B2", "C3"}},
      {"con dos ya: la primera arriba, y el límite", {"X1", "X2"},
       Entrada("CN=A", "CN=CA", "A1") + Entrada("CN=B", "CN=CA", "B2"),
       {"Se ha alcanzado el límite máximo"}, {"A1", "X1", "X2"}},
      {"una repetida se salta y se sigue", {"B2"}, Entrada("CN=B", "CN=CA", "B2") + Entrada("CN=C", "CN=CA", "C3"),
       {"El certificado con DN \"CN=B\" ya estaba asociado."}, {"C3", "B2"}},
      {"sin CN=", {}, Entrada("O=Empresa", "CN=CA", "A1"),
       {"el fichero no tiene el formato adecuado.\nSeleccione un fichero generado desde ExportaDN.exe"}, {}},
      {"una línea en blanco al final", {}, Entrada("CN=A", "CN=CA", "A1") + "\r\n",
       {"No se han encontrado datos del certificado."}, {"A1"}},
      {"sin salto final, solo LF", {}, "CN=A\nCN=CA\nA1", {}, {"A1"}},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    f.Instalacion().Escribe(lista, c.contenido);
    CDlgUsuario d;
    d.m_iNumCertificados = static_cast<int>(c.yaEstan.size());
    for (std::size_t i = 0; i < c.yaEstan.size(); ++i) {
      // In the duplicate case the stored row is "CN=B2" with no issuer and the file brings "CN=B"
      // with issuer "CN=CA". They have just the serial B2 in common, and that is enough to count
      // as already associated.
      perfiles::PonTexto(d.m_Certificados[i].szDN, "CN=" + c.yaEstan[i]);
      perfiles::PonTexto(d.m_Certificados[i].szNumeroSerie, c.yaEstan[i]);
    }
    Ejecuta(d, [&](CDlgUsuario& d) {
      {
        // The inner block ends the message script before the dialog is closed, so it covers the
        // reading of the file and nothing else.
        GuionMensajes mensajes;
        for (const char* m : c.mensajes) mensajes.Espera(m);
        // Called directly, without the file picker; the encoding test below goes through the
        // button and the picker.
        d.LeeFicheroDN(lista);
      }
      EXPECT_EQ(Series(d.Lista()), c.series);
      Pulsa(d, "c2");
    });
    EXPECT_TRUE(qz::ficheros::Existe(lista));  // the administrator's file stays
  }
}

// The same identity by every way a person brings it: a list file as a
// Linux editor saves it (UTF-8, also with the mark some editors put first),
// as ExportaDN writes it (cp1252), typed in the "Port" window, or pasted
// there from a mail shown in the wrong code page. Each reads as the one DN
// (and issuer) its certificate has, and "Guardar" keeps that.
TEST_F(DlgUsuarioPrueba, ListasEnUtf8OEnCp1252) {
  // These strings are in cp1252, the encoding of the profiles, and are turned into UTF-8 where a
  // case needs it. The expected result is the same for all the cases.
  const std::string dn = "CN=José Núñez Peña, O=Compañía Demo";
  const std::string emisor = "CN=Autoridad Intermedia, O=Compañía Demo";
  const std::string lista = Entrada(dn, emisor, "0A1B");
  const std::string ruta = f.Raiz() + "/DN.txt";
  struct Caso {
    const char* que;
    std::string fichero;  // read by "Fich" when not empty
    QString pegado;       // else typed in "Port"
  };
  // In the last case UTF-8 bytes are shown as if they were cp1252: "é" is C3 A9 in UTF-8 and
  // appears as the two characters "Ã©". The dialog must undo this and still read the right name.
  const Caso casos[] = {
      {"fichero UTF-8", qz::texto::Cp1252AUtf8(lista), {}},
      {"fichero UTF-8 con marca", "\xEF\xBB\xBF" + qz::texto::Cp1252AUtf8(lista), {}},
      {"fichero cp1252", lista, {}},
      {"tecleado en Port", {}, AQString(dn + "\n" + emisor + "\n0A1B")},
      {"pegado en Port como lo muestra un correo mal leído", {}, AQString(qz::texto::Cp1252AUtf8(lista))},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    CDlgUsuario d;
    // Alias and type are filled in so that "Guardar" has nothing to refuse but the identity that
    // was read.
    d.m_sAlias = "JOSE";
    d.m_sTipo = "Local";
    GuionDialogos guion;
    guion.Espera("CDlgUsuario", [&](QDialog&) {
      // c1130 opens the window for pasting and c1131 the file picker. Either press returns after
      // that second dialog has closed, so the list can be checked on the next line.
      Pulsa(d, c.fichero.empty() ? "c1130" : "c1131");
      ASSERT_EQ(d.Lista()->topLevelItemCount(), 1);
      EXPECT_EQ(DeQString(d.Lista()->topLevelItem(0)->text(0)), dn);
      EXPECT_EQ(DeQString(d.Lista()->topLevelItem(0)->text(1)), emisor);
      EXPECT_EQ(DeQString(d.Lista()->topLevelItem(0)->text(2)), "0A1B");
      if (&c == &casos[0]) GuardaCaptura(d, "AdminQZ-usuario-lista-utf8");
      Pulsa(d, "c1");
    });
    // The second dialog opens from inside the first, so its step has to be queued before
    // d.Ejecuta() starts.
    if (c.fichero.empty()) {
      guion.Espera("CDlgPortapapeles", [&](QDialog& p) {
        p.findChild<QPlainTextEdit*>(QStringLiteral("c1190"))->setPlainText(c.pegado);
        Pulsa(p, "c1");
      });
    } else {
      f.Instalacion().Escribe(ruta, c.fichero);
      guion.Espera("SeleccionaFichero", [&](QDialog& elige) {
        // dynamic_cast to a reference throws if the dialog is not a QFileDialog, so a different
        // picker would not pass unnoticed.
        dynamic_cast<QFileDialog&>(elige).selectFile(qz::ui::RutaAQString(ruta));
        elige.accept();
      });
    }
    ASSERT_EQ(d.Ejecuta(), QDialog::Accepted);
    EXPECT_EQ(d.m_iNumCertificados, 1);
    // The list showed the right text; this checks that the record handed back holds it too, again
    // in cp1252 and without the UTF-8 mark.
    EXPECT_EQ(perfiles::Texto(d.m_Certificados[0].szDN), dn);
    EXPECT_EQ(perfiles::Texto(d.m_Certificados[0].szEmisor), emisor);
  }
}

TEST_F(DlgUsuarioPrueba, SuprBorraLasFilasElegidas) {
  CDlgUsuario d;
  d.m_iNumCertificados = 3;
  for (int i = 0; i < 3; ++i) {
    perfiles::PonTexto(d.m_Certificados[i].szDN, "CN=U" + std::to_string(i));
    perfiles::PonTexto(d.m_Certificados[i].szNumeroSerie, "S" + std::to_string(i));
  }
  Ejecuta(d, [](CDlgUsuario& d) {
    QTreeWidget* lista = d.Lista();
    // Rows 0 and 2 leave a gap on purpose. Removing row 0 moves S2 up to index 1, so a deletion
    // that went on using the old positions would take the wrong row.
    lista->topLevelItem(0)->setSelected(true);
    lista->topLevelItem(2)->setSelected(true);
    GuionMensajes mensajes;
    // The question lists the DN of each chosen row, in the order of the list. Answering yes is
    // what allows the deletion.
    mensajes.Espera("¿Desea eliminar los certificados?:\n\nCN=U0\n\nCN=U2\n\n", qz::IDYES);
    QTest::keyClick(lista, Qt::Key_Delete);
    EXPECT_EQ(Series(lista), (std::vector<std::string>{"S1"}));
    Pulsa(d, "c2");
  });
}

TEST_F(DlgUsuarioPrueba, RemotoNoEsAdministradorNiUsaInst) {
  CDlgUsuario d;
  d.m_sTipo = "Local";
  d.m_iAdministrador = 1;
  d.m_iFirmanteAutomatico = 1;
  Ejecuta(d, [](CDlgUsuario& d) {
    // Changing the type must clear and lock the administrator box and disable "Inst", while the
    // automatic signer's box keeps its tick.
    Elige(d.findChild<QComboBox*>(QStringLiteral("c1004")), "Remoto");
    auto* admin = d.findChild<QCheckBox*>(QStringLiteral("c1066"));
    EXPECT_FALSE(admin->isChecked());
    EXPECT_FALSE(admin->isEnabled());
    EXPECT_TRUE(d.findChild<QCheckBox*>(QStringLiteral("c1111"))->isChecked());
    EXPECT_FALSE(d.findChild<QWidget*>(QStringLiteral("c1129"))->isEnabled());
    Pulsa(d, "c2");
  });
}

// ExportaDN hands over ana's identity (the stand-in copies a file made from
// the test PKI), luis's three lines are pasted; "Guardar" hands both back.
TEST_F(DlgUsuarioPrueba, InstYPortDeExtremoAExtremo) {
  const std::string ana = Entrada(InstalacionFlujo::DN("ana"), "CN=Intermedia QZ", InstalacionFlujo::Serie("ana"));
  f.Instalacion().Escribe("entrega-ana.txt", ana);
  const std::string programa = f.Instalacion().Instalacion() + "/ExportaDN";
  // Rewrites the program between presses of "Inst", so one dialog can meet two behaviours. The
  // mode 0755 is needed because the dialog runs it as an executable.
  auto standIn = [&](const std::string& cuerpo) {
    f.Instalacion().Escribe(programa, "#!/bin/sh\n" + cuerpo);
    ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
  };
  // The alias of the logged-in administrator, passed by pointer so that the dialog can clear it.
  // It has to outlive the dialog.
  std::string admin = "ANA";
  CDlgUsuario d(nullptr, &admin);
  d.m_iNuevo = 1;
  d.m_sTipo = "Local";
  GuionDialogos guion;
  guion.Espera("CDlgUsuario", [&](QDialog&) {
    d.findChild<QLineEdit*>(QStringLiteral("c1003"))->setText(QStringLiteral("ANA2"));
    standIn("exit 0\n");  // writes nothing: adds nothing
    Pulsa(d, "c1129");
    EXPECT_EQ(d.Lista()->topLevelItemCount(), 0);
    // A planted file in the hand-over place is removed before the run.
    f.Instalacion().Escribe(d.FicheroEntrega(), Entrada("CN=Plantado", "CN=X", "99"));
    // The script expects "-f" joined to the path, and "${1#-f}" removes the prefix: "-f/x/y"
    // becomes "/x/y". With any other first argument it copies nothing.
    standIn("case \"$1\" in -f*) cp '" + f.Instalacion().Ruta("entrega-ana.txt") + "' \"${1#-f}\";; esac\n");
    Pulsa(d, "c1129");
    // The delivered file is removed once read, so it cannot be taken again by a later press.
    EXPECT_FALSE(qz::ficheros::Existe(d.FicheroEntrega()));
    Pulsa(d, "c1130");
    // Two serials, with the pasted one on top because it came last. The planted 99 is absent, so
    // the entry read was the one the program delivered.
    EXPECT_EQ(Series(d.Lista()), (std::vector<std::string>{InstalacionFlujo::Serie("luis"), InstalacionFlujo::Serie("ana")}));
    // Nothing at all is left in the hand-over directory, temporary files included.
    EXPECT_EQ(qz::ficheros::BuscaFicheros(qz::ficheros::DirectorioDeRuta(d.FicheroEntrega()), "*").size(), 0u);
    GuardaCaptura(d, "AdminQZ-usuario");
    Pulsa(d, "c1");
  });
  // Queued after the step that triggers it, but still before d.Ejecuta(). It waits until c1130
  // opens a dialog of this name.
  guion.Espera("CDlgPortapapeles", [](QDialog& p) {
    p.findChild<QPlainTextEdit*>(QStringLiteral("c1190"))
        ->setPlainText(AQString(InstalacionFlujo::DN("luis") + "\nCN=Intermedia QZ\n" + InstalacionFlujo::Serie("luis")));
    Pulsa(p, "c1");
  });
  const int r = d.Ejecuta();
  ASSERT_EQ(r, QDialog::Accepted);
  ASSERT_EQ(d.m_iNumCertificados, 2);
  // The array follows the order on screen, so the first identity added is at index 1 and the last
  // one at index 0.
  EXPECT_EQ(perfiles::Texto(d.m_Certificados[1].szDN), InstalacionFlujo::DN("ana"));
  EXPECT_EQ(perfiles::Texto(d.m_Certificados[1].szNumeroSerie), InstalacionFlujo::Serie("ana"));
  EXPECT_EQ(perfiles::Texto(d.m_Certificados[0].szDN), InstalacionFlujo::DN("luis"));
  EXPECT_EQ(admin, "ANA");  // another user's flag: the logged-in alias stays
}

TEST_F(DlgUsuarioPrueba, QuitarseElPropioPermisoVaciaElAliasConectado) {
  std::string admin = "ANA";
  CDlgUsuario d(nullptr, &admin);
  d.m_sAlias = "ANA";
  d.m_sTipo = "Local";
  d.m_iAdministrador = 1;
  d.m_iNumCertificados = 1;
  // A DN without a serial number is enough to get past the check that asks for at least one
  // certificate.
  perfiles::PonTexto(d.m_Certificados[0].szDN, "CN=Ana");
  Ejecuta(d, [](CDlgUsuario& d) {
    // The box starts ticked because m_iAdministrador is 1, so this click takes the permission away
    // from the user who is logged in.
    d.findChild<QCheckBox*>(QStringLiteral("c1066"))->click();
    Pulsa(d, "c1");
  });
  // ANA was both the user edited and the logged-in administrator, so losing the permission must
  // also empty the connected alias.
  EXPECT_EQ(admin, "");
}

// The identity of a test PKI user as the stores give it: DN, issuer and
// serial number.
std::vector<std::string> IdentidadPki(const std::string& usuario) {
  // The search is by DN, which several certificates may share, so the loop below picks the one
  // with the expected serial number.
  qz::ui::IdentidadesDN ids(InstalacionFlujo::DN(usuario));
  for (int i = 0; i < ids.n; ++i)
    if (qz::ui::FilaCertificado(&ids.ids[i], "SerialNumber") == InstalacionFlujo::Serie(usuario))
      return {qz::ui::FilaCertificado(&ids.ids[i], "Subject"), qz::ui::FilaCertificado(&ids.ids[i], "Issuer"),
              InstalacionFlujo::Serie(usuario)};
  // ASSERT cannot be used in a function that returns a value, so the failure is recorded this way.
  // Three empty strings are returned because the callers index positions 0 to 2.
  ADD_FAILURE() << "no identity for " << usuario;
  return {"", "", ""};
}

// The whole hand-over: the administrator picks ana's certificate in
// ExportaDN's picker; the user dialog's "Inst" runs a stand-in that copies
// the file ExportaDN wrote, luis's three lines come by "Port", and
// "Guardar" hands back both identities as the stores hold them, each field
// cut to its width (450, 450 and 41 bytes with the terminator).
TEST_F(DlgUsuarioPrueba, DeExportaDNAlUsuarioGuardado) {
  const std::string escrito = f.Instalacion().Ruta("exportadn-ana.txt");
  {
    GuionMensajes m;
    m.Espera("Se han encontrado ");
    // The "-f" argument gives the file to write, in the same form in which the user dialog passes
    // its own path to the program.
    qz::exportadn::CMainFrame ventana(qz::exportadn::LeeLineaOrdenes("-f" + escrito));
    ventana.show();
    QTableWidget* lista = ventana.Vista()->Lista();
    int ana = -1;
    // Stops at the first row whose text contains the name. If there is none, `ana` stays at -1 and
    // the assertion keeps the test from selecting a wrong row.
    for (int i = 0; i < lista->rowCount() && ana < 0; ++i)
      if (DeQString(lista->item(i, 0)->text()).find("Ana Gil") != std::string::npos) ana = i;
    ASSERT_GE(ana, 0);
    lista->selectRow(ana);
    Pulsa(ventana, "c1006");
    // Picking the certificate ends the work of the window, so it must have closed by itself after
    // writing the file.
    EXPECT_FALSE(ventana.isVisible());
  }
  ASSERT_TRUE(qz::ficheros::Existe(escrito));

  const std::string programa = f.Instalacion().Instalacion() + "/ExportaDN";
  f.Instalacion().Escribe(programa, "#!/bin/sh\ncase \"$1\" in -f*) cp '" + escrito + "' \"${1#-f}\";; esac\n");
  ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
  const std::vector<std::string> ana = IdentidadPki("ana");
  const std::vector<std::string> luis = IdentidadPki("luis");

  std::string admin = "ANA";
  CDlgUsuario d(nullptr, &admin);
  d.m_sAlias = "ANA";
  d.m_sTipo = "Local";
  // ANA edits her own record and keeps the permission, so the connected alias must survive the
  // save; the test above covers the case in which she gives it up.
  d.m_iAdministrador = 1;
  GuionDialogos guion;
  guion.Espera("CDlgUsuario", [&](QDialog&) {
    Pulsa(d, "c1129");
    Pulsa(d, "c1130");
    // The list shows the newest entry first.
    EXPECT_EQ(Series(d.Lista()), (std::vector<std::string>{luis[2], ana[2]}));
    Pulsa(d, "c1");
  });
  guion.Espera("CDlgPortapapeles", [&](QDialog& p) {
    p.findChild<QPlainTextEdit*>(QStringLiteral("c1190"))
        ->setPlainText(AQString(luis[0] + "\r\n" + luis[1] + "\r\n" + luis[2] + "\r\n"));
    Pulsa(p, "c1");
  });
  ASSERT_EQ(d.Ejecuta(), QDialog::Accepted);
  ASSERT_EQ(d.m_iNumCertificados, 2);
  // In the order of the saved array: luis was added last and comes first.
  const std::vector<std::string>* esperados[] = {&luis, &ana};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::string>& e = *esperados[i];
    // One byte of each field is kept for the terminator: 450 leaves 449 characters and 41 leaves
    // 40. A shorter value is compared whole, since substr stops at the end.
    EXPECT_EQ(perfiles::Texto(d.m_Certificados[i].szDN), e[0].substr(0, 449));
    EXPECT_EQ(perfiles::Texto(d.m_Certificados[i].szEmisor), e[1].substr(0, 449));
    EXPECT_EQ(perfiles::Texto(d.m_Certificados[i].szNumeroSerie), e[2].substr(0, 40));
    // Guards against an empty comparison: if the store gave no issuer, the check above would pass
    // with both sides blank.
    EXPECT_FALSE(e[1].empty());
  }
  // The third slot must stay empty, so two identities do not leave remains in the unused part of
  // the record.
  EXPECT_EQ(perfiles::Texto(d.m_Certificados[2].szDN), "");
  EXPECT_EQ(d.m_sAlias, "ANA");
  EXPECT_EQ(admin, "ANA");
  EXPECT_EQ(qz::ficheros::BuscaFicheros(qz::ficheros::DirectorioDeRuta(d.FicheroEntrega()), "*").size(), 0u);
}

}  // namespace
}  // namespace qz::prueba
