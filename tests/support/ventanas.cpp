/*
 * Drives and inspects Qt windows from tests. GuionDialogos installs itself as the program's dialog
 * executor; Ejecuta compares each dialog with the head of a queue filled by Espera, schedules its
 * step through Entrega and then enters the dialog's own event loop, where the step runs. The
 * layout checks return a list of problems as text, empty when they find none, so a test can
 * compare it directly and see what failed. The remaining helpers collect visible texts, save
 * pictures and click buttons by object name.
 */
#include "tests/support/ventanas.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QHeaderView>
#include <QListView>
#include <QTableView>
#include <QTreeView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <cstdlib>

#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::prueba {

// The executor that was installed before is kept and put back by the destructor, so nested scripts
// must be destroyed in reverse order of creation.
GuionDialogos::GuionDialogos() : anterior_(qz::ui::InstalaEjecutorDialogos(this)) {}

GuionDialogos::~GuionDialogos() {
  qz::ui::InstalaEjecutorDialogos(anterior_);
  // Each step still queued is a dialog that never opened, and fails the test.
  for (const Esperado& e : guion_) ADD_FAILURE() << "no se abrió el diálogo esperado " << e.nombre;
}

GuionDialogos& GuionDialogos::Espera(const std::string& nombre, Paso paso) {
  guion_.push_back({nombre, std::move(paso)});
  return *this;
}

// The object name wins; a dialog without one goes by its class name, which is the name Espera must
// then be given.
std::string NombreDialogo(const QWidget& dialogo) {
  const QString nombre = dialogo.objectName();
  return nombre.isEmpty() ? std::string(dialogo.metaObject()->className()) : qz::ui::DeQString(nombre);
}

namespace {

// Hands `dialogo` to the test's step once the event loop runs. A dialog
// that reads its data before it first shows, under a wait window that
// lets events through, is handed over once it is on the screen, filled.
void Entrega(QDialog& dialogo, GuionDialogos::Paso paso, const std::string& nombre) {
  // A zero timer fires only when an event loop turns, normally the one exec() starts after Ejecuta
  // has called Entrega. Passing the dialog as context drops the call if the dialog is destroyed
  // first.
  QTimer::singleShot(0, &dialogo, [&dialogo, paso = std::move(paso), nombre]() mutable {
    // Qt sets this attribute once the dialog is explicitly shown or hidden. Until then the step is
    // queued again for the next turn of the loop, for instance while a wait window is processing
    // events.
    if (!dialogo.testAttribute(Qt::WA_WState_ExplicitShowHide)) return Entrega(dialogo, std::move(paso), nombre);
    paso(dialogo);
    // A step has to close its dialog. Without this reject, exec() would not return and the test
    // would hang instead of failing.
    if (dialogo.isVisible()) {
      ADD_FAILURE() << "el paso dejó abierto el diálogo " << nombre;
      dialogo.reject();
    }
  });
}

}  // namespace

int GuionDialogos::Ejecuta(QDialog& dialogo) {
  const std::string nombre = NombreDialogo(dialogo);
  // A mismatch rejects the dialog without showing it and leaves the queue untouched, so the entry
  // that was expected can still match a later dialog.
  if (guion_.empty() || guion_.front().nombre != nombre) {
    ADD_FAILURE() << "diálogo inesperado: " << nombre
                  << (guion_.empty() ? std::string() : " (se esperaba " + guion_.front().nombre + ")");
    return QDialog::Rejected;
  }
  // Removed from the queue before exec(), so that a dialog opened from within this step is
  // compared with the next entry.
  Paso paso = std::move(guion_.front().paso);
  guion_.pop_front();
  Entrega(dialogo, std::move(paso), nombre);
  return dialogo.exec();
}

// Entries read "row,column: text", with row -1 for the header. NecesitaAyuda decides whether a
// text is too wide for its column, and `enteras` lists columns that must also lie wholly inside
// the viewport.
std::vector<std::string> Cortados(const QTableView& lista, const std::vector<int>& enteras) {
  std::vector<std::string> r;
  const QAbstractItemModel* modelo = lista.model();
  if (modelo == nullptr) return r;
  const QFontMetrics letra = lista.fontMetrics();
  const QFontMetrics titulo = lista.horizontalHeader()->fontMetrics();
  for (int c = 0; c < modelo->columnCount(); ++c) {
    const QString cabecera = modelo->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().trimmed();
    if (qz::ui::NecesitaAyuda(titulo.horizontalAdvance(cabecera), lista.columnWidth(c), c))
      r.push_back("-1," + std::to_string(c) + ": " + qz::ui::DeQString(cabecera));
    for (int f = 0; f < modelo->rowCount(); ++f) {
      const QModelIndex i = modelo->index(f, c);
      const QString texto = i.data().toString();
      // A decorated cell has less room for text: with 16-pixel icons, a text 50 wide is measured
      // as 70.
      const int imagen = i.data(Qt::DecorationRole).isNull() ? 0 : lista.iconSize().width() + 4;
      if (!texto.isEmpty() && qz::ui::NecesitaAyuda(letra.horizontalAdvance(texto) + imagen, lista.columnWidth(c), c))
        r.push_back(std::to_string(f) + "," + std::to_string(c) + ": " + qz::ui::DeQString(texto));
    }
  }
  for (int c : enteras) {
    // Positions are relative to the viewport and go negative when scrolled to the left. A column
    // at 250 and 100 wide ends at 350, so in a viewport of 300 it is reported.
    const int x = lista.horizontalHeader()->sectionViewportPosition(c);
    if (x < 0 || x + lista.columnWidth(c) > lista.viewport()->width())
      r.push_back("column " + std::to_string(c) + " out of view");
  }
  return r;
}

namespace {

// Whether all of `w` is on its window: inside each of its ancestors.
bool EnteroEnSuVentana(const QWidget& w) {
  if (!w.isVisible()) return false;
  QRect r = w.rect();
  for (const QWidget* hijo = &w; hijo->parentWidget() != nullptr && !hijo->isWindow(); hijo = hijo->parentWidget()) {
    // Moves the rectangle into the parent's coordinates before comparing. A widget 20 high at y 90
    // in a parent 100 high sticks out, even if the window itself is larger.
    r.translate(hijo->pos());
    if (!hijo->parentWidget()->rect().contains(r)) return false;
  }
  return true;
}

}  // namespace

std::vector<std::string> CortadosDialogoFicheros(const QFileDialog& dialogo) {
  std::vector<std::string> r;
  // These are the object names inside Qt's own file dialog. A native dialog has no such children,
  // and the result is then "no list".
  const auto* vista = dialogo.findChild<QTreeView*>(QStringLiteral("treeView"));
  const auto* lugares = dialogo.findChild<QListView*>(QStringLiteral("sidebar"));
  if (vista == nullptr || lugares == nullptr || vista->model() == nullptr) return {"no list"};
  // Seen through the base class because sizeHintForColumn is public there but protected in
  // QTreeView.
  const QAbstractItemView& celdas = *vista;
  const QHeaderView& cabecera = *vista->header();
  for (int c = 0; c < cabecera.count(); ++c) {
    const std::string columna = "column " + std::to_string(c) + " (" +
                                vista->model()->headerData(c, Qt::Horizontal).toString().toStdString() + ", " +
                                std::to_string(cabecera.sectionSize(c)) + " wide)";
    if (cabecera.sectionSizeHint(c) > cabecera.sectionSize(c))
      r.push_back(columna + ": its title needs " + std::to_string(cabecera.sectionSizeHint(c)));
    if (celdas.sizeHintForColumn(c) > cabecera.sectionSize(c))
      r.push_back(columna + ": its cells need " + std::to_string(celdas.sizeHintForColumn(c)));
  }
  if (cabecera.length() > vista->viewport()->width() || vista->horizontalScrollBar()->isVisible())
    r.push_back("columns out of sight");
  if (lugares->viewport()->width() < lugares->sizeHintForColumn(0)) r.push_back("places cut");
  return r;
}

std::vector<std::string> FueraDeAlcance(const QTableView& lista) {
  std::vector<std::string> r;
  const QHeaderView& cabecera = *lista.horizontalHeader();
  const int ancho = lista.viewport()->width();
  const QScrollBar& barra = *lista.horizontalScrollBar();
  // A scroll bar that has a range and is itself fully on the window makes every column reachable,
  // so nothing is reported. Otherwise each column must already fit in the viewport.
  if (barra.maximum() > barra.minimum() && EnteroEnSuVentana(barra)) return r;
  for (int c = 0; c < cabecera.count(); ++c) {
    const int x = cabecera.sectionViewportPosition(c);
    if (x < 0 || x + cabecera.sectionSize(c) > ancho) r.push_back("column " + std::to_string(c) + " out of reach");
  }
  return r;
}

std::vector<std::string> TextosVisibles(const QWidget& ventana) {
  std::vector<std::string> r;
  for (const QWidget* w : ventana.findChildren<QWidget*>()) {
    if (!w->isVisible()) continue;
    QString texto;
    if (const auto* etiqueta = qobject_cast<const QLabel*>(w))
      texto = etiqueta->text();
    else if (const auto* boton = qobject_cast<const QAbstractButton*>(w))
      texto = boton->text().isEmpty() ? boton->toolTip() : boton->text();  // a picture's button: its tip
    // '&' marks the shortcut letter in Qt texts, so "&Guardar" is returned as "Guardar".
    texto.remove(QLatin1Char('&'));
    if (!texto.trimmed().isEmpty()) r.push_back(qz::ui::DeQString(texto));
  }
  return r;
}

void GuardaCaptura(const QImage& imagen, const std::string& nombre) {
  // The demo's drivers save theirs in the demo's own directory, so that two
  // demos side by side keep their own pictures.
  const char* demo = std::getenv("QZ_CAPTURAS");
  // An unset or empty variable falls back to the directory fixed at build time.
  const QString directorio = demo != nullptr && demo[0] != '\0' ? qz::ui::RutaAQString(demo)
                                                                 : QStringLiteral(QZ_CAPTURAS_DEF);
  QDir().mkpath(directorio);
  const QString ruta = directorio + QLatin1Char('/') + qz::ui::RutaAQString(nombre) + QStringLiteral(".png");
  EXPECT_TRUE(imagen.save(ruta)) << nombre;
}

void GuardaCaptura(QWidget& ventana, const std::string& nombre) {
  // A text set just before the picture has asked for a new layout that the
  // event loop has not run yet: the picture shows the window as it is drawn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  GuardaCaptura(ventana.grab().toImage(), nombre);
}

// The ASSERT macros return from this function only: after a missing, hidden or disabled button the
// test is marked failed, but the caller carries on without the click.
void Pulsa(QWidget& ventana, const char* nombre) {
  auto* boton = ventana.findChild<QPushButton*>(qz::ui::AQString(nombre));
  ASSERT_NE(boton, nullptr) << nombre;
  ASSERT_TRUE(boton->isVisible() && boton->isEnabled()) << nombre;
  QTest::mouseClick(boton, Qt::LeftButton);
}

}  // namespace qz::prueba
