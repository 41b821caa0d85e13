// The console tools on a machine whose registry file is not there, or not
// to be believed: the first and only thing they say is that, naming the
// file, and they stop, instead of going on to blame a profile, a user or an
// application they could not have found.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <vector>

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
      // Read for want of a record beside the program, the record is named too.
      const std::string tampoco = r.variable ? "" : "; tampoco existe \"" + DirectorioProgramas() +
                                                        "/registro\", que diría qué otro fichero de registro lee "
                                                        "esta instalación";
      EXPECT_EQ(s.texto, std::string(c.antes) + "El fichero de registro \"" + r.fichero + "\" no existe" + tampoco +
                             ".\n");
      EXPECT_EQ(s.codigo, c.codigo);
      // Nothing written where it ran (no log of a run that never began).
      EXPECT_TRUE(std::filesystem::is_empty(inst.Trabajo()));
    }
  }
  ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
}

// An installation's program reads the registry file `make install`
// recorded beside it (the file "registro"), with no variable set: the same
// as the program given that file by the variable. A record naming a file
// that is not there is said with that file's name; a registry file others
// could have written is refused, whichever way it was named, said with the
// file and why, and the program stops there.
TEST(SinRegistro, AnInstallationsProgramReadsTheRegistryItRecorded) {
  InstalacionTemporal inst;
  const std::string programas = inst.Raiz() + "/programas";
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(programas));
  ASSERT_EQ(::chmod(programas.c_str(), 0755), 0);
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  const std::string programa = programas + "/ConsultaEstado";
  ASSERT_EQ(qz::ficheros::CopiaFichero(DirectorioProgramas() + "/ConsultaEstado", programa, true), 0);
  ASSERT_EQ(::chmod(programa.c_str(), 0755), 0);
  const std::string registro = programas + "/registro";
  const SalidaPrograma conVariable = EjecutaConstruido("ConsultaEstado", {"REMESAS"});
  ASSERT_EQ(conVariable.texto.find("fichero de registro"), std::string::npos) << conVariable.texto;

  const std::string falta = inst.Raiz() + "/falta.ini", abierto = inst.Raiz() + "/abierto.ini",
                    ajeno = inst.Raiz() + "/ajeno.ini";
  for (const std::string& f : {abierto, ajeno}) inst.Escribe(f, inst.Lee(inst.Registro()));
  ASSERT_EQ(::chmod(abierto.c_str(), 0666), 0);
  const bool root = ::geteuid() == 0;
  if (root) {
    ASSERT_EQ(::chown(ajeno.c_str(), 65534, 65534), 0);
  }
  const auto noEsDeConfianza = [](const std::string& f) {
    return "El fichero de registro \"" + f + "\" no es de confianza: ";
  };
  struct Caso {
    const char* nombre;
    std::optional<std::string> variable;  // QUILLEXQZ_REGISTRY (none: unset)
    std::string anotado;                  // what the record names
    std::string empieza;                  // how what it says begins; empty: as with the variable
  };
  std::vector<Caso> casos = {
      {"the installation's registry", std::nullopt, inst.Registro(), ""},
      {"a file that is not there", std::nullopt, falta, "El fichero de registro \"" + falta + "\" no existe.\n"},
      {"a file anybody may write", std::nullopt, abierto,
       noEsDeConfianza(abierto) + "cualquier usuario puede escribir en \"" + abierto + "\""},
      {"the variable names a file anybody may write", abierto, inst.Registro(),
       noEsDeConfianza(abierto) + "cualquier usuario puede escribir en \"" + abierto + "\""},
  };
  if (root) {
    const std::string deOtro = noEsDeConfianza(ajeno) + "\"" + ajeno + "\" pertenece al usuario ";
    casos.push_back({"another user's file", std::nullopt, ajeno, deOtro});
    casos.push_back({"the variable names another user's file", ajeno, inst.Registro(), deOtro});
  }
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.nombre);
    inst.Escribe(registro, c.anotado + "\n");
    ASSERT_EQ(::chmod(registro.c_str(), 0644), 0);
    if (c.variable) ::setenv("QUILLEXQZ_REGISTRY", c.variable->c_str(), 1);
    else ::unsetenv("QUILLEXQZ_REGISTRY");
    const SalidaPrograma s = EjecutaCapturando({programa, "REMESAS"}, "", "ConsultaEstado");
    ::setenv("QUILLEXQZ_REGISTRY", inst.Registro().c_str(), 1);
    if (c.empieza.empty()) {
      EXPECT_EQ(s.texto, conVariable.texto);
      EXPECT_EQ(s.codigo, conVariable.codigo);
      continue;
    }
    EXPECT_EQ(s.texto.rfind(c.empieza, 0), 0u) << s.texto;
    EXPECT_EQ(s.texto.find('\n'), s.texto.size() - 1) << "said first, and alone: " << s.texto;
    EXPECT_EQ(s.codigo, -101);
  }
}

}  // namespace
}  // namespace qz::prueba
