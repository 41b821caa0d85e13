// The record-reader framework: what every AEB, confirming and SEPA reader
// shares. A reader reads one logical file of a data file at a time, checks
// the order of its records and the values of its fields, fills the lists of
// a model (Modelo.h) with wrong cells marked red, collects one error line
// per wrong field, checks counts and sums against the totals records and
// builds the logical file's report section. It has no GUI: the viewer
// dialogs render its model, and "-pdf" turns its report into a PDF.
//
// How to write a reader (the AEB 68 reader, formats/aeb/, is the example):
//
// 1. Derive from CLectorRegistros, giving the viewer's norm name and record
//    length to the constructor: the same ones the viewer opens the file
//    with. In the constructor declare the lists (DeclaraLista) and tab
//    pages (DeclaraPagina, then DeclaraLista on the page) with their column
//    tables.
//
// 2. Column tables are data: one Columna per column, its title, a
//    Plantilla (the format's printf layout with one Campo per conversion)
//    and how a list shows it (Mide: its least width in pixels and its
//    alignment). The viewers take titles, widths and red cells from here
//    alone:
//
//      constexpr int R010 = 0, R013 = 1, R014 = 2;   // the row's records
//      constexpr Columna kBeneficiarios[] = {
//          Col("Ref. Beneficiario", "%12.12s", {En(R010, C(16, 12))}).Mide(100),
//          Col("Importe", "%13.13s,%2.2s", {En(R014, C(47, 10, Miles)), En(R014, C(57, 2))}).Mide(100, Der),
//          ...
//      };
//
//    C(offset, length) counts from 0, P(from, to) from 1 (SEPA layouts).
//    A field of a record the row does not have (an optional record absent
//    from the file) is empty, and a cell made only of such fields is
//    empty: write "%.36s" where such a field must add nothing to a cell.
//    A Transformacion (Miles, SinBlancosDerecha or the reader's own) turns
//    the field's characters into the text shown, which no precision cuts:
//    "%.13s" of a 13-digit amount grouped shows all 17 characters. ColTexto
//    is a column whose text the reader sets (a logical-file number),
//    ColMarcador the "+" column, ColNumero the row's number. A row keeps
//    only the offsets of its records (Lista::AnadeFila with
//    Cursor::Posicion), so a list of a million rows costs a few bytes per
//    row.
//
// 3. Override LeeRegistros(cursor): the records of the logical file. The
//    file is open and positioned on the logical file's first record; the
//    lists are empty. Read with cursor.Avanza(): false, and cursor.Hay()
//    false, when the file has ended. End of file is a missing record: every
//    key test (cursor.Es) fails on it, so the order checks turn it into the
//    format's structural error and no loop can spin on it. Structural errors:
//    Fatal(text), which reports "Error en el registro %d: %s\n" and ends
//    the process with -1 (throws FinProceso outside a viewer program).
//
// 4. Field checks never stop the read. A check of one field (an IBAN, a
//    coded field, a date) is declared once, as a Comprobacion (Modelo.h:
//    the field, whether it is right, its error line), and named by the
//    column that shows the field:
//
//      constexpr Comprobacion kClave{C(63, 1), [](std::string_view v) { return EsUnoDe(v, {"0", "1"}); },
//                                    "Error en el registro %d: valor %1.1s no permitido ...\n"};
//      Col("Clave Gastos", "%1.1s", {C(63, 1)}).Mide(50, Cen).Comprueba(kClave),
//
//    and CompruebaFila(cursor, lista, fila, slot) on the record makes every
//    check its columns declare on that slot: the error line and the red
//    cell. TomaRegistro does it as it puts the record in the row (a
//    RegistrosFila, which keeps the row's records for the report lines). A
//    detail read again marks the same cells (Lista::MarcaComprobaciones).
//    Adding a check to a column is that one ".Comprueba". A check that
//    applies only when another field of the record has a value names it
//    with Si:
//
//      constexpr Comprobacion kIban = Comprobacion{P(50, 83), ValidaIBAN, "..."}.Si(P(49, 49), "A");
//
//    A mandatory field left blank has its line and no red cell: its check
//    is declared SoloLinea on its column, which places the line among the
//    record's; one that no list shows goes in a table of such checks for
//    CompruebaCampos.
//
//    Checks that compare records (sums, counts, a field repeated from an
//    earlier record) have message formats of the reader, with fixed
//    arguments per kind of check:
//
//      TextoCampo    "Error en el registro %d: ... (%24.24s) ...\n"   record, field
//      TextoImportes "... (%.2lf) ... (%.2lf).\n"                     record, real, declared
//      TextoCuentas  "... (%ld) ... (%ld).\n"                          record, real, declared
//      TextoImporteDeclarado "... (%.2lf) ... (%.13s.%2.2s).\n"          record, real, declared as text
//      TextoCampos   "... (%10.10s) ... (%10.10s).\n"                 record, field, reference
//
//    CompruebaImporte (exact cents), CompruebaCuenta,
//    CompruebaIgual (a field repeated from an earlier record) and ErrorCampo
//    append the line and mark the cell (a Celda: list, row, column; none
//    when its list is null). The record number is the current record's
//    unless given. AnadeError takes a line made otherwise (a validator's
//    text, a message with arguments of its own).
//
// 5. Build the report body with cuerpo_ (InformeTexto): Linea (one line,
//    appended after a line feed, as every report of these readers is
//    written), Cabecera (a head: title and a run of hyphens; CabeceraHasta
//    fills it to a line width, CabeceraApartado once per run of a section),
//    Anade (text as it is). Plantillas serve report lines as they serve columns.
//    The body is the reader's: the framework keeps each logical file's
//    section (Seccion) and the report of them all (Informe).
//
// 6. Nothing else: LeeFicheroLogico does the framework's steps around
//    LeeRegistros (empty the model, open and position, then at the end the
//    red-data notice when a cell is red or the reader set modelo_.aviso, the error lines to MuestraMensaje (box, or the
//    ".error" file when not interactive), and the report section: the
//    banner "************ Fichero %d ************", "¡El fichero tiene
//    errores!\n" and the error lines when there are any, then the body).
//    Each logical file's section is kept on its own, so the report of any
//    set of logical files read (Informe) never repeats one. A reader whose
//    report gives every banner first and then every body calls
//    CuerposAlFinal in its constructor.
//
// Structural errors name the logical file from the second one on: "Error
// en el registro %d (fichero lógico %d): %s\n".
//
// Detail operations (the records of one beneficiary ...) open the file
// with AbreFicheroLogico, fill a Vista of their own and close it with
// CierraFicheroLogico.
//
// Callers: a dialog opens the file with Abre (the norm check and the count
// of logical files), then LeeFicheroLogico(path, i) for each logical file
// shown and renders Modelo(); "-pdf" reads the file once with
// LeeTodosEnFlujo when the reader writes its report as it reads
// (LeeEnUnaPasada), else (and for a file with anything to say) calls
// LeeTodos and writes EscribeInforme to the PDF converter's input as it
// comes.
//
// What a dialog or a report makes from the file after the reading is read
// back through the model's FuenteRegistros, checked against the
// fingerprints the reading's stream took of every block it read
// (Huellas.h): a block changed since, or cut off, gives nothing
// (qz::lectores::RegistroCambiado where it must stop).
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/common/TareasFicherosSEPA.h"
#include "formats/lectores/Modelo.h"

namespace qz::lectores {

// The records of a logical file, one at a time, blank-padded to the norm's
// length (a short line reads as blanks, never as what an earlier record
// left in the buffer). End of file is a missing record.
class CursorRegistros {
 public:
  CursorRegistros(CTareasFicherosSEPA& tareas, int longitud, const std::function<void(long)>* progreso = nullptr);

  // Reads the next record; false, and no record in hand, at end of file.
  bool Avanza();
  bool Hay() const { return hay_; }
  // The record in hand (empty when there is none).
  std::string_view Registro() const { return hay_ ? std::string_view(registro_, longitud_) : std::string_view(); }
  std::string_view Texto(int posicion, int ancho) const;
  std::string_view Texto(const Campo& campo) const { return Texto(campo.posicion, campo.ancho); }
  // Whether the record holds `clave` at `posicion`; false with no record.
  bool Es(int posicion, std::string_view clave) const;
  // Amount field with two implied decimals, in cents.
  std::int64_t Centimos(int posicion, int ancho) const;
  // A count field as atol reads it.
  long Entero(int posicion, int ancho) const;
  // Where the record's line begins in the file (for the model's rows).
  off_t Posicion() const { return posicion_; }
  // The record counter of the logical file: the number of the record in
  // hand, or of the missing one after the end of the file.
  int Numero() const { return tareas_.numeroRegistro; }

 private:
  CTareasFicherosSEPA& tareas_;
  int longitud_;
  const std::function<void(long)>* progreso_;
  bool hay_ = false;
  off_t posicion_ = -1;
  long leidos_ = 0;
  char registro_[kTamanoRegistroLeido + 1];
};

// A report body: lines appended after a line feed.
class InformeTexto {
 public:
  void Linea(std::string_view texto);
  void Linea(const Plantilla& plantilla, std::string_view registro) {
    texto_ += '\n';
    plantilla.AnadeA(texto_, registro);
  }
  // A head: `titulo` then `guiones` hyphens, as one line.
  void Cabecera(std::string_view titulo, int guiones);
  // A head filled with hyphens to `ancho` characters; a line feed that
  // begins the title (an empty line before the head) is not counted.
  void CabeceraHasta(std::string_view titulo, int ancho);
  // The head of section `apartado` (CabeceraHasta) unless that section is
  // the one written last: entities of two kinds that alternate get one head
  // per run.
  void CabeceraApartado(int apartado, std::string_view titulo, int ancho);
  void Anade(std::string_view texto) { texto_ += texto; }
  const std::string& Texto() const { return texto_; }
  void Vacia() {
    texto_.clear();
    apartado_ = -1;
  }
  std::string Toma() {
    apartado_ = -1;
    return std::exchange(texto_, std::string());
  }
  // Hands the text so far on and goes on after it: a body written as it is
  // made.
  template <typename F>
  void Vuelca(F&& escribe) {
    escribe(std::string_view(texto_));
    texto_.clear();
  }

 private:
  std::string texto_;
  int apartado_ = -1;
};

// Message formats of the shared checks (see the header comment).
struct TextoCampo {
  const char* formato;
};
struct TextoImportes {
  const char* formato;
};
struct TextoCuentas {
  const char* formato;
};
// A sum against a declared amount shown as its record holds it: record,
// real (%.2lf), then one or two "%s" texts of the declared amount.
struct TextoImporteDeclarado {
  const char* formato;
};
struct TextoCampos {
  const char* formato;
};

// Whether a coded field holds one of the values its norm allows (an exact
// comparison: "eur" is not "EUR").
inline bool EsUnoDe(std::string_view valor, std::span<const std::string_view> permitidos) {
  for (std::string_view p : permitidos)
    if (valor == p) return true;
  return false;
}
inline bool EsUnoDe(std::string_view valor, std::initializer_list<std::string_view> permitidos) {
  return EsUnoDe(valor, std::span<const std::string_view>(permitidos.begin(), permitidos.size()));
}

// A cell to mark: list, row, column.
struct Celda {
  Lista* lista;
  int fila;
  int columna;
};

// A list row being read: the records that fill its slots, put in the list
// and kept for the report lines made from them (Registros: a view per
// slot, empty for a record the row does not have).
class RegistrosFila {
 public:
  RegistrosFila(Lista& lista, int fila);
  // The record in hand fills slot `ranura` of the row.
  void Pon(int ranura, const CursorRegistros& c);
  // Another row of the same list, with no record yet.
  void Nueva(int fila);
  std::span<const std::string_view> Registros() const {
    return {vistas_.data(), static_cast<std::size_t>(kMaxRegistrosFila)};
  }
  std::string_view operator[](int ranura) const { return vistas_[static_cast<std::size_t>(ranura)]; }

  Lista& lista;
  int fila;

 private:
  std::array<std::string, kMaxRegistrosFila> copias_;
  std::array<std::string_view, kMaxRegistrosFila> vistas_{};
  int n_ = 0;
};

// Receives a report in chunks, in order: a report can be written to
// its file without being held whole.
using EscritorInforme = std::function<void(std::string_view)>;
// A report made as it is read, or from the file, is handed on in chunks of
// about this size.
inline constexpr std::size_t kTrozoInforme = 1 << 16;

// The banner of a logical file's report section, numbered from 1.
std::string Estandarte(int numero);

class CLectorRegistros : public CTareasFicherosSEPA {
 public:
  CLectorRegistros(std::string normaVisor, int longitudRegistro);
  ~CLectorRegistros() override;

  const std::string& NormaVisor() const { return normaVisor_; }
  int LongitudRegistro() const { return longitud_; }

  // Opens the data file as the viewer's norm (AbreFichero) and counts its
  // logical files, as a dialog does before it reads: the count, or -1 when
  // the file is not of the norm (reported at open). A structural error in
  // the count ends the process.
  int Abre(const std::string& ruta, bool interactivoAbrir);
  // Reads logical file `i` (from 0) into Modelo() and keeps its report
  // section. Returns true when it was read to its end; structural errors
  // end the process (FinProceso outside a viewer program).
  bool LeeFicheroLogico(const std::string& ruta, int i);
  // "-pdf": opens the file not interactive and reads every logical file in
  // turn. False when it is not of the norm.
  bool LeeTodos(const std::string& ruta);
  // "-pdf" reading the file once, for a reader that can (LeeEnUnaPasada):
  // the logical files are counted as they are read, and the report is
  // handed to `escribe` as it is made, never kept. True when every logical
  // file was read whole, bounded as the count bounds it, without a single
  // error line; the report handed on is then Informe()'s. False as soon as
  // anything else is found (a wrong value, a structural error, a file that
  // is not of the norm): nothing has been said then, no message and no
  // ".error" file, and the reading must be made by LeeTodos on a new
  // reader, which says it all.
  bool LeeTodosEnFlujo(const std::string& ruta, const EscritorInforme& escribe);
  // Whether the reader writes its report as it reads (LeeTodosEnFlujo).
  virtual bool LeeEnUnaPasada() const { return false; }

  const ModeloFicheroLogico& Modelo() const { return modelo_; }
  // The report text of the logical files read so far, in file order, each
  // logical file once; `hasta` leaves out logical files from that index on.
  std::string Informe(int hasta = -1) const;
  // The same text handed to `escribe` in chunks.
  void EscribeInforme(const EscritorInforme& escribe, int hasta = -1) const;
  // The report section of logical file `i` (banner, errors, body); empty
  // when it has not been read.
  std::string Seccion(int i) const;
  // Number of logical files counted by Abre (0 before it).
  int FicherosLogicos() const { return ficherosLogicos_; }
  // Called with the number of records read so far, after every record.
  void PonProgreso(std::function<void(long)> progreso) { progreso_ = std::move(progreso); }

 protected:
  // The records of the logical file (see the header comment).
  virtual void LeeRegistros(CursorRegistros& cursor) = 0;
  // The body of logical file `i` as the report gives it, from `cuerpo`, the
  // body kept when it was read. A reader that leaves lines out of the kept
  // body (made from the file only when the report is asked for) writes them
  // here.
  virtual void EscribeCuerpo(int i, const std::string& cuerpo, const EscritorInforme& escribe) const {
    (void)i;
    escribe(cuerpo);
  }
  // Informe gives the banners and error lines of the logical files first
  // and their bodies after them.
  void CuerposAlFinal() { cuerposAlFinal_ = true; }
  // The notice of red data is for the main dialog's own lists: a wrong
  // cell of a tab page shows on its page only.
  void AvisoSoloDeListasPrincipales() { avisoSoloListas_ = true; }

  // Declarations, in the constructor. The returned references are valid
  // until the next declaration; later, find the list with ListaId.
  Lista& DeclaraLista(int id, std::span<const Columna> columnas, int registrosPorFila = 1);
  Pagina& DeclaraPagina(std::string titulo);
  Lista& DeclaraLista(Pagina& pagina, int id, std::span<const Columna> columnas, int registrosPorFila = 1);

  // The logical file being read and the count of Abre.
  int FicheroLogico() const { return modelo_.indice; }

  // Structural error: "Error en el registro %d: <texto>\n" (with
  // " (fichero lógico %d)" after the record number from the second logical
  // file on, unless the reader's norm never names it), exit -1.
  [[noreturn]] void Fatal(const char* texto) {
    ErrorRegistro(texto, nombraFicheroLogico_ && FicheroLogico() > 0 ? FicheroLogico() : 0);
  }
  // The SEPA readers' structural errors never name the logical file.
  void NoNombraFicheroLogico() { nombraFicheroLogico_ = false; }
  // Field checks: on failure one error line and a red cell; the result says
  // whether the check passed. `registro` -1: the current record number.
  bool CompruebaImporte(TextoImportes texto, std::int64_t real, std::int64_t declarado, Celda celda, int registro = -1);
  bool CompruebaCuenta(TextoCuentas texto, long real, long declarado, Celda celda, int registro = -1);
  bool CompruebaImporte(TextoImporteDeclarado texto, std::int64_t real, std::int64_t declarado,
                        std::string_view textoDeclarado, std::string_view textoDeclarado2, Celda celda,
                        int registro = -1);
  void ErrorCampo(TextoCampo texto, std::string_view campo, Celda celda, int registro = -1);
  // A field that repeats one of an earlier record (an identifier of the
  // header, the code of the entity the record belongs to): equal, or the
  // line with the field and the reference.
  bool CompruebaIgual(TextoCampos texto, std::string_view campo, std::string_view referencia, Celda celda,
                      int registro = -1);
  // An error line as it stands, and its red cell (none when celda.lista is
  // null).
  void AnadeError(std::string linea, Celda celda);
  // The checks of the current record's fields, in order: each wrong one
  // adds its error line and paints red, in row `fila` of `lista` (none when
  // null), every column declared with it. False when any was wrong.
  bool CompruebaCampos(std::span<const Comprobacion* const> comprobaciones, const CursorRegistros& c, Lista* lista,
                       int fila);
  bool CompruebaCampos(std::initializer_list<const Comprobacion*> comprobaciones, const CursorRegistros& c,
                       Lista* lista, int fila) {
    return CompruebaCampos(std::span<const Comprobacion* const>(comprobaciones.begin(), comprobaciones.size()), c,
                           lista, fila);
  }

  // The checks that the columns of `lista` declare on the fields of slot
  // `ranura` (the record in hand fills it in row `fila`), in the order of
  // the columns, each once: adding a check to a column is all it takes for
  // the reading to make it.
  bool CompruebaFila(const CursorRegistros& c, Lista& lista, int fila, int ranura = 0);
  // The record in hand fills slot `ranura` of the row (RegistrosFila::Pon)
  // and its columns' checks are made on it (CompruebaFila).
  bool TomaRegistro(RegistrosFila& fila, int ranura, const CursorRegistros& c);

  // For detail operations: opens `ruta` (the box and exit of an open
  // failure), positions logical file `i` and gives the record source for
  // the detail's lists; CierraFicheroLogico closes it. Each opening is a
  // reading of its own: its stream fingerprints what it reads (Huellas.h),
  // and its source gives back only what still reads so.
  std::shared_ptr<FuenteRegistros> AbreFicheroLogico(const std::string& ruta, int i);
  void CierraFicheroLogico();
  CursorRegistros Cursor() { return CursorRegistros(*this, longitud_, progreso_ ? &progreso_ : nullptr); }
  // The record source of the last opening (AbreFicheroLogico, or the single
  // pass of LeeTodosEnFlujo, which reads nothing back and has no
  // fingerprints).
  const std::shared_ptr<FuenteRegistros>& FuenteLeida() const { return fuente_; }

  // Reading in LeeTodosEnFlujo: where the report goes as it is made. The
  // reader hands cuerpo_ on every few kilobytes (VuelcaAlFlujo), and writes
  // into it what it would otherwise make when the report is asked for.
  const EscritorInforme* Flujo() const { return flujo_; }
  // Reading in LeeTodosEnFlujo: hands cuerpo_ on once it holds kTrozoInforme.
  void VuelcaAlFlujo() {
    if (flujo_ != nullptr && cuerpo_.Texto().size() >= kTrozoInforme) cuerpo_.Vuelca(*flujo_);
  }

  ModeloFicheroLogico modelo_;
  InformeTexto cuerpo_;
  std::string nombreFichero_;  // the file-name part of the path
  std::string rutaFichero_;    // the path last read

 private:
  [[noreturn]] void FalloApertura(const std::string& ruta, int error);
  int Registro(int registro) const { return registro >= 0 ? registro : numeroRegistro; }

  std::string normaVisor_;
  int longitud_;
  bool nombraFicheroLogico_ = true;
  int ficherosLogicos_ = 0;
  // The report section of each logical file read, by index: its banner and
  // error lines, and its body (moved out of cuerpo_, never copied).
  struct SeccionLeida {
    bool leida = false;
    std::string cabecera;
    std::string cuerpo;
  };
  std::vector<SeccionLeida> secciones_;
  std::function<void(long)> progreso_;
  bool cuerposAlFinal_ = false;
  bool avisoSoloListas_ = false;
  const EscritorInforme* flujo_ = nullptr;
  std::shared_ptr<FuenteRegistros> fuente_;
  // The buffer of the fingerprinting stream (AbreFicheroLogico).
  std::unique_ptr<char[]> bufferLectura_;
};

}  // namespace qz::lectores
