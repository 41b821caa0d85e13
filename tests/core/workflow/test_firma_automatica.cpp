// The automatic signer's run (what it refuses, what it signs and skips,
// what it reports) and signed comments (file name, signed text, refusals).
#include <gtest/gtest.h>

#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "tests/support/cuenta_servicio_prueba.h"
#include "tests/core/workflow/flujo_prueba.h"
#include "tests/support/mensajes_prueba.h"

namespace qz::prueba {
namespace {

// Fixture with one application that can be signed automatically, several that are refused for
// different reasons, and users whose profiles fail at different points of the search for a signer
// and a certificate.
class FirmaAutomatica : public ::testing::Test {
 protected:
  void SetUp() override {
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
    // The record is kept because the enabling test changes some of its fields and stores it again.
    a_ = f_.Aplicacion("AUTO", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached,
                                .visor = InstalacionFlujo::kVisorRemesas});
    f_.Aplicacion("OTRA", {.modo = "PKCS#7_ATTACHED", .attached = qz::flujo::kAttached});
    f_.Aplicacion("VACIA");
    f_.Aplicacion("HUELLAS", {.visor = "VisorHuellas.exe"});
    f_.Aplicacion("REC", {.sentido = qz::flujo::kSentidoRecepcion});
    // The second argument is the user's type. ROBOT, type 3, may run the automatic signer; REMOTO,
    // type 1, is turned down even though it has a relation with OTRA.
    f_.Usuario(Usuario("ROBOT", 3, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("ana")));
    f_.Usuario(Usuario("REMOTO", 1, InstalacionFlujo::DN("marta")));
    f_.Usuario(Usuario("SINCERT", 0, "CN=Nadie, O=Empresa, C=ES"));
    // The first certificate is in no store, the second is luis's.
    t_Usuario segundo = Usuario("SEGUNDO", 0, "CN=Nadie, O=Empresa, C=ES");
    // Usuario() fills in one certificate, so the count must be raised for the second entry to be
    // looked at.
    segundo.iNumCertificados = 2;
    PonTexto(segundo.Certificados[1].szDN, InstalacionFlujo::DN("luis"));
    PonTexto(segundo.Certificados[1].szNumeroSerie, InstalacionFlujo::Serie("luis"));
    f_.Usuario(segundo);
    // OTRA is left out on purpose: ROBOT has no relation with it, and LoQueRechaza expects that to
    // be refused with -101.
    for (const char* app : {"AUTO", "VACIA", "HUELLAS", "REC"}) f_.Relacion(Relacion("ROBOT", "", app));
    // Profiles that name nobody exactly: an empty DN, part of a DN, a
    // friendly name, the right DN with another certificate's serial.
    t_Usuario vacio = Usuario("VACIO", 0);
    // The count says one certificate although its DN is empty, so the search really has to deal
    // with an empty DN.
    vacio.iNumCertificados = 1;
    f_.Usuario(vacio);
    f_.Usuario(Usuario("PARTE", 0, "CN=Ana Gil"));
    f_.Usuario(Usuario("AMIGO", 0, "Ana"));
    f_.Usuario(Usuario("OTRASERIE", 0, InstalacionFlujo::DN("ana"), InstalacionFlujo::Serie("luis")));
    // These relations let the users pass the membership check. Without them the certificate cases
    // would end in -101 and not reach -103.
    for (const char* u : {"REMOTO", "SINCERT", "SEGUNDO", "VACIO", "PARTE", "AMIGO", "OTRASERIE"})
      f_.Relacion(Relacion(u, "", "OTRA"));
  }

  // Builds a new flow object for each call, so a run depends on what is stored and not on what an
  // earlier object remembers. The report goes in with the caller's text still in it.
  int Firma(const std::string& app, const std::string& usuario, int habilitar, std::string& informe) {
    CFicherosAplicacionQZ flujo;
    return flujo.FirmaFicherosAplicacion(app, usuario, habilitar, &informe);
  }

  InstalacionFlujo f_;
  // Copy of the AUTO record. A change to it has no effect on a run until Guarda stores it.
  t_Aplicacion a_{};
};

TEST_F(FirmaAutomatica, LoQueRechaza) {
  // A file waiting to be signed, so that the refusals in OTRA are due to the user or the
  // certificate and not to a lack of work.
  f_.Escribe(f_.Datos("OTRA"), "F.TXT", "datos");
  struct Caso {
    std::string app, usuario;
    int resultado;
    std::string informe;
  };
  // -100 concerns the application, -101 the user and -103 the certificate, while an application
  // without files gives 0. HUELLAS has no files either but is refused for its viewer, so that
  // check comes before the search for files.
  for (const Caso& c : std::vector<Caso>{
           {"REC", "ROBOT", -100, "Error. La aplicacion REC no es de firma."},
           {"NINGUNA", "ROBOT", -100, "Error. La aplicacion NINGUNA no es de firma."},
           {"HUELLAS", "ROBOT", -100,
            "Error: los ficheros de la aplicacion HUELLAS solo se pueden firmar a traves del visualizador \"Huellas "
            "de varios ficheros\""},
           {"OTRA", "NADIE", -101, "Error. El usuario NADIE no existe en la Aplicacion OTRA."},
           {"OTRA", "REMOTO", -101, "Error. El usuario REMOTO no existe en la Aplicacion OTRA."},
           {"OTRA", "ROBOT", -101, "Error. El usuario ROBOT no existe en la Aplicacion OTRA."},
           {"OTRA", "SINCERT", -103, "Error. No se ha encontrado ningún certificado para firmar."},
           {"OTRA", "VACIO", -103, "Error. No se ha encontrado ningún certificado para firmar."},
           {"OTRA", "PARTE", -103, "Error. No se ha encontrado ningún certificado para firmar."},
           {"OTRA", "AMIGO", -103, "Error. No se ha encontrado ningún certificado para firmar."},
           {"OTRA", "OTRASERIE", -103, "Error. No se ha encontrado ningún certificado para firmar."},
           {"VACIA", "ROBOT", 0, "Error. La aplicacion VACIA no tiene ficheros para firmar."},
       }) {
    SCOPED_TRACE(c.app + " " + c.usuario);
    // The old text must be gone afterwards: these outcomes replace the report. A run that gets as
    // far as looking for pending files adds to it, as the "previo: " case in the next test shows.
    std::string informe = "lo que hubiera";
    EXPECT_EQ(Firma(c.app, c.usuario, 1, informe), c.resultado);
    EXPECT_EQ(informe, c.informe);
  }
  // Nobody signed with someone else's certificate.
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("OTRA") + "/F.TXT.p7b"));
  CFicherosAplicacionQZ flujo;
  // The report is optional: a null pointer is accepted and the code is the same.
  EXPECT_EQ(flujo.FirmaFicherosAplicacion("REC", "ROBOT", 1, nullptr), -100);
}

TEST_F(FirmaAutomatica, FirmaLoPendienteYSaltaLoQueNoSePuedeTotalizar) {
  f_.Remesa("AUTO", "R1.TXT", 10000);
  f_.Remesa("AUTO", "R2.TXT", 25050);
  // This application's viewer needs files it can total. This one cannot be totalled, so it is left
  // out without stopping the run and without being counted: three files give a result of 2.
  f_.Escribe(f_.Datos("AUTO"), "MALA.TXT", "no es de la norma\r\n");
  std::string informe;
  EXPECT_EQ(Firma("AUTO", "ROBOT", 0, informe), 2);
  EXPECT_EQ(informe, "Se han firmado 2 ficheros\n");
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", "R1.TXT"), std::vector<std::string>{"ROBOT"});
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", "R2.TXT"), std::vector<std::string>{"ROBOT"});
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("AUTO", "MALA.TXT"), std::vector<std::string>{});
  InstalacionFlujo::VerificaOpenssl(f_.Firmas("AUTO") + "/R1.TXT.p7b");

  // Nothing left: signed files are not signed again. Without the enabling
  // permission it says so.
  t_RelUsuarioGrupoAplicacion r = Relacion("ROBOT", "", "AUTO");
  CFicherosAplicacionQZ flujo;
  t_RelUsuarioGrupoAplicacion nueva = r;
  nueva.iHabilitacion = 0;
  // Takes the stored relation first and the new one second. Only the enabling permission differs,
  // so the change in the report below comes from it alone.
  flujo.ModificarRelUsuarioGrupoAplicacion(&r, &nueva);
  informe = "previo: ";
  // MALA.TXT still has no signature, yet the report says nothing is pending, so a file that cannot
  // be totalled does not count as pending.
  EXPECT_EQ(Firma("AUTO", "ROBOT", 1, informe), 0);
  EXPECT_EQ(informe, "previo: No tiene ficheros pendientes de firma.\nNo tiene permiso para habilitar la aplicacion.\n");
  // With the permission but no automatic enabling: nothing more.
  flujo.ModificarRelUsuarioGrupoAplicacion(&nueva, &r);
  // The earlier text would otherwise stay in front of the new report, because this outcome
  // appends.
  informe.clear();
  EXPECT_EQ(Firma("AUTO", "ROBOT", 1, informe), 0);
  EXPECT_EQ(informe, "No tiene ficheros pendientes de firma.\n");

  // The second certificate of a user serves when the first is in no store.
  f_.Escribe(f_.Datos("OTRA"), "F.TXT", "datos");
  // The profile's first DN is not found in any store, so the search has to go on to the second
  // entry, which is luis's certificate. The listing then shows the alias of the profile, SEGUNDO.
  EXPECT_EQ(Firma("OTRA", "SEGUNDO", 0, informe), 1);
  EXPECT_EQ(InstalacionFlujo::UsuariosFirmantes("OTRA", "F.TXT"), std::vector<std::string>{"SEGUNDO"});
}

// Unlike a file that cannot be totalled, a signature file that cannot be read ends the run with
// -1. R1.TXT is the one with the bad signature, and R2.TXT, which could have been signed, must
// stay unsigned.
TEST_F(FirmaAutomatica, FirmasIncorrectasDetienenLaTanda) {
  f_.Remesa("AUTO", "R1.TXT", 10000);
  f_.Escribe(f_.Firmas("AUTO"), "R1.TXT.p7b", "no es una firma");
  f_.Remesa("AUTO", "R2.TXT", 10000);
  std::string informe;
  EXPECT_EQ(Firma("AUTO", "ROBOT", 1, informe), -1);
  EXPECT_EQ(informe, " El fichero R1.TXT tiene  firmas incorrectas, no se puede firmar.\n");
  EXPECT_FALSE(qz::ficheros::Existe(f_.Firmas("AUTO") + "/R2.TXT.p7b"));
}

TEST_F(FirmaAutomatica, HabilitaYEjecutaElProcesoPosterior) {
  const CuentaServicioPrueba cuenta(f_.Raiz());
  ASSERT_TRUE(cuenta.Lista());
  f_.Remesa("AUTO", "R1.TXT", 10000);
  // Turns on enabling at the end of a run. The loop stores this field and the address below
  // together with each command.
  a_.iHabilitacionAutomatica = 1;
  PonTexto(a_.szEmailNotificaciones, "tesoreria@empresa.test");
  // One command to run after enabling, with the text it must add to the report and the record it
  // must leave in the log.
  struct Caso {
    std::string proceso;
    std::string informe;  // after the enabling line
    std::string registro;  // the last record of the application, when the command failed
  };
  // The mail fails in each of the cases, and this text closes the report without a line end. A
  // failed command therefore does not keep the notification from being tried.
  const std::string correo = "Error al enviar el correo de notificación a tesoreria@empresa.test";
  // The command "true" ends with code 0 and "false" with code 1, which the record quotes. The
  // third cannot be started at all and gets a different message. The "true" case must stay first,
  // because it is the run that signs R1.TXT.
  for (const Caso& c : std::vector<Caso>{
           {"true", "Proceso posterior a la habilitacion ejecutado y finalizado correctamente.\n", ""},
           {"false --con argumentos",
            "Proceso posterior a la habilitacion ejecutado y no finalizado correctamente.\n",
            "Proceso posterior a la habilitación: false --con argumentos ejecutado y no finalizado correctamente "
            "(código 1)."},
           {"programa_que_no_existe \"a b\"", "Error al ejecutar el proceso posterior a la habilitacion.\n",
            "Error al ejecutar el proceso posterior a la habilitación: programa_que_no_existe \"a b\". Causa: "},
       }) {
    SCOPED_TRACE(c.proceso);
    PonTexto(a_.szProcesoPosterior, c.proceso);
    // The run reads the application from storage, so the new command has to be saved before the
    // call.
    f_.Guarda(a_);
    std::string informe;
    GuionMensajes g;
    g.PermiteOtros();
    // Enabling adds one to the number of files signed. The first run gives 1 + 1 = 2; the later
    // ones find R1.TXT signed and give 0 + 1 = 1, even though their command fails.
    EXPECT_EQ(Firma("AUTO", "ROBOT", 1, informe), c.proceso == "true" ? 2 : 1);
    EXPECT_EQ(informe, std::string(c.proceso == "true" ? "Se han firmado 1 ficheros\n"
                                                        : "No tiene ficheros pendientes de firma.\n") +
                           "La aplicacion se ha habilitado para el envio\n" + c.informe + correo);
    EXPECT_TRUE(qz::ficheros::Existe(f_.Firmas("AUTO") + "/AUTO.p7b"));
    if (!c.registro.empty()) {
      bool hallado = false;
      // Looks through the whole log for a record that begins with the text, so neither its
      // position nor the cause written after "Causa: " matters.
      for (const std::string& r : f_.Log("AUTO")) hallado = hallado || r.starts_with(c.registro);
      EXPECT_TRUE(hallado) << c.registro;
    }
  }
}

// Fixture for signed comments. The users have no relation with APP, since a comment depends on the
// profile's certificate and type. The profiles cover a usable certificate, a remote user and an
// expired certificate.
class Comentarios : public ::testing::Test {
 protected:
  void SetUp() override {
    f_.Aplicacion("APP");
    f_.Usuario(Usuario("ANA", 0, InstalacionFlujo::DN("ana")));
    f_.Usuario(Usuario("REMOTO", 1, InstalacionFlujo::DN("luis")));
    f_.Usuario(Usuario("VIEJO", 0, InstalacionFlujo::DN("caducado")));
    char dir[260] = {};
    CSecureLogQZ().slDameDirLog(dir);
    // Comments are kept under the secure log's directory, not with the application's signatures,
    // so the path is built from what the log object reports.
    directorio_ = std::string(dir) + "/log/Comentarios";
  }
  InstalacionFlujo f_;
  std::string directorio_;
};

TEST_F(Comentarios, IdaYVueltaConSuNombre) {
  CFicherosAplicacionQZ flujo;
  std::string ruta, vacio;
  ASSERT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("ana"), "F.TXT", "APP", "Revisado, conforme", &ruta), 1);
  ASSERT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("ana"), "G.TXT", "APP", "", &vacio), 1);
  const std::string nombre = qz::ficheros::NombreDeRuta(ruta);
  ASSERT_EQ(qz::ficheros::DirectorioDeRuta(ruta), directorio_);
  // The time stamp changes with each run, so only the length is compared, using a sample name of
  // the same form.
  ASSERT_EQ(nombre.size(), std::string("F.TXT.ANA.20240131_174502.com.p7b").size()) << nombre;
  EXPECT_EQ(nombre.substr(0, 10), "F.TXT.ANA.");
  // The prefix "F.TXT.ANA." takes 10 characters and the stamp 15: eight for the date, an
  // underscore and six for the time. The signed text must repeat the same stamp as the name.
  const std::string sello = nombre.substr(10, 15);
  // The signed text ends with a zero byte. It is added as a one-character string because appending
  // the literal "\0" would add nothing.
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(ruta), "ANA\r\n" + sello + "\r\nRevisado, conforme\r\n" + std::string(1, '\0'));
  // The same positions serve here because "G.TXT.ANA." is also 10 characters long. Another file
  // name or alias length would need other numbers.
  const std::string selloVacio = qz::ficheros::NombreDeRuta(vacio).substr(10, 15);
  EXPECT_EQ(InstalacionFlujo::VerificaOpenssl(vacio),
            "ANA\r\n" + selloVacio + "\r\n- SIN OBSERVACIONES -\r\n" + std::string(1, '\0'));
  EXPECT_EQ(f_.Log("APP"), (std::vector<std::string>{"'ANA' ha añadido un comentario sobre el fichero 'F.TXT'.",
                                                      "'ANA' ha añadido un comentario sobre el fichero 'G.TXT'."}));
}

// Two profiles with one certificate: the comment is stored and signed under
// the logged user, never under the first profile holding the DN; a user
// whose profile lacks the certificate signs nothing.
TEST_F(Comentarios, ConElAliasDelUsuarioConectado) {
  // Shares ana's DN with the profile ANA, so the DN alone no longer tells who is commenting. The
  // alias passed as the last argument decides.
  f_.Usuario(Usuario("TESORERA", 0, InstalacionFlujo::DN("ana")));
  CFicherosAplicacionQZ flujo;
  std::string ruta;
  ASSERT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("ana"), "F.TXT", "APP", "Visto", &ruta, "TESORERA"), 1);
  const std::string nombre = qz::ficheros::NombreDeRuta(ruta);
  EXPECT_TRUE(nombre.starts_with("F.TXT.TESORERA.")) << nombre;
  EXPECT_TRUE(InstalacionFlujo::VerificaOpenssl(ruta).starts_with("TESORERA\r\n"));
  EXPECT_EQ(f_.Log("APP").back(), "'TESORERA' ha añadido un comentario sobre el fichero 'F.TXT'.");
  {
    GuionMensajes g;
    g.Espera("Error: ");
    // VIEJO exists, but its profile holds another DN than the one passed, so the pair is refused.
    // The exact code is left open; only success is ruled out.
    EXPECT_NE(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("ana"), "F.TXT", "APP", "x", nullptr, "VIEJO"), 1);
  }
  // The one record is TESORERA's comment, so the refused attempt left none.
  EXPECT_EQ(f_.Log("APP").size(), 1u);
}

TEST_F(Comentarios, Rechazos) {
  CFicherosAplicacionQZ flujo;
  {
    GuionMensajes g;
    // No profile holds marta's DN, so there is no alias to show and its place in the message stays
    // empty.
    g.Espera("Error: firmante  no encontrado.");
    EXPECT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("marta"), "F.TXT", "APP", "x"), -100);
  }
  {
    GuionMensajes g;
    g.Espera("Error: firmantee REMOTO no es de tipo Local.");
    EXPECT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("luis"), "F.TXT", "APP", "x"), -101);
  }
  // An expired certificate signs only when the user says so.
  for (const int respuesta : {qz::IDCANCEL, qz::IDOK}) {
    // Both answers are tried on the same certificate. Cancelling gives 0, which differs from the
    // negative codes of the refusals, and accepting gives 1.
    GuionMensajes g;
    g.Espera("").Espera("¿Desea generar una firma de todos modos?", respuesta);
    EXPECT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("caducado"), "F.TXT", "APP", "x"),
              respuesta == qz::IDOK ? 1 : 0);
  }
  // Only the accepted comment is recorded. The two refusals and the cancelled attempt add nothing.
  EXPECT_EQ(f_.Log("APP"), std::vector<std::string>{"'VIEJO' ha añadido un comentario sobre el fichero 'F.TXT'."});
  // A name that is not a plain file name never becomes a path.
  {
    GuionMensajes g;
    g.Espera("No se ha podido abrir/crear en modo escritura el fichero.");
    // The file name becomes part of the comment's own file name, so "../" could lead out of the
    // comments directory. The call ends with -20 and the message about the file that could not be
    // opened.
    EXPECT_EQ(flujo.ComentarFicheroQZ(InstalacionFlujo::DN("ana"), "../F.TXT", "APP", "x"), -20);
  }
}

}  // namespace
}  // namespace qz::prueba
