// Another account of the machine listening on a loopback port, as one
// would squat the XML-signature service's port while the service is not
// running: it takes every connection, reads whatever a client sends for a
// moment, answers with a fixed reply ("signed", "verified by ANA") and
// keeps the connection until the client leaves. It runs in a child process
// as the account (root only: see CuentaTemporal); Recibidos() tells how many
// bytes of requests reached it.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "tests/support/colas_prueba.h"

namespace qz::prueba {

class OcupantePuerto {
 public:
  // On a loopback port the system chooses.
  OcupantePuerto(const CuentaTemporal& cuenta, std::string respuesta);
  ~OcupantePuerto();
  OcupantePuerto(const OcupantePuerto&) = delete;
  OcupantePuerto& operator=(const OcupantePuerto&) = delete;

  // 0 when it could not listen.
  std::uint16_t Puerto() const { return puerto_; }
  // The bytes of requests it has read so far, and the connections.
  std::size_t Recibidos();
  std::size_t Conexiones();

 private:
  void LeeCanal();

  pid_t hijo_ = -1;
  int canal_ = -1;
  std::uint16_t puerto_ = 0;
  std::size_t recibidos_ = 0;
  std::size_t conexiones_ = 0;
};

}  // namespace qz::prueba
