// Totals of the older formats, which the file tasks do not know: one field
// at a fixed position of the first or last line, and the sum of the payment
// records of an AEB 34 file.
#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "formats/common/Ebcdic.h"
#include "formats/common/Interno.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "formats/common/TotalesQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

using qz::formatos::detalle::EsDigito;
using qz::texto::FormatoC;
using qz::texto::TextoErrno;

namespace {

// The line readers look at this much of either end of the file.
constexpr long kBloque = 500;

void AvisaExcepcion(const char* formato, int error, const char* ruta) {
  qz::texto::EscribeConsola(stdout, FormatoC(formato, TextoErrno(error).c_str(), ruta) + "\n");
}

// The first `longitud` characters of the file, up to its first line break.
bool LeePrimeraLinea(const char* ruta, std::string* linea, int longitud) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(ruta, "rb");
  if (f == nullptr) return false;
  char bloque[kBloque];
  const std::size_t n = std::fread(bloque, 1, sizeof bloque, f);
  const int error = std::ferror(f) ? errno : 0;
  std::fclose(f);
  if (error != 0) {
    AvisaExcepcion("Escepción capturada (%s) al leer la primera línea del fichero %s", error, ruta);
    return false;
  }
  if (n == 0) return false;  // an empty file has no first line
  linea->assign(bloque, std::min(n, static_cast<std::size_t>(longitud)));
  // A shorter first line ends at its line break: what follows is the next
  // record's, never a field of this one.
  if (const std::size_t salto = linea->find('\n'); salto != std::string::npos) linea->resize(salto);
  return true;
}

// The last line of the file, found from the end of its last 500 bytes (the
// whole file when it is shorter): the line after the nearest line break that
// leaves a short line, or exactly one line of `longitud` characters and its
// line end; without such a break (fixed records without line ends) the last
// `longitud` bytes.
bool LeeUltimaLinea(const char* ruta, std::string* linea, int longitud) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(ruta, "rb");
  if (f == nullptr) return false;
  char b[kBloque];
  std::size_t n = 0;
  int error = 0;
  off_t tamano = -1;
  if (fseeko(f, 0, SEEK_END) != 0 || (tamano = ftello(f)) < 0 ||
      fseeko(f, -std::min<off_t>(tamano, kBloque), SEEK_END) != 0) {
    error = errno;
  } else {
    const std::size_t esperado = static_cast<std::size_t>(std::min<off_t>(tamano, kBloque));
    n = std::fread(b, 1, esperado, f);
    if (n != esperado) error = std::ferror(f) ? errno : EIO;
  }
  std::fclose(f);
  if (error != 0) {
    AvisaExcepcion("Excepción capturada (%s) al leer la última línea del fichero %s", error, ruta);
    return false;
  }

  if (n > 0 && b[n - 1] == '\x1A') --n;  // the end-of-file mark of old editors
  if (n == 0) return false;  // no line at all
  const std::size_t l = static_cast<std::size_t>(longitud);
  const bool acabaCrLf = n >= 2 && b[n - 2] == '\r' && b[n - 1] == '\n';
  const bool acabaLf = n >= 1 && b[n - 1] == '\n';
  // Whether a line break of either kind, followed by `resto` bytes, starts
  // the last line.
  auto trasCrLf = [&](std::size_t resto) { return resto < l || (resto == l + 2 && acabaCrLf); };
  auto trasLf = [&](std::size_t resto) { return resto == l + 1 && acabaLf; };
  std::size_t inicio = n > l ? n - l : 0;
  bool hallado = false;
  for (std::size_t i = n; i-- > 0;) {
    if (b[i] != '\n') continue;
    const std::size_t despues = i + 1;
    if (despues >= n) continue;  // the line end that ends the file
    const bool crLf = i > 0 && b[i - 1] == '\r';
    if (crLf ? trasCrLf(n - despues) : trasLf(n - despues)) {
      inicio = despues;
      hallado = true;
      break;
    }
  }
  // In a file shorter than the block, its start begins a line too.
  if (!hallado && tamano <= kBloque && (trasCrLf(n) || trasLf(n))) inicio = 0;
  linea->assign(b + inicio, std::min(n - inicio, l));
  return true;
}

}  // namespace

double LeeTotalPosicionFija(const char* ruta, int columna, int ancho, int longitudLinea, bool primeraLinea) {
  if (ruta == nullptr || columna < 1 || ancho < 1) return -1;
  std::string linea;
  if (!(primeraLinea ? LeePrimeraLinea(ruta, &linea, longitudLinea) : LeeUltimaLinea(ruta, &linea, longitudLinea)))
    return -1;
  // Read as 0, an amount that is not there would pass every amount limit:
  // a line that ends before the field does (its line break is no part of
  // it), a field of blanks or one that is no number give no total instead.
  while (!linea.empty() && (linea.back() == '\n' || linea.back() == '\r')) linea.pop_back();
  const std::size_t desde = static_cast<std::size_t>(columna - 1);
  if (linea.size() < desde + static_cast<std::size_t>(ancho)) return -1;
  std::string campo = linea.substr(desde, static_cast<std::size_t>(ancho));
  if (!EsDigito(campo[0])) qz::formatos::ConvierteEbcdicEnSitio(campo.data(), campo.size());
  if (campo.find_first_of("0123456789") == std::string::npos || !qz::formatos::detalle::EsCampoImporte(campo)) return -1;
  return static_cast<double>(CTareasFicherosSEPA::ConvierteImporteCentimos(campo.c_str(), ancho)) / 100.0;
}

double totalAEB19(const char* ruta) { return LeeTotalPosicionFija(ruta, 89, 10, 162, false); }
double totalAEB58(const char* ruta) { return totalAEB19(ruta); }
double totalVisorNorma60(const char* ruta) { return LeeTotalPosicionFija(ruta, 37, 18, 100, false); }
double totalVisorEmbargos(const char* ruta) { return LeeTotalPosicionFija(ruta, 14, 15, 400, false); }
double totalVisorBbva(const char* ruta) { return LeeTotalPosicionFija(ruta, 24, 13, 210, true); }
double totalConfirmingBSCHURQ(const char* ruta) { return LeeTotalPosicionFija(ruta, 8, 15, 282, false); }
double totalConfirmingBancoValencia(const char* ruta) { return LeeTotalPosicionFija(ruta, 253, 12, 282, false); }
double totalConfirmingBancoPastor(const char* ruta) { return LeeTotalPosicionFija(ruta, 252, 15, 282, false); }
double totalConfirmingCajaMadrid(const char* ruta) { return LeeTotalPosicionFija(ruta, 47, 15, 300, false); }
double totalConfirmingBancaja(const char* ruta) { return LeeTotalPosicionFija(ruta, 15, 15, 325, false); }
double totalVisorBanesto(const char* ruta) { return LeeTotalPosicionFija(ruta, 26, 12, 110, false); }
double totalConfirmingPopular(const char* ruta) { return LeeTotalPosicionFija(ruta, 30, 12, 72, false); }

double totalAEB34(const char* ruta) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(ruta ? ruta : "", "rb");
  if (f == nullptr) {
    qz::CuadroMensaje(TextoErrno(errno) + ": \n\n\"" + (ruta ? ruta : "") + "\"");
    return -1;
  }
  // Records of up to 72 characters; the line end of a full record, and
  // empty lines, are no records.
  constexpr int kLongitud = 72;
  char registro[kLongitud + 1];
  auto lee = [&]() -> int {
    for (;;) {
      if (std::fgets(registro, sizeof registro, f) == nullptr) return std::ferror(f) ? -1 : 0;
      if (registro[0] != '\n' && registro[0] != '\r') return 1;
    }
  };
  auto falla = [&] {
    qz::CuadroMensaje(TextoErrno(errno));
    std::fclose(f);
    return -1.0;
  };

  int leido = lee();
  if (leido < 0) return falla();
  if (leido == 0) {
    std::fclose(f);
    return 0;
  }
  // A plain-text file begins with its header record "03".
  const bool ebcdic = std::strncmp(registro, "03", 2) != 0;
  std::int64_t centimos = 0;
  while ((leido = lee()) > 0) {
    const std::size_t n = std::strlen(registro);
    if (ebcdic) qz::formatos::ConvierteEbcdicEnSitio(registro, n);
    if (n > 29 && std::strncmp(registro, "08", 2) == 0 && std::strncmp(registro + 26, "001", 3) != 0)
      centimos += CTareasFicherosSEPA::ConvierteImporteCentimos(registro + 29, 12);
  }
  if (leido < 0) return falla();
  std::fclose(f);
  return static_cast<double>(centimos) / 100.0;
}

double totalGip_Nacional(const char* ruta) { return totalAEB34(ruta); }
