#include "tests/support/servicio_xades_falso.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <stdexcept>

#include "tests/support/red.h"

namespace qz::prueba {

namespace {

// How long the fake waits for a request's bytes before giving the
// connection up; the client under test always sends at once.
constexpr int kEsperaPeticionMs = 10000;
constexpr auto kPausaBloques = std::chrono::milliseconds(20);

void Cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

std::string U16Xades(std::size_t v) {
  return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)};
}

std::string U32Xades(std::size_t v) { return U16Xades(v >> 16) + U16Xades(v & 0xFFFF); }

std::string ItemRespuestaXades(std::string_view texto, std::uint8_t tag) {
  return std::string(1, static_cast<char>(tag)) + U16Xades(texto.size()) + std::string(texto);
}

std::string TramaXades(std::string_view cuerpo) { return U32Xades(cuerpo.size()) + std::string(cuerpo); }

std::string RespuestaXades(int estadoA, int estadoB, std::string_view mensaje, const std::vector<std::string>& items) {
  std::string cuerpo;
  cuerpo += static_cast<char>(estadoA);
  cuerpo += static_cast<char>(estadoB);
  cuerpo += '\0';
  cuerpo += static_cast<char>(mensaje.size());
  cuerpo += mensaje;
  cuerpo.append(10, '\0');
  for (const std::string& item : items) cuerpo += ItemRespuestaXades(item);
  return TramaXades(cuerpo);
}

ServicioXadesFalso::ServicioXadesFalso() {
  escucha_ = EscuchaEnLoopback(puerto_);
  if (escucha_ < 0 || ::pipe2(parada_, O_CLOEXEC) != 0) {
    Cierra(escucha_);
    throw std::runtime_error("the fake XML-signature service cannot listen on loopback");
  }
  hilo_ = std::thread([this] { Atiende(); });
}

ServicioXadesFalso::~ServicioXadesFalso() {
  const char c = 'x';
  (void)!::write(parada_[1], &c, 1);
  hilo_.join();
  Cierra(escucha_);
  Cierra(parada_[0]);
  Cierra(parada_[1]);
}

void ServicioXadesFalso::Encola(Guion guion) {
  std::lock_guard<std::mutex> l(mutex_);
  guiones_.push_back(std::move(guion));
}

std::vector<std::string> ServicioXadesFalso::Peticiones() const {
  std::lock_guard<std::mutex> l(mutex_);
  return peticiones_;
}

// True when fd has something to read (or was closed); false on the stop
// signal or after the waiting time.
bool ServicioXadesFalso::EsperaLectura(int fd) const {
  pollfd pf[2] = {{fd, POLLIN, 0}, {parada_[0], POLLIN, 0}};
  for (;;) {
    const int r = ::poll(pf, 2, kEsperaPeticionMs);
    if (r < 0 && errno == EINTR) continue;
    return r > 0 && pf[1].revents == 0;
  }
}

void ServicioXadesFalso::Atiende() {
  for (;;) {
    if (!EsperaLectura(escucha_)) {
      pollfd pf{parada_[0], POLLIN, 0};
      if (::poll(&pf, 1, 0) > 0) return;
      continue;
    }
    int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) continue;
    Guion guion{Conducta::Responde, RespuestaXades(0, 0, ""), 0};
    {
      std::lock_guard<std::mutex> l(mutex_);
      if (!guiones_.empty()) {
        guion = std::move(guiones_.front());
        guiones_.pop_front();
      }
    }
    Sirve(fd, guion);
    Cierra(fd);
  }
}

void ServicioXadesFalso::Sirve(int fd, const Guion& guion) {
  if (guion.conducta == Conducta::CierraSinLeer) return;

  // The request: its length field, then as many bytes as it announces.
  std::string peticion;
  std::size_t esperado = 4;
  while (peticion.size() < esperado) {
    if (!EsperaLectura(fd)) return;
    char bloque[4096];
    const ssize_t n = ::recv(fd, bloque, std::min(sizeof bloque, esperado - peticion.size()), 0);
    if (n <= 0) break;
    peticion.append(bloque, static_cast<std::size_t>(n));
    if (esperado == 4 && peticion.size() == 4) {
      const auto* b = reinterpret_cast<const unsigned char*>(peticion.data());
      esperado += std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
    }
  }
  {
    std::lock_guard<std::mutex> l(mutex_);
    peticiones_.push_back(peticion);
  }

  switch (guion.conducta) {
    case Conducta::Responde: {
      const std::size_t bloque = guion.bloque == 0 ? guion.respuesta.size() : guion.bloque;
      for (std::size_t hecho = 0; hecho < guion.respuesta.size(); hecho += bloque) {
        if (hecho > 0) std::this_thread::sleep_for(kPausaBloques);
        const std::size_t n = std::min(bloque, guion.respuesta.size() - hecho);
        if (::send(fd, guion.respuesta.data() + hecho, n, MSG_NOSIGNAL) != static_cast<ssize_t>(n)) return;
      }
      return;
    }
    case Conducta::NoResponde: {
      // Until the client gives up and closes (or the fake is stopped).
      char c;
      while (EsperaLectura(fd) && ::recv(fd, &c, 1, 0) > 0) {
      }
      return;
    }
    default:
      return;
  }
}

}  // namespace qz::prueba
