/*
 * Builds a viewer window from its template row and keeps lists, pages, note and totals in step
 * with the reader's model. OnInitDialog starts the first read on a worker, MuestraModelo binds the
 * views to what was read or lets go of it, and the paging hooks set headings and totals around
 * later reads. The views hold plain pointers into the reader's lists, so they must be detached
 * before those lists go. Two workers and the GUI thread share the reader, which is why the
 * handlers check Ocupado() or stop a worker before they use it.
 */
#include "apps/viewers/dialogos/VisorAebDlg.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <map>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/DlgDetalle.h"
#include "apps/viewers/dialogos/PaginaOrdenante.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Colores.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/TablaMarcada.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::lectores::CLectorRegistros;
using qz::lectores::Lista;
using qz::texto::FormatoC;
using qz::ui::AQString;

// A list control of the dialog: it shows a reader's list (or a list of the
// dialog's own) with the columns the list has now, and cells the dialog
// fills itself over the list's (the physical file's total).
class TablaAeb {
 public:
  TablaAeb(QWidget* padre, const ListaAeb& lista, const QRect& posicion, const qz::ui::UnidadesDialogo& u)
      : lista_(lista), vista_(CreaTabla(padre, lista.id, lista.columnas, posicion, u)) {
    Conecta();
  }
  // The model is a member of this object, while the view is a child widget that is deleted later,
  // with the dialog's other children. Detaching it keeps the view from reading a model that has
  // gone.
  ~TablaAeb() { vista_->PonModelo(nullptr); }
  TablaAeb(const TablaAeb&) = delete;
  TablaAeb& operator=(const TablaAeb&) = delete;

  int Id() const { return lista_.id; }
  qz::ui::TablaMarcada* Vista() const { return vista_; }
  const qz::ui::ModeloTabla* Modelo() const { return vista_->Adaptador() != nullptr ? vista_->Adaptador()->Modelo() : nullptr; }

  // Shows the reader's list with this table's id in `listas` (none: no
  // rows); the columns follow the list's.
  void Muestra(const std::vector<Lista>* listas) {
    const Lista* lista = nullptr;
    if (listas != nullptr)
      for (const Lista& l : *listas)
        if (l.Id() == lista_.id) lista = &l;
    // The model keeps a pointer into the caller's vector, not a copy. Before that vector is freed
    // or reallocated, call Muestra again or pass null.
    modelo_.lista = lista;
    if (lista != nullptr) AjustaColumnas(*lista);
    vista_->PonModelo(lista != nullptr ? &modelo_ : nullptr);
    VeAPrimeraMarca(vista_);
  }
  // The columns of the reader's list, before it is read.
  void PonColumnasDe(const Lista& lista) { AjustaColumnas(lista); }
  // Shows a list of the dialog's own.
  void MuestraPropia(const qz::ui::ModeloTabla* modelo) { vista_->PonModelo(modelo); }
  // The text covers the reader's cell until QuitaTextosPropios, even if Muestra binds another list
  // in between.
  void PonTextoPropio(int fila, int columna, std::string texto) {
    modelo_.propios[{fila, columna}] = std::move(texto);
    vista_->Refresca();
  }
  // Does not refresh the view; the reader's own text is seen again at its next repaint.
  void QuitaTextosPropios() { modelo_.propios.clear(); }

  // Runs on every change of the selected row.
  std::function<void()> alSeleccionar;

 private:
  struct ModeloLista : qz::ui::ModeloTabla {
    const Lista* lista = nullptr;
    std::map<std::pair<int, int>, std::string> propios;
    int Filas() const override { return lista != nullptr ? lista->Filas() : 0; }
    std::string Celda(int fila, int columna) const override {
      // The dialog's own text wins over the reader's, whereas the red mark in Marcada still comes
      // from the reader's cell.
      auto p = propios.find({fila, columna});
      if (p != propios.end()) return p->second;
      return lista != nullptr ? lista->Celda(fila, columna) : std::string();
    }
    bool Marcada(int fila, int columna) const override { return lista != nullptr && lista->Marcada(fila, columna); }
  };

  // A list whose columns differ from those shown (a later phase, a title
  // the reader set) gets new columns; a view that had none gets its first
  // selection model then.
  void AjustaColumnas(const Lista& lista) {
    // Noted before the columns change, because that change may give the view its first adapter.
    // Connecting again to a selection model already connected would run alSeleccionar twice for
    // one change.
    const bool sinColumnas = vista_->Adaptador() == nullptr;
    if (CambiaColumnasDe(vista_, lista, titulos_, columnas_) && sinColumnas) Conecta();
  }
  void Conecta() {
    // alSeleccionar is looked up when the signal arrives, so Construye can set it long after the
    // connection is made.
    QObject::connect(vista_->selectionModel(), &QItemSelectionModel::selectionChanged, vista_, [this] {
      if (alSeleccionar) alSeleccionar();
    });
  }

  // A reference into the template, which therefore has to outlive the table.
  const ListaAeb& lista_;
  qz::ui::TablaMarcada* vista_;
  ModeloLista modelo_;
  std::vector<std::string> titulos_;
  std::vector<qz::ui::Columna> columnas_;
};

namespace {

constexpr int kVersion[3] = {6, 2, 7};
constexpr int kBotonDetalle = 1037;
constexpr int kPista = 1027;
constexpr QRgb kGrisPista = qRgb(128, 128, 128);

const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

MarcoColor* Marco(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  return CreaMarco(padre, id, texto, posicion, kUnidades);
}

std::string SinBlancosDerecha(std::string texto) {
  // For "AB  " the last non-blank is at 1, so the text is erased from 2 and "AB" is left. For
  // blanks alone the search gives npos, npos + 1 wraps to 0 and the whole text goes.
  texto.erase(texto.find_last_not_of(' ') + 1);
  return texto;
}

}  // namespace

// The template is kept by reference and must live as long as the dialog. The widgets are built
// before the progress hook is set, since the hook's reports end up in them.
CVisorAebDlg::CVisorAebDlg(const PlantillaVisorAeb& plantilla, std::unique_ptr<CLectorRegistros> lector,
                           QWidget* padre)
    : CDlgVisor(std::move(lector), padre), plantilla_(plantilla) {
  setObjectName(AQString(std::string("C") + plantilla.programa + "Dlg"));
  Construye();

  // A read asked to stop ends at its next record; the first read of a
  // viewer that shows its progress reports it from there.
  lector_->PonProgreso([this](long leidos) {
    // The hook runs on whichever thread is reading. On a worker asked to stop this throws, so no
    // report is queued after the stop; on the GUI thread it does nothing.
    TrabajoLector::PuntoDeParada();
    if (plantilla_.progreso == nullptr || !leyendoPrimeroHilo_) return;
    // Stored before the pending flag is tested, so a report already queued picks up this count: if
    // records 5, 6 and 7 are read while one waits, it shows 7.
    leidosHilo_ = leidos;
    // At most one report on its way: the GUI thread takes the latest count.
    if (progresoPendiente_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          // Cleared before the count is loaded. In the other order, a count stored between the two
          // steps would find the flag still set and go unreported.
          progresoPendiente_ = false;
          Progreso(leidosHilo_);
        },
        Qt::QueuedConnection);
  });
}

// The workers' functions use members of this class, so they have to end here. By the time the base
// destructor runs, those members are gone and virtual calls no longer reach the overrides below.
CVisorAebDlg::~CVisorAebDlg() { DetieneTodo(); }

CPaginaOrdenante* CVisorAebDlg::Pagina(int k) const {
  // Out of range gives null, which covers the -1 that paginaPagos_ holds while no page shows
  // payments.
  return k >= 0 && k < Paginas() ? paginas_[static_cast<std::size_t>(k)] : nullptr;
}

// Lists are placed by their `lugar`, not by their order in the template alone. A template with
// pages fills the middle with tabs, and its Centro lists are not created.
void CVisorAebDlg::Construye() {
  const PlantillaVisorAeb& p = plantilla_;
  // The template's size, which the user may change: the lists in the
  // middle take what the window gains.
  resize(kUnidades.Tamano(600, 350));
  auto* todo = new QVBoxLayout(this);
  todo->setContentsMargins(8, 6, 8, 8);
  // The logical-file frame, where there is one, lies around the lists in
  // the same place (hidden, it leaves them shown).
  auto* rejilla = new QGridLayout;
  auto* cuerpo = new QVBoxLayout;
  cuerpo->setSpacing(4);
  if (p.marcoFicheroLogico) {
    marcoFicheroLogico_ = Marco(this, 1008, "", QRect(3, 1, 594, 327));
    marcoFicheroLogico_->hide();
    rejilla->addWidget(marcoFicheroLogico_, 0, 0);
    cuerpo->setContentsMargins(8, 20, 8, 6);
  }
  rejilla->addLayout(cuerpo, 0, 0);
  todo->addLayout(rejilla, 1);

  auto tabla = [&](const ListaAeb& l) {
    // Each table is allocated on its own, so cuerpo_, proveedores_ and vinculada_ stay valid when
    // the vector grows.
    tablas_.push_back(std::make_unique<TablaAeb>(this, l, QRect(), kUnidades));
    // The titles the reader declares are in sight while the first read runs.
    for (const Lista& declarada : lector_->Modelo().listas)
      if (declarada.Id() == l.id) tablas_.back()->PonColumnasDe(declarada);
    return tablas_.back().get();
  };
  // A list's group box, with its own column of controls.
  auto marco = [&](const ListaAeb& l) {
    MarcoColor* m = Marco(this, l.idMarco, l.marco, QRect());
    marcos_.push_back(m);
    auto* interior = new QVBoxLayout(m);
    interior->setContentsMargins(6, 4, 6, 6);
    return std::make_pair(m, interior);
  };
  auto unaFila = [&](const ListaAeb& l) {
    auto [m, interior] = marco(l);
    TablaAeb* t = tabla(l);
    FijaAltoUnaFila(t->Vista());
    interior->addWidget(t->Vista());
    return std::make_pair(m, t);
  };

  for (const ListaAeb& l : p.listas)
    if (l.lugar == LugarLista::Arriba) cuerpo->addWidget(unaFila(l).first);

  if (p.paginas != nullptr) {
    auto* m = Marco(this, -1, p.marcoPaginas, QRect());
    marcos_.push_back(m);
    pestanas_ = new QTabWidget(this);
    pestanas_->setObjectName(QStringLiteral("c1017"));
    auto* interior = new QVBoxLayout(m);
    interior->setContentsMargins(6, 4, 6, 6);
    interior->addWidget(pestanas_);
    cuerpo->addWidget(m, 1);
    // Qt also emits this when the first tab is added and when the last one goes. In the latter
    // case there is no current widget and the cast gives null.
    connect(pestanas_, &QTabWidget::currentChanged, this, [this] {
      if (auto* pagina = dynamic_cast<CPaginaOrdenante*>(pestanas_->currentWidget()))
        pagina->SeleccionaPrimerBeneficiario();
    });
  } else {
    for (const ListaAeb& l : p.listas) {
      if (l.lugar != LugarLista::Centro) continue;
      auto [m, interior] = marco(l);
      if (marcoCentro_ == nullptr) marcoCentro_ = m;
      if (p.pista != nullptr && l.id == 1036) {
        auto* pista = new QLabel(AQString(p.pista), this);
        pista->setObjectName(QStringLiteral("c%1").arg(kPista));
        pista->setWordWrap(true);
        qz::ui::PonColores(pista, QColor(kGrisPista));
        interior->addWidget(pista);
      }
      TablaAeb* t = tabla(l);
      t->Vista()->setMinimumHeight(t->Vista()->AltoParaFilas(2));
      interior->addWidget(t->Vista(), 1);
      // Only the first middle list gets the detail button, as cuerpo_ is set from then on.
      if (p.detalle != nullptr && cuerpo_ == nullptr) {
        cuerpo_ = t;
        detalle_ = CreaBoton(this, kBotonDetalle, "Ver detalle", QRect(0, 0, 60, 14), kUnidades);
        detalle_->setMinimumWidth(detalle_->width());
        // Otherwise Enter anywhere in the dialog could press this button.
        detalle_->setAutoDefault(false);
        detalle_->setEnabled(false);
        conFichero_.push_back(detalle_);
        if (p.ayudaDetalle != nullptr) detalle_->setToolTip(AQString(p.ayudaDetalle));
        interior->addWidget(detalle_, 0, Qt::AlignHCenter);
        connect(detalle_, &QPushButton::clicked, this, &CVisorAebDlg::VerDetalle);
        connect(t->Vista(), &QAbstractItemView::doubleClicked, this, [this] {
          // The double click follows the button's state, so the detail cannot be opened one way
          // while the other is closed.
          if (detalle_->isEnabled()) VerDetalle();
        });
      }
      if (l.id == 1036) proveedores_ = t;
      if (l.id == 1037) vinculada_ = t;
      // Each list of the middle gets its share of the height.
      cuerpo->addWidget(m, 1);
    }
  }

  if (p.progreso != nullptr) {
    leidos_ = new QLabel(AQString(p.progreso->contando), this);
    leidos_->setObjectName(QStringLiteral("c1041"));
    leidos_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    progreso_ = new QProgressBar(this);
    progreso_->setObjectName(QStringLiteral("c1021"));
    progreso_->setTextVisible(false);
    progreso_->setFixedSize(kUnidades.Tamano(125, 8));
    auto* fila = new QHBoxLayout;
    fila->addStretch(1);
    fila->addWidget(leidos_);
    fila->addWidget(progreso_);
    cuerpo->addLayout(fila);
    leidos_->hide();
    progreso_->hide();
  }

  auto* abajo = new QHBoxLayout;
  for (const ListaAeb& l : p.listas) {
    if (l.lugar != LugarLista::Abajo && l.lugar != LugarLista::AbajoDerecha) continue;
    auto [m, t] = unaFila(l);
    abajo->addWidget(m, 1);
    // This table shows the dialog's own fisico_ and not a reader's list; MuestraModelo has to
    // leave it alone.
    if (l.lugar == LugarLista::AbajoDerecha) t->MuestraPropia(&fisico_);
  }
  // A layout added to another is owned by it. An empty one gets no owner and is deleted by hand.
  if (abajo->count() > 0) cuerpo->addLayout(abajo);
  else delete abajo;

  CreaBotones({p.idPdf, "Generar PDF", QRect(11, 331, 59, 14), QRect(245, 331, 50, 14), QRect(305, 331, 50, 14),
               p.idNota, p.nota, QRect(400, 333, 195, 10)});
  todo->addLayout(FilaBotones());

  // Both lists must exist for a link. Resaltado works in both directions, while Pagos goes only
  // from the supplier to its payments.
  if (proveedores_ != nullptr && vinculada_ != nullptr) {
    if (p.enlace == EnlaceListas::Resaltado) {
      proveedores_->alSeleccionar = [this] { ResaltaDesde(proveedores_, vinculada_); };
      vinculada_->alSeleccionar = [this] { ResaltaDesde(vinculada_, proveedores_); };
    } else if (p.enlace == EnlaceListas::Pagos) {
      proveedores_->alSeleccionar = [this] { ProveedorElegido(); };
    }
  }
}

void CVisorAebDlg::OnInitDialog() {
  qz::ui::CCambiaFuente::Aplica(this);
  qz::ui::AnadeEntradaAcercaDe(this, plantilla_.entradaAcercaDe, [this] { AcercaDe(); });
  // The group boxes' captions alone: what they hold keeps its colours.
  for (MarcoColor* m : marcos_) m->PonTitulo(QColor(qz::ui::kAzulMarco), QColor(qz::ui::kGrisMarco));
  if (marcoFicheroLogico_ != nullptr) marcoFicheroLogico_->PonTitulo(QColor(qz::ui::kAzulMarco));
  qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  setWindowTitle(AQString(std::string(plantilla_.prefijoTitulo) + CTareasFicherosSEPA::DameNombreFichero(ruta.c_str())));

  if (plantilla_.progreso != nullptr) {
    // One flag for the GUI thread and an atomic one for the hook on the worker. Both are set
    // before LeePrimero starts the read, or its first records would go unreported.
    leyendoPrimero_ = true;
    leyendoPrimeroHilo_ = true;
    leidos_->setText(AQString(plantilla_.progreso->contando));
    // An empty range makes the bar show plain activity until the number of records is known.
    progreso_->setRange(0, 0);
    leidos_->show();
    progreso_->show();
  }
  // Written by the work and read by the function that runs when it has ended. Sharing it keeps it
  // alive for both.
  auto centimos = std::make_shared<std::int64_t>(0);
  // The first function does the reading and touches no widget; the second fills the window. `ruta`
  // is captured by copy, so the work does not depend on the dialog's member.
  LeePrimero(
      [this, centimos, ruta = ruta] {
        if (plantilla_.totalFisico != TotalFisico::Ninguno)
          *centimos = CentimosTotales(plantilla_.totalFisico == TotalFisico::Totales
                                          ? lector_->LeeCentimosFicherosLogicos(ruta.c_str(), 31, 12)
                                          : lector_->DameCentimosFicherosLogicos(ruta.c_str()),
                                      *lector_);
        // Until this is stored aLeer_ is 0, which Progreso takes as still counting.
        if (plantilla_.progreso != nullptr) aLeer_ = plantilla_.progreso->cuenta(*lector_, ruta);
      },
      [this, centimos] {
        totalFisico_ = TextoImporte(*centimos);
        const int cuenta = sesion_.Ficheros();
        // AntesDePaginar does the same for later files. With a single logical file no heading is
        // stored, and InformeVisualizado then takes the reader's plain report.
        if (plantilla_.marcoFicheroLogico && cuenta > 1) {
          encabezados_[0] = EncabezadoFicheroLogico(0, cuenta);
          marcoFicheroLogico_->setTitle(AQString(TituloFicheroLogico(0, cuenta)));
          marcoFicheroLogico_->show();
        }
        MuestraTotalFisico();
      });
}

void CVisorAebDlg::CierraEspera() {
  // The flag is set only when the template has a progress entry, so past this line
  // plantilla_.progreso, leidos_ and progreso_ are not null. A second call does nothing.
  if (!leyendoPrimero_) return;
  leyendoPrimero_ = false;
  leyendoPrimeroHilo_ = false;
  // The count read to its end, and the progress gone.
  leidos_->setText(AQString(plantilla_.progreso->texto(*lector_, aLeer_)));
  leidos_->hide();
  progreso_->hide();
}

void CVisorAebDlg::Progreso(long leidos) {
  // A report queued before the read ended can still arrive afterwards, and must not write over the
  // final text.
  if (!leyendoPrimero_ || !trabajo_.Ocupado()) return;
  const long total = aLeer_;
  if (total <= 0) return;  // still counting
  // The bar works with int, so both figures are cut at 1 << 30 (1,073,741,824) before the cast.
  // With 200 records to read and 50 read, it stands at a quarter.
  progreso_->setRange(0, static_cast<int>(std::min<long>(total, 1 << 30)));
  progreso_->setValue(static_cast<int>(std::min<long>(leidos, 1 << 30)));
  leidos_->setText(AQString(plantilla_.progreso->texto(*lector_, leidos)));
}

void CVisorAebDlg::MuestraModelo(bool si) {
  const qz::lectores::ModeloFicheroLogico* modelo = si ? &lector_->Modelo() : nullptr;
  // Comes before the pages are filled: the loop below uses one index for paginas_ and the model's
  // pages, so both need the same length.
  if (si) AjustaPaginas();
  // Table 1044 keeps fisico_ when the total has a list of its own. Muestra would replace it with a
  // reader's list, or with nothing.
  for (auto& t : tablas_)
    if (!(plantilla_.totalFisico == TotalFisico::Lista && t->Id() == 1044))
      t->Muestra(modelo != nullptr ? &modelo->listas : nullptr);
  for (int k = 0; k < Paginas(); ++k)
    paginas_[static_cast<std::size_t>(k)]->Muestra(modelo != nullptr ? &modelo->paginas[static_cast<std::size_t>(k)]
                                                                     : nullptr);
  if (si && plantilla_.marcoCuerpo != nullptr && marcoCentro_ != nullptr)
    marcoCentro_->setTitle(AQString(plantilla_.marcoCuerpo(*lector_)));
  // The note belongs to the logical file on display.
  nota_->setVisible(modelo != nullptr && modelo->aviso);
}

// Pages are reused between logical files: going from three to one deletes the pages at 2 and 1 and
// keeps the one at 0.
void CVisorAebDlg::AjustaPaginas() {
  if (pestanas_ == nullptr) return;
  const auto& paginas = lector_->Modelo().paginas;
  const int n = static_cast<int>(paginas.size());
  while (Paginas() < n) {
    const int k = Paginas();
    auto* pagina = new CPaginaOrdenante(*plantilla_.paginas);
    // The captured index stays right because pages are added and removed only at the end.
    pagina->alElegirBeneficiario = [this, k](int fila) { BeneficiarioElegido(k, fila); };
    // Recorded before addTab, since adding the first tab emits currentChanged at once and its
    // handler may lead to a call of Pagina(k).
    paginas_.push_back(pagina);
    pestanas_->addTab(pagina, QString());
  }
  while (Paginas() > n) {
    // Deleting the page also takes its tab out of the tab widget.
    delete paginas_.back();
    paginas_.pop_back();
  }
  for (int k = 0; k < n; ++k) pestanas_->setTabText(k, AQString(paginas[static_cast<std::size_t>(k)].titulo));
}

void CVisorAebDlg::MuestraPaginaSeleccionada() {
  if (pestanas_ == nullptr) return;
  const int k = lector_->Modelo().paginaInicial;
  if (k >= 0 && k < Paginas()) pestanas_->setCurrentIndex(k);
  // setCurrentIndex emits nothing when the page is already the current one, so the first
  // beneficiary is selected explicitly as well.
  if (auto* pagina = dynamic_cast<CPaginaOrdenante*>(pestanas_->currentWidget())) pagina->SeleccionaPrimerBeneficiario();
}

void CVisorAebDlg::MuestraTotalFisico() {
  if (plantilla_.totalFisico == TotalFisico::Totales) {
    for (auto& t : tablas_)
      if (t->Id() == 1019) t->PonTextoPropio(0, 3, totalFisico_);
  } else if (plantilla_.totalFisico == TotalFisico::Lista) {
    // Emptied first, so that the list keeps a single row however often the total is shown.
    fisico_.Vacia();
    fisico_.AnadeFila({FormatoC("%i", sesion_.Ficheros()), totalFisico_});
    for (auto& t : tablas_)
      if (t->Id() == 1044) t->Vista()->Refresca();
  }
}

void CVisorAebDlg::AntesDePaginar(int i, bool boton1) {
  // The physical file's total is shown only with what button 1 reads.
  if (!boton1)
    for (auto& t : tablas_) t->QuitaTextosPropios();
  // The logical-file frame and the report's heading name the one read.
  const int cuenta = sesion_.Ficheros();
  // The same condition under which OnInitDialog shows the frame.
  if (!plantilla_.marcoFicheroLogico || cuenta < 2) return;
  // Keyed by the logical file's index, so reading a file again replaces its heading and does not
  // add a second one.
  encabezados_[i] = EncabezadoFicheroLogico(i, cuenta);
  marcoFicheroLogico_->setTitle(AQString(TituloFicheroLogico(i, cuenta)));
}

void CVisorAebDlg::DespuesDePaginar(bool boton1) {
  if (boton1) MuestraTotalFisico();
}

void CVisorAebDlg::VistoConBoton1() {
  // The physical file's total closes the report of a file seen to its end.
  // A line break, then the total's own two.
  if (plantilla_.totalFisico == TotalFisico::Totales)
    informeFinal_ = FormatoC("\n\n\nTOTAL FICHERO: %s", totalFisico_.c_str());
}

std::string CVisorAebDlg::InformeVisualizado() const {
  // The index of the next logical file is also the number already seen: at 3, the report covers
  // files 0 to 2.
  const int vistos = sesion_.Siguiente();
  const std::string texto =
      encabezados_.empty() ? lector_->Informe(vistos)
                           : InformeConEncabezados(encabezados_, vistos, [this](int i) { return lector_->Seccion(i); });
  return texto + informeFinal_;
}

const char* CVisorAebDlg::AvisoPdf() const {
  // Seen to the end: button 1 reads "Firmar" or, when the file is only
  // shown, button 2 "Aceptar".
  return sesion_.VistoEntero() ? nullptr : "Se volcarán sólo los ficheros visualizados.";
}

void CVisorAebDlg::VerDetalle() {
  // The detail is read here on the GUI thread with the same reader, so it has to wait until the
  // main worker is idle.
  if (cuerpo_ == nullptr || trabajo_.Ocupado() || !sesion_.HayFichero()) return;
  const int fila = cuerpo_->Vista()->FilaSeleccionada();
  const qz::ui::ModeloTabla* modelo = cuerpo_->Modelo();
  if (fila < 0 || modelo == nullptr || fila >= modelo->Filas()) {
    if (plantilla_.sinSeleccion != nullptr) qz::CuadroMensaje(plantilla_.sinSeleccion, qz::TipoMensaje::Informacion);
    return;
  }
  const std::string referencia = SinBlancosDerecha(modelo->Celda(fila, 0));
  qz::lectores::Vista vista;
  // Siguiente() is one past the file on display, so 1 stands for file 0. If the read ends in a
  // FinProceso there is no view to show, and the dialog is not opened.
  if (!SinFinProceso([&] { vista = plantilla_.leeDetalle(*lector_, ruta, sesion_.Siguiente() - 1, fila); })) return;
  CDlgDetalle dialogo(*plantilla_.detalle, referencia, std::move(vista), this);
  qz::ui::EjecutaModal(dialogo);
}

void CVisorAebDlg::ResaltaDesde(TablaAeb* origen, TablaAeb* destino) {
  const int fila = origen->Vista()->FilaSeleccionada();
  const qz::ui::ModeloTabla* modelo = origen->Modelo();
  const qz::ui::ModeloTabla* otro = destino->Modelo();
  // Clearing the other list's selection below fires its own handler, which comes back here with
  // the lists swapped and stops because no row is selected. A non-null Modelo() also means that
  // the view has an adapter, which the next lines use unchecked.
  if (fila < 0 || modelo == nullptr || otro == nullptr) return;
  // The other list loses its selection and marks; this one keeps only the
  // row selected.
  destino->Vista()->clearSelection();
  destino->Vista()->Adaptador()->QuitaResaltes();
  origen->Vista()->Adaptador()->QuitaResaltes();
  // Rows match on the exact text of column 0. If rows 3 and 7 of the other list carry the key,
  // both are highlighted and the view scrolls to 3.
  const std::string clave = modelo->Celda(fila, 0);
  bool primera = true;
  for (int r = 0; r < otro->Filas(); ++r) {
    if (otro->Celda(r, 0) != clave) continue;
    destino->Vista()->Adaptador()->Resalta(r, true);
    if (primera) destino->Vista()->scrollTo(destino->Vista()->model()->index(r, 0));
    primera = false;
  }
}

void CVisorAebDlg::ProveedorElegido() {
  const int fila = proveedores_->Vista()->FilaSeleccionada();
  if (fila < 0 || trabajo_.Ocupado() || !sesion_.HayFichero() || plantilla_.muestraPagos == nullptr) return;
  // The rows are about to belong to another supplier, so a selection kept from the last one would
  // mean nothing.
  vinculada_->Vista()->clearSelection();
  plantilla_.muestraPagos(*lector_, fila);
  // A refresh is enough only while muestraPagos changes the list in place: the table still holds
  // the pointer taken in Muestra.
  vinculada_->Vista()->Refresca();
  VeAPrimeraMarca(vinculada_->Vista());
  nota_->setVisible(lector_->Modelo().aviso);
}

void CVisorAebDlg::BeneficiarioElegido(int k, int fila) {
  CPaginaOrdenante* pagina = Pagina(k);
  // While the main worker reads, the reader belongs to it and no payments may be asked for.
  if (pagina == nullptr || trabajo_.Ocupado() || !sesion_.HayFichero() || plantilla_.paginas == nullptr) return;
  // A fill still running for another beneficiary stops first.
  DetieneOtrosTrabajos();
  // Taken from the reader before the worker starts, because from Empieza on the worker is using
  // it.
  pagina->PonMarcoPagos(plantilla_.paginas->marcoPagos(*lector_, k, fila));
  // std::function needs copyable callables, which a captured unique_ptr would prevent. The shared
  // holder carries the list from the worker to the GUI thread.
  auto lista = std::make_shared<std::unique_ptr<Lista>>();
  // Captures the reader and the page description but not the dialog, so the work cannot touch the
  // window.
  trabajoPagos_.Empieza(
      [lector = lector_.get(), paginas = plantilla_.paginas, k, fila, lista] {
        *lista = std::make_unique<Lista>(paginas->pagos(*lector, k, fila, TrabajoLector::Parada()));
        TrabajoLector::PuntoDeParada();  // a list cut short by a stop is not shown
      },
      [this, k, lista](TrabajoLector::Resultado& r) {
        if (!Entrega(r)) return;
        // Looked up again by index, as the page may have gone since the work began.
        CPaginaOrdenante* p = Pagina(k);
        if (p == nullptr || !*lista) return;
        // The dialog takes ownership before the page gets its plain pointer, so the list lasts as
        // long as it is shown.
        pagos_ = std::move(*lista);
        paginaPagos_ = k;
        p->MuestraPagos(pagos_.get());
        // A wrong payment shows the note too.
        if (!pagos_->Marcas().empty()) nota_->setVisible(true);
        qz::MuestraMensajes(r.mensajes);
      });
}

// The order matters: the worker ends first, then the page lets go of the list, and only then is
// the list freed. With nothing running or shown the call has no effect.
void CVisorAebDlg::DetieneOtrosTrabajos() {
  trabajoPagos_.Detiene();
  if (CPaginaOrdenante* p = Pagina(paginaPagos_)) p->MuestraPagos(nullptr);
  pagos_.reset();
  paginaPagos_ = -1;
}

void CVisorAebDlg::AcercaDe() {
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  MuestraAcercaDe(plantilla_.tituloAcercaDe, plantilla_.botonAcercaDe,
                  {{1041, FormatoC(plantilla_.versionAcercaDe, kVersion[0], kVersion[1], kVersion[2])},
                   {1043, FormatoC(plantilla_.fechaAcercaDe, f.dia.c_str(), f.mes.c_str(), f.anio.c_str())},
                   {1042, "Copyright (C) " + f.anio + " Los autores de QuillexQZ"}});
}

}  // namespace qz::visores
