// The periodic worker of servidorqz, run as a real process on a workflow
// installation: the automatic signer of the test PKI, an SMTP sink.
#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/colas.h"
#include "platform/registry.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/proceso_fondo.h"
#include "tests/support/sumidero_smtp.h"

namespace qz::prueba {
namespace {

class Trabajador : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smtp_.Listo()) << smtp_.Error();
    clave_ = ClavePrueba();
    CParametrosConfiguracion c;
    c.m_iPrimeraFirmaAutomatica = 1;
    c.m_sPuertoServQZ = std::to_string(clave_ + 8000);
    c.m_iNotificarFicherosDisponibles = 1;
    c.m_iPuestosFirmantesCorreo = 1;
    c.m_iCorreoSmtp = 1;
    c.m_sServidorSMTP = smtp_.Direccion();
    c.m_sEmailFrom = "quillexqz@empresa.test";
    testing::internal::CaptureStdout();
    ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
    ASSERT_EQ(c.GrabaConfiguracionConexQZ(), 1) << c.m_sMensaje;
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CicloServidor", "200"));

    a_ = f_.Aplicacion("AUTO", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                .visor = InstalacionFlujo::kVisorRemesas});
    a_.iHabilitacionAutomatica = 1;
    PonTexto(a_.szEmailNotificaciones, "tesoreria@empresa.test");
    f_.Guarda(a_);
    f_.Usuario(Usuario("ROBOT", 3, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("ana")));
    f_.Relacion(Relacion("ROBOT", "", "AUTO"));
  }
  void TearDown() override { RemoveMsgQueue(clave_, 0); }

  std::unique_ptr<ProcesoFondo> Arranca() {
    return std::make_unique<ProcesoFondo>(std::vector<std::string>{DirectorioProgramas() + "/servidorqz"},
                                          f_.Instalacion().Trabajo());
  }

  SumideroSmtp smtp_;
  InstalacionFlujo f_;
  t_Aplicacion a_{};
  int clave_ = 0;
};

TEST_F(Trabajador, TheAutomaticSignerSignsEnablesAndTellsTheApplication) {
  f_.Remesa("AUTO", "R1.TXT", 10000);
  f_.Remesa("AUTO", "R2.TXT", 25050);
  auto servidor = Arranca();
  ASSERT_TRUE(servidor->EsperaSalida("- Se ha habilitado para el envio.")) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return !smtp_.Recibidos().empty(); })) << servidor->Salida();
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  const std::string salida = servidor->Salida();
  EXPECT_NE(salida.find("Activada la realizacion de primera firma automatica.\n"), std::string::npos) << salida;
  for (const char* f : {"R1.TXT", "R2.TXT"}) {
    EXPECT_NE(salida.find(std::string("ROBOT ha firmado el fichero ") + f + " de la aplicacion AUTO.\n"),
              std::string::npos)
        << salida;
    EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", f), std::vector<std::string>{"ROBOT"});
  }
  CFicherosAplicacionQZ flujo;
  EXPECT_EQ(flujo.DameEstadoAplicacion("AUTO"), 4);
  const auto correos = smtp_.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
  EXPECT_EQ(correos[0].asunto, "Notificación automática de Quillex/QZ");
  EXPECT_NE(correos[0].cuerpo.find("AUTO:"), std::string::npos) << correos[0].cuerpo;
  EXPECT_NE(correos[0].cuerpo.find("- Se ha habilitado para el envio."), std::string::npos) << correos[0].cuerpo;
}

TEST_F(Trabajador, ALocalSignerGetsOneNoticeUntilANewerFileComes) {
  f_.Usuario(Usuario("LUIS", 0, InstalacionFlujo::DN("luis"), InstalacionFlujo::Serie("luis")));
  t_Usuario sinCorreo = Usuario("MARTA", 0, InstalacionFlujo::DN("marta"));
  sinCorreo.szEmail[0] = '\0';
  f_.Usuario(sinCorreo);
  f_.Usuario(Usuario("REMOTO", 1, InstalacionFlujo::DN("marta")));
  // A local signer related too: nothing is signed automatically here.
  f_.Aplicacion("MANUAL", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                           .visor = InstalacionFlujo::kVisorRemesas});
  for (const char* u : {"LUIS", "MARTA", "REMOTO"}) f_.Relacion(Relacion(u, "", "MANUAL"));
  f_.Remesa("MANUAL", "M1.TXT", 10000);
  auto servidor = Arranca();
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() >= 1; })) << servidor->Salida();
  // Several cycles later: still one mail.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  auto correos = smtp_.Recibidos();
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"LUIS@empresa.test"});
  EXPECT_EQ(correos[0].cuerpo.substr(0, correos[0].cuerpo.find_last_not_of("\r\n") + 1),
            "LUIS, tiene nuevos ficheros pendientes de firma.");
  EXPECT_TRUE(qz::ficheros::Existe(f_.Instalacion().Perfiles() + "/LUIS.aviso"));
  // A file newer than the marker: one more notice.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  f_.Remesa("MANUAL", "M2.TXT", 20000);
  ASSERT_TRUE(EsperaHasta([&] { return smtp_.Recibidos().size() >= 2; })) << servidor->Salida();
  std::this_thread::sleep_for(std::chrono::milliseconds(800));
  EXPECT_EQ(smtp_.Recibidos().size(), 2u);
  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  EXPECT_EQ(servidor->Salida().find("ha firmado"), std::string::npos);
}

}  // namespace
}  // namespace qz::prueba
