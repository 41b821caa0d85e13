/*
 * Loads and saves the mail settings as plain "key + value" lines in a fixed order that reader and
 * writer share. Reading walks the lines with one cursor and fills the public fields. Writing
 * builds the whole text from those fields before it touches the file. Both sides handle the
 * account lines only when notices or SMTP are on. The password is plain after a read and, once a
 * save has written the account, enciphered.
 */
#include "core/profiles/ParametrosMail.h"

#include <cerrno>

#include "core/profiles/TextoErrorFichero.h"
#include "platform/ficheros.h"

namespace cfg = qz::configuracion;
using namespace qz::configuracion;  // the file keys

namespace {

constexpr const char* kFichero = "email.cfg";

}  // namespace

CParametrosMail::CParametrosMail()
    : m_iPrimeraFirmaAutomatica(0), m_iNotificarFicherosDisponibles(0), m_iPuestosFirmantesCorreo(0), m_iCorreoSmtp(0) {}

CParametrosMail::~CParametrosMail() = default;

int CParametrosMail::LeeConfiguracionMailQZ() {
  // Everything is reset before the file is opened, so a failed read leaves empty settings instead
  // of the previous ones.
  m_sFicheroCorreo = cfg::RutaPerfiles(kFichero);
  m_iPrimeraFirmaAutomatica = m_iNotificarFicherosDisponibles = m_iPuestosFirmantesCorreo = m_iCorreoSmtp = 0;
  m_sServidorSMTP.clear();
  m_sEmailFrom.clear();
  m_sUsuarioAutenticacion.clear();
  m_sPasswordAutenticacion.clear();
  m_sMensaje.clear();
  m_passwordEscrito = {};

  std::string datos;
  int error = 0;
  if (!qz::ficheros::LeeFichero(m_sFicheroCorreo, datos, &error)) {
    if (error == EISDIR || error == EIO) {
      m_sMensaje = TextoErrorFichero(m_sFicheroCorreo.c_str(), qz::ficheros::CausaDesdeErrno(error));
    }
    return 0;
  }
  const std::vector<std::string> lineas = cfg::Lineas(datos);
  std::size_t i = 0;
  // One key per line in the file's order. A required line that lacks its
  // key is reported and passed over; an optional one is looked for again on
  // the next key.
  auto toma = [&](const char* clave, bool requerida, std::string& valor) {
    // The cursor moves only on a match here. If the user line is missing, the password key is
    // tried on that same line.
    if (i < lineas.size() && cfg::EmpiezaPor(lineas[i], clave)) {
      valor = cfg::ValorDeLinea(lineas[i++]);
      return true;
    }
    if (requerida) {
      // The message does not stop the read, which still returns 1, and later matches do not clear
      // it.
      m_sMensaje = "El fichero de configuracion \"email.cfg\", no contiene los datos necesarios.";
      if (i < lineas.size()) ++i;
    }
    return false;
  };
  std::string valor;
  if (toma(kPrimeraFirma, true, valor)) m_iPrimeraFirmaAutomatica = valor == "si";
  if (toma(kNotificar, true, valor)) m_iNotificarFicherosDisponibles = valor == "si";
  if (toma(kPuestos, true, valor)) {
    // "Ninguno" gives 0 and 0, "SMTP" gives 1 and 1, and other text gives 1 and 0.
    m_iPuestosFirmantesCorreo = valor != "Ninguno";
    m_iCorreoSmtp = valor == "SMTP";
  }
  if (m_iNotificarFicherosDisponibles != 0 || m_iCorreoSmtp != 0) {
    if (toma(kServidorSmtp, true, valor)) m_sServidorSMTP = valor;
    if (toma(kEmailFrom, true, valor)) m_sEmailFrom = valor;
    if (toma(kUsuario, false, valor)) m_sUsuarioAutenticacion = valor;
    if (toma(kPassword, false, valor)) m_sPasswordAutenticacion = cfg::DesprotegeCorreo(valor);
  }
  return 1;
}

int CParametrosMail::GrabaConfiguracionMailQZ() {
  m_sFicheroCorreo = cfg::RutaPerfiles(kFichero);
  std::string texto;
  auto linea = [&](const char* clave, const std::string& valor) {
    texto += clave;
    texto += valor;
    texto += '\n';
  };
  linea(kPrimeraFirma, m_iPrimeraFirmaAutomatica != 0 ? "si" : "no");
  linea(kNotificar, m_iNotificarFicherosDisponibles != 0 ? "si" : "no");
  linea(kPuestos, cfg::TextoPuestos(m_iPuestosFirmantesCorreo, m_iCorreoSmtp));
  std::string password = m_sPasswordAutenticacion;
  if (m_iNotificarFicherosDisponibles != 0 || m_iCorreoSmtp != 0) {
    linea(kServidorSmtp, m_sServidorSMTP);
    linea(kEmailFrom, m_sEmailFrom);
    linea(kUsuario, m_sUsuarioAutenticacion);
    // An empty password is written as the bare key, without enciphering.
    if (!password.empty()) password = m_passwordEscrito.ParaEscribir(password, cfg::ProtegeCorreo);
    linea(kPassword, password);
  }
  int error = 0;
  if (!cfg::EscribeFicheroTexto(m_sFicheroCorreo, texto, error)) {
    m_sMensaje = cfg::MensajeNoCreado(m_sFicheroCorreo, error);
    return 0;
  }
  // Reached only after a successful write, so a failed save leaves the member as it was.
  m_sPasswordAutenticacion = password;
  return 1;
}
