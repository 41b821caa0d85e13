#include "apps/viewers/dialogos/VisorSepaDlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/DlgDetalle.h"
#include "apps/viewers/dialogos/DlgTabCtrl.h"
#include "apps/viewers/dialogos/SelectorFicheroQt.h"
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
using qz::ui::DeQString;

namespace {

constexpr int kVersion[3] = {6, 2, 0};
constexpr char kSiguiente[] = "Siguiente";
constexpr char kFirmar[] = "Firmar";
constexpr char kCancelar[] = "Cancelar";
constexpr char kAceptar[] = "Aceptar";

const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

QRect Rect(int x, int y, int ancho, int alto) { return kUnidades.Rect(x, y, ancho, alto); }

QPushButton* Boton(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  auto* b = new QPushButton(AQString(texto), padre);
  b->setObjectName(QStringLiteral("c%1").arg(id));
  b->setGeometry(posicion);
  return b;
}

QGroupBox* Marco(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  auto* m = new QGroupBox(AQString(texto), padre);
  if (id != -1) m->setObjectName(QStringLiteral("c%1").arg(id));
  m->setGeometry(posicion);
  return m;
}

// The wait window of the first read: cancelling it stops the read first
// (then the window ends the process with 1).
class EsperaLectura : public qz::ui::CWaitDialog {
 public:
  EsperaLectura(std::atomic<int>* sigue, const char* titulo, std::function<void()> antes, std::function<void()> despues)
      : CWaitDialog(sigue, titulo), antes_(std::move(antes)), despues_(std::move(despues)) {}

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

struct LiberaTotales {
  void operator()(double* p) const { std::free(p); }
};

}  // namespace

std::string TextoImporte(std::int64_t centimos) {
  const std::int64_t absoluto = centimos < 0 ? -centimos : centimos;
  std::string texto = centimos < 0 ? std::string(1, '-') : std::string();
  texto += CTareasFicherosSEPA::FormateaNumeroMiles(absoluto / 100);
  texto += qz::texto::FormatoC(",%02d", static_cast<int>(absoluto % 100));
  return texto;
}

CVisorSepaDlg::CVisorSepaDlg(const PlantillaVisorSepa& plantilla, std::unique_ptr<CLectorRegistros> lector,
                             QWidget* padre)
    : QDialog(padre), plantilla_(plantilla), lector_(std::move(lector)) {
  setObjectName(QStringLiteral("CVisorSepaDlg"));
  // Below the pages everything follows the height of the tab control.
  const int alto = plantilla.altoPestanas;
  const int abajo = 65 + alto + 10;  // the totals' group boxes
  setFixedSize(kUnidades.Tamano(plantilla.ancho, abajo + 77));

  marcos_.push_back(Marco(this, 1002, plantilla.marcoCabecera, Rect(5, 5, 500, 50)));
  marcos_.push_back(Marco(this, 1016, plantilla.marcoPaginas, Rect(5, 55, 500, alto + 14)));
  marcos_.push_back(Marco(this, 1018, plantilla.marcoTotalLogico, Rect(6, abajo, 255, 50)));
  marcos_.push_back(Marco(this, plantilla.idMarcoFisico, plantilla.marcoTotalFisico, Rect(266, abajo, 240, 50)));

  cabecera_ = std::make_unique<TablaLector>(1038, CreaTabla(this, 1038, plantilla.cabecera, QRect(10, 15, 490, 35),
                                                            kUnidades));
  pestanas_ = new QTabWidget(this);
  pestanas_->setObjectName(QStringLiteral("c1017"));
  pestanas_->setGeometry(Rect(10, 65, 490, alto));
  totales_ = std::make_unique<TablaLector>(
      1019, CreaTabla(this, 1019, plantilla.totales, QRect(11, abajo + 10, 245, 35), kUnidades));
  vistaFisico_ =
      CreaTabla(this, plantilla.idTotalesFisicos, plantilla.fisico, QRect(271, abajo + 10, 230, 35), kUnidades);
  vistaFisico_->PonModelo(&fisico_);

  pdf_ = Boton(this, 1050, plantilla.textoPdf, Rect(11, abajo + 58, 59, 14));
  pdf_->setEnabled(false);
  aceptar_ = Boton(this, 1, kFirmar, Rect(207, abajo + 58, 50, 14));
  aceptar_->setDefault(true);
  cancelar_ = Boton(this, 2, kCancelar, Rect(261, abajo + 58, 50, 14));
  nota_ = new QLabel(AQString(plantilla.nota), this);
  nota_->setObjectName(QStringLiteral("c1047"));
  nota_->setGeometry(Rect(327, abajo + 52, 180, 15));
  nota_->setAlignment(Qt::AlignRight | Qt::AlignTop);
  nota_->hide();

  // SEPA 19: a page shown for the first time shows its first block's debits.
  connect(pestanas_, &QTabWidget::currentChanged, this, [this] {
    if (auto* pagina = dynamic_cast<CDlgTabCtrl*>(pestanas_->currentWidget())) pagina->SeleccionaPrimerBloque();
  });
  connect(aceptar_, &QPushButton::clicked, this, &CVisorSepaDlg::OnOK);
  connect(cancelar_, &QPushButton::clicked, this, &CVisorSepaDlg::OnCancel);
  connect(pdf_, &QPushButton::clicked, this, &CVisorSepaDlg::OnGenerarPdf);

  // A read that is asked to stop ends at its next record.
  lector_->PonProgreso([](long) { TrabajoLector::PuntoDeParada(); });
}

CVisorSepaDlg::~CVisorSepaDlg() {
  trabajo_.Detiene();
  trabajoAdeudos_.Detiene();
  TerminaEspera();
}

int CVisorSepaDlg::Paginas() const { return static_cast<int>(paginas_.size()); }

CDlgTabCtrl* CVisorSepaDlg::Pagina(int k) const {
  return k >= 0 && k < Paginas() ? paginas_[static_cast<std::size_t>(k)] : nullptr;
}

int CVisorSepaDlg::Ejecuta() {
  if (pdfDesatendido) {
    // Shows nothing: every logical file into the report.
    if (lector_->LeeTodos(ruta)) informe = lector_->Informe();
    return qz::IDCANCEL;
  }
  // A structural error met on the worker comes back to the dialog, which
  // ends the process from the GUI thread (not from the worker, while the
  // window still runs).
  const bool modoVisor = CTareasFicherosSEPA::ModoVisor();
  CTareasFicherosSEPA::EstableceModoVisor(false);
  SelectorFicheroQt selector;
  QWidget* principal = qz::ui::VentanaPrincipal();
  qz::ui::EstableceVentanaPrincipal(this);

  OnInitDialog();
  const int resultado = qz::ui::EjecutaModal(*this);
  trabajo_.Detiene();
  trabajoAdeudos_.Detiene();
  TerminaEspera();

  qz::ui::EstableceVentanaPrincipal(principal);
  CTareasFicherosSEPA::EstableceModoVisor(modoVisor);
  return resultado == QDialog::Accepted ? qz::IDOK : qz::IDCANCEL;
}

void CVisorSepaDlg::OnInitDialog() {
  qz::ui::CCambiaFuente::Aplica(this);
  qz::ui::AnadeEntradaAcercaDe(this, plantilla_.entradaAcercaDe, [this] { AcercaDe(); });
  if (plantilla_.sepa19) {
    for (QGroupBox* m : marcos_) qz::ui::PonColores(m, QColor(qz::ui::kAzulMarco), QColor(qz::ui::kGrisMarco));
  } else {
    // Blue captions in a bold copy of the dialog's font.
    QFont negrita = font();
    negrita.setBold(true);
    for (QGroupBox* m : marcos_) {
      qz::ui::PonColores(m, QColor(qz::ui::kAzul));
      m->setFont(negrita);
    }
  }
  qz::ui::PonColores(nota_, QColor(qz::ui::kRojo));
  AjustaAncho(nota_, width());
  setWindowTitle(AQString(std::string(plantilla_.prefijoTitulo) + CTareasFicherosSEPA::DameNombreFichero(ruta.c_str())));
  AjustaPaginas();
  Inicio();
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

void CVisorSepaDlg::Inicio() {
  struct Inicial {
    int ficheros = -1;
    std::int64_t centimos = 0;
  };
  auto inicial = std::make_shared<Inicial>();
  EmpiezaEspera();
  if (plantilla_.sepa19) {
    // The SEPA 19 viewers read their first logical file behind a wait
    // window; cancelling it gives up on the file.
    sigue_ = 1;
    auto espera = std::make_unique<EsperaLectura>(
        &sigue_, plantilla_.programa, [this] { trabajo_.Detiene(); }, [this] { Termina(QDialog::Rejected); });
    espera->Muestra();
    ventanaEspera_ = std::move(espera);
  }
  trabajo_.Empieza(
      [this, inicial, ruta = ruta] {
        inicial->ficheros = lector_->Abre(ruta, true);
        if (inicial->ficheros <= 0) return;
        std::unique_ptr<double, LiberaTotales> totales(lector_->DameImportesFicherosLogicos(ruta.c_str()));
        if (!totales) throw FinProceso(lector_->UltimoCodigoFin() != 0 ? lector_->UltimoCodigoFin() : -1);
        // In cents, so that the sum of many logical files is exact.
        for (const double* t = totales.get(); *t != CENTINELA_TOTALES; ++t) inicial->centimos += std::llround(*t * 100);
        lector_->LeeFicheroLogico(ruta, 0);
      },
      [this, inicial](TrabajoLector::Resultado& r) {
        if (!Entrega(r)) return;
        if (inicial->ficheros <= 0) {
          // Not of the norm (already said), or nothing in it to show.
          qz::MuestraMensajes(r.mensajes);
          Termina(QDialog::Rejected);
          return;
        }
        cuenta_ = inicial->ficheros;
        fisico_.Vacia();
        fisico_.AnadeFila({qz::texto::FormatoC("%i", cuenta_), TextoImporte(inicial->centimos)});
        vistaFisico_->Refresca();
        if (cuenta_ > 1) aceptar_->setText(AQString(kSiguiente));
        if (soloVisualizar) {
          aceptar_->hide();
          cancelar_->setText(AQString(cuenta_ < 2 ? kAceptar : kSiguiente));
        }
        siguiente_ = 1;
        MuestraModelo(true);
        MuestraPaginaSeleccionada();
        ActualizaBotones();
        qz::MuestraMensajes(r.mensajes);
      });
  ActualizaBotones();
}

bool CVisorSepaDlg::Entrega(TrabajoLector::Resultado& r) {
  TerminaEspera();
  if (auto* espera = dynamic_cast<qz::ui::CWaitDialog*>(ventanaEspera_.get())) espera->Cierra();
  if (!r.fatal) return true;
  // The file is broken: its message, then the end of the process.
  qz::MuestraMensajes(r.mensajes);
  qz::ui::FinalizaProceso(r.codigo);
  Termina(QDialog::Rejected);
  return false;
}

void CVisorSepaDlg::LeeFicheroLogico(int i, std::function<void()> despues) {
  SueltaAdeudos();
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

void CVisorSepaDlg::ActualizaBotones() {
  const bool leyendo = trabajo_.Ocupado();
  // The focus leaves a button that is disabled for the read: on the next
  // push button, Enter would press it (and end the dialog on "Cancelar").
  if (leyendo && (aceptar_->hasFocus() || pdf_->hasFocus())) pestanas_->setFocus();
  aceptar_->setEnabled(!leyendo);
  // Paging waits for the read; ending the dialog does not.
  cancelar_->setEnabled(!leyendo || DeQString(cancelar_->text()) != kSiguiente);
  pdf_->setEnabled(!leyendo && siguiente_ > 0);
}

void CVisorSepaDlg::OnOK() {
  if (trabajo_.Ocupado()) return;
  const std::string texto = DeQString(aceptar_->text());
  if (siguiente_ > 0 && siguiente_ < cuenta_) {
    LeeFicheroLogico(siguiente_, [this, texto] {
      if (siguiente_ == cuenta_ && texto == kSiguiente) aceptar_->setText(AQString(kFirmar));
    });
    return;
  }
  if (siguiente_ == cuenta_ && texto == kSiguiente) {
    aceptar_->setText(AQString(kFirmar));
    return;
  }
  if (texto == kFirmar) Termina(QDialog::Accepted);
}

void CVisorSepaDlg::OnCancel() {
  const std::string texto = DeQString(cancelar_->text());
  if (texto == kAceptar || texto == kCancelar) {
    Termina(QDialog::Rejected);
    return;
  }
  // "Siguiente": the file is only shown, and pages on this button.
  if (trabajo_.Ocupado()) return;
  if (siguiente_ > 0 && siguiente_ < cuenta_) {
    LeeFicheroLogico(siguiente_, [this] {
      if (siguiente_ == cuenta_) cancelar_->setText(AQString(kAceptar));
    });
  } else if (siguiente_ == cuenta_) {
    cancelar_->setText(AQString(kAceptar));
  }
}

void CVisorSepaDlg::reject() { OnCancel(); }

void CVisorSepaDlg::closeEvent(QCloseEvent* evento) {
  // The close box ends the dialog whatever button 2 reads; it never pages.
  Termina(QDialog::Rejected);
  evento->accept();
}

void CVisorSepaDlg::Termina(int resultado) {
  trabajo_.Detiene();
  trabajoAdeudos_.Detiene();
  TerminaEspera();
  if (auto* espera = dynamic_cast<qz::ui::CWaitDialog*>(ventanaEspera_.get())) espera->Cierra();
  QDialog::done(resultado);
}

void CVisorSepaDlg::OnGenerarPdf() {
  if (trabajo_.Ocupado() || siguiente_ <= 0) return;
  // Only what the user has seen goes into the report.
  if (siguiente_ < cuenta_) {
    if (plantilla_.sepa19)
      qz::CuadroMensaje("Se imprimirán únicamente los ficheros lógicos que se han visualizado.",
                        qz::TipoMensaje::Informacion);
    else
      qz::CuadroMensaje("Se volcarán sólo los ficheros visualizados.", qz::TipoMensaje::Informacion);
  }
  std::string texto = lector_->Informe(siguiente_);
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

void CVisorSepaDlg::AbreDetalle(int pagina, int bloque, int fila, const std::string& texto) {
  const PlantillaDetalle* detalle = DetallePagina(plantilla_, pagina);
  if (detalle == nullptr || trabajo_.Ocupado() || siguiente_ <= 0) return;
  qz::lectores::Vista vista;
  try {
    vista = plantilla_.detalle(*lector_, ruta, siguiente_ - 1, pagina, bloque, fila);
  } catch (const FinProceso& fin) {
    qz::ui::FinalizaProceso(fin.Codigo());
    Termina(QDialog::Rejected);
    return;
  }
  CDlgDetalle dialogo(*detalle, texto, std::move(vista), this);
  qz::ui::EjecutaModal(dialogo);
}

void CVisorSepaDlg::ElijeBloque(int k, int bloque) {
  CDlgTabCtrl* pagina = Pagina(k);
  if (pagina == nullptr || trabajo_.Ocupado() || siguiente_ <= 0) return;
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
  try {
    plantilla_.muestraAdeudos(*lector_, k, bloque);
  } catch (const FinProceso& fin) {
    qz::ui::FinalizaProceso(fin.Codigo());
    Termina(QDialog::Rejected);
    return;
  }
  pagina->ActualizaAdeudos();
  nota_->setVisible(lector_->Modelo().aviso);
}

void CVisorSepaDlg::SueltaAdeudos() {
  trabajoAdeudos_.Detiene();
  for (int k = 0; k < Paginas(); ++k) paginas_[static_cast<std::size_t>(k)]->MuestraAdeudos(nullptr);
  for (auto& lista : adeudos_) lista.reset();
}

void CVisorSepaDlg::AcercaDe() {
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  qz::ui::PlantillaAcercaDe p;
  p.titulo = plantilla_.tituloAcercaDe;
  p.tamano = QSize(247, 59);
  p.icono = QRect(11, 17, 21, 20);
  p.lineas = {
      {1041, qz::texto::FormatoC(plantilla_.versionAcercaDe, kVersion[0], kVersion[1], kVersion[2]),
       QRect(40, 6, 200, 8)},
      {1042, "Copyright (C) " + f.anio + " Los autores de QuillexQZ", QRect(40, 17, 200, 8)},
      {1043, "Fecha de compilación: " + f.dia + " de " + f.mes + ". de " + f.anio + ".", QRect(40, 28, 200, 8)},
  };
  p.boton = QRect(190, 40, 50, 14);
  qz::ui::CAboutDlg caja(p, this);
  qz::ui::EjecutaModal(caja);
}

void CVisorSepaDlg::EmpiezaEspera() {
  if (cursorEspera_) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursorEspera_ = true;
}

void CVisorSepaDlg::TerminaEspera() {
  if (!cursorEspera_) return;
  QApplication::restoreOverrideCursor();
  cursorEspera_ = false;
}

}  // namespace qz::visores
