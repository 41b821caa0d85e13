// The console tools on a machine whose registry file is not there: the
// first and only thing they say is that the file does not exist, naming it,
// and they stop, instead of going on to blame a profile, a user or an
// application they could not have found.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "platform/ficheros.h"
#include "tests/support/instalacion.h"
#include "tests/support/programas.h"

namespace qz::prueba {
namespace {

// The variable's value for the run (none: unset) and the file it names.
struct Registro {
  std::optional<std::string> variable;
  std::string fichero;
};

TEST(SinRegistro, EachToolSaysSoFirstAndStops) {
  InstalacionTemporal inst;
  const std::string falta = inst.Raiz() + "/no-hay/registry.ini";
  std::vector<Registro> registros = {{falta, falta}};
  // The default file, unless this machine has one.
  if (!qz::ficheros::Existe("/etc/quillexqz/registry.ini"))
    registros.push_back({std::nullopt, "/etc/quillexqz/registry.ini"});
  const struct {
    const char* programa;
    std::vector<std::string> argumentos;
    int codigo;
    const char* antes;  // what comes before the line
  } casos[] = {
      {"ConsultaEstado", {"REMESAS"}, -101, ""},
      {"AceptaQZ", {"-AREMESAS", "-UACEPTA"}, -1, ""},
      {"RetiraNoFirmados", {"REMESAS"}, 1, "[Error] "},
  };
  for (const Registro& r : registros) {
    if (r.variable) ::setenv("QUILLEXQZ_REGISTRY", r.variable->c_str(), 1);
    else ::unsetenv("QUILLEXQZ_REGISTRY");
    for (const auto& c : casos) {
      SCOPED_TRACE(std::string(c.programa) + " " + r.fichero);
      const SalidaPrograma s = EjecutaConstruido(c.programa, c.argumentos);
      EXPECT_EQ(s.texto, std::string(c.antes) + "El fichero de registro \"" + r.fichero + "\" no existe.\n");
      EXPECT_EQ(s.codigo, c.codigo);
      // Nothing written where it ran (no log of a run that never began).
      EXPECT_TRUE(std::filesystem::is_empty(inst.Trabajo()));
    }
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
}

}  // namespace
}  // namespace qz::prueba
