#include "apps/viewers/dialogos/VisorSepaDlg.h"

#include <QBoxLayout>
#include <QGroupBox>
#include <QLabel>
#include <QTabWidget>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/DlgDetalle.h"
#include "apps/viewers/dialogos/DlgTabCtrl.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Colores.h"
#include "ui/common/DialogoEspera.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::lectores::CLectorRegistros;
using qz::ui::AQString;

namespace {

constexpr int kVersion[3] = {6, 2, 0};

const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

MarcoColor* Marco(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  return CreaMarco(padre, id, texto, posicion, kUnidades);
}

// A wait window whose work runs on a worker: cancelling it stops that
// work first (then the window ends the process with 1).
class EsperaDetenible : public qz::ui::CWaitDialog {
 public:
  EsperaDetenible(std::atomic<int>* sigue, const char* titulo, const char* texto, std::function<void()> antes,
                  std::function<void()> despues)
      : CWaitDialog(sigue, titulo, texto), antes_(std::move(antes)), despues_(std::move(despues)) {}

 protected:
  void reject() override {
    antes_();
    CWaitDialog::reject();
    despues_();  // only when the end of the process did not end everything
  }

 private:
  std::function<void()> antes_;
  std::function<void()> despues_;
};

}  // namespace

CVisorSepaDlg::CVisorSepaDlg(const PlantillaVisorSepa& plantilla, std::unique_ptr<CLectorRegistros> lector,
                             QWidget* padre)
    : CDlgVisor(std::move(lector), padre), plantilla_(plantilla) {
  setObjectName(QStringLiteral("CVisorSepaDlg"));
  // The template's size, which the user may change: the pages take what
  // the window gains.
  const int alto = plantilla.altoPestanas;
  const int abajo = 65 + alto + 10;  // the totals' group boxes
  resize(kUnidades.Tamano(plantilla.ancho, abajo + 77));

  auto marco = [&](int id, const char* texto, QWidget* dentro, int estira = 0) {
    MarcoColor* m = Marco(this, id, texto, QRect());
    marcos_.push_back(m);
    auto* interior = new QVBoxLayout(m);
    interior->setContentsMargins(6, 4, 6, 6);
    interior->addWidget(dentro, estira);
    return m;
  };
  auto unaFila = [&](int id, ColumnasUi columnas) {
    qz::ui::TablaMarcada* t = CreaTabla(this, id, columnas, QRect(), kUnidades);
    FijaAltoUnaFila(t);
    return t;
  };

  // The reader's lists take the columns it declares when they are shown.
  cabecera_ = std::make_unique<TablaLector>(1038, unaFila(1038, {}));
  pestanas_ = new QTabWidget(this);
  pestanas_->setObjectName(QStringLiteral("c1017"));
  totales_ = std::make_unique<TablaLector>(1019, unaFila(1019, {}));
  // Their titles are in sight while the first read runs.
  for (const qz::lectores::Lista& l : lector_->Modelo().listas) {
    if (l.Id() == 1038) cabecera_->PonColumnasDe(l);
    if (l.Id() == 1019) totales_->PonColumnasDe(l);
  }
  vistaFisico_ = unaFila(plantilla.idTotalesFisicos, plantilla.fisico);
  vistaFisico_->PonModelo(&fisico_);

  auto* todo = new QVBoxLayout(this);
  todo->setContentsMargins(8, 6, 8, 8);
  todo->addWidget(marco(1002, plantilla.marcoCabecera, cabecera_->Vista()));
  todo->addWidget(marco(1016, plantilla.marcoPaginas, pestanas_, 1), 1);
  auto* totales = new QHBoxLayout;
  totales->addWidget(marco(1018, plantilla.marcoTotalLogico, totales_->Vista()), 1);
  totales->addWidget(marco(plantilla.idMarcoFisico, plantilla.marcoTotalFisico, vistaFisico_), 1);
  todo->addLayout(totales);

  CreaBotones({1050, plantilla.textoPdf, QRect(11, abajo + 58, 59, 14), QRect(207, abajo + 58, 50, 14),
               QRect(261, abajo + 58, 50, 14), 1047, plantilla.nota, QRect(327, abajo + 52, 180, 15)});
  todo->addLayout(FilaBotones());

  // SEPA 19: a page shown for the first time shows its first block's debits.
  connect(pestanas_, &QTabWidget::currentChanged, this, [this] {
    if (auto* pagina = dynamic_cast<CDlgTabCtrl*>(pestanas_->currentWidget())) pagina->SeleccionaPrimerBloque();
  });

  // A read that is asked to stop ends at its next record.
  lector_->PonProgreso([](long) { TrabajoLector::PuntoDeParada(); });
}

CVisorSepaDlg::~CVisorSepaDlg() { DetieneTodo(); }

int CVisorSepaDlg::Paginas() const { return static_cast<int>(paginas_.size()); }

CDlgTabCtrl* CVisorSepaDlg::Pagina(int k) const {
  return k >= 0 && k < Paginas() ? paginas_[static_cast<std::size_t>(k)] : nullptr;
}

void CVisorSepaDlg::OnInitDialog() {
  qz::ui::CCambiaFuente::Aplica(this);
  qz::ui::AnadeEntradaAcercaDe(this, plantilla_.entradaAcercaDe, [this] { AcercaDe(); });
  // The group boxes' captions alone: what they hold keeps its colours.
  for (MarcoColor* m : marcos_) {
    if (plantilla_.sepa19) m->PonTitulo(QColor(qz::ui::kAzulMarco), QColor(qz::ui::kGrisMarco));
    else m->PonTitulo(QColor(qz::ui::kAzul), QColor(), true);  // blue, in a bold copy of the dialog's font
  }
  qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  setWindowTitle(AQString(std::string(plantilla_.prefijoTitulo) + CTareasFicherosSEPA::DameNombreFichero(ruta.c_str())));
  AjustaPaginas();
  if (plantilla_.sepa19) {
    // The SEPA 19 viewers read their first logical file behind a wait
    // window; cancelling it gives up on the file.
    sigue_ = 1;
    auto espera = std::make_unique<EsperaDetenible>(
        &sigue_, plantilla_.programa, nullptr, [this] { trabajo_.Detiene(); }, [this] { Termina(QDialog::Rejected); });
    espera->Muestra();
    ventanaEspera_ = std::move(espera);
  }
  auto centimos = std::make_shared<std::int64_t>(0);
  LeePrimero(
      [this, centimos, ruta = ruta] {
        *centimos = CentimosTotales(lector_->DameCentimosFicherosLogicos(ruta.c_str()), *lector_);
      },
      [this, centimos] {
        fisico_.Vacia();
        fisico_.AnadeFila({qz::texto::FormatoC("%i", sesion_.Ficheros()), TextoImporte(*centimos)});
        vistaFisico_->Refresca();
      });
}

void CVisorSepaDlg::AjustaPaginas() {
  const auto& paginas = lector_->Modelo().paginas;
  const int n = static_cast<int>(paginas.size());
  while (Paginas() < n) {
    const int k = Paginas();
    auto* pagina = new CDlgTabCtrl(DisenoPagina(plantilla_, k));
    pagina->alPedirDetalle = [this, k](int fila, const std::string& texto) { AbreDetalle(k, -1, fila, texto); };
    pagina->alElegirBloque = [this, k](int bloque) { ElijeBloque(k, bloque); };
    pagina->alPedirDetalleAdeudo = [this, k](int bloque, int adeudo, const std::string& texto) {
      AbreDetalle(k, bloque, adeudo, texto);
    };
    paginas_.push_back(pagina);
    pestanas_->addTab(pagina, QString());
  }
  while (Paginas() > n) {
    delete paginas_.back();
    paginas_.pop_back();
  }
  adeudos_.resize(static_cast<std::size_t>(n));
  for (int k = 0; k < n; ++k) pestanas_->setTabText(k, AQString(paginas[static_cast<std::size_t>(k)].titulo));
}

void CVisorSepaDlg::CierraEspera() {
  if (auto* espera = dynamic_cast<qz::ui::CWaitDialog*>(ventanaEspera_.get())) espera->Cierra();
}

void CVisorSepaDlg::MuestraModelo(bool si) {
  const qz::lectores::ModeloFicheroLogico* modelo = si ? &lector_->Modelo() : nullptr;
  if (si) AjustaPaginas();
  cabecera_->Muestra(modelo != nullptr ? &modelo->listas : nullptr);
  totales_->Muestra(modelo != nullptr ? &modelo->listas : nullptr);
  for (int k = 0; k < Paginas(); ++k)
    paginas_[static_cast<std::size_t>(k)]->Muestra(modelo != nullptr ? &modelo->paginas[static_cast<std::size_t>(k)]
                                                                     : nullptr);
  // The note belongs to the logical file on display.
  nota_->setVisible(modelo != nullptr && modelo->aviso);
}

void CVisorSepaDlg::MuestraPaginaSeleccionada() {
  const int k = lector_->Modelo().paginaInicial;
  if (k >= 0 && k < Paginas()) pestanas_->setCurrentIndex(k);
  if (auto* pagina = dynamic_cast<CDlgTabCtrl*>(pestanas_->currentWidget())) {
    pagina->setFocus();
    // SEPA 19: the first block's debits at once.
    pagina->SeleccionaPrimerBloque();
  }
}

QWidget* CVisorSepaDlg::FocoDuranteLectura() { return pestanas_; }

const char* CVisorSepaDlg::AvisoPdf() const {
  if (sesion_.TodosLeidos()) return nullptr;
  return plantilla_.sepa19 ? "Se imprimirán únicamente los ficheros lógicos que se han visualizado."
                           : "Se volcarán sólo los ficheros visualizados.";
}

qz::TipoMensaje CVisorSepaDlg::TipoAvisoPdf() const {
  return plantilla_.sepa19 ? qz::TipoMensaje::Sencillo : qz::TipoMensaje::Informacion;
}

std::unique_ptr<QDialog> CVisorSepaDlg::EsperaPdf(std::function<void()> alCancelar) {
  if (!plantilla_.sepa19) return nullptr;
  // Cancelling it gives up on the file, as the first read's does.
  sigue_ = 1;
  auto espera = std::make_unique<EsperaDetenible>(
      &sigue_, plantilla_.programa, "Generando el contenido del PDF,\nla operación puede tardar.\n\nPor favor, espere...",
      std::move(alCancelar), [this] { Termina(QDialog::Rejected); });
  espera->Muestra();
  return espera;
}

std::string CVisorSepaDlg::InformeVisualizado() const {
  std::string texto;
  // A large file's report comes in many chunks: on the worker, a stop
  // (the wait window cancelled) ends it at the next one.
  lector_->EscribeInforme(
      [&texto](std::string_view trozo) {
        TrabajoLector::PuntoDeParada();
        texto += trozo;
      },
      sesion_.Siguiente());
  return texto;
}

void CVisorSepaDlg::AbreDetalle(int pagina, int bloque, int fila, const std::string& texto) {
  const PlantillaDetalle* detalle = DetallePagina(plantilla_, pagina);
  if (detalle == nullptr || trabajo_.Ocupado() || !sesion_.HayFichero()) return;
  qz::lectores::Vista vista;
  if (!SinFinProceso([&] { vista = plantilla_.detalle(*lector_, ruta, sesion_.Siguiente() - 1, pagina, bloque, fila); }))
    return;
  CDlgDetalle dialogo(*detalle, texto, std::move(vista), this);
  qz::ui::EjecutaModal(dialogo);
}

void CVisorSepaDlg::ElijeBloque(int k, int bloque) {
  CDlgTabCtrl* pagina = Pagina(k);
  if (pagina == nullptr || trabajo_.Ocupado() || !sesion_.HayFichero()) return;
  if (plantilla_.preparaAdeudos != nullptr) {
    // On the worker; a fill still running for another block stops first.
    trabajoAdeudos_.Detiene();
    pagina->MuestraAdeudos(nullptr);
    adeudos_[static_cast<std::size_t>(k)].reset();
    RellenoAdeudos relleno = plantilla_.preparaAdeudos(*lector_, k, bloque);
    auto lista = std::make_shared<std::unique_ptr<qz::lectores::Lista>>();
    trabajoAdeudos_.Empieza(
        [relleno = std::move(relleno), lista] {
          *lista = std::make_unique<qz::lectores::Lista>(relleno(TrabajoLector::Parada()));
          TrabajoLector::PuntoDeParada();  // a list cut short by a stop is not shown
        },
        [this, k, lista](TrabajoLector::Resultado& r) {
          if (!Entrega(r)) return;
          CDlgTabCtrl* p = Pagina(k);
          if (p == nullptr || !*lista) return;
          auto& propia = adeudos_[static_cast<std::size_t>(k)];
          propia = std::move(*lista);
          p->MuestraAdeudos(propia.get());
          // A wrong debit shows the note too.
          if (!propia->Marcas().empty()) nota_->setVisible(true);
          qz::MuestraMensajes(r.mensajes);
        });
    return;
  }
  if (plantilla_.muestraAdeudos == nullptr) return;
  if (!SinFinProceso([&] { plantilla_.muestraAdeudos(*lector_, k, bloque); })) return;
  pagina->ActualizaAdeudos();
  nota_->setVisible(lector_->Modelo().aviso);
}

void CVisorSepaDlg::DetieneOtrosTrabajos() {
  trabajoAdeudos_.Detiene();
  for (int k = 0; k < Paginas(); ++k) paginas_[static_cast<std::size_t>(k)]->MuestraAdeudos(nullptr);
  for (auto& lista : adeudos_) lista.reset();
}

void CVisorSepaDlg::AcercaDe() {
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  MuestraAcercaDe(plantilla_.tituloAcercaDe, "Aceptar",
                  {{1041, qz::texto::FormatoC(plantilla_.versionAcercaDe, kVersion[0], kVersion[1], kVersion[2])},
                   {1042, "Copyright (C) " + f.anio + " Los autores de QuillexQZ"},
                   {1043, "Fecha de compilación: " + f.dia + " de " + f.mes + ". de " + f.anio + "."}});
}

}  // namespace qz::visores
