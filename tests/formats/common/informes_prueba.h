// Reports: compared with the golden files under tests/formats/ (cp1252, as
// the viewers write them; with QZ_ESCRIBE_INFORMES set the files are
// written instead, to be read through by hand before they are committed),
// and read back from the PDFs they become.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "formats/common/TareasFicherosSEPA.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/formats/common/ficheros_prueba.h"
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

// A text as "%-N.Ns" (Izq) or "%N.Ns" (Der) shows it: blanks on its right
// or its left up to `ancho` characters.
inline std::string Izq(const std::string& texto, std::size_t ancho) {
  return texto + std::string(ancho - texto.size(), ' ');
}
inline std::string Der(const std::string& texto, std::size_t ancho) {
  return std::string(ancho - texto.size(), ' ') + texto;
}

// A reader's test: a data file `nombre` in the working directory of a
// temporary installation, and the ".error" file its messages go to.
class PruebaLector : public ::testing::Test {
 protected:
  explicit PruebaLector(const std::string& nombre)
      : ruta(instalacion.Ruta("trabajo/" + nombre)), error_(instalacion.Ruta("trabajo/TMP.MV/" + nombre + ".error")) {}
  void Escribe(const std::vector<std::string>& registros, Forma forma = Forma::TextoCrLf) const {
    EscribeFichero(ruta, Fichero(registros, forma));
  }
  std::string Error() const { return LeeTodo(error_); }
  void BorraError() const { std::remove(error_.c_str()); }
  // Writes `registros` and reads their first two logical files with a new
  // reader L alone (the count of logical files would refuse most broken
  // files before any reader saw them), which must end with -1 on a
  // structural error: the ".error" text it left.
  template <typename L>
  std::string ErrorEstructural(const std::vector<std::string>& registros) {
    Escribe(registros);
    BorraError();
    L lector;
    try {
      for (int i = 0; i < 2; ++i) lector.LeeFicheroLogico(ruta, i);
      ADD_FAILURE() << "read to the end";
    } catch (const FinProceso& fin) {
      EXPECT_EQ(fin.Codigo(), -1);
    }
    return Error();
  }

  InstalacionTemporal instalacion;
  std::string ruta;

 private:
  std::string error_;
};

// The text of a PDF, as pdftotext reads it (UTF-8).
inline std::string TextoPdf(const std::string& pdf) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv({"pdftotext", "-layout", pdf, "-"}, op);
  EXPECT_TRUE(r.iniciado && r.codigo == 0) << r.textoError;
  return r.salida;
}

}  // namespace qz::prueba
