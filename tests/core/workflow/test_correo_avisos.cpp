// The mail notices of the workflow against an SMTP server on loopback: what
// arrives, and the secure-log records, console lines and output files of
// every way a mail is not sent.
#include "core/workflow/CorreoAvisos.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosConfiguracionComun.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"
#include "tests/support/red.h"
#include "tests/support/sumidero_smtp.h"

using qz::prueba::CorreoRecibido;
using qz::prueba::GuionMensajes;
using qz::prueba::InstalacionTemporal;
using qz::prueba::SumideroSmtp;

namespace {

const char* const kRemitente = "quillex@prueba.es";
// The spaces, the @ and the accented letter make the login depend on the password being carried
// exactly. The failure tests also search for this text in the records.
const char* const kPassword = "Cl@ve del buzón";

using Registro = std::pair<std::string, std::string>;  // name, text

// The defaults describe posts that send by SMTP with notices on and a valid sender, so a test
// names just the fields in which its case differs. An account without a server is not usable for
// sending.
struct Cuenta {
  std::string servidor{};
  std::string usuario{};
  std::string password{};
  int puestos = 1;  // the signing posts send mail
  int smtp = 1;     // ... by SMTP (0: their mail client)
  int notificar = 1;
  std::string remitente = kRemitente;
};

// Stores the account as the installation's configuration and leaves the secure log empty, so a
// test that calls it again counts its records from zero. It needs a living installation. A failed
// ASSERT_ leaves this function alone, not the test that called it.
void EscribeConfiguracion(const Cuenta& c) {
  CParametrosConfiguracion p;
  p.m_iPrimeraFirmaAutomatica = 0;
  p.m_sPuertoServQZ = "8300";
  p.m_iNotificarFicherosDisponibles = c.notificar;
  p.m_iPuestosFirmantesCorreo = c.puestos;
  p.m_iCorreoSmtp = c.smtp;
  p.m_sServidorSMTP = c.servidor;
  p.m_sEmailFrom = c.remitente;
  p.m_sUsuarioAutenticacion = c.usuario;
  p.m_sPasswordAutenticacion = c.password;
  testing::internal::CaptureStdout();  // no applications file: the store's one-time notice
  ASSERT_EQ(p.GrabaConfiguracionQZ(), 1) << p.m_sMensaje;
  testing::internal::GetCapturedStdout();
  // The tests look at the records of the mail alone.
  std::remove(qz::configuracion::RutaPerfiles("userqz.log").c_str());
}

// The account of a sink (trusting its certificate when it offers STARTTLS).
Cuenta CuentaDe(const SumideroSmtp& s) {
  // A sink without STARTTLS has no certificate, and then the setting is not touched. Without this
  // step the client would have no reason to accept the certificate that the sink makes for itself.
  if (!s.Certificado().empty()) {
    EXPECT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "CAServidorSMTP", s.Certificado()));
  }
  // Only the server is taken from the sink. When the sink asks for a login, the test has to add
  // the user and password itself, which also lets it give a wrong one.
  Cuenta c;
  c.servidor = s.Direccion();
  return c;
}

std::vector<Registro> Registros() {
  CSecureLogQZ log;
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  std::vector<Registro> r;
  // Any result other than 1 gives an empty list, so a log that cannot be read looks here the same
  // as one without records.
  if (log.slRetornaLog(nullptr, nullptr, &cab, &regs) != 1) return r;
  // Name and text are copied out before the records are released below; the pointers in regs must
  // not be used after that.
  for (const CSecureLog::Log* l : regs) r.emplace_back(CSecureLogQZ::slNombre(*l), CSecureLogQZ::slTexto(*l));
  CSecureLog::slLiberaRegistros(regs);
  return r;
}

// The records hold Windows-1252 text and the console gets UTF-8, so an expected record has to be
// converted before it is compared with captured output.
std::string Consola(const std::string& cp1252) { return qz::texto::Cp1252AUtf8(cp1252); }

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool EmpiezaPor(const std::string& s, const std::string& prefijo) { return s.rfind(prefijo, 0) == 0; }

}  // namespace

TEST(EnviaCorreoCMail, SendsWithTheConfiguredAccount) {
  struct Caso {
    const char* nombre;
    SumideroSmtp::Opciones sumidero;
  } casos[] = {
      {"plain", {false, "", ""}},
      {"starttls and login", {true, "quillex", kPassword}},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // Each case gets its own installation and sink, so no configuration, record or received mail
    // passes from one case to the next.
    InstalacionTemporal inst;
    SumideroSmtp sumidero(caso.sumidero);
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    Cuenta cuenta = CuentaDe(sumidero);
    cuenta.usuario = caso.sumidero.usuario;
    cuenta.password = caso.sumidero.password;
    EscribeConfiguracion(cuenta);
    // A file left by an earlier mail is put in place so that its absence after a successful one
    // means something: callers can take the existence of the output file as a sign of failure.
    inst.Escribe("trabajo/smtpQuillex.out", "de un envío anterior");

    testing::internal::CaptureStdout();
    // One string carries several recipients separated by semicolons, and they arrive as separate
    // recipients of a single mail: three calls give three mails, not four.
    EXPECT_TRUE(EnviaCorreoCMail("ana@prueba.es;luis@prueba.es", "Notificación automática de Quillex/QZ",
                                 "Fichero C:\\Quillex\\Envio\\remesa.txt firmado.", "NOMINAS", "smtpQuillex.out"));
    // A recipient left empty (or none at all) is the sender.
    EXPECT_TRUE(EnviaCorreoCMail("", "Sin destinatario", "uno", "NOMINAS", nullptr));
    EXPECT_TRUE(EnviaCorreoCMail(nullptr, "Sin destinatario", "dos", "NOMINAS", nullptr));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    const auto recibidos = sumidero.Recibidos();
    ASSERT_EQ(recibidos.size(), 3u);
    const CorreoRecibido& m = recibidos[0];
    EXPECT_EQ(m.remitente, kRemitente);
    EXPECT_EQ(m.destinatarios, (std::vector<std::string>{"ana@prueba.es", "luis@prueba.es"}));
    EXPECT_EQ(m.asunto, "Notificación automática de Quillex/QZ");
    EXPECT_EQ(m.cuerpo, "Fichero C:/Quillex/Envio/remesa.txt firmado.\r\n") << "backslashes become slashes";
    EXPECT_EQ(m.usuario, caso.sumidero.usuario);
    EXPECT_EQ(m.tls, caso.sumidero.tls);
    for (std::size_t i = 1; i < 3; ++i) EXPECT_EQ(recibidos[i].destinatarios, std::vector<std::string>{kRemitente});
    EXPECT_FALSE(qz::ficheros::Existe(inst.Ruta("trabajo/smtpQuillex.out"))) << "an old output file is removed";
    EXPECT_TRUE(Registros().empty());
  }
}

// A mail that was not sent is reported as not sent, in the secure log under
// the caller's application and on the console, with the notice wording for
// "smtpAvisos.out"; the output file keeps the cause. The password shows up
// nowhere.
TEST(EnviaCorreoCMail, FailuresGiveTheirRecordsAndAreNotCountedAsSent) {
  // The two openings differ in wording alone. Which one is used depends on the name of the output
  // file: "smtpAvisos.out" selects the notice wording, and another name or none selects the
  // general one.
  const std::string general = "Error SMTP enviando email a ana@prueba.es. Causa: ";
  const std::string aviso = "Error SMTP enviando email de notificacion de ficheros disponibles a ana@prueba.es. Causa: ";
  struct Caso {
    const char* nombre;
    int servidor;  // 0 refused, 1 never answers, 2 wrong password, 3 bad recipient
    const char* salida;
    std::string inicio;
    std::string causa;
    const char* destinatario = "ana@prueba.es";
  } casos[] = {
      {"refused, notice", 0, "smtpAvisos.out", aviso, "No se ha podido conectar con el servidor SMTP 127.0.0.1:"},
      {"refused", 0, "smtpErrores.out", general, "No se ha podido conectar con el servidor SMTP 127.0.0.1:"},
      {"time-out", 1, "smtpAvisos.out", aviso, "no ha respondido a tiempo"},
      {"time-out, no output file", 1, nullptr, general, "no ha respondido a tiempo"},
      {"login refused", 2, "smtpQuillex.out", general, "ha rechazado el usuario o la contraseña"},
      {"login refused, notice", 2, "smtpAvisos.out", aviso, "ha rechazado el usuario o la contraseña"},
      {"recipient with a header", 3, "smtpAvisos.out",
       "Error SMTP enviando email de notificacion de ficheros disponibles a ana@prueba.es\r\nBcc: x@fuera.es. "
       "Causa: La dirección de correo \"ana@prueba.es\r\nBcc: x@fuera.es\" no es válida.",
       "", "ana@prueba.es\r\nBcc: x@fuera.es"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    InstalacionTemporal inst;
    qz::prueba::PuertoMudo mudo;
    // The sink runs in each case, including those whose account points elsewhere, so the last
    // check can show that nothing reached it.
    SumideroSmtp sumidero({true, "quillex", kPassword});
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    Cuenta cuenta = CuentaDe(sumidero);
    cuenta.usuario = "quillex";
    cuenta.password = kPassword;
    // The account is turned to a port where nobody listens, so the connection is refused at once,
    // unlike the silent port below, where the failure comes from waiting too long.
    if (caso.servidor == 0) cuenta.servidor = "127.0.0.1:" + std::to_string(qz::prueba::PuertoCerrado());
    if (caso.servidor == 1) {
      cuenta.servidor = "127.0.0.1:" + std::to_string(mudo.Puerto());
      ASSERT_TRUE(qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "TiempoConexionSMTP", "300"));
    }
    // Only the client's side changes. The sink still expects the right password, so the refusal
    // comes from the server during the login.
    if (caso.servidor == 2) cuenta.password = "otra clave";
    EscribeConfiguracion(cuenta);

    // The capture starts after the configuration is written because that function captures the
    // output too, and the framework allows one capture at a time.
    testing::internal::CaptureStdout();
    EXPECT_FALSE(EnviaCorreoCMail(caso.destinatario, "Aviso", "Texto", "NOMINAS", caso.salida));
    const std::string consola = testing::internal::GetCapturedStdout();

    const auto registros = Registros();
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_EQ(registros[0].first, "NOMINAS");
    const std::string& texto = registros[0].second;
    EXPECT_TRUE(EmpiezaPor(texto, caso.inicio)) << texto;
    EXPECT_NE(texto.find(caso.causa), std::string::npos) << texto;
    // The console line is the record itself plus a line end, so both places report the same cause
    // and a change in one wording must reach the other.
    EXPECT_EQ(consola, Consola(texto + "\n"));
    // Both passwords are searched for, the wrong one that was sent and the right one, because a
    // cause built from the server's reply or from the account could carry either.
    EXPECT_EQ(texto.find("otra clave"), std::string::npos);
    EXPECT_EQ(texto.find(kPassword), std::string::npos);
    if (caso.salida != nullptr) {
      const std::string salida = inst.Lee(inst.Ruta(std::string("trabajo/") + caso.salida));
      // The case with the bad recipient has its full text in inicio, so its output file is
      // searched for a phrase of its own instead of causa.
      EXPECT_NE(salida.find(caso.servidor == 3 ? "no es válida" : caso.causa), std::string::npos) << salida;
    }
    EXPECT_TRUE(sumidero.Recibidos().empty());
  }
}

// The first case has no configuration and gets a text of its own. The others have one that gives
// no usable account, and share another text. In the last case a server is present, but the posts
// use their mail client and notices are off, so the account is not used.
TEST(EnviaCorreoCMail, WithoutAnAccountNothingIsSent) {
  struct Caso {
    const char* nombre;
    bool escribe;
    Cuenta cuenta;
    const char* registro;
  } casos[] = {
      {"no configuration", false, {}, "No se han configurado los parametros para las actuaciones automáticas en AdminQZ.exe."},
      {"no server", true, {.servidor = ""}, "Configure en AdminQZ.exe los parametros para envio de emails mediante SMTP."},
      {"no sender", true, {.servidor = "127.0.0.1:25", .remitente = ""},
       "Configure en AdminQZ.exe los parametros para envio de emails mediante SMTP."},
      {"notices off, mail client", true, {.servidor = "127.0.0.1:25", .smtp = 0, .notificar = 0},
       "Configure en AdminQZ.exe los parametros para envio de emails mediante SMTP."},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    InstalacionTemporal inst;
    if (caso.escribe) EscribeConfiguracion(caso.cuenta);
    testing::internal::CaptureStdout();
    EXPECT_FALSE(EnviaCorreoCMail("ana@prueba.es", "Aviso", "Texto", "NOMINAS", "smtpAvisos.out"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), Consola(std::string(caso.registro) + "\n"));
    // The record has an empty name although the caller gave "NOMINAS": a missing account is logged
    // as a matter of the installation, not of the application. EnviaCorreoPuestoFirmante differs
    // here and logs a missing configuration under the application.
    EXPECT_EQ(Registros(), (std::vector<Registro>{{"", caso.registro}}));
  }
}

TEST(Informa, LogsAlwaysAndMailsWhenApplicationRecipientAndSubjectAreGiven) {
  InstalacionTemporal inst;
  SumideroSmtp sumidero;
  ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
  EscribeConfiguracion(CuentaDe(sumidero));

  // Longer than a subject may be: of these 600 characters 500 arrive, and the application's name,
  // which would go at the end, is not among them.
  const std::string largo(600, 's');
  struct Caso {
    const char* aplicacion;
    const char* destinatario;
    const char* asunto;
    const char* texto;
    std::string asuntoRecibido;  // empty: no mail
  } casos[] = {
      {"NOMINAS", "ana@prueba.es", "Error envío Quillex y QuillexQZ", "uno", "Error envío Quillex y QuillexQZ (NOMINAS)"},
      {"NOMINAS", "ana@prueba.es", "Error en NOMINAS", "dos", "Error en NOMINAS"},
      {"NOMINAS", "ana@prueba.es", largo.c_str(), "tres", std::string(500, 's')},
      {"NOMINAS", nullptr, "Aviso", "cuatro", ""},
      {"NOMINAS", "", "Aviso", "cinco", ""},
      {"NOMINAS", "ana@prueba.es", nullptr, "seis", ""},
      {"", "ana@prueba.es", "Aviso", "siete", ""},
  };
  std::vector<Registro> esperados;
  std::vector<std::string> asuntos;
  // The name of the application is added in parentheses when the subject lacks it, so the first
  // case gains "(NOMINAS)", while "Error en NOMINAS" stays as it is. All seven cases are logged in
  // order, and the first three are also mailed.
  for (const Caso& c : casos) {
    Informa(c.aplicacion, c.destinatario, c.asunto, c.texto);
    esperados.emplace_back(c.aplicacion, c.texto);
    if (!c.asuntoRecibido.empty()) asuntos.push_back(c.asuntoRecibido);
  }
  EXPECT_EQ(Registros(), esperados);
  const auto recibidos = sumidero.Recibidos();
  ASSERT_EQ(recibidos.size(), asuntos.size());
  for (std::size_t i = 0; i < recibidos.size(); ++i) {
    EXPECT_EQ(recibidos[i].asunto, asuntos[i]);
    EXPECT_EQ(recibidos[i].destinatarios, std::vector<std::string>{"ana@prueba.es"});
  }
  EXPECT_EQ(recibidos[0].cuerpo, "uno\r\n");

  // A warning that cannot be mailed leaves its cause in "smtpQuillex.out".
  EscribeConfiguracion({.servidor = "127.0.0.1:" + std::to_string(qz::prueba::PuertoCerrado())});
  testing::internal::CaptureStdout();
  // Two records are expected from this one call. The warning is logged first under its
  // application, and the failed mail adds its own afterwards, so the warning survives even when it
  // cannot be sent.
  Informa("NOMINAS", "ana@prueba.es", "Aviso", "ocho");
  testing::internal::GetCapturedStdout();
  const auto registros = Registros();
  ASSERT_EQ(registros.size(), 2u);
  EXPECT_EQ(registros[0], Registro("NOMINAS", "ocho"));
  EXPECT_TRUE(EmpiezaPor(registros.back().second, "Error SMTP enviando email a ana@prueba.es. Causa: No se ha"));
  EXPECT_NE(inst.Lee(inst.Ruta("trabajo/smtpQuillex.out")).find("No se ha podido conectar"), std::string::npos);
}

TEST(EnviaCorreo, LogFileAndRecordsOfTheOutcome) {
  InstalacionTemporal inst;
  SumideroSmtp sumidero({true, "quillex", kPassword});
  ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
  Cuenta cuenta = CuentaDe(sumidero);
  cuenta.usuario = "quillex";
  cuenta.password = kPassword;
  EscribeConfiguracion(cuenta);

  // An empty recipient again means the sender. Unlike EnviaCorreoCMail, this function also writes
  // its log file when the mail goes out, so here the existence of the file says nothing about
  // failure.
  EXPECT_TRUE(EnviaCorreo("", "Aviso", "C:\\ruta", "NOMINAS", "envio.log"));
  const auto recibidos = sumidero.Recibidos();
  ASSERT_EQ(recibidos.size(), 1u);
  EXPECT_EQ(recibidos[0].destinatarios, std::vector<std::string>{kRemitente});
  EXPECT_EQ(recibidos[0].cuerpo, "C:\\ruta\r\n") << "this sender keeps the body as it is";
  EXPECT_NE(inst.Lee(inst.Ruta("trabajo/envio.log")).find("Correo enviado a quillex@prueba.es."), std::string::npos);
  EXPECT_TRUE(Registros().empty());

  // Refused login: a header record and the cause, not printed; the log file
  // gets the error line.
  cuenta.password = "otra clave";
  // Storing the configuration again also clears the log, so the three records counted below belong
  // to the two failing calls alone.
  EscribeConfiguracion(cuenta);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(EnviaCorreo("ana@prueba.es", "Aviso", "Texto", "NOMINAS", "smtpAvisos.out"));
  // A recipient that is no address: the record of a mail that could not be prepared.
  EXPECT_FALSE(EnviaCorreo("ana @prueba.es", "Aviso", "Texto", "NOMINAS", "envio.log"));
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const auto registros = Registros();
  // The refused login gives two records, a heading and its cause, and the invalid address gives
  // one with both together. EnviaCorreoCMail writes a single record in either case, so code that
  // counts records must know which function was used.
  ASSERT_EQ(registros.size(), 3u);
  EXPECT_EQ(registros[0],
            Registro("NOMINAS", "Error SMTP enviando email de notificacion de ficheros disponibles a ana@prueba.es.\n"));
  EXPECT_EQ(registros[1].first, "NOMINAS");
  EXPECT_NE(registros[1].second.find("ha rechazado el usuario o la contraseña"), std::string::npos);
  EXPECT_EQ(registros[2], Registro("NOMINAS", "Error SMTP enviando email a ana @prueba.es. Causa: La dirección de "
                                              "correo \"ana @prueba.es\" no es válida."));
  EXPECT_NE(inst.Lee(inst.Ruta("trabajo/smtpAvisos.out")).find("ERROR => El servidor SMTP"), std::string::npos);
  for (const Registro& r : registros) EXPECT_EQ(r.second.find("otra clave"), std::string::npos);
  // The one mail is the successful one from the start of the test; neither failure delivered
  // anything.
  EXPECT_EQ(sumidero.Recibidos().size(), 1u);
}

TEST(EnviaCorreoPuestoFirmante, ChoosesTheWayOfTheConfiguration) {
  struct Caso {
    const char* nombre;
    int smtp;
    int puestos;
    bool adjuntosRecibidos;
  } casos[] = {
      {"SMTP: no attachments", 1, 1, false},
      {"mail client: attachments", 0, 1, true},
      {"no mail from the posts: the mail client's way", 0, 0, true},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    InstalacionTemporal inst;
    SumideroSmtp sumidero;
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    Cuenta cuenta = CuentaDe(sumidero);
    cuenta.smtp = caso.smtp;
    cuenta.puestos = caso.puestos;
    EscribeConfiguracion(cuenta);
    inst.Escribe("trabajo/resumen.txt", "resumen");
    // The attachment is named without a directory, while the file was written under "trabajo", so
    // the name is resolved against the working directory.
    const std::vector<std::string> adjuntos{"resumen.txt"};

    // The recipients end with a semicolon, which must not produce an empty third recipient, since
    // an empty one would be taken elsewhere to mean the sender.
    EXPECT_EQ(EnviaCorreoPuestoFirmante("ana@prueba.es;luis@prueba.es;", "Notificación automática de Quillex/QZ",
                                        "Ruta C:\\datos\n", "", nullptr, &adjuntos),
              1);
    const auto recibidos = sumidero.Recibidos();
    ASSERT_EQ(recibidos.size(), 1u);
    EXPECT_EQ(recibidos[0].destinatarios, (std::vector<std::string>{"ana@prueba.es", "luis@prueba.es"}));
    EXPECT_EQ(recibidos[0].asunto, "Notificación automática de Quillex/QZ");
    // The body shows which way was taken: the SMTP way turns backslashes into slashes, as
    // EnviaCorreoCMail does, and the mail client's way keeps them. Both reach the same sink, so
    // the body and the attachments are what tell them apart.
    EXPECT_EQ(recibidos[0].cuerpo, caso.smtp ? "Ruta C:/datos\r\n" : "Ruta C:\\datos\r\n");
    if (caso.adjuntosRecibidos)
      EXPECT_EQ(recibidos[0].adjuntos, (std::vector<std::pair<std::string, std::string>>{{"resumen.txt", "resumen"}}));
    else
      EXPECT_TRUE(recibidos[0].adjuntos.empty());
    EXPECT_TRUE(Registros().empty());
  }
}

// Where a failure is reported depends on how far the call gets. Without a readable configuration,
// or on the SMTP way, it goes to the secure log; on the mail client's way it goes to a message box
// and the log stays empty. The result is 0 in each case.
TEST(EnviaCorreoPuestoFirmante, FailuresGoToTheLogOrToOneMessageBox) {
  // No configuration: a record under the application.
  {
    InstalacionTemporal inst;
    EXPECT_EQ(EnviaCorreoPuestoFirmante("ana@prueba.es", "Aviso", "Texto", "NOMINAS", nullptr, nullptr), 0);
    EXPECT_EQ(Registros(),
              (std::vector<Registro>{{"NOMINAS", "No se han configurado los parametros para el envio del emails en AdminQZ.exe."}}));
  }
  // A configuration that reads with a message (required keys missing): the
  // message goes to the log.
  {
    InstalacionTemporal inst;
    const std::string lineas =
        "primeraFirmaAutomatica=no\npuertoServQZ=8300\ndirEnvioQuillex=\nnotificarFicherosDisponibles=si\n"
        "puestosFirmantes(SMTP/Outlook)=SMTP\n";
    // The control value is computed over exactly these lines and the file name, so the file is
    // accepted as intact and the complaint is about its missing keys, not about a changed file.
    inst.Escribe(inst.Perfiles() + "/config.cfg",
                 lineas + "ctrl=" + qz::configuracion::ValorControl(lineas, "config.cfg"));
    EXPECT_EQ(EnviaCorreoPuestoFirmante("ana@prueba.es", "Aviso", "Texto", "NOMINAS", nullptr, nullptr), 0);
    const auto registros = Registros();
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_EQ(registros[0].first, "NOMINAS");
    EXPECT_NE(registros[0].second.find("servidorSMTP="), std::string::npos) << registros[0].second;
  }
  // The SMTP way: the records of EnviaCorreoCMail, and 0.
  {
    InstalacionTemporal inst;
    // The account is complete but its port is closed, so the SMTP way is chosen and fails on
    // connecting. No output file is named, which gives the record the general wording.
    EscribeConfiguracion({.servidor = "127.0.0.1:" + std::to_string(qz::prueba::PuertoCerrado())});
    testing::internal::CaptureStdout();
    EXPECT_EQ(EnviaCorreoPuestoFirmante("ana@prueba.es", "Aviso", "Texto", "NOMINAS", nullptr, nullptr), 0);
    testing::internal::GetCapturedStdout();
    const auto registros = Registros();
    ASSERT_EQ(registros.size(), 1u);
    EXPECT_TRUE(EmpiezaPor(registros[0].second, "Error SMTP enviando email a ana@prueba.es. Causa: No se ha"));
  }
  // The mail client's way: one message box for the failing step, nothing logged.
  struct Caso {
    const char* nombre;
    Cuenta cuenta;
    std::vector<std::string> adjuntos;
    const char* mensaje;
  } casos[] = {
      {"refused", {.servidor = "127.0.0.1:" + std::to_string(qz::prueba::PuertoCerrado()), .smtp = 0},
       {}, "Error Send: No se ha podido conectar con el servidor SMTP"},
      {"attachment missing", {.servidor = "127.0.0.1:25", .smtp = 0}, {"no-existe.txt"},
       "Error Invoke Attachments.Add: No se ha podido leer el fichero adjunto no-existe.txt"},
      {"no SMTP account", {.servidor = "", .smtp = 0, .notificar = 0}, {},
       "Error Outlook.Application: Configure en AdminQZ.exe"},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A fresh installation for each case keeps the check on the empty log independent of the cases
    // before it.
    InstalacionTemporal inst;
    EscribeConfiguracion(caso.cuenta);
    GuionMensajes guion;
    guion.Espera(caso.mensaje);
    EXPECT_EQ(EnviaCorreoPuestoFirmante("ana@prueba.es", "Aviso", "Texto", "NOMINAS", nullptr, &caso.adjuntos), 0);
    EXPECT_TRUE(Registros().empty());
  }
}
