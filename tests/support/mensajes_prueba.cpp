/*
 * Sends the program's messages to test sinks: a strict one that fails on whatever arrives, and a
 * scripted one that replaces it while a GuionMensajes lives.
 */
#include "tests/support/mensajes_prueba.h"

#include <gtest/gtest.h>

namespace qz::prueba {

namespace {

class SumideroEstricto : public SumideroMensajes {
 public:
  int Muestra(const Mensaje& m) override {
    ADD_FAILURE() << "mensaje inesperado: \"" << m.texto << "\"";
    return RespuestaPorDefecto(m);
  }
};

}  // namespace

void InstalaSumideroEstricto() {
  // Static, because the installed pointer is used long after this function returns.
  static SumideroEstricto estricto;
  InstalaSumideroMensajes(&estricto);
}

GuionMensajes::GuionMensajes() : anterior_(InstalaSumideroMensajes(&sumidero_)) {}

// The previous sink goes back first; then each recorded failure, and any expected message that
// never came, fails the test.
GuionMensajes::~GuionMensajes() {
  InstalaSumideroMensajes(anterior_);
  for (const std::string& f : sumidero_.Fallos()) ADD_FAILURE() << f;
  EXPECT_EQ(sumidero_.Pendientes(), 0u) << "no llegaron todos los mensajes esperados";
}

GuionMensajes& GuionMensajes::Espera(const std::string& fragmento, int respuesta) {
  sumidero_.Espera(fragmento, respuesta);
  return *this;
}

GuionMensajes& GuionMensajes::PermiteOtros() {
  sumidero_.PermiteOtros(true);
  return *this;
}

std::vector<std::string> GuionMensajes::Textos() const {
  std::vector<std::string> r;
  for (const Mensaje& m : sumidero_.Recibidos()) r.push_back(m.texto);
  return r;
}

}  // namespace qz::prueba
