// servidorqz and ServicioQZ as real processes in a temporary installation,
// on real queues.
#include <gtest/gtest.h>
#include <signal.h>

#include <regex>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "platform/colas.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/instalacion.h"
#include "tests/support/proceso_fondo.h"

namespace {

using namespace qz::prueba;

// The installation's config.cfg with the server's port.
void Puerto(const InstalacionTemporal& inst, int puerto) {
  CParametrosConfiguracion c;
  c.m_iPrimeraFirmaAutomatica = 0;
  c.m_sPuertoServQZ = std::to_string(puerto);
  c.m_sDirEnvioQuillex = inst.Raiz() + "/envio";
  c.m_iNotificarFicherosDisponibles = 0;
  c.m_iPuestosFirmantesCorreo = 0;
  testing::internal::CaptureStdout();  // the store's notice about a missing applications file
  ASSERT_EQ(c.GrabaConfiguracionQZ(), 1) << c.m_sMensaje;
  testing::internal::GetCapturedStdout();
}

// Sends one request the server answers with nothing; true when it was sent.
bool EnviaSinRespuesta(int clave, int tipo) {
  if (GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave, 0) < 0) return false;
  const bool enviada = SendMsgQueue(tipo, "\0\0\0\1A", 5, clave, 0) == 0;
  CloseMsgQueue(clave, 0);
  return enviada;
}

std::size_t Cuenta(const std::string& texto, const std::string& trozo) {
  std::size_t n = 0;
  for (auto p = texto.find(trozo); p != std::string::npos; p = texto.find(trozo, p + 1)) ++n;
  return n;
}

class Servidor : public ::testing::Test {
 protected:
  void SetUp() override {
    clave_ = ClavePrueba();
    Puerto(inst_, clave_ + 8000);
  }
  void TearDown() override { RemoveMsgQueue(clave_, 0); }
  std::unique_ptr<ProcesoFondo> Arranca(const std::string& programa) {
    auto p = std::make_unique<ProcesoFondo>(std::vector<std::string>{DirectorioProgramas() + "/" + programa},
                                            inst_.Trabajo());
    EXPECT_TRUE(p->Iniciado());
    return p;
  }
  InstalacionTemporal inst_;
  int clave_ = 0;
};

TEST_F(Servidor, ConsoleServerLogsUnknownRequestsAndStopsOnCtrlC) {
  auto servidor = Arranca("servidorqz");
  const std::string arranque = "Servicio arrancado en el puerto: " + std::to_string(clave_ + 8000) + "\n";
  ASSERT_TRUE(servidor->EsperaSalida(arranque)) << servidor->Salida();
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  ASSERT_TRUE(servidor->EsperaSalida("Server : received unknown request\n")) << servidor->Salida();
  // Nothing is answered.
  ::setenv("QZ_COLAS_ESPERA", "1", 1);
  ASSERT_EQ(GetMsgQueue(COLAS_CLASE_CLIENTE, GetInstance(), clave_, 0), 0);
  int tipo = 0;
  char b[COLAS_MAX_CUERPO];
  DireccionCola d{COLAS_CLASE_CLIENTE, GetInstance()};
  EXPECT_EQ(ReceiveMsgQueue(&tipo, b, COLAS_MAX_CUERPO, &d, 0), COLAS_ESPERA_AGOTADA);
  CloseMsgQueue(clave_, 0);
  ::unsetenv("QZ_COLAS_ESPERA");
  // A type 0 is dropped without a line.
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 0));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 251000));
  ASSERT_TRUE(EsperaHasta([&] { return Cuenta(servidor->Salida(), "received unknown request") == 2; }));

  servidor->Senal(SIGINT);
  EXPECT_EQ(servidor->Espera(), 0);
  EXPECT_EQ(servidor->Salida(), arranque + "Server : received unknown request\n"
                                           "Server : received unknown request\n"
                                           "Recibida solicitud de parada de servidor QuillexQZ...\n");
}

TEST_F(Servidor, ANewStartServesAfterTheServerWasKilled) {
  {
    auto primero = Arranca("servidorqz");
    ASSERT_TRUE(primero->EsperaSalida("Servicio arrancado"));
    primero->Senal(SIGKILL);
    EXPECT_EQ(primero->Espera(), -1);
  }
  // Requests sent while no server runs wait for the next one, while their
  // client waits.
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  auto segundo = Arranca("servidorqz");
  ASSERT_TRUE(segundo->EsperaSalida("Server : received unknown request")) << segundo->Salida();
  segundo->Senal(SIGTERM);
  EXPECT_EQ(segundo->Espera(), 0);
}

TEST_F(Servidor, ServiceLogsToItsFileAndStopsOnSigterm) {
  auto servicio = Arranca("ServicioQZ");
  const std::string log = inst_.Instalacion() + "/servicio.out";
  ASSERT_TRUE(EsperaHasta([&] { return inst_.Lee(log).find("Servicio arrancado") != std::string::npos; }));
  ASSERT_TRUE(EsperaHasta([&] { return ExisteColaSistema(COLAS_CLAVE_SERVIDOR + clave_); }));
  ASSERT_TRUE(EnviaSinRespuesta(clave_, 37));
  ASSERT_TRUE(EsperaHasta([&] { return inst_.Lee(log).find("unknown request") != std::string::npos; }));
  servicio->Senal(SIGTERM);
  EXPECT_EQ(servicio->Espera(), 0);
  EXPECT_EQ(servicio->Salida(), "");

  const std::string texto = inst_.Lee(log);
  std::vector<std::string> mensajes;
  const std::regex linea(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d \d{3}  (.*)\r\n)");
  std::size_t consumido = 0;
  for (std::sregex_iterator it(texto.begin(), texto.end(), linea), fin; it != fin; ++it) {
    EXPECT_EQ(static_cast<std::size_t>(it->position()), consumido) << texto;
    consumido = it->position() + it->length();
    mensajes.push_back((*it)[1]);
  }
  EXPECT_EQ(consumido, texto.size()) << texto;
  const std::vector<std::string> esperados = {
      "Servicio QuillexQZ",
      "Directorio de instalacion de Quillex/QZ: " + inst_.Instalacion(),
      "Servicio arrancado en el puerto: " + std::to_string(clave_ + 8000),
      "Server : received unknown request",
      "Parando servicio QuillexQZ...",
      "Evento parada. El servicio QuillexQZ se va a detener.",
      "Servicio parado",
      "Fin FuncionActividadServicio",
  };
  EXPECT_EQ(mensajes, esperados);
}

TEST_F(Servidor, ServiceStopsWithAFailureWhenItsQueueIsRefused) {
  Puerto(inst_, 7000);  // key -1000: no queue can have it
  auto servicio = Arranca("ServicioQZ");
  const auto codigo = servicio->Espera();
  ASSERT_TRUE(codigo.has_value());
  EXPECT_NE(*codigo, 0);
  const std::string texto = inst_.Lee(inst_.Instalacion() + "/servicio.out");
  EXPECT_NE(texto.find("Servicio arrancado en el puerto: 7000\r\n"), std::string::npos) << texto;
  EXPECT_NE(texto.find("  Se ha detenido el proceso para solicitudes cliente (Quillex, etc.). El servicio QuillexQZ "
                       "se va a detener.\r\n"),
            std::string::npos)
      << texto;
  EXPECT_NE(texto.find("Servicio parado\r\n"), std::string::npos) << texto;
}

TEST(ServicioSinInstalacion, AMissingOrEmptyInstallPathStopsTheServiceWithAFailure) {
  for (bool conValor : {false, true}) {
    InstalacionTemporal::Opciones op;
    op.valorInstallPath = conValor;
    InstalacionTemporal inst(op);
    if (conValor) inst.Escribe(inst.Registro(), "[HKLM\\SOFTWARE\\CORVANA\\QUILLEXQZ]\nInstallPath=\n");
    ProcesoFondo servicio({DirectorioProgramas() + "/ServicioQZ"}, inst.Trabajo());
    const auto codigo = servicio.Espera();
    ASSERT_TRUE(codigo.has_value());
    EXPECT_NE(*codigo, 0) << conValor;
    const std::string texto = inst.Lee(inst.Trabajo() + "/servicio.out");
    EXPECT_NE(texto.find("  No se ha encontrado la variable \"InstallPath\" de QuillexQZ en el registro.\r\n"),
              std::string::npos)
        << texto;
  }
}

}  // namespace
