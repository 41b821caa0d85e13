#include "apps/user/DlgCorreo.h"

#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <cstdlib>
#include <vector>

#include "apps/user/AyudasUsuario.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "platform/mensajes.h"
#include "ui/common/Fuentes.h"
#include "ui/common/Texto.h"

namespace qz::user {

using qz::perfiles::Texto;
using qz::ui::AQString;
using qz::ui::DeQString;

CDlgCorreo::CDlgCorreo(CPerfilesQZ& perfiles, const std::string& usuario, const std::string& aplicacion,
                       QWidget* padre)
    : QDialog(padre), m_sUsuario(usuario), m_sAplicacion(aplicacion), m_sAsunto(kAsuntoNotificacion),
      perfiles_(perfiles) {
  setObjectName(QStringLiteral("CDlgCorreo"));
  setWindowTitle(AQString("e-mail de notificación Quillex/QZ"));

  destinatario_ = new QComboBox(this);
  destinatario_->setObjectName(QStringLiteral("c1001"));
  destinatario_->setMinimumContentsLength(20);
  // Its text may be an alias that is not in the list (a next signer the
  // profiles do not hold as a local user); nothing typed joins the list.
  destinatario_->setEditable(true);
  destinatario_->setInsertPolicy(QComboBox::NoInsert);
  direcciones_ = new QLineEdit(this);
  direcciones_->setObjectName(QStringLiteral("c1008"));
  asunto_ = new QLineEdit(this);
  asunto_->setObjectName(QStringLiteral("c1011"));
  mensaje_ = new QPlainTextEdit(this);
  mensaje_->setObjectName(QStringLiteral("c1010"));
  auto* indicacion = new QLabel(AQString("Seleccione uno a uno en la lista desplegable el usuario/s a quien/es quiera "
                                         "notificar o bien escriba su/s  e-mail/s."),
                                this);
  indicacion->setWordWrap(true);

  auto* destinatarios = new QGroupBox(AQString(" Destinatario/s del e-mail "), this);
  auto* rejilla = new QGridLayout(destinatarios);
  rejilla->addWidget(indicacion, 0, 0, 1, 2);
  rejilla->addWidget(new QLabel(AQString("Usuario:"), destinatarios), 1, 0);
  rejilla->addWidget(destinatario_, 1, 1);
  rejilla->addWidget(new QLabel(AQString("e-mail/s:"), destinatarios), 2, 0);
  rejilla->addWidget(direcciones_, 2, 1);
  auto* cuerpo = new QGroupBox(AQString(" Mensaje "), this);
  cuerpo->setObjectName(QStringLiteral("c1009"));
  auto* rejillaCuerpo = new QGridLayout(cuerpo);
  rejillaCuerpo->addWidget(new QLabel(AQString("Asunto:"), cuerpo), 0, 0);
  rejillaCuerpo->addWidget(asunto_, 0, 1);
  rejillaCuerpo->addWidget(mensaje_, 1, 0, 1, 2);

  auto* enviar = new QPushButton(AQString("Enviar"), this);
  enviar->setObjectName(QStringLiteral("c1"));
  enviar->setAutoDefault(false);
  connect(enviar, &QPushButton::clicked, this, &CDlgCorreo::accept);
  auto* cancelar = new QPushButton(AQString("Cancelar"), this);
  cancelar->setObjectName(QStringLiteral("c2"));
  cancelar->setAutoDefault(false);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
  auto* botones = new QHBoxLayout;
  botones->addStretch();
  botones->addWidget(enviar);
  botones->addWidget(cancelar);
  auto* todo = new QVBoxLayout(this);
  todo->addWidget(destinatarios);
  todo->addWidget(cuerpo, 1);
  todo->addLayout(botones);
  resize(480, 400);

  qz::ui::CCambiaFuente::Aplica(this);
  // The local users (types 0 and 3), in the order read.
  t_Usuario filtro{};
  filtro.iTipo = 4;
  t_Usuario* locales = nullptr;
  const int n = perfiles_.LeerUsuarios(&filtro, &locales);
  for (int i = 0; i < n; ++i) destinatario_->addItem(AQString(Texto(locales[i].szAlias)));
  std::free(locales);
  destinatario_->setCurrentIndex(-1);
  connect(destinatario_, &QComboBox::activated, this,
          [this] { EligeDestinatario(DeQString(destinatario_->currentText())); });

  // The next signer of the user's first relation is proposed.
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones =
      m_sUsuario.empty() ? std::vector<t_RelUsuarioGrupoAplicacion>()
                         : qz::usuario::Relaciones(perfiles_, m_sUsuario, m_sAplicacion);
  const std::string siguiente =
      relaciones.empty() ? std::string() : std::string(Texto(relaciones[0].szSiguienteFirmante));
  MuestraMiembros();
  if (!siguiente.empty()) EligeDestinatario(siguiente);
}

void CDlgCorreo::LeeControles() {
  m_sDestinatario = DeQString(destinatario_->currentText());
  m_sDirecciones = DeQString(direcciones_->text());
  m_sAsunto = DeQString(asunto_->text());
  m_sMensaje = DeQString(mensaje_->toPlainText());
}

void CDlgCorreo::MuestraMiembros() {
  destinatario_->setCurrentIndex(destinatario_->findText(AQString(m_sDestinatario), Qt::MatchExactly));
  destinatario_->setEditText(AQString(m_sDestinatario));
  direcciones_->setText(AQString(m_sDirecciones));
  asunto_->setText(AQString(m_sAsunto));
  if (DeQString(mensaje_->toPlainText()) != m_sMensaje) mensaje_->setPlainText(AQString(m_sMensaje));
}

void CDlgCorreo::EligeDestinatario(const std::string& alias) {
  LeeControles();
  t_Usuario u{};
  const std::string direccion =
      perfiles_.LeerUsuario(alias.c_str(), &u) == 1 ? std::string(Texto(u.szEmail)) : std::string();
  m_sDirecciones += direccion + ";";
  m_sDestinatario = alias;
  MuestraMiembros();
}

void CDlgCorreo::accept() {
  LeeControles();
  EnviaCorreoNotificacion(m_sDirecciones, m_sAsunto, m_sMensaje);
  QDialog::accept();
}

namespace {

struct ResultadoEnvio {
  int enviado = 0;
  std::vector<qz::Mensaje> mensajes;  // what the mail layer had to say, shown afterwards
};

// One send: lives on the GUI thread, owns the wait window and the result
// box, and goes when the box is closed. Its worker is a thread of its own,
// joined when the send goes: a thread left to a shared pool would outlive
// the send with what the mail layer's libraries keep per thread (OpenSSL's
// state), and a program that ends meanwhile would end under it.
class EnvioCorreo : public QObject {
 public:
  EnvioCorreo() : QObject(qApp) {
    // The thread ends as soon as the send is done.
    hilo_.setMaxThreadCount(1);
    hilo_.setExpiryTimeout(0);
    // Queued: the outcome reaches this object through the GUI thread's
    // event loop, never on the worker.
    connect(&vigia_, &QFutureWatcher<ResultadoEnvio>::finished, this, &EnvioCorreo::Termina, Qt::QueuedConnection);
  }

  void Empieza(std::string direcciones, std::string asunto, std::string cuerpo) {
    trabajando_.MuestraTrabajando("Enviando, espere...", 1, 269);
    // The worker gets its own copies: a second notice cannot change them.
    vigia_.setFuture(QtConcurrent::run(&hilo_, [direcciones = std::move(direcciones), asunto = std::move(asunto),
                                        cuerpo = std::move(cuerpo)] {
      ResultadoEnvio r;
      qz::RecogeMensajes recoge;
      r.enviado = EnviaCorreoPuestoFirmante(direcciones, asunto, cuerpo, "", nullptr, nullptr);
      r.mensajes = recoge.Toma();
      return r;
    }));
  }

 private:
  void Termina() {
    const ResultadoEnvio r = vigia_.result();
    trabajando_.OcultaTrabajando();
    qz::MuestraMensajes(r.mensajes);
    if (r.enviado == 1) CuadroMensaje("Se ha enviado el e-mail.", TipoMensaje::Informacion);
    else CuadroMensaje("Ha habido un error enviando el e-mail, consulte el log.", TipoMensaje::Aviso);
    deleteLater();
  }

  // First: it goes last, and its end joins the worker's thread.
  QThreadPool hilo_;
  QFutureWatcher<ResultadoEnvio> vigia_;
  qz::ui::Trabajando trabajando_;
};

}  // namespace

void EnviaCorreoNotificacion(const std::string& direcciones, const std::string& asunto, const std::string& cuerpo) {
  (new EnvioCorreo)->Empieza(direcciones, asunto, cuerpo);
}

}  // namespace qz::user
