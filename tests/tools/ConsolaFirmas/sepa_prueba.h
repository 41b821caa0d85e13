// Bank files for the ConsolaFirmas tests.
#pragma once

#include <string>

#include "platform/texto.h"

namespace qz::prueba {

// A SEPA 34-14 file whose logical file totals `centimos`.
inline std::string Sepa3414(long centimos) {
  auto linea = [](std::string s) {
    s.resize(600, ' ');
    return s + "\r\n";
  };
  return linea("01ORD34145001            20240315") + linea("02SCT34145002") +
         linea(qz::texto::FormatoC("99ORD%017ld", centimos));
}

}  // namespace qz::prueba
