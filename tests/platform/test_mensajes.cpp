/*
 * Checks where CuadroMensaje sends a message and which answer it returns, with a console sink, a
 * scripted sink and a per-thread collector. The first two tests install a local sink and put the
 * previous one back before the local dies; the last two get their scripted answers through
 * GuionMensajes. Collected messages reach the sink only when MuestraMensajes replays them.
 */
#include "platform/mensajes.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/support/mensajes_prueba.h"

using namespace qz;

TEST(Mensajes, ConsoleSinkAnswersTheDefaultWithoutBlocking) {
  SumideroConsola consola;
  SumideroMensajes* previo = InstalaSumideroMensajes(&consola);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CuadroMensaje("¿Continuar?", TipoMensaje::Pregunta, BotonesMensaje::SiNo), IDYES);
  EXPECT_EQ(CuadroMensaje("¿Seguro?", TipoMensaje::Pregunta, BotonesMensaje::SiNo, IDNO), IDNO);
  EXPECT_EQ(CuadroMensaje("Fallo", TipoMensaje::Stop, BotonesMensaje::ReintentarCancelar), IDRETRY);
  const std::string err = testing::internal::GetCapturedStderr();
  InstalaSumideroMensajes(previo);
  // The literal is split after \xBF because a hex escape takes every hex digit that follows, and
  // the C of "Continuar" is one.
  EXPECT_NE(err.find("[Pregunta] \xC2\xBF" "Continuar?\n"), std::string::npos) << "stderr is UTF-8: " << err;
  EXPECT_NE(err.find("[Error] Fallo"), std::string::npos);
}

TEST(Mensajes, ScriptedSinkAnswersAndRecords) {
  SumideroGuionado s;
  s.Espera("borrar", IDNO);
  s.Espera("hecho");
  SumideroMensajes* previo = InstalaSumideroMensajes(&s);
  EXPECT_EQ(CuadroMensaje("¿Desea borrar el fichero?", TipoMensaje::Pregunta, BotonesMensaje::SiNo), IDNO);
  EXPECT_EQ(CuadroMensaje("Trabajo hecho"), IDOK);
  // No expectation matches "otro", so the default IDCANCEL comes back and the text goes into
  // Fallos; Recibidos still counts it, giving 3.
  EXPECT_EQ(CuadroMensaje("otro", TipoMensaje::Aviso, BotonesMensaje::AceptarCancelar, IDCANCEL), IDCANCEL);
  InstalaSumideroMensajes(previo);
  EXPECT_EQ(s.Recibidos().size(), 3u);
  ASSERT_EQ(s.Fallos().size(), 1u);
  EXPECT_NE(s.Fallos()[0].find("otro"), std::string::npos);
  EXPECT_EQ(s.Pendientes(), 0u);
}

TEST(Mensajes, GuardChecksTheScript) {
  prueba::GuionMensajes guion;
  guion.Espera("uno", IDCANCEL);
  EXPECT_EQ(CuadroMensaje("paso uno", TipoMensaje::Aviso, BotonesMensaje::AceptarCancelar), IDCANCEL);
  EXPECT_EQ(guion.Textos(), std::vector<std::string>{"paso uno"});
}

TEST(Mensajes, AThreadCollectsItsMessagesAndOthersStillShowTheirs) {
  prueba::GuionMensajes guion;
  guion.Espera("del hilo principal").Espera("primero").Espera("segundo");
  std::vector<Mensaje> recogidos;
  std::thread trabajador([&] {
    RecogeMensajes recoge;
    // Answered at once with the default answer, never waiting for the sink.
    EXPECT_EQ(CuadroMensaje("primero", TipoMensaje::Stop), IDOK);
    EXPECT_EQ(CuadroMensaje("segundo", TipoMensaje::Pregunta, BotonesMensaje::SiNo, IDNO), IDNO);
    // Toma hands over the messages and leaves the collector empty, so a second call returns
    // nothing.
    recogidos = recoge.Toma();
    EXPECT_TRUE(recoge.Toma().empty());
  });
  // The join must come before recogidos is read, as the worker writes it without a lock.
  trabajador.join();
  CuadroMensaje("del hilo principal");
  ASSERT_EQ(recogidos.size(), 2u);
  EXPECT_EQ(recogidos[1].tipo, TipoMensaje::Pregunta);
  // Shown only now, the worker's two messages follow the main thread's, though they were raised
  // first.
  MuestraMensajes(recogidos);
  EXPECT_EQ(guion.Textos(), (std::vector<std::string>{"del hilo principal", "primero", "segundo"}));
}
