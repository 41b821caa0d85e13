// Reports: compared with the golden files under tests/formats/ (cp1252, as
// the viewers write them; with QZ_ESCRIBE_INFORMES set the files are
// written instead, to be read through by hand before they are committed),
// and read back from the PDFs they become.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/ficheros.h"
#include "platform/proceso.h"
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

// The text of a PDF, as pdftotext reads it (UTF-8).
inline std::string TextoPdf(const std::string& pdf) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv({"pdftotext", "-layout", pdf, "-"}, op);
  EXPECT_TRUE(r.iniciado && r.codigo == 0) << r.textoError;
  return r.salida;
}

}  // namespace qz::prueba
