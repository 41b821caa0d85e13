// What the sending preparation asks of the signature checks of the
// workflow: the signers of a data file and whether a data file is signed as
// its application requires.
//
// The preparation (FicherosAEnviarHabilitacion, FicherosAEnviarNoHabilitacion)
// reaches them through this interface. The workflow's own lists the signers
// with DameFirmantesFichero; it cannot tell yet whether a file is complete
// (the completeness rules of the file states are still to come), so a
// preparation that needs that answer refuses with a notice and moves
// nothing: no file leaves, and none is withdrawn, unchecked. Tests install
// their own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"

class CFicherosAplicacionQZ;

namespace qz::flujo {

class ComprobacionFirmasEnvio {
 public:
  virtual ~ComprobacionFirmasEnvio() = default;

  // The signers of the data file `fichero` (a name in the application's
  // sending directory): their number, each signer's user appended to
  // `usuarios` and subject DN to `sujetos`, the amount an XAdES check reads
  // in `importe`; 0 when the file is not signed; negative when a signature
  // does not verify (the cause then in flujo.m_sUltimoMensajeFirma for an
  // XAdES application, in the certificate library's last error otherwise).
  virtual int Firmantes(CFicherosAplicacionQZ& flujo, const std::string& fichero, const t_Aplicacion& aplicacion,
                        std::vector<std::string>& usuarios, std::vector<std::string>& sujetos,
                        std::string& importe) = 0;

  // Whether a data file of amount `importe` signed by `usuarios` carries the
  // signatures its application requires: 1 complete, 0 signatures missing,
  // 2 invalid; nothing when it cannot be told.
  virtual std::optional<int> Completo(CFicherosAplicacionQZ& flujo, double importe, const t_Aplicacion& aplicacion,
                                      const std::vector<std::string>& usuarios) = 0;
};

// Installs the checks the preparation uses (nullptr: the workflow's own);
// returns the previous ones. The caller keeps ownership and installs before
// any preparation runs.
ComprobacionFirmasEnvio* InstalaComprobacionFirmasEnvio(ComprobacionFirmasEnvio* comprobacion);

}  // namespace qz::flujo
