// The lists of an application's files: the data files users see and sign
// (files still being written left out), and every data and signature path
// for the server.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/profiles/Ayudas.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::CampoLeido;
using qz::perfiles::PonTexto;
using qz::perfiles::Texto;

void PausaDeUnSegundo() { std::this_thread::sleep_for(std::chrono::milliseconds(1000)); }

std::atomic<qz::flujo::FuncionPausaOcupado> g_pausa{&PausaDeUnSegundo};

// A file that another program holds with a write lock counts as open
// without sharing. 0, or the errno value that kept it from being opened.
int AbreSinCompartir(const std::string& ruta, int& fd, bool& bloqueado) {
  bloqueado = false;
  fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
  if (fd < 0) return errno;
  struct flock bloqueo {};
  bloqueo.l_type = F_RDLCK;
  bloqueo.l_whence = SEEK_SET;
  if (::fcntl(fd, F_OFD_SETLK, &bloqueo) != 0 && (errno == EAGAIN || errno == EACCES)) {
    bloqueado = true;
    ::close(fd);
    fd = -1;
  }
  return 0;
}

// What the busy test sees of an open file, before and after its pause:
// which file it is (a file replaced by a rename is another one), its size
// and its modification and change times to the nanosecond (putting the
// modification time back changes the change time). Contents are hashed
// too, twice, only for a file whose times are within kReciente of the
// first look or later: a writer whose writes the clock of the file system
// cannot tell apart (coarse clocks on FAT and network shares, pages
// written through a memory map that are already dirty) wrote it a moment
// ago; a file untouched for longer is not hashed, which keeps a listing of
// large files near the cost of listing them.
struct Vistazo {
  dev_t dispositivo = 0;
  ino_t nodo = 0;
  off_t tamano = 0;
  std::int64_t modificado = 0;
  std::int64_t cambiado = 0;
  bool conHuella = false;
  std::string huella;
  bool operator==(const Vistazo&) const = default;
};

constexpr std::int64_t kReciente = 2'000'000'000;  // nanoseconds

std::int64_t Nanosegundos(const struct timespec& t) {
  return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

std::int64_t NanosegundosReales() {
  struct timespec t {};
  ::clock_gettime(CLOCK_REALTIME, &t);
  return Nanosegundos(t);
}

// Looks at the open file `fd`; its content is hashed when `conHuella`, or
// when its times are recent as of `ahora`. 0, or an errno value.
int Mira(int fd, std::int64_t ahora, Vistazo& v, bool conHuella = false) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  v.dispositivo = st.st_dev;
  v.nodo = st.st_ino;
  v.tamano = st.st_size;
  v.modificado = Nanosegundos(st.st_mtim);
  v.cambiado = Nanosegundos(st.st_ctim);
  v.conHuella = conHuella || std::max(v.modificado, v.cambiado) >= ahora - kReciente;
  if (!v.conHuella) return 0;
  return qz::flujo::detalle::HuellaDescriptor(fd, qz::flujo::kCalgSha1, qz::flujo::kFormatoBase64, v.huella);
}

// The files found steady in the round open on this thread, each with the
// look that confirmed it.
struct Ronda {
  std::unordered_map<std::string, Vistazo> estables;
};
thread_local std::unique_ptr<Ronda> t_ronda;

// Whether the open file `fd`, looked at as `v`, is still exactly as the
// round last saw it steady; `ahora` as for Mira.
bool SigueEstable(int fd, std::int64_t ahora, const std::string& ruta, const Vistazo& v) {
  if (!t_ronda) return false;
  const auto it = t_ronda->estables.find(ruta);
  if (it == t_ronda->estables.end()) return false;
  const Vistazo& antes = it->second;
  if (v.dispositivo != antes.dispositivo || v.nodo != antes.nodo || v.tamano != antes.tamano ||
      v.modificado != antes.modificado || v.cambiado != antes.cambiado)
    return false;
  if (!antes.conHuella) return true;
  if (v.conHuella) return v.huella == antes.huella;
  Vistazo conHuella;
  return Mira(fd, ahora, conHuella, true) == 0 && conHuella.huella == antes.huella;
}

// One data file of a received application as its enabling file lists it:
// the name and the second name of its list entry.
struct EntradaRecibida {
  std::string datos;
  std::string firma;
};

// The data files of a received application from its verified enabling
// file, in the text's order, each with the name of its signature file (for
// a detached PKCS#7 application the pattern of all its per-signer files);
// nothing when the file cannot be read as an enabling file of the current
// layout. The enabling file is read by its name: the list is what was
// enabled, whatever answer has been given since.
std::optional<std::vector<EntradaRecibida>> EntradasHabilitacion(CFicherosAplicacionQZ& flujo, const t_Aplicacion& a,
                                                                 const std::string& firmas) {
  const std::string nombreApp(Texto(a.szNombre));
  const std::string ruta = qz::ficheros::UneRuta(firmas, nombreApp + std::string(qz::flujo::kSufijoPkcs7));
  t_FicheroHabilitacion h{};
  if (flujo.DameInformacionCompletaFichHabilitacion(nombreApp.c_str(), &h, ruta.c_str(), -1) != 1)
    return std::nullopt;
  const bool pkcs7 = EsModoFirmaPkcs7(std::string(Texto(a.szModoFirma)).c_str());
  std::vector<EntradaRecibida> r;
  for (std::int32_t i = 0; i < h.iNumFicheros; ++i) {
    const t_FicheroDatosHabilitacion& e = h.pFicheros[i];
    std::string firma;
    if (e.pFirmantes != nullptr) firma = std::string(CampoLeido(e.pFirmantes[0].szFirma));
    if (!h.cAttached && pkcs7 && !firma.empty()) {
      // F.dat.ANA.p7b stands for all the per-signer files F.dat.*.p7b.
      const std::size_t p7b = firma.rfind(qz::flujo::kSufijoPkcs7);
      if (p7b != std::string::npos) firma.resize(p7b);
      const std::size_t punto = firma.rfind('.');
      if (punto != std::string::npos) firma.resize(punto);
      firma += ".*" + std::string(qz::flujo::kSufijoPkcs7);
    }
    r.push_back({std::string(CampoLeido(e.szDatos)), firma});
  }
  qz::flujo::LiberaHabilitacion(h);
  return r;
}

// An array of entries from the C runtime (null for none).
t_FicheroAplicacion* Entradas(const std::vector<EntradaRecibida>& lista) {
  if (lista.empty()) return nullptr;
  auto* r = static_cast<t_FicheroAplicacion*>(std::calloc(lista.size(), sizeof(t_FicheroAplicacion)));
  if (r == nullptr) return nullptr;
  for (std::size_t i = 0; i < lista.size(); ++i) {
    PonTexto(r[i].szDatos, lista[i].datos);
    PonTexto(r[i].szFirma, lista[i].firma);
  }
  return r;
}

}  // namespace

namespace qz::flujo {

FuncionPausaOcupado InstalaPausaOcupado(FuncionPausaOcupado pausa) {
  return g_pausa.exchange(pausa != nullptr ? pausa : &PausaDeUnSegundo);
}

RondaOcupados::RondaOcupados() : propia_(!t_ronda) {
  if (propia_) t_ronda = std::make_unique<Ronda>();
}

RondaOcupados::~RondaOcupados() {
  if (propia_) t_ronda.reset();
}

}  // namespace qz::flujo

std::vector<bool> CFicherosAplicacionQZ::FicherosOcupados(const std::vector<std::string>& ficheros,
                                                          const std::string& directorio,
                                                          const std::string& aplicacion) {
  std::vector<bool> ocupado(ficheros.size(), false);
  std::vector<Vistazo> vistos(ficheros.size());
  const auto anota = [&](const std::string& texto) { m_SecureLog.slEscribeLog(texto.c_str(), aplicacion.c_str()); };
  const auto fallaHuella = [&](std::size_t i, int error) {
    ocupado[i] = true;
    anota(qz::texto::FormatoC("Error comprobando disponibilidad de %s. Causa: %s", ficheros[i].c_str(),
                              qz::proceso::TextoSistemaDesdeErrno(error).c_str()));
  };

  const std::int64_t ahora = NanosegundosReales();
  std::vector<bool> yaEstable(ficheros.size(), false);
  bool quedan = false;
  for (std::size_t i = 0; i < ficheros.size(); ++i) {
    int fd = -1;
    bool bloqueado = false;
    const int e = AbreSinCompartir(qz::ficheros::UneRuta(directorio, ficheros[i]), fd, bloqueado);
    if (e != 0 || bloqueado) {
      ocupado[i] = true;
      const std::string causa = bloqueado ? qz::proceso::TextoErrorSistema(qz::proceso::kErrorComparticion)
                                          : qz::proceso::TextoSistemaDesdeErrno(e);
      anota(qz::texto::FormatoC("%s. %s ocupado...", causa.c_str(), ficheros[i].c_str()));
      continue;
    }
    const std::string ruta = qz::ficheros::UneRuta(directorio, ficheros[i]);
    const int eh = Mira(fd, ahora, vistos[i]);
    const bool estable = eh == 0 && SigueEstable(fd, ahora, ruta, vistos[i]);
    ::close(fd);
    if (eh != 0) {
      fallaHuella(i, eh);
      continue;
    }
    if (estable) {
      yaEstable[i] = true;
      continue;
    }
    quedan = true;
  }
  if (!quedan) return ocupado;

  // One pause for all the files, then every file again: a file that another
  // program is still writing has changed in between (see Vistazo).
  g_pausa.load()();
  for (std::size_t i = 0; i < ficheros.size(); ++i) {
    if (ocupado[i] || yaEstable[i]) continue;
    const std::string ruta = qz::ficheros::UneRuta(directorio, ficheros[i]);
    const int fd = qz::ficheros::AbreSinEnlaces(ruta, O_RDONLY);
    Vistazo despues;
    const int eh = fd < 0 ? errno : Mira(fd, ahora, despues, vistos[i].conHuella);
    if (fd >= 0) ::close(fd);
    if (eh != 0) {
      fallaHuella(i, eh);
    } else if (!(despues == vistos[i])) {
      ocupado[i] = true;
      anota(qz::texto::FormatoC("%s ocupado...", ficheros[i].c_str()));
    } else if (t_ronda) {
      t_ronda->estables.insert_or_assign(ruta, despues);
    }
  }
  return ocupado;
}

bool CFicherosAplicacionQZ::FicheroOcupado(const std::string& fichero, const std::string& directorio,
                                           const std::string& aplicacion) {
  return FicherosOcupados({fichero}, directorio, aplicacion).front();
}

int CFicherosAplicacionQZ::DameFicherosAplicacionQZ(const char* aplicacion, t_FicheroAplicacion** salida,
                                                    const t_Usuario*) {
  if (salida != nullptr) *salida = nullptr;
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1) return 0;
  const std::string nombreApp(Texto(a.szNombre));
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const std::string_view modo = Texto(a.szModoFirma);

  std::vector<EntradaRecibida> lista;
  if (!emision && a.iAttached != qz::flujo::kAttachedSinHabilitacion) {
    // A received application lists what its enabling file names.
    auto entradas = EntradasHabilitacion(*this, a, firmas);
    if (!entradas) {
      // Nothing received yet is no malformed file: said as it is.
      const std::string habilitacion = qz::ficheros::UneRuta(firmas, nombreApp + std::string(qz::flujo::kSufijoPkcs7));
      MuestraMensaje(ExisteFichero(habilitacion) != 0
                         ? std::string("El fichero de habilitación tiene un formato inválido.")
                         : "No se ha recibido el fichero de habilitación " + habilitacion + ".",
                     nombreApp, 'A');
      return -1;
    }
    lista = std::move(*entradas);
  } else {
    const std::string patron =
        emision ? busqueda
                : qz::ficheros::UneRuta(firmas, EsModoFirmaXades(std::string(modo).c_str()) ? "*.xsig" : "*.p7*");
    int error = 0;
    const auto encontrados = BuscaFicherosAplicacion(patron, nombreApp, &error);
    if (error != 0) {
      m_SecureLog.slEscribeLog(qz::texto::FormatoC("Error accediendo a %s: %s", patron.c_str(),
                                                   qz::proceso::TextoSistemaDesdeErrno(error).c_str())
                                   .c_str(),
                               nombreApp.c_str());
      return 0;
    }
    std::vector<std::string> candidatos;
    for (const auto& e : encontrados) {
      if (e.esDirectorio || e.oculto) continue;
      if (emision && EsFichFirma(e.nombre, nombreApp, modo)) continue;
      if (EsFichAuxiliar(e.nombre, nombreApp)) continue;
      candidatos.push_back(e.nombre);
    }
    const std::vector<bool> ocupados = FicherosOcupados(candidatos, emision ? datos : firmas, nombreApp);
    for (std::size_t i = 0; i < candidatos.size(); ++i) {
      if (!ocupados[i]) lista.push_back({candidatos[i], candidatos[i]});
    }
    // A hash-list application signs its list, not its files.
    if (qz::flujo::EsAplicacionHuellas(a) && !lista.empty()) {
      const std::string huellas = nombreApp + std::string(qz::flujo::kSufijoHuellas);
      lista.assign(1, {huellas, huellas});
    }
  }
  if (salida != nullptr) *salida = Entradas(lista);
  return static_cast<int>(lista.size());
}

int CFicherosAplicacionQZ::DameTodosLosFicherosAplicacionQZ(const std::string& aplicacion,
                                                            std::vector<std::string>& datos,
                                                            std::vector<std::string>& firmas,
                                                            std::string& habilitacion) {
  datos.clear();
  firmas.clear();
  t_Aplicacion a{};
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    qz::CuadroMensaje("La aplicación " + aplicacion + " no existe.", qz::TipoMensaje::Stop);
    return -1;
  }
  // An enabled application names its enabling file, and its markers give
  // the compressed and encrypted names of its files.
  std::string rutaHabilitacion;
  switch (DameEstadoAplicacion(aplicacion)) {
    case qz::flujo::kHabilitada:
    case qz::flujo::kHabilitadaForzada:
    case qz::flujo::kHabilitadaCifrada:
    case qz::flujo::kHabilitadaFirmaIncorrecta:
    case qz::flujo::kHabilitadaFaltaFirma:
    case qz::flujo::kHabilitadaFicheroNuevo: {
      std::string dirDatos, busqueda, dirFirmas;
      DirectoriosAplicacion(a, dirDatos, busqueda, dirFirmas);
      rutaHabilitacion = qz::flujo::detalle::HabilitacionEn(dirFirmas, a);
      habilitacion = rutaHabilitacion;
      break;
    }
    default: break;
  }
  const int marcas = AplicacionCifradaComprimida(rutaHabilitacion);  // 1 encrypted, 2 compressed

  std::vector<std::string> usuarios;
  for (const auto& r : qz::perfiles::RelacionesDe(*this, "", aplicacion)) {
    const std::string u(Texto(r.szUsuario));
    if (!ExisteEnLista(&usuarios, u)) usuarios.push_back(u);
  }
  if (usuarios.empty()) {
    qz::CuadroMensaje("¡No tiene Usuarios!", qz::TipoMensaje::Stop);
    return -1;
  }

  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const bool attached = a.iAttached != qz::flujo::kDetached;
  const std::string sufijos = std::string(marcas & 2 ? qz::flujo::kSufijoComprimido : "") +
                              std::string(marcas & 1 ? qz::flujo::kSufijoCifrado : "");
  const std::string firmasConfiguradas(qz::flujo::detalle::SinSeparadorFinal(Texto(a.szDirFirmas)));

  t_FicheroAplicacion* lista = nullptr;
  const int n = DameFicherosAplicacionQZ(aplicacion.c_str(), &lista);
  for (int i = 0; i < n; ++i) {
    const std::string x(Texto(lista[i].szDatos));
    std::string ruta;
    if (marcas < 1 || attached) FicheroDatos(aplicacion, x, ruta);
    else ruta = qz::ficheros::UneRuta(firmasConfiguradas, x + sufijos);
    datos.push_back(ruta);

    std::string firma;
    FicheroFirma(aplicacion, "", emision ? x : std::string(Texto(lista[i].szFirma)), firma);
    const std::string_view f = firma;
    if ((attached && f.ends_with(x + std::string(qz::flujo::kSufijoPkcs7))) ||
        f.ends_with(x + std::string(qz::flujo::kSufijoXades))) {
      firma += sufijos;
      if (ExisteFichero(firma)) firmas.push_back(firma);
      continue;
    }
    // One signature file per signer: local and automatic signers sign an
    // emission, remote users a reception.
    for (const std::string& u : usuarios) {
      t_Usuario usuario{};
      if (LeerUsuario(u.c_str(), &usuario) != 1) continue;
      const bool firmaAqui = emision ? (usuario.iTipo == 0 || usuario.iTipo == 3) : usuario.iTipo == 1;
      if (!firmaAqui) continue;
      std::string porFirmante;
      FicheroFirma(aplicacion, u, x, porFirmante);
      if (ExisteFichero(porFirmante)) firmas.push_back(porFirmante);
    }
  }
  std::free(lista);
  return static_cast<int>(datos.size() + firmas.size() + 1);
}
