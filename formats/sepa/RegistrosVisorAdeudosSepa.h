// The readers of the four SEPA 19 viewers, 600-character records read by
// offsets counted from 0:
//
//   VisorAdeudosSepaPres  presentations  codes 01, 02, 03, 04, 05, 99
//   VisorAdeudosSepaRech  rejections     codes 11, 12, 13, 14, 15, 99
//   VisorAdeudosSepaDevo  returns        codes 21, 22, 23, 24, 25, 99
//   VisorAdeudosSepaRetr  reversals      codes 31, 32, 33, 34, 35, 99
//
// A logical file is its presenter header; one or more creditors, each one or
// more creditor-date blocks (header, debits, block totals) closed by the
// creditor's totals; and the file totals. A presentation's debit is its
// "003" record followed, at most once each and in this order, by "004"
// (ultimate parties), "005" (counted only) and "006" (the mandate before an
// amendment); the other three kinds have one record per debit, with a
// reason code, and a return also the debit's first collection date.
//
// One class reads all four kinds; the four viewer classes below only name
// the kind. What a dialog renders (see formats/lectores/Modelo.h):
//
// - Modelo().listas: the presenter (kListaPresentador, one row) and the
//   logical file's totals (kListaTotales, one row when the file has its
//   "99": "Nº Fichero", sum, debits, records).
// - Modelo().paginas: one tab page per creditor of the logical file read,
//   in file order, titled with the creditor identifier (trailing blanks
//   removed); every logical file has its own number of pages, and the pages
//   (and so every reference into them) are made anew by each
//   LeeFicheroLogico. Each page has three lists: its blocks (kListaBloques,
//   one row per creditor-date block, its header and totals), its debits
//   (kListaAdeudos, empty until MuestraAdeudo fills it with one block's
//   debits) and the creditor's totals (kListaTotalAcreedor, one row when
//   the creditor was closed by its totals record).
// - Red cells: the marks of each list; Modelo().aviso shows the red note.
//   A debit fill that marks a cell (a wrong debtor account, a wrong date)
//   shows the main dialog's red note as well: the fill says so by the
//   marks of the list it gives.
// - The report: Informe(hasta) holds the sections of the logical files read
//   so far (banner, "¡El fichero tiene errores!" and the error lines when
//   there are any, then the fixed-width report of the logical file), each
//   once and in file order; Informe(n) after the user has seen logical
//   files 0 to n - 1 is the text of the PDF export. Reading keeps the
//   report without its debit lines (one per debit, most of its text): they
//   are made from the file, in order, when the report is asked for, and
//   EscribeInforme hands them on in chunks, so "-pdf" never holds them all.
//
// What is made from the file after the reading (the report's debit lines,
// a debit list, a detail) is made of the records as the reading read and
// checked them: a record whose block of the file changed in place since
// (anywhere in it), or was cut off, throws qz::lectores::RegistroCambiado
// (its notice names the file) and nothing of it is made. "-pdf" reads the
// file once and writes the report as it reads (LeeTodosEnFlujo): nothing
// is read back there.
//
// Debits of a block (the lower list of a page) are listed when the block is
// chosen: at once (MuestraAdeudo, as the rejection, return and reversal
// viewers do on their UI thread), or by a RellenoAdeudos (PreparaAdeudos)
// whose fill may run on any thread.
//
// Checks (collected errors, the cell red), each field's declared on the
// column that shows it: the creditor account of every block header (IBAN),
// the debtor account of every debit whose account type is "A" (IBAN),
// rejections' and returns' mandate signature date of every debit ("/" or "-"
// after its first character), returns' first collection date of every debit
// and return date of every block header (a debit's cells are marked when its
// list or detail is filled). The sum, the number of debits and the number of
// records of every block, creditor and logical file against its totals
// record. A wrong record order ends the process with -1 with its text, which
// names the record counted from the logical file's header but never the
// logical file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <vector>

#include "formats/lectores/Lector.h"

// The kind of SEPA 19 file a reader reads.
enum class FicheroSepa19 { Presentaciones, Rechazos, Devoluciones, Retrocesiones };

class CRegistrosVisorAdeudosSepa : public qz::lectores::CLectorRegistros {
 public:
  // Lists of the main dialog.
  static constexpr int kListaPresentador = 1038;
  static constexpr int kListaTotales = 1019;
  // Lists of each creditor's tab page.
  static constexpr int kListaBloques = 1001;
  static constexpr int kListaAdeudos = 1036;
  static constexpr int kListaTotalAcreedor = 1023;
  // Lists of the debit detail dialog; 1035 and 1044 in presentations only.
  static constexpr int kDetalleAdeudo = 1034;
  static constexpr int kDetalleUltimos = 1035;
  static constexpr int kDetalleOriginal = 1044;

  struct Arbol;
  struct Familia;

  // The debits of one block, ready to be listed on any thread.
  class RellenoAdeudos {
   public:
    RellenoAdeudos();
    ~RellenoAdeudos();
    RellenoAdeudos(RellenoAdeudos&&) noexcept;
    RellenoAdeudos& operator=(RellenoAdeudos&&) noexcept;

    // The number of debits of the block (0 for a block that does not exist).
    int Total() const { return static_cast<int>(n_); }
    // The debits list (kListaAdeudos with the viewer's columns): one row per
    // debit in file order, wrong cells marked. When `parar` is requested it
    // stops before the next row and gives the rows made so far. `progreso`
    // gets the number of rows made every few thousand rows and at the end.
    // The list reads its cells from a reading of the file of its own, so it
    // can be handed to another thread once filled.
    qz::lectores::Lista Llena(std::stop_token parar = {}, const std::function<void(int)>& progreso = {}) const;

   private:
    friend class CRegistrosVisorAdeudosSepa;
    std::shared_ptr<const Arbol> arbol_;
    const Familia* familia_ = nullptr;
    std::size_t primero_ = 0;  // the block's first debit in the tree
    std::size_t n_ = 0;
  };

  explicit CRegistrosVisorAdeudosSepa(FicheroSepa19 tipo);
  ~CRegistrosVisorAdeudosSepa() override;

  FicheroSepa19 Tipo() const;

  // The number of creditors closed by their totals record in logical file
  // `i` of the file at `ruta` (read from the file; after Abre).
  int CuentaAcreedores(const std::string& ruta, int i);

  // What the logical file read last holds: its creditors (its tab pages),
  // the blocks of creditor k and the debits of block b of creditor k; 0
  // for any that does not exist.
  int Acreedores() const;
  int Bloques(int k) const;
  int Adeudos(int k, int b) const;

  // The debits of block `b` of creditor `k`, on the thread that read the
  // file: the fill holds all it needs (the logical file's debits and a
  // reading of the file of its own), whatever the reader does afterwards.
  RellenoAdeudos PreparaAdeudos(int k, int b) const;
  // Fills page k's debits list with them now.
  void MuestraAdeudo(int k, int b);

  // The debit detail dialog of debit `d` of block `b` of creditor `k`:
  // kDetalleAdeudo with the debit's record; presentations also
  // kDetalleUltimos and kDetalleOriginal, each with a row when the debit
  // has its "004" or "006" record. Wrong cells marked; aviso (the red note)
  // for a mark in kDetalleAdeudo only. Lists without rows when there is no
  // such debit.
  qz::lectores::Vista MuestraDetalleAdeudo(int k, int b, int d) const;

  // "-pdf" reads the file once, its report written as it is read.
  bool LeeEnUnaPasada() const override { return true; }

 protected:
  void LeeRegistros(qz::lectores::CursorRegistros& cursor) override;
  // The debit lines of the report, made from the file now.
  void EscribeCuerpo(int i, const std::string& cuerpo, const qz::lectores::EscritorInforme& escribe) const override;

 private:
  const Familia& familia_;
  std::shared_ptr<const Arbol> arbol_;
  // The tree of every logical file read, by index, for its report.
  std::vector<std::shared_ptr<const Arbol>> arboles_;
};

class CRegistrosVisorAdeudosSepaPres : public CRegistrosVisorAdeudosSepa {
 public:
  CRegistrosVisorAdeudosSepaPres() : CRegistrosVisorAdeudosSepa(FicheroSepa19::Presentaciones) {}
};

class CRegistrosVisorAdeudosSepaRech : public CRegistrosVisorAdeudosSepa {
 public:
  CRegistrosVisorAdeudosSepaRech() : CRegistrosVisorAdeudosSepa(FicheroSepa19::Rechazos) {}
};

class CRegistrosVisorAdeudosSepaDevo : public CRegistrosVisorAdeudosSepa {
 public:
  CRegistrosVisorAdeudosSepaDevo() : CRegistrosVisorAdeudosSepa(FicheroSepa19::Devoluciones) {}
};

class CRegistrosVisorAdeudosSepaRetr : public CRegistrosVisorAdeudosSepa {
 public:
  CRegistrosVisorAdeudosSepaRetr() : CRegistrosVisorAdeudosSepa(FicheroSepa19::Retrocesiones) {}
};
