// The worker killed (SIGKILL) while a cycle signs many files, again and
// again: no data file is lost or doubled, every signature file is whole or
// absent, and the next start signs what is left and enables the
// application.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "tests/server/trabajador_prueba.h"

namespace qz::prueba {
namespace {

constexpr int kFicheros = 50;

// How many times the output says `texto`.
std::size_t Veces(const std::string& salida, const std::string& texto) {
  std::size_t n = 0;
  for (std::size_t p = salida.find(texto); p != std::string::npos; p = salida.find(texto, p + 1)) ++n;
  return n;
}

TEST_F(Trabajador, KilledWhileSigningLeavesEveryFileOnceAndEverySignatureWholeOrAbsent) {
  a_ = f_.Aplicacion("AUTO", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                              .visor = InstalacionFlujo::kVisorRemesas, .modoEnvio = 1});
  a_.iHabilitacionAutomatica = 1;
  PonTexto(a_.szEmailNotificaciones, "tesoreria@empresa.test");
  f_.Guarda(a_);
  std::map<std::string, std::string> contenidos;
  for (int i = 0; i < kFicheros; ++i) {
    char nombre[16];
    std::snprintf(nombre, sizeof nombre, "F%02d.TXT", i);
    contenidos[nombre] = f_.Lee(f_.Remesa("AUTO", nombre, 10000 + i));
  }
  const auto firmado = [](const std::string& n) { return "ROBOT ha firmado el fichero " + n + " de la aplicacion AUTO.\n"; };
  // Each file where it may be: data in the data or sending directory,
  // signature in the signature or sending directory; exactly one copy of
  // the data, at most one of the signature, and that one whole.
  const auto comprueba = [&](bool todasFirmadas) {
    for (const auto& [n, contenido] : contenidos) {
      SCOPED_TRACE(n);
      const std::vector<std::string> datos = {f_.Datos("AUTO") + "/" + n, f_.Envio("AUTO") + "/" + n};
      const std::vector<std::string> firmas = {f_.Firmas("AUTO") + "/" + n + ".p7b", f_.Envio("AUTO") + "/" + n + ".p7b"};
      int copias = 0, firmasVistas = 0;
      for (const auto& d : datos) {
        if (!qz::ficheros::Existe(d)) continue;
        ++copias;
        EXPECT_EQ(f_.Lee(d), contenido);
      }
      EXPECT_EQ(copias, 1);
      for (const auto& r : firmas) {
        if (!qz::ficheros::Existe(r)) continue;
        ++firmasVistas;
        EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(r), contenido);
      }
      EXPECT_LE(firmasVistas, 1);
      if (todasFirmadas) {
        EXPECT_EQ(firmasVistas, 1);
      }
    }
  };

  std::string todo;
  // Killed after a few more signatures each time.
  for (const std::size_t firmas : {3u, 9u, 5u}) {
    auto servidor = Arranca();
    ASSERT_TRUE(EsperaHasta([&] { return Veces(servidor->Salida(), " ha firmado el fichero ") >= firmas; },
                            std::chrono::seconds(60)))
        << servidor->Salida();
    servidor->Senal(SIGKILL);
    EXPECT_EQ(servidor->Espera(), -1);
    todo += servidor->Salida();
    comprueba(false);
    RemoveMsgQueue(clave_, 0);
  }
  EXPECT_EQ(Veces(todo, "- Se ha habilitado para el envio."), 0u);

  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("- Se ha habilitado para el envio.", std::chrono::seconds(120)))
      << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  todo += servidor->Salida();
  comprueba(true);
  // No file was signed twice; the ones the killed runs had not finished
  // are signed by the last one.
  for (const auto& [n, contenido] : contenidos) EXPECT_LE(Veces(todo, firmado(n)), 1u) << n;
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("AUTO"), 4);
}

}  // namespace
}  // namespace qz::prueba
