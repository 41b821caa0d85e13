/*
 * Runs the modal dialog that shows one file and turns the user's answer into an exit code.
 * EjecutaVisorDocumentos reads the command line, sets the public fields and calls Ejecuta; the
 * first show starts the navigation, and the browser's signals then drive the buttons and the wait
 * cursor. The sign and print buttons stay disabled until the browser completes at an address other
 * than "about:blank". The wait cursors are counted, because the application keeps them on a stack
 * and each one set has to be taken off.
 */
#include "apps/viewers/VisorDocumentos/VisorDocumentosDlg.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCursor>
#include <QLabel>
#include <QPushButton>

#include "apps/viewers/VisorDocumentos/NavegadorWeb.h"
#include "platform/mensajes.h"
#include "ui/common/AcercaDe.h"
#include "ui/common/Dialogos.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::visores {

using qz::ui::AQString;

namespace {

constexpr int kVersion[3] = {6, 2, 7};
// Window title, alignment breaks and page number; date and time.
constexpr char kCabecera[] = "&w&b&b&p";
// No &b here, so date and time both go to the left.
constexpr char kPie[] = "&d &t";

QPushButton* Boton(QWidget* padre, int id, const char* texto, const QRect& posicion) {
  auto* b = new QPushButton(AQString(texto), padre);
  b->setObjectName(QStringLiteral("c%1").arg(id));
  b->setGeometry(posicion);
  return b;
}

}  // namespace

CVisorDocumentosDlg::CVisorDocumentosDlg(QWidget* padre) : QDialog(padre) {
  setObjectName(QStringLiteral("CVisorDocumentosDlg"));
  setWindowTitle(AQString("Visualizador genérico de documentos e imágenes"));
  const qz::ui::UnidadesDialogo u = qz::ui::UnidadesDialogo::Estandar();
  // The template's size, which the user may change: the document takes
  // what the window gains.
  resize(u.Tamano(469, 323));

  titulo_ = new QLabel(AQString("Static"), this);
  titulo_->setObjectName(QStringLiteral("c411"));
  titulo_->setGeometry(u.Rect(15, 10, 445, 15));
  navegador_ = new CNavegadorWeb(this);
  navegador_->setObjectName(QStringLiteral("c104"));
  navegador_->setGeometry(u.Rect(15, 32, 441, 253));
  imprimir_ = Boton(this, 111, "Imprimir", u.Rect(15, 300, 50, 14));
  imprimir_->setEnabled(false);
  firmar_ = Boton(this, 400, "Firmar", u.Rect(340, 295, 50, 20));
  // Only a document on screen can be signed: enabled once it is shown.
  firmar_->setEnabled(false);
  cancelar_ = Boton(this, 401, "Cancelar", u.Rect(404, 295, 50, 20));
  // The template's size becomes the least size, so the layout cannot squeeze a button when the
  // window shrinks.
  for (QPushButton* b : {imprimir_, firmar_, cancelar_}) b->setMinimumSize(b->size());

  auto* todo = new QVBoxLayout(this);
  todo->setContentsMargins(u.X(15), u.Y(10), u.X(13), u.Y(8));
  todo->addWidget(titulo_);
  // The only row with a stretch factor: it receives all the height the window gains.
  todo->addWidget(navegador_, 1);
  auto* botones = new QHBoxLayout;
  botones->addWidget(imprimir_, 0, Qt::AlignBottom);
  botones->addStretch(1);
  botones->addWidget(firmar_);
  botones->addWidget(cancelar_);
  todo->addLayout(botones);

  connect(firmar_, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar_, &QPushButton::clicked, this, &QDialog::reject);
  connect(imprimir_, &QPushButton::clicked, this, &CVisorDocumentosDlg::OnImprimir);
  connect(navegador_, &CNavegadorWeb::AntesDeNavegar, this, &CVisorDocumentosDlg::AntesDeNavegar);
  connect(navegador_, &CNavegadorWeb::NavegacionCompletada, this, &CVisorDocumentosDlg::NavegacionCompletada);
  connect(navegador_, &CNavegadorWeb::TituloCambiado, titulo_, &QLabel::setText);
  // The wait begins before the window is up. Navega adds a second one through AntesDeNavegar, and
  // TerminaEsperas ends both.
  EmpiezaEspera();
}

// The cursor belongs to the application, not to the dialog: closing before the load completes
// would leave it waiting.
CVisorDocumentosDlg::~CVisorDocumentosDlg() { TerminaEsperas(); }

int CVisorDocumentosDlg::Ejecuta() {
  OnInitDialog();
  return qz::ui::EjecutaModal(*this);
}

void CVisorDocumentosDlg::OnInitDialog() {
  qz::ui::CCambiaFuente::Aplica(this);
  qz::ui::AnadeEntradaAcercaDe(this, "&Acerca de VisorDocumentos...", [this] { AcercaDe(); });
  // muestraAceptar is read here and nowhere later, which is why it has to be set before Ejecuta.
  if (!muestraAceptar) firmar_->hide();
}

void CVisorDocumentosDlg::showEvent(QShowEvent* evento) {
  QDialog::showEvent(evento);
  // A window can be shown more than once, for instance after being minimised; the file is loaded
  // only the first time.
  if (navegado_) return;
  navegado_ = true;
  // Keys go to the document, not to a button that Enter would press.
  navegador_->setFocus();
  navegador_->Navega(ruta);
}

void CVisorDocumentosDlg::AcercaDe() {
  const qz::ui::FechaCompilacion f = qz::ui::PartesFechaCompilacion(__DATE__);
  qz::ui::PlantillaAcercaDe p;
  p.titulo = "Acerca de VisorDocumentos";
  p.tamano = QSize(235, 66);
  p.icono = QRect(11, 17, 21, 20);
  p.lineas = {
      {1058, "VisorDocumentos Versión " + std::to_string(kVersion[0]) + "." + std::to_string(kVersion[1]) + "." +
                 std::to_string(kVersion[2]),
       QRect(40, 10, 185, 8)},
      {1057, "Copyright (C) " + f.anio + " Los autores de QuillexQZ", QRect(40, 22, 185, 8)},
      {1056, "Fecha de compilación: " + f.dia + "/" + f.mes + "/" + f.anio, QRect(40, 34, 185, 8)},
  };
  p.boton = QRect(178, 45, 50, 14);
  qz::ui::CAboutDlg caja(p, this);
  qz::ui::EjecutaModal(caja);
}

void CVisorDocumentosDlg::OnImprimir() { navegador_->Imprime(AQString(kCabecera), AQString(kPie)); }

void CVisorDocumentosDlg::AntesDeNavegar(const QString&) { EmpiezaEspera(); }

void CVisorDocumentosDlg::NavegacionCompletada(const QString& url) {
  // "about:blank" is how the browser reports a file it could not show; its notice must not be
  // signed or printed.
  const bool mostrado = url.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) != 0;
  firmar_->setEnabled(mostrado);
  firmar_->setDefault(mostrado);
  imprimir_->setEnabled(mostrado);
  // The document is on screen: the wait is over (the platform's control
  // left its wait cursor up until the dialog ended).
  TerminaEsperas();
}

void CVisorDocumentosDlg::EmpiezaEspera() {
  QApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
  ++esperas_;
}

// Takes off as many cursors as were set and leaves the count at 0, so a second call, such as the
// destructor's, does nothing.
void CVisorDocumentosDlg::TerminaEsperas() {
  for (; esperas_ > 0; --esperas_) QApplication::restoreOverrideCursor();
}

int EjecutaVisorDocumentos(const std::string& linea) {
  if (linea.empty()) {
    qz::CuadroMensaje("Falta el parámetro 'path del fichero a firmar'", qz::TipoMensaje::Sencillo);
    return 0;
  }
  CVisorDocumentosDlg dialogo;
  // "-v": shown only. The path follows the first blank; without one the
  // whole line is the path.
  const bool soloVer = linea.starts_with("-v");
  const std::size_t blanco = linea.find(' ');
  // "-v /tmp/acta.pdf" gives "/tmp/acta.pdf", while "/tmp/mi acta.pdf" is taken whole, because the
  // blank is a separator only after "-v".
  dialogo.ruta = soloVer && blanco != std::string::npos ? linea.substr(blanco + 1) : linea;
  dialogo.muestraAceptar = !soloVer;
  // The dialog is a local variable: the registration is withdrawn below before it goes out of
  // scope.
  qz::ui::EstableceVentanaPrincipal(&dialogo);
  const int resultado = dialogo.Ejecuta();
  qz::ui::EstableceVentanaPrincipal(nullptr);
  // Closing the window counts as rejecting, so it gives 1 as "Cancelar" does.
  return resultado == QDialog::Accepted ? 0 : 1;
}

}  // namespace qz::visores
