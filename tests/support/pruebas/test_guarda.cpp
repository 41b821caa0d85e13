// The guard of a test process (guarda.h): what a test process that was
// killed had made and not removed (a temporary account, what runs as it and
// its servers' lock directory, a program it started, a temporary tree) is
// gone once it has ended, whatever signal ended it. And what a temporary
// account leaves goes before the account does when the test removes it.
#include <gtest/gtest.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "server/BloqueoPuerto.h"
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
    ASSERT_EQ(cuenta->Hace({{"directorio", DirectorioBloqueos(cuenta->Uid()), "700"}}), 0);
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
    std::string bloqueos;
    if (::geteuid() == 0) {
      const passwd* pw = ::getpwnam(cuenta.c_str());
      ASSERT_NE(pw, nullptr);
      bloqueos = DirectorioBloqueos(pw->pw_uid);
      ASSERT_TRUE(std::filesystem::is_directory(bloqueos)) << bloqueos;
      ASSERT_TRUE(Vivo(comoCuenta));
    }
    ASSERT_TRUE(Vivo(propio));
    ASSERT_TRUE(std::filesystem::exists(arbol));

    prueba.Senal(senal);
    EXPECT_EQ(prueba.Espera(), -1);
    EXPECT_TRUE(EsperaHasta([&] {
      return !Vivo(propio) && !Vivo(comoCuenta) && !std::filesystem::exists(arbol) &&
             (cuenta == "-" || ::getpwnam(cuenta.c_str()) == nullptr) &&
             (bloqueos.empty() || !std::filesystem::exists(std::filesystem::symlink_status(bloqueos)));
    }))
        << prueba.Salida();
  }
  BorraArbol(dir);
}

// A temporary account's number is given to the next account made once it
// is removed: what the account had made in its own name outside the test's
// trees, the lock directory its signing servers made (/tmp/quillexqz-UID),
// would be that next account's, and a test that finds it there takes it
// for one it did not make and leaves it. So when the account goes, every
// process of it has ended first (none can make the directory again) and
// the directory, with the locks in it, is gone before the account is.
TEST(CuentaTemporal, ItsProcessesEndAndItsServersLockDirectoryGoesBeforeIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes a temporary account";
  auto cuenta = std::make_unique<CuentaTemporal>("qzfin");
  ASSERT_TRUE(cuenta->Creada()) << "useradd";
  const std::string nombre = cuenta->Nombre();
  const std::string bloqueos = DirectorioBloqueos(cuenta->Uid());
  ASSERT_EQ(bloqueos, "/tmp/quillexqz-" + std::to_string(cuenta->Uid()));
  // As its server leaves them: the directory and a port's lock in it.
  ASSERT_EQ(
      cuenta->Hace({{"directorio", bloqueos, "700"}, {"fichero", bloqueos + "/" + NombreBloqueoPuerto(8999), "600"}}),
      0);
  // A process of the account that nobody stopped.
  ProcesoFondo sigue(ComoCuenta(nombre, {"/bin/sleep", "600"}));
  // Its /proc entry is the account's once it runs the program as it.
  const uid_t uid = cuenta->Uid();
  ASSERT_TRUE(EsperaHasta([&] {
    struct stat p {};
    return ::stat(("/proc/" + std::to_string(sigue.Pid())).c_str(), &p) == 0 && p.st_uid == uid;
  }));

  cuenta.reset();
  EXPECT_EQ(sigue.Espera(std::chrono::seconds(0)), -1) << "killed before the account went";
  struct stat st {};
  EXPECT_NE(::lstat(bloqueos.c_str(), &st), 0) << bloqueos << " is left";
  EXPECT_EQ(::getpwnam(nombre.c_str()), nullptr);
}

}  // namespace
}  // namespace qz::prueba
