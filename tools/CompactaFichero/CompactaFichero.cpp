// CompactaFichero: compresses a file with the LZW codec, or expands it back.
//
//   CompactaFichero [/V] [/Ta | /Te] [/Fb | /Fv | /Ff | /Fh] [/Ln] original comprimido
//   CompactaFichero /E [/V] [/Ta | /Te] [/Fb | /Fv | /Ff ] [/Ln] comprimido original
//
// The exit code is the status (0 OK ... 7 ALLOCATION ERROR). A run that does
// not end with status 0 leaves no output file behind.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "lectores.h"
#include "lzw.h"
#include "platform/ficheros.h"
#include "platform/texto.h"
#include "tablas.h"

namespace {

using qz::texto::EscribeConsola;
using qz::texto::FormatoC;

enum Estado {
  kOk = 0,
  kErrorSintaxis = 1,
  kErrorApertura = 2,
  kErrorEscritura = 3,
  kErrorLectura = 4,
  kErrorCompresion = 5,
  kNoComprimible = 6,
  kErrorMemoria = 7,
};

const char* const kTextosEstado[] = {
    "OK",         "SINTAX ERROR",   "OPEN FILE ERROR",          "WRITE ERROR",
    "READ ERROR", "COMPRESS ERROR", "FILE CAN'T BE COMPRESSED", "ALLOCATION ERROR",
};

constexpr std::int32_t kBloqueExpansion = 512;
constexpr std::size_t kBufferFlujo = 256 * 1024;  // stdio buffer of each file
// The input buffer holds a block and four bytes more.
constexpr long kBloqueMaximo = 0x7fffffffL - 8;

struct Opciones {
  bool expandir = false;
  bool verboso = false;
  char traduccion = 'N';
  char formato = 'B';
  long bloque = 512;
  std::string entrada;
  std::string salida;
};

struct Contadores {
  // Computed in 64 bits: a file of 4 GB or more must not wrap them.
  unsigned long long original = 0;
  unsigned long long comprimido = 0;
};

char Mayuscula(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

void Imprime(const std::string& texto) { EscribeConsola(stdout, texto); }

void MuestraUso(const char* argv0) {
  const std::string nombre = qz::ficheros::NombreDeRuta(argv0 ? argv0 : "CompactaFichero");
  EscribeConsola(stderr, FormatoC("V%s R%d - %s\n", "1.1", 0, "Oct 27 2014"));
  std::string t;
  t += "Comprime o expande ficheros utilizando el algoritmo de Lempel-Ziv-Welch (LZW).\n";
  t += "\n";
  t += FormatoC("%s [/V] [/Ta | /Te] [/Fb | /Fv | /Ff | /Fh] [/Ln] original comprimido\n", nombre.c_str());
  t += FormatoC("%s /E [/V] [/Ta | /Te] [/Fb | /Fv | /Ff ] [/Ln] comprimido original\n", nombre.c_str());
  t += "\n";
  t += "    /E  Expansion\n";
  t += "        Realiza la expansion de un fichero previamente comprimido,\n";
  t += "        recuperando el fichero original.\n";
  t += "        Si se invoca sin esta opcion, la funcion por defecto es realizar\n";
  t += "        la compresion del fichero original.\n";
  t += "    /V  Modo verboso\n";
  t += "        Proporciona informacion durante el proceso de compresion y\n";
  t += "        estadisticas al final de este.\n";
  t += "    /T  Traduccion Juego de Caracteres ASCII/EBCDIC.\n";
  t += "        ['a'|'A']: El proceso realiza traduccion de EBCDIC a ASCII\n";
  t += "        ['e'|'E']: El proceso realiza traduccion de ASCII a EBCDIC\n";
  t += "    /F  Formato del fichero original.\n";
  t += "        b: El fichero es procesado en modo stream.\n";
  t += "        v: El fichero es procesado por lineas.\n";
  t += "        f: El fichero es procesado en bloques de tamano fijo.\n";
  t += "        h: Ficheros fijos o variables con delimitadores. Convierte\n";
  t += "           a fijo rellenando con espacios.\n";
  t += "    /Ln Tamano del bloque para ficheros de formato /Fv, /Ff o /Fh.\n";
  t += "        Si no se da este valor, el tamano por defecto es 0.\n";
  Imprime(t);
}

// Options begin with '-' or '/'. A '/' also begins every absolute path, so an
// argument that holds a second '/' ("/datos/fichero") is a path: no option
// contains one.
bool EsOpcion(const char* arg) {
  if (arg[0] == '-') return true;
  return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr;
}

// Returns -1 when the files are to be processed, else the exit status.
int AnalizaLinea(int argc, char** argv, Opciones& op) {
  if (argc - 1 < 1 || argc - 1 > 7) {
    Imprime("Error -- Sintaxis incorrecta.\n");
    MuestraUso(argv[0]);
    return kErrorSintaxis;
  }
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!EsOpcion(arg)) {
      if (i != argc - 2) {
        Imprime("Error -- Sintaxis incorrecta.\n");
        MuestraUso(argv[0]);
        return kErrorSintaxis;
      }
      op.entrada = arg;
      op.salida = argv[i + 1];
      return -1;
    }
    switch (arg[1]) {
      case 'V':
      case 'v':
        op.verboso = true;
        break;
      case '?':
      case 'H':
      case 'h':
        MuestraUso(argv[0]);
        return kOk;
      case 'E':
      case 'e':
        op.expandir = true;
        break;
      case 'F':
      case 'f':
        op.formato = Mayuscula(arg[2]);
        break;
      case 'L':
      case 'l':
        op.bloque = qz::texto::AtolC(arg + 2);
        break;
      case 'T':
      case 't':
        op.traduccion = Mayuscula(arg[2]);
        break;
      default:
        Imprime("Error -- Opcion desconocida.\n");
        MuestraUso(argv[0]);
        return kErrorSintaxis;
    }
  }
  return kErrorSintaxis;  // only options, no files
}

// --- The output file --------------------------------------------------------

// Set for the fault trap, which must delete the output of a run it ends.
volatile sig_atomic_t gDescriptorSalida = -1;
volatile sig_atomic_t gDirectorioSalida = -1;
volatile sig_atomic_t gVerbosoTrampa = 0;
char gNombreSalida[4096];

// Both files usually lie in an application's directories, which every
// member of the group may write, while the program may run as root: the
// input is opened through AbreSinEnlaces and the output relative to its
// directory (FicheroSalida), so that a link put at either name (or swapped
// in while the program starts) is neither read nor written through, and a
// FIFO or a device is no file to compress or expand (OPEN FILE ERROR).
std::FILE* AbreLectura(const std::string& ruta) {
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return nullptr;
  std::FILE* f = ::fdopen(fd, "rb");
  if (f == nullptr) ::close(fd);
  return f;
}

// The output file the run writes, created or emptied. A failed run discards
// it: what was written is truncated and the file is removed, but only when
// the path still names the regular file this run opened (never a file that
// someone put in its place).
class FicheroSalida {
 public:
  ~FicheroSalida() { Descarta(); }

  // The output's directory is opened once and the file reached relative to
  // it: created exclusively (with the group's rights in a shared
  // directory), or, when it exists, emptied only as a file this run may
  // write there; a link or another member's file at the name is not.
  bool Abre(const std::string& ruta) {
    dir_ = qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta));
    nombre_ = qz::ficheros::NombreDeRuta(ruta);
    const int fd = dir_.Abierto() ? dir_.AbreEscritura(nombre_, O_WRONLY | O_TRUNC) : -1;
    f_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
    if (f_ == nullptr) {
      if (fd >= 0) ::close(fd);
      return false;
    }
    // Large writes: the pieces are small and many.
    bufferFlujo_.reset(new (std::nothrow) char[kBufferFlujo]);
    if (bufferFlujo_) std::setvbuf(f_, bufferFlujo_.get(), _IOFBF, kBufferFlujo);
    struct stat st {};
    if (::fstat(fileno(f_), &st) == 0 && S_ISREG(st.st_mode)) {
      regular_ = true;
      dispositivo_ = st.st_dev;
      nodo_ = st.st_ino;
    }
    if (nombre_.size() < sizeof gNombreSalida) {
      std::memcpy(gNombreSalida, nombre_.c_str(), nombre_.size() + 1);
      gDirectorioSalida = dir_.Descriptor();
      gDescriptorSalida = fileno(f_);
    }
    return true;
  }

  std::FILE* Flujo() const { return f_; }

  // Closes after a successful run; false when the last data could not be
  // written.
  bool Cierra() {
    if (f_ == nullptr) return true;
    gDescriptorSalida = -1;
    const bool bien = std::fflush(f_) == 0 && !std::ferror(f_);
    const bool cerrado = std::fclose(f_) == 0;
    f_ = nullptr;
    if (bien && cerrado) regular_ = false;  // done: nothing to discard
    return bien && cerrado;
  }

  void Descarta() {
    gDescriptorSalida = -1;
    if (f_ != nullptr) {
      if (regular_) {
        if (::ftruncate(fileno(f_), 0) != 0) {
          // Removed below all the same.
        }
      }
      std::fclose(f_);
      f_ = nullptr;
    }
    if (!regular_) return;
    regular_ = false;
    struct stat st {};
    if (dir_.Estado(nombre_, st) && S_ISREG(st.st_mode) && st.st_dev == dispositivo_ && st.st_ino == nodo_) {
      dir_.Borra(nombre_);
    }
  }

 private:
  qz::ficheros::Directorio dir_;
  std::string nombre_;
  std::FILE* f_ = nullptr;
  std::unique_ptr<char[]> bufferFlujo_;  // freed after the stream is closed
  bool regular_ = false;
  dev_t dispositivo_ = 0;
  ino_t nodo_ = 0;
};

// A memory-access fault ends the run with status 5; the output it began is
// discarded like that of any failed run. Only async-signal-safe calls here.
void Trampa(int) {
  const int fd = gDescriptorSalida;
  if (fd >= 0) {
    struct stat abierto {}, ruta {};
    if (::fstat(fd, &abierto) == 0 && S_ISREG(abierto.st_mode)) {
      if (::ftruncate(fd, 0) != 0) {
        // Removed below all the same.
      }
      // Relative to the output's directory, as everything else: the
      // platform's functions are not safe in a signal handler.
      const int dir = gDirectorioSalida;
      if (::fstatat(dir, gNombreSalida, &ruta, AT_SYMLINK_NOFOLLOW) == 0 && ruta.st_dev == abierto.st_dev &&
          ruta.st_ino == abierto.st_ino) {
        ::unlinkat(dir, gNombreSalida, 0);
      }
    }
  }
  if (gVerbosoTrampa) {
    static const char kLinea[] = "Status:                  COMPRESS ERROR\n";
    if (::write(STDOUT_FILENO, kLinea, sizeof kLinea - 1) < 0) {
      // Nothing more can be done here.
    }
  }
  ::_exit(kErrorCompresion);
}

void ArmaTrampa(bool verboso) {
  gVerbosoTrampa = verboso ? 1 : 0;
  static char pila[64 * 1024];
  stack_t alt{};
  alt.ss_sp = pila;
  alt.ss_size = sizeof pila;
  ::sigaltstack(&alt, nullptr);
  struct sigaction sa {};
  sa.sa_handler = Trampa;
  sa.sa_flags = SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  ::sigaction(SIGSEGV, &sa, nullptr);
  ::sigaction(SIGBUS, &sa, nullptr);
}

// --- Processing -------------------------------------------------------------

class FicheroEntrada {
 public:
  ~FicheroEntrada() {
    if (f_) std::fclose(f_);
  }
  bool Abre(const std::string& ruta) {
    // A directory is not a file to read either, as on the system this comes
    // from.
    f_ = AbreLectura(ruta);
    if (f_ == nullptr) return false;
    bufferFlujo_.reset(new (std::nothrow) char[kBufferFlujo]);
    if (bufferFlujo_) std::setvbuf(f_, bufferFlujo_.get(), _IOFBF, kBufferFlujo);
    if (::fstat(fileno(f_), &st_) != 0 || !S_ISREG(st_.st_mode)) {
      std::fclose(f_);
      f_ = nullptr;
      return false;
    }
    return true;
  }
  std::FILE* Flujo() const { return f_; }
  const struct stat& Estado() const { return st_; }

 private:
  std::FILE* f_ = nullptr;
  std::unique_ptr<char[]> bufferFlujo_;
  struct stat st_ {};
};

// Opens both files before anything else, the output created or emptied. The
// output is not opened when it is the input itself: emptying it would destroy
// the data to be read.
int AbreFicheros(const Opciones& op, FicheroEntrada& entrada, FicheroSalida& salida) {
  const bool hayEntrada = entrada.Abre(op.entrada);
  bool haySalida = false;
  struct stat st {};
  const bool mismoFichero = hayEntrada && ::stat(op.salida.c_str(), &st) == 0 &&
                            st.st_dev == entrada.Estado().st_dev && st.st_ino == entrada.Estado().st_ino;
  if (!mismoFichero) haySalida = salida.Abre(op.salida);
  return hayEntrada && haySalida ? kOk : kErrorApertura;
}

bool FormatoValido(char f) { return f == 'B' || f == 'V' || f == 'F' || f == 'H'; }
bool TraduccionValida(char t) { return t == 'A' || t == 'E' || t == 'N'; }

bool Escribe(std::FILE* f, const void* datos, std::size_t n) {
  return n == 0 || std::fwrite(datos, 1, n, f) == n;
}

int ComprimeFichero(const Opciones& op, Contadores& k, FicheroSalida& salida) {
  FicheroEntrada entrada;
  if (AbreFicheros(op, entrada, salida) != kOk) return kErrorApertura;
  const char formato = Mayuscula(op.formato);
  const char traduccion = Mayuscula(op.traduccion);
  // A block size of 0 or less would read nothing and report an empty file.
  if (!FormatoValido(formato) || !TraduccionValida(traduccion) || op.bloque <= 0 || op.bloque > kBloqueMaximo) {
    return kErrorSintaxis;
  }
  const auto l = static_cast<std::int32_t>(op.bloque);
  qz::lzw::BufferLzw lectura, comprimido;
  if (!lectura.Asigna(static_cast<std::size_t>(l) + 4) || !comprimido.Asigna(static_cast<std::size_t>(l))) {
    return kErrorMemoria;
  }

  std::FILE* in = entrada.Flujo();
  std::FILE* out = salida.Flujo();
  const bool finRegistro = formato != 'B';
  qz::lzw::CompresorLzw codec;
  const std::uint8_t* tabla = nullptr;
  bool primera = true;
  int estado = kOk;

  auto vuelca = [&]() {
    if (!Escribe(out, comprimido.datos, comprimido.longitud)) return false;
    k.comprimido += comprimido.longitud;
    comprimido.longitud = 0;
    return true;
  };

  while (true) {
    std::int32_t n = 0;
    const qz::compacta::Lectura r = qz::compacta::LeeRegistro(in, formato, l, lectura.datos, n);
    if (r == qz::compacta::Lectura::Error) {
      estado = kErrorLectura;
      break;
    }
    if (r == qz::compacta::Lectura::Fin) break;
    if (traduccion != 'N') {
      if (tabla == nullptr) tabla = qz::compacta::TablaTraduccion(traduccion);
      qz::compacta::Traduce(tabla, lectura.datos, static_cast<std::size_t>(n));
    }
    const int c = codec.ComprimeBloque(lectura.datos, n, comprimido,
                                       primera ? qz::lzw::kPrimeraLlamada : qz::lzw::kContinua, finRegistro);
    if (c < 0) {
      estado = c == qz::lzw::kSinMemoria ? kErrorMemoria : kErrorCompresion;
      break;
    }
    primera = false;
    k.original += static_cast<unsigned long long>(n);
    if (!vuelca()) {
      estado = kErrorEscritura;
      break;
    }
    if (std::feof(in)) break;
  }

  // The finishing call writes the pending string. It is made whenever the
  // codec received data, also when every record was empty: a file of empty
  // lines must not compress to nothing.
  if (estado == kOk && !primera) {
    const int c = codec.ComprimeBloque(nullptr, 0, comprimido, qz::lzw::kUltimaLlamada, finRegistro);
    if (c < 0) {
      estado = c == qz::lzw::kSinMemoria ? kErrorMemoria : kErrorCompresion;
    } else if (!vuelca()) {
      estado = kErrorEscritura;
    }
  }
  if (estado == kOk && k.comprimido > k.original) estado = kNoComprimible;
  return estado;
}

int ExpandeFichero(const Opciones& op, Contadores& k, FicheroSalida& salida) {
  FicheroEntrada entrada;
  if (AbreFicheros(op, entrada, salida) != kOk) return kErrorApertura;
  const char formato = Mayuscula(op.formato);
  const char traduccion = Mayuscula(op.traduccion);
  if (!FormatoValido(formato) || !TraduccionValida(traduccion)) return kErrorSintaxis;
  const bool registro = formato != 'B';
  std::uint8_t bloque[kBloqueExpansion];

  std::FILE* in = entrada.Flujo();
  std::FILE* out = salida.Flujo();
  qz::lzw::ExpansorLzw codec;
  const std::uint8_t* tabla = nullptr;
  bool primera = true;
  int estado = kOk;

  while (estado == kOk) {
    const std::size_t leidos = std::fread(bloque, 1, sizeof bloque, in);
    if (std::ferror(in) || leidos == 0) break;
    k.comprimido += leidos;
    qz::lzw::BloqueLzw b{bloque, 0, static_cast<std::int32_t>(leidos)};
    std::uint8_t* pieza = nullptr;
    std::int32_t n = 0;
    int r = codec.ExpandeBloque(&b, &pieza, &n, primera ? qz::lzw::kPrimeraLlamada : qz::lzw::kContinua, registro);
    primera = false;
    while (r == qz::lzw::kHecho && pieza != nullptr) {
      if (traduccion != 'N') {
        if (tabla == nullptr) tabla = qz::compacta::TablaTraduccion(traduccion);
        qz::compacta::Traduce(tabla, pieza, static_cast<std::size_t>(n));
      }
      if (!Escribe(out, pieza, static_cast<std::size_t>(n))) {
        estado = kErrorEscritura;
        break;
      }
      k.original += static_cast<unsigned long long>(n);
      if (formato == 'V') {
        if (!Escribe(out, "\r\n", 2)) {
          estado = kErrorEscritura;
          break;
        }
        k.original += 2;
      }
      r = codec.ExpandeBloque(&b, &pieza, &n, qz::lzw::kContinua, registro);
    }
    if (estado != kOk) break;
    if (r < 0) {
      estado = r == qz::lzw::kSinMemoria ? kErrorMemoria : kErrorCompresion;
      break;
    }
    if (std::feof(in)) break;
  }
  if (estado == kOk && std::ferror(in)) estado = kErrorLectura;
  // The format has no end code: a file cut short or damaged at its end
  // shows only in what is left when the input ends.
  if (estado == kOk && !primera && !codec.FinalCorrecto()) estado = kErrorCompresion;
  codec.ExpandeBloque(nullptr, nullptr, nullptr, qz::lzw::kUltimaLlamada, registro);
  return estado;
}

void MuestraResumen(int estado, long long milisegundos, const Contadores& k) {
  std::string t = FormatoC("Status:                  %s\n", kTextosEstado[estado]);
  if (estado == kOk) {
    const float segundos = static_cast<float>(milisegundos) / 1000.0f;
    const float eficiencia =
        k.original == 0 ? 0.0f : static_cast<float>(k.comprimido) * 100.0f / static_cast<float>(k.original);
    t += FormatoC("Tiempo de proceso:        %9.1f seg\n", static_cast<double>(segundos));
    t += FormatoC("Longitud Original:        %9llu Bytes\n", k.original);
    t += FormatoC("Longitud Comprimido:      %9llu Bytes\n", k.comprimido);
    t += FormatoC("Relacion de eficiencia:   %9.1f %%\n", static_cast<double>(eficiencia));
    if (segundos != 0.0f) {
      const float velocidad = static_cast<float>(k.original) / segundos;
      t += FormatoC("Velocidad:                %9.0f Bytes/seg\n", static_cast<double>(velocidad));
      t += FormatoC("                          %9.0f Kbps\n", static_cast<double>(velocidad * 8.0f / 1024.0f));
    }
  }
  Imprime(t);
}

long long Milisegundos() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

int main(int argc, char** argv) {
  Opciones op;
  const int sintaxis = AnalizaLinea(argc, argv, op);
  if (sintaxis >= 0) return sintaxis;

  ArmaTrampa(op.verboso);
  const long long inicio = Milisegundos();
  if (op.verboso) Imprime(op.expandir ? "Expandiendo...\r" : "Comprimiendo...\r");

  Contadores k;
  FicheroSalida salida;
  int estado = op.expandir ? ExpandeFichero(op, k, salida) : ComprimeFichero(op, k, salida);
  if (estado == kOk && !salida.Cierra()) estado = kErrorEscritura;
  if (estado != kOk) salida.Descarta();
  const long long fin = Milisegundos();

  if (op.verboso) MuestraResumen(estado, fin - inicio, k);
  return estado;
}
