// The view's commands as a table: which element each command acts on for
// the control with the focus, the node and the list row, what it asks and
// what it leaves in the profile store, and which commands the menus and
// the tool bar enable there. Also the row elements and the enabling rules
// on their own, the right-click menu, and the refresh once the logged-in
// administrator has lost the flag.
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "apps/admin/ComandosVista.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/VentanaAdmin.h"
#include "apps/admin/VistaAdmin.h"
#include "core/profiles/RanurasPerfiles.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::perfiles::Texto;
using qz::ui::DeQString;

using Fila = std::vector<std::string>;

// The type of the selected node decides how the columns of a row are read, so the same first cell
// can be a user, an application or the dash of an empty group. ElementoDeFila is called here with
// plain values, without a window.
TEST(ElementoDeFila, SegunElTipoDeNodo) {
  using E = ElementoFila;
  const struct {
    int tipo;
    const char* nodo;
    Fila fila;
    // Its fields go in the order type, user, application, group. An empty value means that the row
    // stands for nothing a command can act on: an empty row, a row of dashes, or a member listed
    // under its application inside a group. The same member listed under "Extremo local" is a
    // relation.
    E esperado;
  } casos[] = {
      {kNodoFirma, "De firma de ficheros", {"NOMINAS", "Firmar"}, {E::kAplicacion, "", "NOMINAS", ""}},
      {kNodoAplicaciones, "Aplicaciones", {"RECIBE"}, {E::kAplicacion, "", "RECIBE", ""}},
      {kNodoLocales, "Locales", {"ANA", "Local"}, {E::kUsuario, "ANA", "", ""}},
      {kNodoUsuarios, "Usuarios", {"REMO"}, {E::kUsuario, "REMO", "", ""}},
      {kNodoUsuario, "ANA", {"NOMINAS", "CAJA"}, {E::kRelacion, "ANA", "NOMINAS", ""}},
      {kNodoUsuarioAplicacion, "ANA", {"NOMINAS"}, {E::kRelacion, "ANA", "NOMINAS", ""}},
      {kNodoGrupo, "CAJA", {"NOMINAS", "1"}, {E::kGrupo, "", "NOMINAS", "CAJA"}},
      // Members of an application: user, type, group, application.
      {kNodoAplicacion, "NOMINAS", {"-", "-", "VACIO", "NOMINAS"}, {E::kGrupo, "", "NOMINAS", "VACIO"}},
      {kNodoAplicacion, "NOMINAS", {"ANA", "Local", "-", "NOMINAS"}, {E::kRelacion, "ANA", "NOMINAS", ""}},
      {kNodoAplicacion, "NOMINAS", {"LUIS", "Local", "CAJA", "NOMINAS"}, {}},
      {kNodoAplicacion, "NOMINAS", {"-", "-", "-", "NOMINAS"}, {}},
      // Members of one end: user, group, application.
      {kNodoExtremoLocal, "Extremo local", {"-", "VACIO", "NOMINAS"}, {E::kGrupo, "", "NOMINAS", "VACIO"}},
      {kNodoExtremoLocal, "Extremo local", {"LUIS", "CAJA", "NOMINAS"}, {E::kRelacion, "LUIS", "NOMINAS", ""}},
      {kNodoExtremoRemoto, "Extremo remoto", {"REMO", "-", "RECIBE"}, {E::kRelacion, "REMO", "RECIBE", ""}},
      {kNodoExtremoRemoto, "Extremo remoto", {"-", "-", "RECIBE"}, {}},
      {kNodoFirma, "De firma de ficheros", {}, {}},
      {0, "", {"NOMINAS"}, {}},
  };
  // The text shown on a failure tests for an empty row first, because one of the cases has no
  // cells.
  for (const auto& c : casos) {
    const E e = ElementoDeFila(c.tipo, c.nodo, c.fila);
    EXPECT_EQ(e, c.esperado) << c.tipo << " " << (c.fila.empty() ? "" : c.fila[0]) << " -> " << e.tipo << " "
                             << e.usuario << "/" << e.grupo << "/" << e.aplicacion;
  }
}

// Checks the enabling rules as a plain function of node, focus and row; ComandosVistaTabla then
// checks the same states on the real actions.
TEST(ReglasComandos, SegunNodoFocoYFila) {
  // The third argument is the fixed branch that the node hangs from, 0 when it is none. It tells a
  // signing application from a verifying one, and a local user from a remote one.
  auto N = [](int imagen, const char* texto, int padreFijo = 0) {
    NodoElegido n;
    n.imagen = imagen;
    n.texto = texto;
    n.padreFijo = padreFijo;
    return n;
  };
  // nuevo, editar, eliminar, copia
  const struct {
    NodoElegido n;
    // True when the list has the focus. For an application or a user node this alone turns "nuevo"
    // on: NOMINAS gives 0111 from the tree and 1111 from the list.
    bool lista;
    int tipo;
    // Whether a list row is selected. Under "Usuarios" it turns "editar" on even while the tree
    // has the focus.
    bool fila;
    EstadoComandos esperado;
  } casos[] = {
      {N(kImgUsuarios, "Usuarios"), false, kNodoUsuarios, false, {true, false, false, false}},
      {N(kImgUsuarios, "Usuarios"), false, kNodoUsuarios, true, {true, true, false, false}},
      {N(kImgFirma, "De firma de ficheros"), false, kNodoFirma, false, {true, false, false, false}},
      // A selected application row enables the copy and the group command.
      {N(kImgFirma, "De firma de ficheros"), true, kNodoFirma, true, {true, true, false, true}},
      {N(kImgAplicacion, "NOMINAS", kNodoFirma), false, kNodoAplicacion, false, {false, true, true, true}},
      {N(kImgAplicacion, "NOMINAS", kNodoFirma), true, kNodoAplicacion, false, {true, true, true, true}},
      {N(kImgAplicacion, "RECIBE", kNodoVerificacion), false, kNodoAplicacion, true, {false, true, true, true}},
      {N(kImgLocales, "Extremo local"), false, kNodoExtremoLocal, false, {false, false, false, false}},
      {N(kImgRemotos, "Extremo remoto"), false, kNodoExtremoRemoto, true, {false, true, false, false}},
      {N(kImgLocales, "Locales"), false, kNodoLocales, false, {true, false, false, false}},
      {N(kImgUsuarioLocal, "ANA", kNodoLocales), false, kNodoUsuario, false, {false, true, true, false}},
      {N(kImgUsuarioRemoto, "REMO", kNodoRemotos), true, kNodoUsuario, false, {true, true, true, false}},
      {N(kImgGrupo, "CAJA"), false, kNodoGrupo, false, {false, true, true, false}},
      {N(-1, ""), false, 0, false, {true, true, true, false}},
  };
  for (const auto& c : casos) {
    const EstadoComandos e = ReglasComandos(c.n, c.lista, c.tipo, c.fila);
    EXPECT_EQ(e, c.esperado) << c.n.texto << (c.lista ? " lista" : " arbol") << (c.fila ? " fila" : "") << ": "
                             << e.nuevo << e.editar << e.eliminar << e.copia;
  }
}

// NOMINAS (signing): ANA without group, LUIS in CAJA and again without
// group, the empty group VACIO. MANCO (joint) without users; CONJ (joint)
// with ANA and LUIS and the condition "2 of ANA, LUIS"; RECIBE (verifying)
// with the remote REMO. ANA and LUIS are administrators.
void Puebla(InstalacionFlujo& f) {
  // The order of these calls is the order in the files, and kInicial and the expected summaries
  // spell it out. An application or a relation added or moved here changes all of them.
  f.Aplicacion("NOMINAS");
  for (const char* conjunta : {"MANCO", "CONJ"}) {
    // The helper stores the application and returns its record, so making it joint takes a change
    // in the copy and a second save.
    t_Aplicacion a = f.Aplicacion(conjunta);
    a.iCoordinacionFirmantes = 2;
    f.Guarda(a);
  }
  f.Aplicacion("RECIBE", {.sentido = 4});
  for (const char* alias : {"ANA", "LUIS"}) {
    t_Usuario u = qz::prueba::Usuario(alias, 0, std::string("CN=") + alias + ", O=Empresa, C=ES");
    u.iAdministrador = 1;
    f.Usuario(u);
  }
  f.Usuario(qz::prueba::Usuario("REMO", 1, "CN=Remo, O=Banco, C=ES"));
  f.Grupo(qz::prueba::Grupo("CAJA", "NOMINAS", 1, 0, 1));
  f.Grupo(qz::prueba::Grupo("VACIO", "NOMINAS"));
  f.Relacion(qz::prueba::Relacion("ANA", "", "NOMINAS"));
  // LUIS's relation in CAJA goes before the one without group. The case that deletes one of his
  // relations from the list counts on this order: the one in CAJA is the one that goes.
  f.Relacion(qz::prueba::Relacion("LUIS", "CAJA", "NOMINAS"));
  f.Relacion(qz::prueba::Relacion("LUIS", "", "NOMINAS"));
  f.Relacion(qz::prueba::Relacion("ANA", "", "CONJ"));
  f.Relacion(qz::prueba::Relacion("LUIS", "", "CONJ"));
  f.Relacion(qz::prueba::Relacion("REMO", "", "RECIBE"));
  // The users of a condition are one text, so deleting ANA has to rewrite "ANA, LUIS" as "LUIS".
  f.Condicion(qz::prueba::Condicion("CONJ", "ANA, LUIS", 2));
}

// The store in one line: users; applications; groups; relations
// (user/group/application, "-" no group); conditions.
std::string Resumen() {
  // Reads through its own object instead of asking the window, so a case sees what was stored and
  // not what the tree shows. A section with nothing in it keeps its bar: deleting NOMINAS, which
  // has the only groups, leaves "| |" in the middle.
  CPerfilesQZ p;
  std::string r;
  t_Usuario fu{};
  // The filter must let local and remote users through, as kInicial lists ANA and LUIS together
  // with REMO.
  fu.iTipo = 2;
  t_Usuario* u = nullptr;
  const int nu = p.LeerUsuarios(&fu, &u);
  for (int i = 0; i < nu; ++i) r += std::string(i ? "," : "") + std::string(Texto(u[i].szAlias));
  // The reader hands over an array that the caller owns and releases with free, not delete. The
  // pointer starts as null, so releasing it is harmless if nothing was read.
  std::free(u);
  r += " |";
  t_Aplicacion fa{};
  fa.iSentido = 11;
  t_Aplicacion* a = nullptr;
  const int na = p.LeerAplicaciones(&fa, &a);
  // The names are copied out before the array is released, because the groups and the conditions
  // are read by application name further down.
  std::vector<std::string> nombres;
  for (int i = 0; i < na; ++i) nombres.emplace_back(Texto(a[i].szNombre));
  std::free(a);
  for (const auto& n : nombres) r += " " + n;
  r += " |";
  for (const auto& n : nombres)
    for (const auto& g : qz::perfiles::GruposDe(p, n)) r += " " + std::string(Texto(g.szGrupo)) + "/" + n;
  r += " |";
  // Empty user and application mean no filter, so the relations of the whole store come back in
  // one list.
  for (const auto& rel : qz::perfiles::RelacionesDe(p, "", ""))
    r += " " + std::string(Texto(rel.szUsuario)) + "/" + (rel.szGrupo[0] ? std::string(Texto(rel.szGrupo)) : "-") +
         "/" + std::string(Texto(rel.szAplicacion));
  r += " |";
  for (const auto& n : nombres) {
    t_Condicion* c = nullptr;
    // Only the users of a condition go into the summary; the number of signatures it asks for is
    // left out, so a change in that number would not show here.
    const int nc = p.LeerCondicionesAplicacion(n.c_str(), &c);
    for (int i = 0; i < nc; ++i) r += " " + n + "=" + std::string(Texto(c[i].szUsuarios));
    std::free(c);
  }
  return r;
}

// What Resumen gives right after Puebla. Each case of the table checks it before acting, so a
// change in the sample data fails there and not in the middle of a command.
const char* const kInicial =
    "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | ANA/-/NOMINAS LUIS/CAJA/NOMINAS "
    "LUIS/-/NOMINAS ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS";

// Gives the control the keyboard focus as a click would.
void Enfoca(CAdminQZView& v, bool lista) {
  QWidget* w = lista ? static_cast<QWidget*>(v.Lista()) : v.Arbol();
  w->setFocus(Qt::MouseFocusReason);
  // Waits for both sides: Qt's own focus and the view's record of which control had it last, since
  // the commands choose between the node and the row by that record.
  QZ_ESPERA(v.ListaConFoco() == lista && w->hasFocus());
}

// Column 0 is not always enough: LUIS has two rows under NOMINAS, told apart by "CAJA" or "-" in
// column 2. A negative column compares the first cell alone and takes the first row that matches.
void SeleccionaFila(CAdminQZView& v, const std::string& col0, int columna, const std::string& texto) {
  for (int i = 0; i < v.Lista()->Filas().Filas(); ++i)
    if (v.Lista()->Filas().Celda(i, 0) == col0 && (columna < 0 || v.Lista()->Filas().Celda(i, columna) == texto)) {
      v.Lista()->selectRow(i);
      return;
    }
  // Only marks the test as failed; the caller goes on without the row selected.
  ADD_FAILURE() << "no hay fila " << col0;
}

// One digit each for new, edit, delete and copy, in that order: "0110" is a node that can be
// edited and deleted but neither copied nor used for something new.
std::string Habilitados(CMainFrame& w) {
  std::string r;
  for (int id : {32775, 32774, 32773, 32786}) r += w.Accion(id)->isEnabled() ? "1" : "0";
  // Commands 32794 and 32777 have no digit of their own. They must always be enabled together with
  // the copy, and each call checks it.
  EXPECT_EQ(w.Accion(32794)->isEnabled(), w.Accion(32786)->isEnabled());
  EXPECT_EQ(w.Accion(32777)->isEnabled(), w.Accion(32786)->isEnabled());
  return r;
}

// Negative, so that they cannot be taken for one of the positive command ids that share the same
// field.
constexpr int kSupr = -1;
constexpr int kEspacio = -2;
constexpr int kDobleClic = -3;

const std::vector<std::string> kNominas = {"Aplicaciones", "De firma de ficheros", "NOMINAS"};
// Takes the path by value, so kNominas itself is not changed. En(kNominas, {"Extremo local",
// "CAJA"}) is the five texts from "Aplicaciones" down to CAJA.
std::vector<std::string> En(std::vector<std::string> ruta, std::initializer_list<const char*> mas) {
  for (const char* m : mas) ruta.emplace_back(m);
  return ruta;
}

class ComandosTabla : public ::testing::Test {
 protected:
  // The focus checks need an active window, so SetUp waits for that and gives up here if it does
  // not come.
  void SetUp() override {
    ventana.Vista()->CreaRaicesArbol();
    ventana.show();
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
  }
  // Puebla runs before the window reads the store.
  struct Almacen {
    // The installation f is a member, so it is already built when this body runs, although it is
    // written below.
    Almacen() { Puebla(f); }
    InstalacionFlujo f;
  } almacen;
  // Has to stay below the store: members are built in the order they are declared and destroyed in
  // reverse, so the store is filled before the window exists and is still there when the window
  // goes.
  CMainFrame ventana;
};

// Each case builds its own store and window, selects a node, perhaps a row, checks the enabled
// commands, runs one command and looks at what is left in the store. Because nothing is shared,
// the cases can be reordered or removed freely.
TEST(ComandosVistaTabla, ElementoMensajesYEfectos) {
  using Respuestas = std::vector<std::pair<std::string, int>>;
  const struct Caso {
    const char* nombre;
    std::vector<std::string> nodo;
    // With the focus on the tree the command acts on the node; with the focus on the list, on the
    // selected row.
    bool lista;           // focus on the list, with the row below selected
    const char* fila;     // column 0 of the row
    int columna;          // a further column that tells the row apart (-1 none)
    const char* texto;
    const char* habilitados;  // nuevo, editar, eliminar, copia
    int orden;            // command id, or kSupr, kEspacio, kDobleClic in the focused control
    // A 0 marks a notice. A cascade announces each relation it removes: deleting the user ANA asks
    // once and then names "ANA-NOMINAS" and "ANA-CONJ".
    Respuestas mensajes;
    const char* dialogo;  // the dialog the command opens (then cancelled)
    // Given for commands that change the store. After ANA is deleted in cascade, her name, her two
    // relations and her part in the condition are gone: "CONJ=ANA, LUIS" becomes "CONJ=LUIS".
    std::string despues;  // the store afterwards (empty: byte-identical)
  } casos[] = {
      {"usuario en cascada",
       {"Usuarios", "Locales", "ANA"}, false, nullptr, -1, nullptr, "0110", 32773,
       {{"¿Está seguro de que desea eliminar el Usuario \"ANA\"?", IDYES},
        {"Eliminando la relación usuario-aplicación:\n \"ANA-NOMINAS\"", 0},
        {"Eliminando la relación usuario-aplicación:\n \"ANA-CONJ\"", 0}},
       nullptr,
       "LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | LUIS/CAJA/NOMINAS LUIS/-/NOMINAS "
       "LUIS/-/CONJ REMO/-/RECIBE | CONJ=LUIS"},
      {"usuario, No", {"Usuarios", "Locales", "ANA"}, false, nullptr, -1, nullptr, "0110", 32773,
       {{"¿Está seguro de que desea eliminar el Usuario \"ANA\"?", IDNO}}, nullptr, ""},
      {"aplicación en cascada con Supr", kNominas, false, nullptr, -1, nullptr, "0111", kSupr,
       {{"¿Está seguro de que desea eliminar la Aplicación \"NOMINAS\"?", IDYES},
        {"\"ANA-NOMINAS\"", 0},
        {"\"LUIS-CAJA-NOMINAS\"", 0},
        {"\"LUIS-NOMINAS\"", 0},
        {"Eliminando la relación grupo-aplicación:\n \"CAJA-NOMINAS\"", 0},
        {"\"VACIO-NOMINAS\"", 0}},
       nullptr, "ANA,LUIS,REMO | MANCO CONJ RECIBE | | ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS"},
      {"grupo: sus usuarios quedan sin grupo", En(kNominas, {"Extremo local", "CAJA"}), false, nullptr, -1, nullptr,
       "0110", 32773,
       {{"¿Está seguro de que desea eliminar el grupo \"CAJA\" de la aplicación \"NOMINAS\"?", IDYES}}, nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | VACIO/NOMINAS | ANA/-/NOMINAS LUIS/-/NOMINAS LUIS/-/NOMINAS "
       "ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS"},
      {"usuario dentro de un grupo: se arrastra", En(kNominas, {"Extremo local", "CAJA", "LUIS"}), false, nullptr, -1,
       nullptr, "0110", kSupr,
       {{"Para eliminar el usuario del grupo, arrástrelo desde su posición en el grupo hasta la aplicación.", 0}},
       nullptr, ""},
      {"relación desde el árbol", En(kNominas, {"Extremo local", "ANA"}), false, nullptr, -1, nullptr, "0110", 32773,
       {{"¿Está seguro de que desea eliminar el usuario \"ANA\" de la aplicación \"NOMINAS\"?", IDYES},
        {"\"ANA-NOMINAS\"", 0}},
       nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | LUIS/CAJA/NOMINAS LUIS/-/NOMINAS "
       "ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS"},
      // A joint application's conditions lose the user.
      {"relación de una mancomunada", {"Aplicaciones", "De firma de ficheros", "CONJ", "Extremo local", "ANA"}, false,
       nullptr, -1, nullptr, "0110", 32773,
       {{"¿Está seguro de que desea eliminar el usuario \"ANA\" de la aplicación \"CONJ\"?", IDYES},
        {"\"ANA-CONJ\"", 0}},
       nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | ANA/-/NOMINAS LUIS/CAJA/NOMINAS "
       "LUIS/-/NOMINAS LUIS/-/CONJ REMO/-/RECIBE | CONJ=LUIS"},
      {"mancomunada en cascada", {"Aplicaciones", "De firma de ficheros", "CONJ"}, false, nullptr, -1, nullptr, "0111",
       32773,
       {{"¿Está seguro de que desea eliminar la Aplicación \"CONJ\"?", IDYES},
        {"\"ANA-CONJ\"", 0},
        {"\"LUIS-CONJ\"", 0}},
       nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO RECIBE | CAJA/NOMINAS VACIO/NOMINAS | ANA/-/NOMINAS LUIS/CAJA/NOMINAS "
       "LUIS/-/NOMINAS REMO/-/RECIBE |"},
      // Two relations of LUIS: the first in file order goes.
      {"relación desde la lista de miembros", kNominas, true, "LUIS", 2, "-", "1111", kSupr,
       {{"¿Está seguro de que desea eliminar el usuario \"LUIS\" de la aplicación \"NOMINAS\"?", IDYES},
        {"\"LUIS-CAJA-NOMINAS\"", 0}},
       nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | ANA/-/NOMINAS LUIS/-/NOMINAS "
       "ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS"},
      {"fila de un usuario en un grupo: nada", kNominas, true, "LUIS", 2, "CAJA", "1111", kSupr, {}, nullptr, ""},
      {"grupo vacío desde la lista", kNominas, true, "-", 2, "VACIO", "1111", 32773,
       {{"¿Está seguro de que desea eliminar el grupo \"VACIO\" de la aplicación \"NOMINAS\"?", IDYES}}, nullptr,
       "ANA,LUIS,REMO | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS | ANA/-/NOMINAS LUIS/CAJA/NOMINAS LUIS/-/NOMINAS "
       "ANA/-/CONJ LUIS/-/CONJ REMO/-/RECIBE | CONJ=ANA, LUIS"},
      {"usuario remoto desde la lista de usuarios", {"Usuarios", "Remotos"}, true, "REMO", -1, nullptr, "1100", kSupr,
       {{"¿Está seguro de que desea eliminar el Usuario \"REMO\"?", IDYES}, {"\"REMO-RECIBE\"", 0}}, nullptr,
       "ANA,LUIS | NOMINAS MANCO CONJ RECIBE | CAJA/NOMINAS VACIO/NOMINAS | ANA/-/NOMINAS LUIS/CAJA/NOMINAS "
       "LUIS/-/NOMINAS ANA/-/CONJ LUIS/-/CONJ | CONJ=ANA, LUIS"},
      {"Nuevo sobre una aplicación mancomunada", {"Aplicaciones", "De firma de ficheros"}, true, "MANCO", -1, nullptr,
       "1101", 32775,
       {{"Las aplicaciones mancomunadas no pueden tener grupos.\nLas relaciones de firmas se deben hacer desde las "
         "\n\"Condiciones Mancomunadas\" del diálogo de aplicación.",
         0}},
       nullptr, ""},
      {"Nuevo grupo desde la lista de aplicaciones", {"Aplicaciones", "De firma de ficheros"}, true, "NOMINAS", -1,
       nullptr, "1101", 32775, {}, "CDlgGrupoAplicacion", ""},
      {"Nuevo usuario", {"Usuarios"}, false, nullptr, -1, nullptr, "1000", 32775, {}, "CDlgUsuario", ""},
      {"Nueva aplicación", {"Aplicaciones", "De verificación de firmas"}, false, nullptr, -1, nullptr, "1000", 32775,
       {}, "CDlgAplicacion", ""},
      {"Nuevo no actúa en un grupo", En(kNominas, {"Extremo local", "VACIO"}), false, nullptr, -1, nullptr, "0110",
       32775, {}, nullptr, ""},
      {"mancomunada sin usuarios", {"Aplicaciones", "De firma de ficheros", "MANCO"}, false, nullptr, -1, nullptr,
       "0111", 32794, {{"La aplicación no tiene ningún usuario asociado.", 0}}, nullptr, ""},
      {"condiciones de una mancomunada", {"Aplicaciones", "De firma de ficheros", "CONJ"}, false, nullptr, -1,
       nullptr, "0111", 32777, {}, "CDlgCondiciones", ""},
      {"nuevo grupo de una aplicación", kNominas, false, nullptr, -1, nullptr, "0111", 32794, {},
       "CDlgGrupoAplicacion", ""},
      {"Editar usuario", {"Usuarios", "Locales", "LUIS"}, false, nullptr, -1, nullptr, "0110", 32774, {},
       "CDlgUsuario", ""},
      {"Editar aplicación", kNominas, false, nullptr, -1, nullptr, "0111", 32774, {}, "CDlgAplicacion", ""},
      {"Editar grupo", En(kNominas, {"Extremo local", "CAJA"}), false, nullptr, -1, nullptr, "0110", 32774, {},
       "CDlgGrupoAplicacion", ""},
      {"Editar relación", En(kNominas, {"Extremo local", "ANA"}), false, nullptr, -1, nullptr, "0110", 32774, {},
       "CDlgRelacionUsuario", ""},
      {"Editar relación dentro de un grupo", En(kNominas, {"Extremo local", "CAJA", "LUIS"}), false, nullptr, -1,
       nullptr, "0110", 32774, {}, "CDlgRelacionUsuario", ""},
      {"espacio en la lista edita la fila", {"Usuarios", "Locales"}, true, "LUIS", -1, nullptr, "1100", kEspacio, {},
       "CDlgUsuario", ""},
      {"doble clic en una aplicación de la lista", {"Aplicaciones"}, true, "RECIBE", -1, nullptr, "1101", kDobleClic,
       {}, "CDlgAplicacion", ""},
      {"doble clic en la relación de un usuario", {"Usuarios", "Locales", "ANA"}, true, "NOMINAS", -1, nullptr, "1110",
       kDobleClic, {}, "CDlgRelacionUsuario", ""},
      {"doble clic en un grupo de la lista", En(kNominas, {"Extremo local", "CAJA"}), true, "NOMINAS", -1, nullptr,
       "1110", kDobleClic, {}, "CDlgGrupoAplicacion", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    // Declared before the window, which reads this store and is destroyed before it.
    InstalacionFlujo f;
    Puebla(f);
    CMainFrame w;
    CAdminQZView& v = *w.Vista();
    v.CreaRaicesArbol();
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
    // Taken once the window is up, so that anything written while opening is not blamed on the
    // command.
    const auto antes = FicherosPerfiles(f);
    ASSERT_EQ(Resumen(), kInicial);

    QTreeWidgetItem* nodo = PorRuta(v.Arbol(), c.nodo);
    ASSERT_NE(nodo, nullptr);
    // The order counts: the node fills the list, the focus decides who receives the command, and
    // only then is there a row to select.
    v.Arbol()->setCurrentItem(nodo);
    Enfoca(v, c.lista);
    // A null text is turned into an empty one, because a std::string cannot be built from a null
    // pointer. It is used with column -1, where the text is not compared.
    if (c.fila) SeleccionaFila(v, c.fila, c.columna, c.texto ? c.texto : "");
    // Checked before the command runs, while node, focus and row are still the ones of the case.
    EXPECT_EQ(Habilitados(w), c.habilitados);

    // Prepared before the command, because a modal dialog keeps control inside the call that opens
    // it. The script cancels it, and so those cases expect the files untouched.
    GuionDialogos guion;
    if (c.dialogo) guion.Espera(c.dialogo, [](QDialog& d) { d.reject(); });
    {
      GuionMensajes m;
      for (const auto& [texto, respuesta] : c.mensajes) m.Espera(texto, respuesta);
      // The keys go to the control with the focus, as they would from the keyboard.
      QWidget* foco = c.lista ? static_cast<QWidget*>(v.Lista()) : v.Arbol();
      if (c.orden == kSupr) {
        QTest::keyClick(foco, Qt::Key_Delete);
      } else if (c.orden == kEspacio) {
        QTest::keyClick(foco, Qt::Key_Space);
      } else if (c.orden == kDobleClic) {
        const QRect r = v.Lista()->visualRect(v.Lista()->model()->index(v.Lista()->FilaSeleccionada(), 0));
        // The single click comes first so that the view already has this cell as the pressed one
        // when the double click arrives.
        QTest::mouseClick(v.Lista()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(v.Lista()->viewport(), Qt::LeftButton, {}, r.center());
      } else {
        w.Accion(c.orden)->trigger();  // a disabled one does nothing, as in the menu
      }
    }
    // Nothing pending means that the expected dialog did open. With no dialog expected nothing was
    // queued, and the count is 0 as well.
    EXPECT_EQ(guion.Pendientes(), 0u);
    // Comparing the files finds changes that the summary does not show, such as a field of an
    // application, so it is used wherever nothing should change.
    if (c.despues.empty())
      EXPECT_EQ(FicherosPerfiles(f), antes);
    else
      EXPECT_EQ(Resumen(), c.despues);
  }
}

// The selected node disappears with the group, and the selection must go up to the application,
// not just to the end that held the group.
TEST_F(ComandosTabla, TrasBorrarUnGrupoSeVeSuAplicacion) {
  CAdminQZView& v = *ventana.Vista();
  v.Arbol()->setCurrentItem(PorRuta(v.Arbol(), En(kNominas, {"Extremo local", "VACIO"})));
  Enfoca(v, false);
  GuionMensajes m;
  m.Espera("grupo \"VACIO\"", IDYES);
  // Backspace deletes as Supr does in the table of commands.
  QTest::keyClick(v.Arbol(), Qt::Key_Backspace);
  ASSERT_NE(v.Arbol()->currentItem(), nullptr);
  EXPECT_EQ(DeQString(v.Arbol()->currentItem()->text(0)), "NOMINAS");
  EXPECT_EQ(v.TipoNodo(), kNodoAplicacion);
  // The first child is the end the group hung from; it stays open so that the remaining members
  // can be seen.
  EXPECT_TRUE(v.Arbol()->currentItem()->child(0)->isExpanded());
}

TEST_F(ComandosTabla, MenuContextualConLasOperaciones) {
  CAdminQZView& v = *ventana.Vista();
  QMenu* mostrado = nullptr;
  QImage captura;
  // The window passes its menu to this function instead of showing it. popup returns at once, so
  // the test can take its picture and close the menu without a user.
  ventana.muestraMenu = [&](QMenu& menu, const QPoint& global) {
    mostrado = &menu;
    // The window with the menu over it, as the administrator sees it.
    menu.popup(global);
    // Gives the menu time to be laid out and painted before it is copied.
    QTest::qWait(50);
    captura = ventana.grab().toImage();
    QPainter pintor(&captura);
    pintor.drawPixmap(ventana.mapFromGlobal(global), menu.grab());
    // The painter has to let go of the image before it is saved later on.
    pintor.end();
    menu.close();
  };
  // A right click on a node's text selects it first.
  v.Arbol()->expandAll();
  QTreeWidgetItem* luis = PorRuta(v.Arbol(), {"Usuarios", "Locales", "LUIS"});
  // The rectangle is in the coordinates of the tree's viewport, the same that the signal carries.
  // LUIS has one because the whole tree was expanded first.
  const QPoint punto = v.Arbol()->visualItemRect(luis).topLeft() + QPoint(30, 5);
  // The signal is sent by hand; the current node must still change to LUIS, which is the selection
  // a right click makes.
  emit v.Arbol()->customContextMenuRequested(punto);
  ASSERT_EQ(mostrado, ventana.MenuOperaciones());
  EXPECT_EQ(v.Arbol()->currentItem(), luis);
  EXPECT_EQ(Habilitados(ventana), "0110");
  GuardaCaptura(captura, "AdminQZ-contextual");

  // In the list, only with a selected row.
  mostrado = nullptr;
  v.Arbol()->setCurrentItem(PorRuta(v.Arbol(), {"Aplicaciones", "De firma de ficheros"}));
  // Choosing another node filled the list anew without a selected row, so this request must not
  // bring up the menu.
  emit v.Lista()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(mostrado, nullptr);
  SeleccionaFila(v, "NOMINAS", -1, "");
  emit v.Lista()->customContextMenuRequested(QPoint(5, 5));
  EXPECT_EQ(mostrado, ventana.MenuOperaciones());
  // The right click in the list also moves the focus there, so the menu acts on the row and not on
  // the node: "1101" is the answer for an application's row.
  EXPECT_TRUE(v.ListaConFoco());
  EXPECT_EQ(Habilitados(ventana), "1101");
}

// The about box moves the store: the window forgets the directory it had
// read and shows the new (empty) store at once; a logged-in administrator
// is not asked again.
TEST_F(ComandosTabla, AcercaDeMueveElAlmacenYLaVentanaLoLeeDeNuevo) {
  CAdminQZView& v = *ventana.Vista();
  v.m_sAliasAdministrador = "ANA";
  // ANA and LUIS; REMO hangs from the remote users. The 0 expected after the move means something
  // only because there were users before.
  ASSERT_EQ(v.NodoFijo(kNodoLocales)->childCount(), 2);
  const std::string antes = almacen.f.Lee(almacen.f.Instalacion().Instalacion() + "/path");
  // A directory that does not exist yet, so the dialog has to create it and say so.
  const std::string nueva = almacen.f.Raiz() + "/otros-perfiles";
  GuionDialogos guion;
  guion.Espera("CAboutDlg", [&](QDialog& d) {
    Hijo<QLineEdit>(d, "c1119")->setText(qz::ui::AQString(nueva));
    // The messages are scripted inside the dialog's own script, because they come up while its
    // button is being pressed.
    GuionMensajes m;
    m.Espera("Se va a modificar la ubicación de los perfiles", qz::IDOK);
    m.Espera("Se ha creado el directorio " + nueva);
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    m.PermiteOtros();  // the new store has no profile files yet
    ventana.Accion(57664)->trigger();
  }
  EXPECT_EQ(guion.Pendientes(), 0u);
  // The new directory must be written down for the next start, not just used by this window.
  EXPECT_EQ(almacen.f.Lee(almacen.f.Instalacion().Instalacion() + "/path"), nueva);
  EXPECT_EQ(v.NodoFijo(kNodoLocales)->childCount(), 0);
  EXPECT_EQ(v.NodoFijo(kNodoFirma)->childCount(), 0);
  // Still open: an administrator asked again and not identified would have closed it, as the next
  // test shows.
  EXPECT_TRUE(ventana.isVisible());
  EXPECT_NE(antes, nueva);
}

// Follows one administrator through three steps: the flag is removed, the window forgets who was
// logged in, and the next refresh asks for somebody.
TEST_F(ComandosTabla, ElAdministradorQuePierdeLaMarcaVuelveAIdentificarse) {
  CAdminQZView& v = *ventana.Vista();
  v.m_sAliasAdministrador = "ANA";
  // ANA takes her own administrator flag away.
  GuionDialogos guion;
  guion.Espera("CDlgUsuario", [](QDialog& d) {
    Hijo<QCheckBox>(d, "c1066")->setChecked(false);
    Pulsa(d, "c1");
  });
  {
    GuionMensajes m;
    m.PermiteOtros();
    v.Arbol()->setCurrentItem(PorRuta(v.Arbol(), {"Usuarios", "Locales", "ANA"}));
    Enfoca(v, false);
    ventana.Accion(32774)->trigger();
  }
  // The rest has no meaning if the dialog did not open, so the test stops here.
  ASSERT_EQ(guion.Pendientes(), 0u);
  CPerfilesQZ p;
  t_Usuario ana{};
  // Read from the store with a new object, to tell a saved change from one that only the dialog
  // knew about.
  ASSERT_EQ(p.LeerUsuario("ANA", &ana), 1);
  EXPECT_EQ(ana.iAdministrador, 0);
  // The name is cleared as soon as the change is saved, but nobody is asked yet; that waits for
  // the refresh.
  EXPECT_TRUE(v.m_sAliasAdministrador.empty());

  // LUIS still is one: "Actualizar" asks who comes in; cancelling ends the
  // program.
  guion.Espera("CDlgLoginAdministrador", [](QDialog& d) { Pulsa(d, "c2"); });
  // The same script of dialogs serves again: its first entry has been used up and the login is now
  // the only one waiting.
  ventana.Accion(32776)->trigger();
  EXPECT_EQ(guion.Pendientes(), 0u);
  EXPECT_FALSE(ventana.isVisible());

  // "Salir" closes it too.
  CMainFrame otra;
  // A second window, since the first has just been closed. Nobody is logged in here and closing it
  // must not ask for anyone.
  otra.Vista()->CreaRaicesArbol();
  otra.show();
  otra.Accion(57665)->trigger();
  EXPECT_FALSE(otra.isVisible());
}

}  // namespace
}  // namespace qz::prueba
