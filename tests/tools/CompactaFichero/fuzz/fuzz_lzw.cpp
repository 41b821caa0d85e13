// libFuzzer target of the LZW codec (scripts/fuzz-lzw.sh builds and runs it).
#include <cstdio>
#include <cstdlib>

#include "tests/tools/CompactaFichero/caso_lzw.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t n) {
  const std::string fallo = qz::prueba::lzw::CasoLzw(datos, n);
  if (!fallo.empty()) {
    std::fprintf(stderr, "LZW case failed: %s\n", fallo.c_str());
    std::abort();
  }
  return 0;
}
