// The reader of VisorImportBbva: BBVA import confirming remittances (norm
// "Confirming Importacion BBVA", lines of 407 characters, one logical file
// per data file). The first line is the header (client, remittance date,
// total amount and currency), every line after it an invoice or credit note
// of a supplier, up to a line that begins with "TOTAL" (or the end of the
// file); nothing after that line is read.
//
// Amounts are 13 characters in cents, blanks on the left allowed, a "-"
// before a credit note's: it counts negative in the sum and shows with its
// sign.
//
// Lists of the main dialog (no totals list, no pages, no detail
// operations):
// - header 1038, one row; its amount red when the invoices do not add up
//   to it;
// - invoices 1036, one row per invoice line (no red cells).
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorImportBbva : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaFacturas = 1036;

  CRegistrosVisorImportBbva();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
