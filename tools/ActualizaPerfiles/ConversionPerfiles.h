// The records of the earlier versions turned into the current ones.
#pragma once

#include <string>
#include <string_view>

#include "core/profiles/PerfilesAntiguos.h"
#include "core/profiles/RegistrosPerfiles.h"

namespace qz::actualiza {

// The generation of the application records an installation holds.
enum class Version { Anterior510, V510, V511 };

// Viewers whose program was renamed; any other text stays as it is.
std::string RenombraVisualizador(std::string_view visor);
// The signature mode of a 5.1.x XAdES application from its mode label;
// empty for a label the versions never wrote.
std::string ModoXades(std::string_view etiqueta);
// The template of a 5.1.x XAdES application (direction 6 or 8): the policy
// files of that version are replaced by their successors in the same
// directory; any other template is dropped.
std::string PlantillaXades510(int sentido, std::string_view plantilla);

t_Usuario ConvierteUsuario(const t_UsuarioAntiguo& antiguo);
// `a`: an application of any earlier version (the oldest one in the first
// part of the record, the rest zero). `dirInstalacion`: where the XAdES
// templates of the installation are, for the oldest signing XAdES kind.
t_Aplicacion ConvierteAplicacion(const t_Aplicacion510& a, Version version, const std::string& dirInstalacion);
t_RelUsuarioGrupoAplicacion ConvierteRelacion(const t_RelUsuarioGrupoAplicacionAntigua& antigua);

}  // namespace qz::actualiza
