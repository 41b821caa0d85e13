// The demo's profile writer: each record read back through the profile
// store as it was given (texts from UTF-8 into cp1252, numbers into the
// packed records), and what it refuses, with exit code 1 and nothing
// written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"

using qz::prueba::InstalacionTemporal;

namespace {

// Runs the profile program as a child process, with its path placed before the given arguments,
// and returns its exit code. Output is captured rather than mixed into the test's own. A process
// that never started gives -1000, so a missing program meets neither the 0 nor the 1 the tests
// expect.
int Ejecuta(std::vector<std::string> argumentos) {
  argumentos.insert(argumentos.begin(), QZ_PERFILES_DEMO);
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv(argumentos, op);
  return r.iniciado ? r.codigo : -1000;
}

// The writes happen in child processes and the reads in this one, so what is compared has been
// through the store on disk. The refusals come last because two of them need ANA and REMESAS to
// exist already.
TEST(PerfilesDemo, WritesThroughTheStoreAndRefusesWhatItCannotWrite) {
  InstalacionTemporal inst;
  const std::string dn = "C=ES, O=Empresa Demo, OU=Tesorería, CN=Ana Gil";
  EXPECT_EQ(Ejecuta({"usuario", "ANA", "3", dn, "01AB"}), 0);
  EXPECT_EQ(Ejecuta({"aplicacion", "REMESAS", "3", "PKCS#7_ATTACHED", "/d/*.*", "/f", "", "Visor.exe", "1", "0",
                     "/envio", "5"}),
            0);
  // This call stops at the viewer, leaving out the four trailing values given for REMESAS. The
  // reads further down show what stands in for them: attached 1 and sending mode 0.
  EXPECT_EQ(Ejecuta({"aplicacion", "NOMINAS", "4", "XADES_BES", "/d2", "/f2", "/p.xml", "<Ninguno>"}), 0);
  EXPECT_EQ(Ejecuta({"relacion", "ANA", "", "REMESAS"}), 0);

  CPerfilesQZ p;
  t_Usuario u{};
  ASSERT_EQ(p.LeerUsuario("ANA", &u), 1);
  // The unary plus makes an int temporary. EXPECT_EQ takes its arguments by reference, which a
  // packed field cannot bind to, and a one-byte integer would be printed as a character.
  EXPECT_EQ(+u.iTipo, 3);
  EXPECT_EQ(+u.iNumCertificados, 1);
  // The accented letter makes the two encodings differ in length: "Tesorería" is 10 bytes in UTF-8
  // and 9 in cp1252, so comparing with dn itself would fail.
  EXPECT_EQ(std::string(u.Certificados[0].szDN), qz::texto::Utf8ACp1252(dn));
  EXPECT_STREQ(u.Certificados[0].szNumeroSerie, "01AB");
  // No address was given on the command line; the program supplies this one.
  EXPECT_STREQ(u.szEmail, "ana@empresa.demo");

  t_Aplicacion a{};
  ASSERT_EQ(p.LeerAplicacion("REMESAS", &a), 1);
  EXPECT_EQ(+a.iSentido, 3);
  EXPECT_STREQ(a.szModoFirma, "PKCS#7_ATTACHED");
  EXPECT_STREQ(a.szDirDatos, "/d/*.*");
  EXPECT_STREQ(a.szDirFirmas, "/f");
  EXPECT_STREQ(a.szVisualizador, "Visor.exe");
  EXPECT_EQ(+a.iHabilitacionAutomatica, 1);
  EXPECT_EQ(+a.iAttached, 0);
  EXPECT_STREQ(a.szDirEnvio, "/envio");
  EXPECT_EQ(+a.iModoEnvio, 5);
  ASSERT_EQ(p.LeerAplicacion("NOMINAS", &a), 1);
  EXPECT_EQ(+a.iSentido, 4);
  EXPECT_EQ(+a.iAttached, 1);  // attached unless said otherwise
  EXPECT_EQ(+a.iModoEnvio, 0);
  EXPECT_STREQ(a.szPlantillaXades, "/p.xml");

  // Only the user is set in the filter. The call returns the number of rows and hands over an
  // array that the caller releases with std::free; asserting 1 first keeps rel[0] within it.
  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szUsuario, "ANA");
  t_RelUsuarioGrupoAplicacion* rel = nullptr;
  ASSERT_EQ(p.LeerRelUsuarioGrupoAplicacion(&filtro, &rel), 1);
  EXPECT_STREQ(rel[0].szAplicacion, "REMESAS");
  EXPECT_EQ(+rel[0].iNivelFirma, 1);
  EXPECT_EQ(+rel[0].iHabilitacion, 1);
  std::free(rel);

  struct Caso {
    const char* porque;
    std::vector<std::string> argumentos;
  } rechazos[] = {
      {"a name that exists", {"usuario", "ANA", "0", "CN=Otra"}},
      {"an application that exists", {"aplicacion", "REMESAS", "3", "M", "/d", "/f", "", "V"}},
      {"a type that is no number", {"usuario", "LUIS", "local", "CN=Luis"}},
      {"a name longer than its field", {"usuario", std::string(30, 'N'), "0", "CN=Largo"}},
      {"a sending directory without its mode", {"aplicacion", "OTRA", "3", "M", "/d", "/f", "", "V", "0", "1", "/e"}},
      {"no record kind", {"grupo", "G"}},
      {"nothing", {}},
  };
  for (const Caso& c : rechazos) EXPECT_EQ(Ejecuta(c.argumentos), 1) << c.porque;
  // After all the refusals the store still holds one user, ANA, so neither LUIS nor the overlong
  // name was written.
  t_Usuario* usuarios = nullptr;
  EXPECT_EQ(p.LeerUsuarios(nullptr, &usuarios), 1);
  std::free(usuarios);
  EXPECT_EQ(p.LeerAplicacion("OTRA", &a), 0);
}

// What a demo installation needs to open as it is: an administrator, a
// user's own viewer, and the general configuration with its sending
// directory, which AdminQZ checks every sending application against.
TEST(PerfilesDemo, WritesAnAdministratorAUsersViewerAndTheGeneralConfiguration) {
  InstalacionTemporal inst;
  EXPECT_EQ(Ejecuta({"usuario", "ADMIN", "0", "CN=Marta Ruiz", "2001", "1"}), 0);
  EXPECT_EQ(Ejecuta({"usuario", "ANA", "0", "CN=Ana Gil", "01AB"}), 0);
  EXPECT_EQ(Ejecuta({"aplicacion", "PAGOS", "3", "PKCS#7_DETACHED", "/d/*.*", "/f", "", "VisorPagosDomiciliados.exe"}),
            0);
  // The value after the application is the user's own viewer, which the relation in the first test
  // leaves out.
  EXPECT_EQ(Ejecuta({"relacion", "ANA", "", "PAGOS", "VisorHuellas.exe"}), 0);
  EXPECT_EQ(Ejecuta({"configuracion", "/srv/envio/"}), 0);

  CPerfilesQZ p;
  t_Usuario u{};
  ASSERT_EQ(p.LeerUsuario("ADMIN", &u), 1);
  EXPECT_NE(+u.iAdministrador, 0);
  EXPECT_STREQ(u.Certificados[0].szNumeroSerie, "2001");
  ASSERT_EQ(p.LeerUsuario("ANA", &u), 1);
  EXPECT_EQ(+u.iAdministrador, 0);

  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szUsuario, "ANA");
  t_RelUsuarioGrupoAplicacion* rel = nullptr;
  ASSERT_EQ(p.LeerRelUsuarioGrupoAplicacion(&filtro, &rel), 1);
  EXPECT_STREQ(rel[0].szVisualizador, "VisorHuellas.exe");
  std::free(rel);

  CParametrosConfiguracion c;
  ASSERT_EQ(c.LeeConfiguracionQZ(false), 1) << c.m_sMensaje;
  EXPECT_TRUE(c.m_bCtrlValido);
  // The directory was given with a trailing slash and is read back without it.
  EXPECT_EQ(c.m_sDirEnvioQuillex, "/srv/envio");
  EXPECT_EQ(c.m_sPuertoServQZ, "8300");
  EXPECT_EQ(c.m_iPuestosFirmantesCorreo, 0);
  // ConstruyePath leaves its result in m_szPath, so it has to succeed before that member is read.
  ASSERT_EQ(p.ConstruyePath("cnx.cfg"), 1);
  EXPECT_TRUE(qz::ficheros::Existe(p.m_szPath));

  for (const auto& mal : std::vector<std::vector<std::string>>{
           {"usuario", "OTRO", "0", "CN=Otro", "01", "si"},  // the administrator flag is a number
           {"configuracion"},                                // no sending directory
       })
    EXPECT_EQ(Ejecuta(mal), 1) << mal[0];
}

}  // namespace
