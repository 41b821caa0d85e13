#include "apps/viewers/dialogos/TrabajoLector.h"

#include <QMetaObject>

#include "formats/common/TareasFicherosSEPA.h"
#include "formats/lectores/Modelo.h"

namespace qz::visores {

namespace {

// The stop token of the work running on this thread.
thread_local const std::stop_token* t_parada = nullptr;

}  // namespace

TrabajoLector::TrabajoLector(QObject* padre) : QObject(padre) {}

TrabajoLector::~TrabajoLector() { Detiene(); }

void TrabajoLector::PuntoDeParada() {
  if (t_parada != nullptr && t_parada->stop_requested()) throw TrabajoDetenido{};
}

std::stop_token TrabajoLector::Parada() { return t_parada != nullptr ? *t_parada : std::stop_token(); }

void TrabajoLector::Empieza(Trabajo trabajo, AlTerminar alTerminar) {
  Detiene();
  ocupado_ = true;
  const unsigned generacion = ++generacion_;
  hilo_ = std::jthread([this, generacion, trabajo = std::move(trabajo),
                        alTerminar = std::move(alTerminar)](std::stop_token parada) mutable {
    t_parada = &parada;
    auto resultado = std::make_shared<Resultado>();
    qz::RecogeMensajes recoge;
    try {
      trabajo();
    } catch (const TrabajoDetenido&) {
      t_parada = nullptr;
      return;  // asked to stop: nobody waits for the result
    } catch (const qz::lectores::RegistroCambiado& cambio) {
      // The file changed after it was read: said, then the end, as for a
      // structural error.
      qz::CuadroMensaje(cambio.Texto(), qz::TipoMensaje::Stop);
      resultado->fatal = true;
      resultado->codigo = cambio.Codigo();
    } catch (const FinProceso& fin) {
      resultado->fatal = true;
      resultado->codigo = fin.Codigo();
    }
    t_parada = nullptr;
    resultado->mensajes = recoge.Toma();
    // Runs on the GUI thread; dropped by Qt if this object has gone, and
    // ignored if the work was stopped after it was queued.
    QMetaObject::invokeMethod(
        this,
        [this, generacion, resultado, alTerminar = std::move(alTerminar)] {
          if (generacion != generacion_ || !ocupado_) return;
          if (hilo_.joinable()) hilo_.join();
          ocupado_ = false;
          alTerminar(*resultado);
        },
        Qt::QueuedConnection);
  });
}

void TrabajoLector::Detiene() {
  if (hilo_.joinable()) {
    hilo_.request_stop();
    hilo_.join();
  }
  ocupado_ = false;
}

}  // namespace qz::visores
