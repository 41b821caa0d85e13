// Signing one data file (PKCS#7 through the crypto library, XAdES through
// ConsolaFirmas), the certificate questions asked of a signed file, and the
// delete-or-move helpers for signature and companion files.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/Lanzadores.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/CerrojoFirma.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "core/workflow/FirmasVerificadas.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::texto::FormatoC;

constexpr const char* kCancelada = "Operación cancelada";
constexpr const char* kSinDirectorioFirmas =
    "Error: no se ha podido crear el directorio de firmas. Consulte con el Administrador de QuillexQZ.";

// The subject DN of an identity's certificate (its first data row).
std::string SujetoDe(KR_CERT_ID* id) {
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(id, &filas);
  std::string dn = n > 0 ? filas[0].valor : "";
  LiberarPROP(filas);
  return dn;
}

// A file of the application opened for reading as a stream (null when it
// is none).
std::FILE* AbreLectura(const std::string& ruta) {
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}

}  // namespace

int CFicherosAplicacionQZ::FirmaFicheroQZ(KR_CERT_ID* id, const std::string& aplicacion, const std::string& usuario,
                                          const std::string& fichero) {
  t_Aplicacion a{};
  // Every failure leaves its cause in m_sUltimoMensajeFirma, also one that
  // is no signing library's (whose last error text then says nothing).
  m_sUltimoMensajeFirma.clear();
  // The name is joined to the application's directories.
  if (!qz::flujo::detalle::NombreSimple(fichero)) {
    m_sUltimoMensajeFirma = FormatoC("\"%s\" no es el nombre de un fichero de datos", fichero.c_str());
    return -1;
  }
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    m_sUltimoMensajeFirma = FormatoC("la aplicación %s no existe", aplicacion.c_str());
    return -1;
  }
  InicializaError();
  std::string datos;
  FicheroDatos(aplicacion, fichero, datos);
  const std::string modo(Texto(a.szModoFirma));
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const bool pkcs7 = EsModoFirmaPkcs7(modo.c_str());
  const bool xades = EsModoFirmaXades(modo.c_str());
  const bool attached = qz::flujo::ModoAttached(a) != qz::flujo::kDetached;

  std::string firma;
  FicheroFirma(aplicacion, attached ? std::string() : usuario, fichero, firma);
  const std::string directorioFirma = qz::ficheros::DirectorioDeRuta(firma);
  int error = 0;
  if (!firma.empty() && !qz::perfiles::CreaDirectoriosCompartidos(directorioFirma, &error)) {
    m_SecureLog.slEscribeLog(kSinDirectorioFirmas, aplicacion.c_str());
    // A configured directory that names no usable one (a file on its way)
    // leaves no directory at all: the configured name is said.
    m_sUltimoMensajeFirma =
        directorioFirma.empty()
            ? FormatoC("el directorio de firmas %s no es un directorio que se pueda crear ni usar",
                       std::string(Texto(a.szDirFirmas)).c_str())
            : FormatoC("no se ha podido crear el directorio de firmas %s: %s", directorioFirma.c_str(),
                       qz::texto::TextoErrno(error).c_str());
    return -1;
  }

  int r = -1;
  std::string causaPropia;
  if (emision && attached && pkcs7) {
    qz::flujo::CerrojoFirma cerrojo(firma);
    if (const int e = cerrojo.Toma(); e != 0) {
      causaPropia = FormatoC("no se ha podido bloquear el fichero de firma %s: %s", firma.c_str(),
                              qz::proceso::TextoSistemaDesdeErrno(e).c_str());
    } else {
      // The first signature signs the plain data file into the signature
      // file; a further one is added to it.
      r = ExisteFichero(firma) != 0 ? CoFirmarFichero(id, firma.c_str(), firma.c_str())
                                      : CoFirmarFichero(id, datos.c_str(), firma.c_str());
    }
  } else if (emision && attached && xades) {
    // ConsolaFirmas takes the signature file's lock itself, and adds to a
    // signature file that appears meanwhile: it must not be held here.
    const bool existe = ExisteFichero(firma) != 0;
    if (existe && qz::flujo::UnaFirmaPorFichero(modo)) {
      m_sUltimoMensajeFirma = qz::flujo::TextoUnaFirmaPorFichero(modo);
      r = -200;
    } else {
      r = FirmarFicheroXAdES(id, aplicacion, usuario, existe ? qz::ficheros::NombreDeRuta(firma) : fichero,
                             std::string(Texto(a.szDirDatos)));
    }
  } else if (emision && !attached && pkcs7) {
    r = FirmarFichero(0, id, datos.c_str(), firma.c_str());
  } else {
    // Nothing was asked of the crypto library, whose error text was
    // cleared above: the cause is the application's.
    if (!emision)
      causaPropia = FormatoC("la aplicación %s no es de emisión, sus ficheros no se firman", aplicacion.c_str());
    else if (xades)
      causaPropia = FormatoC("el modo de firma %s no admite un fichero de firma por firmante", modo.c_str());
    else
      causaPropia = FormatoC("el modo de firma %s no es un modo de firma conocido", modo.c_str());
  }
  // A signature file the crypto library wrote is the group's like the
  // directory it lies in (the service places its own so).
  if (r >= 1 && pkcs7) qz::perfiles::DaDerechosGrupo(firma);

  if (r >= 1) {
    m_SecureLog.slEscribeLog(FormatoC("%s ha firmado el fichero %s", usuario.c_str(), fichero.c_str()).c_str(),
                             aplicacion.c_str());
    return r;
  }
  std::string causa;
  if (!causaPropia.empty()) causa = causaPropia;
  else if (xades) causa = m_sUltimoMensajeFirma == kCancelada ? std::string() : m_sUltimoMensajeFirma;
  else causa = ObtenerTextoError();
  if (!xades || !causaPropia.empty()) m_sUltimoMensajeFirma = causa;
  if (!causa.empty() || !xades)
    m_SecureLog.slEscribeLog(
        FormatoC("%s no ha podido firmar %s. Causa: %s", usuario.c_str(), fichero.c_str(), causa.c_str()).c_str(),
        aplicacion.c_str());
  return r;
}

int CFicherosAplicacionQZ::FirmarFicheroXAdES(KR_CERT_ID* id, const std::string& aplicacion,
                                              const std::string& usuario, const std::string& fichero,
                                              const std::string& rutaDatos, KR_CERT_ID*) {
  m_sUltimoMensajeFirma.clear();
  // Every argument is quoted by the platform's rules, so a DN or a name
  // with quotes or backslashes reaches the program as one argument.
  const qz::proceso::ResultadoEjecucion r =
      qz::proceso::Ejecuta(LineaConsolaFirmasFirma(aplicacion, fichero, usuario, SujetoDe(id)));
  if (!r.iniciado) {
    qz::CuadroMensaje(r.textoError, qz::TipoMensaje::Stop);
    return -1;
  }
  if (r.codigo == 0) return 1;
  if (r.codigo == 4) {
    m_sUltimoMensajeFirma =
        "no se ha podido establecer conexión con el servidor XAdES.\nCompruebe si está arrancado y que los "
        "parámetros de ip y puerto definidos en el fichero de configuración \"xades.properties\" son válidos.";
    return -1;
  }
  std::string nombre = fichero;
  if (!ExtensionFichero(NombreFichero(fichero)).starts_with(qz::flujo::kExtensionXades))
    nombre = fichero + std::string(qz::flujo::kSufijoXades);
  const std::string control =
      qz::ficheros::UneRuta(qz::ficheros::UneRuta(DirectorioPath(rutaDatos), qz::flujo::kDirControlXades),
                            std::string(NombreFichero(nombre)) + std::string(qz::flujo::kSufijoControl));
  if (r.codigo == 7) {
    m_sUltimoMensajeFirma = kCancelada;
  } else if (std::FILE* f = AbreLectura(control)) {
    std::string linea;
    for (int c; (c = std::fgetc(f)) != EOF && c != '\n';) linea += static_cast<char>(c);
    std::fclose(f);
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    const std::size_t blanco = linea.find(' ');
    m_sUltimoMensajeFirma = blanco == std::string::npos ? linea : linea.substr(blanco);
  }
  qz::ficheros::BorraFichero(control);
  return -1;
}

int CFicherosAplicacionQZ::DameCertificadoFirma(const std::string& aplicacion, const std::string& usuario,
                                                const std::string& fichero, KR_CERT_ID* id) {
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1 || !qz::flujo::detalle::NombreSimple(fichero)) return -1;
  t_Usuario u{};
  if (LeerUsuario(usuario.c_str(), &u) != 1) return -2;
  const std::string modo(Texto(a.szModoFirma));
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;

  if (a.iAttached != qz::flujo::kDetached) {
    std::string firma;
    if (emision) {
      FicheroFirma(aplicacion, "", fichero, firma);
    } else {
      FicheroFirma(aplicacion, "",
                   fichero + std::string(EsModoFirmaXades(modo.c_str()) ? qz::flujo::kSufijoXades
                                                                          : qz::flujo::kSufijoPkcs7),
                   firma);
    }
    qz::flujo::detalle::Firmantes f;
    const int r = f.Verifica(firma, nullptr, nullptr);
    if (r < 0) return r;
    for (int i = 0; i < f.n; ++i) {
      if (!ComparaValoresDNArrBisBis(f.Sujeto(i).c_str(), u.iNumCertificados, u.Certificados)) continue;
      *id = *f.Id(i);
      *f.Id(i) = KR_CERT_ID{};
      return i;
    }
    return -1;
  }

  std::string firma, datos;
  if (emision && EsModoFirmaPkcs7(modo.c_str())) {
    FicheroFirma(aplicacion, usuario, fichero, firma);
    FicheroDatos(aplicacion, fichero, datos);
  } else if (FicheroDatosFirmaRecepcion(aplicacion, fichero, datos, firma) != 1) {
    return -1;
  }
  char* sujeto = nullptr;
  const int r = VerificarFirmaFichero(0, firma.c_str(), datos.c_str(), &sujeto, id);
  LiberarSzDN(sujeto);
  return r;
}

int CFicherosAplicacionQZ::VerificarFirma(const t_Aplicacion& aplicacion, const std::string& datos,
                                          const std::string& firma, const char* dn,
                                          std::vector<std::string>* sujetos) {
  std::vector<std::string> todos;
  std::vector<KR_CERT_ID*> ids;
  qz::flujo::detalle::Firmantes varios;
  qz::flujo::detalle::FirmanteUnico uno;
  int cuenta = 1;
  if (aplicacion.iAttached != qz::flujo::kDetached) {
    // Any failure of the check is a signature that does not verify.
    if (varios.Verifica(firma, nullptr, datos.c_str()) < 0) return -1;
    for (int i = 0; i < varios.n; ++i) {
      todos.push_back(varios.Sujeto(i));
      ids.push_back(varios.Id(i));
    }
    cuenta = varios.n;
  } else {
    if (uno.Verifica(firma, datos) < 0) return -1;
    todos.emplace_back(uno.sujeto ? uno.sujeto : "");
    ids.push_back(&uno.id);
  }
  const bool dnFirmante = dn == nullptr || std::find(todos.begin(), todos.end(), dn) != todos.end();
  if (sujetos != nullptr) sujetos->insert(sujetos->end(), todos.begin(), todos.end());
  if (!dnFirmante) return 0;
  // Every signer's certificate must pass the application's checks.
  for (KR_CERT_ID* id : ids) {
    const int v = ValidaCertificadoAplicacion(aplicacion, id);
    if (v < 0) return v - 1;
  }
  return cuenta;
}

bool CFicherosAplicacionQZ::BorraMueveFichero(const std::string& ruta, const char* destino) {
  return qz::flujo::detalle::BorraOMueve(ruta, destino);
}

bool CFicherosAplicacionQZ::EliminaMueveFirmaFicheroQZ(const std::string& aplicacion, const std::string& usuario,
                                                       const std::string& fichero, const char* destino) {
  std::string firma;
  FicheroFirma(aplicacion, usuario, fichero, firma);
  return !firma.empty() && BorraMueveFichero(firma, destino);
}

void CFicherosAplicacionQZ::EliminaMueveFicheroCmpCif(const std::string& aplicacion, const std::string& usuario,
                                                      const std::string& fichero, const char* destino) {
  t_Aplicacion a{};
  if (!qz::flujo::detalle::NombreSimple(fichero) || LeerAplicacion(aplicacion.c_str(), &a) != 1) return;
  // Every form, whatever the application's settings say now: a step that
  // failed or settings changed since may have left any of them.
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  std::vector<std::string> bases{qz::ficheros::UneRuta(firmas, fichero)};
  if (a.iSentido == qz::flujo::kSentidoEmision) {
    std::string firma;
    FicheroFirma(aplicacion, a.iAttached != qz::flujo::kDetached ? std::string() : usuario, fichero, firma);
    if (!firma.empty()) bases.push_back(firma);
  } else {
    // Received forms are decrypted and expanded in the data directory.
    bases.push_back(qz::ficheros::UneRuta(datos, fichero));
  }
  for (const std::string& base : bases)
    for (const std::string_view sufijo : {".cmp", ".cif", ".cmp.cif"})
      qz::flujo::detalle::BorraOMueveAvisando(base + std::string(sufijo), destino);
}
