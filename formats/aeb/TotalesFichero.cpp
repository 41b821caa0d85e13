/*
 * Prints the totals section of a report, taking the figures from offset `p`; title and figure
 * widths agree, as 13 digits, a comma and 2 decimals fill 16.
 */
#include "formats/aeb/TotalesFichero.h"

namespace qz::aeb {

using namespace qz::lectores;

void InformeTotalesFichero(InformeTexto& cuerpo, int ancho, std::string_view registro, int p) {
  cuerpo.CabeceraHasta("\n--- TOTAL FICHERO ", ancho);
  cuerpo.Linea(FormateaTextos("%16.16s %11.11s %13.13s", {"Suma Importes", "Nº Facturas", "Nº Registros"}));
  const Plantilla cifras("%13.13s,%2.2s  %10.10s %13.13s",
                         {C(p, 10, Miles), C(p + 10, 2), C(p + 12, 8, Miles), C(p + 20, 10, Miles)});
  cuerpo.Linea(cifras, registro);
}

}  // namespace qz::aeb
