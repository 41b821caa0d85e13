// Messages in tests. The test main installs a sink that fails the running
// test on any message it did not expect. A test that expects messages
// declares them with a GuionMensajes, which installs a scripted sink for its
// scope and, when it ends, fails the test if a message was unexpected or an
// expected one never came.
#pragma once

#include <string>
#include <vector>

#include "platform/mensajes.h"

namespace qz::prueba {

class GuionMensajes {
 public:
  GuionMensajes();
  ~GuionMensajes();
  GuionMensajes(const GuionMensajes&) = delete;
  GuionMensajes& operator=(const GuionMensajes&) = delete;

  // The next message must contain `fragmento`; it is answered `respuesta`
  // (0: its default answer).
  GuionMensajes& Espera(const std::string& fragmento, int respuesta = 0);
  // Other messages are accepted with their default answer.
  GuionMensajes& PermiteOtros();
  std::vector<Mensaje> Recibidos() const { return sumidero_.Recibidos(); }
  std::vector<std::string> Textos() const;

 private:
  SumideroGuionado sumidero_;
  SumideroMensajes* anterior_;
};

// The sink the test main installs.
void InstalaSumideroEstricto();

}  // namespace qz::prueba
