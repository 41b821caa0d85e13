// ServicioFirmaXml: the XML-signature service of the installation. It
// listens where "XAdES/conf/xades.properties" says (ipQuillexXades,
// puertoQuillexXades; loopback port 7770 when the file cannot be used),
// signs and verifies one request per connection, and stops on SIGTERM or
// SIGINT. It runs in the foreground (systemd, or the start script). Only
// its own user, root, and the members of the group named by the registry
// value GrupoServicioXades may use it, each request worked as its caller.
// Started by root, it first becomes the installation's services account
// (registry value CuentaServicio), keeping only the right to act as its
// callers; the systemd unit gives the account that right itself
// (AmbientCapabilities=). Started by the account (or a member) by hand, it
// has no such right and serves its own account alone.
//
//   ServicioFirmaXml [-pPUERTO] [-dDIRECCION]
//   ServicioFirmaXml -comprueba
//   ServicioFirmaXml -cuenta
//
// -p and -d replace the configured port and address (-p0: a port the system
// chooses; the line printed at start names it). -comprueba checks, as a
// client would, whether this installation's service answers at the
// configured address: exit 0 when it does (a server end owned by the
// services' account, root or the caller), 1 when nobody listens there (the
// connection is refused), 3 when another account holds the port (the line
// that says whose on standard error), 4 when the connection was not taken
// in time (something holds the port: no second service is started for it),
// 5 when it cannot tell (the registry file is not there or cannot be read
// or believed: it connects nowhere, and says why first).
// A registry file that is there but refused ends the service before it
// becomes anyone (1); one that is not there leaves it the defaults.
// -cuenta prints the services' account.
#include <grp.h>
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/profiles/PerfilesQZ.h"
#include "crypto/firmaxml/FirmaXml.h"
#include "platform/conexionlocal.h"
#include "platform/cuentaservicio.h"
#include "platform/ficheros.h"
#include "platform/registry.h"
#include "platform/texto.h"
#include "tools/ServicioFirmaXml/FirmaXades.h"
#include "tools/ServicioFirmaXml/Servicio.h"
#include "tools/ServicioFirmaXml/Servidor.h"

namespace {

// Receiving a whole request is quick on this machine; working one (signing
// a large file) may take longer.
constexpr std::uint32_t kEsperaPorDefectoMs = 5000;
constexpr std::uint32_t kProcesoPorDefectoMs = 120000;

int LeeMs(const char* valor, std::uint32_t porDefecto) {
  std::uint32_t v = 0;
  if (qz::registro::LeeDword(qz::registro::kClaveQuillexQZ, valor, v) != qz::registro::Resultado::Ok || v == 0)
    v = porDefecto;
  return v > 3600000 ? 3600000 : static_cast<int>(v);
}

// A registry value in MB, in bytes (0 when it is missing).
std::uint64_t LeeMegas(const char* valor) {
  std::uint32_t v = 0;
  if (qz::registro::LeeDword(qz::registro::kClaveQuillexQZ, valor, v) != qz::registro::Resultado::Ok) return 0;
  return std::uint64_t{v} << 20;
}

void Escribe(std::FILE* f, const std::string& texto) { qz::texto::EscribeConsola(f, "ServicioFirmaXml: " + texto + "\n"); }

// -comprueba's answer when it cannot tell, for want of the registry.
constexpr int kNoSePuedeSaber = 5;

// How long the check waits for the connection: the port is on this machine.
constexpr int kEsperaComprobacionMs = 3000;

int Comprueba(const t_ServidorXades& conf) {
  using qz::conexionlocal::Comprobacion;
  const Comprobacion c = qz::conexionlocal::CompruebaServicio(conf.szDireccion, conf.iPuerto, kEsperaComprobacionMs);
  switch (c.estado) {
    case Comprobacion::Estado::Responde:
      Escribe(stdout, qz::texto::FormatoC("el servicio responde en %s:%u", conf.szDireccion, unsigned(conf.iPuerto)));
      return 0;
    case Comprobacion::Estado::NoEscucha:
      Escribe(stderr, c.motivo);
      return 1;
    case Comprobacion::Estado::Ajeno:
      Escribe(stderr, c.motivo);
      return 3;
    case Comprobacion::Estado::NoResponde:
      Escribe(stderr, c.motivo);
      return 4;
  }
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // The stop signals are taken by sigwait below, never by another thread.
  sigset_t senales;
  sigemptyset(&senales);
  sigaddset(&senales, SIGTERM);
  sigaddset(&senales, SIGINT);
  pthread_sigmask(SIG_BLOCK, &senales, nullptr);
  signal(SIGPIPE, SIG_IGN);

  if (argc == 2 && std::strcmp(argv[1], "-cuenta") == 0) {
    qz::texto::EscribeConsola(stdout, qz::cuentaservicio::NombreCuenta() + "\n");
    return 0;
  }
  qz::servicioxml::ServidorFirmaXml::Opciones op;
  t_ServidorXades conf{};
  std::string motivo;
  // A registry file that cannot be read is said by name: the address and
  // the account come from it (another installation's service must never be
  // taken for this one's without a word).
  const qz::registro::Diagnostico registro = qz::registro::DiagnosticaRegistro();
  if (!registro.texto.empty()) Escribe(stderr, registro.texto);
  if (argc == 2 && std::strcmp(argv[1], "-comprueba") == 0) {
    // Without it, what answers at the default address may be another
    // installation's service: nothing is asked, and the answer is neither
    // "it runs" nor "nobody listens".
    if (!registro.texto.empty()) {
      Escribe(stderr, "no se puede saber si el servicio de firma XML de esta instalación está en marcha: sin su "
                      "fichero de registro no se sabe dónde escucha");
      return kNoSePuedeSaber;
    }
    LeeServidorXades(&conf, &motivo);
    return Comprueba(conf);
  }
  // Refused (not missing): the address, the account and the group it
  // would serve are the registry's, and the defaults must not stand in.
  if (registro.estado == qz::registro::Diagnostico::Estado::Rechazado) {
    Escribe(stderr, "no arranca: sin su fichero de registro no sabe con qué cuenta ni dónde servir");
    return 1;
  }

  // Whatever started it (its unit, root by hand, qss.sh), nothing this
  // process or a worker runs may gain a right through a program it starts.
  if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
    Escribe(stderr, "no se ha podido impedir que el proceso gane derechos: " + qz::texto::TextoErrno(errno));
    return 1;
  }
  // Before anything is opened or made: root never serves.
  std::string cuenta;
  switch (qz::cuentaservicio::AdoptaCuentaServicio(cuenta, true)) {
    case qz::cuentaservicio::Adopcion::Fallida:
      Escribe(stderr, cuenta);
      return 1;
    case qz::cuentaservicio::Adopcion::Cambiada:
      Escribe(stdout, cuenta);
      break;
    case qz::cuentaservicio::Adopcion::SinCambio:
      break;
  }
  // Of the rights a unit or a start script gave it, only those to act as
  // its callers and to end their workers.
  if (::geteuid() != 0 && !qz::cuentaservicio::ConservaSoloCambioIdentidad()) {
    Escribe(stderr, "no se han podido limitar los derechos del proceso: " + qz::texto::TextoErrno(errno));
    return 1;
  }
  if (!LeeServidorXades(&conf, &motivo))
    Escribe(stderr, std::string("se usan la dirección y el puerto por defecto: ") + motivo);
  op.direccion = conf.szDireccion;
  op.puerto = conf.iPuerto;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("-p", 0) == 0) {
      long long v = -1;
      if (!qz::texto::LeeEntero(a.substr(2), v) || v < 0 || v > 65535) {
        Escribe(stderr, "puerto no válido: " + a.substr(2));
        return 2;
      }
      op.puerto = static_cast<std::uint16_t>(v);
    } else if (a.rfind("-d", 0) == 0) {
      op.direccion = a.substr(2);
    } else {
      Escribe(stderr, "uso: ServicioFirmaXml [-pPUERTO] [-dDIRECCION] | -comprueba | -cuenta");
      return 2;
    }
  }
  op.esperaMs = LeeMs("TiempoPeticionServicioXades", kEsperaPorDefectoMs);
  op.procesoMs = LeeMs("TiempoProcesoServicioXades", kProcesoPorDefectoMs);
  // In MB; missing or 0: half of the machine's memory, and half of that.
  op.memoriaMiembros = LeeMegas("MemoriaMiembrosServicioXades");
  op.memoriaPorMiembro = LeeMegas("MemoriaPorMiembroServicioXades");
  std::string grupo;
  if (qz::registro::LeeCadena(qz::registro::kClaveQuillexQZ, "GrupoServicioXades", grupo) == qz::registro::Resultado::Ok &&
      !grupo.empty()) {
    group g{};
    group* r = nullptr;
    std::vector<char> buf(16384);
    if (::getgrnam_r(grupo.c_str(), &g, buf.data(), buf.size(), &r) != 0 || r == nullptr) {
      Escribe(stderr, "el grupo GrupoServicioXades no existe: " + grupo);
      return 1;
    }
    op.grupo = g.gr_gid;
  }
  if (const auto c = qz::cuentaservicio::BuscaCuenta(qz::cuentaservicio::NombreCuenta())) op.cuenta = c->uid;
  op.cambiaIdentidad = qz::cuentaservicio::PuedeCambiarIdentidad();
  if (op.grupo && !*op.cambiaIdentidad)
    Escribe(stderr, "aviso: arrancado sin derecho a cambiar de identidad, sólo atiende a la cuenta " +
                        qz::cuentaservicio::NombreUsuario(::geteuid()) +
                        "; para que atienda a los miembros del grupo " + grupo +
                        ", arránquelo como root (XAdES/qss.sh) o con la unidad quillex-signature-services");

  CPerfilesQZ perfiles;
  perfiles.LeePath();
  qz::servicioxml::PonDirectorioXades(qz::ficheros::UneRuta(perfiles.m_szInstallPath, "XAdES"));

  if (!qz::servicioxml::InicializaXmlSec()) {
    Escribe(stderr, "no se ha podido iniciar la biblioteca xmlsec");
    return 1;
  }
  qz::servicioxml::ServidorFirmaXml servidor;
  if (!servidor.Inicia(op, &motivo)) {
    Escribe(stderr, "no se puede escuchar: " + motivo);
    return 1;
  }
  if (op.direccion.rfind("127.", 0) != 0)
    Escribe(stderr, std::string("aviso: el servicio sólo atiende a los usuarios de esta máquina; escucha en ") +
                        op.direccion);
  Escribe(stdout, qz::texto::FormatoC("escuchando en %s:%u", op.direccion.c_str(), unsigned(servidor.Puerto())));

  int senal = 0;
  sigwait(&senales, &senal);
  servidor.Para();
  qz::servicioxml::TerminaXmlSec();
  Escribe(stdout, "parado");
  return 0;
}
