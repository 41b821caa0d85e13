// EBCDIC code page 284 (Spain and Latin America), the code page of the bank
// files that arrive in EBCDIC, and its conversion to ISO 8859-1.
#pragma once

#include <cstddef>

namespace qz::ebcdic {

extern const unsigned char kEbcdic284ALatin1[256];

// Converts `n` bytes in place.
inline void ConvierteEbcdicEnSitio(char* texto, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i)
    texto[i] = static_cast<char>(kEbcdic284ALatin1[static_cast<unsigned char>(texto[i])]);
}

}  // namespace qz::ebcdic
