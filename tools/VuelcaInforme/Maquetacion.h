// The layout of a text report on pages: what the converter draws, whatever
// it draws on (the PDF writer, or any other Lienzo).
//
// Courier with the WinAnsi encoding prints the report's bytes as they are,
// "€ñ¡º" included; the font size is chosen so that the report's longest line
// fits the page width, lines too long even for the smallest size continue on
// the next line, and a form feed starts a new page. Each page carries the
// title and "Página N de M" in bold.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tools/VuelcaInforme/PdfContinuo.h"

namespace qz::informe {

// The measures of a report's layout, found by reading it twice (the widest
// line, then the number of pages) without holding it.
struct Plan {
  bool horizontal = false;
  double ancho = 0, alto = 0;  // of the page, in points
  double cuerpo = 0;           // font size of the lines
  double cuerpoCabecera = 0;   // and of the header
  std::size_t caben = 0;       // characters that fit a line
  std::size_t porPagina = 0;   // lines that fit a page
  std::size_t partidas = 0;    // printed lines, long ones counted once per piece
  std::size_t paginas = 0;     // at least one
};

// The plan of the report in `entrada`; 0, or the errno value of a failed
// open or read.
int PlanInforme(const std::string& entrada, bool horizontal, Plan& plan);

// The plan of a report that arrives in pieces while it is written: the
// same plan PlanInforme makes of the whole report, found in one pass that
// keeps no line (only the widest line and the printed lines between form
// feeds at the two cuts a line can have).
class PlanEnFlujo {
 public:
  explicit PlanEnFlujo(bool horizontal);
  // The next bytes of the report.
  void Anade(std::string_view bytes);
  // The plan, once every byte has arrived; false in the one case the pass
  // cannot tell (a cut of the lines it did not follow), where PlanInforme
  // on the whole report gives it.
  bool Termina(Plan& plan);

 private:
  void CierraLinea(bool salto);

  bool horizontal_;
  std::size_t caben4_;         // characters of a line at the smallest size
  std::size_t columnas_ = 1;   // the widest line so far
  std::size_t largo_ = 0;      // of the line being read, tabs expanded
  bool conBytes_ = false;      // the line being read has a byte
  bool finCr_ = false;         // its last byte is a CR
  bool alguna_ = false;        // a line was closed
  // Printed lines of the run since the last form feed, and of every run
  // before: whole lines, or lines cut at caben4_.
  std::size_t enTramo_ = 0, enTramo4_ = 0;
  std::vector<std::size_t> tramos_, tramos4_;
};

// What DibujaInforme returns when the report is not the one planned: it has
// changed since (more or fewer lines than counted).
constexpr int kInformeCambiado = -1;

// Draws the pages of `plan` on `lienzo`, reading the report a third time;
// 0, the errno value of a failed open or read, or kInformeCambiado.
int DibujaInforme(const std::string& entrada, const std::string& titulo, const Plan& plan, qz::pdf::Lienzo& lienzo);

}  // namespace qz::informe
