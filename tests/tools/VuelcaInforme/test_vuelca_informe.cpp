// The converter as the viewers run it: "javaw -jar VuelcaInforme.jar" and
// the caption unquoted after -c.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/huella.h"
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

// The converter reads its input a line at a time; every kind of line lays
// out as it did when it read the input whole: the PDFs are compared by
// length and digest with those it made then, upright and in landscape.
TEST_F(VuelcaInforme, EveryKindOfLineIsLaidOutAsBefore) {
  std::string larga, muchas, bytes;
  for (int i = 0; i < 3; ++i) larga += std::string(700, 'X') + "\n" + std::string(1500, 'Y') + "\r\n" + "corta\n";
  for (int i = 0; i < 1000; ++i) muchas += qz::texto::FormatoC("linea %05d \xe1\xe9\xed\xf3\xfa \x80\n", i);
  muchas += "\fultima";
  for (int b = 1; b < 256; ++b) bytes += static_cast<char>(b);
  bytes += std::string("\n\x81\x8d\x8f\x90\x9d\x7f") + '\0' + "fin\n";
  struct Caso {
    const char* nombre;
    std::string texto;
    std::size_t longitud, longitudH;
    std::uint64_t huella, huellaH;
  } casos[] = {
      {"vacio", "", 1051, 1053, 0x3a0142ad46a2ca57ULL, 0x566ed1fee967128dULL},
      {"sin_fin", "una linea sin fin", 1077, 1078, 0xc17b529aa7ab3ed9ULL, 0x6e610ae3c02a7d15ULL},
      {"crlf", "uno\r\ndos\r\n\r\ntres\r\n", 1095, 1093, 0x587a3ac19d7f7837ULL, 0xbe54f6cef234b459ULL},
      {"tabs", "a\tb\tcc\td\n\t\tx\n12345678\ty\n", 1100, 1102, 0xcab9811a28646e73ULL, 0xc3ee29a79a3dd8adULL},
      {"saltos", "antes\fdespues\n\f\funa\r\fdos", 2984, 2988, 0x7e9061d206ae364ULL, 0xa2f851fdd2904b90ULL},
      {"larga", larga, 1195, 1195, 0xa2647b4edbb2d1acULL, 0xb2c4c10ef3f6963eULL},
      {"bytes", bytes, 1935, 1923, 0xb3a67e8b3d0eea44ULL, 0x115edc680ffdbe52ULL},
      {"muchas", muchas, 11401, 15403, 0x380fb8a301243c8eULL, 0xb66299a3f78b74a4ULL},
  };
  for (const Caso& c : casos) {
    const std::string entrada = std::string(c.nombre) + ".txt";
    ASSERT_TRUE(qz::ficheros::EscribeAtomico(entrada, c.texto));
    for (const bool horizontal : {false, true}) {
      SCOPED_TRACE(entrada + (horizontal ? " -h" : ""));
      std::vector<std::string> argv = {DirectorioProgramas() + "/VuelcaInforme", "-i", entrada, "-o", "salida.pdf", "-c",
                                       "Prueba:", entrada};
      if (horizontal) argv.push_back("-h");
      std::remove("salida.pdf");
      Salida(argv);
      std::string pdf;
      ASSERT_TRUE(qz::ficheros::LeeFichero("salida.pdf", pdf));
      EXPECT_EQ(pdf.size(), horizontal ? c.longitudH : c.longitud);
      EXPECT_EQ(Huella(pdf), horizontal ? c.huellaH : c.huella) << std::hex << "0x" << Huella(pdf);
    }
  }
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
