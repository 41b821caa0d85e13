// The secure log of the installation: "userqz.log" in the profiles
// directory, each record's payload a 25-byte name (the application) and a
// text of at most 275 characters (what happened and who did it).
#pragma once

#include <string>

#include "core/profiles/SecureLog.h"

class CSecureLogQZ : public CSecureLog {
 public:
#pragma pack(push, 1)
  // A record as this log lays out its payload. A text of 275 characters
  // fills its field with no terminating NUL.
  struct LogQZ {
    std::int32_t secuencia;
    char fecha[11];
    char hora[9];
    char nombre[25];
    char texto[275];
    unsigned char hmac[16];
  };
#pragma pack(pop)

  // Selects "userqz.log" of the profiles directory, or "userqz.log" in the
  // current directory when that directory cannot be found.
  CSecureLogQZ();

  using CSecureLog::slEscribeLog;
  using CSecureLog::slLeeLinea;
  using CSecureLog::slRetornaLog;

  // Appends a record with nombre (at most 24 characters) and texto (its C1
  // controls as "\xNN", then as much of its start as fits in 275 bytes,
  // never ending inside an escape or a UTF-8 character); an empty texto
  // writes nothing and gives 0. A record that cannot
  // be written gives 0 and is told through the message seam (once until a
  // record is written again).
  int slEscribeLog(const char* texto, const char* nombre);
  // As CSecureLog::slRetornaLog, keeping only the records whose name is
  // nombre (all when nombre is null). A record whose HMAC does not verify
  // comes out marked, with its text preceded by kAvisoModificado.
  int slRetornaLog(const char* nombre, const std::time_t* desde, Cabecera* cabecera, std::vector<Log*>* registros);
  // The log directory into a buffer of 260 bytes.
  void slDameDirLog(char* directorio);
  int slLeeLinea(int linea, LogQZ* registro);

  // The name and the text of a record, bounded by their fields.
  static std::string slNombre(const Log& registro);
  static std::string slTexto(const Log& registro);

  static constexpr const char* kAvisoModificado = "¡REGISTRO MODIFICADO EXTERNAMENTE! ";

 private:
  std::string m_dirLog;
};
