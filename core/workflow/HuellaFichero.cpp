// The hash of a file in its two text forms, for the hash lists, the
// busy-file test and the users' hash dialog.
#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "core/profiles/Ayudas.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

// The null pointer for an unlisted algorithm is not an error to the callers: both hash functions
// then return 0 with an empty text.
const EVP_MD* Algoritmo(unsigned algoritmo) {
  switch (algoritmo) {
    case qz::flujo::kCalgSha1: return EVP_sha1();
    case qz::flujo::kCalgSha256: return EVP_sha256();
    case qz::flujo::kCalgSha384: return EVP_sha384();
    case qz::flujo::kCalgSha512: return EVP_sha512();
    default: return nullptr;
  }
}

// An unknown format, or a Base64 encoding that fails, gives an empty text.
std::string TextoHuella(const unsigned char* resumen, unsigned largo, std::string_view formato) {
  if (formato == qz::flujo::kFormatoHexadecimal) return qz::texto::HexadecimalHash(resumen, largo);
  if (formato == qz::flujo::kFormatoBase64) {
    // Large enough for the longest digest here: the 64 bytes of SHA-512 make 22 groups of three,
    // padded, so 88 characters.
    char base64[100];
    int escritos = 0;
    if (CodificaBase64(resumen, largo, base64, sizeof base64, &escritos) != 0) return {};
    // Built from the reported length, so it does not depend on a closing zero byte.
    return std::string(base64, static_cast<std::size_t>(escritos));
  }
  return {};
}

// Lets the unique_ptr in HuellaDescriptor free the context on each of its early returns.
struct CierraContexto {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

}  // namespace

namespace qz::flujo::detalle {

// Returns 0 or an errno value. Reads from the descriptor's current position to the end and leaves
// it open: closing it is up to the caller.
int HuellaDescriptor(int fd, unsigned algoritmo, std::string_view formato, std::string& huella) {
  huella.clear();
  const EVP_MD* md = Algoritmo(algoritmo);
  std::unique_ptr<EVP_MD_CTX, CierraContexto> ctx(EVP_MD_CTX_new());
  if (!ctx) return ENOMEM;
  // An algorithm outside the four gives no digest, so an empty text; the
  // file is still read, as every algorithm reads it.
  if (md != nullptr && EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1) return EINVAL;
  static constexpr std::size_t kBloque = 64 * 1024;
  std::unique_ptr<unsigned char[]> bloque(new unsigned char[kBloque]);
  for (;;) {
    // With full reads, a file of 150000 bytes comes as 65536, 65536 and 18928 bytes, then 0 for
    // the end.
    const ssize_t n = ::read(fd, bloque.get(), kBloque);
    if (n < 0) {
      // A read interrupted by a signal has not failed; it is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    if (md != nullptr && EVP_DigestUpdate(ctx.get(), bloque.get(), static_cast<std::size_t>(n)) != 1) return EINVAL;
  }
  // Comes after the loop, so a read error is reported even when there is no algorithm.
  if (md == nullptr) return 0;
  unsigned char resumen[EVP_MAX_MD_SIZE];
  unsigned largo = 0;
  if (EVP_DigestFinal_ex(ctx.get(), resumen, &largo) != 1) return EINVAL;
  huella = TextoHuella(resumen, largo, formato);
  return 0;
}

int HuellaDatos(std::string_view datos, unsigned algoritmo, std::string_view formato, std::string& huella) {
  huella.clear();
  const EVP_MD* md = Algoritmo(algoritmo);
  if (md == nullptr) return 0;
  unsigned char resumen[EVP_MAX_MD_SIZE];
  unsigned largo = 0;
  if (EVP_Digest(datos.data(), datos.size(), resumen, &largo, md, nullptr) != 1) return EINVAL;
  huella = TextoHuella(resumen, largo, formato);
  return 0;
}

}  // namespace qz::flujo::detalle

unsigned long CFicherosAplicacionQZ::CalculaHashFichero(const std::string& ruta, unsigned algoritmo,
                                                        std::string_view formato, std::string& huella,
                                                        std::string& error) {
  huella.clear();
  error.clear();
  int e = 0;
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) {
    // Taken at once, before another call can overwrite errno.
    e = errno;
  } else {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    e = qz::flujo::detalle::HuellaDescriptor(fd, algoritmo, formato, huella);
    ::close(fd);
  }
  if (e == 0) return 0;
  // Together with the clearing at the start, this means a failure never leaves a hash and a
  // success never leaves an error text.
  huella.clear();
  error = ruta + " " + qz::proceso::TextoSistemaDesdeErrno(e) + " No se ha podido calcular el hash.";
  return static_cast<unsigned long>(qz::proceso::ErrorSistemaDesdeErrno(e));
}

// error, if given, must hold 256 bytes. The hash is returned in malloc memory, which the caller
// has to free.
unsigned long CFicherosAplicacionQZ::CalculaHashFichero(const char* ruta, unsigned algoritmo, const char* formato,
                                                        char** huella, char* error) {
  if (error != nullptr) {
    // On success the caller therefore finds 255 blanks here, not an empty string.
    std::memset(error, ' ', 255);
    error[255] = '\0';
  }
  if (huella != nullptr) *huella = nullptr;
  std::string texto, textoError;
  const unsigned long r =
      CalculaHashFichero(std::string(ruta ? ruta : ""), algoritmo, formato ? formato : "", texto, textoError);
  if (r != 0) {
    if (error != nullptr) {
      // Cuts longer messages at 255 characters; strncpy adds no zero byte in that case, so the
      // next line does.
      std::strncpy(error, textoError.c_str(), 255);
      error[255] = '\0';
    }
    return r;
  }
  if (huella != nullptr) {
    *huella = static_cast<char*>(std::malloc(texto.size() + 1));
    if (*huella != nullptr) std::memcpy(*huella, texto.c_str(), texto.size() + 1);
  }
  return 0;
}
