// Pieces the source files of the file-tasks class share among themselves.
#pragma once

#include <sys/stat.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/common/TareasFicherosSEPA.h"

namespace qz::formatos::detalle {

// The rows of the logical-file boundary table, in the order they are tried.
enum class FilaLimite {
  Sepa3414,
  Sepa19,
  Embargos,
  PagosDomiciliados,
  Santander,
  Sabadell,
  Unico,
  Bnp,
  EuroBbva,
  CaixaBank,
  Bankinter,
  Confirming341,
  Consignaciones,
  Bankia,
  Bbva,
  Banesto,
  Otra,
};

FilaLimite ClasificaLimite(std::string_view norma);

// Character classes of the "C" locale, whatever locale the process set.
inline bool EsDigito(char c) { return c >= '0' && c <= '9'; }
inline bool EsBlanco(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The boundary keys lie within the first kPrefijoLimite characters, so the
// count needs only that much of an EBCDIC record converted.
inline constexpr std::size_t kPrefijoLimite = 180;

// Boundary test of a record of `longitud` characters. When the row names the
// exact sub-norm, *refinada receives it.
bool EsLimite(FilaLimite fila, const char* registro, std::size_t longitud, int tipo, std::string* refinada);

// The system's text for an errno value: the platform's Spanish text where it
// has one, else the C runtime's.
std::string TextoSistema(int numero);

// "No se ha podido abrir/crear en modo escritura el fichero <ruta>: <the
// system's text>." (one full stop, whether the text brings its own or not).
std::string NoSeHaPodidoEscribir(const std::string& ruta, int numero);

// Writes or appends `texto` to a file; false with errno set on failure.
bool EscribeTexto(const std::string& ruta, std::string_view texto, bool anadir);
// The same (never appending) for a text handed over in chunks.
bool EscribeTexto(const std::string& ruta, const std::function<void(const std::function<void(std::string_view)>&)>& texto);

// TMP.MV in the current directory (`actual`, its path), made when it is
// missing. The current directory is often an application's, where every
// member may write: a link or a file put at that name is never followed nor
// taken for the directory, and one made there is the group's. Its path, or
// empty with the errno value in *error.
std::string CreaDirectorioMovilidad(const std::string& actual, int* error);

// "VuelcaInforme.log" in the current directory: one line per problem.
void EscribeLogInforme(const std::string& texto, bool vaciar);

// Whether an amount field holds a number: blanks, an optional sign and
// digits, then blanks (the line end of a short last record). An all-blank
// field counts as no amount; anything else (letters, EBCDIC digits read as
// plain text) is no number at all.
bool EsCampoImporte(std::string_view campo);

// Amount in cents to "%.2f" text, exactly.
std::string CentimosATexto(std::int64_t centimos);

}  // namespace qz::formatos::detalle

// The logical files found by the last successful count of a file, and what
// identifies that file, so that positioning and totals seek instead of
// reading from the start again.
struct CTareasFicherosSEPA::Mapa {
  struct Tramo {
    off_t primero = -1;  // offset of the logical file's first record
    off_t ultimo = -1;   // offset of its last record
    int numeroUltimo = 0;  // the record number of its last record
  };
  bool valido = false;
  dev_t dispositivo = 0;
  ino_t nodo = 0;
  off_t tamano = 0;
  struct timespec modificado {};
  int tamanoBuffer = 0;
  char esAscii = 1;
  qz::formatos::detalle::FilaLimite fila = qz::formatos::detalle::FilaLimite::Otra;
  std::vector<Tramo> tramos;
  // The file is the one counted, unchanged since.
  bool Identifica(const struct stat& st) const {
    return dispositivo == st.st_dev && nodo == st.st_ino && tamano == st.st_size &&
           modificado.tv_sec == st.st_mtim.tv_sec && modificado.tv_nsec == st.st_mtim.tv_nsec;
  }
  // Buffer of the streams the class opens itself.
  std::unique_ptr<char[]> bufferFlujo;
};

template <typename F, typename T>
T CTareasFicherosSEPA::Protege(F&& accion, T valorError) {
  try {
    return accion();
  } catch (const FinProceso& fin) {
    ultimoCodigoFin_ = fin.Codigo();
    CierraFichero();
    // A viewer program's main ends the process with the code.
    if (ModoVisor()) throw;
    return valorError;
  }
}
