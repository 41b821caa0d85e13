/*
 * Turns a request body into a Peticion and a Respuesta into a reply frame. Decoding checks the
 * size, takes fixed header bytes, then moves a Lector's cursor through the tagged items until the
 * body ends. Any failure drops the whole request with a reason, so a partly filled Peticion never
 * gets out. Encoding cuts texts to the protocol's limits and builds the body first, because the
 * length in front depends on it.
 */
#include "tools/ServicioFirmaXml/Protocolo.h"

namespace qz::servicioxml {

namespace {

constexpr std::size_t kCabecera = 17;
// The widths of the client's fields, terminator excluded.
constexpr std::size_t kMaxRuta = 1023;
constexpr std::size_t kMaxTexto6 = 1023;

class Lector {
 public:
  explicit Lector(std::string_view d) : d_(d) {}
  bool Fin() const { return pos_ >= d_.size(); }
  bool Byte(std::uint8_t& b) {
    if (pos_ >= d_.size()) return false;
    b = static_cast<std::uint8_t>(d_[pos_++]);
    return true;
  }
  // Reads a 16-bit big-endian length and that many bytes. With a maximum of 449, length bytes 01
  // C1 pass and 01 C2 (450) fail. Comparing against the bytes left, not adding to pos_, keeps the
  // unsigned arithmetic from wrapping. A failure may leave the cursor past the length, so the
  // caller must stop reading.
  bool Texto(std::string& t, std::size_t maximo) {
    if (d_.size() - pos_ < 2) return false;
    const std::size_t n = std::size_t(static_cast<unsigned char>(d_[pos_])) << 8 |
                          static_cast<unsigned char>(d_[pos_ + 1]);
    pos_ += 2;
    if (n > maximo || d_.size() - pos_ < n) return false;
    t.assign(d_.substr(pos_, n));
    pos_ += n;
    // Stays set once raised, so a NUL counts even in a text the decoder reads and discards.
    conNulo_ = conNulo_ || t.find('\0') != std::string::npos;
    return true;
  }
  // Whether a text read so far holds a NUL byte.
  bool ConNulo() const { return conNulo_; }

 private:
  std::string_view d_;
  std::size_t pos_ = 0;
  bool conNulo_ = false;
};

std::optional<Peticion> Rechaza(std::string* motivo, const char* texto) {
  if (motivo) *motivo = texto;
  return std::nullopt;
}

void PonU16(std::string& s, std::size_t v) {
  s += static_cast<char>((v >> 8) & 0xFF);
  s += static_cast<char>(v & 0xFF);
}

void PonU32(std::string& s, std::size_t v) {
  for (int d = 24; d >= 0; d -= 8) s += static_cast<char>((v >> d) & 0xFF);
}

}  // namespace

std::optional<Peticion> DecodificaPeticion(std::string_view cuerpo, std::string* motivo) {
  if (cuerpo.size() > kMaxPeticion) return Rechaza(motivo, "la petición es demasiado grande");
  if (cuerpo.size() < kCabecera) return Rechaza(motivo, "la petición no tiene cabecera completa");
  Peticion p;
  p.operacion = static_cast<std::uint8_t>(cuerpo[0]);
  p.tipo = static_cast<std::uint8_t>(cuerpo[1]);
  p.revocacion = static_cast<std::uint8_t>(cuerpo[3]);
  if (p.operacion > 1) return Rechaza(motivo, "operación desconocida");
  if (p.tipo > 8) return Rechaza(motivo, "tipo de firma desconocido");

  Lector l(cuerpo.substr(kCabecera));
  // Indexed directly by tags 1 to 5; slot 0 is unused.
  bool vistos[6] = {};
  while (!l.Fin()) {
    std::uint8_t tag = 0;
    l.Byte(tag);
    bool ok = true;
    if (tag >= 1 && tag <= 5) {
      // Each path or text at most once, in any order.
      if (vistos[tag]) return Rechaza(motivo, "elemento repetido en la petición");
      vistos[tag] = true;
      std::string* destino[] = {nullptr, &p.fichero, &p.segundo, &p.salida, &p.texto4, &p.plantilla};
      ok = l.Texto(*destino[tag], kMaxRuta);
    } else if (tag == 6) {
      if (p.firmantes.size() == kMaxFirmantes) return Rechaza(motivo, "demasiados firmantes en la petición");
      FirmanteSolicitado f;
      std::string libre;
      ok = l.Texto(libre, kMaxTexto6) && l.Texto(f.dn, kMaxDN);
      p.firmantes.push_back(std::move(f));
    } else if (tag >= 7 && tag <= 10) {
      // Items 7 to 10 carry no signer index: they belong to the latest item 6, so order matters
      // here. A repeated one overwrites the earlier values.
      if (p.firmantes.empty()) return Rechaza(motivo, "datos de firmante sin firmante");
      FirmanteSolicitado& f = p.firmantes.back();
      std::string libre;
      if (tag == 7) ok = l.Texto(libre, kMaxTexto6) && l.Texto(f.dnContrafirma, kMaxDN);
      else if (tag == 8)
        ok = l.Texto(f.ciudad, 34) && l.Texto(f.provincia, 34) && l.Texto(f.codigoPostal, 15) && l.Texto(f.pais, 15);
      else if (tag == 9) ok = l.Texto(f.rol, 19);
      else ok = l.Texto(f.compromiso, 19);
    } else {
      return Rechaza(motivo, "elemento desconocido en la petición");
    }
    if (!ok) return Rechaza(motivo, "la petición tiene un elemento mal formado");
    // Every path and text becomes a C string somewhere (the kernel, the
    // certificate search, the XML library): one with a NUL in it would be
    // taken cut short, as another than the one checked.
    if (l.ConNulo()) return Rechaza(motivo, "la petición tiene un texto con un carácter nulo");
  }
  // An item 1 of length zero counts as seen, hence the second test.
  if (!vistos[1] || p.fichero.empty()) return Rechaza(motivo, "la petición no indica el fichero");
  return p;
}

std::string CodificaRespuesta(const Respuesta& r) {
  std::string cuerpo;
  // The cut at 254 lets the length fit its single byte.
  const std::string mensaje = r.mensaje.substr(0, kMaxMensaje);
  cuerpo += static_cast<char>(r.estado);
  cuerpo += '\0';
  cuerpo += '\0';
  cuerpo += static_cast<char>(mensaje.size());
  cuerpo += mensaje;
  cuerpo.append(10, '\0');
  for (std::size_t i = 0; i < r.dns.size() && i < kMaxFirmantes; ++i) {
    const std::string dn = r.dns[i].substr(0, kMaxDN);
    // The 3 is the tag plus the length field. With a full message (268 bytes so far) and DNs of
    // 449 bytes, 87 entries reach 39592; the next would pass 40000, so the list ends there with
    // whole entries.
    if (cuerpo.size() + 3 + dn.size() > kMaxRespuesta) break;
    cuerpo += '\x01';
    PonU16(cuerpo, dn.size());
    cuerpo += dn;
  }
  std::string trama;
  PonU32(trama, cuerpo.size());
  return trama + cuerpo;
}

}  // namespace qz::servicioxml
