/*
 * Routes each message raised through CuadroMensaje to one of two places: the collection living on
 * the calling thread, or else the process-wide sink. The sink is an atomic pointer shared by all
 * threads, while the collection pointer is thread-local and needs no lock. A collected message is
 * answered at once with its default, and MuestraMensajes later hands it to the sink.
 */
#include "mensajes.h"

#include <atomic>
#include <cstdio>
#include <utility>

#include "texto.h"

namespace qz {

namespace {

SumideroConsola& Consola() {
  static SumideroConsola consola;
  return consola;
}

// Null stands for the console sink. The pointer is not owned: whoever installs a sink must keep it
// alive while a thread may still be using it, even just after it is replaced.
std::atomic<SumideroMensajes*> g_sumidero{nullptr};

// The collection of the calling thread, when it has one.
thread_local RecogeMensajes* t_recoge = nullptr;

const char* NombreTipo(TipoMensaje t) {
  switch (t) {
    case TipoMensaje::Informacion: return "Información";
    case TipoMensaje::Pregunta: return "Pregunta";
    case TipoMensaje::Stop: return "Error";
    case TipoMensaje::Aviso: return "Aviso";
    case TipoMensaje::Sencillo: return "Mensaje";
  }
  return "";
}

}  // namespace

int PrimerBoton(BotonesMensaje botones) {
  switch (botones) {
    case BotonesMensaje::Aceptar:
    case BotonesMensaje::AceptarCancelar: return IDOK;
    case BotonesMensaje::SiNo:
    case BotonesMensaje::SiNoCancelar: return IDYES;
    case BotonesMensaje::ReintentarCancelar: return IDRETRY;
    case BotonesMensaje::AnularReintentarOmitir: return IDABORT;
  }
  return IDOK;
}

// Zero can mean "not given" because the answers start at 1. With SiNo, 0 gives IDYES (6) and IDNO
// gives 7.
int RespuestaPorDefecto(const Mensaje& m) {
  return m.porDefecto != 0 ? m.porDefecto : PrimerBoton(m.botones);
}

int SumideroConsola::Muestra(const Mensaje& m) {
  std::string linea = "[";
  linea += NombreTipo(m.tipo);
  linea += "] ";
  if (!m.titulo.empty()) {
    linea += m.titulo;
    linea += ": ";
  }
  linea += m.texto;
  if (linea.empty() || linea.back() != '\n') linea += '\n';
  texto::EscribeConsola(stderr, linea);
  return RespuestaPorDefecto(m);
}

SumideroMensajes* InstalaSumideroMensajes(SumideroMensajes* sumidero) {
  return g_sumidero.exchange(sumidero);
}

SumideroMensajes* SumideroActual() {
  SumideroMensajes* s = g_sumidero.load();
  return s ? s : &Consola();
}

int CuadroMensaje(std::string_view texto, TipoMensaje tipo, BotonesMensaje botones,
                  int porDefecto, std::string_view titulo) {
  Mensaje m;
  m.texto = std::string(texto);
  m.titulo = std::string(titulo);
  m.tipo = tipo;
  m.botones = botones;
  m.porDefecto = porDefecto;
  if (t_recoge != nullptr) {
    const int respuesta = RespuestaPorDefecto(m);
    t_recoge->mensajes_.push_back(std::move(m));
    return respuesta;
  }
  return SumideroActual()->Muestra(m);
}

// Collections nest like a stack: the inner one takes the messages until its destructor puts the
// outer one back. They must therefore end in reverse order, on the thread that made them.
RecogeMensajes::RecogeMensajes() : anterior_(t_recoge) { t_recoge = this; }

RecogeMensajes::~RecogeMensajes() { t_recoge = anterior_; }

std::vector<Mensaje> RecogeMensajes::Toma() { return std::exchange(mensajes_, {}); }

// Goes straight to the sink, so a collection on this thread does not catch the messages again. The
// answers are dropped, since whoever raised them already got the default.
void MuestraMensajes(const std::vector<Mensaje>& mensajes) {
  for (const Mensaje& m : mensajes) SumideroActual()->Muestra(m);
}

void SumideroGuionado::Espera(std::string fragmento, int respuesta) {
  std::lock_guard<std::mutex> l(mutex_);
  guion_.push_back({std::move(fragmento), respuesta});
}

// Only the front expectation is compared, and only a match removes it. With "a" then "b" expected,
// a first message "b" leaves both waiting.
int SumideroGuionado::Muestra(const Mensaje& m) {
  std::lock_guard<std::mutex> l(mutex_);
  recibidos_.push_back(m);
  if (!guion_.empty() && m.texto.find(guion_.front().fragmento) != std::string::npos) {
    const int r = guion_.front().respuesta;
    guion_.pop_front();
    return r != 0 ? r : RespuestaPorDefecto(m);
  }
  if (!permiteOtros_) {
    std::string f = "mensaje inesperado: \"" + m.texto + "\"";
    if (!guion_.empty()) f += " (se esperaba uno con \"" + guion_.front().fragmento + "\")";
    fallos_.push_back(std::move(f));
  }
  return RespuestaPorDefecto(m);
}

std::vector<Mensaje> SumideroGuionado::Recibidos() const {
  std::lock_guard<std::mutex> l(mutex_);
  return recibidos_;
}

std::vector<std::string> SumideroGuionado::Fallos() const {
  std::lock_guard<std::mutex> l(mutex_);
  return fallos_;
}

// Expectations never met show up here, not in Fallos.
std::size_t SumideroGuionado::Pendientes() const {
  std::lock_guard<std::mutex> l(mutex_);
  return guion_.size();
}

}  // namespace qz
