// The certificate checks an application asks of its signers.
#include "core/workflow/FicherosAplicacionQZ.h"

int CFicherosAplicacionQZ::ValidaCertificadoAplicacion(const t_Aplicacion& aplicacion, KR_CERT_ID* id) {
  if (ValidarCertificadoIDFecha(id) < 0) return -1;
  if (DameVerificarCRL(&aplicacion) && ValidarCertificadoIDCRL(id) < 0) return -2;
  if (DameVerificarCA(&aplicacion) && ValidarCertificadoIDCA(id) < 0) return -3;
  return 1;
}
