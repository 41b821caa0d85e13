#include "tools/ServicioFirmaXml/FirmaXades.h"

#include <fcntl.h>
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlIO.h>
#include <libxml/xmlsave.h>
#include <sys/stat.h>
#include <unistd.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <xmlsec/crypto.h>
#include <xmlsec/errors.h>
#include <xmlsec/io.h>
#include <xmlsec/keys.h>
#include <xmlsec/openssl/evp.h>
#include <xmlsec/xmldsig.h>
#include <xmlsec/xmlsec.h>
#include <xmlsec/xmltree.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "crypto/QuillexKR.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FicherosPeticion.h"

namespace qz::servicioxml {

namespace {

constexpr const char* kNsDs = "http://www.w3.org/2000/09/xmldsig#";
constexpr const char* kNsXades = "http://uri.etsi.org/01903/v1.3.2#";
constexpr const char* kNsQz = "urn:quillexqz:xades:1";
constexpr const char* kTipoPropiedades = "http://uri.etsi.org/01903#SignedProperties";
constexpr const char* kTipoContrafirma = "http://uri.etsi.org/01903#CountersignedSignature";
constexpr const char* kBase64 = "http://www.w3.org/2000/09/xmldsig#base64";
constexpr const char* kExcC14n = "http://www.w3.org/2001/10/xml-exc-c14n#";
constexpr const char* kSha256 = "http://www.w3.org/2001/04/xmlenc#sha256";
constexpr const char* kIdDocumento = "Documento";

// The signature and digest methods accepted when no policy narrows them.
const char* const kFirmasAdmitidas[] = {
    "http://www.w3.org/2000/09/xmldsig#rsa-sha1",          "http://www.w3.org/2001/04/xmldsig-more#rsa-sha256",
    "http://www.w3.org/2001/04/xmldsig-more#rsa-sha384",   "http://www.w3.org/2001/04/xmldsig-more#rsa-sha512",
    "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha256", "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha384",
    "http://www.w3.org/2001/04/xmldsig-more#ecdsa-sha512",
};
const char* const kHuellasAdmitidas[] = {
    "http://www.w3.org/2000/09/xmldsig#sha1",
    kSha256,
    "http://www.w3.org/2001/04/xmldsig-more#sha384",
    "http://www.w3.org/2001/04/xmlenc#sha512",
};

bool EsImplicito(int tipo) { return tipo == 0 || tipo == 3 || tipo == 5; }
bool EsExplicito(int tipo) { return tipo == 1 || tipo == 4 || tipo == 8; }

// --- Errors ------------------------------------------------------------------

// What xmlsec and libxml2 report goes here instead of stderr: the reason of
// a failure becomes part of the reply's text.
thread_local std::string t_ultimoErrorXml;

void ErrorXmlSec(const char*, int, const char* funcion, const char* objeto, const char* sujeto, int razon,
                 const char* msg) {
  if (!t_ultimoErrorXml.empty()) return;  // the first error is the cause
  std::string t = sujeto && *sujeto ? sujeto : objeto && *objeto ? objeto : funcion ? funcion : "";
  if (msg && *msg) t += std::string(": ") + msg;
  if (t.empty()) t = "xmlsec " + std::to_string(razon);
  t_ultimoErrorXml = t;
}

void ErrorLibXml(void*, const char*, ...) {}

// No DTD, entity or stylesheet is ever loaded from outside.
xmlParserInputPtr SinEntidadesExternas(const char*, const char*, xmlParserCtxtPtr) { return nullptr; }

// The one file an external detached reference may name: the request's data
// file, for the thread that handles the request.
thread_local std::string t_uriDatos;
thread_local std::string t_rutaDatos;

int CoincideUriDatos(const char* uri) { return uri != nullptr && !t_uriDatos.empty() && t_uriDatos == uri; }
void* AbreUriDatos(const char* uri) {
  if (!CoincideUriDatos(uri)) return nullptr;
  return std::fopen(t_rutaDatos.c_str(), "rb");
}
int LeeUriDatos(void* ctx, char* buf, int n) {
  return static_cast<int>(std::fread(buf, 1, static_cast<std::size_t>(n), static_cast<std::FILE*>(ctx)));
}
int CierraUriDatos(void* ctx) { return std::fclose(static_cast<std::FILE*>(ctx)); }

// --- Owning pointers ----------------------------------------------------------

struct LiberaDoc {
  void operator()(xmlDoc* d) const { xmlFreeDoc(d); }
};
using DocPtr = std::unique_ptr<xmlDoc, LiberaDoc>;
struct LiberaCtx {
  void operator()(xmlSecDSigCtx* c) const { xmlSecDSigCtxDestroy(c); }
};
using CtxPtr = std::unique_ptr<xmlSecDSigCtx, LiberaCtx>;
struct LiberaClave {
  void operator()(xmlSecKey* k) const { xmlSecKeyDestroy(k); }
};
using ClaveXmlPtr = std::unique_ptr<xmlSecKey, LiberaClave>;
struct LiberaX509 {
  void operator()(X509* c) const { X509_free(c); }
};
using X509Ptr = std::unique_ptr<X509, LiberaX509>;

// --- Text helpers ---------------------------------------------------------------

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

std::string Atributo(xmlNode* n, const char* nombre) {
  xmlChar* v = xmlGetProp(n, X(nombre));
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

bool TieneAtributo(xmlNode* n, const char* nombre) { return xmlHasProp(n, X(nombre)) != nullptr; }

std::string Contenido(xmlNode* n) {
  xmlChar* v = xmlNodeGetContent(n);
  std::string r = v ? reinterpret_cast<const char*>(v) : "";
  xmlFree(v);
  return r;
}

bool Es(xmlNode* n, const char* ns, const char* nombre) {
  return n && n->type == XML_ELEMENT_NODE && n->ns && std::strcmp(reinterpret_cast<const char*>(n->ns->href), ns) == 0 &&
         std::strcmp(reinterpret_cast<const char*>(n->name), nombre) == 0;
}

xmlNode* Hijo(xmlNode* padre, const char* ns, const char* nombre) {
  for (xmlNode* c = padre ? padre->children : nullptr; c; c = c->next)
    if (Es(c, ns, nombre)) return c;
  return nullptr;
}

template <typename F>
void Recorre(xmlNode* n, F&& f) {
  for (; n; n = n->next) {
    if (n->type != XML_ELEMENT_NODE) continue;
    f(n);
    Recorre(n->children, f);
  }
}

std::vector<xmlNode*> Busca(xmlNode* raiz, const char* ns, const char* nombre) {
  std::vector<xmlNode*> r;
  Recorre(raiz, [&](xmlNode* n) {
    if (Es(n, ns, nombre)) r.push_back(n);
  });
  return r;
}

std::string Base64(const unsigned char* d, std::size_t n) {
  if (n == 0) return {};
  std::string b(4 * ((n + 2) / 3) + 1, '\0');
  const int m = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(b.data()), d, static_cast<int>(n));
  b.resize(static_cast<std::size_t>(m));
  return b;
}

bool DeBase64(std::string_view texto, std::string& salida) {
  std::string limpio;
  limpio.reserve(texto.size());
  for (char c : texto)
    if (!(c == ' ' || c == '\n' || c == '\r' || c == '\t')) limpio += c;
  if (limpio.size() % 4 != 0) return false;
  salida.assign(3 * (limpio.size() / 4), '\0');
  if (limpio.empty()) return true;
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(salida.data()),
                                reinterpret_cast<const unsigned char*>(limpio.data()), static_cast<int>(limpio.size()));
  if (n < 0) return false;
  std::size_t relleno = 0;
  if (limpio.back() == '=') ++relleno;
  if (limpio.size() > 1 && limpio[limpio.size() - 2] == '=') ++relleno;
  salida.resize(static_cast<std::size_t>(n) - relleno);
  return true;
}

const EVP_MD* Huella(const std::string& uri) {
  if (uri == kSha256) return EVP_sha256();
  if (uri == "http://www.w3.org/2000/09/xmldsig#sha1") return EVP_sha1();
  if (uri == "http://www.w3.org/2001/04/xmldsig-more#sha384") return EVP_sha384();
  if (uri == "http://www.w3.org/2001/04/xmlenc#sha512") return EVP_sha512();
  return nullptr;
}

// The digest of a file read in pieces; false when it cannot be read.
bool HuellaFichero(const std::string& ruta, const EVP_MD* md, std::string& huella) {
  std::FILE* f = std::fopen(ruta.c_str(), "rb");
  if (!f) return false;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, md, nullptr) == 1;
  std::vector<unsigned char> buf(1 << 16);
  while (ok) {
    const std::size_t n = std::fread(buf.data(), 1, buf.size(), f);
    if (n > 0) ok = EVP_DigestUpdate(ctx, buf.data(), n) == 1;
    if (n < buf.size()) {
      ok = ok && !std::ferror(f);
      break;
    }
  }
  unsigned char md_[EVP_MAX_MD_SIZE];
  unsigned int largo = 0;
  ok = ok && EVP_DigestFinal_ex(ctx, md_, &largo) == 1;
  EVP_MD_CTX_free(ctx);
  std::fclose(f);
  if (ok) huella.assign(reinterpret_cast<char*>(md_), largo);
  return ok;
}

std::string HuellaDatos(const std::string& datos, const EVP_MD* md) {
  unsigned char r[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  EVP_Digest(datos.data(), datos.size(), r, &n, md, nullptr);
  return std::string(reinterpret_cast<char*>(r), n);
}

// A file opened to be read: a regular file only, so that a FIFO or a device
// put in its place after the request was checked is refused, never read.
// `ruta` names a descriptor the service opened (/proc/self/fd/N): the open
// reaches that very file, never what a name leads to now.
int AbreNormal(const std::string& ruta, std::string& motivo) {
  const int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    motivo = "no se puede leer " + ruta + ": " + qz::texto::TextoErrno(errno);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    motivo = "no es un fichero normal: " + ruta;
    return -1;
  }
  return fd;
}

// Up to n bytes (fewer only at the end of the file); -1 on an error.
ssize_t LeeBloque(int fd, char* buf, std::size_t n) {
  std::size_t hecho = 0;
  while (hecho < n) {
    const ssize_t r = ::read(fd, buf + hecho, n - hecho);
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return -1;
    if (r == 0) break;
    hecho += static_cast<std::size_t>(r);
  }
  return static_cast<ssize_t>(hecho);
}

bool EscribeTodo(int fd, const char* datos, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, datos, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    datos += w;
    n -= static_cast<std::size_t>(w);
  }
  return true;
}

// A file written aside and moved over its name once whole, so that a
// failure leaves nothing half written; `escribe` fills the descriptor.
template <typename F>
bool EscribeAparte(const std::string& ruta, F&& escribe, int& error) {
  std::string temporal;
  const int fd = qz::ficheros::CreaTemporal(qz::ficheros::DirectorioDeRuta(ruta),
                                            "." + qz::ficheros::NombreDeRuta(ruta) + ".qz", temporal);
  if (fd < 0) {
    error = errno;
    return false;
  }
  errno = 0;
  bool ok = escribe(fd);
  error = ok ? 0 : errno != 0 ? errno : EIO;
  if (ok && ::fsync(fd) != 0) ok = false, error = errno;
  if (::close(fd) != 0 && ok) ok = false, error = errno;
  if (ok && ::rename(temporal.c_str(), ruta.c_str()) != 0) ok = false, error = errno;
  if (!ok) ::unlink(temporal.c_str());
  return ok;
}

// Base64 text taken in pieces, with blanks and line breaks anywhere, its
// bytes handed on in blocks as they are decoded. Only the alphabet and a
// final padding are accepted.
class Base64Continuo {
 public:
  using Destino = std::function<bool(const char*, std::size_t)>;
  explicit Base64Continuo(Destino destino) : destino_(std::move(destino)) { texto_.reserve(kBloque + 4); }

  bool Anade(const unsigned char* t, std::size_t n) {
    std::size_t i = 0;
    while (i < n && ok_) {
      // A run of alphabet characters goes in at once.
      std::size_t j = i;
      while (j < n && relleno_ == 0 && Clase(t[j]) == kAlfabeto) ++j;
      for (std::size_t k = i; k < j;) {
        const std::size_t m = std::min(j - k, kBloque + 4 - texto_.size());
        texto_.append(reinterpret_cast<const char*>(t + k), m);
        k += m;
        if (texto_.size() == kBloque + 4) Vacia();
      }
      if (j == n || !ok_) break;
      switch (Clase(t[j])) {
        case kBlanco: break;
        case kRelleno:
          ++relleno_;
          texto_.push_back('=');
          if (texto_.size() == kBloque + 4) Vacia();
          break;
        default: ok_ = false;  // not base64, or data after the padding
      }
      i = j + 1;
    }
    return ok_;
  }

  bool Termina() {
    if (!ok_ || texto_.size() % 4 != 0 || relleno_ > 2) return false;
    return Decodifica(texto_.size(), relleno_);
  }

 private:
  static constexpr std::size_t kBloque = 1u << 16;  // a multiple of 4
  enum ClaseCaracter : unsigned char { kOtro, kAlfabeto, kBlanco, kRelleno };

  static ClaseCaracter Clase(unsigned char c) {
    static const auto tabla = [] {
      std::array<ClaseCaracter, 256> t{};
      for (int c = 0; c < 256; ++c)
        t[c] = std::isalnum(c) && c < 128 ? kAlfabeto : kOtro;
      t['+'] = t['/'] = kAlfabeto;
      t[' '] = t['\n'] = t['\r'] = t['\t'] = kBlanco;
      t['='] = kRelleno;
      return t;
    }();
    return tabla[c];
  }

  // Decodes all but the last group, which may hold the padding.
  void Vacia() {
    ok_ = Decodifica(kBloque, 0);
    texto_.erase(0, kBloque);
  }

  bool Decodifica(std::size_t n, std::size_t quita) {
    if (n == 0) return true;
    const int m = EVP_DecodeBlock(salida_, reinterpret_cast<const unsigned char*>(texto_.data()), static_cast<int>(n));
    if (m < 0 || static_cast<std::size_t>(m) < quita) return false;
    return destino_(reinterpret_cast<const char*>(salida_), static_cast<std::size_t>(m) - quita);
  }

  Destino destino_;
  std::string texto_;
  std::size_t relleno_ = 0;
  bool ok_ = true;
  unsigned char salida_[kBloque / 4 * 3];
};

std::string Sufijo() {
  unsigned char b[6];
  if (RAND_bytes(b, sizeof b) != 1) return "0";
  return qz::texto::FormatoC("%02x%02x%02x%02x%02x%02x", b[0], b[1], b[2], b[3], b[4], b[5]);
}

std::string Utf8(std::string_view cp1252) { return qz::texto::Cp1252AUtf8(cp1252); }

// A URI for a file name: unreserved characters as they are, everything else
// (the UTF-8 bytes of accented letters too) percent-encoded.
std::string UriDeNombre(std::string_view nombre) {
  std::string r;
  for (unsigned char c : Utf8(nombre)) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') r += static_cast<char>(c);
    else r += qz::texto::FormatoC("%%%02X", c);
  }
  return r;
}

// --- Documents --------------------------------------------------------------------

struct Fallo {
  int estado;
  std::string texto;
};

// How one document is being read: what stopped the parser, if anything.
struct Lectura {
  bool dtd = false;
  bool profundo = false;
};

// The nesting our documents never come near; the parser's own depth limit,
// which its large-document option lifts, kept.
constexpr int kMaxProfundidad = 256;

// A DOCTYPE stops the parser where it is met, after the bytes have been
// decoded: whatever the document's encoding, no entity is ever declared.
void RechazaDtd(void* ctx, const xmlChar*, const xmlChar*, const xmlChar*) {
  auto* c = static_cast<xmlParserCtxtPtr>(ctx);
  static_cast<Lectura*>(c->_private)->dtd = true;
  xmlStopParser(c);
}

void AbreElemento(void* ctx, const xmlChar* nombre, const xmlChar* prefijo, const xmlChar* uri, int nNs,
                  const xmlChar** ns, int nAtributos, int nPorDefecto, const xmlChar** atributos) {
  auto* c = static_cast<xmlParserCtxtPtr>(ctx);
  if (c->nameNr >= kMaxProfundidad) {
    static_cast<Lectura*>(c->_private)->profundo = true;
    xmlStopParser(c);
    return;
  }
  xmlSAX2StartElementNs(ctx, nombre, prefijo, uri, nNs, ns, nAtributos, nPorDefecto, atributos);
}

struct LiberaParser {
  void operator()(xmlParserCtxt* c) const { xmlFreeParserCtxt(c); }
};

// A document read by `lee` (a parser call given the context and the
// options): no network, no DTD (so no entity of any kind but the predefined
// ones), no nesting deeper than kMaxProfundidad.
template <typename F>
DocPtr Analiza(F&& lee, int opciones, std::string& motivo) {
  std::unique_ptr<xmlParserCtxt, LiberaParser> ctx(xmlNewParserCtxt());
  if (!ctx || !ctx->sax) {
    motivo = "memoria insuficiente";
    return nullptr;
  }
  Lectura lectura;
  ctx->_private = &lectura;
  ctx->sax->internalSubset = RechazaDtd;
  ctx->sax->externalSubset = RechazaDtd;
  ctx->sax->startElementNs = AbreElemento;
  t_ultimoErrorXml.clear();
  DocPtr doc(lee(ctx.get(), opciones | XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
  if (lectura.dtd || (doc && (doc->intSubset || doc->extSubset))) {
    motivo = "el documento declara un DTD";
    return nullptr;
  }
  if (lectura.profundo) {
    motivo = "el documento anida demasiados elementos";
    return nullptr;
  }
  if (ctx->errNo == XML_ERR_NO_MEMORY) {
    motivo = "memoria insuficiente para leer el documento";
    return nullptr;
  }
  if (!doc || !ctx->wellFormed || !xmlDocGetRootElement(doc.get())) {
    motivo = "el documento no es XML bien formado";
    return nullptr;
  }
  return doc;
}

// A template or a policy, from its text (small files).
DocPtr LeeDocumento(const std::string& bytes, std::string& motivo) {
  return Analiza(
      [&](xmlParserCtxt* c, int op) {
        return xmlCtxtReadMemory(c, bytes.data(), static_cast<int>(bytes.size()), nullptr, nullptr, op);
      },
      0, motivo);
}

// A signature file, read from its descriptor as it is parsed. It may carry
// a data file of any size in one text node: the parser's limits on the size
// of a node are lifted for it (what bounds a request is its process's
// memory).
DocPtr LeeFirmaXml(int fd, std::string& motivo) {
  return Analiza([&](xmlParserCtxt* c, int op) { return xmlCtxtReadFd(c, fd, nullptr, nullptr, op); },
                 XML_PARSE_HUGE, motivo);
}

// Every "Id" attribute becomes an XML ID, so that references "#..." find
// their element. Two elements with one Id make the document unusable: a
// reference could then be made to point at another element than the one
// that is read.
bool RegistraIds(xmlDoc* doc, std::string& duplicado) {
  bool ok = true;
  Recorre(xmlDocGetRootElement(doc), [&](xmlNode* n) {
    for (xmlAttr* a = n->properties; a; a = a->next) {
      if (a->ns || std::strcmp(reinterpret_cast<const char*>(a->name), "Id") != 0) continue;
      xmlChar* v = xmlNodeListGetString(doc, a->children, 1);
      if (!v) continue;
      xmlAttr* ya = xmlGetID(doc, v);
      if (ya == nullptr) xmlAddID(nullptr, doc, v, a);
      else if (ya != a) {
        ok = false;
        duplicado = reinterpret_cast<const char*>(v);
      }
      xmlFree(v);
    }
  });
  return ok;
}

// The document written to a descriptor as it is serialised (UTF-8).
bool GuardaDocumento(xmlDoc* doc, int fd) {
  xmlOutputBufferPtr salida = xmlOutputBufferCreateFd(fd, nullptr);
  return salida && xmlSaveFormatFileTo(salida, doc, "UTF-8", 0) >= 0;
}

xmlNode* Nuevo(xmlNode* padre, xmlNs* ns, const char* nombre, const std::string& texto = {}) {
  return xmlNewTextChild(padre, ns, X(nombre), texto.empty() ? nullptr : X(texto.c_str()));
}

xmlNs* EspacioDs(xmlNode* firma) {
  xmlNs* ns = xmlSearchNsByHref(firma->doc, firma, X(kNsDs));
  return ns ? ns : xmlNewNs(firma, X(kNsDs), X("ds"));
}

// The element with Id "Documento" of a template, or the first whose Id
// begins "Documento-" of a signature file.
xmlNode* Documento(xmlNode* raiz, bool plantilla) {
  xmlNode* r = nullptr;
  Recorre(raiz, [&](xmlNode* n) {
    if (r) return;
    const std::string id = Atributo(n, "Id");
    if (plantilla ? id == kIdDocumento : id.rfind(std::string(kIdDocumento) + "-", 0) == 0) r = n;
  });
  return r;
}

std::vector<xmlNode*> Referencias(xmlNode* firma) {
  std::vector<xmlNode*> r;
  xmlNode* si = Hijo(firma, kNsDs, "SignedInfo");
  for (xmlNode* c = si ? si->children : nullptr; c; c = c->next)
    if (Es(c, kNsDs, "Reference")) r.push_back(c);
  return r;
}

// The certificate of a signature's KeyInfo.
X509Ptr CertificadoDeFirma(xmlNode* firma) {
  xmlNode* ki = Hijo(firma, kNsDs, "KeyInfo");
  for (xmlNode* xd = ki ? ki->children : nullptr; xd; xd = xd->next) {
    if (!Es(xd, kNsDs, "X509Data")) continue;
    if (xmlNode* c = Hijo(xd, kNsDs, "X509Certificate")) {
      std::string der;
      if (!DeBase64(Contenido(c), der)) return nullptr;
      const auto* p = reinterpret_cast<const unsigned char*>(der.data());
      return X509Ptr(d2i_X509(nullptr, &p, static_cast<long>(der.size())));
    }
  }
  return nullptr;
}

std::string DerDe(X509* c) {
  unsigned char* der = nullptr;
  const int n = i2d_X509(c, &der);
  std::string r = n > 0 ? std::string(reinterpret_cast<char*>(der), static_cast<std::size_t>(n)) : std::string();
  OPENSSL_free(der);
  return r;
}

// The data of the document element: for the explicit kinds the digest it
// records; the implicit kinds carry the data itself as base64 text, decoded
// in pieces where it is needed (DecodificaDocumento).
struct ContenidoDocumento {
  std::string datos;  // explicit: the digest
  const EVP_MD* md = nullptr;
};

bool LeeDocumentoFirmado(xmlNode* doc, int tipo, ContenidoDocumento& c) {
  if (EsImplicito(tipo)) return true;
  xmlNode* h = Hijo(doc, kNsQz, "HuellaDocumento");
  if (!h) return false;
  c.md = Huella(Atributo(h, "Algoritmo"));
  return c.md && DeBase64(Contenido(h), c.datos);
}

// Hands the text of a node and its descendants, in document order, to `f`
// without copying it.
template <typename F>
bool RecorreTexto(xmlNode* n, F&& f) {
  for (xmlNode* c = n ? n->children : nullptr; c; c = c->next) {
    if ((c->type == XML_TEXT_NODE || c->type == XML_CDATA_SECTION_NODE) && c->content) {
      if (!f(c->content, static_cast<std::size_t>(xmlStrlen(c->content)))) return false;
    } else if (c->type == XML_ELEMENT_NODE && !RecorreTexto(c, f)) {
      return false;
    }
  }
  return true;
}

// The data an implicit document carries, decoded block by block into
// `destino`; false when its text is not base64 or the destination fails.
bool DecodificaDocumento(xmlNode* documento, Base64Continuo::Destino destino) {
  Base64Continuo b64(std::move(destino));
  return RecorreTexto(documento, [&](const xmlChar* t, std::size_t n) { return b64.Anade(t, n); }) && b64.Termina();
}

// The data file as the base64 text of a new text node, lines of 76
// characters each after a line break, encoded as it is read straight into
// the node's own buffer (the file is never held twice).
xmlNode* NodoBase64(xmlDoc* doc, int fd, std::string& motivo) {
  constexpr std::size_t kLinea = 57;  // bytes of one line of 76 characters
  constexpr std::size_t kLeido = kLinea * 1024;
  struct stat st;
  if (::fstat(fd, &st) != 0) {
    motivo = "no se puede leer: " + qz::texto::TextoErrno(errno);
    return nullptr;
  }
  auto largo = [](std::size_t n) { return 4 * ((n + 2) / 3) + (n + kLinea - 1) / kLinea + 1; };
  // The parser reads one text node of at most 2 GB: past it the signature
  // could not be read back.
  if (largo(static_cast<std::size_t>(st.st_size)) >= static_cast<std::size_t>(INT_MAX)) {
    motivo = "el fichero es demasiado grande para una firma que lo lleve dentro (más de 1.500 MB)";
    return nullptr;
  }
  std::size_t capacidad = largo(static_cast<std::size_t>(st.st_size)) + 1;
  auto* texto = static_cast<xmlChar*>(xmlMalloc(capacidad));
  if (!texto) {
    motivo = "memoria insuficiente";
    return nullptr;
  }
  std::size_t usado = 0, leidos = 0;
  std::vector<char> bloque(kLeido);
  for (;;) {
    const ssize_t n = LeeBloque(fd, bloque.data(), bloque.size());
    if (n < 0) {
      motivo = "no se puede leer: " + qz::texto::TextoErrno(errno);
      xmlFree(texto);
      return nullptr;
    }
    if (n == 0) break;
    leidos += static_cast<std::size_t>(n);
    if (largo(leidos) + 1 > capacidad) {  // the file grew while it was read
      if (largo(leidos) >= static_cast<std::size_t>(INT_MAX)) {
        xmlFree(texto);
        motivo = "el fichero ha crecido mientras se leía";
        return nullptr;
      }
      capacidad = largo(leidos + leidos / 2) + 1;
      auto* mas = static_cast<xmlChar*>(xmlRealloc(texto, capacidad));
      if (!mas) {
        xmlFree(texto);
        motivo = "memoria insuficiente";
        return nullptr;
      }
      texto = mas;
    }
    if (usado == 0) texto[usado++] = '\n';
    for (std::size_t i = 0; i < static_cast<std::size_t>(n); i += kLinea) {
      const std::size_t m = std::min(kLinea, static_cast<std::size_t>(n) - i);
      usado += static_cast<std::size_t>(
          EVP_EncodeBlock(texto + usado, reinterpret_cast<const unsigned char*>(bloque.data()) + i, static_cast<int>(m)));
      texto[usado++] = '\n';
    }
    if (static_cast<std::size_t>(n) < bloque.size()) break;
  }
  texto[usado] = '\0';
  xmlNode* nodo = xmlNewDocText(doc, nullptr);
  if (!nodo) {
    xmlFree(texto);
    motivo = "memoria insuficiente";
    return nullptr;
  }
  nodo->content = texto;
  return nodo;
}

// --- Signing ---------------------------------------------------------------------

std::string HoraUtc() {
  const std::time_t t = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&t, &tm);
  return qz::texto::FormatoC("%04d-%02d-%02dT%02d:%02d:%02dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                             tm.tm_hour, tm.tm_min, tm.tm_sec);
}

std::string NombreRfc2253(const X509_NAME* n) {
  BIO* b = BIO_new(BIO_s_mem());
  X509_NAME_print_ex(b, n, 0, XN_FLAG_RFC2253);
  char* p = nullptr;
  const long largo = BIO_get_mem_data(b, &p);
  std::string r(p, static_cast<std::size_t>(largo));
  BIO_free(b);
  return r;
}

std::string SerieDecimal(const X509* c) {
  BIGNUM* bn = ASN1_INTEGER_to_BN(X509_get0_serialNumber(c), nullptr);
  char* d = bn ? BN_bn2dec(bn) : nullptr;
  std::string r = d ? d : "0";
  OPENSSL_free(d);
  BN_free(bn);
  return r;
}

// A reference to an element of the document, canonicalised without the
// namespaces of its surroundings, so that a co-signature that puts the
// signature under a new root leaves it valid.
xmlNode* AnadeReferencia(xmlNode* firma, const std::string& uri, const char* tipo, const std::string& huella) {
  xmlNs* ds = EspacioDs(firma);
  xmlNode* si = Hijo(firma, kNsDs, "SignedInfo");
  xmlNode* ref = Nuevo(si, ds, "Reference");
  xmlNewProp(ref, X("URI"), X(uri.c_str()));
  if (tipo) xmlNewProp(ref, X("Type"), X(tipo));
  xmlNode* tr = Nuevo(Nuevo(ref, ds, "Transforms"), ds, "Transform");
  xmlNewProp(tr, X("Algorithm"), X(kExcC14n));
  xmlNewProp(Nuevo(ref, ds, "DigestMethod"), X("Algorithm"), X(huella.c_str()));
  Nuevo(ref, ds, "DigestValue");
  return ref;
}

// The XAdES qualifying properties of a new signature.
void AnadePropiedades(xmlNode* firma, const std::string& sufijo, X509* cert, const FirmanteSolicitado& s,
                      const std::string& huella, const std::string& idDatos) {
  xmlNs* ds = EspacioDs(firma);
  xmlNode* obj = Nuevo(firma, ds, "Object");
  xmlNode* qp = Nuevo(obj, nullptr, "QualifyingProperties");
  xmlNs* xa = xmlNewNs(qp, X(kNsXades), X("xades"));
  xmlSetNs(qp, xa);
  xmlNewProp(qp, X("Target"), X(("#Firma-" + sufijo).c_str()));
  xmlNode* sp = Nuevo(qp, xa, "SignedProperties");
  const std::string idProp = "PropiedadesFirmadas-" + sufijo;
  xmlNewProp(sp, X("Id"), X(idProp.c_str()));
  xmlNode* ssp = Nuevo(sp, xa, "SignedSignatureProperties");
  Nuevo(ssp, xa, "SigningTime", HoraUtc());

  const EVP_MD* md = Huella(huella);
  const std::string der = DerDe(cert);
  xmlNode* certNodo = Nuevo(Nuevo(ssp, xa, "SigningCertificate"), xa, "Cert");
  xmlNode* cd = Nuevo(certNodo, xa, "CertDigest");
  xmlNewProp(Nuevo(cd, ds, "DigestMethod"), X("Algorithm"), X(huella.c_str()));
  const std::string h = HuellaDatos(der, md);
  Nuevo(cd, ds, "DigestValue", Base64(reinterpret_cast<const unsigned char*>(h.data()), h.size()));
  xmlNode* is = Nuevo(certNodo, xa, "IssuerSerial");
  Nuevo(is, ds, "X509IssuerName", NombreRfc2253(X509_get_issuer_name(cert)));
  Nuevo(is, ds, "X509SerialNumber", SerieDecimal(cert));

  if (!s.ciudad.empty() || !s.provincia.empty() || !s.codigoPostal.empty() || !s.pais.empty()) {
    xmlNode* lugar = Nuevo(ssp, xa, "SignatureProductionPlace");
    if (!s.ciudad.empty()) Nuevo(lugar, xa, "City", Utf8(s.ciudad));
    if (!s.provincia.empty()) Nuevo(lugar, xa, "StateOrProvince", Utf8(s.provincia));
    if (!s.codigoPostal.empty()) Nuevo(lugar, xa, "PostalCode", Utf8(s.codigoPostal));
    if (!s.pais.empty()) Nuevo(lugar, xa, "CountryName", Utf8(s.pais));
  }
  if (!s.rol.empty()) Nuevo(Nuevo(Nuevo(ssp, xa, "SignerRole"), xa, "ClaimedRoles"), xa, "ClaimedRole", Utf8(s.rol));
  if (!s.compromiso.empty()) {
    xmlNode* sdop = Nuevo(sp, xa, "SignedDataObjectProperties");
    xmlNode* cti = Nuevo(sdop, xa, "CommitmentTypeIndication");
    Nuevo(Nuevo(cti, xa, "CommitmentTypeId"), xa, "Identifier", Utf8(s.compromiso));
    if (idDatos.empty()) Nuevo(cti, xa, "AllSignedDataObjects");
    else Nuevo(cti, xa, "ObjectReference", "#" + idDatos);
  }
  AnadeReferencia(firma, "#" + idProp, kTipoPropiedades, huella);
}

// The certificate in the signature's KeyInfo (created when the template has
// none).
void PonCertificado(xmlNode* firma, X509* cert) {
  xmlNs* ds = EspacioDs(firma);
  xmlNode* ki = Hijo(firma, kNsDs, "KeyInfo");
  if (!ki) {
    xmlNode* sv = Hijo(firma, kNsDs, "SignatureValue");
    ki = xmlNewDocNode(firma->doc, ds, X("KeyInfo"), nullptr);
    if (sv) xmlAddNextSibling(sv, ki);
    else xmlAddChild(firma, ki);
  }
  xmlNode* xd = Hijo(ki, kNsDs, "X509Data");
  if (!xd) xd = Nuevo(ki, ds, "X509Data");
  xmlNode* c = Hijo(xd, kNsDs, "X509Certificate");
  if (!c) c = Nuevo(xd, ds, "X509Certificate");
  const std::string der = DerDe(cert);
  xmlNodeSetContent(c, X(Base64(reinterpret_cast<const unsigned char*>(der.data()), der.size()).c_str()));
}

// The digest method of the template's first reference (SHA-256 when none).
std::string HuellaPlantilla(xmlNode* firma) {
  for (xmlNode* r : Referencias(firma))
    if (xmlNode* dm = Hijo(r, kNsDs, "DigestMethod")) return Atributo(dm, "Algorithm");
  return kSha256;
}

// An xmlsec key over an OpenSSL key, whose reference it takes (also when it
// fails: the key is then freed).
ClaveXmlPtr ClaveXml(EVP_PKEY* clave) {
  xmlSecKeyDataPtr datos = xmlSecOpenSSLEvpKeyAdopt(clave);
  if (!datos) {
    EVP_PKEY_free(clave);
    return nullptr;
  }
  ClaveXmlPtr k(xmlSecKeyCreate());
  if (!k || xmlSecKeySetValue(k.get(), datos) < 0) {
    xmlSecKeyDataDestroy(datos);
    return nullptr;
  }
  return k;
}

// What a reference may name: the same document; for the external detached
// kind also a file name, which only the request's data file answers (the
// one I/O callback registered).
xmlSecTransformUriType UrisAdmitidas(bool externa) {
  xmlSecTransformUriType r = xmlSecTransformUriTypeEmpty | xmlSecTransformUriTypeSameDocument;
  if (externa) r |= xmlSecTransformUriTypeLocal | xmlSecTransformUriTypeRemote;
  return r;
}

// Signs the ds:Signature node with the key.
bool FirmaNodo(xmlNode* firma, EVP_PKEY* clave, std::string& motivo) {
  std::string dup;
  if (!RegistraIds(firma->doc, dup)) {
    motivo = "identificador repetido en el documento: " + dup;
    return false;
  }
  CtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
  EVP_PKEY_up_ref(clave);
  ClaveXmlPtr k = ClaveXml(clave);
  if (!ctx || !k) {
    motivo = "no se ha podido preparar la clave";
    return false;
  }
  ctx->signKey = k.release();
  ctx->enabledReferenceUris = UrisAdmitidas(!t_uriDatos.empty());
  t_ultimoErrorXml.clear();
  if (xmlSecDSigCtxSign(ctx.get(), firma) < 0) {
    motivo = t_ultimoErrorXml.empty() ? "error de xmlsec" : t_ultimoErrorXml;
    return false;
  }
  return true;
}

// Looks the signature whose certificate has the DN up (exact text, or the
// same values in the same order).
xmlNode* FirmaDe(xmlNode* raiz, const std::string& dn) {
  for (xmlNode* f : Busca(raiz, kNsDs, "Signature")) {
    X509Ptr c = CertificadoDeFirma(f);
    if (c && MismoDN(SujetoCertificado(c.get()), dn)) return f;
  }
  return nullptr;
}

Respuesta Error(int estado, const std::string& texto) { return RespuestaError(estado, texto); }

// The signed data of an existing signature file must be the data file the
// user saw: a co-signature or countersignature never covers other data.
bool MismosDatos(xmlNode* raiz, int tipo, const std::string& rutaDatos, std::string& motivo) {
  if (tipo == kXadesDetachedExterna) return true;
  xmlNode* d = Documento(raiz, false);
  ContenidoDocumento c;
  if (!d || !LeeDocumentoFirmado(d, tipo, c)) {
    motivo = "el fichero de firma no contiene el documento firmado";
    return false;
  }
  std::string actual;
  if (EsImplicito(tipo)) {
    // The data carried and the data file compared block by block.
    Descriptor f(AbreNormal(rutaDatos, motivo));
    if (f.fd() < 0) return false;
    bool distinto = false, errorLectura = false;
    std::vector<char> leido;
    const bool decodificado = DecodificaDocumento(d, [&](const char* b, std::size_t n) {
      leido.resize(n);
      const ssize_t r = LeeBloque(f.fd(), leido.data(), n);
      errorLectura = r < 0;
      distinto = !errorLectura && (static_cast<std::size_t>(r) != n || std::memcmp(leido.data(), b, n) != 0);
      return !errorLectura && !distinto;
    });
    char sobra = 0;
    if (errorLectura) {
      motivo = "no se puede leer el fichero de datos";
      return false;
    }
    if (decodificado && LeeBloque(f.fd(), &sobra, 1) == 0) return true;
    if (!decodificado && !distinto) {
      motivo = "el fichero de firma no contiene el documento firmado";
      return false;
    }
  } else {
    if (!HuellaFichero(rutaDatos, c.md, actual)) {
      motivo = "no se puede leer el fichero de datos";
      return false;
    }
    if (actual == c.datos) return true;
  }
  motivo = "el fichero de datos no coincide con el documento firmado";
  return false;
}

}  // namespace

// --- Library start -------------------------------------------------------------

bool InicializaXmlSec() {
  static std::once_flag una;
  static bool ok = false;
  std::call_once(una, [] {
    xmlInitParser();
    xmlSetExternalEntityLoader(SinEntidadesExternas);
    xmlSetGenericErrorFunc(nullptr, ErrorLibXml);
    if (xmlSecInit() < 0 || xmlSecCheckVersion() != 1 || xmlSecCryptoAppInit(nullptr) < 0 ||
        xmlSecCryptoInit() < 0)
      return;
    xmlSecErrorsSetCallback(ErrorXmlSec);
    // Only the request's own data file can be opened through a URI.
    xmlSecIOCleanupCallbacks();
    if (xmlSecIORegisterCallbacks(CoincideUriDatos, AbreUriDatos, LeeUriDatos, CierraUriDatos) < 0) return;
    ok = true;
  });
  return ok;
}

void TerminaXmlSec() {
  xmlSecCryptoShutdown();
  xmlSecCryptoAppShutdown();
  xmlSecShutdown();
}

bool MismoDN(const std::string& a, const std::string& b) {
  if (a == b) return true;
  char va[450] = {};
  char vb[450] = {};
  quillexkr::ValoresDN(a.c_str(), va);
  quillexkr::ValoresDN(b.c_str(), vb);
  return va[0] != '\0' && std::memcmp(va, vb, sizeof va) == 0;
}

Respuesta RespuestaError(int estado, const std::string& texto) {
  Respuesta r;
  r.estado = estado;
  // Its names come from the request (a file's, a directory's): the text
  // is one line, whatever they hold.
  r.mensaje = "Error: " + qz::texto::Registrable(texto);
  return r;
}

std::string SujetoCertificado(X509* c) {
  const std::string der = DerDe(c);
  t_PropiedadCertificado* filas = nullptr;
  std::string r;
  if (ObtenerDatosCert(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &filas) > 0) {
    r = filas[0].valor;
    LiberarPROP(filas);
  }
  return r;
}

Respuesta FirmaXades(const Peticion& p, const FirmanteXml& firmante, const std::string& plantilla,
                     const std::string& nombreDatos) {
  const int tipo = p.tipo;
  if (tipo == 6 || tipo == 7) return Error(kEstadoPeticion, "tipo de firma no XAdES");
  if (p.salida.empty()) return Error(kEstadoPeticion, "la petición no indica el fichero de firma");
  if (p.firmantes.empty()) return Error(kEstadoPeticion, "la petición no indica el firmante");
  const FirmanteSolicitado& s = p.firmantes.front();

  std::string motivo;
  DocPtr tpl = LeeDocumento(plantilla, motivo);
  if (!tpl) return Error(kEstadoPlantilla, "plantilla XAdES no válida: " + motivo);
  std::vector<xmlNode*> firmasTpl = Busca(xmlDocGetRootElement(tpl.get()), kNsDs, "Signature");
  if (firmasTpl.size() != 1) return Error(kEstadoPlantilla, "la plantilla XAdES debe tener una firma");
  xmlNode* firmaTpl = firmasTpl.front();
  if (!Hijo(firmaTpl, kNsDs, "SignedInfo") || Referencias(firmaTpl).empty())
    return Error(kEstadoPlantilla, "la plantilla XAdES no tiene referencias");
  const std::string huella = HuellaPlantilla(firmaTpl);
  if (!Huella(huella)) return Error(kEstadoPlantilla, "algoritmo de huella no admitido: " + huella);

  const std::string sufijo = Sufijo();
  const std::string idFirma = "Firma-" + sufijo;
  const bool anade = !p.segundo.empty();
  const bool contrafirma = !s.dnContrafirma.empty();
  if (contrafirma && !anade) return Error(kEstadoPeticion, "no hay firma que contrafirmar");

  DocPtr doc;
  xmlNode* firma = nullptr;
  std::string idDatos;
  if (!anade) {
    // First signature: the template becomes the signature file.
    doc = std::move(tpl);
    firma = firmaTpl;
    xmlNode* documento = Documento(xmlDocGetRootElement(doc.get()), true);
    xmlNode* refDatos = Referencias(firma).front();
    if (tipo == kXadesDetachedExterna) {
      xmlSetProp(refDatos, X("URI"), X(UriDeNombre(nombreDatos).c_str()));
      if (documento) return Error(kEstadoPlantilla, "la plantilla no es de firma separada externa");
    } else {
      if (!documento) return Error(kEstadoPlantilla, "la plantilla no tiene el elemento del documento");
      idDatos = std::string(kIdDocumento) + "-" + sufijo;
      std::string datos;
      if (EsImplicito(tipo)) {
        Descriptor f(AbreNormal(p.fichero, motivo));
        if (f.fd() < 0) return Error(kEstadoFichero, motivo);
        xmlNode* texto = NodoBase64(doc.get(), f.fd(), motivo);
        if (!texto) return Error(kEstadoFichero, p.fichero + ": " + motivo);
        xmlNodeSetContent(documento, nullptr);
        xmlAddChild(documento, texto);
      } else {
        const std::string alg = kSha256;
        if (!HuellaFichero(p.fichero, Huella(alg), datos)) return Error(kEstadoFichero, "no se puede leer " + p.fichero);
        xmlNode* h = Hijo(documento, kNsQz, "HuellaDocumento");
        if (!h) {
          xmlNs* qz = xmlSearchNsByHref(doc.get(), documento, X(kNsQz));
          if (!qz) qz = xmlNewNs(documento, X(kNsQz), X("qzx"));
          h = Nuevo(documento, qz, "HuellaDocumento");
        }
        xmlSetProp(h, X("Algoritmo"), X(alg.c_str()));
        xmlSetProp(h, X("Nombre"), X(Utf8(nombreDatos).c_str()));
        xmlNodeSetContent(h, X(Base64(reinterpret_cast<const unsigned char*>(datos.data()), datos.size()).c_str()));
      }
      xmlSetProp(documento, X("Id"), X(idDatos.c_str()));
      bool referido = false;
      for (xmlNode* r : Referencias(firma)) {
        const std::string uri = Atributo(r, "URI");
        if (uri == std::string("#") + kIdDocumento) {
          xmlSetProp(r, X("URI"), X(("#" + idDatos).c_str()));
          referido = true;
        } else if (tipo == 5 && TieneAtributo(r, "URI") && uri.empty()) {
          referido = true;
        }
      }
      if (!referido) return Error(kEstadoPlantilla, "la plantilla no firma el documento");
    }
  } else {
    // A further signature over the document of an existing file.
    Descriptor f(AbreNormal(p.segundo, motivo));
    if (f.fd() < 0) return Error(kEstadoFichero, motivo);
    doc = LeeFirmaXml(f.fd(), motivo);
    if (!doc) return Error(kEstadoFichero, "fichero de firma no válido: " + motivo);
    xmlNode* raiz = xmlDocGetRootElement(doc.get());
    if (!MismosDatos(raiz, tipo, p.fichero, motivo)) return Error(kEstadoFichero, motivo);
    firma = xmlDocCopyNode(firmaTpl, doc.get(), 1);
    // The template's own document holder stays out: the document is there.
    if (xmlNode* sobra = Documento(firma, true)) {
      xmlUnlinkNode(sobra);
      xmlFreeNode(sobra);
    }
    if (contrafirma) {
      xmlNode* objetivo = FirmaDe(raiz, s.dnContrafirma);
      if (!objetivo) {
        xmlFreeNode(firma);
        return Error(kEstadoCertificado, "no hay firma de " + s.dnContrafirma + " que contrafirmar");
      }
      xmlNode* sv = Hijo(objetivo, kNsDs, "SignatureValue");
      if (!sv) {
        xmlFreeNode(firma);
        return Error(kEstadoFichero, "la firma a contrafirmar no tiene valor");
      }
      if (Atributo(sv, "Id").empty()) xmlSetProp(sv, X("Id"), X(("ValorFirma-" + Sufijo()).c_str()));
      // Only the countersigned value is referenced.
      for (xmlNode* r : Referencias(firma)) {
        xmlUnlinkNode(r);
        xmlFreeNode(r);
      }
      AnadeReferencia(firma, "#" + Atributo(sv, "Id"), kTipoContrafirma, huella);
      // Into the unsigned properties of the countersigned signature.
      xmlNode* qp = nullptr;
      for (xmlNode* o = objetivo->children; o && !qp; o = o->next)
        if (Es(o, kNsDs, "Object")) qp = Hijo(o, kNsXades, "QualifyingProperties");
      if (!qp) {
        xmlFreeNode(firma);
        return Error(kEstadoFichero, "la firma a contrafirmar no es XAdES");
      }
      xmlNs* xa = xmlSearchNsByHref(doc.get(), qp, X(kNsXades));
      xmlNode* up = Hijo(qp, kNsXades, "UnsignedProperties");
      if (!up) up = Nuevo(qp, xa, "UnsignedProperties");
      xmlNode* usp = Hijo(up, kNsXades, "UnsignedSignatureProperties");
      if (!usp) usp = Nuevo(up, xa, "UnsignedSignatureProperties");
      xmlAddChild(Nuevo(usp, xa, "CounterSignature"), firma);
    } else {
      xmlNode* refDatos = Referencias(firma).front();
      if (tipo == kXadesDetachedExterna) {
        xmlSetProp(refDatos, X("URI"), X(UriDeNombre(nombreDatos).c_str()));
      } else if (tipo != 5) {
        xmlNode* documento = Documento(raiz, false);
        idDatos = Atributo(documento, "Id");
        xmlSetProp(refDatos, X("URI"), X(("#" + idDatos).c_str()));
      }
      // A file whose root is a signature gets a root that holds them all; it
      // declares no namespace, so no signature's canonical form changes.
      if (Es(raiz, kNsDs, "Signature")) {
        xmlNode* nueva = xmlNewDocNode(doc.get(), nullptr, X("Firmas"), nullptr);
        xmlUnlinkNode(raiz);
        xmlDocSetRootElement(doc.get(), nueva);
        xmlAddChild(nueva, raiz);
        raiz = nueva;
      }
      xmlAddChild(raiz, firma);
    }
  }

  xmlSetProp(firma, X("Id"), X(idFirma.c_str()));
  if (xmlNode* sv = Hijo(firma, kNsDs, "SignatureValue")) xmlSetProp(sv, X("Id"), X(("ValorFirma-" + sufijo).c_str()));
  AnadePropiedades(firma, sufijo, firmante.certificado, s, huella, idDatos);
  PonCertificado(firma, firmante.certificado);

  // An external reference is read from the data file only.
  t_uriDatos = tipo == kXadesDetachedExterna ? UriDeNombre(nombreDatos) : std::string();
  t_rutaDatos = p.fichero;
  const bool firmado = FirmaNodo(firma, firmante.clave, motivo);
  t_uriDatos.clear();
  if (!firmado) return Error(kEstadoInterno, "no se ha podido firmar: " + motivo);

  int error = 0;
  if (!EscribeAparte(p.salida, [&](int fd) { return GuardaDocumento(doc.get(), fd); }, error))
    return Error(kEstadoFichero, "no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(error));
  return {};
}

// --- Verification -------------------------------------------------------------

namespace {

struct Politica {
  std::vector<std::string> firmas;
  std::vector<std::string> huellas;
};

bool LeePolitica(const std::string& texto, Politica& pol, std::string& motivo) {
  if (texto.empty()) {
    pol.firmas.assign(std::begin(kFirmasAdmitidas), std::end(kFirmasAdmitidas));
    pol.huellas.assign(std::begin(kHuellasAdmitidas), std::end(kHuellasAdmitidas));
    return true;
  }
  DocPtr d = LeeDocumento(texto, motivo);
  xmlNode* raiz = d ? xmlDocGetRootElement(d.get()) : nullptr;
  if (!Es(raiz, kNsQz, "PoliticaFirma")) {
    if (motivo.empty()) motivo = "no es una política de firma";
    return false;
  }
  for (xmlNode* n : Busca(raiz->children, kNsQz, "AlgoritmoFirma")) pol.firmas.push_back(Contenido(n));
  for (xmlNode* n : Busca(raiz->children, kNsQz, "AlgoritmoHuella")) pol.huellas.push_back(Contenido(n));
  if (pol.firmas.empty() || pol.huellas.empty()) {
    motivo = "la política no admite ningún algoritmo";
    return false;
  }
  return true;
}

bool Contiene(const std::vector<std::string>& v, const std::string& s) {
  for (const std::string& e : v)
    if (e == s) return true;
  return false;
}

// The XAdES-BES checks of one signature: signed properties that the
// signature covers and that name the certificate of its KeyInfo.
bool CompruebaPropiedades(xmlNode* firma, X509* cert, std::string& motivo) {
  const std::string idFirma = Atributo(firma, "Id");
  xmlNode* qp = nullptr;
  for (xmlNode* o = firma->children; o && !qp; o = o->next)
    if (Es(o, kNsDs, "Object")) qp = Hijo(o, kNsXades, "QualifyingProperties");
  xmlNode* sp = Hijo(qp, kNsXades, "SignedProperties");
  if (!qp || !sp || (!idFirma.empty() && Atributo(qp, "Target") != "#" + idFirma)) {
    motivo = "no es una firma XAdES (faltan las propiedades firmadas)";
    return false;
  }
  bool cubiertas = false;
  for (xmlNode* r : Referencias(firma))
    if (Atributo(r, "Type") == kTipoPropiedades && Atributo(r, "URI") == "#" + Atributo(sp, "Id")) cubiertas = true;
  if (!cubiertas || Atributo(sp, "Id").empty()) {
    motivo = "las propiedades XAdES no están firmadas";
    return false;
  }
  xmlNode* ssp = Hijo(sp, kNsXades, "SignedSignatureProperties");
  xmlNode* sc = Hijo(ssp, kNsXades, "SigningCertificate");
  if (!Hijo(ssp, kNsXades, "SigningTime") || !sc) {
    motivo = "faltan la hora o el certificado de firma en las propiedades XAdES";
    return false;
  }
  const std::string der = DerDe(cert);
  for (xmlNode* c = sc->children; c; c = c->next) {
    if (!Es(c, kNsXades, "Cert")) continue;
    xmlNode* cd = Hijo(c, kNsXades, "CertDigest");
    const EVP_MD* md = Huella(Atributo(Hijo(cd, kNsDs, "DigestMethod"), "Algorithm"));
    std::string valor;
    if (md && DeBase64(Contenido(Hijo(cd, kNsDs, "DigestValue")), valor) && valor == HuellaDatos(der, md)) return true;
  }
  motivo = "el certificado de firma no es el de las propiedades XAdES";
  return false;
}

// What a signature must sign: the document (or the data file), or, for a
// countersignature, the value of the signature it countersigns.
bool CompruebaAlcance(xmlNode* firma, int tipo, const std::string& idDatos, const std::string& uriDatos,
                      std::string& motivo) {
  xmlNode* padre = firma->parent;
  if (Es(padre, kNsXades, "CounterSignature")) {
    xmlNode* objetivo = padre;
    while (objetivo && !Es(objetivo, kNsDs, "Signature")) objetivo = objetivo->parent;
    xmlNode* sv = Hijo(objetivo, kNsDs, "SignatureValue");
    const std::string id = sv ? Atributo(sv, "Id") : std::string();
    for (xmlNode* r : Referencias(firma))
      if (!id.empty() && Atributo(r, "URI") == "#" + id) return true;
    motivo = "la contrafirma no firma el valor de la firma contrafirmada";
    return false;
  }
  for (xmlNode* r : Referencias(firma)) {
    if (Atributo(r, "Type") == kTipoPropiedades) continue;
    const std::string uri = Atributo(r, "URI");
    if (tipo == 5 && TieneAtributo(r, "URI") && uri.empty()) return true;
    if (tipo == kXadesDetachedExterna && uri == uriDatos) return true;
    if (tipo != 2 && tipo != 5 && !idDatos.empty() && uri == "#" + idDatos) return true;
  }
  motivo = "la firma no firma el documento";
  return false;
}

bool CompruebaAlgoritmos(xmlNode* firma, const Politica& pol, std::string& motivo) {
  xmlNode* si = Hijo(firma, kNsDs, "SignedInfo");
  const std::string metodo = Atributo(Hijo(si, kNsDs, "SignatureMethod"), "Algorithm");
  if (!Contiene(pol.firmas, metodo)) {
    motivo = "algoritmo de firma no admitido: " + metodo;
    return false;
  }
  for (xmlNode* r : Referencias(firma)) {
    const std::string h = Atributo(Hijo(r, kNsDs, "DigestMethod"), "Algorithm");
    if (!Contiene(pol.huellas, h)) {
      motivo = "algoritmo de huella no admitido: " + h;
      return false;
    }
  }
  return true;
}

// The transforms a reference may use: canonicalisations, the enveloped
// signature, base64 and XPath filters, and the digests; never XSLT or
// anything that reads from elsewhere.
void LimitaTransformaciones(xmlSecDSigCtx* ctx) {
  const xmlSecTransformId canonicas[] = {
      xmlSecTransformInclC14NId,   xmlSecTransformInclC14NWithCommentsId, xmlSecTransformInclC14N11Id,
      xmlSecTransformInclC14N11WithCommentsId, xmlSecTransformExclC14NId, xmlSecTransformExclC14NWithCommentsId,
  };
  for (xmlSecTransformId t : canonicas) {
    xmlSecDSigCtxEnableReferenceTransform(ctx, t);
    xmlSecDSigCtxEnableSignatureTransform(ctx, t);
  }
  const xmlSecTransformId referencias[] = {
      xmlSecTransformEnvelopedId, xmlSecTransformBase64Id, xmlSecTransformXPathId, xmlSecTransformXPath2Id,
      xmlSecTransformSha1Id,      xmlSecTransformSha256Id, xmlSecTransformSha384Id, xmlSecTransformSha512Id,
  };
  for (xmlSecTransformId t : referencias) xmlSecDSigCtxEnableReferenceTransform(ctx, t);
  const xmlSecTransformId firmas[] = {
      xmlSecTransformRsaSha1Id,     xmlSecTransformRsaSha256Id,   xmlSecTransformRsaSha384Id,
      xmlSecTransformRsaSha512Id,   xmlSecTransformEcdsaSha256Id, xmlSecTransformEcdsaSha384Id,
      xmlSecTransformEcdsaSha512Id,
  };
  for (xmlSecTransformId t : firmas) xmlSecDSigCtxEnableSignatureTransform(ctx, t);
}

bool VerificaNodo(xmlNode* firma, X509* cert, int tipo, std::string& motivo) {
  CtxPtr ctx(xmlSecDSigCtxCreate(nullptr));
  EVP_PKEY* publica = X509_get_pubkey(cert);
  ClaveXmlPtr k = publica ? ClaveXml(publica) : nullptr;
  if (!ctx || !k) {
    motivo = "el certificado no tiene una clave pública utilizable";
    return false;
  }
  ctx->signKey = k.release();
  ctx->enabledReferenceUris = UrisAdmitidas(tipo == kXadesDetachedExterna);
  LimitaTransformaciones(ctx.get());
  t_ultimoErrorXml.clear();
  if (xmlSecDSigCtxVerify(ctx.get(), firma) < 0) {
    motivo = t_ultimoErrorXml.empty() ? "la firma no se puede procesar" : t_ultimoErrorXml;
    return false;
  }
  if (ctx->status != xmlSecDSigStatusSucceeded) {
    motivo = "el valor de la firma o una huella no coincide";
    return false;
  }
  return true;
}

}  // namespace

Respuesta VerificaXades(const Peticion& p, const std::string& textoPolitica, const std::string& nombreDatos) {
  const int tipo = p.tipo;
  if (tipo == 6 || tipo == 7) return Error(kEstadoPeticion, "tipo de firma no XAdES");
  Politica pol;
  std::string motivo;
  if (!LeePolitica(textoPolitica, pol, motivo)) return Error(kEstadoPlantilla, "política XAdES no válida: " + motivo);

  DocPtr doc;
  {
    Descriptor f(AbreNormal(p.fichero, motivo));
    if (f.fd() < 0) return Error(kEstadoFichero, motivo);
    doc = LeeFirmaXml(f.fd(), motivo);
  }
  if (!doc) return Error(kEstadoFirmaIncorrecta, "fichero de firma no válido: " + motivo);
  std::string dup;
  if (!RegistraIds(doc.get(), dup)) return Error(kEstadoFirmaIncorrecta, "identificador repetido en la firma: " + dup);
  xmlNode* raiz = xmlDocGetRootElement(doc.get());
  std::vector<xmlNode*> firmas = Busca(raiz, kNsDs, "Signature");
  if (firmas.empty()) return Error(kEstadoFirmaIncorrecta, "el fichero no contiene firmas");

  Respuesta r;
  // The signers, in document order, whatever the outcome.
  std::vector<X509Ptr> certs;
  for (xmlNode* f : firmas) {
    certs.push_back(CertificadoDeFirma(f));
    r.dns.push_back(certs.back() ? SujetoCertificado(certs.back().get()) : std::string());
  }

  // The document the signatures must cover.
  xmlNode* documento = tipo == kXadesDetachedExterna ? nullptr : Documento(raiz, false);
  const std::string idDatos = documento ? Atributo(documento, "Id") : std::string();
  ContenidoDocumento contenido;
  if (tipo != 2 && (!documento || !LeeDocumentoFirmado(documento, tipo, contenido))) {
    r.estado = kEstadoFirmaIncorrecta;
    r.mensaje = "Error: el fichero de firma no contiene el documento firmado";
    return r;
  }
  const std::string datosSeparados = p.segundo;
  if ((tipo == kXadesDetachedExterna || EsExplicito(tipo)) && datosSeparados.empty()) {
    r.estado = kEstadoPeticion;
    r.mensaje = "Error: la petición no indica el fichero de datos";
    return r;
  }
  if (EsExplicito(tipo)) {
    std::string actual;
    if (!HuellaFichero(datosSeparados, contenido.md, actual)) {
      r.estado = kEstadoFichero;
      r.mensaje = "Error: no se puede leer " + datosSeparados;
      return r;
    }
    if (actual != contenido.datos) {
      r.estado = kEstadoFirmaIncorrecta;
      r.mensaje = "Error: el fichero de datos no coincide con el firmado";
      return r;
    }
  }
  const std::string uriDatos = tipo == kXadesDetachedExterna ? UriDeNombre(nombreDatos) : std::string();
  if (tipo == kXadesDetachedExterna && !qz::ficheros::EsFichero(datosSeparados)) {
    r.estado = kEstadoFichero;
    r.mensaje = "Error: no se puede leer " + datosSeparados;
    return r;
  }

  for (std::size_t i = 0; i < firmas.size(); ++i) {
    xmlNode* f = firmas[i];
    X509* cert = certs[i].get();
    const std::string quien = r.dns[i].empty() ? std::string("firma ") + std::to_string(i + 1) : r.dns[i];
    bool ok = cert != nullptr;
    if (!ok) motivo = "la firma no lleva el certificado del firmante";
    ok = ok && CompruebaAlgoritmos(f, pol, motivo) && CompruebaAlcance(f, tipo, idDatos, uriDatos, motivo) &&
         CompruebaPropiedades(f, cert, motivo);
    if (ok) {
      t_uriDatos = uriDatos;
      t_rutaDatos = datosSeparados;
      ok = VerificaNodo(f, cert, tipo, motivo);
      t_uriDatos.clear();
    }
    if (!ok) {
      r.estado = kEstadoFirmaIncorrecta;
      r.mensaje = "Error: firma incorrecta de " + quien + ": " + motivo;
      return r;
    }
    if (p.revocacion == 3) {
      KR_CERT_ID id{};
      const std::string der = DerDe(cert);
      int v = CrearCertID(reinterpret_cast<const unsigned char*>(der.data()), static_cast<int>(der.size()), &id);
      if (v == 1) v = ValidarCertificadoIDCRL(&id);
      LiberarIdentificador(&id);
      if (v < 0) {
        r.estado = kEstadoCertificado;
        std::string texto = ObtenerTextoError();
        texto = texto.substr(0, texto.find('\n'));
        r.mensaje = "Error: el certificado de " + quien + " no es válido: " + texto;
        return r;
      }
    }
  }

  // The signed data, once every signature proved good, decoded straight
  // into its file (or only checked when nobody asked for it).
  if (EsImplicito(tipo)) {
    bool decodificado = false, noEscrito = false;
    int error = 0;
    auto extrae = [&](int fd) {
      decodificado = DecodificaDocumento(documento, [&](const char* b, std::size_t n) {
        if (fd < 0 || EscribeTodo(fd, b, n)) return true;
        noEscrito = true;
        return false;
      });
      return decodificado;
    };
    const bool hecho = p.salida.empty() ? extrae(-1) : EscribeAparte(p.salida, extrae, error);
    if (!hecho && !decodificado && !noEscrito) {
      r.estado = kEstadoFirmaIncorrecta;
      r.mensaje = "Error: el fichero de firma no contiene el documento firmado";
      return r;
    }
    if (!hecho) {
      r.estado = kEstadoFichero;
      r.mensaje = "Error: no se puede escribir " + p.salida + ": " + qz::texto::TextoErrno(error);
      return r;
    }
  }
  return r;
}

}  // namespace qz::servicioxml
