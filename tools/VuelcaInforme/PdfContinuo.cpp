#include "tools/VuelcaInforme/PdfContinuo.h"

#include <array>
#include <cstdint>
#include <cstdio>

namespace qz::pdf {

namespace {

// Objects 1 to 5 come before the pages; each page is three objects: its
// dictionary, its content stream and the stream's length.
constexpr std::size_t kCatalogo = 1, kPaginas = 2, kInformacion = 3, kCourier = 4, kCourierNegrita = 5;
constexpr std::size_t kPrimeraPagina = 6;
constexpr std::size_t kPorPagina = 3;

// The information dictionary names the library the PDFs have always come
// from: the documents stay the same, byte for byte, as those made before.
constexpr char kProductor[] = "Haru Free PDF Library 2.3.0";

constexpr std::size_t kBloqueSalida = 1 << 18;

std::size_t ObjetoPagina(std::size_t indice) { return kPrimeraPagina + kPorPagina * indice; }

// Bytes a PDF string cannot hold as they are: written as \ooo.
constexpr std::array<bool, 256> TablaEscape() {
  std::array<bool, 256> t{};
  for (int c = 0; c < 256; ++c) {
    t[static_cast<std::size_t>(c)] = c < 0x20 || c > 0x7e || c == '\\' || c == '%' || c == '#' || c == '/' ||
                                     c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' ||
                                     c == '{' || c == '}';
  }
  return t;
}
constexpr std::array<bool, 256> kEscape = TablaEscape();

void Entero(std::string& s, std::uint64_t n) {
  char b[24];
  const int l = std::snprintf(b, sizeof b, "%llu", static_cast<unsigned long long>(n));
  s.append(b, static_cast<std::size_t>(l));
}

}  // namespace

char* EscribeReal(char* s, float valor) {
  if (valor > 32767) valor = 32767;
  else if (valor < -32767) valor = -32767;
  char* const inicio = s;
  char cifras[12];
  char* t = cifras + 11;
  *t-- = '\0';
  if (valor < 0) {
    *s++ = '-';
    valor = -valor;
  }
  // The sums are those of the PDFs made so far, in the same precisions: the
  // integer part in double, the decimals from a float.
  auto entera = static_cast<std::int32_t>(valor + 0.000005);
  auto decimales = static_cast<std::int32_t>(static_cast<float>(valor - static_cast<float>(entera) + 0.000005) * 100000);
  for (int i = 0; i < 5; ++i) {
    *t-- = static_cast<char>('0' + decimales % 10);
    decimales /= 10;
  }
  *t-- = '.';
  *t = '0';
  if (entera == 0) --t;
  while (entera > 0) {
    *t-- = static_cast<char>('0' + entera % 10);
    entera /= 10;
  }
  ++t;
  while (*t != '\0') *s++ = *t++;
  --s;
  // Trailing zeros go, and the point with them when nothing is left after it.
  while (s > inicio) {
    if (*s == '0') {
      *s = '\0';
    } else {
      if (*s == '.') *s = '\0';
      break;
    }
    --s;
  }
  return *s == '\0' ? s : s + 1;
}

PdfContinuo::PdfContinuo(DestinoPdf& destino, std::size_t paginas, std::string_view creador)
    : destino_(destino), paginas_(paginas) {
  posiciones_.reserve(kPrimeraPagina - 1 + kPorPagina * paginas);
  salida_.reserve(kBloqueSalida + (1 << 16));
  contenido_.reserve(1 << 16);
  zlibListo_ = deflateInit(&zlib_, Z_DEFAULT_COMPRESSION) == Z_OK;
  if (!zlibListo_) bien_ = false;

  Sale("%PDF-1.3\n%\xb7\xbe\xad\xaa\n");
  AbreObjeto(kCatalogo);
  Sale("<<\n/Type /Catalog\n/Pages 2 0 R\n>>\nendobj\n");
  AbreObjeto(kPaginas);
  std::string kids = "<<\n/Type /Pages\n/Kids [ ";
  for (std::size_t i = 0; i < paginas; ++i) {
    Entero(kids, ObjetoPagina(i));
    kids += " 0 R ";
    if (kids.size() >= kBloqueSalida) {
      Sale(kids);
      kids.clear();
    }
  }
  kids += "]\n/Count ";
  Entero(kids, paginas);
  kids += "\n>>\nendobj\n";
  Sale(kids);
  AbreObjeto(kInformacion);
  std::string info = "<<\n/Producer (";
  info += kProductor;
  info += ")\n/Creator (";
  for (const char c : creador) {
    if (kEscape[static_cast<unsigned char>(c)]) {
      char o[5];
      std::snprintf(o, sizeof o, "\\%03o", static_cast<unsigned char>(c));
      info += o;
    } else {
      info += c;
    }
  }
  info += ")\n>>\nendobj\n";
  Sale(info);
  AbreObjeto(kCourier);
  Sale("<<\n/Type /Font\n/BaseFont /Courier\n/Subtype /Type1\n/Encoding /WinAnsiEncoding\n>>\nendobj\n");
  AbreObjeto(kCourierNegrita);
  Sale("<<\n/Type /Font\n/BaseFont /Courier-Bold\n/Subtype /Type1\n/Encoding /WinAnsiEncoding\n>>\nendobj\n");
}

PdfContinuo::~PdfContinuo() {
  if (zlibListo_) deflateEnd(&zlib_);
}

void PdfContinuo::Sale(std::string_view bytes) {
  escritos_ += bytes.size();
  salida_.append(bytes);
  if (salida_.size() >= kBloqueSalida) Vacia();
}

void PdfContinuo::Vacia() {
  if (bien_ && !salida_.empty() && !destino_.Escribe(salida_)) bien_ = false;
  salida_.clear();
}

void PdfContinuo::AbreObjeto(std::size_t numero) {
  if (posiciones_.size() < numero) posiciones_.resize(numero);
  posiciones_[numero - 1] = escritos_;
  std::string s;
  Entero(s, numero);
  s += " 0 obj\n";
  Sale(s);
}

void PdfContinuo::RealContenido(float valor) {
  char b[16];
  contenido_.append(b, static_cast<std::size_t>(EscribeReal(b, valor) - b));
}

void PdfContinuo::Pagina(float ancho, float alto) {
  if (enPagina_) FinPagina();
  enPagina_ = true;
  ancho_ = ancho;
  alto_ = alto;
  textoX_ = textoY_ = 0;
  fuentes_[0] = fuentes_[1] = 0;
  usadas_ = 0;
  contenido_.assign("BT\n");
}

void PdfContinuo::Fuente(bool negrita, float cuerpo) {
  int& local = fuentes_[negrita ? 1 : 0];
  if (local == 0) local = ++usadas_;
  contenido_ += "/F";
  contenido_ += static_cast<char>('0' + local);
  contenido_ += ' ';
  RealContenido(cuerpo);
  contenido_ += " Tf\n";
}

void PdfContinuo::Texto(float x, float y, std::string_view texto) {
  // Each line moves from where the previous one started, in the float
  // arithmetic the positions have always been written with.
  const float dx = x - textoX_;
  const float dy = y - textoY_;
  RealContenido(dx);
  contenido_ += ' ';
  RealContenido(dy);
  contenido_ += " Td\n";
  textoX_ += dx;
  textoY_ += dy;
  if (texto.empty()) return;
  contenido_ += '(';
  const char* p = texto.data();
  const char* const fin = p + texto.size();
  while (p < fin) {
    // The run of bytes that go as they are, then one written as \ooo.
    const char* q = p;
    while (q < fin && !kEscape[static_cast<unsigned char>(*q)]) ++q;
    contenido_.append(p, static_cast<std::size_t>(q - p));
    if (q == fin) break;
    const auto b = static_cast<unsigned char>(*q);
    const char o[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                       static_cast<char>('0' + (b & 7))};
    contenido_.append(o, 4);
    p = q + 1;
  }
  contenido_ += ") Tj\n";
}

void PdfContinuo::FinPagina() {
  if (!enPagina_) return;
  enPagina_ = false;
  contenido_ += "ET\n";
  const std::size_t objeto = ObjetoPagina(dibujadas_++);
  if (dibujadas_ > paginas_) bien_ = false;

  std::string s;
  AbreObjeto(objeto);
  s = "<<\n/Type /Page\n/MediaBox [ 0 0 ";
  char b[16];
  s.append(b, static_cast<std::size_t>(EscribeReal(b, ancho_) - b));
  s += ' ';
  s.append(b, static_cast<std::size_t>(EscribeReal(b, alto_) - b));
  s += " ]\n/Contents ";
  Entero(s, objeto + 1);
  s += " 0 R\n/Resources <<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n/Font <<\n";
  for (int local = 1; local <= usadas_; ++local) {
    s += "/F";
    s += static_cast<char>('0' + local);
    s += fuentes_[1] == local ? " 5 0 R\n" : " 4 0 R\n";
  }
  s += ">>\n>>\n/Parent 2 0 R\n>>\nendobj\n";
  Sale(s);

  // The content, compressed as one zlib stream.
  comprimido_.resize(deflateBound(&zlib_, static_cast<uLong>(contenido_.size())));
  std::size_t largo = 0;
  if (zlibListo_ && deflateReset(&zlib_) == Z_OK) {
    zlib_.next_in = reinterpret_cast<Bytef*>(contenido_.data());
    zlib_.avail_in = static_cast<uInt>(contenido_.size());
    zlib_.next_out = reinterpret_cast<Bytef*>(comprimido_.data());
    zlib_.avail_out = static_cast<uInt>(comprimido_.size());
    if (deflate(&zlib_, Z_FINISH) == Z_STREAM_END) largo = comprimido_.size() - zlib_.avail_out;
    else bien_ = false;
  } else {
    bien_ = false;
  }
  AbreObjeto(objeto + 1);
  s = "<<\n/Length ";
  Entero(s, objeto + 2);
  s += " 0 R\n/Filter [ /FlateDecode ]\n>>\nstream\r\n";
  Sale(s);
  Sale(std::string_view(comprimido_.data(), largo));
  Sale("\nendstream\nendobj\n");
  AbreObjeto(objeto + 2);
  s.clear();
  Entero(s, largo);
  s += "\nendobj\n";
  Sale(s);
}

bool PdfContinuo::Termina() {
  if (enPagina_) FinPagina();
  if (dibujadas_ != paginas_) bien_ = false;
  const std::uint64_t xref = escritos_;
  std::string s = "xref\n0 ";
  Entero(s, posiciones_.size() + 1);
  s += "\n0000000000 65535 f\r\n";
  for (const std::uint64_t p : posiciones_) {
    char b[24];
    std::snprintf(b, sizeof b, "%010llu 00000 n\r\n", static_cast<unsigned long long>(p));
    s += b;
    if (s.size() >= kBloqueSalida) {
      Sale(s);
      s.clear();
    }
  }
  s += "trailer\n<<\n/Root 1 0 R\n/Info 3 0 R\n/Size ";
  Entero(s, posiciones_.size() + 1);
  s += "\n>>\nstartxref\n";
  Entero(s, xref);
  s += "\n%%EOF\n";
  Sale(s);
  Vacia();
  return bien_;
}

}  // namespace qz::pdf
