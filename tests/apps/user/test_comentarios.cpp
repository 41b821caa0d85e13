// The comments dialog and the main view's "Comentarios" command.
#include <gtest/gtest.h>

#include <QTextBlock>
#include <QTextBrowser>

#include <filesystem>

#include "apps/user/DlgComentarios.h"
#include "core/workflow/RegistrosFlujo.h"
#include "tests/apps/user/test_consultas_vista.h"
#include "ui/common/EtiquetaColor.h"

namespace qz::prueba {
namespace {

using qz::user::BloqueComentario;
using qz::user::CDlgComentarios;
namespace fs = std::filesystem;

TEST(TextoComentario, OneLineWithoutTrailingBlanksAndAtMostWhatTheRecordHolds) {
  const std::string largo(2100, 'x');
  // Carriage returns go, a pair of line feeds becomes one blank, then each line feed left becomes
  // another, and trailing blanks are cut. Three line feeds are one pair and one single, hence the
  // two blanks in "a  b". Text made only of blanks ends up empty, and the 2100 characters are cut
  // to kMaxObservaciones.
  const struct {
    const char* caso;
    std::string escrito, guardado;
  } casos[] = {
      {"three lines", "uno\ndos\ntres", "uno dos tres"},
      {"a blank line between paragraphs", "párrafo uno\n\npárrafo dos", "párrafo uno párrafo dos"},
      {"carriage returns and trailing blanks", "con CR\r\nLF  \r\n\r\n", "con CR LF"},
      {"three line feeds: one pass of pairs", "a\n\n\nb", "a  b"},
      {"only blanks and line feeds", "  \n \n\t", ""},
      {"too long for the record", largo, std::string(qz::flujo::kMaxObservaciones, 'x')},
  };
  for (const auto& c : casos) EXPECT_EQ(qz::user::TextoComentarioGuardado(c.escrito), c.guardado) << c.caso;
}

TEST(TextoComentario, TheFileNameComesFromTheDateLine) {
  // The digits are taken from fixed places of the date line: "2023/05/17 - 09:08:07" gives
  // "20230517" and "090807". An empty line gives empty parts and still a well-formed call, not an
  // error.
  EXPECT_EQ(qz::user::NombreComentario("NOMINA.TXT", "ana", "2023/05/17 - 09:08:07"),
            "NOMINA.TXT.ana.20230517_090807.com.p7b");
  // Whatever stands at the places: the caller then finds no such file.
  EXPECT_EQ(qz::user::NombreComentario("NOMINA.TXT", "ana", ""), "NOMINA.TXT.ana._.com.p7b");
}

// The format of the text at a position of the view.
QTextCharFormat Formato(const QTextBrowser& t, const QString& texto, int desde = 0) {
  // charFormat describes the character before the cursor, so the cursor goes one place past the
  // start of the match; at the start itself it would report the format of the text in front.
  QTextCursor c = t.document()->find(texto, desde);
  EXPECT_FALSE(c.isNull()) << texto.toStdString();
  QTextCursor dentro(t.document());
  dentro.setPosition(c.selectionStart() + 1);
  return dentro.charFormat();
}

// Each block holds author, date line, text, file name and whether it is the user's own. LUIS's
// text contains the words of the links and ANA's contains markup, so a view that read either as
// its own would show it. The third has no date line and carries its file's name instead.
std::vector<BloqueComentario> TresBloques() {
  return {
      {"LUIS", "2023/05/16 - 18:00:00", "Revisado el importe. Modificar Borrar", "", false},
      {"ANA", "2023/05/17 - 09:08:07", "Falta el recibo <b>7</b> <a href=\"x:y\">aquí</a>", "", true},
      {"ANA", "", "No se ha podido verificar la firma del comentario: NOMINA.TXT.ANA.20230601_120000.com.p7b.",
       "NOMINA.TXT.ANA.20230601_120000.com.p7b", true},
  };
}

TEST(DlgComentarios, ViewModeBoldAuthorsPlainTextAndLinksOnlyInOwnBlocks) {
  // A link's target is the action and the block's index from 0. For block 1 the file name is put
  // together from the file, the author and the date line; block 2 already has its name, and that
  // one is used as it is.
  const struct {
    const char* destino;
    int modo;
    std::string fichero, elegido;
  } casos[] = {
      {"borrar:1", CDlgComentarios::kBorrar, "NOMINA.TXT.ANA.20230517_090807.com.p7b",
       "Falta el recibo <b>7</b> <a href=\"x:y\">aquí</a>"},
      {"modificar:1", CDlgComentarios::kModificar, "NOMINA.TXT.ANA.20230517_090807.com.p7b",
       "Falta el recibo <b>7</b> <a href=\"x:y\">aquí</a>"},
      // A block that keeps its file's name: no date line needed.
      {"borrar:2", CDlgComentarios::kBorrar, "NOMINA.TXT.ANA.20230601_120000.com.p7b",
       "No se ha podido verificar la firma del comentario: NOMINA.TXT.ANA.20230601_120000.com.p7b."},
  };
  bool capturado = false;
  for (const auto& c : casos) {
    SCOPED_TRACE(c.destino);
    CDlgComentarios d;
    d.m_sFichero = "NOMINA.TXT";
    d.m_Bloques = TresBloques();
    GuionDialogos guion;
    // The steps are laid down before the dialog opens, because EjecutaModal does not return until
    // it closes.
    guion.Espera("CDlgComentarios", [&](QDialog& v) {
      auto* t = v.findChild<QTextBrowser*>(QStringLiteral("c1073"));
      ASSERT_NE(t, nullptr);
      EXPECT_TRUE(t->isReadOnly());
      EXPECT_FALSE(v.findChild<qz::ui::CEtiquetaColor*>(QStringLiteral("c1074"))->isVisible());
      // Every text is shown as it was written: markup is never read.
      const std::string plano = qz::ui::DeQString(t->toPlainText());
      EXPECT_NE(plano.find("Falta el recibo <b>7</b> <a href=\"x:y\">aquí</a>"), std::string::npos) << plano;
      // Authors bold and dark blue; separators and texts plain.
      for (const QString& autor : {QStringLiteral("LUIS"), QStringLiteral("ANA")}) {
        const QTextCharFormat f = Formato(*t, autor);
        EXPECT_EQ(f.fontWeight(), QFont::Bold);
        EXPECT_EQ(f.foreground().color(), QColor(25, 25, 112));
      }
      EXPECT_NE(Formato(*t, QStringLiteral("****")).fontWeight(), QFont::Bold);
      EXPECT_NE(Formato(*t, QStringLiteral("Revisado")).fontWeight(), QFont::Bold);
      // Only ANA's two blocks carry links; the words inside comments never.
      const auto enlaces = Enlaces(*t);
      // Two links for each of ANA's blocks, in the order of the blocks: 0 and 1 belong to block 1,
      // 2 and 3 to block 2. LUIS's block comes first in the text but adds none.
      ASSERT_EQ(enlaces.size(), 4u);
      EXPECT_EQ(enlaces[0].texto, "Modificar");
      EXPECT_EQ(enlaces[0].destino, "modificar:1");
      EXPECT_EQ(enlaces[1].texto, "Borrar");
      EXPECT_EQ(enlaces[3].destino, "borrar:2");
      if (!capturado) GuardaCaptura(v, "UserQZ-comentarios-ver");
      capturado = true;
      PulsaEnlace(*t, c.destino);
      EXPECT_FALSE(v.isVisible());
    });
    // Following a link closes the dialog as Rejected, just as leaving it might, so the caller has
    // to go by m_iModo. By then m_sFichero no longer holds the commented file's name but that of
    // the chosen comment's own file.
    EXPECT_EQ(qz::ui::EjecutaModal(d), QDialog::Rejected);
    EXPECT_EQ(d.m_iNumComentarios, 3);
    EXPECT_EQ(d.m_iModo, c.modo);
    EXPECT_EQ(d.m_sFichero, c.fichero);
    EXPECT_EQ(d.m_sComentarioElegido, c.elegido);
  }
}

TEST(DlgComentarios, NewCommentModeShowsTheHeadingAndReturnsTheTypedText) {
  CDlgComentarios d;
  d.m_sFichero = "NOMINA.TXT";
  d.m_sCabecera = "ANA          ";
  // The mode is set before the dialog runs; it makes the heading visible, which the view mode
  // hides.
  d.m_iModo = CDlgComentarios::kNuevo;
  GuionDialogos guion;
  guion.Espera("CDlgComentarios", [&](QDialog& v) {
    auto* cabecera = v.findChild<qz::ui::CEtiquetaColor*>(QStringLiteral("c1074"));
    ASSERT_NE(cabecera, nullptr);
    EXPECT_TRUE(cabecera->isVisible());
    EXPECT_EQ(qz::ui::DeQString(cabecera->text()), "ANA          ");
    auto* t = v.findChild<QTextBrowser*>(QStringLiteral("c1073"));
    t->setPlainText(qz::ui::AQString("Revisar la línea 3\nantes del viernes"));
    GuardaCaptura(v, "UserQZ-comentarios-nuevo");
    Pulsa(v, "c1");
  });
  EXPECT_EQ(qz::ui::EjecutaModal(d), QDialog::Accepted);
  // The text comes back as typed, line feed included; turning it into one line is left to
  // TextoComentarioGuardado.
  EXPECT_EQ(d.m_sComentarios, "Revisar la línea 3\nantes del viernes");
  EXPECT_EQ(d.m_iModo, CDlgComentarios::kNuevo);
}

// ---- The command on the main view --------------------------------------

class ComandoComentarios : public VistaConsultas {
 public:
  // A comment signed as the program stores it, with its date line.
  std::string Comenta(const std::string& usuario, const std::string& pki, const std::string& sello,
                      const std::string& texto, const std::string& fichero = "NOMINA.TXT") {
    const std::string nombre = fichero + "." + usuario + "." + sello + ".com.p7b";
    fs::create_directories(comentarios);
    // The signed text is the user, the stamp and the comment, each on its line, closed by a NUL.
    // The NUL is added as a string of length one because a "\0" literal would add nothing. The
    // stamp is stored in its compact form, and the dialog shows it as "2023/05/16 - 18:00:00".
    InstalacionFlujo::FirmaAdjunto(InstalacionFlujo::Lineas({usuario, sello, texto}) + std::string(1, '\0'),
                                   comentarios + "/" + nombre, pki);
    return nombre;
  }
};

TEST_F(ComandoComentarios, AnEmptiedUnchangedOrUnsignableChangeLeavesTheCommentAsItWas) {
  const std::string nombre = Comenta("ANA", "ana", "20230517_090807", "Hola");
  // The whole file is compared later, not just its name, so a comment deleted and written again
  // would be noticed as well.
  const std::string antes = e.Flujo().Lee(comentarios + "/" + nombre);
  // The first text comes down to nothing and is refused with a message. The second comes down to
  // "Hola", equal to what is stored, so nothing is written and no box appears.
  const struct {
    const char* caso;
    std::string escrito, mensaje;
  } casos[] = {
      {"emptied",
       " \n  ",
       "No se es posible dejar comentarios vacíos, si desea eliminar este comentario seleccione \"Borrar\" en la "
       "lista de ficheros."},
      {"trailing blanks only", "Hola   \n\n", ""},
      // The new comment is signed before the old one goes: when that fails,
      // the old one stays.
      {"a change that cannot be signed", "Adiós", "no encontrado"},
  };
  Vista();
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    // No certificate matches this DN, so signing fails. It is not put back, which means this case
    // has to stay the last.
    if (c.mensaje == "no encontrado") vista->m_sDNLogin = "CN=Nadie, O=Empresa Demo, C=ES";
    ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
    GuionDialogos guion;
    GuionMensajes mensajes;
    if (!c.mensaje.empty()) mensajes.Espera(c.mensaje);
    // Three dialogs follow one another in a single run of the command: the list, where the link is
    // pressed; the editor, which opens with the old text; and the list again, which ends it.
    guion.Espera("CDlgComentarios", [](QDialog& v) {
      PulsaEnlace(*v.findChild<QTextBrowser*>(QStringLiteral("c1073")), "modificar:0");
    });
    guion.Espera("CDlgComentarios", [&](QDialog& v) {
      EXPECT_EQ(qz::ui::DeQString(v.findChild<QTextBrowser*>(QStringLiteral("c1073"))->toPlainText()), "Hola");
      PublicaComentario(v, c.escrito);
    });
    guion.Espera("CDlgComentarios", [](QDialog& v) { Pulsa(v, "c2"); });
    vista->Accion(qz::usuario::kComentarios)->trigger();
    // A step left over would mean that a dialog never opened, for instance that the list was not
    // shown again after the refusal.
    EXPECT_EQ(guion.Pendientes(), 0u);
    EXPECT_EQ(Comentarios(), std::vector<std::string>{nombre});
    EXPECT_EQ(e.Flujo().Lee(comentarios + "/" + nombre), antes);
  }
}

TEST_F(ComandoComentarios, AnUnverifiableCommentIsListedAndItsAuthorCanDeleteIt) {
  const std::string ana = "NOMINA.TXT.ANA.20230517_090807.com.p7b";
  // The name is that of a proper comment but the content is no signature, so the author can only
  // come from the name.
  e.Flujo().Escribe(comentarios, ana, "no es una firma");
  const std::string luis = Comenta("LUIS", "luis", "20230516_180000", "Conforme");
  // A comment on NOMINA.TXT.BAK, whose name also begins with "NOMINA.TXT."; it must be neither
  // listed nor deleted.
  const std::string otro = Comenta("ANA", "ana", "20230518_100000", "Otro fichero", "NOMINA.TXT.BAK");
  Vista();
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  GuionDialogos guion;
  GuionMensajes mensajes;
  mensajes.Espera("Se va a borrar " + ana, qz::IDOK);
  guion.Espera("CDlgComentarios", [&](QDialog& v) {
    auto* t = v.findChild<QTextBrowser*>(QStringLiteral("c1073"));
    const std::string plano = qz::ui::DeQString(t->toPlainText());
    // In the directory's order: ANA's first; NOMINA.TXT.BAK's is not here.
    EXPECT_EQ(plano.rfind("ANA\n\nNo se ha podido verificar la firma del comentario: " + ana +
                              ".\nEl comentario podría haber sido manipulado externamente.\nModificar Borrar\n****\n"
                              "LUIS\n2023/05/16 - 18:00:00\nConforme\n****",
                          0),
              0u)
        << plano;
    EXPECT_EQ(plano.find("Otro fichero"), std::string::npos);
    // ANA's block keeps both links although its signature cannot be checked, which is what lets
    // her remove it.
    ASSERT_EQ(Enlaces(*t).size(), 2u);  // LUIS's block has none
    PulsaEnlace(*t, "borrar:0");
  });
  // Shown again: LUIS's comment alone, no links; "Salir" ends.
  guion.Espera("CDlgComentarios", [](QDialog& v) {
    auto* t = v.findChild<QTextBrowser*>(QStringLiteral("c1073"));
    EXPECT_TRUE(Enlaces(*t).empty());
    Pulsa(v, "c2");
  });
  vista->Accion(qz::usuario::kComentarios)->trigger();
  EXPECT_EQ(guion.Pendientes(), 0u);
  // Only the chosen file has gone. The names come sorted, so BAK's stands before LUIS's.
  EXPECT_EQ(Comentarios(), (std::vector<std::string>{otro, luis}));
}

// Members write the comments directory. A genuine comment of another kept
// elsewhere and planted there under a comment's name, through a link or a
// hard link, is no comment of the file: it is not shown as one.
TEST_F(ComandoComentarios, ALinkOrAHardLinkPlantedThereIsNoComment) {
  // ANA's comment stays an ordinary file, so that the dialog has something to show and an empty
  // list cannot pass for a right one.
  Comenta("ANA", "ana", "20230517_090807", "Hola");
  const std::string luis = Comenta("LUIS", "luis", "20230516_180000", "Conforme");
  const std::string marta = Comenta("MARTA", "marta", "20230515_120000", "Visto");
  const std::string fuera = e.Flujo().Raiz() + "/fuera";
  fs::create_directories(fuera);
  // Both comments are correctly signed and keep their proper names, so only the way they stand in
  // the directory can give them away. The move and the hard link need both directories on one file
  // system.
  for (const std::string& n : {luis, marta}) fs::rename(comentarios + "/" + n, fuera + "/" + n);
  fs::create_symlink(fuera + "/" + luis, comentarios + "/" + luis);
  fs::create_hard_link(fuera + "/" + marta, comentarios + "/" + marta);
  fs::permissions(comentarios, fs::perms::owner_all | fs::perms::group_all);  // the group's, as installed
  Vista();
  ASSERT_TRUE(SeleccionaFila("NOMINA.TXT"));
  GuionDialogos guion;
  guion.Espera("CDlgComentarios", [](QDialog& v) {
    const std::string plano = qz::ui::DeQString(v.findChild<QTextBrowser*>(QStringLiteral("c1073"))->toPlainText());
    // ANA's comment must come first and complete; the loop then looks for the others' names and
    // texts alike, since even a notice naming them would present them as comments of the file.
    EXPECT_EQ(plano.rfind("ANA\n2023/05/17 - 09:08:07\nHola\n", 0), 0u) << plano;
    for (const char* otro : {"LUIS", "Conforme", "MARTA", "Visto"})
      EXPECT_EQ(plano.find(otro), std::string::npos) << otro;
    Pulsa(v, "c2");
  });
  vista->Accion(qz::usuario::kComentarios)->trigger();
  EXPECT_EQ(guion.Pendientes(), 0u);
}

}  // namespace
}  // namespace qz::prueba
