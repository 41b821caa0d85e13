// ASCII/EBCDIC translation of the compressor: IBM code page 284 (EBCDIC,
// Spain and Latin America) and its inverse, each of which a table file in the
// current directory may amend ("toascii.tbl", "toebcdic.tbl").
#pragma once

#include <cstddef>
#include <cstdint>

namespace qz::compacta {

// The table of a translation letter ('A' EBCDIC to ASCII, 'E' ASCII to
// EBCDIC), loaded with its file on first use; null for any other letter.
const std::uint8_t* TablaTraduccion(char letra);

// Translates `n` bytes in place.
void Traduce(const std::uint8_t* tabla, std::uint8_t* datos, std::size_t n);

}  // namespace qz::compacta
