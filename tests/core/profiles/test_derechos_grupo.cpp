// What the system makes in a directory its group may write keeps the
// owner's rights for the group whatever the umask, and a directory made
// there gives others nothing; nothing is widened in any other directory.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "core/profiles/DerechosGrupo.h"
#include "platform/ficheros.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/support/instalacion.h"

namespace qz::prueba {
namespace {

mode_t Modo(const std::string& ruta) {
  struct stat st {};
  EXPECT_EQ(::stat(ruta.c_str(), &st), 0) << ruta;
  return st.st_mode & 07777;
}

TEST(DerechosGrupo, LoQueSeCreaEnUnDirectorioCompartidoEsDelGrupo) {
  InstalacionTemporal inst;
  const UmaskPrueba umask(022);
  const struct {
    const char* caso;
    mode_t modoPadre;
    mode_t directorios, fichero;  // what the made directories and a file 0644 end with
  } casos[] = {
      {"shared, setgid", 02770, 02770, 0664},
      {"shared", 0770, 0770, 0664},
      {"shared, readable by all", 02775, 02770, 0664},  // a directory made there is never others
      {"not shared", 0755, 0755, 0644},
      {"private", 0700, 0755, 0644},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    const std::string padre = inst.Raiz() + "/" + std::to_string(c.modoPadre);
    ASSERT_TRUE(qz::ficheros::CreaDirectorios(padre));
    ASSERT_EQ(::chmod(padre.c_str(), c.modoPadre), 0);

    int error = -1;
    ASSERT_TRUE(qz::perfiles::CreaDirectoriosCompartidos(padre + "/TMP.XD/sub", &error));
    EXPECT_EQ(error, 0);
    EXPECT_EQ(Modo(padre + "/TMP.XD"), c.directorios);
    EXPECT_EQ(Modo(padre + "/TMP.XD/sub"), c.directorios);
    EXPECT_EQ(Modo(padre), c.modoPadre) << "an existing directory is left as it is";

    inst.Escribe(padre + "/control.ctrl", "00 \n");
    ASSERT_EQ(::chmod((padre + "/control.ctrl").c_str(), 0644), 0);
    EXPECT_TRUE(qz::perfiles::DaDerechosGrupo(padre + "/control.ctrl"));
    EXPECT_EQ(Modo(padre + "/control.ctrl"), c.fichero);
  }

  // A path that cannot be a directory says why.
  inst.Escribe(inst.Raiz() + "/fichero", "x");
  int error = 0;
  EXPECT_FALSE(qz::perfiles::CreaDirectoriosCompartidos(inst.Raiz() + "/fichero/TMP.XD", &error));
  EXPECT_EQ(error, ENOTDIR);
}

// A member may swap the name just written for a link between the write and
// the change of rights: what the link points at keeps its own.
TEST(DerechosGrupo, UnEnlaceEnElDirectorioCompartidoNoAmpliaLoQueSenala) {
  InstalacionTemporal inst;
  const UmaskPrueba umask(022);
  inst.Escribe("secreto/clave", "CLAVE");
  ASSERT_EQ(::chmod(inst.Ruta("secreto/clave").c_str(), 0600), 0);
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(inst.Ruta("compartido")));
  ASSERT_EQ(::chmod(inst.Ruta("compartido").c_str(), 02770), 0);
  ASSERT_EQ(::symlink(inst.Ruta("secreto/clave").c_str(), inst.Ruta("compartido/control.ctrl").c_str()), 0);
  EXPECT_FALSE(qz::perfiles::DaDerechosGrupo(inst.Ruta("compartido/control.ctrl")));
  EXPECT_EQ(Modo(inst.Ruta("secreto/clave")), 0600u);
}

}  // namespace
}  // namespace qz::prueba
