// The file-tasks object: opening a file as a norm, record reading with the
// line rules, messages and the end of the process on fatal errors.
#include "formats/common/TareasFicherosSEPA.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>

#include "formats/common/Ebcdic.h"
#include "formats/common/Interno.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

using qz::formatos::ConvierteEbcdicEnSitio;
using qz::texto::FormatoC;
using qz::texto::TextoErrno;

namespace {

std::atomic<bool> g_modoVisor{false};
std::atomic<bool> g_familiaSepa{false};

// The ".error" files the current run has written to.
std::mutex g_mutexErrores;
std::set<std::string>& ErroresEjecucion() {
  static auto* escritos = new std::set<std::string>;
  return *escritos;
}

qz::TipoMensaje TipoDeNivel(int nivel) {
  switch (nivel) {
    case 2: return qz::TipoMensaje::Pregunta;
    case 3: return qz::TipoMensaje::Stop;
    case 4: return qz::TipoMensaje::Aviso;
    // Level 1, and the levels without an icon, which the seam has no kind for.
    default: return qz::TipoMensaje::Informacion;
  }
}

}  // namespace

namespace qz::formatos::detalle {

std::string TextoSistema(int numero) { return qz::proceso::TextoSistemaDesdeErrno(numero); }

std::string NoSeHaPodidoEscribir(const std::string& ruta, int numero) {
  std::string causa = TextoSistema(numero);
  if (!causa.empty() && causa.back() == '.') causa.pop_back();
  return "No se ha podido abrir/crear en modo escritura el fichero " + ruta + ": " + causa + ".";
}

bool EscribeTexto(const std::string& ruta, std::string_view texto, bool anadir) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(ruta.c_str(), anadir ? "ab" : "wb");
  if (f == nullptr) return false;
  const bool escrito = std::fwrite(texto.data(), 1, texto.size(), f) == texto.size();
  const int error = errno;
  if (std::fclose(f) != 0 || !escrito) {
    errno = escrito ? errno : error;
    return false;
  }
  return true;
}

bool EscribeTexto(const std::string& ruta, const std::function<void(const std::function<void(std::string_view)>&)>& texto) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(ruta.c_str(), "wb");
  if (f == nullptr) return false;
  bool escrito = true;
  int error = 0;
  try {
    texto([&](std::string_view trozo) {
      if (escrito && std::fwrite(trozo.data(), 1, trozo.size(), f) != trozo.size()) {
        escrito = false;
        error = errno;
      }
    });
  } catch (...) {
    // A text that could not be made whole: closed, and its maker says why.
    std::fclose(f);
    throw;
  }
  if (std::fclose(f) != 0 || !escrito) {
    errno = escrito ? errno : error;
    return false;
  }
  return true;
}

std::string CreaDirectorioMovilidad(const std::string& actual, int* error) {
  int e = 0;
  const qz::ficheros::Directorio dir = qz::ficheros::Directorio::Actual(&e);
  if (dir.Abierto() && dir.CreaSubdirectorio("TMP.MV", &e).Abierto()) return qz::ficheros::UneRuta(actual, "TMP.MV");
  if (error != nullptr) *error = e;
  return {};
}

}  // namespace qz::formatos::detalle

using namespace qz::formatos::detalle;

CTareasFicherosSEPA::CTareasFicherosSEPA() : mapa_(std::make_unique<Mapa>()) {}

// The data file is not closed here: whoever opened it closes it.
CTareasFicherosSEPA::~CTareasFicherosSEPA() = default;

void CTareasFicherosSEPA::EstableceModoVisor(bool visor) { g_modoVisor = visor; }
bool CTareasFicherosSEPA::ModoVisor() { return g_modoVisor; }
void CTareasFicherosSEPA::EstableceFamiliaSepa(bool sepa) { g_familiaSepa = sepa; }
bool CTareasFicherosSEPA::FamiliaSepa() { return g_familiaSepa; }

void CTareasFicherosSEPA::EmpiezaEjecucion() {
  const std::lock_guard<std::mutex> cierre(g_mutexErrores);
  ErroresEjecucion().clear();
}

bool CTareasFicherosSEPA::AbreFichero(const std::string& normaFichero, const char* rutaFichero, char modoInteractivo,
                                      int longitudRegistro) {
  norma = normaFichero;
  numeroRegistro = 0;
  esValido = 0;
  // A longer record would not fit the record buffer.
  if (longitudRegistro <= 0) longitudRegistro = 600;
  if (longitudRegistro > kLongitudMaximaRegistro) longitudRegistro = kLongitudMaximaRegistro;
  tamanoBuffer = longitudRegistro + 1;
  interactivo = modoInteractivo;
  esAscii = Protege([&] { return CompruebaTipoFichero(rutaFichero); }, static_cast<char>(1));
  normaReconocida = norma;
  return esValido != 0;
}

char CTareasFicherosSEPA::CompruebaTipoFichero(const char* rutaFichero) {
  ruta = rutaFichero ? rutaFichero : "";
  // A path that opens but cannot be read (a directory: Linux opens it, the
  // first read fails) is said as a path that does not open: its cause and
  // the path, once, and nothing about a norm it was never read for.
  auto sinAbrir = [&](int e) {
    MuestraMensaje((TextoErrno(e) + ": \"" + ruta + "\"\n").c_str(), 3);
    return static_cast<char>(0);
  };
  fichero = qz::ficheros::AbreFlujoSinEnlaces(ruta.c_str(), "rb");
  if (fichero == nullptr) return sinAbrir(errno);

  char registro[kTamanoRegistroLeido] = {};
  // 0, or the cause of a failed read.
  auto leeUna = [&] {
    errno = 0;
    if (fgets_unlocked(registro, tamanoBuffer, fichero) != nullptr || !ferror_unlocked(fichero)) return 0;
    return errno != 0 ? errno : EIO;
  };
  int error = leeUna();
  // The line end of a record of exactly the record length comes on its own.
  if (error == 0 && (registro[0] == '\n' || registro[0] == '\r')) error = leeUna();
  if (error != 0) {
    CierraFichero();
    return sinAbrir(error);
  }
  ++numeroRegistro;

  char resultado;
  const FilaLimite fila = ClasificaLimite(norma);
  const std::size_t longitud = std::strlen(registro);
  std::string refinada;
  if (EsLimite(fila, registro, longitud, PRIMER_REGISTRO, &refinada)) {
    resultado = 1;
  } else {
    ConvierteEbcdicEnSitio(registro, longitud);
    if (EsLimite(fila, registro, longitud, PRIMER_REGISTRO, &refinada)) {
      resultado = 0;
    } else {
      const std::string causa =
          interactivo == 1 ? FormatoC("el fichero \"%s\" no es del tipo \"%s\".", DameNombreFichero(ruta.c_str()),
                                      norma.c_str())
                           : FormatoC("el fichero no es del tipo \"%s\".", norma.c_str());
      const std::string texto = FormatoC("Error en en registro %d: %s\n", numeroRegistro, causa.c_str());
      CierraFichero();
      MuestraMensaje(texto.c_str(), 3);
      return 1;
    }
  }
  if (!refinada.empty()) norma = refinada;
  CierraFichero();
  esValido = 1;
  return resultado;
}

bool CTareasFicherosSEPA::LeeLinea(char* registro, off_t* inicio) {
  bool leido = false;
  for (;;) {
    const off_t posicion = inicio ? ftello(fichero) : 0;
    if (fgets_unlocked(registro, tamanoBuffer, fichero) == nullptr) {
      if (ferror_unlocked(fichero)) ErrorRegistro(TextoErrno(errno).c_str(), 0);
      return leido;
    }
    leido = true;
    if (inicio) *inicio = posicion;
    // Skips the CR LF left after a record of exactly the record length, and
    // empty lines.
    if ((registro[0] == '\n' || registro[0] == '\r') && !feof_unlocked(fichero)) continue;
    return true;
  }
}

void CTareasFicherosSEPA::ConvierteRegistro(char* registro) const {
  if (esAscii == 0) ConvierteEbcdicEnSitio(registro, std::strlen(registro));
}

char* CTareasFicherosSEPA::LeeRegistro(char* registro) {
  if (fichero != nullptr && LeeLinea(registro, nullptr)) ConvierteRegistro(registro);
  ++numeroRegistro;
  return registro;
}

bool CTareasFicherosSEPA::LeeRegistro(char* registro, off_t* inicio) {
  ++numeroRegistro;
  if (fichero == nullptr || !LeeLinea(registro, inicio)) return false;
  // A line end left at the end of the file is no record.
  if (registro[0] == '\n' || registro[0] == '\r') return false;
  ConvierteRegistro(registro);
  return true;
}

RegistroLeido CTareasFicherosSEPA::LeeRegistro() {
  LeeRegistro(registroPropio_.texto);
  return registroPropio_;
}

std::string CTareasFicherosSEPA::ConvierteEbcdic(std::string_view texto) {
  std::string r(texto);
  ConvierteEbcdicEnSitio(r.data(), r.size());
  return r;
}

void CTareasFicherosSEPA::CopiaCampo(char* destino, char* origen, int ancho) {
  if (destino == nullptr || ancho <= 0) return;
  std::memset(destino, ' ', static_cast<std::size_t>(ancho));
  if (origen == nullptr) return;
  std::size_t n = std::strlen(origen);
  if (n > 0 && origen[n - 1] == '\n') origen[--n] = '\0';
  if (n > 0 && origen[n - 1] == '\r') origen[--n] = '\0';
  std::memcpy(destino, origen, std::min(n, static_cast<std::size_t>(ancho)));
}

const char* CTareasFicherosSEPA::DameNombreFichero(const char* rutaFichero) {
  if (rutaFichero == nullptr) return "";
  const char* barra = std::strrchr(rutaFichero, '/');
  return barra ? barra + 1 : rutaFichero;
}

const char* DameNombreFichero(const char* ruta) { return CTareasFicherosSEPA::DameNombreFichero(ruta); }

int CTareasFicherosSEPA::ExisteFichero(const char* rutaFichero) {
  if (rutaFichero == nullptr || *rutaFichero == '\0') return 0;
  struct stat st;
  if (::stat(rutaFichero, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
  // A leading dot is the hidden attribute.
  if (DameNombreFichero(rutaFichero)[0] == '.') return 0;
  return 1;
}

std::string CTareasFicherosSEPA::DameDirectorioMovilidad() {
  const std::string actual = qz::ficheros::DirectorioActual().value_or(".");
  int e = 0;
  const std::string hecho = CreaDirectorioMovilidad(actual, &e);
  if (!hecho.empty()) return hecho;
  const std::string directorio = qz::ficheros::UneRuta(actual, "TMP.MV");
  const std::string texto = FormatoC(
      "No se ha podido crear el directorio %s, causa: %sEl directorio debe existir para poder continuar. "
      "Consulte con el Administrador del sistema.\n",
      directorio.c_str(), (TextoSistema(e) + "\r\n").c_str());
  EscribeTexto("PeticionesMovilidad.log", texto + "\n", false);
  TerminaProceso(-1);
}

void CTareasFicherosSEPA::MuestraMensaje(const char* texto, int nivel) {
  if (texto == nullptr || *texto == '\0' || callado_) return;
  if (interactivo == 1) {
    qz::CuadroMensaje(texto, TipoDeNivel(nivel));
    return;
  }
  const std::string nombre = DameNombreFichero(ruta.c_str());
  // Every message of the run reaches the caller, none of an earlier run.
  EscribeError(nombre, texto);
  if (!FamiliaSepa()) qz::texto::EscribeConsola(stdout, nombre + ": " + texto);
}

void CTareasFicherosSEPA::EscribeError(const std::string& nombre, const std::string& texto) {
  const std::string fichero = qz::ficheros::UneRuta(DameDirectorioMovilidad(), nombre + ".error");
  const std::lock_guard<std::mutex> cierre(g_mutexErrores);
  // The run's first message empties what an earlier run left; one that
  // could not be written leaves that to the next.
  const bool primero = ErroresEjecucion().insert(fichero).second;
  if (!EscribeTexto(fichero, texto, !primero) && primero) ErroresEjecucion().erase(fichero);
}

void CTareasFicherosSEPA::ErrorRegistro(const char* texto, int ficheroLogico) {
  const std::string mensaje =
      ficheroLogico != 0
          ? FormatoC("Error en el registro %d (fichero lógico %d): %s\n", numeroRegistro, ficheroLogico + 1, texto)
          : FormatoC("Error en el registro %d: %s\n", numeroRegistro, texto);
  MuestraMensaje(mensaje.c_str(), 3);
  TerminaProceso(-1);
}

void CTareasFicherosSEPA::TerminaProceso(int codigo) {
  CierraFichero();
  throw FinProceso(codigo);
}

void CTareasFicherosSEPA::CierraFichero() {
  if (fichero != nullptr) std::fclose(fichero);
  fichero = nullptr;
}

FILE* CTareasFicherosSEPA::AbreFlujo(const char* rutaFichero) {
  FILE* f = qz::ficheros::AbreFlujoSinEnlaces(rutaFichero ? rutaFichero : "", "rb");
  if (f == nullptr) return nullptr;
  constexpr std::size_t kBufferFlujo = 256 * 1024;
  if (!mapa_->bufferFlujo) mapa_->bufferFlujo = std::make_unique<char[]>(kBufferFlujo);
  std::setvbuf(f, mapa_->bufferFlujo.get(), _IOFBF, kBufferFlujo);
  // A known offset keeps ftello from asking the system on every record.
  fseeko(f, 0, SEEK_SET);
  return f;
}

FILE* CTareasFicherosSEPA::AbreLectura(const char* rutaFichero) {
  FILE* f = AbreFlujo(rutaFichero);
  if (f == nullptr) {
    const int e = errno;
    MuestraMensaje((TextoErrno(e) + ": \"" + (rutaFichero ? rutaFichero : "") + "\"\n").c_str(), 3);
    TerminaProceso(-1);
  }
  return f;
}
