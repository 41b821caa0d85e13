// "xades.properties": where the XML-signature service listens. The file
// belongs to the installation ("XAdES/conf/xades.properties" under the
// installation directory) and may carry the service's own settings too; the
// system reads and writes two lines of it: the address line
// "ipQuillexXades=..." and the port line "puertoQuillexXades=...". Every
// program that needs the service's address reads it through this class.
#pragma once

#include <string>

class CParametrosXadesBes {
 public:
  CParametrosXadesBes();
  virtual ~CParametrosXadesBes();

  // Reads the address and port lines (up to and including the first line
  // that begins with "#TrustStore"; a later key line replaces an earlier
  // one). 1, also when the file does not exist (the members then stay as
  // they were); 0 with m_sMensaje set when it cannot be read.
  int LeeConfiguracionXADESBESQZ();
  // Writes the two lines. An existing file keeps its other lines, with its
  // address and port lines replaced; a new file holds the two lines alone.
  // 1, or 0 with m_sMensaje set.
  int GrabaConfiguracionXADESBESQZ();

  // The values of the two lines (the text after their keys), empty when the
  // line lacks its key.
  std::string DameDireccion() const;
  std::string DamePuerto() const;
  // The last read found the file.
  bool FicheroLeido() const { return m_bLeido; }

  std::string m_sLineaDireccion;  // "ipQuillexXades=" and the address
  std::string m_sLineaPuerto;     // "puertoQuillexXades=" and the port
  std::string m_sFichero;         // full name of the file
  std::string m_sMensaje;

 private:
  void CalculaPath();
  bool m_bLeido = false;
};
