#include "tools/ServicioFirmaXml/Servicio.h"

#include <openssl/evp.h>

#include <cstring>
#include <memory>
#include <vector>

#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"

namespace qz::servicioxml {

namespace {

// Templates and policies are small XML files.
constexpr std::size_t kMaxPlantilla = 1u << 20;
constexpr int kMaxCandidatos = 32;
constexpr int kMaxFirmantesPkcs7 = 100;

std::string& Directorio() {
  static std::string d;
  return d;
}

Respuesta Error(int estado, const std::string& texto) { return RespuestaError(estado, texto); }

std::string TextoKR() {
  std::string t = ObtenerTextoError();
  return t.substr(0, t.find('\n'));
}

// The identities of the certificate stores released together.
struct Identidades {
  std::vector<KR_CERT_ID> ids;
  ~Identidades() {
    for (KR_CERT_ID& id : ids) LiberarIdentificador(&id);
  }
};

std::string Sujeto(KR_CERT_ID* id) {
  t_PropiedadCertificado* filas = nullptr;
  std::string r;
  if (ObtenerDatosCertID(id, &filas) > 0) {
    r = filas[0].valor;
    LiberarPROP(filas);
  }
  return r;
}

// The signer's certificate in the personal store (MY) whose subject is the
// DN. The store's lookup also matches names that merely contain the text, so
// the subject is compared again here.
int BuscaFirmante(const std::string& dn, Identidades& encontradas) {
  encontradas.ids.assign(kMaxCandidatos, KR_CERT_ID{});
  const std::string busqueda = "MY:" + dn;
  const int n = ObtenerCertID(busqueda.c_str(), encontradas.ids.data(), kMaxCandidatos);
  encontradas.ids.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
  for (std::size_t i = 0; i < encontradas.ids.size(); ++i)
    if (MismoDN(Sujeto(&encontradas.ids[i]), dn)) return static_cast<int>(i);
  return -1;
}

bool LeeTexto(const std::string& ruta, std::string& texto) {
  if (!qz::ficheros::EsFichero(ruta)) return false;
  if (!qz::ficheros::LeeFichero(ruta, texto)) return false;
  return texto.size() <= kMaxPlantilla;
}

// The signer's identity checked for signing: its dates, and its revocation
// when the application asks for it.
Respuesta CompruebaFirmante(KR_CERT_ID* id, const Peticion& p, const std::string& dn) {
  if (ValidarCertificadoIDFecha(id) < 0) return Error(kEstadoCertificado, "certificado de " + dn + ": " + TextoKR());
  if (p.revocacion == 3 && ValidarCertificadoIDCRL(id) < 0)
    return Error(kEstadoCertificado, "certificado de " + dn + ": " + TextoKR());
  return {};
}

Respuesta Firma(const Peticion& p) {
  if (p.firmantes.size() != 1) return Error(kEstadoPeticion, "la petición debe indicar un firmante");
  if (p.salida.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero de firma");
  const std::string& dn = p.firmantes.front().dn;
  Identidades ids;
  const int i = BuscaFirmante(dn, ids);
  if (i < 0) return Error(kEstadoCertificado, "no se encuentra el certificado de " + dn);
  KR_CERT_ID* id = &ids.ids[static_cast<std::size_t>(i)];
  if (Respuesta r = CompruebaFirmante(id, p, dn); r.estado != 0) return r;

  if (p.tipo == 6 || p.tipo == 7) {
    const int r = p.segundo.empty() ? FirmarFichero(p.tipo == 6 ? 1 : 0, id, p.fichero.c_str(), p.salida.c_str())
                                    : CoFirmarFichero(id, p.segundo.c_str(), p.salida.c_str());
    if (r <= 0) return Error(kEstadoInterno, "al firmar " + p.fichero + ": " + TextoKR());
    return {};
  }

  EVP_PKEY* clave = ObtenerClavePrivadaID(id);
  if (!clave) return Error(kEstadoCertificado, "clave privada de " + dn + ": " + TextoKR());
  std::unique_ptr<EVP_PKEY, void (*)(EVP_PKEY*)> guardaClave(clave, EVP_PKEY_free);
  unsigned char* der = nullptr;
  const int n = ObtenerCert(id, &der);
  const unsigned char* pd = der;
  X509* cert = n > 0 ? d2i_X509(nullptr, &pd, n) : nullptr;
  OPENSSL_free(der);
  if (!cert) return Error(kEstadoCertificado, "certificado de " + dn + ": " + TextoKR());
  std::unique_ptr<X509, void (*)(X509*)> guardaCert(cert, X509_free);

  const std::string ruta =
      p.plantilla.empty() ? qz::ficheros::UneRuta(qz::ficheros::UneRuta(DirectorioXades(), "plantillas"),
                                                  PlantillaPorDefecto(p.tipo))
                          : p.plantilla;
  std::string plantilla;
  if (!LeeTexto(ruta, plantilla)) return Error(kEstadoPlantilla, "no se puede leer la plantilla " + ruta);
  return FirmaXades(p, FirmanteXml{cert, clave}, plantilla);
}

Respuesta VerificaPkcs7(const Peticion& p) {
  Respuesta r;
  std::vector<char*> sujetos(kMaxFirmantesPkcs7, nullptr);
  std::vector<KR_CERT_ID> ids(kMaxFirmantesPkcs7, KR_CERT_ID{});
  int n = 0;
  int v;
  if (p.tipo == 6) {
    v = VerificarFirmasFichero(p.fichero.c_str(), p.salida.empty() ? nullptr : p.salida.c_str(),
                               p.segundo.empty() ? nullptr : p.segundo.c_str(), sujetos.data(), ids.data(),
                               kMaxFirmantesPkcs7, &n);
  } else {
    if (p.segundo.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero de datos");
    v = VerificarFirmaFichero(0, p.fichero.c_str(), p.segundo.c_str(), sujetos.data(), ids.data());
    n = v < 0 ? 0 : 1;
  }
  if (v < 0) return Error(kEstadoFirmaIncorrecta, "firma PKCS#7 incorrecta: " + TextoKR());
  for (int i = 0; i < n; ++i) {
    r.dns.push_back(sujetos[i] ? sujetos[i] : "");
    if (r.estado == 0 && p.revocacion == 3 && ValidarCertificadoIDCRL(&ids[i]) < 0) {
      r.estado = kEstadoCertificado;
      r.mensaje = "Error: el certificado de " + r.dns.back() + " no es válido: " + TextoKR();
    }
    LiberarSzDN(sujetos[i]);
    LiberarIdentificador(&ids[i]);
  }
  return r;
}

Respuesta Verifica(const Peticion& p) {
  if (p.tipo == 6 || p.tipo == 7) return VerificaPkcs7(p);
  std::string politica;
  if (!p.plantilla.empty() && !LeeTexto(p.plantilla, politica))
    return Error(kEstadoPlantilla, "no se puede leer la política " + p.plantilla);
  return VerificaXades(p, politica);
}

}  // namespace

void PonDirectorioXades(const std::string& directorio) { Directorio() = directorio; }
const std::string& DirectorioXades() { return Directorio(); }

const char* PlantillaPorDefecto(int tipo) {
  switch (tipo) {
    case 0: return "pln-di-i-BES.xml";
    case 1: return "pln-di-e-BES.xml";
    case 2: return "pln-de-BES.xml";
    case 3: return "pln-envping-i-BES.xml";
    case 4: return "pln-envping-e-BES.xml";
    case 5: return "pln-envped-BES.xml";
    case 8: return "pln-di-e-unfich-BES.xml";
    default: return "";
  }
}

Respuesta Atiende(const Peticion& p) {
  try {
    return p.operacion == 0 ? Firma(p) : Verifica(p);
  } catch (const std::bad_alloc&) {
    return Error(kEstadoInterno, "memoria insuficiente");
  }
}

std::string AtiendeCuerpo(std::string_view cuerpo) {
  std::string motivo;
  const std::optional<Peticion> p = DecodificaPeticion(cuerpo, &motivo);
  if (!p) return CodificaRespuesta(Error(kEstadoPeticion, "petición mal formada: " + motivo));
  return CodificaRespuesta(Atiende(*p));
}

}  // namespace qz::servicioxml
