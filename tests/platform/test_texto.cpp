#include "platform/texto.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <string>

using namespace qz::texto;

TEST(Texto, Cp1252RoundTripsEveryByte) {
  std::string todos;
  for (int i = 1; i < 256; ++i) todos += static_cast<char>(i);
  const std::string u = Cp1252AUtf8(todos);
  EXPECT_TRUE(EsUtf8Valido(u));
  EXPECT_EQ(Utf8ACp1252(u), todos);
}

TEST(Texto, KnownConversions) {
  struct Caso {
    std::string cp1252;
    std::string utf8;
  } casos[] = {
      {"\x80", "\xE2\x82\xAC"},            // euro sign
      {"\xF1\xD1", "\xC3\xB1\xC3\x91"},    // ñ Ñ
      {"\xBA\xAA", "\xC2\xBA\xC2\xAA"},    // º ª
      {"\x9C", "\xC5\x93"},                // œ
      {"abc", "abc"},
  };
  for (const Caso& c : casos) {
    EXPECT_EQ(Cp1252AUtf8(c.cp1252), c.utf8);
    EXPECT_EQ(Utf8ACp1252(c.utf8), c.cp1252);
  }
  // The literals of the sources are cp1252 already.
  EXPECT_EQ(std::string("año"), std::string("a\xF1o"));
}

TEST(Texto, UnmappableAndMalformedUtf8BecomeQuestionMarks) {
  EXPECT_EQ(Utf8ACp1252("\xE4\xB8\xAD"), "?");          // a CJK character
  EXPECT_EQ(Utf8ACp1252("a\xFF" "b"), "a?b");           // not UTF-8 at all
  EXPECT_EQ(Utf8ACp1252("\xC3"), "?");                  // cut short
  EXPECT_EQ(Utf8ACp1252("\xC0\xAF"), "??");             // overlong
  EXPECT_FALSE(EsUtf8Valido("\xED\xA0\x80"));           // surrogate
}

TEST(Texto, CaseInsensitiveComparisonFoldsAccentedLetters) {
  EXPECT_TRUE(IgualesSinMayusculas("AÑO Ébano", "año ébano"));
  EXPECT_FALSE(IgualesSinMayusculas("ano", "año"));
  EXPECT_LT(ComparaSinMayusculas("abc", "ABD"), 0);
  EXPECT_LT(ComparaSinMayusculas("ab", "ABC"), 0);
  EXPECT_TRUE(EmpiezaSinMayusculas("XADES_BES", "xades_"));
  EXPECT_TRUE(TerminaSinMayusculas("Visor.EXE", ".exe"));
  EXPECT_EQ(MayusculasCp1252("ñandú ÿ"), "ÑANDÚ \x9F");
}

TEST(Texto, StrictNumberParsing) {
  double d = 0;
  EXPECT_TRUE(LeeDouble("100.50", d));
  EXPECT_DOUBLE_EQ(d, 100.5);
  EXPECT_TRUE(LeeDouble("+2", d));
  EXPECT_TRUE(LeeDouble("-0.25", d));
  EXPECT_DOUBLE_EQ(d, -0.25);
  for (const char* malo : {"", "1,5", " 1", "1 ", "+-1", "nan", "inf", "1e999", "12a"})
    EXPECT_FALSE(LeeDouble(malo, d)) << malo;
  long long n = 0;
  EXPECT_TRUE(LeeEntero("-300", n));
  EXPECT_EQ(n, -300);
  for (const char* malo : {"", "3.0", "99999999999999999999", "+", "-"}) EXPECT_FALSE(LeeEntero(malo, n)) << malo;
}

TEST(Texto, CRuntimeStyleParsing) {
  EXPECT_DOUBLE_EQ(AtofC("  12.75xyz"), 12.75);
  EXPECT_DOUBLE_EQ(AtofC("abc"), 0.0);
  EXPECT_DOUBLE_EQ(AtofC(nullptr), 0.0);
  EXPECT_EQ(AtoiC(" -42abc"), -42);
  EXPECT_EQ(AtolC("000123"), 123);
}

// Qt sets the user's locale; under es_ES the C runtime writes and reads a
// decimal comma. Our helpers must give the same bytes as under "C".
TEST(Texto, NumbersIgnoreTheProcessLocale) {
  const std::string previo = std::setlocale(LC_ALL, nullptr);
  ASSERT_NE(std::setlocale(LC_ALL, "es_ES.UTF-8"), nullptr) << "the es_ES.UTF-8 locale is missing";
  char prueba[32];
  std::snprintf(prueba, sizeof prueba, "%.2f", 1.5);
  ASSERT_STREQ(prueba, "1,50") << "the locale is not in effect, the test proves nothing";

  EXPECT_EQ(FormatoFijo(1234.5, 2), "1234.50");
  EXPECT_EQ(FormatoFijo(0.125, 2), "0.12");  // exact binary half rounds to even, as printf does
  EXPECT_EQ(FormatoFijo(-3, 0), "-3");
  EXPECT_EQ(FormatoC("%.2lf|%d|%s", 100.5, 7, "x"), "100.50|7|x");
  char buf[16];
  EXPECT_EQ(SnprintfC(buf, sizeof buf, "%.1f", 2.25), 3);
  EXPECT_STREQ(buf, "2.2");
  EXPECT_DOUBLE_EQ(AtofC("100.50"), 100.5);
  double d = 0;
  EXPECT_TRUE(LeeDouble("7.5", d));
  EXPECT_DOUBLE_EQ(d, 7.5);
  // A cause without a text of ours: the C runtime's, whatever the locale.
  EXPECT_EQ(TextoErrno(EXDEV), "Invalid cross-device link");
  std::setlocale(LC_ALL, previo.c_str());
}

// The causes a user meets read in Spanish inside the Spanish messages; the
// others keep the C runtime's text. No text ends in a stop: the callers add
// their own punctuation.
TEST(Texto, ErrnoTextsForUsersAreSpanish) {
  const struct {
    int numero;
    const char* texto;
  } casos[] = {
      {ENOENT, "No existe el fichero o el directorio"},
      {EACCES, "Permiso denegado"},
      {EPERM, "Operación no permitida"},
      {EISDIR, "Es un directorio"},
      {ENOTDIR, "No es un directorio"},
      {EEXIST, "El fichero ya existe"},
      {ENOSPC, "No queda espacio en el dispositivo"},
      {EROFS, "Sistema de ficheros de sólo lectura"},
      {ENAMETOOLONG, "Nombre de fichero demasiado largo"},
      {EMLINK, "Demasiados enlaces"},
      {ELOOP, "Demasiados niveles de enlaces simbólicos"},
      {EIO, "Error de entrada/salida"},
      {EBUSY, "Dispositivo o recurso ocupado"},
      {ENOMEM, "Cannot allocate memory"},
      {EXDEV, "Invalid cross-device link"},
      {EAGAIN, "Resource temporarily unavailable"},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(TextoErrno(c.numero), c.texto) << c.numero;
    EXPECT_NE(TextoErrno(c.numero).back(), '.') << c.numero;
  }
  // cp1252, one byte a character, as every narrow text of the system.
  EXPECT_EQ(TextoErrno(EPERM), std::string("Operaci\xF3n no permitida"));
}

TEST(Texto, LongFormatsAreNotCut) {
  const std::string largo(1000, 'x');
  EXPECT_EQ(FormatoC("%s-%s", largo.c_str(), largo.c_str()).size(), 2001u);
}

TEST(Texto, HashTextForm) {
  const unsigned char h[] = {0x00, 0x0a, 0xff, 0x1B};
  EXPECT_EQ(HexadecimalHash(h, 4), "00 0a ff 1b");
  EXPECT_EQ(HexadecimalHash(h, 1), "00");
  EXPECT_EQ(HexadecimalHash(h, 0), "");
}
