// EBCDIC code page 284 to ISO 8859-1, the only direction bank files need.
#pragma once

#include <cstddef>

namespace qz::formatos {

extern const unsigned char kEbcdic284ALatin1[256];

// Converts `n` bytes in place.
inline void ConvierteEbcdicEnSitio(char* texto, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    texto[i] = static_cast<char>(kEbcdic284ALatin1[static_cast<unsigned char>(texto[i])]);
}

}  // namespace qz::formatos
