// A second LZW coder for the compressed-file format, written separately from
// the codec and deliberately plain: whole streams at once, strings held as
// vectors, a map for the children, bits held one per element. It shares no
// code with the codec, so that agreement between the two means something.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qz::prueba::lzw {

inline constexpr int kFin = 256;  // end-of-record symbol

// What the decoder saw, for the tests of widths and pruning.
struct Traza {
  std::vector<int> codigos;          // every code read, code 2 included
  std::vector<int> anchos;           // the width each was read in
  std::vector<std::size_t> podas;    // code index after which a pruning ran
  std::vector<int> huecosNuevos;     // slot of every new entry, in order
};

// Symbols (0-255 bytes, 256 end of record) to the compressed bytes.
std::string Codifica(const std::vector<int>& simbolos);
// Compressed bytes to symbols. False when the stream is not valid.
bool Decodifica(const std::string& comprimido, std::vector<int>& simbolos, Traza* traza = nullptr);

// Helpers to build symbol sequences.
std::vector<int> SimbolosDeBytes(const std::string& bytes);
std::vector<int> SimbolosDeRegistros(const std::vector<std::string>& registros);
// Splits at the end-of-record symbols; `completo` is false when symbols
// follow the last one.
std::vector<std::string> RegistrosDeSimbolos(const std::vector<int>& simbolos, bool& completo);

}  // namespace qz::prueba::lzw
