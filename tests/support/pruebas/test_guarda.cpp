// The guard of a test process (guarda.h): what a test process that was
// killed had made and not removed (a temporary account and what runs as it,
// a program it started, a temporary tree) is gone once it has ended,
// whatever signal ended it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/colas_prueba.h"
#include "tests/support/guarda.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"

namespace qz::prueba {
namespace {

constexpr const char* kSalida = "QZ_PRUEBA_GUARDA_SALIDA";

// A process, by its id and start time, that has not ended (a zombie has).
bool Vivo(const std::string& proceso) {
  const std::size_t espacio = proceso.find(' ');
  if (espacio == std::string::npos) return false;
  const std::string pid = proceso.substr(0, espacio);
  if (guarda::InicioProceso(pid) != proceso.substr(espacio + 1)) return false;
  std::ifstream f("/proc/" + pid + "/stat");
  std::string stat;
  std::getline(f, stat);
  const std::size_t cierre = stat.rfind(')');
  return cierre != std::string::npos && cierre + 2 < stat.size() && stat[cierre + 2] != 'Z';
}

// The process the test below kills: makes each kind of thing, writes what
// it made to the file named by kSalida and waits.
void HaceYEspera(const std::string& salida) {
  std::unique_ptr<CuentaTemporal> cuenta;
  std::unique_ptr<ProcesoFondo> comoCuenta;
  if (::geteuid() == 0) {
    cuenta = std::make_unique<CuentaTemporal>("qzguarda");
    ASSERT_TRUE(cuenta->Creada());
    comoCuenta = std::make_unique<ProcesoFondo>(ComoCuenta(cuenta->Nombre(), {"/bin/sleep", "600"}));
  }
  ProcesoFondo propio({"/bin/sleep", "600"});
  const std::string arbol = CreaDirectorioTemporal("qzguarda");
  std::ofstream(arbol + "/dato") << "x";
  {
    std::ofstream f(salida + ".tmp");
    f << (cuenta ? cuenta->Nombre() : "-") << "\n"
      << (comoCuenta ? guarda::Proceso(comoCuenta->Pid()) : "0 -") << "\n"
      << guarda::Proceso(propio.Pid()) << "\n"
      << arbol << "\n";
  }
  std::filesystem::rename(salida + ".tmp", salida);
  for (;;) ::pause();
}

TEST(Guarda, WhatAKilledTestProcessMadeIsRemoved) {
  if (const char* salida = std::getenv(kSalida)) return HaceYEspera(salida);
  const std::string dir = CreaDirectorioTemporal("qzguardaprueba");
  for (const int senal : {SIGKILL, SIGTERM}) {
    SCOPED_TRACE(senal);
    const std::string salida = dir + "/hecho" + std::to_string(senal);
    ::setenv(kSalida, salida.c_str(), 1);
    ProcesoFondo prueba({std::filesystem::read_symlink("/proc/self/exe").string(),
                         "--gtest_filter=Guarda.WhatAKilledTestProcessMadeIsRemoved"});
    ::unsetenv(kSalida);
    ASSERT_TRUE(EsperaHasta([&] { return std::filesystem::exists(salida); }, std::chrono::seconds(60)))
        << prueba.Salida();
    std::ifstream f(salida);
    std::string cuenta, comoCuenta, propio, arbol;
    ASSERT_TRUE(std::getline(f, cuenta) && std::getline(f, comoCuenta) && std::getline(f, propio) &&
                std::getline(f, arbol))
        << prueba.Salida();
    if (::geteuid() == 0) {
      ASSERT_NE(::getpwnam(cuenta.c_str()), nullptr);
      ASSERT_TRUE(Vivo(comoCuenta));
    }
    ASSERT_TRUE(Vivo(propio));
    ASSERT_TRUE(std::filesystem::exists(arbol));

    prueba.Senal(senal);
    EXPECT_EQ(prueba.Espera(), -1);
    EXPECT_TRUE(EsperaHasta([&] {
      return !Vivo(propio) && !Vivo(comoCuenta) && !std::filesystem::exists(arbol) &&
             (cuenta == "-" || ::getpwnam(cuenta.c_str()) == nullptr);
    }))
        << prueba.Salida();
  }
  BorraArbol(dir);
}

}  // namespace
}  // namespace qz::prueba
