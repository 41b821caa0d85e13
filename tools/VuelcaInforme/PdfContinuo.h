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

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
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
  // `creador` names the program in the document information. With `hilos`
  // above 0, that many threads compress the pages while the next ones are
  // drawn (a few pages wait for them at most); the bytes are the same.
  PdfContinuo(DestinoPdf& destino, std::size_t paginas, std::string_view creador, unsigned hilos = 0);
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
  // A drawn page on its way to the PDF: its content, then compressed.
  struct PaginaHecha {
    float ancho = 0, alto = 0;
    int fuentes[2] = {0, 0};  // local number of each font on the page (0: unused)
    int usadas = 0;
    std::string operaciones;  // the drawing, recorded
    std::string contenido;    // the content stream
    std::string comprimido;
    std::size_t largo = 0;
    bool comprimida = false;
    bool bien = true;
  };
  static void Compone(PaginaHecha& pagina);
  static void Comprime(z_stream& zlib, PaginaHecha& pagina);
  void Compresor();
  void EscribePagina(std::size_t indice, PaginaHecha& pagina);
  // Writes the compressed pages that come next; with `hasta` it waits for
  // the pages before that index.
  void EscribeHechas(std::size_t hasta);
  void ParaCompresores();
  void Sale(std::string_view bytes);
  void Vacia();
  void AbreObjeto(std::size_t numero);

  DestinoPdf& destino_;
  std::size_t paginas_;
  std::size_t dibujadas_ = 0;
  bool enPagina_ = false;
  bool bien_ = true;
  std::uint64_t escritos_ = 0;             // bytes of the PDF sent or waiting in salida_
  std::string salida_;                     // bytes on their way to the destination
  std::vector<std::uint64_t> posiciones_;  // of every object, by number - 1
  PaginaHecha actual_;  // the page being drawn
  z_stream zlib_{};
  bool zlibListo_ = false;
  // The compressors: page i waits in anillo_[i % size] from the moment it is
  // drawn until it is written.
  std::vector<PaginaHecha> anillo_;
  std::vector<std::thread> compresores_;
  std::mutex mutex_;
  std::condition_variable hayTrabajo_, hayComprimida_;
  std::size_t encoladas_ = 0;      // pages handed to the compressors
  std::size_t porComprimir_ = 0;   // the next one a compressor takes
  std::size_t escritas_ = 0;       // pages written
  bool escritorEsperando_ = false;  // the drawing thread waits for a compressed page
  bool parar_ = false;
};

}  // namespace qz::pdf
