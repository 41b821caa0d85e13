// The reader of VisorNorma341: confirming 34-1 files (norm "Confirming
// 34_1", 72-character records keyed "0362" header, "0656" or "0657"
// invoice, "0856" intermediate totals, "0962" general totals at offset 0,
// with a data number at offset 28). A logical file is the headers "001" to
// "004" and the optional "007" and "008"; one record that is read, counted
// and passed over; one or more invoices ("010", "011", then any of "012" to
// "018" and "021" in that order; every invoice of a logical file with the
// key of the first); the intermediate totals and the general totals.
//
// Lists of the main dialog:
//   1038 ordering party, one row from the headers (the final ordering
//        party's columns empty without "007" or "008"). Red: the charge
//        detail (4).
//   1036 invoices, one row per invoice, its cells empty where it lacks the
//        record they come from. Red: the charges key (3), the concept (4)
//        and the instruction code (5) when not allowed.
//   1019 totals, one row from "0962". Red: the total amount (0), the number
//        of invoices (1) and of records (2) when they disagree.
// "CR" at offset 70 of "010" makes the invoice's amount negative.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorNorma341 : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1038;
  static constexpr int kListaFacturas = 1036;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorNorma341();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
