// Which files of the comments directory are a data file's comments. The
// list, the deletion of a data file and the comments command all ask here,
// so that a comment the list shows is one the deletion removes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class CPerfilesQZ;

namespace qz::flujo {

// A data file's comments are named "<fichero>.<author>.<yyyymmdd_hhmmss>.com.p7b",
// the data file's name and the ending compared without regard to case (a
// file copied in again under another case is the same file). The author is
// a user's alias and may hold dots; but "PAGOS.TXT.BAK.ana.<stamp>.com.p7b"
// reads either as ana's comment on "PAGOS.TXT.BAK" or as one by "BAK.ana"
// on "PAGOS.TXT": an author with a dot is taken only when a user of the
// profiles has that alias, so a file's comments never take another file's.
class ComentariosDeDatos {
 public:
  // The aliases with a dot of the users of `perfiles`.
  explicit ComentariosDeDatos(CPerfilesQZ& perfiles);
  explicit ComentariosDeDatos(std::vector<std::string> aliasConPunto) : aliasConPunto_(std::move(aliasConPunto)) {}

  // Whether `nombre` (a name in the comments directory) is a comment on the
  // data file named `fichero`; its author, as the name writes it, into
  // `autor`.
  bool EsDe(std::string_view nombre, std::string_view fichero, std::string* autor = nullptr) const;

 private:
  std::vector<std::string> aliasConPunto_;
};

}  // namespace qz::flujo
