// The state of a whole application, recomputed from its files each time:
// the answer files first, then the enabling file, then the signatures of
// each data file. Also the certificate check of a signed answer or
// enabling file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;

// The state an answer file gives: `valido` when its signer's certificate
// holds, `invalido` when it is no valid signed file, `certificado` when its
// certificate fails the application's checks; 0 when there is no such file.
int EstadoRespuesta(int validez, int valido, int invalido, int certificado) {
  if (validez >= 0) return valido;
  if (validez == -20) return invalido;
  if (validez == -10) return 0;
  return certificado;
}

}  // namespace

int CFicherosAplicacionQZ::CompruebaValidezCertificadoFichero(const t_Aplicacion& aplicacion,
                                                             const std::string& ruta) {
  if (ExisteFichero(ruta) == 0) return -10;
  std::string firmado, contenido, firmante;
  KR_CERT_ID id{};
  if (!qz::ficheros::LeeFichero(ruta, firmado) ||
      qz::flujo::detalle::VerificaFirmado(firmado, contenido, firmante, &id) < 0)
    return -20;
  const int r = ValidaCertificadoAplicacion(aplicacion, &id);
  LiberarIdentificador(&id);
  return r;
}

int CFicherosAplicacionQZ::ErrorPerfilAplicaciones(std::string& ruta) {
  ruta = qz::perfiles::RutaDe(*this, qz::perfiles::Fichero::Aplicaciones);
  // The profiles directory is the group's: only a file of the
  // installation's is read, a FIFO there never blocks the question.
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}

int CFicherosAplicacionQZ::DameEstadoAplicacion(const std::string& aplicacion) {
  // The application's directories (and the profiles') are walked once for
  // the whole state, and each of its files reached relative to them; each
  // profile file is read once for all the data files.
  qz::ficheros::AmbitoDirectorios ambito;
  qz::perfiles::LecturaUnicaPerfiles lectura;
  m_vFirmasSinComprobar.clear();
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    std::string ruta;
    return ErrorPerfilAplicaciones(ruta) != 0 ? qz::flujo::kPerfilAplicacionesIlegible : qz::flujo::kAplicacionNoExiste;
  }
  const std::string app(Texto(a.szNombre));
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  const auto propio = [&](std::string_view sufijo) { return qz::ficheros::UneRuta(firmas, app + std::string(sufijo)); };

  // The emission-reception validation: accepted while the directories
  // still match the enabling file.
  const std::string validacion = propio(qz::flujo::kSufijoValidacion);
  const int v = CompruebaValidezCertificadoFichero(a, validacion);
  if (v >= 0) {
    int estado = qz::flujo::kEmisionRecepcionAceptada;
    const int r = CompruebaBienHabilitado(a, &estado);
    if (r == 1) return qz::flujo::kEmisionRecepcionAceptada;
    MuestraMensaje(qz::texto::FormatoC("El fichero %s es correcto, pero la comprobación del estado de la aplicación "
                                       "devuelve error.",
                                       std::string(NombreFichero(validacion)).c_str()),
                   app, 'A');
    // Directories that cannot be searched prove nothing.
    return r == 0 ? estado : qz::flujo::kHabilitadaFaltanDatos;
  }
  if (const int e = EstadoRespuesta(v, 0, qz::flujo::kValidacionInvalida, qz::flujo::kValidacionCertificadoInvalido))
    return e;
  if (const int e = EstadoRespuesta(CompruebaValidezCertificadoFichero(a, propio(qz::flujo::kSufijoAceptacion)),
                                    qz::flujo::kRecepcionAceptada, qz::flujo::kAceptacionInvalida,
                                    qz::flujo::kAceptacionCertificadoInvalido))
    return e;
  if (const int e = EstadoRespuesta(CompruebaValidezCertificadoFichero(a, propio(qz::flujo::kSufijoRechazo)),
                                    qz::flujo::kRecepcionRechazada, qz::flujo::kRechazoInvalido,
                                    qz::flujo::kRechazoCertificadoInvalido))
    return e;

  // Enabled: the directories must still match the enabling file. Files
  // sent encrypted or compressed are reported as such; a received
  // application only until it has been decrypted.
  const std::string habilitacion = propio(qz::flujo::kSufijoPkcs7);
  if (a.iAttached != qz::flujo::kAttachedSinHabilitacion && ExisteFichero(habilitacion) != 0) {
    const bool descifrada =
        a.iSentido == qz::flujo::kSentidoRecepcion &&
        ExisteFichero(qz::ficheros::UneRuta(datos, app + std::string(qz::flujo::kSufijoDescifrado))) != 0;
    const int enviada = AplicacionCifradaComprimida(habilitacion) != 0 && !descifrada ? qz::flujo::kHabilitadaCifrada
                                                                                     : qz::flujo::kHabilitada;
    int estado = enviada;
    const int r = CompruebaBienHabilitado(a, &estado);
    if (r == 0) return estado;
    if (r < 0) return qz::flujo::kHabilitadaFaltanDatos;
    if (CompruebaValidezCertificadoFichero(a, habilitacion) < 0) return qz::flujo::kHabilitadaCertificadoInvalido;
    return estado == qz::flujo::kHabilitada ? enviada : estado;
  }

  if (a.iSentido == qz::flujo::kSentidoRecepcion) {
    if (a.iAttached != qz::flujo::kAttachedSinHabilitacion) return qz::flujo::kNoRecibida;
    const bool xades = EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str());
    const std::string patron = qz::ficheros::UneRuta(firmas, xades ? "*.xsig" : "*.p7b");
    if (!qz::flujo::detalle::HayFicheroVisible(patron)) return qz::flujo::kNoRecibida;
  }

  const std::vector<t_FicheroAplicacion> entradas = qz::flujo::detalle::FicherosDe(*this, app);
  if (entradas.empty()) return qz::flujo::kSinFicherosDatos;
  const int n = static_cast<int>(entradas.size());
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  int completos = 0, invalidos = 0;
  bool algunaFirma = false;
  std::vector<std::string> sinComprobar;
  for (const t_FicheroAplicacion& e : entradas) {
    const std::string primero(Texto(e.szDatos)), segundo(Texto(e.szFirma));
    std::string nombreDatos;
    if (!emision) FicheroDatosCorrespondienteAFirma(app, segundo, nombreDatos);
    if (nombreDatos.empty()) nombreDatos = primero;
    std::string rutaDatos;
    FicheroDatos(app, nombreDatos, rutaDatos);

    std::vector<std::string> usuarios, sujetos;
    std::string importe;
    const int s = DameFirmantesFichero(segundo, app, usuarios, sujetos, importe);
    // Signatures that could not be checked are there but not known good:
    // the file still misses signatures, none is called incorrect.
    if (s == qz::flujo::kFirmasSinComprobar) {
      algunaFirma = true;
      sinComprobar.push_back(m_sUltimoMensajeFirma.empty() ? std::string(qz::flujo::kTextoSinServicioXades)
                                                           : m_sUltimoMensajeFirma);
      continue;
    }
    if (s == -1) return qz::flujo::kAplicacionFirmaIncorrecta;
    if (s > 0) algunaFirma = true;
    const double cantidad = ImporteFichero(a, importe, rutaDatos);
    // A file that could not be totalled is one still missing signatures.
    if (cantidad == -1) continue;
    switch (DameEstadoFichero(cantidad, a, usuarios)) {
      case qz::flujo::kFirmasCompletas: ++completos; break;
      case qz::flujo::kFirmasInvalidas: ++invalidos; break;
      default: break;
    }
  }
  if (completos == n)
    return a.iAttached == qz::flujo::kAttachedSinHabilitacion ? qz::flujo::kFirmadaSinHabilitacion
                                                               : qz::flujo::kAplicacionFirmada;
  if (invalidos > 0) return qz::flujo::kAplicacionFirmaIncorrecta;
  // Whatever the others say, the files not checked could be complete or
  // carry an incorrect signature: the state is not known.
  m_vFirmasSinComprobar = std::move(sinComprobar);
  return algunaFirma ? qz::flujo::kAplicacionFaltanFirmas : qz::flujo::kAplicacionSinFirmas;
}

