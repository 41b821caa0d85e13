// Installation directory, profiles directory and the viewer list.
#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>

#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

// Shared by all objects in the process, so the notice about an unopened viewer list shows once per
// run, not once per object.
std::atomic<bool> g_falloAperturaNotificado{false};

constexpr const char* kDirectorioActual = "./";
constexpr const char* kVisualizadores = "visualizadores.txt";

// strncpy writes no terminator when the source fills the space, so the last byte is set by hand. A
// text of 300 characters keeps its first 259.
void Copia(char (&destino)[260], const std::string& origen) {
  std::strncpy(destino, origen.c_str(), sizeof destino - 1);
  destino[sizeof destino - 1] = '\0';
}

// Both kinds of slash count, since the directory may come from the registry or from a hand-edited
// file. The length test keeps s[n - 1] inside an empty string.
bool TerminaEnSeparador(const char* s) {
  const std::size_t n = std::strlen(s);
  return n > 0 && (s[n - 1] == '/' || s[n - 1] == '\\');
}

// Zero stands for a failure without a system error, such as an empty "path" file.
std::string TextoErrorC(int numero) { return numero == 0 ? "No error" : qz::texto::TextoErrno(numero); }

// The "path" file holds the directory without a line end; one left there by
// an editor is not part of the name.
std::string QuitaFinDeLinea(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

// What the platform refuses to open at "path" (a link where others may
// write, a FIFO or device, a hard-linked file): something is there but it
// is no file of the installation, so it is an error to report, not the
// missing file that sends the programs to the current directory.
bool EsRechazo(int numero) { return numero == ELOOP || numero == EINVAL || numero == EMLINK; }

// Reads at most 259 characters of the first line of `ruta`. False with errno
// set when nothing can be read.
bool LeePrimeraLinea(std::FILE* f, std::string& linea) {
  char buf[260];
  // At end of file fgets returns null without setting errno; clearing it first keeps an older
  // error out of the message the caller builds.
  errno = 0;
  if (std::fgets(buf, sizeof buf, f) == nullptr) return false;
  linea = QuitaFinDeLinea(buf);
  if (linea.empty()) {
    // A blank first line counts as a failure, but not a system one, so the caller reports "No
    // error" as the cause.
    errno = 0;
    return false;
  }
  return true;
}

// Makes the profiles directory `ruta` an administrator names, not the ones
// above it, in its parent opened under the rule for shared directories (the
// group's rights there). *creado tells whether it was made; an existing
// directory is no error. 0 or an errno value.
int CreaDirectorioPerfiles(std::string ruta, bool& creado) {
  creado = false;
  while (ruta.size() > 1 && ruta.back() == '/') ruta.pop_back();
  // An empty name is reported as ENOENT, so ModificaPath shows its error box instead of trying to
  // create something.
  if (ruta.empty()) return ENOENT;
  const std::string nombre = qz::ficheros::NombreDeRuta(ruta);
  // These names stand for directories that already exist, so there is nothing to make.
  if (ruta == "/" || nombre == "." || nombre == "..") return 0;
  const std::string padre = qz::ficheros::DirectorioDeRuta(ruta);
  int e = 0;
  // A plain name such as "perfiles" has no parent part and is made in the current directory.
  const qz::ficheros::Directorio dir =
      padre.empty() ? qz::ficheros::Directorio::Actual(&e) : qz::ficheros::Directorio::Abre(padre, &e);
  if (!dir.Abierto()) return e;
  const qz::ficheros::Directorio hecho = dir.CreaSubdirectorio(nombre, &e, &creado);
  return e;
}

}  // namespace

CPerfilesQZ::CPerfilesQZ() {
  m_szPath[0] = '\0';
  // An empty first character means "not loaded yet": LeePath tests it here, and ModificaPath does
  // the same with m_szFicheroPath.
  m_szDirPerfiles[0] = '\0';
  m_szInstallPath[0] = '\0';
  m_szFicheroPath[0] = '\0';
}

CPerfilesQZ::~CPerfilesQZ() = default;

// exchange sets the flag and returns its old value in one step, so two threads cannot both be told
// they are first.
bool CPerfilesQZ::PrimerFalloApertura() { return !g_falloAperturaNotificado.exchange(true); }

// Returns 0 only when the key is missing; a key without the value gives 1 and an empty text. *ruta
// points into m_installRegistro, so the next call changes what it refers to, and it is left
// untouched on 0.
int CPerfilesQZ::BuscaInstallPath(char** ruta) {
  std::string valor;
  switch (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", valor)) {
    case qz::registro::Resultado::SinClave:
      return 0;
    case qz::registro::Resultado::SinValor:
      valor.clear();
      break;
    case qz::registro::Resultado::Ok:
      // 259 characters and the terminator fill the 260-byte members this text is copied into.
      if (valor.size() > 259) valor.resize(259);
      break;
  }
  m_installRegistro = valor;
  if (ruta) *ruta = m_installRegistro.data();
  return 1;
}

// Finds the profiles directory from the registry's installation or, without one, from the current
// directory. Returns 1 or -1. On -1 m_szDirPerfiles stays empty, so the next call tries again.
int CPerfilesQZ::LeePath() {
  // Once loaded, the directory is reused and later edits of the file go unnoticed by this object.
  if (m_szDirPerfiles[0] != '\0') return 1;
  char* instalacion = nullptr;
  if (BuscaInstallPath(&instalacion) == 1 && instalacion != nullptr && instalacion[0] != '\0') {
    Copia(m_szInstallPath, instalacion);
    std::string fichero = m_szInstallPath;
    if (!TerminaEnSeparador(m_szInstallPath)) fichero += '/';
    fichero += "path";
    std::FILE* f = qz::ficheros::AbreFlujoSinEnlaces(fichero, "r");
    if (f == nullptr && EsRechazo(errno)) {
      MuestraMensaje(qz::texto::FormatoC("No se ha podido leer \"%s\". Causa: %s", fichero.c_str(),
                                         TextoErrorC(errno).c_str()),
                     "", 'A');
      return -1;
    }
    // An installation without a "path" file is valid: profiles are then taken from the current
    // directory, and m_szFicheroPath is not set on this route.
    if (f == nullptr) {
      Copia(m_szDirPerfiles, kDirectorioActual);
      return 1;
    }
    // Set before reading, so that ModificaPath can still rewrite a file whose content turns out to
    // be unusable.
    Copia(m_szFicheroPath, fichero);
    std::string linea;
    if (!LeePrimeraLinea(f, linea)) {
      // The text is built before fclose, which may change errno.
      const std::string texto = qz::texto::FormatoC("No se ha podido leer \"%s\". Causa: %s", fichero.c_str(),
                                                    TextoErrorC(errno).c_str());
      std::fclose(f);
      MuestraMensaje(texto, "", 'A');
      return -1;
    }
    Copia(m_szDirPerfiles, linea);
    std::fclose(f);
    return 1;
  }

  std::FILE* f = qz::ficheros::AbreFlujoEnActual("path", "r");
  if (f == nullptr && EsRechazo(errno)) {
    const std::string texto = qz::texto::FormatoC("No se ha podido leer \"%s\". Causa: %s", "",
                                                  TextoErrorC(errno).c_str());
    Copia(m_szInstallPath, kDirectorioActual);
    MuestraMensaje(texto, "", 'A');
    return -1;
  }
  if (f == nullptr) {
    Copia(m_szInstallPath, kDirectorioActual);
    Copia(m_szDirPerfiles, kDirectorioActual);
    return 1;
  }
  std::string linea;
  if (!LeePrimeraLinea(f, linea)) {
    const std::string texto = qz::texto::FormatoC("No se ha podido leer \"%s\". Causa: %s", "",
                                                  TextoErrorC(errno).c_str());
    Copia(m_szInstallPath, kDirectorioActual);
    std::fclose(f);
    MuestraMensaje(texto, "", 'A');
    return -1;
  }
  Copia(m_szDirPerfiles, linea);
  Copia(m_szInstallPath, kDirectorioActual);
  Copia(m_szFicheroPath, "path");
  std::fclose(f);
  return 1;
}

// Leaves the result in m_szPath. A null name gives the directory itself, ending in a separator.
int CPerfilesQZ::ConstruyePath(const char* nombre) {
  m_szPath[0] = '\0';
  if (LeePath() != 1) return 0;
  std::string r = m_szDirPerfiles;
  if (!TerminaEnSeparador(m_szDirPerfiles)) r += '/';
  r += nombre ? nombre : "";
  // A longer path is refused, not cut, because a cut one could name another file. With a
  // 250-character directory, "/" and a 9-character name make 260, so the answer is 0 and m_szPath
  // stays empty.
  if (r.size() > 259) return 0;
  Copia(m_szPath, r);
  return 1;
}

// Needs an earlier LeePath that found the file. Returns 0 without one, -2 for a full disk or I/O
// error, -3 for other write failures and 1 once the file is written, even if the directory could
// not be created.
int CPerfilesQZ::ModificaPath(const char* dir) {
  if (m_szFicheroPath[0] == '\0') {
    qz::CuadroMensaje("¡No se ha encontrado el fichero \"path\" de la instalación!", qz::TipoMensaje::Stop);
    return 0;
  }
  const std::string nuevo = dir ? dir : "";
  // The file is replaced whole (written beside it and renamed), so a failed
  // write never leaves the installation without its profiles directory.
  if (::access(m_szFicheroPath, W_OK) != 0 && errno != ENOENT) return -3;
  int error = 0;
  if (!qz::ficheros::EscribeAtomico(m_szFicheroPath, nuevo, &error)) return error == ENOSPC || error == EIO ? -2 : -3;
  // Memory changes only after the file does, so a failed write leaves this object on the old
  // directory.
  Copia(m_szDirPerfiles, nuevo);

  bool creado = false;
  const int e = CreaDirectorioPerfiles(nuevo, creado);
  if (creado) {
    qz::CuadroMensaje("Se ha creado el directorio " + nuevo, qz::TipoMensaje::Informacion);
  } else if (e != 0) {
    const std::string texto = qz::texto::FormatoC(
        "No se ha podido crear el directorio: %s\n\nCausa: %s\n\nCompruebe que existen la unidad y los "
        "directorios intermedios.",
        nuevo.c_str(), TextoErrorC(e).c_str());
    qz::CuadroMensaje(texto, qz::TipoMensaje::Stop);
  }
  return 1;
}

// Returns 1 with the lines appended to `lineas`, 0 when the list cannot be located or opened, -1
// when it is a directory or fails on reading, and -2 when it is empty.
int CPerfilesQZ::LeeLineasVisualizadores(std::vector<std::string>& lineas, bool avisaVacio) {
  if (LeePath() != 1) return 0;
  std::string fichero = m_szInstallPath;
  if (!TerminaEnSeparador(m_szInstallPath)) fichero += '/';
  fichero += kVisualizadores;
  std::string datos;
  int error = 0;
  if (!qz::ficheros::LeeFichero(fichero, datos, &error)) {
    if (error == EISDIR || error == EIO) {
      qz::CuadroMensaje(TextoErrorC(error), qz::TipoMensaje::Stop);
      return -1;
    }
    // Only this notice is limited to once per run; the errors above are shown on each call.
    if (PrimerFalloApertura()) {
      MuestraMensaje(qz::texto::FormatoC("No se ha podido abrir \"%s\". Causa: %s", fichero.c_str(),
                                         TextoErrorC(error).c_str()),
                     "", 'A');
    }
    return 0;
  }
  if (datos.empty()) {
    if (avisaVacio)
      qz::CuadroMensaje("Error: fichero \"visualizadores.txt\" vacio.", qz::TipoMensaje::Informacion);
    return -2;
  }
  // "a,b\r\nc" gives "a,b" and "c". A final line end adds no extra line, while a blank line in the
  // middle is kept as an empty string.
  std::size_t ini = 0;
  while (ini < datos.size()) {
    std::size_t fin = datos.find('\n', ini);
    if (fin == std::string::npos) fin = datos.size();
    std::string linea = datos.substr(ini, fin - ini);
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    lineas.push_back(std::move(linea));
    ini = fin + 1;
  }
  return 1;
}

// Passes on the codes of LeeLineasVisualizadores when they are not 1; otherwise returns the count.
// `lista` may be null just to count, and names are appended to what it holds.
int CPerfilesQZ::LeerVisualizadores(const std::string& filtro, std::vector<std::string>* lista) {
  std::vector<std::string> lineas;
  const int r = LeeLineasVisualizadores(lineas, true);
  if (r != 1) return r;
  if (!filtro.empty()) return 0;
  int cuenta = 0;
  for (const std::string& l : lineas) {
    const std::size_t coma = l.find(',');
    // A line without a comma names no viewer.
    if (coma == std::string::npos) continue;
    if (lista) lista->push_back(l.substr(0, coma));
    ++cuenta;
  }
  return cuenta;
}

int CPerfilesQZ::LeerVisualizadores(const std::string& filtro, std::vector<std::string>& lista) {
  return LeerVisualizadores(filtro, &lista);
}

// Works in two directions. With a name, it replaces `programas` with the text after the comma;
// with an empty name, it looks up programas[0] and writes the viewer's name into `nombre`. Returns
// 1 when found.
int CPerfilesQZ::BuscaVisualizador(std::string& nombre, std::vector<std::string>* programas) {
  static const struct {
    const char* viejo;
    const char* nuevo;
  } kRenombrados[] = {
      {"VisorNominasViejo.exe", "VisorNominasNuevo.exe"},
      {"VisorPagosViejo.exe", "VisorPagosNuevo.exe"},
      {"VisorBbva.exe", "SelectorBbva.exe"},
  };
  // Old program names are translated before the search, and the caller's list keeps the new one
  // even if nothing is found.
  if (programas && !programas->empty()) {
    std::string& p0 = (*programas)[0];
    for (const auto& r : kRenombrados) {
      const std::string viejo = r.viejo, nuevo = r.nuevo;
      if (p0 == viejo) {
        p0 = nuevo;
        break;
      }
      // The installation lists its programs without ".exe".
      if (p0 == viejo.substr(0, viejo.size() - 4)) {
        // Dropping four characters from both names keeps the caller's form: "VisorPagosViejo"
        // becomes "VisorPagosNuevo", without the extension.
        p0 = nuevo.substr(0, nuevo.size() - 4);
        break;
      }
    }
  }

  std::vector<std::string> lineas;
  const int r = LeeLineasVisualizadores(lineas, false);
  // An empty file (-2) is not returned: it goes on with no lines and ends as 0, not found.
  if (r == 0 || r == -1) return r;

  std::string respuesta;
  bool encontrada = false;
  for (const std::string& l : lineas) {
    const std::size_t coma = l.find(',');
    if (!nombre.empty()) {
      if (nombre == "<Ninguno>") {
        respuesta = "<Ninguno>";
        encontrada = true;
        break;
      }
      // Only the first nombre.size() characters are compared and the first matching line wins. For
      // "Uno", the line "Uno,visor" answers "visor".
      if (coma != std::string::npos && l.compare(0, nombre.size(), nombre) == 0) {
        respuesta = l.substr(coma + 1);
        encontrada = true;
        break;
      }
    } else {
      if (programas == nullptr || programas->empty()) break;
      const std::string& buscado = (*programas)[0];
      // When the comma ends the line, coma + 1 equals the length, a position compare still accepts
      // without throwing.
      if (coma != std::string::npos && l.compare(coma + 1, buscado.size(), buscado) == 0) {
        nombre = l.substr(0, coma);
        return 1;
      }
    }
  }
  if (!encontrada) return 0;
  // A null list is allowed, for a caller that only asks whether the name exists.
  if (programas) {
    programas->clear();
    programas->push_back(respuesta);
  }
  return 1;
}
