// Test main. Every test runs under a Spanish locale taken from the
// environment, as the GUI programs take it, so that every test also proves
// the code does not depend on the locale; Qt runs offscreen; the strict
// message sink fails a test on any message it did not expect.
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>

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
  ::testing::InitGoogleTest(&argc, argv);
#ifdef QZ_PRUEBAS_VENTANAS
  // GUI tests: one Qt application for the whole test program.
  qz::ui::SesionGrafica sesion(argc, argv, "pruebas");
#endif
  qz::prueba::InstalaSumideroEstricto();
  return RUN_ALL_TESTS();
}
