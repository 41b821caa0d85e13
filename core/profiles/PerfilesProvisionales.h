// Profile files rewritten whole without ever leaving a half-written one.
//
// The tools that rewrite profile files (migration, sorting) build each new
// file through a profile store whose profiles directory is a scratch
// directory beside the real one, on the same file system, and put it in
// place with one rename only when it is complete. Whatever happens in
// between, each real file is either the old one or the new one, whole.
#pragma once

#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"

namespace qz::perfiles {

class PerfilesProvisionales {
 public:
  // `nombre`: the scratch directory's name inside the profiles directory
  // `dirPerfiles`.
  PerfilesProvisionales(const std::string& dirPerfiles, const std::string& nombre);
  // Removes the scratch directory with whatever is left in it.
  ~PerfilesProvisionales();
  PerfilesProvisionales(const PerfilesProvisionales&) = delete;
  PerfilesProvisionales& operator=(const PerfilesProvisionales&) = delete;

  // Creates the scratch directory; one left by an interrupted run is
  // emptied first. The profiles directory and the scratch one are held open
  // from then on: every scratch file is reached relative to them, never
  // through a link another administrator put in their place. 0 or an errno
  // value.
  int Prepara();
  const std::string& Directorio() const { return directorio_; }
  // The store that reads and writes the scratch files.
  CPerfilesQZ& Perfiles() { return perfiles_; }
  std::string Provisional(const char* nombreFichero) const;
  std::string Definitivo(const char* nombreFichero) const;

  // A new empty scratch file, so that the new file exists even with no
  // record. 0 or an errno value.
  int Crea(const char* nombreFichero);
  // The real file copied into the scratch directory, to be changed there.
  int Copia(const char* nombreFichero);
  // Puts the scratch file in the real one's place (one rename), flushed to
  // disk first and with the real file's permissions. 0 or an errno value.
  int Coloca(const char* nombreFichero);

 private:
  // The profiles directory and the scratch directory, opened by path when
  // they are not held yet. 0 or an errno value.
  int AbreDirectorios();

  std::string dirPerfiles_;
  std::string nombre_;
  std::string directorio_;
  qz::ficheros::Directorio perfilesAbierto_;
  qz::ficheros::Directorio provisionalAbierto_;
  bool creado_ = false;
  CPerfilesQZ perfiles_;
};

// Copies a file to a name that must not exist yet (EEXIST when it does),
// through a temporary name, so the copy is never seen half written. 0 or an
// errno value.
int CopiaNueva(const std::string& origen, const std::string& destino);

}  // namespace qz::perfiles
