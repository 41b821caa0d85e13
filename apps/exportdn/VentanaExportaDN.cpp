/*
 * Lets the user list the certificates of a store, hand over the identity of the chosen one and
 * look at its details. A listing goes from a store button through the library's validation into
 * the table, and the later actions read the chosen row back from the table's cells. The identity
 * text is DN, issuer and serial number, and it goes to the clipboard, a file or a mail; in picker
 * mode it goes to the file named on the command line and the window closes. The main window wraps
 * the view, offers the same actions on a toolbar and lists the own store as its last step of
 * construction.
 */
#include "apps/exportdn/VentanaExportaDN.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontMetrics>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstring>
#include <optional>

#include "core/workflow/CorreoAvisos.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/ControlId.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/ListaInforme.h"
#include "ui/common/SeleccionaFichero.h"
#include "ui/common/Texto.h"

namespace qz::exportadn {

using qz::ui::AQString;

namespace {

// Text colours of the rows marked Marca::Error and Marca::Caduca; a row without a mark is written
// in black.
const QColor kRojoError(197, 29, 52);
const QColor kNaranjaCaduca(255, 117, 16);

// Widens each column to its title and its widest cell with the margins a
// cell's text keeps on both sides, so that no text is cut or elided; never
// narrows one (the widths given are the least).
void AnchoParaTextos(QTableWidget* lista) {
  // Cells and titles are measured each with its own font, because the header may use a different
  // one from the table's.
  const QFontMetrics letra = lista->fontMetrics();
  const QFontMetrics titulo = lista->horizontalHeader()->fontMetrics();
  for (int c = 0; c < lista->columnCount(); ++c) {
    // Every column needs a header item here, since the pointer is used without a test; the
    // constructor's PonColumnasFijas must therefore run before the first listing.
    int ancho = titulo.horizontalAdvance(lista->horizontalHeaderItem(c)->text()) + 14;
    for (int f = 0; f < lista->rowCount(); ++f)
      if (const QTableWidgetItem* celda = lista->item(f, c))
        ancho = std::max(ancho, letra.horizontalAdvance(celda->text()) + 12);
    // With the DN column at 500, a longest text of 480 pixels needs 492 and leaves the column
    // alone, while one of 530 widens it to 542. As nothing shrinks, a column keeps the width a
    // previous listing gave it.
    if (ancho > lista->columnWidth(c)) lista->setColumnWidth(c, ancho);
  }
}

// Replaces whatever the file held. The result is true when every byte was accepted and the close
// succeeded too, as buffered data may reach the disk, and fail there, only at fclose. The close is
// evaluated first so that a short write still releases the file. An empty text counts as success
// (0 bytes asked, 0 written), which GuardarComo relies on; after a failure a partial file may
// remain.
bool EscribeTexto(const std::string& ruta, const std::string& texto) {
  std::FILE* f = std::fopen(ruta.c_str(), "wb");
  if (f == nullptr) return false;
  const bool bien = std::fwrite(texto.data(), 1, texto.size(), f) == texto.size();
  return std::fclose(f) == 0 && bien;
}

}  // namespace

// ----- CDlgEmail -----------------------------------------------------------

CDlgEmail::CDlgEmail(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CDlgEmail"));
  setWindowTitle(AQString("Enviar email"));
  direccion_ = new QLineEdit(this);
  direccion_->setObjectName(QStringLiteral("c1000"));
  asunto_ = new QLineEdit(AQString("DN del certificado"), this);
  asunto_->setObjectName(QStringLiteral("c1001"));
  texto_ = new QPlainTextEdit(this);
  texto_->setObjectName(QStringLiteral("c1002"));
  auto* ok = qz::ui::BotonId(this, 1, "Aceptar");
  // Enter in the one-line fields presses this button; in the text box it adds a line.
  ok->setDefault(true);
  auto* cancelar = qz::ui::BotonId(this, 2, "Cancelar");
  // Goes to this class's own accept, which checks the address, while Cancelar goes straight to
  // reject and leaves the result strings unfilled.
  connect(ok, &QPushButton::clicked, this, &CDlgEmail::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* capa = new QGridLayout(this);
  capa->addWidget(new QLabel(AQString("Dirección:")), 0, 0);
  capa->addWidget(direccion_, 0, 1);
  capa->addWidget(new QLabel(AQString("Asunto:")), 1, 0);
  capa->addWidget(asunto_, 1, 1);
  capa->addWidget(new QLabel(AQString("Texto adicional:")), 2, 0, Qt::AlignTop);
  capa->addWidget(texto_, 2, 1);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(ok);
  botones->addWidget(cancelar);
  capa->addLayout(botones, 3, 0, 1, 2);
  qz::ui::CCambiaFuente::Aplica(this);
  resize(460, 300);
}

// Copies the fields into the public strings, which EnviarEmail reads once the dialog has closed.
// With an empty address it returns without calling QDialog::accept, so the dialog stays open with
// what was typed. Subject and text may be empty.
void CDlgEmail::accept() {
  m_sDireccion = qz::ui::DeQString(direccion_->text());
  m_sAsunto = qz::ui::DeQString(asunto_->text());
  m_sTexto = qz::ui::DeQString(texto_->toPlainText());
  if (m_sDireccion.empty()) {
    qz::CuadroMensaje("Debe seleccionar al menos una dirección email de destino.", qz::TipoMensaje::Sencillo);
    return;
  }
  QDialog::accept();
}

// ----- CExportaDNView ------------------------------------------------------

CExportaDNView::CExportaDNView(const Argumentos& argumentos, QWidget* padre)
    : QWidget(padre), m_hoy(std::time(nullptr)), argumentos_(argumentos) {
  setObjectName(QStringLiteral("CExportaDNView"));
  auto* explicacion = new QLabel(AQString("Utilidad para copiar en el portapapeles, escribir en un fichero o enviar por "
                                          "correo los DN de los certificados."),
                                 this);
  explicacion->setWordWrap(true);
  // The column order is a contract: DameTextoSeleccion reads columns 0, 2 and 3, and
  // VerCertificado reads 0 and 3, all by number.
  lista_ = qz::ui::CreaListaInforme(this, "c1004");
  qz::ui::PonColumnasFijas(lista_, {{"DN", 500},
                                    {"Válido hasta", 80, Qt::AlignHCenter},
                                    {"Emisor", 80},
                                    {"Nº Serie", 80, Qt::AlignHCenter},
                                    {"Error", 80, Qt::AlignHCenter}});
  // Once the user sorts, a table row no longer matches the same index in filas_, which is why the
  // actions take their texts from the cells.
  qz::ui::OrdenaAlPulsarTitulo(lista_);
  // The signal carries row and column, but the slot takes no arguments and works on the selected
  // row, so the same method also serves the button and the toolbar.
  connect(lista_, &QTableWidget::cellDoubleClicked, this, &CExportaDNView::VerCertificado);

  auto* propios = qz::ui::BotonId(this, 1008, "PROPIOS");
  auto* terceros = qz::ui::BotonId(this, 1009, "DE TERCEROS");
  auto* intermedias = qz::ui::BotonId(this, 1011, "AUTORIDADES INTERMEDIAS");
  auto* raiz = qz::ui::BotonId(this, 1013, "AUTORIDADES RAÍZ");
  auto* otros = qz::ui::BotonId(this, 1014, "OTROS ALMACENES PROPIOS");
  // The last argument, from 0 to 3, is the position of the store's prefix in the kPrefijos table
  // of VerCertificado; the two must be changed together.
  connect(propios, &QPushButton::clicked, this, [this] { ListaCertificados("", "PROPIOS", 0); });
  connect(terceros, &QPushButton::clicked, this, [this] { ListaCertificados("OTHERS:", "DE TERCEROS", 1); });
  connect(intermedias, &QPushButton::clicked, this,
          [this] { ListaCertificados("CA:", "AUTORIDADES INTERMEDIAS", 2); });
  connect(raiz, &QPushButton::clicked, this, [this] { ListaCertificados("ROOT:", "AUTORIDADES RAÍZ", 3); });
  connect(otros, &QPushButton::clicked, this,
          [this] { ListaCertificados("USERDS:", "OTROS ALMACENES PROPIOS", -1); });

  auto* ver = qz::ui::BotonId(this, 1005, "Ver certificado");
  auto* copiar = qz::ui::BotonId(this, 1012, "Copiar en el portapapeles");
  auto* fichero = qz::ui::BotonId(this, 1002, "Generar fichero");
  auto* email = qz::ui::BotonId(this, 1001, "Enviar email");
  auto* seleccionar = qz::ui::BotonId(this, 1006, "Seleccionar");
  auto* salir = qz::ui::BotonId(this, 1003, "Salir");
  connect(ver, &QPushButton::clicked, this, &CExportaDNView::VerCertificado);
  connect(copiar, &QPushButton::clicked, this, &CExportaDNView::CopiarPortapapeles);
  connect(fichero, &QPushButton::clicked, this, &CExportaDNView::GenerarFichero);
  connect(email, &QPushButton::clicked, this, &CExportaDNView::EnviarEmail);
  connect(seleccionar, &QPushButton::clicked, this, &CExportaDNView::Seleccionar);
  // Cierra is itself a signal, so the click is passed on to whoever holds the view; CMainFrame
  // answers it by closing.
  connect(salir, &QPushButton::clicked, this, &CExportaDNView::Cierra);

  auto* certificados = new QGroupBox(AQString(" Certificados "), this);
  auto* c = new QGridLayout(certificados);
  auto* almacenes = new QHBoxLayout;
  for (QPushButton* b : {propios, terceros, intermedias, raiz, otros}) almacenes->addWidget(b);
  almacenes->addStretch();
  c->addLayout(almacenes, 0, 0);
  c->addWidget(lista_, 1, 0);
  auto* acciones = new QHBoxLayout;
  for (QPushButton* b : {ver, copiar, fichero, email, seleccionar}) acciones->addWidget(b);
  acciones->addStretch();
  acciones->addWidget(salir);
  auto* capa = new QVBoxLayout(this);
  capa->addWidget(explicacion);
  // The stretch of 1 gives the group with the list all the spare height when the window grows.
  capa->addWidget(certificados, 1);
  capa->addLayout(acciones);
  qz::ui::CCambiaFuente::Aplica(this);

  // Both modes build and connect the same buttons, and the mode just decides which are hidden. As
  // a picker, the certificate leaves through Seleccionar, so the other three outputs go and the
  // exit button reads as a cancellation.
  if (argumentos_.Selector()) {
    copiar->hide();
    fichero->hide();
    email->hide();
    salir->setText(AQString("Cancelar"));
  } else {
    seleccionar->hide();
  }
}

// Empties the table before asking the library, so after an error or an empty store no rows of the
// previous store remain under the new choice. The new rows are collected in a local vector and
// reach filas_ and the table only when at least one certificate was found.
void CExportaDNView::ListaCertificados(const std::string& prefijo, const std::string& titulo, int tipo) {
  // A negative type is not stored, which keeps tipoAlmacen_ usable as an array index.
  if (tipo >= 0) tipoAlmacen_ = tipo;
  lista_->setRowCount(0);
  filas_.clear();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  std::vector<FilaCertificado> filas;
  std::string error;
  // Said before the validation it announces, which may take a while.
  const auto anuncia = [&](int encontrados) {
    // Override cursors are a stack, so each set needs its own restore. The message is shown with
    // the normal cursor and the wait cursor is then put back, to be undone by the restore after
    // the listing. With certificates found the sequence is set, restore, set, restore; with none
    // the callback is not run and it is set, restore.
    QApplication::restoreOverrideCursor();
    qz::CuadroMensaje(qz::texto::FormatoC("Se han encontrado %d certificados del tipo '%s'.\n\nSe va a validar la "
                                          "caducidad y el estado de revocación de cada uno de ellos, la operación "
                                          "puede tardar unos segundos, espere ...",
                                          encontrados, titulo.c_str()));
    QApplication::setOverrideCursor(Qt::WaitCursor);
  };
  // The namespace must be written out, because inside the class the plain name finds this member
  // and hides the free function. Expiry is measured from m_hoy, taken when the view was built, so
  // a window left open past midnight goes on counting from its first day.
  const int n = qz::exportadn::ListaCertificados(prefijo, m_hoy, filas, error, anuncia);
  QApplication::restoreOverrideCursor();
  if (n < 0) {
    qz::CuadroMensaje(qz::texto::FormatoC("Error al obtener los identificadores de los certificados %s: %s",
                                          titulo.c_str(), error.c_str()),
                      qz::TipoMensaje::Stop);
    return;
  }
  if (n == 0) {
    qz::CuadroMensaje("No hay ningún certificado para mostrar.");
    return;
  }
  filas_ = std::move(filas);
  // A valid certificate with 30 days left arrives marked Caduca with its warning text and is
  // written in orange; one with 120 days left has no mark and stays black. A failed validation
  // takes precedence over the expiry warning and gives red.
  for (const FilaCertificado& f : filas_)
    qz::ui::AnadeFilaInforme(lista_, {f.dn, f.validoHasta, f.emisor, f.serie, f.error},
                             f.marca == Marca::Error    ? kRojoError
                             : f.marca == Marca::Caduca ? kNaranjaCaduca
                                                        : QColor(Qt::black));
  // Must come after the rows are added, since it measures the texts already in the cells.
  AnchoParaTextos(lista_);
}

// Builds the text from the visible cells of the selected row, leaving out the expiry date and the
// error. A row with DN "CN=A", issuer "CN=B" and serial "01" gives those three values in that
// order, each ended by CR LF. With no selected row it says so and returns an empty text.
std::string CExportaDNView::DameTextoSeleccion() {
  const int fila = qz::ui::FilaSeleccionada(lista_);
  if (fila < 0) {
    qz::CuadroMensaje("Seleccione un certificado de la lista.");
    return {};
  }
  return ListaCertificadosDN(qz::ui::TextoCelda(lista_, fila, 0), qz::ui::TextoCelda(lista_, fila, 2),
                             qz::ui::TextoCelda(lista_, fila, 3));
}

// Called first by the copy, file and mail actions so that no dialog opens when there is no
// certificate to work on. Either a current row or a selected one is enough; Qt keeps the two
// apart, as a row can be current without being selected. When both are absent it shows the
// caller's own wording.
bool CExportaDNView::HayMarca(const char* aviso) {
  if (lista_->currentRow() >= 0 || qz::ui::FilaSeleccionada(lista_) >= 0) return true;
  qz::CuadroMensaje(aviso);
  return false;
}

void CExportaDNView::CopiarPortapapeles() {
  if (!HayMarca("Seleccione en la lista los certificados que desea copiar (máximo tres).")) return;
  QApplication::clipboard()->setText(AQString(DameTextoSeleccion()));
}

void CExportaDNView::GenerarFichero() {
  if (!HayMarca("Seleccione en la lista los certificados que desea escribir en el fichero (máximo tres).")) return;
  QFileDialog dialogo(this, AQString("Generar fichero"), QDir::currentPath() + QStringLiteral("/DN.txt"));
  dialogo.setObjectName(QStringLiteral("GuardarDN"));
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  // The dialog does not ask before an existing file is chosen, and EscribeTexto then replaces its
  // content.
  dialogo.setOption(QFileDialog::DontConfirmOverwrite);
  qz::ui::PreparaDialogoFicheros(dialogo);
  dialogo.setNameFilters({QStringLiteral("Ficheros de texto (*.txt)"), QStringLiteral("Todos los ficheros (*)")});
  dialogo.selectFile(QStringLiteral("DN.txt"));
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
  const std::string ruta = qz::ui::RutaDeQString(dialogo.selectedFiles().front());
  const std::string texto = DameTextoSeleccion();
  if (!EscribeTexto(ruta, texto)) {
    qz::CuadroMensaje("Error al crear el fichero " + ruta, qz::TipoMensaje::Sencillo);
    return;
  }
  qz::CuadroMensaje("Fichero " + ruta + " generado correctamente");
}

// Chooses between two routes. With a readable mail account in the installation the mail is sent
// within this call and its result shown at once; otherwise it is handed to the desktop's program
// and the result arrives later through signals.
void CExportaDNView::EnviarEmail() {
  if (!HayMarca("Seleccione en la lista los certificados que desea enviar (máximo tres).")) return;
  CDlgEmail dialogo(this);
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted) return;
  // The typed text comes first, then a line break, then the identity, so an empty text still
  // leaves a blank line above the DN.
  const std::string cuerpo = dialogo.m_sTexto + "\n" + DameTextoSeleccion();
  if (!HayCuentaCorreoInstalacion()) {
    EnviaProgramaCorreo(dialogo.m_sDireccion, dialogo.m_sAsunto, cuerpo);
    return;
  }
  // A return value of exactly 1 counts as sent; every other value is shown as a failure.
  MuestraResultadoCorreo(EnviaCorreoOutlook(dialogo.m_sAsunto, cuerpo, dialogo.m_sDireccion, nullptr) == 1);
}

// Both mail routes report success here, but the desktop route reports its failures through
// MuestraFalloProgramaCorreo, which can add the cause.
void CExportaDNView::MuestraResultadoCorreo(bool enviado) {
  if (enviado)
    qz::CuadroMensaje("El mail se enviado correctamente");
  else
    qz::CuadroMensaje("Ha habido un problema al enviar el mail.", qz::TipoMensaje::Stop);
}

void CExportaDNView::EnviaProgramaCorreo(const std::string& destinatarios, const std::string& asunto,
                                         const std::string& cuerpo) {
  // The desktop's mail program may stay open with the new mail until the
  // user sends it, so it is waited for without holding the window; its
  // answer comes back here. Started with an argv: no shell sees the texts.
  // Looked up as every program is (platform/proceso): a copy someone else
  // could have put first on the way is not taken.
  const std::optional<std::string> ruta = qz::proceso::ResuelvePrograma("xdg-email");
  // A program that was not found becomes an empty QString, so one test below covers both cases.
  const QString programa = ruta ? qz::ui::RutaAQString(*ruta) : QString();
  if (programa.isEmpty()) {
    MuestraFalloProgramaCorreo(
        "No se ha encontrado el programa de correo del escritorio (xdg-email, del paquete xdg-utils).");
    return;
  }
  QStringList argumentos;
  for (const std::string& a : ArgumentosProgramaCorreo(destinatarios, asunto, cuerpo)) argumentos << AQString(a);
  // Each mail gets its own process object, so a second one can be started while the first is still
  // open. The view owns it: destroying the view destroys the QProcess, which kills a program still
  // running under it.
  auto* proceso = new QProcess(this);
  // Error output joins standard output, so the single readAll below also collects the reason a
  // failing program prints there.
  proceso->setProcessChannelMode(QProcess::MergedChannels);
  // With the null device as input, a program that tries to read gets end of file at once instead
  // of waiting for an answer nobody can type.
  proceso->setStandardInputFile(QProcess::nullDevice());
  // Only a failed start is handled here, because QProcess emits no finished signal for it. A crash
  // raises both signals, and reacting to it here too would show two messages for one failure. Both
  // connections are made before start, so an early failure is not missed.
  connect(proceso, &QProcess::errorOccurred, this, [this, proceso, programa](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;
    MuestraFalloProgramaCorreo("No se ha podido ejecutar el programa de correo del escritorio (" +
                               qz::ui::RutaDeQString(programa) + ").");
    proceso->deleteLater();
  });
  connect(proceso, &QProcess::finished, this, [this, proceso](int codigo, QProcess::ExitStatus estado) {
    if (estado == QProcess::NormalExit && codigo == 0) {
      MuestraResultadoCorreo(true);
    } else {
      const std::string salida = qz::ui::DeQString(QString::fromLocal8Bit(proceso->readAll()));
      // A program stopped by a signal has no meaningful exit code, so -1 is passed and the text
      // speaks of an abnormal end; an exit with code 3 passes 3 and gets that code's explanation.
      MuestraFalloProgramaCorreo(CausaFalloProgramaCorreo(estado == QProcess::NormalExit ? codigo : -1, salida));
    }
    // The object is still emitting its signal at this point, so it is deleted later from the event
    // loop and not directly.
    proceso->deleteLater();
  });
  proceso->start(programa, argumentos);
}

void CExportaDNView::MuestraFalloProgramaCorreo(const std::string& causa) {
  qz::CuadroMensaje("Ha habido un problema al enviar el mail.\n\n" + causa, qz::TipoMensaje::Stop);
}

// The picker's answer is the file itself. Cierra is emitted only after EscribeTexto has written
// and closed it, so the window does not close on a half-written answer; if the writing fails the
// window stays open with the list intact.
void CExportaDNView::Seleccionar() {
  if (lista_->currentRow() < 0 && qz::ui::FilaSeleccionada(lista_) < 0) {
    qz::CuadroMensaje("Debe seleccionar primero un certificado de la lista.", qz::TipoMensaje::Sencillo);
    return;
  }
  const std::string texto = DameTextoSeleccion();
  if (!EscribeTexto(argumentos_.salida, texto)) {
    qz::CuadroMensaje("Error al crear el fichero " + argumentos_.salida, qz::TipoMensaje::Sencillo);
    return;
  }
  emit Cierra();
}

// The table holds texts and no library identifiers, so the certificate is searched for again by
// store prefix and DN. Several certificates may share a DN, for example a renewed one beside its
// predecessor, and the serial number then tells them apart.
void CExportaDNView::VerCertificado() {
  const int fila = qz::ui::FilaSeleccionada(lista_);
  if (fila < 0) {
    qz::CuadroMensaje("Por favor, seleccione un certificado de la lista.");
    return;
  }
  static const char* const kPrefijos[] = {"", "OTHERS:", "CA:", "ROOT:"};
  const std::string busqueda = std::string(kPrefijos[tipoAlmacen_]) + qz::ui::TextoCelda(lista_, fila, 0);
  const std::string serie = qz::ui::TextoCelda(lista_, fila, 3);
  // The size of the vector and the limit given to ObtenerCertID must stay equal, as the library
  // fills the vector's memory directly.
  std::vector<KR_CERT_ID> ids(50);
  const int n = ObtenerCertID(busqueda.c_str(), ids.data(), 50);
  // Covers both the library's negative errors and a search that finds nothing.
  if (n <= 0) {
    qz::CuadroMensaje("No se han podido obtener los datos del certificado.", qz::TipoMensaje::Stop);
    return;
  }
  int elegido = 0;
  // A single result is shown without comparing serials. Among several, the first match wins, and
  // if none matches the first certificate found is kept.
  for (int i = 0; i < n && n > 1; ++i) {
    const std::string suya = qz::ui::FilaCertificado(&ids[i], "SerialNumber");
    // Matches when the cell starts with the candidate's serial: a cell "0A1B" accepts "0A1B" but
    // not "0A1C". The empty case has to be excluded, because comparing zero characters would match
    // any cell.
    if (!suya.empty() && serie.compare(0, suya.size(), suya) == 0) {
      elegido = i;
      break;
    }
  }
  MostrarCertID(this, "Certificado", &ids[elegido]);
  // Every identifier obtained is released, not just the one shown, and only after MostrarCertID
  // has finished with it. Entries from n onwards were not filled and are left alone.
  for (int i = 0; i < n; ++i) LiberarIdentificador(&ids[i]);
}

// ----- CMainFrame -----------------------------------------------------------

CMainFrame::CMainFrame(const Argumentos& argumentos)
    : QMainWindow(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint) {
  setObjectName(QStringLiteral("CMainFrame"));
  setWindowTitle(QStringLiteral("ExportaDN"));
  vista_ = new CExportaDNView(argumentos, this);
  setCentralWidget(vista_);
  // Salir, Cancelar and a completed Seleccionar all end up here, so the view needs no knowledge of
  // its window.
  connect(vista_, &CExportaDNView::Cierra, this, &QMainWindow::close);

  // One toolbar action: the number is that of the view's matching button, and the member pointer
  // names the slot that button calls, so both ways run the same code.
  struct Orden {
    int id;
    const char* texto;
    const char* ayuda;
    QStyle::StandardPixmap icono;
    void (CExportaDNView::*accion)();
  };
  const Orden ordenes[] = {
      {1005, "Ver Certificado", "Muestra todos los detalles del certificado", QStyle::SP_FileDialogInfoView,
       &CExportaDNView::VerCertificado},
      {1012, "Copiar DN", "Copia el DN completo al portapeles", QStyle::SP_DialogSaveButton,
       &CExportaDNView::CopiarPortapapeles},
      {1002, "Escribir DN en un fichero", "Genera un fichero con el DN para enviárselo al Remoto",
       QStyle::SP_FileIcon, &CExportaDNView::GenerarFichero},
      {1001, "Enviar DN por e-mail", "Envia el DN por e-mail. Requiere Outlook instalado y configurado en el equipo",
       QStyle::SP_ArrowRight, &CExportaDNView::EnviarEmail},
  };
  auto* barra = addToolBar(AQString("Barra de herramientas"));
  barra->setObjectName(QStringLiteral("BarraHerramientas"));
  for (const Orden& o : ordenes) {
    QAction* accion = barra->addAction(style()->standardIcon(o.icono), AQString(o.texto));
    // The number gives the object name, so 1005 becomes "a1005".
    accion->setObjectName(QStringLiteral("a%1").arg(o.id));
    accion->setStatusTip(AQString(o.ayuda));
    connect(accion, &QAction::triggered, vista_, o.accion);
  }
  barra->addSeparator();
  QAction* acerca = barra->addAction(style()->standardIcon(QStyle::SP_MessageBoxQuestion),
                                     AQString("Acerca de ExportaDN"));
  acerca->setObjectName(QStringLiteral("a57664"));
  connect(acerca, &QAction::triggered, this, &CMainFrame::AcercaDe);
  statusBar()->showMessage(AQString("Preparado"));

  auto* archivo = menuBar()->addMenu(AQString("&Archivo"));
  archivo->setObjectName(QStringLiteral("menuArchivo"));
  QAction* guardar = archivo->addAction(AQString("Guardar c&omo..."), this, &CMainFrame::GuardarComo);
  guardar->setObjectName(QStringLiteral("a57604"));
  archivo->addSeparator();
  connect(archivo->addAction(AQString("&Salir")), &QAction::triggered, this, &QMainWindow::close);
  auto* ver = menuBar()->addMenu(AQString("&Ver"));
  // Qt's own action for the toolbar keeps its check mark in step with the bar's visibility. The
  // status bar offers none, so the next entry is built by hand and starts checked to agree with a
  // visible bar.
  QAction* verBarra = barra->toggleViewAction();
  verBarra->setText(AQString("Barra de &herramientas"));
  ver->addAction(verBarra);
  QAction* verEstado = ver->addAction(AQString("Barra de &estado"));
  verEstado->setCheckable(true);
  verEstado->setChecked(true);
  connect(verEstado, &QAction::toggled, statusBar(), &QWidget::setVisible);
  auto* ayuda = menuBar()->addMenu(AQString("Ay&uda"));
  ayuda->addAction(AQString("&Acerca de ExportaDN..."), this, &CMainFrame::AcercaDe);
  resize(1180, 540);
  // Runs last, when the view, toolbar and menus are in place. It is still inside the constructor,
  // so the message announcing the validation appears before the caller has the finished window.
  vista_->ListaCertificados("", "PROPIOS", 0);
}

// Unlike GenerarFichero, it leaves Qt's question before replacing an existing file switched on,
// and it says nothing when the file was written.
void CMainFrame::GuardarComo() {
  // The program's document holds no data: what is saved is an empty file.
  QFileDialog dialogo(this, AQString("Guardar como"), QDir::currentPath() + AQString("/Sin título"));
  dialogo.setObjectName(QStringLiteral("GuardarComo"));
  dialogo.setAcceptMode(QFileDialog::AcceptSave);
  dialogo.setFileMode(QFileDialog::AnyFile);
  dialogo.setOption(QFileDialog::DontUseNativeDialog);
  dialogo.setNameFilters({QStringLiteral("Todos los ficheros (*)")});
  if (qz::ui::EjecutaModal(dialogo) != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
  const std::string ruta = qz::ui::RutaDeQString(dialogo.selectedFiles().front());
  // The empty text creates the file, or cuts an existing one down to zero bytes.
  if (!EscribeTexto(ruta, {})) qz::CuadroMensaje("Error al crear el fichero " + ruta, qz::TipoMensaje::Sencillo);
}

void CMainFrame::AcercaDe() {
  const qz::ui::FechaCompilacion fecha = qz::ui::PartesFechaCompilacion(__DATE__);
  qz::ui::PlantillaAcercaDe plantilla{
      "Acerca de ExportaDN",
      {235, 70},
      {10, 10, 21, 20},
      {{1001, "Aplicación ExportaDN Versión 6.2.7", {40, 10, 180, 8}},
       {1002,
        qz::texto::FormatoC("Fecha de compilación: %s de %s. de %s.", fecha.dia.c_str(), fecha.mes.c_str(),
                            fecha.anio.c_str()),
        {40, 22, 180, 8}},
       {1003, "Copyright (C) " + fecha.anio, {40, 34, 180, 8}}},
      1,
      "Aceptar",
      {178, 50, 50, 14},
      {}};
  qz::ui::CAboutDlg dialogo(plantilla, this);
  qz::ui::EjecutaModal(dialogo);
}

}  // namespace qz::exportadn
