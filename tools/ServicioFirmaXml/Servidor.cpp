#include "tools/ServicioFirmaXml/Servidor.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <string_view>

#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Protocolo.h"
#include "tools/ServicioFirmaXml/Servicio.h"

namespace qz::servicioxml {

namespace {

using Reloj = std::chrono::steady_clock;

void Cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Waits for `evento` on fd until the limit; false on the limit or an error.
bool Espera(int fd, short evento, Reloj::time_point limite) {
  for (;;) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
    if (resta <= 0) return false;
    pollfd pf{fd, evento, 0};
    const int r = ::poll(&pf, 1, resta > INT_MAX ? INT_MAX : static_cast<int>(resta));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return false;
  }
}

// Reads exactly n bytes; false on the limit, an error or an early close.
bool LeeExacto(int fd, std::string& destino, std::size_t n, Reloj::time_point limite) {
  std::size_t hecho = 0;
  const std::size_t base = destino.size();
  destino.resize(base + n);
  while (hecho < n) {
    const ssize_t r = ::recv(fd, destino.data() + base + hecho, n - hecho, 0);
    if (r > 0) {
      hecho += static_cast<std::size_t>(r);
    } else if (r == 0) {
      return false;
    } else if (errno == EINTR) {
      continue;
    } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (!Espera(fd, POLLIN, limite)) return false;
    } else {
      return false;
    }
  }
  return true;
}

void EnviaTodo(int fd, std::string_view datos, Reloj::time_point limite) {
  std::size_t hecho = 0;
  while (hecho < datos.size()) {
    const ssize_t n = ::send(fd, datos.data() + hecho, datos.size() - hecho, MSG_NOSIGNAL);
    if (n > 0) hecho += static_cast<std::size_t>(n);
    else if (n < 0 && errno == EINTR) continue;
    else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!Espera(fd, POLLOUT, limite)) return;
    } else {
      return;
    }
  }
}

std::string ErrorPeticion(const char* texto) { return CodificaRespuesta(RespuestaError(kEstadoPeticion, texto)); }

}  // namespace

ServidorFirmaXml::~ServidorFirmaXml() { Para(); }

bool ServidorFirmaXml::Inicia(const Opciones& opciones, std::string* motivo) {
  op_ = opciones;
  auto falla = [&](const std::string& texto) {
    if (motivo) *motivo = texto;
    Cierra(escucha_);
    return false;
  };
  sockaddr_in dir{};
  dir.sin_family = AF_INET;
  dir.sin_port = htons(op_.puerto);
  if (::inet_pton(AF_INET, op_.direccion.c_str(), &dir.sin_addr) != 1)
    return falla("dirección IPv4 no válida: " + op_.direccion);
  escucha_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (escucha_ < 0) return falla("socket(): " + qz::texto::TextoErrno(errno));
  const int si = 1;
  ::setsockopt(escucha_, SOL_SOCKET, SO_REUSEADDR, &si, sizeof si);
  socklen_t largo = sizeof dir;
  if (::bind(escucha_, reinterpret_cast<sockaddr*>(&dir), sizeof dir) != 0)
    return falla(qz::texto::FormatoC("bind() %s:%u: ", op_.direccion.c_str(), unsigned(op_.puerto)) +
                 qz::texto::TextoErrno(errno));
  if (::listen(escucha_, 64) != 0 || ::getsockname(escucha_, reinterpret_cast<sockaddr*>(&dir), &largo) != 0)
    return falla("listen(): " + qz::texto::TextoErrno(errno));
  if (::pipe2(parada_, O_CLOEXEC) != 0) return falla("pipe(): " + qz::texto::TextoErrno(errno));
  puerto_ = ntohs(dir.sin_port);
  hilo_ = std::thread([this] { Acepta(); });
  return true;
}

void ServidorFirmaXml::Para() {
  if (hilo_.joinable()) {
    const char c = 'x';
    (void)!::write(parada_[1], &c, 1);
    hilo_.join();
  }
  {
    std::unique_lock<std::mutex> l(mutex_);
    fin_.wait(l, [this] { return activas_ == 0; });
  }
  Cierra(escucha_);
  Cierra(parada_[0]);
  Cierra(parada_[1]);
}

void ServidorFirmaXml::Acepta() {
  for (;;) {
    pollfd pf[2] = {{escucha_, POLLIN, 0}, {parada_[0], POLLIN, 0}};
    const int r = ::poll(pf, 2, -1);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0 || pf[1].revents != 0) return;
    const int fd = ::accept4(escucha_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (fd < 0) continue;
    bool libre;
    {
      std::lock_guard<std::mutex> l(mutex_);
      libre = activas_ < op_.simultaneas;
      if (libre) ++activas_;
    }
    if (!libre) {
      EnviaTodo(fd, ErrorPeticion("el servicio está ocupado, inténtelo más tarde"),
                Reloj::now() + std::chrono::milliseconds(1000));
      ::close(fd);
      continue;
    }
    std::thread([this, fd] {
      Sirve(fd);
      std::lock_guard<std::mutex> l(mutex_);
      --activas_;
      fin_.notify_all();
    }).detach();
  }
}

void ServidorFirmaXml::Sirve(int fd) {
  const auto limite = Reloj::now() + std::chrono::milliseconds(op_.esperaMs);
  std::string trama;
  std::string respuesta;
  if (!LeeExacto(fd, trama, 4, limite)) {
    ::close(fd);
    return;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(trama.data());
  const std::size_t largo = std::size_t(b[0]) << 24 | std::size_t(b[1]) << 16 | std::size_t(b[2]) << 8 | b[3];
  if (largo > kMaxPeticion) {
    respuesta = ErrorPeticion("la petición es demasiado grande");
  } else if (!LeeExacto(fd, trama, largo, limite)) {
    respuesta = ErrorPeticion("la petición está incompleta o ha tardado demasiado");
  } else {
    respuesta = AtiendeCuerpo(std::string_view(trama).substr(4));
  }
  // The reply goes out within its own limit: signing a large file may have
  // taken longer than receiving the request.
  EnviaTodo(fd, respuesta, Reloj::now() + std::chrono::milliseconds(op_.esperaMs));
  ::shutdown(fd, SHUT_WR);
  ::close(fd);
}

}  // namespace qz::servicioxml
