#include "server/ServidoresQZ.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "core/profiles/ParametrosConfiguracion.h"
#include "core/profiles/ParametrosXadesBes.h"
#include "core/profiles/SecureLogQZ.h"
#include "platform/conexionlocal.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/programas.h"
#include "platform/recursos.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "server/LogServidor.h"

namespace {

constexpr const char* kNetUse = "net_use.log";

using qz::texto::FormatoC;

void Secure(const std::string& texto) {
  CSecureLogQZ log;
  log.slEscribeLog(texto.c_str(), "");
}

// The listing a "net use" would give of one share, built from the mount
// table: a line the check below reads. It lies in the current directory,
// the installation's, which members may write: appended to only as the
// server's own file, or made anew, never through a link put at its name.
void EscribeListado(const qz::ficheros::Directorio& actual, const std::string& recurso) {
  const bool conectado = qz::recursos::EstaConectado(recurso) == 1;
  const std::string linea =
      std::string(conectado ? "OK          " : "Unavailable ") + " " + recurso + " Microsoft Windows Network\n";
  const int fd = actual.AbreEscritura(kNetUse);
  if (fd < 0) return;
  if (::write(fd, linea.data(), linea.size()) < 0) {
    // The check below finds the listing short and says so.
  }
  ::close(fd);
}

bool LineaEmpieza(const std::string& linea, std::initializer_list<const char*> palabras) {
  for (const char* p : palabras) {
    if (linea.rfind(p, 0) == 0) return true;
  }
  return false;
}

// The temporary directory: TMP, else TMPDIR, else /tmp.
std::string DirectorioTemporal() {
  for (const char* v : {"TMP", "TMPDIR"}) {
    if (const char* d = std::getenv(v); d != nullptr && *d != '\0') return d;
  }
  return "/tmp";
}

// This installation's XML-signature service answers at the address of
// xades.properties: a connection whose server end the kernel shows owned by
// the services' account (or root, or this server's own). Another account
// holding the port is logged, and is not the service.
bool ServicioResponde() {
  CParametrosXadesBes p;
  p.LeeConfiguracionXADESBESQZ();
  std::string ip = p.DameDireccion();
  std::string puerto = p.DamePuerto();
  if (ip.empty()) ip = "127.0.0.1";
  if (puerto.empty()) puerto = "7770";
  using qz::conexionlocal::Comprobacion;
  const Comprobacion c =
      qz::conexionlocal::CompruebaServicio(ip, static_cast<std::uint16_t>(qz::texto::AtoiC(puerto.c_str())), 3000);
  if (c.estado == Comprobacion::Estado::Ajeno)
    EscribeLogFormato("Quillex Signature Services: %s; no es el servicio de firma XML de esta instalacion.",
                      Registrable(c.motivo).c_str());
  return c.estado == Comprobacion::Estado::Responde;
}

// The directory of the start script's answer while the script runs.
struct Pendiente {
  std::mutex mutex;
  std::string directorio;
};
Pendiente& RespuestaEnCurso() {
  static Pendiente p;
  return p;
}
void RespuestaPendiente(const std::string& directorio) {
  Pendiente& p = RespuestaEnCurso();
  std::lock_guard<std::mutex> l(p.mutex);
  p.directorio = directorio;
}

}  // namespace

std::mutex& MutexServidores() {
  static std::mutex m;
  return m;
}

int CompruebaConexionRecurso(const std::string& recurso) {
  const qz::ficheros::Directorio actual = qz::ficheros::Directorio::Actual();
  actual.Borra(kNetUse);
  EscribeListado(actual, recurso);
  std::string listado;
  if (!actual.Lee(kNetUse, listado)) {
    EscribeLogFormato("No se ha encontrado el fichero %s.", kNetUse);
    return 0;
  }
  if (listado.empty()) {
    EscribeLogFormato("El fichero %s esta vacio", kNetUse);
    return 0;
  }
  std::istringstream f(listado);
  static const char* const kUnidades[] = {"D:", "E:", "F:", "G:", "H:", "I:", "J:", "K:", "L:", "M:", "N:",
                                          "O:", "P:", "Q:", "R:", "S:", "T:", "U:", "V:", "W:", "Z:"};
  const std::string buscado = " " + recurso + " ";
  for (std::string linea; std::getline(f, linea);) {
    const auto p = linea.find(buscado, 1);
    if (p == std::string::npos) continue;
    bool unidad = false;
    for (const char* u : kUnidades) unidad = unidad || linea.find(u, 1) != std::string::npos;
    if (unidad) continue;
    if (LineaEmpieza(linea, {"Desconectado", "Disconnected", "Unavailable"})) return 0;
    if (LineaEmpieza(linea, {"Conectado", "Connected", "OK"})) return 1;
  }
  return 0;
}

int ConectaServidores() {
  std::lock_guard<std::mutex> l(MutexServidores());
  CParametrosConfiguracion p;
  const int leido = p.LeeConfiguracionConexQZ(false);
  if (!leido && p.m_sMensaje.empty()) return 0;
  if (!leido || !p.m_sMensaje.empty()) {
    EscribeLog("Servidor/Servicio QZ - Ha ocurrido un error leyendo la configuracion de conexion a servidores.");
    EscribeLog(Registrable(p.m_sMensaje));
    Secure(p.m_sMensaje);
    return 0;
  }
  struct Servidor {
    const std::string& ip;
    const std::string& recurso;
    const std::string& dominio;
    const std::string& usuario;
    bool perfiles;
  };
  const Servidor servidores[] = {
      {p.m_sIpServidorPerfiles, p.m_sRecursoServidorPerfiles, p.m_sDominioServidorPerfiles,
       p.m_sUsuarioServidorPerfiles, true},
      {p.m_sIpServidorFicheros, p.m_sRecursoServidorFicheros, p.m_sDominioServidorFicheros,
       p.m_sUsuarioServidorFicheros, false},
  };
  const std::string descripcion = p.m_sIpServidorFicheros.empty()
                                      ? "servidor de ficheros de configuracion de QuillexQZ y de ficheros a firmar"
                                      : "servidor de ficheros de configuracion de QuillexQZ";
  for (const Servidor& s : servidores) {
    if (s.ip.empty()) continue;
    const std::string recurso = "\\\\" + s.ip + "\\" + s.recurso;
    if (CompruebaConexionRecurso(recurso) == 1) {
      if (!s.perfiles) return 1;
      continue;
    }
    // Shares are mounted by the system, never by us: the log says that the
    // mount is looked for again, not that a connection is made.
    const std::string quien = s.perfiles ? descripcion : "servidor de ficheros a firmar";
    const std::string visible = Registrable(recurso);
    EscribeLogFormato("El recurso %s del %s no esta montado: se comprueba de nuevo...", visible.c_str(), quien.c_str());
    if (CompruebaConexionRecurso(recurso) != 1) {
      EscribeLogFormato("La conexion al %s, %s, no se ha podido establecer!", quien.c_str(), visible.c_str());
      return 0;
    }
    EscribeLogFormato("El recurso %s del %s ya esta montado.", visible.c_str(), quien.c_str());
    qz::ficheros::Directorio::Actual().Borra(kNetUse);
  }
  return 1;
}

int DesconectaServidores() { return 1; }

void BorraRespuestaPendiente() {
  Pendiente& p = RespuestaEnCurso();
  std::lock_guard<std::mutex> l(p.mutex);
  std::string& d = p.directorio;
  if (d.empty()) return;
  ::unlink((d + "/respuesta").c_str());
  ::rmdir(d.c_str());
  d.clear();
}

bool BuscaTextoEnFichero(const std::string& ruta, const char* texto1, const char* texto2) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) {
    const int e = errno;
    if (e != 0) {
      EscribeLogFormato("El fichero %s no se ha podido abrir. Causa: %s", Registrable(ruta).c_str(),
                        qz::texto::TextoErrno(e).c_str());
    } else {
      EscribeLogFormato("El fichero %s no se ha podido abrir.", Registrable(ruta).c_str());
    }
    return false;
  }
  bool encontrado = false;
  if (f.peek() != std::ifstream::traits_type::eof()) {
    const std::string uno = texto1;
    const std::string dos = texto2;
    bool armado = false;
    for (std::string linea; !encontrado && std::getline(f, linea);) {
      if (!linea.empty() && linea.back() == '\r') linea.pop_back();
      if (uno == dos) {
        encontrado = qz::texto::IgualesSinMayusculas(linea, uno) || linea.find(uno) != std::string::npos;
      } else if (linea.find(uno) != std::string::npos) {
        armado = true;
      } else if (armado && linea.find(dos) != std::string::npos) {
        encontrado = true;
      }
    }
  }
  f.close();
  std::remove(ruta.c_str());
  return encontrado;
}

int CompruebaServiciosFirma(int peticion) {
  std::lock_guard<std::mutex> l(MutexServidores());
  std::string instalacion;
  qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "InstallPath", instalacion);
  if (peticion == 0 || peticion == 2) {
    // The system's service manager (this installation's unit), else a
    // connection to the service's address.
    qz::proceso::OpcionesEjecucion op;
    op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
    const auto r = qz::proceso::EjecutaArgv(
        {qz::proceso::kProgramaSystemctl, "is-active", qz::programas::UnidadServicioFirma(instalacion)}, op);
    if ((r.iniciado && r.codigo == 0 && r.salida.rfind("active", 0) == 0) || ServicioResponde()) return 1;
  }
  const std::string script = instalacion + "/XAdES/qss.sh";
  if (::access(script.c_str(), X_OK) != 0) {
    EscribeLog("No se ha encontrado el archivo qss.sh en la instalacion, el proceso no puede continuar. Consulte con "
               "el Administrador de QuillexQZ.");
    return -1;
  }
  if (peticion != 1 && peticion != 2) return 0;
  // A private answer file, in a private directory: nobody else can plant
  // the "True" it is read for, and once the directory is gone (read, or
  // the server stopped while the script ran) nothing the script writes
  // late can stay behind.
  std::string directorio = DirectorioTemporal() + "/qss-srv.XXXXXX";
  if (::mkdtemp(directorio.data()) == nullptr) {
    EscribeLogFormato("No se ha podido crear el fichero temporal %s: %s. El proceso no puede continuar.",
                      directorio.c_str(), qz::texto::TextoErrno(errno).c_str());
    return -1;
  }
  const std::string respuesta = directorio + "/respuesta";
  const int fd = ::open(respuesta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    EscribeLogFormato("No se ha podido crear el fichero temporal %s: %s. El proceso no puede continuar.",
                      respuesta.c_str(), qz::texto::TextoErrno(errno).c_str());
    ::rmdir(directorio.c_str());
    return -1;
  }
  ::close(fd);
  RespuestaPendiente(directorio);
  // The script says why the service did not start (a unit systemd keeps
  // failing, a program that ends at once): that goes into the log.
  qz::proceso::OpcionesEjecucion op;
  op.salida = qz::proceso::OpcionesEjecucion::Salida::Captura;
  const auto r = qz::proceso::EjecutaArgv({script, respuesta}, op);
  if (!r.iniciado) {
    EscribeLog("Ha habido un error ejecutando qss.sh.");
    if (!r.textoError.empty()) EscribeLog(Registrable(r.textoError));
    BorraRespuestaPendiente();
    return -1;
  }
  const bool arrancado = BuscaTextoEnFichero(respuesta, "True", "True");
  BorraRespuestaPendiente();
  if (arrancado) return 2;
  std::istringstream salida(r.salida);
  for (std::string linea; std::getline(salida, linea);) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (!linea.empty()) EscribeLog(Registrable(linea));
  }
  return 0;
}
