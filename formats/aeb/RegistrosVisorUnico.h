// The reader of VisorUnico: single-format confirming files (norm
// "Confirming Unico", 250-character records). A logical file is a header
// ("1", with "FU" at offset 170, optionally followed by a second header
// "2"), one or more suppliers ("3" and "4"), each with one or more
// payments ("5" and "6"), and a totals record ("7").
//
// Lists of the main dialog:
//   1038 header, one row from "1" and "2" (the last three columns empty
//        without "2"). Red: the tax identifier (1), the IBAN (5) and the
//        payment type (7).
//   1036 suppliers, one row per supplier from its "3" and "4"; no red cells.
//   1037 payments of the supplier selected: empty after a read, filled by
//        MuestraDetallePago when the dialog selects a supplier row. Red: an
//        IBAN that is not valid (1), blank ones included.
//   1019 totals, one row from "7". Red: the number of orders (0), checked
//        against the number of suppliers, and the total (1).
// Every mandatory field left blank gives its error line without a red
// cell; a payment's IBAN error found while reading shows the red-data
// notice at once, and its cell red once its supplier is selected. A "+" or blank sign adds a payment's amount, "-" subtracts it,
// any other sign leaves it out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "formats/lectores/Lector.h"

class CRegistrosVisorUnico : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaProveedores = 1036;
  static constexpr int kListaPagos = 1037;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorUnico();

  // Fills the payments list with the payments of supplier `k` (row of the
  // suppliers list) of the logical file read last, replacing its rows and
  // red cells; shows the red-data notice when one of them is red.
  void MuestraDetallePago(int k);

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;

 private:
  // Where the payments of the logical file read last lie: the "5" and "6"
  // records of each, and the first payment of each supplier.
  std::vector<std::pair<off_t, off_t>> pagos_;
  std::vector<std::size_t> primerPago_;
};
