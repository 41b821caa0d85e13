/*
 * Launches external programs through the platform layer and holds stateless helpers for mode
 * tests, list lookup, base64 and RC4. Both launch functions only choose the output options, then
 * hand over to one private routine that maps the platform's result onto C-style output pointers.
 * The base64 pair shares one alphabet order: the encoder indexes a table and the decoder inverts
 * it by character ranges, so a change to one must be matched in the other.
 */
#include "core/profiles/Ayudas.h"

#include <cstdlib>
#include <cstring>

#include "platform/proceso.h"

namespace {

// Copies the system's error text into a calloc'ed 2000-byte block for the caller.
void DevuelveError(const qz::proceso::ResultadoEjecucion& r, char** textoError, int* codigo) {
  if (codigo) *codigo = r.errorSistema;
  if (textoError) {
    char* bloque = static_cast<char*>(std::calloc(2000, 1));
    // Copying at most 1999 bytes into the zeroed block keeps its last byte NUL, so a longer text
    // is cut but still terminated.
    if (bloque) std::strncpy(bloque, r.textoError.c_str(), 1999);
    *textoError = bloque;
  }
}

// *textoError is written only when the start fails, so callers that test it must preset it to
// null. A null command returns false with both outputs untouched.
bool Ejecuta(const char* comando, const qz::proceso::OpcionesEjecucion& op, char** textoError, int* codigo) {
  if (comando == nullptr) return false;
  const qz::proceso::ResultadoEjecucion r = qz::proceso::Ejecuta(comando, op);
  if (!r.iniciado) {
    DevuelveError(r, textoError, codigo);
    return false;
  }
  // 259 is the platform's "still active" value: the caller's preset stays.
  if (codigo && r.codigo != 259) *codigo = r.codigo;
  return true;
}

constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// '=' yields -1 like any foreign character, which is why the decoder tests for padding before
// calling this.
int ValorBase64(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

}  // namespace

bool EjecutaPrograma(const char* comando, char** textoError, int* codigo) {
  return Ejecuta(comando, {}, textoError, codigo);
}

bool EjecutaProgramaConSalida(const char* comando, const char* salida, char** textoError, int* codigo) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Fichero;
  // A std::string cannot be built from a null pointer, so null becomes an empty name.
  op.fichero = salida ? salida : "";
  return Ejecuta(comando, op, textoError, codigo);
}

bool EsModoFirmaXades(const char* modo) { return modo != nullptr && std::strncmp(modo, "XADES_", 6) == 0; }

bool EsModoFirmaPkcs7(const char* modo) { return modo != nullptr && std::strncmp(modo, "PKCS#7_", 7) == 0; }

bool ModoEnvioMueveDatos(int modoEnvio) { return modoEnvio == 1 || modoEnvio == 3 || modoEnvio == 5; }

bool ModoEnvioMueveFirmas(int modoEnvio) { return modoEnvio >= 2 && modoEnvio <= 5; }

bool ExisteEnLista(const std::vector<std::string>* lista, const std::string& texto) {
  if (lista == nullptr) return false;
  for (const std::string& e : *lista)
    if (e == texto) return true;
  return false;
}

int CodificaBase64(const unsigned char* datos, unsigned longitud, char* salida, unsigned tamano,
                   int* longitudSalida) {
  // Rounds up to whole groups of three: 4 bytes give 4 * (6 / 3) = 8 characters. The terminator is
  // not counted.
  const unsigned necesario = 4 * ((longitud + 2) / 3);
  if (longitudSalida) *longitudSalida = static_cast<int>(necesario);
  if (tamano < necesario) return -2;
  unsigned o = 0;
  unsigned i = 0;
  for (; i + 3 <= longitud; i += 3) {
    const unsigned v = (datos[i] << 16) | (datos[i + 1] << 8) | datos[i + 2];
    salida[o++] = kAlfabeto[(v >> 18) & 63];
    salida[o++] = kAlfabeto[(v >> 12) & 63];
    salida[o++] = kAlfabeto[(v >> 6) & 63];
    salida[o++] = kAlfabeto[v & 63];
  }
  // One or two bytes remain: the single byte 0x4D gives indices 19 and 16, hence "TQ==".
  if (i < longitud) {
    const unsigned resto = longitud - i;
    const unsigned v = (datos[i] << 16) | (resto == 2 ? (datos[i + 1] << 8) : 0);
    salida[o++] = kAlfabeto[(v >> 18) & 63];
    salida[o++] = kAlfabeto[(v >> 12) & 63];
    salida[o++] = resto == 2 ? kAlfabeto[(v >> 6) & 63] : '=';
    salida[o++] = '=';
  }
  // An exact fit gets no NUL, so such a caller must go by *longitudSalida.
  if (necesario < tamano) salida[necesario] = '\0';
  return 0;
}

int DecodificaBase64(const char* entrada, unsigned longitud, unsigned char* salida, int* longitudSalida) {
  if (salida == nullptr) return -1;
  if (entrada == nullptr) return -1;
  const auto* e = reinterpret_cast<const unsigned char*>(entrada);
  // A leading "+ " is skipped; the length stays as given, as callers rely on.
  if (longitud >= 2 && e[0] == '+' && e[1] == ' ') e += 2;
  if (longitud > 0 && e[0] == '\r') return -1;
  const unsigned grupos = longitud / 4;
  // Never read past the caller's buffer: the skipped prefix shortens what is
  // really there.
  const unsigned disponibles = static_cast<unsigned>(longitud - (e - reinterpret_cast<const unsigned char*>(entrada)));
  // On a -1 from the loop, salida may already hold earlier groups, while *longitudSalida stays
  // unset.
  unsigned o = 0;
  for (unsigned g = 0; g < grupos; ++g) {
    if (4 * g + 4 > disponibles) return -1;
    const unsigned char* p = e + 4 * g;
    const int a = p[0] < 128 ? ValorBase64(p[0]) : -1;
    const int b = p[1] < 128 ? ValorBase64(p[1]) : -1;
    if (a < 0 || b < 0) return -1;
    // -2 marks padding, kept apart from -1 for an invalid character.
    const int c = p[2] == '=' ? -2 : (p[2] < 128 ? ValorBase64(p[2]) : -1);
    const int d = p[3] == '=' ? -2 : (p[3] < 128 ? ValorBase64(p[3]) : -1);
    if (c == -1 || d == -1) return -1;
    salida[o++] = static_cast<unsigned char>((a << 2) | (b >> 4));
    // Padding ends only its own group and decoding goes on: "TQ==TQ==" gives "MM".
    if (c == -2) continue;
    salida[o++] = static_cast<unsigned char>(((b & 15) << 4) | (c >> 2));
    if (d == -2) continue;
    salida[o++] = static_cast<unsigned char>(((c & 3) << 6) | d);
  }
  salida[o] = '\0';
  if (longitudSalida) *longitudSalida = static_cast<int>(o);
  return 0;
}

// The permutation is rebuilt on every call, so the stream restarts: data encrypted in one call
// must be decrypted in one call, not in pieces.
int CifrarRC4(char* datos, unsigned longitud, const char* clave, int longitudClave) {
  unsigned char s[256];
  for (int i = 0; i < 256; ++i) s[i] = static_cast<unsigned char>(i);
  if (clave != nullptr && longitudClave > 0) {
    unsigned j = 0;
    for (int i = 0; i < 256; ++i) {
      // The key repeats over the 256 steps: with 5 bytes, step 7 uses clave[2].
      j = (j + s[i] + static_cast<unsigned char>(clave[i % longitudClave])) & 255;
      const unsigned char t = s[i];
      s[i] = s[j];
      s[j] = t;
    }
  }
  unsigned i = 0, j = 0;
  for (unsigned k = 0; k < longitud; ++k) {
    i = (i + 1) & 255;
    j = (j + s[i]) & 255;
    const unsigned char t = s[i];
    s[i] = s[j];
    s[j] = t;
    // The stream byte is picked after the swap; taking it before would change the output and make
    // existing data unreadable.
    datos[k] = static_cast<char>(static_cast<unsigned char>(datos[k]) ^ s[(s[i] + s[j]) & 255]);
  }
  return static_cast<int>(longitud);
}
