// Whom the profiles may be trusted from.
//
// The profiles steer what the services' account and root do: which files
// the automatic signer signs and moves, which command runs after an
// enabling, who signs as whom. They are configuration those accounts
// execute, like sudoers or a daemon's own configuration, so a program that
// acts on them as the account or as root believes a profile only when
// nobody else could have written it: the file and every directory from it
// up to '/' may be written by root, the services' account and the
// installation's administrators (the group the registry value
// "GrupoAdministradores" names, "quillexqz-admin" by default) and by
// nobody else, by the mode bits or by an ACL entry, as sshd's StrictModes
// refuses an authorized_keys that others may write. A file's owner counts
// as a writer (it may give itself the right at any time): it must be root,
// the account, an administrator or the process's own user. A directory
// others may write counts only when it is sticky and the next name in it
// is one of theirs (as /tmp with a root-owned directory in it): nobody
// else may then rename or remove that name (platform/confianza walks the
// path).
#pragma once

#include <string>
#include <vector>

#include "platform/confianza.h"
#include "platform/proceso.h"

namespace qz::perfiles {

inline constexpr const char* kValorGrupoAdministradores = "GrupoAdministradores";
inline constexpr const char* kGrupoAdministradoresPorDefecto = "quillexqz-admin";

// The administrators' group: the registry value, else the default.
std::string NombreGrupoAdministradores();

// The profile files, by their names in the profiles directory.
const std::vector<std::string>& FicherosPerfiles();

// The rule above for the platform's walk (platform/confianza): root, the
// services' account, the administrators (their group, and each member of
// it) and this process's own user write; links of any of them are
// followed.
qz::confianza::Escritores EscritoresDePerfiles();

// Whether `relativa` (a name or a path below `raiz`; empty for `raiz`
// itself) and every directory from it up to '/' may be written by nobody
// but root, the services' account and the administrators' group. A name
// below `raiz` that is not there is trusted (nothing is read from it); a
// symbolic link below `raiz` is not, and one on the way to `raiz` only
// when one of them owns it. On false *motivo gets why, in Spanish, naming
// the path and the line root runs to mend it.
bool RutaDeConfianza(const std::string& raiz, const std::string& relativa, std::string* motivo);

// The same for this installation's profiles: the profiles directory and
// every profile file in it. On false *motivo gets the whole refusal a
// program logs and prints.
bool PerfilesDeConfianza(std::string* motivo);

// Whether this process may write every profile: the profiles directory
// and each profile file there. A change of the profiles writes several of
// them, so an editor asks this before it writes anything and never leaves
// half a change behind. On false *texto gets the refusal to show: who may
// write the profiles, and how an operator makes someone an administrator.
bool PuedeEscribirPerfiles(std::string* texto);

// Whether this process runs as root or as the services' account: the
// identities that act on the profiles for everyone, and check them first.
bool ProcesoDeServicio();

// Runs an application's post-enabling command (split without a shell).
// Only from trusted profiles: otherwise it does not start and the result's
// textoError says why. Its program is looked up as every program is
// (platform/proceso), the profiles' writers counting as trusted owners. Never as root: a process running as root runs it as
// the services' account, with no capability and no gain of rights through
// anything it starts (no-new-privileges); when that account is root itself
// or missing it does not start either. A program named with a relative
// directory is the installation directory's, wherever the caller runs.
qz::proceso::ResultadoEjecucion EjecutaProcesoPosterior(const std::string& comando,
                                                        qz::proceso::OpcionesEjecucion opciones = {});

}  // namespace qz::perfiles
