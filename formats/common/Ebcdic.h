// EBCDIC code page 284 to ISO 8859-1, the only direction bank files need.
#pragma once

#include "platform/ebcdic.h"

namespace qz::formatos {

using qz::ebcdic::ConvierteEbcdicEnSitio;
using qz::ebcdic::kEbcdic284ALatin1;

}  // namespace qz::formatos
