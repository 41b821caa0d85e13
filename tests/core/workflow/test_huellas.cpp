// File hashes, the hash-list file and the check of a hash-list application.
#include <gtest/gtest.h>

#include <cstdlib>

#include "core/workflow/FicheroHuellas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "tests/core/workflow/flujo_prueba.h"

namespace qz::prueba {
namespace {

using C = CFicherosAplicacionQZ;
using namespace qz::flujo;

// "a999" -> "a9 99": the blank-separated form of a plain hex digest.
std::string Espaciado(std::string_view hex) {
  std::string r;
  // The blank goes before each pair except the first, so the result never ends in one. An odd
  // length would leave a last group of a single digit, because substr clips at the end.
  for (std::size_t i = 0; i < hex.size(); i += 2) r += (i ? " " : "") + std::string(hex.substr(i, 2));
  return r;
}

// Each case goes through both overloads, the std::string one and the char pointer one, and they
// must agree. An algorithm or format outside the supported set is no failure here: the call still
// returns 0 and the hash is simply empty.
TEST(CalculaHashFichero, AlgoritmosYFormatos) {
  InstalacionFlujo f;
  const std::string abc = f.Escribe(f.Raiz(), "abc", "abc");
  const std::string vacio = f.Escribe(f.Raiz(), "vacio", "");
  struct Caso {
    std::string ruta;
    unsigned algoritmo;
    std::string formato, esperado;
  };
  const Caso casos[] = {
      {abc, kCalgSha1, "Hexadecimal", Espaciado("a9993e364706816aba3e25717850c26c9cd0d89d")},
      {abc, kCalgSha256, "Hexadecimal",
       Espaciado("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad")},
      {abc, kCalgSha384, "Hexadecimal",
       Espaciado("cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7")},
      {abc, kCalgSha512, "Hexadecimal",
       Espaciado("ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd"
                 "454d4423643ce80e2a9ac94fa54ca49f")},
      {abc, kCalgSha1, "Base64", "qZk+NkcGgWq6PiVxeFDCbJzQ2J0="},
      {abc, kCalgSha256, "Base64", "ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="},
      {vacio, kCalgSha256, "Hexadecimal",
       Espaciado("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855")},
      {abc, 32771, "Hexadecimal", ""},  // MD5: not one of the four
      {abc, kCalgSha1, "hexadecimal", ""},  // formats compare exactly
  };
  for (const Caso& c : casos) {
    // Both strings start with old text, so the checks below also prove that the call overwrites
    // them, even when the result is empty.
    std::string huella = "previo", error = "previo";
    EXPECT_EQ(C::CalculaHashFichero(c.ruta, c.algoritmo, c.formato, huella, error), 0u) << c.algoritmo;
    EXPECT_EQ(huella, c.esperado) << c.algoritmo << " " << c.formato;
    EXPECT_EQ(error, "");

    char* texto = nullptr;
    // On success the error buffer comes back as 255 blanks and a terminating zero, so a caller has
    // to supply at least 256 characters.
    char errores[300];
    EXPECT_EQ(C::CalculaHashFichero(c.ruta.c_str(), c.algoritmo, c.formato.c_str(), &texto, errores), 0u);
    ASSERT_NE(texto, nullptr);
    EXPECT_EQ(std::string(texto), c.esperado);
    EXPECT_EQ(std::string(errores), std::string(255, ' '));
    // The text is allocated by the call and belongs to the caller, who releases it with free. This
    // holds for an empty hash too, which arrives as an allocated empty string and not as null.
    std::free(texto);
  }
}

// The return value is the Windows error code, 2 for a file not found and 5 for access denied. The
// message is the path, the system's text and a fixed closing sentence.
TEST(CalculaHashFichero, FicheroQueNoSeLee) {
  InstalacionFlujo f;
  const std::string falta = f.Raiz() + "/falta.txt";
  std::string huella, error;
  EXPECT_EQ(C::CalculaHashFichero(falta, kCalgSha1, "Base64", huella, error), 2u);
  EXPECT_EQ(huella, "");
  EXPECT_EQ(error, falta + " El sistema no puede encontrar el archivo especificado. No se ha podido calcular el hash.");

  // A pointer that is neither null nor valid shows that a failed call sets it to null. It is never
  // dereferenced, and nothing has to be freed after a failure.
  char* texto = reinterpret_cast<char*>(1);
  char errores[300];
  EXPECT_EQ(C::CalculaHashFichero(falta.c_str(), kCalgSha1, "Base64", &texto, errores), 2u);
  EXPECT_EQ(texto, nullptr);
  // The buffer takes at most the first 255 characters of the message. A shorter message ends where
  // it ends, without the blank padding that a success leaves.
  EXPECT_EQ(std::string(errores), error.substr(0, 255));

  EXPECT_EQ(C::CalculaHashFichero(f.Raiz(), kCalgSha1, "Base64", huella, error), 5u);  // a directory
  EXPECT_EQ(error, f.Raiz() + " Acceso denegado. No se ha podido calcular el hash.");
}

// Feeds the reader one text that mixes the accepted forms, then single header lines, then a list
// produced by the writer.
TEST(FicheroHuellas, GramaticaDeLaLista) {
  const std::string largo(300, 'n');
  // Text before the header line is skipped, and the header sets algorithm and format for the whole
  // list. A name line may begin with a dash and a blank or with two asterisks, lines may end in CR
  // LF or LF alone, and neither blank line after CCCC becomes part of that hash.
  const std::string texto =
      "Revisado por ANA\r\n"
      "# Ficheros y hash (SHA-512, Base64)\r\n"
      "- a.txt\r\n"
      "AAAA\r\n"
      "BBBB\r\n"
      "            \r\n"  // more than ten blanks also ends an entry
      "\r\n"              // a blank line where a name is due
      "**b.txt\n"
      "CCCC\r\n\r\n"
      "          \n"
      "- " + largo + "\r\n" +
      "DDDD\r\n";
  ListaHuellas l;
  ASSERT_EQ(LeeTextoHuellas(texto, l), LecturaHuellas::Leida);
  EXPECT_EQ(l.algoritmo, kCalgSha512);
  EXPECT_EQ(l.formato, "Base64");
  ASSERT_EQ(l.entradas.size(), 3u);
  EXPECT_EQ(l.entradas[0].nombre, "a.txt");
  EXPECT_EQ(l.entradas[0].huella, "AAAA\r\nBBBB");  // joined as read
  EXPECT_EQ(l.entradas[1].nombre, "b.txt");
  EXPECT_EQ(l.entradas[1].huella, "CCCC");
  // A line longer than the reader takes goes on as the next line.
  EXPECT_EQ(l.entradas[2].nombre, largo.substr(0, kLineaHuellas - 2));
  // The dash and the blank use up two of the kLineaHuellas characters of the first piece, hence
  // the minus 2. The rest of the 300 letters is then read as the first hash line, with DDDD joined
  // to it.
  EXPECT_EQ(l.entradas[2].huella, largo.substr(kLineaHuellas - 2) + "\r\nDDDD");

  // The words are found without the comma, and Base64 wins in the header that holds both formats.
  // SHA-3 must not be taken for SHA-384: it gives algorithm 0, yet the text still counts as read,
  // so callers have to check the algorithm themselves.
  const std::pair<const char*, std::pair<unsigned, const char*>> cabeceras[] = {
      {"# Ficheros y hash (SHA-256, Hexadecimal)", {kCalgSha256, "Hexadecimal"}},
      {"# Ficheros y hash (SHA-1 Base64 Hexadecimal)", {kCalgSha1, "Base64"}},
      {"# Ficheros y hash (SHA-384)", {kCalgSha384, ""}},
      {"# Ficheros y hash (SHA-3, Hexadecimal)", {0, "Hexadecimal"}},
  };
  for (const auto& [cabecera, esperado] : cabeceras) {
    // The same list object is used for every header. The SHA-384 case follows one that set Base64
    // and expects an empty format, so reading must clear what an earlier call left.
    ASSERT_EQ(LeeTextoHuellas(std::string(cabecera) + "\r\n", l), LecturaHuellas::Leida);
    EXPECT_EQ(l.algoritmo, esperado.first) << cabecera;
    EXPECT_EQ(l.formato, esperado.second) << cabecera;
  }
  EXPECT_EQ(LeeTextoHuellas("# Ficheros (SHA-256)\r\n- a\r\nx\r\n", l), LecturaHuellas::SinCabecera);

  ListaHuellas escrita{kCalgSha256, "Hexadecimal", {{"a.txt", "0a 1b"}, {"b c.txt", "ff"}}};
  // Round trip through the writer. The second introductory line starts with a hash sign like the
  // header does, and the reader has to pass over it and find the real one.
  ASSERT_EQ(LeeTextoHuellas(TextoHuellas(escrita, {"Huellas", "# no es la cabecera"}), l), LecturaHuellas::Leida);
  EXPECT_EQ(l.algoritmo, kCalgSha256);
  EXPECT_EQ(l.formato, "Hexadecimal");
  ASSERT_EQ(l.entradas.size(), 2u);
  EXPECT_EQ(l.entradas[1].nombre, "b c.txt");
  EXPECT_EQ(l.entradas[1].huella, "ff");
}

// A hash-list application HUE with three data files and the list of their
// hashes as a reviewer left it.
class CompruebaHuellas : public ::testing::Test {
 protected:
  void SetUp() override {
    app = f.Aplicacion("HUE", {.visor = "VisorHuellas.exe"});
    for (const char* n : {"f1.txt", "f2.txt", "f3.txt"}) f.Escribe(f.Datos("HUE"), n, std::string("datos de ") + n);
    // The list has to come after the files, since EscribeLista hashes what is on disk at that
    // moment. Tests that overwrite a file later therefore get a mismatch.
    EscribeLista(kCalgSha256, "Hexadecimal", {"f1.txt", "f2.txt", "f3.txt"});
  }
  // Replaces HUE.hash with a list of the current hashes of the given files, in the given order.
  // That order is the one the check reports names in.
  void EscribeLista(unsigned algoritmo, const std::string& formato, const std::vector<std::string>& nombres) {
    ListaHuellas l{algoritmo, formato, {}};
    for (const auto& n : nombres) {
      std::string h, e;
      C::CalculaHashFichero(f.Datos("HUE") + "/" + n, algoritmo, formato, h, e);
      l.entradas.push_back({n, h});
    }
    f.Escribe(f.Datos("HUE"), "HUE.hash", TextoHuellas(l, {"Huellas de varios ficheros"}));
  }
  // Runs the check on a new workflow object with cleared results. The count starts at -1 so that a
  // call that never sets it can be told from one that counted 0. An empty name checks the whole
  // list.
  bool Comprueba(const std::string& solo = {}) {
    CFicherosAplicacionQZ flujo;
    mensaje.clear();
    listados.clear();
    cambiados.clear();
    cuenta = -1;
    return flujo.CompruebaHashTodosLosFicheros(mensaje, cuenta, app, listados, cambiados, solo);
  }
  InstalacionFlujo f;
  t_Aplicacion app{};
  std::string mensaje;
  int cuenta = -1;
  std::vector<std::string> listados, cambiados;
  const std::vector<std::string> todos{"f1.txt", "f2.txt", "f3.txt"};
};

TEST_F(CompruebaHuellas, IgualesEnCualquierFormato) {
  // Files the list leaves out by rule are no data files of the list.
  f.Escribe(f.Datos("HUE"), ".oculto", "x");
  // One name for each kind of file that is passed over: signatures, the application's own files,
  // and compressed or encrypted forms. If one were taken for data, the check would fail because it
  // is not in the list.
  for (const char* n : {"f1.txt.ANA.p7b", "f1.txt.xsig", "HUE.txt", "HUE.p7b", "HUE.DES", "f1.txt.cmp", "f1.txt.cif"})
    f.Escribe(f.Datos("HUE"), n, "x");
  qz::ficheros::CreaDirectorios(f.Datos("HUE") + "/sub");
  EXPECT_TRUE(Comprueba()) << mensaje;
  EXPECT_EQ(cuenta, 3);
  EXPECT_EQ(listados, todos);
  EXPECT_TRUE(cambiados.empty());
  EXPECT_EQ(mensaje, "");
  EXPECT_TRUE(f.Log("HUE").empty());

  // The application is unchanged and only the list differs, so algorithm and format must come from
  // the list's header.
  EscribeLista(kCalgSha1, "Base64", todos);
  EXPECT_TRUE(Comprueba()) << mensaje;
  EscribeLista(kCalgSha512, "Hexadecimal", todos);
  EXPECT_TRUE(Comprueba()) << mensaje;
}

TEST_F(CompruebaHuellas, CambiadosEnSingularYPlural) {
  f.Escribe(f.Datos("HUE"), "f2.txt", "cambiado");
  EXPECT_FALSE(Comprueba());
  EXPECT_EQ(cuenta, 3);
  EXPECT_EQ(cambiados, std::vector<std::string>{"f2.txt"});
  EXPECT_EQ(mensaje, "El hash actual del fichero \"f2.txt\" no coincide con el obtenido cuando se firmó.");
  EXPECT_EQ(f.Log("HUE"), std::vector<std::string>{mensaje});

  // f2.txt is still changed from the step before, so two names now fail and the message takes its
  // plural wording, with the names in list order.
  f.Escribe(f.Datos("HUE"), "f3.txt", "cambiado");
  EXPECT_FALSE(Comprueba());
  EXPECT_EQ(cambiados, (std::vector<std::string>{"f2.txt", "f3.txt"}));
  EXPECT_EQ(mensaje,
            "El hash actual de los ficheros \"f2.txt\", \"f3.txt\" no coinciden con los obtenidos cuando se firmaron.");
}

TEST_F(CompruebaHuellas, SoloUnaEntrada) {
  f.Escribe(f.Datos("HUE"), "f1.txt", "cambiado");
  // With a single name asked for, neither the changed f1.txt nor the unlisted f4.txt may spoil the
  // result.
  f.Escribe(f.Datos("HUE"), "f4.txt", "nuevo");
  EXPECT_TRUE(Comprueba("f2.txt")) << mensaje;
  EXPECT_EQ(cuenta, 1);
  // The walk goes through the list up to the requested entry and records the names it passes, but
  // hashes only that entry. So f1.txt and f2.txt are listed, the count is 1, and f3.txt is never
  // reached.
  EXPECT_EQ(listados, (std::vector<std::string>{"f1.txt", "f2.txt"}));
  EXPECT_FALSE(Comprueba("f1.txt"));
  EXPECT_EQ(listados, std::vector<std::string>{"f1.txt"});
  EXPECT_EQ(cambiados, std::vector<std::string>{"f1.txt"});
}

TEST_F(CompruebaHuellas, FicheroQueFaltaOQueSobra) {
  std::remove((f.Datos("HUE") + "/f2.txt").c_str());
  EXPECT_FALSE(Comprueba());
  // The missing file is listed but not counted, since no hash came of it. It is not among the
  // changed ones either: that list holds only files whose hash was computed and differs.
  EXPECT_EQ(cuenta, 2);
  EXPECT_EQ(listados, todos);
  EXPECT_TRUE(cambiados.empty());
  EXPECT_NE(mensaje.find(f.Datos("HUE") + "/f2.txt El sistema no puede encontrar el archivo especificado. "
                                          "No se ha podido calcular el hash."),
            std::string::npos)
      << mensaje;

  // A data file the reviewers never saw is not signed: the check fails.
  f.Escribe(f.Datos("HUE"), "f2.txt", "datos de f2.txt");
  f.Escribe(f.Datos("HUE"), "f0.txt", "nuevo");
  EXPECT_FALSE(Comprueba());
  EXPECT_EQ(cuenta, 3);
  EXPECT_TRUE(cambiados.empty());
  EXPECT_EQ(mensaje, "El fichero f0.txt no está incluido en HUE.hash.");
  // The log still holds the records of the first check, so only the last one is compared.
  EXPECT_EQ(f.Log("HUE").back(), mensaje);
}

// The two failures are reported in different ways. A missing list leaves the message empty and
// writes to the log, while a malformed one fills the message and adds no log record.
TEST_F(CompruebaHuellas, ListaQueFaltaOEsIlegible) {
  std::remove((f.Datos("HUE") + "/HUE.hash").c_str());
  EXPECT_FALSE(Comprueba());
  EXPECT_EQ(cuenta, 0);
  EXPECT_EQ(mensaje, "");
  EXPECT_EQ(f.Log("HUE"), std::vector<std::string>{
                              "No se ha encontrado el fichero de ficheros HUE.hash. No se han podido comparar los hash "
                              "de los ficheros del directorio con los obtenidos cuando se firmó."});

  const std::string formato = "El fichero de ficheros " + f.Datos("HUE") +
                              "/HUE.hash no tiene el formato correcto.\n\nNo se han podido comparar los hash de los "
                              "ficheros del directorio con los obtenidos cuando se firmó.";
  // The first text has an entry but no header. The second has a valid header whose algorithm is
  // not supported, which the reader accepts and the check turns down.
  for (const char* texto : {"- f1.txt\r\nab\r\n          \r\n", "# Ficheros y hash (SHA-3, Hexadecimal)\r\n"}) {
    f.Escribe(f.Datos("HUE"), "HUE.hash", texto);
    EXPECT_FALSE(Comprueba());
    EXPECT_EQ(cuenta, 0);
    EXPECT_EQ(mensaje, formato);
    EXPECT_TRUE(listados.empty());
  }
  EXPECT_EQ(f.Log("HUE").size(), 1u);  // the format message is the caller's to show
}

TEST_F(CompruebaHuellas, NombresFueraDelDirectorioSeRechazan) {
  f.Escribe(f.Raiz(), "fuera.txt", "x");
  std::string h, e;
  C::CalculaHashFichero(f.Raiz() + "/fuera.txt", kCalgSha256, "Hexadecimal", h, e);
  ListaHuellas l{kCalgSha256, "Hexadecimal", {}};
  for (const auto& n : todos) {
    C::CalculaHashFichero(f.Datos("HUE") + "/" + n, kCalgSha256, "Hexadecimal", h, e);
    l.entradas.push_back({n, h});
  }
  // The bad entry comes last, so the three good names are already listed when the check rejects
  // it, and the rejected name is not added to them.
  l.entradas.push_back({"../../../fuera.txt", h});
  f.Escribe(f.Datos("HUE"), "HUE.hash", TextoHuellas(l, {}));
  EXPECT_FALSE(Comprueba());
  EXPECT_EQ(listados, todos);
  EXPECT_EQ(mensaje, "El nombre \"../../../fuera.txt\" de HUE.hash no es un nombre de fichero válido.");
}

// The name comes from the last directory of the path, whatever follows the final slash, be it a
// mask or a file. Without a slash the whole text is used.
TEST(NombreFicheroVisorHuellas, UltimoDirectorioMasHash) {
  InstalacionFlujo f;
  f.Escribe(f.Raiz() + "/datos", "f.txt", "x");
  EXPECT_EQ(C::DameNombreFicheroVisorHuellas(f.Raiz() + "/datos/*.txt"), "datos.hash");
  EXPECT_EQ(C::DameNombreFicheroVisorHuellas(f.Raiz() + "/datos/f.txt"), "datos.hash");
  EXPECT_EQ(C::DameNombreFicheroVisorHuellas("sinbarra"), "sinbarra.hash");
}

}  // namespace
}  // namespace qz::prueba
