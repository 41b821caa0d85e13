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

// The lines of the report file, one at a time, read a block at a time: a
// report of any size is laid out without being held whole. The file is read
// once per pass: the widest line, the number of pages, then the pages. The
// first two passes only need the lines' lengths (`conTexto` false): their
// bytes are left as they are.
class LectorLineas {
 public:
  LectorLineas(const std::string& ruta, bool conTexto)
      : f_(std::fopen(ruta.c_str(), "rb")), error_(f_ ? 0 : errno), conTexto_(conTexto) {}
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
      // The run of ordinary characters up to the next line end, page break
      // or tab, at once.
      const char* desde = buffer_.data() + pos_;
      std::size_t largo = lleno_ - pos_;
      if (const void* nl = std::memchr(desde, '\n', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(nl) - desde);
      if (const void* ff = std::memchr(desde, '\f', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(ff) - desde);
      if (const void* tab = std::memchr(desde, '\t', largo)) largo = static_cast<std::size_t>(static_cast<const char*>(tab) - desde);
      actual_.texto.append(desde, largo);
      pos_ += largo;
      if (pos_ == lleno_) continue;
      const char c = buffer_[pos_++];
      if (c == '\n') return Cierra(linea, false);
      if (c == '\f') return Cierra(linea, true);
      if (c == '\t') actual_.texto.append(kTabulador - actual_.texto.size() % kTabulador, ' ');
      else actual_.texto += c;
    }
  }

 private:
  bool Llena() {
    if (f_ == nullptr || error_ != 0) return false;
    lleno_ = std::fread(buffer_.data(), 1, buffer_.size(), f_);
    pos_ = 0;
    if (lleno_ == 0 && std::ferror(f_)) error_ = errno != 0 ? errno : EIO;
    return lleno_ > 0;
  }
  bool Cierra(Linea& linea, bool salto) {
    if (!actual_.texto.empty() && actual_.texto.back() == '\r') actual_.texto.pop_back();
    if (conTexto_)
      for (char& c : actual_.texto) c = kImprimible[static_cast<unsigned char>(c)];
    actual_.saltoPagina = salto;
    std::swap(linea, actual_);
    return true;
  }

  std::FILE* f_;
  int error_;
  bool conTexto_;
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
  LineasImpresas(const std::string& ruta, std::size_t caben, bool conTexto)
      : lector_(ruta, conTexto), caben_(caben) {}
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
  // First pass: the widest line sets the font size.
  std::size_t columnas = 1;
  {
    LectorLineas lector(entrada, false);
    Linea l;
    while (lector.Siguiente(l)) columnas = std::max(columnas, l.texto.size());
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
  // A page ends after porPagina lines or after a line that breaks the page.
  LineasImpresas lineas(entrada, plan.caben, false);
  Linea l;
  std::size_t enPagina = 0;
  while (lineas.Siguiente(l)) {
    ++plan.partidas;
    if (enPagina == 0) ++plan.paginas;
    ++enPagina;
    if (l.saltoPagina || enPagina == plan.porPagina) enPagina = 0;
  }
  return lineas.Error();
}

int DibujaInforme(const std::string& entrada, const std::string& titulo, const Plan& plan, qz::pdf::Lienzo& lienzo) {
  const double paso = plan.cuerpo * kInterlineado;
  const double arribaTexto = plan.alto - kMargen - plan.cuerpoCabecera * 2.5;
  const double yCabecera = plan.alto - kMargen - plan.cuerpoCabecera;
  LineasImpresas lineas(entrada, plan.caben, true);
  Linea l;
  bool hayLinea = lineas.Siguiente(l);
  for (std::size_t p = 0; p < plan.paginas; ++p) {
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
  return lineas.Error();
}

}  // namespace qz::informe
