// The converter as the viewers run it: "javaw -jar VuelcaInforme.jar" and
// the caption unquoted after -c.
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"

using namespace qz::prueba;

namespace {

std::string Salida(const std::vector<std::string>& argv) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argv, op);
  EXPECT_TRUE(r.iniciado && r.codigo == 0) << argv[0] << " " << r.textoError;
  return r.salida;
}

class VuelcaInforme : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::symlink((DirectorioProgramas() + "/VuelcaInforme").c_str(),
                        (instalacion.Instalacion() + "/VuelcaInforme").c_str()),
              0);
  }
  InstalacionTemporal instalacion;
};

TEST_F(VuelcaInforme, TurnsACp1252ReportIntoALandscapePdf) {
  std::string informe;
  for (int i = 1; i <= 120; ++i)
    informe += qz::texto::FormatoC("%03d Ordenante: Peñíscola Núñez, S.A. ¡Atención! nº %d%100s|%.2f €\r\n", i, i, "",
                                   i * 1.5);
  qz::ficheros::EscribeAtomico("informe con blanco.txt", informe);
  const auto r = qz::proceso::Ejecuta(
      "javaw -jar VuelcaInforme.jar -verbose -i \"informe con blanco.txt\" -o \"salida.pdf\" "
      "-c Confirming Santander: \"pagos 1.dat\" -b64 -h");
  ASSERT_TRUE(r.iniciado) << r.textoError;
  EXPECT_EQ(r.codigo, 0);

  const std::string texto = Salida({"pdftotext", "-layout", "salida.pdf", "-"});
  EXPECT_NE(texto.find(qz::texto::Cp1252AUtf8("001 Ordenante: Peñíscola Núñez, S.A. ¡Atención! nº 1")), std::string::npos)
      << texto;
  EXPECT_NE(texto.find(qz::texto::Cp1252AUtf8("|180.00 €")), std::string::npos);
  EXPECT_NE(texto.find("Confirming Santander: pagos 1.dat"), std::string::npos);
  // 146-column lines fit the page: none is cut, so each keeps its last amount.
  EXPECT_NE(texto.find(qz::texto::Cp1252AUtf8("|1.50 €")), std::string::npos);
  const std::string info = Salida({"pdfinfo", "salida.pdf"});
  EXPECT_NE(info.find("841.89 x 595.276"), std::string::npos) << info;
  EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
  EXPECT_FALSE(qz::ficheros::Existe("VuelcaInforme.log"));
}

TEST_F(VuelcaInforme, FailsWithALogLineWhenItCannotConvert) {
  struct Caso {
    const char* linea;
    const char* log;
  } casos[] = {
      {"javaw -jar VuelcaInforme.jar -verbose -i \"falta.txt\" -o \"x.pdf\" -c T",
       "No se ha podido leer el fichero falta.txt: No such file or directory\n"},
      {"javaw -jar VuelcaInforme.jar -verbose -o \"x.pdf\" -c T",
       "Parámetros incorrectos: faltan los ficheros de entrada (-i) o de salida (-o)\n"},
      {"javaw -jar VuelcaInforme.jar -i \"a.txt\" -o \"no/hay/x.pdf\"",
       "No se ha podido escribir el fichero no/hay/x.pdf: No such file or directory\n"},
  };
  qz::ficheros::EscribeAtomico("a.txt", "texto\n");
  for (const Caso& c : casos) {
    std::remove("VuelcaInforme.log");
    const auto r = qz::proceso::Ejecuta(c.linea);
    ASSERT_TRUE(r.iniciado);
    EXPECT_NE(r.codigo, 0) << c.linea;
    std::string log;
    qz::ficheros::LeeFichero("VuelcaInforme.log", log);
    EXPECT_EQ(log, c.log);
  }
  EXPECT_FALSE(qz::ficheros::Existe("x.pdf"));
}

}  // namespace
