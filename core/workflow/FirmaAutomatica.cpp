// The automatic signer's run: every file of an application that the user
// may sign is signed, then the application is enabled and sent on when the
// user's relation and the application allow it.
#include <cstdlib>

#include "core/profiles/ConfianzaPerfiles.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::perfiles::Texto;
using qz::texto::FormatoC;

// "Aplicación firmada. No requiere fichero de habilitación".
constexpr int kAplicacionFirmadaSinHabilitacion = 13;
// Compared word for word with m_sUltimoMensajeFirma, so that a cancelled operation is reported
// without a cause. A change to this text alone makes a cancellation show up as an ordinary error
// message.
constexpr const char* kCancelada = "Operación cancelada";
constexpr const char* kErrorMovimiento =
    "Ha ocurrido un error moviendo los ficheros de datos y firma al directorio de envio, consulte el log.\n";

// True only for an issuing application that has both a send directory and a non-zero send mode.
// Both ways of sending on, after enabling and without it, ask this before they move anything.
bool EnviaAlDirectorioEnvio(const t_Aplicacion& a) {
  return a.iSentido == qz::flujo::kSentidoEmision && a.szDirEnvio[0] != '\0' && a.iModoEnvio != 0;
}

}  // namespace

// Returns the number of files signed, plus one when the application was also enabled: three files
// signed and then enabled give 4, and enabling with nothing left to sign gives 1. Zero can mean no
// files, nothing pending or a call that failed with 0, so a caller needs the report to tell them
// apart. The report pointer may be null.
int CFicherosAplicacionQZ::FirmaFicherosAplicacion(const std::string& aplicacion, const std::string& usuario,
                                                   int habilitar, std::string* informe) {
  // An error of the first steps replaces the report; the summary is added.
  const auto error = [&](const std::string& texto, int resultado) {
    if (informe != nullptr) *informe = texto;
    return resultado;
  };
  // Appends, where the lambda above overwrites. Text the caller already had in the report
  // therefore survives a run that gets past the signing loop, but not one that ends in an early
  // error.
  const auto anade = [&](const std::string& texto) {
    if (informe != nullptr) *informe += texto;
  };

  t_Aplicacion a{};
  // The read is tested first, so the direction is looked at only in a record that was really
  // filled.
  if (LeerAplicacion(aplicacion.c_str(), &a) != 1 || a.iSentido != qz::flujo::kSentidoEmision)
    return error(FormatoC("Error. La aplicacion %s no es de firma.", aplicacion.c_str()), -100);
  if (qz::flujo::EsAplicacionHuellas(a))
    return error(FormatoC("Error: los ficheros de la aplicacion %s solo se pueden firmar a traves del visualizador "
                          "\"Huellas de varios ficheros\"",
                          aplicacion.c_str()),
                 -100);
  t_Usuario u{};
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = qz::perfiles::RelacionesDe(*this, usuario, aplicacion);
  // The file states and the enabling permission come from the user's first
  // relation: a user without one is not a signer of the application.
  if (LeerUsuario(usuario.c_str(), &u) != 1 || (u.iTipo != 0 && u.iTipo != 3) || relaciones.empty())
    return error(FormatoC("Error. El usuario %s no existe en la Aplicacion %s.", usuario.c_str(), aplicacion.c_str()),
                 -101);
  const t_RelUsuarioGrupoAplicacion& relacion = relaciones.front();

  // The user's own certificate, by its exact DN and serial: never one found
  // by a friendly name or part of a name, and none for an empty DN.
  KR_CERT_ID id{};
  // Negative is a failure whose code is passed on, zero means no certificate was found, and only a
  // positive result goes on to use the identifier.
  const int encontrado = qz::flujo::detalle::IdentidadFirmante(u, &id);
  if (encontrado < 0) return error(FormatoC("Error. %s", ObtenerTextoError()), encontrado);
  if (encontrado == 0) return error("Error. No se ha encontrado ningún certificado para firmar.", -103);
  // Releases the identifier on every return from here down. It is declared after the two checks
  // above, so an identifier that was not obtained is never released; signing and enabling only
  // borrow its address.
  struct Libera {
    KR_CERT_ID* id;
    ~Libera() { LiberarIdentificador(id); }
  } libera{&id};

  // Bare names, not paths: the data directory is joined on below. The list is taken once, before
  // the first signature.
  const std::vector<std::string> ficheros = qz::flujo::detalle::NombresDatos(*this, aplicacion);
  if (ficheros.empty())
    return error(FormatoC("Error. La aplicacion %s no tiene ficheros para firmar.", aplicacion.c_str()), 0);

  // Selects where the error text comes from: m_sUltimoMensajeFirma for XAdES, and otherwise the
  // general error text when signing or m_sUltimoMensajeHabilitacion when enabling.
  const bool xades = EsModoFirmaXades(std::string(Texto(a.szModoFirma)).c_str());
  std::string datos, busqueda, firmas;
  DirectoriosAplicacion(a, datos, busqueda, firmas);
  int firmados = 0;
  for (const std::string& fichero : ficheros) {
    std::vector<std::string> usuarios, sujetos;
    std::string textoImporte;
    // One file whose signatures are wrong or cannot be checked ends the whole run, not just its
    // own turn. Files signed in earlier turns stay signed, yet the report then holds only this
    // error and the result is -1.
    if (const int n = DameFirmantesFichero(fichero, aplicacion, usuarios, sujetos, textoImporte); n < 0)
      return error(n == qz::flujo::kFirmasSinComprobar
                       ? FormatoC(" No se han podido comprobar las firmas del fichero %s, no se puede firmar. %s\n",
                                  fichero.c_str(), m_sUltimoMensajeFirma.c_str())
                       : FormatoC(" El fichero %s tiene  firmas incorrectas, no se puede firmar.\n", fichero.c_str()),
                   -1);
    const double importe = ImporteFichero(a, textoImporte, qz::ficheros::UneRuta(datos, fichero));
    // A file that could not be totalled is left for a person to look at.
    if (importe == -1.0) continue;
    // Decided from the file's amount, the user's first relation and those who have already signed.
    // A file whose state is an invalid signature is signed again; any other state except "may
    // sign" skips the file without a word in the report.
    const int estado = DameEstadoFicheroUsuario(importe, a, relacion, usuarios);
    if (estado != qz::flujo::kPuedeFirmar && estado != qz::flujo::kFirmaInvalida) continue;
    const int r = FirmaFicheroQZ(&id, aplicacion, usuario, fichero);
    if (r < 1) {
      if (!xades) return error(FormatoC("Error al firmar: %s\n", ObtenerTextoError()), r);
      return error(FormatoC("Error al firmar; %s\n", m_sUltimoMensajeFirma == kCancelada
                                                         ? ""
                                                         : m_sUltimoMensajeFirma.c_str()),
                   r);
    }
    ++firmados;
  }
  // Added once the loop has ended without an error, so the count covers the complete list.
  anade(firmados == 0 ? std::string("No tiene ficheros pendientes de firma.\n")
                      : FormatoC("Se han firmado %d ficheros\n", firmados));

  const bool sinHabilitacion = a.iAttached == qz::flujo::kAttachedSinHabilitacion;
  // Enabling was asked for and the application needs it, but the relation does not allow it. The
  // signatures already made still count, so this is a note in the report and not an error code.
  if (!sinHabilitacion && habilitar != 0 && relacion.iHabilitacion == 0) {
    anade("No tiene permiso para habilitar la aplicacion.\n");
    return firmados;
  }

  if (a.iHabilitacionAutomatica != 0 && relacion.iHabilitacion != 0 && habilitar != 0) {
    // Enables with the same certificate that signed. On failure the error code is returned in
    // place of the count, and the number of files signed remains only in the report.
    const int r = HabilitaAplicacionQZ(&id, aplicacion.c_str(), 0, nullptr, "", 0);
    if (r < 1) {
      if (xades)
        anade(FormatoC("Error al habilitar: %s\n",
                       m_sUltimoMensajeFirma == kCancelada ? "" : m_sUltimoMensajeFirma.c_str()));
      else
        anade(FormatoC("Error al habilitar: %s\n", m_sUltimoMensajeHabilitacion.c_str()));
      return r;
    }
    anade("La aplicacion se ha habilitado para el envio\n");
    // From here two texts grow side by side: the report for the caller and this notice, which
    // becomes the body of the mail.
    std::string aviso = FormatoC("La aplicación de emisión \"%s\" se ha habilitado para el envío.", aplicacion.c_str());
    if (EnviaAlDirectorioEnvio(a)) {
      // The files are moved before the later process starts, so a command that works on the send
      // directory can find them there. A failed move is only reported: the process and the mail
      // still follow. Zero files moved adds nothing.
      const int movidos = MovFichsHabilitados(&a, 'A');
      if (movidos > 0) anade("Se han movido los ficheros de datos y firma al directorio de envio.\n");
      else if (movidos < 0) anade(kErrorMovimiento);
    }
    const std::string proceso(Texto(a.szProcesoPosterior));
    if (!proceso.empty()) {
      // Split by the platform's rules and started without a shell: the
      // command runs as configured, nothing in it is interpreted; only from
      // trusted profiles, and never as root.
      const qz::proceso::ResultadoEjecucion e = qz::perfiles::EjecutaProcesoPosterior(proceso);
      // Stays empty when the process ends with code 0, and so decides whether the secure log gets
      // an entry. A process that could not start logs its cause; one that ended with, say, code 2
      // logs that code.
      std::string fallo;
      if (!e.iniciado) {
        aviso += "\nError al ejecutar el proceso posterior a la habilitación: " + proceso + "\n" + e.textoError;
        anade("Error al ejecutar el proceso posterior a la habilitacion.\n");
        fallo = FormatoC("Error al ejecutar el proceso posterior a la habilitación: %s. Causa: %s", proceso.c_str(),
                         e.textoError.c_str());
      } else if (e.codigo == 0) {
        aviso += "\nProceso posterior a la habilitación: " + proceso + " ejecutado y finalizado correctamente.";
        anade("Proceso posterior a la habilitacion ejecutado y finalizado correctamente.\n");
      } else {
        aviso += "\nProceso posterior a la habilitación: " + proceso + " ejecutado y no finalizado correctamente.";
        anade("Proceso posterior a la habilitacion ejecutado y no finalizado correctamente.\n");
        fallo = FormatoC("Proceso posterior a la habilitación: %s ejecutado y no finalizado correctamente (código %d).",
                         proceso.c_str(), e.codigo);
      }
      if (!fallo.empty()) m_SecureLog.slEscribeLog(fallo.c_str(), aplicacion.c_str());
    }
    // Sent last, so that the notice already carries the outcome of the process. A mail that fails
    // does not change the result.
    const std::string direccion(Texto(a.szEmailNotificaciones));
    if (!direccion.empty() &&
        EnviaCorreoPuestoFirmante(direccion, "Notificación automática de QUILLEX/QZ: habilitación/aceptación.",
                                  aviso, aplicacion, nullptr, nullptr) != 1)
      anade("Error al enviar el correo de notificación a " + direccion);
    return firmados + 1;
  }

  // Without an enabling step, the files go out as soon as the application counts as fully signed.
  // The state is asked for after the loop so that it takes in the signatures just made; while
  // others still have to sign it is not 13 and nothing moves.
  if (sinHabilitacion && EnviaAlDirectorioEnvio(a) && DameEstadoAplicacion(aplicacion) == kAplicacionFirmadaSinHabilitacion) {
    const int movidos = MovFichsFirmados(&a, 'A');
    if (movidos > 0) anade("Se han movido los ficheros de datos y firmas al directorio de envio.\n");
    else if (movidos < 0) anade(kErrorMovimiento);
  }
  return firmados;
}
