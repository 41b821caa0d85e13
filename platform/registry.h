// The HKLM registry of the system, kept in an INI file.
//
// QUILLEXQZ_REGISTRY names the file; else the one `make install` recorded
// for the installation whose program is running (the file "registro" beside
// the program: see RegistroDeLaInstalacion); else
// /etc/quillexqz/registry.ini. One section per key path, written as on
// Windows:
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
//
// The file decides what a program trusts (its installation, the services'
// account, the administrators' group, the secrets), whichever way it was
// named: it is believed only as a regular file of root's or the caller's
// that nobody else may write, in directories nobody else may write up to
// '/'; a symbolic link on the way (its own name included) only when it and
// every directory before it are root's and it leads to what is root's. One
// that is not is not read at all (it reads as a missing key, and
// FaltaFicheroRegistro says which file and why).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qz::registro {

// The key of the installation.
inline constexpr const char* kClaveQuillexQZ = "SOFTWARE\\CORVANA\\QUILLEXQZ";

enum class Resultado { Ok, SinClave, SinValor };

// The file, beside an installation's programs, in which `make install`
// recorded the registry file it wrote for that installation: its absolute
// path, and nothing else (a line end after it is allowed). Two
// installations of one machine read each their own registry, whoever runs
// their programs, with no variable set.
inline constexpr const char* kFicheroRegistroInstalacion = "registro";
inline constexpr const char* kRegistroPorDefecto = "/etc/quillexqz/registry.ini";

struct RegistroInstalacion {
  enum class Estado {
    Ninguno,     // no record there: the default file is read
    Registrado,  // `ruta` is the installation's registry file
    NoSeUsa,     // a record that cannot be believed or read: `motivo` says why
  };
  Estado estado = Estado::Ninguno;
  std::string ruta;
  std::string motivo;
};

// The record of the installation whose programs lie in `directorio`. It
// decides which registry (profiles, accounts, secrets) a program believes,
// so it counts only as root's or the caller's and nobody else's to write:
// the file, its directory and every directory above it, as the programs a
// program starts are judged (platform/confianza); a link is followed only
// when it and its directories are root's, and never at the record's own
// name. A record that fails this is not read at all, and no registry is
// read in its place: a member who could write there must not choose the
// registry, nor fall back to another installation's. No record is no
// record (the default file is read) only where nobody but root or the
// caller could have removed one: a directory others may write is refused
// like a record it holds.
RegistroInstalacion RegistroDeLaInstalacion(const std::string& directorio);

// The registry file the programs read: QUILLEXQZ_REGISTRY, else the record
// beside the running program (looked up once per process), else the
// default. When the record is not used, the record's own path (nothing is
// read: FaltaFicheroRegistro says why).
std::string RutaFicheroRegistro();

// What a program finds of the registry file it reads.
struct Diagnostico {
  enum class Estado {
    Creido,     // read whole, and every line is a key, a value or a comment
    NoExiste,   // nothing there: a program goes on without it
    Rechazado,  // there (or its record), but nothing of it is read
  };
  Estado estado = Estado::Creido;
  // Empty when believed; otherwise what a person must be told first, with
  // root's one line that mends it where there is one: why the
  // installation's record is not used (see RegistroDeLaInstalacion), why
  // the file is not believed ("El fichero de registro \"<file>\" no es de
  // confianza: <why>. ..."), "El fichero de registro \"<file>\" no existe."
  // (and, read for want of a record, that the record is not there either),
  // "No se ha podido leer el fichero de registro \"<file>\": <cause>.", or,
  // when it holds a line that is no key, value or comment, as other bytes
  // do, "El fichero de registro \"<file>\" no es un fichero de registro: su
  // línea <n> no es una clave, un valor ni un comentario.".
  std::string texto;
};

// The registry file the programs read (RutaFicheroRegistro). Such a file
// reads as a missing key everywhere else; the programs that need the
// installation check this at start and stop there, rather than going on to
// blame what they cannot find in it, and a server stops on Rechazado
// before it becomes anyone or makes anything.
Diagnostico DiagnosticaRegistro();
// The same as this process's identity finds it now, the record beside the
// program read again rather than as the process first read it: a root that
// is to become the services' account asks it under that account's identity
// (cuentaservicio::ComoIdentidad), since all it reads afterwards it reads
// as the account.
Diagnostico DiagnosticaRegistroDeNuevo();
// The same for the file `ruta`, as the programs judge it whichever way it
// is named (make install judges the file it is to record with this).
Diagnostico DiagnosticaFicheroRegistro(const std::string& ruta);
// For a registry file not there yet: why one made at `ruta` would not be
// believed (someone else may write a directory on its way); empty when it
// would.
std::string MotivoContraNuevoRegistro(const std::string& ruta);
// DiagnosticaRegistro's text: empty when the file is believed.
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
// missing); the file is rewritten atomically. Only a file read whole is
// rewritten, or one that is not there: false when it could not be read or
// believed, and on a write error.
bool EscribeCadena(std::string_view clave, std::string_view valor, std::string_view texto);

}  // namespace qz::registro
