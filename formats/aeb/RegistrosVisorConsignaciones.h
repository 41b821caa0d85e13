// The reader of VisorConsignaciones: payments into court deposit accounts
// (norm "Consignaciones Judiciales", 72-character records, operation code
// "66" at 2). Every record repeats the ordering party's document (its type
// at 4, its number at 5) and carries its data code at 18. A logical file is
// the header (01/001), the ordering party's name and address records
// (03/002 to 005, each any number of times: the last one shows), one group
// per deposit (05/010 amount, 07/011 court, 09/012 concept, 11/014 holder of
// the case file) and the totals (99/020).
//
// Lists of the main dialog (no pages, no detail operations):
// - ordering party 1038, one row: the document (its column titled with the
//   document type's name, "CIF", "NIF", "Tjta. Residente" or "???", which
//   stays until the next logical file is read), the dates, the account, and
//   the name and address from the 03 records; the document red when its type
//   is unknown;
// - deposits 1001, one row per deposit; the concept shown from the concept
//   table, red when its code is not in it;
// - totals 1019, one row: total amount, deposits and records as the 99
//   record states them, red when the file disagrees.
// The dialog's own list 1044 shows the physical file: its logical files and
// the total of their totals records.
//
// A record with another document than the header's, a missing record and an
// unexpected data code end the read.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorConsignaciones : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1038;
  static constexpr int kListaIngresos = 1001;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorConsignaciones();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
