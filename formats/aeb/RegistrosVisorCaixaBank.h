// The reader of VisorCaixaBank: CaixaBank confirming files (norm
// "Confirming CaixaBank", 72-character records keyed "0156" header, "0656"
// beneficiary, "0856" totals at offset 0 and a data number at offset 26).
// A logical file is four header records ("001" to "004"), one or more
// beneficiary groups and one totals record. A group is, in this order:
// "010"; "043" and "044" (both required for a non-resident supplier, "044"
// unless its "043" account is a valid IBAN); "045" (not allowed for a
// resident supplier); "046"; "011", "012" (required); "013"; "014"
// (required); "015"; "016" (required); "017"; "018" (required for a
// non-resident supplier); "019"; "020"; "055".
//
// Lists of the main dialog:
//   1038 ordering party, one row from the four headers. Red: the charge
//        detail (5).
//   1036 beneficiaries, one row per group, its cells empty where the group
//        lacks the record they come from. Red: charges (5), concept (6),
//        non-resident indicator (8), confirmation indicator (9), currency
//        (10), the "043" concept (12), the charges key (13), the payment
//        method (27) and the payment class (37) when not allowed.
//   1019 totals, one row from "0856". Red: the total amount (0), the number
//        of invoices (1) and of records (2) when they disagree with the
//        groups read.
// A "-" anywhere in a group's amount makes it negative.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorCaixaBank : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1038;
  static constexpr int kListaBeneficiarios = 1036;
  static constexpr int kListaTotales = 1019;

  CRegistrosVisorCaixaBank();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
