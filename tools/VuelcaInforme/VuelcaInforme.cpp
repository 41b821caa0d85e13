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

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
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

std::vector<Linea> Lineas(const std::string& datos) {
  std::vector<Linea> lineas;
  Linea actual;
  auto cierra = [&] {
    if (!actual.texto.empty() && actual.texto.back() == '\r') actual.texto.pop_back();
    for (char& c : actual.texto) c = Imprimible(static_cast<unsigned char>(c));
    lineas.push_back(std::move(actual));
    actual = Linea();
  };
  for (char c : datos) {
    if (c == '\n') {
      cierra();
    } else if (c == '\f') {
      cierra();
      lineas.back().saltoPagina = true;
    } else if (c == '\t') {
      actual.texto.append(kTabulador - actual.texto.size() % kTabulador, ' ');
    } else {
      actual.texto += c;
    }
  }
  if (!actual.texto.empty()) cierra();
  return lineas;
}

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
  std::string datos;
  int e = 0;
  if (!qz::ficheros::LeeFichero(o.entrada, datos, &e)) {
    Problema("No se ha podido leer el fichero " + o.entrada + ": " + qz::texto::TextoErrno(e));
    return kEntrada;
  }
  std::vector<Linea> lineas = Lineas(datos);
  if (lineas.empty()) lineas.push_back({});

  const double anchoPagina = o.horizontal ? kAltoA4 : kAnchoA4;
  const double altoPagina = o.horizontal ? kAnchoA4 : kAltoA4;
  const double util = anchoPagina - 2 * kMargen;
  std::size_t columnas = 1;
  for (const Linea& l : lineas) columnas = std::max(columnas, l.texto.size());
  double cuerpo = std::min(kCuerpoMaximo, util / (kAnchoCourier * static_cast<double>(columnas)));
  cuerpo = std::max(kCuerpoMinimo, std::floor(cuerpo * 10) / 10);
  // Lines too long even for the smallest size continue on the next line.
  const auto caben = static_cast<std::size_t>(util / (kAnchoCourier * cuerpo));
  std::vector<Linea> partidas;
  for (Linea& l : lineas) {
    while (l.texto.size() > caben) {
      partidas.push_back({l.texto.substr(0, caben), false});
      l.texto.erase(0, caben);
    }
    partidas.push_back(std::move(l));
  }

  const double cuerpoCabecera = std::min(kCuerpoMaximo, cuerpo + 1);
  const double paso = cuerpo * kInterlineado;
  const double arribaTexto = altoPagina - kMargen - cuerpoCabecera * 2.5;
  const auto porPagina = std::max<std::size_t>(1, static_cast<std::size_t>((arribaTexto - kMargen) / paso) + 1);

  // Pages first, so that each header can say how many there are.
  std::vector<std::pair<std::size_t, std::size_t>> paginas;  // [first, end) lines
  for (std::size_t i = 0; i < partidas.size();) {
    std::size_t fin = i;
    while (fin < partidas.size() && fin - i < porPagina) {
      if (partidas[fin++].saltoPagina) break;
    }
    paginas.emplace_back(i, fin);
    i = fin;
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

  for (std::size_t p = 0; p < paginas.size() && error.error == 0; ++p) {
    HPDF_Page pagina = HPDF_AddPage(pdf);
    HPDF_Page_SetWidth(pagina, static_cast<HPDF_REAL>(anchoPagina));
    HPDF_Page_SetHeight(pagina, static_cast<HPDF_REAL>(altoPagina));
    HPDF_Page_BeginText(pagina);
    HPDF_Page_SetFontAndSize(pagina, courierNegrita, static_cast<HPDF_REAL>(cuerpoCabecera));
    const double yCabecera = altoPagina - kMargen - cuerpoCabecera;
    HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(kMargen), static_cast<HPDF_REAL>(yCabecera), o.titulo.c_str());
    const std::string numero = qz::texto::FormatoC("Página %zu de %zu", p + 1, paginas.size());
    const double anchoNumero = kAnchoCourier * cuerpoCabecera * static_cast<double>(numero.size());
    HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(anchoPagina - kMargen - anchoNumero),
                      static_cast<HPDF_REAL>(yCabecera), numero.c_str());
    HPDF_Page_SetFontAndSize(pagina, courier, static_cast<HPDF_REAL>(cuerpo));
    double y = arribaTexto;
    for (std::size_t i = paginas[p].first; i < paginas[p].second; ++i, y -= paso) {
      if (!partidas[i].texto.empty())
        HPDF_Page_TextOut(pagina, static_cast<HPDF_REAL>(kMargen), static_cast<HPDF_REAL>(y), partidas[i].texto.c_str());
    }
    HPDF_Page_EndText(pagina);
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
  if (!qz::ficheros::EscribeAtomico(o.salida, pdfBytes, &e)) {
    Problema("No se ha podido escribir el fichero " + o.salida + ": " + qz::texto::TextoErrno(e));
    return kEscritura;
  }
  if (o.verbose)
    qz::texto::EscribeConsola(stdout, qz::texto::FormatoC("%s -> %s: %zu líneas, %zu páginas\n", o.entrada.c_str(),
                                                          o.salida.c_str(), partidas.size(), paginas.size()));
  return kBien;
}

}  // namespace

int main(int argc, char** argv) {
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
