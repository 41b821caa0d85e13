/*
 * Runs the library's signature checks into structs that own the subject strings and certificate
 * identifiers it hands back, so both are released when the struct goes away, whatever the check
 * returned.
 */
#include "core/workflow/FirmasVerificadas.h"

#include <string_view>

#include "core/workflow/CacheFirmas.h"

namespace qz::flujo::detalle {

std::string SerieDe(KR_CERT_ID* id) {
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(id, &filas);
  std::string serie;
  // If the row is repeated the last one wins; without it the serial stays empty.
  for (int i = 0; i < n; ++i)
    if (std::string_view(filas[i].nombre) == "SerialNumber") serie = filas[i].valor;
  LiberarPROP(filas);
  return serie;
}

Firmantes::~Firmantes() {
  // Goes over every slot, not just the first n, so unfilled ones are released in their initial
  // null or zeroed state.
  for (std::size_t i = 0; i < sujetos.size(); ++i) {
    LiberarSzDN(sujetos[i]);
    LiberarIdentificador(&ids[i]);
  }
}

int Firmantes::Verifica(const std::string& firma, const char* contenido, const char* datos) {
  CuentaVerificacion();
  return VerificarFirmasFichero(firma.c_str(), contenido, datos, sujetos.data(), ids.data(), kMaxFirmantes, &n);
}

std::string Firmantes::Sujeto(int i) const {
  const char* s = sujetos[static_cast<std::size_t>(i)];
  return s ? s : "";
}

FirmanteUnico::~FirmanteUnico() {
  LiberarSzDN(sujeto);
  LiberarIdentificador(&id);
}

int FirmanteUnico::Verifica(const std::string& firma, const std::string& datos) {
  CuentaVerificacion();
  return VerificarFirmaFichero(0, firma.c_str(), datos.c_str(), &sujeto, &id);
}

}  // namespace qz::flujo::detalle
