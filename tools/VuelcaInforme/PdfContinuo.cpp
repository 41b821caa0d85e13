#include "tools/VuelcaInforme/PdfContinuo.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <system_error>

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

// Pages a compressor takes at once, and pages waiting per compressor at most.
constexpr std::size_t kLote = 8;
constexpr std::size_t kAnilloPorHilo = 4 * kLote;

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

PdfContinuo::PdfContinuo(DestinoPdf& destino, std::size_t paginas, std::string_view creador, unsigned hilos)
    : destino_(destino), paginas_(paginas) {
  posiciones_.reserve(kPrimeraPagina - 1 + kPorPagina * paginas);
  salida_.reserve(kBloqueSalida + (1 << 16));
  actual_.operaciones.reserve(1 << 16);
  actual_.contenido.reserve(1 << 16);
  if (hilos > 0) {
    anillo_.resize(kAnilloPorHilo * static_cast<std::size_t>(hilos));
    try {
      for (unsigned i = 0; i < hilos; ++i) compresores_.emplace_back([this] { Compresor(); });
    } catch (const std::system_error&) {
      // Fewer threads, or none: the pages are compressed all the same.
    }
  }
  if (compresores_.empty()) {
    anillo_.clear();
    zlibListo_ = deflateInit(&zlib_, Z_DEFAULT_COMPRESSION) == Z_OK;
    if (!zlibListo_) bien_ = false;
  }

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
  ParaCompresores();
  if (zlibListo_) deflateEnd(&zlib_);
}

void PdfContinuo::ParaCompresores() {
  {
    const std::lock_guard<std::mutex> l(mutex_);
    parar_ = true;
  }
  hayTrabajo_.notify_all();
  for (std::thread& t : compresores_) t.join();
  compresores_.clear();
}

void PdfContinuo::Comprime(z_stream& zlib, PaginaHecha& pagina) {
  // The buffer only grows: a page's bound is never cleared again.
  const uLong cota = deflateBound(&zlib, static_cast<uLong>(pagina.contenido.size()));
  if (pagina.comprimido.size() < cota) pagina.comprimido.resize(cota);
  pagina.largo = 0;
  pagina.bien = false;
  if (deflateReset(&zlib) != Z_OK) return;
  zlib.next_in = reinterpret_cast<Bytef*>(pagina.contenido.data());
  zlib.avail_in = static_cast<uInt>(pagina.contenido.size());
  zlib.next_out = reinterpret_cast<Bytef*>(pagina.comprimido.data());
  zlib.avail_out = static_cast<uInt>(pagina.comprimido.size());
  if (deflate(&zlib, Z_FINISH) != Z_STREAM_END) return;
  pagina.largo = pagina.comprimido.size() - zlib.avail_out;
  pagina.bien = true;
}

// A compressor takes the pages waiting, a batch at a time, and hands them
// back compressed; the drawing thread is woken only when it waits for one.
void PdfContinuo::Compresor() {
  z_stream zlib{};
  const bool listo = deflateInit(&zlib, Z_DEFAULT_COMPRESSION) == Z_OK;
  std::unique_lock<std::mutex> l(mutex_);
  for (;;) {
    hayTrabajo_.wait(l, [&] { return parar_ || porComprimir_ < encoladas_; });
    if (porComprimir_ >= encoladas_) break;
    const std::size_t desde = porComprimir_;
    const std::size_t hasta = std::min(encoladas_, desde + kLote);
    porComprimir_ = hasta;
    l.unlock();
    for (std::size_t i = desde; i < hasta; ++i) {
      PaginaHecha& pagina = anillo_[i % anillo_.size()];
      Compone(pagina);
      if (listo) Comprime(zlib, pagina);
      else pagina.bien = false;
    }
    l.lock();
    for (std::size_t i = desde; i < hasta; ++i) anillo_[i % anillo_.size()].comprimida = true;
    if (escritorEsperando_) hayComprimida_.notify_all();
  }
  l.unlock();
  if (listo) deflateEnd(&zlib);
}

void PdfContinuo::EscribeHechas(std::size_t hasta) {
  for (;;) {
    PaginaHecha* pagina = nullptr;
    {
      std::unique_lock<std::mutex> l(mutex_);
      if (escritas_ == encoladas_) return;
      PaginaHecha& siguiente = anillo_[escritas_ % anillo_.size()];
      if (!siguiente.comprimida) {
        if (escritas_ >= hasta) return;
        // The pages not yet announced to the compressors go now.
        hayTrabajo_.notify_all();
        escritorEsperando_ = true;
        hayComprimida_.wait(l, [&] { return siguiente.comprimida; });
        escritorEsperando_ = false;
      }
      pagina = &siguiente;
    }
    // Only this thread touches a compressed page until it is handed back.
    EscribePagina(escritas_, *pagina);
    const std::lock_guard<std::mutex> l(mutex_);
    pagina->comprimida = false;
    ++escritas_;
  }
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

// The page's drawing is recorded as it comes (a font change: 'F', its local
// number and size; a text: 'T', its position, length and bytes) and turned
// into the content stream by Compone, in a compressor when there are any.
void PdfContinuo::Pagina(float ancho, float alto) {
  if (enPagina_) FinPagina();
  enPagina_ = true;
  actual_.ancho = ancho;
  actual_.alto = alto;
  actual_.fuentes[0] = actual_.fuentes[1] = 0;
  actual_.usadas = 0;
  actual_.operaciones.clear();
}

void PdfContinuo::Fuente(bool negrita, float cuerpo) {
  int& local = actual_.fuentes[negrita ? 1 : 0];
  if (local == 0) local = ++actual_.usadas;
  actual_.operaciones += 'F';
  actual_.operaciones += static_cast<char>(local);
  actual_.operaciones.append(reinterpret_cast<const char*>(&cuerpo), sizeof cuerpo);
}

void PdfContinuo::Texto(float x, float y, std::string_view texto) {
  const auto largo = static_cast<std::uint32_t>(texto.size());
  char registro[1 + 2 * sizeof(float) + sizeof largo];
  registro[0] = 'T';
  std::memcpy(registro + 1, &x, sizeof x);
  std::memcpy(registro + 1 + sizeof x, &y, sizeof y);
  std::memcpy(registro + 1 + 2 * sizeof x, &largo, sizeof largo);
  actual_.operaciones.append(registro, sizeof registro);
  actual_.operaciones.append(texto);
}

namespace {

// The last reals written, by their bits: a report's lines move by the same
// few amounts again and again.
class RealesEscritos {
 public:
  void Anade(std::string& s, float valor) {
    std::uint32_t bits;
    std::memcpy(&bits, &valor, sizeof bits);
    Entrada& e = entradas_[(bits ^ (bits >> 9) ^ (bits >> 19)) % kEntradas];
    if (!e.usada || e.bits != bits) {
      e.usada = true;
      e.bits = bits;
      e.largo = static_cast<unsigned char>(EscribeReal(e.texto, valor) - e.texto);
    }
    s.append(e.texto, e.largo);
  }

 private:
  static constexpr std::size_t kEntradas = 32;
  struct Entrada {
    bool usada = false;
    std::uint32_t bits = 0;
    unsigned char largo = 0;
    char texto[16];
  };
  Entrada entradas_[kEntradas];
};

}  // namespace

void PdfContinuo::Compone(PaginaHecha& pagina) {
  std::string& c = pagina.contenido;
  c.assign("BT\n");
  RealesEscritos reales;
  // Each line moves from where the previous one started, in the float
  // arithmetic the positions have always been written with.
  float textoX = 0, textoY = 0;
  const char* p = pagina.operaciones.data();
  const char* const finOperaciones = p + pagina.operaciones.size();
  while (p < finOperaciones) {
    if (*p == 'F') {
      float cuerpo;
      std::memcpy(&cuerpo, p + 2, sizeof cuerpo);
      c += "/F";
      c += static_cast<char>('0' + p[1]);
      c += ' ';
      reales.Anade(c, cuerpo);
      c += " Tf\n";
      p += 2 + sizeof cuerpo;
      continue;
    }
    float x, y;
    std::uint32_t largo;
    std::memcpy(&x, p + 1, sizeof x);
    std::memcpy(&y, p + 1 + sizeof x, sizeof y);
    std::memcpy(&largo, p + 1 + 2 * sizeof x, sizeof largo);
    p += 1 + 2 * sizeof x + sizeof largo;
    const float dx = x - textoX;
    const float dy = y - textoY;
    reales.Anade(c, dx);
    c += ' ';
    reales.Anade(c, dy);
    c += " Td\n";
    textoX += dx;
    textoY += dy;
    const char* const fin = p + largo;
    if (largo > 0) {
      c += '(';
      while (p < fin) {
        // The run of bytes that go as they are, then one written as \ooo.
        const char* q = p;
        while (q < fin && !kEscape[static_cast<unsigned char>(*q)]) ++q;
        c.append(p, static_cast<std::size_t>(q - p));
        if (q == fin) break;
        const auto b = static_cast<unsigned char>(*q);
        const char o[4] = {'\\', static_cast<char>('0' + (b >> 6)), static_cast<char>('0' + ((b >> 3) & 7)),
                           static_cast<char>('0' + (b & 7))};
        c.append(o, 4);
        p = q + 1;
      }
      c += ") Tj\n";
    }
    p = fin;
  }
  c += "ET\n";
}

void PdfContinuo::FinPagina() {
  if (!enPagina_) return;
  enPagina_ = false;
  const std::size_t indice = dibujadas_++;
  if (compresores_.empty()) {
    Compone(actual_);
    if (zlibListo_) Comprime(zlib_, actual_);
    else actual_.bien = false;
    EscribePagina(indice, actual_);
    return;
  }
  // A free place in the ring: the page drawn that many pages ago written.
  EscribeHechas(indice >= anillo_.size() ? indice - anillo_.size() + 1 : 0);
  PaginaHecha& destino = anillo_[indice % anillo_.size()];
  std::swap(destino.operaciones, actual_.operaciones);
  destino.ancho = actual_.ancho;
  destino.alto = actual_.alto;
  destino.fuentes[0] = actual_.fuentes[0];
  destino.fuentes[1] = actual_.fuentes[1];
  destino.usadas = actual_.usadas;
  {
    const std::lock_guard<std::mutex> l(mutex_);
    encoladas_ = indice + 1;
  }
  if (encoladas_ % kLote == 0) hayTrabajo_.notify_one();
  EscribeHechas(0);
}

void PdfContinuo::EscribePagina(std::size_t indice, PaginaHecha& pagina) {
  const std::size_t objeto = ObjetoPagina(indice);
  if (indice >= paginas_) bien_ = false;
  if (!pagina.bien) bien_ = false;

  AbreObjeto(objeto);
  std::string s = "<<\n/Type /Page\n/MediaBox [ 0 0 ";
  char b[16];
  s.append(b, static_cast<std::size_t>(EscribeReal(b, pagina.ancho) - b));
  s += ' ';
  s.append(b, static_cast<std::size_t>(EscribeReal(b, pagina.alto) - b));
  s += " ]\n/Contents ";
  Entero(s, objeto + 1);
  s += " 0 R\n/Resources <<\n/ProcSet [ /PDF /Text /ImageB /ImageC /ImageI ]\n/Font <<\n";
  for (int local = 1; local <= pagina.usadas; ++local) {
    s += "/F";
    s += static_cast<char>('0' + local);
    s += pagina.fuentes[1] == local ? " 5 0 R\n" : " 4 0 R\n";
  }
  s += ">>\n>>\n/Parent 2 0 R\n>>\nendobj\n";
  Sale(s);

  AbreObjeto(objeto + 1);
  s = "<<\n/Length ";
  Entero(s, objeto + 2);
  s += " 0 R\n/Filter [ /FlateDecode ]\n>>\nstream\r\n";
  Sale(s);
  Sale(std::string_view(pagina.comprimido.data(), pagina.largo));
  Sale("\nendstream\nendobj\n");
  AbreObjeto(objeto + 2);
  s.clear();
  Entero(s, pagina.largo);
  s += "\nendobj\n";
  Sale(s);
}

bool PdfContinuo::Termina() {
  if (enPagina_) FinPagina();
  if (!compresores_.empty()) {
    EscribeHechas(dibujadas_);
    ParaCompresores();
  }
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
