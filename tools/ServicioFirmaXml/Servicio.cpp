#include "tools/ServicioFirmaXml/Servicio.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

#include "core/profiles/Ayudas.h"
#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
// The store's record of an identity's key file: the file the library reads
// when it signs, whose owner decides who may sign with it here.
#include "crypto/kr/Contexto.h"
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

// --- Where a request may read and write -------------------------------------

// A file or directory the request names, opened under the rule every
// program of the installation follows in shared directories
// (qz::ficheros::AbreSinEnlaces): a link is followed only where nobody but
// root and this process's user may write the directory that holds it, so
// that a member's link anywhere on the path is refused, whoever the caller
// is, while an operator's own layout (a data directory that is itself a
// link) still works. The path is never resolved beforehand: what is checked
// is where the descriptor lies.
Descriptor Abre(const std::string& ruta, int flags) { return Descriptor(qz::ficheros::AbreSinEnlaces(ruta, flags)); }

// Why a path could not be opened, in the words of a reply.
std::string Causa(int error) {
  if (error == ELOOP) return "pasa por un enlace simbólico de un directorio que otros pueden escribir";
  if (error == EINVAL) return "no es un fichero normal";
  return qz::texto::TextoErrno(error);
}

// Where a directory of the installation lies, opened as above; empty when
// it cannot be.
std::string Lugar(const std::string& ruta) {
  if (ruta.empty()) return {};
  const Descriptor d = Abre(ruta, O_PATH | O_DIRECTORY);
  return d.Valido() ? LugarDescriptor(d.fd()) : std::string();
}

bool Dentro(const std::string& real, const std::string& raiz) {
  if (real.empty() || raiz.empty() || real.compare(0, raiz.size(), raiz) != 0) return false;
  return real.size() == raiz.size() || raiz.back() == '/' || real[raiz.size()] == '/';
}

// The applications' directories, read again when a path is not under the
// ones known (an application may have been added since). A request worked
// as the services' account (root's and the account's own) takes them only
// from profiles nobody else could have written: otherwise a member could
// name the key store as an application's directory and have the automatic
// signer sign its key out. `motivo` then says why nothing is.
class Raices {
 public:
  bool Contiene(const std::string& real, std::string& motivo) {
    if (qz::perfiles::ProcesoDeServicio() && !qz::perfiles::PerfilesDeConfianza(&motivo)) {
      std::fprintf(stderr, "ServicioFirmaXml: %s\n", motivo.c_str());
      return false;
    }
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

// The whole of a small file through its descriptor, at most `maximo` bytes;
// false when it cannot be read or is larger.
bool LeeDescriptor(int fd, std::size_t maximo, std::string& texto) {
  texto.clear();
  char buf[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    texto.append(buf, static_cast<std::size_t>(n));
    if (texto.size() > maximo) return false;
  }
}

std::string NombreDe(const Llamante& quien) {
  return quien.nombre.empty() ? "con uid " + std::to_string(quien.uid) : quien.nombre;
}

// A file the request names to be read, opened once: an existing regular
// file (no FIFO, no device) that lies under the applications' directories.
// The worker runs as the caller, so the kernel refuses what the caller
// could not read itself. The descriptor is what the request reads from.
std::optional<Respuesta> AbreEntrada(const std::string& ruta, Descriptor& fd) {
  Descriptor f = Abre(ruta, O_RDONLY | O_NOCTTY);
  if (!f.Valido()) {
    if (errno == EINVAL) return Error(kEstadoFichero, "no es un fichero normal: " + ruta);
    return Error(kEstadoFichero, "no se puede leer " + ruta + ": " + Causa(errno));
  }
  struct stat st;
  if (::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode)) return Error(kEstadoFichero, "no es un fichero normal: " + ruta);
  std::string motivo;
  if (!RaicesAplicaciones().Contiene(LugarDescriptor(f.fd()), motivo))
    return Error(kEstadoFichero, motivo.empty() ? "el fichero no está en los directorios de ninguna aplicación: " + ruta
                                                : motivo);
  fd = std::move(f);
  return std::nullopt;
}

// A template or a policy: a regular file of the installation's XAdES
// folder, read whole from the one descriptor.
std::optional<Respuesta> LeePlantilla(const std::string& ruta, std::string& texto) {
  Descriptor f = Abre(ruta, O_RDONLY | O_NOCTTY);
  struct stat st;
  if (!f.Valido() || ::fstat(f.fd(), &st) != 0 || !S_ISREG(st.st_mode))
    return Error(kEstadoPlantilla, "no se puede leer " + ruta);
  if (!Dentro(LugarDescriptor(f.fd()), Lugar(DirectorioXades())))
    return Error(kEstadoPlantilla, "la plantilla o política no está en la carpeta XAdES de la instalación: " + ruta);
  if (!LeeDescriptor(f.fd(), kMaxPlantilla, texto)) return Error(kEstadoPlantilla, "no se puede leer " + ruta);
  return std::nullopt;
}

// A signature made anew, not added to an existing signature file: it may
// only take a name nobody's signature holds yet.
bool NuevaFirma(const Peticion& p) { return p.operacion == 0 && p.segundo.empty(); }

std::string YaFirmado(const std::string& salida) {
  return "no se puede escribir " + salida +
         ": ya existe; una firma nueva no sustituye a otra, se añade indicando el fichero de firma existente";
}

// The directory a request writes its output into, opened once: in a
// directory of the applications, reached without a link; the output named
// as that request's output is named, and, when it exists, a regular file (a
// link there is never written through). Whether the caller may write there
// the kernel decides when the output is made.
std::optional<Respuesta> AbreSalida(const Peticion& p, Descriptor& dir, std::string& nombre) {
  nombre = qz::ficheros::NombreDeRuta(p.salida);
  if (nombre.empty() || nombre == "." || nombre == "..")
    return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": el directorio no existe");
  Descriptor d = Abre(qz::ficheros::DirectorioDeRuta(p.salida), O_RDONLY | O_DIRECTORY);
  if (!d.Valido())
    return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": " +
                                     (errno == ENOENT ? std::string("el directorio no existe") : Causa(errno)));
  std::string motivo;
  if (!RaicesAplicaciones().Contiene(LugarDescriptor(d.fd()), motivo))
    return Error(kEstadoFichero, motivo.empty()
                                     ? "el fichero de salida no está en los directorios de ninguna aplicación: " + p.salida
                                     : motivo);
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
  struct stat st;
  if (::fstatat(d.fd(), nombre.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
    if (!S_ISREG(st.st_mode))
      return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": no es un fichero normal");
    if (NuevaFirma(p)) return Error(kEstadoFichero, YaFirmado(p.salida));
  }
  dir = std::move(d);
  return std::nullopt;
}

// Whether the caller may sign as the identity's subject: it must be able to
// read the key file itself (each signer's key is readable by its signer and
// by the services' account alone). The worker runs as the caller, so asking
// the kernel for the key is the whole check; it only gives the refusal its
// words before the crypto library's own.
std::optional<Respuesta> CompruebaClaveDelLlamante(const KR_CERT_ID* id, const std::string& dn, const Llamante& quien) {
  const std::string ruta = id->fromDisk == 0 && id->context ? id->context->rutaClave : std::string();
  if (ruta.empty()) return std::nullopt;
  Descriptor f(::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (f.Valido() || (errno != EACCES && errno != EPERM)) return std::nullopt;
  return Error(kEstadoCertificado,
               "sólo el dueño de una clave firma con ella: el usuario " + NombreDe(quien) + " no puede firmar como " + dn);
}

// The signer's identity checked for signing: its dates, and its revocation
// when the application asks for it.
Respuesta CompruebaFirmante(KR_CERT_ID* id, const Peticion& p, const std::string& dn) {
  if (ValidarCertificadoIDFecha(id) < 0) return Error(kEstadoCertificado, "certificado de " + dn + ": " + TextoKR());
  if (p.revocacion == 3 && ValidarCertificadoIDCRL(id) < 0)
    return Error(kEstadoCertificado, "certificado de " + dn + ": " + TextoKR());
  return {};
}

// What the work of a request knows besides the request: who asked, the
// template or policy text it named, and the data file's name as the caller
// gave it (the request's paths are the service's own descriptors by then).
struct Encargo {
  const Llamante& quien;
  const std::optional<std::string>& plantilla;
  std::string nombreDatos;
};

Respuesta Firma(const Peticion& p, const Encargo& e) {
  if (p.firmantes.size() != 1) return Error(kEstadoPeticion, "la petición debe indicar un firmante");
  if (p.salida.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero de firma");
  const std::string& dn = p.firmantes.front().dn;
  Identidades ids;
  const int i = BuscaFirmante(dn, ids);
  if (i < 0) return Error(kEstadoCertificado, "no se encuentra el certificado de " + dn);
  KR_CERT_ID* id = &ids.ids[static_cast<std::size_t>(i)];
  if (auto r = CompruebaClaveDelLlamante(id, dn, e.quien)) return *r;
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

  if (e.plantilla) return FirmaXades(p, FirmanteXml{cert, clave}, *e.plantilla, e.nombreDatos);
  const std::string ruta =
      qz::ficheros::UneRuta(qz::ficheros::UneRuta(DirectorioXades(), "plantillas"), PlantillaPorDefecto(p.tipo));
  std::string plantilla;
  if (LeePlantilla(ruta, plantilla)) return Error(kEstadoPlantilla, "no se puede leer la plantilla " + ruta);
  return FirmaXades(p, FirmanteXml{cert, clave}, plantilla, e.nombreDatos);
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

Respuesta Verifica(const Peticion& p, const Encargo& e) {
  if (p.tipo == 6 || p.tipo == 7) return VerificaPkcs7(p);
  return VerificaXades(p, e.plantilla.value_or(std::string()), e.nombreDatos);
}

Respuesta Trabaja(const Peticion& p, const Encargo& e) { return p.operacion == 0 ? Firma(p, e) : Verifica(p, e); }

// `desde` (one of the service's descriptor paths) replaced by `por` in a
// reply's text, where it stands whole.
void Reemplaza(std::string& texto, const std::string& desde, const std::string& por) {
  if (desde.empty()) return;
  for (std::size_t at = 0; (at = texto.find(desde, at)) != std::string::npos;) {
    const std::size_t fin = at + desde.size();
    if (fin < texto.size() && std::isdigit(static_cast<unsigned char>(texto[fin]))) {
      at = fin;
      continue;
    }
    texto.replace(at, desde.size(), por);
    at += por.size();
  }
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
      const std::string lugar = Lugar(CFicherosAplicacionQZ::DirectorioPathDefinitivo(campo));
      if (!lugar.empty() && lugar != "/") r.push_back(lugar);
    }
  }
  std::free(lista);
  return r;
}

Respuesta Atiende(const Peticion& p, const Llamante& quien) {
  try {
    // What the request names is opened and checked before anything is
    // read: files to read under the applications' directories, templates
    // and policies in the installation's XAdES folder. From here on the
    // work reaches them only through those descriptors.
    if (p.fichero.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero");
    Descriptor fichero, segundo;
    if (auto e = AbreEntrada(p.fichero, fichero)) return *e;
    if (!p.segundo.empty())
      if (auto e = AbreEntrada(p.segundo, segundo)) return *e;
    std::optional<std::string> plantilla;
    if (!p.plantilla.empty())
      if (auto e = LeePlantilla(p.plantilla, plantilla.emplace())) return *e;
    Peticion q = p;
    q.fichero = RutaDescriptor(fichero.fd());
    if (segundo.Valido()) q.segundo = RutaDescriptor(segundo.fd());
    const Encargo encargo{quien, plantilla, qz::ficheros::NombreDeRuta(p.operacion == 0 ? p.fichero : p.segundo)};

    Respuesta r;
    SalidaPrivada salida;
    if (p.salida.empty()) {
      r = Trabaja(q, encargo);
    } else {
      Descriptor dir;
      std::string nombre;
      if (auto e = AbreSalida(p, dir, nombre)) return *e;
      if (!salida.Prepara(std::move(dir), nombre))
        return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(errno));
      q.salida = salida.Ruta();
      r = Trabaja(q, encargo);
      // Only a request that succeeded places its output.
      if ((r.estado == kEstadoCorrecto || r.estado == kEstadoAviso) && !salida.Coloca(!NuevaFirma(p)))
        r = Error(kEstadoFichero, errno == EEXIST ? YaFirmado(p.salida)
                                                  : "no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(errno));
    }
    // The texts name the files the caller asked for.
    Reemplaza(r.mensaje, q.salida, p.salida);
    Reemplaza(r.mensaje, q.fichero, p.fichero);
    Reemplaza(r.mensaje, q.segundo, p.segundo);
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
    // What the file holds, not what it claims: a sparse file's size lifts
    // nothing it cannot fill.
    // Reached as the request itself reaches it: a link it would refuse
    // lifts nothing either.
    struct stat st;
    const Descriptor f = ruta->empty() ? Descriptor() : Abre(*ruta, O_PATH);
    if (f.Valido() && ::fstat(f.fd(), &st) == 0 && S_ISREG(st.st_mode))
      total += std::min(static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_blocks) * 512u);
  }
  return total;
}

std::string AtiendeCuerpo(std::string_view cuerpo, const Llamante& quien) {
  std::string motivo;
  const std::optional<Peticion> p = DecodificaPeticion(cuerpo, &motivo);
  if (!p) return CodificaRespuesta(Error(kEstadoPeticion, "petición mal formada: " + motivo));
  return CodificaRespuesta(Atiende(*p, quien));
}

}  // namespace qz::servicioxml
