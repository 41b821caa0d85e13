/*
 * Converts text between cp1252 and UTF-8, compares it without case, reads and prints numbers
 * independently of the process locale, and makes control characters visible before text reaches a
 * console, a log or a shell line. The conversions share one decoder and one 32-entry table for
 * bytes 0x80-0x9F, so validation, conversion and escaping agree on what a well-formed character
 * is. The escaping functions try a UTF-8 character first and judge a byte alone only when none
 * starts there. Formatting switches the calling thread's locale through a scoped object, while the
 * strtod and strtol wrappers pass the same cached "C" locale explicitly.
 */
#include "texto.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string.h>

namespace qz::texto {

namespace {

// Unicode code points of cp1252 0x80-0x9F; the undefined bytes keep their C1
// value so that conversion never loses a byte.
constexpr char16_t kAlto[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Outside 0x80-0x9F a cp1252 byte equals its code point, so only that range needs the table: 0x80
// gives U+20AC, 0xE9 stays U+00E9.
char32_t PuntoDeByte(unsigned char b) {
  if (b >= 0x80 && b < 0xA0) return kAlto[b - 0x80];
  return b;
}

// The inverse of PuntoDeByte, or -1 when cp1252 has no such character. U+0080 gives -1 because the
// table holds U+20AC in that slot, while U+0081 gives 0x81 because the undefined bytes map to
// themselves.
int ByteDePunto(char32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
  for (int i = 0; i < 32; ++i)
    if (kAlto[i] == cp) return 0x80 + i;
  return -1;
}

// The lead byte carries the length and the top bits, and each following byte carries six more:
// U+20AC becomes E2 82 AC. The code point is not checked here, so callers pass only valid ones;
// those from PuntoDeByte need three bytes at most.
void AnadeUtf8(std::string& s, char32_t cp) {
  if (cp < 0x80) {
    s += static_cast<char>(cp);
  } else if (cp < 0x800) {
    s += static_cast<char>(0xC0 | (cp >> 6));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    s += static_cast<char>(0xE0 | (cp >> 12));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (cp >> 18));
    s += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// Decodes one UTF-8 sequence at s[i]; returns its length, 0 when malformed.
std::size_t DecodificaUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  // The index must lie inside the text: this byte is read before any length check.
  const auto b0 = static_cast<unsigned char>(s[i]);
  std::size_t n;
  char32_t minimo;
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2;
    cp = b0 & 0x1F;
    minimo = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
    cp = b0 & 0x0F;
    minimo = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    n = 4;
    cp = b0 & 0x07;
    minimo = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text is malformed; checking here keeps the loop below
  // from reading past it.
  if (i + n > s.size()) return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, values above U+10FFFF and surrogates are refused. C0 80 would decode to 0,
  // below the minimum of 0x80 for two bytes, so each character has a single accepted spelling.
  if (cp < minimo || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return n;
}

// The five bytes cp1252 leaves undefined: read as cp1252 they are the C1
// controls of the same number.
bool Indefinido(unsigned char b) { return b == 0x81 || b == 0x8d || b == 0x8f || b == 0x90 || b == 0x9d; }

// Each byte as "\xNN", two lowercase hex digits.
void AnadeEscape(std::string& r, std::string_view bytes) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (const char ch : bytes) {
    const auto u = static_cast<unsigned char>(ch);
    r += "\\x";
    r += kHex[u >> 4];
    r += kHex[u & 0xf];
  }
}

// The length of the UTF-8 character of more than one byte at s[i], with its
// code point; 0 when none starts there (ASCII, or a byte that is no part of
// a well-formed character).
std::size_t CaracterUtf8(std::string_view s, std::size_t i, char32_t& cp) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 0;
  return DecodificaUtf8(s, i, cp);
}

// Takes a decoded code point, not a byte: the cp1252 byte 0x80 is the euro sign, but U+0080 is a
// control.
bool EsC1(char32_t cp) { return cp >= 0x80 && cp < 0xA0; }

// Created on first use and kept for the life of the process, so callers must not free it.
locale_t LocaleC() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return c;
}

// Switches the calling thread to the "C" locale for the object's life.
class LocaleCEnHilo {
 public:
  // uselocale returns the locale it replaces, which the destructor puts back. Nested objects
  // therefore unwind correctly, and other threads keep their own locale throughout.
  LocaleCEnHilo() : anterior_(uselocale(LocaleC())) {}
  ~LocaleCEnHilo() { uselocale(anterior_); }
  LocaleCEnHilo(const LocaleCEnHilo&) = delete;
  LocaleCEnHilo& operator=(const LocaleCEnHilo&) = delete;

 private:
  locale_t anterior_;
};

}  // namespace

std::string Cp1252AUtf8(std::string_view cp1252) {
  std::string r;
  r.reserve(cp1252.size() + cp1252.size() / 8);
  for (char c : cp1252) AnadeUtf8(r, PuntoDeByte(static_cast<unsigned char>(c)));
  return r;
}

std::string Utf8ACp1252(std::string_view utf8) {
  std::string r;
  r.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    char32_t cp;
    const std::size_t n = DecodificaUtf8(utf8, i, cp);
    if (n == 0) {
      r += '?';
      ++i;
      continue;
    }
    const int b = ByteDePunto(cp);
    r += b < 0 ? '?' : static_cast<char>(b);
    i += n;
  }
  return r;
}

// The whole text is judged at once, so one malformed byte leaves all of it unchanged. C3 B3
// becomes F3, while F3 alone is not valid UTF-8 and is returned as it is.
std::string ACp1252(std::string_view texto) {
  return EsUtf8Valido(texto) ? Utf8ACp1252(texto) : std::string(texto);
}

bool EsUtf8Valido(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    char32_t cp;
    const std::size_t n = DecodificaUtf8(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

// The line is built whole and handed over in one fwrite. The input must already be cp1252: UTF-8
// passed here would have each of its bytes converted separately.
void EscribeConsola(std::FILE* flujo, std::string_view cp1252) {
  std::string u;
  u.reserve(cp1252.size() + cp1252.size() / 8);
  for (const char c : cp1252) {
    const auto b = static_cast<unsigned char>(c);
    const bool propio = b == '\t' || b == '\n' || b == '\r';
    if ((b < 0x20 && !propio) || b == 0x7f || Indefinido(b)) AnadeEscape(u, std::string_view(&c, 1));
    else AnadeUtf8(u, PuntoDeByte(b));
  }
  std::fwrite(u.data(), 1, u.size(), flujo);
  std::fflush(flujo);
}

char MayusculaCp1252(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Accented capitals lie 32 below their small letters. 0xF7 is the division sign, not a letter,
  // and 0xDF (ß) stays outside the range because cp1252 has no capital for it.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  // These pairs do not keep the distance of 32, so each is listed: ÿ at 0xFF has its capital at
  // 0x9F.
  switch (b) {
    case 0x9A: return static_cast<char>(0x8A);
    case 0x9C: return static_cast<char>(0x8C);
    case 0x9E: return static_cast<char>(0x8E);
    case 0xFF: return static_cast<char>(0x9F);
    default: return c;
  }
}

char MinusculaCp1252(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  // The mirror of the range in MayusculaCp1252, leaving out the multiplication sign at 0xD7. Both
  // functions must change together.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  switch (b) {
    case 0x8A: return static_cast<char>(0x9A);
    case 0x8C: return static_cast<char>(0x9C);
    case 0x8E: return static_cast<char>(0x9E);
    case 0x9F: return static_cast<char>(0xFF);
    default: return c;
  }
}

std::string MayusculasCp1252(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = MayusculaCp1252(c);
  return r;
}

// Folding is to capitals, so '_' (0x5F) sorts after every ASCII letter. Bytes compare as unsigned,
// which puts accented letters after ASCII; with equal beginnings the shorter text comes first.
int ComparaSinMayusculas(std::string_view a, std::string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const auto x = static_cast<unsigned char>(MayusculaCp1252(a[i]));
    const auto y = static_cast<unsigned char>(MayusculaCp1252(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool IgualesSinMayusculas(std::string_view a, std::string_view b) {
  return a.size() == b.size() && ComparaSinMayusculas(a, b) == 0;
}

bool EmpiezaSinMayusculas(std::string_view texto, std::string_view prefijo) {
  return texto.size() >= prefijo.size() &&
         ComparaSinMayusculas(texto.substr(0, prefijo.size()), prefijo) == 0;
}

bool TerminaSinMayusculas(std::string_view texto, std::string_view sufijo) {
  return texto.size() >= sufijo.size() &&
         ComparaSinMayusculas(texto.substr(texto.size() - sufijo.size()), sufijo) == 0;
}

bool LeeDouble(std::string_view texto, double& valor) {
  if (texto.empty()) return false;
  const char* ini = texto.data();
  const char* fin = ini + texto.size();
  // from_chars accepts '-' but not '+', so one plus is skipped by hand. The check after it refuses
  // "+" alone and "+-5".
  if (*ini == '+') {
    ++ini;
    if (ini == fin || *ini == '-') return false;
  }
  double v = 0;
  const auto r = std::from_chars(ini, fin, v, std::chars_format::general);
  // from_chars also reads "inf" and "nan", which isfinite refuses, and r.ptr must reach the end,
  // so "12x" fails. The caller's variable is written only on success.
  if (r.ec != std::errc() || r.ptr != fin || !std::isfinite(v)) return false;
  valor = v;
  return true;
}

bool LeeEntero(std::string_view texto, long long& valor) {
  if (texto.empty()) return false;
  const char* ini = texto.data();
  const char* fin = ini + texto.size();
  if (*ini == '+') {
    ++ini;
    if (ini == fin || *ini == '-') return false;
  }
  long long v = 0;
  // A value that does not fit in long long gives an error code rather than a clamped number, so it
  // returns false and leaves the caller's variable untouched.
  const auto r = std::from_chars(ini, fin, v, 10);
  if (r.ec != std::errc() || r.ptr != fin) return false;
  valor = v;
  return true;
}

double AtofC(const char* texto) {
  if (texto == nullptr) return 0.0;
  return strtod_l(texto, nullptr, LocaleC());
}

// Unlike LeeEntero, it cannot report failure: text out of range yields LONG_MAX or LONG_MIN, as
// strtol does.
long AtolC(const char* texto) {
  if (texto == nullptr) return 0;
  return strtol_l(texto, nullptr, 10, LocaleC());
}

int AtoiC(const char* texto) { return static_cast<int>(AtolC(texto)); }

std::string FormatoFijo(double valor, int decimales) {
  // The largest double has 309 digits before the point, so with sign and point 400 characters
  // leave room for 89 decimals. Beyond that to_chars reports an error and FormatoC, which sizes
  // its own buffer, takes over.
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, valor, std::chars_format::fixed,
                               decimales < 0 ? 0 : decimales);
  if (r.ec != std::errc()) return FormatoC("%.*f", decimales, valor);
  // to_chars writes no terminating null, so the end comes from r.ptr.
  return std::string(buf, r.ptr);
}

std::string FormatoCV(const char* formato, va_list argumentos) {
  LocaleCEnHilo c;
  va_list ap2;
  // The first vsnprintf consumes the argument list, so the second pass needs its own copy, and
  // every path must release it with va_end.
  va_copy(ap2, argumentos);
  char buf[256];
  const int n = std::vsnprintf(buf, sizeof buf, formato, argumentos);
  std::string r;
  if (n < 0) {
    va_end(ap2);
    return r;
  }
  // n excludes the terminating null: 255 characters still fit in the 256-byte buffer, 256 do not.
  if (static_cast<std::size_t>(n) < sizeof buf) {
    r.assign(buf, static_cast<std::size_t>(n));
  } else {
    // One extra byte holds the null that vsnprintf writes, and the last resize drops it: for n =
    // 300 the string grows to 301 and ends at 300.
    r.resize(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(r.data(), r.size(), formato, ap2);
    r.resize(static_cast<std::size_t>(n));
  }
  va_end(ap2);
  return r;
}

std::string FormatoC(const char* formato, ...) {
  va_list ap;
  va_start(ap, formato);
  std::string r = FormatoCV(formato, ap);
  va_end(ap);
  return r;
}

// Returns the length the full text would have, as vsnprintf does, so a result of tamano or more
// means the output was cut.
int SnprintfC(char* destino, std::size_t tamano, const char* formato, ...) {
  LocaleCEnHilo c;
  va_list ap;
  va_start(ap, formato);
  const int n = std::vsnprintf(destino, tamano, formato, ap);
  va_end(ap);
  return n;
}

std::string HexadecimalHash(const void* datos, std::size_t longitud) {
  static constexpr char kDigitos[] = "0123456789abcdef";
  const auto* p = static_cast<const unsigned char*>(datos);
  std::string r;
  r.reserve(longitud * 3);
  for (std::size_t i = 0; i < longitud; ++i) {
    if (i > 0) r += ' ';
    r += kDigitos[p[i] >> 4];
    r += kDigitos[p[i] & 15];
  }
  return r;
}

namespace {

// The cast matters where char is signed: without it every byte from 0x80 up would be negative and
// count as a control.
bool EsControl(char ch) {
  const auto u = static_cast<unsigned char>(ch);
  return u < 0x20 || u == 0x7f;
}

}  // namespace

bool TieneControl(std::string_view campo) {
  for (const char ch : campo)
    if (EsControl(ch)) return true;
  return false;
}

namespace {

// The C1 range in either form escaped ("\xNN"), and with `controles` C0 and
// DEL too; every other byte kept, and valid UTF-8 never broken.
std::string EscapaControles(std::string_view texto, bool controles) {
  std::string r;
  r.reserve(texto.size());
  for (std::size_t i = 0; i < texto.size();) {
    char32_t cp = 0;
    // Trying a whole character first keeps a continuation byte such as 0x81 from being mistaken
    // for an undefined cp1252 byte.
    if (const std::size_t n = CaracterUtf8(texto, i, cp); n > 0) {
      const std::string_view caracter = texto.substr(i, n);
      if (EsC1(cp)) AnadeEscape(r, caracter);
      else r += caracter;
      i += n;
      continue;
    }
    const char ch = texto[i++];
    if ((controles && EsControl(ch)) || Indefinido(static_cast<unsigned char>(ch)))
      AnadeEscape(r, std::string_view(&ch, 1));
    else r += ch;
  }
  return r;
}

}  // namespace

std::string Registrable(std::string_view campo) { return EscapaControles(campo, true); }

std::string SinC1(std::string_view texto) {
  // Plain ASCII cannot hold a C1 control in either form, so it is copied without decoding.
  for (const char ch : texto)
    if (static_cast<unsigned char>(ch) >= 0x80) return EscapaControles(texto, false);
  return std::string(texto);
}

namespace {

// Where a name's blanks at either end stop: [inicio, fin) is what lies
// between them (empty for a name of blanks alone).
struct SinBlancosExtremos {
  // For blanks alone both searches return npos: min turns the first into the size, and npos + 1
  // wraps to 0, which max raises to inicio. Three blanks give 3 and 3, so all count as leading and
  // none is escaped twice. " A  " gives 1 and 2.
  explicit SinBlancosExtremos(std::string_view nombre)
      : inicio(std::min(nombre.find_first_not_of(' '), nombre.size())),
        fin(std::max(nombre.find_last_not_of(' ') + 1, inicio)) {}
  // The order of declaration matters: inicio is initialized first because the value of fin depends
  // on it.
  std::size_t inicio, fin;
};

}  // namespace

std::string NombreRegistrable(std::string_view nombre) {
  const SinBlancosExtremos e(nombre);
  std::string r;
  AnadeEscape(r, nombre.substr(0, e.inicio));
  r += Registrable(nombre.substr(e.inicio, e.fin - e.inicio));
  AnadeEscape(r, nombre.substr(e.fin));
  return r;
}

std::string NombreMostrable(std::string_view nombre) {
  // Blanks at either end are shown escaped, every one of them.
  const auto [inicio, fin] = SinBlancosExtremos(nombre);
  std::string r;
  r.reserve(nombre.size() + 8);
  AnadeEscape(r, nombre.substr(0, inicio));
  for (std::size_t i = inicio; i < fin;) {
    char32_t cp = 0;
    // The decoder sees the whole name but cannot run past fin: only blanks follow there, and a
    // blank is never a continuation byte.
    if (const std::size_t n = CaracterUtf8(nombre, i, cp); n > 0) {
      // A character written in UTF-8: its cp1252 byte, when it has one
      // that shows as itself.
      const int b = ByteDePunto(cp);
      // The C1 test is needed besides b < 0, since ByteDePunto gives U+0081 the byte 0x81 rather
      // than -1. All the UTF-8 bytes of a refused character are escaped.
      if (EsC1(cp) || b < 0 || cp == 0xA0 || cp == 0xAD) AnadeEscape(r, nombre.substr(i, n));
      else r += static_cast<char>(b);
      i += n;
      continue;
    }
    // ASCII, or a byte taken as cp1252.
    const char ch = nombre[i++];
    const auto u = static_cast<unsigned char>(ch);
    if (EsControl(ch) || u == '\\' || Indefinido(u) || u == 0xA0 || u == 0xAD) AnadeEscape(r, std::string_view(&ch, 1));
    else r += ch;
  }
  AnadeEscape(r, nombre.substr(fin));
  return r;
}

std::optional<std::string> PalabraShell(std::string_view palabra) {
  // An empty word must be given as '' or the shell would drop the argument.
  bool comillas = palabra.empty();
  for (const char ch : palabra) {
    const auto u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u > 0x7e) return std::nullopt;
    const bool simple = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
                        std::string_view("_-./+:,=@%").find(ch) != std::string_view::npos;
    if (!simple) comillas = true;
  }
  if (!comillas) return std::string(palabra);
  std::string r = "'";
  for (const char ch : palabra) {
    // Nothing can be escaped inside single quotes, so the quoting is closed, an escaped quote
    // added and the quoting reopened: a'b becomes 'a'\''b'.
    if (ch == '\'') r += "'\\''";
    else r += ch;
  }
  return r + "'";
}

std::optional<std::string> OrdenShell(std::initializer_list<std::string_view> palabras) {
  std::string orden;
  for (const std::string_view palabra : palabras) {
    const std::optional<std::string> p = PalabraShell(palabra);
    if (!p) return std::nullopt;
    // PalabraShell never gives an empty string, so orden is empty only before the first word and
    // no separator is lost.
    orden += (orden.empty() ? "" : " ") + *p;
  }
  return orden;
}

std::string TextoErrno(int numero) {
  // The causes a user meets in the messages of the programs, in the user's
  // language as the system's own messages are; no final stop, as the C
  // library gives them, so that every caller's punctuation still fits.
  switch (numero) {
    case EPERM: return "Operación no permitida";
    case ENOENT: return "No existe el fichero o el directorio";
    case EIO: return "Error de entrada/salida";
    case EACCES: return "Permiso denegado";
    case EBUSY: return "Dispositivo o recurso ocupado";
    case EEXIST: return "El fichero ya existe";
    case ENOTDIR: return "No es un directorio";
    case EISDIR: return "Es un directorio";
    case ENOSPC: return "No queda espacio en el dispositivo";
    case EROFS: return "Sistema de ficheros de sólo lectura";
    case EMLINK: return "Demasiados enlaces";
    case ENAMETOOLONG: return "Nombre de fichero demasiado largo";
    case ELOOP: return "Demasiados niveles de enlaces simbólicos";
    default: break;
  }
  // The text is copied at once, since the library may reuse its buffer on a later call.
  const char* t = strerror_l(numero, LocaleC());
  return t ? std::string(t) : std::string();
}

}  // namespace qz::texto
