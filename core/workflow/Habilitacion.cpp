// Enabling an application for sending (or accepting what was received) and
// undoing it (disabling, or rejecting what was received): the signed
// enabling, acceptance and rejection files, their plain and signed copies
// beside the secure log, and one secure-log record per change.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <optional>

#include "core/profiles/Ayudas.h"
#include "core/profiles/DerechosGrupo.h"
#include "core/profiles/MuestraMensaje.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/workflow/AyudasFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "platform/ficheros.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"

namespace {

using qz::flujo::detalle::FirmaTexto;
using qz::perfiles::Texto;
using qz::texto::FormatoC;

// An iSentido value that is answered with an acceptance file like a reception, but skips the state
// checks of HabilitaAplicacionQZ, which look only at sending and reception.
constexpr int kDireccionAceptaComoRecepcion = 6;

// Takes views because a std::string and a std::string_view cannot be joined with a plain +.
std::string Con(std::string_view a, std::string_view b) {
  std::string r(a);
  r += b;
  return r;
}

// The directory below the secure log's where the copies of `sub` go.
std::string DirCopias(CSecureLogQZ& log, std::string_view sub) {
  // Zeroed beforehand, so it reads as an empty string if the call writes nothing into it.
  char dir[qz::flujo::kLongitudRuta] = {};
  log.slDameDirLog(dir);
  return qz::ficheros::UneRuta(dir, sub);
}

// Writes the plain text (without its zero byte) into `dir`/`nombre`,
// creating `dir`; its path, or nothing when it could not be written.
std::optional<std::string> EscribeCopiaTexto(const std::string& dir, const std::string& nombre,
                                             const std::string& texto) {
  const std::string ruta = qz::ficheros::UneRuta(dir, nombre);
  // Has to come before the write, which needs the directory. Its outcome is not looked at here: a
  // directory that could not be made shows up as a failed write.
  qz::perfiles::CreaDirectoriosCompartidos(dir);
  if (!qz::perfiles::EscribeCompartido(ruta, texto)) return std::nullopt;
  return ruta;
}

// Writes a signed file whole (never half of it where others read it); 0 or
// the errno value.
int EscribeFirmado(const std::string& ruta, const std::string& firmado) {
  int error = 0;
  // Callers take 0 as success, so a failed write that left no errno value is turned into EIO.
  return qz::perfiles::EscribeCompartido(ruta, firmado, &error) ? 0 : (error != 0 ? error : EIO);
}

// Gives nothing back, so a copy that fails does not change the outcome of the acceptance, enabling
// or rejection that asked for it.
void Copia(const std::string& origen, const std::string& destino) {
  qz::perfiles::CreaDirectoriosCompartidos(qz::ficheros::DirectorioDeRuta(destino));
  qz::perfiles::CopiaCompartida(origen, destino, false);
}

// True only when the deletion itself succeeded. DeshabilitaAplicacionQZ relies on this to log the
// removal of an answer file only when one was really removed.
bool Borra(const std::string& ruta) { return qz::ficheros::BorraFichero(ruta) == 0; }

}  // namespace

// Goes from refusals by state, through composing the text and its plain copy, to signing, writing
// the signed file, copying it and logging. Returns 1 when done and 0 when refused. Negative
// results are -100 (application not read), -25 (plain copy not written) and -20 (signed file not
// written); a failed signature returns FirmaTexto's own result.
int CFicherosAplicacionQZ::HabilitaAplicacionQZ(KR_CERT_ID* firma, const char* aplicacion, int forzado,
                                                KR_CERT_ID* cifrado, const char* observaciones, int estado) {
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1) return -100;
  const std::string app(Texto(a.szNombre));
  // A state of 0 asks for it to be worked out here; any other value is taken from the caller as it
  // is.
  if (estado == 0) estado = DameEstadoAplicacion(app);
  const std::string firmas(qz::flujo::detalle::SinSeparadorFinal(Texto(a.szDirFirmas)));
  // The range test keeps a state outside the table from indexing past it; such a state appears in
  // the message as empty text.
  const auto textoEstado = [&] {
    return estado >= 0 && estado < qz::flujo::kNumEstadosAplicacion ? TextosEstadosAplicacionSinAcentos[estado] : "";
  };
  const auto en = [](int e, std::initializer_list<int> estados) {
    for (const int x : estados)
      if (e == x) return true;
    return false;
  };

  const bool emision = a.iSentido == qz::flujo::kSentidoEmision;
  const bool recepcion = a.iSentido == qz::flujo::kSentidoRecepcion;
  if (!forzado && emision) {
    // An unforced sending goes on only from states 3, 4, 6 and 10. State 5, for example, ends here
    // with 0 and a stored message but no message box, before any file is touched.
    if (!en(estado, {3, 4, 6, 10})) {
      m_sUltimoMensajeHabilitacion =
          FormatoC(" %s: la aplicacion solo se podria habilitar de manera forzada.", textoEstado());
      return 0;
    }
  } else if (recepcion && estado == 10) {
    // This refusal does not look at forzado, unlike the branches on either side: a reception in
    // state 10 is turned down even when forced, and the user is told in a message box.
    m_sUltimoMensajeHabilitacion = std::string("¡Atencion!\n") +
                                   "Es necesario descomprimir/descifrar la aplicacíón de recepción antes de proceder "
                                   "a la validación.";
    qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Aviso);
    return 0;
  } else if (!forzado && recepcion && !en(estado, {4, 5, 6, 13})) {
    m_sUltimoMensajeHabilitacion =
        FormatoC(" %s; la aplicacion solo se podria aceptar de manera forzada.", textoEstado());
    return 0;
  }
  // From here on this flag, not iSentido, picks the file names, the text and the copies. Anything
  // that is not an acceptance is handled as a sending.
  const bool aceptacion = recepcion || a.iSentido == kDireccionAceptaComoRecepcion;

  std::string destino;
  if (aceptacion) {
    // The earlier rejection goes before the acceptance is written, so that the application is not
    // left with two opposite answers. Both names are the application's name in the signature
    // directory plus their own suffix.
    Borra(Con(qz::ficheros::UneRuta(firmas, app), qz::flujo::kSufijoRechazo));
    destino = Con(qz::ficheros::UneRuta(firmas, app), qz::flujo::kSufijoAceptacion);
  } else {
    destino = DameFicheroHabilitacion(firmas, app);
    // A failure here does not stop the enabling: the text still carries
    // the markers of the application's settings, and the sending
    // preparation refuses an application whose sent forms are missing.
    const auto avisa = [&](const char* texto) {
      m_sUltimoMensajeHabilitacion = texto;
      qz::CuadroMensaje(texto, qz::TipoMensaje::Aviso);
    };
    // Compression runs before encryption, and each only when its setting is not zero. If both fail
    // the user sees two notices, but m_sUltimoMensajeHabilitacion keeps just the second.
    if (a.iComprimir != 0 && !ComprimirFicherosAplicacion(a))
      avisa("Ha habido algún problema comprimiendo los ficheros, consulte el log para más información.");
    if (a.iCifrar != 0 && !CifrarFicherosAplicacion(a, cifrado))
      avisa("Ha habido algún problema cifrando los ficheros, consulte el log para más información.");
  }

  // texto is what gets signed. sello goes into the names of the copies, so those of one run share
  // it.
  std::string texto, sello;
  if (aceptacion) {
    if (GeneraTextoValidacion(app, texto, sello, observaciones) != 1) {
      m_sUltimoMensajeHabilitacion =
          FormatoC("Las observaciones no pueden superar los %zu caracteres.", qz::flujo::kMaxObservaciones);
      qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Aviso);
      return 0;
    }
  } else {
    // observaciones is used on the acceptance side only; a sending ignores what the caller passed.
    const int r = GeneraTextoHabilitacion(app, texto, sello, "");
    if (r != 1) {
      m_sUltimoMensajeHabilitacion =
          "La aplicación " + app +
          " no se ha podido habilitar. Posibles causas:\n\n1) El directorio de ficheros para firmar "
          "está vacío.\n2) No se ha podido comprobar la veracidad de las firmas. Si la aplicación es "
          "de tipo XAdES, compruebe que el servicio está arrancado.";
      qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Aviso);
      return 0;
    }
  }

  const std::string dirCopias = DirCopias(m_SecureLog, aceptacion ? qz::flujo::kDirLogRecepcion : qz::flujo::kDirLog);
  // With the stamp S1 this gives AceptS1.txt for an acceptance and HabS1.txt for an enabling.
  const std::string nombreCopia = (aceptacion ? "Acept" : "Hab") + sello + ".txt";
  // Here the plain copy is a condition: without it nothing is signed and the destination file is
  // not written. The rejection in DeshabilitaAplicacionQZ treats its own plain copy as optional.
  if (!EscribeCopiaTexto(dirCopias, nombreCopia, texto)) {
    m_sUltimoMensajeHabilitacion = FormatoC("No se ha podido abrir/crear en modo escritura el fichero de Log: %s.",
                                            qz::ficheros::UneRuta(dirCopias, nombreCopia).c_str());
    qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
    return -25;
  }

  std::string firmado;
  // A result of zero or less is handed on unchanged, so a 0 from here looks to the caller just
  // like a refusal by state.
  const int n = FirmaTexto(firma, texto, firmado);
  if (n <= 0) {
    qz::CuadroMensaje(std::string("Error al habilitar el fichero.\n") + ObtenerTextoError(), qz::TipoMensaje::Stop);
    return n;
  }
  if (const int error = EscribeFirmado(destino, firmado); error != 0) {
    m_sUltimoMensajeHabilitacion = "No se ha podido abrir/crear en modo escritura el fichero " + destino + ": " +
                                   qz::proceso::TextoSistemaDesdeErrno(error) + ".";
    qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
    return -20;
  }

  std::string registro;
  // Common stem of the signed copies: application APP with stamp S1 gives names that begin with
  // APP.S1 and differ in their suffix.
  const std::string base = qz::ficheros::UneRuta(dirCopias, app + "." + sello);
  if (aceptacion) {
    // An acceptance also keeps the enabling file it answers, under the same stem, so the two can
    // be matched later.
    Copia(DameFicheroHabilitacion(firmas, app), base + ".Hab.p7b");
    const std::string copia = Con(base, qz::flujo::kSufijoAceptacion);
    Copia(destino, copia);
    registro = FormatoC(forzado ? "Aceptada la Recepción Forzada. Fichero Validación: %s"
                                : "Aceptada la Recepción. Fichero Validación: %s",
                        copia.c_str());
  } else {
    const std::string copia = Con(base, qz::flujo::kSufijoPkcs7);
    Copia(destino, copia);
    registro = FormatoC(forzado ? "Habilitado el envío de forma forzada. Fichero habilitación: %s"
                                : "Habilitado el envío. Fichero habilitación: %s",
                        copia.c_str());
  }
  // Comes last, once the signed file is in place: the earlier returns of this method leave no
  // record of a change that did not happen.
  m_SecureLog.slEscribeLog(registro.c_str(), app.c_str());
  return 1;
}

namespace {

// What disabling takes back out of the sending directory: the application's
// own data files (by the data path's mask) and signature files (by the
// mode's extension), never its enabling, answer and report files, the
// ".DES" marker, compressed or encrypted copies, hidden files or
// directories (the sending history and the withdrawn files lie there).
enum class Devuelta { Nada, Datos, Firma };

// The order of the tests matters. What must stay is ruled out first, because the data mask at the
// end may be "*" and would claim those files too.
Devuelta ClaseEnEnvio(const qz::ficheros::EntradaDirectorio& e, const t_Aplicacion& a) {
  if (e.esDirectorio || e.oculto) return Devuelta::Nada;
  const std::string app(Texto(a.szNombre));
  const std::string_view nombre = e.nombre;
  if (CFicherosAplicacionQZ::EsFichAuxiliar(nombre, app) || nombre == Con(app, qz::flujo::kSufijoDescifrado))
    return Devuelta::Nada;
  // The comparison is case-sensitive and comes before the signature and mask tests, so a
  // compressed or encrypted copy stays even when its name would match them.
  for (const std::string_view forma : {qz::flujo::kSufijoComprimido, qz::flujo::kSufijoCifrado})
    if (nombre.ends_with(forma)) return Devuelta::Nada;
  // Has to precede the mask: under "*" a signature file would otherwise count as data and be moved
  // to the data directory.
  if (CFicherosAplicacionQZ::EsFichFirma(nombre, app, Texto(a.szModoFirma))) return Devuelta::Firma;
  const std::string_view mascara = CFicherosAplicacionQZ::NombreFichero(Texto(a.szDirDatos));
  if (!qz::ficheros::CoincideMascara(nombre, mascara.find_first_of("*?") != std::string_view::npos ? mascara : "*"))
    return Devuelta::Nada;
  return Devuelta::Datos;
}

}  // namespace

// Takes one of two routes once the permission is checked. A reception signs and writes a rejection
// file; anything else removes the answers and the enabling file and moves the files back out of
// the sending directory. Returns 1 when done, 0 for refused observations, -100, -110, -101 or -20
// for the failures below, or FirmaTexto's result when signing fails.
int CFicherosAplicacionQZ::DeshabilitaAplicacionQZ(const char* usuario, const char* aplicacion, KR_CERT_ID* firma,
                                                   const char* observaciones) {
  t_Aplicacion a{};
  if (aplicacion == nullptr || LeerAplicacion(aplicacion, &a) != 1) return -100;
  const std::string app(Texto(a.szNombre));
  const std::string quien = usuario != nullptr ? usuario : "";
  const std::vector<t_RelUsuarioGrupoAplicacion> relaciones = qz::perfiles::RelacionesDe(*this, quien, app);
  // The emptiness test must stay ahead of front(), which is undefined on an empty vector. Only the
  // first relation decides. A null or empty user is refused too, and nothing has been deleted yet
  // at this point.
  if (quien.empty() || relaciones.empty() || relaciones.front().iHabilitacion == 0) {
    m_sUltimoMensajeHabilitacion = "No tiene permiso para Deshabilitar/Rechazar. Contacte con el Administrador.";
    qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
    return -110;
  }
  const std::string firmas(qz::flujo::detalle::SinSeparadorFinal(Texto(a.szDirFirmas)));
  const std::string base = qz::ficheros::UneRuta(firmas, app);
  const std::string rechazo = Con(base, qz::flujo::kSufijoRechazo);
  const std::string aceptacion = Con(base, qz::flujo::kSufijoAceptacion);
  const std::string habilitacion = DameFicheroHabilitacion(firmas, app);

  if (a.iSentido == qz::flujo::kSentidoRecepcion) {
    // Only this route signs something, so only here is a certificate required; disabling a sending
    // works with a null firma.
    if (firma == nullptr) {
      m_sUltimoMensajeHabilitacion =
          "Error de la Aplicación. Debe llamarse a la función DeshabilitaAplicacionQZ con un pCertID válido,";
      qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
      return -101;
    }
    std::string texto, sello;
    if (GeneraTextoValidacion(app, texto, sello, observaciones) != 1) {
      m_sUltimoMensajeHabilitacion =
          FormatoC("Las observaciones no pueden superar los %zu caracteres.", qz::flujo::kMaxObservaciones);
      qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Aviso);
      return 0;
    }
    // Placed after the text has been composed, so that refused observations leave the existing
    // acceptance where it is.
    Borra(aceptacion);
    const std::string dirCopias = DirCopias(m_SecureLog, qz::flujo::kDirLogRecepcion);
    // The plain copy is a courtesy: the rejection goes on without it.
    EscribeCopiaTexto(dirCopias, "Recha" + sello + ".txt", texto);
    std::string firmado;
    const int n = FirmaTexto(firma, texto, firmado);
    if (n <= 0) {
      qz::CuadroMensaje(
          std::string("Error al intentar firmar el rechazo de la aplicación en recepción.\n") + ObtenerTextoError(),
          qz::TipoMensaje::Stop);
      return n;
    }
    // The rejection's copies and its log record follow only once the signed file itself has been
    // written.
    if (const int error = EscribeFirmado(rechazo, firmado); error != 0) {
      m_sUltimoMensajeHabilitacion = "No se ha podido abrir el fichero: " + qz::proceso::TextoSistemaDesdeErrno(error);
      qz::CuadroMensaje(m_sUltimoMensajeHabilitacion, qz::TipoMensaje::Stop);
      return -20;
    }
    const std::string copias = qz::ficheros::UneRuta(dirCopias, app + "." + sello);
    const std::string copia = Con(copias, qz::flujo::kSufijoRechazo);
    Copia(rechazo, copia);
    // Only copied: on this route the enabling file stays in the signature directory, while
    // disabling a sending deletes it.
    Copia(habilitacion, copias + ".Hab.p7b");
    m_SecureLog.slEscribeLog(
        FormatoC("Rechazada la recepción por %s. Fichero rechazo: %s", quien.c_str(), copia.c_str()).c_str(),
        app.c_str());
    return 1;
  }

  // Each answer file gets its own record, and only if it was there and could be deleted; with no
  // answer received, neither record is written.
  if (Borra(rechazo))
    m_SecureLog.slEscribeLog(FormatoC("El usuario %s ha eliminado el fichero de rechazo de la aplicación que envió "
                                      "la aplicación de recepción.",
                                      quien.c_str())
                                 .c_str(),
                             app.c_str());
  if (Borra(aceptacion))
    m_SecureLog.slEscribeLog(FormatoC("El usuario %s ha eliminado el fichero de aceptación de la aplicación que "
                                      "envió la aplicación de recepción.",
                                      quien.c_str())
                                 .c_str(),
                             app.c_str());
  Borra(habilitacion);

  // Without a sending directory there is nothing to bring back, and only the closing record
  // remains to be written.
  if (a.szDirEnvio[0] != '\0') {
    const std::string envio = DirectorioPath(Texto(a.szDirEnvio));
    const std::string datos = DirectorioPath(Texto(a.szDirDatos));
    const std::string firmasResueltas = DirectorioPath(firmas);
    // The enabling file moved along with the files is undone too.
    Borra(DameFicheroHabilitacion(envio, app));
    for (const qz::ficheros::EntradaDirectorio& e : qz::ficheros::BuscaFicheros(envio, "*")) {
      const Devuelta clase = ClaseEnEnvio(e, a);
      if (clase == Devuelta::Nada) continue;
      // Nada has already been skipped, so whatever is not a signature is data.
      const std::string& hacia = clase == Devuelta::Firma ? firmasResueltas : datos;
      const std::string ruta = qz::ficheros::UneRuta(envio, e.nombre);
      // A file of that name there stays, and so does the one coming back:
      // it waits in the sending directory, where it would be sent, so the
      // secure log says so. The disabling itself is done.
      const int error = qz::ficheros::MueveFichero(ruta, qz::ficheros::UneRuta(hacia, e.nombre), false, true);
      // A file that cannot be moved does not stop the loop: it gets its note in the log, the
      // remaining files are still tried and the method still returns 1.
      if (error == 0) continue;
      m_SecureLog.slEscribeLog(
          FormatoC("Nota: el fichero %s sigue en el directorio de envío y se enviaría con la aplicación; no se ha "
                   "podido devolver al directorio %s: %s",
                   ruta.c_str(), hacia.c_str(), qz::proceso::TextoSistemaDesdeErrno(error).c_str())
              .c_str(),
          app.c_str());
    }
  }
  m_SecureLog.slEscribeLog(FormatoC("Deshabilitado el envío por %s.", quien.c_str()).c_str(), app.c_str());
  return 1;
}
