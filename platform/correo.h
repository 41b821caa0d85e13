// Sending mail: one SMTP client (libcurl, in-process) for every mail the
// system sends, the notices of the server, the warnings of the workflow and
// the mails of the signing posts.
//
// Nothing a caller passes can change the envelope or the headers of the
// mail: addresses are checked (a blank, a line break or an angle bracket
// makes the mail not sent), line breaks in the subject are folded to
// blanks, a subject that is not plain ASCII is encoded (RFC 2047), the body
// goes out quoted-printable and declared windows-1252 (every string of the
// system is cp1252). The password is handed to the SMTP library only: it is
// never part of a URL, a command line, a cause text or a log.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::correo {

enum class Tls {
  No,           // plain SMTP
  SiSeOfrece,   // STARTTLS when the server offers it
  Obligatoria,  // STARTTLS, or the mail is not sent
};

struct Servidor {
  std::string direccion;  // "host" or "host:port" (port 25 when none)
  // The login is used only when user and password are both set, and then
  // always over STARTTLS (whatever `tls` says).
  std::string usuario;
  std::string password;
  Tls tls = Tls::SiSeOfrece;
  // PEM file of the CAs that may vouch for the server's certificate; empty:
  // the system's store. The certificate and its host name are always checked.
  std::string ficheroCA;
  long esperaConexionMs = 30000;  // connecting, greeting, STARTTLS and login
  long esperaTotalMs = 600000;    // the whole exchange
};

// Fills the CA file and the time limits of `s` from the installation's
// registry key: "CAServidorSMTP" (a path), "TiempoConexionSMTP" and
// "TiempoEnvioSMTP" (milliseconds). Missing values keep what `s` holds.
void AplicaAjustesRegistro(Servidor& s);

struct Correo {
  std::string remitente;              // one address
  std::string destinatarios;          // addresses separated by ',' or ';' (empty pieces skipped)
  std::string asunto;                 // cp1252
  std::string cuerpo;                 // cp1252, with any line ends
  std::vector<std::string> adjuntos;  // file paths
};

enum class Fallo {
  Ninguno,
  Datos,          // an address or the server's name is not valid; nothing was sent
  Adjunto,        // an attachment could not be read; nothing was sent
  Conexion,       // the server could not be reached
  Tiempo,         // the server did not answer in time
  Tls,            // no secure connection (not offered, or the certificate did not verify)
  Autenticacion,  // the server refused the login
  Rechazo,        // the server refused the sender, a recipient or the mail
};

struct Resultado {
  bool enviado = false;
  Fallo fallo = Fallo::Ninguno;
  int codigo = 0;     // the SMTP library's error number (0 for Datos and Adjunto)
  std::string causa;  // cp1252, for the logs and the user; never holds the password
  // The mail failed before the server was contacted.
  bool Local() const { return fallo == Fallo::Datos || fallo == Fallo::Adjunto; }
};

Resultado Envia(const Servidor& servidor, const Correo& correo);

// --- The pieces of the message, for the sender and its tests -------------

// The addresses of a list separated by ',' or ';', blanks around them
// dropped. False (with the offending piece in *mala) when one is not a plain
// address: empty, non-ASCII, or holding a blank, a control character or one
// of < > ( ) , ; : " [ ] \.
bool DivideDirecciones(std::string_view lista, std::vector<std::string>& direcciones, std::string* mala = nullptr);

// The value of the Subject header: line breaks and other control characters
// folded to one blank; plain ASCII as it is, anything else as RFC 2047
// encoded words (windows-1252, base64) on folded lines.
std::string AsuntoCodificado(std::string_view asunto);

// The body as quoted-printable with CR LF line ends; the text's line ends
// (CR LF, LF or CR) become line ends of the mail.
std::string QuotedPrintable(std::string_view texto);

// The whole message (headers and body, CR LF line ends) as it goes to the
// server. `adjuntos` holds (file name, contents) pairs.
std::string ComponeMensaje(const Correo& correo, const std::vector<std::string>& destinatarios,
                           const std::vector<std::pair<std::string, std::string>>& adjuntos);

}  // namespace qz::correo
