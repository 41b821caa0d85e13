// The certificate viewer of the GUI programs (what the crypto library's
// MostrarCertID shows): a form with the subject, issuer, serial number,
// validity dates and fingerprints of one certificate, and a close button.
// The window knows no crypto: its caller reads the certificate
// (CertificadosKR.h does it for an identity of the crypto library).
#pragma once

#include <QDialog>

#include <string>

namespace qz::ui {

struct DatosCertificado {
  std::string sujeto;  // cp1252
  std::string emisor;
  std::string serie;
  std::string desde;   // as the crypto library's rows give them
  std::string hasta;
  std::string sha1;    // lowercase hex pairs, blank-separated
  std::string sha256;
};

// The fingerprint text of `der` with the hash `algoritmo` ("SHA-1", "SHA-256").
std::string HuellaCertificado(const std::string& der, const std::string& algoritmo);

class CDlgVerCertificado : public QDialog {
  Q_OBJECT

 public:
  CDlgVerCertificado(const std::string& titulo, const DatosCertificado& datos, QWidget* padre = nullptr);
  // The value shown for a field by its objectName ("sujeto", "emisor",
  // "serie", "desde", "hasta", "sha1", "sha256").
  std::string Valor(const char* campo) const;
};

}  // namespace qz::ui
