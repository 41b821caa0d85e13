// The reader of VisorSabadell: Sabadell confirming remittances (norm
// "Confirming Sabadell", 300-character records, the record type in the
// first character). A logical file is a header (1), one group per payment
// order (2, 3, and 4 with the international transfer data: required when the
// payment form is "E", allowed otherwise) and the remittance totals (5).
//
// Lists of the main dialog (no pages, no detail operations):
// - header 1038, one row from the 1 record;
// - payments 1045, one row per payment order: columns 0-14 from the 2
//   record, 15-24 from the 3 record, 25-29 from the 4 record (empty without
//   one). Column 4 shows, for a transfer (form "T"), its IBAN or, when that
//   is blank, its domestic account; nothing for the other forms. Red: the
//   document type, the payment form, the account or IBAN, a non-numeric
//   amount (shown as it stands), the crossed flag of a cheque, the
//   promissory note type and the international IBAN;
// - totals 1019, one row: orders and total amount as the 5 record states
//   them, red when the file disagrees.
// The dialog adds no list of its own.
//
// The amount of an order counts with its sign ("+" adds, "-" subtracts,
// anything else leaves it out); the stated total takes the sign of the 5
// record.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorSabadell : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaPagos = 1045;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorSabadell();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
