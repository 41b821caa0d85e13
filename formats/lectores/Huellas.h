// What a reading of a data file read, kept so that whatever is made from the
// file later by the offsets the reader kept (a list's cells, a detail, the
// report's lines) is made only of bytes that still read as they were read
// and checked: an owner or member who may write the file can change it in
// place after the reading (or cut it short), and the viewer must never show
// or print what it did not check.
//
// The reading's stream (HuellasRegistros::AbreLectura) fingerprints every
// byte it reads, by blocks of kBloque bytes of the file: a block's
// fingerprint is a Poly1305 MAC of the bytes of it the reading read, under a
// one-time key drawn at random for that block and never shown, so no one can
// make other bytes pass for a block. Nothing is kept per record: a record's
// offset finds its block, and a record that runs into the next block is
// checked against both. A block costs 48 bytes, and its MAC runs at memory
// speed, so the check costs the reading a few per cent and its memory
// nothing that grows with the records.
#pragma once

#include <sys/types.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "formats/common/TareasFicherosSEPA.h"

struct evp_mac_ctx_st;

namespace qz::lectores {

// The reading adds what it reads in order, on one thread (through its
// stream); once it has ended (the stream closed), any thread may check
// blocks against it.
class HuellasRegistros {
 public:
  // The file is fingerprinted in blocks of this many bytes, counted from
  // its start.
  static constexpr off_t kBloque = 64 * 1024;

  // `ruta`: the data file, as the notice of a changed file names it.
  explicit HuellasRegistros(std::string ruta);
  ~HuellasRegistros();
  HuellasRegistros(const HuellasRegistros&) = delete;
  HuellasRegistros& operator=(const HuellasRegistros&) = delete;

  // A read-only stream over `fd` (taken) from offset `inicio` on, with
  // `buffer` (`tamano` bytes, alive until the stream is closed) as its
  // buffer: every byte it reads is added to `huellas`, and closing it ends
  // the reading. Null (and `fd` closed) when it cannot be made.
  static FILE* AbreLectura(const std::shared_ptr<HuellasRegistros>& huellas, int fd, off_t inicio, char* buffer,
                           std::size_t tamano);

  // The bytes [posicion, posicion + n) of the file as the reading read
  // them. A reading reads on from where it stopped; one that goes back or
  // skips ahead starts over there: only what it reads from then on counts,
  // and what it read before is refused.
  void Anade(off_t posicion, const char* datos, std::size_t n);
  // The reading has ended: its last block is fingerprinted as far as it went.
  void Termina();

  // The bytes the reading read: [Inicio(), Fin()).
  off_t Inicio() const { return inicio_; }
  off_t Fin() const { return fin_; }

  // The part that the reading read of the block holding `posicion`, read
  // again through `fd` into `bytes` (its offset in *desde): true when it
  // reads as it was read. False (the file has changed, see Cambia) when it
  // reads otherwise or shorter, or the reading never read there.
  bool LeeBloque(int fd, off_t posicion, std::string& bytes, off_t* desde) const;

  // The file has been found changed since the reading (a block or a record
  // read back that differs): marks it and, the first time, tells
  // AlCambiar's notice. Always false.
  bool Cambia() const;
  bool Cambiado() const { return cambiado_.load(); }
  const std::string& Ruta() const { return ruta_; }
  // The notice: "Atención, el fichero ... ha sido modificado ...".
  std::string Texto() const;

  // What runs, once per changed reading and on the thread that found it,
  // when what is read back is found changed, told Texto(): a viewer's
  // window sets it while it runs, so that a change found where nothing can
  // stop for it (a list drawing its cells) is said too, and the viewer
  // ends. Empty: nothing.
  static void AlCambiar(std::function<void(const std::string& texto)> aviso);

 private:
  struct Bloque {
    std::array<unsigned char, 32> clave;
    std::array<unsigned char, 16> etiqueta;
  };
  void AbreBloque();
  void CierraBloque();
  // The MAC of `n` bytes under `clave`; false when it cannot be computed.
  static bool Mac(const std::array<unsigned char, 32>& clave, const char* datos, std::size_t n,
                  std::array<unsigned char, 16>& etiqueta);

  std::string ruta_;
  off_t inicio_ = 0;
  off_t fin_ = 0;
  bool empezada_ = false;
  bool rota_ = false;       // no MAC could be made: nothing of it is trusted
  bool terminada_ = false;
  bool abierto_ = false;    // the last block is still being read
  std::vector<Bloque> bloques_;  // from the block holding inicio_
  evp_mac_ctx_st* mac_ = nullptr;
  // One-time keys drawn a batch at a time.
  std::vector<unsigned char> claves_;
  std::size_t siguienteClave_ = 0;
  mutable std::atomic<bool> cambiado_{false};
};

// What is read back is no longer what the reading read: the file changed
// after it was checked. What was being made from it is dropped; the viewer
// says Texto() (a box, or the ".error" file) and ends with -1, as for a
// structural error.
class RegistroCambiado : public FinProceso {
 public:
  explicit RegistroCambiado(std::string texto) : FinProceso(-1), texto_(std::move(texto)) {}
  const std::string& Texto() const { return texto_; }

 private:
  std::string texto_;
};

}  // namespace qz::lectores
