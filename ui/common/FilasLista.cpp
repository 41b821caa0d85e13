/*
 * Holds the rows of a list and sorts them by one column; a query for a position that does not
 * exist gets a default value. OrdenaFilas looks at the column first to choose one key for all its
 * cells (number, date or text), then either reverses a column already ascending or sorts it.
 * Nothing here tells a view of a change, so the caller must refresh it.
 */
#include "ui/common/FilasLista.h"

#include <algorithm>
#include <tuple>

namespace qz::ui {

namespace {

// Case folding of cp1252 letters (ASCII, the Latin-1 letters and the few
// letters cp1252 places in 0x80-0x9F).
unsigned char Pliega(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return static_cast<unsigned char>(c + 32);
  // 0xD7 is the multiplication sign, which has no lower case; adding 32 would turn it into the
  // division sign.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<unsigned char>(c + 32);
  if (c == 0x8A || c == 0x8C || c == 0x8E) return static_cast<unsigned char>(c + 16);
  if (c == 0x9F) return 0xFF;
  return c;
}

// Compares folded bytes, so accented letters come after z: 0xC1 folds to 0xE1, above 'z' at 0x7A.
// A text that is the beginning of another comes before it.
int ComparaTextos(const std::string& a, const std::string& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char x = Pliega(static_cast<unsigned char>(a[i]));
    const unsigned char y = Pliega(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Numbers of any length compared by value: no leading zeros, then by length,
// then digit by digit. A text that is not a number (the empty cell) is 0.
int ComparaNumeros(const std::string& a, const std::string& b) {
  auto limpia = [](const std::string& s) {
    std::string d;
    for (char c : s)
      if (c >= '0' && c <= '9') d += c;
    const std::size_t p = d.find_first_not_of('0');
    return p == std::string::npos ? std::string() : d.substr(p);
  };
  const std::string x = limpia(a), y = limpia(b);
  // Without leading zeros the longer number is the greater: "0099" becomes "99" and comes before
  // "100".
  if (x.size() != y.size()) return x.size() < y.size() ? -1 : 1;
  return x.compare(y) < 0 ? -1 : (x == y ? 0 : 1);
}

// Reads at most `largo` digits from `desde` and stops at the first other character; with no digit
// there, or a text too short, the result is 0.
int Numero(const std::string& s, std::size_t desde, std::size_t largo) {
  int n = 0;
  for (std::size_t i = desde; i < s.size() && i < desde + largo; ++i) {
    if (s[i] < '0' || s[i] > '9') break;
    n = n * 10 + (s[i] - '0');
  }
  return n;
}

enum class Clave { Numeros, Fechas, Textos };

}  // namespace

bool SoloDigitos(const std::string& texto) {
  return std::all_of(texto.begin(), texto.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool PareceFecha(const std::string& texto) { return texto.size() > 5 && texto[2] == '/' && texto[5] == '/'; }

bool ComparaFechas(const std::string& a, const std::string& b) {
  auto partes = [](const std::string& s) {
    // "05/03/21" gives (21, 3, 5), so the year decides first, then the month, then the day. An
    // empty cell gives (0, 0, 0) and counts as the earliest date.
    const int anio = Numero(s, 6, s.size() > 8 ? 4 : 2);
    return std::make_tuple(anio, Numero(s, 3, 2), Numero(s, 0, 2));
  };
  return partes(b) < partes(a);
}

void OrdenaFilas(std::vector<FilaLista>& filas, int columna) {
  if (filas.size() < 2 || columna < 0) return;
  const auto c = static_cast<std::size_t>(columna);
  auto texto = [c](const FilaLista& f) { return c < f.textos.size() ? f.textos[c] : std::string(); };

  // One cell with anything but digits rules out the number key, and then one date is enough for
  // the date key. Empty cells count as digits, so they do not spoil a column of numbers.
  Clave clave = Clave::Numeros;
  for (const FilaLista& f : filas)
    if (!SoloDigitos(texto(f))) {
      clave = Clave::Textos;
      break;
    }
  if (clave == Clave::Textos &&
      std::any_of(filas.begin(), filas.end(), [&](const FilaLista& f) { return PareceFecha(texto(f)); }))
    clave = Clave::Fechas;

  // "Is a before b" for the key of the column.
  auto antes = [&](const FilaLista& a, const FilaLista& b) {
    switch (clave) {
      case Clave::Numeros: return ComparaNumeros(texto(a), texto(b)) < 0;
      // ComparaFechas asks whether its second date is the earlier one, hence the swapped
      // arguments.
      case Clave::Fechas: return ComparaFechas(texto(b), texto(a));
      case Clave::Textos: return ComparaTextos(texto(a), texto(b)) < 0;
    }
    return false;
  };
  // Equal neighbours count as ascending, so a column with the same value throughout is reversed at
  // each call.
  bool ascendente = true;
  for (std::size_t i = 1; i < filas.size() && ascendente; ++i)
    if (antes(filas[i], filas[i - 1])) ascendente = false;
  if (ascendente) {
    std::reverse(filas.begin(), filas.end());
    return;
  }
  // Equal dates come out in the reverse of their previous order; equal
  // numbers and texts keep it.
  if (clave == Clave::Fechas) std::reverse(filas.begin(), filas.end());
  std::stable_sort(filas.begin(), filas.end(), antes);
}

std::string FilasLista::Celda(int fila, int columna) const {
  if (fila < 0 || fila >= Filas() || columna < 0) return {};
  const auto& t = filas_[static_cast<std::size_t>(fila)].textos;
  return static_cast<std::size_t>(columna) < t.size() ? t[static_cast<std::size_t>(columna)] : std::string();
}

int FilasLista::Imagen(int fila, int columna) const {
  if (fila < 0 || fila >= Filas()) return -1;
  const FilaLista& f = filas_[static_cast<std::size_t>(fila)];
  if (columna == 0) return f.imagen;
  // With a single column the first-column image wins and this one is not shown.
  if (columnas_ > 1 && columna == columnas_ - 1) return f.imagenUltima;
  return -1;
}

unsigned FilasLista::ColorTexto(int fila, int columna) const {
  if (fila < 0 || fila >= Filas() || columna < 0) return kColorTextoLista;
  const auto& c = filas_[static_cast<std::size_t>(fila)].colores;
  return static_cast<std::size_t>(columna) < c.size() ? c[static_cast<std::size_t>(columna)] : kColorTextoLista;
}

int FilasLista::Inserta(int indice, FilaLista fila) {
  if (indice < 0 || indice > Filas()) indice = Filas();
  filas_.insert(filas_.begin() + indice, std::move(fila));
  return indice;
}

void FilasLista::PonColor(int fila, int columna, unsigned color) {
  if (fila < 0 || fila >= Filas() || columna < 0) return;
  auto& c = filas_[static_cast<std::size_t>(fila)].colores;
  // Grows the colours just far enough: setting column 3 of a row that has none makes four entries,
  // the first three in the default colour.
  if (c.size() <= static_cast<std::size_t>(columna)) c.resize(static_cast<std::size_t>(columna) + 1, kColorTextoLista);
  c[static_cast<std::size_t>(columna)] = color;
}

int FilasLista::Busca(const std::string& texto) const {
  for (int i = 0; i < Filas(); ++i)
    if (Celda(i, 0) == texto) return i;
  return -1;
}

void FilasLista::Ordena(int columna) { OrdenaFilas(filas_, columna); }

}  // namespace qz::ui
