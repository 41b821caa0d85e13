// The reader of VisorCaixaBank: CaixaBank confirming files (norm
// "Confirming CaixaBank", 72-character records keyed "0156" header, "0656"
// beneficiary, "0856" totals at offset 0 and a data number at offset 26).
// A logical file is four header records ("001" to "004"), one or more
// beneficiary groups and one totals record. A group is "010" and the
// records after it in a fixed order ("043" to "055"), some required always
// or for a non-resident supplier, "045" not allowed for a resident one: the
// reader's group table holds the order and the rules.
//
// Lists of the main dialog (a cell is red when a check its column declares
// finds its field wrong):
//   1038 ordering party, one row from the four headers.
//   1036 beneficiaries, one row per group, its cells empty where the group
//        lacks the record they come from.
//   1019 totals, one row from "0856", red where it disagrees with the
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
