/*
 * Turns the records of a data file into the text shown in lists and reports. A list keeps file
 * offsets, marks and set texts; when a cell is asked for, its row's offsets go to the record
 * source, which reads the records, compares them with the fingerprints of the reading when it has
 * them, converts them and blank-pads them. The column's layout then cuts out the fields,
 * transforms them and formats the result. Wrong cells are marked from the checks that the columns
 * declare, indexed by record slot. A list must have its source set before its columns can show
 * fields of records.
 */
#include "formats/lectores/Modelo.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "formats/common/Ebcdic.h"
#include "formats/common/TareasFicherosSEPA.h"
#include "formats/lectores/Interno.h"
#include "platform/ficheros.h"
#include "platform/texto.h"

namespace qz::lectores {

namespace detalle {

// Works in place: `registro` must be terminated and have room for `longitud` + 1 bytes. The line
// feed goes first because it hides the carriage return: "AB\r\n" with a length of 5 becomes "AB"
// and three blanks. Longer text is cut.
void NormalizaRegistro(char* registro, std::size_t longitud) {
  std::size_t n = std::strlen(registro);
  if (n > 0 && registro[n - 1] == '\n') --n;
  if (n > 0 && registro[n - 1] == '\r') --n;
  n = std::min(n, longitud);
  std::memset(registro + n, ' ', longitud - n);
  registro[longitud] = '\0';
}

}  // namespace detalle

// ---------------------------------------------------------------------------

namespace {

// FormateaTextos into `r`, the texts given by `texto(k)`; a text for which
// `entero(k)` holds is never cut by its conversion's precision.
template <typename Textos, typename Enteros>
void FormateaEn(std::string& r, std::string_view formato, std::size_t n, const Textos& texto, const Enteros& entero) {
  // Index of the next text to use; it moves on with each "%s", even when there is no text left,
  // and not with "%%".
  std::size_t siguiente = 0;
  for (std::size_t i = 0; i < formato.size(); ++i) {
    // The characters up to the next conversion, at once.
    const std::size_t por = formato.find('%', i);
    const std::size_t literal = (por == std::string_view::npos ? formato.size() : por) - i;
    if (literal > 0) {
      r.append(formato.substr(i, literal));
      // Leaves i on the "%" that ended the run, so the same pass goes on to read the conversion.
      i += literal;
      if (i >= formato.size()) break;
    }
    if (i + 1 < formato.size() && formato[i + 1] == '%') {
      r += '%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    bool izquierda = false;
    while (j < formato.size() && formato[j] == '-') {
      izquierda = true;
      ++j;
    }
    std::size_t ancho = 0;
    while (j < formato.size() && formato[j] >= '0' && formato[j] <= '9') ancho = ancho * 10 + (formato[j++] - '0');
    bool conPrecision = false;
    std::size_t precision = 0;
    if (j < formato.size() && formato[j] == '.') {
      conPrecision = true;
      ++j;
      while (j < formato.size() && formato[j] >= '0' && formato[j] <= '9')
        precision = precision * 10 + (formato[j++] - '0');
    }
    // A conversion other than "%s", or a lone "%" at the end of the layout, throws: the arguments
    // are texts, so nothing else could be written from them.
    if (j >= formato.size() || formato[j] != 's')
      throw std::invalid_argument("formato con una conversión que no es %s: " + std::string(formato));
    // A layout with more conversions than texts gets empty texts for the rest, still padded to
    // their widths.
    const bool hay = siguiente < n;
    std::string_view t = hay ? texto(siguiente) : std::string_view();
    // The cut comes before the padding: "%5.3s" of "ABCD" gives two blanks and "ABC".
    if (conPrecision && !(hay && entero(siguiente))) t = t.substr(0, precision);
    ++siguiente;
    const std::size_t relleno = ancho > t.size() ? ancho - t.size() : 0;
    if (!izquierda) r.append(relleno, ' ');
    r += t;
    if (izquierda) r.append(relleno, ' ');
    // j is on the "s"; the loop's own increment steps past it.
    i = j;
  }
}

}  // namespace

std::string FormateaTextos(std::string_view formato, std::span<const std::string> textos) {
  std::string r;
  FormateaEn(
      r, formato, textos.size(), [&](std::size_t k) { return std::string_view(textos[k]); },
      [](std::size_t) { return false; });
  return r;
}

// The first null pointer ends the texts, even if others follow it; conversions from there on are
// filled as empty.
std::string FormateaTextos(std::string_view formato, std::span<const char* const> textos) {
  std::vector<std::string> t;
  for (const char* s : textos) {
    if (s == nullptr) break;
    t.emplace_back(s);
  }
  return FormateaTextos(formato, t);
}

namespace {

// The record a field comes from; empty when the row does not have it.
std::string_view Registro(std::span<const std::string_view> registros, const Campo& c) {
  return c.fuente >= 0 && static_cast<std::size_t>(c.fuente) < registros.size() ? registros[c.fuente] : std::string_view();
}

}  // namespace

std::string Plantilla::Aplica(std::span<const std::string_view> registros) const {
  std::string r;
  AnadeA(r, registros);
  return r;
}

// Appends to what `r` already holds, so a report can build its lines in one string. A layout
// without a format adds nothing.
void Plantilla::AnadeA(std::string& r, std::span<const std::string_view> registros) const {
  if (formato_ == nullptr) return;
  // Each field blank-padded to its width; a field the record holds whole is
  // taken where it lies.
  std::array<std::string, kMaxCamposPlantilla> copias;
  // Views into the caller's records or into `copias`. That array never moves or grows here, so the
  // views hold until FormateaEn has used them.
  std::array<std::string_view, kMaxCamposPlantilla> textos{};
  // What a transformation made of a field (a grouped amount, a date) is
  // shown whole: the layout's width is that of the field's characters, and
  // grouping makes the same digits longer (13 are 17 grouped). Only a
  // field's own characters are cut to it.
  std::array<bool, kMaxCamposPlantilla> enteros{};
  for (int k = 0; k < n_; ++k) {
    const auto i = static_cast<std::size_t>(k);
    const Campo& c = campos_[i];
    const std::string_view registro = Registro(registros, c);
    // The text stays empty but keeps its index, so the conversions after it still get their own
    // fields.
    if (registro.empty()) continue;  // a record the row does not have
    const auto posicion = static_cast<std::size_t>(c.posicion);
    const auto ancho = static_cast<std::size_t>(c.ancho);
    std::string_view campo;
    if (posicion + ancho <= registro.size()) {
      campo = registro.substr(posicion, ancho);
    } else {
      // The field runs past the end of the record: at position 8 with width 5, a record of 10
      // characters gives its last two and three blanks.
      copias[i].assign(ancho, ' ');
      if (posicion < registro.size()) {
        const std::string_view trozo = registro.substr(posicion, ancho);
        copias[i].replace(0, trozo.size(), trozo);
      }
      campo = copias[i];
    }
    if (c.transforma) {
      // The transformation receives the field at its full width. `campo` may be a view of this
      // same copy, so it must be taken again after the assignment.
      copias[i] = c.transforma(campo);
      campo = copias[i];
      enteros[i] = true;
    }
    textos[i] = campo;
  }
  FormateaEn(
      r, formato_, static_cast<std::size_t>(n_), [&](std::size_t k) { return textos[k]; },
      [&](std::size_t k) { return enteros[k]; });
}

// One present record is enough to show the cell, with the fields of absent records left empty. A
// layout without fields is fixed text and is always written; one whose records are all absent
// gives an empty cell instead of its separators.
std::string Plantilla::Celda(std::span<const std::string_view> registros) const {
  for (int k = 0; k < n_; ++k)
    if (!Registro(registros, campos_[static_cast<std::size_t>(k)]).empty()) return Aplica(registros);
  return n_ == 0 ? Aplica(registros) : std::string();
}

std::string Miles(std::string_view campo) {
  // As atol reads it (C locale): leading white space, a sign, digits; a
  // value past the range of a long is its limit.
  std::size_t i = 0;
  while (i < campo.size() && (campo[i] == ' ' || (campo[i] >= '\t' && campo[i] <= '\r'))) ++i;
  bool negativo = false;
  if (i < campo.size() && (campo[i] == '+' || campo[i] == '-')) negativo = campo[i++] == '-';
  // Digits kept as they come (an amount field's leading zeros dropped), so
  // that the usual case needs no arithmetic at all.
  char digitos[32];
  // Counts significant digits. A 20th sets `desborda`, so `digitos` never holds more than 19, the
  // length of the largest long.
  std::size_t n = 0;
  bool desborda = false;
  for (; i < campo.size() && campo[i] >= '0' && campo[i] <= '9'; ++i) {
    if (n == 0 && campo[i] == '0') continue;
    if (n == 19) {
      desborda = true;
      break;
    }
    digitos[n++] = campo[i];
  }
  // Past the limit: the limit itself.
  const char* limite = negativo ? "9223372036854775808" : "9223372036854775807";
  // Two runs of 19 digits without leading zeros compare as bytes just as they do as numbers. The
  // negative limit is one greater, hence the two texts.
  if (desborda || (n == 19 && std::memcmp(digitos, limite, 19) > 0)) {
    std::memcpy(digitos, limite, 19);
    n = 19;
  }
  // A negative value, or one of up to three digits, as "%lld" writes it.
  if (n == 0) return "0";
  std::string r;
  r.reserve(n + n / 3 + 1);
  // Negative values are written without grouping: "-0012345" gives "-12345", while "0012345" gives
  // "12.345".
  if (negativo || n <= 3) {
    if (negativo) r += '-';
    r.append(digitos, n);
    return r;
  }
  // "." between groups of three digits, from the right.
  const std::size_t primero = n % 3 == 0 ? 3 : n % 3;
  // The first group takes what is left over from the groups of three: 7 digits give 1, so
  // "0001234567" becomes "1.234.567"; 6 digits give a whole group of 3, so no point comes first.
  r.append(digitos, primero);
  for (std::size_t k = primero; k < n; k += 3) {
    r += '.';
    r.append(digitos + k, 3);
  }
  return r;
}

// Strips blanks only, not tabs or other white space; a field of blanks gives an empty text.
std::string SinBlancosDerecha(std::string_view campo) {
  const std::size_t fin = campo.find_last_not_of(' ');
  return std::string(fin == std::string_view::npos ? std::string_view() : campo.substr(0, fin + 1));
}

// The last two characters are the decimals and are copied as they are: "0000123456" becomes
// "1.234,56". Blank decimals stay blank, while a blank integer part reads as 0.
std::string ImporteMiles(std::string_view campo) {
  const std::size_t entero = campo.size() >= 2 ? campo.size() - 2 : 0;
  return Miles(campo.substr(0, entero)) + "," + std::string(campo.substr(entero));
}

// "20240131" becomes "31/01/2024". A blank field, or one of fewer than 8 characters, gives an
// empty text; the digits are not checked to be a real date.
std::string FechaAaaammdd(std::string_view campo) {
  if (campo.find_first_not_of(' ') == std::string_view::npos || campo.size() < 8) return {};
  return std::string(campo.substr(6, 2)) + "/" + std::string(campo.substr(4, 2)) + "/" + std::string(campo.substr(0, 4));
}

// ---------------------------------------------------------------------------

FuenteRegistros::FuenteRegistros(int fd, int tamanoBuffer, bool esAscii,
                                 std::shared_ptr<const HuellasRegistros> huellas)
    : fd_(fd),
      tamanoBuffer_(std::clamp(tamanoBuffer, 2, kTamanoRegistroLeido)),
      esAscii_(esAscii),
      huellas_(std::move(huellas)) {}

// The source owns its descriptor, so whoever passes one to the constructor must not close it.
FuenteRegistros::~FuenteRegistros() {
  if (fd_ >= 0) ::close(fd_);
}

// The copy has its own duplicated descriptor, cache and block, and shares the fingerprints. Each
// source closes its own descriptor, so either may be destroyed first. If dup fails the copy holds
// -1 and its reads give empty records.
std::shared_ptr<FuenteRegistros> FuenteRegistros::Otra() const {
  return std::make_shared<FuenteRegistros>(fd_ >= 0 ? ::dup(fd_) : -1, tamanoBuffer_, esAscii_, huellas_);
}

// For records asked for in any order: one taken from a block checked earlier is read from the file
// again and compared.
std::string_view FuenteRegistros::Lee(off_t posicion) { return Lee(posicion, true); }

// Takes a record from the block in hand without reading it a second time, which saves one file
// read per record when many are read in sequence.
std::string_view FuenteRegistros::LeeEnOrden(off_t posicion) { return Lee(posicion, false); }

// Copies the raw bytes of the record at `posicion` into `registro`, out of blocks that passed
// their fingerprints. `bloque_` holds the checked bytes that begin at file offset `desde_`, and a
// negative `desde_` means there are none. `registro` is not terminated here; Lee does that with
// the count in `leidos`.
bool FuenteRegistros::Comprobado(off_t posicion, bool releer, char* registro, std::size_t* leidos) {
  const HuellasRegistros& h = *huellas_;
  const auto longitud = static_cast<std::size_t>(tamanoBuffer_ - 1);
  const off_t bloque = HuellasRegistros::kBloque;
  const auto fin = [&] { return desde_ + static_cast<off_t>(bloque_.size()); };
  bool nuevo = false;
  if (desde_ < 0 || posicion < desde_ || posicion >= fin()) {
    if (!h.LeeBloque(fd_, posicion, bloque_, &desde_)) {
      // Drops the block, so that a later call cannot take bytes from a failed read as checked.
      desde_ = -1;
      return false;
    }
    nuevo = true;
  }
  // As the stream read it: at most the record length, up to a line end.
  auto mide = [&] {
    const auto d = static_cast<std::size_t>(posicion - desde_);
    const std::size_t n = std::min(longitud, bloque_.size() - d);
    const void* lf = std::memchr(bloque_.data() + d, '\n', n);
    return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - (bloque_.data() + d)) + 1 : n;
  };
  std::size_t n = mide();
  // A record shorter than the full length that does not end in a line feed was stopped by the end
  // of the block, not of the line. At the end of the fingerprinted data there is no next block,
  // and the short record stands as it is.
  if (n < longitud && bloque_[static_cast<std::size_t>(posicion - desde_) + n - 1] != '\n' && fin() < h.Fin()) {
    // It runs into the next block: that one checked too, the blocks before
    // its own let go.
    const off_t propio = std::max(posicion / bloque * bloque, desde_);
    bloque_.erase(0, static_cast<std::size_t>(propio - desde_));
    desde_ = propio;
    std::string siguiente;
    // Must come back equal to fin(): the next block is joined directly to the bytes held, and a
    // gap would shift every offset reckoned from `desde_`.
    off_t donde = -1;
    if (!h.LeeBloque(fd_, fin(), siguiente, &donde) || donde != fin()) {
      desde_ = -1;
      return false;
    }
    bloque_ += siguiente;
    // Measured again over the joined bytes, since the line end may now be in reach.
    n = mide();
  }
  const char* bytes = bloque_.data() + (posicion - desde_);
  if (releer && !nuevo) {
    // The block was checked earlier: the record itself is read again, and
    // must still be what the block held.
    char otra[kTamanoRegistroLeido + 1];
    std::size_t releidos = 0;
    // A short read counts as a change too, so a file cut off since then is noticed as well as one
    // rewritten.
    if (!qz::ficheros::LeeEnPosicion(fd_, posicion, otra, n, &releidos) || releidos != n ||
        std::memcmp(otra, bytes, n) != 0)
      return h.Cambia();
  }
  std::memcpy(registro, bytes, n);
  *leidos = n;
  return true;
}

// Gives the record converted to ASCII and padded to the record length, or an empty view when it
// cannot be read. The view points into the cache: later reads reuse the entry, so a caller that
// needs the text for longer must copy it.
std::string_view FuenteRegistros::Lee(off_t posicion, bool releer) {
  if (posicion < 0 || fd_ < 0) return {};
  // A record still in the cache is returned as it was first read, without going to the file.
  for (const Entrada& e : cache_)
    if (e.posicion == posicion) return e.texto;

  const std::size_t longitud = static_cast<std::size_t>(tamanoBuffer_ - 1);
  char registro[kTamanoRegistroLeido + 1] = {};
  std::size_t leidos = 0;
  if (huellas_) {
    if (!Comprobado(posicion, releer, registro, &leidos)) return {};
  } else {
    // As the stream read it: at most the record length, up to a line end.
    if (!qz::ficheros::LeeEnPosicion(fd_, posicion, registro, longitud, &leidos) || leidos == 0) return {};
    // The read may have run into the following lines; what comes after the first line feed belongs
    // to another record.
    const void* fin = std::memchr(registro, '\n', leidos);
    leidos = fin ? static_cast<std::size_t>(static_cast<const char*>(fin) - registro) + 1 : leidos;
  }
  if (leidos == 0) return {};
  registro[leidos] = '\0';
  // Conversion comes before the padding, so the blanks added by NormalizaRegistro are ASCII and
  // are not converted themselves.
  if (!esAscii_) qz::formatos::ConvierteEbcdicEnSitio(registro, std::strlen(registro));
  detalle::NormalizaRegistro(registro, longitud);

  // Entries are reused in rotation, the oldest read first.
  Entrada& e = cache_[siguiente_];
  siguiente_ = (siguiente_ + 1) % cache_.size();
  e.posicion = posicion;
  e.texto.assign(registro, longitud);
  return e.texto;
}

// ---------------------------------------------------------------------------

Lista::Lista(int id, std::span<const Columna> columnas, int registrosPorFila)
    : id_(id), columnas_(columnas), registrosPorFila_(std::clamp(registrosPorFila, 1, kMaxRegistrosFila)) {
  IndexaComprobaciones();
}

// Lists the checks of each slot in column order. A check declared by two columns of a slot appears
// once, so it gives one error line, while MarcaColumnas still marks both cells.
void Lista::IndexaComprobaciones() {
  comprobaciones_.assign(static_cast<std::size_t>(registrosPorFila_), {});
  for (const Columna& col : columnas_) {
    if (col.Ranura() < 0 || col.Ranura() >= registrosPorFila_) continue;
    auto& ks = comprobaciones_[static_cast<std::size_t>(col.Ranura())];
    for (const Comprobacion* k : col.comprobaciones)
      if (k != nullptr && std::find(ks.begin(), ks.end(), k) == ks.end()) ks.push_back(k);
  }
}

// The span points into the index that PonColumnas rebuilds, so it must not be kept across that
// call.
std::span<const Comprobacion* const> Lista::Comprobaciones(int ranura) const {
  if (ranura < 0 || ranura >= registrosPorFila_) return {};
  return comprobaciones_[static_cast<std::size_t>(ranura)];
}

// Rows and their records stay. Marks and set texts of columns the new table does not have are
// dropped; the others keep their column number, whatever that column now shows.
void Lista::PonColumnas(std::span<const Columna> columnas) {
  columnas_ = columnas;
  IndexaComprobaciones();
  const int n = static_cast<int>(columnas_.size());
  std::erase_if(marcas_, [n](const qz::lectores::Marca& m) { return m.columna >= n; });
  std::erase_if(textos_, [n](const auto& t) { return t.first.second >= n; });
}

bool Lista::Existe(int fila, int columna) const {
  return fila >= 0 && fila < filas_ && columna >= 0 && static_cast<std::size_t>(columna) < columnas_.size();
}

// A position outside 0 to the row count means the end. Returns the row's index; its slots start at
// -1, which means no record.
int Lista::InsertaFila(int posicion) {
  if (posicion < 0 || posicion > filas_) posicion = filas_;
  const auto ranuras = static_cast<std::ptrdiff_t>(registrosPorFila_);
  // Offsets lie in one flat vector, row by row: with 2 slots per row, row 3 takes elements 6 and
  // 7.
  registros_.insert(registros_.begin() + posicion * ranuras, static_cast<std::size_t>(ranuras), off_t{-1});
  marcadores_.insert(marcadores_.begin() + posicion, 0);
  if (posicion < filas_) {
    for (qz::lectores::Marca& m : marcas_)
      if (m.fila >= posicion) ++m.fila;
    // Map keys cannot be changed in place, so the texts are moved to a new map with the rows below
    // the insertion shifted by one.
    std::map<std::pair<int, int>, std::string> movidos;
    for (auto& [clave, texto] : textos_)
      movidos.emplace(std::pair(clave.first >= posicion ? clave.first + 1 : clave.first, clave.second), std::move(texto));
    textos_ = std::move(movidos);
  }
  ++filas_;
  return posicion;
}

// Offsets fill the slots from 0; those beyond the list's slots per row are ignored by PonRegistro.
int Lista::AnadeFila(std::initializer_list<off_t> registros) {
  const int fila = InsertaFila();
  int ranura = 0;
  for (off_t p : registros) PonRegistro(fila, ranura++, p);
  return fila;
}

void Lista::PonRegistro(int fila, int ranura, off_t posicion) {
  if (fila < 0 || fila >= filas_ || ranura < 0 || ranura >= registrosPorFila_) return;
  registros_[static_cast<std::size_t>(fila * registrosPorFila_ + ranura)] = posicion;
}

// A text set here wins over what the column would show, whatever its type, because Celda looks for
// it first.
void Lista::PonTexto(int fila, int columna, std::string texto) {
  if (!Existe(fila, columna)) return;
  textos_[{fila, columna}] = std::move(texto);
}

void Lista::PonMarcador(int fila) {
  if (fila >= 0 && fila < filas_) marcadores_[static_cast<std::size_t>(fila)] = 1;
}

// Does not look for an earlier mark, so a cell wrong by two checks is held twice; Marcada gives
// the same answer either way.
void Lista::Marca(int fila, int columna) {
  if (Existe(fila, columna)) marcas_.push_back({fila, columna});
}

// The check applies only when its condition on the `si` field holds. A field that starts past the
// end of the record is tested as empty text. A check without a function never fails.
bool Comprobacion::Falla(std::string_view registro) const {
  if (valida == nullptr) return false;
  const auto texto = [&](Campo f) {
    const auto desde = static_cast<std::size_t>(f.posicion);
    return desde < registro.size() ? registro.substr(desde, static_cast<std::size_t>(f.ancho)) : std::string_view();
  };
  return Aplica(texto(si)) && !valida(texto(campo));
}

// Checks are matched by address: the caller must pass the very object named in the column table,
// as an equal copy would mark nothing.
void Lista::MarcaColumnas(int fila, const Comprobacion& comprobacion) {
  if (!comprobacion.marca) return;
  for (std::size_t c = 0; c < columnas_.size(); ++c)
    for (const Comprobacion* k : columnas_[c].comprobaciones)
      if (k == &comprobacion) Marca(fila, static_cast<int>(c));
}

// Finds the wrong cells of a row from the file itself, without error lines. The row's records and
// the list's source must be set before the call.
void Lista::MarcaComprobaciones(int fila) {
  if (fila < 0 || fila >= filas_) return;
  const off_t* registros = registros_.data() + static_cast<std::size_t>(fila) * static_cast<std::size_t>(registrosPorFila_);
  for (std::size_t c = 0; c < columnas_.size(); ++c) {
    // The field lies in the record the column is made from; a record the
    // row does not have, or that can no longer be read, has nothing wrong
    // in it.
    const auto& ks = columnas_[c].comprobaciones;
    if (std::none_of(ks.begin(), ks.end(), [](const Comprobacion* k) { return k != nullptr && k->marca; })) continue;
    const int r = columnas_[c].Ranura();
    if (r < 0 || r >= registrosPorFila_ || registros[r] < 0 || !fuente_) continue;
    const std::string_view registro = fuente_->Lee(registros[r]);
    if (registro.empty()) continue;
    for (const Comprobacion* k : ks)
      if (k != nullptr && k->marca && k->Falla(registro)) Marca(fila, static_cast<int>(c));
  }
}

// Searches the marks one by one, so its cost grows with the number of wrong cells, not with the
// rows.
bool Lista::Marcada(int fila, int columna) const {
  return std::find(marcas_.begin(), marcas_.end(), qz::lectores::Marca{fila, columna}) != marcas_.end();
}

// The text is made anew on each call and never stored, which keeps long lists small.
std::string Lista::Celda(int fila, int columna) const {
  if (!Existe(fila, columna)) return {};
  if (auto t = textos_.find({fila, columna}); t != textos_.end()) return t->second;
  const Columna& c = columnas_[static_cast<std::size_t>(columna)];
  switch (c.tipo) {
    case TipoColumna::Texto: return {};
    case TipoColumna::Marcador: return marcadores_[static_cast<std::size_t>(fila)] ? "+" : "";
    case TipoColumna::Numero: return std::to_string(fila + 1);
    case TipoColumna::Registros: break;
  }
  // A column made only from records the row lacks shows nothing. The
  // records its fields come from are read one after the other: the source
  // keeps the last few and hands out views of them.
  const off_t* registros = registros_.data() + static_cast<std::size_t>(fila) * static_cast<std::size_t>(registrosPorFila_);
  // Copies are needed because a record read for a later slot may reuse the cache entry that an
  // earlier view points to.
  std::array<std::string, kMaxRegistrosFila> copias;
  std::array<std::string_view, kMaxRegistrosFila> vistas;
  // A layout without fields is fixed text and needs no record to be shown.
  bool alguno = c.plantilla.Campos().empty();
  for (const Campo& campo : c.plantilla.Campos()) {
    const int r = campo.fuente;
    if (r < 0 || r >= registrosPorFila_ || registros[r] < 0) continue;
    alguno = true;
    const auto k = static_cast<std::size_t>(r);
    // An earlier field of this column has already brought the record.
    if (!vistas[k].empty()) continue;
    if (fuente_) copias[k] = fuente_->Lee(registros[r]);
    vistas[k] = copias[k];
  }
  if (!alguno) return {};
  return c.plantilla.Aplica(std::span<const std::string_view>(vistas.data(), static_cast<std::size_t>(registrosPorFila_)));
}

// A title set with PonTitulo replaces the one in the column table; an unknown column gives an
// empty title.
std::string Lista::Titulo(int columna) const {
  if (auto t = titulos_.find(columna); t != titulos_.end()) return t->second;
  if (columna < 0 || static_cast<std::size_t>(columna) >= columnas_.size()) return {};
  return columnas_[static_cast<std::size_t>(columna)].titulo;
}

void Lista::PonTitulo(int columna, std::string titulo) {
  if (columna >= 0 && static_cast<std::size_t>(columna) < columnas_.size()) titulos_[columna] = std::move(titulo);
}

// Goes through Celda, so it shows what a viewer would, one line per row with " | " between cells.
// Marks do not appear in it.
std::string Lista::Volcado() const {
  std::string r;
  for (int f = 0; f < filas_; ++f) {
    for (std::size_t c = 0; c < columnas_.size(); ++c) {
      if (c > 0) r += " | ";
      r += Celda(f, static_cast<int>(c));
    }
    r += '\n';
  }
  return r;
}

// Removes the rows and all that hangs on them. Columns, their index of checks, replaced titles and
// the source stay, so the list can be filled again at once.
void Lista::Vacia() {
  filas_ = 0;
  registros_.clear();
  marcadores_.clear();
  textos_.clear();
  marcas_.clear();
}

// ---------------------------------------------------------------------------

namespace {

// The first list with the id wins when two share it; an unknown id throws instead of returning
// null. L may be const, which lets both versions of ListaId use it.
template <typename L>
auto& BuscaLista(L& listas, int id) {
  for (auto& l : listas)
    if (l.Id() == id) return l;
  throw std::out_of_range("no hay lista " + std::to_string(id));
}

}  // namespace

Lista& Pagina::ListaId(int id) { return BuscaLista(listas, id); }
const Lista& Pagina::ListaId(int id) const { return BuscaLista(listas, id); }
Lista& Vista::ListaId(int id) { return BuscaLista(listas, id); }
const Lista& Vista::ListaId(int id) const { return BuscaLista(listas, id); }

// Looks at the view's own lists and at those of its tab pages.
bool Vista::HayMarcas() const {
  for (const Lista& l : listas)
    if (!l.Marcas().empty()) return true;
  for (const Pagina& p : paginas)
    for (const Lista& l : p.listas)
      if (!l.Marcas().empty()) return true;
  return false;
}

// The lists share one source, and with it one cache and one checked block.
void Vista::PonFuente(const std::shared_ptr<FuenteRegistros>& fuente) {
  for (Lista& l : listas) l.PonFuente(fuente);
  for (Pagina& p : paginas)
    for (Lista& l : p.listas) l.PonFuente(fuente);
}

// Empties the lists but keeps lists and pages declared, so ids stay valid for the next logical
// file.
void Vista::Vacia() {
  for (Lista& l : listas) l.Vacia();
  for (Pagina& p : paginas)
    for (Lista& l : p.listas) l.Vacia();
  paginaInicial = -1;
  aviso = false;
}

}  // namespace qz::lectores
