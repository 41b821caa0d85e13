// Talking to a running server the way its clients do, byte for byte: a
// request's fields, the full replies expected, and every reply one request
// gets.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/colas.h"

namespace qz::prueba {

// A request field: its length (32-bit, big-endian), then its bytes.
inline std::string Campo(const std::string& texto) {
  const auto l = static_cast<std::uint32_t>(texto.size());
  const char b[4] = {static_cast<char>(l >> 24), static_cast<char>(l >> 16), static_cast<char>(l >> 8),
                     static_cast<char>(l)};
  return std::string(b, 4) + texto;
}

// A full reply with a text (its NUL counted in the length).
inline std::string Respuesta(std::int32_t r, const std::string& texto) {
  const auto l = static_cast<std::uint32_t>(texto.size() + 1);
  const auto u = static_cast<std::uint32_t>(r);
  const char b[8] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                     static_cast<char>(u),       static_cast<char>(l >> 24), static_cast<char>(l >> 16),
                     static_cast<char>(l >> 8),  static_cast<char>(l)};
  return std::string(b, 8) + texto + '\0';
}

// A full reply without text (8 bytes).
inline std::string RespuestaSinTexto(std::int32_t r) {
  const auto u = static_cast<std::uint32_t>(r);
  const char b[8] = {static_cast<char>(u >> 24), static_cast<char>(u >> 16), static_cast<char>(u >> 8),
                     static_cast<char>(u), 0, 0, 0, 0};
  return std::string(b, 8);
}

// The replies to one request, as raw bodies, until the end message (kept as
// an empty body), `maximo` replies (when not 0) or a wait of `espera`
// seconds with nothing after a reply (a reply too many would come then).
// The server answers every request but a stop (36) at least once: that
// first reply is waited for as long as a busy machine may need, so that
// what must come never depends on the machine's speed.
inline std::vector<std::string> Respuestas(int clave, int tipo, const std::string& cuerpo, int espera = 2,
                                           std::size_t maximo = 0) {
  constexpr int kPrimera = 300;
  ::setenv("QZ_COLAS_ESPERA", std::to_string(tipo == 36 ? espera : std::max(espera, kPrimera)).c_str(), 1);
  std::vector<std::string> r;
  if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) < 0) return r;
  if (SendMsgQueue(tipo, cuerpo.data(), static_cast<int>(cuerpo.size()), clave, 0) == 0) {
    for (;; ::setenv("QZ_COLAS_ESPERA", std::to_string(espera).c_str(), 1)) {
      int t = 0;
      char b[COLAS_MAX_CUERPO];
      DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
      const int n = ReceiveMsgQueue(&t, b, COLAS_MAX_CUERPO, &d, 0);
      if (n < 0 || t != tipo) break;
      r.emplace_back(b, static_cast<std::size_t>(n));
      if (n == 0 || r.size() == maximo) break;
    }
  }
  CloseMsgQueue(clave, 0);
  ::unsetenv("QZ_COLAS_ESPERA");
  return r;
}

}  // namespace qz::prueba
