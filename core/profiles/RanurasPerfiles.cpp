#include "core/profiles/RanurasPerfiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>

#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/PerfilesQZ.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace qz::perfiles {

namespace {

std::atomic<long long> g_libre[6] = {-1, -1, -1, -1, -1, -1};

// Long enough for any other program's change or read to finish, short
// enough that a stuck lock only delays a change by a second (which then goes
// ahead without it).
constexpr int kLimiteBloqueoMs = 1000;
// How long a change about to write waits for the readers before it closes
// the gate to new ones.
constexpr int kPasoSinPuertaMs = 5;

// The locks of a profile file are byte ranges:
// - the records, [0, kFinRegistros): readers share them; a change holds them
//   alone only while it writes;
// - the turn, one byte far behind any record: a change holds it from before
//   it reads the file until it is done, so changes come one at a time and
//   what a change read stays true until it has written, while readers go on
//   reading;
// - the gate, the byte before the turn: a reader passes it (shared, let go
//   as soon as it holds the records) and a change that cannot write after a
//   short wait closes it, so that a stream of readers cannot keep a change
//   waiting.
// A lock on the whole file (l_len 0) covers all three.
constexpr long long kFinRegistros = 1LL << 62;
constexpr long long kPuerta = kFinRegistros;
constexpr long long kTurno = kFinRegistros + 1;

using qz::ficheros::BloqueoFichero;

}  // namespace

const char* NombreFichero(Fichero f) {
  switch (f) {
    case Fichero::Usuarios: return "userqz.cfg";
    case Fichero::Aplicaciones: return "aplicqz.cfg";
    case Fichero::Grupos: return "aplicgroupqz.cfg";
    case Fichero::Relaciones: return "aplicgroupuserqz.cfg";
    case Fichero::Condiciones: return "condicqz.cfg";
    case Fichero::Quillex: return "aplicquillex.cfg";
  }
  return "";
}

bool RanuraViva(Fichero f, const char* ranura) {
  if (ranura[TamanoRegistro(f)] != kEstadoVivo) return false;
  switch (f) {
    case Fichero::Usuarios: {
      const auto* u = reinterpret_cast<const t_Usuario*>(ranura);
      return u->szAlias[0] != '\0' && (u->iTipo == 0 || u->iTipo == 1 || u->iTipo == 3);
    }
    case Fichero::Aplicaciones: {
      const auto* a = reinterpret_cast<const t_Aplicacion*>(ranura);
      return a->szNombre[0] != '\0' && (a->iSentido == 3 || a->iSentido == 4);
    }
    default:
      return true;
  }
}

long long MemoriaLibre(Fichero f) { return g_libre[static_cast<int>(f)].load(); }

void RecuerdaLibre(Fichero f, long long detrasDelEstado) { g_libre[static_cast<int>(f)].store(detrasDelEstado); }

std::string RutaDe(CPerfilesQZ& perfiles, Fichero f) {
  perfiles.ConstruyePath(NombreFichero(f));
  return perfiles.m_szPath;
}

void InformaFalloApertura(const char* ruta, int error) {
  if (!CPerfilesQZ::PrimerFalloApertura()) return;
  const std::string causa = error == 0 ? std::string("No error") : qz::texto::TextoErrno(error);
  std::string texto = qz::texto::FormatoC("No se ha podido abrir \"%s\". Causa: %s", ruta ? ruta : "", causa.c_str());
  // Without InstallPath the profiles are looked for in the current
  // directory: say which registry file was read, the usual cause; a file
  // that is not there at all is the cause, said first.
  std::string instalacion;
  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty())
    texto = falta + "\n" + texto;
  else if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", instalacion) !=
               qz::registro::Resultado::Ok ||
           instalacion.empty())
    texto += qz::texto::FormatoC("\nNo hay InstallPath en [HKLM\\%s] del fichero de registro \"%s\".",
                                 qz::registro::kClaveQuillexQZ, qz::registro::RutaFicheroRegistro().c_str());
  MuestraMensaje(texto, "", 'A');
}

void CierraDescriptor(int fd) {
  if (fd >= 0) ::close(fd);
}

int LeeEntero(int fd, Volcado& v) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  const std::size_t tam = st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0;
  std::free(v.datos);
  v.datos = static_cast<char*>(std::malloc(tam > 0 ? tam : 1));
  v.tam = 0;
  if (v.datos == nullptr) return ENOMEM;
  std::size_t leidos = 0;
  if (!qz::ficheros::LeeEnPosicion(fd, 0, v.datos, tam, &leidos)) return errno != 0 ? errno : EIO;
  v.tam = leidos;
  return 0;
}

namespace {

// What identifies one state of a file: another file put in its place
// changes the device or inode, and any write changes the size or the
// modification and change times.
struct Identidad {
  dev_t dispositivo = 0;
  ino_t inodo = 0;
  off_t tam = 0;
  struct timespec modificado {};
  struct timespec cambiado {};

  explicit Identidad(const struct stat& st)
      : dispositivo(st.st_dev), inodo(st.st_ino), tam(st.st_size), modificado(st.st_mtim), cambiado(st.st_ctim) {}
  bool operator==(const Identidad& o) const {
    return dispositivo == o.dispositivo && inodo == o.inodo && tam == o.tam && Igual(modificado, o.modificado) &&
           Igual(cambiado, o.cambiado);
  }
  static bool Igual(const struct timespec& a, const struct timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
  }
};

// A file system may keep times in steps as coarse as two seconds (and a
// share's clock may differ from ours): a write made in the same step as an
// earlier one leaves the times as they were. Bytes are kept only when the
// modification time is at least that old (and not in the future), so that
// any later write shows in it.
constexpr long long kMargenTiemposNs = 2'000'000'000LL;

bool TiemposFiables(const struct stat& st) {
  struct timespec ahora {};
  if (::clock_gettime(CLOCK_REALTIME, &ahora) != 0) return false;
  const auto ns = [](const struct timespec& t) { return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec; };
  return ns(st.st_mtim) <= ns(ahora) - kMargenTiemposNs;
}

struct Guardado {
  Identidad identidad;
  Contenido bytes;
};

// One entry per profile file path. The server's threads share it.
std::mutex g_mutexGuardados;
std::map<std::string, Guardado, std::less<>> g_guardados;

Contenido Guardados(const std::string& ruta, const Identidad& identidad, std::optional<Fichero> tipo) {
  std::lock_guard<std::mutex> cierre(g_mutexGuardados);
  const auto it = g_guardados.find(ruta);
  if (it == g_guardados.end()) return nullptr;
  if (it->second.identidad == identidad && it->second.bytes->Tipo() == tipo) return it->second.bytes;
  g_guardados.erase(it);
  return nullptr;
}

void Guarda(const std::string& ruta, const Identidad& identidad, const Contenido& bytes) {
  std::lock_guard<std::mutex> cierre(g_mutexGuardados);
  g_guardados.insert_or_assign(ruta, Guardado{identidad, bytes});
}

// The files read in this thread's open LecturaUnicaPerfiles scopes.
struct LecturaUnica {
  int profundidad = 0;
  std::map<std::string, Contenido, std::less<>> leidos;
};
thread_local LecturaUnica t_lectura;

}  // namespace

LecturaUnicaPerfiles::LecturaUnicaPerfiles() { ++t_lectura.profundidad; }

LecturaUnicaPerfiles::~LecturaUnicaPerfiles() {
  if (--t_lectura.profundidad == 0) t_lectura.leidos.clear();
}

int LeeFicheroCompartido(const std::string& ruta, Contenido& contenido, std::optional<Fichero> tipo) {
  contenido.reset();
  if (t_lectura.profundidad > 0) {
    const auto it = t_lectura.leidos.find(ruta);
    if (it != t_lectura.leidos.end() && it->second->Tipo() == tipo) {
      contenido = it->second;
      return 0;
    }
  }
  // The profiles directory is the group's: a link or a FIFO a member put
  // in a profile's place is no profile.
  const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return errno;
  int error = 0;
  {
    BloqueoFichero puerta, registros;
    puerta.Espera(fd, BloqueoFichero::Tipo::Lectura, kLimiteBloqueoMs, kPuerta, 1);
    registros.Espera(fd, BloqueoFichero::Tipo::Lectura, kLimiteBloqueoMs, 0, kFinRegistros);
    puerta.Libera();
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      error = errno;
    } else if (S_ISDIR(st.st_mode)) {
      error = EISDIR;
    } else {
      const Identidad identidad(st);
      contenido = Guardados(ruta, identidad, tipo);
      if (contenido == nullptr) {
        std::string bytes(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) : 0, '\0');
        std::size_t leidos = 0;
        if (!qz::ficheros::LeeEnPosicion(fd, 0, bytes.data(), bytes.size(), &leidos)) {
          error = errno != 0 ? errno : EIO;
        } else {
          // A file that changed size while it was read (a writer that takes
          // no lock) is handed out as read but not kept.
          const bool entero = leidos == bytes.size();
          bytes.resize(leidos);
          auto nuevo = std::make_shared<ContenidoPerfiles>(tipo, std::move(bytes));
          if (tipo) {
            const std::size_t ranura = TamanoRanura(*tipo);
            for (std::size_t i = 0; i < nuevo->Ranuras(); ++i)
              if (!RanuraViva(*tipo, nuevo->Datos() + i * ranura))
                nuevo->ultimaLibre_ = static_cast<long long>((i + 1) * ranura);
          }
          if (entero && TiemposFiables(st)) nuevo->MarcaGuardado();
          contenido = nuevo;
          if (nuevo->Guardado()) Guarda(ruta, identidad, contenido);
        }
      }
    }
  }
  CierraDescriptor(fd);
  if (error == 0 && t_lectura.profundidad > 0) t_lectura.leidos.insert_or_assign(ruta, contenido);
  return error;
}

int LeeFicheroPerfiles(const std::string& ruta, Volcado& v) {
  Contenido contenido;
  if (const int error = LeeFicheroCompartido(ruta, contenido)) return error;
  std::free(v.datos);
  v.tam = 0;
  v.datos = static_cast<char*>(std::malloc(contenido->Tam() > 0 ? contenido->Tam() : 1));
  if (v.datos == nullptr) return ENOMEM;
  std::memcpy(v.datos, contenido->Datos(), contenido->Tam());
  v.tam = contenido->Tam();
  return 0;
}

const std::vector<std::uint32_t>& ContenidoPerfiles::RanurasCon(const Clave& clave) const {
  static const std::vector<std::uint32_t> kNinguna;
  std::lock_guard<std::mutex> cierre(mutex_);
  auto it = indices_.find(clave.desplazamiento);
  if (it == indices_.end()) {
    Indice indice;
    const std::size_t ranura = f_ ? TamanoRanura(*f_) : 1;
    for (std::size_t i = 0; i < Ranuras(); ++i) {
      const char* r = Datos() + i * ranura;
      if (!RanuraViva(*f_, r)) continue;
      const char* campo = r + clave.desplazamiento;
      indice[std::string_view(campo, ::strnlen(campo, clave.ancho))].push_back(static_cast<std::uint32_t>(i));
    }
    it = indices_.emplace(clave.desplazamiento, std::move(indice)).first;
  }
  const auto hallado = it->second.find(clave.valor);
  return hallado == it->second.end() ? kNinguna : hallado->second;
}

void OlvidaFicheroPerfiles(const std::string& ruta) {
  t_lectura.leidos.erase(ruta);
  std::lock_guard<std::mutex> cierre(g_mutexGuardados);
  g_guardados.erase(ruta);
}

FicheroEnUso::~FicheroEnUso() {
  registros_.Libera();
  puerta_.Libera();
  turno_.Libera();
  CierraDescriptor(fd_);
}

void FicheroEnUso::TomaTurno() {
  if (!turno_.Tomado()) turno_.Espera(fd_, BloqueoFichero::Tipo::Escritura, kLimiteBloqueoMs, kTurno, 1);
}

void FicheroEnUso::PreparaEscritura() {
  if (escribiendo_) return;
  escribiendo_ = true;
  TomaTurno();
  // Readers usually leave a moment free at once; only when they do not is
  // the gate closed, so that no reader starts before the write is done.
  if (registros_.Espera(fd_, BloqueoFichero::Tipo::Escritura, kPasoSinPuertaMs, 0, kFinRegistros) == 0) return;
  puerta_.Espera(fd_, BloqueoFichero::Tipo::Escritura, kLimiteBloqueoMs, kPuerta, 1);
  registros_.Espera(fd_, BloqueoFichero::Tipo::Escritura, kLimiteBloqueoMs, 0, kFinRegistros);
}

bool FicheroEnUso::Abre(const std::string& ruta, bool crear, int* error) {
  ruta_ = ruta;
  creado_ = false;
  fd_ = qz::ficheros::AbreSinEnlaces(ruta, O_RDWR);
  if (fd_ < 0 && errno == ENOENT && crear) {
    fd_ = qz::ficheros::AbreSinEnlaces(ruta, O_RDWR | O_CREAT, 0666);
    creado_ = fd_ >= 0;
    // Made as config.cfg and cnx.cfg are (the platform's mode for a new
    // file of that directory, then the group's rights where the group may
    // write, never others'), so that every profile file of a directory gets
    // the same rights whoever writes it.
    if (creado_) {
      const std::string directorio = qz::ficheros::DirectorioDeRuta(ruta);
      const int dir = qz::ficheros::AbreSinEnlaces(directorio.empty() ? "." : directorio, O_RDONLY | O_DIRECTORY);
      if (dir >= 0) {
        ::fchmod(fd_, qz::ficheros::ModoNuevoFicheroEn(dir));
        ::close(dir);
      }
      DaDerechosGrupo(fd_, directorio);
    }
  }
  int e = fd_ < 0 ? errno : 0;
  struct stat st {};
  if (e == 0 && ::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) e = EISDIR;
  if (error) *error = e;
  if (e == 0) return true;
  CierraDescriptor(fd_);
  fd_ = -1;
  InformaFalloApertura(ruta.c_str(), e);
  return false;
}

bool FicheroEnUso::BloqueaYLee() {
  TomaTurno();
  const int e = LeeEntero(fd_, v_);
  if (e == 0) return true;
  InformaFalloApertura(ruta_.c_str(), e);
  errno = e;
  return false;
}

bool FicheroEnUso::Escribe(off_t posicion, const void* datos, std::size_t n) {
  PreparaEscritura();
  // The file's times change with this write anyway; forgetting the kept
  // bytes first makes this process's next look read it even on a file
  // system whose times do not move.
  OlvidaFicheroPerfiles(ruta_);
  return qz::ficheros::EscribeEnPosicion(fd_, posicion, datos, n);
}

bool FicheroEnUso::MarcaBorrada(std::size_t i) {
  const std::size_t ranura = TamanoRanura(f_);
  const char estado = kEstadoBorrado;
  if (!Escribe(static_cast<off_t>(i * ranura + TamanoRegistro(f_)), &estado, 1)) return false;
  Ranura(i)[TamanoRegistro(f_)] = estado;
  RecuerdaLibre(f_, static_cast<long long>((i + 1) * ranura));
  return true;
}

bool FicheroEnUso::EscribeRegistro(std::size_t i, const void* registro) {
  if (!Escribe(static_cast<off_t>(i * TamanoRanura(f_)), registro, TamanoRegistro(f_))) return false;
  std::memcpy(Ranura(i), registro, TamanoRegistro(f_));
  return true;
}

bool FicheroEnUso::Anade(const void* registro, bool reutilizar) {
  TomaTurno();
  const std::size_t tamRegistro = TamanoRegistro(f_);
  const std::size_t ranura = TamanoRanura(f_);
  std::string nueva(static_cast<const char*>(registro), tamRegistro);
  nueva.push_back(kEstadoVivo);

  if (reutilizar) {
    const long long recordada = g_libre[static_cast<int>(f_)].exchange(-1);
    // The slot was free when it was remembered, but another program may have
    // reused it since: it is taken only when it is still free now, in the
    // turn that every change of this system holds.
    if (recordada >= static_cast<long long>(ranura) && recordada % static_cast<long long>(ranura) == 0) {
      const off_t posicion = static_cast<off_t>(recordada) - static_cast<off_t>(ranura);
      std::string actual(ranura, '\0');
      std::size_t leidos = 0;
      if (qz::ficheros::LeeEnPosicion(fd_, posicion, actual.data(), ranura, &leidos) && leidos == ranura &&
          !RanuraViva(f_, actual.data()))
        return Escribe(posicion, nueva.data(), nueva.size());
    }
  }

  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  // A slot cut short at the end (a write that never finished) holds nothing
  // any reader sees; the new slot goes over it so that it and every slot
  // after it stay on the slot grid.
  const off_t fin = st.st_size - st.st_size % static_cast<off_t>(ranura);
  return Escribe(fin, nueva.data(), nueva.size());
}

}  // namespace qz::perfiles
