// The tamper-evident log: a header that counts the records, then numbered
// fixed-size records; the header and every record carry a keyed hash (HMAC)
// of their own bytes, so a record edited, inserted or removed outside this
// class is found when the log is read back or checked.
//
// File layout (little-endian, no padding):
//   header, 40 bytes at offset 0:  count (int32), date "%Y/%m/%d" (11 bytes
//     with NUL), time "%H:%M:%S" (9 bytes with NUL), HMAC of bytes 0-23 (16)
//   record n, 340 bytes at 40 + 340 * (n - 1): sequence (int32), date, time,
//     300-byte payload (caller's bytes, zero-filled behind them), HMAC of
//     bytes 0-323 (16)
//
// Writers on several machines share one file: each write waits for a
// whole-file write lock (up to 10 s, then the record is dropped with an
// error), appends one record and then rewrites the header; a write that fails
// leaves the file as it was. A write stopped part way (the writer killed)
// leaves its record, whole or begun, behind the records the header counts:
// the check reports records missing, not modified, and the next write makes
// header and records agree again. Readers wait for a read lock the same way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

// Hash algorithm numbers as the callers know them.
inline constexpr unsigned kCalgMd2 = 32769;
inline constexpr unsigned kCalgMd4 = 32770;
inline constexpr unsigned kCalgMd5 = 32771;

class CSecureLog {
 public:
#pragma pack(push, 1)
  struct Cabecera {
    std::int32_t registros;  // number of records; the sequence of the last one
    char fecha[11];          // date of the last write, "%Y/%m/%d"
    char hora[9];            // time of the last write, "%H:%M:%S"
  };
  struct Log {
    std::int32_t secuencia;  // 1 for the first record, then consecutive
    char fecha[11];
    char hora[9];
    unsigned char datos[300];
    unsigned char hmac[16];
  };
#pragma pack(pop)

  static constexpr std::size_t kTamCabecera = sizeof(Cabecera) + 16;
  static constexpr std::size_t kTamRegistro = sizeof(Log);

  CSecureLog();
  virtual ~CSecureLog();
  CSecureLog(const CSecureLog&) = delete;
  CSecureLog& operator=(const CSecureLog&) = delete;

  // Selects the log file; 1.
  int slSeleccionaFichero(const char* fichero);
  // Appends one record holding the first `longitud` bytes of datos (at most
  // 300); 1, or 0 with the error text set.
  int slEscribeLog(unsigned char* datos, int longitud);
  // Reads the header (its HMAC checked) into *cabecera and appends copies of
  // the records to *registros, in file order; with `desde`, records dated
  // before that local time are skipped. Each copy is a 340-byte block from
  // malloc that the caller frees with free (or slLiberaRegistros). A record
  // whose own HMAC does not verify is handed out marked (slRegistroModificado)
  // rather than as a sound record. 1, or 0 with the error text set (records
  // read before a failure stay in *registros).
  int slRetornaLog(const std::time_t* desde, Cabecera* cabecera, std::vector<Log*>* registros);
  // Checks the header and every record: the number of records, or -1 with
  // the error text naming what was changed (or saying records are missing,
  // as after a write that was stopped part way), or 0 when the HMAC could
  // not be computed.
  int slCompruebaIntegridad();
  const char* slDameError();
  unsigned slDameAlgoritmoHash();
  // Accepts MD2, MD4 and MD5; 1, or 0 with "Algoritmo de Hash invalido.".
  int slPonAlgoritmoHash(unsigned algoritmo);
  int slLeeLinea(int linea, Log* registro);

  // True for a record copy that slRetornaLog marked because its HMAC did not
  // verify.
  static bool slRegistroModificado(const Log* registro);
  // Frees the copies of slRetornaLog and empties the array.
  static void slLiberaRegistros(std::vector<Log*>& registros);

 protected:
  // Sets the error text; with a non-zero errno value its text is appended
  // after "\n".
  void PonError(const std::string& texto, int numeroError = 0);
  const std::string& Fichero() const { return m_fichero; }

 private:
  class Hmac;
  // HMAC of `longitud` bytes into `salida` (16 bytes); false with the error
  // text set.
  bool CalculaHmac(const void* datos, std::size_t longitud, unsigned char* salida);
  // Reads header and records; `marcar` makes records whose HMAC fails come
  // out marked; `primeroModificado` (when given) receives the position of the
  // first such record (0 for none) and `cola` what RevisaCola says of the
  // bytes behind the counted records.
  int LeeLog(const std::time_t* desde, Cabecera* cabecera, std::vector<Log*>* registros, bool marcar,
             int* primeroModificado, int* cola);
  // The bytes of `fd` from `posicion` to `tam`, behind the counted records
  // (the next is number `siguiente`): 0 none; 1 an append that stopped part
  // way, error "Faltan registros."; -1 bytes no append wrote, error naming
  // the first record they spoil; -2 the HMAC could not be computed.
  int RevisaCola(int fd, long long posicion, long long tam, int siguiente);

  unsigned m_algoritmo;
  std::string m_error;
  std::string m_fichero;
  std::unique_ptr<Hmac> m_hmac;
};
