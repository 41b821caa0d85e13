/*
 * Pins down what callers can rely on from the profile helpers: running a program, testing
 * signature and sending modes, list lookup, Base64, RC4 and message display. Each test calls the
 * free functions directly and checks return codes, output buffers and untouched memory alike. The
 * program tests pass their wishes to the echo program through environment variables, which they
 * unset again so later tests don't inherit them. The message test swaps the process-wide log
 * writer for one that collects records in a global vector, then puts the previous one back.
 */
#include "core/profiles/Ayudas.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "core/profiles/EscritorLogSeguro.h"
#include "core/profiles/MuestraMensaje.h"
#include "tests/support/instalacion.h"

using qz::prueba::InstalacionTemporal;

TEST(EjecutaPrograma, MissingProgramGivesSystemTextAndCode) {
  char* error = nullptr;
  int codigo = 77;
  // The code starts at 77 so that the 2 checked below must have been written by the call. The
  // error text is handed over to the caller, who releases it with free.
  EXPECT_FALSE(EjecutaPrograma("NoExiste.exe /x", &error, &codigo));
  ASSERT_NE(error, nullptr);
  EXPECT_STREQ(error, "El sistema no puede encontrar el archivo especificado.");
  EXPECT_EQ(codigo, 2);
  std::free(error);
  EXPECT_FALSE(EjecutaPrograma(nullptr, &error, &codigo));
}

TEST(EjecutaPrograma, ExitCodeComesBackSigned) {
  char* error = nullptr;
  int codigo = 0;
  ::setenv("QZ_ECO_CODIGO", "255", 1);
  EXPECT_TRUE(EjecutaPrograma(QZ_ECO, &error, &codigo));
  // The exit status is read as a signed byte: 255 becomes 255 - 256 = -1, while 8 stays 8.
  EXPECT_EQ(codigo, -1);
  ::setenv("QZ_ECO_CODIGO", "8", 1);
  EXPECT_TRUE(EjecutaPrograma(QZ_ECO, &error, &codigo));
  EXPECT_EQ(codigo, 8);
  ::unsetenv("QZ_ECO_CODIGO");
  // Successful runs leave the error pointer as it was, so there is nothing to free here.
  EXPECT_EQ(error, nullptr);
}

TEST(EjecutaPrograma, WithOutputAppendsBothStreams) {
  InstalacionTemporal inst;
  inst.Escribe("trabajo/logcmp.txt", "antes\n");
  ::setenv("QZ_ECO_STDERR", "err\n", 1);
  char* error = nullptr;
  int codigo = -5;
  const std::string linea = std::string(QZ_ECO) + " \"con blanco\"";
  EXPECT_TRUE(EjecutaProgramaConSalida(linea.c_str(), "logcmp.txt", &error, &codigo));
  ::unsetenv("QZ_ECO_STDERR");
  EXPECT_EQ(codigo, 0);
  // The file's earlier line survives, and standard output comes before standard error. The quotes
  // group the argument and are then dropped: "con blanco" arrives as one argument of 10
  // characters, hence the 10.
  EXPECT_EQ(inst.Lee("trabajo/logcmp.txt"), "antes\n10:con blanco\nerr\n");
  EXPECT_FALSE(EjecutaProgramaConSalida("NoExiste", "logcmp.txt", &error, &codigo));
  EXPECT_EQ(codigo, 2);
  std::free(error);
}

TEST(Ayudas, ModeTests) {
  EXPECT_TRUE(EsModoFirmaXades("XADES_ENVELOPED"));
  EXPECT_TRUE(EsModoFirmaXades("XADES_"));
  // The underscore belongs to the prefix, and case matters.
  EXPECT_FALSE(EsModoFirmaXades("XADES"));
  EXPECT_FALSE(EsModoFirmaXades("xades_bes"));
  EXPECT_FALSE(EsModoFirmaXades(nullptr));
  EXPECT_TRUE(EsModoFirmaPkcs7("PKCS#7_ATTACHED"));
  EXPECT_FALSE(EsModoFirmaPkcs7("PKCS#7ATTACHED"));
  // Indexed by mode: 1, 3 and 5 move data, 2 to 5 move signatures, so 3 and 5 move both and 0 and
  // 6 neither.
  const bool datos[] = {false, true, false, true, false, true, false};
  const bool firmas[] = {false, false, true, true, true, true, false};
  for (int m = 0; m <= 6; ++m) {
    EXPECT_EQ(ModoEnvioMueveDatos(m), datos[m]) << m;
    EXPECT_EQ(ModoEnvioMueveFirmas(m), firmas[m]) << m;
  }
}

TEST(Ayudas, ExisteEnListaIsExact) {
  const std::vector<std::string> lista = {"Ana", "Luis"};
  EXPECT_TRUE(ExisteEnLista(&lista, "Luis"));
  EXPECT_FALSE(ExisteEnLista(&lista, "luis"));
  EXPECT_FALSE(ExisteEnLista(&lista, "Lu"));
  EXPECT_FALSE(ExisteEnLista(nullptr, "Ana"));
}

TEST(Base64, EncodesWithPaddingAndSizeRule) {
  struct Caso {
    std::string datos, texto;
  } casos[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
               {std::string("\0\xFF\xFE", 3), "AP/+"}};
  for (const Caso& c : casos) {
    char salida[16];
    // With the buffer full of marks, the comparison as a C string below holds only if the encoder
    // wrote the terminating NUL itself.
    std::memset(salida, '#', sizeof salida);
    int n = -1;
    ASSERT_EQ(CodificaBase64(reinterpret_cast<const unsigned char*>(c.datos.data()), c.datos.size(), salida,
                             sizeof salida, &n),
              0);
    EXPECT_EQ(n, static_cast<int>(c.texto.size()));
    EXPECT_EQ(std::string(salida), c.texto);
  }
  char justo[4];
  std::memset(justo, '#', sizeof justo);
  int n = 0;
  EXPECT_EQ(CodificaBase64(reinterpret_cast<const unsigned char*>("fo"), 2, justo, 4, &n), 0);
  EXPECT_EQ(std::string(justo, 4), "Zm8=") << "no NUL when the text fills the buffer";
  char corto[3] = {'#', '#', '#'};
  EXPECT_EQ(CodificaBase64(reinterpret_cast<const unsigned char*>("fo"), 2, corto, 3, &n), -2);
  // Even on refusal the length needed is reported, so a caller can retry with a larger buffer.
  EXPECT_EQ(n, 4);
  EXPECT_EQ(std::string(corto, 3), "###") << "nothing written when too small";
}

TEST(Base64, DecodesWithItsQuirks) {
  struct Caso {
    std::string texto;
    int resultado;
    std::string datos;
  } casos[] = {
      {"Zm8=", 0, "fo"},
      {"Zg==", 0, "f"},
      {"Zm9vYg==", 0, "foob"},
      {"Zm9vYmE", 0, "foo"},          // trailing characters of an incomplete group are ignored
      {"+ Zm9v", 0, "foo"},           // a leading "+ " is skipped
      {"\rZm9v", -1, ""},
      {"Zm9*", -1, ""},
      {"=m9v", -1, ""},
      {"Z\xE1" "9v", -1, ""},
      {"Zg==Zm8=", 0, "ffo"},         // decoding goes on after a padded group
      {"", 0, ""},
  };
  for (const Caso& c : casos) {
    unsigned char salida[32];
    int n = -1;
    EXPECT_EQ(DecodificaBase64(c.texto.c_str(), c.texto.size(), salida, &n), c.resultado) << c.texto;
    if (c.resultado == 0) {
      EXPECT_EQ(std::string(reinterpret_cast<char*>(salida), n), c.datos) << c.texto;
      // The decoder puts a NUL after the data, so the output buffer needs one byte more than the
      // decoded size.
      EXPECT_EQ(salida[n], 0);
    }
  }
  EXPECT_EQ(DecodificaBase64("Zm8=", 4, nullptr, nullptr), -1);
}

TEST(Base64, EveryByteRoundTrips) {
  unsigned char todos[256];
  for (int i = 0; i < 256; ++i) todos[i] = static_cast<unsigned char>(i);
  // 256 bytes make 86 groups of three, the last one padded, so 86 * 4 = 344 characters fit with
  // their NUL.
  char texto[400];
  int n = 0;
  ASSERT_EQ(CodificaBase64(todos, 256, texto, sizeof texto, &n), 0);
  unsigned char vuelta[300];
  int m = 0;
  ASSERT_EQ(DecodificaBase64(texto, n, vuelta, &m), 0);
  ASSERT_EQ(m, 256);
  EXPECT_EQ(std::memcmp(todos, vuelta, 256), 0);
}

TEST(RC4, KnownVectorsAndInverse) {
  struct Caso {
    const char* clave;
    const char* texto;
    std::string cifrado;
  } casos[] = {
      {"Key", "Plaintext", "\xBB\xF3\x16\xE8\xD9\x40\xAF\x0A\xD3"},
      {"Wiki", "pedia", "\x10\x21\xBF\x04\x20"},
      {"Secret", "Attack at dawn", "\x45\xA0\x1F\x64\x5F\xC3\x5B\x38\x35\x52\x54\x4B\x9B\xF5"},
  };
  for (const Caso& c : casos) {
    std::string datos = c.texto;
    EXPECT_EQ(CifrarRC4(datos.data(), datos.size(), c.clave, std::strlen(c.clave)), static_cast<int>(datos.size()));
    EXPECT_EQ(datos, c.cifrado) << c.clave;
    // RC4 XORs the data with a key stream, so the same call with the same key restores the text in
    // place.
    CifrarRC4(datos.data(), datos.size(), c.clave, std::strlen(c.clave));
    EXPECT_EQ(datos, c.texto);
  }
}

namespace {
std::vector<std::pair<std::string, std::string>> g_registros;
bool EscritorDePrueba(const char* texto, const char* nombre) {
  g_registros.emplace_back(texto, nombre);
  return true;
}
}  // namespace

TEST(MuestraMensaje, ModesLogConsoleAndBoth) {
  g_registros.clear();
  FuncionEscribeLogSeguro previo = InstalaEscritorLogSeguro(&EscritorDePrueba);
  char texto[] = "Él firmó el fichero de Ñoño ÁÉÍÓÚ áéíóú ü";
  testing::internal::CaptureStdout();
  // The log must receive the text before folding, because folding overwrites the caller's buffer.
  // That is why the buffer is a writable array, and why ü, which is not folded, is included.
  MuestraMensaje(texto, "APLIC", 'A');
  const std::string consola = testing::internal::GetCapturedStdout();
  ASSERT_EQ(g_registros.size(), 1u);
  EXPECT_EQ(g_registros[0].first, "Él firmó el fichero de Ñoño ÁÉÍÓÚ áéíóú ü") << "the log keeps the accents";
  EXPECT_EQ(g_registros[0].second, "APLIC");
  EXPECT_STREQ(texto, "El firmo el fichero de Nono AEIOU aeiou ü") << "the caller's text is folded";
  EXPECT_EQ(consola, "APLIC - El firmo el fichero de Nono AEIOU aeiou \xC3\xBC\n");

  char solo[] = "sólo log";
  testing::internal::CaptureStdout();
  MuestraMensaje(solo, "", 'L');
  MuestraMensaje(solo, "", 'X');
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_STREQ(solo, "sólo log");
  // The two calls add one record between them, on top of the one from mode A; neither prints nor
  // folds the text.
  EXPECT_EQ(g_registros.size(), 2u);

  testing::internal::CaptureStdout();
  MuestraMensaje(std::string("canción"), std::string(""), 'S');
  // The separator is printed even when the name is empty.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), " - cancion\n");
  EXPECT_EQ(g_registros.size(), 2u);
  InstalaEscritorLogSeguro(previo);
}
