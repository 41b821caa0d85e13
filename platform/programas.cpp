/*
 * Runs a command on the caller's own streams, removes one directory entry and picks a unit name
 * from a folder listing, as independent helpers without shared state.
 */
#include "platform/programas.h"

#include <sys/stat.h>
#include <unistd.h>

#include "platform/ficheros.h"
#include "platform/proceso.h"

namespace qz::programas {

bool EjecutaProgramaVisible(const char* lineaComandos, std::string& error, int& codigo) {
  if (lineaComandos == nullptr) return false;
  const std::string linea = lineaComandos;
  qz::proceso::OpcionesEjecucion opciones;
  opciones.salida = qz::proceso::OpcionesEjecucion::Salida::Heredada;
  const qz::proceso::ResultadoEjecucion r = qz::proceso::Ejecuta(linea, opciones);
  // A program killed by a signal also counts as run: codigo is then -1 and error is left
  // untouched.
  if (r.iniciado) {
    codigo = r.codigo;
    return true;
  }
  const std::size_t blanco = linea.find(' ');
  const std::string programa = blanco == std::string::npos ? linea : linea.substr(0, blanco);
  std::string texto = r.textoError;
  while (!texto.empty() && (texto.back() == '\n' || texto.back() == '\r')) texto.pop_back();
  error = texto + "(" + programa + ")";
  codigo = r.errorSistema;
  return false;
}

void BorraFicheroSiExiste(const std::string& ruta) {
  struct stat st{};
  // lstat looks at the link itself, so a link to a directory is unlinked and its target stays.
  if (::lstat(ruta.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) ::unlink(ruta.c_str());
}

std::string UnidadServicioFirma(const std::string& instalacion) {
  constexpr std::string_view kComun = "quillex-signature-services";
  constexpr std::string_view kSufijo = ".service";
  if (instalacion.empty()) return std::string(kComun);
  // The pattern needs a dash after the common name: "quillex-signature-services-b.service" gives
  // "quillex-signature-services-b", while a plain unit falls through to the last return.
  for (const auto& e : qz::ficheros::BuscaFicheros(instalacion + "/systemd", std::string(kComun) + "-*.service")) {
    if (!e.esDirectorio && e.nombre.starts_with(kComun) && e.nombre.ends_with(kSufijo))
      return e.nombre.substr(0, e.nombre.size() - kSufijo.size());
  }
  return std::string(kComun);
}

}  // namespace qz::programas
