// A scripted stand-in for the XML-signature service: it listens on a
// loopback port chosen by the system, records the bytes of every request it
// receives and answers each connection from a script, which may also make it
// misbehave (close early, answer short, never answer).
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace qz::prueba {

// Frame helpers: a big-endian length followed by what it counts.
std::string U16Xades(std::size_t v);
std::string U32Xades(std::size_t v);
// One reply item: tag, 16-bit length, text.
std::string ItemRespuestaXades(std::string_view texto, std::uint8_t tag = 1);
// A whole reply: status A and B, the message and the items (each with tag 1).
std::string RespuestaXades(int estadoA, int estadoB, std::string_view mensaje,
                           const std::vector<std::string>& items = {});
// The reply body as given, with its 32-bit length in front.
std::string TramaXades(std::string_view cuerpo);

class ServicioXadesFalso {
 public:
  enum class Conducta {
    Responde,            // reads the request, sends `respuesta`, closes
    CierraSinLeer,       // shuts the connection as soon as it accepts, without reading
    CierraSinResponder,  // reads the request and closes
    NoResponde,          // reads the request and keeps the connection open until the client leaves
  };
  struct Guion {
    Conducta conducta = Conducta::Responde;
    std::string respuesta;
    std::size_t bloque = 0;  // send in blocks of this size, pausing between them (0: at once)
    // As a service that signs: when the reply says the request succeeded
    // (status 0, or a warning), a signature request's output (its tag 3) is
    // written before the reply goes out. false: the reply claims what was
    // never done.
    bool escribeFirma = true;
  };

  ServicioXadesFalso();
  ~ServicioXadesFalso();
  ServicioXadesFalso(const ServicioXadesFalso&) = delete;
  ServicioXadesFalso& operator=(const ServicioXadesFalso&) = delete;

  std::uint16_t Puerto() const { return puerto_; }
  // The script of the next connections, one entry each, in order. A
  // connection with nothing scripted gets an empty reply with status 0.
  void Encola(Guion guion);
  void Responde(std::string respuesta) { Encola({Conducta::Responde, std::move(respuesta), 0, true}); }
  // The bytes of every request read so far (length field included), in order.
  std::vector<std::string> Peticiones() const;
  // The signature files it wrote (they hold no real signature).
  std::vector<std::string> Escritos() const;

 private:
  void Atiende();
  void Sirve(int fd, const Guion& guion);
  bool EsperaLectura(int fd) const;

  int escucha_ = -1;
  int parada_[2] = {-1, -1};
  std::uint16_t puerto_ = 0;
  mutable std::mutex mutex_;
  std::deque<Guion> guiones_;
  std::vector<std::string> peticiones_;
  std::vector<std::string> escritos_;
  std::thread hilo_;
};

}  // namespace qz::prueba
