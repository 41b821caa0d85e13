/*
 * Converts between the text of a hash list and a ListaHuellas record. Reading from disk only loads
 * the bytes and hands them to the text parser, which skips to the header, takes algorithm and
 * encoding from it, then collects entries. The writer uses the same algorithm table and separator,
 * so a change to either affects both directions.
 */
#include "core/workflow/FicheroHuellas.h"

#include <array>
#include <utility>

#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/RegistrosFlujo.h"
#include "platform/ficheros.h"

namespace qz::flujo {

namespace {

constexpr std::array<std::pair<std::string_view, unsigned>, 4> kAlgoritmos = {{
    {"SHA-1", kCalgSha1},
    {"SHA-256", kCalgSha256},
    {"SHA-384", kCalgSha384},
    {"SHA-512", kCalgSha512},
}};

constexpr std::string_view kSeparador = "          ";  // ten blanks

// The text in pieces as a line reader with a 255-byte buffer takes it.
class Lineas {
 public:
  // Holds only a view: the text must outlive this object and the lines it hands out.
  explicit Lineas(std::string_view texto) : resto_(texto) {}
  bool Siguiente(std::string_view& linea) {
    if (resto_.empty()) return false;
    std::size_t n = resto_.find('\n');
    n = n == std::string_view::npos ? resto_.size() : n + 1;
    // An overlong line is split, not cut: 300 characters come out as 254 and then 46.
    if (n > kLineaHuellas) n = kLineaHuellas;
    linea = resto_.substr(0, n);
    resto_.remove_prefix(n);
    return true;
  }

 private:
  std::string_view resto_;
};

std::string_view SinFinDeLinea(std::string_view s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

}  // namespace

std::string_view NombreAlgoritmoHuellas(unsigned algoritmo) {
  for (const auto& [nombre, numero] : kAlgoritmos)
    if (numero == algoritmo) return nombre;
  return {};
}

LecturaHuellas LeeTextoHuellas(std::string_view texto, ListaHuellas& lista) {
  // Emptied first, so a text without a header leaves no earlier entries behind.
  lista = {};
  Lineas lineas(texto);
  std::string_view l;
  for (;;) {
    if (!lineas.Siguiente(l)) return LecturaHuellas::SinCabecera;
    if (l.starts_with(kCabeceraHuellas)) break;
  }
  const std::string_view tras = l.substr(1);
  for (const auto& [nombre, numero] : kAlgoritmos) {
    if (tras.find(nombre) != std::string_view::npos) {
      lista.algoritmo = numero;
      break;
    }
  }
  if (tras.find(kFormatoBase64) != std::string_view::npos) lista.formato = kFormatoBase64;
  else if (tras.find(kFormatoHexadecimal) != std::string_view::npos) lista.formato = kFormatoHexadecimal;

  while (lineas.Siguiente(l)) {
    // A blank line where a name is due is no entry.
    if (SinFinDeLinea(l).empty()) continue;
    EntradaHuellas e;
    // Drops the two-character mark: "- a.txt" gives "a.txt", and a line of one or two characters
    // gives an empty name.
    e.nombre = std::string(SinFinDeLinea(l.size() > 2 ? l.substr(2) : std::string_view()));
    while (lineas.Siguiente(l) && !l.starts_with(kSeparador)) e.huella += l;
    // The loop above has consumed the separator; an entry cut off by the end of the text is still
    // kept.
    e.huella.resize(SinFinDeLinea(e.huella).size());
    lista.entradas.push_back(std::move(e));
  }
  return LecturaHuellas::Leida;
}

LecturaHuellas LeeFicheroHuellas(const std::string& ruta, ListaHuellas& lista, int* error) {
  std::string texto;
  int e = 0;
  if (!qz::ficheros::LeeFichero(ruta, texto, &e)) {
    lista = {};
    if (error) *error = e;
    return LecturaHuellas::NoAbre;
  }
  if (error) *error = 0;
  return LeeTextoHuellas(texto, lista);
}

std::string TextoHuellas(const ListaHuellas& lista, const std::vector<std::string>& preambulo) {
  std::string r;
  for (const std::string& l : preambulo) r += l + "\r\n";
  // Drops the final "SHA-", which the algorithm name brings again. The algorithm must be in the
  // table, or the reader will not recognise this header.
  r += std::string(kCabeceraHuellas.substr(0, kCabeceraHuellas.size() - 4));
  r += std::string(NombreAlgoritmoHuellas(lista.algoritmo)) + ", " + lista.formato + ")\r\n";
  for (const EntradaHuellas& e : lista.entradas) {
    r += "- " + e.nombre + "\r\n";
    r += e.huella + "\r\n";
    // Without this line the reader would join the next name to this hash.
    r += std::string(kSeparador) + "\r\n";
  }
  return r;
}

}  // namespace qz::flujo
