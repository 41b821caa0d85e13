// The SMTP sender against a real SMTP server on loopback (aiosmtpd): what a
// mail reader gets (envelope, headers, subject, body, attachments), plain and
// over STARTTLS, with and without a login; and every way a mail is not sent.
#include "platform/correo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tests/support/instalacion.h"
#include "tests/support/red.h"
#include "tests/support/sumidero_smtp.h"

using namespace qz::correo;
using qz::prueba::CorreoRecibido;
using qz::prueba::InstalacionTemporal;
using qz::prueba::SumideroSmtp;

namespace {

const char* const kPassword = "Cl@ve secreta 1";

// Drops each carriage return, so that expected texts can be written with "\n" alone: "a\r\nb"
// gives "a\nb". A lone CR goes too, so a line that ended in one must have gained an LF on the way
// in order to match.
std::string SinCr(std::string s) {
  s.erase(std::remove(s.begin(), s.end(), '\r'), s.end());
  return s;
}

// The address and the certificate come from the sink itself, so a TLS session with it can be
// verified. User and password stay as a new Servidor has them; a caller sets them where a login is
// wanted.
Servidor ServidorDe(const SumideroSmtp& s, Tls tls = Tls::SiSeOfrece) {
  Servidor v;
  v.direccion = s.Direccion();
  v.tls = tls;
  v.ficheroCA = s.Certificado();
  return v;
}

// A mail that is accepted as it stands. Tests change one field of it, so that this field alone
// explains a refusal.
Correo CorreoSimple(const std::string& destinatarios = "ana@prueba.es") {
  Correo c;
  c.remitente = "quillex@prueba.es";
  c.destinatarios = destinatarios;
  c.asunto = "Aviso";
  c.cuerpo = "Texto";
  return c;
}

// Mail header names do not depend on case, so "BCC" counts as "Bcc" and an injected header cannot
// go unnoticed by its spelling.
bool TieneCabecera(const CorreoRecibido& c, const std::string& nombre) {
  return std::any_of(c.cabeceras.begin(), c.cabeceras.end(),
                     [&](const std::string& h) { return qz::texto::IgualesSinMayusculas(h, nombre); });
}

}  // namespace

// One mail with everything that can go wrong in encoding it, sent plain, over
// STARTTLS, and over STARTTLS with a login: the reader gets exactly what was
// sent, and the session was what the server asked for.
TEST(Correo, ReaderGetsRecipientsSubjectBodyAndAttachments) {
  // The sink's options say whether it offers TLS and which login it asks for; login says whether
  // the client sends one.
  struct Caso {
    const char* nombre;
    SumideroSmtp::Opciones sumidero;
    bool login;
  } casos[] = {
      {"plain", {false, "", ""}, false},
      {"starttls", {true, "", ""}, false},
      {"starttls and login", {true, "quillex", kPassword}, true},
  };

  qz::prueba::InstalacionTemporal inst;
  std::string binario;
  // All 256 byte values, among them NUL and a bare CR and LF, which a text encoding would alter.
  for (int i = 0; i < 256; ++i) binario += static_cast<char>(i);
  // A line with a single dot is what ends the data in SMTP, and a line starting with two dashes
  // looks like a MIME boundary; neither may cut the attachment short.
  binario += "\r\n.\r\n--=_QZ_ end";
  inst.Escribe("trabajo/remesa.bin", binario);
  // The accent, the quotation mark and the euro sign in the name each need encoding or escaping in
  // a header parameter.
  inst.Escribe("trabajo/Nómina 03\"€.txt", "línea 1\n");
  inst.Escribe("trabajo/vacío", "");
  // The 100 letters z alone exceed the 78 columns checked below, so the name has to be split over
  // several header lines and joined again by the reader.
  const std::string nombreLargo = "Remesa de nóminas de la delegación de Castilla y León, marzo 2024 " +
                                  std::string(100, 'z') + ".txt";
  inst.Escribe("trabajo/" + nombreLargo, "largo");

  const std::string largo(200, 'x');
  Correo c;
  // The blanks around the sender are trimmed: the envelope is expected without them.
  c.remitente = " quillex@prueba.es ";
  // Semicolons and commas both separate, and empty entries between or after them are dropped, so
  // this list gives three recipients.
  c.destinatarios = "ana@prueba.es; luis@prueba.es,, marta@prueba.es;";
  // The "=?x?=" resembles the start of an encoded word and must still be read back as plain text.
  c.asunto = "Notificación automática de Quillex/QZ: habilitación/aceptación. =?x?= 100 €";
  // Mixes CRLF, LF and a bare CR as line ends; each must arrive as one line break. The other lines
  // try leading dots, something like a header, trailing blanks, an equals sign, a tab and a line
  // of 200 characters.
  c.cuerpo = "Línea con acentos: áéíóú ñ € ¿?\r\n"
             ".\r\n"
             "..punto inicial\n"
             "Bcc: intruso@fuera.es\n"
             "espacios al final   \n"
             "igual = y tab\t\n" +
             largo + "\r" + "C:\\Quillex\\Envio\\remesa.txt\n" + "fin\n";
  c.adjuntos = {inst.Ruta("trabajo/remesa.bin"), inst.Ruta("trabajo/Nómina 03\"€.txt"), inst.Ruta("trabajo/vacío"),
                inst.Ruta("trabajo/" + nombreLargo)};

  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.nombre);
    // A new sink for each case, so that what it received is this mail alone.
    SumideroSmtp sumidero(caso.sumidero);
    ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
    Servidor s = ServidorDe(sumidero);
    if (caso.login) {
      s.usuario = "quillex";
      s.password = kPassword;
    }
    const Resultado r = Envia(s, c);
    ASSERT_TRUE(r.enviado) << r.causa;
    EXPECT_EQ(r.fallo, Fallo::Ninguno);

    const auto recibidos = sumidero.Recibidos();
    ASSERT_EQ(recibidos.size(), 1u);
    const CorreoRecibido& m = recibidos[0];
    EXPECT_EQ(m.remitente, "quillex@prueba.es");
    EXPECT_EQ(m.destinatarios, (std::vector<std::string>{"ana@prueba.es", "luis@prueba.es", "marta@prueba.es"}));
    // The To header is folded after each comma; the blank that starts the next line marks it as a
    // continuation.
    EXPECT_EQ(SinCr(m.para), "ana@prueba.es,\n luis@prueba.es,\n marta@prueba.es");
    EXPECT_EQ(m.tls, caso.sumidero.tls);
    EXPECT_EQ(m.usuario, caso.login ? "quillex" : "");
    EXPECT_EQ(m.asunto, c.asunto);
    EXPECT_EQ(m.charset, "windows-1252");
    // The dots that start a line come back neither doubled nor lost, and the long line is whole
    // again in spite of the limit on the raw lines.
    EXPECT_EQ(SinCr(m.cuerpo), "Línea con acentos: áéíóú ñ € ¿?\n.\n..punto inicial\nBcc: intruso@fuera.es\n"
                               "espacios al final   \nigual = y tab\t\n" +
                                   largo + "\nC:\\Quillex\\Envio\\remesa.txt\nfin\n");
    EXPECT_FALSE(TieneCabecera(m, "Bcc")) << "the body cannot add a header";
    for (const char* h : {"Date", "From", "To", "Subject", "Message-ID", "MIME-Version", "Content-Type"})
      EXPECT_TRUE(TieneCabecera(m, h)) << h;
    ASSERT_EQ(m.adjuntos.size(), 4u);
    EXPECT_EQ(m.adjuntos[0], std::make_pair(std::string("remesa.bin"), binario));
    EXPECT_EQ(m.adjuntos[1], std::make_pair(std::string("Nómina 03\"€.txt"), std::string("línea 1\n")));
    // An empty file still travels as an attachment with its name.
    EXPECT_EQ(m.adjuntos[2], std::make_pair(std::string("vacío"), std::string()));
    EXPECT_EQ(m.adjuntos[3], std::make_pair(nombreLargo, std::string("largo")));
    // Measured on the raw message, so it covers headers, encoded body and attachments alike; 78 is
    // the line length that the mail format recommends.
    for (const std::string& linea : qz::prueba::Lineas(m.crudo)) EXPECT_LE(linea.size(), 78u) << linea;
    // The password belongs to the session and must not appear in the message.
    EXPECT_EQ(m.crudo.find(kPassword), std::string::npos);
  }
}

// Nothing a caller writes in a subject or a recipient list reaches the
// headers or the envelope as more than text.
TEST(Correo, SubjectAndRecipientsCannotInjectHeadersOrRecipients) {
  // One sink takes all the mails of this test, so its final count shows that the refused ones
  // added nothing.
  SumideroSmtp sumidero;
  ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();

  // Each line break in a subject becomes one blank, with CRLF counting as one break: "\r\n\r\n"
  // gives two blanks and a bare CR gives one. The last two are long subjects, one that needs
  // encoding and one that is plain ASCII.
  struct Asunto {
    std::string enviado, leido;
  } asuntos[] = {
      {"Hola\r\nBcc: intruso@fuera.es", "Hola Bcc: intruso@fuera.es"},
      {"Hola\nCc: intruso@fuera.es\r\n\r\nCuerpo falso", "Hola Cc: intruso@fuera.es  Cuerpo falso"},
      {"Año\rX-Cabecera: 1", "Año X-Cabecera: 1"},
      {std::string(600, 'a') + "ñ", std::string(600, 'a') + "ñ"},
      {std::string(950, 'b'), std::string(950, 'b')},
  };
  for (const Asunto& a : asuntos) {
    Correo c = CorreoSimple();
    c.asunto = a.enviado;
    ASSERT_TRUE(Envia(ServidorDe(sumidero), c).enviado) << a.leido;
  }
  const auto recibidos = sumidero.Recibidos();
  ASSERT_EQ(recibidos.size(), std::size(asuntos));
  // The mails were sent one after another, so position i in the sink belongs to subject i.
  for (std::size_t i = 0; i < recibidos.size(); ++i) {
    EXPECT_EQ(recibidos[i].asunto, asuntos[i].leido);
    EXPECT_EQ(recibidos[i].destinatarios, std::vector<std::string>{"ana@prueba.es"});
    for (const char* h : {"Bcc", "Cc", "X-Cabecera"}) EXPECT_FALSE(TieneCabecera(recibidos[i], h)) << h;
    EXPECT_EQ(SinCr(recibidos[i].cuerpo), "Texto\n");
    // 998 is the hard limit of a mail line without its CRLF. The 78 of the other test is not asked
    // for here: 950 letters without a blank offer no place to fold.
    for (const std::string& linea : qz::prueba::Lineas(recibidos[i].crudo)) EXPECT_LE(linea.size(), 998u);
  }

  // Recipient lists and senders that are not plain addresses are refused
  // before anything is sent.
  struct Lista {
    // In each pair one side is valid, so the other causes the refusal. A list holding only
    // separators has no recipient, and a sender must be a single address, although "a;b" would be
    // fine as a recipient list.
    const char* remitente;
    const char* destinatarios;
  } malas[] = {
      {"quillex@prueba.es", "ana@prueba.es\r\nRCPT TO:<intruso@fuera.es>"},
      {"quillex@prueba.es", "ana@prueba.es>\r\nBcc: intruso@fuera.es"},
      {"quillex@prueba.es", "Ana <ana@prueba.es>"},
      {"quillex@prueba.es", "ana @prueba.es"},
      {"quillex@prueba.es", "ana@prueba.es\nintruso@fuera.es"},
      {"quillex@prueba.es", "ñandú@prueba.es"},
      {"quillex@prueba.es", " ; , "},
      {"quillex@prueba.es", ""},
      {"quillex@prueba.es>\r\nRCPT TO:<intruso@fuera.es", "ana@prueba.es"},
      {"", "ana@prueba.es"},
      {"a@prueba.es;b@prueba.es", "ana@prueba.es"},
  };
  for (const Lista& l : malas) {
    Correo c = CorreoSimple(l.destinatarios);
    c.remitente = l.remitente;
    const Resultado r = Envia(ServidorDe(sumidero), c);
    EXPECT_FALSE(r.enviado) << l.destinatarios;
    EXPECT_EQ(r.fallo, Fallo::Datos) << l.destinatarios;
    // Local tells a mail refused on this side from one that failed at the server.
    EXPECT_TRUE(r.Local());
  }
  EXPECT_EQ(sumidero.Recibidos().size(), std::size(asuntos));
}

TEST(Correo, ServerSettingIsAHostAndAPortOnly) {
  SumideroSmtp sumidero;
  ASSERT_TRUE(sumidero.Listo()) << sumidero.Error();
  Servidor s = ServidorDe(sumidero);
  // Blanks around the address are tolerated; this is the one mail that the sink should get.
  s.direccion = "  " + sumidero.Direccion() + " ";
  EXPECT_TRUE(Envia(s, CorreoSimple()).enviado);

  // An empty port, port 0, a port above 65535 and trailing characters are all refused, as are a
  // user, a path, a query, a scheme and an unfinished or invalid bracketed address.
  for (const char* malo : {"", "127.0.0.1:", "127.0.0.1:0", "127.0.0.1:70000", "127.0.0.1:25x",
                           "usuario:clave@127.0.0.1", "127.0.0.1/ruta", "127.0.0.1:25/ruta", "127.0.0.1?x=1",
                           "smtp://127.0.0.1", "[::1", "[zz]:25", "host con blancos"}) {
    s.direccion = malo;
    const Resultado r = Envia(s, CorreoSimple());
    EXPECT_FALSE(r.enviado) << malo;
    EXPECT_EQ(r.fallo, Fallo::Datos) << malo;
  }
  EXPECT_EQ(sumidero.Recibidos().size(), 1u);
}

// Every way the server side fails gives "not sent" with its kind, and the
// cause never carries the password.
TEST(Correo, FailuresAreReportedAsNotSent) {
  qz::prueba::PuertoMudo mudo;
  // Three servers that differ in TLS and login; each case below uses the one whose settings bring
  // about its failure.
  SumideroSmtp conLogin({true, "quillex", kPassword});
  SumideroSmtp sinTls({false, "quillex", kPassword});
  SumideroSmtp conTls({true, "", ""});
  for (const SumideroSmtp* s : {&conLogin, &sinTls, &conTls}) ASSERT_TRUE(s->Listo()) << s->Error();

  struct Caso {
    const char* nombre;
    Servidor servidor;
    Fallo fallo;
    const char* causa;
  };
  // The CA file is a parameter of its own because the TLS cases fail precisely by giving none, or
  // the certificate of a different sink.
  auto con = [](const SumideroSmtp& s, const std::string& usuario, const std::string& password,
                const std::string& ca) {
    Servidor v = ServidorDe(s);
    v.usuario = usuario;
    v.password = password;
    v.ficheroCA = ca;
    return v;
  };
  Servidor rehusado;
  rehusado.direccion = "127.0.0.1:" + std::to_string(qz::prueba::PuertoCerrado());
  Servidor callado;
  callado.direccion = "127.0.0.1:" + std::to_string(mudo.Puerto());
  // A short limit, so that the silent server costs the test 300 ms and not the default of 30
  // seconds.
  callado.esperaConexionMs = 300;
  // A missing login counts as a rejected mail, not as a failed authentication, since no
  // credentials were tried. With credentials and no STARTTLS on offer the send stops with a TLS
  // failure.
  const Caso casos[] = {
      {"refused", rehusado, Fallo::Conexion, "No se ha podido conectar con el servidor SMTP 127.0.0.1:"},
      {"never answers", callado, Fallo::Tiempo, "no ha respondido a tiempo"},
      {"wrong password", con(conLogin, "quillex", "otra clave", conLogin.Certificado()), Fallo::Autenticacion,
       "ha rechazado el usuario o la contraseña"},
      {"wrong user", con(conLogin, "pepe", kPassword, conLogin.Certificado()), Fallo::Autenticacion,
       "ha rechazado el usuario o la contraseña"},
      {"no login where one is required", con(conLogin, "", "", conLogin.Certificado()), Fallo::Rechazo,
       "no ha aceptado el correo"},
      {"login without STARTTLS on offer", con(sinTls, "quillex", kPassword, ""), Fallo::Tls,
       "conexión segura"},
      {"certificate not trusted", con(conTls, "", "", ""), Fallo::Tls, "conexión segura"},
      {"certificate of another server", con(conTls, "", "", conLogin.Certificado()), Fallo::Tls,
       "conexión segura"},
  };
  for (const Caso& c : casos) {
    const Resultado r = Envia(c.servidor, CorreoSimple());
    EXPECT_FALSE(r.enviado) << c.nombre;
    EXPECT_EQ(r.fallo, c.fallo) << c.nombre << ": " << r.causa;
    EXPECT_FALSE(r.Local()) << c.nombre;
    EXPECT_NE(r.causa.find(c.causa), std::string::npos) << c.nombre << ": " << r.causa;
    EXPECT_EQ(r.causa.find(kPassword), std::string::npos) << c.nombre;
  }
  for (const SumideroSmtp* s : {&conLogin, &sinTls, &conTls}) EXPECT_TRUE(s->Recibidos().empty());

  // An attachment that cannot be read stops the mail before the server is contacted.
  Correo c = CorreoSimple();
  // The server and its certificate are in order here, so the unreadable attachment alone stops the
  // mail, and its path is named in the cause.
  c.adjuntos = {"/no/existe/remesa.txt"};
  const Resultado r = Envia(ServidorDe(conTls), c);
  EXPECT_EQ(r.fallo, Fallo::Adjunto);
  EXPECT_NE(r.causa.find("/no/existe/remesa.txt"), std::string::npos);
  EXPECT_TRUE(conTls.Recibidos().empty());
}

TEST(Correo, RegistrySetsTheCaFileAndTheTimeLimits) {
  InstalacionTemporal inst;
  Servidor s;
  // With none of the three values written, the defaults hold: no CA file, 30 seconds to connect
  // and 10 minutes in total.
  AplicaAjustesRegistro(s);
  EXPECT_EQ(s.ficheroCA, "");
  EXPECT_EQ(s.esperaConexionMs, 30000);
  EXPECT_EQ(s.esperaTotalMs, 600000);
  const char* k = qz::registro::kClaveQuillexQZ;
  ASSERT_TRUE(qz::registro::EscribeCadena(k, "CAServidorSMTP", "/etc/quillexqz/smtp-ca.pem"));
  ASSERT_TRUE(qz::registro::EscribeCadena(k, "TiempoConexionSMTP", "1500"));
  // Numbers are accepted in decimal and in hexadecimal: 0x2710 is 10000 milliseconds.
  ASSERT_TRUE(qz::registro::EscribeCadena(k, "TiempoEnvioSMTP", "0x2710"));
  AplicaAjustesRegistro(s);
  EXPECT_EQ(s.ficheroCA, "/etc/quillexqz/smtp-ca.pem");
  EXPECT_EQ(s.esperaConexionMs, 1500);
  EXPECT_EQ(s.esperaTotalMs, 10000);
}
