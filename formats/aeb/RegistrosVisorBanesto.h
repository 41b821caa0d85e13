// The reader of VisorBanesto: Banesto confirming order files (norm
// "Confirming Banesto", 110-character records, the record key in the first
// three characters). A logical file is a first header (001), an optional
// second header (002), supplier groups (010 and the optional 011 to 014)
// and invoices (020, 021 and the optional 022 to 025) in any order after a
// first supplier group, and the totals record (099).
//
// Lists of the main dialog (no pages, no detail operations; a cell is red
// when a check its column declares finds its field wrong):
// - header 1038, one row: columns 0-5 from 001, 6-11 from 002 (empty
//   without it); the flag columns 7-11 show the flag's text ("Sí" ...), a
//   value outside its table as it stands;
// - suppliers 1036, one row per new supplier group (010 to 014). A group
//   whose 010 record repeats the last new one in full is passed over: its
//   invoices belong to the earlier group. A group is inserted at the index
//   of the current run of invoices, so two groups in a row show the later
//   one above the earlier;
// - invoices 1037, one row per invoice (020 to 025);
// - totals 1019, one row: total amount, invoices and records as the 099
//   record states them, red when the file disagrees.
// The dialog highlights the invoices of a selected supplier and the
// supplier of a selected invoice by the text of their first columns.
//
// Checks without a red cell: the ordering party of every record against
// 001, the supplier code of every group or invoice record against its 010,
// the 020 sign.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorBanesto : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaProveedores = 1036;
  static constexpr int kListaFacturas = 1037;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorBanesto();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
