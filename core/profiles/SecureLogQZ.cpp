#include "core/profiles/SecureLogQZ.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "core/profiles/EscritorLogSeguro.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/texto.h"

static_assert(sizeof(CSecureLogQZ::LogQZ) == sizeof(CSecureLog::Log));
static_assert(offsetof(CSecureLogQZ::LogQZ, nombre) == offsetof(CSecureLog::Log, datos));
static_assert(offsetof(CSecureLogQZ::LogQZ, texto) == offsetof(CSecureLog::Log, datos) + 25);
static_assert(offsetof(CSecureLogQZ::LogQZ, hmac) == offsetof(CSecureLog::Log, hmac));

namespace {

// A failed write was told to the user and no record has been written since.
std::atomic<bool> g_falloAvisado{false};

constexpr const char* kFicheroLog = "userqz.log";
constexpr const char* kDirectorioActual = "./";
constexpr std::size_t kTamNombre = 25;
constexpr std::size_t kTamTexto = 275;

// The profiles directory, or empty when it cannot be found. A failure of the
// lookup is reported by LeePath through the message output; when that
// happens while a log record is being written, the nested message goes to
// the console only, so the lookup never calls back into the log.
std::string DirectorioPerfiles() {
  CPerfilesQZ perfiles;
  if (perfiles.LeePath() != 1) return {};
  return perfiles.m_szDirPerfiles;
}

// The length of the piece of `texto` that starts at `i` and is escaped or
// kept whole: a well-formed UTF-8 character (its lead byte says how many
// bytes it takes), else one byte.
std::size_t Pieza(std::string_view texto, std::size_t i) {
  const auto b = static_cast<unsigned char>(texto[i]);
  const std::size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return n > 1 && qz::texto::EsUtf8Valido(texto.substr(i, n)) ? n : 1;
}

// The text a record holds: a file's name may carry a byte a reader of the
// log would take for a C1 control (a terminal's OSC), kept as "\xNN"
// whatever record holds it; the text's own line breaks stay. Escaping
// lengthens the text, and the field is fixed: it keeps as much of the start
// as fits, cut between pieces, so that neither an escape ("\x9d", never
// "\x9") nor a UTF-8 character is ever split.
std::string TextoDelRegistro(const char* textoDado) {
  // Escaping never shortens a piece: what follows this cannot fit.
  const std::string_view texto(textoDado, strnlen(textoDado, kTamTexto + 4));
  std::string r;
  for (std::size_t i = 0; i < texto.size();) {
    const std::size_t n = Pieza(texto, i);
    const std::string pieza = qz::texto::SinC1(texto.substr(i, n));
    if (r.size() + pieza.size() > kTamTexto) break;
    r += pieza;
    i += n;
  }
  return r;
}

// Every MuestraMensaje of every program that links the library writes its
// log half through here.
bool EscribeEnLogSeguro(const char* texto, const char* nombre) {
  CSecureLogQZ log;
  return log.slEscribeLog(texto, nombre) == 1;
}

[[maybe_unused]] const FuncionEscribeLogSeguro g_escritorAnterior = InstalaEscritorLogSeguro(&EscribeEnLogSeguro);

}  // namespace

CSecureLogQZ::CSecureLogQZ() {
  const std::string dir = DirectorioPerfiles();
  if (!dir.empty()) {
    m_dirLog = dir;
    slSeleccionaFichero(qz::ficheros::UneRuta(dir, kFicheroLog).c_str());
  } else {
    m_dirLog = kDirectorioActual;
    slSeleccionaFichero(kFicheroLog);
  }
}

void CSecureLogQZ::slDameDirLog(char* directorio) {
  const std::string dir = DirectorioPerfiles();
  m_dirLog = dir.empty() ? kDirectorioActual : dir;
  if (directorio == nullptr) return;
  std::strncpy(directorio, m_dirLog.c_str(), 259);
  directorio[259] = '\0';
}

int CSecureLogQZ::slLeeLinea(int, LogQZ*) {
  PonError("Ok");
  return 1;
}

int CSecureLogQZ::slEscribeLog(const char* textoDado, const char* nombre) {
  if (textoDado == nullptr || textoDado[0] == '\0') return 0;
  const std::string limpio = TextoDelRegistro(textoDado);
  const char* texto = limpio.c_str();
  unsigned char datos[kTamNombre + kTamTexto] = {};
  if (nombre != nullptr) std::memcpy(datos, nombre, strnlen(nombre, kTamNombre - 1));
  const std::size_t copiados = limpio.size();
  std::memcpy(datos + kTamNombre, texto, copiados);
  std::size_t longitud = kTamNombre + copiados + 1;
  if (longitud > sizeof datos) longitud = sizeof datos;
  const int r = CSecureLog::slEscribeLog(datos, static_cast<int>(longitud));
  if (r == 1) {
    g_falloAvisado = false;
    return r;
  }
  // A record lost is said where the program's user or log sees it (the
  // message seam: standard error, the server's log, a box), once until a
  // record is written again, so that a run of them does not flood a window.
  if (!g_falloAvisado.exchange(true))
    qz::CuadroMensaje(qz::texto::FormatoC("No se ha podido grabar en el log seguro \"%s\" el registro de %s: \"%s\".\n%s\n"
                                          "Mientras no se corrija, tampoco se grabarán los siguientes.",
                                          Fichero().c_str(), nombre != nullptr ? nombre : "",
                                          std::string(texto, copiados).c_str(), slDameError()),
                      qz::TipoMensaje::Aviso);
  return r;
}

std::string CSecureLogQZ::slNombre(const Log& registro) {
  const char* p = reinterpret_cast<const char*>(registro.datos);
  return std::string(p, strnlen(p, kTamNombre));
}

std::string CSecureLogQZ::slTexto(const Log& registro) {
  const char* p = reinterpret_cast<const char*>(registro.datos) + kTamNombre;
  return std::string(p, strnlen(p, kTamTexto));
}

int CSecureLogQZ::slRetornaLog(const char* nombre, const std::time_t* desde, Cabecera* cabecera,
                               std::vector<Log*>* registros) {
  std::vector<Log*> leidos;
  const int r = CSecureLog::slRetornaLog(desde, cabecera, &leidos);
  if (r != 1 && nombre != nullptr) {
    slLiberaRegistros(leidos);
    return 0;
  }
  for (Log* registro : leidos) {
    if (nombre != nullptr && slNombre(*registro) != nombre) {
      std::free(registro);
      continue;
    }
    if (slRegistroModificado(registro)) {
      // Whoever shows the record shows the warning with it.
      const std::string texto = kAvisoModificado + slTexto(*registro);
      char* campo = reinterpret_cast<char*>(registro->datos) + kTamNombre;
      std::memset(campo, 0, kTamTexto);
      std::memcpy(campo, texto.data(), texto.size() < kTamTexto ? texto.size() : kTamTexto);
    }
    if (registros) registros->push_back(registro);
    else std::free(registro);
  }
  return r;
}
