// The hash-list file APP.hash: what the hash viewer writes after a user
// reviewed the files of an application, and what the workflow reads back to
// check that none changed.
//
//   any preamble lines
//   # Ficheros y hash (SHA-256, Hexadecimal)      header: algorithm, encoding
//   - name.txt                                    two characters, the name
//   0a 1b ... ff                                  the hash text, one line
//   <10 blanks>                                   end of the entry
//   ...
//
// Lines are read up to 254 characters each, as the list has always been
// read: a longer line continues as the next one. The hash lines of an entry
// are joined as read, trailing CR and LF of the whole removed, so a hash
// must sit on one line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qz::flujo {

inline constexpr std::string_view kCabeceraHuellas = "# Ficheros y hash (SHA-";
// The longest line the reader takes whole (its line end included).
inline constexpr std::size_t kLineaHuellas = 254;

struct EntradaHuellas {
  std::string nombre;
  std::string huella;
};

struct ListaHuellas {
  unsigned algoritmo = 0;  // kCalgSha*; 0 when the header names none
  std::string formato;     // kFormatoBase64, kFormatoHexadecimal, or empty
  std::vector<EntradaHuellas> entradas;
};

enum class LecturaHuellas {
  Leida,
  NoAbre,       // the file cannot be opened
  SinCabecera,  // no header line before the end of the file
};

// Reads a hash list. `error` receives the errno value when it cannot be
// opened.
LecturaHuellas LeeFicheroHuellas(const std::string& ruta, ListaHuellas& lista, int* error = nullptr);
// The same from the file's bytes.
LecturaHuellas LeeTextoHuellas(std::string_view texto, ListaHuellas& lista);

// The text of a hash list with CR LF line ends: the preamble lines, the
// header naming the algorithm and the encoding, then the entries. Names
// must not hold line ends and must fit a line (kLineaHuellas - 4).
std::string TextoHuellas(const ListaHuellas& lista, const std::vector<std::string>& preambulo);

// "SHA-1", "SHA-256", "SHA-384", "SHA-512" for a kCalgSha* number; empty
// for any other.
std::string_view NombreAlgoritmoHuellas(unsigned algoritmo);

}  // namespace qz::flujo
