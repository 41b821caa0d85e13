/*
 * Puts a custom stdio stream over a file descriptor, MACs the bytes it delivers block by block,
 * and later rereads a block to see whether it still gives the same tag. Reads on the stream reach
 * Anade through LeeConHuellas, and Anade opens a block when bytes arrive and closes it at a 64 KiB
 * boundary. Closing the stream runs Termina, which tags a last partial block. LeeBloque recomputes
 * one block's tag and sends a mismatch to Cambia. Failing to get a key or a MAC sets rota_, which
 * nothing clears, and LeeBloque then refuses.
 */
#include "formats/lectores/Huellas.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <stdexcept>

#include "platform/ficheros.h"

namespace qz::lectores {

namespace {

// Poly1305: a MAC under a one-time key, at several GB/s on these CPUs.
EVP_MAC* AlgoritmoMac() {
  static EVP_MAC* const mac = EVP_MAC_fetch(nullptr, "POLY1305", nullptr);
  if (mac == nullptr) throw std::runtime_error("POLY1305 no disponible");
  return mac;
}

std::mutex g_mutexAviso;
std::function<void(const std::string&)>& AvisoCambio() {
  static std::function<void(const std::string&)> aviso;
  return aviso;
}

// The reading's stream: reads the file at its own offset (so that no one
// else's use of the descriptor moves it) and hands every byte it reads to
// the fingerprints.
struct LecturaConHuellas {
  int fd;
  off_t posicion;
  std::shared_ptr<HuellasRegistros> huellas;
};

ssize_t LeeConHuellas(void* cookie, char* destino, std::size_t n) {
  auto* l = static_cast<LecturaConHuellas*>(cookie);
  std::size_t leidos = 0;
  if (!qz::ficheros::LeeEnPosicion(l->fd, l->posicion, destino, n, &leidos)) return -1;
  // The bytes are added under the offset they came from, so this goes before posicion advances.
  // When leidos is 0 nothing is hashed, and the 0 returned is stdio's end of file.
  l->huellas->Anade(l->posicion, destino, leidos);
  l->posicion += static_cast<off_t>(leidos);
  return static_cast<ssize_t>(leidos);
}

int BuscaConHuellas(void* cookie, off64_t* desplazamiento, int desde) {
  auto* l = static_cast<LecturaConHuellas*>(cookie);
  off_t base = 0;
  if (desde == SEEK_CUR) {
    base = l->posicion;
  } else if (desde == SEEK_END) {
    struct stat st {};
    if (::fstat(l->fd, &st) != 0) return -1;
    base = st.st_size;
  }
  // SEEK_SET leaves base at 0. The descriptor is not moved; the fingerprints learn of a jump at
  // the next read, when Anade gets an offset other than fin_.
  const off_t nueva = base + *desplazamiento;
  if (nueva < 0) {
    errno = EINVAL;
    return -1;
  }
  l->posicion = nueva;
  *desplazamiento = nueva;
  return 0;
}

int CierraConHuellas(void* cookie) {
  auto* l = static_cast<LecturaConHuellas*>(cookie);
  // Deleting the state drops just the stream's share of the fingerprints, so other holders can
  // still call LeeBloque on them.
  l->huellas->Termina();
  const int r = ::close(l->fd);
  delete l;
  return r;
}

}  // namespace

HuellasRegistros::HuellasRegistros(std::string ruta) : ruta_(std::move(ruta)) {}

HuellasRegistros::~HuellasRegistros() {
  EVP_MAC_CTX_free(mac_);
  OPENSSL_cleanse(claves_.data(), claves_.size());
  for (Bloque& b : bloques_) OPENSSL_cleanse(b.clave.data(), b.clave.size());
}

FILE* HuellasRegistros::AbreLectura(const std::shared_ptr<HuellasRegistros>& huellas, int fd, off_t inicio,
                                    char* buffer, std::size_t tamano) {
  if (fd < 0) return nullptr;
  auto* l = new LecturaConHuellas{fd, inicio, huellas};
  const cookie_io_functions_t funciones{LeeConHuellas, nullptr, BuscaConHuellas, CierraConHuellas};
  FILE* f = ::fopencookie(l, "rb", funciones);
  if (f == nullptr) {
    const int e = errno;
    ::close(fd);
    delete l;
    errno = e;
    return nullptr;
  }
  std::setvbuf(f, buffer, _IOFBF, tamano);
  return f;
}

void HuellasRegistros::AbreBloque() {
  constexpr std::size_t kPorTanda = 64;
  Bloque& b = bloques_.emplace_back();
  // Both are 0 at first, so the first block draws a batch too. A batch is 64 keys of 32 bytes,
  // enough for 64 whole blocks, or 4 MiB of file.
  if (siguienteClave_ == claves_.size()) {
    // The system's generator (getrandom), as OpenSSL's own is seeded; that
    // one only when it cannot answer.
    claves_.resize(kPorTanda * b.clave.size());
    // A signal can cut short a request above 256 bytes, so a short count is treated as a failure
    // and RAND_bytes fills the whole batch again.
    if (::getrandom(claves_.data(), claves_.size(), 0) != static_cast<ssize_t>(claves_.size()) &&
        RAND_bytes(claves_.data(), static_cast<int>(claves_.size())) != 1)
      rota_ = true;
    siguienteClave_ = 0;
  }
  // No key: nothing of this reading can be checked, so nothing is trusted.
  if (rota_) return;
  std::copy_n(claves_.begin() + static_cast<std::ptrdiff_t>(siguienteClave_), b.clave.size(), b.clave.begin());
  // Poly1305 loses its guarantee if a key serves two messages, so the key is wiped from the batch
  // once handed out and the index moves past it.
  OPENSSL_cleanse(claves_.data() + siguienteClave_, b.clave.size());
  siguienteClave_ += b.clave.size();
  if (mac_ == nullptr) mac_ = EVP_MAC_CTX_new(AlgoritmoMac());
  abierto_ = mac_ != nullptr && EVP_MAC_init(mac_, b.clave.data(), b.clave.size(), nullptr) == 1;
  // No MAC: nothing of this reading can be checked, so nothing is trusted.
  if (!abierto_) rota_ = true;
}

void HuellasRegistros::CierraBloque() {
  std::size_t n = 0;
  if (EVP_MAC_final(mac_, bloques_.back().etiqueta.data(), &n, bloques_.back().etiqueta.size()) != 1 ||
      n != bloques_.back().etiqueta.size())
    rota_ = true;
  abierto_ = false;
}

void HuellasRegistros::Anade(off_t posicion, const char* datos, std::size_t n) {
  if (rota_ || terminada_) return;
  if (!empezada_ || posicion != fin_) {
    // A reading that starts, or starts over elsewhere (it went back, or
    // skipped ahead): what it read before no longer counts.
    for (Bloque& b : bloques_) OPENSSL_cleanse(b.clave.data(), b.clave.size());
    bloques_.clear();
    abierto_ = false;
    empezada_ = true;
    inicio_ = fin_ = posicion;
  }
  while (n > 0 && !rota_) {
    // Opened when there are bytes to put in it, so a reading that stops exactly on a boundary
    // leaves no empty block behind.
    if (!abierto_) AbreBloque();
    if (rota_) return;
    // Boundaries count from the start of the file, not from inicio_. A reading from 100000 has its
    // first block end at (100000 / 65536 + 1) * 65536 = 131072, so that block covers at most 31072
    // bytes.
    const off_t finBloque = (fin_ / kBloque + 1) * kBloque;
    const std::size_t parte = static_cast<std::size_t>(std::min<off_t>(static_cast<off_t>(n), finBloque - fin_));
    if (EVP_MAC_update(mac_, reinterpret_cast<const unsigned char*>(datos), parte) != 1) rota_ = true;
    fin_ += static_cast<off_t>(parte);
    datos += parte;
    n -= parte;
    if (fin_ == finBloque) CierraBloque();
  }
}

void HuellasRegistros::Termina() {
  if (abierto_ && !rota_) CierraBloque();
  abierto_ = false;
  terminada_ = true;
}

bool HuellasRegistros::Mac(const std::array<unsigned char, 32>& clave, const char* datos, std::size_t n,
                           std::array<unsigned char, 16>& etiqueta) {
  EVP_MAC_CTX* ctx = EVP_MAC_CTX_new(AlgoritmoMac());
  std::size_t hecho = 0;
  const bool bien = ctx != nullptr && EVP_MAC_init(ctx, clave.data(), clave.size(), nullptr) == 1 &&
                    EVP_MAC_update(ctx, reinterpret_cast<const unsigned char*>(datos), n) == 1 &&
                    EVP_MAC_final(ctx, etiqueta.data(), &hecho, etiqueta.size()) == 1 && hecho == etiqueta.size();
  EVP_MAC_CTX_free(ctx);
  return bien;
}

bool HuellasRegistros::LeeBloque(int fd, off_t posicion, std::string& bytes, off_t* desde) const {
  if (rota_ || !empezada_ || posicion < inicio_ || posicion >= fin_ || fd < 0) return Cambia();
  const off_t k = posicion / kBloque;
  const off_t a = std::max(k * kBloque, inicio_);
  const off_t b = std::min((k + 1) * kBloque, fin_);
  // bloques_ starts at the block holding inicio_, hence the subtraction. With inicio_ 100000 and
  // posicion 200000, k is 3 and the index 3 - 1 = 2; the bytes run from 196608 to 262144, or to
  // fin_ if that comes first.
  const Bloque& bloque = bloques_[static_cast<std::size_t>(k - inicio_ / kBloque)];
  std::array<unsigned char, 16> esperada = bloque.etiqueta;
  // A block still being read (read back by the reading itself): its MAC so far.
  if (abierto_ && &bloque == &bloques_.back()) {
    // EVP_MAC_final ends a computation, so it runs on a duplicate and mac_ can go on taking bytes.
    EVP_MAC_CTX* copia = EVP_MAC_CTX_dup(mac_);
    std::size_t n = 0;
    const bool bien = copia != nullptr && EVP_MAC_final(copia, esperada.data(), &n, esperada.size()) == 1;
    EVP_MAC_CTX_free(copia);
    if (!bien) return Cambia();
  }
  // The caller may use bytes on success alone: they can already hold reread data when the result
  // is false, while *desde is left unset.
  const auto n = static_cast<std::size_t>(b - a);
  bytes.resize(n);
  std::size_t leidos = 0;
  std::array<unsigned char, 16> etiqueta{};
  if (!qz::ficheros::LeeEnPosicion(fd, a, bytes.data(), n, &leidos) || leidos != n ||
      !Mac(bloque.clave, bytes.data(), n, etiqueta) || CRYPTO_memcmp(etiqueta.data(), esperada.data(), 16) != 0)
    return Cambia();
  *desde = a;
  return true;
}

bool HuellasRegistros::Cambia() const {
  // exchange returns the earlier value, so a single caller gives the notice even when several
  // threads find the change together. The function is copied under the lock and run outside it, so
  // it may call AlCambiar without deadlocking.
  if (!cambiado_.exchange(true)) {
    std::function<void(const std::string&)> aviso;
    {
      const std::lock_guard<std::mutex> cierre(g_mutexAviso);
      aviso = AvisoCambio();
    }
    if (aviso) aviso(Texto());
  }
  return false;
}

std::string HuellasRegistros::Texto() const {
  return "Atención, el fichero \"" + ruta_ +
         "\" ha sido modificado o eliminado desde que se leyó.\nVuelva a abrirlo para revisarlo de nuevo.";
}

void HuellasRegistros::AlCambiar(std::function<void(const std::string&)> aviso) {
  const std::lock_guard<std::mutex> cierre(g_mutexAviso);
  AvisoCambio() = std::move(aviso);
}

}  // namespace qz::lectores
