// The reader of VisorBnpParibas: BNP Paribas confirming files (norm
// "Confirming BNP", 72-character records keyed by register and operation
// code at offset 0: "0362" header, "0460" block header, "0660"
// beneficiary, "0860" block totals, "0962" file totals; a data number at
// offset 28). A logical file is the header records "001" to "004", "007"
// and an optional "008"; the block header; one or more beneficiary groups
// ("033" to "037", then any of "038" to "042" in that order); the block
// totals (optional) and the file totals.
//
// Lists of the main dialog (a cell is red when a check its column declares
// finds its field wrong):
//   1000 ordering party, one row from the header records.
//   1002 beneficiaries, one row per group, its cells empty where the group
//        lacks the record they come from.
//   1004 totals, one row from the file totals record, red where it
//        disagrees.
// The block totals are checked too (error lines only). A document type "0"
// adds the group's amount, "1" subtracts it, any other leaves it out.
#pragma once

#include "formats/lectores/Lector.h"

class CRegistrosVisorBnpParibas : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1000;
  static constexpr int kListaBeneficiarios = 1002;
  static constexpr int kListaTotales = 1004;

  CRegistrosVisorBnpParibas();

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
