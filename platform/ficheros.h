// Files and paths as the system expects them from its Windows origins:
// wildcard searches sorted like NTFS, moves that replace across file systems,
// whole-file locks with retries, temporary files, the file-exception cause
// numbers and the path helpers. Paths use '/'.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qz::ficheros {

struct EntradaDirectorio {
  std::string nombre;
  bool esDirectorio = false;
  bool oculto = false;  // a leading dot counts as the hidden attribute
  std::uint64_t tamano = 0;
  std::time_t modificado = 0;
  // The name holds a control character (listed only by the ConControl forms).
  bool control = false;
};

// Windows wildcard rules, comparing case-insensitively: '*' any run, '?' one
// character; "*" and "*.*" match every name; a trailing ".*" also matches a
// name without extension ("abc.*" matches "abc"); a trailing '.' matches only
// names without a dot ("*." matches "abc").
bool CoincideMascara(std::string_view nombre, std::string_view mascara);

// The entries of `directorio` whose names match `mascara`, "." and ".."
// left out, sorted case-insensitively (the order NTFS gives). Only regular
// files and directories are listed (EntradaDeAplicacion): a link the rule
// of AbreSinEnlaces refuses, a FIFO, a socket or a device is left out, and
// so is a name with a control character (texto::TieneControl); each goes
// to *omitidos, as it is, when that is given. A directory
// that cannot be read gives an empty list and, when `error` is given, the
// errno in *error (0 otherwise).
std::vector<EntradaDirectorio> BuscaFicheros(std::string_view directorio, std::string_view mascara,
                                             int* error = nullptr, std::vector<std::string>* omitidos = nullptr);
// For whatever clears a directory (the withdrawals before and after a
// sending, the resets, the count of pending files): the same entries and,
// besides them, the regular files and directories whose name holds a
// control character (marked `control`). No list a user acts on, and no
// signed text, ever takes such a name; a directory that is cleared must
// still see it, or it would keep a file nobody signed.
std::vector<EntradaDirectorio> BuscaFicherosConControl(std::string_view directorio, std::string_view mascara,
                                                       int* error = nullptr,
                                                       std::vector<std::string>* omitidos = nullptr);
// The same with a search path as Windows takes it: a directory, '/', a mask
// ("/datos/app/*.p7b"); a path without '/' searches the current directory.
std::vector<EntradaDirectorio> BuscaRuta(std::string_view patron, int* error = nullptr);

// Files in directories that others may write. Every member of the group may
// put a symbolic link, a FIFO or a device into a shared directory; none of
// them is a file of the application, and a program that follows one reads
// (as its own, wider identity) what the member could not. So a name there
// is opened through AbreSinEnlaces and nothing else.
//
// A symbolic link is followed only where the directory that holds it can be
// written by nobody but root and this process's own user (no write right
// for group or others): the operator's own layout, such as a data directory
// that is itself a link, keeps working, as the kernel's protected_symlinks
// trusts a directory's owner. A link anywhere else on the path gives ELOOP.
bool DirectorioDeConfianza(int fdDirectorio);

// Opens `ruta` (absolute, or relative to the current directory) with
// `flags` and, with O_CREAT, `modo`, walking it one component at a time
// under the rule above (at most 40 links followed). What it opens must be a
// regular file, or a directory when `flags` has O_DIRECTORY: anything else
// (a FIFO, a socket, a device) gives EINVAL, and is never opened in a way
// that could block. O_CLOEXEC is added; O_NONBLOCK is kept only when asked
// for. A name swapped between the look and the open yields the swapped-in
// file only when it too is a regular file. Returns the descriptor, or -1
// with errno set.
int AbreSinEnlaces(const std::string& ruta, int flags, unsigned modo = 0);
// The same from an open directory: `nombre` is one component, or a
// relative path below `fdDirectorio`.
int AbreSinEnlacesEn(int fdDirectorio, const std::string& nombre, int flags, unsigned modo = 0);

// The same as a stdio stream: `modo` as fopen's ("r", "w", "a", with "b"
// and "+" as fopen takes them); "w" and "a" as Directorio::AbreEscritura
// (a new file made exclusively: 0666 less the umask, or the group's rights
// in a shared directory). nullptr with errno set.
std::FILE* AbreFlujoSinEnlaces(const std::string& ruta, const char* modo);

// What a directory listing may take for a file of the application: a
// regular file or a directory, reached without following a link the rule
// above refuses. *st gets what was found (the link's target where it was
// followed).
bool EntradaDeAplicacion(int fdDirectorio, const char* nombre, struct stat* st);

// A file with more than one hard link in a shared directory is not a file
// of the application either: a member may link there, under a name of the
// application, a file only the account or root may read (a signer's key),
// when the kernel lets any user link what they cannot read
// (fs.protected_hardlinks=0). AbreSinEnlaces refuses it (EMLINK) and a
// listing leaves it out, as it does a link.
//
// What is made in a shared directory gets for the group the rights its
// owner has and nothing for others, whatever the umask: a file 0660 (of
// what `modo` gives the owner), a directory 0770 with its parent's setgid.
// An existing regular file is written there only when it is this
// process's own, or, outside a sticky directory, the directory's group's
// (the kernel's protected_regular): anything else gives EACCES, and a
// truncation asked for (O_TRUNC) is made only after those checks.
bool DirectorioCompartido(int fdDirectorio);
// The mode a new file gets in that directory: what the umask leaves of 0666;
// in a shared directory the owner's rights for the group too and none for
// others, whatever the umask. For files made by an open of their own, so
// that they get what the platform's writes give.
mode_t ModoNuevoFicheroEn(int fdDirectorio);

// A descriptor closed with its owner (move-only).
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  Fd(Fd&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd_ >= 0) ::close(fd_);
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  int get() const { return fd_; }
  bool ok() const { return fd_ >= 0; }
  int release() {
    const int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// A directory held open, every name in it reached relative to its
// descriptor (the shape of cap-std's Dir or Go's os.Root): a caller opens
// an application's directory once for a whole listing or operation, and a
// link, FIFO, hard link or swapped directory a member puts in it is never
// followed, opened or written through. Names are one component, or a
// relative path below the directory, taken under the rule of
// AbreSinEnlaces. Move-only; closes its descriptor when it ends.
class Directorio {
 public:
  Directorio() = default;
  ~Directorio();
  Directorio(const Directorio&) = delete;
  Directorio& operator=(const Directorio&) = delete;
  Directorio(Directorio&& o) noexcept;
  Directorio& operator=(Directorio&& o) noexcept;

  // Opens `ruta` (absolute, or relative to the current directory), walked
  // from '/' name by name once under the rule of AbreSinEnlaces. An object
  // that is not Abierto() on failure, with the errno in *error (and errno).
  static Directorio Abre(const std::string& ruta, int* error = nullptr);
  // The current directory, for the fixed names a program writes there
  // (its log, its output) when it runs in a shared directory.
  static Directorio Actual(int* error = nullptr);

  bool Abierto() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }
  // The path it was opened by (for messages and for callers that still
  // need one); a subdirectory's is its parent's joined with its name.
  const std::string& Ruta() const { return ruta_; }
  // Someone other than root and this process's own user may write in it.
  bool Compartido() const;
  // The path of `nombre` in it, for messages.
  std::string RutaDe(std::string_view nombre) const;

  // A subdirectory (no link followed unless the rule allows it), as a new
  // object; not Abierto() with *error set on failure.
  Directorio Subdirectorio(const std::string& nombre, int* error = nullptr) const;
  // Makes `nombre` (mkdirat, the group's rights here when shared) unless it
  // exists, then opens it without following: an existing link or
  // non-directory in its place gives ELOOP/ENOTDIR. *creado, when given,
  // tells whether this call made it (a caller that must own what it
  // removes later, or that says it made it).
  Directorio CreaSubdirectorio(const std::string& nombre, int* error = nullptr, bool* creado = nullptr) const;

  // Opens an existing regular file (AbreSinEnlacesEn: non-blocking open,
  // checked on its descriptor, no link, no hard-linked file when shared;
  // writes as the rule above says). -1 with errno set.
  int Abre(const std::string& nombre, int flags) const;
  // Creates a new file (O_CREAT|O_EXCL|O_NOFOLLOW; `flags` gives the
  // access), with the rights above when shared: whatever was planted at the
  // name (a file, a dangling link) gives EEXIST and is left alone.
  int Crea(const std::string& nombre, int flags = O_WRONLY, unsigned modo = 0666) const;
  // Opens for writing: an existing regular file that may be written under
  // the rule above, or else a new one made exclusively (as Crea). `flags`
  // gives the access (O_WRONLY or O_RDWR) and O_APPEND or O_TRUNC; a
  // truncation is made only once the file has passed the checks. -1 with
  // errno set.
  int AbreEscritura(const std::string& nombre, int flags = O_WRONLY | O_APPEND, unsigned modo = 0666) const;
  // The same as stdio streams ("r", "w", "a", "r+", with "b"): "w" and "a"
  // through AbreEscritura. nullptr with errno set.
  std::FILE* AbreFlujo(const std::string& nombre, const char* modo) const;

  // Information about `nombre` without following it (fstatat).
  bool Estado(const std::string& nombre, struct stat& st) const;
  // A regular file (with a single link when shared) or a directory is there.
  bool Existe(const std::string& nombre) const;
  // Removes a regular file (unlinkat); anything else there gives EINVAL and
  // stays. 0 or an errno value.
  int Borra(const std::string& nombre) const;
  // Removes an empty subdirectory. 0 or an errno value.
  int BorraDirectorio(const std::string& nombre) const;
  // Renames `nombre` to `nuevo` in `destino` (renameat2; an existing target
  // is replaced only with `reemplazar`); only a regular file or a
  // directory is moved. 0 or an errno value.
  int Renombra(const std::string& nombre, const Directorio& destino, const std::string& nuevo,
               bool reemplazar) const;

  // The entries matching `mascara`, as BuscaFicheros gives them.
  std::vector<EntradaDirectorio> Lista(std::string_view mascara, int* error = nullptr,
                                       std::vector<std::string>* omitidos = nullptr) const;
  // And as BuscaFicherosConControl gives them.
  std::vector<EntradaDirectorio> ListaConControl(std::string_view mascara, int* error = nullptr,
                                                 std::vector<std::string>* omitidos = nullptr) const;
  // A whole regular file read (as LeeFichero).
  bool Lee(const std::string& nombre, std::string& datos, int* error = nullptr) const;
  // Writes a whole file under a temporary name and renames it into place
  // (as EscribeAtomico).
  bool EscribeAtomico(const std::string& nombre, std::string_view datos, int* error = nullptr) const;
  // fsync of the directory, so that a rename or removal in it is on disk.
  int Sincroniza() const;

 private:
  Directorio(int fd, std::string ruta) : fd_(fd), ruta_(std::move(ruta)) {}
  int fd_ = -1;
  std::string ruta_;
};

// Removes the regular file `ruta` (Directorio::Borra from the directory
// that holds it, reached under the rule of AbreSinEnlaces): a link, FIFO
// or hard-linked file a member put in its place, or a directory swapped for
// a link on its way, is left alone. 0 or an errno value.
int BorraFichero(const std::string& ruta);

// A fixed name a program writes in its current directory (its log, a
// program's captured output): the server's working directory is the
// installation's, where any member may plant a link or a file at a name
// that is free. Directorio::Actual().AbreEscritura and AbreFlujo. -1 or
// nullptr with errno set.
int AbreEscrituraEnActual(const std::string& nombre, int flags = O_WRONLY | O_APPEND, unsigned modo = 0666);
std::FILE* AbreFlujoEnActual(const std::string& nombre, const char* modo);

// For the length of one listing or operation on this thread: each
// directory that AbreSinEnlaces and the path forms above (LeeFichero,
// EscribeAtomico, BuscaFicheros, MueveFichero...) reach by an absolute path
// is walked from '/' once, under the rule, and held; every file in it is
// then reached relative to that descriptor, as with a Directorio the caller
// holds. A directory swapped meanwhile is not seen: the held one is the
// one the walk found. Scopes nest; each ends with its object.
class AmbitoDirectorios {
 public:
  AmbitoDirectorios();
  ~AmbitoDirectorios();
  AmbitoDirectorios(const AmbitoDirectorios&) = delete;
  AmbitoDirectorios& operator=(const AmbitoDirectorios&) = delete;
  // The held descriptor of directory `ruta` (absolute), opened now when it
  // is not held yet; -1 with errno set when it cannot be (nothing held).
  int Directorio(const std::string& ruta);
  // Holds `directorio` (a descriptor of its own) as the directory at
  // `ruta` (absolute) for the rest of the scope: a directory this
  // operation made is worked in through what it made, whatever is put at
  // its path afterwards. False, errno set, when it cannot be held.
  bool Retiene(const std::string& ruta, const qz::ficheros::Directorio& directorio);
  // The innermost scope of this thread, or nullptr. A directory held by an
  // enclosing scope is found from the inner ones too.
  static AmbitoDirectorios* Actual();

 private:
  AmbitoDirectorios* anterior_;
  std::vector<std::pair<std::string, int>> abiertos_;
};

// MueveFichero and CopiaFichero between open directories.
int MueveFichero(const Directorio& dirOrigen, const std::string& origen, const Directorio& dirDestino,
                 const std::string& destino, bool reemplazar, bool duradero = false);
int CopiaFichero(const Directorio& dirOrigen, const std::string& origen, const Directorio& dirDestino,
                 const std::string& destino, bool fallarSiExiste);

// Moves a file. With `reemplazar` an existing target is replaced; without
// it an existing target is an error (EEXIST). Across file systems the file is
// copied to a temporary name in the target directory, synced, renamed into
// place and then the source is removed, so the target is never seen half
// written and a move cut short at any point leaves the file at its source,
// at its target or at both (and at most a hidden temporary file). The
// modification time is kept. With `duradero` the directories are synced as
// well, so the move also survives a crash of the machine once it returns.
// Returns 0 or an errno value.
int MueveFichero(const std::string& origen, const std::string& destino, bool reemplazar, bool duradero = false);

// For tests of interrupted moves: `observador` is called at each step of
// MueveFichero ("inicio" before anything is done; across file systems
// "copiado" once the copy lies under its temporary name and "colocado" once
// it is in place, before the source is removed), so that a test program can
// end itself there. nullptr turns it off. Returns the previous one.
using ObservadorMovimiento = void (*)(const char* paso);
ObservadorMovimiento ObservaMovimientosParaPrueba(ObservadorMovimiento observador);
// Copies a file the same way (temporary name, sync, rename). With
// `fallarSiExiste` an existing target is an error (EEXIST).
int CopiaFichero(const std::string& origen, const std::string& destino, bool fallarSiExiste);

// Reads up to `n` bytes at `posicion`, retrying short reads and EINTR;
// *leidos gets what was read (less than n only at the end of the file).
// False on a read error, with errno set.
bool LeeEnPosicion(int fd, long long posicion, void* destino, std::size_t n, std::size_t* leidos);
// Writes all `n` bytes at `posicion`; false on a write error, with errno set.
bool EscribeEnPosicion(int fd, long long posicion, const void* origen, std::size_t n);
// For tests of a full disk: the `enesima` call of EscribeEnPosicion from now
// on (1 = the next one, in any thread) writes half of its bytes and then fails
// with `error`, as a write does when the file system fills up under it. 0
// turns it off; it fires once.
void FallaEscrituraParaPrueba(int enesima, int error);

// Writes `datos` to a new temporary name beside `ruta` (in its directory,
// reached under the rule of AbreSinEnlaces) and renames it into place. The
// regular file it replaces lends its mode (never others' rights in a
// shared directory); a new one gets the mode a new file gets there.
bool EscribeAtomico(const std::string& ruta, std::string_view datos, int* error = nullptr);
// Reads a whole regular file, opened through AbreSinEnlaces.
bool LeeFichero(const std::string& ruta, std::string& datos, int* error = nullptr);
// Reads what is left of an open file.
bool LeeDescriptor(int fd, std::string& datos, int* error = nullptr);

// A whole-file (or byte-range) advisory lock (open-file-description lock, so
// it also holds between threads of one process): the stand-in for opening a
// file "deny write".
class BloqueoFichero {
 public:
  enum class Tipo { Lectura, Escritura };
  BloqueoFichero() = default;
  ~BloqueoFichero();
  BloqueoFichero(const BloqueoFichero&) = delete;
  BloqueoFichero& operator=(const BloqueoFichero&) = delete;
  BloqueoFichero(BloqueoFichero&& o) noexcept;
  BloqueoFichero& operator=(BloqueoFichero&& o) noexcept;

  // Tries `intentos` times, waiting `esperaMs` between tries. Returns 0 or an
  // errno value (EAGAIN when the lock stayed taken).
  int Adquiere(int fd, Tipo tipo, int intentos, int esperaMs);
  // Waits on the lock itself for up to `limiteMs`: the request queues in the
  // kernel and is granted the moment the holder lets go, with no sleeping in
  // between. Returns 0 or an errno value (EAGAIN when the time ran out).
  // With `desde` and `largo` it locks those bytes only (largo 0: up to the
  // end of any file); Libera then lets go of just them.
  // The time limit is a timer that sends the real-time signal
  // SenalFinEspera() to the waiting thread only; its handler, installed on
  // first use over the default disposition, does nothing but end the wait.
  // A program that has a handler of its own for that signal gets short
  // retries instead.
  int Espera(int fd, Tipo tipo, int limiteMs, long long desde = 0, long long largo = 0);
  static int SenalFinEspera();
  void Libera();
  bool Tomado() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
  long long desde_ = 0;
  long long largo_ = 0;
};

// TMP, then TMPDIR, then /tmp.
std::string DirectorioTemporal();
// Creates a new empty file "<dir>/<prefijo>XXXXXX" (mkstemp); returns its fd
// (caller closes) and its name, or -1 with errno set.
int CreaTemporal(const std::string& directorio, std::string_view prefijo, std::string& ruta);

// errno to the file-exception cause numbers (0 none, 1 generic, 2 not found,
// 3 bad path, 4 too many open files, 5 access denied, 6 invalid file, 7
// remove current dir, 8 directory full, 9 bad seek, 10 hardware, 11 sharing
// violation, 12 lock violation, 13 disk full, 14 end of file).
int CausaDesdeErrno(int numero);

// Sets the modification time (the stand-in for a creation-time marker).
bool PonFechaModificacion(const std::string& ruta, std::time_t fecha);

// The current directory's full path (any length); nothing, errno set, when
// it cannot be told (removed, or a directory above it unreadable).
std::optional<std::string> DirectorioActual();

// dir + '/' + nombre, without doubling a separator that is already there
// ('/' or '\'); an empty dir gives the name alone.
std::string UneRuta(std::string_view dir, std::string_view nombre);
// What follows the last '/' (the whole text when there is none).
std::string NombreDeRuta(std::string_view ruta);
// What precedes the last '/' ("" when there is none, "/" for a root file).
std::string DirectorioDeRuta(std::string_view ruta);

bool Existe(const std::string& ruta);
bool EsDirectorio(const std::string& ruta);
bool EsFichero(const std::string& ruta);
// Creates the directory and the missing ones above it, each reached from
// the one before it (mkdirat, then opened without following a link the
// rule of AbreSinEnlaces refuses; the group's rights in a shared
// directory); true when it exists
// afterwards, false with the reason in *error (an errno value) otherwise.
// `alCrear`, when given, runs on each directory this call made; its false
// (errno set) ends the call as a failure.
bool CreaDirectorios(const std::string& ruta, int* error = nullptr,
                     bool (*alCrear)(const std::string& directorio) = nullptr);

}  // namespace qz::ficheros
