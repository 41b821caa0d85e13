// The lock every signer takes on a signature file shared by several signers
// while it reads and replaces it: the workflow for the signatures it makes
// itself, ConsolaFirmas for those the XML-signature service makes. Two
// signers of one file then follow each other instead of one replacing the
// other's work.
#pragma once

#include <string>

#include "platform/ficheros.h"

namespace qz::flujo {

// The signature file itself is replaced by a rename, so the lock lives on
// a hidden file beside it (".<name>.qzfirma"), which the holder removes
// before letting go. A waiter that gets the lock on a file that was removed
// in the meantime takes it again on the current one. The lock is taken by
// one process at a time: a program that holds it must not start another
// that takes it (it would wait for itself).
class CerrojoFirma {
 public:
  explicit CerrojoFirma(const std::string& firma);
  ~CerrojoFirma();
  CerrojoFirma(const CerrojoFirma&) = delete;
  CerrojoFirma& operator=(const CerrojoFirma&) = delete;

  // Waits for the lock as long as a signer may wait for the XML-signature
  // service (its PIN). 0, or an errno value when it could not be taken.
  int Toma();

 private:
  std::string ruta_;
  int fd_ = -1;
  qz::ficheros::BloqueoFichero bloqueo_;
};

}  // namespace qz::flujo
