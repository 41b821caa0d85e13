/*
 * Turns symbols 0 to 256 into LZW bytes and back, writing slot n as code n + 3 and using code 2 to
 * announce wider codes. Codifica and Decodifica each drive a Tabla of their own, calling Anade and
 * then Avanza for every new entry. Nothing in the stream says which slots are taken or freed, so
 * both directions must make those calls in the same order or their slot numbers drift apart. The
 * last functions convert bytes and records to and from symbols.
 */
#include "lzw_referencia.h"

#include <map>
#include <utility>

namespace qz::prueba::lzw {

namespace {

constexpr int kTabla = 2048;   // slots 0..2047
constexpr int kPrimerNoRaiz = 257;
constexpr int kUltimo = 2044;  // slots 2045..2047 stay empty

// The dictionary bookkeeping both directions follow: which slot the next
// entry takes, and the pruning of leaves in windows once slot 2044 is taken.
struct Tabla {
  std::vector<int> padre = std::vector<int>(kTabla, -1);
  std::vector<int> simbolo = std::vector<int>(kTabla, 0);
  std::vector<bool> ocupado = std::vector<bool>(kTabla, false);
  std::map<std::pair<int, int>, int> hijo;  // (parent slot, symbol) -> slot

  int proximo = kPrimerNoRaiz;
  // Set while one slot is still to be filled: the entry after it goes in only once Avanza has
  // pruned.
  bool completa = false;
  bool usandoLibres = false;
  std::vector<int> libres;
  std::size_t usados = 0;
  int inicioVentana = kPrimerNoRaiz;
  int finVentana = 512;

  Tabla() {
    for (int s = 0; s < kPrimerNoRaiz; ++s) {
      simbolo[s] = s;
      ocupado[s] = true;
    }
  }

  void Anade(int hueco, int padreHueco, int sim) {
    padre[hueco] = padreHueco;
    simbolo[hueco] = sim;
    ocupado[hueco] = true;
    hijo[{padreHueco, sim}] = hueco;
  }

  void PodaUnaVentana() {
    std::vector<int> nHijos(kTabla, 0);
    for (int i = kPrimerNoRaiz; i < kTabla; ++i) {
      if (ocupado[i] && padre[i] >= 0) ++nHijos[padre[i]];
    }
    libres.clear();
    // The windows are 257-508, 509-1020 and 1021-2044, then 257 again. Slots go upwards, so
    // freeing a leaf can also free its parent in the same pass, but only if the parent lies
    // further on in the window.
    for (; inicioVentana < finVentana - 3; ++inicioVentana) {
      const int h = inicioVentana;
      if (nHijos[h] != 0) continue;
      if (padre[h] >= 0) {
        --nHijos[padre[h]];
        hijo.erase({padre[h], simbolo[h]});
      }
      padre[h] = -1;
      ocupado[h] = false;
      libres.push_back(h);
    }
    finVentana *= 2;
    if (finVentana > kTabla) {
      inicioVentana = kPrimerNoRaiz;
      finVentana = 512;
    }
  }

  // After a new entry. Returns false when no slot could be freed; `widen`
  // tells the encoder to write code 2.
  bool Avanza(int frontera, bool& widen, bool& podada) {
    widen = false;
    podada = false;
    if (completa) {
      usados = 0;
      // The old list is used up but not empty, hence the forced first pass. Three passes cover
      // every window once.
      for (int vez = 0; libres.empty() || vez == 0; ++vez) {
        if (vez == 3) return false;
        PodaUnaVentana();
      }
      podada = true;
      completa = false;
      usandoLibres = true;
    }
    if (usandoLibres) {
      proximo = libres[usados++];
      if (usados == libres.size()) completa = true;
      return true;
    }
    ++proximo;
    // Slot 2044 has code 2047, which still fits in 11 bits, so no widening is needed here.
    if (proximo == kUltimo) {
      completa = true;
    } else if (proximo + 3 >= frontera) {
      widen = true;
    }
    return true;
  }
};

std::vector<bool> ABits(const std::string& bytes) {
  std::vector<bool> bits;
  for (unsigned char c : bytes) {
    for (int b = 7; b >= 0; --b) bits.push_back(((c >> b) & 1) != 0);
  }
  return bits;
}

std::string DeBits(std::vector<bool> bits) {
  while (bits.size() % 8 != 0) bits.push_back(false);
  std::string r;
  for (std::size_t i = 0; i < bits.size(); i += 8) {
    int v = 0;
    for (int b = 0; b < 8; ++b) v = (v << 1) | (bits[i + b] ? 1 : 0);
    r.push_back(static_cast<char>(v));
  }
  return r;
}

}  // namespace

std::string Codifica(const std::vector<int>& simbolos) {
  if (simbolos.empty()) return {};
  Tabla t;
  std::vector<bool> bits;
  int ancho = 9;
  int frontera = 512;
  // Most significant bit first, as ABits and DeBits also order them.
  auto pon = [&](int codigo) {
    for (int b = ancho - 1; b >= 0; --b) bits.push_back(((codigo >> b) & 1) != 0);
  };
  int w = simbolos[0];
  for (std::size_t i = 1; i < simbolos.size(); ++i) {
    const int s = simbolos[i];
    const auto it = t.hijo.find({w, s});
    if (it != t.hijo.end()) {
      w = it->second;
      continue;
    }
    pon(w + 3);
    t.Anade(t.proximo, w, s);
    bool widen = false, podada = false;
    t.Avanza(frontera, widen, podada);
    // Code 2 itself goes out in the old width. Filling slot 508 makes 509 next, whose code 512
    // needs ten bits.
    if (widen) {
      pon(2);
      ++ancho;
      frontera *= 2;
    }
    w = s;
  }
  pon(w + 3);
  return DeBits(bits);
}

bool Decodifica(const std::string& comprimido, std::vector<int>& simbolos, Traza* traza) {
  simbolos.clear();
  if (comprimido.empty()) return true;
  const std::vector<bool> bits = ABits(comprimido);
  std::size_t pos = 0;
  int ancho = 9;
  auto toma = [&](int& codigo) {
    if (pos + static_cast<std::size_t>(ancho) > bits.size()) return false;
    codigo = 0;
    for (int b = 0; b < ancho; ++b) codigo = (codigo << 1) | (bits[pos++] ? 1 : 0);
    if (traza) {
      traza->codigos.push_back(codigo);
      traza->anchos.push_back(ancho);
    }
    return true;
  };

  Tabla t;
  // Freed slots keep their old string here; `ocupado` tells whether a slot may be used.
  std::vector<std::vector<int>> cadena(kTabla);
  for (int s = 0; s < kPrimerNoRaiz; ++s) cadena[s] = {s};

  int codigo = 0;
  // Only the roots, slots 0 to 256, exist before the first entry.
  if (!toma(codigo) || codigo < 3 || codigo > 259) return false;
  int previo = codigo - 3;
  simbolos.insert(simbolos.end(), cadena[previo].begin(), cadena[previo].end());
  while (toma(codigo)) {
    if (codigo == 2) {
      if (ancho == 12) return false;
      ++ancho;
      continue;
    }
    if (codigo < 2) return false;
    const int h = codigo - 3;
    std::vector<int> s;
    // The decoder adds each entry one code later than the encoder, so a code may name the entry
    // about to be made. Symbols 97, 97, 97 are written as 100, 260; on reading 260, slot 257 is
    // still empty and must be the previous string plus its own first symbol.
    if (h == t.proximo) {
      s = cadena[previo];
      s.push_back(cadena[previo][0]);
    } else if (h < kTabla && t.ocupado[h]) {
      s = cadena[h];
    } else {
      return false;
    }
    simbolos.insert(simbolos.end(), s.begin(), s.end());
    const int n = t.proximo;
    cadena[n] = cadena[previo];
    cadena[n].push_back(s[0]);
    t.Anade(n, previo, s[0]);
    if (traza) traza->huecosNuevos.push_back(n);
    bool widen = false, podada = false;
    // The huge limit keeps Avanza from asking for a widening: here the width changes only when
    // code 2 is read.
    if (!t.Avanza(1 << 30, widen, podada)) return false;
    if (podada && traza) traza->podas.push_back(traza->codigos.size());
    previo = h;
  }
  // What is left must be the zero bits that complete the last byte.
  if (bits.size() - pos >= 8) return false;
  for (; pos < bits.size(); ++pos) {
    if (bits[pos]) return false;
  }
  return true;
}

std::vector<int> SimbolosDeBytes(const std::string& bytes) {
  std::vector<int> r;
  r.reserve(bytes.size());
  // Through unsigned char, byte 0xff becomes 255 and not a negative symbol.
  for (unsigned char c : bytes) r.push_back(c);
  return r;
}

std::vector<int> SimbolosDeRegistros(const std::vector<std::string>& registros) {
  std::vector<int> r;
  for (const auto& reg : registros) {
    for (unsigned char c : reg) r.push_back(c);
    r.push_back(kFin);
  }
  return r;
}

// Symbols after the last kFin are left out of the result: 65, 256, 256, 66 gives "A" and an empty
// record, with `completo` false.
std::vector<std::string> RegistrosDeSimbolos(const std::vector<int>& simbolos, bool& completo) {
  std::vector<std::string> r;
  std::string actual;
  completo = true;
  for (int s : simbolos) {
    if (s == kFin) {
      r.push_back(actual);
      actual.clear();
      completo = true;
    } else {
      actual.push_back(static_cast<char>(s));
      completo = false;
    }
  }
  return r;
}

}  // namespace qz::prueba::lzw
