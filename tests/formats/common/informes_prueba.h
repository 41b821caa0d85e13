// Reports compared with the golden files under tests/formats/ (cp1252, as
// the viewers write them). With QZ_ESCRIBE_INFORMES set the files are
// written instead, to be read through by hand before they are committed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ficheros.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {

inline void CompruebaInforme(const std::string& texto, const std::string& relativa) {
  const std::string ruta = DirectorioFuentes() + "/tests/formats/" + relativa;
  if (const char* e = std::getenv("QZ_ESCRIBE_INFORMES"); e != nullptr && *e != '\0') {
    ASSERT_TRUE(qz::ficheros::EscribeAtomico(ruta, texto)) << ruta;
    return;
  }
  std::string esperado;
  ASSERT_TRUE(qz::ficheros::LeeFichero(ruta, esperado)) << ruta;
  EXPECT_EQ(texto, esperado) << relativa;
}

}  // namespace qz::prueba
