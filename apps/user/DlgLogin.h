// The certificate login of the user program: the user id, the server
// shares, the user's certificates (checked once per process, with an
// expiry notice by message and mail when one ends within 90 days), the
// choice among several, the chosen certificate's validation and the proof
// that the person holds its key (a fixed text signed and verified).
#pragma once

#include <QDialog>

#include <ctime>
#include <string>
#include <vector>

#include "ui/common/DlgTrabajando.h"

class QLineEdit;
class CFicherosAplicacionQZ;

namespace qz::usuario {

class CDlgLogin : public QDialog {
  Q_OBJECT

 public:
  // Registers the removable-disk password prompt with the crypto library.
  explicit CDlgLogin(CFicherosAplicacionQZ& flujo, QWidget* padre = nullptr);

  // After IDOK: the user, the signer's subject DN (twice, as the callers read
  // it) and the certificate's serial number.
  std::string m_sUsuario;
  std::string m_sDNCertificado;
  std::string m_sDN;
  std::string m_sNumeroSerie;

  // The process-wide list of unusable certificates ("<issuer>***<serial>")
  // and whether the user's certificates have been checked in this process.
  static std::vector<std::string>& Inutiles();
  static bool& CertificadosComprobados();

 private:
  void Entra();
  bool EntraConCertificado(const std::string& dn, const std::string& serie);

  CFicherosAplicacionQZ& flujo_;
  QLineEdit* usuario_;
  qz::ui::Trabajando trabajando_;
};

// Proves that the person at the keyboard holds the key of the certificate
// with this DN and serial number: finds it, validates it (a revocation
// list that cannot be checked only warns) and signs the proof text and
// verifies it. True with the signer's subject DN in `sujeto`; false when it
// failed (the reason was shown, the wait window hidden first).
bool PruebaCertificado(const std::string& dn, const std::string& serie, qz::ui::Trabajando& trabajando,
                       std::string& sujeto);

// The days from `hoy` to the date of a "Not After" row ("dd/mm/yyyy ...");
// nothing when the text holds no date.
std::optional<int> DiasHastaCaducidad(const std::string& noDespues, const std::tm& hoy);
// Whether a notice is due: within 90 days, and no marker, or a marker last
// renewed more than 30 days before today's midnight.
bool AvisoCaducidadDebido(int dias, bool hayMarcador, std::time_t fechaMarcador, std::time_t medianocheHoy);
// The notice's text.
std::string TextoAvisoCaducidad(int dias, const std::string& sujeto, const std::string& emisor,
                                const std::string& serie);

// The per-certificate check and expiry notice of a user's certificate entry:
// a certificate that cannot be found or does not validate joins `inutiles`;
// one ending within 90 days gets its notice (box, mail, marker
// "<serial>.aviso" in the profiles directory).
void MarcaAvisoCaducidad(CFicherosAplicacionQZ& flujo, const std::string& dn, const std::string& emisor,
                         const std::string& serie, const std::string& email, std::vector<std::string>& inutiles);

}  // namespace qz::usuario
