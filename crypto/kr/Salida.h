// Output files written whole: a temporary name beside the target, synced and
// renamed into place, so that nobody sees a half-written signature and a
// co-signature in place never loses the signatures already there. And input
// files read in pieces, for the operations that need no whole copy.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <openssl/bio.h>

#include "crypto/kr/Der.h"

namespace qz::kr {

// The files callers name (data files, signatures, contents, encrypted
// files) often lie in an application's directories, which every member of
// the group may write. So every one of them is opened through
// qz::ficheros::AbreSinEnlaces: a link a member put there, a FIFO or a
// device is refused and never read (errno ELOOP or EINVAL), and what is read
// comes from the descriptor that was checked (a whole file:
// qz::ficheros::LeeFichero).

// Writes the pieces in order. A piece with a null data pointer stands for
// that many bytes of `fdContenido`, read from offset `desde`. False with
// errno in `error` on failure (the target is then untouched). The file is
// made under a new name beside the target and renamed over it: whatever
// lay at the target's name (a link a member put there too) is replaced,
// never written through, and only a regular file there lends its mode.
bool EscribePiezas(const std::string& ruta, const der::Piezas& piezas, int fdContenido, std::size_t desde, int& error);
// The same with one buffer.
bool EscribeEntero(const std::string& ruta, std::string_view datos, int& error);

// A read-only BIO over [desde, desde + largo) of a file descriptor that stays
// the caller's.
BIO* BioRegion(int fd, std::size_t desde, std::size_t largo);

// The read buffer of the operations that go through a file in pieces. It is
// left uninitialised: zero-filling 1 MB for each small file cost more than
// verifying the file.
class BufferLectura {
 public:
  unsigned char* data() { return datos_.get(); }
  static constexpr std::size_t size() { return kLargo; }

 private:
  static constexpr std::size_t kLargo = 1 << 20;
  std::unique_ptr<unsigned char[]> datos_ = std::make_unique_for_overwrite<unsigned char[]>(kLargo);
};

// Reads a whole file descriptor through `consume` in pieces of up to 1 MB.
// False with errno in `error` on a read error.
template <typename F>
bool RecorreFichero(int fd, F&& consume, int& error) {
  BufferLectura buf;
  for (;;) {
    const ssize_t r = ::read(fd, buf.data(), buf.size());
    if (r < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (r == 0) return true;
    consume(buf.data(), static_cast<std::size_t>(r));
  }
}

}  // namespace qz::kr
