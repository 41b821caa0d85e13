// A digest of a test's output (a report, a PDF) to compare it with the one
// a program gave before without keeping that output in the tree.
#pragma once

#include <cstdint>
#include <string_view>

namespace qz::prueba {

// FNV-1a, 64 bits: enough to tell any change of an output.
inline std::uint64_t Huella(std::string_view texto) {
  std::uint64_t h = 1469598103934665603ULL;
  for (unsigned char c : texto) {
    h ^= c;
    h *= 1099511628211ULL;
  }
  return h;
}

}  // namespace qz::prueba
