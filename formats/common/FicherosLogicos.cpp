// Logical files: the boundary table of every norm, counting, positioning,
// totals and creation dates.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>

#include "formats/common/Ebcdic.h"
#include "formats/common/Interno.h"
#include "platform/texto.h"

namespace qz::formatos::detalle {

namespace {

// A text shorter than the prefix gives a shorter piece and so compares unequal, without a length
// test.
bool Empieza(std::string_view texto, std::string_view prefijo) {
  return texto.substr(0, prefijo.size()) == prefijo;
}

// The record holds exactly `clave` at column `columna`.
bool Tiene(const char* registro, std::size_t longitud, std::size_t columna, std::string_view clave) {
  // The length is tested first, so a short record is never read past its end.
  return longitud >= columna + clave.size() && std::memcmp(registro + columna, clave.data(), clave.size()) == 0;
}

// Needs both the two-digit family code and the version key right after it. A record starting
// "2119445001" gives "SEPA 19-44 DEVO". CampoFechaDeNorma reads the family back from the last four
// characters of that name, so its form must not change on one side alone.
bool PrimerSepa19(const char* r, std::size_t n, std::string* refinada) {
  static constexpr struct {
    const char* codigo;
    const char* familia;
  } kFamilias[] = {{"01", "PRES"}, {"11", "RECH"}, {"21", "DEVO"}, {"31", "RETR"}};
  static constexpr struct {
    const char* clave;
    const char* version;
  } kVersiones[] = {{"19143001", "14"}, {"19154001", "15"}, {"19445001", "44"}};
  for (const auto& f : kFamilias) {
    if (!Tiene(r, n, 0, f.codigo)) continue;
    for (const auto& v : kVersiones) {
      if (Tiene(r, n, 2, v.clave)) {
        if (refinada) *refinada = std::string("SEPA 19-") + v.version + " " + f.familia;
        return true;
      }
    }
  }
  return false;
}

}  // namespace

// Sorts a norm name into the row of boundary keys that EsLimite uses. A refined name must fall in
// the same row as the general one ("SEPA 19-14 PRES" still begins with "SEPA 19-"), because
// UsaMapa compares the rows after `norma` may have been refined.
FilaLimite ClasificaLimite(std::string_view norma) {
  if (norma == "SEPA 34-14") return FilaLimite::Sepa3414;
  if (Empieza(norma, "SEPA 19-")) return FilaLimite::Sepa19;
  if (norma == "VisorEmbargos") return FilaLimite::Embargos;
  if (norma == "VisorPagosDomiciliados") return FilaLimite::PagosDomiciliados;
  if (norma == "Confirming Santander") return FilaLimite::Santander;
  if (norma == "Confirming Sabadell") return FilaLimite::Sabadell;
  if (norma == "Confirming Unico") return FilaLimite::Unico;
  if (norma == "Confirming BNP") return FilaLimite::Bnp;
  if (norma == "EUROCONFIRMING BBVA") return FilaLimite::EuroBbva;
  if (norma == "Confirming CaixaBank") return FilaLimite::CaixaBank;
  if (norma == "Confirming Bankinter") return FilaLimite::Bankinter;
  if (norma == "Confirming 34_1") return FilaLimite::Confirming341;
  if (norma == "Consignaciones Judiciales") return FilaLimite::Consignaciones;
  if (norma == "Confirming Bankia") return FilaLimite::Bankia;
  // Takes both "Confirming BBVA" and "Confirming Importacion BBVA"; EsLimite tells them apart by
  // record length.
  if (Empieza(norma, "Confirming ") && norma.find("BBVA", 1) != std::string_view::npos) return FilaLimite::Bbva;
  if (norma == "Confirming Banesto") return FilaLimite::Banesto;
  // A norm without boundary keys: EsLimite finds neither an opening nor a closing record for it.
  return FilaLimite::Otra;
}

// Tells whether record `r`, of length `n`, opens or closes a logical file, according to `tipo`.
// `refinada` may be null; it is written only when the record itself reveals a more exact norm
// name, so callers must empty it beforehand.
bool EsLimite(FilaLimite fila, const char* r, std::size_t n, int tipo, std::string* refinada) {
  if (fila == FilaLimite::Bbva) {
    // Told by length alone: every record of such a length opens and closes
    // its logical file, whatever the kind asked.
    const std::size_t resto = n >= 2 ? n - 2 : 0;
    // Two characters are taken off first: a length of 407 gives 405 here, and lengths of 210 to
    // 212 fall in the range below.
    if (resto == 405) {
      if (refinada) *refinada = "Confirming Importacion BBVA";
      return true;
    }
    if (resto >= 208 && resto <= 210) {
      if (refinada) *refinada = "Confirming BBVA";
      return true;
    }
    return false;
  }
  const bool primero = tipo == PRIMER_REGISTRO;
  // Any other kind asked is no boundary for the norms told by keys.
  if (!primero && tipo != ULTIMO_REGISTRO) return false;
  switch (fila) {
    case FilaLimite::Sepa3414:
      // The opening record needs the full key after its code, the closing one only "ORD".
      return primero ? Tiene(r, n, 0, "01") && Tiene(r, n, 2, "ORD34145001") : Tiene(r, n, 0, "99") && Tiene(r, n, 2, "ORD");
    case FilaLimite::Sepa19:
      return primero ? PrimerSepa19(r, n, refinada) : Tiene(r, n, 0, "99");
    case FilaLimite::Embargos:
      // The length test must come before r[23], which a shorter record does not have.
      return primero ? Tiene(r, n, 0, "4") && n > 23 && r[23] >= '1' && r[23] <= '6' : Tiene(r, n, 0, "8");
    case FilaLimite::PagosDomiciliados:
      return primero ? Tiene(r, n, 0, "03") && Tiene(r, n, 2, "59") && Tiene(r, n, 28, "001")
                     : Tiene(r, n, 0, "08") && Tiene(r, n, 2, "59");
    case FilaLimite::Santander: return Tiene(r, n, 0, primero ? "1" : "3");
    case FilaLimite::Sabadell: return Tiene(r, n, 0, primero ? "1" : "5");
    // A "1" record without "FU" does not open a logical file; CRegistrosVisorUnico makes the same
    // test on its first record.
    case FilaLimite::Unico: return primero ? Tiene(r, n, 0, "1") && Tiene(r, n, 170, "FU") : Tiene(r, n, 0, "7");
    case FilaLimite::Bnp:
      return primero ? Tiene(r, n, 0, "03") && Tiene(r, n, 2, "62") && Tiene(r, n, 28, "001")
                     : Tiene(r, n, 0, "09") && Tiene(r, n, 2, "62");
    case FilaLimite::EuroBbva:
      return primero ? Tiene(r, n, 0, "010") && Tiene(r, n, 3, "010") : Tiene(r, n, 0, "050") && Tiene(r, n, 3, "099");
    case FilaLimite::CaixaBank: return primero ? Tiene(r, n, 0, "0156") && Tiene(r, n, 26, "001") : Tiene(r, n, 0, "0856");
    // Closes with the same key as CaixaBank, so only the opening record tells the two norms apart.
    case FilaLimite::Bankinter: return primero ? Tiene(r, n, 0, "0356") && Tiene(r, n, 26, "001") : Tiene(r, n, 0, "0856");
    case FilaLimite::Confirming341:
      return primero ? Tiene(r, n, 0, "0362") && Tiene(r, n, 28, "001") : Tiene(r, n, 0, "0962");
    case FilaLimite::Consignaciones:
      return primero ? Tiene(r, n, 0, "01") && Tiene(r, n, 2, "66") : Tiene(r, n, 0, "99") && Tiene(r, n, 2, "66");
    // The one norm here whose key is not at the start of the record.
    case FilaLimite::Bankia: return Tiene(r, n, 30, primero ? "A" : "Z");
    case FilaLimite::Banesto: return Tiene(r, n, 0, primero ? "001" : "099");
    // Already answered above the switch; listed so that every row has its case.
    case FilaLimite::Bbva:
    case FilaLimite::Otra: break;
  }
  return false;
}

// Writes the amount with a point and two decimals: 123456 gives "1234.56". The sign is printed
// apart, because -5 has 0 whole units and would lose it otherwise; it gives "-0.05".
std::string CentimosATexto(std::int64_t centimos) {
  const bool negativo = centimos < 0;
  // Through unsigned, so that the most negative value has a magnitude too.
  const std::uint64_t magnitud = negativo ? 0 - static_cast<std::uint64_t>(centimos) : static_cast<std::uint64_t>(centimos);
  return qz::texto::FormatoC("%s%llu.%02llu", negativo ? "-" : "", static_cast<unsigned long long>(magnitud / 100),
                             static_cast<unsigned long long>(magnitud % 100));
}

}  // namespace qz::formatos::detalle

using namespace qz::formatos::detalle;

namespace {

// The `ancho` characters at `columna`, up to the record's end.
std::string Campo(const char* registro, int columna, int ancho) {
  const std::size_t n = std::strlen(registro);
  // Must come before the subtraction below, which is unsigned and would wrap round for a column
  // past the end.
  if (columna < 0 || ancho <= 0 || static_cast<std::size_t>(columna) >= n) return {};
  return std::string(registro + columna, std::min(static_cast<std::size_t>(ancho), n - columna));
}

// Where a norm keeps the total of a logical file: its last record's field.
struct CampoTotal {
  int columna = 0;
  int ancho = 0;  // 0: the norm has no total field
};

// The first entry whose prefix opens the norm's name wins, so refined names such as "SEPA 19-44
// DEVO" find theirs too. If a new prefix is the beginning of another one, the longer must come
// first.
CampoTotal CampoTotalDeNorma(std::string_view norma) {
  static constexpr struct {
    const char* prefijo;
    CampoTotal campo;
  } kTabla[] = {
      {"SEPA 19-", {2, 17}},
      {"SEPA 34-", {5, 17}},
      {"Confirming Bankinter", {29, 12}},
      {"Confirming 34_1", {31, 12}},
      {"Confirming BNP", {31, 12}},
      {"Confirming CaixaBank", {29, 12}},
      {"Confirming Bankia", {46, 15}},
      {"Confirming Santander", {7, 15}},
      {"Confirming Sabadell", {17, 14}},
      {"Confirming Unico", {13, 15}},
      {"Confirming BBVA", {23, 13}},
      {"Confirming Importacion BBVA", {23, 13}},
      {"Confirming Banesto", {25, 12}},
      {"Consignaciones Judiciales", {21, 15}},
      {"VisorPagosDomiciliados", {31, 12}},
  };
  for (const auto& f : kTabla)
    if (norma.substr(0, std::strlen(f.prefijo)) == f.prefijo) return f.campo;
  // A width of 0, which CentimosFicherosLogicos answers with a total of 0 for each logical file.
  return {};
}

// Where a norm keeps the creation date of a logical file.
struct CampoFecha {
  const char* clave;  // the key of the record that holds it ("": the first record read)
  int columnaClave;
  int columnaFecha;
  int ancho;
  int tipoFecha;
};

// Fills `campo` and returns true when the norm has a known place for its date; otherwise `campo`
// is left as it was.
bool CampoFechaDeNorma(std::string_view norma, CampoFecha* campo) {
  auto empieza = [&](std::string_view p) { return norma.substr(0, p.size()) == p; };
  // Handled outside the table because the record code depends on the family: "SEPA 19-14 PRES"
  // looks for "01", while a name without a known family takes the first record read.
  if (empieza("SEPA 19-")) {
    const char* clave = "";
    if (norma.size() > 8) {
      const std::string_view familia = norma.substr(norma.size() - 4);
      if (familia == "PRES") clave = "01";
      else if (familia == "RECH") clave = "11";
      else if (familia == "DEVO") clave = "21";
      else if (familia == "RETR") clave = "31";
    }
    *campo = {clave, 0, 115, 8, 3};
    return true;
  }
  static constexpr struct {
    const char* prefijo;
    CampoFecha campo;
  } kTabla[] = {
      {"SEPA 34-", {"01", 0, 25, 8, 3}},
      {"Confirming Bankinter", {"03", 0, 35, 6, 1}},
      {"Confirming 34_1", {"03", 0, 37, 6, 2}},
      {"Confirming BNP", {"03", 0, 37, 6, 2}},
      {"Confirming CaixaBank", {"01", 0, 29, 6, 2}},
      {"Confirming Bankia", {"A", 30, 31, 6, 1}},
      {"Confirming Santander", {"1", 0, 82, 8, 3}},
      {"Confirming Sabadell", {"1", 0, 43, 8, 3}},
      {"Confirming Unico", {"1", 0, 74, 8, 3}},
      {"Confirming BBVA", {"", 0, 15, 8, 3}},
      {"Confirming Importacion BBVA", {"", 0, 15, 8, 3}},
      {"Confirming Banesto", {"002", 0, 25, 8, 4}},
      {"EUROCONFIRMING BBVA", {"010", 0, 40, 8, 4}},
      {"Consignaciones Judiciales", {"0166", 0, 29, 8, 4}},
      {"VisorEmbargos", {"4", 0, 24, 8, 3}},
      {"VisorPagosDomiciliados", {"0359", 0, 31, 6, 2}},
  };
  // The key can cover more than the record code, as in "0359", and need not be that of the opening
  // record: Banesto opens with "001" but has its date in "002".
  for (const auto& f : kTabla) {
    if (empieza(f.prefijo)) {
      *campo = f.campo;
      return true;
    }
  }
  return false;
}

// Turns the totals into a plain array for callers that get no length: one extra element at the end
// holds the sentinel. The block comes from calloc and passes to the caller, to be released with
// free; null when there is no memory.
template <typename T>
T* CopiaConCentinela(const std::vector<std::int64_t>& centimos, T (*convierte)(std::int64_t), T centinela) {
  T* r = static_cast<T*>(std::calloc(centimos.size() + 1, sizeof(T)));
  if (r == nullptr) return nullptr;
  for (std::size_t i = 0; i < centimos.size(); ++i) r[i] = convierte(centimos[i]);
  r[centimos.size()] = centinela;
  return r;
}

// 12345 cents give 123.45.
double CentimosAImporte(std::int64_t c) { return static_cast<double>(c) / 100.0; }
// Whole units: the cents cut off, toward zero.
std::int64_t CentimosAUnidades(std::int64_t c) { return c / 100; }

}  // namespace

// Besides answering, it may replace `norma` with the refined name. Callers pass `norma` itself as
// `normaRegistro`, so that view must not be read again after the assignment.
bool CTareasFicherosSEPA::EsLimiteFicheroLogico(std::string_view normaRegistro, const char* registro, int tipo) {
  if (registro == nullptr) return false;
  std::string refinada;
  const bool limite = EsLimite(ClasificaLimite(normaRegistro), registro, std::strlen(registro), tipo, &refinada);
  if (limite && !refinada.empty()) norma = refinada;
  return limite;
}

// Callers count on this not returning: CuentaFicherosLogicos goes on to tramos.back(), which needs
// at least one element.
void CTareasFicherosSEPA::ErrorEstructural() {
  ErrorRegistro(("encontrado fichero lógico no reconocido para la norma " + norma + ".").c_str(), 0);
}

// Goes through the whole file once, checks that opening and closing records alternate, and keeps
// where each logical file begins and ends in the map, which later positioning and totals use
// instead of searching. Returns the number of logical files, or -1 on failure.
int CTareasFicherosSEPA::CuentaFicherosLogicos(const char* rutaFichero) {
  return Protege(
      [&] {
        Mapa& mapa = *mapa_;
        // Invalid from the start, so a count that fails half-way leaves no map of an earlier file
        // in use.
        mapa.valido = false;
        esAscii = CompruebaTipoFichero(rutaFichero);
        numeroRegistro = 0;
        fichero = AbreLectura(rutaFichero);
        // These two norms are told by length alone, so every record would open a logical file.
        // They count as one, and with the map left invalid, later calls search the file from its
        // start.
        if (qz::texto::IgualesSinMayusculas(norma, "Confirming BBVA") ||
            qz::texto::IgualesSinMayusculas(norma, "Confirming Importacion BBVA")) {
          CierraFichero();
          return 1;
        }

        const FilaLimite fila = ClasificaLimite(norma);
        std::vector<Mapa::Tramo> tramos;
        char registro[kTamanoRegistroLeido] = {};
        std::size_t longitud = 0;
        off_t inicio = 0;
        std::string refinada;
        // When no new line is read, `inicio`, `longitud` and the record number stay those of the
        // last record.
        auto lee = [&] {
          off_t comienzo;
          if (LeeLinea(registro, &comienzo)) {
            inicio = comienzo;
            longitud = std::strlen(registro);
            // A line end left at the end of the file is no record: an error
            // found there names the last record read.
            if (registro[0] != '\n' && registro[0] != '\r') ++numeroRegistro;
            // Only the boundary keys are looked at here.
            if (esAscii == 0) qz::formatos::ConvierteEbcdicEnSitio(registro, std::min(longitud, kPrefijoLimite));
          }
        };

        // True while the last boundary seen was a closing record.
        bool cerrado = false;
        while (!feof_unlocked(fichero)) {
          lee();
          // An empty CR LF line is passed over.
          if (registro[0] == '\r' && registro[1] == '\n') lee();
          // Emptied for each record, so that a name found in an earlier one is not taken again.
          refinada.clear();
          if (EsLimite(fila, registro, longitud, PRIMER_REGISTRO, &refinada)) {
            if (!refinada.empty() && refinada != norma) norma = refinada;
            // An opening record is valid only as the first of the file or after a closing one;
            // otherwise the previous logical file was never closed.
            if (numeroRegistro > 1 && !cerrado) ErrorEstructural();
            cerrado = false;
            // -1 stands for a closing record not yet found.
            tramos.push_back({inicio, -1});
            continue;
          }
          // Records before the first logical file belong to none: their
          // amounts would be left out of every total.
          if (tramos.empty()) ErrorEstructural();
          // After a closing record only an opening one may follow. The end of the file is let
          // through, since the last pass may have brought no new record.
          if (cerrado && !feof_unlocked(fichero)) ErrorEstructural();
          if (EsLimite(fila, registro, longitud, ULTIMO_REGISTRO, nullptr)) {
            cerrado = true;
            // Only the first closing record is kept; a last pass that looks at the same record
            // again changes nothing.
            if (tramos.back().ultimo < 0) {
              tramos.back().ultimo = inicio;
              tramos.back().numeroUltimo = numeroRegistro;
            }
          } else if (feof_unlocked(fichero)) {
            // The file ended inside a logical file.
            if (!cerrado) ErrorEstructural();
            break;
          }
        }

        struct stat st;
        // Stores what identifies the file and the way it was read, so that UsaMapa can refuse the
        // map once either has changed.
        if (::fstat(fileno(fichero), &st) == 0) {
          mapa.dispositivo = st.st_dev;
          mapa.nodo = st.st_ino;
          mapa.tamano = st.st_size;
          mapa.modificado = st.st_mtim;
          mapa.tamanoBuffer = tamanoBuffer;
          mapa.esAscii = esAscii;
          mapa.fila = fila;
          // `tramos` is empty from here on, which is why the count returned is taken from the map.
          mapa.tramos = std::move(tramos);
          mapa.valido = true;
        }
        CierraFichero();
        return static_cast<int>(mapa.tramos.size());
      },
      -1);
}

// Offsets are good only for the same file, unchanged, read with the same buffer size and character
// set, under a norm of the same row. When any of these differs, the callers search from the start.
bool CTareasFicherosSEPA::UsaMapa(FILE* f) const {
  const Mapa& mapa = *mapa_;
  if (!mapa.valido || mapa.tamanoBuffer != tamanoBuffer || mapa.esAscii != esAscii ||
      mapa.fila != ClasificaLimite(norma))
    return false;
  struct stat st;
  return ::fstat(fileno(f), &st) == 0 && mapa.Identifica(st);
}

// Leaves `f` at the opening record of logical file `indice`, counted from 0, with the record
// number at 0. It also makes `f` the current file, even when it is null.
void CTareasFicherosSEPA::PosicionaFicheroLogico(FILE* f, int indice) {
  fichero = f;
  if (f == nullptr) return;
  char registro[kTamanoRegistroLeido] = {};

  if (UsaMapa(f)) {
    const auto& tramos = mapa_->tramos;
    if (indice < 0 || static_cast<std::size_t>(indice) >= tramos.size()) {
      // No such logical file: the file is left at its end.
      fseeko(f, 0, SEEK_END);
      // Moving to the end does not set the end-of-file mark, only a failed read does; loops that
      // wait for feof would otherwise go on.
      std::fgetc(f);
      numeroRegistro = 0;
      return;
    }
    const off_t primero = tramos[static_cast<std::size_t>(indice)].primero;
    // The first record names the exact sub-norm, as a reading from the start would.
    fseeko(f, primero, SEEK_SET);
    if (fgets_unlocked(registro, tamanoBuffer, f) != nullptr) {
      ConvierteRegistro(registro);
      // Called for its effect on `norma`; the answer is not needed.
      EsLimiteFicheroLogico(norma, registro, PRIMER_REGISTRO);
    }
    // Back again, so that the caller's first read gets the opening record.
    fseeko(f, primero, SEEK_SET);
    numeroRegistro = 0;
    return;
  }

  // A file not counted by this object: look for the logical file from the start.
  fseeko(f, 0, SEEK_SET);
  int k = 0;
  while (!feof_unlocked(f)) {
    off_t inicio;
    const bool nuevo = LeeLinea(registro, &inicio);
    ++numeroRegistro;
    // No new line was read, so the search is over.
    if (!nuevo) break;
    ConvierteRegistro(registro);
    if (EsLimiteFicheroLogico(norma, registro, PRIMER_REGISTRO)) {
      // Index 2 passes over two opening records and stops at the third.
      if (k == indice) {
        fseeko(f, inicio, SEEK_SET);
        numeroRegistro = 0;
        return;
      }
      ++k;
    }
  }
  // Reached when there is no such logical file: the whole file has been read.
  numeroRegistro = 0;
}

// Gives the total of each logical file in cents, taken from `columna` and `ancho` of its closing
// record. It counts first, which also builds the map; without a usable map, each logical file is
// looked for from the start and read up to its closing record.
std::vector<std::int64_t> CTareasFicherosSEPA::CentimosFicherosLogicos(const char* rutaFichero, int columna, int ancho) {
  const int n = CuentaFicherosLogicos(rutaFichero);
  // The count has already failed inside its own Protege, so the failure is thrown again to stop
  // the work of this caller too.
  if (n < 0) throw FinProceso(ultimoCodigoFin_);
  std::vector<std::int64_t> centimos(static_cast<std::size_t>(n), 0);
  // No field to read: one 0 for each logical file, without opening the file again.
  if (ancho <= 0) return centimos;

  fichero = AbreLectura(rutaFichero);
  char registro[kTamanoRegistroLeido] = {};
  const bool conMapa = UsaMapa(fichero);
  for (int i = 0; i < n; ++i) {
    if (conMapa) {
      const Mapa::Tramo& tramo = mapa_->tramos[static_cast<std::size_t>(i)];
      fseeko(fichero, tramo.ultimo, SEEK_SET);
      // One below the number of the closing record, which is read next.
      numeroRegistro = tramo.numeroUltimo - 1;
      LeeRegistro(registro);
    } else {
      PosicionaFicheroLogico(fichero, i);
      // Reads before testing, so a logical file of a single record, both opening and closing, is
      // handled too.
      do {
        LeeRegistro(registro);
      } while (!EsLimiteFicheroLogico(norma, registro, ULTIMO_REGISTRO) && !feof_unlocked(fichero));
    }
    const std::string campo = Campo(registro, columna, ancho);
    // A total that is no number would read as 0: the file is not what its
    // norm says (an EBCDIC copy of a norm told by record length alone).
    if (!EsCampoImporte(campo)) ErrorEstructural();
    centimos[static_cast<std::size_t>(i)] = ConvierteImporteCentimos(campo.c_str(), ancho);
  }
  CierraFichero();
  return centimos;
}

std::vector<std::int64_t> CTareasFicherosSEPA::CentimosPorNorma(const char* rutaFichero) {
  // Looked up before the count refines `norma`, which does no harm: SEPA 19 names share one
  // prefix, and both BBVA names have the same field.
  const CampoTotal campo = CampoTotalDeNorma(norma);
  // A norm without a total field gives 0 for each of its logical files.
  return CentimosFicherosLogicos(rutaFichero, campo.columna, campo.ancho);
}

// Amounts in units with decimals, ended by CENTINELA_TOTALES; null on failure. The array belongs
// to the caller.
double* CTareasFicherosSEPA::DameImportesFicherosLogicos(const char* rutaFichero) {
  return Protege([&] { return CopiaConCentinela(CentimosPorNorma(rutaFichero), CentimosAImporte, CENTINELA_TOTALES); },
                 static_cast<double*>(nullptr));
}

// As DameImportesFicherosLogicos, but the caller says where the total is in the closing record.
double* CTareasFicherosSEPA::LeeImportesFicherosLogicos(const char* rutaFichero, int columna, int ancho) {
  return Protege(
      [&] {
        return CopiaConCentinela(CentimosFicherosLogicos(rutaFichero, columna, ancho), CentimosAImporte,
                                 CENTINELA_TOTALES);
      },
      static_cast<double*>(nullptr));
}

// Exact cents, with no sentinel. An empty optional means failure, which keeps it apart from a
// vector without elements.
std::optional<std::vector<std::int64_t>> CTareasFicherosSEPA::DameCentimosFicherosLogicos(const char* rutaFichero) {
  using Centimos = std::optional<std::vector<std::int64_t>>;
  return Protege([&] { return Centimos(CentimosPorNorma(rutaFichero)); }, Centimos());
}

std::optional<std::vector<std::int64_t>> CTareasFicherosSEPA::LeeCentimosFicherosLogicos(const char* rutaFichero,
                                                                                        int columna, int ancho) {
  using Centimos = std::optional<std::vector<std::int64_t>>;
  return Protege([&] { return Centimos(CentimosFicherosLogicos(rutaFichero, columna, ancho)); }, Centimos());
}

// Whole units: 12399 cents give 123. Ended by CENTINELA_TOTALES_ENTERO; null on failure.
std::int64_t* CTareasFicherosSEPA::DameImportesEnterosFicherosLogicos(const char* rutaFichero) {
  return Protege(
      [&] { return CopiaConCentinela(CentimosPorNorma(rutaFichero), CentimosAUnidades, CENTINELA_TOTALES_ENTERO); },
      static_cast<std::int64_t*>(nullptr));
}

std::int64_t* CTareasFicherosSEPA::LeeImportesEnterosFicherosLogicos(const char* rutaFichero, int columna, int ancho) {
  return Protege(
      [&] {
        return CopiaConCentinela(CentimosFicherosLogicos(rutaFichero, columna, ancho), CentimosAUnidades,
                                 CENTINELA_TOTALES_ENTERO);
      },
      static_cast<std::int64_t*>(nullptr));
}

// Returns one entry for each logical file, in order, left empty where no date record was found.
// The count has to come first: for SEPA 19 it puts the refined name in `norma`, and its family
// decides which record is looked for.
std::vector<std::string> CTareasFicherosSEPA::FechasPorFicheroLogico(const char* rutaFichero, bool* normaConFechas) {
  *normaConFechas = false;
  const int n = CuentaFicherosLogicos(rutaFichero);
  if (n < 0) throw FinProceso(ultimoCodigoFin_);
  CampoFecha campo;
  if (!CampoFechaDeNorma(norma, &campo)) {
    MuestraMensaje("Posición en el registro de la fecha de creacción no definida.\n", 3);
    return {};
  }
  *normaConFechas = true;
  std::vector<std::string> fechas(static_cast<std::size_t>(n));
  const std::string_view clave = campo.clave;

  fichero = AbreLectura(rutaFichero);
  char registro[kTamanoRegistroLeido] = {};
  for (int i = 0; i < n; ++i) {
    PosicionaFicheroLogico(fichero, i);
    while (!feof_unlocked(fichero)) {
      const bool nuevo = LeeLinea(registro, nullptr);
      ++numeroRegistro;
      if (!nuevo) break;
      ConvierteRegistro(registro);
      const std::size_t longitud = std::strlen(registro);
      // Tested before the end of the logical file, so a date kept in the closing record would be
      // found as well. An empty key takes the first record read.
      if (clave.empty() ||
          (longitud >= campo.columnaClave + clave.size() &&
           std::memcmp(registro + campo.columnaClave, clave.data(), clave.size()) == 0)) {
        fechas[static_cast<std::size_t>(i)] = FechaIso(Campo(registro, campo.columnaFecha, campo.ancho), campo.tipoFecha);
        break;
      }
      // The search ends with its logical file, so that a logical file
      // without the date record never takes the next one's date.
      if (std::strncmp(registro, "99", 2) == 0 || EsLimiteFicheroLogico(norma, registro, ULTIMO_REGISTRO)) break;
    }
  }
  CierraFichero();
  return fechas;
}

// Adds to `fechas` without emptying it. Logical files without a date are left out, so positions in
// the result need not match their indexes.
void CTareasFicherosSEPA::DameFechasCreacion(const char* rutaFichero, std::vector<std::string>* fechas) {
  if (fechas == nullptr) return;
  Protege(
      [&] {
        bool conFechas;
        for (std::string& f : FechasPorFicheroLogico(rutaFichero, &conFechas))
          if (!f.empty()) fechas->push_back(std::move(f));
        return 0;
      },
      0);
}

// Types 1 and 2 have a two-digit year, taken as 20xx; 1 and 3 start with the year, 2 and 4 with
// the day. "240315" as 1, "150324" as 2, "20240315" as 3 and "15032024" as 4 all give
// "2024-03-15T00:00:00". An unknown type gives an empty text.
std::string CTareasFicherosSEPA::FechaIso(std::string_view fecha, int tipoFecha) {
  // The test is needed because substr throws when it starts past the end of the text.
  auto trozo = [&](std::size_t desde, std::size_t n) {
    return desde < fecha.size() ? std::string(fecha.substr(desde, n)) : std::string();
  };
  auto ultimos = [&](std::size_t n) { return std::string(fecha.substr(fecha.size() > n ? fecha.size() - n : 0)); };
  const std::string sufijo = "T00:00:00";
  switch (tipoFecha) {
    case 1: return "20" + trozo(0, 2) + "-" + trozo(2, 2) + "-" + ultimos(2) + sufijo;
    case 2: return "20" + ultimos(2) + "-" + trozo(2, 2) + "-" + trozo(0, 2) + sufijo;
    case 3: return trozo(0, 4) + "-" + trozo(4, 2) + "-" + ultimos(2) + sufijo;
    case 4: return ultimos(4) + "-" + trozo(2, 2) + "-" + trozo(0, 2) + sufijo;
    default: return {};
  }
}
