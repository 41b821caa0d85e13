// The converter as the viewers run it: "javaw -jar VuelcaInforme.jar" and
// the caption unquoted after -c.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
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
// written through (the line goes to standard error only), a member's link
// or FIFO given as the report is not read, and the PDF it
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

  // A report a member put there as a link to what only root reads, or as a
  // FIFO, is refused at once: nothing of it is laid out, nothing waits.
  const std::string secretoInforme = EnlaceDeMiembro(miembro, dir, "informe.txt");
  ASSERT_FALSE(secretoInforme.empty());
  ASSERT_EQ(miembro.Hace({{"fifo", dir + "/tuberia.txt", "660"}}), 0);
  for (const char* informe : {"informe.txt", "tuberia.txt"}) {
    SCOPED_TRACE(informe);
    const auto r = qz::proceso::Ejecuta(
        std::string("javaw -jar VuelcaInforme.jar -i \"") + informe + "\" -o \"robado.pdf\"", op);
    ASSERT_TRUE(r.iniciado);
    EXPECT_NE(r.codigo, 0);
    EXPECT_NE(r.salida.find(std::string("No se ha podido leer el fichero ") + informe), std::string::npos) << r.salida;
    EXPECT_FALSE(qz::ficheros::Existe(dir + "/robado.pdf"));
  }
  EXPECT_EQ(instalacion.Lee(secretoInforme), kSoloRoot);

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
// converter stopped meanwhile leaves nothing behind. The report is a file
// (a FIFO is no report: the converter refuses it, as any file that is not a
// regular one), so the converter is held at a known point by fanotify's
// permission events, root's: each of its reads of the report waits for the
// test's leave, and the read held once its temporary PDF exists is one of
// the pages'.
TEST_F(VuelcaInforme, StoppedWhileWritingLeavesNoFile) {
  std::string informe;
  for (int i = 0; i < 3000; ++i) informe += qz::texto::FormatoC("linea %05d del informe\n", i);
  ASSERT_TRUE(qz::ficheros::EscribeAtomico("informe.txt", informe));
  const auto temporales = [] {
    int n = 0;
    if (DIR* d = ::opendir(".")) {
      while (const dirent* e = ::readdir(d)) n += std::string_view(e->d_name).rfind(".salida.pdf.qz", 0) == 0;
      ::closedir(d);
    }
    return n;
  };
  struct Grupo {
    int fd = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_CLOEXEC);
    ~Grupo() {
      if (fd >= 0) ::close(fd);  // what it still holds is let through
    }
  };
  for (const int senal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(senal);
    Grupo grupo;
    if (grupo.fd < 0) GTEST_SKIP() << "fanotify's permission events (root's) hold the converter's reads: " << std::strerror(errno);
    ASSERT_EQ(::fanotify_mark(grupo.fd, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, "informe.txt"), 0);
    ProcesoFondo convertidor(
        {DirectorioProgramas() + "/VuelcaInforme", "-i", "informe.txt", "-o", "salida.pdf", "-c", "Parada"});
    ASSERT_TRUE(convertidor.Iniciado());
    for (bool parado = false; !parado;) {
      pollfd espera{grupo.fd, POLLIN, 0};
      ASSERT_EQ(::poll(&espera, 1, 120000), 1) << "the converter read nothing more";
      fanotify_event_metadata evento{};
      ASSERT_EQ(::read(grupo.fd, &evento, sizeof evento), static_cast<ssize_t>(sizeof evento));
      // The read stays held while the signal comes, then goes on: the
      // signal is taken as it returns, with the temporary PDF half written.
      if (temporales() == 1) {
        convertidor.Senal(senal);
        parado = true;
      }
      const fanotify_response deja{evento.fd, FAN_ALLOW};
      ASSERT_EQ(::write(grupo.fd, &deja, sizeof deja), static_cast<ssize_t>(sizeof deja));
      if (evento.fd >= 0) ::close(evento.fd);
    }
    ::close(grupo.fd);
    grupo.fd = -1;
    EXPECT_EQ(convertidor.Espera(), -1);
    EXPECT_EQ(temporales(), 0);
    EXPECT_FALSE(qz::ficheros::Existe("salida.pdf"));
  }
}

}  // namespace
