/*
 * Builds and runs a dialog with a list of conditions above an editor, and moves conditions between
 * the two. Opening the editor disables the buttons that open it and reloads the user lists from
 * the profile store; a save checks the typed values, writes the condition, updates the list and
 * closes the editor. modoNueva_, set before the editor opens, decides whether a save inserts or
 * replaces. The dialog keeps no identifiers for conditions: a stored one is named by its
 * application, users, signature count and amount, so the text in the list rows also serves as the
 * key for changing and deleting.
 */
#include "apps/admin/Controles.h"
#include "apps/admin/DlgCondiciones.h"
#include "apps/admin/VistaAdmin.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cstdlib>

#include "apps/admin/CamposAplicacion.h"
#include "apps/admin/PanelDesplazable.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::admin {

using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

constexpr const char* kSeparador = ", ";
constexpr const char* kTodos = "-TODOS-";
constexpr const char* kSeleccioneCondicion = "Por favor, seleccione en la lista la condición que desea modificar.";

// A list that asks for the room of `filas` rows (and its title and
// horizontal scroll bar) rather than a fixed size: the dialog then fits a
// laptop's screen without scrolling, and the lists take any room gained.
class ListaFilas : public QTreeWidget {
 public:
  ListaFilas(QWidget* padre, int filas) : QTreeWidget(padre), filas_(filas) {}
  QSize sizeHint() const override {
    // With a font 16 pixels high a row counts as 20, so a list of 6 rows asks for 120 pixels plus
    // its header, scroll bar and frame.
    const int fila = fontMetrics().height() + 4;
    return {QTreeWidget::sizeHint().width(),
            header()->sizeHint().height() + filas_ * fila + horizontalScrollBar()->sizeHint().height() +
                2 * frameWidth()};
  }

 private:
  int filas_;
};

// The position of a pair in `columnas` becomes the column number, which the rest of the code uses
// as a bare index. `varias` allows several rows to be selected at once, as Anade and Quita expect;
// the conditions list does without it so that FilaSeleccionada has a single answer.
QTreeWidget* Lista(QWidget* padre, int id, int filas, const std::vector<std::pair<const char*, int>>& columnas,
                   bool varias) {
  auto* lista = Control(new ListaFilas(padre, filas), id);
  lista->setRootIsDecorated(false);
  lista->setUniformRowHeights(true);
  lista->setSelectionBehavior(QAbstractItemView::SelectRows);
  lista->setSelectionMode(varias ? QAbstractItemView::ExtendedSelection : QAbstractItemView::SingleSelection);
  QStringList titulos;
  for (const auto& c : columnas) titulos << AQString(c.first);
  lista->setHeaderLabels(titulos);
  for (int i = 0; i < static_cast<int>(columnas.size()); ++i) lista->setColumnWidth(i, columnas[i].second);
  return lista;
}

// A count typed into a digits-only edit: empty, too large or not a number
// gives nullopt-like false.
bool LeeEntero(const QString& texto, int& valor) {
  // from_chars stops at the first character it cannot use without reporting an error, so the end
  // pointer is compared too: "12" gives 12, while "12x" is refused although valor already holds
  // 12. A number beyond the range of int comes back as an error. Callers may use valor only after
  // true.
  const std::string s = DeQString(texto.trimmed());
  if (s.empty()) return false;
  const auto [fin, error] = std::from_chars(s.data(), s.data() + s.size(), valor);
  return error == std::errc() && fin == s.data() + s.size();
}

}  // namespace

// The body reads aplicacion_ and proposito_, since the parameters have already been moved from. It
// builds the widgets but loads no data; that is left to Ejecuta and AbreEditor.
CDlgCondiciones::CDlgCondiciones(QWidget* padre, std::string aplicacion, std::string proposito)
    : QDialog(padre), aplicacion_(std::move(aplicacion)), proposito_(std::move(proposito)) {
  setObjectName(QStringLiteral("CDlgCondiciones"));
  setWindowTitle(AQString("Condiciones de firma mancomunada"));
  panel_ = PanelDesplazable::Instala(this);
  QWidget* c = panel_->Contenido();
  auto* v = new QVBoxLayout(c);

  auto* gAplicacion = new QGroupBox(AQString(" Aplicación - Propósito "), c);
  auto* lAplicacion = new QHBoxLayout(gAplicacion);
  lAplicacion->addWidget(Control(new QLabel(AQString(aplicacion_), gAplicacion), 1025));
  lAplicacion->addWidget(new QLabel(QStringLiteral("-"), gAplicacion));
  lAplicacion->addWidget(Control(new QLabel(AQString(proposito_), gAplicacion), 1007));
  lAplicacion->addStretch();
  v->addWidget(gAplicacion);

  auto* gCondiciones = new QGroupBox(QStringLiteral(" Condiciones "), c);
  auto* lCondiciones = new QGridLayout(gCondiciones);
  condiciones_ = Lista(gCondiciones, 1131, 6,
                       {{"Firmas necesarias", 120}, {"Importe máximo (€)", 200}, {"Usuarios de la condición", 450}},
                       false);
  condiciones_->headerItem()->setTextAlignment(0, Qt::AlignRight);
  condiciones_->headerItem()->setTextAlignment(1, Qt::AlignRight);
  // Lets eventFilter see the keys pressed while the list has the focus, which is how a condition
  // gets deleted; there is no button for it.
  condiciones_->installEventFilter(this);
  nueva_ = Control(new QPushButton(AQString("Nueva condición"), gCondiciones), 1);
  // As the default button it receives Enter, which therefore opens the editor just as a click
  // does.
  nueva_->setDefault(true);
  modificar_ = Control(new QPushButton(AQString("Modificar condición"), gCondiciones), 1241);
  auto* salir = Control(new QPushButton(QStringLiteral("Salir"), gCondiciones), 2);
  auto* nota = new QLabel(AQString("Para eliminar una condición, selecciónela en la lista y pulse el botón \"Supr\" "
                                   "de su teclado."),
                          gCondiciones);
  nota->setWordWrap(true);
  lCondiciones->addWidget(condiciones_, 0, 0, 4, 1);
  lCondiciones->addWidget(nueva_, 0, 1);
  lCondiciones->addWidget(modificar_, 1, 1);
  lCondiciones->addWidget(salir, 2, 1);
  lCondiciones->addWidget(nota, 4, 0, 1, 2);
  v->addWidget(gCondiciones, 2);

  editor_ = Control(new QGroupBox(AQString(" Condición "), c), 1229);
  auto* lEditor = new QGridLayout(editor_);
  auto* notaEditor = Control(new QLabel(AQString("Los usuarios asociados a la aplicación que no participen en ninguna "
                                                 "condición mancomunada, podrán visualizar los ficheros pero no "
                                                 "firmarlos."),
                                        editor_),
                             1230);
  notaEditor->setWordWrap(true);
  usuarios_ = Lista(editor_, 1136, 8, {{"Usuarios de la condición", 200}}, true);
  // The title follows the same Firmar() test that AbreEditor uses to choose the type of user it
  // looks up, so the two must change together.
  candidatos_ = Lista(editor_, 1130, 8,
                      {{Firmar() ? "Usuarios locales de la aplicación" : "Usuarios remotos de la aplicación", 200}},
                      true);
  for (QTreeWidget* l : {usuarios_, candidatos_}) l->headerItem()->setTextAlignment(0, Qt::AlignCenter);
  auto* anadir = Control(new QPushButton(editor_), 1107);
  anadir->setIcon(style()->standardIcon(QStyle::SP_ArrowLeft));
  anadir->setToolTip(AQString("Añadir a la condición"));
  auto* quitar = Control(new QPushButton(editor_), 1231);
  quitar->setIcon(style()->standardIcon(QStyle::SP_ArrowRight));
  quitar->setToolTip(AQString("Quitar de la condición"));
  auto* botonesLista = new QVBoxLayout;
  botonesLista->addStretch();
  botonesLista->addWidget(anadir);
  botonesLista->addWidget(quitar);
  botonesLista->addStretch();
  auto* gFirmas = Control(new QGroupBox(AQString(" Nº firmas necesarias "), editor_), 1227);
  auto* lFirmas = new QHBoxLayout(gFirmas);
  firmas_ = Control(new QLineEdit(gFirmas), 1137);
  lFirmas->addWidget(firmas_);
  auto* gImporte = Control(new QGroupBox(AQString(" Importe máximo € (*) "), editor_), 1228);
  auto* lImporte = new QVBoxLayout(gImporte);
  importe_ = Control(new QLineEdit(gImporte), 1138);
  auto* notaImporte = Control(new QLabel(AQString("(*)'0' para importe ilimitado"), gImporte), 1232);
  lImporte->addWidget(importe_);
  lImporte->addWidget(notaImporte);
  // The pattern also accepts an empty field and puts no limit on the length, so Guardar still has
  // to check what LeeEntero makes of the text.
  for (QLineEdit* e : {firmas_, importe_})
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
  auto* guardar = Control(new QPushButton(QStringLiteral("Guardar"), editor_), 1239);
  auto* cancelar = Control(new QPushButton(QStringLiteral("Cancelar"), editor_), 1000);
  lEditor->addWidget(notaEditor, 0, 0, 1, 3);
  lEditor->addWidget(usuarios_, 1, 0);
  lEditor->addLayout(botonesLista, 1, 1);
  lEditor->addWidget(candidatos_, 1, 2);
  lEditor->addWidget(gFirmas, 2, 0);
  lEditor->addWidget(gImporte, 2, 2);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(guardar);
  botones->addWidget(cancelar);
  lEditor->addLayout(botones, 3, 0, 1, 3);
  v->addWidget(editor_, 3);
  // HabilitaEditor works from this list, so a new editor control has to be added here. The
  // controls are listed one by one, not just their group box, because AbreEditor can disable
  // importe_ on its own and the next opening must enable it again.
  controlesEditor_ = {editor_, notaEditor, usuarios_, candidatos_, anadir, quitar, gFirmas, firmas_,
                      gImporte, importe_, notaImporte, guardar, cancelar};

  connect(modificar_, &QPushButton::clicked, this, [this] { Modificar(); });
  connect(nueva_, &QPushButton::clicked, this, &CDlgCondiciones::accept);
  // Leaving goes through reject because accept is overridden to open the editor.
  connect(salir, &QPushButton::clicked, this, &CDlgCondiciones::reject);
  connect(anadir, &QPushButton::clicked, this, [this] { Anade(); });
  connect(quitar, &QPushButton::clicked, this, [this] { Quita(); });
  connect(guardar, &QPushButton::clicked, this, [this] { Guardar(); });
  connect(cancelar, &QPushButton::clicked, this, [this] { CierraEditor(); });

  qz::ui::CCambiaFuente::Aplica(this);
  // Comes after the font has been applied, because ListaFilas works out its height from the font
  // metrics.
  panel_->AjustaDialogo(900);
}

// The list is loaded first and the editor then put in its closed state, with zeros in both fields,
// before the dialog is shown.
int CDlgCondiciones::Ejecuta() {
  LlenaCondiciones();
  CierraEditor();
  return qz::ui::EjecutaModal(*this);
}

// Rebuilds the list from the store, which also drops the selection. The column order (signatures,
// amount, users) is shared with FilaSeleccionada and with the rows Guardar writes.
void CDlgCondiciones::LlenaCondiciones() {
  condiciones_->clear();
  t_Condicion* lista = nullptr;
  const int n = LeerCondicionesAplicacion(aplicacion_.c_str(), &lista);
  for (int i = 0; i < n; ++i) {
    auto* fila = new QTreeWidgetItem(condiciones_);
    fila->setText(0, QString::number(lista[i].iFirmas));
    fila->setText(1, QString::number(lista[i].iImporteMaximo));
    fila->setText(2, AQString(qz::perfiles::Texto(lista[i].szUsuarios)));
    fila->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    fila->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    fila->setToolTip(2, fila->text(2));
  }
  // The array belongs to the caller. With no conditions the pointer may still be null, which free
  // accepts.
  std::free(lista);
  modificar_->setEnabled(condiciones_->topLevelItemCount() > 0);
}

// Rebuilds a condition from the text of the selected row. With nothing selected it returns a Fila
// with an empty user list, and that is what callers test for.
CDlgCondiciones::Fila CDlgCondiciones::FilaSeleccionada() const {
  Fila f;
  const QList<QTreeWidgetItem*> elegidas = condiciones_->selectedItems();
  if (elegidas.isEmpty()) return f;
  const QTreeWidgetItem* fila = elegidas.front();
  // Works because the columns hold the plain digits of QString::number. A thousands separator or a
  // currency sign in the list would cut the number short here, and the condition would no longer
  // match the stored one.
  f.firmas = std::atoi(DeQString(fila->text(0)).c_str());
  f.importe = std::atoi(DeQString(fila->text(1)).c_str());
  f.usuarios = DeQString(fila->text(2));
  return f;
}

void CDlgCondiciones::accept() {
  // Set before AbreEditor, which takes the editor's title from it. The null argument leaves the
  // fields with the zeros CierraEditor put there.
  modoNueva_ = true;
  AbreEditor(nullptr);
}

void CDlgCondiciones::Modificar() {
  if (condiciones_->topLevelItemCount() == 0) return;
  modoNueva_ = false;
  const Fila f = FilaSeleccionada();
  if (f.usuarios.empty()) {
    qz::CuadroMensaje(kSeleccioneCondicion);
    return;
  }
  // The pointer is to a local, which is enough because AbreEditor copies what it needs and keeps
  // no reference to it.
  AbreEditor(&f);
}

void CDlgCondiciones::HabilitaEditor(bool si) {
  for (QWidget* w : controlesEditor_) w->setEnabled(si);
}

// Fills the editor in three steps: candidate users from the store, whether the amount applies, and
// the values of the condition if one is given. Both opening buttons stay disabled until
// CierraEditor, so a second condition cannot be opened over the first.
void CDlgCondiciones::AbreEditor(const Fila* condicion) {
  editor_->setTitle(AQString(modoNueva_ ? " Nueva condición " : " Detalle de la condición "));
  // Must come before the viewer test further down, which may disable importe_ again; in the
  // opposite order that would be undone.
  HabilitaEditor(true);
  nueva_->setEnabled(false);
  modificar_->setEnabled(false);
  usuarios_->clear();
  candidatos_->clear();

  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szAplicacion, aplicacion_);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  // An application without a name is treated as one without users and is not looked up. A negative
  // count, like zero, ends in the message below.
  const int n = aplicacion_.empty() ? 0 : LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
  if (n <= 0) {
    std::free(relaciones);
    qz::CuadroMensaje("Para definir condiciones de firma mancomunada, la aplicación debe tener usuarios asociados.",
                      qz::TipoMensaje::Stop);
    return;
  }
  for (int i = 0; i < n; ++i) {
    // Local users of type 0 only: the automatic signer signs by itself.
    t_Usuario filtroUsuario{};
    qz::perfiles::PonTexto(filtroUsuario.szAlias, qz::perfiles::Texto(relaciones[i].szUsuario));
    // A related user of the other type finds no match and adds no candidate: when signing, the
    // list offers type 0, otherwise type 1.
    filtroUsuario.iTipo = Firmar() ? 0 : 1;
    t_Usuario* encontrados = nullptr;
    const int m = LeerUsuarios(&filtroUsuario, &encontrados);
    for (int j = 0; j < m; ++j)
      new QTreeWidgetItem(candidatos_, QStringList{AQString(qz::perfiles::Texto(encontrados[j].szAlias))});
    std::free(encontrados);
  }
  std::free(relaciones);

  t_Aplicacion aplicacion{};
  // Some viewers work without amounts, and for those the field is disabled. Guardar still reads
  // its text, so a new condition is stored with the 0 left by CierraEditor, which the note beside
  // the field describes as unlimited.
  if (LeerAplicacion(aplicacion_.c_str(), &aplicacion) == 1) {
    std::vector<std::string> programas{std::string(qz::perfiles::Texto(aplicacion.szVisualizador))};
    std::string visor;
    if (!programas[0].empty() && BuscaVisualizador(visor, &programas) == 1 && VisorSinImporte(visor))
      importe_->setEnabled(false);
  }
  if (condicion) {
    std::vector<std::string> alias;
    // The user list is put back into a record so that the profile code splits it, instead of a
    // second parser here that would have to know the separator.
    t_Condicion c{};
    qz::perfiles::PonTexto(c.szUsuarios, condicion->usuarios);
    DameListaUsuariosCondicion(&c, alias);
    for (const std::string& a : alias) new QTreeWidgetItem(usuarios_, QStringList{AQString(a)});
    importe_->setText(QString::number(condicion->importe));
    firmas_->setText(QString::number(condicion->firmas));
  }
}

// Brings the dialog back to browsing; used at the start, on cancel and after a successful save.
// The signature count goes back to 0, a value Guardar refuses, so a new condition needs a number
// typed in. Modificar is enabled only when there is a row to modify.
void CDlgCondiciones::CierraEditor() {
  editor_->setTitle(AQString(" Condición "));
  usuarios_->clear();
  candidatos_->clear();
  firmas_->setText(QStringLiteral("0"));
  importe_->setText(QStringLiteral("0"));
  HabilitaEditor(false);
  nueva_->setEnabled(true);
  modificar_->setEnabled(condiciones_->topLevelItemCount() > 0);
}

void CDlgCondiciones::Anade() {
  const QList<QTreeWidgetItem*> elegidos = candidatos_->selectedItems();
  if (elegidos.isEmpty()) {
    qz::CuadroMensaje(Firmar() ? "Por favor, seleccione los usuarios locales asociados a la aplicación que desea "
                                 "añadir a la condición."
                               : "Por favor, seleccione los usuarios remotos asociados a la aplicación que desea "
                                 "añadir a la condición.");
    return;
  }
  // Goes through the candidates in the order shown, so users join the condition in that order.
  // They are copied, not moved: a candidate stays in its list, and adding it again is reported as
  // a duplicate while the other selected ones are still added.
  for (int i = 0; i < candidatos_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* fila = candidatos_->topLevelItem(i);
    if (!fila->isSelected()) continue;
    const QString alias = fila->text(0);
    bool esta = false;
    for (int j = 0; j < usuarios_->topLevelItemCount() && !esta; ++j) esta = usuarios_->topLevelItem(j)->text(0) == alias;
    if (esta)
      qz::CuadroMensaje(qz::texto::FormatoC("El usuario %s ya está añadido a la condición.", DeQString(alias).c_str()));
    else
      new QTreeWidgetItem(usuarios_, QStringList{alias});
    fila->setSelected(false);
  }
}

void CDlgCondiciones::Quita() {
  const QList<QTreeWidgetItem*> elegidos = usuarios_->selectedItems();
  if (elegidos.isEmpty()) {
    qz::CuadroMensaje("Por favor, seleccione los usuarios de la condición que desea eliminar.");
    return;
  }
  // Deleting an item also takes it out of its tree. The loop runs over the list obtained earlier,
  // so the removals do not disturb it.
  for (QTreeWidgetItem* fila : elegidos) delete fila;
}

// Checks, builds, writes, in that order: each early return comes before the store is touched and
// leaves the editor open with what was typed.
void CDlgCondiciones::Guardar() {
  int importe = 0, firmas = 0;
  if (!LeeEntero(importe_->text(), importe) || importe < 0) {
    qz::CuadroMensaje("Por favor, indique un importe máximo válido.", qz::TipoMensaje::Aviso);
    return;
  }
  if (!LeeEntero(firmas_->text(), firmas) || firmas <= 0) {
    qz::CuadroMensaje("Por favor, indique un número de firmas válido.", qz::TipoMensaje::Aviso);
    return;
  }
  const int cuantos = usuarios_->topLevelItemCount();
  // Since at least one signature is required by now, this also refuses a condition with no users.
  // An empty user list must not reach the store, because elsewhere it means that nothing is
  // selected.
  if (cuantos < firmas) {
    qz::CuadroMensaje("El número de usuarios de la condición no puede ser inferior al número de firmas necesarias.",
                      qz::TipoMensaje::Stop);
    return;
  }
  // Users "ana" and "luis" give "ana, luis"; the separator goes in front of every name but the
  // first.
  std::string lista;
  for (int i = 0; i < cuantos; ++i) {
    const std::string alias = DeQString(usuarios_->topLevelItem(i)->text(0));
    if (i > 0 && alias == kTodos) break;
    if (i > 0) lista += kSeparador;
    lista += alias;
  }
  t_Condicion condicion{};
  // A list cut to fit would name a user that does not exist.
  if (lista.size() >= sizeof condicion.szUsuarios) {
    qz::CuadroMensaje(qz::texto::FormatoC("La lista de usuarios de la condición de la aplicación \"%s\" no cabe en "
                                          "%zu caracteres; la condición no se ha modificado.",
                                          aplicacion_.c_str(), sizeof condicion.szUsuarios - 1),
                      qz::TipoMensaje::Stop);
    return;
  }
  qz::perfiles::PonTexto(condicion.szAplicacion, aplicacion_);
  qz::perfiles::PonTexto(condicion.szUsuarios, lista);
  condicion.iFirmas = firmas;
  condicion.iImporteMaximo = importe;
  const QStringList textos{QString::number(firmas), QString::number(importe), AQString(lista)};
  // Asked last, when the data is known to be good; on false nothing is written.
  if (!PuedeGuardarPerfiles()) return;

  if (modoNueva_) {
    InsertarCondicion(&condicion);
    // The row is added before CierraEditor, which counts the rows: after the first condition of an
    // application, Modificar becomes available.
    auto* fila = new QTreeWidgetItem(condiciones_, textos);
    fila->setTextAlignment(0, Qt::AlignRight | Qt::AlignVCenter);
    fila->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
    CierraEditor();
    return;
  }
  const Fila anterior = FilaSeleccionada();
  if (anterior.usuarios.empty()) {
    qz::CuadroMensaje(kSeleccioneCondicion);
    return;
  }
  // The record to replace is identified by its old contents, so all four fields are rebuilt from
  // the row as it was before the edit.
  t_Condicion antes{};
  qz::perfiles::PonTexto(antes.szAplicacion, aplicacion_);
  qz::perfiles::PonTexto(antes.szUsuarios, anterior.usuarios);
  antes.iFirmas = anterior.firmas;
  antes.iImporteMaximo = anterior.importe;
  ModificarCondicion(&antes, &condicion);
  QTreeWidgetItem* fila = condiciones_->selectedItems().front();
  for (int i = 0; i < 3; ++i) fila->setText(i, textos[i]);
  CierraEditor();
}

void CDlgCondiciones::Elimina() {
  const Fila f = FilaSeleccionada();
  if (qz::CuadroMensaje("¿Esta seguro de que desea eliminar la condicíón mancomunada seleccionada?",
                        qz::TipoMensaje::Pregunta, qz::BotonesMensaje::SiNo) != qz::IDYES ||
      !PuedeGuardarPerfiles())
    return;
  t_Condicion condicion{};
  qz::perfiles::PonTexto(condicion.szAplicacion, aplicacion_);
  qz::perfiles::PonTexto(condicion.szUsuarios, f.usuarios);
  condicion.iFirmas = f.firmas;
  condicion.iImporteMaximo = f.importe;
  // No condition has an empty user list: nothing is deleted then.
  if (!f.usuarios.empty()) EliminarCondicion(&condicion);
  // Reads the list again instead of removing the row, so it shows what the store now holds.
  LlenaCondiciones();
}

bool CDlgCondiciones::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto == condiciones_ && e->type() == QEvent::KeyPress) {
    const int tecla = static_cast<QKeyEvent*>(e)->key();
    if (tecla == Qt::Key_Delete || tecla == Qt::Key_Backspace) {
      Elimina();
      // Returning true stops the key here; other events go on to the base class.
      return true;
    }
  }
  return QDialog::eventFilter(objeto, e);
}

}  // namespace qz::admin
