#include "tools/VuelcaInforme/Maquetacion.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ficheros.h"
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

// A printed line: the report's line (or a piece of it), tabs expanded,
// every byte made printable in WinAnsi; a form feed after it starts a new
// page. It points into the reader's buffer: valid until the next line.
struct Linea {
  std::string_view texto;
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

// Where the first `c` lies in the n bytes at p (n when none does).
std::size_t Hasta(const char* p, std::size_t n, char c) {
  const void* hallado = std::memchr(p, c, n);
  return hallado == nullptr ? n : static_cast<std::size_t>(static_cast<const char*>(hallado) - p);
}

// Whether every byte is printable ASCII, which needs no change: most lines
// of a report. A loop the compiler turns into vector instructions.
bool TodoAscii(const char* p, std::size_t n) {
  unsigned char fuera = 0;
  for (std::size_t i = 0; i < n; ++i)
    fuera |= static_cast<unsigned char>(static_cast<unsigned char>(p[i]) - 0x20) > 0x5E;
  return fuera == 0;
}

// The lines of the report file, one at a time, read a block at a time: a
// report of any size is laid out without being held whole (the buffer grows
// only for a line longer than itself). The file is read once per pass: the
// widest line, the number of pages, then the pages. A line is handed out
// where it lies in the buffer, made printable there; only a line with tabs
// is copied, to expand them. The first two passes only need the lines'
// lengths (`imprimible` false): their bytes are left as they are. The
// report may lie in a directory others write (TMP.MV of an application's
// directory): a link or FIFO put at its name is refused, never read.
class LectorLineas {
 public:
  LectorLineas(const std::string& ruta, bool imprimible)
      : f_(qz::ficheros::AbreFlujoSinEnlaces(ruta, "rb")),
        error_(f_ ? 0 : errno),
        fin_(f_ == nullptr),
        imprimible_(imprimible) {}
  ~LectorLineas() {
    if (f_ != nullptr) std::fclose(f_);
  }
  LectorLineas(const LectorLineas&) = delete;
  LectorLineas& operator=(const LectorLineas&) = delete;

  // 0, or the errno value of a failed open or read.
  int Error() const { return error_; }

  // The next line, valid until the next call, and whether a form feed ends
  // it; false at the end of the file (or on a read error).
  bool Siguiente(std::string_view& linea, bool& salto) {
    for (;;) {
      char* desde = buffer_.data() + pos_;
      const std::size_t hay = lleno_ - pos_;
      const std::size_t largo = Hasta(desde, Hasta(desde, hay, '\n'), '\f');
      if (largo < hay) {
        salto = desde[largo] == '\f';
        pos_ += largo + 1;
        linea = Cierra(desde, largo);
        return true;
      }
      if (fin_) {
        // The last line, without an end.
        if (hay == 0) return false;
        salto = false;
        pos_ = lleno_;
        linea = Cierra(desde, hay);
        return true;
      }
      Llena();
    }
  }

 private:
  // Keeps the start of a line the buffer holds and reads after it.
  void Llena() {
    if (pos_ > 0) {
      std::memmove(buffer_.data(), buffer_.data() + pos_, lleno_ - pos_);
      lleno_ -= pos_;
      pos_ = 0;
    }
    if (lleno_ == buffer_.size()) buffer_.resize(2 * buffer_.size());
    const std::size_t leidos = std::fread(buffer_.data() + lleno_, 1, buffer_.size() - lleno_, f_);
    lleno_ += leidos;
    if (leidos == 0) {
      fin_ = true;
      if (std::ferror(f_)) error_ = errno != 0 ? errno : EIO;
    }
  }

  std::string_view Cierra(char* p, std::size_t n) {
    if (std::memchr(p, '\t', n) != nullptr) {
      expandida_.clear();
      for (std::size_t i = 0; i < n; ++i) {
        if (p[i] == '\t') expandida_.append(kTabulador - expandida_.size() % kTabulador, ' ');
        else expandida_ += p[i];
      }
      p = expandida_.data();
      n = expandida_.size();
    }
    if (n > 0 && p[n - 1] == '\r') --n;
    if (imprimible_ && !TodoAscii(p, n))
      for (std::size_t i = 0; i < n; ++i) p[i] = kImprimible[static_cast<unsigned char>(p[i])];
    return {p, n};
  }

  std::FILE* f_;
  int error_;
  bool fin_;
  bool imprimible_;
  std::vector<char> buffer_ = std::vector<char>(1 << 16);
  std::size_t lleno_ = 0;
  std::size_t pos_ = 0;
  std::string expandida_;
};

// The printed lines of one pass over the report: each line cut into pieces
// of at most `caben` characters (the last piece keeps its page break); a
// report without lines prints one empty line. Counting the pages only
// needs the pieces' lengths (`imprimible` false).
class LineasImpresas {
 public:
  LineasImpresas(const std::string& ruta, std::size_t caben, bool imprimible)
      : lector_(ruta, imprimible), caben_(caben) {}
  int Error() const { return lector_.Error(); }
  bool Siguiente(Linea& pieza) {
    if (resto_.empty() && !pendiente_) {
      if (!lector_.Siguiente(resto_, salto_)) {
        if (alguna_) return false;
        resto_ = {};
        salto_ = false;
      }
      alguna_ = true;
      pendiente_ = true;
    }
    if (resto_.size() > caben_) {
      pieza.texto = resto_.substr(0, caben_);
      pieza.saltoPagina = false;
      resto_.remove_prefix(caben_);
      return true;
    }
    pieza.texto = resto_;
    pieza.saltoPagina = salto_;
    resto_ = {};
    pendiente_ = false;
    return true;
  }

 private:
  LectorLineas lector_;
  std::size_t caben_;
  std::string_view resto_;
  bool salto_ = false;
  bool pendiente_ = false;
  bool alguna_ = false;
};

}  // namespace

namespace {

// The measures that follow from the widest line: the font size, the
// characters of a line and the lines of a page.
void Medidas(std::size_t columnas, bool horizontal, Plan& plan) {
  plan.horizontal = horizontal;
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
}

std::size_t Piezas(std::size_t largo, std::size_t caben) { return largo == 0 ? 1 : (largo + caben - 1) / caben; }

}  // namespace

int PlanInforme(const std::string& entrada, bool horizontal, Plan& plan) {
  plan = Plan();
  // First pass: the widest line sets the font size.
  std::size_t columnas = 1;
  {
    LectorLineas lector(entrada, false);
    std::string_view linea;
    bool salto = false;
    while (lector.Siguiente(linea, salto)) columnas = std::max(columnas, linea.size());
    if (lector.Error() != 0) return lector.Error();
  }
  Medidas(columnas, horizontal, plan);

  // Second pass: the pages, so that each header can say how many there are.
  // A page ends after porPagina printed lines or after a line that breaks
  // the page.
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

PlanEnFlujo::PlanEnFlujo(bool horizontal) : horizontal_(horizontal) {
  Plan minimo;
  // A line too wide for any size: the smallest one, and its cut.
  Medidas(std::numeric_limits<std::size_t>::max() / 2, horizontal, minimo);
  caben4_ = minimo.caben;
}

void PlanEnFlujo::Anade(std::string_view bytes) {
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n > 0) {
    // Up to the next line end, whichever comes first.
    const std::size_t hasta = Hasta(p, Hasta(p, n, '\n'), '\f');
    if (hasta > 0) {
      conBytes_ = true;
      finCr_ = p[hasta - 1] == '\r';
      if (std::memchr(p, '\t', hasta) == nullptr) {
        largo_ += hasta;
      } else {
        for (std::size_t i = 0; i < hasta; ++i) largo_ += p[i] == '\t' ? kTabulador - largo_ % kTabulador : 1;
      }
    }
    if (hasta == n) return;
    CierraLinea(p[hasta] == '\f');
    p += hasta + 1;
    n -= hasta + 1;
  }
}

void PlanEnFlujo::CierraLinea(bool salto) {
  const std::size_t largo = largo_ - (finCr_ ? 1 : 0);
  columnas_ = std::max(columnas_, largo);
  ++enTramo_;
  enTramo4_ += Piezas(largo, caben4_);
  if (salto) {
    tramos_.push_back(enTramo_);
    tramos4_.push_back(enTramo4_);
    enTramo_ = enTramo4_ = 0;
  }
  alguna_ = true;
  largo_ = 0;
  conBytes_ = false;
  finCr_ = false;
}

bool PlanEnFlujo::Termina(Plan& plan) {
  // The last line, without an end.
  if (conBytes_) CierraLinea(false);
  plan = Plan();
  Medidas(columnas_, horizontal_, plan);
  const std::vector<std::size_t>* tramos;
  std::size_t ultimo;
  if (plan.caben >= columnas_) {
    tramos = &tramos_;
    ultimo = enTramo_;
  } else if (plan.caben == caben4_) {
    tramos = &tramos4_;
    ultimo = enTramo4_;
  } else {
    return false;
  }
  // A report without lines prints one empty line.
  if (!alguna_) ultimo = 1;
  auto anade = [&](std::size_t piezas) {
    plan.partidas += piezas;
    plan.paginas += (piezas + plan.porPagina - 1) / plan.porPagina;
  };
  for (std::size_t t : *tramos) anade(t);
  anade(ultimo);
  return true;
}

int DibujaInforme(const std::string& entrada, const std::string& titulo, const Plan& plan, qz::pdf::Lienzo& lienzo) {
  const double paso = plan.cuerpo * kInterlineado;
  const double arribaTexto = plan.alto - kMargen - plan.cuerpoCabecera * 2.5;
  const double yCabecera = plan.alto - kMargen - plan.cuerpoCabecera;
  LineasImpresas lineas(entrada, plan.caben, true);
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
