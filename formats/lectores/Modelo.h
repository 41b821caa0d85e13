// The reader model: what a record reader leaves for its viewer after reading
// one logical file, with no GUI in it. The viewer dialogs only render it, and
// the batch modes ("-pdf", the ".error" file) use it with no display at all.
//
// A list (one list control of a dialog) keeps, per row, the offsets in the
// data file of the records the row is made from, never copies of them: a
// cell's text is made from those records when it is asked for, through the
// column's declarative binding. Memory therefore stays flat with the size
// of the file. Texts that come from no record (a logical-file number) are
// kept as they are, and the "+" marker column as one byte per row.
//
// Lists, pages (tab pages), marks (red cells), the red-data notice, the
// error lines and the report section of the logical file are all here; see
// Lector.h for how a reader fills them.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/common/TareasFicherosSEPA.h"
#include "formats/lectores/Huellas.h"

namespace qz::lectores {

// ---------------------------------------------------------------------------
// Fields and templates

// Turns the characters of a field into the text shown (grouping digits,
// removing blanks, choosing a letter ...).
using Transformacion = std::string (*)(std::string_view campo);

// A field of a record: `ancho` characters from offset `posicion` (counted
// from 0) of the row's record in slot `fuente`, through `transforma` when
// given. Records are blank-padded to the norm's length, so a field is always
// whole.
struct Campo {
  int fuente = 0;
  int posicion = 0;
  int ancho = 0;
  Transformacion transforma = nullptr;
};

// A field of slot 0 given by offset and length.
constexpr Campo C(int posicion, int ancho, Transformacion t = nullptr) { return {0, posicion, ancho, t}; }
// A field given by positions counted from 1, both ends included, as the
// SEPA 34-14 layouts are written.
constexpr Campo P(int desde, int hasta, Transformacion t = nullptr) { return {0, desde - 1, hasta - desde + 1, t}; }
// The same field taken from the row's record in slot `fuente`.
constexpr Campo En(int fuente, Campo c) {
  c.fuente = fuente;
  return c;
}

inline constexpr int kMaxCamposPlantilla = 20;
// The records a list row may be made from.
inline constexpr int kMaxRegistrosFila = 16;

// A printf-like format whose conversions are all "%s" (with the flag "-", a
// width and a precision: "%-13.13s", "%.19s"), each filled with one field:
// the record layouts' own formats, written as they stand. The precision
// cuts a field's own characters; what a transformation makes of them (a
// grouped amount, longer than its digits) is shown whole, and pushes what
// follows it on the line when it is wider than the layout's width.
class Plantilla {
 public:
  constexpr Plantilla() = default;
  constexpr Plantilla(const char* formato, std::initializer_list<Campo> campos) : formato_(formato) {
    for (const Campo& c : campos) campos_[static_cast<std::size_t>(n_++)] = c;
  }
  constexpr bool Vacia() const { return formato_ == nullptr; }
  const char* Formato() const { return formato_; }
  constexpr std::span<const Campo> Campos() const { return {campos_.data(), static_cast<std::size_t>(n_)}; }
  // The text over the records of a row, one per slot. An empty view is a
  // record the row does not have (an optional record absent from the
  // file): its fields are empty texts, not passed to their transformation.
  std::string Aplica(std::span<const std::string_view> registros) const;
  // The same as a list cell shows it: empty when the row has none of the
  // records its fields come from.
  std::string Celda(std::span<const std::string_view> registros) const;
  std::string Aplica(std::string_view registro) const { return Aplica(std::span<const std::string_view>(&registro, 1)); }
  // Aplica's text appended to `r`.
  void AnadeA(std::string& r, std::span<const std::string_view> registros) const;
  void AnadeA(std::string& r, std::string_view registro) const {
    AnadeA(r, std::span<const std::string_view>(&registro, 1));
  }

 private:
  const char* formato_ = nullptr;
  std::array<Campo, kMaxCamposPlantilla> campos_{};
  int n_ = 0;
};

// printf of `formato` whose conversions are all "%s" (flag "-", width,
// precision) or "%%", each "%s" taking the next text. Locale-free.
std::string FormateaTextos(std::string_view formato, std::span<const std::string> textos);
inline std::string FormateaTextos(std::string_view formato, std::initializer_list<std::string> textos) {
  return FormateaTextos(formato, std::span<const std::string>(textos.begin(), textos.size()));
}
// The same with the texts of a table (report titles), up to its first null.
std::string FormateaTextos(std::string_view formato, std::span<const char* const> textos);

// Transformations every reader uses.
// The field read as a whole number (leading blanks, a sign, digits, as atol
// reads it) with "." between groups of three digits: "0001234567" is
// "1.234.567". 64-bit, so no amount of any field width wraps.
std::string Miles(std::string_view campo);
// The field without its blanks on the right.
std::string SinBlancosDerecha(std::string_view campo);
// Whether the field holds only blanks (a field not given).
inline bool EnBlanco(std::string_view campo) { return campo.find_first_not_of(' ') == std::string_view::npos; }
// Whether the field holds only digits.
inline bool SoloDigitos(std::string_view campo) {
  for (char c : campo)
    if (c < '0' || c > '9') return false;
  return true;
}
// A shown amount with "-" in front when it is negative.
inline std::string ConSigno(bool negativo, std::string texto) {
  if (negativo) texto.insert(texto.begin(), '-');
  return texto;
}
// An amount with two implied decimals: its whole part grouped as Miles
// does, a comma and its last two characters ("000000123456" is "1.234,56").
std::string ImporteMiles(std::string_view campo);
// A date YYYYMMDD as "DD/MM/YYYY"; nothing for a blank field.
std::string FechaAaaammdd(std::string_view campo);

// ---------------------------------------------------------------------------
// Columns and lists

enum class TipoColumna {
  Registros,  // made from the row's records by the template
  Texto,      // a text the reader sets (PonTexto); empty until then
  Marcador,   // "+" on the rows the reader marked (PonMarcador)
  Numero,     // the row's number, from 1 ("%d"), kept by no row
};

// A check of one field of a record, declared once: the field (in the
// record read, or in a list row's record that its column is made from),
// whether its text is right, and the error line of a wrong one ("Error en
// el registro %d: ... (%1.1s) ...\n": the record number and the field; a
// check the reading never makes may have none). A column shows
// it by naming it (Columna::Comprueba): the reader's check while reading
// (CLectorRegistros::CompruebaCampos) and a detail's marks
// (Lista::MarcaComprobaciones) then paint that column red, both from this
// one declaration. A check that depends on another field of the record
// (an IBAN checked only when the account type says it is one) names that
// field and the value it applies on (Si).
struct Comprobacion {
  Campo campo{};
  bool (*valida)(std::string_view campo) = nullptr;
  const char* error = nullptr;
  Campo si{};
  const char* siValor = nullptr;
  bool marca = true;  // false: a wrong field has its error line, no red cell

  constexpr Comprobacion Si(Campo condicion, const char* valor) const {
    return {campo, valida, error, condicion, valor, marca};
  }
  // The same check with no red cell (a mandatory field left blank): the
  // column that declares it only places it in the order of the record's
  // checks.
  constexpr Comprobacion SoloLinea() const {
    Comprobacion k = *this;
    k.marca = false;
    return k;
  }
  // Whether the check applies to a record whose condition field is `condicion`.
  bool Aplica(std::string_view condicion) const { return siValor == nullptr || condicion == siValor; }
  // Whether it finds its field of `registro` (a whole record) wrong; a
  // check that does not apply to the record finds nothing.
  bool Falla(std::string_view registro) const;
};

// How a list aligns a column's cells and title.
enum class Alineacion { Izquierda, Centro, Derecha };
inline constexpr Alineacion Cen = Alineacion::Centro;
inline constexpr Alineacion Der = Alineacion::Derecha;

// One column, declared once: its title, how it is shown (its least width
// and alignment), what its cells hold and the check they are red by. The
// viewers' lists take all of it from here.
struct Columna {
  const char* titulo = "";
  Plantilla plantilla{};
  TipoColumna tipo = TipoColumna::Registros;
  // The checks its cells are red by (a field may have two: its own form,
  // and one that applies only when another field has a value).
  std::array<const Comprobacion*, 2> comprobaciones{};
  // The least width in pixels (a list widens it to its title and widest
  // cell); 0: as wide as its title and fields need.
  int ancho = 0;
  Alineacion alineacion = Alineacion::Izquierda;

  // The same column shown at least `pixeles` wide, aligned `a`.
  constexpr Columna Mide(int pixeles, Alineacion a = Alineacion::Izquierda) const {
    Columna c = *this;
    c.ancho = pixeles;
    c.alineacion = a;
    return c;
  }
  // The same column with its cells red when `k` finds its field wrong
  // (besides a check it already names).
  constexpr Columna Comprueba(const Comprobacion& k) const {
    Columna c = *this;
    c.comprobaciones[c.comprobaciones[0] == nullptr ? 0 : 1] = &k;
    return c;
  }
  // The record slot its cells come from (that of its first field).
  constexpr int Ranura() const { return plantilla.Campos().empty() ? 0 : plantilla.Campos().front().fuente; }
};

// The declarative bindings of a reader's lists are tables of these.
constexpr Columna Col(const char* titulo, const char* formato, std::initializer_list<Campo> campos) {
  return {titulo, Plantilla(formato, campos), TipoColumna::Registros};
}
// Dates shown day first, from offset `p` of the row's record in slot
// `ranura`: "DD/MM/YYYY" from YYYYMMDD, "DD/MM/YY" from YYMMDD or DDMMYY.
constexpr Columna ColFechaAAAAMMDD(const char* titulo, int p, int ranura = 0) {
  return Col(titulo, "%2.2s/%2.2s/%4.4s", {En(ranura, C(p + 6, 2)), En(ranura, C(p + 4, 2)), En(ranura, C(p, 4))});
}
constexpr Columna ColFechaAAMMDD(const char* titulo, int p, int ranura = 0) {
  return Col(titulo, "%2.2s/%2.2s/%2.2s", {En(ranura, C(p + 4, 2)), En(ranura, C(p + 2, 2)), En(ranura, C(p, 2))});
}
constexpr Columna ColFechaDDMMAA(const char* titulo, int p, int ranura = 0) {
  return Col(titulo, "%2.2s/%2.2s/%2.2s", {En(ranura, C(p, 2)), En(ranura, C(p + 2, 2)), En(ranura, C(p + 4, 2))});
}
constexpr Columna ColTexto(const char* titulo) { return {titulo, {}, TipoColumna::Texto}; }
constexpr Columna ColMarcador(const char* titulo) { return {titulo, {}, TipoColumna::Marcador}; }
constexpr Columna ColNumero(const char* titulo) { return {titulo, {}, TipoColumna::Numero}; }

// Reads records back from the data file by the offset the reader kept. It
// holds its own descriptor of the file that was read (taken while it was
// open), so the cells show what the reader read even if the file is
// replaced afterwards. With the reading's fingerprints, a record is taken
// only from a block of the file that still reads as it was read (and a
// record that runs into the next block, from both): one changed in place
// since, or cut off, reads as empty, never as its new text, and so does
// any record of a block changed anywhere. One thread at a time.
class FuenteRegistros {
 public:
  // Takes `fd`; `tamanoBuffer` and `esAscii` as the file tasks read the file.
  FuenteRegistros(int fd, int tamanoBuffer, bool esAscii,
                  std::shared_ptr<const HuellasRegistros> huellas = nullptr);
  ~FuenteRegistros();
  FuenteRegistros(const FuenteRegistros&) = delete;
  FuenteRegistros& operator=(const FuenteRegistros&) = delete;

  // Another reading back of the same file, with a descriptor of its own and
  // the same fingerprints, for another thread; any thread may ask for it.
  std::shared_ptr<FuenteRegistros> Otra() const;

  // The record whose line begins at `posicion`, blank-padded to the record
  // length; empty when it cannot be read, or is no longer what was read.
  // Each call (but for the last few records, kept) reads the record from
  // the file again: its block when it is not in hand, checked whole, else
  // the record alone, compared with the block in hand.
  std::string_view Lee(off_t posicion);
  // The same for records taken in file order (a list being filled, the
  // report's lines): each block is read and checked once, as the walk
  // reaches it, and its records are taken from it.
  std::string_view LeeEnOrden(off_t posicion);
  // The reading's fingerprints (null: none, nothing checked).
  const std::shared_ptr<const HuellasRegistros>& Huellas() const { return huellas_; }

 private:
  std::string_view Lee(off_t posicion, bool releer);
  // The record's bytes as the stream read them (at most the record length,
  // up to a line end) into `registro`, from checked blocks; false when they
  // no longer read as they were read.
  bool Comprobado(off_t posicion, bool releer, char* registro, std::size_t* leidos);

  int fd_;
  int tamanoBuffer_;
  bool esAscii_;
  std::shared_ptr<const HuellasRegistros> huellas_;
  // The last records read: a row's cells come from the same few records.
  struct Entrada {
    off_t posicion = -1;
    std::string texto;
  };
  std::array<Entrada, 4> cache_;
  std::size_t siguiente_ = 0;
  // Checked bytes of the file in hand (one block, or two for a record that
  // runs into the next), from offset desde_.
  std::string bloque_;
  off_t desde_ = -1;
};

struct Marca {
  int fila;
  int columna;
  bool operator==(const Marca&) const = default;
};

// One list control's content: its columns, its rows and its red cells.
// Marks and texts are kept only for cells that exist: a row of the list and
// one of its columns.
class Lista {
 public:
  Lista(int id, std::span<const Columna> columnas, int registrosPorFila = 1);

  int Id() const { return id_; }
  std::span<const Columna> Columnas() const { return columnas_; }
  // A column's title: the table's, or the one the reader set for what it
  // read (it stays until it is set again: emptying the rows keeps it).
  std::string Titulo(int columna) const;
  void PonTitulo(int columna, std::string titulo);
  // Other columns for the same rows (a list whose columns depend on what the
  // file holds); marks and texts stay with their column numbers, and those
  // of columns that no longer exist are dropped.
  void PonColumnas(std::span<const Columna> columnas);
  int RegistrosPorFila() const { return registrosPorFila_; }
  int Filas() const { return filas_; }

  // Inserts an empty row at `posicion` (-1: after the last one) and returns
  // its index; rows below, with their marks and texts, move down one.
  int InsertaFila(int posicion = -1);
  // Appends a row made from the records at these offsets (slots in order;
  // -1, or a slot never set, is a record the row does not have).
  int AnadeFila(std::initializer_list<off_t> registros);
  void PonRegistro(int fila, int ranura, off_t posicion);
  void PonTexto(int fila, int columna, std::string texto);
  void PonMarcador(int fila);
  // Paints a cell red; a cell may be marked more than once.
  void Marca(int fila, int columna);
  // Paints red, in row `fila`, every column declared with `comprobacion`.
  void MarcaColumnas(int fila, const Comprobacion& comprobacion);
  // The checks its columns declare on the fields of slot `ranura`, each
  // once, in the order of the columns.
  std::span<const Comprobacion* const> Comprobaciones(int ranura) const;
  // Runs the check of every column that has one on row `fila`'s records
  // and paints the wrong ones red (a detail, read again after the list).
  void MarcaComprobaciones(int fila);

  const std::vector<qz::lectores::Marca>& Marcas() const { return marcas_; }
  bool Marcada(int fila, int columna) const;
  // The cell's text, made from the row's records when asked for; empty
  // when the row has none of the records the column is made from (an
  // optional record that was absent).
  std::string Celda(int fila, int columna) const;
  // Every row as its cells joined by " | ", one line per row (tests, dumps).
  std::string Volcado() const;

  void Vacia();
  void PonFuente(std::shared_ptr<FuenteRegistros> fuente) { fuente_ = std::move(fuente); }

 private:
  bool Existe(int fila, int columna) const;
  void IndexaComprobaciones();

  int id_;
  std::span<const Columna> columnas_;
  int registrosPorFila_;
  int filas_ = 0;
  std::vector<off_t> registros_;       // filas_ * registrosPorFila_; -1: none
  std::vector<std::uint8_t> marcadores_;  // one per row
  std::map<std::pair<int, int>, std::string> textos_;
  std::map<int, std::string> titulos_;
  std::vector<qz::lectores::Marca> marcas_;
  std::shared_ptr<FuenteRegistros> fuente_;
  std::vector<std::vector<const Comprobacion*>> comprobaciones_;  // by slot
};

// A tab page: a title and its lists.
struct Pagina {
  std::string titulo;
  std::vector<Lista> listas;
  Lista& ListaId(int id);
  const Lista& ListaId(int id) const;
};

// What a dialog (or a detail dialog) renders: its lists, its tab pages and
// whether the red-data notice shows.
struct Vista {
  std::vector<Lista> listas;
  std::vector<Pagina> paginas;
  int paginaInicial = -1;  // the page to show first; -1 none
  bool aviso = false;      // "Los datos que se muestran en rojo ..."

  Lista& ListaId(int id);
  const Lista& ListaId(int id) const;
  bool HayMarcas() const;
  void PonFuente(const std::shared_ptr<FuenteRegistros>& fuente);
  void Vacia();
};

// The main dialog's part of one logical file.
struct ModeloFicheroLogico : Vista {
  int indice = -1;          // the logical file (from 0)
  int ficherosLogicos = 0;  // in the data file
  std::string errores;      // the error lines, as reported
};

}  // namespace qz::lectores
