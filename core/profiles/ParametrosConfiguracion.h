// The installation-wide settings: "config.cfg" (general settings and the
// SMTP account) and "cnx.cfg" (the profile and file servers) in the profiles
// directory. Passwords, and every value of "cnx.cfg", are stored protected
// (RC4, then base64); each file ends with a "ctrl=" line holding the SHA-256
// of its other lines and its name, so a file edited by hand is refused.
#pragma once

#include <string>

#include "core/profiles/ParametrosConfiguracionComun.h"

class CParametrosConfiguracion {
 public:
  CParametrosConfiguracion();
  virtual ~CParametrosConfiguracion();

  // Reads "config.cfg" (or, from an older installation, "email.cfg") into
  // the general members. `anterior`: the file was written by an earlier
  // version, and its protected values use that version's key. 1, or 0 with
  // m_sMensaje set; 1 with a message lists required keys that are missing.
  int LeeConfiguracionQZ(bool anterior);
  // Reads "cnx.cfg" into the server members; 1, or 0 with m_sMensaje set.
  int LeeConfiguracionConexQZ(bool anterior);
  // Writes "config.cfg", deletes "email.cfg" and moves the sending directory
  // of the applications under the general one. 1, or 0 with m_sMensaje set.
  // Afterwards m_sPasswordAutenticacion holds the protected form.
  int GrabaConfiguracionQZ();
  // Writes "cnx.cfg"; afterwards the server members hold their protected
  // forms. 1, or 0 with m_sMensaje set.
  int GrabaConfiguracionConexQZ();
  // Sets the sending directory of every signing application that sends to
  // dir + "/" + its name (and stops its sending when dir is empty), and
  // tells which ones changed.
  void ModificaDirsEnvio(std::string dir);

  // --- General settings ("config.cfg") -------------------------------------
  int m_iPrimeraFirmaAutomatica;      // "primeraFirmaAutomatica=" is "si"
  std::string m_sPuertoServQZ;        // the server's queue port
  std::string m_sDirEnvioQuillex;     // general sending directory, no trailing separator
  int m_iNotificarFicherosDisponibles;
  int m_iPuestosFirmantesCorreo;      // 0 when "puestosFirmantes(SMTP/Outlook)=" is "Ninguno"
  int m_iCorreoSmtp;                  // with m_iPuestosFirmantesCorreo: 1 SMTP, 0 Outlook
  std::string m_sServidorSMTP;
  std::string m_sEmailFrom;
  std::string m_sNoUsado;
  std::string m_sUsuarioAutenticacion;
  std::string m_sPasswordAutenticacion;  // plain after a read, protected after a write

  // --- Servers ("cnx.cfg"): address, share, domain, user, password --------
  std::string m_sIpServidorPerfiles;
  std::string m_sRecursoServidorPerfiles;
  std::string m_sDominioServidorPerfiles;
  std::string m_sUsuarioServidorPerfiles;
  std::string m_sPasswordServidorPerfiles;
  std::string m_sIpServidorFicheros;
  std::string m_sRecursoServidorFicheros;
  std::string m_sDominioServidorFicheros;
  std::string m_sUsuarioServidorFicheros;
  std::string m_sPasswordServidorFicheros;

  std::string m_sFicheroConfiguracion;  // the general file last opened
  std::string m_sFicheroConexion;       // "cnx.cfg"
  std::string m_sMensaje;               // empty when the last operation had nothing to report
  bool m_bCtrlValido;                   // the last read found a valid "ctrl=" line

 private:
  void CalculaPathFicheroConfQZ();
  void CalculaPathFicheroConfQZAnt();
  void CalculaPathFicheroConfCnxQZ();
  // The ten server members in file order.
  std::string* MiembroConexion(int i);

  qz::configuracion::ValorProtegido m_passwordEscrito;
  qz::configuracion::ValorProtegido m_conexionEscrita[10];
};
