// The records an earlier layout left in an installation's profiles
// directory, taken over by the installation.
//
// Earlier versions let the members write the profiles directory (mode
// 2770), so the secure log userqz.log and the directories log/,
// log/Comentarios/, log-rec/ and avisos/ that the installation's lines now
// make there were made by the members' own programs: they are the
// members', as are the profile files they saved there (any member could).
// The lines give those names to the services' account, but a
// name another user owns is never handed over as it is: a file of his
// keeps whatever descriptor he holds open on it, and a directory of his
// carries his rights and whatever he put on it. So root takes each one
// over by a copy of its own made in its place: a file's bytes copied
// into a new file, every byte kept; a directory made anew, with every
// entry of the old one moved into it as it is (the members' records in
// it stay theirs, as the layout has them). What is not a plain file or
// directory (a link, a FIFO, a socket, a device, a file with a second
// name) is not taken over at all: root moves it aside, never removes it.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qz::traspaso {

// A name of the installation's in the profiles directory: one its lines
// make, or a profile file.
struct Nombre {
  std::string nombre;  // one component, or a path below the directory
  bool directorio = false;
  mode_t modo = 0;  // the mode a copy gets (its line's, for a name one makes)
  // Whose it is taken as it is (root's, the account's, whoever installs;
  // a profile file also an administrator's).
  std::function<bool(uid_t)> propios;
};

// What the installation does with what is at a name.
enum class Trato {
  Nada,    // nothing is there: the line makes it
  Propio,  // one of its `propios` owns it: taken as it is
  Toma,    // another user's plain file or directory: taken over
  Aparta,  // anything else of another user's: refused, root moves it aside
};
struct Juicio {
  Trato trato = Trato::Nada;
  // Aparta: what it is and root's line that moves it aside.
  std::string motivo;
};

// The verdict on `st`, what lstat found at `ruta`, the name `n` of the
// profiles directory.
Juicio Juzga(const struct stat& st, const std::string& ruta, const Nombre& n);

struct Tomado {
  std::string ruta;
  uid_t de = 0;  // whose it was
};

// Takes over, as root, each name of `nombres` (in order: a directory
// before the names below it) in `directorio` (a path with no link of
// anyone's but root's on its way: the profiles directory as the judge
// found it) that Juzga says is to be taken: the copy is made
// `uid`:`gid` with the name's mode, in place of the original, and what
// was taken is added to `tomados`. Before anything is taken the
// directory's group and others lose their right to write it (the lines
// give it 2750), so that no member renames a name while it is taken.
// False with `error` set when something is found that is not to be taken
// (what Juzga refuses; also when it changes meanwhile) or a step fails:
// what was taken until then stays taken, the rest as it was.
bool TomaRegistros(const std::string& directorio, const std::vector<Nombre>& nombres, uid_t uid, gid_t gid,
                   std::vector<Tomado>& tomados, std::string& error);

}  // namespace qz::traspaso
