// The whole way of an application that enables itself: the last signature
// in UserQZ, the enabling, the move into the sending directory, the
// post-enabling program, the notice mail and the secure log.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>

#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/workflow/EstadosFlujo.h"
#include "tests/support/cuenta_servicio_prueba.h"
#include "tests/apps/user/entorno_userqz.h"
#include "tests/core/workflow/reglas_prueba.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/sumidero_smtp.h"
#include "tests/support/ventanas.h"
#include "ui/common/MainFrame.h"

using namespace qz::prueba;
using qz::ui::DeQString;
namespace fs = std::filesystem;

namespace {

// NOMINA.TXT lacks just LUIS's signature, so a single signing command completes the application
// and sets off the rest of the chain. The checks then follow its effects outwards: directories,
// marker, window, mail and log.
TEST(HabilitacionEnvio, LuisSignsTheLastFileAndNominasIsEnabledAndSent) {
  SumideroSmtp sumidero;
  ASSERT_TRUE(sumidero.Listo());
  EntornoUserQZ e;
  InstalacionFlujo& f = e.Flujo();
  // The sink has to be up by now, since its own address is what goes into the mail settings.
  EntornoUserQZ::EscribeCorreo(sumidero.Direccion());
  ReglasPrueba r{f};
  AplicacionReglas nominas = r.Aplicacion("NOMINAS");
  for (const char* u : {"ANA", "LUIS"}) f.Relacion(Relacion(u, "", "NOMINAS", "<Ninguno>"));

  // The post-enabling program: leaves a marker with its argument (run by
  // root, UserQZ runs it as the services' account).
  const CuentaServicioPrueba cuenta(f.Raiz());
  ASSERT_TRUE(cuenta.Lista());
  const std::string marca = cuenta.Salida() + "/posterior.marca";
  const std::string posterior = f.Raiz() + "/posterior.sh";
  // The stream is a temporary, so the script is flushed and closed at the end of this statement,
  // before it gets its permissions or is run. printf adds a line end to the argument, which is why
  // the marker is later compared with the name plus a newline.
  std::ofstream(posterior) << "#!/bin/bash\nprintf '%s\\n' \"$1\" > \"" << marca << "\"\nexit 0\n";
  // Bash opens the script by name, so running it takes read as well as execute permission; group
  // and others get both because the account that runs it may not be the owner.
  fs::permissions(posterior, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                 fs::perms::others_read | fs::perms::others_exec);
  const std::string comando = posterior + " NOMINAS";
  {
    // Starting from the stored record keeps the values of the fields that are not set here.
    t_Aplicacion a = nominas.Registro();
    a.iHabilitacionAutomatica = 1;
    a.iModoEnvio = 3;  // data and signature files, and the enabling file
    qz::perfiles::PonTexto(a.szDirEnvio, f.Envio("NOMINAS"));
    qz::perfiles::PonTexto(a.szProcesoPosterior, comando);
    qz::perfiles::PonTexto(a.szEmailNotificaciones, "tesoreria@empresa.test");
    f.Guarda(a);
  }
  nominas.Remesa("NOMINA.TXT", 123456);
  nominas.Remesa("NOMINA2.TXT", 5000);
  nominas.Firma("NOMINA.TXT", {"ANA"});
  // This file already has both signatures, so it must not be offered to LUIS: the list has one
  // row, NOMINA.TXT.
  nominas.Firma("NOMINA2.TXT", {"ANA", "LUIS"});

  qz::usuario::CUserQZApp app;
  auto marco = std::make_unique<qz::ui::CMainFrame>("Usuario de Quillex/QZ");
  // The frame takes ownership of the view in setCentralWidget and deletes it; app is declared
  // before the frame and so outlives both.
  auto* vista = new qz::usuario::CUserQZView(app, *marco);
  marco->setCentralWidget(vista);
  marco->resize(1000, 560);
  marco->show();
  // The identity is filled in directly, without a login dialog, and before ConstruyeArbol so that
  // the list is built for LUIS.
  vista->m_sUsuario = "LUIS";
  vista->m_sDNLogin = InstalacionFlujo::DN("luis");
  vista->m_sNumeroSerieLogin = InstalacionFlujo::Serie("luis");
  vista->ConstruyeArbol();
  ASSERT_EQ(vista->Lista()->model()->rowCount(), 1);
  ASSERT_EQ(vista->Lista()->TextoSeleccionado(0), "");
  vista->Lista()->selectRow(0);
  ASSERT_EQ(vista->Lista()->TextoSeleccionado(0), "NOMINA.TXT");
  {
    // The answers are queued before the trigger, because trigger() runs the command synchronously
    // and its message boxes open inside that call.
    GuionMensajes mensajes;
    mensajes.Espera("Se han firmado correctamente todos los ficheros.\n¿Desea habilitar la aplicación para el envío?",
                    qz::IDYES);
    mensajes.Espera("Proceso posterior a la habilitación: " + comando + " ejecutado y finalizado correctamente.");
    vista->Accion(qz::usuario::kFirmar)->trigger();
  }

  // Everything lies in the sending directory, the enabling file verifies.
  const std::string envio = f.Envio("NOMINAS");
  // Two data files, four signatures and the enabling file make seven names, the same count that
  // the log line must give at the end.
  EXPECT_EQ(InstalacionFlujo::Nombres(envio),
            (std::set<std::string>{"NOMINA.TXT", "NOMINA.TXT.ANA.p7b", "NOMINA.TXT.LUIS.p7b", "NOMINA2.TXT",
                                   "NOMINA2.TXT.ANA.p7b", "NOMINA2.TXT.LUIS.p7b", "NOMINAS.p7b"}));
  // An empty data directory shows that the files were moved and not copied.
  EXPECT_TRUE(InstalacionFlujo::Nombres(f.Datos("NOMINAS")).empty());
  const std::string habilitacion = InstalacionFlujo::VerificaOpenssl(envio + "/NOMINAS.p7b");
  EXPECT_TRUE(habilitacion.starts_with("NOMINAS\r\n")) << habilitacion;
  // The lines end in CRLF. F lines name data files and P lines signature files, among them the
  // signature made a moment ago.
  for (const char* linea : {"F;NOMINA.TXT\r\n", "F;NOMINA2.TXT\r\n", "P;NOMINA.TXT.LUIS.p7b\r\n",
                            "---- NO CIFRADA ----\r\n"})
    EXPECT_NE(habilitacion.find(linea), std::string::npos) << linea;
  EXPECT_EQ(habilitacion.find("FALTAN FIRMAS"), std::string::npos);
  EXPECT_EQ(f.Lee(marca), "NOMINAS\n");

  // The application list shows it enabled, in green.
  vista->Arbol()->setCurrentItem(vista->m_hAplicaciones);
  auto& filas = vista->Lista()->Filas();
  ASSERT_EQ(filas.Filas(), 1);
  EXPECT_EQ(filas.Celda(0, 3), "Habilitado el envío");
  EXPECT_EQ(filas.ColorTexto(0, 3), 0x228B22u);
  GuardaCaptura(*marco, "UserQZ-CMainFrame-HabilitadoEnvio");

  const auto correos = sumidero.Recibidos();
  // Exactly one mail, and a fatal check, because the lines below index the first element.
  ASSERT_EQ(correos.size(), 1u);
  EXPECT_EQ(correos[0].destinatarios, std::vector<std::string>{"tesoreria@empresa.test"});
  EXPECT_EQ(correos[0].asunto, "Notificación automática de Quillex/QZ: habilitación/aceptación.");
  EXPECT_NE(correos[0].cuerpo.find("La aplicación de emisión \"NOMINAS\" se ha habilitado para el envío."),
            std::string::npos);
  EXPECT_NE(correos[0].cuerpo.find("Proceso posterior a la habilitación: " + comando +
                                   " ejecutado y finalizado correctamente."),
            std::string::npos);

  const std::vector<std::string> log = f.Log("NOMINAS");
  // Compares only the start of each entry, so text that follows it, such as the name of the
  // enabling file, does not matter.
  auto registrado = [&](const std::string& inicio) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& t) { return t.starts_with(inicio); });
  };
  EXPECT_TRUE(registrado("LUIS ha firmado el fichero NOMINA.TXT"));
  EXPECT_TRUE(registrado("Habilitado el envío. Fichero habilitación: "));
  EXPECT_TRUE(registrado("Se han movido 7 ficheros al directorio de envío."));
}

}  // namespace
