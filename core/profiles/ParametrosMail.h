// "email.cfg", the general settings file of older installations: the
// automatic first signature, the available-files notices, how the signing
// posts send mail and the SMTP account. It has no check line; its password
// is kept RC4-enciphered under the earlier version's key.
#pragma once

#include <string>

#include "core/profiles/ParametrosConfiguracionComun.h"

class CParametrosMail {
 public:
  CParametrosMail();
  virtual ~CParametrosMail();

  // 1 (m_sMensaje set when a line lacks its key), or 0 when the file cannot
  // be read (no message when it cannot be opened).
  int LeeConfiguracionMailQZ();
  // 1, or 0 with m_sMensaje set. Afterwards m_sPasswordAutenticacion holds
  // the enciphered form.
  int GrabaConfiguracionMailQZ();

  int m_iPrimeraFirmaAutomatica;
  int m_iNotificarFicherosDisponibles;
  int m_iPuestosFirmantesCorreo;  // 0 when the signing posts send no mail
  int m_iCorreoSmtp;              // 1 SMTP, 0 Outlook
  std::string m_sServidorSMTP;
  std::string m_sEmailFrom;
  std::string m_sUsuarioAutenticacion;
  std::string m_sPasswordAutenticacion;
  std::string m_sFicheroCorreo;
  std::string m_sMensaje;

 private:
  qz::configuracion::ValorProtegido m_passwordEscrito;
};
