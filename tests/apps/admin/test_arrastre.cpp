// Dragging users in the administrator's view: the drop rules over a profile
// store (what each drop asks, refuses and writes), then the mouse-driven
// drag on the real tree and list.
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "apps/admin/ArrastreVista.h"
#include "apps/admin/ModeloPerfiles.h"
#include "apps/admin/ReglasArrastre.h"
#include "apps/admin/VistaAdmin.h"
#include "tests/apps/admin/admin_prueba.h"
#include "tests/support/ventanas.h"

namespace qz::prueba {
namespace {

using namespace qz::admin;
using qz::perfiles::Texto;
using qz::ui::DeQString;

// The branch texts that App, Grupo and the member paths put among a node's ancestors. A signing
// and a verifying application differ in the cases by this text, not by their image.
const std::string kFirma = "De firma de ficheros";
const std::string kVerif = "De verificación de firmas";

// The arguments after the image are the ancestors' texts, nearest first: parent, grandparent and
// so on, four at most. A level that is not given stays empty, so App("NOMINAS") is NOMINAS under
// "De firma de ficheros" under "Aplicaciones", with two levels left blank.
RutaNodo R(std::string t, int imagen, std::string p = "", std::string a = "", std::string b = "", std::string tt = "") {
  return {std::move(t), imagen, std::move(p), std::move(a), std::move(b), std::move(tt)};
}
RutaNodo App(const std::string& a, bool firma = true) { return R(a, kImgAplicacion, firma ? kFirma : kVerif, "Aplicaciones"); }
// One flag picks both the end and the branch, so a path never joins the local end to the verifying
// branch.
RutaNodo Grupo(const std::string& g, const std::string& a, bool firma = true) {
  return R(g, kImgGrupo, firma ? "Extremo local" : "Extremo remoto", a, firma ? kFirma : kVerif, "Aplicaciones");
}
// A user as it hangs from the users branch, with no application among its ancestors. Miembro and
// EnGrupo are the same user seen below an application.
RutaNodo DeUsuarios(const std::string& u, bool local = true) {
  return R(u, local ? kImgUsuarioLocal : kImgUsuarioRemoto, local ? "Locales" : "Remotos", "Usuarios");
}
RutaNodo Miembro(const std::string& u, const std::string& a) {
  return R(u, kImgUsuarioLocal, "Extremo local", a, kFirma, "Aplicaciones");
}
// A user inside a group sits one level deeper than in Miembro, so the four ancestor places are
// used up at the signing branch and "Aplicaciones" is left out.
RutaNodo EnGrupo(const std::string& u, const std::string& g, const std::string& a) {
  return R(u, kImgUsuarioLocal, g, "Extremo local", a, kFirma);
}

// NOMINAS (signing): ANA and AUTO (automatic) without group, LUIS in G1,
// PEPE in G1 and G2 (two relations), REMO remote; groups G1, G2. RECIBE
// (verifying), VACIA: nobody. Unrelated: MARTA, AUTO2 (automatic), REMO2
// (remote), COPIA (LUIS's certificate), PEPA (PEPE's certificate).
class Arrastre : public ::testing::Test {
 public:
  void SetUp() override {
    f.Aplicacion("NOMINAS");
    // The value 4 makes RECIBE a verifying application; the other two keep the helper's default
    // and are signing ones.
    f.Aplicacion("RECIBE", {.sentido = 4});
    f.Aplicacion("VACIA");
    const struct {
      const char* alias;
      int tipo;
      const char* dn;
    } usuarios[] = {{"ANA", 0, "CN=Ana, O=Empresa, C=ES"},  {"LUIS", 0, "CN=Luis, O=Empresa, C=ES"},
                    {"PEPE", 0, "CN=Pepe, O=Empresa, C=ES"}, {"AUTO", 3, "CN=Auto, O=Empresa, C=ES"},
                    {"REMO", 1, "CN=Remo, O=Banco, C=ES"},   {"MARTA", 0, "CN=Marta, O=Empresa, C=ES"},
                    {"AUTO2", 3, "CN=Auto2, O=Empresa, C=ES"}, {"REMO2", 1, "CN=Remo2, O=Banco, C=ES"},
                    {"COPIA", 0, "CN=Luis, O=Empresa, C=ES"}, {"PEPA", 0, "CN=Pepe, O=Empresa, C=ES"}};
    // COPIA and PEPA carry the same DN as LUIS and PEPE. The certificate cases need that: the
    // alias is new to the application but its certificate is already there.
    for (const auto& u : usuarios) f.Usuario(qz::prueba::Usuario(u.alias, u.tipo, u.dn));
    f.Grupo(qz::prueba::Grupo("G1", "NOMINAS"));
    f.Grupo(qz::prueba::Grupo("G2", "NOMINAS"));
    // Relations go in last because they name users, groups and an application stored above. An
    // empty group means that the user hangs directly from the application.
    for (const auto& [u, g] : std::vector<std::pair<const char*, const char*>>{
             {"ANA", ""}, {"AUTO", ""}, {"LUIS", "G1"}, {"PEPE", "G1"}, {"PEPE", "G2"}, {"REMO", ""}})
      f.Relacion(qz::prueba::Relacion(u, g, "NOMINAS"));
  }
  // The whole relations file as text. Comparing it shows that a refused drop did not rewrite
  // anything, and the same text puts the store back after each case.
  std::string Relaciones() { return f.Lee(f.Instalacion().Perfiles() + "/aplicgroupuserqz.cfg"); }
  // The groups of a user's relations with an application ("-" no group).
  std::string GruposDe(const std::string& u, const std::string& a) {
    // Reads the store again on each call. The result joins one entry for each relation with
    // commas: LUIS in NOMINAS starts as "G1", ANA as "-", and a user with no relation at all gives
    // an empty string, which is not the same as "-".
    CPerfilesQZ p;
    std::string r;
    for (const auto& rel : qz::perfiles::RelacionesDe(p, u, a))
      r += (r.empty() ? "" : ",") + (rel.szGrupo[0] ? std::string(Texto(rel.szGrupo)) : std::string("-"));
    return r;
  }
  // gtest builds a new fixture object for each test, so the drags with the mouse do not start from
  // what the table of rules left.
  InstalacionFlujo f;
};

// Each case hands AplicaSoltar a drop that is already described, with no window involved. The
// message boxes are answered from a script and the relation editor is a callback; afterwards the
// relations, the refresh flag and the node to select are checked.
TEST_F(Arrastre, Reglas) {
  const std::string noValido = "El origen o el destino del movimiento no es válido.";
  struct Caso {
    const char* nombre;
    DatosSoltar datos;
    // Answer 0 goes with the boxes that only inform. A case has to list each box its drop shows,
    // since the number received is compared with the size of this list.
    std::vector<std::pair<std::string, int>> mensajes;  // fragment, answer
    // False plays an editor closed without saving. "L4 remoto a verificacion" has it false and
    // still expects a relation without group, so that drop must write the relation without the
    // editor's help.
    bool editorCrea;
    const char* usuario;
    const char* aplicacion;
    // An empty string expects no relation but still a refresh, as in "L4 remoto a firma"; "-"
    // expects a relation without group.
    const char* grupos;   // the user's groups afterwards; nullptr: the relations' file unchanged
    const char* seleccion;
  };
  // A drag that starts in the list. The first argument is the type of the node whose list is on
  // view, and it fixes what the columns of the row mean: under an application they are user, type,
  // group and application, under one of its ends user, group and application. Cases that unlink a
  // user from a group pass the full row, because the group and the application are read from it;
  // the others need only the user.
  const auto lista = [](int k, const std::string& u, RutaNodo t, std::vector<std::string> fila = {}) {
    DatosSoltar d;
    // The same state that ConElRaton reads from the view while a list row is being dragged; drags
    // in the tree use 1.
    d.estado = 2;
    d.tipoInicio = k;
    d.usuario = u;
    d.destino = std::move(t);
    d.fila = fila.empty() ? std::vector<std::string>{u} : std::move(fila);
    return d;
  };
  // A drag between two tree nodes. The last argument tells that both have the same parent, as ANA
  // and G2 do under "Extremo local" in the T1 cases.
  const auto arbol = [](RutaNodo d, RutaNodo t, bool hermanos = false) {
    DatosSoltar r;
    r.estado = 1;
    // Copied before the next line moves the node away; after the move its text could no longer be
    // relied on.
    r.usuario = d.texto;
    r.arrastrado = std::move(d);
    r.destino = std::move(t);
    r.mismoPadre = hermanos;
    return r;
  };
  const int si = IDYES, no = IDNO;
  // Names with L are drags from the list and names with T drags inside the tree. In "L2" LUIS's
  // row in G1 falls on NOMINAS: the question is answered yes, GruposDe goes from "G1" to "-" and
  // NOMINAS is to be selected. In "L2 otra aplicacion" the same row falls on VACIA, so there is
  // one notice and the file stays as it was.
  const Caso casos[] = {
      {"L4 local", lista(kNodoLocales, "MARTA", App("NOMINAS")),
       {{"asociar el Usuario \"MARTA\" a la Aplicacion \"NOMINAS\"", si}}, true, "MARTA", "NOMINAS", "-", "NOMINAS"},
      {"L4 no", lista(kNodoLocales, "MARTA", App("NOMINAS")), {{"asociar el Usuario", no}}, true, "", "", nullptr, ""},
      {"L4 editor cancelado", lista(kNodoLocales, "MARTA", App("NOMINAS")), {{"asociar el Usuario", si}}, false, "",
       "", nullptr, ""},
      {"L4 automatico", lista(kNodoLocales, "AUTO2", App("NOMINAS")),
       {{"asociar", si}, {"Operación no permitida: la aplicación ya tiene asociado un usuario de tipo Automático.", 0}},
       true, "", "", nullptr, ""},
      {"L4 certificado", lista(kNodoLocales, "COPIA", App("NOMINAS")),
       {{"asociar", si}, {"El certificado con DN\nCN=Luis, O=Empresa, C=ES\nestá asociado a otro usuario", 0}}, true,
       "", "", nullptr, ""},
      {"L4 certificado de quien tiene dos relaciones", lista(kNodoUsuarios, "PEPA", App("NOMINAS")),
       {{"asociar", si}, {"El certificado con DN\nCN=Pepe", 0}}, true, "", "", nullptr, ""},
      {"L4 duplicado", lista(kNodoLocales, "ANA", App("NOMINAS")),
       {{"asociar", si}, {"Ya existe una relación con el mismo par Aplicación-Usuario", 0}}, true, "", "", nullptr, ""},
      {"L4 remoto a firma", lista(kNodoRemotos, "REMO2", App("NOMINAS")), {{"asociar", si}}, true, "REMO2", "NOMINAS",
       "", "NOMINAS"},
      {"L4 remoto a verificacion", lista(kNodoRemotos, "REMO2", App("RECIBE", false)), {{"asociar", si}}, false,
       "REMO2", "RECIBE", "-", "RECIBE"},
      {"L5 automatico", lista(kNodoLocales, "AUTO2", Grupo("G2", "NOMINAS")),
       {{"Los firmantes automáticos no se pueden incluir en grupos.", 0}}, true, "", "", nullptr, ""},
      {"L5 local", lista(kNodoLocales, "MARTA", Grupo("G2", "NOMINAS")),
       {{"al grupo \"G2\" de la aplicacion \"NOMINAS\"?", si}}, true, "MARTA", "NOMINAS", "G2", "G2"},
      {"L1", lista(kNodoAplicacion, "ANA", Grupo("G1", "NOMINAS")),
       {{"asociar el Usuario \"ANA\" al Grupo \"G1\"", si}}, true, "ANA", "NOMINAS", "G1", "G1"},
      {"L1 ya en el grupo", lista(kNodoExtremoLocal, "LUIS", Grupo("G1", "NOMINAS")),
       {{"al Grupo \"G1\"", si}, {"El usuario \"LUIS\" ya se encuentra en un grupo de la aplicación \"NOMINAS\"", 0}},
       true, "", "", nullptr, ""},
      {"L1 remoto en firma", lista(kNodoAplicacion, "REMO", Grupo("G1", "NOMINAS")), {{noValido, 0}}, true, "", "",
       nullptr, ""},
      {"L1 sin relacion", lista(kNodoAplicacion, "MARTA", Grupo("G1", "NOMINAS")), {{noValido, 0}}, true, "", "",
       nullptr, ""},
      {"L2", lista(kNodoAplicacion, "LUIS", App("NOMINAS"), {"LUIS", "Local", "G1", "NOMINAS"}),
       {{"desligar el Usuario \"LUIS\" del Grupo \"G1\"", si}}, true, "LUIS", "NOMINAS", "-", "NOMINAS"},
      {"L2 otra aplicacion", lista(kNodoAplicacion, "LUIS", App("VACIA"), {"LUIS", "Local", "G1", "NOMINAS"}),
       {{"Si desea desligar el Usuario \"LUIS\" del Grupo \"G1\" el destino debe ser la Aplicación \"NOMINAS\".", 0}},
       true, "", "", nullptr, ""},
      {"L3", lista(kNodoExtremoLocal, "LUIS", App("NOMINAS"), {"LUIS", "G1", "NOMINAS"}), {{"desligar", si}}, true,
       "LUIS", "NOMINAS", "-", "NOMINAS"},
      {"L6", lista(kNodoUsuario, "MARTA", App("NOMINAS")), {{noValido, 0}}, true, "", "", nullptr, ""},
      {"T1", arbol(Miembro("ANA", "NOMINAS"), Grupo("G2", "NOMINAS"), true),
       {{"asociar el usuario \"ANA\" al grupo \"G2\"", si}}, true, "ANA", "NOMINAS", "G2", "G2"},
      {"T1 no", arbol(Miembro("ANA", "NOMINAS"), Grupo("G2", "NOMINAS"), true), {{"asociar", no}}, true, "", "",
       nullptr, ""},
      {"T1 automatico", arbol(Miembro("AUTO", "NOMINAS"), Grupo("G2", "NOMINAS"), true),
       {{"Operación no permitida: los firmantes de tipo Automático no se pueden incluir en grupos.", 0}}, true, "", "",
       nullptr, ""},
      {"T2", arbol(EnGrupo("LUIS", "G1", "NOMINAS"), App("NOMINAS")),
       {{"desligar el usuario \"LUIS\" del grupo \"G1\"", si}}, true, "LUIS", "NOMINAS", "-", "NOMINAS"},
      {"T3", arbol(App("NOMINAS"), App("VACIA")), {{noValido, 0}}, true, "", "", nullptr, ""},
      {"T4 remoto a firma", arbol(DeUsuarios("REMO2", false), App("NOMINAS")),
       {{"¿Esta seguro de que desea asociar el Usuario \"REMO2\" a la Aplicacion \"NOMINAS\"", si}}, true, "REMO2",
       "NOMINAS", "-", "NOMINAS"},
      {"T4 automatico", arbol(DeUsuarios("AUTO2"), App("NOMINAS")), {{"asociar", si}, {"tipo Automático", 0}}, true, "",
       "", nullptr, ""},
      {"T5", arbol(DeUsuarios("MARTA"), R("Extremo local", kImgLocales, "NOMINAS", kFirma)), {{noValido, 0}}, true, "",
       "", nullptr, ""},
      {"T6", arbol(DeUsuarios("MARTA"), Grupo("G2", "NOMINAS")),
       {{"al grupo \"G2\" de la aplicación \"NOMINAS\"?", si}}, true, "MARTA", "NOMINAS", "G2", "G2"},
      {"T6 certificado", arbol(DeUsuarios("COPIA"), Grupo("G2", "NOMINAS")),
       {{"asociar", si}, {"El certificado\nCN=Luis, O=Empresa, C=ES\nestá asociado", 0}}, true, "", "", nullptr, ""},
      {"T6 remoto en firma", arbol(DeUsuarios("REMO2", false), Grupo("G2", "NOMINAS")),
       {{"asociar", si}, {noValido, 0}}, true, "", "", nullptr, ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string antes = Relaciones();
    // Declared outside the block so that the result outlives the message script, which ends with
    // the drop.
    ResultadoSoltar r;
    {
      GuionMensajes guion;
      for (const auto& [texto, respuesta] : c.mensajes) guion.Espera(texto, respuesta);
      std::vector<std::string> editado;
      CFicherosAplicacionQZ perfiles;
      // Called when the drop needs the relation editor. It saves the relation straight away or,
      // for a cancelled editor, returns without touching the store.
      r = AplicaSoltar(perfiles, c.datos, [&](const std::string& u, const std::string& g, const std::string& a) {
        editado.push_back(u + "/" + g + "/" + a);
        if (!c.editorCrea) return;
        CPerfilesQZ p;
        auto rel = qz::prueba::Relacion(u, g, a);
        // A failed ASSERT leaves only this callback, not the test, and it needs a function that
        // returns void.
        ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&rel, false), 1);
      });
      // Catches a box too many as well as one that did not come up.
      EXPECT_EQ(guion.Recibidos().size(), c.mensajes.size());
    }
    // For a refused or cancelled drop the file must match byte for byte, and no refresh may be
    // asked for, since the tree still shows the truth.
    if (c.grupos == nullptr) {
      EXPECT_EQ(Relaciones(), antes);
      EXPECT_FALSE(r.refrescar);
    } else {
      EXPECT_EQ(GruposDe(c.usuario, c.aplicacion), c.grupos);
      EXPECT_TRUE(r.refrescar);
      // The node to select is the place the user landed in: the group for "L5 local", the
      // application for "L2".
      EXPECT_EQ(r.nodo, c.seleccion);
    }
    // All the cases share one store. Without this, the relation saved by "L4 local" would still be
    // there in "L4 editor cancelado", and MARTA would count as a duplicate.
    f.Instalacion().Escribe(f.Instalacion().Perfiles() + "/aplicgroupuserqz.cfg", antes);
  }
}

// A view whose relation editor saves a relation at once.
class VistaArrastre : public CAdminQZView {
 public:
  // One entry for each call, as user/group/application/new; an empty group leaves two slashes
  // together.
  std::vector<std::string> editados;
  // Takes the place of the modal editor, which would stop the mouse test. The relation is really
  // stored, so the tree has something new to show afterwards.
  void EditaRelacion(const std::string& u, const std::string& g, const std::string& a, int nuevo) override {
    editados.push_back(u + "/" + g + "/" + a + "/" + std::to_string(nuevo));
    CPerfilesQZ p;
    auto rel = qz::prueba::Relacion(u, g, a);
    ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&rel, false), 1);
  }
};

// Looks only at direct children and compares the whole text. A null parent skips the loop and is
// reported like a missing child; the failure does not stop the test, so the caller may receive
// nullptr.
QTreeWidgetItem* Nodo(QTreeWidgetItem* n, const std::string& texto) {
  for (int i = 0; n && i < n->childCount(); ++i)
    if (DeQString(n->child(i)->text(0)) == texto) return n->child(i);
  ADD_FAILURE() << "no hay " << texto;
  return nullptr;
}

// Four drags on one view, one after another. The first three must leave the store alone and the
// last one writes, so their order matters.
TEST_F(Arrastre, ConElRaton) {
  VistaArrastre v;
  v.CreaRaicesArbol();
  v.resize(1000, 900);
  v.show();
  QTreeWidget* arbol = v.Arbol();
  arbol->setGeometry(3, 0, 297, 880);  // every node in sight, none scrolled
  v.Lista()->setGeometry(300, 30, 690, 850);
  // Qt's item views receive the mouse on their viewport, and item positions are relative to it,
  // not to the tree's outer frame.
  QWidget* vista = arbol->viewport();
  // A node has a place on the screen only while its ancestors are expanded, so the branches are
  // opened before any position is asked for.
  v.ExpandeRama(arbol->topLevelItem(0));
  v.ExpandeRama(v.NodoFijo(kNodoFirma));
  v.NodoFijo(kNodoVerificacion)->setExpanded(true);
  QTreeWidgetItem* marta = Nodo(v.NodoFijo(kNodoLocales), "MARTA");
  QTreeWidgetItem* nominas = Nodo(v.NodoFijo(kNodoFirma), "NOMINAS");
  const std::string antes = Relaciones();

  {  // on itself: nothing at all
    GuionMensajes guion;
    Arrastra(vista, Centro(arbol, marta), vista, Centro(arbol, marta) + QPoint(12, 0));
    EXPECT_EQ(v.Arrastre()->Estado(), 0);
  }
  {  // below the last node: not a tree element; the file untouched
    GuionMensajes guion;
    guion.Espera("El destino del movimiento debe ser un elemento del árbol.");
    Arrastra(vista, Centro(arbol, marta), vista, QPoint(40, vista->height() - 5));
    EXPECT_EQ(Relaciones(), antes);
  }
  {  // a list row of the users onto RECIBE, resting 750 ms over it, then No
    // Choosing this node fills the list with the remote users, where REMO2's row is looked for.
    arbol->setCurrentItem(v.NodoFijo(kNodoRemotos));
    ASSERT_EQ(v.TipoNodo(), kNodoRemotos);
    QTreeWidgetItem* recibe = Nodo(v.NodoFijo(kNodoVerificacion), "RECIBE");
    // Collapsed on purpose, so that finding it expanded later can only be due to the pointer
    // resting over it.
    recibe->setExpanded(false);
    auto* lista = v.Lista();
    int fila = -1;
    for (int i = 0; i < lista->Filas().Filas(); ++i)
      if (lista->Filas().Celda(i, 0) == "REMO2") fila = i;
    // Without a row the index below would be invalid and the mouse would press at a meaningless
    // place.
    ASSERT_GE(fila, 0);
    const QRect celda = lista->visualRect(lista->model()->index(fila, 0));
    GuionMensajes guion;
    guion.Espera("asociar el Usuario \"REMO2\" a la Aplicacion \"RECIBE\"", IDNO);
    // The first click selects the row; the press after it begins the drag on a row that is already
    // selected.
    QTest::mouseClick(lista->viewport(), Qt::LeftButton, {}, celda.center());
    ASSERT_EQ(lista->FilaSeleccionada(), fila);
    QTest::mousePress(lista->viewport(), Qt::LeftButton, {}, celda.center());
    // While the button is held the events keep going to the list where it was pressed, so the tree
    // point is translated to the list's coordinates. It comes out negative: the list starts at x =
    // 300, so a point at 100 in the window is about -200 here.
    const QPoint sobre = lista->viewport()->mapFromGlobal(vista->mapToGlobal(Centro(arbol, recibe)));
    QTest::mouseMove(lista->viewport(), celda.center() + QPoint(20, 0));
    QTest::mouseMove(lista->viewport(), sobre);
    EXPECT_EQ(v.Arrastre()->Estado(), 2);
    GuardaCaptura(v, "AdminQZ-arrastre");
    // qWait keeps the event loop running, which the expansion timer needs, and the extra 250 ms
    // leave a margin for a slow machine.
    QTest::qWait(CArrastreVista::kEsperaExpansion + 250);
    EXPECT_TRUE(recibe->isExpanded());
    QTest::mouseRelease(lista->viewport(), Qt::LeftButton, {}, sobre);
    EXPECT_EQ(Relaciones(), antes);
  }
  {  // MARTA from the users branch onto NOMINAS: the relation editor, then NOMINAS selected
    GuionMensajes guion;
    guion.Espera("¿Esta seguro de que desea asociar el Usuario \"MARTA\" a la Aplicacion \"NOMINAS\"", IDYES);
    // Found again instead of reusing the earlier pointers, which would dangle if the tree had been
    // rebuilt in the meantime.
    marta = Nodo(v.NodoFijo(kNodoLocales), "MARTA");
    nominas = Nodo(v.NodoFijo(kNodoFirma), "NOMINAS");
    Arrastra(vista, Centro(arbol, marta), vista, Centro(arbol, nominas));
    // The drop on an application brings no group, hence the empty place, and the final 1 says that
    // the relation is new.
    EXPECT_EQ(v.editados, (std::vector<std::string>{"MARTA//NOMINAS/1"}));
    EXPECT_EQ(GruposDe("MARTA", "NOMINAS"), "-");
    ASSERT_NE(arbol->currentItem(), nullptr);
    EXPECT_EQ(DeQString(arbol->currentItem()->text(0)), "NOMINAS");
    EXPECT_EQ(v.TipoNodo(), kNodoAplicacion);
  }
}

}  // namespace
}  // namespace qz::prueba
