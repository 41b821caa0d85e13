// The GUI services the crypto library asks its programs for, as the GUI
// programs register them: the certificate viewer behind MostrarCertID and
// the password prompt for a key kept on the removable disk. Header only:
// the kit links no crypto, the programs that include this do.
#pragma once

#include <QWidget>

#include <string>

#include "crypto/QuillexKR.h"
#include "platform/mensajes.h"
#include "ui/common/Dialogos.h"
#include "ui/common/DlgPassword.h"
#include "ui/common/VisorCertificado.h"

namespace qz::ui {

// The value of one data row of an identity ("SerialNumber", "Issuer", ...);
// empty when it has none.
inline std::string FilaCertificado(KR_CERT_ID* id, const char* nombre) {
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(id, &filas);
  std::string valor;
  for (int i = 0; i < n; ++i)
    if (std::string(filas[i].nombre) == nombre) {
      valor = filas[i].valor;
      break;
    }
  if (filas != nullptr) LiberarPROP(filas);
  return valor;
}

inline DatosCertificado DatosDeIdentidad(KR_CERT_ID* id) {
  DatosCertificado d;
  d.sujeto = FilaCertificado(id, "Subject");
  d.emisor = FilaCertificado(id, "Issuer");
  d.serie = FilaCertificado(id, "SerialNumber");
  d.desde = FilaCertificado(id, "Not Before");
  d.hasta = FilaCertificado(id, "Not After");
  unsigned char* der = nullptr;
  const int n = ObtenerCert(id, &der);
  if (n > 0 && der != nullptr) {
    const std::string bytes(reinterpret_cast<const char*>(der), static_cast<std::size_t>(n));
    d.sha1 = HuellaCertificado(bytes, "SHA-1");
    d.sha256 = HuellaCertificado(bytes, "SHA-256");
  }
  if (der != nullptr) LiberarPROP(der);
  return d;
}

// MostrarCertID's viewer: the window, modal through the dialog seam.
inline int VisorCertificadoKR(void* padre, const char* titulo, KR_CERT_ID* id) {
  if (id == nullptr || id->context == nullptr) return 0;
  CDlgVerCertificado visor(titulo != nullptr ? titulo : "Certificado", DatosDeIdentidad(id),
                           static_cast<QWidget*>(padre));
  EjecutaModal(visor);
  return 1;
}

// The crypto library's password callback (a buffer of 100 bytes).
inline int PideClaveDisquete(char* buffer) { return PidePasswordEn(buffer, 100); }

// "Ver certificado" of a certificate list: the first identity of `dn` whose
// serial number agrees with `serie` over the identity's serial number's
// length, in the viewer titled "Certificado".
inline void MuestraCertificadoDN(const std::string& dn, const std::string& serie, QWidget* padre) {
  KR_CERT_ID ids[50] = {};
  const int n = ObtenerCertID(dn.c_str(), ids, 50);
  bool mostrado = false;
  for (int i = 0; i < n && !mostrado; ++i) {
    const std::string s = FilaCertificado(&ids[i], "SerialNumber");
    if (!s.empty() && serie.compare(0, s.size(), s) == 0) {
      MostrarCertID(padre, "Certificado", &ids[i]);
      mostrado = true;
    }
  }
  for (int i = 0; i < n; ++i) LiberarIdentificador(&ids[i]);
  if (!mostrado) CuadroMensaje("El certificado no se ha encontrado.", TipoMensaje::Stop);
}

// Registers both services with the crypto library.
inline void RegistraDialogosCertificados() {
  KR_setCallBackMostrarCert(VisorCertificadoKR);
  setCallBackPass(PideClaveDisquete);
}

}  // namespace qz::ui
