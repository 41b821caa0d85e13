// Field validators and the amount and date helpers. The test main runs
// under es_ES: amounts must read and print with a point all the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "formats/common/TareasFicherosSEPA.h"

namespace {

// The error line handed back, freed here; "" when the field was valid.
template <typename F>
std::string Linea(F&& valida) {
  // Starts as null because a validator that accepts the field may leave it untouched; the null
  // test below then turns that into an empty text.
  char* error = nullptr;
  const bool valido = valida(&error);
  // The text is copied before the buffer is released, since the comparison and the returned string
  // both outlive it.
  std::string r = error ? error : "";
  std::free(error);
  // Ties the two results together: a refusal without a line, or an acceptance that still hands one
  // back, fails here whatever text the caller expects.
  EXPECT_EQ(valido, r.empty()) << r;
  return r;
}

// The record number is set first because the line quotes it. The blank in the middle of the second
// field counts as a non-numeric character, and the line names that character as well as the whole
// field.
TEST(Validadores, Numerico) {
  CTareasFicherosSEPA t;
  t.numeroRegistro = 4;
  EXPECT_EQ(Linea([&](char** e) { return t.ValidaNumerico("12345", 5, e); }), "");
  EXPECT_EQ(Linea([&](char** e) { return t.ValidaNumerico("12 45", 5, e); }),
            "Error en en registro 4: Valor \"12 45\" incorrecto, contiene el caracter ' ' que no es numerico.\n");
}

// Layout 3 is year, month, day and layout 4 is day, month, year, so 29 February 2024 appears in
// both. An all-zero date counts as valid. The century rule is covered from both sides: 2000
// divides by 400 and is a leap year, 2100 divides only by 100 and is not.
TEST(Validadores, Fecha) {
  CTareasFicherosSEPA t;
  t.numeroRegistro = 2;
  struct Caso {
    const char* fecha;
    int tipo;
    const char* causa;  // "" when valid
  } casos[] = {
      {"00000000", 3, ""},
      {"20240229", 3, ""},
      {"29022024", 4, ""},
      {"20000229", 3, ""},
      {"20230229", 3, "fecha incorrecta, el año '20' no es bisiesto."},
      {"21000229", 3, "fecha incorrecta, el año '21' no es bisiesto."},
      {"20240431", 3, "fecha incorrecta, el mes '04' no tiene dia 31."},
      {"20240230", 3, "fecha incorrecta, el mes '02' no tiene dia 30."},
      {"31022024", 4, "fecha incorrecta, el mes '02' no tiene dia 31."},
      {"20240100", 3, "'00' no se corresponden con un dia real."},
      {"20241315", 3, "'13' no se corresponde con un mes real."},
      {"2024AB15", 3, "Valor \"2024AB15\" incorrecto, contiene el caracter 'A' que no es numerico."},
  };
  for (const Caso& c : casos) {
    // Only the cause varies from row to row; a valid row must expect an entirely empty line,
    // without the record prefix.
    const std::string esperado = *c.causa ? std::string("Error en en registro 2: ") + c.causa + "\n" : "";
    EXPECT_EQ(Linea([&](char** e) { return t.ValidaFecha(c.fecha, c.tipo, e); }), esperado) << c.fecha;
  }
}

TEST(Validadores, Iban) {
  EXPECT_TRUE(CTareasFicherosSEPA::ValidaIBAN("ES9121000418450200051332"));
  // Blanks that pad the field on the right are ignored, while a leading blank, tested below, makes
  // it invalid.
  EXPECT_TRUE(CTareasFicherosSEPA::ValidaIBAN("ES9121000418450200051332          "));
  // Only the last digit differs from the valid account, so the length and country still fit and
  // the mod 97 remainder alone must refuse it.
  EXPECT_FALSE(CTareasFicherosSEPA::ValidaIBAN("ES9121000418450200051333"));
  // 28 characters: the remainder runs over a string of more than 30 digits.
  EXPECT_TRUE(CTareasFicherosSEPA::ValidaIBAN("MT84MALT011000012345MTLCAST001S"));
  // A letter inside the account number takes part in the remainder as two digits, M being 22.
  EXPECT_TRUE(CTareasFicherosSEPA::ValidaIBAN("FR1420041010050500013M02606"));
  EXPECT_FALSE(CTareasFicherosSEPA::ValidaIBAN(""));
  EXPECT_FALSE(CTareasFicherosSEPA::ValidaIBAN(" ES9121000418450200051332"));
  // A country and check digits with no account behind them are refused.
  EXPECT_FALSE(CTareasFicherosSEPA::ValidaIBAN("ES91"));
  EXPECT_FALSE(CTareasFicherosSEPA::ValidaIBAN("es9121000418450200051332"));
}

// A NIF's letter comes from its number modulo 23: 12345678 leaves 14, which is Z. A NIE swaps X
// for 0 or Y for 1 first, so Y1234567 is worked out as 11234567, leaves 10 and takes X; its error
// line shows the swapped digit. A CIF doubles alternate digits and adds up their figures: 5881850
// gives 29, so the control is 1.
TEST(Validadores, IdentificadorFiscal) {
  CTareasFicherosSEPA t;
  t.numeroRegistro = 9;
  struct Caso {
    const char* campo;
    const char* linea;  // "" when valid
  } casos[] = {
      {"12345678Z", ""},
      {"12345678A", "Error en en registro 9: el NIF [12345678A] no es válido.\n"},
      {"1234567L", ""},  // no leading zeros
      {"12345678z", "Error en en registro 9: el NIF [12345678z] no es válido.\n"},
      // Only digits may come before the letter.
      {"686603Ç3F", "Error en en registro 9: el NIF [686603Ç3F] no es válido.\n"},
      {"686603 3F", "Error en en registro 9: el NIF [686603 3F] no es válido.\n"},
      {"X19-4567L", "Error en en registro 9: el NIE [019-4567L] no es válido.\n"},
      {"X1234567L", ""},
      {"Y1234567X", ""},
      {"Y1234567A", "Error en en registro 9: el NIE [11234567A] no es válido.\n"},
      {"A58818501", ""},
      {"A58818502", "Error en en registro 9: el CIF [A58818502] no es válido.\n"},
      {"B00000018", ""},   // a digit sum below 10: the control is 10 minus it
      {" B0000001", "Error en en registro 9: el CIF [ B0000001] no es válido.\n"},
      {"Q2826000H", ""},   // a letter control
      {"S0000000J", ""},   // J stands for 0
      // A letter where the control is a digit is not read as 0.
      {"B0000000X", "Error en en registro 9: el CIF [B0000000X] no es válido.\n"},
      {"B00A00000", "Error en en registro 9: el CIF [B00A00000] no es válido.\n"},
      // A NIF that lost its letter, pushed right by a blank: its last digit
      // is no control of its own.
      {" 08550980", "Error en en registro 9: el CIF [ 08550980] no es válido.\n"},
      {"B0000000 ", "Error en en registro 9: el CIF [B0000000 ] no es válido.\n"},
  };
  // Comparing the whole line also checks which kind of identifier the field was taken for, since
  // NIF, NIE and CIF each have their own wording.
  for (const Caso& c : casos)
    EXPECT_EQ(Linea([&](char** e) { return t.ValidaIdentificadorFiscal(c.campo, e); }), c.linea) << c.campo;
}

TEST(Validadores, QuitaBlancos) {
  // With nothing but blanks, trimming from the right has to stop at the start of the text.
  char blancos[] = "    ";
  EXPECT_STREQ(QuitaBlancosDerecha(blancos), "");
  // The escape is a tab followed by "ab", so tabs, carriage returns and line feeds are trimmed as
  // blanks are, and the blank between b and c stays.
  char texto[] = " \tab c \r\n";
  EXPECT_STREQ(QuitaBlancosDerecha(QuitaBlancosIzquierda(texto)), "ab c");
}

TEST(Importes, FieldsWithTwoImpliedDecimals) {
  // These comparisons of doubles are exact, with no tolerance: the result must be the very double
  // that the literal gives, so a change in the order of the arithmetic can break them.
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporte("00000000012345", 14), 123.45);
  // Blanks may come before the sign, and the length counts them: two blanks, the sign and ten
  // digits make 13.
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporte("  -0000012345", 13), -123.45);
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporte("123", 3), 1.23);
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporte("5", 1), 0.05);
  // The length given may exceed the text; an empty field is worth zero.
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporte("", 12), 0.0);
  // 17 digits, beyond 32 bits and exact in cents.
  EXPECT_EQ(CTareasFicherosSEPA::ConvierteImporteCentimos("98765432109876543", 17), 98765432109876543LL);
  EXPECT_EQ(CTareasFicherosSEPA::SumaImporte("0000000100", 10, 0.5), 1.5);
  // The field is taken away from the number, not the reverse: 3.0 less 1.00 leaves 2.0.
  EXPECT_EQ(CTareasFicherosSEPA::RestaImporteTexto("0000000100", 10, 3.0), 2.0);
}

TEST(Importes, DisplayForms) {
  struct {
    const char* importe;
    char decimales;
    const char* texto;
  } importes[] = {
      {"000000123456", 1, "1.234,56"},
      {"000000000045", 1, "0,45"},
      {"1234567", 0, "1.234.567"},
      {"0000000", 0, ""},
      {"000000000000000", 1, "0,00"},
      {"123456", 0, "123.456"},
      {"0001000", 1, "10,00"},
      {"0012", 1, "00,12"},  // a whole part of two characters keeps its zeros
      {"5", 1, "0,5"},
      {"", 0, ""},
  };
  // With the flag at 1 the last two digits become the decimals: 000000123456 splits into 1234 and
  // 56 and reads 1.234,56. All zeros give an empty text without decimals, but 0,00 with them.
  for (const auto& i : importes) EXPECT_EQ(CTareasFicherosSEPA::FormateaImporte(i.importe, i.decimales), i.texto);
  struct {
    std::int64_t valor;
    const char* texto;
  } miles[] = {{999, "999"},       {1000, "1.000"},       {1234, "1.234"},
               {1002003, "1.002.003"}, {2000000001, "2.000.000.001"}, {-5000, "-5000"},
               {9000000000000LL, "9.000.000.000.000"}};
  // 999 and 1000 sit on either side of the first separator, the largest values need 64 bits, and a
  // negative number is expected without separators.
  for (const auto& m : miles) EXPECT_EQ(CTareasFicherosSEPA::FormateaNumeroMiles(m.valor), m.texto);
  EXPECT_EQ(CTareasFicherosSEPA::BuscaUltimaAparicion("a.b.c", "."), 3);
  // Matches may overlap: the last "aa" in "aaa" starts at position 1, counting from 0.
  EXPECT_EQ(CTareasFicherosSEPA::BuscaUltimaAparicion("aaa", "aa"), 1);
  EXPECT_EQ(CTareasFicherosSEPA::BuscaUltimaAparicion("abc", "x"), -1);
}

// Layouts 1 and 2 carry a two-digit year, 24 becoming 2024; 3 and 4 have the same order as in
// ValidaFecha. The time is midnight in each result.
TEST(Fechas, IsoFormOfEachLayout) {
  EXPECT_EQ(CTareasFicherosSEPA::FechaIso("240315", 1), "2024-03-15T00:00:00");
  EXPECT_EQ(CTareasFicherosSEPA::FechaIso("150324", 2), "2024-03-15T00:00:00");
  EXPECT_EQ(CTareasFicherosSEPA::FechaIso("20240315", 3), "2024-03-15T00:00:00");
  EXPECT_EQ(CTareasFicherosSEPA::FechaIso("15032024", 4), "2024-03-15T00:00:00");
  // An unknown layout gives an empty text rather than a date read in the wrong order.
  EXPECT_EQ(CTareasFicherosSEPA::FechaIso("20240315", 5), "");
}

}  // namespace
