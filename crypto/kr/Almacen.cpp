/*
 * Loads certificates and CRLs from store directories on disk, one directory per store under a
 * configured root. Opening a store lists its directory, takes a fingerprint of the entries and
 * returns the cached content while that fingerprint still matches. Otherwise each file is read,
 * parsed as PEM or DER, and its first certificate is joined with the key path and properties that
 * share its base name. The cache is shared by the whole process and guarded by a mutex, and
 * callers receive shared pointers to the same content.
 */
#include "crypto/kr/Almacen.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

#include "crypto/kr/Salida.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::kr {

namespace {

const char* NombreDirectorio(Almacen a) {
  switch (a) {
    case Almacen::MY: return "MY";
    case Almacen::ADDRESSBOOK: return "ADDRESSBOOK";
    case Almacen::CA: return "CA";
    case Almacen::ROOT: return "ROOT";
    case Almacen::TRUST: return "TRUST";
    case Almacen::USERDS: return "USERDS";
  }
  return "";
}

// The environment variable wins over the registry value, and an empty variable counts as unset.
// Neither is remembered, so a change takes effect on the next call.
std::string Ajuste(const char* entorno, const char* valorRegistro) {
  if (const char* e = std::getenv(entorno); e && *e) return e;
  std::string s;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, valorRegistro, s) == qz::registro::Resultado::Ok)
    return s;
  return {};
}

std::string ExtensionMinusculas(const std::string& nombre) {
  const auto p = nombre.rfind('.');
  if (p == std::string::npos) return {};
  std::string e = nombre.substr(p);
  for (char& c : e) c = qz::texto::MinusculaCp1252(c);
  return e;
}

// Cuts at the last dot only, so "ana.b.cer" gives "ana.b" and its key is looked for in
// "ana.b.key". It expects a bare name: with a path, a dot in a directory could be taken for the
// extension.
std::string SinExtension(const std::string& nombre) {
  const auto p = nombre.rfind('.');
  return p == std::string::npos ? nombre : nombre.substr(0, p);
}

std::string TextoPersona(std::string_view s) {
  return qz::texto::ACp1252(s);
}

// Properties are optional: if the file cannot be read, the certificate stays as it was. A key must
// start its line and match in case, and when it is repeated the last line wins.
void LeePropiedades(const std::string& ruta, CertificadoAlmacen& c) {
  std::string datos;
  int e = 0;
  if (!qz::ficheros::LeeFichero(ruta, datos, &e)) return;
  std::size_t i = 0;
  while (i < datos.size()) {
    std::size_t fin = datos.find('\n', i);
    if (fin == std::string::npos) fin = datos.size();
    std::string_view linea(datos.data() + i, fin - i);
    if (!linea.empty() && linea.back() == '\r') linea.remove_suffix(1);
    constexpr std::string_view kAmigo = "FriendlyName=", kDescripcion = "Description=";
    if (linea.substr(0, kAmigo.size()) == kAmigo) c.amigo = TextoPersona(linea.substr(kAmigo.size()));
    else if (linea.substr(0, kDescripcion.size()) == kDescripcion)
      c.descripcion = TextoPersona(linea.substr(kDescripcion.size()));
    i = fin + 1;
  }
}

// What identifies the state of a store directory: every entry's name, size,
// inode and modification time.
struct Huella {
  std::string nombre;
  long long tamano, mtimeSeg, mtimeNs;
  unsigned long long inodo;
  // Comparing two vectors of these also compares their length and order, so an added, removed or
  // renamed file makes the cached content stale.
  bool operator==(const Huella&) const = default;
};

struct EntradaCache {
  std::vector<Huella> huella;
  ContenidoPtr contenido;
};

std::mutex gCacheMutex;
std::map<std::string, EntradaCache> gCache;

ContenidoPtr CargaDirectorio(const std::string& dir, const std::vector<qz::ficheros::EntradaDirectorio>& entradas,
                             bool conClaves) {
  auto contenido = std::make_shared<ContenidoAlmacen>();
  for (const auto& e : entradas) {
    if (e.esDirectorio || e.oculto) continue;
    const std::string ext = ExtensionMinusculas(e.nombre);
    // These are companions of a certificate file, picked up by base name below, and are not parsed
    // as certificates themselves.
    if (ext == ".key" || ext == ".props") continue;
    std::string datos;
    const std::string ruta = qz::ficheros::UneRuta(dir, e.nombre);
    int error = 0;
    if (!qz::ficheros::LeeFichero(ruta, datos, &error)) continue;
    std::vector<X509Ptr> certs;
    std::vector<CrlPtr> crls;
    if (!CargaObjetos(datos, &certs, &crls)) continue;
    for (auto& crl : crls) contenido->crls.emplace_back(crl.release(), X509_CRL_free);
    bool primero = true;
    for (auto& cert : certs) {
      bool repetido = false;
      for (const auto& otro : contenido->certificados) repetido = repetido || X509_cmp(otro->cert.get(), cert.get()) == 0;
      // The flag is cleared for a duplicate too. Otherwise the next certificate in the file, often
      // an issuer, would be taken for the first and receive the key and properties of another.
      if (repetido) {
        primero = false;
        continue;
      }
      auto c = std::make_shared<CertificadoAlmacen>();
      c->cert = std::move(cert);
      // The companions of NAME.* belong to the file's first certificate (an
      // end-entity certificate followed by its issuers).
      if (primero) {
        const std::string base = qz::ficheros::UneRuta(dir, SinExtension(e.nombre));
        if (conClaves && qz::ficheros::EsFichero(base + ".key")) c->rutaClave = base + ".key";
        LeePropiedades(base + ".props", *c);
      }
      primero = false;
      contenido->certificados.push_back(std::move(c));
    }
  }
  return contenido;
}

}  // namespace

std::string RaizAlmacenes() { return Ajuste("QUILLEXQZ_CERTSTORE", "CertStore"); }
std::string DirectorioDisco() { return Ajuste("QUILLEXQZ_DISQUETE", "DirectorioDisquete"); }

// A null result means that no root is configured or that it is not a directory; a store without
// usable files gives an empty content instead. The fingerprint is taken before the files are read,
// so a file that changes during the load leaves an outdated fingerprint in the cache and the next
// call loads again.
ContenidoPtr AbreAlmacen(Almacen almacen) {
  const std::string raiz = RaizAlmacenes();
  if (raiz.empty() || !qz::ficheros::EsDirectorio(raiz)) return nullptr;
  const std::string dir = qz::ficheros::UneRuta(raiz, NombreDirectorio(almacen));
  const auto entradas = qz::ficheros::BuscaFicheros(dir, "*");
  std::vector<Huella> huella;
  huella.reserve(entradas.size());
  for (const auto& e : entradas) {
    struct stat st {};
    if (::stat(qz::ficheros::UneRuta(dir, e.nombre).c_str(), &st) != 0) continue;
    huella.push_back({e.nombre, static_cast<long long>(st.st_size), static_cast<long long>(st.st_mtim.tv_sec),
                      static_cast<long long>(st.st_mtim.tv_nsec), static_cast<unsigned long long>(st.st_ino)});
  }
  {
    std::lock_guard<std::mutex> l(gCacheMutex);
    auto it = gCache.find(dir);
    if (it != gCache.end() && it->second.huella == huella) return it->second.contenido;
  }
  // Loading runs without the lock so that slow disk reads do not block other stores. Two threads
  // may load the same directory at once; each returns a complete content and the later one stays
  // in the cache.
  ContenidoPtr contenido = CargaDirectorio(dir, entradas, almacen == Almacen::MY);
  std::lock_guard<std::mutex> l(gCacheMutex);
  gCache[dir] = EntradaCache{std::move(huella), contenido};
  return contenido;
}

// Appends what it finds to the vectors, either of which may be null when the caller does not want
// that kind. True means that a known object was recognised, not that something was appended: a
// signed PKCS7 without certificates also counts.
bool CargaObjetos(std::string_view bytes, std::vector<X509Ptr>* certs, std::vector<CrlPtr>* crls) {
  auto anadeP7 = [&](PKCS7* p7) {
    if (p7 && PKCS7_type_is_signed(p7) && p7->d.sign) {
      STACK_OF(X509)* cs = p7->d.sign->cert;
      for (int i = 0; certs && i < sk_X509_num(cs); ++i) certs->push_back(Referencia(sk_X509_value(cs, i)));
      STACK_OF(X509_CRL)* ls = p7->d.sign->crl;
      for (int i = 0; crls && i < sk_X509_CRL_num(ls); ++i) {
        X509_CRL* l = sk_X509_CRL_value(ls, i);
        // PKCS7_free will drop the structure's own reference, so the list needs one of its own.
        X509_CRL_up_ref(l);
        crls->emplace_back(l);
      }
      return true;
    }
    return false;
  };
  bool algo = false;
  if (bytes.find("-----BEGIN ") != std::string_view::npos) {
    BioPtr bio = BioDeMemoria(bytes.data(), bytes.size());
    for (;;) {
      char* nombre = nullptr;
      char* cabecera = nullptr;
      unsigned char* datos = nullptr;
      long n = 0;
      // The end of the data and a malformed block both stop the loop; objects from earlier blocks
      // are kept.
      if (PEM_read_bio(bio.get(), &nombre, &cabecera, &datos, &n) <= 0) break;
      const std::string tipo = nombre;
      // The d2i functions advance the pointer they are given, so a copy is used and datos still
      // points at the block to free.
      const unsigned char* p = datos;
      if (tipo == "CERTIFICATE" || tipo == "X509 CERTIFICATE" || tipo == "TRUSTED CERTIFICATE") {
        X509* c = tipo == "TRUSTED CERTIFICATE" ? d2i_X509_AUX(nullptr, &p, n) : d2i_X509(nullptr, &p, n);
        if (c) {
          algo = true;
          if (certs) certs->emplace_back(c);
          else X509_free(c);
        }
      } else if (tipo == "X509 CRL") {
        X509_CRL* l = d2i_X509_CRL(nullptr, &p, n);
        if (l) {
          algo = true;
          if (crls) crls->emplace_back(l);
          else X509_CRL_free(l);
        }
      } else if (tipo == "PKCS7" || tipo == "CMS" || tipo == "PKCS #7 SIGNED DATA") {
        PKCS7* p7 = d2i_PKCS7(nullptr, &p, n);
        algo = anadeP7(p7) || algo;
        PKCS7_free(p7);
      }
      OPENSSL_free(nombre);
      OPENSSL_free(cabecera);
      OPENSSL_free(datos);
    }
  } else if (!bytes.empty()) {
    const auto* ini = reinterpret_cast<const unsigned char*>(bytes.data());
    const long n = static_cast<long>(bytes.size());
    const unsigned char* p = ini;
    // DER has no label, so the types are tried in turn: certificate, PKCS7, CRL. A certificate
    // must use up all the bytes, and each new attempt starts again from ini because the previous
    // one may have moved p.
    if (X509* c = d2i_X509(nullptr, &p, n); c && p == ini + n) {
      algo = true;
      if (certs) certs->emplace_back(c);
      else X509_free(c);
    } else {
      X509_free(c);
      p = ini;
      PKCS7* p7 = d2i_PKCS7(nullptr, &p, n);
      if (p7) {
        algo = anadeP7(p7);
        PKCS7_free(p7);
      } else {
        p = ini;
        if (X509_CRL* l = d2i_X509_CRL(nullptr, &p, n)) {
          algo = true;
          if (crls) crls->emplace_back(l);
          else X509_CRL_free(l);
        }
      }
    }
  }
  // Failed attempts and the normal end of PEM data leave entries in OpenSSL's error queue, which a
  // later call could mistake for its own.
  ERR_clear_error();
  return algo;
}

// False with errorNo at 0 means that the file was read but held nothing recognisable. True may
// still leave certs unchanged, for example with a file that holds only a CRL.
bool LeeFicheroCertificados(const std::string& ruta, std::vector<X509Ptr>& certs, int* errorNo) {
  std::string datos;
  int e = 0;
  if (!qz::ficheros::LeeFichero(ruta, datos, &e)) {
    if (errorNo) *errorNo = e;
    return false;
  }
  if (errorNo) *errorNo = 0;
  return CargaObjetos(datos, &certs, nullptr);
}

}  // namespace qz::kr
