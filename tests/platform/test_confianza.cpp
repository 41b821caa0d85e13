#include "platform/confianza.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "tests/support/instalacion.h"

namespace {

namespace fs = std::filesystem;
using qz::confianza::Comprobacion;

// The caller alone (and root) writes what is believed.
qz::confianza::Escritores SoloYo() {
  qz::confianza::Escritores e;
  e.usuario = [](uid_t uid) { return uid == ::geteuid(); };
  return e;
}

}  // namespace

// A refusal names the component it refused apart from root's line, and
// whether that component is the object itself or a directory on the way,
// so that a caller that mends otherwise (choosing another directory) can
// say the why alone; a link refused for being one says so, and only then.
TEST(Confianza, WhatIsRefusedIsNamedApartFromItsMend) {
  qz::prueba::InstalacionTemporal inst;
  const std::string raiz = inst.Raiz() + "/conf";
  struct Caso {
    const char* nombre;
    std::function<void()> prepara;
    std::string ruta, debajo;
    std::string rechazado;  // empty: believed
    bool enElUltimo = false;
    bool porEnlace = false;
    std::string causa;
    bool conArreglo = false;  // motivo is causa and root's line
  };
  const Caso casos[] = {
      {"a link below, where none is followed",
       [&] { fs::create_symlink(raiz + "/f", raiz + "/d/enlace"); }, raiz + "/d", "enlace", raiz + "/d/enlace", true,
       true, "\"" + raiz + "/d/enlace\" es un enlace simbólico"},
      {"a link on the way to a directory below",
       [&] { fs::create_symlink(raiz + "/d", raiz + "/d/enlace"); }, raiz + "/d", "enlace/f", raiz + "/d/enlace",
       false, true, "\"" + raiz + "/d/enlace\" es un enlace simbólico"},
      {"a directory on the way anybody may write",
       [&] { fs::permissions(raiz + "/d", fs::perms::all); }, raiz + "/d/f", "", raiz + "/d", false, false,
       "cualquier usuario puede escribir en \"" + raiz + "/d\"", true},
      {"the object itself anybody may write",
       [&] { fs::permissions(raiz + "/d/f", fs::perms::all); }, raiz + "/d/f", "", raiz + "/d/f", true, false,
       "cualquier usuario puede escribir en \"" + raiz + "/d/f\"", true},
      {"the caller's link on the way, followed", [&] { fs::create_symlink("d", raiz + "/l"); }, raiz + "/l/f", "", "",
       false, false, "", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    std::error_code e;
    fs::remove_all(raiz, e);
    fs::create_directories(raiz + "/d");
    fs::permissions(raiz, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    fs::permissions(raiz + "/d", fs::perms::owner_all);
    std::ofstream(raiz + "/d/f") << "x";
    fs::permissions(raiz + "/d/f", fs::perms::owner_read | fs::perms::owner_write);
    c.prepara();
    const Comprobacion k = qz::confianza::Comprueba(c.ruta, c.debajo, SoloYo());
    if (c.rechazado.empty()) {
      ASSERT_EQ(k.estado, Comprobacion::Estado::Confia) << k.motivo;
      EXPECT_EQ(k.real, raiz + "/d/f");
      continue;
    }
    ASSERT_EQ(k.estado, Comprobacion::Estado::NoConfia);
    EXPECT_EQ(k.rechazado, c.rechazado);
    EXPECT_EQ(k.enElUltimo, c.enElUltimo);
    EXPECT_EQ(k.porEnlace, c.porEnlace);
    EXPECT_EQ(k.causa, c.causa);
    if (c.conArreglo) {
      EXPECT_EQ(k.motivo.rfind(c.causa + " (root lo corrige con: chmod ", 0), 0u) << k.motivo;
    } else {
      EXPECT_EQ(k.motivo, c.causa);
    }
  }
}
