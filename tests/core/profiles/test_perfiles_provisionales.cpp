// The scratch directory of the tools that rewrite profile files whole,
// where another administrator may write: what this run made is reached
// through the directory it made, never through whatever took its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "core/profiles/PerfilesProvisionales.h"
#include "platform/ficheros.h"
#include "tests/support/instalacion.h"

namespace {

using qz::prueba::InstalacionTemporal;

std::vector<std::string> Nombres(const std::string& directorio) {
  std::vector<std::string> r;
  for (const auto& e : qz::ficheros::BuscaFicheros(directorio, "*")) r.push_back(e.nombre);
  return r;
}

TEST(PerfilesProvisionales, AScratchDirectorySwappedForALinkIsNeitherWrittenNorEmptiedThrough) {
  InstalacionTemporal inst;
  const std::string perfiles = inst.Perfiles();
  ASSERT_EQ(::chmod(perfiles.c_str(), 02770), 0);  // as installed: the administrators write it
  inst.Escribe("ajeno/guardado", "GUARDADO");
  inst.Escribe(perfiles + "/userqz.cfg", "ANTIGUO");
  {
    qz::perfiles::PerfilesProvisionales nuevos(perfiles, "Prueba.tmp");
    ASSERT_EQ(nuevos.Prepara(), 0);
    // Another administrator puts a link to a directory of someone else's in
    // the scratch directory's place.
    ASSERT_EQ(::rename((perfiles + "/Prueba.tmp").c_str(), (perfiles + "/Prueba.apartado").c_str()), 0);
    ASSERT_EQ(::symlink(inst.Ruta("ajeno").c_str(), (perfiles + "/Prueba.tmp").c_str()), 0);
    EXPECT_EQ(nuevos.Crea("userqz.cfg"), 0);
    EXPECT_EQ(nuevos.Crea("resto.cfg"), 0);
    EXPECT_EQ(nuevos.Coloca("userqz.cfg"), 0);
  }
  EXPECT_EQ(Nombres(inst.Ruta("ajeno")), std::vector<std::string>{"guardado"});
  EXPECT_EQ(inst.Lee("ajeno/guardado"), "GUARDADO");
  EXPECT_EQ(inst.Lee(perfiles + "/userqz.cfg"), "") << "the run's own new file is in place";
  EXPECT_EQ(Nombres(perfiles + "/Prueba.apartado"), std::vector<std::string>{}) << "its scratch files are gone";
  struct stat st {};
  ASSERT_EQ(::lstat((perfiles + "/Prueba.tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link is left as it was";
}

}  // namespace
