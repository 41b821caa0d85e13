#include "lzw.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

namespace qz::lzw {

using detalle::kHuecos;
using detalle::kNinguno;
using detalle::kRaices;
using detalle::kUltimoHueco;

namespace {

constexpr unsigned kAnchoInicial = 9;
constexpr unsigned kFronteraInicial = 512;
constexpr unsigned kAnchoMaximo = 12;
constexpr int kCodigoAmplia = 2;
constexpr int kPrimerCodigoSimbolo = 3;
constexpr int kCodigoCorto = -1;  // the block ended before the code did
constexpr std::size_t kBufferExpansion = 1024;

}  // namespace

// --- BufferLzw --------------------------------------------------------------

BufferLzw::~BufferLzw() { Libera(); }

bool BufferLzw::Asigna(std::size_t capacidadInicial) {
  Libera();
  if (capacidadInicial == 0) capacidadInicial = 1;
  datos = static_cast<std::uint8_t*>(std::malloc(capacidadInicial));
  if (datos == nullptr) return false;
  capacidad = capacidadInicial;
  return true;
}

bool BufferLzw::Reserva(std::size_t mas) {
  if (capacidad - longitud >= mas) return true;
  std::size_t nueva = capacidad == 0 ? 1 : capacidad;
  while (nueva - longitud < mas) {
    if (nueva > std::numeric_limits<std::size_t>::max() / 2) return false;
    nueva *= 2;
  }
  auto* p = static_cast<std::uint8_t*>(std::realloc(datos, nueva));
  if (p == nullptr) return false;
  datos = p;
  capacidad = nueva;
  return true;
}

void BufferLzw::Libera() {
  std::free(datos);
  datos = nullptr;
  longitud = 0;
  capacidad = 0;
}

// --- Slots shared by both sides ---------------------------------------------

namespace detalle {

void AsignadorHuecos::Reinicia() {
  siguiente_ = kRaices;
  lleno_ = false;
  modoLibres_ = false;
  libres_[0] = 0;
  posLibre_ = 0;
  cursor_ = kRaices;
  limite_ = 512;
}

// Frees the leaves of the current window and moves to the next window. The
// windows grow (257-508, 509-1020, 1021-2044) and then start again.
template <class Poda>
void AsignadorHuecos::PodaVentana(Poda&& poda) {
  int n = 0;
  while (cursor_ < limite_ - 3) {
    if (poda(cursor_)) libres_[n++] = static_cast<std::uint16_t>(cursor_);
    ++cursor_;
  }
  libres_[n] = 0;
  limite_ *= 2;
  if (limite_ > kHuecos) {
    cursor_ = kRaices;
    limite_ = 512;
  }
}

template <class Poda>
bool AsignadorHuecos::TomaSiguiente(Poda&& poda, unsigned frontera, bool& roto) {
  if (lleno_) {
    // Every slot of a window is in use when it is visited, and a tree always
    // has a leaf, so at most the three windows are tried.
    posLibre_ = 0;
    int intentos = 0;
    do {
      PodaVentana(poda);
    } while (libres_[0] == 0 && ++intentos < 3);
    if (libres_[0] == 0) {
      roto = true;
      return false;
    }
    lleno_ = false;
    modoLibres_ = true;
  }
  if (modoLibres_) {
    siguiente_ = libres_[posLibre_++];
    if (libres_[posLibre_] == 0) lleno_ = true;
    return false;
  }
  ++siguiente_;
  if (siguiente_ == kUltimoHueco) {
    lleno_ = true;
    return false;
  }
  return static_cast<unsigned>(siguiente_ + kPrimerCodigoSimbolo) >= frontera;
}

void EstadoFlujo::Reinicia() {
  huecos.Reinicia();
  ancho = kAnchoInicial;
  frontera = kFronteraInicial;
  acumulador = 0;
  bits = 0;
}

}  // namespace detalle

// --- Compressor -------------------------------------------------------------

void CompresorLzw::Libera::operator()(std::uint16_t* p) const { std::free(p); }

bool CompresorLzw::Reinicia() {
  if (!hijo_) {
    const std::size_t celdas = static_cast<std::size_t>(kHuecos) * kRaices;
    hijo_.reset(static_cast<std::uint16_t*>(std::calloc(celdas, sizeof(std::uint16_t))));
    if (!hijo_) return false;
  } else {
    // The table holds exactly the strings in the dictionary: pruning removes
    // the others.
    for (int i = kRaices; i < kHuecos; ++i) {
      if (nodos_[i].padre != kNinguno) {
        hijo_[static_cast<std::size_t>(nodos_[i].padre) * kRaices + nodos_[i].simbolo] = 0;
      }
    }
  }
  for (int i = 0; i < kHuecos; ++i) {
    nodos_[i] = Nodo{static_cast<std::uint16_t>(i < kRaices ? i : 0), kNinguno, 0, 0, 0};
  }
  flujo_.Reinicia();
  pendiente_ = -1;
  return true;
}

// Removes `hueco` from the dictionary when it is a leaf.
bool CompresorLzw::Poda(int hueco) {
  Nodo& n = nodos_[hueco];
  if (n.hijos != 0) return false;
  if (n.padre != kNinguno) {
    hijo_[static_cast<std::size_t>(n.padre) * kRaices + n.simbolo] = 0;
    Nodo& padre = nodos_[n.padre];
    --padre.hijos;
    if (padre.ultimoHijo == hueco) padre.ultimoHijo = 0;
  }
  n.padre = kNinguno;
  return true;
}

int CompresorLzw::ComprimeBloque(const std::uint8_t* datos, std::int32_t longitud, BufferLzw& salida, int flags,
                                 bool finRegistro) {
  if (datos == nullptr || longitud < 0) longitud = 0;
  const bool hayBloque = datos != nullptr || (flags & kPrimeraLlamada) != 0;
  std::int32_t pos = 0;
  if (flags & kPrimeraLlamada) {
    pendiente_ = -1;
    if (!Reinicia()) return kSinMemoria;
    if (longitud == 0 && !finRegistro) return kSinEntrada;
    pendiente_ = longitud == 0 ? kSimboloFinRegistro : datos[0];
    pos = 1;
  } else if (pendiente_ < 0) {
    return kSinEntrada;  // no stream was started
  }

  // Every symbol writes at most one code; add the two widenings and the
  // finishing code, 12 bits at most each.
  const std::int64_t simbolos = hayBloque ? static_cast<std::int64_t>(longitud) + 1 - pos + 1 : 0;
  const std::size_t cota = static_cast<std::size_t>((simbolos + 3) * kAnchoMaximo / 8 + 2);
  if (!salida.Reserva(cota)) return kSinMemoria;

  std::uint8_t* out = salida.datos + salida.longitud;
  std::uint32_t acc = flujo_.acumulador;
  unsigned bits = flujo_.bits;
  unsigned ancho = flujo_.ancho;
  auto escribe = [&](unsigned codigo) {
    acc = (acc << ancho) | codigo;
    bits += ancho;
    do {
      bits -= 8;
      *out++ = static_cast<std::uint8_t>(acc >> bits);
    } while (bits >= 8);
  };
  auto poda = [this](int hueco) { return Poda(hueco); };

  if (hayBloque) {
    const std::int32_t fin = finRegistro ? longitud + 1 : longitud;
    std::uint16_t* const hijos = hijo_.get();
    int p = pendiente_;
    while (pos < fin) {
      const int s = pos < longitud ? datos[pos] : kSimboloFinRegistro;
      ++pos;
      Nodo& np = nodos_[p];
      if (np.ultimoSimbolo == s && np.ultimoHijo != 0) {
        p = np.ultimoHijo;
        continue;
      }
      const int h = hijos[static_cast<std::size_t>(p) * kRaices + static_cast<std::size_t>(s)];
      if (h != 0) {
        np.ultimoSimbolo = static_cast<std::uint16_t>(s);
        np.ultimoHijo = static_cast<std::uint16_t>(h);
        p = h;
        continue;
      }
      escribe(static_cast<unsigned>(p + kPrimerCodigoSimbolo));
      // The new string is the pending one plus this symbol.
      const int n = flujo_.huecos.Siguiente();
      nodos_[n] = Nodo{static_cast<std::uint16_t>(s), static_cast<std::int16_t>(p), 0, 0, 0};
      ++nodos_[p].hijos;
      hijos[static_cast<std::size_t>(p) * kRaices + static_cast<std::size_t>(s)] = static_cast<std::uint16_t>(n);
      bool roto = false;
      if (flujo_.huecos.TomaSiguiente(poda, flujo_.frontera, roto)) {
        escribe(kCodigoAmplia);
        ++ancho;
        flujo_.frontera *= 2;
      }
      p = s;
    }
    pendiente_ = p;
  }

  if (flags & kUltimaLlamada) {
    escribe(static_cast<unsigned>(pendiente_ + kPrimerCodigoSimbolo));
    if (bits > 0) {
      *out++ = static_cast<std::uint8_t>(acc << (8 - bits));
      bits = 0;
    }
  }
  flujo_.acumulador = acc;
  flujo_.bits = bits;
  flujo_.ancho = ancho;
  salida.longitud = static_cast<std::size_t>(out - salida.datos);
  return kHecho;
}

// --- Expander ---------------------------------------------------------------

ExpansorLzw::~ExpansorLzw() { std::free(buffer_); }

bool ExpansorLzw::Reinicia() {
  if (!bloques_) {
    bloques_.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(kHuecos) * kBloque]);
    if (!bloques_) return false;
  }
  for (int i = 0; i < kHuecos; ++i) {
    if (i < kRaices) {
      bloques_[static_cast<std::size_t>(i) * kBloque] = static_cast<std::uint8_t>(i);
      enlaces_[i] = Enlace{kNinguno, static_cast<std::uint16_t>(i)};
      nodos_[i] = Nodo{static_cast<std::uint16_t>(i), 1, 0, kNinguno, true, i == kSimboloFinRegistro};
    } else {
      enlaces_[i] = Enlace{kNinguno, 0};
      nodos_[i] = Nodo{0, 0, 0, kNinguno, false, false};
    }
  }
  flujo_.Reinicia();
  actual_ = -1;
  iniciado_ = false;
  esperaPrimero_ = false;
  longitudBuffer_ = 0;
  finRegistro_ = false;
  inicioReserva_ = finReserva_ = 0;
  return true;
}

int ExpansorLzw::LeeCodigo(BloqueLzw& b) {
  while (b.posicion < b.longitud) {
    flujo_.acumulador = (flujo_.acumulador << 8) | b.datos[b.posicion++];
    flujo_.bits += 8;
    if (flujo_.bits >= flujo_.ancho) break;
  }
  if (flujo_.bits < flujo_.ancho) return kCodigoCorto;  // the bits wait for the next block
  flujo_.bits -= flujo_.ancho;
  return static_cast<int>((flujo_.acumulador >> flujo_.bits) & ((1u << flujo_.ancho) - 1));
}

bool ExpansorLzw::AmpliaBuffer(std::size_t mas) {
  if (capacidadBuffer_ - longitudBuffer_ >= mas) return true;
  std::size_t nueva = capacidadBuffer_ == 0 ? kBufferExpansion : capacidadBuffer_;
  while (nueva - longitudBuffer_ < mas) nueva *= 2;
  // One piece of output is handed out with a 32-bit length.
  if (nueva > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return false;
  auto* p = static_cast<std::uint8_t*>(std::realloc(buffer_, nueva));
  if (p == nullptr) return false;
  buffer_ = p;
  capacidadBuffer_ = nueva;
  return true;
}

void ExpansorLzw::EntregaBuffer(std::uint8_t** salida, std::int32_t* longitud) {
  if (salida) *salida = buffer_;
  if (longitud) *longitud = static_cast<std::int32_t>(longitudBuffer_);
  longitudBuffer_ = 0;
}

// One decoded symbol. After an end of record in this call the symbols wait
// in the reserve, so that each call hands out at most one record.
int ExpansorLzw::Emite(int simbolo) {
  if (finRegistro_) {
    if (finReserva_ >= static_cast<int>(sizeof reserva_ / sizeof reserva_[0])) return kErrorFormato;
    reserva_[finReserva_++] = static_cast<std::uint16_t>(simbolo);
    return kHecho;
  }
  if (simbolo == kSimboloFinRegistro) {
    // A stream file never holds an end of record: meeting one means the file
    // was compressed as records, and expanding it as a stream would lose
    // their contents.
    if (!modoRegistro_) return kErrorFormato;
    EntregaBuffer(entrega_, longitudEntrega_);
    finRegistro_ = true;
    return kHecho;
  }
  if (longitudBuffer_ == capacidadBuffer_ && !AmpliaBuffer(1)) return kSinMemoria;
  buffer_[longitudBuffer_++] = static_cast<std::uint8_t>(simbolo);
  return kHecho;
}

// Outputs the string of `hueco`. Returns kHecho or a negative result.
int ExpansorLzw::EmiteCadena(int hueco) {
  const Nodo& n = nodos_[hueco];
  if (!n.conFin && !finRegistro_) {
    // Plain bytes: one copy per block, each to its place (a block of length
    // L starts at the multiple of kBloque below L). The last block may copy
    // up to kBloque bytes past the string, hence the room.
    if (!AmpliaBuffer(static_cast<std::size_t>(n.longitud) + kBloque)) return kSinMemoria;
    std::uint8_t* destino = buffer_ + longitudBuffer_;
    for (int h = hueco; h != kNinguno; h = nodos_[h].bloque) {
      const std::size_t inicio = (nodos_[h].longitud - 1u) / kBloque * kBloque;
      std::memcpy(destino + inicio, &bloques_[static_cast<std::size_t>(h) * kBloque], kBloque);
    }
    longitudBuffer_ += n.longitud;
    return kHecho;
  }
  int tope = 0;
  for (int h = hueco; h != kNinguno; h = enlaces_[h].padre) {
    if (tope == kHuecos) return kErrorFormato;
    pila_[tope++] = enlaces_[h].simbolo;
  }
  while (tope > 0) {
    const int r = Emite(pila_[--tope]);
    if (r != kHecho) return r;
  }
  return kHecho;
}

int ExpansorLzw::ExpandeBloque(BloqueLzw* bloque, std::uint8_t** salida, std::int32_t* longitudSalida, int flags,
                               bool modoRegistro) {
  if (salida) *salida = nullptr;
  if (longitudSalida) *longitudSalida = 0;
  if (!(flags & kPrimeraLlamada) && (flags & kUltimaLlamada)) {
    std::free(buffer_);
    buffer_ = nullptr;
    longitudBuffer_ = capacidadBuffer_ = 0;
    return kHecho;
  }
  if (bloque == nullptr || bloque->datos == nullptr || bloque->longitud <= 0) return kSinEntrada;
  BloqueLzw& b = *bloque;
  if (b.posicion < 0 || b.posicion > b.longitud) return kSinEntrada;
  const bool quedaban = b.posicion < b.longitud;
  entrega_ = salida;
  longitudEntrega_ = longitudSalida;
  modoRegistro_ = modoRegistro;
  // Cleared before the first symbol of a stream, so that a first record that
  // is empty is handed out like any other.
  finRegistro_ = false;

  if (flags & kPrimeraLlamada) {
    if (!Reinicia() || !AmpliaBuffer(kBufferExpansion)) return kSinMemoria;
    esperaPrimero_ = true;
  } else if (!iniciado_ && !esperaPrimero_) {
    return kErrorFormato;  // no stream was started
  }
  if (esperaPrimero_) {
    // The first code is a single symbol. A first block too short to hold it
    // keeps its bits for the next one.
    const int c = LeeCodigo(b);
    if (c == kCodigoCorto) return kHecho;
    esperaPrimero_ = false;
    if (c < kPrimerCodigoSimbolo || c - kPrimerCodigoSimbolo >= kRaices) return kErrorFormato;
    actual_ = c - kPrimerCodigoSimbolo;
    iniciado_ = true;
    const int r = Emite(enlaces_[actual_].simbolo);
    if (r != kHecho) return r;
  }

  // Symbols left over from the previous call come first.
  while (!finRegistro_ && inicioReserva_ < finReserva_) {
    const int r = Emite(reserva_[inicioReserva_++]);
    if (r != kHecho) return r;
  }
  if (inicioReserva_ == finReserva_) inicioReserva_ = finReserva_ = 0;

  auto poda = [this](int hueco) {
    Nodo& n = nodos_[hueco];
    if (n.hijos != 0) return false;
    std::int16_t& padre = enlaces_[hueco].padre;
    if (padre != kNinguno) --nodos_[padre].hijos;
    padre = kNinguno;
    n.vivo = false;
    return true;
  };

  while (!finRegistro_ && b.posicion < b.longitud) {
    const int c = LeeCodigo(b);
    if (c == kCodigoCorto) break;
    if (c < kCodigoAmplia) return kErrorFormato;  // 0 and 1 are never written
    if (c == kCodigoAmplia) {
      if (flujo_.ancho >= kAnchoMaximo) return kErrorFormato;
      ++flujo_.ancho;
      flujo_.frontera *= 2;
      continue;
    }
    const int hueco = c - kPrimerCodigoSimbolo;
    int primero;
    int r;
    if (hueco == flujo_.huecos.Siguiente()) {
      // The string is not in the dictionary yet: it is the previous string
      // plus that string's own first symbol.
      primero = nodos_[actual_].primero;
      r = EmiteCadena(actual_);
      if (r == kHecho) r = Emite(primero);
    } else {
      // A slot past the dictionary, never filled, or pruned and not reused
      // holds no string.
      if (hueco >= kHuecos || !nodos_[hueco].vivo) return kErrorFormato;
      primero = nodos_[hueco].primero;
      r = EmiteCadena(hueco);
    }
    if (r != kHecho) return r;

    const int n = flujo_.huecos.Siguiente();
    Nodo& padre = nodos_[actual_];
    enlaces_[n] = Enlace{static_cast<std::int16_t>(actual_), static_cast<std::uint16_t>(primero)};
    // The new string's last block: the parent's plus this symbol, or this
    // symbol alone after a full block.
    const unsigned enBloque = padre.longitud % kBloque;
    nodos_[n] = Nodo{padre.primero, static_cast<std::uint16_t>(padre.longitud + 1), 0,
                     enBloque == 0 ? static_cast<std::int16_t>(actual_) : padre.bloque, true,
                     padre.conFin || primero == kSimboloFinRegistro};
    ++padre.hijos;
    std::uint8_t* bloque = &bloques_[static_cast<std::size_t>(n) * kBloque];
    if (enBloque != 0) std::memcpy(bloque, &bloques_[static_cast<std::size_t>(actual_) * kBloque], kBloque);
    bloque[enBloque] = static_cast<std::uint8_t>(primero);
    bool roto = false;
    flujo_.huecos.TomaSiguiente(poda, flujo_.frontera, roto);
    if (roto) return kErrorFormato;

    actual_ = hueco;
    if (!nodos_[actual_].vivo) return kErrorFormato;
  }

  if (!modoRegistro_ && quedaban) EntregaBuffer(salida, longitudSalida);
  return kHecho;
}

bool ExpansorLzw::FinalCorrecto() const {
  if (flujo_.bits >= 8) return false;
  if (flujo_.bits > 0 && (flujo_.acumulador & ((1u << flujo_.bits) - 1)) != 0) return false;
  if (modoRegistro_ && (longitudBuffer_ != 0 || inicioReserva_ != finReserva_)) return false;
  return true;
}

}  // namespace qz::lzw
