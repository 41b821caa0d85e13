// LZW codec of CompactaFichero's compressed files.
//
// The compressed file is a bare stream of variable-width codes, packed most
// significant bit first: no header, no length, no end code. Codes start 9 bits
// wide; code 2 makes every later code one bit wider (the writer widens twice,
// to 11 bits; a reader accepts up to 12). Codes 3 to 259 are the single
// symbols 0 to 256 (256 ends a record in the record formats), codes 260 to
// 2047 name dictionary slots 257 to 2044. When the dictionary is full its
// leaves are pruned in windows (257-508, 509-1020, 1021-2044, then again from
// the start) and the freed slots are reused in ascending order; there is no
// reset code. The last byte is completed with zero bits.
//
// Both sides work block by block and carry the dictionary, the pending string
// and the bit accumulator from one block to the next, so the stream does not
// depend on the block sizes. This code needs nothing but the standard library,
// so that it can also be built with other compilers (the fuzzing build).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace qz::lzw {

// Flags of ComprimeBloque / ExpandeBloque.
inline constexpr int kPrimeraLlamada = 1;  // reset and start a new stream
inline constexpr int kUltimaLlamada = 2;   // compress: finish; expand: release the buffer
inline constexpr int kContinua = 4;

// Results.
inline constexpr int kHecho = 0;
inline constexpr int kSinEntrada = -1;     // no block, or an empty one where one is needed
inline constexpr int kErrorFormato = -2;   // the compressed stream is not valid
inline constexpr int kSinMemoria = -3;     // a buffer could not be grown

inline constexpr int kSimboloFinRegistro = 256;

// A byte buffer the compressor appends to. The capacity doubles when it is
// full; the caller writes out `longitud` bytes after each call and sets the
// length back to 0.
class BufferLzw {
 public:
  BufferLzw() = default;
  ~BufferLzw();
  BufferLzw(const BufferLzw&) = delete;
  BufferLzw& operator=(const BufferLzw&) = delete;

  // Allocates the initial capacity; false when the memory is not there.
  bool Asigna(std::size_t capacidad);
  // Makes room for `mas` more bytes, doubling the capacity as needed.
  bool Reserva(std::size_t mas);
  void Libera();

  std::uint8_t* datos = nullptr;
  std::size_t longitud = 0;
  std::size_t capacidad = 0;
};

namespace detalle {

inline constexpr int kHuecos = 2048;        // dictionary slots
inline constexpr int kRaices = 257;         // one root per symbol, never removed
inline constexpr int kUltimoHueco = 2044;   // the last slot that receives strings
inline constexpr int kMaxLibres = 1024;     // the largest pruning window
inline constexpr std::int16_t kNinguno = -1;

// What the two sides share about slots: the next slot to fill, the full and
// free-list states and the pruning windows. Both sides must take slots in the
// same order for the stream to decode, so this is one piece of code.
class AsignadorHuecos {
 public:
  void Reinicia();

  // Advances to the slot that the next entry takes, pruning first when the
  // dictionary is full. `poda(hueco)` must remove `hueco` when it is a leaf
  // and say whether it did. Returns true when, counting slots in sequence,
  // the next code value reached `frontera` (the compressor then widens its
  // codes). `roto` is set when no slot could be freed, which a consistent
  // dictionary never allows.
  template <class Poda>
  bool TomaSiguiente(Poda&& poda, unsigned frontera, bool& roto);

  int Siguiente() const { return siguiente_; }

 private:
  template <class Poda>
  void PodaVentana(Poda&& poda);

  int siguiente_ = kRaices;
  bool lleno_ = false;
  bool modoLibres_ = false;
  std::uint16_t libres_[kMaxLibres + 1] = {};
  int posLibre_ = 0;
  int cursor_ = kRaices;
  int limite_ = 512;
};

// The state both sides keep of one stream: the slots, the code width and
// the bits waiting in the accumulator.
struct EstadoFlujo {
  AsignadorHuecos huecos;
  unsigned ancho = 9;
  unsigned frontera = 512;    // the next code value that needs a wider code
  std::uint32_t acumulador = 0;
  unsigned bits = 0;          // bits pending in the accumulator
  void Reinicia();
};

}  // namespace detalle

// Compression side. One object holds one stream.
class CompresorLzw {
 public:
  // Compresses one block. `datos` may be null on the finishing call.
  // Flags: kPrimeraLlamada starts a new stream with this block (an empty
  // first block is refused with kSinEntrada unless it is a record);
  // kUltimaLlamada writes the pending string and completes the last byte
  // after the block; kContinua (or 0) goes on with the stream. With
  // `finRegistro` the block is one record and the end-of-record symbol
  // follows its last byte. Output is appended to `salida`.
  int ComprimeBloque(const std::uint8_t* datos, std::int32_t longitud, BufferLzw& salida, int flags,
                     bool finRegistro);

 private:
  struct Nodo {
    std::uint16_t simbolo;
    std::int16_t padre;
    std::uint16_t hijos;  // children in the dictionary, for pruning
    // The child found last, with its symbol: bank files repeat themselves,
    // so this small table answers most look-ups before the large one.
    std::uint16_t ultimoSimbolo;
    std::uint16_t ultimoHijo;  // 0: none
  };

  bool Reinicia();
  bool Poda(int hueco);

  Nodo nodos_[detalle::kHuecos];
  // The child of each string for each symbol, by slot: one look-up per input
  // symbol instead of a walk along a list of children. 0 is no child (slot 0
  // is a root, never anyone's child). Allocated zeroed by the system, so that
  // a short stream touches only the pages it uses; a new stream clears only
  // the entries of the strings that are in the dictionary.
  struct Libera {
    void operator()(std::uint16_t* p) const;
  };
  std::unique_ptr<std::uint16_t[], Libera> hijo_;
  detalle::EstadoFlujo flujo_;
  int pendiente_ = -1;  // slot of the longest string matched so far
};

// The block the expander reads; it advances `posicion`.
struct BloqueLzw {
  const std::uint8_t* datos = nullptr;
  std::int32_t posicion = 0;
  std::int32_t longitud = 0;
};

// Expansion side. One object holds one stream.
class ExpansorLzw {
 public:
  ExpansorLzw() = default;
  ~ExpansorLzw();
  ExpansorLzw(const ExpansorLzw&) = delete;
  ExpansorLzw& operator=(const ExpansorLzw&) = delete;

  // Expands from `bloque`. `*salida`/`*longitudSalida` are set to null/0 at
  // the start and set when a piece of output is ready: in stream mode the
  // bytes of the whole block, in record mode one record. The data is the
  // expander's own buffer and stays valid (and writable) until the next call.
  // Call again with the same block while the result is kHecho and output was
  // set; when no output was set, the block is used up.
  // Flags: kPrimeraLlamada starts a new stream; kUltimaLlamada alone releases
  // the buffer without reading; anything else continues.
  int ExpandeBloque(BloqueLzw* bloque, std::uint8_t** salida, std::int32_t* longitudSalida, int flags,
                    bool modoRegistro);

  // Whether the stream read so far ends where a compressed file can end: no
  // code cut short beyond the zero bits that complete the last byte and, in
  // record mode, no symbols still waiting for their end of record. A
  // truncated or damaged file usually fails this test.
  bool FinalCorrecto() const;

 private:
  // What walking a string up to its root needs, kept small so that the
  // whole table stays in the first-level cache.
  struct Enlace {
    std::int16_t padre;
    std::uint16_t simbolo;
  };
  struct Nodo {
    std::uint16_t primero;   // first symbol of the string
    std::uint16_t longitud;  // symbols in the string
    std::uint16_t hijos;     // live children, for pruning
    std::int16_t bloque;     // the ancestor that holds the previous block
    bool vivo;               // it holds a string now (filled, not pruned)
    bool conFin;             // the string holds the end-of-record symbol
  };

  bool Reinicia();
  int LeeCodigo(BloqueLzw& b);
  int Emite(int simbolo);
  int EmiteCadena(int hueco);
  bool AmpliaBuffer(std::size_t mas);
  void EntregaBuffer(std::uint8_t** salida, std::int32_t* longitud);

  Enlace enlaces_[detalle::kHuecos];
  Nodo nodos_[detalle::kHuecos];
  // A string of plain bytes is also kept in blocks of kBloque bytes: each
  // slot holds the last block of its string (1 to kBloque bytes, the others
  // full) and names the ancestor that holds the block before. A string is
  // then output with one copy per block instead of one step per byte.
  static constexpr int kBloque = 64;
  std::unique_ptr<std::uint8_t[]> bloques_;
  detalle::EstadoFlujo flujo_;
  int actual_ = -1;
  bool iniciado_ = false;       // the first code was read
  bool esperaPrimero_ = false;  // a stream was started, its first code not read yet

  std::uint8_t* buffer_ = nullptr;
  std::size_t longitudBuffer_ = 0;
  std::size_t capacidadBuffer_ = 0;
  bool modoRegistro_ = false;
  bool finRegistro_ = false;
  std::uint8_t** entrega_ = nullptr;
  std::int32_t* longitudEntrega_ = nullptr;
  // Symbols decoded after an end of record, waiting for the next call.
  std::uint16_t reserva_[2 * detalle::kHuecos] = {};
  int inicioReserva_ = 0;
  int finReserva_ = 0;
  std::uint16_t pila_[detalle::kHuecos] = {};
};

}  // namespace qz::lzw
