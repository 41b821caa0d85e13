// A whole file written in pieces (a signature from the data's descriptor,
// a PDF page by page) under a temporary name beside its final one, and
// renamed into place only once complete: a reader never sees half of it,
// and a failed write leaves the name as it was. Everything goes relative to
// the directory, opened once under the no-link rule of platform/ficheros:
// nothing is written or renamed through a link a member put there, and in a
// shared directory the file gets the group's rights and none for others,
// whatever the umask. Elsewhere a file it replaces keeps its mode.
#pragma once

#include <string>

#include "platform/ficheros.h"

namespace qz::ficheros {

class EscrituraAparte {
 public:
  // Opens `ruta`'s directory and makes the temporary file there
  // (".<name>.qz<pid>.<n>"); Error() says why when it could not.
  explicit EscrituraAparte(const std::string& ruta);
  ~EscrituraAparte();  // a file not placed is removed
  EscrituraAparte(const EscrituraAparte&) = delete;
  EscrituraAparte& operator=(const EscrituraAparte&) = delete;

  // The temporary file's descriptor (-1 when it could not be made).
  int Descriptor() const { return fd_; }
  // 0, or the errno value of what failed.
  int Error() const { return error_; }
  // The directory's descriptor and the temporary name, for a signal
  // handler that must remove it with unlinkat alone.
  int DescriptorDirectorio() const { return dir_.Descriptor(); }
  const std::string& Temporal() const { return temporal_; }

  // Syncs, closes and renames the file onto its name (replacing what is
  // there); 0 or an errno value, the temporary file gone on failure.
  int Coloca();
  // Closes and removes the temporary file.
  void Descarta();

 private:
  Directorio dir_;
  std::string nombre_;
  std::string temporal_;
  int fd_ = -1;
  int error_ = 0;
};

}  // namespace qz::ficheros
