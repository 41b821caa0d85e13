// The listening side of the XML-signature service: TCP on the configured
// address, one request per connection. Each connection is read with a size
// limit (kMaxPeticion) and a time limit, answered and closed; a frame that
// does not hold together gets a reply with an error status. A few
// connections are served at once; beyond that a connection is answered
// "busy" at once, so a slow client cannot hold the service.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace qz::servicioxml {

class ServidorFirmaXml {
 public:
  struct Opciones {
    std::string direccion = "127.0.0.1";
    std::uint16_t puerto = 7770;  // 0: one the system chooses
    int esperaMs = 30000;         // to receive the whole request, and to send the reply
    int simultaneas = 8;          // connections served at once
  };

  ServidorFirmaXml() = default;
  ~ServidorFirmaXml();
  ServidorFirmaXml(const ServidorFirmaXml&) = delete;
  ServidorFirmaXml& operator=(const ServidorFirmaXml&) = delete;

  // Listens and starts serving; false, with the reason, when it cannot.
  bool Inicia(const Opciones& opciones, std::string* motivo);
  std::uint16_t Puerto() const { return puerto_; }
  // Stops accepting and waits for the connections being served.
  void Para();

 private:
  void Acepta();
  void Sirve(int fd);

  Opciones op_;
  int escucha_ = -1;
  int parada_[2] = {-1, -1};
  std::uint16_t puerto_ = 0;
  std::thread hilo_;
  std::mutex mutex_;
  std::condition_variable fin_;
  int activas_ = 0;
};

}  // namespace qz::servicioxml
