/*
 * Converts an argument to cp1252 whole or not at all.
 */
#include "platform/argumentos.h"

#include "platform/texto.h"

namespace qz::texto {

std::string ArgumentoCp1252(std::string_view argumento) {
  // One malformed byte, such as a lone 0xF1, keeps everything unconverted.
  if (!EsUtf8Valido(argumento)) return std::string(argumento);
  return Utf8ACp1252(argumento);
}

}  // namespace qz::texto
