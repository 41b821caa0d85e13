// Pieces the source files of the framework share among themselves.
#pragma once

#include <cstddef>

namespace qz::lectores::detalle {

// A record as read (NUL-terminated) made into the record's text: one
// trailing LF, then one trailing CR, removed; cut at `longitud`; padded with
// blanks to `longitud` and terminated. The buffer holds longitud + 1 bytes.
void NormalizaRegistro(char* registro, std::size_t longitud);

}  // namespace qz::lectores::detalle
