// Queue tests: keys of their own (tests run in parallel), the queues that
// exist, and the scripted queue server qzprueba_contestador.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "tests/support/proceso_fondo.h"

namespace qz::prueba {

// A logical key (1..65535) for this test process; `n` (0..2) tells apart
// the keys of one test. The port is the key + 8000.
int ClavePrueba(int n = 0);
// Whether a queue with this System V key exists, as ipcs would list it.
bool ExisteColaSistema(long clave);
// The key and mode of the queue, or false.
bool ModoColaSistema(long clave, unsigned& modo, unsigned& uid);
// The reply queue of a client process exists.
bool ExisteColaRespuesta(pid_t pid);

// The scripted queue server (see tests/support/contestador.cpp for the
// script), running until the object ends.
class Contestador {
 public:
  Contestador(int clave, const std::string& guion);
  ~Contestador();
  Contestador(const Contestador&) = delete;
  Contestador& operator=(const Contestador&) = delete;

  bool Listo() const { return listo_; }
  // The requests it received ("peticion <type> <hex>" lines).
  std::string Registro() const;
  bool EsperaRegistro(const std::string& texto) const;
  ProcesoFondo& Proceso() { return *proceso_; }

 private:
  int clave_;
  std::string directorio_;
  std::unique_ptr<ProcesoFondo> proceso_;
  bool listo_ = false;
};

// A program of the tests folder (qzprueba_*).
std::string ProgramaPrueba(const std::string& nombre);

}  // namespace qz::prueba
