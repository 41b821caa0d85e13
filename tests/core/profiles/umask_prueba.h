// The process umask for a test's scope: programs and files it makes
// meanwhile get the umask a member's session usually has.
#pragma once

#include <sys/stat.h>

namespace qz::prueba {

class UmaskPrueba {
 public:
  explicit UmaskPrueba(mode_t m) : anterior_(::umask(m)) {}
  ~UmaskPrueba() { ::umask(anterior_); }
  UmaskPrueba(const UmaskPrueba&) = delete;
  UmaskPrueba& operator=(const UmaskPrueba&) = delete;

 private:
  mode_t anterior_;
};

}  // namespace qz::prueba
