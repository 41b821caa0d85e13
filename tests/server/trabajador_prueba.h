// The periodic worker's fixture: a workflow installation with an SMTP sink,
// the server's settings (cycle of 200 ms, first signatures and notices on),
// application AUTO (PKCS#7 attached, enabled automatically, notices to
// tesoreria@empresa.test) and its automatic signer ROBOT (the test PKI's
// "ana"); servidorqz started as a real process in the installation.
#pragma once

#include <gtest/gtest.h>

#include <memory>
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

class Trabajador : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(smtp_.Listo()) << smtp_.Error();
    clave_ = ClavePrueba();
    restos_ = std::make_unique<RestosServidor>(clave_);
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
  void TearDown() override { restos_.reset(); }

  std::unique_ptr<ProcesoFondo> Arranca() {
    return std::make_unique<ProcesoFondo>(std::vector<std::string>{DirectorioProgramas() + "/servidorqz"},
                                          f_.Instalacion().Trabajo());
  }

  // The mails received so far with this subject.
  std::vector<CorreoRecibido> Correos(const std::string& asunto) const {
    std::vector<CorreoRecibido> r;
    for (const CorreoRecibido& c : smtp_.Recibidos())
      if (c.asunto == asunto) r.push_back(c);
    return r;
  }

  SumideroSmtp smtp_;
  InstalacionFlujo f_;
  t_Aplicacion a_{};
  int clave_ = 0;
  std::unique_ptr<RestosServidor> restos_;
};

}  // namespace qz::prueba
