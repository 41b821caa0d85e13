// XAdES signatures are checked by the console program ConsolaFirmas (it asks
// the XML-signature service and matches the signers with the profiles); the
// workflow starts it and reads the control file it leaves in TMP.XD below
// the data directory.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>

#include "core/profiles/Lanzadores.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/CacheFirmas.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::texto::FormatoC;

constexpr const char* kSinServicio = qz::flujo::kTextoSinServicioXades;

// A 17-digit UTC time stamp with milliseconds. Within one process each
// stamp is later than the one before, so two requests never share a
// control file.
std::string Sello() {
  using namespace std::chrono;
  static std::mutex cerrojo;
  static system_clock::time_point ultimo;
  system_clock::time_point ahora = floor<milliseconds>(system_clock::now());
  {
    std::lock_guard<std::mutex> l(cerrojo);
    if (ahora <= ultimo) ahora = ultimo + milliseconds(1);
    ultimo = ahora;
  }
  const std::time_t segundos = system_clock::to_time_t(floor<seconds>(ahora));
  std::tm t{};
  gmtime_r(&segundos, &t);
  const auto ms = duration_cast<milliseconds>(ahora.time_since_epoch()).count() % 1000;
  return FormatoC("%04d%02d%02d%02d%02d%02d%03d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min,
                  t.tm_sec, static_cast<int>(ms));
}

std::string TextoNoArranca(const std::string& error) {
  return FormatoC("No se ha podido ejecutar el programa \"ConsolaFirmas\":\n%s\nConsulte con el Administrador de "
                  "QUILLEX/QZ.",
                  error.c_str());
}

// The lines of a control file (written in text mode: a CR before the LF
// is dropped). False when it cannot be opened; `completo` false when a
// read error cut it short.
bool LeeControl(const std::string& ruta, std::vector<std::string>& lineas, bool& completo) {
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return false;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) {
    ::close(fd);
    return false;
  }
  std::string linea;
  int c;
  while ((c = std::fgetc(f)) != EOF) {
    if (c != '\n') {
      linea += static_cast<char>(c);
      continue;
    }
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    lineas.push_back(std::move(linea));
    linea.clear();
  }
  completo = std::ferror(f) == 0;
  std::fclose(f);
  if (!linea.empty() && linea.back() == '\r') linea.pop_back();
  if (!linea.empty()) lineas.push_back(std::move(linea));
  return true;
}

bool Contiene(std::string_view linea, std::string_view parte) { return linea.find(parte) != std::string_view::npos; }

// ConsolaFirmas run for a check, its output kept: the reason of a check
// that could not be made is in its last line.
qz::proceso::ResultadoEjecucion EjecutaComprobacion(const std::string& linea) {
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  return qz::proceso::Ejecuta(linea, op);
}

// Why ConsolaFirmas could not check `firma` (it ended with 4): its last
// "ConsolaFirmas: " line, without that prefix and the signature's name.
std::string CausaSinComprobar(const std::string& salida, const std::string& firma) {
  std::string causa;
  std::size_t inicio = 0;
  while (inicio < salida.size()) {
    std::size_t fin = salida.find('\n', inicio);
    if (fin == std::string::npos) fin = salida.size();
    std::string_view linea(salida.data() + inicio, fin - inicio);
    if (linea.ends_with('\r')) linea.remove_suffix(1);
    if (linea.starts_with("ConsolaFirmas: ")) {
      linea.remove_prefix(15);
      if (linea.starts_with(firma + ". ")) linea.remove_prefix(firma.size() + 2);
      causa = std::string(linea);
    }
    inicio = fin + 1;
  }
  // The console writes UTF-8; the log and the programs keep cp1252.
  return qz::texto::ACp1252(causa);
}

// The record of a check that could not be made, with its reason when the
// console gave one.
std::string TextoSinComprobar(const std::string& firma, const std::string& causa) {
  if (causa.empty()) return kSinServicio;
  return FormatoC("No se ha podido comprobar la firma de %s (XAdES): %s", firma.c_str(), causa.c_str());
}

std::string_view DesdeTercero(std::string_view linea) { return linea.size() > 2 ? linea.substr(2) : std::string_view(); }

}  // namespace

int CFicherosAplicacionQZ::VerificarFirmasFicheroXADES(const std::string& nombreFirma, const std::string&,
                                                       std::vector<std::string>& firmantes, int* cuenta,
                                                       const std::string& aplicacion, const std::string& directorio,
                                                       std::string& codigoResultado, std::string& importe) {
  m_sUltimoMensajeFirma.clear();
  // The name becomes part of the paths of files that are deleted below.
  if (!qz::flujo::detalle::NombreSimple(nombreFirma)) {
    if (cuenta != nullptr) *cuenta = -1;
    return -1;
  }
  const std::string sello = Sello();
  const std::string dirControl = qz::ficheros::UneRuta(directorio, qz::flujo::kDirControlXades);
  const std::string control =
      qz::ficheros::UneRuta(dirControl, nombreFirma + "." + sello + std::string(qz::flujo::kSufijoControl));
  const std::size_t sufijo = qz::flujo::kSufijoXades.size();
  const std::string temporal = qz::ficheros::UneRuta(
      dirControl, nombreFirma.substr(0, nombreFirma.size() > sufijo ? nombreFirma.size() - sufijo : 0) + "." + sello);
  auto borraTemporal = [&] {
    if (const int e = qz::ficheros::BorraFichero(temporal); e != 0 && e != ENOENT)
      m_SecureLog.slEscribeLog(FormatoC("No se ha podido borrar %s.", temporal.c_str()).c_str(), aplicacion.c_str());
  };

  qz::flujo::detalle::CuentaVerificacion();
  const qz::proceso::ResultadoEjecucion r = EjecutaComprobacion(LineaConsolaFirmasVerifica(aplicacion, nombreFirma, sello));
  if (!r.iniciado) {
    // The reason the signatures could not be checked, for the caller too.
    m_sUltimoMensajeFirma = TextoNoArranca(r.textoError);
    m_SecureLog.slEscribeLog(m_sUltimoMensajeFirma.c_str(), aplicacion.c_str());
    if (cuenta != nullptr) *cuenta = -1;
    return 11;
  }

  if (r.codigo != 0 && r.codigo != 6) {
    std::string texto;
    switch (r.codigo) {
      case 1: texto = "Error de sintaxis en llamada a XAdES."; break;
      case 2: texto = "Error leyendo perfiles."; break;
      // The check could not be made (no service, a refusal, no answer in
      // time, no control file): that, and why, never an incorrect
      // signature.
      case 4: texto = TextoSinComprobar(nombreFirma, CausaSinComprobar(r.salida, nombreFirma)); break;
      case 5: texto = FormatoC("\"%s\": error firma incorrecta (XAdES).", nombreFirma.c_str()); break;
      default: break;
    }
    if (!texto.empty()) {
      m_SecureLog.slEscribeLog(texto.c_str(), aplicacion.c_str());
      m_sUltimoMensajeFirma = texto;
    }
    qz::ficheros::BorraFichero(control);
    borraTemporal();
    if (cuenta != nullptr) *cuenta = -1;
    return r.codigo == 4 ? 11 : -1;
  }

  // 0: verified and every rule holds; 6: verified, a group or joint rule
  // does not hold. The control file is complete either way.
  int n = 0;
  std::vector<std::string> lineas;
  bool completo = true;
  if (LeeControl(control, lineas, completo)) {
    if (!lineas.empty()) codigoResultado = lineas[0].substr(0, 2);
    for (std::size_t i = 1; i < lineas.size(); ++i) {
      const std::string_view l = lineas[i];
      if (Contiene(l, "S ") || Contiene(l, "N ")) {
        firmantes.emplace_back(DesdeTercero(l));
        ++n;
      } else if (Contiene(l, "I ")) {
        importe = std::string(DesdeTercero(l));
      }
    }
    qz::ficheros::BorraFichero(control);
  }
  borraTemporal();
  if (cuenta != nullptr) *cuenta = n;
  return n;
}

int CFicherosAplicacionQZ::DameEstadoFicheroAplicacionRecepcionXADES(const t_Usuario& usuario,
                                                                     const std::string& aplicacion,
                                                                     const std::string& directorio,
                                                                     const std::string& fichero,
                                                                     std::string& codigoResultado,
                                                                     std::vector<std::string>* firmantes) {
  if (!qz::flujo::detalle::NombreSimple(fichero)) return 0;
  const std::string control =
      qz::ficheros::UneRuta(qz::ficheros::UneRuta(DirectorioPath(directorio), qz::flujo::kDirControlXades),
                            fichero + std::string(qz::flujo::kSufijoControl));
  qz::flujo::detalle::CuentaVerificacion();
  const qz::proceso::ResultadoEjecucion r = EjecutaComprobacion(LineaConsolaFirmasVerifica(aplicacion, fichero, ""));
  if (!r.iniciado) {
    MuestraMensaje(TextoNoArranca(r.textoError), aplicacion, 'A');
    return 0;
  }
  if (r.codigo == 4) {
    const std::string causa = CausaSinComprobar(r.salida, fichero);
    MuestraMensaje(causa.empty() ? std::string(kSinServicio) +
                                       "\nCompruebe si está arrancado y que los parámetros de ip y puerto definidos en "
                                       "el fichero de configuración \"xades.properties\" son válidos."
                                 : TextoSinComprobar(fichero, causa),
                   aplicacion, 'A');
    return 11;
  }
  if (r.codigo == 8) return 10;
  if (r.codigo != 0) return 2;

  std::vector<std::string> lineas;
  bool completo = true;
  if (!LeeControl(control, lineas, completo)) return 0;
  if (!lineas.empty()) codigoResultado = lineas[0].substr(0, 2);
  const bool conCertificado = usuario.iNumCertificados > 0;
  for (std::size_t i = 1; i < lineas.size(); ++i) {
    const std::string dn(DesdeTercero(lineas[i]));
    const bool suyo = DNEsDeUsuario(dn.c_str(), usuario) == 1;
    if (conCertificado && suyo) return 1;
    if (lineas[i].starts_with('S') && !conCertificado) {
      if (firmantes != nullptr) firmantes->push_back(dn);
    } else if (lineas[i].starts_with('N') && !suyo) {
      return 2;
    }
  }
  return completo ? 0 : -1;
}
