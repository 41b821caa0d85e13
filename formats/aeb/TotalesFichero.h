// The totals record of the 72-character confirming norms of CaixaBank,
// Bankinter and 34-1: from offset `p` the total amount (12 characters, two
// of them decimals), the number of invoices (8) and the number of records
// of the logical file (10). Its list columns and its report section.
#pragma once

#include <array>
#include <string_view>

#include "formats/lectores/Lector.h"

namespace qz::aeb {

constexpr std::array<qz::lectores::Columna, 3> ColumnasTotalesFichero(int p) {
  using namespace qz::lectores;
  return {
      Col("Importe total (€)", "%.13s,%2.2s", {C(p, 10, Miles), C(p + 10, 2)}).Mide(273, Cen),
      Col("Número de facturas", "%.10s", {C(p + 12, 8, Miles)}).Mide(273, Cen),
      Col("Número de registros del fichero ", "%.13s", {C(p + 20, 10, Miles)}).Mide(273, Cen),
  };
}

// The section's head (hyphens up to `ancho`), titles and figures.
void InformeTotalesFichero(qz::lectores::InformeTexto& cuerpo, int ancho, std::string_view registro, int p);

}  // namespace qz::aeb
