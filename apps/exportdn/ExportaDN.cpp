#include "apps/exportdn/ExportaDN.h"

#include <cstring>
#include <iterator>

#include "core/profiles/ParametrosConfiguracion.h"
#include "crypto/QuillexKR.h"
#include "platform/texto.h"

namespace qz::exportadn {

namespace {

constexpr int kMaxCertificados = 200;

// The value of one of a certificate's data rows; empty when it has none.
std::string ValorCertificado(const t_PropiedadCertificado* filas, int n, const char* nombre) {
  for (int i = 0; i < n; ++i)
    if (std::strcmp(filas[i].nombre, nombre) == 0) return filas[i].valor;
  return {};
}

}  // namespace

Argumentos LeeLineaOrdenes(const std::string& linea) {
  Argumentos a;
  if (linea.starts_with("-f")) {
    const std::size_t blanco = linea.find(' ');
    a.salida = linea.substr(2, blanco == std::string::npos ? std::string::npos : blanco - 2);
  }
  if (const std::size_t i = linea.find("-i", 1); i != std::string::npos) a.selector = linea.substr(i + 2);
  return a;
}

std::string ListaCertificadosDN(const std::string& dn, const std::string& emisor, const std::string& serie) {
  return dn + "\r\n" + emisor + "\r\n" + serie + "\r\n";
}

int DiasParaCaducar(const std::string& validoHasta, std::time_t hoy) {
  long long dia = 0, mes = 0, anio = 0;
  if (validoHasta.size() < 10 || !qz::texto::LeeEntero(validoHasta.substr(0, 2), dia) ||
      !qz::texto::LeeEntero(validoHasta.substr(3, 2), mes) || !qz::texto::LeeEntero(validoHasta.substr(6, 4), anio))
    return -1;
  if (anio >= 2039) return -1;
  std::tm t{};
  localtime_r(&hoy, &t);
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  t.tm_isdst = -1;
  const std::time_t inicio = std::mktime(&t);
  std::tm c{};
  c.tm_mday = static_cast<int>(dia);
  c.tm_mon = static_cast<int>(mes) - 1;
  c.tm_year = static_cast<int>(anio) - 1900;
  c.tm_isdst = -1;
  const double segundos = std::difftime(std::mktime(&c), inicio);
  if (segundos > 7776000) return -1;
  return static_cast<int>(segundos / 86400);
}

int ListaCertificados(const std::string& prefijo, std::time_t hoy, std::vector<FilaCertificado>& filas,
                      std::string& error, const std::function<void(int)>& anuncia) {
  std::vector<KR_CERT_ID> ids(kMaxCertificados);
  // The library finds nobody for an empty text (a profile without a DN
  // must never find someone else's certificate): the own store is named.
  const std::string almacen = prefijo.empty() ? "MY:" : prefijo;
  const int n = ObtenerCertID(almacen.c_str(), ids.data(), kMaxCertificados);
  if (n < 0) {
    error = ObtenerTextoError();
    return n;
  }
  if (n > 0 && anuncia) anuncia(n);
  for (int i = 0; i < n; ++i) {
    FilaCertificado fila;
    t_PropiedadCertificado* datos = nullptr;
    const int m = ObtenerDatosCertID(&ids[i], &datos);
    fila.dn = ValorCertificado(datos, m, "Subject");
    fila.validoHasta = ValorCertificado(datos, m, "Not After").substr(0, 10);
    fila.emisor = ValorCertificado(datos, m, "Issuer");
    fila.serie = ValorCertificado(datos, m, "SerialNumber");
    if (datos != nullptr) LiberarPROP(datos);
    if (ValidarCertificadoID(&ids[i]) < 0) {
      // The library's text up to its first line break.
      std::string texto = ObtenerTextoError();
      const std::size_t salto = texto.find('\n');
      if (salto != std::string::npos && salto > 0) texto.resize(salto);
      fila.error = texto;
      fila.marca = Marca::Error;
    } else if (const int dias = DiasParaCaducar(fila.validoHasta, hoy); dias >= 0) {
      fila.error = qz::texto::FormatoC("El certificado caducará pronto (%d días).", dias);
      fila.marca = Marca::Caduca;
    }
    LiberarIdentificador(&ids[i]);
    filas.push_back(std::move(fila));
  }
  return n;
}

bool HayCuentaCorreoInstalacion() {
  CParametrosConfiguracion p;
  return p.LeeConfiguracionQZ(false) == 1 && !p.m_sServidorSMTP.empty() && !p.m_sEmailFrom.empty();
}

std::vector<std::string> ArgumentosProgramaCorreo(const std::string& destinatarios, const std::string& asunto,
                                                  const std::string& cuerpo) {
  // Each value behind its option word: no text typed into the dialog can
  // be read as an option (an attachment) or as a mailto: address with
  // options of its own. The program refuses an empty value.
  std::vector<std::string> argumentos{"--utf8"};
  if (!asunto.empty()) argumentos.insert(argumentos.end(), {"--subject", asunto});
  if (!cuerpo.empty()) argumentos.insert(argumentos.end(), {"--body", cuerpo});
  std::size_t inicio = 0;
  while (inicio <= destinatarios.size()) {
    std::size_t fin = destinatarios.find_first_of(";,", inicio);
    if (fin == std::string::npos) fin = destinatarios.size();
    std::string una = destinatarios.substr(inicio, fin - inicio);
    una.erase(0, una.find_first_not_of(" \t"));
    una.erase(una.find_last_not_of(" \t") + 1);
    if (!una.empty()) argumentos.insert(argumentos.end(), {"--to", una});
    inicio = fin + 1;
  }
  return argumentos;
}

std::string CausaFalloProgramaCorreo(int codigo, const std::string& salida) {
  // The exit codes every xdg-utils program documents.
  static const char* const kSignificados[] = {
      nullptr,
      "error en los argumentos",
      "uno de los ficheros indicados no existe",
      "no se ha encontrado un programa que necesita para abrir el correo",
      "la acción ha fallado",
      "no tiene permiso para leer uno de los ficheros indicados",
  };
  std::string causa;
  if (codigo < 0)
    causa = "xdg-email ha terminado de forma anormal (lo ha parado una señal).";
  else if (codigo < static_cast<int>(std::size(kSignificados)) && kSignificados[codigo] != nullptr)
    causa = qz::texto::FormatoC("xdg-email ha terminado con el código %d: %s.", codigo, kSignificados[codigo]);
  else
    causa = qz::texto::FormatoC("xdg-email ha terminado con el código %d.", codigo);
  // Its own reason comes last, after whatever the tools it tried printed.
  // A few lines, each cut short: they may carry the whole mail as a
  // mailto: address, and the box must stay on the screen.
  constexpr std::size_t kLineas = 6;
  constexpr std::size_t kAncho = 160;
  std::vector<std::string> lineas;
  std::size_t inicio = 0;
  while (inicio < salida.size()) {
    std::size_t fin = salida.find('\n', inicio);
    if (fin == std::string::npos) fin = salida.size();
    std::string linea = salida.substr(inicio, fin - inicio);
    linea.erase(linea.find_last_not_of(" \t\r") + 1);
    if (linea.size() > kAncho) linea.replace(kAncho - 3, std::string::npos, "...");
    if (!linea.empty()) lineas.push_back(std::move(linea));
    inicio = fin + 1;
  }
  if (lineas.empty()) return causa + "\n\nNo ha escrito nada.";
  causa += "\n\nHa escrito:";
  if (lineas.size() > kLineas) causa += " (sus últimas líneas)";
  for (std::size_t i = lineas.size() > kLineas ? lineas.size() - kLineas : 0; i < lineas.size(); ++i)
    causa += "\n" + lineas[i];
  return causa;
}

}  // namespace qz::exportadn
