// Test main. Every test runs under a Spanish locale taken from the
// environment, as the GUI programs take it, so that every test also proves
// the code does not depend on the locale; Qt runs offscreen; the strict
// message sink fails a test on any message it did not expect.
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/cuerpos.h"
#include "tests/support/guarda.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

#ifdef QZ_PRUEBAS_VENTANAS
#include "ui/common/Sesion.h"
#endif

// Leaks inside system libraries that are not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }

int main(int argc, char** argv) {
  // A run of this program started to do one piece of a test as another
  // account does only that.
  qz::prueba::AtiendeCuerpoPedido(argc, argv);
  ::setenv("LC_ALL", "es_ES.UTF-8", 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setlocale(LC_ALL, "");
  // What the tests make and a test process that dies leaves (an account, a
  // service run as it, a temporary tree) is removed by a guard.
  qz::prueba::guarda::Arranca();
  // Qt keeps its runtime files in XDG_RUNTIME_DIR, and without one (no
  // login session) makes /tmp/runtime-<user>, which would stay: the test
  // process and the programs it starts get a private one, removed when the
  // tests end. A child that re-runs this program (a death test) inherits it.
  std::string runtime;
  if (const char* e = std::getenv("XDG_RUNTIME_DIR"); e == nullptr || *e == '\0') {
    runtime = qz::prueba::CreaDirectorioTemporal("qzruntime");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // Qt and the libraries below it keep a user's settings and caches in the
  // home directory (a file dialog's history in ~/.config/QtProject.conf):
  // the tests and the programs they start get a home of their own, so that
  // nothing of the runner's is read or written. A child that re-runs this
  // program keeps its parent's.
  // The home is named as the user, as the file dialogs show it.
  std::string casa;
  if (const char* e = std::getenv("QZ_PRUEBA_CASA"); e == nullptr || *e == '\0') {
    casa = qz::prueba::CreaDirectorioTemporal("qzcasa");
    const passwd* pw = ::getpwuid(::geteuid());
    const std::string home = casa + "/" + (pw ? pw->pw_name : "usuario");
    ::mkdir(home.c_str(), 0700);
    ::setenv("QZ_PRUEBA_CASA", casa.c_str(), 1);
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    ::setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (home + "/.local/state").c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
#ifdef QZ_PRUEBAS_VENTANAS
  // GUI tests: one Qt application for the whole test program.
  qz::ui::SesionGrafica sesion(argc, argv, "pruebas");
#endif
  qz::prueba::InstalaSumideroEstricto();
  const int resultado = RUN_ALL_TESTS();
  if (!runtime.empty()) qz::prueba::BorraArbol(runtime);
  if (!casa.empty()) qz::prueba::BorraArbol(casa);
  qz::prueba::guarda::Termina();
  return resultado;
}
