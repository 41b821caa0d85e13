// ConsultaEstado run as scripts run it: the state's text and its number as
// the exit code, or the comparison with an expected state.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>

#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/programas.h"

namespace qz::prueba {
namespace {

TEST(ConsultaEstado, EstadosYComparacion) {
  InstalacionFlujo f;
  ReglasPrueba r(f);
  AplicacionReglas sin = r.Aplicacion("SINFIRMAS");
  sin.Relacion("ANA").Relacion("LUIS");
  sin.Remesa("D1", 80000);
  AplicacionReglas firmada = r.Aplicacion("FIRMADA");
  firmada.Relacion("ANA").Relacion("LUIS");
  firmada.Remesa("D1", 80000);
  firmada.Firma("D1", {"ANA", "LUIS"});
  AplicacionReglas habilitada = r.Aplicacion("HABILITADA");
  habilitada.Relacion("ANA");
  habilitada.Remesa("D1", 80000);
  habilitada.Firma("D1", {"ANA"});
  f.FirmaHabilitacion("HABILITADA", "F;D1\r\nD;" + InstalacionFlujo::DN("ana") + "\r\nP;D1.ANA.p7b\r\n");
  // A name with accents (cp1252 in the profiles).
  AplicacionReglas acentos = r.Aplicacion("N\xD3MINAS");
  acentos.Relacion("ANA");
  acentos.Remesa("D1", 80000);
  acentos.Firma("D1", {"ANA"});

  struct Caso {
    std::vector<std::string> argumentos;
    int codigo;
    std::string texto;
  };
  const std::vector<Caso> casos = {
      {{"SINFIRMAS"}, 0, "Faltan todas las firmas\n"},
      {{"FIRMADA"}, 3, "Firmada. No habilitado el envio\n"},
      {{"HABILITADA"}, 4, "Habilitado el envio\n"},
      {{"NOEXISTE"}, -100, "Aplicacion no existente.\n"},
      // An empty name names no application (it would match any).
      {{""}, -100, "Aplicacion no existente.\n"},
      {{"", "-100"}, 0, "Aplicacion no existente.\nEstado de la aplicacion correcto.\n"},
      // Typed at a UTF-8 terminal, or passed in cp1252 as the workflow does.
      {{"N\xC3\x93MINAS"}, 3, "Firmada. No habilitado el envio\n"},
      {{"N\xD3MINAS"}, 3, "Firmada. No habilitado el envio\n"},
      {{"FIRMADA", "3"}, 0, "Firmada. No habilitado el envio\nEstado de la aplicacion correcto.\n"},
      {{"FIRMADA", " +3x"}, 0, "Firmada. No habilitado el envio\nEstado de la aplicacion correcto.\n"},
      {{"FIRMADA", "4"}, 1, "Firmada. No habilitado el envio\nEstado de la aplicacion incorrecto.\n"},
      {{"NOEXISTE", "-100"}, 0, "Aplicacion no existente.\nEstado de la aplicacion correcto.\n"},
      // Not a number: 0.
      {{"SINFIRMAS", "cero"}, 0, "Faltan todas las firmas\nEstado de la aplicacion correcto.\n"},
      // A third argument is not read.
      {{"FIRMADA", "0", "otro"}, 3, "Firmada. No habilitado el envio\n"},
  };
  for (const Caso& c : casos) {
    const SalidaPrograma s = EjecutaConstruido("ConsultaEstado", c.argumentos);
    EXPECT_EQ(s.codigo, c.codigo) << c.argumentos[0];
    EXPECT_EQ(s.texto, c.texto) << c.argumentos[0];
  }
}

// An applications profile file that cannot be read is not taken for an
// application that does not exist: the text names the file and why.
TEST(ConsultaEstado, PerfilDeAplicacionesQueNoSeLee) {
  InstalacionFlujo f;
  f.Aplicacion("REMESAS");
  const std::string perfil = f.Instalacion().Perfiles() + "/aplicqz.cfg";
  ASSERT_EQ(std::rename(perfil.c_str(), (perfil + ".aparte").c_str()), 0);
  ASSERT_TRUE(qz::ficheros::CreaDirectorios(perfil));
  const SalidaPrograma s = EjecutaConstruido("ConsultaEstado", {"REMESAS"});
  EXPECT_EQ(s.codigo, -101);
  EXPECT_NE(s.texto.find("No se puede abrir el fichero de aplicaciones " + perfil + ": " +
                         qz::proceso::TextoSistemaDesdeErrno(EISDIR) + "\n"),
            std::string::npos)
      << s.texto;
}

// Two data files, one named as the other plus ".2", each soundly signed:
// neither's signatures are the other's.
// An application whose data files ANA has signed, all of them.
void FirmadaPorAna(InstalacionFlujo& f, const std::string& app, const std::vector<std::string>& ficheros) {
  ReglasPrueba r(f);
  AplicacionReglas a = r.Aplicacion(app);
  a.Relacion("ANA");
  for (const std::string& x : ficheros) {
    a.Remesa(x, 10000);
    a.Firma(x, {"ANA"});
  }
}

TEST(ConsultaEstado, NombresQueEmpiezanIgual) {
  InstalacionFlujo f;
  FirmadaPorAna(f, "PREF", {"R.TXT", "R.TXT.2"});
  const SalidaPrograma s = EjecutaConstruido("ConsultaEstado", {"PREF"});
  EXPECT_EQ(s.codigo, 3);
  EXPECT_EQ(s.texto, "Firmada. No habilitado el envio\n");
}

// A FIFO a member put into the data directory is no file of the
// application: the state is given, and it does not wait on it.
TEST(ConsultaEstado, UnaFifoNoLaDetiene) {
  InstalacionFlujo f;
  FirmadaPorAna(f, "TUBO", {"D1"});
  ASSERT_EQ(::chmod(f.Datos("TUBO").c_str(), 02770), 0);
  const std::string fifo = f.Datos("TUBO") + "/TUBO.TXT";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0660), 0);
  const SalidaPrograma s = SinBloquearseEn(fifo, [] { return EjecutaConstruido("ConsultaEstado", {"TUBO"}); });
  EXPECT_EQ(s.codigo, 3);
  EXPECT_EQ(s.texto, "Firmada. No habilitado el envio\n");
}

TEST(ConsultaEstado, Uso) {
  InstalacionFlujo f;
  const SalidaPrograma s = EjecutaConstruido("ConsultaEstado", {});
  EXPECT_EQ(s.codigo, -1);
  EXPECT_TRUE(s.texto.starts_with("\nConsultaEstado Version: 6.2.7 (")) << s.texto;
  EXPECT_NE(s.texto.find(")\n-----------------------------------------------------\n"
                         "Forma de uso: ConsultaEstado <Nombre Aplicacion QZ> [Estado Esperado]\n\nDonde:\n\n"),
            std::string::npos)
      << s.texto;
  EXPECT_TRUE(s.texto.ends_with("\testado de la Aplicacion QZ consultada.\n")) << s.texto;
}

}  // namespace
}  // namespace qz::prueba
