// The viewers' dialogs read their files on a worker thread, so that the
// window stays alive while a large logical file is read, and the read can
// be stopped when the user pages or closes.
//
// Rules the class keeps:
// - One piece of work at a time. The window touches the reader only while
//   no work runs; the work touches nothing of the window.
// - The result reaches the window only through a queued call on the GUI
//   thread, and never after Detiene or the end of the object.
// - The worker never waits for the GUI thread: the messages it raises are
//   collected (platform/mensajes.h, RecogeMensajes) and handed over with
//   the result, for the window to show once it has shown what was read. So
//   Detiene, which joins the worker, can never wait on a worker that waits
//   for the window.
// - A stop request ends the work at its next stop point (PuntoDeParada,
//   which the reader calls after every record through its progress hook)
//   by throwing TrabajoDetenido through the reader: what it had read is
//   dropped, and the reader's next read starts afresh.
// - A structural error of the file (FinProceso) ends the work and comes
//   back as its exit code, for the window to end the process with from the
//   GUI thread; so does a record read back that is no longer what was read
//   (RegistroCambiado), whose notice comes back among the messages.
#pragma once

#include <QObject>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "platform/mensajes.h"

namespace qz::visores {

// Thrown at a stop point of a worker asked to stop.
struct TrabajoDetenido {};

class TrabajoLector : public QObject {
  Q_OBJECT

 public:
  struct Resultado {
    bool fatal = false;  // a structural error ended the work
    int codigo = 0;      // its exit code
    std::vector<qz::Mensaje> mensajes;  // raised by the work, in order
  };
  using Trabajo = std::function<void()>;
  using AlTerminar = std::function<void(Resultado&)>;

  explicit TrabajoLector(QObject* padre = nullptr);
  ~TrabajoLector() override;

  // Runs `trabajo` on a worker; `alTerminar` runs on this object's thread
  // once it has ended, unless it was stopped first. Nothing may be running.
  void Empieza(Trabajo trabajo, AlTerminar alTerminar);
  bool Ocupado() const { return ocupado_; }
  // Stops the running work, if any, and waits for its thread to end; its
  // result is dropped.
  void Detiene();

  // On a worker asked to stop, throws TrabajoDetenido; elsewhere nothing.
  static void PuntoDeParada();
  // The stop token of the work running on this thread (for work that
  // stops by itself); a token that never stops elsewhere.
  static std::stop_token Parada();

 private:
  std::jthread hilo_;
  bool ocupado_ = false;
  // Numbers each piece of work, so that a result queued before a stop is
  // recognised as stale when it arrives.
  unsigned generacion_ = 0;
};

}  // namespace qz::visores
