// Command-line arguments as the system's text. A person types them at a
// UTF-8 terminal; the workflow, the server and stored scripts pass cp1252
// bytes (the system's own text, as the profiles hold it). Both must reach
// the program as the same cp1252 text.
#pragma once

#include <string>
#include <string_view>

namespace qz::texto {

// An argument that is valid UTF-8 is taken as UTF-8 and converted to
// cp1252 (characters cp1252 cannot hold become '?'); any other is already
// cp1252 and is kept as it is. Plain ASCII is the same either way. A cp1252
// text whose bytes happen to form valid UTF-8 (such as "Ã©") is read as
// UTF-8: no name or DN of the system looks like that.
std::string ArgumentoCp1252(std::string_view argumento);

}  // namespace qz::texto
