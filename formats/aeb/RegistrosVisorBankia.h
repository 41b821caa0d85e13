// The reader of VisorBankia: Bankia confirming files (norm "Confirming
// Bankia", 300-character records). Every record carries the client
// identifier at 0, the batch identifier at 10 and its kind at 30: a logical
// file is a header (A), supplier (D) and payment (P) records in any order,
// and the totals record (Z).
//
// Lists of the main dialog (no pages, no detail operations; a cell is red
// when a check its column declares finds its field wrong):
// - header 1038, one row from the A record;
// - suppliers 1036, one row per new supplier (a D record that repeats the
//   last new one in full is passed over: its payments stay with that one);
// - payments 1037, one row per P record; the supplier identifier red too
//   when it is not the current supplier's (or there is none yet);
// - totals 1019, one row: records and total amount as the Z record states
//   them, red when the file disagrees.
// The dialog highlights the payments of a selected supplier and the
// supplier of a selected payment by the text of their first columns.
//
// Checks without a red cell: the client and batch identifiers of every new
// supplier, payment and totals record against the header, a blank postcode.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorBankia : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaProveedores = 1036;
  static constexpr int kListaPagos = 1037;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorBankia();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
