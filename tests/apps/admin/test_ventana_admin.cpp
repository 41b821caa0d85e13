// The administrator's main window: the tree and lists of a profile store,
// the node kinds, the double-click rules, the layout on resize and the
// about box that moves the profile store.
#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "apps/admin/DlgAcercaDe.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"
#include "ui/common/EtiquetaColor.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::ui::AQString;
using qz::ui::DeQString;

// A view that records which editor a double click opens.
class VistaPrueba : public CAdminQZView {
 public:
  // Each override appends one entry, so the vector keeps the order of the clicks, and a click that
  // opens no editor leaves no trace in it.
  std::vector<std::string> editores;
  // None of the overrides calls the base class, so a double click ends here as a line of text. The
  // int argument is dropped and so goes unchecked.
  void EditaAplicacion(const std::string& a, int) override { editores.push_back("aplicacion " + a); }
  void EditaUsuario(const std::string& u, int) override { editores.push_back("usuario " + u); }
  // An empty group stays visible as two slashes together: "relacion ANA//NOMINAS".
  void EditaRelacion(const std::string& u, const std::string& g, const std::string& a, int) override {
    editores.push_back("relacion " + u + "/" + g + "/" + a);
  }
  void EditaGrupo(const std::string& g, const std::string& a, int) override { editores.push_back("grupo " + g + "/" + a); }
};

// Texts in column 0 of the direct children, in tree order. A null node gives an empty list,
// because n is tested before childCount(), so a failed Hijo lookup can be passed straight in.
std::vector<std::string> Hijos(QTreeWidgetItem* n) {
  std::vector<std::string> r;
  for (int i = 0; n && i < n->childCount(); ++i) r.push_back(DeQString(n->child(i)->text(0)));
  return r;
}

// Returns the first direct child with exactly this text. A null parent or a missing child records
// a non-fatal failure and gives nullptr, so nested calls carry the null upwards, with one more
// failure at each level, instead of crashing.
QTreeWidgetItem* Hijo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  ADD_FAILURE() << "no hay " << texto;
  return nullptr;
}

// Reads the cells from the list's row data and not from what is painted. The result has as many
// cells as the list has columns.
std::vector<std::string> Fila(const CAdminQZView& v, int fila) {
  std::vector<std::string> r;
  for (int c = 0; c < v.Lista()->Columnas(); ++c) r.push_back(v.Lista()->Filas().Celda(fila, c));
  return r;
}

// NOMINAS (signing): ANA local without group, REMO remote, group G1 (at
// least 3) with LUIS and MARTA, group G2 (at least 3) empty. RECIBE
// (verifying): REMO in group GR. VACIA: nothing related.
class VentanaAdminPrueba : public ::testing::Test {
 public:
  // The order in which the users are written matters: the tree and list tests expect ANA, LUIS,
  // MARTA, AUTO, REMO in this sequence.
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    // With sentido 4 the application hangs under kNodoVerificacion. NOMINAS and VACIA keep the
    // helper's default and are looked up under kNodoFirma.
    f.Aplicacion("RECIBE", {.sentido = 4});
    f.Aplicacion("VACIA");
    t_Usuario ana = qz::prueba::Usuario("ANA", 0, "CN=Ana, O=Empresa, C=ES");
    // Shows in the fifth cell of the user list: "Sí" for ANA, where AUTO has "No".
    ana.iAdministrador = 1;
    f.Usuario(ana);
    for (const char* u : {"LUIS", "MARTA"}) f.Usuario(qz::prueba::Usuario(u, 0));
    // Type 3 is listed among the local users, as type 0 is, but has "Sí" in the sixth cell. Type
    // 1, below, goes to the remote ones.
    f.Usuario(qz::prueba::Usuario("AUTO", 3));
    f.Usuario(qz::prueba::Usuario("REMO", 1));
    // The last argument is the minimum of users. G1 gets two relations, so one is missing; G2 gets
    // none, so three are. GR leaves it out and its row shows the bare count.
    f.Grupo(qz::prueba::Grupo("G1", "NOMINAS", 1, 0, 3));
    f.Grupo(qz::prueba::Grupo("G2", "NOMINAS", 1, 0, 3));
    f.Grupo(qz::prueba::Grupo("GR", "RECIBE"));
    // An empty group puts the user directly under "Extremo local" or "Extremo remoto". With a
    // group, as for LUIS, the user hangs under the group's node instead.
    f.Relacion(qz::prueba::Relacion("ANA", "", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion("REMO", "", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion("LUIS", "G1", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion("MARTA", "G1", "NOMINAS"));
    f.Relacion(qz::prueba::Relacion("REMO", "GR", "RECIBE"));
  }
  // gtest builds the fixture anew for each test, so no test sees the changes of another.
  InstalacionFlujo f;
};

TEST(VentanaAdmin, AlmacenVacioYColocacion) {
  InstalacionFlujo f;
  CMainFrame ventana;
  ventana.Vista()->CreaRaicesArbol();
  ventana.resize(1000, 640);
  ventana.show();
  EXPECT_EQ(DeQString(ventana.windowTitle()), "Administrador de Quillex/QZ");
  QTreeWidget* arbol = ventana.Vista()->Arbol();
  ASSERT_EQ(arbol->topLevelItemCount(), 2);
  EXPECT_EQ(Hijos(arbol->topLevelItem(0)), (std::vector<std::string>{"Locales", "Remotos"}));
  EXPECT_EQ(Hijos(arbol->topLevelItem(1)), (std::vector<std::string>{"De firma de ficheros", "De verificación de firmas"}));
  // The number is printed on failure because a null action says nothing of which command is
  // absent.
  for (int id : {32782, 57665, 32775, 32794, 32774, 32773, 32786, 32780, 32779, 32776, 32777, 32795, 57664})
    EXPECT_NE(ventana.Accion(id), nullptr) << id;
  EXPECT_EQ(ventana.Accion(32776)->shortcut(), QKeySequence(Qt::Key_F5));

  // For 1000 x 640 the title is 692 wide, the list 697 x 555 and the tree 297 x 585. For 640 x 400
  // they are 332, 337 x 315 and 297 x 345: the tree's width is fixed and the list takes the rest.
  const struct {
    int cx, cy;
  } tamanos[] = {{1000, 640}, {640, 400}};
  for (const auto& t : tamanos) {
    // Of the title's rectangle passed in, only the top (4) and the height (20) are expected back;
    // its left edge and width are worked out from cx.
    const ColocacionAdmin c = ColocaVistaAdmin(t.cx, t.cy, QRect(10, 4, 50, 20));
    EXPECT_EQ(c.titulo, QRect(305, 4, t.cx - 308, 20));
    EXPECT_EQ(c.lista, QRect(300, 30, t.cx - 303, t.cy - 85));
    EXPECT_EQ(c.arbol, QRect(3, 0, 297, t.cy - 55));
  }
  // Lets the events pending from show() run, so that the menu bar has its real height. The resize
  // that follows must change the size, since one to the same 640 would send no resize event.
  QApplication::processEvents();
  ventana.resize(1000, 641);  // laid out again with the menu in place
  // The view has the window's height less the menu bar's. With a menu 25 high, cy is 616 and the
  // tree is 561 high.
  const int cy = ventana.height() - ventana.menuBar()->height();
  EXPECT_EQ(arbol->geometry(), QRect(3, 0, 297, cy - 55));
  EXPECT_EQ(ventana.Vista()->Lista()->geometry(), QRect(300, 30, ventana.width() - 303, cy - 85));
}

TEST_F(VentanaAdminPrueba, ArbolTiposYListas) {
  CMainFrame ventana;
  CAdminQZView& v = *ventana.Vista();
  v.CreaRaicesArbol();
  ventana.resize(1100, 640);
  ventana.show();
  QTreeWidgetItem* locales = v.NodoFijo(kNodoLocales);
  EXPECT_EQ(Hijos(locales), (std::vector<std::string>{"ANA", "LUIS", "MARTA", "AUTO"}));
  EXPECT_EQ(Hijos(v.NodoFijo(kNodoRemotos)), (std::vector<std::string>{"REMO"}));
  QTreeWidgetItem* nominas = Hijo(v.NodoFijo(kNodoFirma), "NOMINAS");
  EXPECT_EQ(Hijos(nominas), (std::vector<std::string>{"Extremo local", "Extremo remoto"}));
  // In the first build the users without a group come before the groups. DobleClic expects the
  // opposite order after a rebuild.
  EXPECT_EQ(Hijos(Hijo(nominas, "Extremo local")), (std::vector<std::string>{"ANA", "G1", "G2"}));
  EXPECT_EQ(Hijos(Hijo(Hijo(nominas, "Extremo local"), "G1")), (std::vector<std::string>{"LUIS", "MARTA"}));
  EXPECT_EQ(Hijos(Hijo(nominas, "Extremo remoto")), (std::vector<std::string>{"REMO"}));
  QTreeWidgetItem* recibe = Hijo(v.NodoFijo(kNodoVerificacion), "RECIBE");
  EXPECT_EQ(Hijos(Hijo(Hijo(recibe, "Extremo remoto"), "GR")), (std::vector<std::string>{"REMO"}));
  // Without relations not even the two "Extremo" nodes are made.
  EXPECT_TRUE(Hijos(Hijo(v.NodoFijo(kNodoFirma), "VACIA")).empty());

  // A null titulo or primeraCabecera leaves that check out. The number of rows must match exactly,
  // but a row may give only its first cells.
  struct Caso {
    QTreeWidgetItem* nodo;
    int tipo;
    const char* titulo;
    const char* primeraCabecera;
    std::vector<std::vector<std::string>> filas;  // the first cells of each row that matter
  };
  QTreeWidgetItem* local = Hijo(nominas, "Extremo local");
  // An application lists one row for each relation and then the groups without users. G1 has no
  // row of its own, as LUIS and MARTA carry its name, while the empty G2 appears with "-" for the
  // user.
  const Caso casos[] = {
      {v.NodoFijo(kNodoUsuarios), kNodoUsuarios, "--- Usuarios ---", "Nombre                ",
       {{"ANA", "CN=Ana, O=Empresa, C=ES", "Local", "ANA@empresa.test", "Sí", "No"},
        {"LUIS"}, {"MARTA"}, {"AUTO", "", "Local", "AUTO@empresa.test", "No", "Sí"}, {"REMO", "", "Remoto"}}},
      {v.NodoFijo(kNodoRemotos), kNodoRemotos, "--- Usuarios remotos ---", "Nombre                ", {{"REMO"}}},
      {v.NodoFijo(kNodoFirma), kNodoFirma, "--- Aplicaciones para firmar ---", "Nombre                   ",
       {{"NOMINAS", "Firmar", "AEB 63 - Embargos"}, {"VACIA"}}},
      {nominas, kNodoAplicacion, "--- Usuarios y grupos de la aplicación 'NOMINAS' ---", "Usuario                       ",
       {{"ANA", "Local", "-", "NOMINAS"}, {"REMO", "Remoto", "-", "NOMINAS"}, {"LUIS", "Local", "G1", "NOMINAS"},
        {"MARTA"}, {"-", "-", "G2", "NOMINAS"}}},
      {local, kNodoExtremoLocal, "--- Usuarios y grupos locales de la aplicación 'NOMINAS' ---",
       "Usuario                       ", {{"ANA", "-", "NOMINAS"}, {"LUIS", "G1"}, {"MARTA", "G1"}, {"-", "G2"}}},
      {Hijo(local, "G1"), kNodoGrupo, "--- Relacion entre la aplicación \"NOMINAS\" y el grupo \"G1\" ---",
       "Aplicacion                               ", {{"NOMINAS", "3", "-", "2 (¡falta 1 usuario en el grupo!)"}}},
      {Hijo(local, "G2"), kNodoGrupo, "--- Relacion entre la aplicación \"NOMINAS\" y el grupo \"G2\" ---",
       "Aplicacion                               ", {{"NOMINAS", "3", "-", "0 (¡faltan 3 usuarios en el grupo!)"}}},
      {Hijo(Hijo(local, "G1"), "LUIS"), kNodoUsuarioAplicacion,
       "--- Relación entre la aplicación \"NOMINAS\" y el usuario \"LUIS\" ---", "Aplicación             ",
       {{"NOMINAS", "Firmar", "PKCS#7_DETACHED", "G1", "AEB 63 - Embargos", "1500.00", "Nivel2"}}},
      {Hijo(locales, "ANA"), kNodoUsuario, "--- Aplicaciones del usuario \"ANA\" ---", "Aplicación             ",
       {{"NOMINAS", "Firmar", "PKCS#7_DETACHED", "-"}}},
      {Hijo(Hijo(recibe, "Extremo remoto"), "GR"), kNodoGrupo, nullptr, nullptr, {{"RECIBE", "-", "-", "1"}}},
  };
  for (const Caso& c : casos) {
    // Must stop here on a null node, because the trace on the next line already reads its text.
    ASSERT_NE(c.nodo, nullptr);
    SCOPED_TRACE(DeQString(c.nodo->text(0)));
    // Making the node current is what fills the title and the list; all the checks below depend on
    // it.
    v.Arbol()->setCurrentItem(c.nodo);
    EXPECT_EQ(v.TipoNodo(), c.tipo);
    EXPECT_EQ(v.TextoNodo(), DeQString(c.nodo->text(0)));
    if (c.titulo) {
      EXPECT_EQ(DeQString(v.Titulo()->text()), c.titulo);
    }
    if (c.primeraCabecera) {
      EXPECT_EQ(v.Lista()->Titulo(0), c.primeraCabecera);
    }
    // Fatal, because the loop below reads the list by row number.
    ASSERT_EQ(v.Lista()->Filas().Filas(), static_cast<int>(c.filas.size()));
    for (std::size_t i = 0; i < c.filas.size(); ++i) {
      const auto fila = Fila(v, static_cast<int>(i));
      for (std::size_t j = 0; j < c.filas[i].size(); ++j) EXPECT_EQ(fila.at(j), c.filas[i][j]) << i << "," << j;
    }
  }
  v.Arbol()->setCurrentItem(nominas);
  v.ExpandeRama(nominas);
  QApplication::processEvents();
  GuardaCaptura(ventana, "AdminQZ-principal");
}

TEST(VentanaAdmin, TextoDeUsuariosDeUnGrupo) {
  // The shortfall is minimo less usuarios: 3 - 2 gives the singular text and 3 - 0 the plural.
  // From the minimum upwards, or with a minimum of 0, only the count remains.
  const struct {
    int usuarios, minimo;
    const char* texto;
  } casos[] = {{2, 3, "2 (¡falta 1 usuario en el grupo!)"}, {0, 3, "0 (¡faltan 3 usuarios en el grupo!)"},
               {3, 3, "3"}, {5, 0, "5"}};
  for (const auto& c : casos) EXPECT_EQ(TextoUsuariosGrupo(c.usuarios, c.minimo), c.texto);
}

TEST_F(VentanaAdminPrueba, DobleClic) {
  VistaPrueba v;
  v.CreaRaicesArbol();
  v.resize(900, 500);
  v.show();
  QTreeWidgetItem* nominas = Hijo(v.NodoFijo(kNodoFirma), "NOMINAS");
  QTreeWidgetItem* local = Hijo(nominas, "Extremo local");
  QTreeWidgetItem* remoto = Hijo(nominas, "Extremo remoto");
  // Emits the signal without a mouse, so the nodes need not be on screen. The tree's own reaction
  // to a real double click, opening or closing the node, does not take place.
  auto doble = [&](QTreeWidgetItem* n) { emit v.Arbol()->itemDoubleClicked(n, 0); };

  doble(Hijo(v.NodoFijo(kNodoLocales), "LUIS"));
  doble(Hijo(local, "ANA"));
  // The editor is given an empty group even though MARTA hangs under G1.
  doble(Hijo(Hijo(local, "G1"), "MARTA"));
  doble(Hijo(local, "G2"));  // a group without users
  doble(Hijo(local, "G1"));  // with users: no editor
  remoto->setExpanded(false);
  doble(Hijo(remoto, "REMO"));  // a remote user: the tree's own expanding
  // An application opens its editor only when it has no child nodes, as here; NOMINAS, further
  // down, has them.
  doble(Hijo(v.NodoFijo(kNodoFirma), "VACIA"));
  // Seven double clicks leave five entries: G1 and REMO add none.
  EXPECT_EQ(v.editores, (std::vector<std::string>{"usuario LUIS", "relacion ANA//NOMINAS", "relacion MARTA//NOMINAS",
                                                  "grupo G2/NOMINAS", "aplicacion VACIA"}));
  // An application with children is rebuilt, groups first, and no editor opens.
  doble(nominas);
  // The pointer nominas outlives the rebuild, but the nodes below it may not. "Extremo local" is
  // therefore looked up again and the earlier variable is not used.
  EXPECT_EQ(v.TipoNodo(), kNodoAplicacion);
  EXPECT_EQ(Hijos(Hijo(nominas, "Extremo local")), (std::vector<std::string>{"G1", "G2", "ANA"}));
  EXPECT_EQ(v.editores.size(), 5u);
}

TEST(VentanaAdmin, AcercaDeYLaUbicacionDeLosPerfiles) {
  InstalacionFlujo f;
  // This small file holds the location of the profiles; the about box reads it and rewrites it.
  const std::string path = f.Instalacion().Instalacion() + "/path";
  const std::string antes = f.Lee(path);
  {
    // The date has the form of the compiler's __DATE__, which pads a day below 10 with a space.
    // The expected label keeps that space, hence the two before the 5.
    CDlgAcercaDe acerca(nullptr, "Mar  5 2026");
    GuionDialogos guion;
    // Only registered here. The handler runs inside Ejecuta(), which does not return until the box
    // is closed.
    guion.Espera("CAboutDlg", [&](QDialog& d) {
      EXPECT_EQ(DeQString(d.findChild<QLabel*>(QStringLiteral("c1022"))->text()),
                "Aplicación Administrador de Quillex/QZ Versión 6.2.7");
      EXPECT_EQ(DeQString(d.findChild<QLabel*>(QStringLiteral("c1016"))->text()),
                "Fecha de compilación:  5 de Mar. de 2026");
      EXPECT_EQ(DeQString(d.findChild<QLineEdit*>(QStringLiteral("c1119"))->text()), antes);
      GuardaCaptura(d, "AdminQZ-acerca");
      // "..." browses for the profiles' folder, from the location shown;
      // cancelled, the location stays.
      Pulsa(d, "c1120");
      EXPECT_EQ(DeQString(d.findChild<QLineEdit*>(QStringLiteral("c1119"))->text()), antes);
      Pulsa(d, "c1");  // unchanged: no question
    });
    // Runs in the middle of the handler above, when its press on "c1120" opens the chooser, so it
    // too must be registered before Ejecuta().
    guion.Espera("SeleccionaDirectorio", [&](QDialog& b) {
      EXPECT_EQ(DeQString(b.windowTitle()), "Seleccione el directorio donde se encuentran los perfiles");
      EXPECT_EQ(static_cast<QFileDialog&>(b).selectedFiles().value(0), AQString(antes));
      GuardaCaptura(b, "AdminQZ-acerca-directorio");
      b.reject();
    });
    // False means that the location was not changed; the file is read again to prove it.
    EXPECT_FALSE(acerca.Ejecuta());
    EXPECT_EQ(f.Lee(path), antes);
  }
  const std::string nueva = f.Raiz() + "/perfiles-nuevos";
  CDlgAcercaDe acerca;
  // The first script ended with its block, so this one alone answers the second about box.
  GuionDialogos guion;
  guion.Espera("CAboutDlg", [&](QDialog& d) {
    d.findChild<QLineEdit*>(QStringLiteral("c1119"))->setText(AQString(nueva));
    // Both boxes come up during the press on "c1", so they are announced before it: first the
    // question, answered with OK, then the notice that the folder, which did not exist, has been
    // created.
    GuionMensajes mensajes;
    mensajes.Espera("Se va a modificar la ubicación de los perfiles\n\n'" + antes + "'\n\npor:\n\n'" + nueva + "'",
                    qz::IDOK);
    mensajes.Espera("Se ha creado el directorio " + nueva);
    Pulsa(d, "c1");
  });
  EXPECT_TRUE(acerca.Ejecuta());
  EXPECT_EQ(f.Lee(path), nueva);
  EXPECT_TRUE(qz::ficheros::EsDirectorio(nueva));
}

}  // namespace
}  // namespace qz::prueba
