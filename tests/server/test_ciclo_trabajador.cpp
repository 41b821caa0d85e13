// The worker's cycles run in this process, so that what they cost can be
// counted: a cycle with nothing changed checks no signature and pauses once
// per application for the busy-file test, however many users list it; every
// tenth cycle checks everything again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/workflow/FicherosAplicacionQZ.h"
#include "server/ActuacionesPeriodicas.h"
#include "server/LogServidor.h"
#include "tests/server/trabajador_prueba.h"

namespace qz::prueba {
namespace {

int g_pausas = 0;
void CuentaPausa() { ++g_pausas; }

std::string g_log;
void Guarda(const char* linea) { g_log += std::string(linea) + "\n"; }

TEST_F(Trabajador, AnUnchangedCycleChecksNoSignatureAndPausesOncePerApplication) {
  // AUTO (from the fixture) and A2: three files each, signed by ROBOT;
  // LUIS, a local signer of AUTO, lists it for his notice in every cycle.
  f_.Aplicacion("A2", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                       .visor = InstalacionFlujo::kVisorRemesas});
  f_.Relacion(Relacion("ROBOT", "", "A2"));
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  f_.Relacion(Relacion("LUIS", "", "AUTO"));
  for (const char* app : {"AUTO", "A2"})
    for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT"}) f_.Remesa(app, n, 10000);

  g_log.clear();
  PonLogServidor(Guarda);
  const auto anterior = qz::flujo::InstalaPausaOcupado(&CuentaPausa);
  CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
  const TareasPeriodicas tareas{UsuariosLocales(), false, 1, 1};
  ASSERT_EQ(tareas.usuarios.size(), 2u);
  struct Paso {
    long ciclo;
    bool todas;  // every signature file checked (else none)
  };
  for (long j : {0L, 1L}) ASSERT_TRUE(CicloActuacionesPeriodicas(j, tareas)) << j;
  for (const char* app : {"AUTO", "A2"}) {
    for (const char* n : {"F1.TXT", "F2.TXT", "F3.TXT"}) {
      EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes(app, n), std::vector<std::string>{"ROBOT"}) << app << n;
    }
  }
  for (const Paso& p : {Paso{2, false}, Paso{3, false}, Paso{10, true}, Paso{11, false}}) {
    SCOPED_TRACE(p.ciclo);
    g_pausas = 0;
    const std::uint64_t antes = qz::flujo::VerificacionesDeFirma();
    ASSERT_TRUE(CicloActuacionesPeriodicas(p.ciclo, tareas));
    EXPECT_EQ(qz::flujo::VerificacionesDeFirma() - antes, p.todas ? 6u : 0u);
    EXPECT_EQ(g_pausas, 2);
  }
  EXPECT_EQ(g_log.find("no ha podido"), std::string::npos) << g_log;
  qz::flujo::InstalaPausaOcupado(anterior);
  PonLogServidor(EscribeLogConsola);
}

}  // namespace
}  // namespace qz::prueba
