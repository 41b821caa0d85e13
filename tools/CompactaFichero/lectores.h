// Reading the file to compress as the format letter says: a byte stream (B),
// lines (V), fixed-length records (F) or lines padded with blanks to a fixed
// length (H).
#pragma once

#include <cstdint>
#include <cstdio>

namespace qz::compacta {

enum class Lectura {
  Registro,  // a record or block was read (it may be empty in V)
  Fin,       // end of file, nothing read
  Error,     // a read error, or a record that breaks the format's rules
};

// The record longer than this is refused in the line formats.
inline constexpr std::int32_t kRegistroMaximo = 65536;

// Reads one record of `formato` ('B', 'V', 'F' or 'H') with block size `l`
// into `buffer`, which has room for l + 4 bytes. Rule breaks are traced.
Lectura LeeRegistro(std::FILE* f, char formato, std::int32_t l, std::uint8_t* buffer, std::int32_t& longitud);

}  // namespace qz::compacta
