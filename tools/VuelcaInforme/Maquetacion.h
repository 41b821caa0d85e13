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

// What DibujaInforme returns when the report is not the one planned: it has
// changed since (more or fewer lines than counted).
constexpr int kInformeCambiado = -1;

// Draws the pages of `plan` on `lienzo`, reading the report a third time;
// 0, the errno value of a failed open or read, or kInformeCambiado.
int DibujaInforme(const std::string& entrada, const std::string& titulo, const Plan& plan, qz::pdf::Lienzo& lienzo);

}  // namespace qz::informe
