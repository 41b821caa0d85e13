#include "tablas.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/ebcdic.h"
#include "platform/ficheros.h"
#include "platform/traza.h"

namespace qz::compacta {

namespace {

// The built-in translation is code page 284 to ISO 8859-1 and its inverse.
const std::uint8_t* const kEbcdicAAscii = qz::ebcdic::kEbcdic284ALatin1;

struct Tablas {
  std::uint8_t aAscii[256];
  std::uint8_t aEbcdic[256];
  bool cargadaAscii = false;
  bool cargadaEbcdic = false;

  Tablas() {
    std::memcpy(aAscii, kEbcdicAAscii, sizeof aAscii);
    for (int e = 0; e < 256; ++e) aEbcdic[kEbcdicAAscii[e]] = static_cast<std::uint8_t>(e);
  }
};

Tablas& LasTablas() {
  static Tablas t;
  return t;
}

bool EsLetraODigito(unsigned c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Lines of two hexadecimal numbers, index then value, replace entries of the
// built-in table. Letters and digits keep the built-in mapping whatever the
// file says: the ASCII side of an entry is its value in "toascii.tbl" and
// its index in "toebcdic.tbl".
void CargaFichero(const char* nombre, std::uint8_t* tabla, bool indiceEsAscii) {
  // Opened as every file of the program: a FIFO put in the directory must
  // not hold the run, nor a link lend another file's bytes.
  const int fd = qz::ficheros::AbreSinEnlaces(nombre, O_RDONLY);
  if (fd < 0) {
    const int e = errno;
    if (e != ENOENT) Traza(std::string("Error al abrir el fichero ") + nombre, e, "FILE", __LINE__);
    return;
  }
  std::FILE* f = ::fdopen(fd, "r");
  if (f == nullptr) {
    Traza(std::string("Error al abrir fichero ") + nombre, errno, "FILE", __LINE__);
    ::close(fd);
    return;
  }
  char linea[1024];
  while (std::fgets(linea, sizeof linea, f) != nullptr) {
    unsigned indice = 0, valor = 0;
    if (std::sscanf(linea, "%2x %2x", &indice, &valor) != 2) break;
    if (EsLetraODigito(indiceEsAscii ? indice : valor)) continue;
    tabla[indice & 0xff] = static_cast<std::uint8_t>(valor);
  }
  if (std::ferror(f)) Traza("Error al escribir fichero", errno, "FILE", __LINE__);
  if (std::fclose(f) != 0) Traza("Error al cerrar fichero", errno, "FILE", __LINE__);
}

}  // namespace

const std::uint8_t* TablaTraduccion(char letra) {
  Tablas& t = LasTablas();
  if (letra == 'A') {
    if (!t.cargadaAscii) {
      t.cargadaAscii = true;
      CargaFichero("toascii.tbl", t.aAscii, false);
    }
    return t.aAscii;
  }
  if (letra == 'E') {
    if (!t.cargadaEbcdic) {
      t.cargadaEbcdic = true;
      CargaFichero("toebcdic.tbl", t.aEbcdic, true);
    }
    return t.aEbcdic;
  }
  return nullptr;
}

void Traduce(const std::uint8_t* tabla, std::uint8_t* datos, std::size_t n) {
  if (tabla == nullptr) return;
  for (std::size_t i = 0; i < n; ++i) datos[i] = tabla[datos[i]];
}

}  // namespace qz::compacta
