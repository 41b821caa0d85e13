// What the configuration files share: their lines, the protected form of a
// value, the "ctrl=" check value and the keys that protect the values.
// Internal to the core library.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qz::configuracion {

// The keys of the general files ("config.cfg" and the older "email.cfg").
inline constexpr const char* kPrimeraFirma = "primeraFirmaAutomatica=";
inline constexpr const char* kNotificar = "notificarFicherosDisponibles=";
inline constexpr const char* kPuestos = "puestosFirmantes(SMTP/Outlook)=";
inline constexpr const char* kServidorSmtp = "servidorSMTP=";
inline constexpr const char* kEmailFrom = "emailFrom=";
inline constexpr const char* kUsuario = "usuarioAutenticacion=";
inline constexpr const char* kPassword = "passwordAutenticacion=";

// The value of "puestosFirmantes(SMTP/Outlook)=": "Ninguno" when the signing
// posts send no mail, else "SMTP" or "Outlook".
const char* TextoPuestos(int correo, int smtp);

// The full name of a file of the profiles directory ("" when it cannot be
// built).
std::string RutaPerfiles(const char* nombre);

// The three RC4 keys, read from the registry settings of the installation
// key (the built-in texts when a setting is absent). Never log them.
std::string ClaveDatos();      // the non-password values of "cnx.cfg"
std::string ClavePasswords();  // the passwords of "config.cfg" and "cnx.cfg"
std::string ClaveAnterior();   // files of an earlier version, and "email.cfg"

// The lines of a text file: split at "\n", one "\r" before it dropped (a
// file saved with CR LF line ends reads the same), no empty last piece.
std::vector<std::string> Lineas(const std::string& datos);

// Reads a file whole: true, or false with the file-exception cause number.
bool LeeFicheroTexto(const std::string& ruta, std::string& datos, int& causa);
// Writes a file whole, never leaving it half written: true, or false with
// the system's errno.
bool EscribeFicheroTexto(const std::string& ruta, const std::string& datos, int& error);
// The message of a file that could not be written.
std::string MensajeNoCreado(const std::string& ruta, int error);

// RC4 under the key over the value's characters, then base64.
std::string Protege(const std::string& claro, const std::string& clave);
// The reverse; a value that is not base64 gives an empty text.
std::string Desprotege(const std::string& protegido, const std::string& clave);

// The password of "email.cfg": RC4 under the earlier version's key, written
// raw. Cipher bytes that a line-based file cannot carry (NUL, CR, LF) are
// written instead as a NUL followed by their base64 text: a raw value never
// begins with NUL (it would read as an empty password), so both forms read
// back.
std::string ProtegeCorreo(const std::string& claro);
std::string DesprotegeCorreo(const std::string& valor);

// The check value of a file: SHA-256 of the lines before "ctrl=" (each with
// its "\n") followed by the file name, in the hexadecimal text form.
std::string ValorControl(const std::string& textoControl, const char* nombreFichero);

// The text after the first "=" of a "key=value" line.
std::string ValorDeLinea(const std::string& linea);
bool EmpiezaPor(const std::string& linea, const char* clave);
// One trailing "/" or "\" removed.
std::string SinSeparadorFinal(std::string dir);

// The protected form a configuration object last wrote for one member, so
// that writing the same object twice protects the value once: after a write
// the member holds its protected form, and a second write must not take
// that for a new plain value.
struct ValorProtegido {
  std::string protegido;
  // The text to write for `miembro`: `miembro` itself when it is the
  // protected form this object last produced, else protege(miembro), which
  // is remembered.
  std::string ParaEscribir(const std::string& miembro,
                           const std::function<std::string(const std::string&)>& protege);
};

}  // namespace qz::configuracion
