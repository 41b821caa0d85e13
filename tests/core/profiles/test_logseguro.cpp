#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "platform/mensajes.h"
#include "tests/core/profiles/procesos_prueba.h"
#include "tests/core/profiles/umask_prueba.h"
#include "tests/support/colas_prueba.h"
#include "tests/support/cuerpos.h"
#include "tests/support/instalacion.h"
#include "tests/support/mensajes_prueba.h"

using qz::prueba::GuionMensajes;
using qz::prueba::InstalacionTemporal;
using qz::prueba::UmaskPrueba;

namespace {

constexpr std::size_t kCab = 40;
constexpr std::size_t kReg = 340;
const std::string kModificado = "Atención, el log ha sido modificado externamente.\n";

std::string Bytes(const InstalacionTemporal& inst) { return inst.Lee(inst.Perfiles() + "/userqz.log"); }
void PonBytes(const InstalacionTemporal& inst, const std::string& datos) {
  inst.Escribe(inst.Perfiles() + "/userqz.log", datos);
}

std::int32_t Entero(const std::string& d, std::size_t off) {
  std::int32_t v;
  std::memcpy(&v, d.data() + off, 4);
  return v;
}

// The keyed hash as documented: HMAC-MD5 keyed with MD5(password).
std::string HmacEsperado(const std::string& password, const std::string& datos) {
  unsigned char clave[16];
  unsigned int n = 0;
  EVP_Digest(password.data(), password.size(), clave, &n, EVP_md5(), nullptr);
  unsigned char mac[16];
  unsigned int m = 0;
  HMAC(EVP_md5(), clave, 16, reinterpret_cast<const unsigned char*>(datos.data()), datos.size(), mac, &m);
  return std::string(reinterpret_cast<char*>(mac), m);
}

void Escribe(int n, const std::string& prefijo, const char* nombre = "APP") {
  for (int i = 1; i <= n; ++i) {
    CSecureLogQZ log;
    ASSERT_EQ(log.slEscribeLog((prefijo + std::to_string(i)).c_str(), nombre), 1) << log.slDameError();
  }
}

}  // namespace

TEST(LogSeguro, LayoutOfHeaderAndRecordsWithTheirKeyedHashes) {
  InstalacionTemporal inst;
  auto hoy = [] {
    std::time_t ahora = std::time(nullptr);
    std::tm t{};
    localtime_r(&ahora, &t);
    char fecha[11];
    std::strftime(fecha, sizeof fecha, "%Y/%m/%d", &t);
    return std::string(fecha);
  };
  const std::string antes = hoy();
  {
    CSecureLogQZ log;
    ASSERT_EQ(log.slEscribeLog("Firmado por ANA", "NOMINAS"), 1);
  }
  const std::string despues = hoy();
  std::string d = Bytes(inst);
  ASSERT_EQ(d.size(), kCab + kReg) << "first write: header and one record";
  EXPECT_EQ(Entero(d, 0), 1);
  EXPECT_EQ(Entero(d, kCab), 1);

  // Dates and times as "%Y/%m/%d" and "%H:%M:%S" of now; header and record agree.
  const std::string fecha(d.data() + 4);
  EXPECT_TRUE(fecha == antes || fecha == despues) << fecha;
  EXPECT_EQ(std::string(d.data() + 4, 20), std::string(d.data() + kCab + 4, 20));
  EXPECT_EQ(d[14], '\0');
  EXPECT_EQ(std::string(d.data() + 15).size(), 8u);
  EXPECT_EQ(std::string(d.data() + kCab + 24), "NOMINAS");
  EXPECT_EQ(std::string(d.data() + kCab + 24 + 25), "Firmado por ANA");

  const std::string clave = "Qz3LgVr7Tn1";
  EXPECT_EQ(d.substr(24, 16), HmacEsperado(clave, d.substr(0, 24)));
  EXPECT_EQ(d.substr(kCab + 324, 16), HmacEsperado(clave, d.substr(kCab, 324)));

  Escribe(2, "otro ");
  d = Bytes(inst);
  ASSERT_EQ(d.size(), kCab + 3 * kReg);
  EXPECT_EQ(Entero(d, 0), 3);
  for (int n = 1; n <= 3; ++n) EXPECT_EQ(Entero(d, kCab + (n - 1) * kReg), n);
  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), 3);
  EXPECT_STREQ(log.slDameError(), "Ok");
}

TEST(LogSeguro, PasswordComesFromTheRegistrySetting) {
  InstalacionTemporal inst;
  Escribe(1, "con la clave de serie ");
  qz::registro::EscribeCadena(qz::registro::kClaveQuillexQZ, "ClaveLogSeguro", "otra-clave-propia");
  {
    CSecureLogQZ log;
    EXPECT_EQ(log.slCompruebaIntegridad(), -1) << "a log keyed otherwise does not verify";
    EXPECT_EQ(log.slDameError(), kModificado + "El registro de cabecera ha sido modificado.");
  }
  std::remove((inst.Perfiles() + "/userqz.log").c_str());
  Escribe(2, "con la clave propia ");
  const std::string d = Bytes(inst);
  EXPECT_EQ(d.substr(24, 16), HmacEsperado("otra-clave-propia", d.substr(0, 24)));
  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), 2);
}

TEST(LogSeguro, NameAndTextAreCutToTheirFields) {
  InstalacionTemporal inst;
  const std::string largo(300, 'x');
  const std::string nombre(30, 'N');
  CSecureLogQZ log;
  ASSERT_EQ(log.slEscribeLog(largo.c_str(), nombre.c_str()), 1);
  EXPECT_EQ(log.slEscribeLog("", "APP"), 0) << "an empty text writes nothing";
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(cab.registros, 1);
  EXPECT_EQ(CSecureLogQZ::slNombre(*regs[0]), std::string(24, 'N'));
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[0]), std::string(275, 'x'));
  EXPECT_EQ(regs[0]->datos[299], 'x') << "the text fills the payload without a NUL";
  CSecureLog::slLiberaRegistros(regs);
}

// Whatever record carries a file's name, a byte a reader would take for a C1
// control (a terminal's OSC), in cp1252 or in UTF-8, is kept as "\xNN";
// the record's line breaks and a UTF-8 letter whose bytes hold such a
// value ("\xc3\x81", Á) stay as they are.
TEST(LogSeguro, ARecordNeverHoldsAC1Control) {
  InstalacionTemporal inst;
  CSecureLogQZ log;
  ASSERT_EQ(log.slEscribeLog("ANA ha firmado el fichero EXTRA\x9d.TXT\ny \xc2\x9b\xc3\x81LVAREZ.TXT", "APP"), 1);
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[0]),
            "ANA ha firmado el fichero EXTRA\\x9d.TXT\ny \\xc2\\x9b\xc3\x81LVAREZ.TXT");
  CSecureLog::slLiberaRegistros(regs);
}

// A long text is escaped first and then cut to the record's 275 bytes: the
// record keeps the longest start of the escaped text that ends between
// whole pieces, never half an escape ("\x9" of "\x9d") nor half a UTF-8
// character, and loses no more of the end than the escapes push out.
TEST(LogSeguro, ALongRecordKeepsTheLongestStartOfWholeEscapesAndCharacters) {
  const auto x = [](std::size_t n) { return std::string(n, 'x'); };
  const struct {
    const char* caso;
    std::string texto;
    std::string guardado;
  } casos[] = {
      {"a cp1252 control whose escape does not fit", x(272) + "\x9d" + "yy", x(272)},
      {"the escapes that fit, not the next one", x(260) + "\x9d\x9d\x9d\x9d\x9d", x(260) + "\\x9d\\x9d\\x9d"},
      {"a UTF-8 control whose escape does not fit", x(268) + "\xc2\x9b" + "z", x(268)},
      {"the text after an escape fills the field", x(266) + "\xc2\x9b" + "zzzz", x(266) + "\\xc2\\x9b" + "z"},
      {"a UTF-8 letter at the end", x(274) + "\xc3\x81", x(274)},
      {"a UTF-8 letter after an escape", x(270) + "\x9d" + "\xc3\x81", x(270) + "\\x9d"},
  };
  for (const auto& c : casos) {
    SCOPED_TRACE(c.caso);
    InstalacionTemporal inst;
    CSecureLogQZ log;
    ASSERT_EQ(log.slEscribeLog(c.texto.c_str(), "APP"), 1) << log.slDameError();
    CSecureLog::Cabecera cab{};
    std::vector<CSecureLog::Log*> regs;
    ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
    ASSERT_EQ(regs.size(), 1u);
    EXPECT_EQ(CSecureLogQZ::slTexto(*regs[0]), c.guardado);
    CSecureLog::slLiberaRegistros(regs);
  }
}

TEST(LogSeguro, ReaderFiltersByNameAndMoment) {
  InstalacionTemporal inst;
  Escribe(2, "nominas ", "NOMINAS");
  Escribe(1, "proveedores ", "PROVEEDORES");
  CSecureLogQZ log;
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog("NOMINAS", nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[1]), "nominas 2");
  EXPECT_EQ(cab.registros, 3);

  // The last record's own second keeps it; one second later drops every record.
  std::tm t{};
  CSecureLog::Log* ultimo = regs[1];
  std::sscanf(ultimo->fecha, "%d/%d/%d", &t.tm_year, &t.tm_mon, &t.tm_mday);
  std::sscanf(ultimo->hora, "%d:%d:%d", &t.tm_hour, &t.tm_min, &t.tm_sec);
  t.tm_year -= 1900;
  t.tm_mon -= 1;
  t.tm_isdst = -1;
  std::time_t momento = std::mktime(&t);
  CSecureLog::slLiberaRegistros(regs);
  ASSERT_EQ(log.slRetornaLog(nullptr, &momento, &cab, &regs), 1);
  EXPECT_GE(regs.size(), 1u);
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs.back()), "proveedores 1");
  CSecureLog::slLiberaRegistros(regs);
  momento += 1;
  ASSERT_EQ(log.slRetornaLog(nullptr, &momento, &cab, &regs), 1);
  EXPECT_TRUE(regs.empty());
}

TEST(LogSeguro, EveryTamperIsFoundAndNamed) {
  struct Caso {
    const char* que;
    void (*cambia)(std::string&);
    int retorna;            // slRetornaLog
    std::string error;      // slCompruebaIntegridad's text (and slRetornaLog's when it fails)
  };
  const Caso casos[] = {
      {"header count changed", [](std::string& d) { d[0] = 2; }, 0,
       kModificado + "El registro de cabecera ha sido modificado."},
      {"header date changed", [](std::string& d) { d[6] ^= 1; }, 0,
       kModificado + "El registro de cabecera ha sido modificado."},
      {"text of record 2 changed", [](std::string& d) { d[kCab + kReg + 60] ^= 0x20; }, 1,
       kModificado + "El registro 2 de Log ha sido modificado."},
      {"hash of record 3 changed", [](std::string& d) { d[kCab + 2 * kReg + 330] ^= 1; }, 1,
       kModificado + "El registro 3 de Log ha sido modificado."},
      {"records 1 and 2 swapped",
       [](std::string& d) {
         const std::string r1 = d.substr(kCab, kReg);
         d.replace(kCab, kReg, d.substr(kCab + kReg, kReg));
         d.replace(kCab + kReg, kReg, r1);
       },
       1, kModificado + "El registro 1 de Log ha sido modificado."},
      {"last record cut off", [](std::string& d) { d.resize(kCab + 2 * kReg); }, 0, kModificado + "Faltan registros."},
      {"half of the last record cut off", [](std::string& d) { d.resize(kCab + 2 * kReg + 100); }, 0,
       kModificado + "Faltan registros."},
      {"bytes appended", [](std::string& d) { d += "0123456789"; }, 1,
       kModificado + "El registro 4 de Log ha sido modificado."},
      {"copy of a record appended", [](std::string& d) { d += d.substr(kCab, kReg); }, 1,
       kModificado + "El registro 4 de Log ha sido modificado."},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.que);
    InstalacionTemporal inst;
    Escribe(3, "registro ");
    std::string d = Bytes(inst);
    c.cambia(d);
    PonBytes(inst, d);

    CSecureLogQZ log;
    EXPECT_EQ(log.slCompruebaIntegridad(), -1);
    EXPECT_EQ(log.slDameError(), c.error);

    CSecureLog::Cabecera cab{};
    std::vector<CSecureLog::Log*> regs;
    EXPECT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), c.retorna);
    if (c.retorna == 0) {
      EXPECT_EQ(log.slDameError(), c.error);
    }
    CSecureLog::slLiberaRegistros(regs);
  }
}

TEST(LogSeguro, ReaderMarksRecordsWhoseHashFails) {
  InstalacionTemporal inst;
  Escribe(3, "registro ");
  std::string d = Bytes(inst);
  d[kCab + kReg + 24 + 25 + 9] = '7';  // "registro 2" becomes "registro 7"
  PonBytes(inst, d);

  CSecureLogQZ log;
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 3u);
  EXPECT_FALSE(CSecureLog::slRegistroModificado(regs[0]));
  EXPECT_TRUE(CSecureLog::slRegistroModificado(regs[1]));
  EXPECT_FALSE(CSecureLog::slRegistroModificado(regs[2]));
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[1]), std::string(CSecureLogQZ::kAvisoModificado) + "registro 7");
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[2]), "registro 3");
  CSecureLog::slLiberaRegistros(regs);

  // The base reader marks too, without touching the payload.
  CSecureLog base;
  base.slSeleccionaFichero((inst.Perfiles() + "/userqz.log").c_str());
  ASSERT_EQ(base.slRetornaLog(nullptr, &cab, &regs), 1);
  EXPECT_TRUE(CSecureLog::slRegistroModificado(regs[1]));
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[1]), "registro 7");
  CSecureLog::slLiberaRegistros(regs);
}

TEST(LogSeguro, InterruptedWritesAreRepairedWithoutLosingTheHeader) {
  InstalacionTemporal inst;
  // A file cut inside its header is started anew.
  PonBytes(inst, std::string(20, 'x'));
  Escribe(1, "nuevo ");
  EXPECT_EQ(Bytes(inst).size(), kCab + kReg);

  // A header that counts a record whose write was cut short: the reader
  // reports it missing; the next write puts its record where the torn one
  // began and the log is sound again.
  Escribe(1, "segundo ");
  std::string d = Bytes(inst);
  d.resize(kCab + kReg + 50);
  PonBytes(inst, d);
  {
    CSecureLogQZ log;
    EXPECT_EQ(log.slCompruebaIntegridad(), -1);
    EXPECT_EQ(log.slDameError(), kModificado + "Faltan registros.");
  }
  Escribe(1, "tercero ");
  d = Bytes(inst);
  EXPECT_EQ(d.size(), kCab + 2 * kReg);
  EXPECT_EQ(Entero(d, 0), 2);
  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), 2);
}

// An append stopped at any byte (a kill -9 or a power cut while it writes):
// the record goes in before the header that counts it, so what is left is
// the old header, its records and the beginning of the new record, or the
// whole new record not yet counted. The check says records are missing,
// never that one was modified; the next append makes the log sound again.
// A first append stopped the same way leaves the header not yet written
// (zeros) in front of its record.
TEST(LogSeguro, AnAppendCutAtAnyByteIsAnIncompleteRecordNeverAModifiedOne) {
  struct Caso {
    const char* que;
    int antes;  // records written before the append that is cut
  };
  for (const Caso caso : {Caso{"the fourth record", 3}, Caso{"the first record", 0}}) {
    SCOPED_TRACE(caso.que);
    InstalacionTemporal inst;
    Escribe(caso.antes, "antes ");
    const std::string previo = caso.antes > 0 ? Bytes(inst) : std::string(kCab, '\0');
    Escribe(1, "cortado ");
    const std::string completo = Bytes(inst);
    const std::string nuevo = completo.substr(previo.size());
    ASSERT_EQ(nuevo.size(), kReg);
    for (std::size_t k = 1; k <= kReg; ++k) {
      SCOPED_TRACE("cut after byte " + std::to_string(k) + " of the record");
      PonBytes(inst, previo + nuevo.substr(0, k));
      {
        CSecureLogQZ log;
        EXPECT_EQ(log.slCompruebaIntegridad(), -1);
        EXPECT_EQ(log.slDameError(), kModificado + "Faltan registros.");
      }
      Escribe(1, "siguiente ");
      CSecureLogQZ log;
      EXPECT_EQ(log.slCompruebaIntegridad(), caso.antes + (k == kReg ? 2 : 1)) << log.slDameError();
    }
  }

  // Two appends cut in a row: a whole record not counted and the beginning
  // of the next one.
  InstalacionTemporal inst;
  Escribe(3, "registro ");
  const std::string tres = Bytes(inst);
  Escribe(2, "registro ");
  const std::string cinco = Bytes(inst);
  PonBytes(inst, tres + cinco.substr(kCab + 3 * kReg, kReg + 100));
  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), -1);
  EXPECT_EQ(log.slDameError(), kModificado + "Faltan registros.");
  Escribe(1, "siguiente ");
  EXPECT_EQ(log.slCompruebaIntegridad(), 5) << log.slDameError();
}

// Every single-bit change is still found and named: in the header, in any
// counted record (the last one included), in a whole record the header does
// not count yet, and in the sequence or the date of the beginning of a cut
// record.
TEST(LogSeguro, EveryOneByteChangeIsNamedAlsoNextToACutRecord) {
  InstalacionTemporal inst;
  Escribe(3, "registro ");
  const std::string tres = Bytes(inst);
  Escribe(1, "registro ");
  const std::string cuatro = Bytes(inst);
  // Three counted records, then record 4 whole but not counted.
  const std::string sinContar = tres + cuatro.substr(kCab + 3 * kReg);
  ASSERT_EQ(sinContar.size(), kCab + 4 * kReg);
  const auto nombrado = [](std::size_t byte) {
    return byte < kCab ? kModificado + "El registro de cabecera ha sido modificado."
                       : kModificado + "El registro " + std::to_string((byte - kCab) / kReg + 1) +
                             " de Log ha sido modificado.";
  };
  CSecureLogQZ log;
  for (const std::string* base : {&tres, &sinContar}) {
    for (std::size_t byte = 0; byte < base->size(); ++byte) {
      std::string d = *base;
      d[byte] = static_cast<char>(d[byte] ^ 0x01);
      PonBytes(inst, d);
      ASSERT_EQ(log.slCompruebaIntegridad(), -1) << "byte " << byte << " of " << base->size();
      ASSERT_EQ(log.slDameError(), nombrado(byte)) << "byte " << byte << " of " << base->size();
    }
  }
  // The beginning of a cut record: a sequence that does not follow, a date
  // or time that is not one.
  const std::string cortado = tres + cuatro.substr(kCab + 3 * kReg, 30);
  for (const std::size_t byte : {0u, 1u, 3u, 8u, 14u, 17u, 23u}) {
    std::string d = cortado;
    d[kCab + 3 * kReg + byte] = static_cast<char>(d[kCab + 3 * kReg + byte] ^ 0x40);
    PonBytes(inst, d);
    EXPECT_EQ(log.slCompruebaIntegridad(), -1) << "byte " << byte;
    EXPECT_EQ(log.slDameError(), kModificado + "El registro 4 de Log ha sido modificado.") << "byte " << byte;
  }
}

// Writers killed with SIGKILL at whatever point they had reached: the check
// made right after never says a record was modified (a cut append is
// missing records), no acknowledged record is lost, and the next append
// makes the log sound. Where each kill lands is left to the scheduler; the
// test above covers every byte of the cut deterministically.
TEST(LogSeguro, AWriterKilledAtAnyPointLeavesNoModifiedRecord) {
  InstalacionTemporal inst;
  Escribe(1, "inicio ");
  constexpr int kRondas = 200;
  int escritos = 1;
  int cortados = 0;
  unsigned semilla = 12345;
  for (int ronda = 0; ronda < kRondas; ++ronda) {
    SCOPED_TRACE("round " + std::to_string(ronda));
    int aviso[2];
    ASSERT_EQ(::pipe(aviso), 0);
    const pid_t hijo = qz::prueba::ForkSinHilos();
    ASSERT_GE(hijo, 0);
    if (hijo == 0) {
      ::close(aviso[0]);
      for (int i = 0;; ++i) {
        CSecureLogQZ log;
        if (log.slEscribeLog(("escritor " + std::to_string(i)).c_str(), "APP") != 1) ::_exit(1);
        const char c = 'x';
        if (::write(aviso[1], &c, 1) != 1) ::_exit(2);
      }
    }
    ::close(aviso[1]);
    // Wait for the first acknowledged append, then let it run a little.
    char c;
    const bool avisado = ::read(aviso[0], &c, 1) == 1;
    semilla = semilla * 1103515245u + 12345u;
    if (avisado) ::usleep((semilla >> 16) % 500);
    ::kill(hijo, SIGKILL);
    int estado = 0;
    ASSERT_EQ(::waitpid(hijo, &estado, 0), hijo);
    ASSERT_TRUE(avisado && WIFSIGNALED(estado)) << "the writer failed on its own: " << estado;
    int reconocidos = 1;
    while (::read(aviso[0], &c, 1) == 1) ++reconocidos;
    ::close(aviso[0]);
    escritos += reconocidos;

    CSecureLogQZ log;
    const int n = log.slCompruebaIntegridad();
    if (n == -1) {
      ASSERT_EQ(log.slDameError(), kModificado + "Faltan registros.");
      ++cortados;
    } else {
      ASSERT_GE(n, escritos) << log.slDameError();
      ASSERT_LE(n, escritos + 1);
    }
    Escribe(1, "reparado ");
    ++escritos;
    const int sano = log.slCompruebaIntegridad();
    ASSERT_GE(sano, escritos) << log.slDameError();
    escritos = sano;
  }
  std::printf("%d of %d kills cut an append\n", cortados, kRondas);
}

TEST(LogSeguro, ErrorsOfSelectionFileAndAlgorithm) {
  InstalacionTemporal inst;
  CSecureLog sin;
  unsigned char datos[] = "x";
  EXPECT_EQ(sin.slEscribeLog(datos, 1), 0);
  EXPECT_STREQ(sin.slDameError(), "Primero debe seleccionar un fichero de Log.\n Utilice el método slSeleccionaFichero.");

  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), -1);
  EXPECT_STREQ(log.slDameError(), "No existe el fichero de Log.");
  EXPECT_EQ(log.slDameAlgoritmoHash(), kCalgMd5);

  EXPECT_EQ(log.slPonAlgoritmoHash(32772), 0);  // SHA-1
  EXPECT_STREQ(log.slDameError(), "Algoritmo de Hash invalido.");
  EXPECT_EQ(log.slDameAlgoritmoHash(), kCalgMd5);

  // MD2, which this platform cannot compute, is refused when it is chosen,
  // with the reason: records go on being written with the one before.
  CSecureLogQZ md2;
  EXPECT_EQ(md2.slPonAlgoritmoHash(kCalgMd2), 0);
  EXPECT_STREQ(md2.slDameError(),
               "El algoritmo de Hash MD2 no está disponible en la biblioteca criptográfica de esta máquina: no se "
               "podría grabar ningún registro. Se sigue usando el anterior.");
  EXPECT_EQ(md2.slDameAlgoritmoHash(), kCalgMd5);

  CSecureLogQZ md4;
  ASSERT_EQ(md4.slPonAlgoritmoHash(kCalgMd4), 1);
  ASSERT_EQ(md4.slEscribeLog("texto", "APP"), 1) << md4.slDameError();
  EXPECT_EQ(md4.slCompruebaIntegridad(), 1);
  CSecureLogQZ md5;
  EXPECT_EQ(md5.slCompruebaIntegridad(), -1) << "an MD4 log does not verify as MD5";
}

TEST(LogSeguro, MessageOutputWritesTheLog) {
  InstalacionTemporal inst;
  char texto[] = "Habilitada la aplicación";
  testing::internal::CaptureStdout();
  MuestraMensaje(texto, "NOMINAS", 'A');
  testing::internal::GetCapturedStdout();
  CSecureLogQZ log;
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 1u);
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[0]), "Habilitada la aplicación") << "logged before the accents are folded";
  EXPECT_EQ(CSecureLogQZ::slNombre(*regs[0]), "NOMINAS");
  CSecureLog::slLiberaRegistros(regs);
}

TEST(LogSeguro, UnreadablePathFileSendsTheLogToTheWorkingDirectory) {
  InstalacionTemporal inst;
  inst.Escribe(inst.Instalacion() + "/path", "");
  char texto[] = "mensaje";
  testing::internal::CaptureStdout();
  MuestraMensaje(texto, "APP", 'L');
  const std::string consola = testing::internal::GetCapturedStdout();
  EXPECT_NE(consola.find("No se ha podido leer"), std::string::npos) << "the lookup's own message reaches the console";
  EXPECT_FALSE(qz::ficheros::Existe(inst.Perfiles() + "/userqz.log"));
  const std::string d = inst.Lee(inst.Trabajo() + "/userqz.log");
  ASSERT_EQ(d.size(), kCab + kReg) << "one record: the lookup's message did not come back into the log";
  EXPECT_EQ(std::string(d.data() + kCab + 24 + 25), "mensaje");
  char dir[260];
  CSecureLogQZ log;
  log.slDameDirLog(dir);
  EXPECT_STREQ(dir, "./");
}

// Writers released together: every write succeeds, each record is in the
// log once, in each process's own order, and the log verifies.
TEST(LogSeguro, WritersInSeveralProcessesLoseNothing) {
  struct Caso {
    int procesos;
    int porProceso;
  };
  for (const Caso caso : {Caso{3, 60}, Caso{8, 40}}) {
    SCOPED_TRACE(std::to_string(caso.procesos) + " writers");
    InstalacionTemporal inst;
    const std::vector<int> codigos = qz::prueba::EnProcesos(caso.procesos, [&](int p) {
      int fallos = 0;
      for (int i = 0; i < caso.porProceso; ++i) {
        CSecureLogQZ log;
        const std::string t = "proceso " + std::to_string(p) + " registro " + std::to_string(i);
        if (log.slEscribeLog(t.c_str(), "CONCURRENTE") != 1) ++fallos;
      }
      return fallos == 0 ? 0 : 1;
    });
    EXPECT_EQ(codigos, std::vector<int>(static_cast<std::size_t>(caso.procesos), 0))
        << "every write of every process succeeded";

    CSecureLogQZ log;
    EXPECT_EQ(log.slCompruebaIntegridad(), caso.procesos * caso.porProceso) << log.slDameError();
    CSecureLog::Cabecera cab{};
    std::vector<CSecureLog::Log*> regs;
    ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
    std::map<std::string, int> vistos;
    std::vector<int> ultimo(static_cast<std::size_t>(caso.procesos), -1);
    for (std::size_t i = 0; i < regs.size(); ++i) {
      EXPECT_EQ(regs[i]->secuencia, static_cast<int>(i + 1));
      const std::string t = CSecureLogQZ::slTexto(*regs[i]);
      ++vistos[t];
      int p = -1, n = -1;
      ASSERT_EQ(std::sscanf(t.c_str(), "proceso %d registro %d", &p, &n), 2);
      ASSERT_TRUE(p >= 0 && p < caso.procesos);
      EXPECT_EQ(n, ultimo[static_cast<std::size_t>(p)] + 1) << "each process's records in its own order";
      ultimo[static_cast<std::size_t>(p)] = n;
    }
    CSecureLog::slLiberaRegistros(regs);
    EXPECT_EQ(vistos.size(), static_cast<std::size_t>(caso.procesos * caso.porProceso)) << "each record exactly once";
  }
}

// A disk that fills up during an append: the write that fails may be the
// record's or the header's, and may leave part of its bytes behind. The
// append returns 0 with the write's error and the file is left byte for
// byte as it was, so the check says what it said before (a sound log stays
// sound: nothing looks removed or added). The next append once there is
// space again goes through.
TEST(LogSeguro, AnAppendThatFindsTheDiskFullLeavesTheLogAsItWas) {
  struct Caso {
    const char* que;
    int registros;        // written before
    bool ultimoCortado;   // the last of them cut short, as by a crash
    int escrituraQueFalla;
    int despues;          // what the check gives after the next append
  };
  const Caso casos[] = {
      {"the record fails", 3, false, 1, 4},
      {"the header fails", 3, false, 2, 4},
      {"the record fails over a torn one", 3, true, 1, 3},
      {"the header fails over a torn one", 3, true, 2, 3},
      {"the first record of a new log fails", 0, false, 1, 1},
      {"the first header of a new log fails", 0, false, 2, 1},
  };
  for (const Caso& caso : casos) {
    SCOPED_TRACE(caso.que);
    InstalacionTemporal inst;
    Escribe(caso.registros, "antes ");
    if (caso.ultimoCortado) {
      std::string d = Bytes(inst);
      d.resize(d.size() - kReg + 50);
      PonBytes(inst, d);
    }
    const bool existia = qz::ficheros::Existe(inst.Perfiles() + "/userqz.log");
    const std::string bytesAntes = existia ? Bytes(inst) : std::string();
    CSecureLogQZ comprobador;
    const int integridadAntes = comprobador.slCompruebaIntegridad();
    const std::string errorAntes = comprobador.slDameError();

    qz::ficheros::FallaEscrituraParaPrueba(caso.escrituraQueFalla, ENOSPC);
    {
      GuionMensajes guion;
      guion.Espera("el registro de APP: \"sin espacio\".");
      CSecureLogQZ log;
      EXPECT_EQ(log.slEscribeLog("sin espacio", "APP"), 0);
      EXPECT_EQ(std::string(log.slDameError()),
                "No se ha podido escribir en el fichero " + inst.Perfiles() + "/userqz.log.\n" +
                    qz::texto::TextoErrno(ENOSPC));
    }
    qz::ficheros::FallaEscrituraParaPrueba(0, 0);
    if (existia) {
      EXPECT_TRUE(Bytes(inst) == bytesAntes) << "the file is as it was";
    }
    CSecureLogQZ despues;
    EXPECT_EQ(despues.slCompruebaIntegridad(), integridadAntes);
    EXPECT_EQ(std::string(despues.slDameError()), errorAntes);

    Escribe(1, "con espacio ");
    EXPECT_EQ(despues.slCompruebaIntegridad(), caso.despues) << despues.slDameError();
  }
}

mode_t ModoLog(const InstalacionTemporal& inst) {
  struct stat st {};
  EXPECT_EQ(::stat((inst.Perfiles() + "/userqz.log").c_str(), &st), 0);
  return st.st_mode & 07777;
}

// Every member's program appends to the log: made in the shared profiles
// directory (its group may write there) it is the group's to write, and
// nobody else's, whatever the umask of the program that made it; elsewhere
// it keeps its creator's.
TEST(LogSeguro, TheLogMadeInTheSharedProfilesDirectoryIsTheGroupsToWrite) {
  const UmaskPrueba umask(022);
  for (const mode_t modo : {02770, 0755}) {
    SCOPED_TRACE(modo);
    InstalacionTemporal inst;
    ASSERT_EQ(::chmod(inst.Perfiles().c_str(), modo), 0);
    Escribe(1, "primero ");
    EXPECT_EQ(ModoLog(inst), modo == 02770 ? 0660u : 0644u);
    // An existing log is left as it is.
    ASSERT_EQ(::chmod((inst.Perfiles() + "/userqz.log").c_str(), 0640), 0);
    Escribe(1, "segundo ");
    EXPECT_EQ(ModoLog(inst), 0640u);
  }
}

// A record that cannot be written is said (the message seam: standard
// error, the server's log or a box), once until a record is written again.
TEST(LogSeguro, ALostRecordIsToldOnceUntilOneIsWrittenAgain) {
  InstalacionTemporal inst;
  Escribe(1, "antes ");
  const std::string fichero = inst.Perfiles() + "/userqz.log";
  {
    GuionMensajes guion;
    guion.Espera("No se ha podido grabar en el log seguro \"" + fichero +
                 "\" el registro de APP: \"perdido 1\".\nNo se ha podido escribir en el fichero " + fichero + ".\n" +
                 qz::texto::TextoErrno(ENOSPC) + "\nMientras no se corrija, tampoco se grabarán los siguientes.");
    for (int i = 1; i <= 3; ++i) {
      qz::ficheros::FallaEscrituraParaPrueba(1, ENOSPC);
      CSecureLogQZ log;
      EXPECT_EQ(log.slEscribeLog(("perdido " + std::to_string(i)).c_str(), "APP"), 0);
    }
  }
  qz::ficheros::FallaEscrituraParaPrueba(0, 0);
  Escribe(1, "de nuevo ");
  {
    GuionMensajes guion;
    guion.Espera("el registro de APP: \"perdido otra vez\".");
    qz::ficheros::FallaEscrituraParaPrueba(1, ENOSPC);
    CSecureLogQZ log;
    EXPECT_EQ(log.slEscribeLog("perdido otra vez", "APP"), 0);
  }
  qz::ficheros::FallaEscrituraParaPrueba(0, 0);
  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), 2);
}

// The operator's steps with AdminQZ run as root: the log is made by root
// (umask 022) in the profiles directory of the services' account's group
// (2770), then the directory is given to the account (chown -R). A member
// of the group still appends to it; an account outside the group cannot,
// and its program says so instead of going on as if written.
TEST(LogSeguro, AMemberOfTheGroupAppendsToTheLogRootMade) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root: makes temporary accounts";
  InstalacionTemporal inst;
  qz::prueba::CuentaTemporal cuenta("qzlogcta"), miembro("qzlogmie"), ajeno("qzlogaje");
  ASSERT_TRUE(cuenta.Creada() && miembro.Creada() && ajeno.Creada()) << "useradd";
  ASSERT_EQ(::chmod(inst.Raiz().c_str(), 0755), 0);
  ASSERT_EQ(::chown(inst.Perfiles().c_str(), 0, cuenta.Gid()), 0);
  ASSERT_EQ(::chmod(inst.Perfiles().c_str(), 02770), 0);
  {
    const UmaskPrueba umask(022);
    Escribe(1, "root ");
  }
  for (const std::string& ruta : {inst.Perfiles(), inst.Perfiles() + "/userqz.log"})
    ASSERT_EQ(::chown(ruta.c_str(), cuenta.Uid(), cuenta.Gid()), 0);

  // 0 written; 1 not written and told; 2 not written and not told.
  const auto escribe = [](uid_t uid, gid_t grupo, const char* texto) {
    const pid_t hijo = qz::prueba::ForkSinHilos();
    if (hijo == 0) {
      if (::setgroups(1, &grupo) != 0 || ::setgid(grupo) != 0 || ::setuid(uid) != 0) ::_exit(100);
      qz::SumideroGuionado avisos;
      avisos.PermiteOtros(true);
      qz::InstalaSumideroMensajes(&avisos);
      CSecureLogQZ log;
      if (log.slEscribeLog(texto, "APP") == 1) ::_exit(0);
      const auto recibidos = avisos.Recibidos();
      ::_exit(recibidos.size() == 1 && recibidos[0].texto.find("No se ha podido grabar en el log seguro") == 0 ? 1 : 2);
    }
    int estado = 0;
    ::waitpid(hijo, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
  };
  EXPECT_EQ(escribe(miembro.Uid(), cuenta.Gid(), "el miembro firma"), 0);
  EXPECT_EQ(escribe(ajeno.Uid(), ajeno.Gid(), "un ajeno"), 1);

  CSecureLogQZ log;
  EXPECT_EQ(log.slCompruebaIntegridad(), 2) << log.slDameError();
  CSecureLog::Cabecera cab{};
  std::vector<CSecureLog::Log*> regs;
  ASSERT_EQ(log.slRetornaLog(nullptr, nullptr, &cab, &regs), 1);
  ASSERT_EQ(regs.size(), 2u);
  EXPECT_EQ(CSecureLogQZ::slTexto(*regs[1]), "el miembro firma");
  CSecureLog::slLiberaRegistros(regs);
}
