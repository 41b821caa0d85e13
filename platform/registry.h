// The HKLM registry of the system, kept in an INI file.
//
// QUILLEXQZ_REGISTRY names the file, else /etc/quillexqz/registry.ini. One
// section per key path, written as on Windows:
//
//   [HKLM\SOFTWARE\CORVANA\QUILLEXQZ]
//   InstallPath=/opt/quillexqz
//   [HKLM\SOFTWARE\CORVANA\QUILLEXQZ.600]
//   UsaCache=1
//
// Key and value names compare case-insensitively. A missing file or section
// is a missing key; a missing line is a missing value. Lines starting with
// ';' or '#' are comments. The file is text written by a person: UTF-8 is
// converted to cp1252 when read (a file that is not UTF-8 is taken as cp1252).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::registro {

// The key of the installation.
inline constexpr const char* kClaveQuillexQZ = "SOFTWARE\\CORVANA\\QUILLEXQZ";

enum class Resultado { Ok, SinClave, SinValor };

std::string RutaFicheroRegistro();

// Empty when the registry file can be read and is one; otherwise what a
// person must be told first: "El fichero de registro \"<file>\" no
// existe." (or, when it is there but cannot be read, "No se ha podido leer
// el fichero de registro \"<file>\": <cause>.", and when it holds a line
// that is no key, value or comment, as other bytes do, "El fichero de
// registro \"<file>\" no es un fichero de registro: su línea <n> no es una
// clave, un valor ni un comentario."). Such a file reads as a missing key
// everywhere else; the programs that need the installation check this at
// start and stop there, rather than going on to blame what they cannot
// find in it.
std::string FaltaFicheroRegistro();

// Key paths may be given with or without the "HKLM\" (or
// "HKEY_LOCAL_MACHINE\") root; both name the same section.
bool ExisteClave(std::string_view clave);
Resultado LeeCadena(std::string_view clave, std::string_view valor, std::string& salida);
// A DWORD value: decimal, "0x" hexadecimal, or regedit's "dword:0000000a".
Resultado LeeDword(std::string_view clave, std::string_view valor, std::uint32_t& salida);

// A setting with a built-in default (used for the keys and passwords that
// the system would otherwise carry in its code): the value when present,
// else the default. Never log the result.
std::string LeeAjuste(std::string_view clave, std::string_view valor, std::string_view defecto);

// Creates or replaces a value (creating the file and the section when
// missing); the file is rewritten atomically. Returns false on a write error.
bool EscribeCadena(std::string_view clave, std::string_view valor, std::string_view texto);

}  // namespace qz::registro
