// The reader of VisorBankinter: Bankinter confirming files (norm
// "Confirming Bankinter", 72-character records keyed "0356" header, "0656",
// "0657" or "0659" payment order, "0856" totals at offset 0, with a data
// number at offset 26). A logical file is one header ("001"), one or more
// payment orders and one totals record. An order is "010", "011", "012",
// "013" (optional), "014", "015", "016" and "170" (optional), "018", all
// with the key of its "010" (every order of a logical file with the key
// of the first); a record of another key counts as missing.
//
// Lists of the main dialog:
//   1038 ordering party, one row from the header.
//   1036 payment orders, one row per order, its telephone, fax and e-mail
//        empty without "013", "016" or "170".
//   1019 totals, one row from "0856". Red: the total amount (0), the number
//        of orders (1) and of records (2) when they disagree.
// No field value is checked: the three totals are the only error lines.
// A "-" at offset 60 of "010" makes the order's amount negative.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorBankinter : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1038;
  static constexpr int kListaOrdenes = 1036;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorBankinter();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
