/*
 * Loads and saves the two settings files as ordered "key=value" lines closed by a check line.
 * Reading goes through LectorClaves, which takes the keys in a fixed order and gathers the
 * consumed lines as the text to be hashed. Writing goes through EscritorClaves, which gathers the
 * same text from the output side, so both must agree on the order and on when optional lines
 * appear. Protected members are plain after a successful read and protected after a save, and the
 * ValorProtegido members tell the two apart. Saving the general settings also updates the
 * applications' sending directories.
 */
#include "core/profiles/ParametrosConfiguracion.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/TextoErrorFichero.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"

namespace cfg = qz::configuracion;
using namespace qz::configuracion;  // the file keys

namespace {

constexpr const char* kConfig = "config.cfg";
constexpr const char* kConfigAnterior = "email.cfg";
constexpr const char* kConexion = "cnx.cfg";

constexpr const char* kPuerto = "puertoServQZ=";
constexpr const char* kDirEnvio = "dirEnvioQuillex=";
constexpr const char* kCtrl = "ctrl=";

// The keys of "cnx.cfg" in file order; the fifth and the tenth are
// passwords.
constexpr const char* kClavesConexion[10] = {
    "ipDNSServidorPerfiles=",  "recursoCompartidoServidorPerfiles=", "dominioUsuarioServidorPerfiles=",
    "usuarioServidorPerfiles=", "passwordUsuarioServidorPerfiles=",   "ipDNSServidorFicheros=",
    "recursoCompartidoServidorFicheros=", "dominioUsuarioServidorFicheros=", "usuarioServidorFicheros=",
    "passwordUsuarioServidorFicheros="};
bool EsPasswordConexion(int i) { return i == 4 || i == 9; }

constexpr const char* kManipuladoConfig =
    "El fichero config.cfg ha sido manipulado y no es válido. Parte de la Configuración general del producto "
    "(Varios y Envío de emails) debe realizarse nuevamente.";
constexpr const char* kManipuladoConexion =
    "El fichero de cnx.cfg ha sido manipulado y no es válido. La configuración de conexión a servidores debe "
    "realizarse nuevamente y actualizar cnx.cfg en cada uno de los puestos de la instalación.";

// Selector of LeerAplicaciones for the signing applications.
constexpr int kSelectorFirma = 9;

// Reads the lines of a configuration file in key order: a key that the
// current line begins with consumes the line and adds it to the check text.
class LectorClaves {
 public:
  explicit LectorClaves(std::vector<std::string> lineas) : lineas_(std::move(lineas)) {}
  // True with the line's value when the current line begins with `clave`.
  bool Toma(const char* clave, std::string& valor) {
    // On a mismatch the position stays put and `valor` is untouched, so an absent optional key
    // costs nothing. A line that no call matches blocks everything behind it, and Control() then
    // finds no check line.
    if (i_ >= lineas_.size() || !cfg::EmpiezaPor(lineas_[i_], clave)) return false;
    textoControl_ += lineas_[i_];
    // The line end is added back as a bare "\n", as EscritorClaves writes it, so a file with CR LF
    // ends gives the same check value.
    textoControl_ += '\n';
    valor = cfg::ValorDeLinea(lineas_[i_]);
    ++i_;
    return true;
  }
  // The "ctrl=" value when the current line is the check line and nothing
  // follows it; empty otherwise (a line added behind the check line makes
  // the file as invalid as a missing check line).
  std::string Control() {
    std::string valor;
    if (i_ >= lineas_.size() || !cfg::EmpiezaPor(lineas_[i_], kCtrl)) return {};
    valor = cfg::ValorDeLinea(lineas_[i_]);
    if (i_ + 1 < lineas_.size()) return {};
    return valor;
  }
  const std::string& TextoControl() const { return textoControl_; }

 private:
  std::vector<std::string> lineas_;
  std::size_t i_ = 0;
  std::string textoControl_;
};

// The lines of a file being written, collected as its check text.
class EscritorClaves {
 public:
  void Linea(const char* clave, const std::string& valor) {
    texto_ += clave;
    texto_ += valor;
    texto_ += '\n';
  }
  // The file's whole text: the lines and the "ctrl=" line, without line end.
  std::string Final(const char* nombreFichero) const {
    return texto_ + kCtrl + cfg::ValorControl(texto_, nombreFichero);
  }

 private:
  std::string texto_;
};

}  // namespace

CParametrosConfiguracion::CParametrosConfiguracion()
    : m_iPrimeraFirmaAutomatica(0),
      m_iNotificarFicherosDisponibles(0),
      m_iPuestosFirmantesCorreo(0),
      m_iCorreoSmtp(0),
      m_bCtrlValido(false) {}

CParametrosConfiguracion::~CParametrosConfiguracion() = default;

void CParametrosConfiguracion::CalculaPathFicheroConfQZ() { m_sFicheroConfiguracion = cfg::RutaPerfiles(kConfig); }

void CParametrosConfiguracion::CalculaPathFicheroConfQZAnt() {
  m_sFicheroConfiguracion = cfg::RutaPerfiles(kConfigAnterior);
}

void CParametrosConfiguracion::CalculaPathFicheroConfCnxQZ() { m_sFicheroConexion = cfg::RutaPerfiles(kConexion); }

// The order must match kClavesConexion and m_conexionEscrita, since the loops use one index for
// the three; `i` must lie between 0 and 9.
std::string* CParametrosConfiguracion::MiembroConexion(int i) {
  std::string* miembros[10] = {&m_sIpServidorPerfiles,     &m_sRecursoServidorPerfiles, &m_sDominioServidorPerfiles,
                               &m_sUsuarioServidorPerfiles, &m_sPasswordServidorPerfiles, &m_sIpServidorFicheros,
                               &m_sRecursoServidorFicheros, &m_sDominioServidorFicheros, &m_sUsuarioServidorFicheros,
                               &m_sPasswordServidorFicheros};
  return miembros[i];
}

int CParametrosConfiguracion::LeeConfiguracionQZ(bool anterior) {
  CalculaPathFicheroConfQZ();
  m_iPrimeraFirmaAutomatica = 0;
  m_iNotificarFicherosDisponibles = 0;
  m_iPuestosFirmantesCorreo = 0;
  m_iCorreoSmtp = 0;
  m_sServidorSMTP.clear();
  m_sEmailFrom.clear();
  m_sUsuarioAutenticacion.clear();
  m_sPasswordAutenticacion.clear();
  // Forgets the form last written: the password about to be read becomes plain, and the next save
  // has to protect it anew.
  m_passwordEscrito = {};
  m_bCtrlValido = false;

  std::string datos;
  int causa = 0;
  const char* nombre = kConfig;
  if (!cfg::LeeFicheroTexto(m_sFicheroConfiguracion, datos, causa)) {
    m_sMensaje = "Opción 1) " + TextoErrorFichero(m_sFicheroConfiguracion.c_str(), causa);
    CalculaPathFicheroConfQZAnt();
    if (!cfg::LeeFicheroTexto(m_sFicheroConfiguracion, datos, causa)) {
      m_sMensaje += " Opción 2) solo para versiones antiguas, " +
                    TextoErrorFichero(m_sFicheroConfiguracion.c_str(), causa) + ")";
      return 0;
    }
    nombre = kConfigAnterior;
  }
  const bool esCorreo = nombre == kConfigAnterior;

  // The heading is set in advance so that `requerida` can append missing keys to it; the end of
  // the method clears or replaces it when it does not apply.
  m_sMensaje = std::string("El fichero de configuracion \"") + nombre +
               "\" ha podido ser manipulado externamente y no contiene los siguientes parámetros necesarios:\n";
  bool falta = false;
  auto requerida = [&](const char* clave) {
    m_sMensaje += '\n';
    m_sMensaje += clave;
    falta = true;
  };

  LectorClaves lector(cfg::Lineas(datos));
  std::string valor;
  if (lector.Toma(kPrimeraFirma, valor)) m_iPrimeraFirmaAutomatica = valor == "si";
  else requerida(kPrimeraFirma);
  if (lector.Toma(kPuerto, valor)) m_sPuertoServQZ = valor;
  if (lector.Toma(kDirEnvio, valor)) m_sDirEnvioQuillex = cfg::SinSeparadorFinal(valor);
  if (lector.Toma(kNotificar, valor)) m_iNotificarFicherosDisponibles = valor == "si";
  else requerida(kNotificar);
  if (lector.Toma(kPuestos, valor)) {
    if (valor == "Ninguno") {
      m_iPuestosFirmantesCorreo = 0;
    } else {
      m_iPuestosFirmantesCorreo = 1;
      m_iCorreoSmtp = valor == "SMTP";
    }
  } else {
    requerida(kPuestos);
  }
  // The mail lines are expected under the same condition GrabaConfiguracionQZ writes them. With
  // "no" for notifications and "Outlook" for the posts, a "servidorSMTP=" line stays unconsumed,
  // so the check line is not reached and the file is refused.
  if (m_iNotificarFicherosDisponibles != 0 || m_iCorreoSmtp != 0) {
    if (lector.Toma(kServidorSmtp, valor)) m_sServidorSMTP = valor;
    else requerida(kServidorSmtp);
    if (lector.Toma(kEmailFrom, valor)) m_sEmailFrom = valor;
    else requerida(kEmailFrom);
    if (lector.Toma(kUsuario, valor)) m_sUsuarioAutenticacion = valor;
    // Not required, because an empty password is saved without a line.
    if (lector.Toma(kPassword, valor)) {
      // "email.cfg" keeps its password in its own form; read it that way so
      // that a migration carries the password over.
      if (esCorreo) m_sPasswordAutenticacion = cfg::DesprotegeCorreo(valor);
      else m_sPasswordAutenticacion = cfg::Desprotege(valor, anterior ? cfg::ClaveAnterior() : cfg::ClavePasswords());
    }
  }

  int resultado = 1;
  bool controlFallido = false;
  const std::string control = lector.Control();
  // An empty value is rejected first, so a file without a usable check line cannot match an empty
  // result of ValorControl.
  if (control.empty() || control != cfg::ValorControl(lector.TextoControl(), kConfig)) {
    m_sMensaje = kManipuladoConfig;
    // The members keep what was read up to this point, so a caller that gets 0 may still see
    // filled settings.
    resultado = 0;
    controlFallido = true;
  } else {
    m_bCtrlValido = true;
  }
  if (!falta && !controlFallido) m_sMensaje.clear();
  return resultado;
}

int CParametrosConfiguracion::LeeConfiguracionConexQZ(bool anterior) {
  m_sMensaje.clear();
  for (int i = 5; i < 10; ++i) MiembroConexion(i)->clear();
  for (auto& v : m_conexionEscrita) v = {};
  CalculaPathFicheroConfCnxQZ();
  m_bCtrlValido = false;

  std::string datos;
  int causa = 0;
  if (!cfg::LeeFicheroTexto(m_sFicheroConexion, datos, causa)) {
    m_sMensaje = "Opción 1) " + TextoErrorFichero(m_sFicheroConexion.c_str(), causa);
    // The second attempt uses the bare name, while m_sFicheroConexion goes on naming the file in
    // the profiles directory, where a later save will write.
    if (!cfg::LeeFicheroTexto(kConexion, datos, causa)) {
      m_sMensaje += " Opción 2) " + TextoErrorFichero(kConexion, causa);
      return 0;
    }
  }
  m_sMensaje = "El fichero de configuracion \"cnx.cfg\", ha podido ser manipulado externamente y no contiene los "
               "siguientes parámetros necesarios:\n";

  LectorClaves lector(cfg::Lineas(datos));
  std::string valor;
  for (int i = 0; i < 10; ++i) {
    // No key is required here: a save leaves out empty members, so a gap is normal and the next
    // key is tried on the same line. With the domain absent, index 2 fails and index 3 takes the
    // user line.
    if (!lector.Toma(kClavesConexion[i], valor)) continue;
    // An earlier version's file has one key for the ten values; a current one has a separate key
    // for the two passwords.
    const std::string clave =
        anterior ? cfg::ClaveAnterior() : (EsPasswordConexion(i) ? cfg::ClavePasswords() : cfg::ClaveDatos());
    *MiembroConexion(i) = cfg::Desprotege(valor, clave);
  }

  const std::string control = lector.Control();
  if (control.empty() || control != cfg::ValorControl(lector.TextoControl(), kConexion)) {
    m_sMensaje = kManipuladoConexion;
    return 0;
  }
  m_bCtrlValido = true;
  m_sMensaje.clear();
  return 1;
}

int CParametrosConfiguracion::GrabaConfiguracionQZ() {
  CalculaPathFicheroConfQZ();
  // Goes before the writing and before ModificaDirsEnvio, which adds "/" itself: "/envios/" would
  // otherwise give "/envios//" in front of the name.
  m_sDirEnvioQuillex = cfg::SinSeparadorFinal(m_sDirEnvioQuillex);

  // These lines must follow the order in which LeeConfiguracionQZ asks for them; a line moved
  // elsewhere would stop the reader before the check line.
  EscritorClaves escritor;
  escritor.Linea(kPrimeraFirma, m_iPrimeraFirmaAutomatica != 0 ? "si" : "no");
  escritor.Linea(kPuerto, m_sPuertoServQZ);
  escritor.Linea(kDirEnvio, m_sDirEnvioQuillex);
  escritor.Linea(kNotificar, m_iNotificarFicherosDisponibles != 0 ? "si" : "no");
  escritor.Linea(kPuestos, cfg::TextoPuestos(m_iPuestosFirmantesCorreo, m_iCorreoSmtp));
  std::string password = m_sPasswordAutenticacion;
  // The SMTP choice counts only when the signing posts send mail at all:
  // "Ninguno" with the SMTP flag left set is read back as no SMTP, and
  // mail lines the reader does not take would fail the check line.
  const bool smtp = m_iPuestosFirmantesCorreo != 0 && m_iCorreoSmtp != 0;
  if (m_iNotificarFicherosDisponibles != 0 || smtp) {
    escritor.Linea(kServidorSmtp, m_sServidorSMTP);
    escritor.Linea(kEmailFrom, m_sEmailFrom);
    escritor.Linea(kUsuario, m_sUsuarioAutenticacion);
    if (!m_sPasswordAutenticacion.empty()) {
      const std::string clave = cfg::ClavePasswords();
      password = m_passwordEscrito.ParaEscribir(m_sPasswordAutenticacion,
                                                [&](const std::string& s) { return cfg::Protege(s, clave); });
      escritor.Linea(kPassword, password);
    }
  }

  // Whoever saves it (AdminQZ run by a member), the file stays the group's
  // in a shared profiles directory, as the services' account and the other
  // members read and save it too.
  int error = 0;
  if (!qz::perfiles::EscribeCompartido(m_sFicheroConfiguracion, escritor.Final(kConfig), &error)) {
    m_sMensaje = cfg::MensajeNoCreado(m_sFicheroConfiguracion, error);
    return 0;
  }
  // Set after the write, so a failed save leaves the member as it was. On the next save
  // ParaEscribir recognises this text and writes it unchanged instead of enciphering it again.
  m_sPasswordAutenticacion = password;

  const std::string anteriorRuta = cfg::RutaPerfiles(kConfigAnterior);
  // Removed once "config.cfg" is in place; done earlier, a failed write could leave neither file
  // to read.
  if (qz::ficheros::Existe(anteriorRuta)) {
    m_sFicheroConfiguracion = anteriorRuta;
    qz::ficheros::BorraFichero(anteriorRuta);
  }
  ModificaDirsEnvio(m_sDirEnvioQuillex);
  return 1;
}

int CParametrosConfiguracion::GrabaConfiguracionConexQZ() {
  CalculaPathFicheroConfCnxQZ();
  EscritorClaves escritor;
  // Kept apart from the members until the file is written, so that a failure does not leave
  // members protected that the caller still takes for plain.
  std::string protegidos[10];
  for (int i = 0; i < 10; ++i) {
    const std::string& miembro = *MiembroConexion(i);
    if (miembro.empty()) continue;
    const std::string clave = EsPasswordConexion(i) ? cfg::ClavePasswords() : cfg::ClaveDatos();
    protegidos[i] =
        m_conexionEscrita[i].ParaEscribir(miembro, [&](const std::string& s) { return cfg::Protege(s, clave); });
    escritor.Linea(kClavesConexion[i], protegidos[i]);
  }
  int error = 0;
  if (!qz::perfiles::EscribeCompartido(m_sFicheroConexion, escritor.Final(kConexion), &error)) {
    m_sMensaje = cfg::MensajeNoCreado(m_sFicheroConexion, error);
    return 0;
  }
  for (int i = 0; i < 10; ++i)
    if (!protegidos[i].empty()) *MiembroConexion(i) = protegidos[i];
  return 1;
}

// Compares the stored directory of the signing applications with the one derived from `dir` and
// updates the records that differ. Once they are stored, a second run with the same `dir` finds
// nothing to change and shows no message.
void CParametrosConfiguracion::ModificaDirsEnvio(std::string dir) {
  CPerfilesQZ perfiles;
  t_Aplicacion filtro{};
  filtro.iSentido = kSelectorFirma;
  t_Aplicacion* aplicaciones = nullptr;
  const int n = perfiles.LeerAplicaciones(&filtro, &aplicaciones);
  std::string lista;
  for (int i = 0; i < n; ++i) {
    const t_Aplicacion& a = aplicaciones[i];
    if (a.iModoEnvio == 0) continue;
    const std::string nombre(qz::perfiles::Texto(a.szNombre));
    std::string esperado = dir + "/" + nombre;
    // Cut to what the field can hold with its terminator, because the stored text is compared with
    // it next; uncut, an overlong path would differ on every run and be written again each time.
    if (esperado.size() >= sizeof a.szDirEnvio) esperado.resize(sizeof a.szDirEnvio - 1);
    if (qz::perfiles::Texto(a.szDirEnvio) == esperado) continue;
    t_Aplicacion copia = a;
    qz::perfiles::PonTexto(copia.szDirEnvio, esperado);
    if (dir.empty()) copia.iModoEnvio = 0;
    perfiles.ModificarAplicacion(&a, &copia);
    lista += nombre + ", ";
  }
  // The array came from LeerAplicaciones and is released after the last use of its records; if the
  // pointer stayed null, free does nothing.
  std::free(aplicaciones);
  if (!lista.empty()) {
    lista.resize(lista.size() - 2);
    qz::CuadroMensaje("Se ha modificado el directorio de envío de las aplicaciones:\n\n" + lista,
                      qz::TipoMensaje::Informacion);
  }
}
