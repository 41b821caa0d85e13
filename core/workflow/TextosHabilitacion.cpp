// The signed texts of the end of an application's cycle: the enabling text
// that lists what is being enabled (also signed as the emission-reception
// validation), and the short text of an acceptance, a rejection or a signed
// comment.
#include <cstdlib>

#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;

// The reader of the answer files splits their text at this same CR LF, so the two must change
// together.
constexpr const char* kFinLinea = "\r\n";
constexpr const char* kNoCifrada = "---- NO CIFRADA ----";
constexpr const char* kNoComprimida = "---- NO COMPRIMIDA ----";
constexpr const char* kFaltanFirmas = "---- FALTAN FIRMAS ----";
constexpr const char* kSinObservaciones = "- SIN OBSERVACIONES -";

// The extension of the signature files an enabling text names: those of an
// emission application's mode, none for any other application.
std::string ExtensionFirmas(const t_Aplicacion& a) {
  // The result is empty outside emission, and also for an emission mode that is neither XAdES nor
  // PKCS7.
  if (a.iSentido != qz::flujo::kSentidoEmision) return {};
  const std::string modo(Texto(a.szModoFirma));
  if (EsModoFirmaXades(modo.c_str())) return std::string(qz::flujo::kExtensionXades);
  if (EsModoFirmaPkcs7(modo.c_str())) return std::string(qz::flujo::kExtensionPkcs7);
  return {};
}

void Linea(std::string& texto, std::string_view prefijo, std::string_view valor) {
  texto.append(prefijo).append(valor).append(kFinLinea);
}

}  // namespace

std::string CFicherosAplicacionQZ::DameFicheroHabilitacion(std::string_view directorio, std::string_view aplicacion) {
  std::string nombre(aplicacion);
  nombre += qz::flujo::kSufijoPkcs7;
  return qz::ficheros::UneRuta(qz::flujo::detalle::SinSeparadorFinal(directorio), nombre);
}

// Builds four header lines and then a block for each data file. Returns 1 when complete, 0 when
// there are no files (the header is already in texto) and a negative value when a name or a
// signature stops it. After a negative result texto is cut short and must not be signed.
int CFicherosAplicacionQZ::GeneraTextoHabilitacion(const std::string& aplicacion, std::string& texto,
                                                   std::string& sello, const char* certificado) {
  // The caller gets the same stamp that goes into the second line, so the copies it names with it
  // can be matched to the text.
  sello = qz::flujo::detalle::SelloAhora();
  texto.clear();
  Linea(texto, aplicacion, "");
  Linea(texto, sello, "");
  t_Aplicacion a{};
  LeerAplicacion(aplicacion.c_str(), &a);
  // Encryption and compression each write a line whether they are on or off, so the header keeps
  // its four lines.
  if (a.iCifrar != 0) {
    Linea(texto, std::string(qz::flujo::kMarcaCifrada) + ":", certificado != nullptr ? certificado : "");
  } else {
    Linea(texto, kNoCifrada, "");
  }
  Linea(texto, a.iComprimir != 0 ? qz::flujo::kMarcaComprimida : kNoComprimida, "");
  const std::string extension = ExtensionFirmas(a);

  t_FicheroAplicacion* lista = nullptr;
  const int n = DameFicherosAplicacionQZ(aplicacion.c_str(), &lista);
  const std::vector<t_FicheroAplicacion> ficheros = qz::perfiles::ComoVector(lista, n);
  if (ficheros.empty()) {
    m_SecureLog.slEscribeLog("La aplicación no se puede habilitar porque no tiene ficheros.", aplicacion.c_str());
    return 0;
  }
  // Decides where the P lines go. For a file with two signers, detached signatures give F, D, P,
  // D, P, and attached ones give F, D, D, P.
  const bool attached = qz::flujo::ModoAttached(a) != qz::flujo::kDetached;
  for (const t_FicheroAplicacion& f : ficheros) {
    const std::string nombre(Texto(f.szDatos));
    // Each name is one line of the signed text: one that could write lines
    // of its own is never signed (the lists leave such names out).
    if (qz::texto::TieneControl(nombre)) {
      m_SecureLog.slEscribeLog(qz::texto::FormatoC("La aplicación no se puede habilitar: el nombre del fichero %s tiene "
                                                   "caracteres de control.",
                                                   qz::texto::Registrable(nombre).c_str())
                                   .c_str(),
                               aplicacion.c_str());
      return -1;
    }
    std::vector<std::string> usuarios, sujetos;
    std::string textoImporte;
    if (const int r = DameFirmantesFichero(nombre, aplicacion, usuarios, sujetos, textoImporte); r < 0) {
      m_SecureLog.slEscribeLog(r == qz::flujo::kFirmasSinComprobar
                                   ? "La aplicación no se puede habilitar porque no se han podido comprobar las firmas."
                                   : "La aplicación no se puede habilitar porque hay firmas incorrectas.",
                               aplicacion.c_str());
      // The code for signatures that could not be checked is passed on unchanged, because
      // ValidaEmisionRecepcion picks its message by it.
      return r == qz::flujo::kFirmasSinComprobar ? r : -1;
    }
    Linea(texto, "F;", nombre);
    for (std::size_t i = 0; i < sujetos.size(); ++i) {
      Linea(texto, "D;", sujetos[i]);
      // When there are more DNs than user names, the user part is left empty instead of reading
      // past the end of usuarios.
      if (!attached) Linea(texto, "P;", nombre + "." + (i < usuarios.size() ? usuarios[i] : "") + "." + extension);
    }
    if (attached) Linea(texto, "P;", nombre + "." + extension);

    std::string ruta;
    // The data path is looked up only when the signatures brought no amount text; otherwise ruta
    // stays empty.
    if (textoImporte.empty()) FicheroDatos(aplicacion, nombre, ruta);
    const double importe = ImporteFichero(a, textoImporte, ruta);
    const int estado = DameEstadoFichero(importe, a, usuarios);
    if (estado == qz::flujo::kFirmasInvalidas) return -1;
    // Missing signatures do not stop the text: they are recorded in a C line that closes the
    // file's block, while invalid ones end it above.
    if (estado == qz::flujo::kFaltanFirmas) Linea(texto, "C;", kFaltanFirmas);
  }
  return 1;
}

// Writes three lines: name, stamp and remarks. DameInformacionCompletaFichValRech reads the second
// and third by position, so their order must stay. Remarks over the limit return 0 before sello
// and texto are touched.
int CFicherosAplicacionQZ::GeneraTextoValidacion(const std::string& nombre, std::string& texto, std::string& sello,
                                                 const char* observaciones, const char* /*ignorado*/) {
  const std::string_view obs = observaciones != nullptr ? observaciones : "";
  if (obs.size() > qz::flujo::kMaxObservaciones) return 0;
  sello = qz::flujo::detalle::SelloAhora();
  texto.clear();
  Linea(texto, nombre, "");
  Linea(texto, sello, "");
  // Empty remarks get a fixed phrase, so the third line is not left blank.
  Linea(texto, obs.empty() ? std::string_view(kSinObservaciones) : obs, "");
  return 1;
}
