// The LZW codec against the format's byte examples and against the separate
// coder of lzw_referencia: streams must match bit for bit in both directions,
// across block sizes, record mode and many dictionary prunings; damaged
// streams must end in an error, never in a crash or an endless loop.
#include "tools/CompactaFichero/lzw.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "caso_lzw.h"
#include "lzw_referencia.h"
#include "platform/ficheros.h"

using namespace qz::lzw;
namespace ref = qz::prueba::lzw;

namespace {

std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string r;
  for (unsigned char c : s) {
    if (!r.empty()) r += ' ';
    r += d[c >> 4];
    r += d[c & 15];
  }
  return r;
}

std::string Aleatorio(std::size_t n, unsigned semilla) {
  std::mt19937 g(semilla);
  std::string r(n, '\0');
  for (auto& c : r) c = static_cast<char>(g() & 0xff);
  return r;
}

// Text lines in the style of a bank file: fixed-width fields, digits, names,
// padding blanks, CR LF.
std::string Registros(std::size_t n, unsigned semilla) {
  std::mt19937 g(semilla);
  const char* nombres[] = {"GARCIA LOPEZ ANA", "MARTIN RUIZ PEDRO", "EMPRESA DEMO SL", "SANCHEZ GIL LUIS"};
  std::string r;
  while (r.size() < n) {
    std::string l = "0034145";
    l += std::to_string(10000000 + g() % 90000000);
    l += nombres[g() % 4];
    l.resize(70, ' ');
    l += "ES" + std::to_string(1000000000ull + g() % 9000000000ull);
    l += std::to_string(g() % 100000);
    l.resize(150, ' ');
    r += l + "\r\n";
  }
  r.resize(n);
  return r;
}

// Compresses the pieces in order as the command does: each a block of a
// stream, or each a record.
std::string ComprimeTrozos(const std::vector<std::string>& trozos, bool registro) {
  CompresorLzw c;
  BufferLzw salida;
  std::string r;
  bool primera = true;
  for (const auto& t : trozos) {
    EXPECT_EQ(c.ComprimeBloque(reinterpret_cast<const std::uint8_t*>(t.data()), static_cast<std::int32_t>(t.size()),
                               salida, primera ? kPrimeraLlamada : kContinua, registro),
              kHecho);
    primera = false;
    r.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
    salida.longitud = 0;
  }
  if (!trozos.empty()) {
    EXPECT_EQ(c.ComprimeBloque(nullptr, 0, salida, kUltimaLlamada, registro), kHecho);
    r.append(reinterpret_cast<char*>(salida.datos), salida.longitud);
  }
  return r;
}

// A stream in blocks of `bloque` bytes.
std::string Comprime(const std::string& datos, std::size_t bloque) {
  std::vector<std::string> trozos;
  for (std::size_t i = 0; i < datos.size(); i += bloque) trozos.push_back(datos.substr(i, bloque));
  return ComprimeTrozos(trozos, false);
}

std::string ComprimeRegistros(const std::vector<std::string>& registros) { return ComprimeTrozos(registros, true); }

struct Expansion {
  int resultado = kHecho;
  bool finalCorrecto = false;
  std::vector<std::string> piezas;
  std::string Junta() const {
    std::string r;
    for (const auto& p : piezas) r += p;
    return r;
  }
};

// Expands as the command does: one call per block, then again with the same
// block while output comes out. Counts calls to catch a loop that never ends.
Expansion Expande(const std::string& comprimido, std::size_t bloque, bool registro) {
  ExpansorLzw e;
  Expansion r;
  bool primera = true;
  long llamadas = 0;
  for (std::size_t i = 0; i < comprimido.size(); i += bloque) {
    const std::string trozo = comprimido.substr(i, bloque);
    BloqueLzw b{reinterpret_cast<const std::uint8_t*>(trozo.data()), 0, static_cast<std::int32_t>(trozo.size())};
    std::uint8_t* out = nullptr;
    std::int32_t n = 0;
    int res = e.ExpandeBloque(&b, &out, &n, primera ? kPrimeraLlamada : kContinua, registro);
    primera = false;
    while (res == kHecho && out != nullptr) {
      r.piezas.emplace_back(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
      res = e.ExpandeBloque(&b, &out, &n, kContinua, registro);
      if (++llamadas > 50'000'000) {
        ADD_FAILURE() << "the expander does not come to an end";
        r.resultado = -100;
        return r;
      }
    }
    if (res != kHecho) {
      r.resultado = res;
      return r;
    }
  }
  r.finalCorrecto = e.FinalCorrecto();
  return r;
}

// Codes of given widths packed most significant bit first, zero padded.
std::string Empaqueta(const std::vector<std::pair<int, int>>& codigos) {
  std::string r;
  unsigned long long acc = 0;
  int bits = 0;
  for (auto [codigo, ancho] : codigos) {
    acc = (acc << ancho) | static_cast<unsigned>(codigo);
    bits += ancho;
    while (bits >= 8) {
      bits -= 8;
      r.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  if (bits > 0) r.push_back(static_cast<char>((acc << (8 - bits)) & 0xff));
  return r;
}

}  // namespace

TEST(Lzw, ByteExamplesOfTheFormat) {
  struct Caso {
    const char* nombre;
    std::vector<std::string> entrada;  // one block, or the records
    bool registro;
    std::string esperado;
  } casos[] = {
      {"AB as a stream: codes 68 69", {"AB"}, false, "\x22\x11\x40"},
      {"AB as one record: codes 68 69 259", {"AB"}, true, std::string("\x22\x11\x60\x60", 4)},
      {"one byte: code 68 and seven zero bits", {"A"}, false, std::string("\x22\x00", 2)},
      {"one empty record: code 259 alone", {""}, true, "\x81\x80"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string comp = c.registro ? ComprimeRegistros(c.entrada) : Comprime(c.entrada[0], 512);
    EXPECT_EQ(Hex(comp), Hex(c.esperado));
    // The separate coder reads the examples the same way.
    const auto simbolos = c.registro ? ref::SimbolosDeRegistros(c.entrada) : ref::SimbolosDeBytes(c.entrada[0]);
    EXPECT_EQ(Hex(ref::Codifica(simbolos)), Hex(c.esperado));
    const Expansion e = Expande(comp, 512, c.registro);
    EXPECT_EQ(e.resultado, kHecho);
    EXPECT_TRUE(e.finalCorrecto);
    if (c.registro) {
      EXPECT_EQ(e.piezas, c.entrada);
    } else {
      EXPECT_EQ(e.Junta(), c.entrada[0]);
    }
  }
}

TEST(Lzw, RoundTrips) {
  struct Caso {
    const char* nombre;
    std::string datos;
  } casos[] = {
      {"empty", ""},
      {"one byte", "Z"},
      {"1 MB random", Aleatorio(1 << 20, 7)},
      {"1 MB of one byte", std::string(1 << 20, 'a')},
      {"1 MB of bank-like lines", Registros(1 << 20, 3)},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string comp = Comprime(c.datos, 512);
    EXPECT_EQ(comp.empty(), c.datos.empty());
    for (std::size_t bloque : {std::size_t{512}, std::size_t{1}, std::size_t{1000}}) {
      SCOPED_TRACE(bloque);
      const Expansion e = Expande(comp, bloque, false);
      EXPECT_EQ(e.resultado, kHecho);
      EXPECT_TRUE(e.finalCorrecto);
      EXPECT_TRUE(e.Junta() == c.datos);
    }
  }
}

TEST(Lzw, StreamsAgreeWithTheSeparateCoderBothWays) {
  struct Caso {
    const char* nombre;
    std::string datos;
  } casos[] = {
      {"one byte", "Z"},
      {"random, pruned many times", Aleatorio(150000, 8)},
      {"one byte repeated", std::string(300000, 'a')},
      {"bank-like lines", Registros(300000, 4)},
      {"every byte value in turn", [] {
         std::string s;
         for (int i = 0; i < 70000; ++i) s.push_back(static_cast<char>((i * 7 + i / 256) & 0xff));
         return s;
       }()},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string comp = Comprime(c.datos, 512);
    // Our stream is the separate coder's stream, bit for bit...
    const std::string suyo = ref::Codifica(ref::SimbolosDeBytes(c.datos));
    ASSERT_TRUE(comp == suyo);
    // ...the separate decoder reads ours...
    std::vector<int> simbolos;
    ASSERT_TRUE(ref::Decodifica(comp, simbolos));
    EXPECT_TRUE(simbolos == ref::SimbolosDeBytes(c.datos));
    // ...and the codec expands theirs.
    const Expansion e = Expande(suyo, 512, false);
    EXPECT_EQ(e.resultado, kHecho);
    EXPECT_TRUE(e.finalCorrecto);
    EXPECT_TRUE(e.Junta() == c.datos);
  }
}

TEST(Lzw, TheStreamDoesNotDependOnTheBlockSize) {
  const std::string datos = Registros(150000, 11) + Aleatorio(50000, 12);
  const std::string unaVez = Comprime(datos, datos.size());
  for (std::size_t bloque : {std::size_t{1}, std::size_t{7}, std::size_t{512}, std::size_t{65536}}) {
    SCOPED_TRACE(bloque);
    EXPECT_TRUE(Comprime(datos, bloque) == unaVez);
  }
}

TEST(Lzw, ANewFirstCallStartsAFreshStream) {
  // One object, two streams: the second must not remember the first.
  const std::string a = Registros(200000, 51), b = Aleatorio(30000, 52) + Registros(30000, 53);
  CompresorLzw c;
  BufferLzw salida;
  std::string segunda;
  for (const std::string* datos : {&a, &b}) {
    salida.longitud = 0;
    ASSERT_EQ(c.ComprimeBloque(reinterpret_cast<const std::uint8_t*>(datos->data()),
                               static_cast<std::int32_t>(datos->size()), salida, kPrimeraLlamada, false),
              kHecho);
    ASSERT_EQ(c.ComprimeBloque(nullptr, 0, salida, kUltimaLlamada, false), kHecho);
    segunda.assign(reinterpret_cast<char*>(salida.datos), salida.longitud);
  }
  EXPECT_TRUE(segunda == Comprime(b, b.size()));

  ExpansorLzw e;
  std::string salidaB;
  for (const std::string& comp : {Comprime(a, 512), segunda}) {
    BloqueLzw bloque{reinterpret_cast<const std::uint8_t*>(comp.data()), 0, static_cast<std::int32_t>(comp.size())};
    std::uint8_t* out = nullptr;
    std::int32_t n = 0;
    ASSERT_EQ(e.ExpandeBloque(&bloque, &out, &n, kPrimeraLlamada, false), kHecho);
    ASSERT_NE(out, nullptr);
    salidaB.assign(reinterpret_cast<char*>(out), static_cast<std::size_t>(n));
  }
  EXPECT_TRUE(salidaB == b);
}

TEST(Lzw, RecordsAgreeWithTheSeparateCoder) {
  std::vector<std::string> muchos;
  std::mt19937 g(5);
  for (int i = 0; i < 3000; ++i) {
    const std::size_t n = g() % 7 == 0 ? 0 : g() % 300;
    muchos.push_back(Registros(n, i));
  }
  muchos.push_back(Aleatorio(5000, 9));  // longer than the decoder's symbol reserve
  muchos.push_back("");
  struct Caso {
    const char* nombre;
    std::vector<std::string> registros;
  } casos[] = {
      {"an empty record first", {"", "AB", "AB"}},
      {"an empty record last", {"AB", "CD", ""}},
      {"empty records only", {"", "", ""}},
      {"one record", {"hello"}},
      {"thousands of records of every length", muchos},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const std::string comp = ComprimeRegistros(c.registros);
    ASSERT_TRUE(comp == ref::Codifica(ref::SimbolosDeRegistros(c.registros)));
    std::vector<int> simbolos;
    ASSERT_TRUE(ref::Decodifica(comp, simbolos));
    bool completo = false;
    EXPECT_TRUE(ref::RegistrosDeSimbolos(simbolos, completo) == c.registros);
    EXPECT_TRUE(completo);
    for (std::size_t bloque : {std::size_t{512}, std::size_t{1}}) {
      SCOPED_TRACE(bloque);
      const Expansion e = Expande(comp, bloque, true);
      EXPECT_EQ(e.resultado, kHecho);
      EXPECT_TRUE(e.finalCorrecto);
      EXPECT_TRUE(e.piezas == c.registros);
    }
  }
}

TEST(Lzw, CodesWidenTwiceAndThenStayElevenBitsThroughPrunings) {
  const std::string datos = Aleatorio(150000, 21);
  const std::string comp = Comprime(datos, 512);
  std::vector<int> simbolos;
  ref::Traza t;
  ASSERT_TRUE(ref::Decodifica(comp, simbolos, &t));

  std::vector<std::size_t> amplia;
  for (std::size_t i = 0; i < t.codigos.size(); ++i) {
    if (t.codigos[i] == 2) amplia.push_back(i);
  }
  // Code 2 follows the code that made slot 508 (the 252nd) and the one that
  // made slot 1020 (the 764th), in the width in force before it.
  ASSERT_EQ(amplia.size(), 2u);
  EXPECT_EQ(amplia[0], 252u);
  EXPECT_EQ(t.anchos[amplia[0]], 9);
  EXPECT_EQ(amplia[1], 765u);
  EXPECT_EQ(t.anchos[amplia[1]], 10);
  for (std::size_t i = amplia[1] + 1; i < t.anchos.size(); ++i) ASSERT_EQ(t.anchos[i], 11) << i;

  // The dictionary filled slot 2044 and was pruned many times; each free
  // list is used in ascending order, first within slots 257-508.
  ASSERT_GE(t.podas.size(), 10u);
  std::size_t primeraTras = 0;
  while (t.huecosNuevos[primeraTras] != 2044) ++primeraTras;
  EXPECT_EQ(primeraTras, 2044u - 257u);
  ++primeraTras;
  EXPECT_LE(t.huecosNuevos[primeraTras], 508);
  for (std::size_t i = primeraTras + 1; i < primeraTras + 20; ++i) {
    EXPECT_LT(t.huecosNuevos[i - 1], t.huecosNuevos[i]);
  }
}

TEST(Lzw, AWindowWithoutLeavesPassesToTheNext) {
  // One byte repeated builds a single chain of strings: the only leaf is the
  // newest entry, slot 2044, so every pruning walks all three windows and
  // frees that slot alone.
  const std::string datos(3'000'000, 'x');
  const std::string comp = Comprime(datos, 512);
  std::vector<int> simbolos;
  ref::Traza t;
  ASSERT_TRUE(ref::Decodifica(comp, simbolos, &t));
  ASSERT_GT(t.huecosNuevos.size(), 1788u + 3u);
  for (std::size_t i = 1788; i < t.huecosNuevos.size(); ++i) ASSERT_EQ(t.huecosNuevos[i], 2044) << i;
  const Expansion e = Expande(comp, 512, false);
  EXPECT_EQ(e.resultado, kHecho);
  EXPECT_TRUE(e.Junta() == datos);
}

TEST(Lzw, ACodeForTheSlotAboutToBeFilledAndPrunedSlots) {
  // A valid stream cut right after its first pruning, then one more code.
  const std::string comp = Comprime(Aleatorio(60000, 31), 512);
  std::vector<int> simbolos;
  ref::Traza t;
  ASSERT_TRUE(ref::Decodifica(comp, simbolos, &t));
  ASSERT_FALSE(t.podas.empty());
  std::size_t m = 0;
  while (t.huecosNuevos[m] != 2044) ++m;
  const int siguiente = t.huecosNuevos[m + 1];  // the first freed slot
  const int podado = t.huecosNuevos[m + 2];     // freed, not reused yet
  std::vector<std::pair<int, int>> codigos;
  for (std::size_t i = 0; i < t.podas[0]; ++i) codigos.push_back({t.codigos[i], t.anchos[i]});

  auto conUltimo = [&](int hueco) {
    auto c = codigos;
    c.push_back({hueco + 3, 11});
    return Empaqueta(c);
  };
  // The slot about to be filled: the previous string plus its first symbol.
  std::vector<int> esperado;
  ASSERT_TRUE(ref::Decodifica(conUltimo(siguiente), esperado));
  const Expansion bien = Expande(conUltimo(siguiente), 512, false);
  EXPECT_EQ(bien.resultado, kHecho);
  EXPECT_TRUE(bien.Junta() == std::string(esperado.begin(), esperado.end()));
  // A pruned slot holds no string.
  EXPECT_EQ(Expande(conUltimo(podado), 512, false).resultado, kErrorFormato);
}

TEST(Lzw, DamagedStreamsEndInAnError) {
  const std::string valido = Comprime(Registros(20000, 41), 512);
  struct Caso {
    const char* nombre;
    std::string datos;
    bool registro;
  } casos[] = {
      {"code 1", Empaqueta({{68, 9}, {1, 9}}), false},
      {"a full-width code 0", Empaqueta({{68, 9}, {0, 9}, {69, 9}}), false},
      {"first code is a string (260)", Empaqueta({{263, 9}}), false},
      {"first code 2", Empaqueta({{2, 9}, {68, 10}}), false},
      {"one byte only", "\x22", false},
      {"code 2 at width 12", Empaqueta({{68, 9}, {2, 9}, {2, 10}, {2, 11}, {2, 12}, {68, 13}}), false},
      {"a slot never filled", Empaqueta({{68, 9}, {400, 9}}), false},
      {"a slot past the dictionary", Empaqueta({{68, 9}, {2, 9}, {2, 10}, {2, 11}, {4000, 12}}), false},
      {"an end of record in a stream", Empaqueta({{68, 9}, {259, 9}, {69, 9}}), false},
      {"a byte too many", valido + "\xa5", false},
      {"a record that never ends", Empaqueta({{68, 9}, {69, 9}}), true},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.nombre);
    const Expansion e = Expande(c.datos, 512, c.registro);
    EXPECT_TRUE(e.resultado == kErrorFormato || (e.resultado == kHecho && !e.finalCorrecto))
        << e.resultado << " " << e.finalCorrecto;
  }
}

TEST(Lzw, ATruncatedStreamFailsUnlessWhatIsLeftIsAValidStream) {
  // The format has no length and no end code: a stream cut where the bits
  // left over look like the zero padding of a last byte is itself a valid,
  // shorter stream. Every other cut must be refused, and the two decoders
  // must agree on which is which.
  const std::string valido = Comprime(Registros(3000, 43) + Aleatorio(2000, 44), 512);
  std::size_t rechazados = 0, probados = 0;
  for (std::size_t n = 1; n < valido.size(); n += 4) {
    ++probados;
    SCOPED_TRACE(n);
    const std::string cortado = valido.substr(0, n);
    std::vector<int> simbolos;
    const bool validoRef = ref::Decodifica(cortado, simbolos);
    const Expansion e = Expande(cortado, 512, false);
    const bool validoCodec = e.resultado == kHecho && e.finalCorrecto;
    ASSERT_EQ(validoCodec, validoRef);
    if (validoCodec) {
      ASSERT_TRUE(e.Junta() == std::string(simbolos.begin(), simbolos.end()));
    } else {
      ++rechazados;
    }
  }
  EXPECT_GT(rechazados, probados / 2);
}

TEST(Lzw, EmptyInputIsRefused) {
  CompresorLzw c;
  BufferLzw salida;
  const std::uint8_t nada[1] = {0};
  EXPECT_EQ(c.ComprimeBloque(nada, 0, salida, kPrimeraLlamada, false), kSinEntrada);
  EXPECT_EQ(c.ComprimeBloque(nada, 0, salida, kPrimeraLlamada, true), kHecho);  // an empty record is data

  ExpansorLzw e;
  std::uint8_t* out = nullptr;
  std::int32_t n = 0;
  EXPECT_EQ(e.ExpandeBloque(nullptr, &out, &n, kPrimeraLlamada, false), kSinEntrada);
  BloqueLzw vacio{nada, 0, 0};
  EXPECT_EQ(e.ExpandeBloque(&vacio, &out, &n, kPrimeraLlamada, false), kSinEntrada);
  EXPECT_EQ(e.ExpandeBloque(nullptr, &out, &n, kUltimaLlamada, false), kHecho);  // release
}

// Inputs kept from fuzzing (and its seeds): each must still hold.
TEST(Lzw, KeptFuzzingInputs) {
  const auto ficheros = qz::ficheros::BuscaFicheros(QZ_REGRESIONES, "*");
  ASSERT_FALSE(ficheros.empty());
  for (const auto& f : ficheros) {
    SCOPED_TRACE(f.nombre);
    std::string datos;
    ASSERT_TRUE(qz::ficheros::LeeFichero(qz::ficheros::UneRuta(QZ_REGRESIONES, f.nombre), datos));
    EXPECT_EQ(qz::prueba::lzw::CasoLzw(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size()), "");
  }
}
