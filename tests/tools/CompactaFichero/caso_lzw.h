// One fuzzing case of the LZW codec, shared by the libFuzzer target (built
// with clang by scripts/fuzz-lzw.sh) and by the regression test that replays
// the inputs kept in regresiones/. Standard library only.
//
// The first byte chooses what the rest is:
//   bit 7 set   the rest is data: compress it (as a stream, or as records cut
//               at each '\n') and expand it back; it must come back unchanged;
//   bit 7 clear the rest is a compressed stream, perhaps damaged: expanding it
//               must end, with or without an error, and never read or write
//               out of bounds.
//   bit 0       record mode; bits 1-6 the block size (1 to 1009 bytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/CompactaFichero/lzw.h"

namespace qz::prueba::lzw {

// Empty when the case holds; otherwise what went wrong.
inline std::string CasoLzw(const std::uint8_t* datos, std::size_t n) {
  using namespace qz::lzw;
  if (n == 0) return {};
  const std::uint8_t modo = datos[0];
  ++datos;
  --n;
  const bool registro = (modo & 1) != 0;
  const std::size_t bloque = 1 + static_cast<std::size_t>((modo >> 1) & 0x3f) * 16;

  std::string comprimido;
  std::vector<std::string> originales;
  // The codec objects live across cases, as a new first call must start a
  // fresh stream whatever the object did before (and fuzzing runs faster).
  static CompresorLzw c;
  static ExpansorLzw e;
  if (modo & 0x80) {
    BufferLzw salida;
    bool primera = true;
    auto uno = [&](const std::uint8_t* p, std::size_t len) {
      const int r = c.ComprimeBloque(p, static_cast<std::int32_t>(len), salida,
                                     primera ? kPrimeraLlamada : kContinua, registro);
      primera = false;
      comprimido.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
      salida.longitud = 0;
      return r;
    };
    if (registro) {
      std::size_t inicio = 0;
      for (std::size_t i = 0; i <= n; ++i) {
        if (i == n || datos[i] == '\n') {
          originales.emplace_back(reinterpret_cast<const char*>(datos) + inicio, i - inicio);
          if (uno(datos + inicio, i - inicio) != kHecho) return "record refused";
          inicio = i + 1;
        }
      }
    } else {
      if (n == 0) return {};
      for (std::size_t i = 0; i < n; i += bloque) {
        if (uno(datos + i, n - i < bloque ? n - i : bloque) != kHecho) return "block refused";
      }
      originales.emplace_back(reinterpret_cast<const char*>(datos), n);
    }
    if (c.ComprimeBloque(nullptr, 0, salida, kUltimaLlamada, registro) != kHecho) return "finish refused";
    comprimido.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
  } else {
    comprimido.assign(reinterpret_cast<const char*>(datos), n);
  }

  if (comprimido.empty()) return {};
  // Expand as the command does, in blocks; every call either uses input or
  // hands out a record, so the calls are bounded.
  std::vector<std::string> piezas;
  std::string flujo;
  const std::size_t maxLlamadas = (comprimido.size() + 2) * 2048;
  std::size_t llamadas = 0;
  int resultado = kHecho;
  bool primera = true;
  for (std::size_t i = 0; i < comprimido.size() && resultado == kHecho; i += bloque) {
    const std::size_t len = comprimido.size() - i < bloque ? comprimido.size() - i : bloque;
    BloqueLzw b{reinterpret_cast<const std::uint8_t*>(comprimido.data()) + i, 0, static_cast<std::int32_t>(len)};
    std::uint8_t* out = nullptr;
    std::int32_t nOut = 0;
    resultado = e.ExpandeBloque(&b, &out, &nOut, primera ? kPrimeraLlamada : kContinua, registro);
    primera = false;
    while (resultado == kHecho && out != nullptr) {
      if (++llamadas > maxLlamadas) return "the expansion does not end";
      if (nOut < 0) return "negative output length";
      std::string pieza(reinterpret_cast<char*>(out), static_cast<std::size_t>(nOut));
      if (registro) {
        piezas.push_back(pieza);
      } else {
        flujo += pieza;
      }
      if (piezas.size() + flujo.size() > (comprimido.size() + 1) * 4096) return "more output than codes";
      resultado = e.ExpandeBloque(&b, &out, &nOut, kContinua, registro);
    }
    if (b.posicion != b.longitud && resultado == kHecho) return "a block was not used up";
  }
  const bool bien = resultado == kHecho && e.FinalCorrecto();
  e.ExpandeBloque(nullptr, nullptr, nullptr, kUltimaLlamada, registro);

  if (modo & 0x80) {
    if (!bien) return "our own stream was refused";
    if (registro ? piezas != originales : originales.empty() ? !flujo.empty() : flujo != originales[0]) {
      return "the round trip changed the data";
    }
  }
  return {};
}

}  // namespace qz::prueba::lzw
