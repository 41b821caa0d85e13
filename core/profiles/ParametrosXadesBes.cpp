/*
 * Reads and rewrites the address and port lines of the service's properties file, leaving its
 * other lines in place. Both operations work out the path afresh and go through the same bounded
 * walk over the lines. The members hold whole lines, key included, so a save copies them verbatim
 * and the getters strip the key on demand.
 */
#include "core/profiles/ParametrosXadesBes.h"

#include <cerrno>
#include <vector>

#include "core/profiles/ParametrosConfiguracionComun.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/TextoErrorFichero.h"
#include "platform/ficheros.h"

namespace cfg = qz::configuracion;

namespace {

constexpr const char* kRelativa = "XAdES/conf/xades.properties";
constexpr const char* kClaveDireccion = "ipQuillexXades=";
constexpr const char* kClavePuerto = "puertoQuillexXades=";
constexpr const char* kFinLectura = "#TrustStore";

// For example, "puertoQuillexXades=8080" gives "8080".
std::string ValorTras(const std::string& linea, const char* clave) {
  return cfg::EmpiezaPor(linea, clave) ? linea.substr(std::char_traits<char>::length(clave)) : std::string();
}

// The lines the system owns are looked for up to the first "#TrustStore"
// line; what follows belongs to the service alone.
template <typename F>
void RecorreClaves(std::vector<std::string>& lineas, F&& f) {
  // The callback runs before the stop test, so the "#TrustStore" line is visited too. Lines are
  // passed by reference, which lets the writer replace them in place.
  for (std::string& l : lineas) {
    f(l);
    if (cfg::EmpiezaPor(l, kFinLectura)) break;
  }
}

}  // namespace

CParametrosXadesBes::CParametrosXadesBes() = default;
CParametrosXadesBes::~CParametrosXadesBes() = default;

void CParametrosXadesBes::CalculaPath() {
  CPerfilesQZ perfiles;
  perfiles.LeePath();
  m_sFichero = qz::ficheros::UneRuta(perfiles.m_szInstallPath, kRelativa);
}

std::string CParametrosXadesBes::DameDireccion() const { return ValorTras(m_sLineaDireccion, kClaveDireccion); }
std::string CParametrosXadesBes::DamePuerto() const { return ValorTras(m_sLineaPuerto, kClavePuerto); }

int CParametrosXadesBes::LeeConfiguracionXADESBESQZ() {
  CalculaPath();
  m_bLeido = false;
  std::string datos;
  int error = 0;
  if (!qz::ficheros::LeeFichero(m_sFichero, datos, &error)) {
    if (error == EISDIR || error == EIO) {
      m_sMensaje = TextoErrorFichero(m_sFichero.c_str(), qz::ficheros::CausaDesdeErrno(error));
      return 0;
    }
    return 1;
  }
  // Set even when neither key turns up; the line members then keep their earlier values.
  m_bLeido = true;
  std::vector<std::string> lineas = cfg::Lineas(datos);
  RecorreClaves(lineas, [&](const std::string& l) {
    if (cfg::EmpiezaPor(l, kClaveDireccion)) m_sLineaDireccion = l;
    else if (cfg::EmpiezaPor(l, kClavePuerto)) m_sLineaPuerto = l;
  });
  return 1;
}

int CParametrosXadesBes::GrabaConfiguracionXADESBESQZ() {
  CalculaPath();
  std::string datos;
  std::string texto;
  if (qz::ficheros::LeeFichero(m_sFichero, datos) && !datos.empty()) {
    std::vector<std::string> lineas = cfg::Lineas(datos);
    bool direccion = false;
    bool puerto = false;
    RecorreClaves(lineas, [&](std::string& l) {
      if (cfg::EmpiezaPor(l, kClaveDireccion)) {
        // Each address line within the walk is replaced, so duplicates end up identical.
        l = m_sLineaDireccion;
        direccion = true;
      } else if (cfg::EmpiezaPor(l, kClavePuerto)) {
        l = m_sLineaPuerto;
        puerto = true;
      }
    });
    // The port goes in first and the address above it, so when both are missing the file starts
    // with address, then port.
    if (!puerto) lineas.insert(lineas.begin(), m_sLineaPuerto);
    if (!direccion) lineas.insert(lineas.begin(), m_sLineaDireccion);
    for (std::size_t i = 0; i < lineas.size(); ++i) {
      if (i > 0) texto += '\n';
      texto += lineas[i];
    }
    // The loop puts newlines only between lines; the closing one is restored just when the old
    // text had it.
    if (datos.back() == '\n') texto += '\n';
  } else {
    texto = m_sLineaDireccion + "\n" + m_sLineaPuerto;
  }
  int error = 0;
  if (!cfg::EscribeFicheroTexto(m_sFichero, texto, error)) {
    m_sMensaje = cfg::MensajeNoCreado(m_sFichero, error);
    return 0;
  }
  return 1;
}
