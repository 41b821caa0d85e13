// Whether a path may be believed: whether anyone but the writers a program
// trusts could have put there what it finds, as sshd's StrictModes decides
// for an authorized_keys file.
//
// Root and the services' account execute what they find at some paths: the
// programs they start, the profiles that say which command runs and who
// signs as whom. A name is only as safe as every directory above it: whoever
// may write a directory on the way may rename, replace or add any name
// below it. So every component from '/' down to the object is checked:
// owned by one of the trusted writers, and writable (by the mode bits or an
// ACL entry) by nobody else. A directory others may write counts only when
// it has the sticky bit and the next component is owned by a trusted
// writer (as /tmp with a root-owned directory in it): nobody else may then
// rename or remove that component. A character device of root's at the end
// is judged by the directories above, not by its mode: what it gives is the
// kernel's (/dev/null, which anyone may write). Any other device node (a
// block device, whose content is whoever writes it; a device of another
// owner's, handed to that owner), a FIFO or a socket is judged by its
// owner and mode as any file. A symbolic link is followed only under the
// rule the caller gives.
//
// Every refusal names the path and what root runs to mend it: one line
// (the chown, chmod or setfacl line) that takes away every right the
// refusal found, so that no second refusal of the same object follows it;
// in Spanish. Each name on that line is put as a shell reads it back byte
// for byte (texto::PalabraShell), so that root may paste it whatever the
// name holds; a name no line can give is left to root to mend by hand.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>

namespace qz::confianza {

// Who may write what is believed.
struct Escritores {
  // May own a component and write it. Root always may.
  std::function<bool(uid_t)> usuario;
  // A group whose members may write a component (none when empty).
  std::function<bool(gid_t)> grupo;
  // A symbolic link is followed only when it and every directory on the
  // way to it are root's, and everything it leads to is root's too (the
  // rule for programs); otherwise when its owner is one of `usuario`.
  bool enlacesSoloDeRoot = false;
  // What is believed is what the file says (the registry and its record):
  // a file or link of someone else's is only ever removed in a mend, never
  // taken over, which would make their words root's.
  bool ajenoSoloSeBorra = false;
  // The object at the end is judged by its owner alone: who else may write
  // in it is its use (an application's directory, which the members fill),
  // while nothing above it may be replaced by anyone else.
  bool ultimoPorDueno = false;
};

struct Comprobacion {
  enum class Estado {
    Confia,    // found, and every component passed
    Falta,     // a component is not there (nothing is read from it)
    NoConfia,  // a component failed: `motivo` says which and why
  };
  Estado estado = Estado::Falta;
  std::string motivo;
  bool faltaDebajo = false;  // Falta: the missing name lies in `debajo`
  // NoConfia: what was refused is a symbolic link where none is followed
  // (in `debajo`): being a link is the whole fault, and `motivo` gives no
  // mend of its own.
  bool porEnlace = false;
  // NoConfia: why, without root's line (`motivo` is this and the line),
  // and the path of the component refused, as walked (the links before it
  // followed); `enElUltimo` when that component is the object itself, not
  // a directory on the way to it.
  std::string causa;
  std::string rechazado;
  bool enElUltimo = false;
  // Confia: the path walked to what was found, every link followed (the
  // directory a link led to, when the object is one).
  std::string real;
  struct stat st {};  // what was found (Confia)
};

// Walks `ruta` (absolute, or relative to the current directory, whose own
// path is walked from '/' too) and then `debajo` (a path below it, empty
// for `ruta` itself), checking every component as above. In `debajo` no
// symbolic link is followed at all.
Comprobacion Comprueba(const std::string& ruta, const std::string& debajo, const Escritores& escritores);

// The first directory above `ruta` that this process may not search, as
// the kernel decides it, with root's line (chmod a+x): what every user's
// programs must reach. The links on the way are followed as the kernel
// follows them, so the directory named is the one that blocks, never a
// link to it (whose mode is not the directory's). Empty when it may search
// them all.
std::string SinPaso(const std::string& ruta);

// Root's mend as every refusal gives it: " (COMO: LINEA)", LINEA made with
// texto::OrdenShell; without a line (a name no line can give), that root
// mends it by hand.
std::string ArregloDeRoot(const char* como, const std::optional<std::string>& linea);

}  // namespace qz::confianza
