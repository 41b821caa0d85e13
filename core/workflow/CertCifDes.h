// The encryption-certificate exchange: the receiver of an application's
// encrypted files signs, with the certificate whose key will decrypt them,
// the list of the applications it wants to receive encrypted; the sender
// reads the list back, is shown the signer's certificate and stores it as
// the application's encryption certificate.
//
// The signed list is an attached PKCS#7 message (CMS, DER, binary content)
// whose content is each application name followed by ';', with no
// terminating zero byte. The certificate file is the signer certificate in
// DER. Outcomes are reported through the result and DameError; nothing is
// logged.
#pragma once

#include <string>
#include <vector>

#include "crypto/QuillexKR.h"

class CCertCifDes {
 public:
  // The error text is "." until the first operation; each operation sets it
  // to "Sin Error." and overwrites it when it fails.
  CCertCifDes();
  virtual ~CCertCifDes();
  CCertCifDes(const CCertCifDes&) = default;
  CCertCifDes& operator=(const CCertCifDes&) = default;

  // Signs the names (in order, each followed by ';') with `id` and writes
  // the signature to `salida` (replaced whole, never left half written).
  // 1, or 0 with the reason in the error text.
  int GeneraFirmaDescifrar(KR_CERT_ID* id, const std::string& salida, const std::vector<std::string>& aplicaciones);
  // Verifies a signed list and appends its names, in order, to
  // `aplicaciones` (a piece after the last ';' is not a name); then shows
  // the signer's certificate ("Certificado que se usará para cifrar los
  // datos.") through the certificate viewer of the program, if it has one.
  // 1, or 0 (names untouched).
  int ObtenerAplicacionesdeFima(const std::string& ruta, std::vector<std::string>& aplicaciones);
  // Verifies a signed list and writes its signer's certificate in DER to
  // `certificado` (replaced whole). With no output path it shows the
  // certificate instead. 1, or 0.
  int GrabarCertCifrar(const std::string& ruta, const std::string& certificado);

  // The error text into `salida`; 1.
  int DameError(std::string& salida) const;
  std::string DameError() const;

 private:
  enum class Modo { Nombres, Certificado };
  int LeeFirma(const std::string& ruta, Modo modo, const std::string& certificado,
               std::vector<std::string>& aplicaciones);

  std::string m_sError;
};
