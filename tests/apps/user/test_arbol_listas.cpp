// The tree of the user's applications and the lists of the main view.
#include <gtest/gtest.h>

#include <QAction>
#include <QTest>
#include <QTreeWidget>

#include <clocale>
#include <filesystem>
#include <map>
#include <set>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/EstadosFlujo.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
using qz::ui::DeQString;
namespace fs = std::filesystem;

namespace {

// These functions take plain values and give the cell's text, so they are tested with no window or
// data. Amounts are checked under both locales because a Spanish locale changes the decimal
// separator of the C library's formatting, and the cell must read the same under either. Where
// es_ES.UTF-8 is not installed, setlocale changes nothing and the second pass repeats the first.
TEST(CeldasListas, AmountsSignersCommentersAndStates) {
  for (const char* locale : {"C", "es_ES.UTF-8"}) {
    std::setlocale(LC_ALL, locale);
    // 999.999 rounds up to 1000.00 and only then needs a thousands separator, so rounding has to
    // come before grouping. The negative codes -100, -1 and -5 give "-", "?" and an empty cell,
    // but being negative is not enough to be a code: -0.5 is still written as an amount.
    const struct {
      double importe;
      const char* celda;
    } casos[] = {{1234567.5, "1.234.567,50"}, {0, "0,00"}, {0.05, "0,05"}, {999.999, "1.000,00"},
                 {-100, "-"},                {-1, "?"},   {-5, ""},        {-0.5, "-0,50"}};
    for (const auto& c : casos) EXPECT_EQ(qz::usuario::CeldaImporte(c.importe), c.celda) << c.importe << locale;
  }
  // setlocale acts on the whole process, so without this line the tests that run later would
  // inherit the Spanish locale.
  std::setlocale(LC_ALL, "C");
  // No signers gives one blank and not an empty string; the list keeps that blank in its row but
  // does not show it, as the test of the files to sign checks.
  EXPECT_EQ(qz::usuario::CeldaFirmantes({}), " ");
  EXPECT_EQ(qz::usuario::CeldaFirmantes({"ANA", "LUIS"}), "ANA, LUIS");
  // The star marks the name equal to the second argument, letter case included: "ana" gets none
  // when the user is "ANA". The names keep the order they were given in.
  EXPECT_EQ(qz::usuario::CeldaComentadores({"ANA", "LUIS"}, "ANA"), "ANA*, LUIS");
  EXPECT_EQ(qz::usuario::CeldaComentadores({"LUIS", "ana"}, "ANA"), "LUIS, ana");
  // A state without a text of its own, whether negative or too large, gives "-" and must not index
  // past the table.
  EXPECT_EQ(qz::usuario::TextoEstado(TextosEstadosAplicacion, qz::flujo::kNumEstadosAplicacion, -100), "-");
  EXPECT_EQ(qz::usuario::TextoEstado(TextosEstadosFichero, qz::flujo::kNumEstadosFichero, 99), "-");
  EXPECT_EQ(qz::usuario::TextoEstado(TextosEstadosFichero, qz::flujo::kNumEstadosFichero, 5), "Puede firmar");
}

// The one matcher the list, the deletion and the comments command share;
// the users "ana.gil" and "J.R.LOPEZ" have dots in their aliases.
TEST(CeldasListas, ACommentCountsOnlyUnderItsOwnFile) {
  // A dotted alias cannot be told from a longer file name by its dots alone, so the matcher is
  // given those aliases beforehand. In "NOMINA.TXT.ana.gil.20240101_101010.com.p7b" the middle
  // part "ana.gil" is a known alias and the comment counts; in "NOMINA.TXT.BAK.ANA..." the middle
  // part "BAK.ANA" is not, so the name belongs to another file. "ANA" and "LUIS" have no dot and
  // need no entry.
  const qz::flujo::ComentariosDeDatos comentarios({"ana.gil", "J.R.LOPEZ"});
  // The file name, the alias and the ending match in either letter case, and the author comes back
  // spelled as in the comment's name: "j.r.lopez", not "J.R.LOPEZ". The stamp has to be eight
  // digits, an underscore and six digits, so a hyphen or a seven-digit date refuses the name, as
  // does an empty author.
  const struct {
    const char* nombre;
    bool cuenta;
    const char* autor;
  } casos[] = {
      {"NOMINA.TXT.ANA.20240101_101010.com.p7b", true, "ANA"},
      {"nomina.txt.LUIS.20240101_101010.com.p7b", true, "LUIS"},
      {"NOMINA.TXT.LUIS.20240101_101010.COM.P7B", true, "LUIS"},
      {"NOMINA.TXT.ana.gil.20240101_101010.com.p7b", true, "ana.gil"},
      {"NOMINA.TXT.j.r.lopez.20240101_101010.com.p7b", true, "j.r.lopez"},
      {"NOMINA.TXT.BAK.ANA.20240101_101010.com.p7b", false, ""},  // the comments of NOMINA.TXT.BAK
      {"NOMINA.TXT.BAK.ana.gil.20240101_101010.com.p7b", false, ""},
      {"NOMINA.TXT.ANA.20240101-101010.com.p7b", false, ""},
      {"NOMINA.TXT.ANA.2024010_101010.com.p7b", false, ""},
      {"NOMINA.TXT.ANA.com.p7b", false, ""},
      {"NOMINA.TXT..20240101_101010.com.p7b", false, ""},
      {"NOMINA.TXT..ANA.20240101_101010.com.p7b", false, ""},
      {"NOMINA.TXT.ANA.20240101_101010.p7b", false, ""},
      {"NOMINA.TXTX.ANA.20240101_101010.com.p7b", false, ""},
      {"NOMINA.TXT2.ANA.1.com.p7b", false, ""},
      {"OTRA.TXT.ANA.20240101_101010.com.p7b", false, ""},
  };
  for (const auto& c : casos) {
    std::string autor;
    EXPECT_EQ(comentarios.EsDe(c.nombre, "NOMINA.TXT", &autor), c.cuenta) << c.nombre;
    // The author is compared only for names that count; what a refused name leaves in autor is not
    // laid down.
    if (c.cuenta) {
      EXPECT_EQ(autor, c.autor);
    }
  }
}

// SetUp writes the users, applications, groups, relations, one file to sign and its comments, then
// opens the window and builds the tree for ANA. The tests select a node and read back the list,
// the kind of selection and the enabled commands. Members are destroyed in reverse order, so the
// window and its view go before app and the installation they work on.
class ArbolListas : public ::testing::Test {
 protected:
  void SetUp() override {
    InstalacionFlujo& f = e.Flujo();
    // The second argument is 0 for the two local users and 1 for the remote one; with the purpose
    // of each application it decides which relations show up in the tree.
    e.Usuario("ANA", 0, {EntornoUserQZ::EntradaPki("ana")});
    e.Usuario("LUIS", 0, {EntornoUserQZ::EntradaPki("luis")});
    e.Usuario("REM", 1, {EntornoUserQZ::EntradaPki("marta")});
    f.Aplicacion("NOMINAS", {.visor = InstalacionFlujo::kVisorRemesas});
    f.Aplicacion("PAGOS", {.visor = InstalacionFlujo::kVisorRemesas});
    // The direction is what puts RECIBIDOS under the verification node; the other two leave it at
    // its default and land under the signing node.
    f.Aplicacion("RECIBIDOS", {.sentido = qz::flujo::kSentidoRecepcion});
    f.Grupo(Grupo("G1", "NOMINAS", 1, 0, 1, 0));
    f.Grupo(Grupo("G1", "PAGOS"));
    f.Relacion(Relacion("ANA", "G1", "NOMINAS"));
    f.Relacion(Relacion("LUIS", "G1", "NOMINAS"));
    f.Relacion(Relacion("REM", "", "NOMINAS"));     // remote: never under a signing application
    f.Relacion(Relacion("ANA", "G1", "PAGOS"));
    f.Relacion(Relacion("ANA", "", "RECIBIDOS"));   // local: never under a verification application
    f.Relacion(Relacion("REM", "", "RECIBIDOS"));
    // The amount is given in cents: 123456 is shown as "1.234,56".
    f.Remesa("NOMINAS", "NOMINA.TXT", 123456);
    const std::string comentarios = e.Perfiles() + "/log/Comentarios";
    // ANA has two comments on NOMINA.TXT but must appear once among its commenters. MARTA's
    // belongs to NOMINA.TXT.BAK and must not add her name, which makes the expected cell "ANA*,
    // LUIS".
    for (const char* c : {"NOMINA.TXT.ANA.20240101_101010.com.p7b", "NOMINA.TXT.LUIS.20240102_101010.com.p7b",
                          "NOMINA.TXT.ANA.20240103_101010.com.p7b", "NOMINA.TXT.BAK.MARTA.20240101_101010.com.p7b"})
      f.Escribe(comentarios, c, "x");

    marco = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
    // A plain pointer, because setCentralWidget hands the view to the window, which deletes it; it
    // must not be deleted here as well.
    vista = new qz::usuario::CUserQZView(app, *marco);
    marco->setCentralWidget(vista);
    marco->resize(qz::usuario::kAnchoVentana, qz::usuario::kAltoVentana);
    marco->show();
    // No login runs in these tests, so the user is set by hand, and before the tree is built. It
    // also decides what a user's node means: ANA's own selects as kind 18, LUIS's as 11.
    vista->m_sUsuario = "ANA";
    vista->ConstruyeArbol();
  }

  // Looks at direct children only and returns the first whose text matches exactly. A miss is
  // recorded as a failure and gives null, and padre itself must not be null, so a node that is
  // used further should be asserted first.
  QTreeWidgetItem* Hijo(QTreeWidgetItem* padre, const char* texto) {
    for (int i = 0; i < padre->childCount(); ++i)
      if (DeQString(padre->child(i)->text(0)) == texto) return padre->child(i);
    ADD_FAILURE() << "no hay nodo " << texto << " bajo " << DeQString(padre->text(0));
    return nullptr;
  }
  std::vector<std::string> Hijos(QTreeWidgetItem* padre) {
    std::vector<std::string> r;
    for (int i = 0; i < padre->childCount(); ++i) r.push_back(DeQString(padre->child(i)->text(0)));
    return r;
  }
  // Gives what the user sees, which may differ from the stored text: a lone blank reads as "" here
  // and a trailing blank as \x20. Use Filas().Celda for the stored bytes.
  std::string Celda(int fila, int columna) {
    return DeQString(vista->Lista()->model()->index(fila, columna).data().toString());
  }
  // Qt signals the change of current item before setCurrentItem returns, so the list and the
  // commands can be checked on the next line. Selecting the node that is already current signals
  // nothing.
  void Selecciona(QTreeWidgetItem* nodo) { vista->Arbol()->setCurrentItem(nodo); }

  EntornoUserQZ e;
  qz::usuario::CUserQZApp app;
  std::unique_ptr<qz::ui::CMainFrame> marco;
  qz::usuario::CUserQZView* vista = nullptr;
};

TEST_F(ArbolListas, TheTreeByPurposeWithUsersAndGroups) {
  EXPECT_EQ(Hijos(vista->m_hFirma), (std::vector<std::string>{"NOMINAS", "PAGOS"}));
  EXPECT_EQ(Hijos(vista->m_hVerificacion), (std::vector<std::string>{"RECIBIDOS"}));
  QTreeWidgetItem* nominas = Hijo(vista->m_hFirma, "NOMINAS");
  QTreeWidgetItem* pagos = Hijo(vista->m_hFirma, "PAGOS");
  ASSERT_TRUE(nominas && pagos);
  EXPECT_EQ(Hijos(nominas), (std::vector<std::string>{"G1"}));  // REM is not there
  EXPECT_EQ(Hijos(Hijo(nominas, "G1")), (std::vector<std::string>{"ANA", "LUIS"}));
  EXPECT_EQ(Hijos(pagos), (std::vector<std::string>{"G1"}));    // one group name, two nodes
  EXPECT_EQ(Hijos(Hijo(vista->m_hVerificacion, "RECIBIDOS")), (std::vector<std::string>{"REM"}));

  auto* firmar = vista->Accion(qz::usuario::kFirmar);
  auto* habilitar = vista->Accion(qz::usuario::kHabilitar);
  // Signing is enabled on the nodes that list ANA's own files, her user node and the files to
  // sign, but not on LUIS's node; enabling an application needs the application's node itself, not
  // its group. In this order an enabling node is followed by one that disables, ANA by LUIS and
  // NOMINAS by G1, so a command left on from the selection before is noticed.
  const struct {
    QTreeWidgetItem* nodo;
    int tipo;
    bool ficheros, aplicacion;
  } casos[] = {
      {Hijo(Hijo(nominas, "G1"), "ANA"), 18, true, false},
      {Hijo(Hijo(nominas, "G1"), "LUIS"), 11, false, false},
      {nominas, 4, false, true},
      {Hijo(nominas, "G1"), 13, false, false},
      {Hijo(Hijo(vista->m_hVerificacion, "RECIBIDOS"), "REM"), 10, false, false},
      {vista->m_hVerificacion, 3, false, false},
      {vista->m_hFicherosFirmar, 15, true, false},
  };
  for (const auto& c : casos) {
    Selecciona(c.nodo);
    EXPECT_EQ(vista->m_iTipoSeleccion, c.tipo) << DeQString(c.nodo->text(0));
    EXPECT_EQ(firmar->isEnabled(), c.ficheros) << c.tipo;
    EXPECT_EQ(habilitar->isEnabled(), c.aplicacion) << c.tipo;
  }
}

TEST_F(ArbolListas, FilesToSignWithAmountSignersAndCommenters) {
  // Nothing has been selected yet: building the tree leaves it on the files to sign, whose list is
  // already filled.
  ASSERT_EQ(vista->m_iTipoSeleccion, 15);
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 1);
  EXPECT_EQ(Celda(0, 0), "NOMINA.TXT");
  EXPECT_EQ(Celda(0, 1), "NOMINAS");
  EXPECT_EQ(Celda(0, 2), "1.234,56");
  EXPECT_EQ(Celda(0, 3), "");  // a single blank, shown without it
  EXPECT_EQ(vista->Lista()->TextoSeleccionado(3), "");
  EXPECT_EQ(vista->Lista()->Filas().Celda(0, 3), " ");
  EXPECT_EQ(Celda(0, 4), "ANA*, LUIS");
  EXPECT_FALSE(vista->Lista()->model()->index(0, 4).data(Qt::DecorationRole).isNull());
  // At the width the view asks for, every column shows whole at its
  // title's width, "Comentado por" included.
  marco->resize(vista->AnchoVentanaListas(), marco->height());
  // Lets the resize reach the layout; the widths measured below would otherwise still be the old
  // ones.
  QCoreApplication::processEvents();
  const qz::ui::CListaGestionada& lista = *vista->Lista();
  const int ultima = lista.model()->columnCount() - 1;
  // The right edge of the last column, its left position plus its width, must not pass the
  // viewport's; then no column needs scrolling.
  EXPECT_LE(lista.columnViewportPosition(ultima) + lista.columnWidth(ultima), lista.viewport()->width());
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-FicherosAFirmar");

  // The same file in ANA's own list, with its state.
  Selecciona(Hijo(Hijo(Hijo(vista->m_hFirma, "NOMINAS"), "G1"), "ANA"));
  // This list has no application column: the state takes column 1 and the amount stays in column
  // 2.
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 1);
  EXPECT_EQ(Celda(0, 1), "Puede firmar");
  EXPECT_EQ(Celda(0, 2), "1.234,56");
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-FicherosUsuario");
}

TEST_F(ArbolListas, ApplicationUserAndGroupLists) {
  Selecciona(vista->m_hAplicaciones);
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 3);
  EXPECT_EQ(Celda(0, 0), "NOMINAS");
  EXPECT_EQ(Celda(0, 1), "Firmar");
  EXPECT_EQ(Celda(0, 2), "PKCS#7_DETACHED");
  EXPECT_EQ(Celda(2, 1), "Verificar");
  for (int f = 0; f < 3; ++f) {
    // The expected colour is worked out from the state text in the same row, so the test holds
    // whatever state the installation gives. Anything but "verde" and "ambar" counts as red, and
    // only the state column is coloured: column 0 stays black.
    const std::string color = CFicherosAplicacionQZ::ColorEstado(Celda(f, 3));
    const QColor esperado = color == "verde" ? QColor(34, 139, 34) : color == "ambar" ? QColor(255, 140, 0)
                                                                                       : QColor(255, 0, 0);
    EXPECT_EQ(vista->Lista()->model()->index(f, 3).data(Qt::ForegroundRole).value<QColor>(), esperado) << Celda(f, 3);
    EXPECT_EQ(vista->Lista()->model()->index(f, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(0, 0, 0));
  }
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-Aplicaciones");
  // A row click: the application commands for that application.
  vista->Lista()->selectRow(1);
  // Called directly because selectRow only moves the selection; the application's commands follow
  // a click or the focus, as the next test shows.
  vista->ClickFila();
  EXPECT_EQ(vista->m_sAplicacionActual, "PAGOS");
  EXPECT_TRUE(vista->Accion(qz::usuario::kHabilitar)->isEnabled());

  Selecciona(vista->m_hFirma);
  EXPECT_EQ(vista->Lista()->model()->columnCount(), 3);
  EXPECT_EQ(vista->Lista()->model()->rowCount(), 2);
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-AplicacionesFirma");

  QTreeWidgetItem* nominas = Hijo(vista->m_hFirma, "NOMINAS");
  Selecciona(nominas);
  // The application's own node lists users, not groups. REM is related to NOMINAS too, but as a
  // remote user is left out here as in the tree.
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 2);
  EXPECT_EQ(Celda(0, 0), "ANA");
  EXPECT_EQ(Celda(0, 1), "G1");
  EXPECT_FALSE(vista->Lista()->model()->index(0, 0).data(Qt::DecorationRole).isNull());
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-Usuarios");

  Selecciona(Hijo(nominas, "G1"));
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 2);
  EXPECT_EQ(Celda(1, 0), "LUIS");
  EXPECT_EQ(Celda(1, 2), "1");
  EXPECT_EQ(Celda(1, 3), "-");
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-Grupo");
}

// The list taking the focus acts as a row click: the user moves to the list
// with the tab key and the selected row's application commands follow.
TEST_F(ArbolListas, TheListTakingTheFocusActsAsARowClick) {
  Selecciona(vista->m_hAplicaciones);
  // Keyboard focus is only given inside an active window, so the test waits for that before it
  // moves the focus.
  marco->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(marco.get()));
  vista->Arbol()->setFocus(Qt::OtherFocusReason);
  QTRY_VERIFY(vista->Arbol()->hasFocus());
  vista->Lista()->selectRow(1);
  QAction* habilitar = vista->Accion(qz::usuario::kHabilitar);
  // Selecting the row has not enabled the command; whatever enables it below is the focus
  // arriving.
  EXPECT_FALSE(habilitar->isEnabled());
  QTest::keyClick(vista->Arbol(), Qt::Key_Tab);
  QTRY_VERIFY(vista->Lista()->hasFocus());
  EXPECT_EQ(vista->m_sAplicacionActual, "PAGOS");
  EXPECT_TRUE(habilitar->isEnabled());
}

// At the window's opening size no list cuts a title or a cell, and the
// state and amount columns lie wholly in view.
TEST_F(ArbolListas, ListsShowWholeStatesAndAmounts) {
  QTreeWidgetItem* nominas = Hijo(vista->m_hFirma, "NOMINAS");
  // enteras holds the columns that must lie wholly in view, by index, and the index differs from
  // list to list: ANA's files have the state in 1 and the amount in 2. The empty ones only ask
  // that no title or cell is cut.
  const struct {
    QTreeWidgetItem* nodo;
    std::vector<int> enteras;
    const char* captura;
  } casos[] = {
      {vista->m_hAplicaciones, {3}, "UserQZ-CMainFrame-Aplicaciones"},
      {vista->m_hFirma, {2}, "UserQZ-CMainFrame-AplicacionesFirma"},
      {Hijo(Hijo(nominas, "G1"), "ANA"), {1, 2}, "UserQZ-CMainFrame-FicherosUsuario"},
      {vista->m_hFicherosFirmar, {2}, "UserQZ-CMainFrame-FicherosAFirmar"},
      {nominas, {}, "UserQZ-CMainFrame-Usuarios"},
      {Hijo(nominas, "G1"), {}, "UserQZ-CMainFrame-Grupo"},
  };
  for (const auto& c : casos) {
    Selecciona(c.nodo);
    SCOPED_TRACE(DeQString(c.nodo->text(0)));
    // An empty list has nothing to cut and would pass the next check without testing anything.
    ASSERT_GT(vista->Lista()->model()->rowCount(), 0);
    EXPECT_EQ(qz::prueba::Cortados(*vista->Lista(), c.enteras), std::vector<std::string>{});
    qz::prueba::GuardaCaptura(*marco, c.captura);
  }
}

// Names from disk in the file lists: "PAGO.TXT" and another member's
// "PAGO.TXT " are two rows a signer tells apart, a name in UTF-8 (as Linux
// programs name files) is shown as its characters, and a byte cp1252 leaves
// undefined (a terminal's OSC) as \x9d. Each row keeps the name's bytes,
// which the commands act on.
TEST_F(ArbolListas, NamesAreShownSoThatTwoNeverLookAlike) {
  InstalacionFlujo& f = e.Flujo();
  // The literal is split after \x9d because a hex escape takes every hex digit that follows:
  // unsplit, the "0" would be read as part of the escape.
  const std::string utf8 = "N\xC3\x93MINA.TXT", osc = "EXTRA\x9d" "0;x.TXT";
  for (const std::string& n : {std::string("PAGO.TXT"), std::string("PAGO.TXT "), utf8, osc})
    f.Remesa("NOMINAS", n, 1000);
  // The files were added after the tree was built and still appear, because the list is read when
  // the node is selected. Five rows are these four plus SetUp's NOMINA.TXT.
  Selecciona(Hijo(Hijo(Hijo(vista->m_hFirma, "NOMINAS"), "G1"), "ANA"));
  const qz::ui::CListaGestionada& lista = *vista->Lista();
  ASSERT_EQ(lista.model()->rowCount(), 5);
  // Keyed by the stored bytes, so the checks do not depend on the order of the rows.
  std::map<std::string, QString> vistos;  // the row's bytes -> what the row shows
  for (int fila = 0; fila < lista.model()->rowCount(); ++fila)
    vistos[lista.Filas().Celda(fila, 0)] = lista.model()->index(fila, 0).data().toString();
  EXPECT_EQ(vistos["PAGO.TXT"], QStringLiteral("PAGO.TXT"));
  EXPECT_EQ(vistos["PAGO.TXT "], QStringLiteral("PAGO.TXT\\x20"));
  EXPECT_EQ(vistos[utf8], QString::fromUtf8("N\xC3\x93MINA.TXT"));
  EXPECT_EQ(vistos[osc], QStringLiteral("EXTRA\\x9d0;x.TXT"));
  EXPECT_EQ(vistos["NOMINA.TXT"], QStringLiteral("NOMINA.TXT"));
  // No two rows look alike, and no row shows a control character.
  std::set<QString> distintos;
  // insert reports false when the shown text is already in the set, which is how two rows that
  // look alike are caught.
  for (const auto& [bytes, visto] : vistos) {
    EXPECT_TRUE(distintos.insert(visto).second) << visto.toStdString();
    for (const QChar c : visto) EXPECT_FALSE(c.category() == QChar::Other_Control) << visto.toStdString();
  }
  // What a command acts on is the name on disk.
  for (int fila = 0; fila < lista.model()->rowCount(); ++fila) {
    // The blank at the end of "PAGO.TXT " must survive here; a command given the name without it
    // would act on the other file.
    vista->Lista()->selectRow(fila);
    EXPECT_EQ(vista->Lista()->TextoSeleccionado(0), lista.Filas().Celda(fila, 0));
  }
  // An escaped name is wider than the one on disk, "PAGO.TXT " taking 12 characters for 9 bytes,
  // so the column has to be sized to the shown text.
  EXPECT_EQ(qz::prueba::Cortados(lista, {0}), std::vector<std::string>{});
  qz::prueba::GuardaCaptura(*marco, "UserQZ-CMainFrame-Nombres");
}

}  // namespace
