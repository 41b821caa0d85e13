/*
 * Converts integers between host and network byte order, and uses that to build and parse the
 * fields and replies of the server's messages. A field is a 4-byte length followed by its text; a
 * reply is a 4-byte result, a 4-byte length and the text. Readers check each length against the
 * bytes received before copying.
 */
#include "server/FunDistrSrv.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>

#include "platform/texto.h"
#include "platform/traza.h"

namespace {

// The line the refused-field trace names as its place in this unit.
constexpr int kLineaTraza = 50;

void TrazaLongitudIncorrecta() {
  // errno is saved first, since the calls that follow may change it.
  const int e = errno;
  const int pid = static_cast<int>(::getpid());
  if (e == 0) {
    qz::EscribeTraza("%s (%d) %s.\n", qz::DameNombreModulo(), pid, "Longitud del dato incorrecta.");
  } else {
    qz::EscribeTraza("%s (%d) %s.\n  Modulo %s (%d) errno = %d. %s\n", qz::DameNombreModulo(), pid,
                     "Longitud del dato incorrecta.", "FunDistrSrv", kLineaTraza, e,
                     qz::texto::TextoErrno(e).c_str());
  }
}

}  // namespace

void InvierteBytes(void* area, int n) {
  if (n != 2 && n != 4 && n != 8) return;
  auto* b = static_cast<unsigned char*>(area);
  std::reverse(b, b + n);
}

// Keeps the low m bytes: 0x1234 with n = 4 and m = 2 is reversed to 00 00 12 34, and 12 34 is
// written. Higher bytes are dropped silently.
void CopiaAOrdenRed(const void* entero, int n, void* campo, int m) {
  unsigned char copia[8];
  if (n < 1 || n > 8 || m < 0 || m > n) return;
  std::memcpy(copia, entero, static_cast<std::size_t>(n));
  InvierteBytes(copia, n);
  std::memcpy(campo, copia + (n - m), static_cast<std::size_t>(m));
}

void CopiaDeOrdenRed(void* entero, int n, const void* campo, int m) {
  // The zeros fill the missing high bytes, so the sign is not extended: a 2-byte FF FF read into 4
  // bytes gives 65535.
  unsigned char copia[8] = {};
  if (n < 1 || n > 8 || m < 0 || m > n) return;
  std::memcpy(copia + (n - m), campo, static_cast<std::size_t>(m));
  InvierteBytes(copia, n);
  std::memcpy(entero, copia, static_cast<std::size_t>(n));
}

bool LeeCampoPeticion(const char*& posicion, const char* fin, std::string& texto) {
  std::int32_t longitud = 0;
  if (fin - posicion < 4) {
    TrazaLongitudIncorrecta();
    return false;
  }
  CopiaDeOrdenRed(&longitud, 4, posicion, 4);
  // With 10 bytes left, a length of 6 fits and 7 is refused. `posicion` moves only on success.
  if (longitud <= 0 || longitud > fin - posicion - 4) {
    TrazaLongitudIncorrecta();
    return false;
  }
  // A field is a NUL-terminated text: what follows a NUL is not part of it.
  texto.assign(posicion + 4, strnlen(posicion + 4, static_cast<std::size_t>(longitud)));
  // Advances by the declared length, not by the text kept, so the next field is found even after
  // an early NUL.
  posicion += 4 + longitud;
  return true;
}

std::vector<char> GeneraRespuesta(int resultado, const char* texto, int longitud) {
  // A negative length or a missing text gives a valid 8-byte reply with length 0.
  if (longitud < 0 || (longitud > 0 && texto == nullptr)) longitud = 0;
  std::vector<char> cuerpo(static_cast<std::size_t>(longitud) + 8);
  const std::int32_t r = resultado;
  const std::int32_t l = longitud;
  CopiaAOrdenRed(&r, 4, cuerpo.data(), 4);
  CopiaAOrdenRed(&l, 4, cuerpo.data() + 4, 4);
  if (longitud > 0) std::memcpy(cuerpo.data() + 8, texto, static_cast<std::size_t>(longitud));
  return cuerpo;
}

void EscribeCampoPeticion(const char* texto, int longitud, std::vector<char>& cuerpo) {
  const std::int32_t l = longitud;
  char campo[4];
  CopiaAOrdenRed(&l, 4, campo, 4);
  cuerpo.insert(cuerpo.end(), campo, campo + 4);
  if (longitud > 0) cuerpo.insert(cuerpo.end(), texto, texto + longitud);
}

bool LeeRespuesta(const char* cuerpo, int bytes, RespuestaLeida& respuesta) {
  respuesta = {};
  if (bytes == 4) {
    std::int32_t r = 0;
    std::memcpy(&r, cuerpo, 4);  // the short reply is in the host's (little-endian) order
    respuesta.resultado = r;
    return true;
  }
  if (bytes < 8) return false;
  std::int32_t r = 0;
  std::int32_t l = 0;
  CopiaDeOrdenRed(&r, 4, cuerpo, 4);
  CopiaDeOrdenRed(&l, 4, cuerpo + 4, 4);
  respuesta.resultado = r;
  // `resultado` is already set when a bad length returns false. Bytes beyond the declared text are
  // ignored.
  if (l < 0 || l > bytes - 8) return false;
  respuesta.texto.assign(cuerpo + 8, static_cast<std::size_t>(l));
  respuesta.longitud = l;
  return true;
}
