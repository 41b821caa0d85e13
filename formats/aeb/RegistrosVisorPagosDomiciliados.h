// The reader of VisorPagosDomiciliados: AEB 68 payment files (norm
// "VisorPagosDomiciliados", 100-character records). A logical file is one
// ordering-party header (03/59/001), one or more beneficiary groups (five
// fixed records 06/59/010 to 014 and any number of detail records 015 to
// 044 each) and one totals record (08/59).
//
// Lists of the main dialog: header (1038), beneficiaries (1045, one row per
// group) and totals (1019, whose fourth column, the physical file's total,
// is the dialog's own). Checks: the charge account's IBAN, the presentation
// indicator, each beneficiary's detail sum against its payment amount, the
// file's sum and record count against the totals record.
#pragma once

#include <string>

#include "formats/lectores/Lector.h"

class CRegistrosVisorPagosDomiciliados : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1038;
  static constexpr int kListaBeneficiarios = 1045;
  static constexpr int kListaTotales = 1019;
  // The three lists of the beneficiary detail dialog.
  static constexpr int kDetalleDatos = 1046;
  static constexpr int kDetallePago = 1047;
  static constexpr int kDetalleReferencias = 1048;

  CRegistrosVisorPagosDomiciliados();

  // The records of beneficiary `r` (row of the beneficiaries list) of
  // logical file `i`, for the beneficiary detail dialog: its data, its
  // payment and the invoices paid, with their red cells. No error lines.
  qz::lectores::Vista MuestraRegistrosBeneficiario(const std::string& ruta, int i, int r);

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
};
