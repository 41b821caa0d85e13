// The readers of the SEPA 34-14 viewers: VisorTransferenciasSepa (credit
// transfers) and VisorTransferenciasSepaNominas (payroll transfers), 600-
// character records: an ordering-party header ("01"), blocks of three kinds
// ("02" SCT SEPA transfers, OTR other transfers, CHQ cheques, each with its
// individual records "03" and its total "04") and the file total ("99").
//
// The main dialog's lists: ordering party and logical-file totals; on each
// tab page ("Transferencias SEPA", "Otras transferencias", "Cheques") the
// block headers and block totals of its kind, newest block first. The
// payroll reader adds to each page its transfers or cheques (a wrong account
// red), writes them into the report and shows one in the beneficiary detail.
//
// Every block is counted on its own: two blocks of one kind are each
// checked against their own totals and the logical file's sums take each
// block once.
//
// The report is written as the records are read: "-pdf" reads the file once
// (LeeTodosEnFlujo), the payroll's lines handed on every few kilobytes,
// and nothing is read back from the file.
#pragma once

#include <string>

#include "formats/lectores/Lector.h"

class CRegistrosVisorTransferenciasSepa : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaOrdenante = 1038;
  static constexpr int kListaTotales = 1019;
  // Lists of each tab page.
  static constexpr int kListaCabeceraBloque = 1001;
  static constexpr int kListaTotalBloque = 1022;
  static constexpr int kListaBeneficiarios = 1036;  // payroll only
  // Tab pages, in tab order.
  static constexpr int kPaginaSepa = 0;
  static constexpr int kPaginaOtras = 1;
  static constexpr int kPaginaCheques = 2;

  CRegistrosVisorTransferenciasSepa();

  // "-pdf" reads the file once, its report written as it is read.
  bool LeeEnUnaPasada() const override { return true; }

 protected:
  explicit CRegistrosVisorTransferenciasSepa(bool nominas);
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;

  bool nominas_;
};

class CRegistrosVisorTransferenciasSepaNominas : public CRegistrosVisorTransferenciasSepa {
 public:
  // Lists of the beneficiary detail dialog.
  static constexpr int kDetalleRegistro = 1034;
  static constexpr int kDetalleOrdenante = 1035;
  static constexpr int kDetalleBeneficiario = 1036;
  static constexpr int kDetalleConceptos = 1045;

  CRegistrosVisorTransferenciasSepaNominas();

  // Transfer or cheque `n` (its row in the beneficiaries list of page `k`)
  // of logical file `i`: its record, the identification records of a SEPA
  // transfer and the concept lines of a cheque, a wrong account in red.
  qz::lectores::Vista MuestraDetalleBeneficiario(const std::string& ruta, int i, int k, int n);
};
