// The reader of VisorEmbargos: AEB 63 files, information and execution of
// embargoes on bank account balances (norm "VisorEmbargos", 650-character
// records). A logical file is one issuer header ("4"), at most one record
// "5" that is passed over, one or more debtors ("6", in phase 3 each may be
// followed by its text record "7") and the trailer ("8"). The header's phase
// (1 to 6) decides which part of each debtor record is filled, and so the
// columns, the checks and the totals.
//
// Lists of the main dialog, whose columns depend on the phase of the
// logical file read last (Modelo(), Lista::Columnas):
//   1002 header, one row: NRBE, phase, the two dates (their titles name
//        what they are in that phase), NIF, INE code, name, version.
//   1038 debtors, one row per debtor (the "6" and its "7"): the six common
//        columns, then those of the phase (amounts, accounts, keys; the
//        "Texto" column of phase 3 once a "7" has been read).
//   1039 totals, one row from the trailer: the record count (red, with no
//        error line, when it is not the number of records read), the
//        phase's totals, and the trailer's NIF, INE code and name of the
//        body (red when they differ from the header's).
//   The phase's amount columns are right-aligned.
//
// Progress: the dialog reads the first logical file on its worker while it
// shows "Leídos %s registros de %s...": the callback given to PonProgreso is
// called after every record with the records read, and TextoProgreso makes
// the label from them and the count of records up to the data file's first
// trailer (BuscaRegistroFinal, which the worker runs first; the label reads
// kBuscandoRegistroFinal meanwhile). The progress callback stops a read by
// throwing.
#pragma once

#include <atomic>
#include <string>

#include "formats/lectores/Lector.h"

class CRegistrosVisorEmbargos : public qz::lectores::CLectorRegistros {
 public:
  static constexpr int kListaCabecera = 1002;
  static constexpr int kListaDeudores = 1038;
  static constexpr int kListaTotales = 1039;
  static constexpr char kBuscandoRegistroFinal[] = "Buscando registro final...";

  CRegistrosVisorEmbargos();

  // The count pass: the records from the start of the data file up to and
  // including its first trailer (all of them when there is none), grouped
  // by thousands. The count is kept for TextoProgreso.
  std::string BuscaRegistroFinal(const std::string& ruta);
  // "Leídos %s registros de %s..." while reading; "Leídos %s registros"
  // once `leidos` has reached the count of the count pass.
  std::string TextoProgreso(long leidos) const;
  // The count of the last count pass.
  long RegistrosHastaFinal() const { return registrosHastaFinal_; }

  // The phase of the logical file read last (the header's digit; 0 before).
  int Fase() const { return fase_; }
  // The caption of the debtors' frame in that phase.
  const char* TituloDeudores() const;

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;

 private:
  // A validator's answer: its line (which it frees) and the red cell when
  // it failed.
  void Valida(bool valido, char** error, qz::lectores::Celda celda);
  void LeeCabecera(qz::lectores::CursorRegistros& c);
  void LeeDeudor(qz::lectores::CursorRegistros& c, int fila);
  void LeeTotales(qz::lectores::CursorRegistros& c);

  int fase_ = 0;
  std::string cabecera_;  // the header record, for the trailer's checks
  // File sums over the debtors, in cents.
  std::int64_t sumaEmbargar_ = 0;
  std::int64_t sumaRetenida_ = 0;
  std::int64_t sumaLevantar_ = 0;
  std::int64_t sumaNeto_ = 0;

  // Written by the dialog's worker, read by the GUI thread's progress.
  std::atomic<long> registrosHastaFinal_{0};
};
