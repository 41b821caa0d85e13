// The CompactaFichero program, run as a separate process: its formats, its
// translations, its summary and every status, and the rule that a run that
// fails leaves no output behind.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"

namespace {

using qz::prueba::BorraArbol;
using qz::prueba::CreaDirectorioTemporal;

struct Resultado {
  int codigo = -100;
  std::string salida;  // standard output and standard error
};

std::string Programa() { return qz::prueba::DirectorioProgramas() + "/CompactaFichero"; }

void Escribe(const std::string& ruta, const std::string& datos) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << datos;
}

std::string Lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// Fixed-width records of 600 bytes with CR LF, like a bank file.
std::string FicheroBanco(int registros) {
  std::string r;
  for (int i = 0; i < registros; ++i) {
    std::string l = i == 0 ? "0119143001ES12000B12345678" : "0219143003ES12000B12345678";
    l += qz::texto::FormatoC("%035d", i * 7919 % 100000);
    l += "EMPRESA DEMOSTRACION SL";
    l.resize(200, ' ');
    l += qz::texto::FormatoC("ES%022d%011d", i * 31, 1000 + i * 13 % 977);
    l.resize(600, ' ');
    r += l + "\r\n";
  }
  return r;
}

class CompactaFichero : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = CreaDirectorioTemporal("qzcompacta"); }
  void TearDown() override { BorraArbol(dir_); }

  std::string Ruta(const std::string& nombre) const { return dir_ + "/" + nombre; }

  // Runs the program in the test's directory (where it looks for its tables).
  Resultado Corre(const std::vector<std::string>& args) const {
    std::vector<std::string> argv{Programa()};
    argv.insert(argv.end(), args.begin(), args.end());
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    op.directorio = dir_;
    const auto r = qz::proceso::EjecutaArgv(argv, op);
    EXPECT_TRUE(r.iniciado) << r.textoError;
    return {r.codigo, r.salida};
  }

  std::string dir_;
};

}  // namespace

TEST_F(CompactaFichero, RoundTripsInEveryFormat) {
  std::string lineas, lineasCrLf;
  for (int i = 0; i < 300; ++i) {
    const std::string l = "Linea " + std::to_string(i % 17) + " del fichero de pruebas";
    lineas += l + "\n";
    lineasCrLf += l + "\r\n";
  }
  std::string fijos;
  for (int i = 0; i < 100; ++i) fijos += qz::texto::FormatoC("%-80.80s", ("REGISTRO " + std::to_string(i % 9)).c_str());
  std::string cortas, rellenas;
  for (int i = 0; i < 200; ++i) {
    cortas += i % 2 ? "ABC\n" : "ABCDEFGHIJK\n";  // the second loses its last character
    rellenas += i % 2 ? "ABC       " : "ABCDEFGHIJ";
  }
  struct Caso {
    const char* nombre;
    std::vector<std::string> opciones;
    std::string original;
    std::string expandido;
  } casos[] = {
      {"stream, a bank file", {"/Fb"}, FicheroBanco(300), FicheroBanco(300)},
      {"stream, larger blocks", {"/Fb", "/L4096"}, FicheroBanco(50), FicheroBanco(50)},
      {"lines: expanded with CR LF", {"/Fv"}, lineas, lineasCrLf},
      {"lines with an empty line first", {"/Fv"}, "\r\n" + lineasCrLf, "\r\n" + lineasCrLf},
      {"lines, an end-of-file mark at the end", {"/Fv"}, lineasCrLf + "\x1a", lineasCrLf},
      {"lines, the last without line end", {"/Fv"}, lineas + "fin", lineasCrLf + "fin\r\n"},
      {"fixed records, an end-of-file mark at the end", {"/Ff", "/L80"}, fijos + "\x1a", fijos},
      {"lines padded to fixed records", {"/Fh", "/L10"}, cortas, rellenas},
      {"an empty file", {"/Fb"}, "", ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Escribe(Ruta("original"), c.original);
    auto args = c.opciones;
    args.push_back(Ruta("original"));
    args.push_back(Ruta("comprimido"));
    const Resultado r1 = Corre(args);
    ASSERT_EQ(r1.codigo, 0) << r1.salida;
    EXPECT_EQ(r1.salida, "");  // not verbose: nothing printed
    EXPECT_LE(Lee(Ruta("comprimido")).size(), c.original.size());
    args.insert(args.begin(), "/E");
    args[args.size() - 2] = Ruta("comprimido");
    args.back() = Ruta("expandido");
    const Resultado r2 = Corre(args);
    ASSERT_EQ(r2.codigo, 0) << r2.salida;
    EXPECT_TRUE(Lee(Ruta("expandido")) == c.expandido);
  }
}

TEST_F(CompactaFichero, RelativePathsAndBlockSizeIgnoredWhenExpanding) {
  Escribe(Ruta("datos.txt"), FicheroBanco(20));
  ASSERT_EQ(Corre({"/L100", "datos.txt", "datos.cmp"}).codigo, 0);
  const Resultado r = Corre({"-e", "-l7", "datos.cmp", "vuelta.txt"});
  ASSERT_EQ(r.codigo, 0) << r.salida;
  EXPECT_TRUE(Lee(Ruta("vuelta.txt")) == FicheroBanco(20));
}

TEST_F(CompactaFichero, TranslatesBetweenAsciiAndEbcdic) {
  std::string texto;
  for (int i = 0; i < 100; ++i) texto += "AZaz09 [#]\xf1\xd1!^\r\n";  // ñ Ñ in cp1252
  Escribe(Ruta("texto"), texto);

  // ASCII to EBCDIC while compressing; expanded as it is, the file is EBCDIC
  // (code page 284)...
  ASSERT_EQ(Corre({"/Te", Ruta("texto"), Ruta("ebcdic.cmp")}).codigo, 0);
  ASSERT_EQ(Corre({"/E", Ruta("ebcdic.cmp"), Ruta("ebcdic")}).codigo, 0);
  const std::string ebcdic = Lee(Ruta("ebcdic"));
  ASSERT_EQ(ebcdic.size(), texto.size());
  EXPECT_EQ(qz::texto::HexadecimalHash(ebcdic.data(), 20),
            "c1 e9 81 a9 f0 f9 40 4a 69 5a 6a 7b bb ba 0d 25 c1 e9 81 a9");
  // ...and EBCDIC to ASCII on the way out gives the text back.
  ASSERT_EQ(Corre({"/E", "/Ta", Ruta("ebcdic.cmp"), Ruta("vuelta")}).codigo, 0);
  EXPECT_TRUE(Lee(Ruta("vuelta")) == texto);

  // Table files in the current directory amend the built-in tables, except
  // for letters and digits.
  Escribe(Ruta("toebcdic.tbl"), "23 7b\n41 99\n5b ba\n");
  Escribe(Ruta("toascii.tbl"), "7b 23\nc1 5a\nba 5b\nnot a line\n40 5f\n");
  ASSERT_EQ(Corre({"/TE", Ruta("texto"), Ruta("tabla.cmp")}).codigo, 0);
  ASSERT_EQ(Corre({"/E", Ruta("tabla.cmp"), Ruta("tabla")}).codigo, 0);
  EXPECT_EQ(qz::texto::HexadecimalHash(Lee(Ruta("tabla")).data(), 10), "c1 e9 81 a9 f0 f9 40 ba 7b 5a");
  // Amended both ways, '#' and '[' come back; the characters whose codes
  // they took now read as them too; the line after the bad one is not read.
  ASSERT_EQ(Corre({"/E", "/ta", Ruta("tabla.cmp"), Ruta("tabla2")}).codigo, 0);
  std::string esperado = texto;
  for (auto& c : esperado) {
    if (c == '\xd1') c = '#';
    if (c == '^') c = '[';
  }
  EXPECT_TRUE(Lee(Ruta("tabla2")) == esperado);
}

TEST_F(CompactaFichero, VerboseSummary) {
  const std::string banco = FicheroBanco(400);
  Escribe(Ruta("banco"), banco);
  const Resultado r = Corre({"/V", "/Fb", Ruta("banco"), Ruta("banco.cmp")});
  ASSERT_EQ(r.codigo, 0);
  const auto comprimido = static_cast<unsigned long long>(Lee(Ruta("banco.cmp")).size());
  const float eficiencia = static_cast<float>(comprimido) * 100.0f / static_cast<float>(banco.size());
  const std::string esperado =
      "Comprimiendo...\rStatus:                  OK\n"
      "Tiempo de proceso:        +[0-9]+\\.[0-9] seg\n" +
      qz::texto::FormatoC("Longitud Original:        %9zu Bytes\n", banco.size()) +
      qz::texto::FormatoC("Longitud Comprimido:      %9llu Bytes\n", comprimido) +
      qz::texto::FormatoC("Relacion de eficiencia:   %9.1f %%\n", static_cast<double>(eficiencia)) +
      "(Velocidad:                +[0-9]+ Bytes/seg\n"
      "                          +[0-9]+ Kbps\n)?";
  EXPECT_TRUE(std::regex_match(r.salida, std::regex(esperado))) << r.salida;

  // Expanding lines counts two bytes for every line end written.
  Escribe(Ruta("lineas"), std::string(50 * 21, 'x'));
  std::string lineas;
  for (int i = 0; i < 50; ++i) lineas += std::string(20, 'x') + "\n";
  Escribe(Ruta("lineas"), lineas);
  ASSERT_EQ(Corre({"/Fv", Ruta("lineas"), Ruta("lineas.cmp")}).codigo, 0);
  const Resultado e = Corre({"/E", "/V", "/Fv", Ruta("lineas.cmp"), Ruta("lineas.txt")});
  ASSERT_EQ(e.codigo, 0);
  EXPECT_NE(e.salida.find("Expandiendo...\rStatus:                  OK\n"), std::string::npos) << e.salida;
  EXPECT_NE(e.salida.find(qz::texto::FormatoC("Longitud Original:        %9d Bytes\n", 50 * 22)), std::string::npos)
      << e.salida;
}

TEST_F(CompactaFichero, UsageText) {
  for (const auto& args : std::vector<std::vector<std::string>>{{"/?"}, {"/V", "-h", "a", "b"}, {"/H", "x"}}) {
    const Resultado r = Corre(args);
    EXPECT_EQ(r.codigo, 0);
    EXPECT_NE(r.salida.find("V1.1 R0 - Oct 27 2014\n"), std::string::npos);
    EXPECT_NE(r.salida.find("CompactaFichero /E [/V] [/Ta | /Te] [/Fb | /Fv | /Ff ] [/Ln] comprimido original\n"),
              std::string::npos);
    EXPECT_NE(r.salida.find("        Si no se da este valor, el tamano por defecto es 0.\n"), std::string::npos);
  }
}

// Every status through the program. A failed run leaves no output file, also
// when one existed before the run: only a command line refused before the
// files are opened leaves it alone.
TEST_F(CompactaFichero, EveryStatus) {
  const std::string banco = FicheroBanco(40);
  Escribe(Ruta("banco"), banco);
  ASSERT_EQ(Corre({Ruta("banco"), Ruta("banco.cmp")}).codigo, 0);
  const std::string comprimido = Lee(Ruta("banco.cmp"));
  ASSERT_EQ(Corre({"/Fv", "/L600", Ruta("banco"), Ruta("registros.cmp")}).codigo, 0);
  const std::string registros = Lee(Ruta("registros.cmp"));

  const std::string in = Ruta("entrada");
  const std::string out = Ruta("salida");
  enum Salida { kBorrada, kIntacta, kHecha };
  struct Caso {
    const char* nombre;
    std::string entrada;  // written to `in` first
    std::vector<std::string> args;
    int estado;
    std::string texto;  // expected in the output ("" checks nothing)
    Salida salida;
  } casos[] = {
      {"usage asked for", banco, {"/V", "/?", in, out}, 0, "Comprime o expande ficheros", kIntacta},
      {"compressed", banco, {"/V", in, out}, 0, "Status:                  OK\n", kHecha},
      {"no arguments", banco, {}, 1, "Error -- Sintaxis incorrecta.\n", kIntacta},
      {"eight arguments", banco, {"/V", "/V", "/V", "/V", "/V", "/V", in, out}, 1, "Error -- Sintaxis incorrecta.\n",
       kIntacta},
      {"an unknown option", banco, {"/X", in, out}, 1, "Error -- Opcion desconocida.\n", kIntacta},
      {"a file name before an option", banco, {in, "/V", out}, 1, "Error -- Sintaxis incorrecta.\n", kIntacta},
      {"options only: nothing printed", banco, {"/V", "/E"}, 1, "", kIntacta},
      {"a wrong format letter", banco, {"/V", "/Fz", in, out}, 1, "Status:                  SINTAX ERROR\n", kBorrada},
      {"a format option without letter", banco, {"/F", in, out}, 1, "", kBorrada},
      {"a wrong translation letter", banco, {"/Tq", in, out}, 1, "", kBorrada},
      {"a block size of 0", banco, {"/L0", in, out}, 1, "", kBorrada},
      {"a block size that is not a number", banco, {"/Lx", in, out}, 1, "", kBorrada},
      {"a missing input", "", {"/V", Ruta("no-existe"), out}, 2, "Status:                  OPEN FILE ERROR\n", kBorrada},
      {"an output in a missing directory", banco, {in, Ruta("no-existe/salida")}, 2, "", kIntacta},
      {"a directory as input", banco, {dir_, out}, 2, "", kBorrada},
      {"a fixed record cut short", std::string(100, 'r'), {"/V", "/Ff", "/L80", in, out}, 4,
       "Fichero con registro menor que dado en perfil - offset=000000000100.\n", kBorrada},
      {"a line longer than the block", "0123456789012345678901\r\nabc\r\n", {"/Fv", "/L10", in, out}, 4,
       "Fichero con registro mayor que dado en perfil - offset=000000000012.\n", kBorrada},
      {"a line of 64 KB", std::string(70000, 'l') + "\n", {"/Fv", "/L80000", in, out}, 4,
       "Fichero con registro mayor que el maximo permitido.\n", kBorrada},
      {"damaged data", "\xff\xff\xff\xff", {"/V", "/E", in, out}, 5, "Status:                  COMPRESS ERROR\n",
       kBorrada},
      {"one byte of compressed data", "\x22", {"/E", in, out}, 5, "", kBorrada},
      {"compressed data cut short", comprimido.substr(0, comprimido.size() - 7), {"/E", in, out}, 5, "", kBorrada},
      {"compressed data with a byte too many", comprimido + "\x01", {"/E", in, out}, 5, "", kBorrada},
      {"records expanded as a stream", registros, {"/E", in, out}, 5, "", kBorrada},
      {"a stream expanded as records", comprimido, {"/E", "/Fv", in, out}, 5, "", kBorrada},
      {"a one-byte file", "A", {"/V", in, out}, 6, "Status:                  FILE CAN'T BE COMPRESSED\n", kBorrada},
      {"one short line", "AB\r\n", {"/Fv", in, out}, 6, "", kBorrada},
      {"empty lines only", "\r\n\r\n", {"/Fv", in, out}, 6, "", kBorrada},
      {"one empty line", "\r\n", {"/Fv", in, out}, 6, "", kBorrada},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    Escribe(in, c.entrada);
    Escribe(out, "previous contents");
    const Resultado r = Corre(c.args);
    EXPECT_EQ(r.codigo, c.estado) << r.salida;
    if (c.texto.empty() && c.estado == 1 && c.salida == kIntacta) {
      EXPECT_EQ(r.salida, "");
    }
    if (!c.texto.empty()) {
      EXPECT_NE(r.salida.find(c.texto), std::string::npos) << r.salida;
    }
    switch (c.salida) {
      case kBorrada:
        EXPECT_FALSE(qz::ficheros::Existe(out));
        break;
      case kIntacta:
        EXPECT_EQ(Lee(out), "previous contents");
        break;
      case kHecha:
        EXPECT_TRUE(qz::ficheros::Existe(out));
        break;
    }
  }
  // A trace line: local time with milliseconds, the process, the message.
  Escribe(in, std::string(90, 'r'));
  const Resultado r = Corre({"/Ff", "/L80", in, out});
  EXPECT_TRUE(std::regex_search(
      r.salida, std::regex("^[0-3][0-9]/[01][0-9]/20[0-9][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9]\\.[0-9]{3}  \\([0-9]+\\) "
                           "Fichero con registro menor que dado en perfil - offset=000000000090\\.\n$")))
      << r.salida;
}

TEST_F(CompactaFichero, TheInputIsNeverItsOwnOutput) {
  const std::string banco = FicheroBanco(10);
  Escribe(Ruta("banco"), banco);
  EXPECT_EQ(Corre({Ruta("banco"), Ruta("banco")}).codigo, 2);
  EXPECT_EQ(Corre({"/E", Ruta("banco"), Ruta("./banco")}).codigo, 2);
  EXPECT_TRUE(Lee(Ruta("banco")) == banco);
}

TEST_F(CompactaFichero, WriteErrorsAreNotSuccess) {
  // A file-size limit of nothing, with the signal it raises ignored: every
  // write fails as on a full disk. A large output fails while writing, a
  // small one only when it is flushed at the end; neither is left behind.
  Escribe(Ruta("grande"), FicheroBanco(2000));
  Escribe(Ruta("pequeno"), FicheroBanco(3));
  ASSERT_EQ(Corre({Ruta("grande"), Ruta("grande.cmp")}).codigo, 0);
  auto sinEspacio = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {QZ_SIN_ESPACIO, Programa()});
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    op.directorio = dir_;
    const auto r = qz::proceso::EjecutaArgv(args, op);
    EXPECT_TRUE(r.iniciado) << r.textoError;
    return Resultado{r.codigo, r.salida};
  };
  for (const char* nombre : {"grande", "pequeno"}) {
    SCOPED_TRACE(nombre);
    const Resultado r = sinEspacio({"/V", Ruta(nombre), Ruta("salida")});
    EXPECT_EQ(r.codigo, 3) << r.salida;
    EXPECT_NE(r.salida.find("Status:                  WRITE ERROR\n"), std::string::npos);
    EXPECT_FALSE(qz::ficheros::Existe(Ruta("salida")));
  }
  EXPECT_EQ(sinEspacio({"/E", Ruta("grande.cmp"), Ruta("salida")}).codigo, 3);
  EXPECT_FALSE(qz::ficheros::Existe(Ruta("salida")));
}

// The files usually lie in an application's directory, which every member
// of the group may write, and the program may run as root (an enabling by
// AceptaQZ). A link there is neither read nor written through, a FIFO
// holds nobody up, a device is no file: each is an OPEN FILE ERROR, and
// nothing the program writes carries a link's target. The operator's own
// link, in a directory nobody else writes, still works.
TEST_F(CompactaFichero, ALinkAFifoOrADeviceIsNoFileToCompressOrWrite) {
  std::string secreto;
  for (int i = 0; i < 200; ++i) secreto += "SECRETO de root, solo para root\n";
  Escribe(Ruta("secreto"), secreto);
  ASSERT_EQ(::chmod(Ruta("secreto").c_str(), 0600), 0);
  ASSERT_EQ(Corre({Ruta("secreto"), Ruta("secreto.cmp")}).codigo, 0);
  Escribe(Ruta("victima"), "VICTIMA");
  const std::string datos = Ruta("datos");
  ASSERT_EQ(::mkdir(datos.c_str(), 0770), 0);
  ASSERT_EQ(::chmod(datos.c_str(), 02770), 0);
  Escribe(datos + "/NORMAL.TXT", FicheroBanco(5));
  ASSERT_EQ(::symlink(Ruta("secreto").c_str(), (datos + "/SECRETO.TXT").c_str()), 0);
  ASSERT_EQ(::symlink(Ruta("secreto.cmp").c_str(), (datos + "/SECRETO.TXT.cmp").c_str()), 0);
  ASSERT_EQ(::symlink(Ruta("victima").c_str(), (datos + "/NORMAL.TXT.cmp").c_str()), 0);
  ASSERT_EQ(::mkfifo((datos + "/zz.fifo").c_str(), 0660), 0);
  ASSERT_EQ(::mkfifo((datos + "/salida.fifo").c_str(), 0660), 0);
  struct Caso {
    const char* nombre;
    std::vector<std::string> args;
    std::string salida;  // must not exist afterwards ("" for none)
  } casos[] = {
      {"a link as the input", {datos + "/SECRETO.TXT", datos + "/SECRETO.cmp"}, datos + "/SECRETO.cmp"},
      {"a link as the input to expand", {"/E", datos + "/SECRETO.TXT.cmp", datos + "/EXPANDIDO"}, datos + "/EXPANDIDO"},
      {"a link as the output", {datos + "/NORMAL.TXT", datos + "/NORMAL.TXT.cmp"}, ""},
      {"a device as the output", {datos + "/NORMAL.TXT", "/dev/full"}, ""},
      {"a FIFO as the input", {datos + "/zz.fifo", datos + "/zz.cmp"}, datos + "/zz.cmp"},
      {"a FIFO as the output", {datos + "/NORMAL.TXT", datos + "/salida.fifo"}, ""},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    auto args = c.args;
    args.insert(args.begin(), "/V");
    const Resultado r = Corre(args);
    EXPECT_EQ(r.codigo, 2) << r.salida;
    EXPECT_NE(r.salida.find("Status:                  OPEN FILE ERROR\n"), std::string::npos);
    if (!c.salida.empty()) {
      EXPECT_FALSE(qz::ficheros::Existe(c.salida));
    }
  }
  EXPECT_EQ(Lee(Ruta("victima")), "VICTIMA");
  struct stat st {};
  ASSERT_EQ(::lstat((datos + "/NORMAL.TXT.cmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(::stat("/dev/full", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));

  // The ordinary file beside them is compressed, into a file with the
  // group's rights and none for others, whatever the umask.
  const mode_t umask = ::umask(022);
  const Resultado bien = Corre({datos + "/NORMAL.TXT", datos + "/NORMAL.cmp"});
  ::umask(umask);
  EXPECT_EQ(bien.codigo, 0) << bien.salida;
  ASSERT_EQ(::stat((datos + "/NORMAL.cmp").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0660u);

  // A FIFO named like a translation table is no table: the built-in one
  // serves, with the trace line of a table that could not be opened.
  ASSERT_EQ(::mkfifo(Ruta("toascii.tbl").c_str(), 0600), 0);
  const Resultado t = Corre({"/Ta", datos + "/NORMAL.TXT", Ruta("traducido")});
  EXPECT_EQ(t.codigo, 0) << t.salida;
  EXPECT_NE(t.salida.find("Error al abrir el fichero toascii.tbl"), std::string::npos) << t.salida;
  ::unlink(Ruta("toascii.tbl").c_str());

  ASSERT_EQ(::symlink(Ruta("secreto").c_str(), Ruta("propio").c_str()), 0);
  ASSERT_EQ(Corre({Ruta("propio"), Ruta("propio.cmp")}).codigo, 0);
  ASSERT_EQ(Corre({"/E", Ruta("propio.cmp"), Ruta("propio.txt")}).codigo, 0);
  EXPECT_TRUE(Lee(Ruta("propio.txt")) == secreto);
}

#if defined(__SANITIZE_ADDRESS__)
TEST_F(CompactaFichero, AllocationError) {
  // The sanitizer's allocator is told to fail large allocations instead of
  // ending the program; a block of 1.5 GB then cannot be allocated.
  const char* anterior = std::getenv("ASAN_OPTIONS");
  const std::string guardado = anterior ? anterior : "";
  ::setenv("ASAN_OPTIONS", "allocator_may_return_null=1:max_allocation_size_mb=256:detect_leaks=0", 1);
  Escribe(Ruta("banco"), FicheroBanco(10));
  Escribe(Ruta("salida"), "previous contents");
  const Resultado r = Corre({"/V", "/L1500000000", Ruta("banco"), Ruta("salida")});
  if (anterior) {
    ::setenv("ASAN_OPTIONS", guardado.c_str(), 1);
  } else {
    ::unsetenv("ASAN_OPTIONS");
  }
  EXPECT_EQ(r.codigo, 7) << r.salida;
  EXPECT_NE(r.salida.find("Status:                  ALLOCATION ERROR\n"), std::string::npos);
  EXPECT_FALSE(qz::ficheros::Existe(Ruta("salida")));
}
#endif
