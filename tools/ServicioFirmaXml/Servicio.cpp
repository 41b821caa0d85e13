#include "tools/ServicioFirmaXml/Servicio.h"

#include <dirent.h>
#include <openssl/evp.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"

namespace qz::servicioxml {

namespace {

// Templates and policies are small XML files.
constexpr std::size_t kMaxPlantilla = 1u << 20;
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

// The signer's certificate in the personal store (MY) whose subject is the
// DN: never one found by a friendly name or part of a name, none for an
// empty DN.
int BuscaFirmante(const std::string& dn, Identidades& encontradas) {
  encontradas.ids.assign(1, KR_CERT_ID{});
  if (ObtenerCertIDFirmante(dn.c_str(), "", encontradas.ids.data()) == 1) return 0;
  encontradas.ids.clear();
  return -1;
}

bool LeeTexto(const std::string& ruta, std::string& texto) {
  if (!qz::ficheros::EsFichero(ruta)) return false;
  if (!qz::ficheros::LeeFichero(ruta, texto)) return false;
  return texto.size() <= kMaxPlantilla;
}

// --- Where a request may read and write -------------------------------------

std::optional<gid_t>& Grupo() {
  static std::optional<gid_t> g;
  return g;
}

std::string Real(const std::string& ruta) {
  char* r = ruta.empty() ? nullptr : ::realpath(ruta.c_str(), nullptr);
  std::string s = r ? r : "";
  std::free(r);
  return s;
}

bool Dentro(const std::string& real, const std::string& raiz) {
  if (real.empty() || raiz.empty() || real.compare(0, raiz.size(), raiz) != 0) return false;
  return real.size() == raiz.size() || raiz.back() == '/' || real[raiz.size()] == '/';
}

// The applications' directories, read again when a path is not under the
// ones known (an application may have been added since).
class Raices {
 public:
  bool Contiene(const std::string& real) {
    std::lock_guard<std::mutex> l(mutex_);
    auto busca = [&] {
      for (const std::string& r : raices_)
        if (Dentro(real, r)) return true;
      return false;
    };
    if (leidas_ && busca()) return true;
    raices_ = DirectoriosAplicaciones();
    leidas_ = true;
    return busca();
  }

 private:
  std::mutex mutex_;
  bool leidas_ = false;
  std::vector<std::string> raices_;
};

Raices& RaicesAplicaciones() {
  static Raices r;
  return r;
}

// A file the request names to be read: an existing regular file (no FIFO,
// no device) under the applications' directories.
std::optional<Respuesta> CompruebaEntrada(const std::string& ruta) {
  const std::string real = Real(ruta);
  if (real.empty()) return Error(kEstadoFichero, "no se puede leer " + ruta + ": " + qz::texto::TextoErrno(errno));
  struct stat st;
  if (::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    return Error(kEstadoFichero, "no es un fichero normal: " + ruta);
  if (!RaicesAplicaciones().Contiene(real))
    return Error(kEstadoFichero, "el fichero no está en los directorios de ninguna aplicación: " + ruta);
  return std::nullopt;
}

// The file a request writes: in a directory of the applications, named as
// that request's output is named, and, when it exists, a regular file (never
// a link, whose target would be written).
std::optional<Respuesta> CompruebaSalida(const Peticion& p, std::string& real) {
  const std::string dir = Real(qz::ficheros::DirectorioDeRuta(p.salida));
  const std::string nombre = qz::ficheros::NombreDeRuta(p.salida);
  if (dir.empty() || nombre.empty() || nombre == "." || nombre == "..")
    return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": el directorio no existe");
  if (!RaicesAplicaciones().Contiene(dir))
    return Error(kEstadoFichero, "el fichero de salida no está en los directorios de ninguna aplicación: " + p.salida);
  auto empieza = [&](const std::string& base) {
    return !base.empty() && (nombre == base || (nombre.size() > base.size() && nombre.compare(0, base.size(), base) == 0 &&
                                                 nombre[base.size()] == '.'));
  };
  bool nombreValido;
  if (p.operacion == 0) {
    // A signature file of the data file: its name, maybe a qualifier, and
    // the kind's extension.
    const std::string sufijo = p.tipo == 6 || p.tipo == 7 ? ".p7b" : ".xsig";
    const std::string datos = qz::ficheros::NombreDeRuta(p.fichero);
    nombreValido = nombre.size() > sufijo.size() && nombre.compare(nombre.size() - sufijo.size(), sufijo.size(), sufijo) == 0 &&
                   (nombre == datos || empieza(datos));
  } else {
    // The data taken out of a signature file: its name without the
    // extension, maybe with a qualifier.
    const std::string firma = qz::ficheros::NombreDeRuta(p.fichero);
    const std::size_t punto = firma.rfind('.');
    nombreValido = punto != std::string::npos && punto > 0 && empieza(firma.substr(0, punto));
  }
  if (!nombreValido) return Error(kEstadoFichero, "el nombre del fichero de salida no corresponde a la petición: " + p.salida);
  real = qz::ficheros::UneRuta(dir, nombre);
  struct stat st;
  if (::lstat(real.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
    return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": no es un fichero normal");
  return std::nullopt;
}

// The output is written in a directory of its own that nobody else can
// enter, given the service's modes, and only then moved over its name: a
// link or a file put there meanwhile is replaced, never written through.
class SalidaPrivada {
 public:
  bool Prepara(const std::string& real, std::string& ruta) {
    destino_ = real;
    std::string plantilla = qz::ficheros::UneRuta(qz::ficheros::DirectorioDeRuta(real), ".qzservicio.XXXXXX");
    if (!::mkdtemp(plantilla.data())) return false;
    dir_ = plantilla;
    ruta = qz::ficheros::UneRuta(dir_, qz::ficheros::NombreDeRuta(real));
    return true;
  }
  // Moves the output into place; false, with errno, when it cannot.
  bool Coloca() {
    const std::string hecho = qz::ficheros::UneRuta(dir_, qz::ficheros::NombreDeRuta(destino_));
    struct stat st;
    if (::lstat(hecho.c_str(), &st) != 0) return true;  // nothing was written
    const std::optional<gid_t> g = Grupo();
    if (g && ::lchown(hecho.c_str(), static_cast<uid_t>(-1), *g) != 0) return false;
    if (::chmod(hecho.c_str(), g ? 0640 : 0600) != 0) return false;
    return ::rename(hecho.c_str(), destino_.c_str()) == 0;
  }
  ~SalidaPrivada() {
    if (dir_.empty()) return;
    // Whatever a failed write left (files only: nothing makes directories there).
    if (DIR* d = ::opendir(dir_.c_str())) {
      while (dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
          ::unlinkat(::dirfd(d), e->d_name, 0);
      ::closedir(d);
    }
    ::rmdir(dir_.c_str());
  }

 private:
  std::string destino_, dir_;
};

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

void PonGrupoServicio(std::optional<gid_t> grupo) { Grupo() = grupo; }

std::vector<std::string> DirectoriosAplicaciones() {
  std::vector<std::string> r;
  CPerfilesQZ perfiles;
  t_Aplicacion filtro{};
  filtro.iSentido = 11;
  t_Aplicacion* lista = nullptr;
  const int n = perfiles.LeerAplicaciones(&filtro, &lista);
  for (int i = 0; i < n; ++i) {
    const t_Aplicacion& a = lista[i];
    for (std::string_view campo : {qz::perfiles::Texto(a.szDirDatos), qz::perfiles::Texto(a.szDirFirmas),
                                   qz::perfiles::Texto(a.szDirEnvio), qz::perfiles::Texto(a.szDirRechazados)}) {
      if (campo.empty()) continue;
      const std::string real = Real(CFicherosAplicacionQZ::DirectorioPathDefinitivo(campo));
      if (!real.empty() && real != "/") r.push_back(real);
    }
  }
  std::free(lista);
  return r;
}

Respuesta Atiende(const Peticion& p) {
  try {
    // What the request names is checked before anything is read: files to
    // read under the applications' directories, templates and policies in
    // the installation's XAdES folder.
    if (p.fichero.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero");
    if (auto e = CompruebaEntrada(p.fichero)) return *e;
    if (!p.segundo.empty())
      if (auto e = CompruebaEntrada(p.segundo)) return *e;
    if (!p.plantilla.empty()) {
      const std::string real = Real(p.plantilla);
      struct stat st;
      if (real.empty() || ::stat(real.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return Error(kEstadoPlantilla, "no se puede leer " + p.plantilla);
      if (!Dentro(real, Real(DirectorioXades())))
        return Error(kEstadoPlantilla, "la plantilla o política no está en la carpeta XAdES de la instalación: " + p.plantilla);
    }
    if (p.salida.empty()) return p.operacion == 0 ? Firma(p) : Verifica(p);
    std::string real;
    if (auto e = CompruebaSalida(p, real)) return *e;
    SalidaPrivada salida;
    Peticion q = p;
    if (!salida.Prepara(real, q.salida))
      return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(errno));
    Respuesta r = q.operacion == 0 ? Firma(q) : Verifica(q);
    // The texts name the file the caller asked for.
    for (std::size_t at; (at = r.mensaje.find(q.salida)) != std::string::npos;) r.mensaje.replace(at, q.salida.size(), p.salida);
    if (!salida.Coloca() && r.estado == 0)
      return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(errno));
    return r;
  } catch (const std::bad_alloc&) {
    return Error(kEstadoInterno, "memoria insuficiente");
  }
}

std::uint64_t TamanoFicherosPeticion(std::string_view cuerpo) {
  std::string motivo;
  const std::optional<Peticion> p = DecodificaPeticion(cuerpo, &motivo);
  std::uint64_t total = 0;
  if (!p) return total;
  for (const std::string* ruta : {&p->fichero, &p->segundo}) {
    struct stat st;
    if (!ruta->empty() && ::stat(ruta->c_str(), &st) == 0 && S_ISREG(st.st_mode))
      total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

std::string AtiendeCuerpo(std::string_view cuerpo) {
  std::string motivo;
  const std::optional<Peticion> p = DecodificaPeticion(cuerpo, &motivo);
  if (!p) return CodificaRespuesta(Error(kEstadoPeticion, "petición mal formada: " + motivo));
  return CodificaRespuesta(Atiende(*p));
}

}  // namespace qz::servicioxml
