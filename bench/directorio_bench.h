// A temporary directory of a benchmark program, in the temporary directory
// (TMPDIR, else /tmp; `make bench` gives each program one of its own),
// removed with everything in it when the object ends: a static one when
// the program exits.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace qz::bench {

class DirectorioBench {
 public:
  explicit DirectorioBench(const std::string& prefijo) {
    std::string plantilla = (std::filesystem::temp_directory_path() / (prefijo + ".XXXXXX")).string();
    if (::mkdtemp(plantilla.data()) == nullptr) std::abort();
    ruta_ = plantilla;
  }
  ~DirectorioBench() {
    std::error_code e;
    std::filesystem::remove_all(ruta_, e);
  }
  DirectorioBench(const DirectorioBench&) = delete;
  DirectorioBench& operator=(const DirectorioBench&) = delete;

  const std::string& Ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

}  // namespace qz::bench
