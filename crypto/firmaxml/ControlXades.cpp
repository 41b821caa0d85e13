#include "crypto/firmaxml/ControlXades.h"

#include <cstring>

#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::firmaxml {

std::string RutaControl(std::string_view dir, std::string_view nombre, std::string_view marca) {
  std::string fichero(nombre);
  if (!marca.empty()) {
    fichero += '.';
    fichero += marca;
  }
  fichero += ".ctrl";
  return qz::ficheros::UneRuta(dir, fichero);
}

std::string EstadoControl(int estado) { return qz::texto::FormatoC("%02d ", estado); }

bool EscribeControl(const std::string& ruta, const std::string& contenido) {
  // The control directory lies in a data directory every member writes:
  // reached without a link on the way (a TMP.XD swapped for a link to a
  // directory of root's is no control directory), the file written and
  // renamed relative to it, with the group's rights.
  const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta));
  return dir.Abierto() && dir.EscribeAtomico(qz::ficheros::NombreDeRuta(ruta), contenido);
}

void PonMensaje(char* mensaje, std::string_view texto) {
  if (mensaje == nullptr) return;
  mensaje[0] = '\0';
  AnadeMensaje(mensaje, texto);
}

void AnadeMensaje(char* mensaje, std::string_view texto) {
  if (mensaje == nullptr) return;
  const std::size_t usado = ::strnlen(mensaje, kTamMensajeXades - 1);
  const std::size_t cabe = kTamMensajeXades - 1 - usado;
  const std::size_t n = texto.size() < cabe ? texto.size() : cabe;
  std::memcpy(mensaje + usado, texto.data(), n);
  mensaje[usado + n] = '\0';
}

}  // namespace qz::firmaxml
