// Amounts: fields with two implied decimals, read as exact cents, and their
// display forms. Nothing here depends on the process locale.
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "formats/common/Interno.h"
#include "platform/texto.h"

namespace {

using qz::formatos::detalle::EsBlanco;
using qz::formatos::detalle::EsDigito;


// The decimal number at the start of `s` as the C runtime's atof reads a
// plain decimal (leading blanks, a sign, digits, a point, digits), rounded to
// cents. Anything else ends the number.
std::int64_t LeeCentimos(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size() && EsBlanco(s[i])) ++i;
  bool negativo = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
  constexpr std::int64_t kTope = std::numeric_limits<std::int64_t>::max() / 100 - 1;
  std::int64_t entero = 0;
  for (; i < s.size() && EsDigito(s[i]); ++i) entero = entero >= kTope ? kTope : entero * 10 + (s[i] - '0');
  std::int64_t centimos = 0;
  if (i < s.size() && s[i] == '.') {
    ++i;
    int cifras = 0;
    for (; i < s.size() && EsDigito(s[i]); ++i, ++cifras) {
      if (cifras < 2) centimos = centimos * 10 + (s[i] - '0');
      else if (cifras == 2 && s[i] >= '5') ++centimos;  // rounded to the nearest cent
    }
    if (cifras == 1) centimos *= 10;
  }
  const std::int64_t total = entero * 100 + centimos;
  return negativo ? -total : total;
}

}  // namespace

bool qz::formatos::detalle::EsCampoImporte(std::string_view campo) {
  std::size_t i = 0;
  while (i < campo.size() && EsBlanco(campo[i])) ++i;
  if (i == campo.size()) return true;
  if (campo[i] == '+' || campo[i] == '-') ++i;
  const std::size_t digitos = i;
  while (i < campo.size() && EsDigito(campo[i])) ++i;
  if (i == digitos) return false;
  while (i < campo.size() && EsBlanco(campo[i])) ++i;
  return i == campo.size();
}

std::int64_t CTareasFicherosSEPA::ConvierteImporteCentimos(const char* texto, int ancho) {
  if (texto == nullptr || ancho <= 0) return 0;
  const std::size_t n = strnlen(texto, static_cast<std::size_t>(ancho));
  // "%.*s.%.2s": all but the last two characters, a point, the last two.
  const std::size_t entero = ancho >= 2 ? static_cast<std::size_t>(ancho) - 2 : 0;
  std::string s(texto, std::min(n, entero));
  s += '.';
  if (ancho < 2) s += '0';  // a one-character field holds hundredths only
  if (n > entero) s.append(texto + entero, n - entero);
  return LeeCentimos(s);
}

double CTareasFicherosSEPA::ConvierteImporte(const char* texto, int ancho) {
  return static_cast<double>(ConvierteImporteCentimos(texto, ancho)) / 100.0;
}

double CTareasFicherosSEPA::SumaImporte(const char* texto, int ancho, double acumulado) {
  return ConvierteImporte(texto, ancho) + acumulado;
}

double CTareasFicherosSEPA::AcumulaImporte(const char* texto, int ancho, double acumulado) {
  return SumaImporte(texto, ancho, acumulado);
}

double CTareasFicherosSEPA::RestaImporteTexto(const char* texto, int ancho, double valor) {
  return valor - ConvierteImporte(texto, ancho);
}

double CTareasFicherosSEPA::RestaImportes(double a, double b) { return a - b; }

std::string CTareasFicherosSEPA::TextoCentimos(std::int64_t centimos) {
  return qz::formatos::detalle::CentimosATexto(centimos);
}

std::string CTareasFicherosSEPA::FormateaImporte(std::string importe, char conDecimales) {
  std::string decimales;
  if (conDecimales == 1) {
    const std::size_t n = std::min<std::size_t>(2, importe.size());
    decimales.assign(1, ',').append(importe, importe.size() - n, n);
    importe.resize(importe.size() - n);
  }
  // Only zeros leave no whole part: an amount is then "0,00" (below), a
  // count an empty text.
  if (importe.size() > 2) importe.erase(0, importe.find_first_not_of('0'));
  // The whole part in groups of three from the right, joined by points.
  std::string resultado;
  const std::size_t cabeza = importe.empty() ? 0 : (importe.size() - 1) % 3 + 1;
  resultado.append(importe, 0, cabeza);
  for (std::size_t i = cabeza; i < importe.size(); i += 3) resultado.append(1, '.').append(importe, i, 3);
  // No whole part before the decimals: ",45" is shown "0,45".
  if (resultado.empty() && !decimales.empty()) resultado.push_back('0');
  resultado += decimales;
  return resultado;
}

std::string CTareasFicherosSEPA::FormateaNumeroMiles(std::int64_t valor) {
  if (valor <= 999) return qz::texto::FormatoC("%lld", static_cast<long long>(valor));
  std::vector<int> grupos;  // from the right
  while (valor > 0) {
    grupos.push_back(static_cast<int>(valor % 1000));
    valor /= 1000;
  }
  std::string r = qz::texto::FormatoC("%d.", grupos.back());
  for (std::size_t i = grupos.size() - 1; i-- > 0;)
    r += qz::texto::FormatoC(i > 0 ? "%3.3d." : "%3.3d", grupos[i]);
  return r;
}

int CTareasFicherosSEPA::BuscaUltimaAparicion(std::string_view texto, const char* buscado) {
  if (buscado == nullptr || *buscado == '\0') return -1;
  int ultima = -1;
  for (std::size_t p = texto.find(buscado); p != std::string_view::npos; p = texto.find(buscado, p + 1))
    ultima = static_cast<int>(p);
  return ultima;
}
