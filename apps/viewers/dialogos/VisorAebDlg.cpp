#include "apps/viewers/dialogos/VisorAebDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/DlgDetalle.h"
#include "apps/viewers/dialogos/PaginaOrdenante.h"
#include "apps/viewers/dialogos/SelectorFicheroQt.h"
#include "apps/viewers/dialogos/VisorSepaDlg.h"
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
using qz::ui::DeQString;

// A list control of the dialog: it shows a reader's list (or a list of the
// dialog's own) with the columns the list has now, and cells the dialog
// fills itself over the list's (the physical file's total).
class TablaAeb {
 public:
  TablaAeb(QWidget* padre, const ListaAeb& lista, const QRect& posicion, const qz::ui::UnidadesDialogo& u)
      : lista_(lista), vista_(CreaTabla(padre, lista.id, lista.columnas, posicion, u)) {
    Conecta();
  }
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
    modelo_.lista = lista;
    if (lista != nullptr) AjustaColumnas(*lista);
    vista_->PonModelo(lista != nullptr ? &modelo_ : nullptr);
  }
  // Shows a list of the dialog's own.
  void MuestraPropia(const qz::ui::ModeloTabla* modelo) { vista_->PonModelo(modelo); }
  void PonTextoPropio(int fila, int columna, std::string texto) {
    modelo_.propios[{fila, columna}] = std::move(texto);
    vista_->Refresca();
  }
  void QuitaTextosPropios() { modelo_.propios.clear(); }

  // Runs on every change of the selected row.
  std::function<void()> alSeleccionar;

 private:
  struct ModeloLista : qz::ui::ModeloTabla {
    const Lista* lista = nullptr;
    std::map<std::pair<int, int>, std::string> propios;
    int Filas() const override { return lista != nullptr ? lista->Filas() : 0; }
    std::string Celda(int fila, int columna) const override {
      auto p = propios.find({fila, columna});
      if (p != propios.end()) return p->second;
      return lista != nullptr ? lista->Celda(fila, columna) : std::string();
    }
    bool Marcada(int fila, int columna) const override { return lista != nullptr && lista->Marcada(fila, columna); }
  };

  // A list whose columns differ from those shown (a later phase, a title
  // the reader set) gets new columns, and the view a new selection model.
  void AjustaColumnas(const Lista& lista) {
    std::vector<std::string> titulos;
    std::vector<qz::ui::Columna> columnas = ColumnasDeLista(lista, lista_.columnas, titulos);
    if (titulos == titulos_) return;
    titulos_ = std::move(titulos);
    columnas_ = std::move(columnas);
    vista_->PonModelo(nullptr);
    vista_->PonColumnas(columnas_);
    Conecta();
  }
  void Conecta() {
    QObject::connect(vista_->selectionModel(), &QItemSelectionModel::selectionChanged, vista_, [this] {
      if (alSeleccionar) alSeleccionar();
    });
  }

  const ListaAeb& lista_;
  qz::ui::TablaMarcada* vista_;
  ModeloLista modelo_;
  std::vector<std::string> titulos_;
  std::vector<qz::ui::Columna> columnas_;
};

namespace {

constexpr int kVersion[3] = {6, 2, 7};
constexpr char kSiguiente[] = "Siguiente";
constexpr char kFirmar[] = "Firmar";
constexpr char kCancelar[] = "Cancelar";
constexpr char kAceptar[] = "Aceptar";
constexpr int kBotonDetalle = 1037;
constexpr int kPista = 1027;
constexpr QRgb kGrisPista = qRgb(128, 128, 128);

const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

QRect Rect(int x, int y, int ancho, int alto) { return kUnidades.Rect(x, y, ancho, alto); }

QPushButton* Boton(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  auto* b = new QPushButton(AQString(texto), padre);
  b->setObjectName(QStringLiteral("c%1").arg(id));
  b->setGeometry(posicion);
  b->setAutoDefault(false);
  return b;
}

QGroupBox* Marco(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  auto* m = new QGroupBox(AQString(texto), padre);
  if (id != -1) m->setObjectName(QStringLiteral("c%1").arg(id));
  m->setGeometry(posicion);
  return m;
}

struct LiberaTotales {
  void operator()(double* p) const { std::free(p); }
};

std::string SinBlancosDerecha(std::string texto) {
  texto.erase(texto.find_last_not_of(' ') + 1);
  return texto;
}

}  // namespace

CVisorAebDlg::CVisorAebDlg(const PlantillaVisorAeb& plantilla, std::unique_ptr<CLectorRegistros> lector,
                           QWidget* padre)
    : QDialog(padre), plantilla_(plantilla), lector_(std::move(lector)) {
  setObjectName(AQString(std::string("C") + plantilla.programa + "Dlg"));
  Construye();
  connect(aceptar_, &QPushButton::clicked, this, &CVisorAebDlg::OnOK);
  connect(cancelar_, &QPushButton::clicked, this, &CVisorAebDlg::OnCancel);
  connect(pdf_, &QPushButton::clicked, this, &CVisorAebDlg::OnGenerarPdf);

  // A read asked to stop ends at its next record; the first read of a
  // viewer that shows its progress reports it from there.
  lector_->PonProgreso([this](long leidos) {
    TrabajoLector::PuntoDeParada();
    if (plantilla_.progreso == nullptr || !leyendoPrimeroHilo_) return;
    leidosHilo_ = leidos;
    // At most one report on its way: the GUI thread takes the latest count.
    if (progresoPendiente_.exchange(true)) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
          progresoPendiente_ = false;
          Progreso(leidosHilo_);
        },
        Qt::QueuedConnection);
  });
}

CVisorAebDlg::~CVisorAebDlg() {
  trabajo_.Detiene();
  SueltaPagos();
  TerminaEspera();
}

CPaginaOrdenante* CVisorAebDlg::Pagina(int k) const {
  return k >= 0 && k < Paginas() ? paginas_[static_cast<std::size_t>(k)] : nullptr;
}

void CVisorAebDlg::Construye() {
  const PlantillaVisorAeb& p = plantilla_;
  setFixedSize(kUnidades.Tamano(600, 350));

  // The lists fill the dialog down to the buttons; the logical-file frame,
  // where there is one, holds them all.
  int x = 5, y = 3, ancho = 590;
  constexpr int kFin = 326;
  if (p.marcoFicheroLogico) {
    marcoFicheroLogico_ = Marco(this, 1008, "", Rect(3, 1, 594, kFin + 1));
    marcoFicheroLogico_->hide();
    x = 9;
    y = 12;
    ancho = 582;
  }
  auto hay = [&](LugarLista lugar) {
    return std::any_of(p.listas.begin(), p.listas.end(), [&](const ListaAeb& l) { return l.lugar == lugar; });
  };
  const int yAbajo = kFin - 51;
  int finCentro = hay(LugarLista::Abajo) ? yAbajo - 2 : kFin;
  if (p.progreso != nullptr) finCentro -= 12;

  auto tabla = [&](const ListaAeb& l, const QRect& r) {
    tablas_.push_back(std::make_unique<TablaAeb>(this, l, r, kUnidades));
    return tablas_.back().get();
  };
  auto marco = [&](const ListaAeb& l, int my, int mx, int mancho, int malto) {
    QGroupBox* m = Marco(this, l.idMarco, l.marco, Rect(mx, my, mancho, malto));
    marcos_.push_back(m);
    return m;
  };

  for (const ListaAeb& l : p.listas) {
    if (l.lugar != LugarLista::Arriba) continue;
    marco(l, y, x, ancho, 50);
    tabla(l, QRect(x + 5, y + 11, ancho - 10, 35));
    y += 53;
  }

  if (p.paginas != nullptr) {
    auto* m = Marco(this, -1, p.marcoPaginas, Rect(x, y, ancho, finCentro - y));
    marcos_.push_back(m);
    pestanas_ = new QTabWidget(this);
    pestanas_->setObjectName(QStringLiteral("c1017"));
    pestanas_->setGeometry(Rect(x + 5, y + 10, ancho - 10, finCentro - y - 14));
    connect(pestanas_, &QTabWidget::currentChanged, this, [this] {
      if (auto* pagina = dynamic_cast<CPaginaOrdenante*>(pestanas_->currentWidget()))
        pagina->SeleccionaPrimerBeneficiario();
    });
  } else {
    const int n = static_cast<int>(
        std::count_if(p.listas.begin(), p.listas.end(), [](const ListaAeb& l) { return l.lugar == LugarLista::Centro; }));
    const int alto = n > 0 ? (finCentro - y - 3 * (n - 1)) / n : 0;
    for (const ListaAeb& l : p.listas) {
      if (l.lugar != LugarLista::Centro) continue;
      QGroupBox* m = marco(l, y, x, ancho, alto);
      if (marcoCentro_ == nullptr) marcoCentro_ = m;
      int yLista = y + 11;
      int altoLista = y + alto - 5 - yLista;
      if (p.pista != nullptr && l.id == 1036) {
        auto* pista = new QLabel(AQString(p.pista), this);
        pista->setObjectName(QStringLiteral("c%1").arg(kPista));
        pista->setGeometry(Rect(x + 7, y + 10, ancho - 14, 9));
        qz::ui::PonColores(pista, QColor(kGrisPista));
        yLista += 10;
        altoLista -= 10;
      }
      const bool conDetalle = p.detalle != nullptr && cuerpo_ == nullptr;
      if (conDetalle) altoLista -= 17;
      TablaAeb* t = tabla(l, QRect(x + 5, yLista, ancho - 10, altoLista));
      if (conDetalle) {
        cuerpo_ = t;
        detalle_ = Boton(this, kBotonDetalle, "Ver detalle", Rect(x + ancho / 2 - 30, y + alto - 20, 60, 14));
        if (p.ayudaDetalle != nullptr) detalle_->setToolTip(AQString(p.ayudaDetalle));
        connect(detalle_, &QPushButton::clicked, this, &CVisorAebDlg::VerDetalle);
        connect(t->Vista(), &QAbstractItemView::doubleClicked, this, [this] {
          if (detalle_->isEnabled()) VerDetalle();
        });
      }
      if (l.id == 1036) proveedores_ = t;
      if (l.id == 1037) vinculada_ = t;
      y += alto + 3;
    }
  }

  if (p.progreso != nullptr) {
    leidos_ = new QLabel(AQString(p.progreso->contando), this);
    leidos_->setObjectName(QStringLiteral("c1041"));
    leidos_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    leidos_->setGeometry(Rect(x + ancho - 330, finCentro + 1, 200, 10));
    progreso_ = new QProgressBar(this);
    progreso_->setObjectName(QStringLiteral("c1021"));
    progreso_->setTextVisible(false);
    progreso_->setGeometry(Rect(x + ancho - 125, finCentro + 2, 125, 8));
    leidos_->hide();
    progreso_->hide();
  }

  const bool aLaDerecha = hay(LugarLista::AbajoDerecha);
  const int anchoAbajo = aLaDerecha ? (ancho - 5) / 2 : ancho;
  for (const ListaAeb& l : p.listas) {
    if (l.lugar != LugarLista::Abajo && l.lugar != LugarLista::AbajoDerecha) continue;
    const int xa = l.lugar == LugarLista::Abajo ? x : x + ancho - anchoAbajo;
    marco(l, yAbajo, xa, anchoAbajo, 50);
    TablaAeb* t = tabla(l, QRect(xa + 5, yAbajo + 11, anchoAbajo - 10, 35));
    if (l.lugar == LugarLista::AbajoDerecha) t->MuestraPropia(&fisico_);
  }

  pdf_ = Boton(this, p.idPdf, "Generar PDF", Rect(11, 331, 59, 14));
  pdf_->setEnabled(false);
  aceptar_ = Boton(this, 1, kFirmar, Rect(245, 331, 50, 14));
  aceptar_->setDefault(true);
  cancelar_ = Boton(this, 2, kCancelar, Rect(305, 331, 50, 14));
  nota_ = new QLabel(AQString(p.nota), this);
  nota_->setObjectName(QStringLiteral("c%1").arg(p.idNota));
  nota_->setGeometry(Rect(400, 333, 195, 10));
  nota_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  nota_->hide();

  if (proveedores_ != nullptr && vinculada_ != nullptr) {
    if (p.enlace == EnlaceListas::Resaltado) {
      proveedores_->alSeleccionar = [this] { ResaltaDesde(proveedores_, vinculada_); };
      vinculada_->alSeleccionar = [this] { ResaltaDesde(vinculada_, proveedores_); };
    } else if (p.enlace == EnlaceListas::Pagos) {
      proveedores_->alSeleccionar = [this] { ProveedorElegido(); };
    }
  }
}

int CVisorAebDlg::Ejecuta() {
  if (pdfDesatendido) {
    // Shows nothing: every logical file into the report.
    if (lector_->LeeTodos(ruta)) informe = lector_->Informe();
    return qz::IDCANCEL;
  }
  // A structural error met on the worker comes back to the dialog, which
  // ends the process from the GUI thread.
  const bool modoVisor = CTareasFicherosSEPA::ModoVisor();
  CTareasFicherosSEPA::EstableceModoVisor(false);
  SelectorFicheroQt selector;
  QWidget* principal = qz::ui::VentanaPrincipal();
  qz::ui::EstableceVentanaPrincipal(this);

  OnInitDialog();
  const int resultado = qz::ui::EjecutaModal(*this);
  trabajo_.Detiene();
  SueltaPagos();
  TerminaEspera();

  qz::ui::EstableceVentanaPrincipal(principal);
  CTareasFicherosSEPA::EstableceModoVisor(modoVisor);
  return resultado == QDialog::Accepted ? qz::IDOK : qz::IDCANCEL;
}

void CVisorAebDlg::OnInitDialog() {
  qz::ui::CCambiaFuente::Aplica(this);
  qz::ui::AnadeEntradaAcercaDe(this, plantilla_.entradaAcercaDe, [this] { AcercaDe(); });
  for (QGroupBox* m : marcos_) qz::ui::PonColores(m, QColor(qz::ui::kAzulMarco), QColor(qz::ui::kGrisMarco));
  if (marcoFicheroLogico_ != nullptr) qz::ui::PonColores(marcoFicheroLogico_, QColor(qz::ui::kAzulMarco));
  qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  AjustaAncho(nota_, width());
  setWindowTitle(AQString(std::string(plantilla_.prefijoTitulo) + CTareasFicherosSEPA::DameNombreFichero(ruta.c_str())));
  Inicio();
}

void CVisorAebDlg::Inicio() {
  struct Inicial {
    int ficheros = -1;
    std::int64_t centimos = 0;
  };
  auto inicial = std::make_shared<Inicial>();
  EmpiezaEspera();
  if (plantilla_.progreso != nullptr) {
    leyendoPrimero_ = true;
    leyendoPrimeroHilo_ = true;
    leidos_->setText(AQString(plantilla_.progreso->contando));
    progreso_->setRange(0, 0);
    leidos_->show();
    progreso_->show();
  }
  trabajo_.Empieza(
      [this, inicial, ruta = ruta] {
        inicial->ficheros = lector_->Abre(ruta, true);
        if (inicial->ficheros <= 0) return;
        if (plantilla_.totalFisico != TotalFisico::Ninguno) {
          std::unique_ptr<double, LiberaTotales> totales(plantilla_.totalFisico == TotalFisico::Totales
                                                             ? lector_->LeeImportesFicherosLogicos(ruta.c_str(), 31, 12)
                                                             : lector_->DameImportesFicherosLogicos(ruta.c_str()));
          if (!totales) throw FinProceso(lector_->UltimoCodigoFin() != 0 ? lector_->UltimoCodigoFin() : -1);
          // In cents, so that the sum of many logical files is exact.
          for (const double* t = totales.get(); *t != CENTINELA_TOTALES; ++t)
            inicial->centimos += std::llround(*t * 100);
        }
        if (plantilla_.progreso != nullptr) aLeer_ = plantilla_.progreso->cuenta(*lector_, ruta);
        lector_->LeeFicheroLogico(ruta, 0);
      },
      [this, inicial](TrabajoLector::Resultado& r) {
        FinPrimeraLectura();
        if (!Entrega(r)) return;
        if (inicial->ficheros <= 0) {
          // Not of the norm (already said), or nothing in it to show.
          qz::MuestraMensajes(r.mensajes);
          Termina(QDialog::Rejected);
          return;
        }
        cuenta_ = inicial->ficheros;
        totalFisico_ = TextoImporte(inicial->centimos);
        if (cuenta_ > 1) aceptar_->setText(AQString(kSiguiente));
        if (soloVisualizar) {
          aceptar_->hide();
          cancelar_->setText(AQString(cuenta_ < 2 ? kAceptar : kSiguiente));
        }
        if (plantilla_.marcoFicheroLogico && cuenta_ > 1) {
          encabezados_[0] = FormatoC("********** FICHERO LÓGICO 1 de %d **********\n", cuenta_);
          marcoFicheroLogico_->setTitle(AQString(FormatoC(" Fichero lógico 1 de %d ", cuenta_)));
          marcoFicheroLogico_->show();
        }
        siguiente_ = 1;
        MuestraModelo(true);
        MuestraTotalFisico();
        MuestraPaginaSeleccionada();
        ActualizaBotones();
        qz::MuestraMensajes(r.mensajes);
      });
  ActualizaBotones();
}

void CVisorAebDlg::FinPrimeraLectura() {
  if (!leyendoPrimero_) return;
  leyendoPrimero_ = false;
  leyendoPrimeroHilo_ = false;
  // The count read to its end, and the progress gone.
  leidos_->setText(AQString(plantilla_.progreso->texto(*lector_, aLeer_)));
  leidos_->hide();
  progreso_->hide();
}

void CVisorAebDlg::Progreso(long leidos) {
  if (!leyendoPrimero_ || !trabajo_.Ocupado()) return;
  const long total = aLeer_;
  if (total <= 0) return;  // still counting
  progreso_->setRange(0, static_cast<int>(std::min<long>(total, 1 << 30)));
  progreso_->setValue(static_cast<int>(std::min<long>(leidos, 1 << 30)));
  leidos_->setText(AQString(plantilla_.progreso->texto(*lector_, leidos)));
}

bool CVisorAebDlg::Entrega(TrabajoLector::Resultado& r) {
  TerminaEspera();
  if (!r.fatal) return true;
  // The file is broken: its message, then the end of the process.
  qz::MuestraMensajes(r.mensajes);
  qz::ui::FinalizaProceso(r.codigo);
  Termina(QDialog::Rejected);
  return false;
}

void CVisorAebDlg::LeeFicheroLogico(int i, std::function<void()> despues) {
  SueltaPagos();
  MuestraModelo(false);
  EmpiezaEspera();
  trabajo_.Empieza([this, i, ruta = ruta] { lector_->LeeFicheroLogico(ruta, i); },
                   [this, i, despues = std::move(despues)](TrabajoLector::Resultado& r) {
                     if (!Entrega(r)) return;
                     siguiente_ = i + 1;
                     MuestraModelo(true);
                     MuestraPaginaSeleccionada();
                     despues();
                     ActualizaBotones();
                     qz::MuestraMensajes(r.mensajes);
                   });
  ActualizaBotones();
}

void CVisorAebDlg::MuestraModelo(bool si) {
  const qz::lectores::ModeloFicheroLogico* modelo = si ? &lector_->Modelo() : nullptr;
  if (si) AjustaPaginas();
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
  if (modelo != nullptr) AjustaAncho(nota_, width());
}

void CVisorAebDlg::AjustaPaginas() {
  if (pestanas_ == nullptr) return;
  const auto& paginas = lector_->Modelo().paginas;
  const int n = static_cast<int>(paginas.size());
  while (Paginas() < n) {
    const int k = Paginas();
    auto* pagina = new CPaginaOrdenante(*plantilla_.paginas);
    pagina->alElegirBeneficiario = [this, k](int fila) { BeneficiarioElegido(k, fila); };
    paginas_.push_back(pagina);
    pestanas_->addTab(pagina, QString());
  }
  while (Paginas() > n) {
    delete paginas_.back();
    paginas_.pop_back();
  }
  for (int k = 0; k < n; ++k) pestanas_->setTabText(k, AQString(paginas[static_cast<std::size_t>(k)].titulo));
}

void CVisorAebDlg::MuestraPaginaSeleccionada() {
  if (pestanas_ == nullptr) return;
  const int k = lector_->Modelo().paginaInicial;
  if (k >= 0 && k < Paginas()) pestanas_->setCurrentIndex(k);
  if (auto* pagina = dynamic_cast<CPaginaOrdenante*>(pestanas_->currentWidget())) pagina->SeleccionaPrimerBeneficiario();
}

void CVisorAebDlg::MuestraTotalFisico() {
  if (plantilla_.totalFisico == TotalFisico::Totales) {
    for (auto& t : tablas_)
      if (t->Id() == 1019) t->PonTextoPropio(0, 3, totalFisico_);
  } else if (plantilla_.totalFisico == TotalFisico::Lista) {
    fisico_.Vacia();
    fisico_.AnadeFila({FormatoC("%i", cuenta_), totalFisico_});
    for (auto& t : tablas_)
      if (t->Id() == 1044) t->Vista()->Refresca();
  }
}

void CVisorAebDlg::ActualizaBotones() {
  const bool leyendo = trabajo_.Ocupado();
  // The focus leaves a button that is disabled for the read: on the next
  // push button, Enter would press it (and end the dialog on "Cancelar").
  if (leyendo && (aceptar_->hasFocus() || pdf_->hasFocus() || (detalle_ != nullptr && detalle_->hasFocus())))
    setFocus();
  aceptar_->setEnabled(!leyendo);
  // Paging waits for the read; ending the dialog does not.
  cancelar_->setEnabled(!leyendo || DeQString(cancelar_->text()) != kSiguiente);
  pdf_->setEnabled(!leyendo && siguiente_ > 0);
  if (detalle_ != nullptr) detalle_->setEnabled(!leyendo && siguiente_ > 0);
}

void CVisorAebDlg::EncabezaFicheroLogico(int i) {
  if (!plantilla_.marcoFicheroLogico || cuenta_ < 2) return;
  encabezados_[i] = FormatoC("\n\n********** FICHERO LÓGICO %d de %d **********\n", i + 1, cuenta_);
  marcoFicheroLogico_->setTitle(AQString(FormatoC(" Fichero lógico %d de %d ", i + 1, cuenta_)));
}

void CVisorAebDlg::OnOK() {
  if (trabajo_.Ocupado()) return;
  const std::string texto = DeQString(aceptar_->text());
  auto alFinal = [this, texto] {
    if (siguiente_ != cuenta_ || texto != kSiguiente) return false;
    aceptar_->setText(AQString(kFirmar));
    // The physical file's total closes the report of a file seen to its end.
    if (plantilla_.totalFisico == TotalFisico::Totales)
      informeFinal_ = "\n" + FormatoC("\n\nTOTAL FICHERO: %s", totalFisico_.c_str());
    return true;
  };
  if (siguiente_ > 0 && siguiente_ < cuenta_) {
    EncabezaFicheroLogico(siguiente_);
    LeeFicheroLogico(siguiente_, [this, alFinal] {
      MuestraTotalFisico();
      alFinal();
    });
    return;
  }
  if (alFinal()) return;
  if (texto == kFirmar) Termina(QDialog::Accepted);
}

void CVisorAebDlg::OnCancel() {
  const std::string texto = DeQString(cancelar_->text());
  if (texto == kAceptar || texto == kCancelar) {
    Termina(QDialog::Rejected);
    return;
  }
  // "Siguiente": the file is only shown, and pages on this button.
  if (trabajo_.Ocupado()) return;
  if (siguiente_ > 0 && siguiente_ < cuenta_) {
    // The physical file's total is shown only with what button 1 reads.
    for (auto& t : tablas_) t->QuitaTextosPropios();
    EncabezaFicheroLogico(siguiente_);
    LeeFicheroLogico(siguiente_, [this] {
      if (siguiente_ == cuenta_) cancelar_->setText(AQString(kAceptar));
    });
  } else if (siguiente_ == cuenta_) {
    cancelar_->setText(AQString(kAceptar));
  }
}

void CVisorAebDlg::reject() { OnCancel(); }

void CVisorAebDlg::closeEvent(QCloseEvent* evento) {
  if (plantilla_.cierreComoBoton2) {
    OnCancel();
    if (isVisible()) evento->ignore();
    else evento->accept();
    return;
  }
  Termina(QDialog::Rejected);
  evento->accept();
}

void CVisorAebDlg::Termina(int resultado) {
  trabajo_.Detiene();
  SueltaPagos();
  FinPrimeraLectura();
  TerminaEspera();
  QDialog::done(resultado);
}

std::string CVisorAebDlg::InformeVisualizado() const {
  std::string texto;
  if (encabezados_.empty()) {
    texto = lector_->Informe(siguiente_);
  } else {
    for (int i = 0; i < siguiente_; ++i) {
      auto e = encabezados_.find(i);
      if (e != encabezados_.end()) texto += e->second;
      texto += lector_->Seccion(i);
    }
  }
  return texto + informeFinal_;
}

void CVisorAebDlg::OnGenerarPdf() {
  if (trabajo_.Ocupado() || siguiente_ <= 0) return;
  // Only what the user has seen goes into the report.
  const std::string uno = DeQString(aceptar_->text());
  const std::string dos = DeQString(cancelar_->text());
  if (siguiente_ != cuenta_ || (uno != kFirmar && dos != kAceptar))
    qz::CuadroMensaje("Se volcarán sólo los ficheros visualizados.", qz::TipoMensaje::Informacion);
  std::string texto = InformeVisualizado();
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  try {
    lector_->GeneraPDF(CTareasFicherosSEPA::DameNombreFichero(ruta.c_str()), &texto, 1);
  } catch (const FinProceso& fin) {
    QApplication::restoreOverrideCursor();
    qz::ui::FinalizaProceso(fin.Codigo());
    Termina(QDialog::Rejected);
    return;
  }
  QApplication::restoreOverrideCursor();
}

void CVisorAebDlg::VerDetalle() {
  if (cuerpo_ == nullptr || trabajo_.Ocupado() || siguiente_ <= 0) return;
  const int fila = cuerpo_->Vista()->FilaSeleccionada();
  const qz::ui::ModeloTabla* modelo = cuerpo_->Modelo();
  if (fila < 0 || modelo == nullptr || fila >= modelo->Filas()) {
    if (plantilla_.sinSeleccion != nullptr) qz::CuadroMensaje(plantilla_.sinSeleccion, qz::TipoMensaje::Informacion);
    return;
  }
  const std::string referencia = SinBlancosDerecha(modelo->Celda(fila, 0));
  qz::lectores::Vista vista;
  try {
    vista = plantilla_.leeDetalle(*lector_, ruta, siguiente_ - 1, fila);
  } catch (const FinProceso& fin) {
    qz::ui::FinalizaProceso(fin.Codigo());
    Termina(QDialog::Rejected);
    return;
  }
  CDlgDetalle dialogo(*plantilla_.detalle, referencia, std::move(vista), this);
  qz::ui::EjecutaModal(dialogo);
}

void CVisorAebDlg::ResaltaDesde(TablaAeb* origen, TablaAeb* destino) {
  const int fila = origen->Vista()->FilaSeleccionada();
  const qz::ui::ModeloTabla* modelo = origen->Modelo();
  const qz::ui::ModeloTabla* otro = destino->Modelo();
  if (fila < 0 || modelo == nullptr || otro == nullptr) return;
  // The other list loses its selection and marks; this one keeps only the
  // row selected.
  destino->Vista()->clearSelection();
  destino->Vista()->Adaptador()->QuitaResaltes();
  origen->Vista()->Adaptador()->QuitaResaltes();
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
  if (fila < 0 || trabajo_.Ocupado() || siguiente_ <= 0 || plantilla_.muestraPagos == nullptr) return;
  vinculada_->Vista()->clearSelection();
  plantilla_.muestraPagos(*lector_, fila);
  vinculada_->Vista()->Refresca();
  nota_->setVisible(lector_->Modelo().aviso);
  AjustaAncho(nota_, width());
}

void CVisorAebDlg::BeneficiarioElegido(int k, int fila) {
  CPaginaOrdenante* pagina = Pagina(k);
  if (pagina == nullptr || trabajo_.Ocupado() || siguiente_ <= 0 || plantilla_.paginas == nullptr) return;
  // A fill still running for another beneficiary stops first.
  SueltaPagos();
  pagina->PonMarcoPagos(plantilla_.paginas->marcoPagos(*lector_, k, fila));
  auto lista = std::make_shared<std::unique_ptr<Lista>>();
  trabajoPagos_.Empieza(
      [lector = lector_.get(), paginas = plantilla_.paginas, k, fila, lista] {
        *lista = std::make_unique<Lista>(paginas->pagos(*lector, k, fila, TrabajoLector::Parada()));
        TrabajoLector::PuntoDeParada();  // a list cut short by a stop is not shown
      },
      [this, k, lista](TrabajoLector::Resultado& r) {
        if (!Entrega(r)) return;
        CPaginaOrdenante* p = Pagina(k);
        if (p == nullptr || !*lista) return;
        pagos_ = std::move(*lista);
        paginaPagos_ = k;
        p->MuestraPagos(pagos_.get());
        // A wrong payment shows the note too.
        if (!pagos_->Marcas().empty()) nota_->setVisible(true);
        qz::MuestraMensajes(r.mensajes);
      });
}

void CVisorAebDlg::SueltaPagos() {
  trabajoPagos_.Detiene();
  if (CPaginaOrdenante* p = Pagina(paginaPagos_)) p->MuestraPagos(nullptr);
  pagos_.reset();
  paginaPagos_ = -1;
}

void CVisorAebDlg::AcercaDe() {
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  qz::ui::PlantillaAcercaDe p;
  p.titulo = plantilla_.tituloAcercaDe;
  p.tamano = QSize(247, 59);
  p.icono = QRect(11, 17, 21, 20);
  p.lineas = {
      {1041, FormatoC(plantilla_.versionAcercaDe, kVersion[0], kVersion[1], kVersion[2]), QRect(40, 6, 200, 8)},
      {1043, FormatoC(plantilla_.fechaAcercaDe, f.dia.c_str(), f.mes.c_str(), f.anio.c_str()), QRect(40, 17, 200, 8)},
      {1042, "Copyright (C) " + f.anio + " Los autores de QuillexQZ", QRect(40, 28, 200, 8)},
  };
  p.textoBoton = plantilla_.botonAcercaDe;
  p.boton = QRect(190, 40, 50, 14);
  qz::ui::CAboutDlg caja(p, this);
  qz::ui::EjecutaModal(caja);
}

void CVisorAebDlg::EmpiezaEspera() {
  if (cursorEspera_) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursorEspera_ = true;
}

void CVisorAebDlg::TerminaEspera() {
  if (!cursorEspera_) return;
  QApplication::restoreOverrideCursor();
  cursorEspera_ = false;
}

}  // namespace qz::visores
