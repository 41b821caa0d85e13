// The store keeps the bytes of a profile file it has read and answers the
// next looks from them while the file stays the same. Whatever changes the
// file, in this process or another, however soon after the read and
// whether or not it keeps the size and dates, the next look sees it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

#include "core/profiles/PerfilesQZ.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/profiles/procesos_prueba.h"
#include "tests/support/instalacion.h"

using namespace qz::prueba;

namespace {

constexpr std::size_t kRanura = sizeof(t_Usuario) + 1;

std::string Correo(CPerfilesQZ& p, const char* alias) {
  t_Usuario u{};
  return p.LeerUsuario(alias, &u) == 1 ? std::string(Texto(u.szEmail)) : "<none>";
}

struct timespec Modificado(const std::string& ruta) {
  struct stat st {};
  ::stat(ruta.c_str(), &st);
  return st.st_mtim;
}

void PonModificado(const std::string& ruta, const struct timespec& t) {
  const struct timespec tiempos[2] = {t, t};
  ASSERT_EQ(::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0), 0);
}

// The second user's mail address, written over its field in `ruta`.
bool EscribeCorreoCrudo(const std::string& ruta, const std::string& correo) {
  const int fd = ::open(ruta.c_str(), O_WRONLY);
  if (fd < 0) return false;
  char campo[sizeof(t_Usuario::szEmail)] = {};
  correo.copy(campo, sizeof campo - 1);
  const bool ok =
      ::pwrite(fd, campo, sizeof campo, static_cast<off_t>(kRanura + offsetof(t_Usuario, szEmail))) ==
      static_cast<ssize_t>(sizeof campo);
  ::close(fd);
  return ok;
}

}  // namespace

TEST(LecturaGuardada, EveryChangeOfTheFileIsSeenByTheNextLook) {
  struct Caso {
    const char* que;
    bool otroProceso;
    // Changes U1's address to "nuevo@empresa.test" in the users file.
    std::function<bool(const std::string& ruta)> cambia;
  };
  const Caso casos[] = {
      {"rewritten in place through the store by another process", true,
       [](const std::string&) {
         CPerfilesQZ p;
         const t_Usuario antes = Usuario("U1", 0);
         t_Usuario despues = Usuario("U1", 0);
         PonTexto(despues.szEmail, "nuevo@empresa.test");
         p.ModificarUsuario(&antes, &despues);
         return true;
       }},
      // Same size, same modification time: only the change time and the
      // bytes tell.
      {"rewritten in place by another program that puts the date back", true,
       [](const std::string& ruta) {
         const struct timespec antes = Modificado(ruta);
         if (!EscribeCorreoCrudo(ruta, "nuevo@empresa.test")) return false;
         const struct timespec tiempos[2] = {antes, antes};
         return ::utimensat(AT_FDCWD, ruta.c_str(), tiempos, 0) == 0;
       }},
      {"replaced by rename with a file of the same size and dates", true,
       [](const std::string& ruta) {
         const std::string nuevo = ruta + ".nuevo";
         std::FILE* f = std::fopen(nuevo.c_str(), "wb");
         std::FILE* o = std::fopen(ruta.c_str(), "rb");
         if (f == nullptr || o == nullptr) return false;
         char b[4096];
         for (std::size_t n; (n = std::fread(b, 1, sizeof b, o)) > 0;) std::fwrite(b, 1, n, f);
         std::fclose(o);
         std::fclose(f);
         if (!EscribeCorreoCrudo(nuevo, "nuevo@empresa.test")) return false;
         const struct timespec antes = Modificado(ruta);
         const struct timespec tiempos[2] = {antes, antes};
         return ::utimensat(AT_FDCWD, nuevo.c_str(), tiempos, 0) == 0 && ::rename(nuevo.c_str(), ruta.c_str()) == 0;
       }},
      {"rewritten in place through the store by this process", false,
       [](const std::string&) {
         CPerfilesQZ p;
         const t_Usuario antes = Usuario("U1", 0);
         t_Usuario despues = Usuario("U1", 0);
         PonTexto(despues.szEmail, "nuevo@empresa.test");
         p.ModificarUsuario(&antes, &despues);
         return true;
       }},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    InstalacionTemporal inst;
    const std::string ruta = inst.Perfiles() + "/userqz.cfg";
    CPerfilesQZ p;
    for (const char* alias : {"U0", "U1", "U2"}) {
      const t_Usuario u = Usuario(alias, 0);
      ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
    }
    // A file in place for a minute: its bytes are kept by the first look.
    struct timespec haceUnMinuto = Modificado(ruta);
    haceUnMinuto.tv_sec -= 60;
    PonModificado(ruta, haceUnMinuto);
    ASSERT_EQ(Correo(p, "U1"), "U1@empresa.test");
    ASSERT_EQ(Correo(p, "U2"), "U2@empresa.test");

    if (caso.otroProceso) {
      const std::vector<int> codigos = EnProcesos(1, [&](int) { return caso.cambia(ruta) ? 0 : 1; });
      ASSERT_EQ(codigos, std::vector<int>{0});
    } else {
      ASSERT_TRUE(caso.cambia(ruta));
    }
    EXPECT_EQ(Correo(p, "U1"), "nuevo@empresa.test");
    EXPECT_EQ(Correo(p, "U2"), "U2@empresa.test");
    // A second object of the same process looks in the same kept bytes.
    CPerfilesQZ otro;
    EXPECT_EQ(Correo(otro, "U1"), "nuevo@empresa.test");
  }
}
