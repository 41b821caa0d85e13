// The signers a check of a PKCS#7 signature file hands back, held until
// they are read and then released (not part of the class). Every check
// made through them counts in VerificacionesDeFirma.
#pragma once

#include <array>
#include <string>

#include "crypto/QuillexKR.h"

namespace qz::flujo::detalle {

// The most signers one signature file is read with.
inline constexpr int kMaxFirmantes = 100;

// The "SerialNumber" row of an identity's certificate data.
std::string SerieDe(KR_CERT_ID* id);

// Every signer of one signature file (VerificarFirmasFichero).
struct Firmantes {
  std::array<char*, kMaxFirmantes> sujetos{};
  std::array<KR_CERT_ID, kMaxFirmantes> ids{};
  int n = 0;

  Firmantes() = default;
  Firmantes(const Firmantes&) = delete;
  Firmantes& operator=(const Firmantes&) = delete;
  ~Firmantes();
  // Checks `firma`: against the data file `datos`, or with `contenido` the
  // signed content is written there. The library's result.
  int Verifica(const std::string& firma, const char* contenido, const char* datos);
  std::string Sujeto(int i) const;
  KR_CERT_ID* Id(int i) { return &ids[static_cast<std::size_t>(i)]; }
};

// The one signer of a detached signature file (VerificarFirmaFichero).
struct FirmanteUnico {
  char* sujeto = nullptr;
  KR_CERT_ID id{};

  FirmanteUnico() = default;
  FirmanteUnico(const FirmanteUnico&) = delete;
  FirmanteUnico& operator=(const FirmanteUnico&) = delete;
  ~FirmanteUnico();
  // Checks `firma` against the data file `datos`: the library's result
  // (above 0 when it verifies).
  int Verifica(const std::string& firma, const std::string& datos);
};

}  // namespace qz::flujo::detalle
