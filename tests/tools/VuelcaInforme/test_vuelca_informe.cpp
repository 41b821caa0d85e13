// The converter as the viewers run it: "javaw -jar VuelcaInforme.jar" and
// the caption unquoted after -c.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/huella.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"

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

// "-flujo": the report arrives on standard input in pieces while the caller
// writes it to the -i file, as the SEPA 19 viewers send it; the PDF is the
// one the file alone gives. A report that never says it is whole gives no
// PDF and a log line; one the caller abandons gives neither.
TEST_F(VuelcaInforme, PlansAReportSentInPiecesWhileItIsWritten) {
  std::string informe;
  for (int i = 0; i < 1500; ++i) informe += qz::texto::FormatoC("linea %05d \t\xe1\xe9 \x80%*s|\r\n", i, i % 150, "");
  informe += "\fantes\f\n" + std::string(900, 'W') + "\nfin";
  ASSERT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", informe));
  const std::vector<std::string> argv = {DirectorioProgramas() + "/VuelcaInforme", "-i", "informe.txt", "-o",
                                         "salida.pdf", "-c", "Prueba:", "informe.txt"};
  Salida(argv);
  std::string esperado;
  ASSERT_TRUE(qz::ficheros::LeeFichero("salida.pdf", esperado));
  auto pieza = [](std::uint32_t n, std::string_view bytes) {
    const char cabecera[4] = {static_cast<char>(n), static_cast<char>(n >> 8), static_cast<char>(n >> 16),
                              static_cast<char>(n >> 24)};
    return std::string(cabecera, 4) + std::string(bytes);
  };
  struct Caso {
    const char* nombre;
    std::string entrada;  // what standard input carries
    int codigo;
    bool pdf;
    std::string log;
  } casos[] = {
      {"entero", "", 0, true, ""},
      {"cortado", pieza(1000, std::string_view(informe).substr(0, 1000)), 2, false,
       "No se ha recibido entero el informe informe.txt.\n"},
      {"abandonado", pieza(1000, std::string_view(informe).substr(0, 1000)) + pieza(0xFFFFFFFFu, ""), 5, false, ""},
  };
  for (std::size_t i = 0; i < informe.size(); i += 777)
    casos[0].entrada += pieza(static_cast<std::uint32_t>(std::string_view(informe).substr(i, 777).size()),
                              std::string_view(informe).substr(i, 777));
  casos[0].entrada += pieza(0, "");
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::remove("salida.pdf");
    std::remove("VuelcaInforme.log");
    qz::proceso::OpcionesEjecucion op;
    op.entrada = [&c](int fd) { ASSERT_EQ(::write(fd, c.entrada.data(), c.entrada.size()), static_cast<ssize_t>(c.entrada.size())); };
    std::vector<std::string> conFlujo = argv;
    conFlujo.push_back("-flujo");
    const auto r = qz::proceso::EjecutaArgv(conFlujo, op);
    ASSERT_TRUE(r.iniciado) << r.textoError;
    EXPECT_EQ(r.codigo, c.codigo);
    std::string pdf, log;
    EXPECT_EQ(qz::ficheros::LeeFichero("salida.pdf", pdf), c.pdf);
    if (c.pdf) {
      EXPECT_TRUE(pdf == esperado);
    }
    qz::ficheros::LeeFichero("VuelcaInforme.log", log);
    EXPECT_EQ(log, c.log);
  }
}

TEST_F(VuelcaInforme, FailsWithALogLineWhenItCannotConvert) {
  struct Caso {
    const char* linea;
    const char* log;
  } casos[] = {
      {"javaw -jar VuelcaInforme.jar -verbose -i \"falta.txt\" -o \"x.pdf\" -c T",
       "No se ha podido leer el fichero falta.txt: No existe el fichero o el directorio\n"},
      {"javaw -jar VuelcaInforme.jar -verbose -o \"x.pdf\" -c T",
       "Parámetros incorrectos: faltan los ficheros de entrada (-i) o de salida (-o)\n"},
      {"javaw -jar VuelcaInforme.jar -i \"a.txt\" -o \"no/hay/x.pdf\"",
       "No se ha podido escribir el fichero no/hay/x.pdf: No existe el fichero o el directorio\n"},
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

// Run in a shared working directory (the group's, sticky, as the
// installation's) by root: a member's link at the log's free name is not
// written through (the line goes to standard error only), and the PDF it
// makes there has the group's rights and none for others, whatever
// root's umask.
TEST_F(VuelcaInforme, InASharedDirectoryItWritesThroughNoLinkAndGivesTheGroupItsPdf) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: a temporary member account";
  CuentaTemporal miembro("qzvil");
  ASSERT_TRUE(miembro.Creada()) << "useradd";
  const std::string dir = instalacion.Trabajo();
  const std::string secreto = EnlaceDeMiembro(miembro, dir, "VuelcaInforme.log");
  ASSERT_FALSE(secreto.empty());
  const std::string log = dir + "/VuelcaInforme.log";

  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto falla = qz::proceso::Ejecuta("javaw -jar VuelcaInforme.jar -i \"falta.txt\" -o \"x.pdf\"", op);
  ASSERT_TRUE(falla.iniciado);
  EXPECT_NE(falla.codigo, 0);
  EXPECT_NE(falla.salida.find("No se ha podido leer el fichero falta.txt"), std::string::npos) << falla.salida;
  EXPECT_EQ(instalacion.Lee(secreto), kSoloRoot);
  struct stat st {};
  ASSERT_EQ(::lstat(log.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  const mode_t anterior = ::umask(022);
  qz::ficheros::EscribeAtomico("a.txt", "texto\n");
  const auto bien = qz::proceso::Ejecuta("javaw -jar VuelcaInforme.jar -i \"a.txt\" -o \"bien.pdf\"", op);
  ::umask(anterior);
  ASSERT_TRUE(bien.iniciado);
  EXPECT_EQ(bien.codigo, 0) << bien.salida;
  ASSERT_EQ(::stat((dir + "/bien.pdf").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);
}

// The PDF is written under a hidden temporary name until it is complete; a
// converter stopped meanwhile leaves nothing behind. The report comes
// through a pipe, so the converter is stopped at a known point: it has read
// the report twice and waits in the middle of the pages.
TEST_F(VuelcaInforme, StoppedWhileWritingLeavesNoFile) {
  std::string informe;
  for (int i = 0; i < 3000; ++i) informe += qz::texto::FormatoC("linea %05d del informe\n", i);
  // Opens the pipe (when the converter opens it), writes `texto` and leaves
  // it open: the file descriptor.
  const auto escribe = [](const std::string& texto) {
    const int fd = ::open("informe.txt", O_WRONLY);
    if (fd < 0) return fd;
    for (std::size_t hecho = 0; hecho < texto.size();) {
      const ssize_t w = ::write(fd, texto.data() + hecho, texto.size() - hecho);
      if (w <= 0) break;
      hecho += static_cast<std::size_t>(w);
    }
    return fd;
  };
  const auto temporales = [] {
    int n = 0;
    if (DIR* d = ::opendir(".")) {
      while (const dirent* e = ::readdir(d)) n += std::string_view(e->d_name).rfind(".salida.pdf.qz", 0) == 0;
      ::closedir(d);
    }
    return n;
  };
  // Whether the converter holds the pipe open: a pass ends when it closes it.
  const auto leyendo = [](pid_t pid) {
    char actual[4096];
    if (::getcwd(actual, sizeof actual) == nullptr) return false;
    const std::string fifo = std::string(actual) + "/informe.txt";
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    bool abierto = false;
    if (DIR* d = ::opendir(fds.c_str())) {
      while (const dirent* e = ::readdir(d)) {
        char destino[4096];
        const ssize_t n = ::readlink((fds + "/" + e->d_name).c_str(), destino, sizeof destino);
        abierto |= n > 0 && std::string_view(destino, static_cast<std::size_t>(n)) == fifo;
      }
      ::closedir(d);
    }
    return abierto;
  };
  for (const int senal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(senal);
    std::remove("informe.txt");
    ASSERT_EQ(::mkfifo("informe.txt", 0600), 0);
    ProcesoFondo convertidor(
        {DirectorioProgramas() + "/VuelcaInforme", "-i", "informe.txt", "-o", "salida.pdf", "-c", "Parada"});
    ASSERT_TRUE(convertidor.Iniciado());
    for (int pasada = 0; pasada < 2; ++pasada) {
      const int fd = escribe(informe);
      ASSERT_GE(fd, 0);
      ::close(fd);
      ASSERT_TRUE(EsperaHasta([&] { return !leyendo(convertidor.Pid()); }));
    }
    const int fd = escribe(informe.substr(0, informe.size() / 2));
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(EsperaHasta([&] { return temporales() == 1; }));
    convertidor.Senal(senal);
    EXPECT_EQ(convertidor.Espera(), -1);
    ::close(fd);
    EXPECT_EQ(temporales(), 0);
    EXPECT_FALSE(qz::ficheros::Existe("salida.pdf"));
  }
}

}  // namespace
