/*
 * Builds the one-line message for a failed file operation by looking up a fixed Spanish sentence
 * for the cause number and joining it to the file name.
 */
#include "core/profiles/TextoErrorFichero.h"

namespace {

const char* TextoCausa(int causa) {
  switch (causa) {
    case 0: return "no se ha producido ningún error.";
    case 2: return "no se pudo encontrar el archivo.";
    case 3: return "la ruta de acceso no es válida (parcial o totalmente).";
    case 4: return "se superó el número de archivos abiertos permitido.";
    case 5: return "no se pudo acceder al archivo.";
    case 6: return "se produjo un intento de usar un identificador de archivos no válido.";
    case 7: return "el directorio de trabajo actual no se puede quitar.";
    case 8: return "no hay más entradas de directorio.";
    case 9: return "se produjo un error al intentar establecer el puntero de archivo.";
    case 10: return "se produjo un error de hardware.";
    case 11: return "SHARE.EXE no se cargó o una región compartida estaba bloqueada.";
    case 12: return "se produjo un intento de bloquear una región que ya estaba bloqueada.";
    case 13: return "el disco está lleno.";
    case 14: return "se alcanzó el final del archivo.";
    // The fallback is an empty literal rather than null, so the caller can append the result
    // without a test.
    default: return "";
  }
}

}  // namespace

std::string TextoErrorFichero(const char* fichero, int causa) {
  // A null name counts as empty text, because building a std::string from a null pointer is
  // undefined; null with cause 13 gives ": el disco está lleno."
  std::string r = fichero ? fichero : "";
  r += ": ";
  r += TextoCausa(causa);
  return r;
}
