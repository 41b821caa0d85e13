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

namespace {

// The output location (tag 3) of a signature request frame; empty for a
// verification or a request without one.
std::string SalidaDeFirma(const std::string& trama) {
  constexpr std::size_t kInicioItems = 4 + 17;
  if (trama.size() < kInicioItems || trama[4] != 0) return {};
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(trama[i]); };
  for (std::size_t pos = kInicioItems; pos + 3 <= trama.size();) {
    const unsigned tag = byte(pos);
    if (tag > 5) break;
    const std::size_t n = std::size_t(byte(pos + 1)) << 8 | byte(pos + 2);
    if (pos + 3 + n > trama.size()) break;
    if (tag == 3) return trama.substr(pos + 3, n);
    pos += 3 + n;
  }
  return {};
}

// Whether a reply says its request was done: status 0, or a warning.
bool RespuestaDeExito(const std::string& r) {
  if (r.size() < 8) return false;
  const int estado = r[5] != 0 ? r[5] : r[4];
  const std::size_t largo = static_cast<unsigned char>(r[7]);
  return estado == 0 || r.compare(8, std::min<std::size_t>(largo, 8), "Warning:") == 0;
}

// Written aside and renamed into place, as the service does.
bool EscribeFirma(const std::string& ruta) {
  const std::string aparte = ruta + ".falso-tmp";
  const int fd = ::open(aparte.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char texto[] = "<firma-de-prueba/>\n";
  const bool escrito = ::write(fd, texto, sizeof texto - 1) == static_cast<ssize_t>(sizeof texto - 1);
  ::close(fd);
  if (escrito && ::rename(aparte.c_str(), ruta.c_str()) == 0) return true;
  ::unlink(aparte.c_str());
  return false;
}

}  // namespace

void ServicioXadesFalso::Encola(Guion guion) {
  std::lock_guard<std::mutex> l(mutex_);
  guiones_.push_back(std::move(guion));
}

std::vector<std::string> ServicioXadesFalso::Escritos() const {
  std::lock_guard<std::mutex> l(mutex_);
  return escritos_;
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
    Guion guion{Conducta::Responde, RespuestaXades(0, 0, ""), 0, true};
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
  if (guion.conducta == Conducta::CierraSinLeer) {
    // Ends its side at once but holds the socket until the client leaves,
    // as a process does until it exits: the client can still see whose end
    // it reached, and meets the closed stream rather than an end with no
    // owner left. What the client sends is drained unrecorded.
    ::shutdown(fd, SHUT_WR);
    char c;
    while (EsperaLectura(fd) && ::recv(fd, &c, 1, 0) > 0) {
    }
    return;
  }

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
      if (guion.escribeFirma && RespuestaDeExito(guion.respuesta)) {
        const std::string salida = SalidaDeFirma(peticion);
        if (!salida.empty() && EscribeFirma(salida)) {
          std::lock_guard<std::mutex> l(mutex_);
          escritos_.push_back(salida);
        }
      }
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
