// The slot discipline of the profile files, shared by the store's sources.
//
// A profile file is a plain run of slots, each one record followed by its
// status byte. Readers take the whole file with one read, under a shared
// lock, and walk it in memory: a record being rewritten is seen before or
// after the change, never half of each. Every change opens the file, takes
// the changes' turn, reads the file again, checks and writes, holding the
// records alone only while it writes: changes made by this system's
// programs on several machines never interleave inside one operation, a key
// that must be unique is checked and inserted in one turn, a slot
// remembered as free is checked once more before it is reused, and readers
// are held up only for the moment of a write.
#pragma once

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <utility>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "core/profiles/RegistrosPerfiles.h"
#include "platform/ficheros.h"

class CPerfilesQZ;

namespace qz::perfiles {

enum class Fichero : int { Usuarios, Aplicaciones, Grupos, Relaciones, Condiciones, Quillex };

constexpr char kEstadoVivo = 'A';
constexpr char kEstadoBorrado = 'B';

const char* NombreFichero(Fichero f);
constexpr std::size_t TamanoRegistro(Fichero f) {
  switch (f) {
    case Fichero::Usuarios: return sizeof(t_Usuario);
    case Fichero::Aplicaciones: return sizeof(t_Aplicacion);
    case Fichero::Grupos: return sizeof(t_RelGrupoAplicacion);
    case Fichero::Relaciones: return sizeof(t_RelUsuarioGrupoAplicacion);
    case Fichero::Condiciones: return sizeof(t_Condicion);
    case Fichero::Quillex: return sizeof(t_RelQuillexAplicacion);
  }
  return 0;
}
constexpr std::size_t TamanoRanura(Fichero f) { return TamanoRegistro(f) + 1; }

template <class T> struct Rasgos;
template <> struct Rasgos<t_Usuario> { static constexpr Fichero kFichero = Fichero::Usuarios; };
template <> struct Rasgos<t_Aplicacion> { static constexpr Fichero kFichero = Fichero::Aplicaciones; };
template <> struct Rasgos<t_RelGrupoAplicacion> { static constexpr Fichero kFichero = Fichero::Grupos; };
template <> struct Rasgos<t_RelUsuarioGrupoAplicacion> { static constexpr Fichero kFichero = Fichero::Relaciones; };
template <> struct Rasgos<t_Condicion> { static constexpr Fichero kFichero = Fichero::Condiciones; };
template <> struct Rasgos<t_RelQuillexAplicacion> { static constexpr Fichero kFichero = Fichero::Quillex; };

// A slot is live when its status byte is 'A'; a user also needs an alias and
// type 0, 1 or 3, an application a name and direction 3 or 4. Every slot
// that is not live is free.
bool RanuraViva(Fichero f, const char* ranura);

// The free-slot memory, one process-wide value per file: the position just
// behind the status byte of a free slot, or -1.
long long MemoriaLibre(Fichero f);
void RecuerdaLibre(Fichero f, long long detrasDelEstado);

// The profile file's path as the store builds it (also left in the
// object's m_szPath, where callers look for it).
std::string RutaDe(CPerfilesQZ& perfiles, Fichero f);

// A filter's text field passes when it is empty or equal to the record's.
template <std::size_t N>
bool VacioOIgual(const char (&filtro)[N], const char (&campo)[N]) {
  return filtro[0] == '\0' || Texto(filtro) == Texto(campo);
}
// A key longer than its field can match no record.
inline bool CabeEnCampo(const char* clave, std::size_t ancho) {
  return clave == nullptr || ::strnlen(clave, ancho) < ancho;
}
// The once-per-process report of a profile file that could not be opened.
void InformaFalloApertura(const char* ruta, int error);

// A whole file in a buffer from the C runtime.
struct Volcado {
  char* datos = nullptr;
  std::size_t tam = 0;
  Volcado() = default;
  Volcado(const Volcado&) = delete;
  Volcado& operator=(const Volcado&) = delete;
  ~Volcado() { std::free(datos); }
  char* Suelta() {
    char* d = datos;
    datos = nullptr;
    tam = 0;
    return d;
  }
};
void CierraDescriptor(int fd);
// Reads from the start to the end of the file (as long as fstat gives) with
// one bulk read. 0 or an errno value.
int LeeEntero(int fd, Volcado& v);
// The bytes of a whole profile file as one read found them. They are kept
// and handed out again, without reading the file, for as long as the file
// is the same one with the same size and times; see LeeFicheroCompartido.
//
// A key field (its offset and width in the record) and the text it must
// equal; an empty text asks for no key.
struct Clave {
  std::size_t desplazamiento = 0;
  std::size_t ancho = 0;
  std::string_view valor;
};
class ContenidoPerfiles {
 public:
  // `f` empty: bytes of a file of another layout, read whole only.
  ContenidoPerfiles(std::optional<Fichero> f, std::string bytes) : f_(f), bytes_(std::move(bytes)) {}
  std::optional<Fichero> Tipo() const { return f_; }
  const char* Datos() const { return bytes_.data(); }
  std::size_t Tam() const { return bytes_.size(); }
  std::size_t Ranuras() const { return f_ ? bytes_.size() / TamanoRanura(*f_) : 0; }
  // True for bytes kept for later looks: worth an index.
  bool Guardado() const { return guardado_; }
  void MarcaGuardado() { guardado_ = true; }
  // The live slots whose key field holds the key's text, in file order.
  // Each key field's index is built at its first use.
  const std::vector<std::uint32_t>& RanurasCon(const Clave& clave) const;
  // What a scan of every slot would remember as the free slot: the
  // position behind the status byte of the last one that is not live, or -1.
  long long UltimaLibre() const { return ultimaLibre_; }

 private:
  using Indice = std::unordered_map<std::string_view, std::vector<std::uint32_t>>;
  std::optional<Fichero> f_;
  std::string bytes_;
  bool guardado_ = false;
  long long ultimaLibre_ = -1;
  mutable std::mutex mutex_;
  // By key-field offset; an index, once built, never changes.
  mutable std::map<std::size_t, Indice> indices_;
  friend int LeeFicheroCompartido(const std::string& ruta, std::shared_ptr<const ContenidoPerfiles>& contenido,
                                  std::optional<Fichero> tipo);
};
using Contenido = std::shared_ptr<const ContenidoPerfiles>;
// Opens a profile file read-only and, under the shared lock (best effort,
// as the changes' lock), takes its bytes: the ones kept from an earlier
// read when a fresh fstat shows the same device, inode, size, modification
// and change times and those times are old enough to be trusted, else a new
// read (kept for the next look when its times can be trusted). 0 or an
// errno value.
// `tipo` names the profile file's layout, for its slots and indexes.
int LeeFicheroCompartido(const std::string& ruta, Contenido& contenido, std::optional<Fichero> tipo = std::nullopt);
// The same bytes as a buffer of the caller's. 0 or an errno value.
int LeeFicheroPerfiles(const std::string& ruta, Volcado& v);
// Forgets what was kept of a file; every change through the store does so.
void OlvidaFicheroPerfiles(const std::string& ruta);

// For the length of one answer computed from many reads of the same
// profiles (an application's state over its data files): each profile file
// this thread reads is opened and read once, and later reads in the scope
// hand out those same bytes, so the answer rests on one look at each file.
// A change through the store on this thread forgets the file's bytes.
// Scopes nest; the outermost one forgets everything when it ends.
class LecturaUnicaPerfiles {
 public:
  LecturaUnicaPerfiles();
  ~LecturaUnicaPerfiles();
  LecturaUnicaPerfiles(const LecturaUnicaPerfiles&) = delete;
  LecturaUnicaPerfiles& operator=(const LecturaUnicaPerfiles&) = delete;
};

// How a reader treats a file it cannot open.
enum class SiNoAbre { Informa, Calla };

// Reads the live records of a file that `pasa` accepts, in file order, into
// *out (from the C runtime, freed by the caller, also when empty) and returns
// their count. Every free slot met is remembered. A file that cannot be read
// gives 0 and *out null, reported once per process unless `Calla`.
//
// With a key, only the slots whose key field holds that text are looked at
// (through the kept bytes' index): `pasa` must refuse every other record.
template <class T, class F>
int LeeVivos(const std::string& ruta, SiNoAbre siNoAbre, F&& pasa, T** out, const Clave& clave = {}) {
  constexpr Fichero f = Rasgos<T>::kFichero;
  static_assert(std::is_trivially_copyable_v<T> && sizeof(T) == TamanoRegistro(f) && alignof(T) == 1);
  if (out) *out = nullptr;
  Contenido contenido;
  if (const int error = LeeFicheroCompartido(ruta, contenido, f)) {
    if (siNoAbre == SiNoAbre::Informa) InformaFalloApertura(ruta.c_str(), error);
    return 0;
  }
  constexpr std::size_t ranura = sizeof(T) + 1;
  const char* datos = contenido->Datos();
  // The kept bytes are shared: the matching slots are noted and copied
  // once into an array of their own.
  std::vector<const char*> elegidos;
  long long libre = -1;
  if (!clave.valor.empty() && contenido->Guardado()) {
    for (const std::uint32_t i : contenido->RanurasCon(clave)) {
      const char* r = datos + std::size_t{i} * ranura;
      if (pasa(*reinterpret_cast<const T*>(r))) elegidos.push_back(r);
    }
    libre = contenido->UltimaLibre();
  } else {
    const std::size_t n = contenido->Ranuras();
    for (std::size_t i = 0; i < n; ++i) {
      const char* r = datos + i * ranura;
      if (!RanuraViva(f, r)) {
        libre = static_cast<long long>((i + 1) * ranura);
        continue;
      }
      if (pasa(*reinterpret_cast<const T*>(r))) elegidos.push_back(r);
    }
  }
  if (libre >= 0) RecuerdaLibre(f, libre);
  if (out) {
    // calloc(0, ...) still gives the caller something to free.
    *out = static_cast<T*>(std::calloc(elegidos.empty() ? 0 : elegidos.size(), sizeof(T)));
    if (*out != nullptr)
      for (std::size_t k = 0; k < elegidos.size(); ++k) std::memcpy(*out + k, elegidos[k], sizeof(T));
  }
  return static_cast<int>(elegidos.size());
}

// What the single-record readers return: the first of a reader's n records
// copied into *out, the array freed; 1 or 0.
template <class T>
int PrimeroDe(T* lista, int n, T* out) {
  if (n > 0 && out != nullptr) *out = lista[0];
  std::free(lista);
  return n > 0 ? 1 : 0;
}

// The first live record that `pasa` accepts, copied into *out: 1 or 0.
template <class T, class F>
int LeePrimero(const std::string& ruta, SiNoAbre siNoAbre, F&& pasa, T* out, const Clave& clave = {}) {
  T* lista = nullptr;
  const int n = LeeVivos<T>(ruta, siNoAbre, pasa, &lista, clave);
  return PrimeroDe(lista, n, out);
}

// A profile file opened for update for one change.
class FicheroEnUso {
 public:
  explicit FicheroEnUso(Fichero f) : f_(f) {}
  ~FicheroEnUso();
  FicheroEnUso(const FicheroEnUso&) = delete;
  FicheroEnUso& operator=(const FicheroEnUso&) = delete;

  // Opens the file read-write (created when `crear` and it does not exist).
  // A failure is reported once per process and gives false (the errno value
  // in *error).
  bool Abre(const std::string& ruta, bool crear, int* error = nullptr);
  // True when Abre had to create the file.
  bool Creado() const { return creado_; }
  // Takes the changes' turn and reads the whole file in it. The locks are
  // best effort: a file system without locks still gets the change. A
  // failure is reported as Abre's (its errno value left in errno).
  bool BloqueaYLee();
  bool AbreParaCambiar(const std::string& ruta) { return Abre(ruta, false) && BloqueaYLee(); }
  std::size_t Ranuras() const { return v_.tam / TamanoRanura(f_); }
  char* Ranura(std::size_t i) { return v_.datos + i * TamanoRanura(f_); }
  bool Viva(std::size_t i) { return RanuraViva(f_, Ranura(i)); }
  // Writes at a position of the file; true when every byte was written.
  bool Escribe(off_t posicion, const void* datos, std::size_t n);
  // Marks slot i deleted and remembers it as the file's free slot.
  bool MarcaBorrada(std::size_t i);
  // Rewrites the record of slot i (its status byte is left as it is).
  bool EscribeRegistro(std::size_t i, const void* registro);
  // Writes a new live slot: at the end of the last whole slot, or with
  // `reutilizar` into the remembered free slot when it is still free now.
  bool Anade(const void* registro, bool reutilizar);

 private:
  // The turn, then at the first write the gate and the records (see
  // RanurasPerfiles.cpp).
  void TomaTurno();
  void PreparaEscritura();

  Fichero f_;
  std::string ruta_;
  int fd_ = -1;
  bool creado_ = false;
  bool escribiendo_ = false;
  qz::ficheros::BloqueoFichero turno_, puerta_, registros_;
  Volcado v_;
};

// The first live slot of an opened, locked file whose record `coincide`
// accepts; its index, or -1.
template <class T, class F>
long long BuscaPrimera(FicheroEnUso& fichero, F&& coincide) {
  for (std::size_t i = 0; i < fichero.Ranuras(); ++i) {
    if (fichero.Viva(i) && coincide(*reinterpret_cast<const T*>(fichero.Ranura(i))))
      return static_cast<long long>(i);
  }
  return -1;
}

// An insert into a file whose key must be unique: under the one lock,
// when `clave` is not empty, the file is searched for a live record that
// `igual` accepts (remembering its free slots, as a reader does) and, when
// there is one, nothing is written and `codigoDuplicado` returned. A file
// that did not exist yet is reported as a reader of it would report it
// (`siNoExiste`). 1, `codigoDuplicado`, or -3 after the once-per-process
// report (the errno value in *error).
template <class T, class F>
int InsertaRegistroUnico(const std::string& ruta, const T& registro, bool reutilizar, std::string_view clave,
                         SiNoAbre siNoExiste, F&& igual, int codigoDuplicado, int* error = nullptr) {
  constexpr Fichero f = Rasgos<T>::kFichero;
  FicheroEnUso fichero(f);
  if (!fichero.Abre(ruta, true, error)) return -3;
  if (!clave.empty()) {
    if (fichero.Creado() && siNoExiste == SiNoAbre::Informa) InformaFalloApertura(ruta.c_str(), ENOENT);
    // Another program may have created the file at the same moment: it is
    // searched in any case.
    if (!fichero.BloqueaYLee()) {
      if (error) *error = errno;
      return -3;
    }
    bool duplicado = false;
    long long libre = -1;
    for (std::size_t i = 0; i < fichero.Ranuras(); ++i) {
      if (!fichero.Viva(i))
        libre = static_cast<long long>((i + 1) * TamanoRanura(f));
      else if (!duplicado && igual(*reinterpret_cast<const T*>(fichero.Ranura(i))))
        duplicado = true;
    }
    if (libre >= 0) RecuerdaLibre(f, libre);
    if (duplicado) return codigoDuplicado;
  }
  if (fichero.Anade(&registro, reutilizar)) return 1;
  const int e = errno != 0 ? errno : EIO;
  if (error) *error = e;
  InformaFalloApertura(ruta.c_str(), e);
  return -3;
}

// Appends a record, or with `reutilizar` puts it into the remembered free
// slot when that is still free. 1, or -3 after the once-per-process report
// (the errno value in *error).
template <class T>
int InsertaRegistro(const std::string& ruta, const T& registro, bool reutilizar, int* error = nullptr) {
  return InsertaRegistroUnico(
      ruta, registro, reutilizar, {}, SiNoAbre::Calla, [](const T&) { return false; }, -3, error);
}

// Rewrites in one pass every live record that `cambia` alters (it gets a
// copy and returns true when it changed it). The count rewritten, or -1 when
// the file cannot be opened (reported once).
template <class T, class F>
int ReescribeVivos(const std::string& ruta, F&& cambia) {
  FicheroEnUso fichero(Rasgos<T>::kFichero);
  if (!fichero.AbreParaCambiar(ruta)) return -1;
  int cuenta = 0;
  for (std::size_t i = 0; i < fichero.Ranuras(); ++i) {
    if (!fichero.Viva(i)) continue;
    T copia;
    std::memcpy(&copia, fichero.Ranura(i), sizeof(T));
    if (cambia(copia) && fichero.EscribeRegistro(i, &copia)) ++cuenta;
  }
  return cuenta;
}

// A reader's array as a vector; the array is freed.
template <class T>
std::vector<T> ComoVector(T* lista, int n) {
  std::vector<T> r(lista, lista + (n > 0 ? n : 0));
  std::free(lista);
  return r;
}

// The live user relations of a user and/or an application (an empty name
// takes any), and the live groups of an application, in file order.
std::vector<t_RelUsuarioGrupoAplicacion> RelacionesDe(CPerfilesQZ& perfiles, std::string_view usuario,
                                                      std::string_view aplicacion);
std::vector<t_RelGrupoAplicacion> GruposDe(CPerfilesQZ& perfiles, std::string_view aplicacion);

// Renames an application in every live record of a file that names it.
template <class T>
void RenombraAplicacion(const std::string& ruta, const std::string& antes, const std::string& despues) {
  ReescribeVivos<T>(ruta, [&](T& r) {
    if (Texto(r.szAplicacion) != antes) return false;
    PonTexto(r.szAplicacion, despues);
    return true;
  });
}

}  // namespace qz::perfiles
