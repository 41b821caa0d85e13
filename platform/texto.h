// Text at the boundaries and locale-free numbers.
//
// Every narrow string of the system holds cp1252 bytes. Text is converted only
// where a person reads or types it: the console (UTF-8) and the Qt widgets.
// Numbers are parsed and printed without the process locale, because Qt sets
// the user's locale and "100.50" must not read as 100 under es_ES.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <string_view>

namespace qz::texto {

// cp1252 bytes to UTF-8. The five bytes cp1252 leaves undefined map to the
// C1 control of the same number, as Windows does, so every byte round-trips.
std::string Cp1252AUtf8(std::string_view cp1252);

// UTF-8 to cp1252. Characters cp1252 cannot hold, and malformed sequences,
// become '?'.
std::string Utf8ACp1252(std::string_view utf8);

// True when the bytes are well-formed UTF-8 (plain ASCII included).
bool EsUtf8Valido(std::string_view bytes);

// Text that may come either way, as the system's cp1252: what is valid
// UTF-8 (typed at a terminal, written by a Linux tool) is converted, and
// anything else is taken as cp1252 already (the workflow, the server and
// stored scripts pass the profiles' own bytes). Both reach the caller as
// the same text.
std::string ACp1252(std::string_view texto);

// Writes cp1252 text to a console stream as UTF-8 and flushes it.
void EscribeConsola(std::FILE* flujo, std::string_view cp1252);

// Case folding of cp1252 letters (ASCII, accented Latin-1 letters, Š Œ Ž Ÿ).
char MayusculaCp1252(char c);
char MinusculaCp1252(char c);
std::string MayusculasCp1252(std::string_view s);
// <0, 0, >0 like strcmp, ignoring the case of cp1252 letters.
int ComparaSinMayusculas(std::string_view a, std::string_view b);
bool IgualesSinMayusculas(std::string_view a, std::string_view b);
bool EmpiezaSinMayusculas(std::string_view texto, std::string_view prefijo);
bool TerminaSinMayusculas(std::string_view texto, std::string_view sufijo);

// --- Numbers, always in the "C" notation (point as decimal separator) -----

// The whole text must be a number (no blanks, no trailing characters).
bool LeeDouble(std::string_view texto, double& valor);
bool LeeEntero(std::string_view texto, long long& valor);

// The C runtime's atof/atol/atoi as they behave in the "C" locale: leading
// blanks, optional sign, the longest valid prefix, 0 when there is none.
double AtofC(const char* texto);
long AtolC(const char* texto);
int AtoiC(const char* texto);

// "%.*f" in the "C" locale, e.g. FormatoFijo(1234.5, 2) == "1234.50".
std::string FormatoFijo(double valor, int decimales);

// printf-style formatting in the "C" locale, whatever locale the process set.
// Use it wherever a format carries %f, %e or %g.
std::string FormatoC(const char* formato, ...) __attribute__((format(printf, 1, 2)));
// The same with the arguments of a variadic caller.
std::string FormatoCV(const char* formato, va_list argumentos);
int SnprintfC(char* destino, std::size_t tamano, const char* formato, ...)
    __attribute__((format(printf, 3, 4)));

// The text form of a hash or any binary value: two lowercase hexadecimal
// digits per byte, single blanks between bytes ("0a 1b ff"). Every caller
// that shows, stores or compares a hash as text uses this one form.
std::string HexadecimalHash(const void* datos, std::size_t longitud);

// A name or text from outside (a file name, a profile field, a request) as
// it may go into a log line or a mail's subject: control characters become
// "\xNN" (two lowercase hex digits), so that nothing in it can end the line
// and forge the next one. The log's one escaping function.
std::string Registrable(std::string_view campo);
// Whether `campo` holds a control character (bytes 1-31 and 127), one that
// Registrable escapes: no name of a file of the system has one.
bool TieneControl(std::string_view campo);

// The text of an errno value for a message a user reads, as cp1252: in
// Spanish for the causes a user meets (missing file, no permission, is or
// is not a directory, exists, no space, read-only file system, name too
// long, too many links, input/output error, busy, not permitted), the C
// runtime's text in the "C" locale for the rest. Like the C runtime's, the
// texts carry no final stop.
std::string TextoErrno(int numero);

}  // namespace qz::texto
