// Test main. Every test runs under a Spanish locale taken from the
// environment, as the GUI programs take it, so that every test also proves
// the code does not depend on the locale; Qt runs offscreen; the strict
// message sink fails a test on any message it did not expect.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

#ifdef QZ_PRUEBAS_VENTANAS
#include "ui/common/Sesion.h"
#endif

// Leaks inside system libraries that are not ours to fix.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\nleak:libdbus\n"; }

int main(int argc, char** argv) {
  ::setenv("LC_ALL", "es_ES.UTF-8", 0);
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  std::setlocale(LC_ALL, "");
  // Qt keeps its runtime files in XDG_RUNTIME_DIR, and without one (no
  // login session) makes /tmp/runtime-<user>, which would stay: the test
  // process and the programs it starts get a private one, removed when the
  // tests end. A child that re-runs this program (a death test) inherits it.
  std::string runtime;
  if (const char* e = std::getenv("XDG_RUNTIME_DIR"); e == nullptr || *e == '\0') {
    runtime = qz::prueba::CreaDirectorioTemporal("qzruntime");
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  }
  // Qt's file dialogs keep their last folder, column sizes and the width of
  // their places in $XDG_CONFIG_HOME/QtProject.conf (else ~/.config): the
  // test process and the programs it starts keep them in a private one,
  // removed when the tests end, so that the user's ~/.config stays as it
  // was and no other run's dialogs shape these. A death test's child
  // inherits the one of its parent.
  std::string configuracion;
  if (std::getenv("QZ_PRUEBAS_CONFIGURACION") == nullptr) {
    configuracion = qz::prueba::CreaDirectorioTemporal("qzconfig");
    ::setenv("XDG_CONFIG_HOME", configuracion.c_str(), 1);
    ::setenv("QZ_PRUEBAS_CONFIGURACION", configuracion.c_str(), 1);
  }
  ::testing::InitGoogleTest(&argc, argv);
#ifdef QZ_PRUEBAS_VENTANAS
  // GUI tests: one Qt application for the whole test program.
  qz::ui::SesionGrafica sesion(argc, argv, "pruebas");
#endif
  qz::prueba::InstalaSumideroEstricto();
  const int resultado = RUN_ALL_TESTS();
  if (!runtime.empty()) qz::prueba::BorraArbol(runtime);
  if (!configuracion.empty()) qz::prueba::BorraArbol(configuracion);
  return resultado;
}
