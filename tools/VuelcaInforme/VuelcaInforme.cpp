// VuelcaInforme: turns a fixed-width text report (cp1252) into a PDF.
//
//   VuelcaInforme [-verbose] -i ENTRADA -o SALIDA.pdf -c TITULO... [-b64] [-h]
//
// The viewers run it as "java -jar VuelcaInforme.jar ARGS", which the
// process layer maps to this program. The title follows -c unquoted, so it
// may span several arguments: it takes every word up to the next option.
// -h lays the pages out in landscape. -b64 is accepted for the callers that
// pass it; the PDF is written the same way. Courier with the WinAnsi
// encoding prints the report's bytes as they are, "€ñ¡º" included; the font
// size is chosen so that the report's longest line fits the page width.
//
// Exit code 0 when the PDF was written. Each problem is also appended as one
// line to "VuelcaInforme.log" in the current directory; -verbose prints what
// was done on standard output.
#include <hpdf.h>
#include <malloc.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/ficheros.h"
#include "platform/texto.h"

namespace {

enum Salida { kBien = 0, kUso = 1, kEntrada = 2, kPdf = 3, kEscritura = 4 };

constexpr double kAnchoA4 = 595.276;
constexpr double kAltoA4 = 841.89;
constexpr double kMargen = 28.35;           // one centimetre
constexpr double kAnchoCourier = 0.6;       // advance of every Courier glyph, per point of size
constexpr double kCuerpoMaximo = 9.0;       // points
constexpr double kCuerpoMinimo = 4.0;
constexpr double kInterlineado = 1.18;
constexpr int kTabulador = 8;

void Problema(const std::string& texto) {
  qz::texto::EscribeConsola(stderr, "VuelcaInforme: " + texto + "\n");
  if (FILE* log = std::fopen("VuelcaInforme.log", "ab")) {
    std::fprintf(log, "%s\n", texto.c_str());
    std::fclose(log);
  }
}

struct Opciones {
  bool verbose = false;
  bool horizontal = false;
  bool b64 = false;
  std::string entrada;
  std::string salida;
  std::string titulo;
  bool conEntrada = false;
  bool conSalida = false;
  bool conTitulo = false;
};

bool EsOpcion(const Opciones& o, const std::string& a) {
  return a == "-verbose" || a == "-h" || a == "-b64" || (a == "-i" && !o.conEntrada) ||
         (a == "-o" && !o.conSalida) || (a == "-c" && !o.conTitulo);
}

bool LeeOpciones(int argc, char** argv, Opciones& o, std::string& error) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "-verbose") {
      o.verbose = true;
    } else if (a == "-h") {
      o.horizontal = true;
    } else if (a == "-b64") {
      o.b64 = true;
    } else if ((a == "-i" && !o.conEntrada) || (a == "-o" && !o.conSalida)) {
      if (i + 1 >= argc) {
        error = "falta el valor de " + a;
        return false;
      }
      (a == "-i" ? o.entrada : o.salida) = argv[++i];
      (a == "-i" ? o.conEntrada : o.conSalida) = true;
    } else if (a == "-c" && !o.conTitulo) {
      o.conTitulo = true;
      while (i + 1 < argc && !EsOpcion(o, argv[i + 1])) {
        if (!o.titulo.empty()) o.titulo += ' ';
        o.titulo += argv[++i];
      }
    } else {
      error = "parámetro no reconocido: " + a;
      return false;
    }
  }
  if (!o.conEntrada || !o.conSalida || o.entrada.empty() || o.salida.empty()) {
    error = "faltan los ficheros de entrada (-i) o de salida (-o)";
    return false;
  }
  return true;
}

// The report's lines, tabs expanded, every byte made printable in WinAnsi;
// a form feed starts a new page (an empty marker line).
struct Linea {
  std::string texto;
  bool saltoPagina = false;
};

char Imprimible(unsigned char c) {
  if (c < 0x20 || c == 0x7F) return ' ';
  // The five bytes cp1252 leaves undefined.
  if (c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D) return '?';
  return static_cast<char>(c);
}

// The lines of the report file, one at a time, read a block at a time: a
// report of any size is laid out without being held whole (only libharu
// keeps the pages until the PDF is written). The file is read once per
// pass: the widest line, the number of pages, then the pages themselves.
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
      // The run of ordinary characters up to the next control one, at once.
      std::size_t fin = pos_;
      while (fin < lleno_ && buffer_[fin] != '\n' && buffer_[fin] != '\f' && buffer_[fin] != '\t') ++fin;
      actual_.texto.append(buffer_.data() + pos_, fin - pos_);
      pos_ = fin;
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
    for (char& c : actual_.texto) c = Imprimible(static_cast<unsigned char>(c));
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

struct ErrorPdf {
  HPDF_STATUS error = 0;
  HPDF_STATUS detalle = 0;
};

void AlErrorPdf(HPDF_STATUS error, HPDF_STATUS detalle, void* datos) {
  auto* e = static_cast<ErrorPdf*>(datos);
  if (e->error == 0) {
    e->error = error;
    e->detalle = detalle;
  }
}

int Genera(const Opciones& o) {
  const auto fallaLectura = [&](int e) {
    Problema("No se ha podido leer el fichero " + o.entrada + ": " + qz::texto::TextoErrno(e));
    return kEntrada;
  };
  // First pass: the widest line sets the font size.
  std::size_t columnas = 1;
  {
    LectorLineas lector(o.entrada);
    Linea l;
    while (lector.Siguiente(l)) columnas = std::max(columnas, l.texto.size());
    if (lector.Error() != 0) return fallaLectura(lector.Error());
  }

  const double anchoPagina = o.horizontal ? kAltoA4 : kAnchoA4;
  const double altoPagina = o.horizontal ? kAnchoA4 : kAltoA4;
  const double util = anchoPagina - 2 * kMargen;
  double cuerpo = std::min(kCuerpoMaximo, util / (kAnchoCourier * static_cast<double>(columnas)));
  cuerpo = std::max(kCuerpoMinimo, std::floor(cuerpo * 10) / 10);
  // Lines too long even for the smallest size continue on the next line.
  const auto caben = static_cast<std::size_t>(util / (kAnchoCourier * cuerpo));

  const double cuerpoCabecera = std::min(kCuerpoMaximo, cuerpo + 1);
  const double paso = cuerpo * kInterlineado;
  const double arribaTexto = altoPagina - kMargen - cuerpoCabecera * 2.5;
  const auto porPagina = std::max<std::size_t>(1, static_cast<std::size_t>((arribaTexto - kMargen) / paso) + 1);

  // Second pass: the pages, so that each header can say how many there are.
  // A page ends after porPagina lines or after a line that breaks the page.
  std::size_t totalPartidas = 0, totalPaginas = 0;
  {
    LineasImpresas lineas(o.entrada, caben);
    Linea l;
    std::size_t enPagina = 0;
    while (lineas.Siguiente(l)) {
      ++totalPartidas;
      if (enPagina == 0) ++totalPaginas;
      ++enPagina;
      if (l.saltoPagina || enPagina == porPagina) enPagina = 0;
    }
    if (lineas.Error() != 0) return fallaLectura(lineas.Error());
  }

  ErrorPdf error;
  HPDF_Doc pdf = HPDF_New(AlErrorPdf, &error);
  if (pdf == nullptr) {
    Problema("No se ha podido crear el documento PDF.");
    return kPdf;
  }
  HPDF_SetCompressionMode(pdf, HPDF_COMP_ALL);
  HPDF_SetInfoAttr(pdf, HPDF_INFO_CREATOR, "VuelcaInforme");
  HPDF_Font courier = HPDF_GetFont(pdf, "Courier", "WinAnsiEncoding");
  HPDF_Font courierNegrita = HPDF_GetFont(pdf, "Courier-Bold", "WinAnsiEncoding");

  // Third pass: the pages themselves.
  LineasImpresas lineas(o.entrada, caben);
  Linea l;
  bool hayLinea = lineas.Siguiente(l);
  for (std::size_t p = 0; p < totalPaginas && error.error == 0; ++p) {
    HPDF_Page pagina = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(pagina, static_cast<HPDF_REAL>(anchoPagina));
    HPDF_Page_SetHeight(pagina, static_cast<HPDF_REAL>(altoPagina));
    HPDF_Page_BeginText(pagina);
    HPDF_Page_SetFontAndSize(pagina, courierNegrita, static_cast<HPDF_REAL>(cuerpoCabecera));
    const double yCabecera = altoPagina - kMargen - cuerpoCabecera;
    HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(kMargen), static_cast<HPDF_REAL>(yCabecera), o.titulo.c_str());
    const std::string numero = qz::texto::FormatoC("Página %zu de %zu", p + 1, totalPaginas);
    const double anchoNumero = kAnchoCourier * cuerpoCabecera * static_cast<double>(numero.size());
    HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(anchoPagina - kMargen - anchoNumero),
                      static_cast<HPDF_REAL>(yCabecera), numero.c_str());
    HPDF_Page_SetFontAndSize(pagina, courier, static_cast<HPDF_REAL>(cuerpo));
    double y = arribaTexto;
    for (std::size_t n = 0; hayLinea && n < porPagina; ++n, y -= paso) {
      if (!l.texto.empty())
        HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(kMargen), static_cast<HPDF_REAL>(y), l.texto.c_str());
      const bool salto = l.saltoPagina;
      hayLinea = lineas.Siguiente(l);
      if (salto) break;
    }
    HPDF_Page_EndText(pagina);
  }
  if (lineas.Error() != 0) {
    HPDF_Free(pdf);
    return fallaLectura(lineas.Error());
  }

  std::string pdfBytes;
  if (error.error == 0 && HPDF_SaveToStream(pdf) == HPDF_OK) {
    pdfBytes.resize(HPDF_GetStreamSize(pdf));
    HPDF_UINT32 leidos = static_cast<HPDF_UINT32>(pdfBytes.size());
    HPDF_ResetStream(pdf);
    HPDF_ReadFromStream(pdf, reinterpret_cast<HPDF_BYTE*>(pdfBytes.data()), &leidos);
    pdfBytes.resize(leidos);
  }
  const ErrorPdf final = error;
  HPDF_Free(pdf);
  if (final.error != 0 || pdfBytes.empty()) {
    Problema(qz::texto::FormatoC("Error generando el PDF (0x%04X, %u).", static_cast<unsigned>(final.error),
                                 static_cast<unsigned>(final.detalle)));
    return kPdf;
  }
  // Written whole or not at all: whoever waits for the PDF never sees half of it.
  int e = 0;
  if (!qz::ficheros::EscribeAtomico(o.salida, pdfBytes, &e)) {
    Problema("No se ha podido escribir el fichero " + o.salida + ": " + qz::texto::TextoErrno(e));
    return kEscritura;
  }
  if (o.verbose)
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("%s -> %s: %zu líneas, %zu páginas\n", o.entrada.c_str(),
                                                          o.salida.c_str(), totalPartidas, totalPaginas));
  return kBien;
}

}  // namespace

int main(int argc, char** argv) {
  // libharu compresses every page with a zlib stream of its own when it
  // writes the PDF: freed memory is kept for the next page's stream instead
  // of going back to the system and being faulted in and cleared again
  // (thousands of times for a large report).
  ::mallopt(M_TRIM_THRESHOLD, 256 << 20);
  ::mallopt(M_MMAP_THRESHOLD, 4 << 20);
  Opciones o;
  std::string error;
  if (!LeeOpciones(argc, argv, o, error)) {
    Problema("Parámetros incorrectos: " + error);
    qz::texto::EscribeConsola(stderr,
                              "Uso: VuelcaInforme [-verbose] -i ENTRADA -o SALIDA.pdf -c TITULO [-b64] [-h]\n");
    return kUso;
  }
  return Genera(o);
}
