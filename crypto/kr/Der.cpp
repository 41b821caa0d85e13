#include "crypto/kr/Der.h"

#include <openssl/crypto.h>

#include <climits>
#include <cstring>

namespace qz::kr::der {

namespace {

constexpr int kProfundidadMaxima = 64;

bool LeeProfundo(std::string_view d, Tlv& t, int profundidad) {
  if (profundidad > kProfundidadMaxima || d.size() < 2) return false;
  const auto* b = reinterpret_cast<const unsigned char*>(d.data());
  std::size_t i = 0;
  t.tag = b[i++];
  if ((t.tag & 0x1f) == 0x1f) {  // high tag number: base-128 continuation bytes
    while (i < d.size() && (b[i] & 0x80)) ++i;
    if (++i > d.size()) return false;
  }
  if (i >= d.size()) return false;
  const unsigned char l = b[i++];
  if (l == 0x80) {
    if (!(t.tag & 0x20)) return false;  // indefinite length needs a constructed encoding
    const std::size_t inicio = i;
    for (;;) {
      if (d.size() - i < 2) return false;
      if (b[i] == 0 && b[i + 1] == 0) break;
      Tlv hijo;
      if (!LeeProfundo(d.substr(i), hijo, profundidad + 1)) return false;
      i += hijo.crudo.size();
    }
    t.indefinida = true;
    t.contenido = d.substr(inicio, i - inicio);
    t.crudo = d.substr(0, i + 2);
    return true;
  }
  std::size_t n = l;
  if (l & 0x80) {
    const int bytes = l & 0x7f;
    if (bytes > 4 || d.size() - i < static_cast<std::size_t>(bytes)) return false;
    n = 0;
    for (int k = 0; k < bytes; ++k) n = (n << 8) | b[i++];
  }
  if (d.size() - i < n) return false;
  t.indefinida = false;
  t.contenido = d.substr(i, n);
  t.crudo = d.substr(0, i + n);
  return true;
}

// Content octets of an OCTET STRING, joining the pieces of a constructed one.
bool Octetos(const Tlv& t, std::string_view& primitivo, std::string& troceado, int profundidad = 0) {
  if (t.tag == 0x04) {
    if (troceado.empty() && primitivo.empty() && profundidad == 0) primitivo = t.contenido;
    else troceado.append(t.contenido);
    return true;
  }
  if (t.tag != 0x24 || profundidad > kProfundidadMaxima) return false;
  std::vector<Tlv> trozos;
  if (!Hijos(t, trozos)) return false;
  for (const auto& trozo : trozos)
    if (!Octetos(trozo, primitivo, troceado, profundidad + 1)) return false;
  return true;
}

std::string Cabecera(unsigned char tag, std::size_t n) {
  std::string h(1, static_cast<char>(tag));
  if (n < 0x80) {
    h += static_cast<char>(n);
    return h;
  }
  unsigned char bytes[8];
  int k = 0;
  for (std::size_t v = n; v; v >>= 8) bytes[k++] = static_cast<unsigned char>(v & 0xff);
  h += static_cast<char>(0x80 | k);
  while (k) h += static_cast<char>(bytes[--k]);
  return h;
}

constexpr std::string_view kOidFirmado("\x06\x09\x2a\x86\x48\x86\xf7\x0d\x01\x07\x02", 11);

}  // namespace

bool Lee(std::string_view datos, Tlv& t) { return LeeProfundo(datos, t, 0); }

bool Hijos(const Tlv& t, std::vector<Tlv>& hijos) {
  hijos.clear();
  std::string_view resto = t.contenido;
  while (!resto.empty()) {
    Tlv h;
    if (!Lee(resto, h)) return false;
    hijos.push_back(h);
    resto.remove_prefix(h.crudo.size());
  }
  return true;
}

bool EsContentInfo(std::string_view datos) {
  Tlv ci;
  std::vector<Tlv> h;
  if (!Lee(datos, ci) || ci.crudo.size() != datos.size() || ci.tag != 0x30 || !Hijos(ci, h)) return false;
  // contentType: an OID under pkcs-7 (1.2.840.113549.1.7); content: [0].
  return !h.empty() && h.size() <= 2 && h[0].tag == 0x06 && h[0].contenido.size() == 9 &&
         h[0].contenido.substr(0, 8) == kOidFirmado.substr(2, 8) && (h.size() == 1 || h[1].tag == 0xa0);
}

bool AnalizaFirma(std::string_view datos, PartesFirma& p) {
  if (!EsContentInfo(datos)) return false;
  Tlv ci, sd;
  std::vector<Tlv> h, explicito, campos;
  Lee(datos, ci);
  Hijos(ci, h);
  if (h.size() != 2 || h[0].crudo != kOidFirmado || !Hijos(h[1], explicito) || explicito.size() != 1) return false;
  sd = explicito[0];
  if (sd.tag != 0x30 || !Hijos(sd, campos) || campos.size() < 4) return false;
  p = PartesFirma{};
  p.tipo = h[0].crudo;
  std::size_t i = 0;
  if (campos[i].tag != 0x02) return false;
  p.version = campos[i++].crudo;
  std::vector<Tlv> hijos;
  if (campos[i].tag != 0x31 || !Hijos(campos[i], hijos)) return false;
  for (const auto& a : hijos) p.algoritmos.push_back(a.crudo);
  ++i;
  if (campos[i].tag != 0x30 || !Hijos(campos[i], hijos) || hijos.empty() || hijos[0].tag != 0x06) return false;
  p.encapsulado = campos[i++].crudo;
  p.tipoContenido = hijos[0].crudo;
  if (hijos.size() > 1) {
    std::vector<Tlv> dentro;
    if (hijos[1].tag != 0xa0 || !Hijos(hijos[1], dentro) || dentro.size() != 1 ||
        !Octetos(dentro[0], p.contenido, p.contenidoTroceado))
      return false;
    p.tieneContenido = true;
  }
  if (i < campos.size() && campos[i].tag == 0xa0) {
    if (!Hijos(campos[i], hijos)) return false;
    for (const auto& c : hijos) p.certificados.push_back(c.crudo);
    ++i;
  }
  if (i < campos.size() && campos[i].tag == 0xa1) p.crls = campos[i++].crudo;
  if (i + 1 != campos.size() || campos[i].tag != 0x31 || !Hijos(campos[i], hijos)) return false;
  for (const auto& f : hijos) p.firmantes.push_back(f.crudo);
  return true;
}

namespace {

// The identifier and definite length at `pos` (low tag numbers only); `pos`
// moves past them. The content itself need not be in `d`.
bool LeeCabecera(std::string_view d, std::size_t& pos, unsigned char tag, std::size_t& largo) {
  if (d.size() < pos + 2 || static_cast<unsigned char>(d[pos]) != tag) return false;
  const auto l = static_cast<unsigned char>(d[pos + 1]);
  pos += 2;
  largo = l;
  if (l & 0x80) {
    const int bytes = l & 0x7f;
    if (bytes == 0 || bytes > 4 || d.size() < pos + static_cast<std::size_t>(bytes)) return false;
    largo = 0;
    for (int k = 0; k < bytes; ++k) largo = (largo << 8) | static_cast<unsigned char>(d[pos++]);
  }
  return true;
}

// A whole TLV of `tag` at `pos`, which moves past it.
bool LeeEntero(std::string_view d, std::size_t& pos, unsigned char tag, Tlv& t) {
  if (pos >= d.size() || !Lee(d.substr(pos), t) || t.tag != tag) return false;
  pos += t.crudo.size();
  return true;
}

}  // namespace

bool LocalizaContenido(std::string_view cabeza, std::size_t total, PartesFirma& p, std::size_t& inicio,
                       std::size_t& largo) {
  p = PartesFirma{};
  std::size_t pos = 0, n = 0;
  Tlv t;
  std::vector<Tlv> hijos;
  // ContentInfo, [0] and SignedData all end where the message ends.
  if (!LeeCabecera(cabeza, pos, 0x30, n) || pos + n != total || !LeeEntero(cabeza, pos, 0x06, t) ||
      t.crudo != kOidFirmado)
    return false;
  p.tipo = t.crudo;
  if (!LeeCabecera(cabeza, pos, 0xa0, n) || pos + n != total || !LeeCabecera(cabeza, pos, 0x30, n) ||
      pos + n != total || !LeeEntero(cabeza, pos, 0x02, t))
    return false;
  p.version = t.crudo;
  if (!LeeEntero(cabeza, pos, 0x31, t) || !Hijos(t, hijos)) return false;
  for (const auto& a : hijos) p.algoritmos.push_back(a.crudo);
  if (!LeeCabecera(cabeza, pos, 0x30, n)) return false;
  const std::size_t finEncapsulado = pos + n;
  if (!LeeEntero(cabeza, pos, 0x06, t)) return false;
  p.tipoContenido = t.crudo;
  if (!LeeCabecera(cabeza, pos, 0xa0, n) || pos + n != finEncapsulado || !LeeCabecera(cabeza, pos, 0x04, n) ||
      pos + n != finEncapsulado || finEncapsulado > total)
    return false;
  p.tieneContenido = true;
  inicio = pos;
  largo = n;
  return true;
}

bool CompletaCola(std::string_view cola, PartesFirma& p) {
  std::size_t pos = 0;
  Tlv t;
  std::vector<Tlv> hijos;
  if (pos < cola.size() && static_cast<unsigned char>(cola[pos]) == 0xa0) {
    if (!LeeEntero(cola, pos, 0xa0, t) || !Hijos(t, hijos)) return false;
    for (const auto& c : hijos) p.certificados.push_back(c.crudo);
  }
  if (pos < cola.size() && static_cast<unsigned char>(cola[pos]) == 0xa1) {
    if (!LeeEntero(cola, pos, 0xa1, t)) return false;
    p.crls = t.crudo;
  }
  if (!LeeEntero(cola, pos, 0x31, t) || pos != cola.size() || !Hijos(t, hijos)) return false;
  for (const auto& f : hijos) p.firmantes.push_back(f.crudo);
  return true;
}

std::string_view OidDeAlgoritmo(std::string_view algoritmo) {
  Tlv a;
  std::vector<Tlv> h;
  if (!Lee(algoritmo, a) || !Hijos(a, h) || h.empty() || h[0].tag != 0x06) return {};
  return h[0].crudo;
}

void Piezas::Vista(std::string_view v) {
  piezas_.push_back(v);
  total_ += v.size();
}

void Piezas::Propia(std::string s) {
  propias_.push_back(std::move(s));
  Vista(propias_.back());
}

void Piezas::Envuelve(std::size_t desde, std::size_t totalAntes, unsigned char tag) {
  propias_.push_back(Cabecera(tag, total_ - totalAntes));
  piezas_.insert(piezas_.begin() + static_cast<std::ptrdiff_t>(desde), propias_.back());
  total_ += propias_.back().size();
}

Piezas Compone(const PartesFirma& p, Contenido modo, std::string_view contenido) {
  Piezas s;
  s.Vista(p.tipo);
  // [0] EXPLICIT and the SignedData SEQUENCE start at the same piece.
  const std::size_t iniSd = s.Numero(), totalSd = s.Total();
  s.Vista(p.version);
  std::size_t ini = s.Numero(), total = s.Total();
  for (auto a : p.algoritmos) s.Vista(a);
  s.Envuelve(ini, total, 0x31);
  if (modo == Contenido::Conserva) {
    s.Vista(p.encapsulado);
  } else {
    const std::size_t iniEnc = s.Numero(), totalEnc = s.Total();
    s.Vista(p.tipoContenido);
    if (modo == Contenido::Nuevo) {
      const std::size_t iniCont = s.Numero(), totalCont = s.Total();
      s.Propia(Cabecera(0x04, contenido.size()));
      s.Vista(contenido);
      s.Envuelve(iniCont, totalCont, 0xa0);
    }
    s.Envuelve(iniEnc, totalEnc, 0x30);
  }
  if (!p.certificados.empty()) {
    ini = s.Numero();
    total = s.Total();
    for (auto c : p.certificados) s.Vista(c);
    s.Envuelve(ini, total, 0xa0);
  }
  if (!p.crls.empty()) s.Vista(p.crls);
  ini = s.Numero();
  total = s.Total();
  for (auto f : p.firmantes) s.Vista(f);
  s.Envuelve(ini, total, 0x31);
  s.Envuelve(iniSd, totalSd, 0x30);
  s.Envuelve(iniSd, totalSd, 0xa0);
  s.Envuelve(0, 0, 0x30);
  return s;
}

unsigned char* Ensambla(const PartesFirma& p, Contenido modo, std::string_view contenido, std::size_t& longitud) {
  const Piezas s = Compone(p, modo, contenido);
  longitud = s.Total();
  if (longitud > static_cast<std::size_t>(INT_MAX)) return nullptr;
  auto* r = static_cast<unsigned char*>(OPENSSL_malloc(longitud ? longitud : 1));
  if (!r) return nullptr;
  unsigned char* d = r;
  for (auto v : s.Lista()) {
    if (!v.data() && !v.empty()) {  // bytes that are not in memory cannot be assembled here
      OPENSSL_free(r);
      return nullptr;
    }
    if (!v.empty()) std::memcpy(d, v.data(), v.size());
    d += v.size();
  }
  return r;
}

}  // namespace qz::kr::der
