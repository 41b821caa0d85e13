// Several accounts share an installation: the services' account and the
// members of its group work in the same profiles and application
// directories (mode 2770, group of the services' account). What one of them
// creates there must stay usable by the others whatever umask its creator
// runs with, so a directory or file made in a shared directory gets for its
// group the rights its owner has (search and write a directory, read and
// write a file), and a new directory gives others no more than its parent
// does: made in a 2770 directory it is 2770 too. A directory is shared
// when its group may write in it; nothing is widened anywhere else.
#pragma once

#include <string>
#include <string_view>

namespace qz::perfiles {

// True when the group of the directory may write in it.
bool DirectorioCompartido(const std::string& directorio);

// Gives the group of a file or directory that this process has just made
// the rights its owner has, when the directory that holds it is shared (a
// directory also loses for others what its parent does not give them).
// False with errno set when it could not be done there; true otherwise
// (nothing to do included).
bool DaDerechosGrupo(const std::string& ruta);
// The same for an open file in `directorio`.
bool DaDerechosGrupo(int fd, const std::string& directorio);

// Creates the directory and the missing ones above it, each new one with
// its group's rights when it is made in a shared directory. True when the
// directory exists afterwards; false with the reason in *error (an errno
// value) otherwise.
bool CreaDirectoriosCompartidos(const std::string& ruta, int* error = nullptr);

// Writes a whole file (qz::ficheros::EscribeAtomico) that gets its group's
// rights when it lies in a shared directory.
bool EscribeCompartido(const std::string& ruta, std::string_view datos, int* error = nullptr);
// Copies a file (qz::ficheros::CopiaFichero, same result) likewise.
int CopiaCompartida(const std::string& origen, const std::string& destino, bool fallarSiExiste);

}  // namespace qz::perfiles
