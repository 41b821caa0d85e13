#include "core/profiles/SecureLog.h"

#include <fcntl.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

// How the HMAC key is made.
//
// The key is derived once per object from a password: key = the digest of
// the password's bytes under the object's hash algorithm (MD5 unless chosen
// otherwise: 16 bytes). Every header and record HMAC is the standard HMAC
// (RFC 2104) with the object's algorithm over the bytes it protects, keyed
// with those 16 bytes. Changing the algorithm later keeps the key.
//
// The password is the registry setting "ClaveLogSeguro" of the installation
// key; without it a built-in default is used, so a log is verifiable only
// where the same value is set. Every machine that shares a log must carry
// the same value. The password and the key are never logged or shown.
//
// MD4 is only in OpenSSL's legacy provider, which is loaded into a context
// of its own so that the rest of the process keeps the default algorithms;
// MD2 is not available at all, and is refused when it is chosen.

namespace {

constexpr const char* kValorClaveLog = "ClaveLogSeguro";
constexpr const char* kClaveLogPorDefecto = "Qz3LgVr7Tn1";

// How long a writer or reader waits for the lock before it gives up (a
// writer's record is then lost, as the error says).
constexpr int kLimiteBloqueoMs = 10000;

// What a record copy carries in place of its HMAC when the HMAC did not
// verify: callers cannot take it for a sound record.
constexpr unsigned char kMarcaModificado[16] = {'*', 'M', 'O', 'D', 'I', 'F', 'I', 'C',
                                                'A', 'D', 'O', '*', 0, 0, 0, 0};

constexpr const char* kModificado = "Atención, el log ha sido modificado externamente.\n";

// The legacy provider's own library context, loaded once; null when it
// cannot be loaded.
OSSL_LIB_CTX* ContextoLegado() {
  static OSSL_LIB_CTX* contexto = nullptr;
  static std::once_flag una;
  std::call_once(una, [] {
    OSSL_LIB_CTX* c = OSSL_LIB_CTX_new();
    if (c == nullptr) return;
    if (OSSL_PROVIDER_load(c, "default") == nullptr || OSSL_PROVIDER_load(c, "legacy") == nullptr) {
      OSSL_LIB_CTX_free(c);
      ERR_clear_error();
      return;
    }
    contexto = c;
  });
  return contexto;
}

const char* NombreAlgoritmo(unsigned algoritmo) {
  switch (algoritmo) {
    case kCalgMd4: return "MD4";
    case kCalgMd5: return "MD5";
    default: return nullptr;  // MD2: not available
  }
}

OSSL_LIB_CTX* ContextoDe(unsigned algoritmo) { return algoritmo == kCalgMd4 ? ContextoLegado() : nullptr; }

// Whether this platform's libcrypto computes the algorithm: one it does not
// would leave every later record unwritten.
bool Disponible(unsigned algoritmo) {
  const char* nombre = NombreAlgoritmo(algoritmo);
  EVP_MD* md = nombre ? EVP_MD_fetch(ContextoDe(algoritmo), nombre, nullptr) : nullptr;
  if (md == nullptr) {
    ERR_clear_error();
    return false;
  }
  EVP_MD_free(md);
  return true;
}

// Local date and time as the log writes them.
void FechaHoraActual(char (&fecha)[11], char (&hora)[9]) {
  std::time_t ahora = std::time(nullptr);
  std::tm t{};
  localtime_r(&ahora, &t);
  std::strftime(fecha, sizeof fecha, "%Y/%m/%d", &t);
  std::strftime(hora, sizeof hora, "%H:%M:%S", &t);
}

int NumeroDecimal(const char* p, int n) {
  int v = 0;
  for (int i = 0; i < n && p[i] >= '0' && p[i] <= '9'; ++i) v = v * 10 + (p[i] - '0');
  return v;
}

// The record's local time from its date and time fields.
std::time_t MomentoRegistro(const CSecureLog::Log& r) {
  std::tm t{};
  t.tm_year = NumeroDecimal(r.fecha, 4) - 1900;
  t.tm_mon = NumeroDecimal(r.fecha + 5, 2) - 1;
  t.tm_mday = NumeroDecimal(r.fecha + 8, 2);
  t.tm_hour = NumeroDecimal(r.hora, 2);
  t.tm_min = NumeroDecimal(r.hora + 3, 2);
  t.tm_sec = NumeroDecimal(r.hora + 6, 2);
  t.tm_isdst = -1;
  return std::mktime(&t);
}

// Whether `n` bytes (fewer than a record) can be the beginning of record
// `secuencia` as an append writes it: its sequence, then a date and a time
// in the log's formats. The payload and the HMAC behind them cannot be
// judged until the record is whole.
bool PrincipioDeRegistro(const unsigned char* p, std::size_t n, std::int32_t secuencia) {
  unsigned char numero[4];
  std::memcpy(numero, &secuencia, sizeof numero);
  // '9' stands for a digit; the NULs end the date and the time.
  static constexpr char kForma[] = "9999/99/99\0"
                                   "99:99:99";
  static_assert(sizeof kForma == 20);
  for (std::size_t i = 0; i < n && i < offsetof(CSecureLog::Log, datos); ++i) {
    if (i < sizeof numero) {
      if (p[i] != numero[i]) return false;
    } else if (const char f = kForma[i - sizeof numero]; f == '9') {
      if (p[i] < '0' || p[i] > '9') return false;
    } else if (p[i] != static_cast<unsigned char>(f)) {
      return false;
    }
  }
  return true;
}

// Closes a descriptor when it goes out of scope.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

bool LeeTodo(int fd, void* destino, std::size_t n, long long desplazamiento, std::size_t* leidos) {
  return qz::ficheros::LeeEnPosicion(fd, desplazamiento, destino, n, leidos);
}

// Waits for the whole-file lock (another writer holds it only for the
// moment of one write; the wait ends the moment it lets go) and gives the
// file's size under it: 0, or an errno value (EAGAIN when the lock stayed
// taken for the whole time).
int BloqueaYMide(int fd, qz::ficheros::BloqueoFichero& bloqueo, qz::ficheros::BloqueoFichero::Tipo tipo,
                 long long& tam) {
  if (bloqueo.Espera(fd, tipo, kLimiteBloqueoMs) != 0) return EAGAIN;
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  tam = st.st_size;
  return 0;
}

bool EscribeTodo(int fd, const void* origen, std::size_t n, long long desplazamiento) {
  return qz::ficheros::EscribeEnPosicion(fd, desplazamiento, origen, n);
}

}  // namespace

// The keyed hash of one log object: the key derived on first use and an
// HMAC context kept for the current algorithm.
class CSecureLog::Hmac {
 public:
  ~Hmac() {
    EVP_MAC_CTX_free(ctx_);
    OPENSSL_cleanse(clave_, sizeof clave_);
  }

  // Empty on success, else the error text.
  const char* Calcula(unsigned algoritmo, const void* datos, std::size_t longitud, unsigned char* salida) {
    const char* error = Prepara(algoritmo);
    if (error == nullptr && EVP_MAC_update(ctx_, static_cast<const unsigned char*>(datos), longitud) != 1)
      error = "Error al calcular el Hash de los Datos.";
    if (error == nullptr) {
      const std::size_t tam = EVP_MAC_CTX_get_mac_size(ctx_);
      if (tam == 0) {
        error = "Error al calcular el tamaño del valor del HASH.";
      } else if (tam != 16) {
        errorTamano_ = qz::texto::FormatoC("Error. El algoritmo de Hash debe ser de %d bits.", 128);
        error = errorTamano_.c_str();
      } else {
        std::size_t escrito = 0;
        if (EVP_MAC_final(ctx_, salida, &escrito, 16) != 1 || escrito != 16)
          error = "Error al Obtener el valor del HASH.";
      }
    }
    if (error != nullptr) {
      // A failed context is not reused half-initialised.
      EVP_MAC_CTX_free(ctx_);
      ctx_ = nullptr;
      ERR_clear_error();
    }
    return error;
  }

 private:
  const char* Prepara(unsigned algoritmo) {
    if (!claveDerivada_) {
      if (OSSL_PROVIDER_available(nullptr, "default") != 1 && OSSL_PROVIDER_available(nullptr, "fips") != 1)
        return "Error al adquirir el Contexto para 'PROV_RSA_FULL'.";
      const char* nombre = NombreAlgoritmo(algoritmo);
      EVP_MD* md = nombre ? EVP_MD_fetch(ContextoDe(algoritmo), nombre, nullptr) : nullptr;
      if (md == nullptr) return "Error al crear el Hash de la password.";
      std::string clave = qz::registro::LeeAjuste(qz::registro::kClaveQuillexQZ, kValorClaveLog, kClaveLogPorDefecto);
      unsigned int tam = 0;
      const int ok = EVP_Digest(clave.data(), clave.size(), clave_, &tam, md, nullptr);
      OPENSSL_cleanse(clave.data(), clave.size());
      EVP_MD_free(md);
      if (ok != 1) return "Error al hacer el HASH de la Password.";
      if (tam == 0) return "Error al derivar la clave del Password.";
      tamClave_ = tam;
      claveDerivada_ = true;
    }
    if (ctx_ != nullptr && algoritmoCtx_ == algoritmo) {
      // Same key and digest: start a new HMAC from the kept key schedule.
      if (EVP_MAC_init(ctx_, nullptr, 0, nullptr) != 1) return "Error al poner el algoritmo de HASH del HMAC.";
      return nullptr;
    }
    EVP_MAC_CTX_free(ctx_);
    ctx_ = nullptr;
    EVP_MAC* mac = EVP_MAC_fetch(ContextoDe(algoritmo), "HMAC", nullptr);
    if (mac != nullptr) ctx_ = EVP_MAC_CTX_new(mac);
    EVP_MAC_free(mac);
    if (ctx_ == nullptr) return "Error al crear el Hash cifrado.";
    const char* nombre = NombreAlgoritmo(algoritmo);
    if (nombre == nullptr) return "Error al poner el algoritmo de HASH del HMAC.";
    OSSL_PARAM parametros[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, const_cast<char*>(nombre), 0),
        OSSL_PARAM_construct_end()};
    if (EVP_MAC_init(ctx_, clave_, tamClave_, parametros) != 1) return "Error al poner el algoritmo de HASH del HMAC.";
    algoritmoCtx_ = algoritmo;
    return nullptr;
  }

  bool claveDerivada_ = false;
  unsigned char clave_[EVP_MAX_MD_SIZE] = {};
  std::size_t tamClave_ = 0;
  EVP_MAC_CTX* ctx_ = nullptr;
  unsigned algoritmoCtx_ = 0;
  std::string errorTamano_;
};

static_assert(sizeof(CSecureLog::Cabecera) == 24);
static_assert(sizeof(CSecureLog::Log) == 340);
static_assert(offsetof(CSecureLog::Log, datos) == 24 && offsetof(CSecureLog::Log, hmac) == 324);
static_assert(offsetof(CSecureLog::Cabecera, fecha) == 4 && offsetof(CSecureLog::Cabecera, hora) == 15);

CSecureLog::CSecureLog() : m_algoritmo(kCalgMd5), m_error("Ok"), m_hmac(std::make_unique<Hmac>()) {}

CSecureLog::~CSecureLog() = default;

void CSecureLog::PonError(const std::string& texto, int numeroError) {
  m_error = texto;
  if (numeroError != 0) {
    m_error += '\n';
    m_error += qz::texto::TextoErrno(numeroError);
  }
}

bool CSecureLog::CalculaHmac(const void* datos, std::size_t longitud, unsigned char* salida) {
  const char* error = m_hmac->Calcula(m_algoritmo, datos, longitud, salida);
  if (error == nullptr) return true;
  PonError(error);
  return false;
}

int CSecureLog::slSeleccionaFichero(const char* fichero) {
  m_error = "Ok";
  m_fichero = fichero ? fichero : "";
  return 1;
}

const char* CSecureLog::slDameError() { return m_error.c_str(); }

unsigned CSecureLog::slDameAlgoritmoHash() {
  m_error = "Ok";
  return m_algoritmo;
}

int CSecureLog::slPonAlgoritmoHash(unsigned algoritmo) {
  m_error = "Ok";
  if (algoritmo < kCalgMd2 || algoritmo > kCalgMd5) {
    PonError("Algoritmo de Hash invalido.");
    return 0;
  }
  if (!Disponible(algoritmo)) {
    const char* nombre = algoritmo == kCalgMd2 ? "MD2" : algoritmo == kCalgMd4 ? "MD4" : "MD5";
    PonError(std::string("El algoritmo de Hash ") + nombre +
             " no está disponible en la biblioteca criptográfica de esta máquina: no se podría grabar ningún "
             "registro. Se sigue usando el anterior.");
    return 0;
  }
  m_algoritmo = algoritmo;
  return 1;
}

int CSecureLog::slLeeLinea(int, Log*) {
  m_error = "Ok";
  return 1;
}

bool CSecureLog::slRegistroModificado(const Log* registro) {
  return registro != nullptr && std::memcmp(registro->hmac, kMarcaModificado, sizeof kMarcaModificado) == 0;
}

void CSecureLog::slLiberaRegistros(std::vector<Log*>& registros) {
  for (Log* r : registros) std::free(r);
  registros.clear();
}

int CSecureLog::slEscribeLog(unsigned char* datos, int longitud) {
  m_error = "Ok";
  if (m_fichero.empty()) {
    PonError("Primero debe seleccionar un fichero de Log.\n Utilice el método slSeleccionaFichero.");
    return 0;
  }
  char fecha[11];
  char hora[9];
  FechaHoraActual(fecha, hora);

  // The log lies in the shared profiles directory: it is reached through
  // that directory's descriptor, a link, FIFO or hard link a member put at
  // its name is written through by nobody, and a missing log is made
  // exclusively, with the group's rights whatever the umask, so that every
  // program of every member appends to it. Two writers that both find it
  // missing meet on the one file: the one that takes the lock first writes
  // the header, the other then finds it.
  const std::string dir = qz::ficheros::DirectorioDeRuta(m_fichero);
  const qz::ficheros::Directorio directorio = qz::ficheros::Directorio::Abre(dir.empty() ? std::string(".") : dir);
  Descriptor fd;
  fd.fd = directorio.Abierto() ? directorio.AbreEscritura(qz::ficheros::NombreDeRuta(m_fichero), O_RDWR) : -1;
  if (fd.fd < 0) {
    const int e = errno;
    if (e != ENOENT && directorio.Existe(qz::ficheros::NombreDeRuta(m_fichero)))
      PonError("Agotados reintentos de escritura sobre fichero Log. No se grabará el Log.", e);
    else PonError("No se ha podido crear el fichero " + m_fichero + ".", e);
    return 0;
  }
  qz::ficheros::BloqueoFichero bloqueo;
  long long tam = 0;
  if (const int e = BloqueaYMide(fd.fd, bloqueo, qz::ficheros::BloqueoFichero::Tipo::Escritura, tam)) {
    PonError("Agotados reintentos de escritura sobre fichero Log. No se grabará el Log.", e == EAGAIN ? 0 : e);
    return 0;
  }
  // A file shorter than a header (a write that stopped right after creating
  // it) is started anew; otherwise the new record follows the last whole
  // record, so a torn record left by an interrupted write is overwritten and
  // the header is never touched except to be rewritten whole.
  std::uint32_t secuencia = 1;
  long long posicion = static_cast<long long>(kTamCabecera);
  if (tam >= static_cast<long long>(kTamCabecera)) {
    const long long enteros = (tam - static_cast<long long>(kTamCabecera)) / kTamRegistro;
    posicion = static_cast<long long>(kTamCabecera) + enteros * static_cast<long long>(kTamRegistro);
    if (enteros > 0) {
      Log ultimo{};
      std::size_t leidos = 0;
      if (!LeeTodo(fd.fd, &ultimo, kTamRegistro, posicion - static_cast<long long>(kTamRegistro), &leidos) ||
          leidos != kTamRegistro) {
        PonError("Agotados reintentos de escritura sobre fichero Log. No se grabará el Log.", errno);
        return 0;
      }
      secuencia = static_cast<std::uint32_t>(ultimo.secuencia) + 1u;
    }
  }

  unsigned char cabecera[kTamCabecera] = {};
  Cabecera c{};
  c.registros = static_cast<std::int32_t>(secuencia);
  std::memcpy(c.fecha, fecha, sizeof c.fecha);
  std::memcpy(c.hora, hora, sizeof c.hora);
  std::memcpy(cabecera, &c, sizeof c);
  if (!CalculaHmac(cabecera, sizeof c, cabecera + sizeof c)) return 0;
  Log r{};
  r.secuencia = static_cast<std::int32_t>(secuencia);
  std::memcpy(r.fecha, fecha, sizeof r.fecha);
  std::memcpy(r.hora, hora, sizeof r.hora);
  if (datos != nullptr && longitud > 0)
    std::memcpy(r.datos, datos, static_cast<std::size_t>(longitud > 300 ? 300 : longitud));
  if (!CalculaHmac(&r, offsetof(Log, hmac), r.hmac)) return 0;

  // The record goes in before the header that counts it. A write that fails
  // (a full disk) puts back the bytes it may have changed and the old size,
  // so the log is left exactly as it was and still verifies; the record is
  // not written and the caller is told so.
  std::string antesCabecera(static_cast<std::size_t>(std::min<long long>(tam, kTamCabecera)), '\0');
  std::string antesCola(static_cast<std::size_t>(std::max<long long>(tam - posicion, 0)), '\0');
  std::size_t leidos = 0;
  if (!LeeTodo(fd.fd, antesCabecera.data(), antesCabecera.size(), 0, &leidos) || leidos != antesCabecera.size() ||
      !LeeTodo(fd.fd, antesCola.data(), antesCola.size(), posicion, &leidos) || leidos != antesCola.size()) {
    PonError("Agotados reintentos de escritura sobre fichero Log. No se grabará el Log.", errno);
    return 0;
  }
  auto fallo = [&](bool cabeceraTocada) {
    const int e = errno;
    if (::ftruncate(fd.fd, static_cast<off_t>(tam)) == 0) {
      EscribeTodo(fd.fd, antesCola.data(), antesCola.size(), posicion);
      if (cabeceraTocada) EscribeTodo(fd.fd, antesCabecera.data(), antesCabecera.size(), 0);
    }
    PonError("No se ha podido escribir en el fichero " + m_fichero + ".", e);
    return 0;
  };
  if (!EscribeTodo(fd.fd, &r, sizeof r, posicion)) return fallo(false);
  if (!EscribeTodo(fd.fd, cabecera, sizeof cabecera, 0)) return fallo(true);
  return 1;
}

int CSecureLog::LeeLog(const std::time_t* desde, Cabecera* cabecera, std::vector<Log*>* registros, bool marcar,
                       int* primeroModificado, int* cola) {
  m_error = "Ok";
  if (primeroModificado) *primeroModificado = 0;
  if (cola) *cola = 0;
  if (m_fichero.empty()) {
    PonError("No existe el fichero de Log.");
    return 0;
  }
  // Read as it is written: nothing a member put at its name is read.
  Descriptor fd;
  fd.fd = qz::ficheros::AbreSinEnlaces(m_fichero, O_RDONLY);
  if (fd.fd < 0) {
    if (errno == ENOENT) PonError("No existe el fichero de Log.");
    else PonError("No se ha podido abrir el fichero de Log. Intentelo más tarde.", errno);
    return 0;
  }
  qz::ficheros::BloqueoFichero bloqueo;
  long long tam = 0;
  if (const int e = BloqueaYMide(fd.fd, bloqueo, qz::ficheros::BloqueoFichero::Tipo::Lectura, tam)) {
    PonError("No se ha podido abrir el fichero de Log. Intentelo más tarde.", e == EAGAIN ? 0 : e);
    return 0;
  }
  if (tam == 0) {
    // Created by a first write that could not put its record in (a full
    // disk): there is no log yet.
    PonError("No existe el fichero de Log.");
    return 0;
  }

  unsigned char cab[kTamCabecera] = {};
  std::size_t leidos = 0;
  if (!LeeTodo(fd.fd, cab, sizeof cab, 0, &leidos) || leidos != sizeof cab) {
    // A header that cannot be read whole cannot be trusted either.
    PonError(std::string(kModificado) + "El registro de cabecera ha sido modificado.");
    return 0;
  }
  unsigned char hmac[16];
  if (!CalculaHmac(cab, sizeof(Cabecera), hmac)) return 0;
  if (std::memcmp(hmac, cab + sizeof(Cabecera), sizeof hmac) != 0) {
    // The first append writes its record before the header: stopped in
    // between, it leaves the header's place as the hole it was (zeros) and
    // the log is missing the record that was being written, not modified.
    if (std::all_of(cab, cab + sizeof cab, [](unsigned char b) { return b == 0; })) {
      const int cola = RevisaCola(fd.fd, static_cast<long long>(kTamCabecera), tam, 1);
      if (cola == -2) return -2;
      if (cola == 1) return 0;
    }
    PonError(std::string(kModificado) + "El registro de cabecera ha sido modificado.");
    return 0;
  }
  Cabecera c;
  std::memcpy(&c, cab, sizeof c);
  if (cabecera) *cabecera = c;

  // Records are read in large blocks: a check of the whole log reads it once.
  constexpr std::size_t kPorBloque = 3084;  // about 1 MB
  std::vector<unsigned char> bloque;
  long long posicion = static_cast<long long>(kTamCabecera);
  const long long total = c.registros > 0 ? c.registros : 0;
  long long n = 0;
  while (n < total) {
    const std::size_t enBloque = static_cast<std::size_t>(std::min<long long>(kPorBloque, total - n));
    bloque.resize(enBloque * kTamRegistro);
    const bool ok = LeeTodo(fd.fd, bloque.data(), bloque.size(), posicion, &leidos);
    const int errorLectura = ok ? 0 : errno;
    const std::size_t completos = leidos / kTamRegistro;
    for (std::size_t i = 0; i < completos; ++i, ++n) {
      const unsigned char* p = bloque.data() + i * kTamRegistro;
      const auto* registro = reinterpret_cast<const Log*>(p);
      if (desde != nullptr && MomentoRegistro(*registro) < *desde) continue;
      if (!CalculaHmac(p, offsetof(Log, hmac), hmac)) return -2;
      // Record n carries sequence n: a record moved, removed or copied
      // inside the file shows here even though its own HMAC holds.
      const bool modificado =
          std::memcmp(hmac, registro->hmac, sizeof hmac) != 0 || registro->secuencia != n + 1;
      if (modificado && primeroModificado && *primeroModificado == 0) *primeroModificado = static_cast<int>(n + 1);
      if (registros) {
        auto* copia = static_cast<Log*>(std::malloc(kTamRegistro));
        if (copia == nullptr) {
          PonError("No se ha podido abrir el fichero de Log. Intentelo más tarde.", ENOMEM);
          return 0;
        }
        std::memcpy(copia, p, kTamRegistro);
        if (modificado && marcar) std::memcpy(copia->hmac, kMarcaModificado, sizeof kMarcaModificado);
        registros->push_back(copia);
      }
    }
    if (completos < enBloque) {
      PonError(std::string(kModificado) + "Faltan registros.", errorLectura);
      return 0;
    }
    posicion += static_cast<long long>(bloque.size());
  }
  if (cola) *cola = RevisaCola(fd.fd, posicion, tam, static_cast<int>(total) + 1);
  return 1;
}

int CSecureLog::RevisaCola(int fd, long long posicion, long long tam, int siguiente) {
  if (posicion >= tam) return 0;
  // An append writes its whole record and only then the header that counts
  // it, so one stopped at any byte (killed, or the machine gone) leaves
  // behind the counted records the beginning of its record or the whole
  // record uncounted; a second one stopped the same way adds another. Each
  // whole one is sound and numbered on; only the last may be cut short.
  Log r;
  auto* p = reinterpret_cast<unsigned char*>(&r);
  for (int n = siguiente; posicion < tam; ++n, posicion += static_cast<long long>(kTamRegistro)) {
    std::size_t leidos = 0;
    if (!LeeTodo(fd, p, kTamRegistro, posicion, &leidos)) {
      PonError(std::string(kModificado) + "Faltan registros.", errno);
      return 1;
    }
    bool sano = leidos < kTamRegistro && PrincipioDeRegistro(p, leidos, n);
    if (leidos == kTamRegistro) {
      unsigned char hmac[16];
      if (!CalculaHmac(p, offsetof(Log, hmac), hmac)) return -2;
      sano = std::memcmp(hmac, r.hmac, sizeof hmac) == 0 && r.secuencia == n;
    }
    if (!sano) {
      PonError(std::string(kModificado) + qz::texto::FormatoC("El registro %d de Log ha sido modificado.", n));
      return -1;
    }
  }
  PonError(std::string(kModificado) + "Faltan registros.");
  return 1;
}

int CSecureLog::slRetornaLog(const std::time_t* desde, Cabecera* cabecera, std::vector<Log*>* registros) {
  const int r = LeeLog(desde, cabecera, registros, true, nullptr, nullptr);
  return r == 1 ? 1 : 0;
}

int CSecureLog::slCompruebaIntegridad() {
  Cabecera c{};
  int modificado = 0;
  int cola = 0;
  const int r = LeeLog(nullptr, &c, nullptr, false, &modificado, &cola);
  if (r == -2) return 0;
  if (r != 1) return -1;
  if (modificado > 0) {
    PonError(std::string(kModificado) + qz::texto::FormatoC("El registro %d de Log ha sido modificado.", modificado));
    return -1;
  }
  // Bytes behind the last counted record: an append that stopped part way
  // (records missing) or bytes the log did not write (the first of them
  // named as the record that follows); the error says which.
  if (cola == -2) return 0;
  if (cola != 0) return -1;
  return c.registros;
}
