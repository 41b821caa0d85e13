// PdfContinuo: the PDF of a text report, written a page at a time.
//
// The converter's PDFs have always been libharu's: a catalog, a page tree,
// the document information, Courier and Courier-Bold (WinAnsi), then per
// page its dictionary, its content stream (Flate, zlib's default level) and
// that stream's length, the cross-reference table and the trailer. This
// writer lays out the same objects in the same order with the same bytes,
// but each page leaves memory as soon as it is complete, so a report of any
// size is converted in a few kilobytes. The number of pages goes in the
// page tree, which comes first: the caller counts them before the first one.
#pragma once

#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qz::pdf {

// A real number as the PDFs write it: at most five decimals, truncated (not
// rounded) after adding half of the last one, trailing zeros dropped, the
// range clipped to +-32767. Writes at most 12 characters at `s` and returns
// the end of what it wrote.
char* EscribeReal(char* s, float valor);

// Where the PDF's bytes go, in order.
class DestinoPdf {
 public:
  virtual ~DestinoPdf() = default;
  // False when the bytes could not be written; nothing more is sent then.
  virtual bool Escribe(std::string_view bytes) = 0;
};

// What the report's pages draw on: pages one after the other, in each the
// two fonts and lines of text at absolute positions (points from the lower
// left corner).
class Lienzo {
 public:
  virtual ~Lienzo() = default;
  virtual void Pagina(float ancho, float alto) = 0;
  virtual void Fuente(bool negrita, float cuerpo) = 0;
  // `texto` holds no NUL byte.
  virtual void Texto(float x, float y, std::string_view texto) = 0;
  virtual void FinPagina() = 0;
};

class PdfContinuo : public Lienzo {
 public:
  // `paginas` (at least one) is the number of pages that will be drawn;
  // `creador` names the program in the document information.
  PdfContinuo(DestinoPdf& destino, std::size_t paginas, std::string_view creador);
  ~PdfContinuo() override;
  PdfContinuo(const PdfContinuo&) = delete;
  PdfContinuo& operator=(const PdfContinuo&) = delete;

  void Pagina(float ancho, float alto) override;
  void Fuente(bool negrita, float cuerpo) override;
  void Texto(float x, float y, std::string_view texto) override;
  void FinPagina() override;

  // Writes the cross-reference table and the trailer. False when a write
  // failed, the compressor failed or the pages drawn were not the pages
  // announced; the PDF is then unusable.
  bool Termina();

 private:
  void Sale(std::string_view bytes);
  void Vacia();
  void AbreObjeto(std::size_t numero);
  void Real(float valor);
  void RealContenido(float valor);

  DestinoPdf& destino_;
  std::size_t paginas_;
  std::size_t dibujadas_ = 0;
  bool enPagina_ = false;
  bool bien_ = true;
  std::uint64_t escritos_ = 0;           // bytes of the PDF sent or waiting in salida_
  std::string salida_;                   // bytes on their way to the destination
  std::vector<std::uint64_t> posiciones_;  // of every object, by number - 1
  // The page being drawn.
  float ancho_ = 0, alto_ = 0;
  float textoX_ = 0, textoY_ = 0;  // where the current text line starts
  int fuentes_[2] = {0, 0};        // local number of each font on the page (0: unused)
  int usadas_ = 0;
  std::string contenido_;
  std::string comprimido_;
  z_stream zlib_{};
  bool zlibListo_ = false;
};

}  // namespace qz::pdf
