// The queue field codec of the server and its client.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "server/FunDistrSrv.h"

namespace {

// Checks the byte layout of queue messages in both directions: request fields as a length and its
// text, replies as a result, a length and a text. Bytes and Campo turn buffers and hand-made
// fields into strings, so that tests can compare exact bytes, zeros included. The decoding tests
// feed whole and damaged bodies to the readers and look at the return value, the text and, for
// request fields, the read position and the trace on stderr.
std::string Bytes(const std::vector<char>& v) { return std::string(v.begin(), v.end()); }

// The length is given apart from the text so that a field can lie about its size: Campo(5, "abc")
// announces 5 bytes and carries 3.
std::string Campo(std::int32_t longitud, const std::string& texto) {
  std::vector<char> v;
  char b[4];
  CopiaAOrdenRed(&longitud, 4, b, 4);
  v.insert(v.end(), b, b + 4);
  v.insert(v.end(), texto.begin(), texto.end());
  return Bytes(v);
}

TEST(Codec, ByteOrderHelpers) {
  const std::int32_t uno = 1;
  char campo[4];
  CopiaAOrdenRed(&uno, 4, campo, 4);
  // The explicit size 4 keeps the leading zeros; without it the literal would end at its first
  // zero byte and compare as empty.
  EXPECT_EQ(std::string(campo, 4), std::string("\0\0\0\1", 4));
  std::int32_t leido = 0;
  // 0xffffff9c is -100 in two's complement, so the sign must survive the conversion.
  CopiaDeOrdenRed(&leido, 4, "\xff\xff\xff\x9c", 4);
  EXPECT_EQ(leido, -100);
  char tres[3] = {1, 2, 3};
  InvierteBytes(tres, 3);
  // Three bytes stay as they were, while the two below are swapped.
  EXPECT_EQ(std::string(tres, 3), "\1\2\3");
  char dos[2] = {1, 2};
  InvierteBytes(dos, 2);
  EXPECT_EQ(std::string(dos, 2), "\2\1");
}

TEST(Codec, FieldsAreReadInOrderAndBadLengthsRefused) {
  struct Caso {
    const char* nombre;
    std::string cuerpo;
    bool leido;
    std::string texto;
  };
  const Caso casos[] = {
      {"one letter", Campo(1, "S"), true, "S"},
      {"text cut at its first zero byte", Campo(3, std::string("a\0b", 3)), true, "a"},
      {"text that is a zero byte", Campo(1, std::string(1, '\0')), true, ""},
      {"length 0", Campo(0, ""), false, ""},
      {"length -1", Campo(-1, "abc"), false, ""},
      {"past the end", Campo(5, "abc"), false, ""},
      {"length cut short", std::string("\0\0", 2), false, ""},
      {"empty body", "", false, ""},
  };
  for (const auto& c : casos) {
    const char* p = c.cuerpo.data();
    // New for each case: a refused field must leave it empty, not holding the text of the case
    // before.
    std::string texto;
    testing::internal::CaptureStderr();
    EXPECT_EQ(LeeCampoPeticion(p, c.cuerpo.data() + c.cuerpo.size(), texto), c.leido) << c.nombre;
    const std::string traza = testing::internal::GetCapturedStderr();
    EXPECT_EQ(texto, c.texto) << c.nombre;
    EXPECT_EQ(traza.empty(), c.leido) << c.nombre << ": " << traza;
    if (c.leido) {
      // The position moves by the announced length, not by the text kept: "a\0b" yields "a" but
      // still advances 4 + 3 = 7 bytes.
      EXPECT_EQ(p, c.cuerpo.data() + c.cuerpo.size()) << c.nombre;
    }
  }
  // Three fields one after the other, as function 34 sends them.
  const std::string peticion = Campo(3, "APP") + Campo(3, "ANA") + Campo(1, "S");
  const char* p = peticion.data();
  const char* fin = p + peticion.size();
  std::string a, u, h;
  // && evaluates from left to right, so each call starts where the one before left p.
  ASSERT_TRUE(LeeCampoPeticion(p, fin, a) && LeeCampoPeticion(p, fin, u) && LeeCampoPeticion(p, fin, h));
  EXPECT_EQ(a + u + h, "APPANAS");
}

TEST(Codec, RefusedFieldTrace) {
  const std::string cuerpo = Campo(0, "");
  std::string texto;
  // With errno 0 the trace is one line; with ENOENT a second line gives the module and the error
  // number.
  for (int numero : {0, ENOENT}) {
    const char* p = cuerpo.data();
    errno = numero;
    testing::internal::CaptureStderr();
    LeeCampoPeticion(p, cuerpo.data() + cuerpo.size(), texto);
    const std::string traza = testing::internal::GetCapturedStderr();
    const std::string pid = std::to_string(::getpid());
    const std::string fecha = R"(\d\d/\d\d/\d{4} \d\d:\d\d:\d\d\.\d{3})";
    const std::string esperado =
        numero == 0 ? fecha + "  \\(" + pid + "\\) Longitud del dato incorrecta\\.\\.\n"
                    : fecha + "  \\(" + pid + "\\) Longitud del dato incorrecta\\.\\.\n  Modulo FunDistrSrv \\(50\\) errno = 2\\. .+\n";
    // regex_match must cover the whole capture, so an extra line fails too.
    EXPECT_TRUE(std::regex_match(traza, std::regex(esperado))) << traza;
  }
}

TEST(Codec, RepliesAndRequestsAsTheyTravel) {
  // The length 3 counts the closing zero of "ab": 4 + 4 + 3 = 11 bytes. Request fields, below,
  // carry no such zero.
  EXPECT_EQ(Bytes(GeneraRespuesta(7, "ab", 3)), std::string("\0\0\0\7\0\0\0\3ab\0", 11));
  EXPECT_EQ(Bytes(GeneraRespuesta(-2, nullptr, 0)), std::string("\xff\xff\xff\xfe\0\0\0\0", 8));
  std::vector<char> peticion;
  EscribeCampoPeticion("APP", 3, peticion);
  EscribeCampoPeticion("S", 1, peticion);
  EXPECT_EQ(Bytes(peticion), std::string("\0\0\0\3APP\0\0\0\1S", 12));
}

TEST(Codec, ClientReadsFullAndShortReplies) {
  struct Caso {
    const char* nombre;
    std::string cuerpo;
    bool leida;
    int resultado;
    std::string texto;
  };
  const Caso casos[] = {
      {"full", std::string("\0\0\0\4\0\0\0\3ok\0", 11), true, 4, std::string("ok\0", 3)},
      {"no text", std::string("\xff\xff\xff\x9c\0\0\0\0", 8), true, -100, ""},
      {"short, little-endian", std::string("\1\0\0\0", 4), true, 1, ""},
      {"text past the end", std::string("\0\0\0\4\0\0\0\x09ok\0", 11), false, 4, ""},
      {"negative length", std::string("\0\0\0\4\xff\xff\xff\xff", 8), false, 4, ""},
      {"neither form", std::string("\0\0\0\4\0", 5), false, 0, ""},
  };
  for (const auto& c : casos) {
    // New for each case: "neither form" expects 0, while refused lengths still leave the result 4
    // already read.
    RespuestaLeida r;
    EXPECT_EQ(LeeRespuesta(c.cuerpo.data(), static_cast<int>(c.cuerpo.size()), r), c.leida) << c.nombre;
    EXPECT_EQ(r.resultado, c.resultado) << c.nombre;
    EXPECT_EQ(r.texto, c.texto) << c.nombre;
  }
}

}  // namespace
