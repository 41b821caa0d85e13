// AceptaQZ: accepts (enables) or, with -D, rejects (disables) one
// application in the name of one local user, signing with that user's
// certificate, for unattended scripts. The workflow does the work and keeps
// the secure log; this program checks the user, the application and the
// user's right, picks the certificates and turns the outcome into its exit
// code.
//
//   AceptaQZ -A<aplicacion QZ> -U<usuario QZ> -O[observaciones] [-D]
//
// An emission enabled is handed over as UserQZ's enable command does: its
// files are moved into the application's sending directory (when it has one
// and a sending mode), where the signing server finds them.
//
// Exit codes are signed bytes: 0 done (or the usage text), -100 unknown
// user, -101 not a local user, -102 unknown application, -103 no right to
// enable it, -104 enabled but its files could not be moved into the sending
// directory (the secure log says why), -105 run as root or as the services'
// account on profiles that others could have written (nothing is done;
// the reason is printed and kept in the secure log), -1 the program could not start (the
// registry file is missing, which is said first), else the crypto library's
// error number. An error number whose low byte is 0 would read as success,
// so such a refusal ends with 1 and prints the number.
#include <cstdlib>
#include <string>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/cuentaservicio.h"
#include "platform/registry.h"
#include "platform/texto.h"

namespace {

using qz::texto::FormatoC;

// Each message as it is: one without a line end leaves its line open.
void Imprime(const std::string& texto) { qz::texto::EscribeConsola(stdout, texto); }

constexpr int kSinMoverAlEnvio = -104;
constexpr int kPerfilesNoFiables = -105;

void Uso() {
  Imprime(FormatoC("AceptaQZ.exe. Version %d.%d.%d\n\n", 6, 2, 7));
  Imprime("Aplicacion de consola que acepta una aplicacion de QUILLEX/QZ.\n");
  Imprime("\nEsta pensado para una autorizacion automatica con un certificado instalado \n"
          "en el sistema y configurado para que no solicite PIN.\n");
  Imprime("\nForma de Uso:\n\n");
  Imprime("AceptaQZ -A<aplicacion QZ> -U<usuario QZ> -O[observaciones] [-D]\n");
  Imprime("\n\t -A<aplicacion QZ>: parametro obligatorio. Aplicacion QUILLEX/QZ\n");
  Imprime("\t -U<usuario QZ>: parametro obligatorio. Usuario que aceptara la"
          "\t\t\t\t\t aplicacion de QUILLEX/QZ\n");
  Imprime("\t -O[Observaciones]: parametro opcional. Observaciones de la aceptacion\n");
  Imprime("\t [-D]: parametro opcional. Indica si se desea denegar en lugar de\n");
  Imprime("\t       aceptar la aplicacion de QUILLEX/QZ.\n\n");
}

// The exit code of a refusal that carries the crypto library's last error
// number: the number itself, or 1 (with the number printed) when its low
// byte is 0 and the caller would read it as success.
int SalidaError() {
  const int numero = ObtenerNumeroError();
  if ((numero & 0xFF) != 0) return numero;
  Imprime(FormatoC("\nCodigo de error: %d\n", numero));
  return 1;
}

// Runs the application's post-enabling command, if any; its outcome does
// not change the exit code.
void ProcesoPosterior(const t_Aplicacion& aplicacion) {
  const std::string comando = std::string(qz::perfiles::Texto(aplicacion.szProcesoPosterior));
  if (comando.empty()) return;
  // Only from trusted profiles; run by root, as the services' account.
  const qz::proceso::ResultadoEjecucion e = qz::perfiles::EjecutaProcesoPosterior(comando);
  if (e.iniciado) {
    Imprime(e.codigo == 0 ? "Proceso posterior a la habilitacion: " + comando + " ejecutado y finalizado correctamente."
                          : "Proceso posterior a la habilitacion: " + comando +
                                " ejecutado y no finalizado correctamente.");
  } else {
    Imprime("Error al ejecutar el proceso posterior a la habilitacion: " + comando + "\n" + e.textoError);
  }
}

// A certificate identity, released when the run ends.
struct Identidad {
  Identidad() = default;
  Identidad(const Identidad&) = delete;
  Identidad& operator=(const Identidad&) = delete;
  ~Identidad() { LiberarIdentificador(&id); }
  KR_CERT_ID id{};
};

}  // namespace

int main(int argc, char** argv) {
  // Its fixed-name files never go to the installation directory (root's
  // alone): started there, it works in its user's own place.
  qz::cuentaservicio::SalDeLaInstalacion();
  std::string aplicacion, usuario, observaciones;
  bool denegar = false;
  bool uso = argc < 3;  // fewer than two arguments
  for (int i = 1; i < argc && !uso; ++i) {
    const std::string a = argv[i];
    const std::string opcion = a.substr(0, 2);
    // Names and texts typed at a UTF-8 terminal, or cp1252 from scripts.
    if (opcion == "-A") aplicacion = qz::texto::ACp1252(a.substr(2));
    else if (opcion == "-U") usuario = qz::texto::ACp1252(a.substr(2));
    else if (opcion == "-O") observaciones = qz::texto::ACp1252(a.substr(2));
    else if (opcion == "-D") denegar = true;
    else uso = true;
  }
  if (uso) {
    Uso();
    return 0;
  }

  if (const std::string falta = qz::registro::FaltaFicheroRegistro(); !falta.empty()) {
    Imprime(falta + "\n");
    return -1;
  }
  // As root or the services' account it acts for everyone: only on
  // profiles nobody else could have written.
  if (std::string motivo; qz::perfiles::ProcesoDeServicio() && !qz::perfiles::PerfilesDeConfianza(&motivo)) {
    Imprime("Error. AceptaQZ: " + motivo + "\n");
    CSecureLogQZ log;
    log.slEscribeLog(("AceptaQZ: " + motivo).c_str(), aplicacion.c_str());
    return kPerfilesNoFiables;
  }
  CFicherosAplicacionQZ flujo;
  t_Usuario u{};
  // An empty name names nobody (the profile lookups would take it as "any").
  if (usuario.empty() || flujo.LeerUsuario(usuario.c_str(), &u) != 1) {
    Imprime("Error. Usuario " + usuario + " no encontrado.");
    return -100;
  }
  if (u.iTipo != 0) {
    Imprime("Error. Usuario " + usuario + " debe ser Local.");
    return -101;
  }
  t_Aplicacion a{};
  if (aplicacion.empty() || flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    Imprime("Error. Aplicacion " + aplicacion + " no encontrada.");
    return -102;
  }
  t_RelUsuarioGrupoAplicacion filtro{};
  qz::perfiles::PonTexto(filtro.szUsuario, usuario);
  qz::perfiles::PonTexto(filtro.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* relaciones = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&filtro, &relaciones);
  const bool permiso = n > 0 && relaciones[0].iHabilitacion != 0;
  std::free(relaciones);
  if (!permiso) {
    Imprime("Error. Solo pueden validar la recepcion los usuarios que esten asociados a la presentacion y tengan "
            "permiso para habilitar-aceptar la aplicacion.");
    return -103;
  }

  Identidad identidad;
  KR_CERT_ID& firma = identidad.id;
  // The user's own certificate, by its exact DN and serial (none for a
  // profile without a DN).
  if (qz::flujo::detalle::IdentidadFirmante(u, &firma) < 1) {
    Imprime(std::string("Error. ") + ObtenerTextoError());
    return SalidaError();
  }
  // The outcome only warns: the workflow checks the certificate again.
  CFicherosAplicacionQZ::ValidaCertificadoAplicacion(a, &firma);

  if (denegar) {
    if (flujo.DeshabilitaAplicacionQZ(usuario.c_str(), aplicacion.c_str(), &firma, observaciones.c_str()) > 0) {
      Imprime("Aplicacion " + aplicacion + " rechazada-deshabilitada correctamente.\n");
      ProcesoPosterior(a);
      return 0;
    }
    Imprime("Error al rechazar/deshabilitar la aplicacion " + aplicacion + ". " + ObtenerTextoError());
    return SalidaError();
  }

  int r = 0;
  if (a.iCifrar != 0) {
    const std::string certificado = std::string(qz::perfiles::Texto(a.szCertificadoCifrado));
    std::string busqueda = "CA:";
    if (!certificado.empty()) {
      if (!CFicherosAplicacionQZ::ExisteFichero(certificado)) {
        Imprime("El fichero \"" + certificado +
                "\" con el que se desea cifrar los datos no existe.\nModifique los perfiles o pida el certificado "
                "al extremo remoto.");
        return SalidaError();
      }
      busqueda = "FILE:" + certificado;
    }
    Identidad cifrado;
    if (ObtenerCertID(busqueda.c_str(), &cifrado.id, 1) == 1)
      r = flujo.HabilitaAplicacionQZ(&firma, aplicacion.c_str(), 0, &cifrado.id, observaciones.c_str(), 0);
  } else {
    r = flujo.HabilitaAplicacionQZ(&firma, aplicacion.c_str(), 0, nullptr, observaciones.c_str(), 0);
  }
  if (r > 0) {
    Imprime("Aplicacion " + aplicacion + " aceptada-habilitada correctamente.\n");
    int salida = 0;
    if (a.iSentido == qz::flujo::kSentidoEmision && !qz::perfiles::Texto(a.szDirEnvio).empty() && a.iModoEnvio != 0) {
      const int movidos = flujo.MovFichsHabilitados(&a, 'A');
      if (movidos > 0) {
        Imprime("Se han movido los ficheros de datos y firma al directorio de envio.\n");
      } else if (movidos < 0) {
        Imprime("Ha ocurrido un error moviendo los ficheros de datos y firma al directorio de envio, consulte el log.\n");
        salida = kSinMoverAlEnvio;
      }
    }
    ProcesoPosterior(a);
    return salida;
  }
  if (r == 0) Imprime("No se puede habilitar/aceptar una aplicacion de QUILLEX/QZ que no este firmada.\n");
  Imprime("Error al aceptar/habilitar la aplicacion " + aplicacion + ". " + ObtenerTextoError());
  return SalidaError();
}
