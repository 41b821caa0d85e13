// The text a user's key signs at login, and the signature is verified
// against, to prove that the person at the keyboard holds the key of the
// certificate chosen. The user and the administrator programs use this one
// constant: 14 ASCII characters.
#pragma once

#include <cstddef>

namespace qz {

inline constexpr char kTextoPruebaClave[] = "QuillexQZ-Auth";
inline constexpr std::size_t kLongitudPruebaClave = sizeof kTextoPruebaClave - 1;
static_assert(kLongitudPruebaClave == 14);

}  // namespace qz
