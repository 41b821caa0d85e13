// The message seam: every message box of the system, the core and format
// libraries' included, goes through here. GUI programs install a sink that
// shows a dialog; console programs and the server keep the console sink,
// which prints to stderr and takes the default answer, so they never block;
// tests install a scripted sink.
#pragma once

#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace qz {

// Sencillo: a plain box, with no icon.
enum class TipoMensaje { Informacion, Pregunta, Stop, Aviso, Sencillo };

enum class BotonesMensaje {
  Aceptar,
  AceptarCancelar,
  SiNo,
  SiNoCancelar,
  ReintentarCancelar,
  AnularReintentarOmitir,
};

// Answers keep the platform's numbers, which callers compare against.
enum RespuestaMensaje : int {
  IDOK = 1,
  IDCANCEL = 2,
  IDABORT = 3,
  IDRETRY = 4,
  IDIGNORE = 5,
  IDYES = 6,
  IDNO = 7,
};

struct Mensaje {
  std::string texto;   // cp1252
  std::string titulo;  // cp1252; empty: the program's own caption
  TipoMensaje tipo = TipoMensaje::Informacion;
  BotonesMensaje botones = BotonesMensaje::Aceptar;
  int porDefecto = 0;  // 0: the first button
};

// The first button of a set, which is the default answer unless one is given.
int PrimerBoton(BotonesMensaje botones);
int RespuestaPorDefecto(const Mensaje& m);

class SumideroMensajes {
 public:
  virtual ~SumideroMensajes() = default;
  // Shows the message and returns the answer (one of RespuestaMensaje).
  virtual int Muestra(const Mensaje& m) = 0;
};

// Prints "[tipo] texto" as UTF-8 on stderr and answers the default.
class SumideroConsola : public SumideroMensajes {
 public:
  int Muestra(const Mensaje& m) override;
};

// Installs a sink for the whole process and returns the previous one.
// nullptr restores the console sink.
SumideroMensajes* InstalaSumideroMensajes(SumideroMensajes* sumidero);
SumideroMensajes* SumideroActual();

// Shows a message through the installed sink; thread-safe.
int CuadroMensaje(std::string_view texto, TipoMensaje tipo = TipoMensaje::Informacion,
                  BotonesMensaje botones = BotonesMensaje::Aceptar, int porDefecto = 0,
                  std::string_view titulo = {});

// A thread that must never wait for a person (a worker whose window would
// have to show its box while the window's own thread waits for the worker)
// collects its messages instead: while a RecogeMensajes lives on a thread,
// every message raised on that thread is kept in it, in order, and answered
// with its default answer. Whoever owns the work shows them afterwards, on
// a thread that may wait (MuestraMensajes). Other threads are not affected.
class RecogeMensajes {
 public:
  RecogeMensajes();
  ~RecogeMensajes();
  RecogeMensajes(const RecogeMensajes&) = delete;
  RecogeMensajes& operator=(const RecogeMensajes&) = delete;

  // The messages collected so far; the collection starts again empty.
  std::vector<Mensaje> Toma();

 private:
  friend int CuadroMensaje(std::string_view, TipoMensaje, BotonesMensaje, int, std::string_view);
  std::vector<Mensaje> mensajes_;
  RecogeMensajes* anterior_;
};

// Shows messages collected on another thread through the installed sink, in
// their order.
void MuestraMensajes(const std::vector<Mensaje>& mensajes);

// A sink driven by a script, for tests: each expected message names a piece
// of its text and the answer to give. A message that does not match the next
// expectation is recorded as a failure and answered with its default.
class SumideroGuionado : public SumideroMensajes {
 public:
  // The next message must contain `fragmento` and is answered `respuesta`
  // (0: its default answer).
  void Espera(std::string fragmento, int respuesta = 0);
  // Messages that match no expectation are accepted (with their default
  // answer) instead of being failures.
  void PermiteOtros(bool permitir) { permiteOtros_ = permitir; }

  int Muestra(const Mensaje& m) override;

  std::vector<Mensaje> Recibidos() const;
  std::vector<std::string> Fallos() const;
  std::size_t Pendientes() const;

 private:
  struct Expectativa {
    std::string fragmento;
    int respuesta;
  };
  mutable std::mutex mutex_;
  std::deque<Expectativa> guion_;
  std::vector<Mensaje> recibidos_;
  std::vector<std::string> fallos_;
  bool permiteOtros_ = false;
};

}  // namespace qz
