/*
 * Shows a message as a modal box and turns the pressed button into the answer code the caller
 * expects. Muestra picks the route: the console when there is no application object, a direct call
 * on the application's thread, or a blocking hand-over to that thread from another one. Tables
 * translate the button set, captions and icon into Qt's terms, and the default answer doubles as
 * the result when no button matches.
 */
#include "ui/common/Mensajes.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPushButton>
#include <QThread>

#include <utility>
#include <vector>

#include "ui/common/Dialogos.h"
#include "ui/common/Texto.h"

namespace qz::ui {

namespace {

// Ties a Qt button to the answer code it stands for; the same table is used to add the buttons and
// to decode the click.
struct Boton {
  QMessageBox::StandardButton qt;
  int respuesta;
};

std::vector<Boton> Botones(BotonesMensaje b) {
  switch (b) {
    case BotonesMensaje::Aceptar: return {{QMessageBox::Ok, IDOK}};
    case BotonesMensaje::AceptarCancelar: return {{QMessageBox::Ok, IDOK}, {QMessageBox::Cancel, IDCANCEL}};
    case BotonesMensaje::SiNo: return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}};
    case BotonesMensaje::SiNoCancelar:
      return {{QMessageBox::Yes, IDYES}, {QMessageBox::No, IDNO}, {QMessageBox::Cancel, IDCANCEL}};
    case BotonesMensaje::ReintentarCancelar: return {{QMessageBox::Retry, IDRETRY}, {QMessageBox::Cancel, IDCANCEL}};
    case BotonesMensaje::AnularReintentarOmitir:
      return {{QMessageBox::Abort, IDABORT}, {QMessageBox::Retry, IDRETRY}, {QMessageBox::Ignore, IDIGNORE}};
  }
  // Reached only with a value outside the enumeration; one OK button keeps the box closable.
  return {{QMessageBox::Ok, IDOK}};
}

// The box's own texts on its buttons, in the system's language.
const char* TextoBoton(QMessageBox::StandardButton b) {
  switch (b) {
    case QMessageBox::Ok: return "Aceptar";
    case QMessageBox::Cancel: return "Cancelar";
    case QMessageBox::Yes: return "Sí";
    case QMessageBox::No: return "No";
    case QMessageBox::Retry: return "Reintentar";
    case QMessageBox::Abort: return "Anular";
    case QMessageBox::Ignore: return "Omitir";
    default: return "";
  }
}

QMessageBox::Icon Icono(TipoMensaje t) {
  switch (t) {
    case TipoMensaje::Informacion: return QMessageBox::Information;
    case TipoMensaje::Pregunta: return QMessageBox::Question;
    case TipoMensaje::Stop: return QMessageBox::Critical;
    case TipoMensaje::Aviso: return QMessageBox::Warning;
    case TipoMensaje::Sencillo: return QMessageBox::NoIcon;
  }
  return QMessageBox::NoIcon;
}

int MuestraEnEsteHilo(const Mensaje& m) {
  // An empty title falls back to the application's name.
  QMessageBox caja(Icono(m.tipo), m.titulo.empty() ? QApplication::applicationName() : AQString(m.titulo),
                   AQString(m.texto), QMessageBox::NoButton, VentanaPrincipal());
  const std::vector<Boton> botones = Botones(m.botones);
  const int porDefecto = RespuestaPorDefecto(m);
  // The close box and Esc answer as the platform's boxes do: Cancel when
  // there is one, OK when it is the only button, else they do nothing.
  QMessageBox::StandardButton escape = QMessageBox::NoButton;
  for (const Boton& b : botones) {
    QPushButton* p = caja.addButton(b.qt);
    p->setText(AQString(TextoBoton(b.qt)));
    // The button whose code equals the default answer is the one Enter presses.
    if (b.respuesta == porDefecto) caja.setDefaultButton(p);
    if (b.qt == QMessageBox::Cancel || botones.size() == 1) escape = b.qt;
  }
  if (escape != QMessageBox::NoButton) caja.setEscapeButton(escape);
  EjecutaModal(caja);
  const QMessageBox::StandardButton pulsado = caja.standardButton(caja.clickedButton());
  // The click is mapped back through the same list, so in a yes/no box the Yes button gives IDYES.
  for (const Boton& b : botones)
    if (b.qt == pulsado) return b.respuesta;
  return porDefecto;
}

}  // namespace

int SumideroCuadros::Muestra(const Mensaje& m) {
  QCoreApplication* app = QCoreApplication::instance();
  if (app == nullptr) return SumideroConsola().Muestra(m);  // no window can be shown yet
  // This test must precede the blocking call, because a blocking queued call to one's own thread
  // deadlocks.
  if (QThread::currentThread() == app->thread()) return MuestraEnEsteHilo(m);
  // Starts as the default so there is a defined answer even if the call below cannot be made.
  int respuesta = RespuestaPorDefecto(m);
  // The lambda may capture the local answer and the message by reference because this thread waits
  // until it has run. The application's thread must be processing events and must not itself be
  // waiting for this one, or neither goes on.
  QMetaObject::invokeMethod(
      app, [&] { respuesta = MuestraEnEsteHilo(m); }, Qt::BlockingQueuedConnection);
  return respuesta;
}

}  // namespace qz::ui
