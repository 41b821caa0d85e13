/*
 * Runs the service's recurring work: automatic signatures and mail about files waiting for one.
 * HiloActuacionesPeriodicas connects, reads the configuration and the users once, then alternates
 * CicloActuacionesPeriodicas with a sleep until a cycle returns false. A cycle first signs for the
 * users of iTipo 3, with HabilitacionAutomatica following each signed file, and then mails the
 * users of iTipo 0. Marker files ending in .aviso carry what was already notified from one cycle
 * to the next. MutexAvisos covers those markers and the mail output files; the functions that send
 * mail take it, the marker helpers do not.
 */
#include "server/ActuacionesPeriodicas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/ficheros.h"
#include "platform/programas.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "server/LogServidor.h"
#include "server/ServidoresQZ.h"

namespace {

using qz::texto::FormatoC;

constexpr int kMaxIdentidades = 50;
// Counted in cycles, not in time: with the default cycle of 15000 ms, ten cycles are 150 seconds
// plus the work done in them.
constexpr long kCiclosReconexion = 10;
constexpr int kEstadoFirmadaSinHabilitar = 3;
constexpr int kEstadoFirmadaSinFicheroHabilitacion = 13;
constexpr const char* kAsuntoAviso = "Notificación automática de Quillex/QZ";
constexpr const char* kAsuntoError = "Notificación error de Quillex/QZ";
constexpr const char* kSalidaAvisos = "smtpAvisos.out";
constexpr const char* kSalidaErrores = "smtpErrores.out";
constexpr const char* kErrorConexion =
    "El error en la conexion a servidores impide que el servicio pueda realizar primera firma automatica y enviar "
    "emails informativos de nuevos ficheros disponibles!";
constexpr const char* kErrorConexionSeguro =
    "ServicioQZ: un error en la conexion a servidores impide que se pueda realizar primera firma automatica y "
    "enviar emails informativos de nuevos ficheros disponibles! Consulte servicio.out.";

void Seguro(const std::string& texto) {
  CSecureLogQZ log;
  log.slEscribeLog(texto.c_str(), "");
}

void LogYSeguro(const std::string& texto) {
  Seguro(texto);
  EscribeLog(texto);
}

// The marker "ana" becomes "ana.aviso" on the path ConstruyePath builds. An empty result means
// that no path could be built, and each caller tests for it before touching the disk.
std::string RutaMarca(const char* nombre) {
  CPerfilesQZ perfiles;
  if (!perfiles.ConstruyePath((std::string(nombre) + ".aviso").c_str())) return {};
  return perfiles.m_szPath;
}

// The identities of a certificate's search text; each one is released by
// the holder.
struct Identidades {
  KR_CERT_ID ids[kMaxIdentidades]{};
  int n = 0;
  // A negative count is the library's error and stays in n, where FirmaAutomaticaUsuario tells it
  // apart from 0, nothing found. The destructor's loop does nothing for either.
  explicit Identidades(const char* busqueda) { n = ObtenerCertID(busqueda, ids, kMaxIdentidades); }
  ~Identidades() {
    for (int i = 0; i < n; ++i) LiberarIdentificador(&ids[i]);
  }
  // A copy would hold the same identifiers, and both destructors would release them.
  Identidades(const Identidades&) = delete;
  Identidades& operator=(const Identidades&) = delete;
};

// Walks the property rows of the certificate and keeps the value of the one named "SerialNumber".
// The result is empty when there is no such row; the rows are released here, so the value is
// copied out first.
std::string NumeroSerie(KR_CERT_ID* id) {
  t_PropiedadCertificado* filas = nullptr;
  const int n = ObtenerDatosCertID(id, &filas);
  std::string serie;
  for (int i = 0; i < n; ++i) {
    if (std::string(filas[i].nombre) == "SerialNumber") serie = filas[i].valor;
  }
  if (filas != nullptr) LiberarPROP(filas);
  return serie;
}

// The identity of certificate k of the user: the only one its search text
// finds, or the one with its serial number; -1 when none.
int Candidata(Identidades& ids, const t_Certificado& c) {
  // With a single match the serial number in the profile is not compared. With several, it
  // decides, ignoring case because the profile's text may be written differently from the
  // library's.
  if (ids.n == 1) return 0;
  for (int i = 0; i < ids.n; ++i) {
    if (qz::texto::IgualesSinMayusculas(NumeroSerie(&ids.ids[i]), c.szNumeroSerie)) return i;
  }
  return -1;
}

// The identity with this serial number; -1 when none has it.
int IdentidadDeSerie(Identidades& ids, const std::string& serie) {
  // An exact comparison is enough here: the callers pass a serial number that NumeroSerie itself
  // gave earlier, so both sides have the same form.
  for (int j = 0; j < ids.n; ++j) {
    if (NumeroSerie(&ids.ids[j]) == serie) return j;
  }
  return -1;
}

// For fixed-size profile fields: strnlen stops at the field's end, so a field filled to its last
// byte, with no terminator, is still read within bounds.
std::string Texto(const char* campo, std::size_t n) { return std::string(campo, strnlen(campo, n)); }

}  // namespace

std::vector<t_Usuario> UsuariosLocales() {
  CPerfilesQZ perfiles;
  t_Usuario filtro{};
  filtro.iTipo = 4;
  t_Usuario* lista = nullptr;
  const int n = perfiles.LeerUsuarios(&filtro, &lista);
  // A negative count, or zero, gives an empty vector. The records are copied, so the list can be
  // freed at once and the users outlive it.
  std::vector<t_Usuario> usuarios(lista, lista + (n > 0 ? n : 0));
  std::free(lista);
  return usuarios;
}

namespace {

// A null argument leaves its filter field blank: (alias, nullptr) asks by user alone, (nullptr,
// application) by application alone, and both together for the relation between the two. A failed
// read looks the same as no relations.
std::vector<t_RelUsuarioGrupoAplicacion> Relaciones(const char* usuario, const char* aplicacion) {
  CPerfilesQZ perfiles;
  t_RelUsuarioGrupoAplicacion filtro{};
  if (usuario) qz::perfiles::PonTexto(filtro.szUsuario, usuario);
  if (aplicacion) qz::perfiles::PonTexto(filtro.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* lista = nullptr;
  const int n = perfiles.LeerRelUsuarioGrupoAplicacion(&filtro, &lista);
  std::vector<t_RelUsuarioGrupoAplicacion> r(lista, lista + (n > 0 ? n : 0));
  std::free(lista);
  return r;
}

}  // namespace

// Stops at the first application with a XAdES signature mode that any of the users is related to;
// an application that cannot be read is passed over. The worker asks once, before its loop, and
// uses the answer for every cycle.
bool HayAplicacionXades(const std::vector<t_Usuario>& usuarios) {
  CPerfilesQZ perfiles;
  for (const t_Usuario& u : usuarios) {
    for (const auto& r : Relaciones(u.szAlias, nullptr)) {
      t_Aplicacion a{};
      if (perfiles.LeerAplicacion(r.szAplicacion, &a) == 1 && EsModoFirmaXades(a.szModoFirma)) return true;
    }
  }
  return false;
}

// Built on first use, which C++ makes safe between threads. It is not recursive: a function that
// holds it must not call another that takes it, such as HabilitacionAutomatica.
std::mutex& MutexAvisos() {
  static std::mutex m;
  return m;
}

// A missing or unreadable setting, or a 0, which would leave no pause between cycles, gives 15000
// ms. The worker reads it once, so a new value counts from its next start.
int CicloServidorMs() {
  std::uint32_t ms = 0;
  if (qz::registro::LeeDword(qz::registro::kClaveQuillexQZ, "CicloServidor", ms) == qz::registro::Resultado::Ok &&
      ms > 0) {
    return static_cast<int>(ms);
  }
  return 15000;
}

bool ExisteMarcaAviso(const char* nombre) {
  const std::string ruta = RutaMarca(nombre);
  return !ruta.empty() && ::access(ruta.c_str(), F_OK) == 0;
}

void BorraMarcaAviso(const char* nombre) {
  const std::string ruta = RutaMarca(nombre);
  if (!ruta.empty()) qz::programas::BorraFicheroSiExiste(ruta);
}

// Since creation is exclusive, a marker already there makes it fail; to renew one, call
// BorraMarcaAviso first, as EnviaAvisoFicherosDisponibles does. False can also mean that the
// marker was made but not dated.
bool CreaMarcaAviso(const char* nombre) {
  const std::string ruta = RutaMarca(nombre);
  // Made exclusively relative to the profiles directory: whatever a member
  // put at the name is left alone, and the marker gets the group's rights.
  const qz::ficheros::Directorio dir =
      ruta.empty() ? qz::ficheros::Directorio() : qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(ruta));
  // An empty path or a directory that did not open ends up as -1 too, so one test covers every way
  // of not getting the file.
  const int fd = dir.Abierto() ? dir.Crea(qz::ficheros::NombreDeRuta(ruta), O_RDWR, 0640) : -1;
  if (fd < 0) {
    LogYSeguro(FormatoC("No se ha podido crear el fichero de aviso para %s.", Registrable(nombre).c_str()));
    return false;
  }
  // Its time is the moment of the notice, also when it is made again at once.
  const bool fechado = ::futimens(fd, nullptr) == 0;
  ::close(fd);
  if (!fechado)
    LogYSeguro(FormatoC("No se ha podido cambiar la fecha de creaccion del fichero de aviso para %s.",
                        Registrable(nombre).c_str()));
  return fechado;
}

// Mails a user once for each batch of waiting files: the time of the user's marker is that of the
// last notice, and only a file modified later causes another. The lock is held throughout, so the
// marker cannot change between the comparison and its renewal by another holder.
void EnviaAvisoFicherosDisponibles(t_Usuario usuario, char modo) {
  std::lock_guard<std::mutex> l(MutexAvisos());
  CFicherosAplicacionQZ flujo;
  flujo.m_iUsaCache = 1;
  std::vector<std::string> ficheros, aplicaciones;
  const std::string alias = Texto(usuario.szAlias, sizeof usuario.szAlias);
  if (flujo.FicherosDisponibles(alias, ficheros, aplicaciones, modo) < 1) return;

  // Without a usable marker, the user counts as never notified and any waiting file is enough for
  // a mail.
  bool nuevo = true;
  const std::string marca = RutaMarca(alias.c_str());
  struct stat sm {};
  // The marker's own time: a link a member put at its name lends none.
  if (!marca.empty() &&
      qz::ficheros::Directorio::Abre(qz::ficheros::DirectorioDeRuta(marca)).Estado(qz::ficheros::NombreDeRuta(marca), sm) &&
      S_ISREG(sm.st_mode)) {
    nuevo = false;
    std::string anterior;
    std::string directorio;
    for (std::size_t i = 0; i < ficheros.size() && !nuevo; ++i) {
      // ficheros[i] belongs to aplicaciones[i]. The application is read again only when the name
      // differs from the previous entry's, so a run of files of one application costs one read.
      if (aplicaciones[i] != anterior) {
        anterior = aplicaciones[i];
        t_Aplicacion a{};
        directorio = flujo.LeerAplicacion(anterior.c_str(), &a) == 1
                         ? CFicherosAplicacionQZ::DirectorioPathDefinitivo(a.szDirDatos)
                         : std::string();
      }
      // A data file of the application only: what a member put there in
      // its place (a link, a FIFO) lends no time.
      const int fd = directorio.empty() ? -1 : qz::ficheros::AbreSinEnlaces(directorio + "/" + ficheros[i], O_PATH);
      struct stat sf {};
      // Whole seconds, strictly later: with a marker of second 1000, a file of second 1000 causes
      // no mail and one of 1001 does. The loop condition then ends the search.
      if (fd >= 0 && ::fstat(fd, &sf) == 0 && sf.st_mtim.tv_sec > sm.st_mtim.tv_sec) nuevo = true;
      if (fd >= 0) ::close(fd);
    }
  }
  if (nuevo) {
    const std::string cuerpo = FormatoC("%s, tiene nuevos ficheros pendientes de firma.", Registrable(alias).c_str());
    // The marker is renewed only after the mail went out. When sending fails the old one, or none,
    // remains, and the next cycle tries again.
    if (EnviaCorreoCMail(usuario.szEmail, kAsuntoAviso, cuerpo.c_str(), "", kSalidaAvisos)) {
      BorraMarcaAviso(alias.c_str());
      CreaMarcaAviso(alias.c_str());
    }
  }
  qz::programas::BorraFicheroSiExiste(kSalidaAvisos);
}

// Called after each successful signature; the application's state decides whether anything is left
// to do. It enables the application, or reports why not, moves its files to the sending directory,
// runs the configured command, and puts the whole account into one text for the log and the mail.
void HabilitacionAutomatica(t_Usuario usuario, const char* aplicacion, int certificado, const std::string& serie) {
  CFicherosAplicacionQZ flujo;
  flujo.m_iUsaCache = 1;
  const auto todas = Relaciones(nullptr, aplicacion);
  // With several relations the application goes on only if every related user can be read and none
  // has iTipo 0. One such user, or one failed read, leaves the enabling to a person.
  if (todas.size() > 1) {
    for (const auto& r : todas) {
      t_Usuario u{};
      if (flujo.LeerUsuario(r.szUsuario, &u) != 1 || u.iTipo == 0) return;  // a person enables it
    }
  }
  const auto propias = Relaciones(usuario.szAlias, aplicacion);
  // The permission checked below is that of this user's single relation with the application; with
  // none or several, nothing is done.
  if (propias.size() != 1) return;
  const int estado = flujo.DameEstadoAplicacion(aplicacion);
  t_Aplicacion a{};
  flujo.LeerAplicacion(aplicacion, &a);
  // The texts go to the log and into the mail: every name in them escaped.
  const std::string visible = Registrable(aplicacion);
  std::string texto;
  if (estado == kEstadoFirmadaSinHabilitar) {
    texto = visible;
    // Automatic enabling is off for this application, so the text only announces that it is ready
    // to be enabled.
    if (a.iHabilitacionAutomatica == 0) {
      texto += " ya se puede habilitar.";
    } else if (propias[0].iHabilitacion == 0) {
      texto += " no se ha podido habilitar para el envio de manera automatica. Causa: el firmante que ha realizado "
               "la ultima firma necesaria, " +
               Registrable(Texto(usuario.szAlias, sizeof usuario.szAlias)) + ", no dispone del permiso correspondiente.";
    } else {
      // Enabled with the identity that signed (the chosen serial number),
      // not the first one of the DN: after a renewal that keeps the DN the
      // first may be the old, expired certificate.
      Identidades ids(usuario.Certificados[certificado].szDN);
      const int i = IdentidadDeSerie(ids, serie);
      if (i >= 0) {
        const int r = flujo.HabilitaAplicacionQZ(&ids.ids[i], aplicacion, 0, nullptr, nullptr, estado);
        if (r > 0) {
          texto += ":\n- Se ha habilitado para el envio.";
          // Moving needs both a directory and a sending mode. A failed move is only reported: the
          // enabling stands and the command below still runs.
          if (a.szDirEnvio[0] != '\0' && a.iModoEnvio != 0) {
            texto += flujo.MovFichsHabilitados(&a, 'A') == -1 ? "\n- Los ficheros no se han podido mover al directorio de envio."
                                                              : "\n- Los ficheros se han movido al directorio de envio.";
          }
          if (a.szProcesoPosterior[0] != '\0') {
            std::string error;
            int codigo = 0;
            const std::string orden = Texto(a.szProcesoPosterior, sizeof a.szProcesoPosterior);
            qz::proceso::OpcionesEjecucion heredada;
            heredada.salida = qz::proceso::OpcionesEjecucion::Salida::Heredada;
            const qz::proceso::ResultadoEjecucion e = qz::perfiles::EjecutaProcesoPosterior(orden, heredada);
            codigo = e.codigo;
            // The sentence below adds its own full stop, so the trailing ones and line ends go
            // first: "sin permiso.\n" becomes "sin permiso".
            error = e.textoError;
            while (!error.empty() && (error.back() == '\n' || error.back() == '.')) error.pop_back();
            // Not having started and having ended with a nonzero code are reported apart; only the
            // first carries the error text.
            if (e.iniciado) {
              texto += "\n- Proceso posterior a la habilitacion, " + Registrable(orden) +
                       (codigo == 0 ? ", ejecutado y finalizado correctamente." : ", ejecutado pero no finalizado correctamente.");
            } else {
              texto += "\n- Error al ejecutar el proceso posterior a la habilitacion " + Registrable(orden) +
                       ". Causa: " + Registrable(error) + ".";
            }
          }
        } else {
          texto += " no se ha podido habilitar para el envio.";
        }
      }
    }
  } else if (estado == kEstadoFirmadaSinFicheroHabilitacion && a.iAttached == 2 && a.szDirEnvio[0] != '\0' &&
             a.iModoEnvio != 0) {
    // Nothing is enabled in this state: the signed files go straight to the sending directory, and
    // the text tells only how the move went.
    texto = visible + (flujo.MovFichsFirmados(&a, 'A') == -1
                                           ? ": los ficheros no se han podido mover al directorio de envio."
                                           : ": los ficheros se han movido al directorio de envio.");
  }
  // Any other state, such as signatures still to come, leaves the text empty and ends without log
  // or mail.
  if (texto.empty()) return;
  EscribeLog(texto);
  if (a.szEmailNotificaciones[0] != '\0') {
    // Taken only now, so the enabling and the command above, which may be slow, do not hold up
    // other notices.
    std::lock_guard<std::mutex> l(MutexAvisos());
    if (EnviaCorreoCMail(a.szEmailNotificaciones, kAsuntoAviso, texto.c_str(), aplicacion, kSalidaAvisos)) {
      qz::programas::BorraFicheroSiExiste(kSalidaAvisos);
    } else {
      // The output file is kept after a failure because this line sends the operator to it; a
      // later notice may remove it.
      EscribeLogFormato("No se ha podido enviar correo a %s. Consulte el log %s.",
                        Registrable(a.szEmailNotificaciones).c_str(), kSalidaAvisos);
    }
  }
}

// Works in two steps: it picks one valid certificate of the user, then signs every available file
// with it. A failure on one file is logged, perhaps mailed, and does not stop the rest.
void FirmaAutomaticaUsuario(t_Usuario usuario, char modo, int avisos) {
  CFicherosAplicacionQZ flujo;
  flujo.m_iUsaCache = 1;
  std::vector<std::string> ficheros, aplicaciones;
  const std::string alias = Texto(usuario.szAlias, sizeof usuario.szAlias);
  if (flujo.FicherosDisponibles(alias, ficheros, aplicaciones, modo) < 1) return;

  int elegido = -1;
  std::string serieElegida;
  // The profile's order is the preference: the first certificate that validates wins, and at most
  // three are tried.
  for (int k = 0; k < usuario.iNumCertificados && k < 3 && elegido < 0; ++k) {
    const t_Certificado& c = usuario.Certificados[k];
    Identidades ids(c.szDN);
    // An error of the library ends the search, while a certificate that is not found or not valid
    // only moves it on to the next.
    if (ids.n < 0) {
      LogYSeguro(FormatoC("Error (servicio). %s", Registrable(ObtenerTextoError()).c_str()));
      break;
    }
    if (ids.n == 0) {
      LogYSeguro("Warning (servicio). Certificado para firma automatica no encontrado.");
      continue;
    }
    const int i = Candidata(ids, c);
    if (i < 0 || ValidarCertificadoID(&ids.ids[i]) < 0) {
      EscribeLogFormato("Error (servicio). El certificado %s asociado a %s no es válido. Causa: %s",
                        Registrable(c.szDN).c_str(), Registrable(alias).c_str(),
                        i < 0 ? "no se ha encontrado su numero de serie" : Registrable(ObtenerTextoError()).c_str());
      continue;
    }
    elegido = k;
    // The serial number is kept rather than the identity, which is released when this iteration
    // ends.
    serieElegida = NumeroSerie(&ids.ids[i]);
  }
  if (elegido < 0) {
    LogYSeguro(FormatoC("Error (servicio). No se ha encontrado ningún certificado válido de %s en el puesto servidor. "
                        "Las firmas automáticas no se pueden realizar.",
                        Registrable(alias).c_str()));
    return;
  }

  for (std::size_t f = 0; f < ficheros.size(); ++f) {
    const std::string& fichero = ficheros[f];
    const std::string& aplicacion = aplicaciones[f];
    // Signed with the identity that was validated (its serial number), not
    // merely the first one the search text finds.
    int r = -1;
    std::string causa;
    {
      // Looked up again for each file, so the identifiers are held only while that file is signed.
      // The serial number finds the same certificate even if the order of the matches has changed.
      Identidades ids(usuario.Certificados[elegido].szDN);
      const int i = IdentidadDeSerie(ids, serieElegida);
      if (i >= 0) {
        r = flujo.FirmaFicheroQZ(&ids.ids[i], aplicacion, alias, fichero);
        // The workflow's own reason: the signing library's last error says
        // nothing of a failure outside it (a signatures directory that
        // cannot be made).
        causa = flujo.m_sUltimoMensajeFirma;
      } else {
        causa = "no se ha encontrado el certificado elegido";
      }
    }
    // File f.xml of application APP gets the marker "APP_f.xml". The user is not part of it: two
    // signers failing on the same file share one error mail, and a signature by either clears it.
    const std::string marca = aplicacion + "_" + fichero;
    if (r <= 0) {
      t_Aplicacion a{};
      flujo.LeerAplicacion(aplicacion.c_str(), &a);
      const std::string texto =
          FormatoC("%s no ha podido firmar el fichero %s de la aplicacion %s. Causa: %s.", Registrable(alias).c_str(),
                   Registrable(fichero).c_str(), Registrable(aplicacion).c_str(), Registrable(causa).c_str());
      // The log gets the failure in every cycle; the marker below limits only the mail.
      EscribeLog(texto);
      std::lock_guard<std::mutex> l(MutexAvisos());
      if (avisos && !ExisteMarcaAviso(marca.c_str())) {
        if (a.szEmailNotificaciones[0] != '\0') {
          if (EnviaCorreoCMail(a.szEmailNotificaciones, kAsuntoError, texto.c_str(), aplicacion.c_str(),
                               kSalidaErrores)) {
            // Set only once the mail is out, so a failed sending is tried again in the next cycle.
            CreaMarcaAviso(marca.c_str());
            qz::programas::BorraFicheroSiExiste(kSalidaErrores);
          } else {
            EscribeLogFormato("No se ha podido enviar correo a %s. Consulte el log %s.",
                              Registrable(a.szEmailNotificaciones).c_str(), kSalidaErrores);
          }
        } else {
          // No marker is made here, so the reminder comes back each cycle until an address is
          // configured or the file gets signed.
          EscribeLogFormato("Configure una direccion de correo en la aplicacion %s para poder recibir notificaciones "
                            "de error de firmas automaticas.",
                            Registrable(aplicacion).c_str());
        }
      }
      continue;
    }
    EscribeLogFormato("%s ha firmado el fichero %s de la aplicacion %s.", Registrable(alias).c_str(),
                      Registrable(fichero).c_str(), Registrable(aplicacion).c_str());
    {
      // The block releases the lock before HabilitacionAutomatica, which takes it itself; keeping
      // it would block this thread on its own mutex.
      std::lock_guard<std::mutex> l(MutexAvisos());
      BorraMarcaAviso(marca.c_str());
    }
    HabilitacionAutomatica(usuario, aplicacion.c_str(), elegido, serieElegida);
  }
}

// The worker's whole life. It returns 1 when there is nothing to do (no configuration, no users)
// and 0 when an error stops it, be it the connection, the configuration or a cycle that returned
// false.
int HiloActuacionesPeriodicas() {
  for (const char* f : {"smtpQuillex.out", "smtpAvisos.out", "smtpErrores.out"}) qz::programas::BorraFicheroSiExiste(f);
  if (!ConectaServidores()) {
    EscribeLog(kErrorConexion);
    Seguro(kErrorConexionSeguro);
    return 0;
  }
  CParametrosConfiguracion p;
  const int leido = p.LeeConfiguracionQZ(false);
  // The result and the message are read together: no result and no message means not configured;
  // no result with a message, a failed read; a result with a message also stops the worker. Only a
  // result without a message goes on.
  if (!leido && p.m_sMensaje.empty()) {
    EscribeLog("No se han configurado los parametros para las actuaciones automaticas en AdminQZ.exe.");
    return 1;
  }
  if (!leido) {
    EscribeLog(Registrable(p.m_sMensaje));
    EscribeLog("El servicio no podra realizar primera firma automatica ni enviar emails informativos de nuevos ficheros "
               "disponibles.");
    Seguro("Un error leyendo la configuración impide que el servicio pueda realizar primera firma automatica y el envío "
           "de emails informativos de nuevos ficheros disponibles.");
    return 0;
  }
  if (!p.m_sMensaje.empty()) {
    EscribeLog(Registrable(p.m_sMensaje));
    Seguro("ServicioQZ: " + p.m_sMensaje);
    return 0;
  }
  const int avisos = p.m_iNotificarFicherosDisponibles;
  const int primeraFirma = p.m_iPrimeraFirmaAutomatica;
  if (!avisos) {
    EscribeLog("Desactivado el envio de emails informativos de ficheros disponibles.");
  } else {
    EscribeLog("Activado el envio de emails informativos de ficheros disponibles.");
    qz::programas::BorraFicheroSiExiste("smtp.out");
  }
  EscribeLog(primeraFirma ? "Activada la realizacion de primera firma automatica."
                          : "Desactivada la realizacion de primera firma automatica.");
  const std::vector<t_Usuario> usuarios = UsuariosLocales();
  if (usuarios.empty()) {
    EscribeLog("No se han encontrado firmantes!");
    return 1;
  }
  // The users and both settings are fixed here for every cycle; a change in them needs the worker
  // started again.
  const TareasPeriodicas tareas{usuarios, HayAplicacionXades(usuarios), primeraFirma, avisos};
  const int ciclo = CicloServidorMs();
  for (long j = 0;; ++j) {
    if (!CicloActuacionesPeriodicas(j, tareas)) return 0;
    // The pause comes after the work, so a cycle never overlaps the one before, and the real
    // period is the pause plus the time the work took.
    std::this_thread::sleep_for(std::chrono::milliseconds(ciclo));
  }
}

// Judges the profiles anew on each call but logs a refusal only when its reason differs from the
// last one seen: the same reason over many cycles gives one entry, a new reason another. The
// judgement itself runs outside the lock, which guards just the remembered text.
bool PerfilesFiablesServidor(std::string* motivo) {
  static std::mutex mutex;
  static std::string ultimo;
  std::string texto;
  const bool fiables = qz::perfiles::PerfilesDeConfianza(&texto);
  if (motivo) *motivo = texto;
  std::lock_guard<std::mutex> l(mutex);
  if (!fiables && texto != ultimo) LogYSeguro("ServicioQZ: " + Registrable(texto));
  ultimo = texto;
  return fiables;
}

// One round of work, number j counted from 0. False ends the worker and comes only from a failed
// reconnection; profiles that are not trusted skip the round and return true.
bool CicloActuacionesPeriodicas(long j, const TareasPeriodicas& tareas) {
  // Nothing is signed, enabled or moved for profiles others could write;
  // the worker goes on, and acts again once the operator has laid them out.
  if (!PerfilesFiablesServidor()) return true;
  char modo = 'T';
  // True for j = 10, 20, 30 and so on; round 0 is left out because the worker has just connected.
  if (j > 0 && j % kCiclosReconexion == 0) {
    if (!ConectaServidores()) {
      EscribeLog(kErrorConexion);
      Seguro(kErrorConexionSeguro);
      return false;
    }
    // No answer of the verification cache is older than this: a revoked
    // certificate or a changed profile shows within as many cycles.
    CFicherosAplicacionQZ::QZ_AUF_EliminaCache();
  }
  if (tareas.xades) {
    // The signature services are asked about in round 0 only. modo is local, so a 'P' set here
    // lasts for this round.
    if (j == 0 && CompruebaServiciosFirma(2) == 0) {
      EscribeLog("Quillex Signature Services no esta arrancado!");
      modo = 'P';
    }
  } else {
    modo = 'P';
  }
  // Every user of this cycle lists the same applications: their busy
  // files are told apart with one pause per application.
  qz::flujo::RondaOcupados ronda;
  // Signatures come before notices, so the mails below are decided on the files as this round's
  // signing left them.
  for (const t_Usuario& u : tareas.usuarios) {
    if (u.iTipo == 3 && tareas.primeraFirma) FirmaAutomaticaUsuario(u, modo, tareas.avisos);
  }
  for (const t_Usuario& u : tareas.usuarios) {
    if (u.iTipo == 0 && u.szEmail[0] != '\0' && tareas.avisos) EnviaAvisoFicherosDisponibles(u, modo);
  }
  return true;
}
