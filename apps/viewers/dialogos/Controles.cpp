/*
 * Turns a template of controls, placed in dialog units, into widgets under Qt layouts, and shows
 * lists in them. ControlesPlantilla creates the widgets, puts each in the smallest group box
 * around it and hands the whole to Coloca, which rebuilds rows and columns from the positions and
 * calls itself through Prepara for the inside of a box. Later Muestra gives each TablaLector the
 * list of its id, shown as a table or as a form of labels. Column titles are borrowed text, so the
 * strings must outlive the view's use of them, and models are detached before they are destroyed.
 */
#include "apps/viewers/dialogos/Controles.h"

#include <QBoxLayout>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QStyleOptionGroupBox>
#include <QStylePainter>

#include <algorithm>

#include "ui/common/Colores.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::lectores::Lista;
using qz::ui::AQString;

// If two lists carry the id the last one wins. With no match, or no lists, the null goes on to the
// other overload, which empties the control.
void TablaLector::Muestra(const std::vector<Lista>* listas) {
  const Lista* lista = nullptr;
  if (listas != nullptr)
    for (const Lista& l : *listas)
      if (l.Id() == id_) lista = &l;
  Muestra(lista);
}

// The columns returned point into `titulos`, so the caller keeps that vector alive and unchanged
// while they are in use. It is filled completely before the first c_str() is taken, since a
// push_back may move the strings.
std::vector<qz::ui::Columna> ColumnasDeLista(const Lista& lista, std::vector<std::string>& titulos) {
  const std::size_t n = lista.Columnas().size();
  titulos.clear();
  for (std::size_t c = 0; c < n; ++c) titulos.push_back(lista.Titulo(static_cast<int>(c)));
  std::vector<qz::ui::Columna> columnas;
  for (std::size_t c = 0; c < n; ++c) {
    const qz::lectores::Columna& declarada = lista.Columnas()[c];
    qz::ui::Columna col{titulos[c].c_str(), declarada.ancho,
                        static_cast<qz::ui::Alineacion>(static_cast<int>(declarada.alineacion))};
    // A list without a width of its own gets an estimate: a title of 7 characters asks for 7*7+16
    // = 65 and fields of 12 characters in all for 12*7+10 = 94, so the column takes 94. The result
    // is kept within 40 and 320.
    if (col.ancho <= 0) {
      // About 7 pixels a character of the dialogs' font, plus the margins.
      int caracteres = 0;
      for (const qz::lectores::Campo& campo : declarada.plantilla.Campos()) caracteres += campo.ancho;
      const int porTitulo = static_cast<int>(titulos[c].size()) * 7 + 16;
      col.ancho = std::clamp(std::max(porTitulo, caracteres * 7 + 10), 40, 320);
    }
    columnas.push_back(col);
  }
  return columnas;
}

// Returns true when the columns were replaced; the view is then left without a model and the
// caller has to set one again. Only the titles are compared, and an empty `columnas` counts as a
// change.
bool CambiaColumnasDe(qz::ui::TablaMarcada* vista, const Lista& lista, std::vector<std::string>& titulos,
                      std::vector<qz::ui::Columna>& columnas) {
  // An unchanged set is left as it is.
  std::vector<std::string> nuevos;
  std::vector<qz::ui::Columna> nuevas = ColumnasDeLista(lista, nuevos);
  if (nuevos == titulos && !columnas.empty()) return false;
  // The view lets go of the rows while the titles it shows still live.
  if (vista != nullptr) vista->PonModelo(nullptr);
  // Moving the vector hands over its buffer without moving the strings, so the title pointers
  // inside `nuevas` stay good.
  titulos = std::move(nuevos);
  columnas = std::move(nuevas);
  if (vista == nullptr) return true;
  vista->CambiaColumnas(columnas);
  // A list one row high keeps its row in sight under its new titles.
  if (vista->minimumHeight() == vista->maximumHeight()) FijaAltoUnaFila(vista);
  return true;
}

void TablaLector::PonColumnasDe(const Lista& lista) { CambiaColumnasDe(vista_, lista, titulos_, columnas_); }

void TablaLector::Muestra(const Lista* lista) {
  // The columns follow the list's (a page's or a detail's lists exist only
  // once read).
  if (lista != nullptr) PonColumnasDe(*lista);
  // The view lets go of the old adapter before it goes.
  auto modelo = lista != nullptr ? std::make_unique<qz::ui::ListaComoModelo<Lista>>(*lista) : nullptr;
  // Either a table or a form may be behind this object, so each pointer is tested. The old adapter
  // lives until modelo_ is replaced at the end, when nothing shows it any more.
  if (vista_ != nullptr) {
    vista_->PonModelo(modelo.get());
    VeAPrimeraMarca(vista_);
  }
  if (forma_ != nullptr) forma_->PonModelo(modelo.get(), columnas_);
  modelo_ = std::move(modelo);
}

FormaLista::FormaLista(int id, QWidget* padre)
    : QWidget(padre), adaptador_(new qz::ui::AdaptadorTabla({}, this)), rejilla_(new QGridLayout(this)) {
  setObjectName(QStringLiteral("c%1").arg(id));
  rejilla_->setContentsMargins(6, 4, 6, 4);
  rejilla_->setHorizontalSpacing(8);
  rejilla_->setVerticalSpacing(3);
}

QAbstractItemModel* FormaLista::model() const { return adaptador_; }

// Rebuilds every label from the model. The values are copied as text here, so a later change in
// the model shows only after another call.
void FormaLista::PonModelo(const qz::ui::ModeloTabla* modelo, ColumnasUi titulos) {
  adaptador_->CambiaColumnas(titulos);
  adaptador_->PonModelo(modelo);
  // takeAt gives up the layout item but the item does not own its widget, so both are deleted.
  while (QLayoutItem* elemento = rejilla_->takeAt(0)) {
    delete elemento->widget();
    delete elemento;
  }
  const int columnas = adaptador_->columnCount();
  int linea = 0;
  for (int f = 0; f < adaptador_->rowCount(); ++f) {
    if (f > 0) {
      auto* raya = new QFrame(this);
      raya->setFrameShape(QFrame::HLine);
      rejilla_->addWidget(raya, linea++, 0, 1, 2 * kCamposPorLinea);
    }
    for (int c = 0; c < columnas; ++c) {
      const QModelIndex indice = adaptador_->index(f, c);
      auto* titulo = new QLabel(adaptador_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString() + QLatin1Char(':'), this);
      qz::ui::PonColores(titulo, QColor(Qt::darkGray));
      auto* valor = new QLabel(indice.data().toString(), this);
      valor->setTextInteractionFlags(Qt::TextSelectableByMouse);
      if (indice.data(Qt::ForegroundRole).value<QColor>() == QColor(qz::ui::kRojo))
        qz::ui::PonColores(valor, QColor(qz::ui::kRojo));
      // Each field takes two grid columns, title and value. Were kCamposPorLinea 3, field 4 would
      // have k = 1 and use grid columns 2 and 3. The line advances after its last field or the
      // row's last column, so the next row starts on a fresh line.
      const int k = c % kCamposPorLinea;
      rejilla_->addWidget(titulo, linea, 2 * k, Qt::AlignRight | Qt::AlignVCenter);
      rejilla_->addWidget(valor, linea, 2 * k + 1);
      if (k == kCamposPorLinea - 1 || c == columnas - 1) ++linea;
    }
  }
  for (int k = 0; k < kCamposPorLinea; ++k) rejilla_->setColumnStretch(2 * k + 1, 1);
}

qz::ui::TablaMarcada* CreaTabla(QWidget* padre, int id, ColumnasUi columnas, const QRect& posicion,
                                const qz::ui::UnidadesDialogo& u) {
  auto* tabla = new qz::ui::TablaMarcada(padre);
  tabla->setObjectName(QStringLiteral("c%1").arg(id));
  // A column as narrow as its table says (VisorUnico's "Por cuenta de" is
  // 10 pixels), not as the style's least.
  tabla->horizontalHeader()->setMinimumSectionSize(1);
  tabla->PonColumnas(columnas);
  tabla->AnchosSegunContenido(true);
  tabla->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return tabla;
}

// Looks row by row, left to right, for the first marked cell, and only in the first kFilasMedidas
// rows: a mark further down is not scrolled to. Without a mark the view stays where it is.
void VeAPrimeraMarca(qz::ui::TablaMarcada* tabla) {
  const qz::ui::ModeloTabla* modelo = tabla->Adaptador() != nullptr ? tabla->Adaptador()->Modelo() : nullptr;
  if (modelo == nullptr) return;
  const int filas = std::min(modelo->Filas(), qz::ui::TablaMarcada::kFilasMedidas);
  const int columnas = tabla->Adaptador()->columnCount();
  for (int f = 0; f < filas; ++f)
    for (int c = 0; c < columnas; ++c)
      if (modelo->Marcada(f, c)) {
        // Once the layout has given the list its width.
        QMetaObject::invokeMethod(
            tabla,
            [tabla, f, c] {
              // The call runs later, when the view may have lost its model or hold a shorter one.
              if (tabla->model() != nullptr && f < tabla->model()->rowCount())
                tabla->scrollTo(tabla->model()->index(f, c));
            },
            Qt::QueuedConnection);
        return;
      }
}

// The equal minimum and maximum height set here is what CambiaColumnasDe recognises a one-row list
// by.
void FijaAltoUnaFila(qz::ui::TablaMarcada* tabla) {
  tabla->setFixedHeight(tabla->AltoParaFilas(1));
  tabla->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

namespace {

// A list of at most this height in dialog units shows one row.
constexpr int kAltoUnaFila = 41;
// A detail's list of at most this height holds one record: a form.
constexpr int kAltoFormulario = 50;

// A control of a template with where it lies, and for a group box what it
// holds.
struct Colocado {
  QWidget* control;
  TipoControl tipo;
  QRect posicion;
  std::vector<Colocado> dentro;
};

// Allows 2 units of overhang on each side: a box whose left edge is at 10 still holds a control
// that starts at 8.
bool Contiene(const QRect& fuera, const QRect& r) { return fuera.adjusted(-2, -2, 2, 2).contains(r); }

// Whether the window's extra height goes (partly) to this control.
int Estiramiento(const Colocado& c) {
  // The template height serves as the weight: a list 100 high weighs 100, one of 41 or less weighs
  // 0, and a group box weighs the sum of what it holds.
  if (c.tipo == TipoControl::Lista) return c.posicion.height() > kAltoUnaFila ? c.posicion.height() : 0;
  int s = 0;
  for (const Colocado& d : c.dentro) s += Estiramiento(d);
  return s;
}

// Declared ahead because Prepara and Coloca call each other.
QBoxLayout* Coloca(std::vector<Colocado> controles);

// The casts trust `tipo`: a Lista must be a TablaMarcada and a Marco a QGroupBox. Texto may be
// something other than a label, hence the checked cast.
void Prepara(Colocado& c) {
  if (c.tipo == TipoControl::Lista) {
    auto* tabla = static_cast<qz::ui::TablaMarcada*>(c.control);
    if (c.posicion.height() <= kAltoUnaFila) FijaAltoUnaFila(tabla);
    else tabla->setMinimumHeight(tabla->AltoParaFilas(2));
    tabla->setMinimumWidth(60);
  } else if (c.tipo == TipoControl::Texto) {
    if (auto* texto = qobject_cast<QLabel*>(c.control)) texto->setWordWrap(true);
  } else if (c.tipo == TipoControl::Marco) {
    auto* marco = static_cast<QGroupBox*>(c.control);
    QBoxLayout* interior = Coloca(std::move(c.dentro));
    interior->setContentsMargins(6, 4, 6, 6);
    // The controls were created as children of the window; setLayout makes the group box their
    // parent.
    marco->setLayout(interior);
    c.dentro.clear();
  }
}

// Rows by vertical overlap, top down; in a row, left to right.
QBoxLayout* Coloca(std::vector<Colocado> controles) {
  std::stable_sort(controles.begin(), controles.end(),
                   [](const Colocado& a, const Colocado& b) { return a.posicion.y() < b.posicion.y(); });
  auto* columna = new QVBoxLayout;
  columna->setSpacing(4);
  std::size_t i = 0;
  // A control joins the row while it starts more than 2 units above the row's lowest bottom so
  // far. After one at y 10 and height 14 (bottom 23), a control at y 20 joins and one at y 21
  // starts a new row. A tall control lowers that limit for those after it.
  while (i < controles.size()) {
    std::size_t fin = i + 1;
    int abajo = controles[i].posicion.bottom();
    while (fin < controles.size() && controles[fin].posicion.y() < abajo - 2) {
      abajo = std::max(abajo, controles[fin].posicion.bottom());
      ++fin;
    }
    std::vector<Colocado> fila(std::make_move_iterator(controles.begin() + static_cast<std::ptrdiff_t>(i)),
                               std::make_move_iterator(controles.begin() + static_cast<std::ptrdiff_t>(fin)));
    std::stable_sort(fila.begin(), fila.end(),
                     [](const Colocado& a, const Colocado& b) { return a.posicion.x() < b.posicion.x(); });
    int estira = 0;
    // Has to come before Prepara, which empties `dentro` and with it the weight of a group box.
    for (const Colocado& c : fila) estira = std::max(estira, Estiramiento(c));
    auto* horizontal = new QHBoxLayout;
    const bool botonSolo = fila.size() == 1 && fila[0].tipo == TipoControl::Boton;
    if (botonSolo) horizontal->addStretch(1);
    for (Colocado& c : fila) {
      const int ancho = c.posicion.width();
      Prepara(c);
      // Buttons keep their natural width; the others share the row in proportion to their template
      // widths, so 200 and 100 get two to one.
      horizontal->addWidget(c.control, c.tipo == TipoControl::Boton ? 0 : ancho);
    }
    if (botonSolo) horizontal->addStretch(1);
    columna->addLayout(horizontal, estira);
    i = fin;
  }
  return columna;
}

}  // namespace

void MarcoColor::PonTitulo(const QColor& texto, const QColor& fondo, bool negrita) {
  texto_ = texto;
  fondo_ = fondo;
  negrita_ = negrita;
  update();
}

// Used both for measuring and for painting, so that RectanguloTitulo gives the place where the
// title is really drawn. An invalid colour leaves the style's own.
void MarcoColor::OpcionTitulo(QStyleOptionGroupBox* opcion) const {
  initStyleOption(opcion);
  if (texto_.isValid()) {
    opcion->palette.setColor(QPalette::WindowText, texto_);
    opcion->textColor = texto_;
  }
  if (negrita_) {
    QFont f = font();
    f.setBold(true);
    // Makes the style reserve room for the bold title; the painter's font is set apart, in
    // paintEvent.
    opcion->fontMetrics = QFontMetrics(f);
  }
}

QRect MarcoColor::RectanguloTitulo() const {
  QStyleOptionGroupBox opcion;
  OpcionTitulo(&opcion);
  return style()->subControlRect(QStyle::CC_GroupBox, &opcion, QStyle::SC_GroupBoxLabel, this);
}

void MarcoColor::paintEvent(QPaintEvent* /*evento*/) {
  QStylePainter p(this);
  QStyleOptionGroupBox opcion;
  OpcionTitulo(&opcion);
  if (negrita_) {
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
  }
  // Filled before the control is drawn, or it would cover the title.
  if (fondo_.isValid() && !title().isEmpty())
    p.fillRect(style()->subControlRect(QStyle::CC_GroupBox, &opcion, QStyle::SC_GroupBoxLabel, this), fondo_);
  p.drawComplexControl(QStyle::CC_GroupBox, opcion);
}

MarcoColor* CreaMarco(QWidget* padre, int id, const char* texto, const QRect& posicion,
                      const qz::ui::UnidadesDialogo& u) {
  auto* marco = new MarcoColor(AQString(texto), padre);
  if (id != -1) marco->setObjectName(QStringLiteral("c%1").arg(id));
  marco->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return marco;
}

QPushButton* CreaBoton(QWidget* padre, int id, const char* texto, const QRect& posicion,
                       const qz::ui::UnidadesDialogo& u) {
  auto* boton = new QPushButton(AQString(texto), padre);
  boton->setObjectName(QStringLiteral("c%1").arg(id));
  boton->setGeometry(u.Rect(posicion.x(), posicion.y(), posicion.width(), posicion.height()));
  return boton;
}

ControlesPlantilla::ControlesPlantilla(QWidget* padre, DisenoControles diseno, const qz::ui::UnidadesDialogo& u,
                                       bool formas) {
  std::vector<Colocado> marcos;
  std::vector<Colocado> sueltos;
  // Group boxes go first, so that all of them are known when the other controls look for theirs.
  for (const ControlPlantilla& c : diseno) {
    if (c.tipo != TipoControl::Marco) continue;
    marcos_.push_back(CreaMarco(padre, c.id, c.texto, c.posicion, u));
    marcos.push_back({marcos_.back(), c.tipo, c.posicion, {}});
  }
  for (const ControlPlantilla& c : diseno) {
    QWidget* control = nullptr;
    TipoControl tipo = c.tipo;
    // With `formas`, a list 45 units high becomes a form; without it, the same list is a table at
    // least two rows high, since 45 is over kAltoUnaFila.
    if (c.tipo == TipoControl::Lista && formas && c.posicion.height() <= kAltoFormulario) {
      auto* forma = new FormaLista(c.id, padre);
      auto* caja = new QFrame(padre);
      caja->setFrameShape(QFrame::StyledPanel);
      (new QVBoxLayout(caja))->addWidget(forma);
      caja->layout()->setContentsMargins(0, 0, 0, 0);
      tablas_.emplace_back(c.id, forma);
      control = caja;
      // Keeps Prepara from casting the frame to a table and Estiramiento from giving it extra
      // height.
      tipo = TipoControl::Texto;  // as tall as its fields
    } else if (c.tipo == TipoControl::Lista) {
      // Created without columns: they come from the list, at the first Muestra that has one.
      tablas_.emplace_back(c.id, CreaTabla(padre, c.id, {}, c.posicion, u));
      control = tablas_.back().Vista();
    } else if (c.tipo == TipoControl::Texto) {
      auto* texto = new QLabel(AQString(c.texto), padre);
      if (c.id != -1) texto->setObjectName(QStringLiteral("c%1").arg(c.id));
      texto->setGeometry(u.Rect(c.posicion.x(), c.posicion.y(), c.posicion.width(), c.posicion.height()));
      control = texto;
    } else if (c.tipo == TipoControl::Boton) {
      QPushButton* boton = CreaBoton(padre, c.id, c.texto, c.posicion, u);
      boton->setAutoDefault(false);
      botones_.emplace_back(c.id, boton);
      control = boton;
    }
    if (control == nullptr) continue;
    // Into the smallest group box around it.
    Colocado colocado{control, tipo, c.posicion, {}};
    Colocado* marco = nullptr;
    for (Colocado& m : marcos)
      if (Contiene(m.posicion, c.posicion) &&
          (marco == nullptr || m.posicion.width() * m.posicion.height() <
                                   marco->posicion.width() * marco->posicion.height()))
        marco = &m;
    (marco != nullptr ? marco->dentro : sueltos).push_back(std::move(colocado));
  }
  // Group boxes are not put inside one another: each is laid out at the outer level, with the
  // controls that no box holds.
  for (Colocado& m : marcos) sueltos.push_back(std::move(m));
  QBoxLayout* todo = Coloca(std::move(sueltos));
  todo->setContentsMargins(4, 4, 4, 4);
  padre->setLayout(todo);
}

// Null when the template has no list with this id.
TablaLector* ControlesPlantilla::Tabla(int id) {
  for (TablaLector& t : tablas_)
    if (t.Id() == id) return &t;
  return nullptr;
}

QPushButton* ControlesPlantilla::Boton(int id) const {
  for (const auto& [i, b] : botones_)
    if (i == id) return b;
  return nullptr;
}

void ControlesPlantilla::Muestra(const std::vector<Lista>* listas) {
  for (TablaLector& t : tablas_) t.Muestra(listas);
}

}  // namespace qz::visores
