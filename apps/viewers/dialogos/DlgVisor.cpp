#include "apps/viewers/dialogos/DlgVisor.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QLabel>
#include <QMetaObject>
#include <QPushButton>

#include "apps/viewers/dialogos/Controles.h"
#include "apps/viewers/dialogos/SelectorFicheroQt.h"
#include "platform/mensajes.h"
#include "platform/texto.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::lectores::CLectorRegistros;
using qz::ui::AQString;
using qz::ui::DeQString;

namespace {

const qz::ui::UnidadesDialogo kUnidades = qz::ui::UnidadesDialogo::Estandar();

}  // namespace

std::int64_t CentimosTotales(const std::optional<std::vector<std::int64_t>>& totales, const CLectorRegistros& lector) {
  if (!totales) throw FinProceso(lector.UltimoCodigoFin() != 0 ? lector.UltimoCodigoFin() : -1);
  // In cents from the fields themselves: a double would lose the last ones
  // of the widest totals.
  std::int64_t centimos = 0;
  for (const std::int64_t t : *totales) centimos += t;
  return centimos;
}

std::string TextoImporte(std::int64_t centimos) {
  const std::int64_t absoluto = centimos < 0 ? -centimos : centimos;
  std::string texto = centimos < 0 ? std::string(1, '-') : std::string();
  texto += CTareasFicherosSEPA::FormateaNumeroMiles(absoluto / 100);
  texto += qz::texto::FormatoC(",%02d", static_cast<int>(absoluto % 100));
  return texto;
}

CDlgVisor::CDlgVisor(std::unique_ptr<CLectorRegistros> lector, QWidget* padre)
    : QDialog(padre), lector_(std::move(lector)) {}

CDlgVisor::~CDlgVisor() {
  trabajo_.Detiene();
  TerminaEspera();
}

void CDlgVisor::CreaBotones(const Botones& b) {
  pdf_ = CreaBoton(this, b.idPdf, b.textoPdf, b.pdf, kUnidades);
  pdf_->setEnabled(false);
  conFichero_.push_back(pdf_);
  aceptar_ = CreaBoton(this, 1, sesion_.TextoBoton1().c_str(), b.firmar, kUnidades);
  aceptar_->setDefault(true);
  cancelar_ = CreaBoton(this, 2, sesion_.TextoBoton2().c_str(), b.cancelar, kUnidades);
  nota_ = new QLabel(AQString(b.nota), this);
  nota_->setObjectName(QStringLiteral("c%1").arg(b.idNota));
  const QRect& n = b.posicionNota;
  nota_->setGeometry(kUnidades.Rect(n.x(), n.y(), n.width(), n.height()));
  nota_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  nota_->setWordWrap(true);
  // Its room is kept while it is hidden, so that the buttons never move.
  QSizePolicy reserva = nota_->sizePolicy();
  reserva.setRetainSizeWhenHidden(true);
  nota_->setSizePolicy(reserva);
  nota_->hide();
  auto* fila = new QHBoxLayout;
  fila->addWidget(pdf_);
  fila->addStretch(1);
  fila->addWidget(aceptar_);
  fila->addWidget(cancelar_);
  fila->addStretch(1);
  fila->addWidget(nota_, 2);
  for (QPushButton* boton : {pdf_, aceptar_, cancelar_}) boton->setMinimumWidth(boton->width());
  filaBotones_ = fila;
  connect(aceptar_, &QPushButton::clicked, this, &CDlgVisor::OnOK);
  connect(cancelar_, &QPushButton::clicked, this, &CDlgVisor::OnCancel);
  connect(pdf_, &QPushButton::clicked, this, &CDlgVisor::OnGenerarPdf);
}

int CDlgVisor::Ejecuta() {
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

  // A record read back changed while a list draws it (on this thread or a
  // worker's): said and the end, from this thread, once.
  qz::lectores::HuellasRegistros::AlCambiar([this](const std::string& texto) {
    QMetaObject::invokeMethod(
        this,
        [this, texto] {
          if (isVisible()) FicheroCambiado(texto);
        },
        Qt::QueuedConnection);
  });
  OnInitDialog();
  const int resultado = qz::ui::EjecutaModal(*this);
  DetieneTodo();
  CierraEspera();
  TerminaEspera();
  qz::lectores::HuellasRegistros::AlCambiar({});

  qz::ui::EstableceVentanaPrincipal(principal);
  CTareasFicherosSEPA::EstableceModoVisor(modoVisor);
  return resultado == QDialog::Accepted ? qz::IDOK : qz::IDCANCEL;
}

void CDlgVisor::LeePrimero(std::function<void()> preparacion, std::function<void()> mostrado) {
  auto ficheros = std::make_shared<int>(-1);
  EmpiezaEspera();
  trabajo_.Empieza(
      [this, ficheros, preparacion = std::move(preparacion), ruta = ruta] {
        *ficheros = lector_->Abre(ruta, true);
        if (*ficheros <= 0) return;
        if (preparacion) preparacion();
        lector_->LeeFicheroLogico(ruta, 0);
      },
      [this, ficheros, mostrado = std::move(mostrado)](TrabajoLector::Resultado& r) {
        if (!Entrega(r)) return;
        if (*ficheros <= 0) {
          // Not of the norm (already said), or nothing in it to show.
          qz::MuestraMensajes(r.mensajes);
          Termina(QDialog::Rejected);
          return;
        }
        sesion_.Empieza(*ficheros, soloVisualizar);
        if (!sesion_.Boton1Visible()) aceptar_->hide();
        PintaBotones();
        if (mostrado) mostrado();
        MuestraModelo(true);
        MuestraPaginaSeleccionada();
        ActualizaBotones();
        qz::MuestraMensajes(r.mensajes);
      });
  ActualizaBotones();
}

void CDlgVisor::LeeFicheroLogico(int i, std::function<void(bool)> despues, bool boton1) {
  DetieneOtrosTrabajos();
  MuestraModelo(false);
  EmpiezaEspera();
  trabajo_.Empieza([this, i, ruta = ruta] { lector_->LeeFicheroLogico(ruta, i); },
                   [this, i, boton1, despues = std::move(despues)](TrabajoLector::Resultado& r) {
                     if (!Entrega(r)) return;
                     const bool visto = sesion_.Leido(i, boton1);
                     MuestraModelo(true);
                     MuestraPaginaSeleccionada();
                     despues(visto);
                     ActualizaBotones();
                     qz::MuestraMensajes(r.mensajes);
                   });
  ActualizaBotones();
}

bool CDlgVisor::Entrega(TrabajoLector::Resultado& r) {
  TerminaEspera();
  CierraEspera();
  if (!r.fatal) return true;
  // The file is broken: its message, then the end of the process.
  qz::MuestraMensajes(r.mensajes);
  qz::ui::FinalizaProceso(r.codigo);
  Termina(QDialog::Rejected);
  return false;
}

void CDlgVisor::ActualizaBotones() {
  const bool leyendo = trabajo_.Ocupado();
  // The focus leaves a button that is disabled for the read: on the next
  // push button, Enter would press it (and end the dialog on "Cancelar").
  bool foco = aceptar_->hasFocus();
  for (QPushButton* b : conFichero_) foco = foco || b->hasFocus();
  if (leyendo && foco) FocoDuranteLectura()->setFocus();
  aceptar_->setEnabled(sesion_.Boton1Activo(leyendo));
  cancelar_->setEnabled(sesion_.Boton2Activo(leyendo));
  for (QPushButton* b : conFichero_) b->setEnabled(sesion_.ConFicheroActivo(leyendo));
}

void CDlgVisor::PintaBotones() {
  aceptar_->setText(AQString(sesion_.TextoBoton1()));
  cancelar_->setText(AQString(sesion_.TextoBoton2()));
}

void CDlgVisor::Haz(SesionVisor::Paso paso, bool boton1) {
  switch (paso) {
    case SesionVisor::Paso::Nada: break;
    case SesionVisor::Paso::Pagina: {
      const int i = sesion_.FicheroAPaginar();
      AntesDePaginar(i, boton1);
      LeeFicheroLogico(
          i,
          [this, boton1](bool visto) {
            DespuesDePaginar(boton1);
            PintaBotones();
            if (visto) VistoConBoton1();
          },
          boton1);
      break;
    }
    case SesionVisor::Paso::Visto: VistoConBoton1(); break;
    case SesionVisor::Paso::Acepta: Termina(QDialog::Accepted); break;
    case SesionVisor::Paso::Rechaza: Termina(QDialog::Rejected); break;
  }
  PintaBotones();
}

void CDlgVisor::OnOK() { Haz(sesion_.Boton1(trabajo_.Ocupado()), true); }

void CDlgVisor::OnCancel() { Haz(sesion_.Boton2(trabajo_.Ocupado()), false); }

void CDlgVisor::reject() { OnCancel(); }

void CDlgVisor::closeEvent(QCloseEvent* evento) {
  Haz(sesion_.Cierre(trabajo_.Ocupado(), CierreComoBoton2()), false);
  if (isVisible()) evento->ignore();
  else evento->accept();
}

void CDlgVisor::DetieneTodo() {
  trabajo_.Detiene();
  DetieneOtrosTrabajos();
}

void CDlgVisor::Termina(int resultado) {
  DetieneTodo();
  CierraEspera();
  TerminaEspera();
  QDialog::done(resultado);
}

bool CDlgVisor::SinFinProceso(const std::function<void()>& f) {
  try {
    f();
    return true;
  } catch (const qz::lectores::RegistroCambiado& cambio) {
    FicheroCambiado(cambio.Texto());
    return false;
  } catch (const FinProceso& fin) {
    qz::ui::FinalizaProceso(fin.Codigo());
    Termina(QDialog::Rejected);
    return false;
  }
}

void CDlgVisor::FicheroCambiado(const std::string& texto) {
  if (cambioDicho_) return;
  cambioDicho_ = true;
  qz::CuadroMensaje(texto, qz::TipoMensaje::Stop);
  qz::ui::FinalizaProceso(-1);
  Termina(QDialog::Rejected);
}

void CDlgVisor::OnGenerarPdf() {
  if (trabajo_.Ocupado() || !sesion_.HayFichero()) return;
  struct CursorEspera {
    CursorEspera() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~CursorEspera() { QApplication::restoreOverrideCursor(); }
  } cursor;
  // Only what the user has seen goes into the report.
  if (const char* aviso = AvisoPdf()) qz::CuadroMensaje(aviso, TipoAvisoPdf());
  std::string texto;
  if (!InformePdf(texto)) return;
  SinFinProceso([&] { lector_->GeneraPDF(CTareasFicherosSEPA::DameNombreFichero(ruta.c_str()), &texto, 1); });
}

bool CDlgVisor::InformePdf(std::string& texto) {
  QEventLoop bucle;
  bool hecho = false;
  bool cancelado = false;
  const std::unique_ptr<QDialog> espera = EsperaPdf([this, &bucle, &cancelado] {
    cancelado = true;
    trabajo_.Detiene();
    bucle.quit();
  });
  if (!espera) return SinFinProceso([&] { texto = InformeVisualizado(); });
  // Given up already, while the window was being drawn.
  if (cancelado) return false;
  // The report of a large file takes a while: on the worker, while this
  // loop keeps the wait window alive. It ends when the report is made,
  // when the window is cancelled, or when the dialog ends by another way
  // (a structural error); the work's result is dropped in the last two.
  auto informe = std::make_shared<std::string>();
  trabajo_.Empieza([this, informe] { *informe = InformeVisualizado(); },
                   [this, informe, &texto, &hecho, &bucle](TrabajoLector::Resultado& r) {
                     hecho = Entrega(r);
                     if (hecho) texto = std::move(*informe);
                     bucle.quit();
                   });
  const QMetaObject::Connection fin = connect(this, &QDialog::finished, &bucle, &QEventLoop::quit);
  bucle.exec();
  disconnect(fin);
  return hecho;
}

void CDlgVisor::MuestraAcercaDe(const std::string& titulo, const std::string& boton,
                                const std::vector<std::pair<int, std::string>>& lineas) {
  qz::ui::PlantillaAcercaDe p;
  p.titulo = titulo;
  p.tamano = QSize(247, 59);
  p.icono = QRect(11, 17, 21, 20);
  int y = 6;
  for (const auto& [id, texto] : lineas) {
    p.lineas.push_back({id, texto, QRect(40, y, 200, 8)});
    y += 11;
  }
  p.textoBoton = boton;
  p.boton = QRect(190, 40, 50, 14);
  qz::ui::CAboutDlg caja(p, this);
  qz::ui::EjecutaModal(caja);
}

void CDlgVisor::EmpiezaEspera() {
  if (cursorEspera_) return;
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  cursorEspera_ = true;
}

void CDlgVisor::TerminaEspera() {
  if (!cursorEspera_) return;
  QApplication::restoreOverrideCursor();
  cursorEspera_ = false;
}

}  // namespace qz::visores
