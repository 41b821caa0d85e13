// The record reader of each viewer that has one: what "-pdf" reads the file
// with, and what the viewer dialogs render.
#pragma once

#include <memory>

#include "apps/viewers/shell/ConstantesVisores.h"
#include "formats/lectores/Lector.h"

namespace qz::visores {

// A new reader for the viewer, or null while the viewer has none.
std::unique_ptr<qz::lectores::CLectorRegistros> CreaLector(const ConstantesVisor& visor);

}  // namespace qz::visores
