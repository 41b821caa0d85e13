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
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "tests/core/profiles/perfiles_prueba.h"
#include "tests/core/profiles/procesos_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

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

// Users U0, U1 and U2, each with its own mail address.
void TresUsuarios(CPerfilesQZ& p) {
  for (const char* alias : {"U0", "U1", "U2"}) {
    const t_Usuario u = Usuario(alias, 0);
    ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
  }
}

bool PorElAlmacen(const std::string&) {
  CPerfilesQZ p;
  const t_Usuario antes = Usuario("U1", 0);
  t_Usuario despues = Usuario("U1", 0);
  PonTexto(despues.szEmail, "nuevo@empresa.test");
  p.ModificarUsuario(&antes, &despues);
  return true;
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
       PorElAlmacen},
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
       PorElAlmacen},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    InstalacionTemporal inst;
    const std::string ruta = inst.Perfiles() + "/userqz.cfg";
    CPerfilesQZ p;
    ASSERT_NO_FATAL_FAILURE(TresUsuarios(p));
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

namespace {

// The bytes of a reader's records, and the free slot it left remembered.
template <class T>
std::string Bytes(T* lista, int n) {
  const std::string r(reinterpret_cast<const char*>(lista), sizeof(T) * static_cast<std::size_t>(n > 0 ? n : 0));
  std::free(lista);
  return std::to_string(n) + " records #" + std::to_string(std::hash<std::string>{}(r)) + " free ";
}

std::vector<std::string> Respuestas(CPerfilesQZ& p) {
  using qz::perfiles::Fichero;
  using qz::perfiles::MemoriaLibre;
  std::vector<std::string> r;
  // What each look left remembered, forgotten again before the next one.
  const auto libres = [] {
    std::string s;
    for (Fichero f : {Fichero::Usuarios, Fichero::Aplicaciones, Fichero::Grupos, Fichero::Relaciones,
                      Fichero::Condiciones}) {
      s += std::to_string(MemoriaLibre(f)) + ",";
      qz::perfiles::RecuerdaLibre(f, -1);
    }
    return s;
  };
  libres();
  for (const char* alias : {"ANA", "LUIS", "BORRADO", "NADIE", ""}) {
    t_Usuario u{};
    u.iTipo = 2;
    PonTexto(u.szAlias, alias);
    t_Usuario* lu = nullptr;
    const int nu = p.LeerUsuarios(&u, &lu);
    r.push_back(std::string("users ") + alias + " " + Bytes(lu, nu) + libres());
    for (const char* app : {"NOMINAS", "COBROS", "VIEJA", ""}) {
      t_RelUsuarioGrupoAplicacion f{};
      PonTexto(f.szUsuario, alias);
      PonTexto(f.szAplicacion, app);
      t_RelUsuarioGrupoAplicacion* lr = nullptr;
      const int nr = p.LeerRelUsuarioGrupoAplicacion(&f, &lr);
      r.push_back(std::string("relations ") + alias + "/" + app + " " + Bytes(lr, nr) + libres());
    }
  }
  for (const char* app : {"NOMINAS", "COBROS", "VIEJA", "NINGUNA", ""}) {
    t_Aplicacion a{};
    a.iSentido = 11;
    PonTexto(a.szNombre, app);
    t_Aplicacion* la = nullptr;
    const int na = p.LeerAplicaciones(&a, &la);
    r.push_back(std::string("applications ") + app + " " + Bytes(la, na) + libres());
    t_RelGrupoAplicacion g{};
    PonTexto(g.szAplicacion, app);
    t_RelGrupoAplicacion* lg = nullptr;
    const int ng = p.LeerRelGrupoAplicacion(&g, &lg);
    r.push_back(std::string("groups ") + app + " " + Bytes(lg, ng) + libres());
    t_Condicion* lc = nullptr;
    const int nc = p.LeerCondicionesAplicacion(app, &lc);
    r.push_back(std::string("conditions ") + app + " " + Bytes(lc, nc) + libres());
  }
  return r;
}

}  // namespace

// Kept bytes answer by key through an index: every reader gives the same
// records in the same order, and leaves the same free slot remembered, as a
// read of the whole file does (deleted slots, repeated keys and empty
// filters included).
TEST(LecturaGuardada, KeptBytesAnswerAsAWholeRead) {
  InstalacionTemporal inst;
  GuionMensajes guion;  // the deletions' notices
  guion.PermiteOtros();
  CPerfilesQZ p;
  for (const char* alias : {"ANA", "BORRADO", "LUIS"}) {
    const t_Usuario u = Usuario(alias, 0);
    ASSERT_EQ(p.InsertarUsuario(&u, true), 1);
  }
  for (const char* app : {"NOMINAS", "VIEJA", "COBROS"}) {
    const t_Aplicacion a = Aplicacion(app, 3);
    ASSERT_EQ(p.InsertarAplicacion(&a, true), 1);
    const t_RelGrupoAplicacion g = Grupo("G1", app);
    ASSERT_EQ(p.InsertarRelGrupoAplicacion(&g, true), 1);
    const t_Condicion c = Condicion(app, "ANA, LUIS", 2);
    ASSERT_EQ(p.InsertarCondicion(&c), 1);
  }
  for (const char* alias : {"ANA", "LUIS", "BORRADO", "ANA"})
    for (const char* app : {"NOMINAS", "COBROS", "VIEJA"}) {
      const t_RelUsuarioGrupoAplicacion r = Relacion(alias, "G1", app);
      ASSERT_EQ(p.InsertarRelUsuarioGrupoAplicacion(&r, true), 1);
    }
  const t_Usuario borrado = Usuario("BORRADO", 0);
  p.EliminarUsuario(&borrado);
  const t_Aplicacion vieja = Aplicacion("VIEJA", 3);
  p.EliminarAplicacion(&vieja);

  // Files just written: every look reads the whole file.
  const std::vector<std::string> leidas = Respuestas(p);
  for (const char* f : {"userqz.cfg", "aplicqz.cfg", "aplicgroupqz.cfg", "aplicgroupuserqz.cfg", "condicqz.cfg"}) {
    const std::string ruta = inst.Perfiles() + "/" + f;
    struct timespec t = Modificado(ruta);
    t.tv_sec -= 60;
    PonModificado(ruta, t);
  }
  // Kept: the first round keeps, the second answers from what was kept.
  EXPECT_EQ(Respuestas(p), leidas);
  EXPECT_EQ(Respuestas(p), leidas);
}

// One answer computed from many looks (an application's state over its
// files) reads each profile file once: inside the scope a file changed by
// another process keeps the bytes of the first look, a change through the
// store on this thread is seen at once, and after the scope every look
// reads the file again.
TEST(LecturaUnica, OneLookPerFileUntilThisThreadChangesIt) {
  InstalacionTemporal inst;
  const std::string ruta = inst.Perfiles() + "/userqz.cfg";
  CPerfilesQZ p;
  ASSERT_NO_FATAL_FAILURE(TresUsuarios(p));
  const auto otroProceso = [&](const char* correo) {
    const std::vector<int> codigos = EnProcesos(1, [&](int) { return EscribeCorreoCrudo(ruta, correo) ? 0 : 1; });
    ASSERT_EQ(codigos, std::vector<int>{0});
  };
  {
    qz::perfiles::LecturaUnicaPerfiles lectura;
    ASSERT_EQ(Correo(p, "U1"), "U1@empresa.test");
    otroProceso("otro@empresa.test");
    EXPECT_EQ(Correo(p, "U1"), "U1@empresa.test");
    {
      qz::perfiles::LecturaUnicaPerfiles anidada;
      EXPECT_EQ(Correo(p, "U1"), "U1@empresa.test");
    }
    EXPECT_EQ(Correo(p, "U1"), "U1@empresa.test") << "an inner scope's end forgets nothing";
    t_Usuario antes = Usuario("U2", 0), despues = Usuario("U2", 0);
    PonTexto(despues.szEmail, "U2-nuevo@empresa.test");
    p.ModificarUsuario(&antes, &despues);
    EXPECT_EQ(Correo(p, "U2"), "U2-nuevo@empresa.test");
    EXPECT_EQ(Correo(p, "U1"), "otro@empresa.test");
    otroProceso("tercero@empresa.test");
  }
  EXPECT_EQ(Correo(p, "U1"), "tercero@empresa.test");
}
