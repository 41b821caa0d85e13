// Text at the boundaries and locale-free numbers.
//
// Every narrow string of the system holds cp1252 bytes. Text is converted only
// where a person reads or types it: the console (UTF-8) and the Qt widgets.
// Numbers are parsed and printed without the process locale, because Qt sets
// the user's locale and "100.50" must not read as 100 under es_ES.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <initializer_list>
#include <optional>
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

// Writes cp1252 text to a console stream as UTF-8 and flushes it. It never
// writes a control character a terminal acts on beyond the line's own tab,
// line feed and carriage return: the other C0 controls, DEL and the five
// bytes cp1252 leaves undefined (0x81, 0x8d, 0x8f, 0x90, 0x9d, which would
// be the C1 controls of the same number) come out as "\xNN". The last line
// of defence of every console line; names are made visible before (see
// NombreMostrable).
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
// and forge the next one. The log's one escaping function; every other byte
// is kept (a log record keeps a name's bytes). The controls are C0 (bytes
// 1-31), DEL and the C1 range in either form a field may hold: U+0080 to
// U+009F written in UTF-8 ("\xc2\x9d"), and the five bytes cp1252 leaves
// undefined (0x81, 0x8d, 0x8f, 0x90, 0x9d) where they are no part of a
// UTF-8 character, since a cp1252 reader shows them as C1 controls. Valid
// UTF-8 is never broken: "Á" in UTF-8 (c3 81) stays.
std::string Registrable(std::string_view campo);
// The same for the C1 range alone, in either form: for a whole text that
// may keep its line breaks (a secure-log record), whatever names it holds.
std::string SinC1(std::string_view texto);
// Whether `campo` holds a control character (bytes 1-31 and 127), one that
// Registrable escapes: no name of a file of the system has one.
bool TieneControl(std::string_view campo);

// A name read from disk (a file's, a directory's) as a person is shown it:
// cp1252 text for a console line, a message or a window (EscribeConsola and
// the Qt helper turn it into what the person reads). The name's bytes never
// change anywhere else: files, records, signed texts and logs keep them.
//  - A character written in UTF-8 (as Linux programs name files) is given
//    as its cp1252 byte, so "NÓMINA.TXT" in UTF-8 is shown as NÓMINA.TXT;
//    a byte that is no part of a UTF-8 character is taken as cp1252 (the
//    system's own names). A name that mixes both shows each as it is.
//  - Shown as "\xNN" (two lowercase hex digits, one per byte): the C0
//    controls, DEL and the C1 range (U+0080-U+009F, and the five bytes
//    cp1252 leaves undefined); a character cp1252 cannot hold (its UTF-8
//    bytes: "\xe2\x80\xae"); the characters that show as a blank or as
//    nothing (no-break space, soft hyphen); a backslash ("\x5c"), so that
//    no name shows as another's escape; and every leading and trailing
//    blank ("\x20"), so that "PAGO.TXT " is not taken for "PAGO.TXT".
std::string NombreMostrable(std::string_view nombre);
// A name read from disk as a log file keeps it: Registrable, and every
// leading and trailing blank as "\x20" too (as NombreMostrable shows it),
// since a blank at a line's end cannot be seen.
std::string NombreRegistrable(std::string_view nombre);

// A word (a path) as it may go into a command line that a person copies
// into a POSIX shell, which must read it back byte for byte: as it is when
// it holds only letters, digits and "_-./+:,=@%"; else between single
// quotes (a quote inside as '\''). Nothing when it holds anything but
// printable ASCII (a control character, a non-ASCII byte: what a terminal,
// a log's encoding or a copy could change or hide): such a word cannot be
// given as a line.
std::optional<std::string> PalabraShell(std::string_view palabra);
// A command line for root to paste into a shell: each word as PalabraShell
// gives it, joined with blanks; nothing when a word cannot be given on a
// line.
std::optional<std::string> OrdenShell(std::initializer_list<std::string_view> palabras);

// The text of an errno value for a message a user reads, as cp1252: in
// Spanish for the causes a user meets (missing file, no permission, is or
// is not a directory, exists, no space, read-only file system, name too
// long, too many links, input/output error, busy, not permitted), the C
// runtime's text in the "C" locale for the rest. Like the C runtime's, the
// texts carry no final stop.
std::string TextoErrno(int numero);

}  // namespace qz::texto
