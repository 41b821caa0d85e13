/*
 * Checks that the configured network shares answer and finds, starts and stops the signature
 * process, telling the user of failures in message boxes. The share check reads the connection
 * settings, asks whether each configured share answers, and remembers successes in a set that
 * lives as long as the program, so that the secure log is not filled with repeats. The service
 * check asks systemctl first and the configured address afterwards. Starting the process hands a
 * fresh temporary file to a script and then reads the answer from it, which also deletes it.
 */
#include "apps/user/ConexionesServidores.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <set>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosXadesBes.h"
#include "core/profiles/PerfilesQZ.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/ficheros.h"
#include "platform/conexionlocal.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/programas.h"
#include "platform/recursos.h"
#include "platform/texto.h"

namespace qz::usuario {

namespace {

constexpr char kConsulte[] = "\nConsulte con el Administrador de Quillex/QZ.";

// Returns a reference to a function-local static, so PonProgramaSystemctl can assign through it
// and later service checks run the new program.
std::string& ProgramaSystemctl() {
  static std::string programa = qz::proceso::kProgramaSystemctl;
  return programa;
}

void Registra(const std::string& texto) {
  CSecureLogQZ log;
  log.slEscribeLog(texto.c_str(), "");
}

// Why a share is not usable, for the message's "Causa:" line.
std::string CausaRecurso(const std::string& servidor, const std::string& recurso) {
  const std::string unc = "//" + servidor + "/" + recurso;
  const auto punto = qz::recursos::PuntoMontaje(servidor, recurso);
  if (!punto) return "El recurso " + unc + " no está montado en este equipo.";
  return "El recurso " + unc + " está montado en " + *punto + " pero no responde.";
}

// The text in m_sMensaje decides as much as the result does: with a message, even a result of 1
// counts as failure, and the message is both shown and logged. A failure without a message returns
// false silently, so the caller cannot assume the user has seen a box.
bool LeeConexiones(CParametrosConfiguracion& conf) {
  if (conf.LeeConfiguracionConexQZ(false) == 1 && conf.m_sMensaje.empty()) return true;
  if (conf.m_sMensaje.empty()) return false;
  const std::string texto = qz::texto::FormatoC(
      "Ha ocurrido un error leyendo la configuración de conexión a servidores %s: ", conf.m_sMensaje.c_str());
  CuadroMensaje(texto, TipoMensaje::Stop);
  Registra(texto);
  return false;
}

// The shares each user of this program has been found connected to, per
// installation. A share the system keeps mounted is "connected" once per
// user and run of the program: that first time, and each failure, goes to
// the secure log; the checks before every list of files to sign add
// nothing more.
std::set<std::string>& Conectados() {
  static std::set<std::string> conectados;
  return conectados;
}

// Whether the share `unc` (shown as `etiqueta`) is mounted and answers,
// with the secure-log line of the decision.
bool Decide(const std::string& usuario, const std::string& unc, const std::string& etiqueta) {
  // The installation too: its secure log is the one told.
  const std::string clave = DirectorioInstalacion() + '\n' + usuario + '\n' + unc;
  if (qz::recursos::EstaConectado(unc) == 1) {
    // insert().second is true only when the key was not yet in the set, so the second success in a
    // row logs nothing.
    if (Conectados().insert(clave).second)
      Registra(qz::texto::FormatoC("%s se ha conectado al %s correctamente.", usuario.c_str(), etiqueta.c_str()));
    return true;
  }
  // Forgetting the key makes the next success log a line again, so the log shows the recovery
  // after a failure.
  Conectados().erase(clave);
  Registra(
      qz::texto::FormatoC("%s: la conexion al %s no se ha podido establecer.", usuario.c_str(), etiqueta.c_str()));
  return false;
}

// True means missing, and the box has then been shown already. Callers joining two checks with ||
// therefore show one box at most.
bool FaltaFichero(const std::string& instalacion, const char* nombre) {
  if (qz::ficheros::Existe(instalacion + "/XAdES/" + nombre)) return false;
  CuadroMensaje(std::string("No se ha encontrado el archivo ") + nombre +
                    " en la instalación, el proceso no puede continuar. Consulte con el Administrador de QuillexQZ.",
                TipoMensaje::Stop);
  return true;
}

}  // namespace

void PonProgramaSystemctl(const std::string& programa) {
  ProgramaSystemctl() = programa.empty() ? std::string(qz::proceso::kProgramaSystemctl) : programa;
}

std::string DirectorioInstalacion() {
  CPerfilesQZ perfiles;
  char* ruta = nullptr;
  if (perfiles.BuscaInstallPath(&ruta) != 1 || ruta == nullptr) return {};
  // Trailing slashes go, so "/opt/qz//" gives "/opt/qz", while a lone "/" stays. Callers append
  // "/XAdES/..." to the result.
  std::string r = ruta;
  while (r.size() > 1 && r.back() == '/') r.pop_back();
  return r;
}

std::string DirectorioTemporal() {
  // A variable that is set but empty counts as unset, and the next one is tried.
  for (const char* variable : {"TMP", "TMPDIR"})
    if (const char* v = std::getenv(variable); v != nullptr && *v != '\0') return v;
  return "/tmp";
}

// An empty server address means that share is not configured and is skipped; with neither
// configured the result is true. The profile share goes first, and its failure returns before the
// file share is tried.
bool ConectaServidores(const std::string& usuario) {
  CParametrosConfiguracion conf;
  if (!LeeConexiones(conf)) return false;
  const bool conFicheros = !conf.m_sIpServidorFicheros.empty();
  if (!conf.m_sIpServidorPerfiles.empty()) {
    // Without a separate file server, the label names the profile share as the source of the files
    // to sign too.
    const std::string etiqueta = conFicheros
                                     ? "servidor de ficheros de configuracion de QuillexQZ"
                                     : "servidor de ficheros de configuracion de QuillexQZ y de ficheros a firmar";
    const std::string unc = "//" + conf.m_sIpServidorPerfiles + "/" + conf.m_sRecursoServidorPerfiles;
    if (!Decide(usuario, unc, etiqueta)) {
      CuadroMensaje("No se ha podido establecer conexión con el " + etiqueta +
                        " con los parámetros establecidos en los perfiles.\nCausa: " +
                        CausaRecurso(conf.m_sIpServidorPerfiles, conf.m_sRecursoServidorPerfiles) + kConsulte,
                    TipoMensaje::Stop);
      return false;
    }
  }
  if (!conFicheros) return true;
  const std::string unc = "//" + conf.m_sIpServidorFicheros + "/" + conf.m_sRecursoServidorFicheros;
  if (Decide(usuario, unc, "servidor de ficheros a firmar")) return true;
  CuadroMensaje("No se ha podido establecer conexión con el servidor de ficheros a firmar con los parámetros "
                "establecidos en los perfiles.\n\nCausa: " +
                    CausaRecurso(conf.m_sIpServidorFicheros, conf.m_sRecursoServidorFicheros) + kConsulte,
                TipoMensaje::Stop);
  return false;
}

bool DesconectaServidores(const std::string& usuario) {
  (void)usuario;
  // Only the settings are read again, so the result is false when that fails. The set of connected
  // shares is left alone, and a later successful check adds no new log line.
  CParametrosConfiguracion conf;
  return LeeConexiones(conf);
}

bool BuscaTextosFichero(const std::string& ruta, const std::string& a, const std::string& b) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) {
    CuadroMensaje(qz::texto::FormatoC("El fichero %s no se ha podido abrir. Causa: %s", ruta.c_str(),
                                      qz::proceso::TextoSistemaDesdeErrno(errno).c_str()),
                  TipoMensaje::Stop);
    return false;
  }
  auto minusculas = [](std::string s) {
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
  };
  bool encontrado = false;
  bool vistoA = false;
  for (std::string linea; !encontrado && std::getline(f, linea);) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    // Equal texts select the one-line search without regard to case. Otherwise case counts and b
    // must come on a later line than a: a line holding both only marks a as seen.
    if (a == b) {
      encontrado = minusculas(linea).find(minusculas(a)) != std::string::npos;
    } else if (linea.find(a) != std::string::npos) {
      vistoA = true;
    } else if (vistoA && linea.find(b) != std::string::npos) {
      encontrado = true;
    }
  }
  f.close();
  // The file is used up by the search whether or not the text was found; only a file that could
  // not be opened is left alone.
  qz::programas::BorraFicheroSiExiste(ruta);
  return encontrado;
}

EstadoServicio EstadoServiciosFirma(int tipo, const std::string& usuario) {
  (void)usuario;
  // Kind 0 asks only the systemd unit, 1 only the local process, and 2 the unit and then the
  // process.
  if (tipo == 0 || tipo == 2) {
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv(
        {ProgramaSystemctl(), "is-active", qz::programas::UnidadServicioFirma(DirectorioInstalacion())}, op);
    // A machine without systemd has no such service: nothing to report.
    if (!r.iniciado && r.errorSistema != 2)
      CuadroMensaje("Ha habido un error ejecutando systemctl: " + r.textoError, TipoMensaje::Stop);
    // The text must begin with "active": "active" plus a line end passes, "inactive" and
    // "activating" do not.
    if (r.iniciado && r.codigo == 0 && r.salida.rfind("active", 0) == 0) return EstadoServicio::Servicio;
  }
  // Reached by every kind unless the unit is active, so a missing script gives Fatal even for kind
  // 0.
  const std::string instalacion = DirectorioInstalacion();
  if (FaltaFichero(instalacion, "qss.sh") || FaltaFichero(instalacion, "qss-parar.sh")) return EstadoServicio::Fatal;
  if (tipo == 1 || tipo == 2) {
    CParametrosXadesBes xades;
    xades.LeeConfiguracionXADESBESQZ();
    const std::string direccion = xades.DameDireccion().empty() ? "127.0.0.1" : xades.DameDireccion();
    const std::string puerto = xades.DamePuerto().empty() ? "7770" : xades.DamePuerto();
    // This installation's service, not whatever listens on its port.
    if (qz::conexionlocal::CompruebaServicio(direccion, static_cast<std::uint16_t>(qz::texto::AtoiC(puerto.c_str())),
                                             2000)
            .estado == qz::conexionlocal::Comprobacion::Estado::Responde)
      return EstadoServicio::Proceso;
  }
  return EstadoServicio::Ninguno;
}

bool ArrancaProcesoFirma(const std::string& usuario, std::string& comando, std::string& error) {
  const std::string script = DirectorioInstalacion() + "/XAdES/qss.sh";
  comando = script;
  // The answer file: private, with a name nobody can guess or plant.
  std::string nombre;
  // Bytes other than ASCII letters and digits become '_', so "a/b" gives "a_b" and a user name
  // cannot add a directory to the path.
  for (char c : usuario)
    nombre += (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ? c : '_';
  std::string plantilla = DirectorioTemporal() + "/qss-" + nombre + "-XXXXXX";
  // mkstemp creates the file and replaces the X's within plantilla, which from here on holds the
  // real name.
  const int fd = ::mkstemp(plantilla.data());
  if (fd < 0) {
    error = qz::proceso::TextoSistemaDesdeErrno(errno);
    return false;
  }
  ::close(fd);
  const auto r = qz::proceso::EjecutaArgv({"/bin/bash", script, plantilla});
  if (!r.iniciado) {
    error = r.textoError;
    // BuscaTextosFichero is not reached on this path, so the answer file has to be deleted here.
    qz::programas::BorraFicheroSiExiste(plantilla);
    return false;
  }
  // The script's exit code is not looked at; its answer decides. When the script ran but did not
  // answer "True", the result is false and error keeps what the caller had in it.
  return BuscaTextosFichero(plantilla, "True", "True");
}

bool ParaProcesoFirma(std::string& comando, std::string& error) {
  comando = DirectorioInstalacion() + "/XAdES/qss-parar.sh";
  const auto r = qz::proceso::EjecutaArgv({"/bin/bash", comando});
  if (!r.iniciado) error = r.textoError;
  // True says that the script was started, not that it ended well: its exit code is not examined.
  return r.iniciado;
}

}  // namespace qz::usuario
