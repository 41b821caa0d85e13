// Enabling, until it exists: every request is refused with its reason, so
// that the automatic signer reports it and enables nothing.
#include "core/workflow/FicherosAplicacionQZ.h"

int CFicherosAplicacionQZ::HabilitaAplicacionQZ(KR_CERT_ID*, const char*, int, KR_CERT_ID*, const char*, int) {
  m_sUltimoMensajeHabilitacion = "La habilitación de aplicaciones no está disponible todavía.";
  return 0;
}
