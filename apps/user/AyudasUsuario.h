// Small helpers of the user program's classes.
#pragma once

#include <cstddef>
#include <string>

#include "core/profiles/RegistrosPerfiles.h"

namespace qz::usuario {

// A fixed-width profile field as a text of its own.
template <std::size_t N>
std::string Texto(const char (&campo)[N]) {
  return std::string(qz::perfiles::Texto(campo));
}

}  // namespace qz::usuario
