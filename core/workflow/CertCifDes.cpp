/*
 * Signs a list of application names into a file and, in the other direction, verifies such a file
 * to take out its names or its signer's certificate. Both readers go through LeeFirma, which does
 * the common reading and verifying and then branches on Modo. Signing and reading each reset
 * m_sError first, so DameError speaks of the last operation alone.
 */
#include "core/workflow/CertCifDes.h"

#include "core/profiles/DerechosGrupo.h"
#include "core/workflow/AyudasFlujo.h"
#include "platform/ficheros.h"

namespace {

constexpr const char* kSinError = "Sin Error.";
constexpr const char* kTituloCertificado = "Certificado que se usará para cifrar los datos.";

// Writes a buffer of the certificate library whole and releases it.
bool GrabaYLibera(const std::string& ruta, unsigned char* datos, int longitud) {
  const bool escrito = qz::perfiles::EscribeCompartido(
      ruta, std::string_view(reinterpret_cast<const char*>(datos), static_cast<std::size_t>(longitud)));
  // The buffer is released whether or not the write worked, so the caller must not use it
  // afterwards.
  LiberarPROP(datos);
  return escrito;
}

// An identity released when it goes out of scope.
struct Identidad {
  KR_CERT_ID id{};
  // Covers each return of LeeFirma after the declaration, the one for a failed verification
  // included; id starts zeroed for that case.
  ~Identidad() { LiberarIdentificador(&id); }
};

}  // namespace

CCertCifDes::CCertCifDes() : m_sError(".") {}

CCertCifDes::~CCertCifDes() = default;

int CCertCifDes::GeneraFirmaDescifrar(KR_CERT_ID* id, const std::string& salida,
                                      const std::vector<std::string>& aplicaciones) {
  m_sError = kSinError;
  // Every name and its separator: the content carries no zero byte.
  std::string contenido;
  // {"NOMINA", "PAGOS"} becomes "NOMINA;PAGOS;". A name must not hold a ';' itself, since LeeFirma
  // would read it back as two names.
  for (const std::string& a : aplicaciones) {
    contenido += a;
    contenido += ';';
  }
  unsigned char* firma = nullptr;
  const int n = FirmarBuffer(1, id, reinterpret_cast<const unsigned char*>(contenido.data()),
                             static_cast<int>(contenido.size()), &firma);
  if (n < 0) {
    m_sError = std::string("Error al generar la Firma.\n") + ObtenerTextoError();
    return 0;
  }
  if (!GrabaYLibera(salida, firma, n)) {
    m_sError = "Error al grabar el fichero de Firma.";
    return 0;
  }
  return 1;
}

int CCertCifDes::ObtenerAplicacionesdeFima(const std::string& ruta, std::vector<std::string>& aplicaciones) {
  return LeeFirma(ruta, Modo::Nombres, {}, aplicaciones);
}

int CCertCifDes::GrabarCertCifrar(const std::string& ruta, const std::string& certificado) {
  std::vector<std::string> aplicaciones;
  return LeeFirma(ruta, Modo::Certificado, certificado, aplicaciones);
}

int CCertCifDes::DameError(std::string& salida) const {
  salida = m_sError;
  return 1;
}

std::string CCertCifDes::DameError() const { return m_sError; }

int CCertCifDes::LeeFirma(const std::string& ruta, Modo modo, const std::string& certificado,
                          std::vector<std::string>& aplicaciones) {
  m_sError = kSinError;
  std::string firmado;
  if (!qz::ficheros::LeeFichero(ruta, firmado)) {
    m_sError = "El fichero " + ruta + " no se puede abrir en modo lectura.";
    return 0;
  }
  std::string contenido, firmante;
  Identidad firmanteId;
  if (qz::flujo::detalle::VerificaFirmado(firmado, contenido, firmante, &firmanteId.id) < 0) {
    m_sError = std::string("Error al verificar la firma.\n") + ObtenerTextoError();
    return 0;
  }
  // With an empty path this branch is skipped, and so is the name loop below: control falls
  // through to the viewer and the result is 1.
  if (modo == Modo::Certificado && !certificado.empty()) {
    unsigned char* der = nullptr;
    const int n = ObtenerCert(&firmanteId.id, &der);
    if (n <= 0 || der == nullptr) {
      m_sError = std::string("Error al obtener el certificado.\n") + ObtenerTextoError();
      return 0;
    }
    if (!GrabaYLibera(certificado, der, n)) {
      m_sError = "Error al grabar el Certificado.";
      return 0;
    }
    return 1;
  }
  if (modo == Modo::Nombres) {
    // In "NOMINA;PAGOS;X" the separators at 6 and 12 give NOMINA and PAGOS; the search from 13
    // finds none, so X is dropped. Two separators in a row give an empty name.
    for (std::size_t i = 0, fin; (fin = contenido.find(';', i)) != std::string::npos; i = fin + 1)
      aplicaciones.push_back(contenido.substr(i, fin - i));
  }
  MostrarCertID(nullptr, kTituloCertificado, &firmanteId.id);
  return 1;
}
