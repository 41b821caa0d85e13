// The reader of VisorEuroBbva: EUROCONFIRMING BBVA files (norm
// "EUROCONFIRMING BBVA", 150-character records, each told by its record
// code at 0 and data code at 3). A logical file is the presenter (010/010),
// one or more ordering-party blocks (020/010, 020/020, optional 020/030 and
// 020/031; their beneficiaries, each 030/010, 030/020, 030/021, optional
// 030/030 to 030/061 and one or more payments [040/010], 040/020, [040/030],
// [040/040]; the block totals 050/090) and the file totals (050/099).
//
// Lists of the main dialog (Modelo()): presenter (1038, one row) and totals
// (1019, one row from 050/099: record count, positive and negative sums).
// One tab page per ordering party of the logical file read last, in file
// order (Modelo().paginas; the title is the tab's "NIF-suffix"), so a later
// logical file with more ordering parties than the first has all its
// pages. Each page has the ordering party's header (1001, one row: its
// records and its block totals), its beneficiaries (1036, one row each) and
// the payments list (1023), which stays empty in the model: its rows are
// those of the beneficiary selected, given by MuestraPagosBeneficiario.
//
// Checks: the IBAN of each ordering party and beneficiary, each block's
// record count and positive and negative sums against its totals record,
// and the file's record count and sums (those the blocks declare) against
// the file totals. The report gives every banner and its error lines first
// and then the body of every logical file; each body is built from that
// logical file's own records when it is read.
//
// Payments on demand: when a beneficiary is selected the page calls
// LanzaPagosBeneficiario, which fills the list on a worker thread from the
// entries kept by the read (no file access) and hands it over through
// `listo`, on the worker. A fill still running is stopped (std::stop_token)
// and joined before the next one starts, before the next logical file is
// read and when the reader goes. MuestraPagosBeneficiario is the same fill
// on the caller's thread.
#pragma once

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

#include "formats/lectores/Lector.h"

class CRegistrosVisorEuroBbva : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaPresentador = 1038;
  static constexpr int kListaTotales = 1019;
  // Lists of each tab page.
  static constexpr int kListaOrdenante = 1001;
  static constexpr int kListaBeneficiarios = 1036;
  static constexpr int kListaPagos = 1023;

  CRegistrosVisorEuroBbva();

  // The number of ordering-party blocks (020/010) of logical file `i`,
  // counted in the file.
  int CuentaOrdenantes(const std::string& ruta, int i);

  // The payments of beneficiary `r` (row of page `k`'s beneficiaries list)
  // of the logical file read last, as page `k`'s payments list. Stops, with
  // the rows made so far, once `parada` is requested. An empty list for a
  // page or row that does not exist.
  qz::lectores::Lista MuestraPagosBeneficiario(int k, int r, std::stop_token parada = {}) const;
  // The caption of the payments frame for that beneficiary:
  // " Pagos de NIF - suffix ".
  std::string MarcoPagos(int k, int r) const;

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;

 private:
  struct Pago {
    off_t detalle = -1;     // 040/020
    off_t importador = -1;  // 040/030
    off_t descripcion = -1; // 040/040
  };
  // A run of entries: page k's beneficiaries in beneficiarios_, a
  // beneficiary's payments in pagos_.
  struct Tramo {
    std::size_t primero = 0;
    std::size_t cuantos = 0;
  };

  void LeeBloque(qz::lectores::CursorRegistros& c, std::int64_t& positivos, std::int64_t& negativos);

  std::vector<Tramo> ordenantes_;
  std::vector<Tramo> beneficiarios_;
  std::vector<Pago> pagos_;
};
