#include "platform/texto.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/proceso.h"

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

// ---- Names shown and logged ---------------------------------------------
// (The literals of this file are cp1252: a name in UTF-8 is written with
// its bytes, "N\xC3\x93MINA" being NÓMINA in UTF-8 and "N\xD3MINA" in
// cp1252.)

// What the log keeps of a field: its bytes, every control escaped, in
// either form the field may hold it: C0 and DEL; the C1 range in UTF-8
// (U+0080-U+009F, two bytes each); the five bytes cp1252 leaves undefined,
// which a cp1252 reader shows as C1 controls (0x9d is OSC to a terminal).
// Valid UTF-8 is never broken, and nothing else is touched.
TEST(Texto, RegistrableEscapesC0DelAndC1InEitherForm) {
  const struct {
    std::string campo, registrable;
  } casos[] = {
      {"PAGO.TXT", "PAGO.TXT"},
      {"EXTRA.TXT\r\n", "EXTRA.TXT\\x0d\\x0a"},
      {"A\x07" "B\x1b[2J", "A\\x07B\\x1b[2J"},
      {"A\x7f", "A\\x7f"},
      // The five undefined bytes of cp1252, each alone.
      {"A\x81", "A\\x81"},
      {"A\x8d", "A\\x8d"},
      {"A\x8f", "A\\x8f"},
      {"A\x90", "A\\x90"},
      {"PAGO\x9d" "1;x\x07.TXT", "PAGO\\x9d1;x\\x07.TXT"},
      // The C1 range written in UTF-8.
      {"A\xC2\x80", "A\\xc2\\x80"},
      {"PAGO\xC2\x9D.TXT", "PAGO\\xc2\\x9d.TXT"},
      {"A\xC2\x9F", "A\\xc2\\x9f"},
      // UTF-8 stays, the C1 byte inside a character too: "Á" is c3 81.
      {"N\xC3\x93MINA.TXT", "N\xC3\x93MINA.TXT"},
      {"\xC3\x81VILA", "\xC3\x81VILA"},
      {"\xC2\xA0", "\xC2\xA0"},
      // cp1252 stays, the defined bytes of 0x80-0x9f too (€ and œ).
      {"N\xD3MINA.TXT", "N\xD3MINA.TXT"},
      {"\x80 \x9c", "\x80 \x9c"},
      // A name that mixes both: each part as it is.
      {"\xC3\x81\x9d", "\xC3\x81\\x9d"},
      // Bytes are bytes: blanks and backslashes stay.
      {"PAGO.TXT ", "PAGO.TXT "},
      {"A\\x07", "A\\x07"},
      {"", ""},
  };
  for (const auto& c : casos) EXPECT_EQ(Registrable(c.campo), c.registrable) << Registrable(c.campo);
  // The listing's rule is unchanged: only C0 and DEL keep a name out.
  EXPECT_TRUE(TieneControl("A\x07"));
  EXPECT_TRUE(TieneControl("A\x7f"));
  EXPECT_FALSE(TieneControl("A\x9d"));
  EXPECT_FALSE(TieneControl("A\xC2\x9D"));
  EXPECT_FALSE(TieneControl("PAGO.TXT "));
}

// A name as a person is shown it (cp1252 text for EscribeConsola and the
// windows): UTF-8 as its characters, cp1252 as itself; controls, what
// cp1252 lacks, what shows as a blank or as nothing, a backslash and every
// blank at either end as "\xNN" of the name's bytes.
TEST(Texto, NombreMostrableTable) {
  const struct {
    const char* que;
    std::string nombre, mostrado;
  } casos[] = {
      {"plain", "PAGO.TXT", "PAGO.TXT"},
      {"empty", "", ""},
      {"C0", "EXTRA.TXT\r\n", "EXTRA.TXT\\x0d\\x0a"},
      {"a terminal's escape", "A\x1b[31mB", "A\\x1b[31mB"},
      {"tab", "A\tB", "A\\x09B"},
      {"DEL", "A\x7f", "A\\x7f"},
      {"cp1252 0x81", "A\x81", "A\\x81"},
      {"cp1252 0x8d", "A\x8d", "A\\x8d"},
      {"cp1252 0x8f", "A\x8f", "A\\x8f"},
      {"cp1252 0x90", "A\x90", "A\\x90"},
      {"cp1252 0x9d (OSC)", "PAGO\x9d" "0;x.TXT", "PAGO\\x9d0;x.TXT"},
      {"UTF-8 U+0080", "A\xC2\x80", "A\\xc2\\x80"},
      {"UTF-8 U+009D (OSC)", "PAGO\xC2\x9D.TXT", "PAGO\\xc2\\x9d.TXT"},
      {"UTF-8 U+009B (CSI)", "A\xC2\x9B" "2J", "A\\xc2\\x9b2J"},
      {"UTF-8 accents", "N\xC3\x93MINA_A\xC3\x91O.TXT", "N\xD3MINA_A\xD1O.TXT"},
      {"UTF-8 whose second byte is a C1 byte", "\xC3\x81VILA", "\xC1VILA"},
      {"UTF-8 euro and oe", "\xE2\x82\xAC\xC5\x93", "\x80\x9c"},
      {"cp1252 accents", "N\xD3MINA_A\xD1O.TXT", "N\xD3MINA_A\xD1O.TXT"},
      {"cp1252 euro and oe", "\x80\x9c", "\x80\x9c"},
      {"UTF-8 name and cp1252 alias", "N\xC3\x93MINA.TXT.JOS\xC9.p7b", "N\xD3MINA.TXT.JOS\xC9.p7b"},
      {"a character cp1252 lacks", "\xE4\xB8\xAD.TXT", "\\xe4\\xb8\\xad.TXT"},
      {"right-to-left override", "PAGO\xE2\x80\xAEtxt.exe", "PAGO\\xe2\\x80\\xaetxt.exe"},
      {"zero-width space", "PAGO\xE2\x80\x8B.TXT", "PAGO\\xe2\\x80\\x8b.TXT"},
      {"no-break space, UTF-8", "PAGO.TXT\xC2\xA0", "PAGO.TXT\\xc2\\xa0"},
      {"no-break space, cp1252", "PAGO.TXT\xA0", "PAGO.TXT\\xa0"},
      {"soft hyphen", "PA\xAD" "GO.TXT", "PA\\xadGO.TXT"},
      {"trailing blank", "PAGO.TXT ", "PAGO.TXT\\x20"},
      {"leading blank", " PAGO.TXT", "\\x20PAGO.TXT"},
      {"blanks at both ends", "  PAGO  TXT  ", "\\x20\\x20PAGO  TXT\\x20\\x20"},
      {"only blanks", "   ", "\\x20\\x20\\x20"},
      {"backslash", "A\\B", "A\\x5cB"},
      {"a name written as an escape", "A\\x07", "A\\x5cx07"},
      {"truncated UTF-8 taken as cp1252", "A\xC3", "A\xC3"},
  };
  for (const auto& c : casos) EXPECT_EQ(NombreMostrable(c.nombre), c.mostrado) << c.que;
}

// A name as a log keeps it: its bytes (UTF-8 and cp1252 as they are),
// controls as Registrable escapes them, and every blank at either end.
TEST(Texto, NombreRegistrableShowsBlanksAtEitherEnd) {
  const struct {
    std::string nombre, registrado;
  } casos[] = {
      {"PAGO.TXT", "PAGO.TXT"},
      {"", ""},
      {"PAGO.TXT ", "PAGO.TXT\\x20"},
      {"  PAGO  TXT  ", "\\x20\\x20PAGO  TXT\\x20\\x20"},
      {"   ", "\\x20\\x20\\x20"},
      {" A\nB\x7f ", "\\x20A\\x0aB\\x7f\\x20"},
      {"N\xC3\x93MINA\xC2\x9D ", "N\xC3\x93MINA\\xc2\\x9d\\x20"},
      {"N\xD3MINA\\x", "N\xD3MINA\\x"},
  };
  for (const auto& c : casos) EXPECT_EQ(NombreRegistrable(c.nombre), c.registrado) << Registrable(c.nombre);
}

// Two different names never look alike (the C0, C1, blank and backslash
// forms a member can give a twin of another's file), and none shows a
// control character, a blank at either end or a byte cp1252 leaves
// undefined.
TEST(Texto, NombreMostrableTellsTwinsApart) {
  const std::vector<std::string> nombres = {
      "PAGO.TXT",        "PAGO.TXT ",       " PAGO.TXT",      "PAGO.TXT\xA0",    "PAGO.TXT\xC2\xA0",
      "PAGO.TXT\x07",    "PAGO.TXT\\x07",   "PAGO.TXT\x9d",   "PAGO.TXT\xC2\x9D", "PAGO.TXT\\xc2\\x9d",
      "PAGO.TXT\r",      "PAGO.TXT\\x0d",   "PA\xAD" "GO.TXT", "PAGO.TXT\xE2\x80\x8B", "PAGO.TXT\\",
  };
  std::set<std::string> vistos;
  for (const std::string& n : nombres) {
    const std::string m = NombreMostrable(n);
    EXPECT_TRUE(vistos.insert(m).second) << m;
    EXPECT_FALSE(TieneControl(m)) << m;
    EXPECT_NE(m.front(), ' ') << m;
    EXPECT_NE(m.back(), ' ') << m;
    for (const unsigned char b : m) EXPECT_TRUE(b != 0x81 && b != 0x8d && b != 0x8f && b != 0x90 && b != 0x9d) << m;
  }
}

namespace {

// What EscribeConsola writes for `texto`.
std::string EnConsola(std::string_view texto) {
  std::FILE* f = std::tmpfile();
  EscribeConsola(f, texto);
  std::rewind(f);
  std::string r;
  for (int c; (c = std::fgetc(f)) != EOF;) r += static_cast<char>(c);
  std::fclose(f);
  return r;
}

}  // namespace

// The console never receives a C1 control, whatever a line holds: the
// five undefined bytes come out as "\xNN" (they would be U+0081 ... U+009D
// in UTF-8), and so do the C0 controls other than the line's own tab, line
// feed and carriage return, and DEL. Everything else is the cp1252 text in
// UTF-8, as before.
TEST(Texto, EscribeConsolaNeverWritesAControl) {
  EXPECT_EQ(EnConsola("- PAGO\x9d" "0;x.TXT\n"), "- PAGO\\x9d0;x.TXT\n");
  EXPECT_EQ(EnConsola("\x81\x8d\x8f\x90\x9d"), "\\x81\\x8d\\x8f\\x90\\x9d");
  EXPECT_EQ(EnConsola("A\x1b[2J\x07\x7f" "B"), "A\\x1b[2J\\x07\\x7fB");
  EXPECT_EQ(EnConsola("a\tb\r\n"), "a\tb\r\n");
  EXPECT_EQ(EnConsola("N\xD3MINA \x80 \x9c"), "N\xC3\x93MINA \xE2\x82\xAC \xC5\x93");
  // A name shown as NombreMostrable gives it reaches the console as the
  // name it was.
  EXPECT_EQ(EnConsola(NombreMostrable("N\xC3\x93MINA.TXT")), "N\xC3\x93MINA.TXT");
  for (int b = 0x80; b < 0xA0; ++b) {
    const std::string u = EnConsola(std::string(1, static_cast<char>(b)));
    EXPECT_TRUE(EsUtf8Valido(u)) << b;
    // No C1 control in UTF-8 (c2 80 ... c2 9f).
    EXPECT_FALSE(u.size() == 2 && static_cast<unsigned char>(u[0]) == 0xC2 && static_cast<unsigned char>(u[1]) < 0xA0)
        << b;
  }
}

// A word for root's command line: as it is when a shell reads it so, in
// single quotes otherwise, never when it cannot be given on a line; and the
// shell reads each back byte for byte.
TEST(Texto, PalabraShellQuotesOrRefuses) {
  const struct {
    std::string palabra;
    std::optional<std::string> linea;
  } casos[] = {
      {"/opt/quillexqz/servicio/servicio.out", "/opt/quillexqz/servicio/servicio.out"},
      {"a-b_c.d+e:f,g=h@i%j", "a-b_c.d+e:f,g=h@i%j"},
      {"", "''"},
      {"PAGO.TXT ", "'PAGO.TXT '"},
      {"/x/a b", "'/x/a b'"},
      {"/x/$(rm -rf /)", "'/x/$(rm -rf /)'"},
      {"/x/`id`;echo", "'/x/`id`;echo'"},
      {"/x/it's", "'/x/it'\\''s'"},
      {"~root", "'~root'"},
      {"/x/*?[a]", "'/x/*?[a]'"},
      {"/x/a\\b", "'/x/a\\b'"},
      {"/x/a\nb", std::nullopt},
      {"/x/a\x1b" "b", std::nullopt},
      {"/x/a\x7f", std::nullopt},
      {"/x/N\xC3\x93MINA", std::nullopt},
      {"/x/N\xD3MINA", std::nullopt},
      {"/x/a\x9d", std::nullopt},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(PalabraShell(c.palabra), c.linea) << c.palabra;
    if (!c.linea) continue;
    qz::proceso::OpcionesEjecucion o;
    o.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv({"/bin/sh", "-c", "printf %s " + *c.linea}, o);
    ASSERT_TRUE(r.iniciado) << r.textoError;
    EXPECT_EQ(r.salida, c.palabra) << *c.linea;
  }
}
