/*
 * Reads a file one record or block per call, from wherever the stream stands. LeeRegistro clears
 * the buffer and the length, then picks a reader by format letter. The readers set the length only
 * when they return Registro, so after Fin or Error it stays 0.
 */
#include "lectores.h"

#include <sys/types.h>

#include <cstring>

#include "platform/texto.h"
#include "platform/traza.h"

namespace qz::compacta {

namespace {

constexpr std::uint8_t kFinFicheroDos = 0x1A;  // end-of-file mark of old text files

// The offset is the stream's position after the bytes consumed, not the start of the bad record.
void TrazaOffset(const char* mensaje, std::FILE* f) {
  const long long offset = static_cast<long long>(::ftello(f));
  Traza(qz::texto::FormatoC("%s - offset=%.12llu", mensaje, static_cast<unsigned long long>(offset)));
}

// A short count is normal for the last block; the next call then reads nothing and returns Fin.
Lectura LeeBloque(std::FILE* f, std::int32_t l, std::uint8_t* buffer, std::int32_t& longitud) {
  const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(l), f);
  if (std::ferror(f)) return Lectura::Error;
  if (n == 0) return Lectura::Fin;
  longitud = static_cast<std::int32_t>(n);
  return Lectura::Registro;
}

Lectura LeeFijo(std::FILE* f, std::int32_t l, std::uint8_t* buffer, std::int32_t& longitud) {
  const std::size_t n = std::fread(buffer, 1, static_cast<std::size_t>(l), f);
  if (std::ferror(f)) return Lectura::Error;
  // A lone mark after the last full record counts as the end, not as a short record: with l = 80,
  // a file of 161 bytes ending in 0x1A gives two records and then Fin.
  if (n == 0 || (n == 1 && buffer[0] == kFinFicheroDos)) return Lectura::Fin;
  if (n < static_cast<std::size_t>(l)) {
    TrazaOffset("Fichero con registro menor que dado en perfil", f);
    return Lectura::Error;
  }
  longitud = l;
  return Lectura::Registro;
}

// One line of at most l + 2 bytes with its line feed. The record is the line
// without LF or CR LF, up to its last nonzero byte.
Lectura LeeLinea(std::FILE* f, std::int32_t l, bool rellena, std::uint8_t* buffer, std::int32_t& longitud) {
  // The two extra bytes leave room for CR LF after a line of l bytes.
  const std::size_t maximo = static_cast<std::size_t>(l) + 2;
  std::size_t n = 0;
  bool conSalto = false;
  while (n < maximo) {
    const int c = getc_unlocked(f);
    if (c == EOF) break;
    buffer[n++] = static_cast<std::uint8_t>(c);
    if (c == '\n') {
      conSalto = true;
      break;
    }
  }
  if (std::ferror(f)) return Lectura::Error;
  if (n == 0) return Lectura::Fin;
  if (!conSalto) {
    if (n == maximo) {
      const int c = getc_unlocked(f);
      if (c != EOF) {
        // The byte read to look ahead goes back so that the traced offset doesn't count it.
        std::ungetc(c, f);
        TrazaOffset("Fichero con registro mayor que dado en perfil", f);
        return Lectura::Error;
      }
      // EOF from the look-ahead may also be a read error, which the earlier check came too soon to
      // see.
      if (std::ferror(f)) return Lectura::Error;
    }
    // The last line of the file, without line feed: an end-of-file mark is
    // not data, and a mark alone is the end of the file.
    if (buffer[n - 1] == kFinFicheroDos && --n == 0) return Lectura::Fin;
  }
  std::size_t len = n;
  while (len > 0 && buffer[len - 1] == 0) --len;
  if (len > 0 && buffer[len - 1] == '\n') {
    --len;
    // A CR is dropped only right before a line feed; one that ends an unterminated last line stays
    // as data.
    if (len > 0 && buffer[len - 1] == '\r') --len;
  }
  if (len >= static_cast<std::size_t>(kRegistroMaximo)) {
    Traza("Fichero con registro mayor que el maximo permitido");
    return Lectura::Error;
  }
  if (rellena) {
    // A line ended by LF alone can hold l + 1 bytes. Without this cut the unsigned subtraction
    // below would wrap and memset would run past the buffer.
    if (len > static_cast<std::size_t>(l)) len = static_cast<std::size_t>(l);
    std::memset(buffer + len, ' ', static_cast<std::size_t>(l) - len);
    len = static_cast<std::size_t>(l);
  }
  longitud = static_cast<std::int32_t>(len);
  return Lectura::Registro;
}

}  // namespace

Lectura LeeRegistro(std::FILE* f, char formato, std::int32_t l, std::uint8_t* buffer, std::int32_t& longitud) {
  std::memset(buffer, 0, static_cast<std::size_t>(l) + 4);
  longitud = 0;
  switch (formato) {
    case 'F':
      return LeeFijo(f, l, buffer, longitud);
    case 'V':
      return LeeLinea(f, l, false, buffer, longitud);
    case 'H':
      return LeeLinea(f, l, true, buffer, longitud);
    // Any letter other than F, V or H is read as a byte stream.
    default:
      return LeeBloque(f, l, buffer, longitud);
  }
}

}  // namespace qz::compacta
