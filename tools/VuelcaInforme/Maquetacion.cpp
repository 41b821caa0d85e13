#include "tools/VuelcaInforme/Maquetacion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/texto.h"

namespace qz::informe {

namespace {

constexpr double kAnchoA4 = 595.276;
constexpr double kAltoA4 = 841.89;
constexpr double kMargen = 28.35;      // one centimetre
constexpr double kAnchoCourier = 0.6;  // advance of every Courier glyph, per point of size
constexpr double kCuerpoMaximo = 9.0;  // points
constexpr double kCuerpoMinimo = 4.0;
constexpr double kInterlineado = 1.18;
constexpr int kTabulador = 8;

// The report's lines, tabs expanded, every byte made printable in WinAnsi;
// a form feed starts a new page (an empty marker line).
struct Linea {
  std::string texto;
  bool saltoPagina = false;
};

// Every byte made printable in WinAnsi: control characters become blanks,
// the five bytes cp1252 leaves undefined a question mark.
constexpr std::array<char, 256> TablaImprimible() {
  std::array<char, 256> t{};
  for (int c = 0; c < 256; ++c) {
    char r = static_cast<char>(c);
    if (c < 0x20 || c == 0x7F) r = ' ';
    if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) r = '?';
    t[static_cast<std::size_t>(c)] = r;
  }
  return t;
}
constexpr std::array<char, 256> kImprimible = TablaImprimible();

// Whether every byte is printable ASCII, which needs no change: most lines
// of a report. A loop the compiler turns into vector instructions.
bool TodoAscii(const std::string& texto) {
  unsigned char fuera = 0;
  for (const char ch : texto) fuera |= static_cast<unsigned char>(static_cast<unsigned char>(ch) - 0x20) > 0x5E;
  return fuera == 0;
}

// The lines of the report file, one at a time, read a block at a time: a
// report of any size is laid out without being held whole. The file is read
// once per pass: the widest line, the number of pages, then the pages. The
// first two passes only need the lines' lengths (SiguienteLargo): their
// bytes are not copied.
class LectorLineas {
 public:
  explicit LectorLineas(const std::string& ruta) : f_(std::fopen(ruta.c_str(), "rb")), error_(f_ ? 0 : errno) {}
  ~LectorLineas() {
    if (f_ != nullptr) std::fclose(f_);
  }
  LectorLineas(const LectorLineas&) = delete;
  LectorLineas& operator=(const LectorLineas&) = delete;

  // 0, or the errno value of a failed open or read.
  int Error() const { return error_; }

  // The next line; false at the end of the file (or on a read error).
  bool Siguiente(Linea& linea) {
    actual_.texto.clear();
    actual_.saltoPagina = false;
    for (;;) {
      if (pos_ == lleno_ && !Llena()) {
        if (actual_.texto.empty()) return false;
        return Cierra(linea, false);
      }
      const std::size_t largo = Tramo();
      actual_.texto.append(buffer_.data() + pos_, largo);
      pos_ += largo;
      if (pos_ == lleno_) continue;
      const char c = buffer_[pos_++];
      if (c == '\n') return Cierra(linea, false);
      if (c == '\f') return Cierra(linea, true);
      if (c == '\t') actual_.texto.append(kTabulador - actual_.texto.size() % kTabulador, ' ');
      else actual_.texto += c;
    }
  }

  // The length of the next line as Siguiente would give it, and whether it
  // breaks the page; false at the end of the file (or on a read error).
  bool SiguienteLargo(std::size_t& largo, bool& salto) {
    std::size_t n = 0;
    bool retorno = false;  // the last character is a carriage return
    for (;;) {
      if (pos_ == lleno_ && !Llena()) {
        if (n == 0) return false;
        largo = retorno ? n - 1 : n;
        salto = false;
        return true;
      }
      const std::size_t tramo = Tramo();
      if (tramo > 0) {
        n += tramo;
        retorno = buffer_[pos_ + tramo - 1] == '\r';
      }
      pos_ += tramo;
      if (pos_ == lleno_) continue;
      const char c = buffer_[pos_++];
      if (c == '\n' || c == '\f') {
        largo = retorno ? n - 1 : n;
        salto = c == '\f';
        return true;
      }
      n += kTabulador - n % kTabulador;
      retorno = false;
    }
  }

 private:
  // The run of ordinary characters from pos_ up to the next line end, page
  // break or tab (or the end of the buffer), found at once.
  std::size_t Tramo() const {
    const char* desde = buffer_.data() + pos_;
    std::size_t largo = lleno_ - pos_;
    if (const void* nl = std::memchr(desde, '\n', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(nl) - desde);
    if (const void* ff = std::memchr(desde, '\f', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(ff) - desde);
    if (const void* tab = std::memchr(desde, '\t', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(tab) - desde);
    return largo;
  }

  bool Llena() {
    if (f_ == nullptr || error_ != 0) return false;
    lleno_ = std::fread(buffer_.data(), 1, buffer_.size(), f_);
    pos_ = 0;
    if (lleno_ == 0 && std::ferror(f_)) error_ = errno != 0 ? errno : EIO;
    return lleno_ > 0;
  }
  bool Cierra(Linea& linea, bool salto) {
    if (!actual_.texto.empty() && actual_.texto.back() == '\r') actual_.texto.pop_back();
    if (!TodoAscii(actual_.texto))
      for (char& c : actual_.texto) c = kImprimible[static_cast<unsigned char>(c)];
    actual_.saltoPagina = salto;
    std::swap(linea, actual_);
    return true;
  }

  std::FILE* f_;
  int error_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::size_t lleno_ = 0;
  std::size_t pos_ = 0;
  Linea actual_;
};

// The printed lines of one pass over the report: each line cut into chunks
// of at most `caben` characters (the last chunk keeps its page break); a
// report without lines prints one empty line.
class LineasImpresas {
 public:
  LineasImpresas(const std::string& ruta, std::size_t caben) : lector_(ruta), caben_(caben) {}
  int Error() const { return lector_.Error(); }
  bool Siguiente(Linea& partida) {
    if (resto_.texto.empty() && !pendiente_) {
      if (!lector_.Siguiente(resto_)) {
        if (alguna_) return false;
        resto_ = Linea();
      }
      alguna_ = true;
      pendiente_ = true;
    }
    if (resto_.texto.size() > caben_) {
      partida.texto.assign(resto_.texto, 0, caben_);
      partida.saltoPagina = false;
      resto_.texto.erase(0, caben_);
      return true;
    }
    std::swap(partida, resto_);
    resto_.texto.clear();
    resto_.saltoPagina = false;
    pendiente_ = false;
    return true;
  }

 private:
  LectorLineas lector_;
  std::size_t caben_;
  Linea resto_;
  bool pendiente_ = false;
  bool alguna_ = false;
};

}  // namespace

int PlanInforme(const std::string& entrada, bool horizontal, Plan& plan) {
  plan = Plan();
  plan.horizontal = horizontal;
  std::size_t largo = 0;
  bool salto = false;
  // First pass: the widest line sets the font size.
  std::size_t columnas = 1;
  {
    LectorLineas lector(entrada);
    while (lector.SiguienteLargo(largo, salto)) columnas = std::max(columnas, largo);
    if (lector.Error() != 0) return lector.Error();
  }

  plan.ancho = horizontal ? kAltoA4 : kAnchoA4;
  plan.alto = horizontal ? kAnchoA4 : kAltoA4;
  const double util = plan.ancho - 2 * kMargen;
  double cuerpo = std::min(kCuerpoMaximo, util / (kAnchoCourier * static_cast<double>(columnas)));
  plan.cuerpo = std::max(kCuerpoMinimo, std::floor(cuerpo * 10) / 10);
  // Lines too long even for the smallest size continue on the next line.
  plan.caben = static_cast<std::size_t>(util / (kAnchoCourier * plan.cuerpo));
  plan.cuerpoCabecera = std::min(kCuerpoMaximo, plan.cuerpo + 1);
  const double paso = plan.cuerpo * kInterlineado;
  const double arribaTexto = plan.alto - kMargen - plan.cuerpoCabecera * 2.5;
  plan.porPagina = std::max<std::size_t>(1, static_cast<std::size_t>((arribaTexto - kMargen) / paso) + 1);

  // Second pass: the pages, so that each header can say how many there are.
  // Each line prints in pieces of at most `caben` characters (an empty one
  // too, and a report without lines as one empty line); a page ends after
  // porPagina pieces or after a line that breaks the page.
  std::size_t enPagina = 0;
  const auto imprime = [&](bool rompe) {
    ++plan.partidas;
    if (enPagina == 0) ++plan.paginas;
    ++enPagina;
    if (rompe || enPagina == plan.porPagina) enPagina = 0;
  };
  LectorLineas lector(entrada);
  bool alguna = false;
  while (lector.SiguienteLargo(largo, salto)) {
    alguna = true;
    for (; largo > plan.caben; largo -= plan.caben) imprime(false);
    imprime(salto);
  }
  if (!alguna) imprime(false);
  return lector.Error();
}

int DibujaInforme(const std::string& entrada, const std::string& titulo, const Plan& plan, qz::pdf::Lienzo& lienzo) {
  const double paso = plan.cuerpo * kInterlineado;
  const double arribaTexto = plan.alto - kMargen - plan.cuerpoCabecera * 2.5;
  const double yCabecera = plan.alto - kMargen - plan.cuerpoCabecera;
  LineasImpresas lineas(entrada, plan.caben);
  Linea l;
  bool hayLinea = lineas.Siguiente(l);
  bool cambiado = false;
  for (std::size_t p = 0; p < plan.paginas; ++p) {
    // Every page counted has lines to print, unless the report changed.
    if (!hayLinea) cambiado = true;
    lienzo.Pagina(static_cast<float>(plan.ancho), static_cast<float>(plan.alto));
    lienzo.Fuente(true, static_cast<float>(plan.cuerpoCabecera));
    lienzo.Texto(static_cast<float>(kMargen), static_cast<float>(yCabecera), titulo);
    const std::string numero = qz::texto::FormatoC("Página %zu de %zu", p + 1, plan.paginas);
    const double anchoNumero = kAnchoCourier * plan.cuerpoCabecera * static_cast<double>(numero.size());
    lienzo.Texto(static_cast<float>(plan.ancho - kMargen - anchoNumero), static_cast<float>(yCabecera), numero);
    lienzo.Fuente(false, static_cast<float>(plan.cuerpo));
    double y = arribaTexto;
    for (std::size_t n = 0; hayLinea && n < plan.porPagina; ++n, y -= paso) {
      if (!l.texto.empty()) lienzo.Texto(static_cast<float>(kMargen), static_cast<float>(y), l.texto);
      const bool salto = l.saltoPagina;
      hayLinea = lineas.Siguiente(l);
      if (salto) break;
    }
    lienzo.FinPagina();
  }
  if (lineas.Error() != 0) return lineas.Error();
  return cambiado || hayLinea ? kInformeCambiado : 0;
}

}  // namespace qz::informe
