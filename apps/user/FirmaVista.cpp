// "Firmar" and "Eliminar la firma" of the main view.
#include <QApplication>
#include <QTreeWidget>

#include <cstdlib>

#include "apps/user/AyudasUsuario.h"
#include "apps/user/UserQZApp.h"
#include "apps/user/UserQZView.h"
#include "core/profiles/Ayudas.h"
#include "core/profiles/Lanzadores.h"
#include "core/profiles/RanurasPerfiles.h"
#include "core/profiles/SecureLogQZ.h"
#include "core/workflow/CorreoAvisos.h"
#include "core/workflow/EstadosFlujo.h"
#include "core/workflow/FicherosAplicacionQZ.h"
#include "crypto/QuillexKR.h"
#include "platform/mensajes.h"
#include "platform/proceso.h"
#include "platform/texto.h"
#include "ui/common/CertificadosKR.h"
#include "ui/common/GestionLista.h"
#include "ui/common/MainFrame.h"

namespace qz::usuario {

namespace {

// Runs the two commands that act on the signatures of the file selected in the list: signing it
// and removing the user's own signature. Signing reads the file's state again, shows the file in a
// viewer, signs with the login certificate and then, once the last pending row is done, mails the
// next signer and moves the application on. Removal first proves that the signature file holds
// nobody else's signature. Both find the application from the tree selection (m_iTipoSeleccion,
// m_sPadre, m_sAbuelo) and leave the work on disk to the workflow object. Signing also reads back
// cells that the list builders wrote, so column order and cell formats are shared with them.
constexpr char kAsuntoAutomatico[] = "Notificación automática de Quillex/QZ";

// The first relation of a user with an application; false when none.
bool Relacion(CFicherosAplicacionQZ& flujo, const std::string& usuario, const std::string& aplicacion,
              t_RelUsuarioGrupoAplicacion& relacion) {
  // A zeroed record with only the user and the application filled in serves as the filter.
  t_RelUsuarioGrupoAplicacion f{};
  qz::perfiles::PonTexto(f.szUsuario, usuario);
  qz::perfiles::PonTexto(f.szAplicacion, aplicacion);
  t_RelUsuarioGrupoAplicacion* r = nullptr;
  const int n = flujo.LeerRelUsuarioGrupoAplicacion(&f, &r);
  // The record is copied out before the array is freed. With no match the caller's record stays as
  // it was, which OnFirmar relies on when it passes a zeroed one and ignores the result.
  if (n > 0) relacion = r[0];
  std::free(r);
  return n > 0;
}

// Mails a notice; reports a failure.
void Notifica(const std::string& direccion, const std::string& asunto, const std::string& texto,
              const std::string& aplicacion) {
  // A profile without a notification address is normal and not reported.
  if (direccion.empty()) return;
  // The mail call returns 0 on failure, not on success.
  if (EnviaCorreoPuestoFirmante(direccion, asunto, texto, aplicacion, nullptr, nullptr) == 0)
    CuadroMensaje("Error al enviar el correo de notificación a " + direccion, TipoMensaje::Stop);
}

// An amount cell read back: "-" is 0; thousands dots dropped, the decimal
// comma read as the decimal point, never through the C locale.
double ImporteDeCelda(const std::string& celda) {
  if (celda == "-") return 0;
  std::string t;
  // For "1.234,56" the dot is dropped and the comma becomes a point, so "1234.56" is parsed and
  // 1234.56 returned. This undoes the format that CeldaImporte writes.
  for (char c : celda) {
    if (c == '.' || c == ' ') continue;
    t += c == ',' ? '.' : c;
  }
  return qz::texto::AtofC(t.c_str());
}

}  // namespace

// Turns the viewer's run into a go or stop for OnFirmar: 1 only when the viewer started and ended
// with code 0, and 0 in every other case, so nothing is signed after a failed viewing. An empty
// viewer name yields a made-up result, not started and with the text of system error 2, so it
// takes the same error path as a viewer that could not be launched.
int CUserQZView::CodigoSalidaVisor(const std::string& visor, const std::string& opcion, const std::string& fichero) {
  // The data file travels as one argument of the viewer, never as the
  // program: without a viewer nothing is run.
  const qz::proceso::ResultadoEjecucion r =
      visor.empty() ? qz::proceso::ResultadoEjecucion{false, 0, false, 2, qz::proceso::TextoErrorSistema(2), {}}
                    : qz::proceso::Ejecuta(LineaComandoVisor(visor, opcion, fichero));
  // The exit code means nothing unless the process started, so this test comes before the switch.
  if (!r.iniciado) {
    CuadroMensaje("Error al ejecutar el Visualizador: \"" + visor + "\".\n" + r.textoError +
                      "\nConsulte con el Administrador de Quillex/QZ.",
                  TipoMensaje::Stop);
    return 0;
  }
  switch (r.codigo) {
    case 0: return 1;
    case 8: CuadroMensaje("El fichero no corresponde a la norma asociada a la aplicación.", TipoMensaje::Stop); break;
    case 31: CuadroMensaje("No se ha podido validar el fichero XML.", TipoMensaje::Stop); break;
    case 34:
      CuadroMensaje("No se han podido obtener los ficheros lógicos contenidos en el fichero físico.", TipoMensaje::Stop);
      break;
    // Any other code also stops the signing, but without a message here.
    default: break;
  }
  return 0;
}

void CUserQZView::OnFirmar() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  const int filaSeleccionada = lista_->FilaSeleccionada();
  // Column 0 holds the file name as it is on disk, in both file lists, so it can be passed to the
  // workflow unchanged.
  const std::string fichero = lista_->TextoSeleccionado(0);
  t_Usuario usuario{};
  flujo.LeerUsuario(m_sUsuario.c_str(), &usuario);
  if (filaSeleccionada < 0) {
    // In the tree a user hangs either straight from the application (type 6, so the parent names
    // it) or from a group inside it (type 18, so the grandparent does).
    const std::string nombre = m_iTipoSeleccion == 6 ? m_sPadre : (m_iTipoSeleccion == 18 ? m_sAbuelo : "");
    if (CuadroMensaje("¿Está seguro de que desea firmar todos los ficheros de la aplicación " + nombre + "?",
                      TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) == IDOK)
      CuadroMensaje("Opción no implementada.");
    return;
  }
  // In the remaining selections column 1 of the row names the application, as ListaFicherosAFirmar
  // fills it.
  const std::string aplicacion =
      m_iTipoSeleccion == 6 ? m_sPadre : (m_iTipoSeleccion == 18 ? m_sAbuelo : lista_->TextoSeleccionado(1));
  t_Aplicacion a{};
  // Without a signature directory there is nowhere to leave the result, so this is settled before
  // the user is shown anything.
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1 || Texto(a.szDirFirmas).empty()) {
    CuadroMensaje("No se ha configurado el directorio de firmas de la aplicación, consulte con el Administrador de "
                  "Quillex/QZ.",
                  TipoMensaje::Stop);
    return;
  }
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  // Stays zeroed when the user has no relation with the application. Its viewer text is then empty
  // and the application's viewer is used.
  t_RelUsuarioGrupoAplicacion relacion{};
  Relacion(flujo, m_sUsuario, aplicacion, relacion);

  // The file's state is read again, whichever list the row comes from: a
  // row of "Ficheros a firmar" may be stale, or of a file not of its norm.
  {
    std::vector<std::string> firmantes, sujetos;
    std::string textoImporte;
    // Any negative result ends the command. The code for signatures that could not be checked is
    // told apart from the others, because only there does the workflow's last message explain the
    // cause.
    if (const int r = flujo.DameFirmantesFichero(fichero, aplicacion, firmantes, sujetos, textoImporte); r < 0) {
      CuadroMensaje(r == qz::flujo::kFirmasSinComprobar
                        ? "No se han podido comprobar las firmas del fichero " + NombreMostrable(fichero) +
                              ", no se puede firmar.\n\n" + flujo.m_sUltimoMensajeFirma
                        : "El fichero " + NombreMostrable(fichero) + " tiene firmas incorrectas, no se puede firmar.",
                    TipoMensaje::Stop);
      return;
    }
    std::string ruta;
    flujo.FicheroDatos(aplicacion, fichero, ruta);
    // ImporteFichero may take the amount from the text that came with the signatures or from the
    // data file, so it is given both.
    const double importe = CFicherosAplicacionQZ::ImporteFichero(a, textoImporte, ruta);
    // An amount of -1 marks a file that is not of its application's norm. It must not reach the
    // state calculation as if it were a real amount, so it gives -1 in place of a state.
    const int estado = importe == -1 ? -1 : flujo.DameEstadoFicheroUsuario(importe, a, relacion, firmantes);
    if (estado == qz::flujo::kFicheroFirmado) {
      CuadroMensaje("Ya ha firmado el fichero " + NombreMostrable(fichero), TipoMensaje::Informacion);
      return;
    }
    // kFirmaInvalida is let through together with kPuedeFirmar; every other state ends here.
    if (estado != qz::flujo::kPuedeFirmar && estado != qz::flujo::kFirmaInvalida) {
      CuadroMensaje("No puede firmar el fichero " + NombreMostrable(fichero) + ". Estado incompatible.",
                    TipoMensaje::Stop);
      return;
    }
  }
  std::string rutaDatos;
  flujo.FicheroDatos(aplicacion, fichero, rutaDatos);

  // The viewer: the user's, or the application's when the user has none.
  const std::string visorAplicacion = Texto(a.szVisualizador);
  std::string visor = Texto(relacion.szVisualizador);
  // The user's viewer wins over the application's, but "<Ninguno>" in the application's profile
  // skips the viewing even if the user has a viewer of their own. If both are empty, the viewing
  // is not skipped: CodigoSalidaVisor reports that it cannot start and the signing stops.
  if (visor.empty()) visor = visorAplicacion;
  if (visorAplicacion != "<Ninguno>" && visor != "<Ninguno>") {
    MuestraTrabajando("Mostrando el fichero...", 1, 195);
    // This viewer takes the application's .hash name as an option and the data directory as its
    // file; the others get the path of the data file alone.
    const int sigue = visor == "VisorHuellas.exe"
                          ? CodigoSalidaVisor(visor, "-n" + aplicacion + ".hash", datos)
                          : CodigoSalidaVisor(visor, "", rutaDatos);
    // The wait window is closed before the result is looked at, so that the early return does not
    // leave it open.
    OcultaTrabajando();
    if (sigue == 0) return;
  }

  MuestraTrabajando("Obteniendo el certificado para firmar...", 3, 195);
  // Collects the certificates whose DN is the one used at login. Several may share it, which is
  // why the serial number decides below.
  qz::ui::IdentidadesDN identidades(m_sDNLogin);
  if (identidades.n == 0) {
    OcultaTrabajando();
    CuadroMensaje("No se ha encontrado el certificado con DN:\n" + m_sDNLogin +
                      "\nen el almacén de certificados propios.",
                  TipoMensaje::Stop);
    return;
  }
  // Picks, among the certificates with that DN, the one with the login's serial number.
  KR_CERT_ID* id = IdentidadDeLaSerie(identidades, m_sNumeroSerieLogin);
  MuestraTrabajando("Firmando el fichero, por favor espere...", 0, 0);
  const int resultado = flujo.FirmaFicheroQZ(id, aplicacion, m_sUsuario, fichero);
  marco_.repaint();
  MuestraTrabajando("Comprobando la firma realizada...", 0, 0);

  // A negative result means nothing was signed: the cause is shown and mailed, the list is
  // rebuilt, and the steps for the next signer and the application state are not reached.
  if (resultado < 0) {
    OcultaTrabajando();
    std::string aviso;
    // For XAdES signatures of an application with sense 3 the cause is in the workflow's last
    // message; for the rest it comes from ObtenerTextoError.
    if (a.iSentido == 3 && EsModoFirmaXades(a.szModoFirma)) {
      // A cancelled operation leaves the notice empty, so it produces neither an error box nor a
      // mail. The comparison is with the exact text the workflow sets.
      if (flujo.m_sUltimoMensajeFirma != "Operación cancelada") {
        aviso = "El usuario " + m_sUsuario + " ha obtenido el siguiente error al firmar el fichero " +
                NombreMostrable(fichero) + ": " + flujo.m_sUltimoMensajeFirma;
        CuadroMensaje("Ha habido un error firmando el fichero o la operación no está permitida. Causa: " +
                          flujo.m_sUltimoMensajeFirma,
                      TipoMensaje::Stop);
      }
    } else {
      // A null text is replaced by an empty one, since a std::string cannot be built from a null
      // pointer.
      const std::string error = ObtenerTextoError() != nullptr ? ObtenerTextoError() : "";
      aviso = "El usuario " + m_sUsuario + " ha obtenido el siguiente error al firmar el fichero " +
              NombreMostrable(fichero) + ": " + error;
      CuadroMensaje("Ha habido un error al firmar el fichero: " + error, TipoMensaje::Stop);
    }
    if (!aviso.empty()) Notifica(Texto(a.szEmailNotificaciones), kAsuntoAutomatico, aviso, aplicacion);
    ActualizaLista();
    return;
  }

  // The rows that still concern this signature (the signed one among them).
  const int filas = lista_->Filas().Filas();
  int pendientes = 0;
  for (int f = 0; f < filas; ++f) {
    const std::string segunda = lista_->Filas().Celda(f, 1);
    // Column 1 holds the application in the files-to-sign list and the state in the others. The
    // signed row counts itself, so 1 means it was the last one pending: with three rows of the
    // same application the count is 3 and no notice goes out yet. "Puede firmar" must match the
    // state text shown in the list.
    if (m_iTipoSeleccion == 15 ? segunda == aplicacion : segunda == "Puede firmar") ++pendientes;
  }

  const std::string siguiente = Texto(relacion.szSiguienteFirmante);
  t_RelUsuarioGrupoAplicacion relacionSiguiente{};
  if (!siguiente.empty()) {
    MuestraTrabajando(
        qz::texto::FormatoC("Comprobando si el siguiente firmante %s tiene ficheros disponibles..", siguiente.c_str()),
        0, 0);
    if (Relacion(flujo, siguiente, aplicacion, relacionSiguiente)) {
      std::vector<std::string> firmantes;
      // Column 3 holds the names joined by CeldaFirmantes, with ", " between them and a single
      // blank when there are none.
      const std::string texto = lista_->Filas().Celda(filaSeleccionada, 3);
      // Splits the cell at each ", ". For "ana, luis" the first comma is at 3, giving "ana"; the
      // search goes on from 5, finds no other and takes "luis" to the end. The lone blank of an
      // unsigned file is skipped.
      for (std::size_t desde = 0; desde < texto.size();) {
        const std::size_t coma = texto.find(", ", desde);
        const std::string nombre = texto.substr(desde, coma == std::string::npos ? std::string::npos : coma - desde);
        if (!nombre.empty() && nombre != " ") firmantes.push_back(nombre);
        if (coma == std::string::npos) break;
        desde = coma + 2;
      }
      // The cell was written before this signature, so the user is added by hand to get the
      // signers as they are now.
      firmantes.push_back(m_sUsuario);
      const double importe = ImporteDeCelda(lista_->Filas().Celda(filaSeleccionada, 2));
      t_Usuario u{};
      // The next signer is told only if they could now sign this very file, given the new list of
      // signers, and if no other row is pending. That gives one mail at the end instead of one per
      // file. The user's record is read last, only when the other conditions hold.
      if (flujo.DameEstadoFicheroUsuario(importe, a, relacionSiguiente, firmantes) == qz::flujo::kPuedeFirmar &&
          pendientes == 1 && flujo.LeerUsuario(siguiente.c_str(), &u) == 1) {
        const std::string email = Texto(u.szEmail);
        if (email.empty()) {
          CuadroMensaje("No se ha podido enviar el email de notificación al usuario definido como siguiente firmante, "
                        "\"" + siguiente + "\", por no tener definido un email en su perfil.");
        } else if (EnviaCorreoPuestoFirmante(
                       email, "Notificación de Quillex/QZ para siguiente firmante.",
                       qz::texto::FormatoC("Puede firmar ficheros de la aplicación \"%s\".", aplicacion.c_str()),
                       aplicacion, nullptr, nullptr) != 0) {
          CuadroMensaje("Se ha enviado un correo de notificación a " + email, TipoMensaje::Informacion);
        } else {
          CuadroMensaje("Error al enviar el correo de notificación a " + email, TipoMensaje::Stop);
        }
      }
    }
  }

  // The state of the whole application can change only when its last pending file is signed, so
  // the check is put off until then; a list with a single row is checked too.
  if (filas == 1 || pendientes == 1) {
    MuestraTrabajando("Comprobando el estado de la aplicación...", 2, 196);
    const int estado = flujo.DameEstadoAplicacion(aplicacion);
    const std::string aviso = Texto(a.szEmailNotificaciones);
    if (estado == qz::flujo::kAplicacionFirmada) {
      // Without automatic enabling the notice only says that the application can now be enabled;
      // somebody has to do it.
      if (a.iHabilitacionAutomatica == 0) {
        Notifica(aviso, kAsuntoAutomatico,
                 qz::texto::FormatoC("La aplicación %s ya se puede habilitar para el envío.", aplicacion.c_str()),
                 aplicacion);
      } else {
        AvanzaTrabajando();
        // The last signer lacks the permission to enable, so the state stays as it is and the fact
        // is left in three places: on screen, in the log and in a mail.
        if (relacion.iHabilitacion == 0) {
          OcultaTrabajando();
          CuadroMensaje(qz::texto::FormatoC(
                            "Todos los ficheros de la aplicación %s tienen las firmas necesarias y todas ellas son "
                            "correctas, pero la aplicación no se ha podido habilitar para el envío. Causa: no dispone "
                            "del permiso necesario.\n\nConsulte con el Administrador de QuillexQZ.",
                            aplicacion.c_str()),
                        TipoMensaje::Aviso);
          CSecureLogQZ log;
          log.slEscribeLog("La aplicación no se ha podido habilitar de manera automática. Causa: el usuario que ha "
                           "realizado la última firma necesaria no dispone del permiso correspondiente.",
                           aplicacion.c_str());
          Notifica(aviso, kAsuntoAutomatico,
                   qz::texto::FormatoC("La aplicación %s no se ha podido habilitar para el envío de manera "
                                       "automática. Causa: el firmante que ha realizado la última firma necesaria, "
                                       "%s, no dispone del permiso correspondiente.",
                                       aplicacion.c_str(), m_sUsuario.c_str()),
                   aplicacion);
        } else if (CuadroMensaje("Se han firmado correctamente todos los ficheros.\n¿Desea habilitar la aplicación "
                                 "para el envío?",
                                 TipoMensaje::Pregunta, BotonesMensaje::SiNo) == IDYES) {
          // HabilitaAplicacion is given only the state, so the application it works on is set
          // beforehand in m_sAplicacionActual.
          m_sAplicacionActual = aplicacion;
          MuestraTrabajando("Comprobando el estado de la aplicación...\nComprobando permisos para habilitar...", 0, 0);
          HabilitaAplicacion(qz::flujo::kAplicacionFirmada);
        }
      }
    } else if (estado == qz::flujo::kFirmadaSinHabilitacion && a.iSentido == 3 && a.iAttached == 2 &&
               !Texto(a.szDirEnvio).empty() && a.iModoEnvio != 0) {
      MuestraTrabajando("Comprobando el estado de la aplicación...\nMoviendo los ficheros de datos y de firma al "
                        "directorio de envío...",
                        0, 0);
      // This branch has no enabling step: the signed files go straight to the sending directory.
      // Only -1 is taken as a failure, and it does not undo the signature.
      if (flujo.MovFichsFirmados(&a, 'A') == -1) {
        OcultaTrabajando();
        CuadroMensaje("No se han podido mover los ficheros al directorio de envío \n\n" + Texto(a.szDirEnvio),
                      TipoMensaje::Stop);
      }
    }
    OcultaTrabajando();
  }

  if (m_iTipoSeleccion == 15) {
    // Takes out just the signed row; building this list again would check the signatures of all
    // the files to sign. The index dates from the start of the method, so the rows must not be
    // rebuilt or reordered before this point.
    lista_->Filas().Datos().erase(lista_->Filas().Datos().begin() + filaSeleccionada);
    lista_->Refresca();
  } else {
    ActualizaLista();
  }
  OcultaTrabajando();
}

void CUserQZView::OnEliminarFirma() {
  CFicherosAplicacionQZ& flujo = app_.Flujo();
  // The files-to-sign list belongs to no user branch of the tree, and the names used below come
  // from that branch.
  if (m_iTipoSeleccion == 15) {
    CuadroMensaje("Para eliminar una firma debe posicionarse en el arbol en la rama de su usuario");
    return;
  }
  // Type 6 is a user directly below the application, otherwise the user is inside a group and the
  // application is one level further up.
  const std::string aplicacion = m_iTipoSeleccion == 6 ? m_sPadre : m_sAbuelo;
  if (lista_->FilaSeleccionada() < 0) {
    if (CuadroMensaje("¿Está seguro de que desea eliminar todas sus firmas de la aplicación " + aplicacion + "?",
                      TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) == IDOK)
      CuadroMensaje("Funcionalidad no implementada.");
    return;
  }
  const std::string fichero = lista_->TextoSeleccionado(0);
  // Only states 0 to 3 (up to "signed, not enabled") allow it; a negative
  // state (the application is not there) neither.
  const int estado = flujo.DameEstadoAplicacion(aplicacion);
  if (estado > qz::flujo::kAplicacionFirmada || estado < 0) {
    CuadroMensaje("El estado de la aplicación " + aplicacion + " no es compatible con la eliminación de las firmas.");
    return;
  }
  std::string rutaFirma, rutaDatos;
  flujo.FicheroFirma(aplicacion, m_sUsuario, fichero, rutaFirma);
  flujo.FicheroDatos(aplicacion, fichero, rutaDatos);
  // Covers both a path that could not be worked out and one where no file exists, so the steps
  // below can count on a real signature file.
  if (rutaFirma.empty() || CFicherosAplicacionQZ::ExisteFichero(rutaFirma) == 0) {
    CuadroMensaje("El fichero no tiene ninguna firma asociada.", TipoMensaje::Informacion);
    return;
  }
  t_Aplicacion a{};
  if (flujo.LeerAplicacion(aplicacion.c_str(), &a) != 1) {
    CuadroMensaje("La aplicación " + aplicacion + " no se ha encontrada en perfiles.");
    return;
  }
  std::string datos, busqueda, firmas;
  CFicherosAplicacionQZ::DirectoriosAplicacion(a, datos, busqueda, firmas);
  // A signature file that every signer shares (an XAdES emission's, whatever
  // its attached value) is removed only when it holds this user's alone.
  if (qz::flujo::ModoAttached(a) != qz::flujo::kDetached) {
    t_Usuario u{};
    flujo.LeerUsuario(m_sUsuario.c_str(), &u);
    std::string primerDN;
    int cuantos = 0;
    // Both ways of checking end in the same two values: the number of signatures, with -1 for a
    // failed check, and the DN of the first signer.
    if (EsModoFirmaXades(a.szModoFirma)) {
      std::vector<std::string> firmantes;
      std::string codigo, importe;
      // ConsolaFirmas leaves its control file below the data directory, where
      // the workflow's own listing reads it.
      // The count alone tells a check not made (-1) from its signers.
      flujo.VerificarFirmasFicheroXADES(std::string(CFicherosAplicacionQZ::NombreFichero(rutaFirma)), rutaDatos,
                                        firmantes, &cuantos, aplicacion, datos, codigo, importe);
      if (!firmantes.empty()) primerDN = firmantes[0];
    } else {
      char* sujetos[100] = {};
      KR_CERT_ID ids[100] = {};
      int numero = 0;
      const int r = VerificarFirmasFichero(rutaFirma.c_str(), nullptr, rutaDatos.c_str(), sujetos, ids, 100, &numero);
      // Brings any negative result to the same -1 that the XAdES check uses, so one test serves
      // both.
      cuantos = r < 0 ? -1 : numero;
      // The DN is copied into a std::string here because the loop below frees the original.
      if (numero > 0 && sujetos[0] != nullptr) primerDN = sujetos[0];
      // The DNs and the identifiers belong to the caller and are released one by one, also after a
      // failed check. The bound of 100 keeps the loop inside the arrays if the count is larger.
      for (int i = 0; i < numero && i < 100; ++i) {
        if (sujetos[i] != nullptr) LiberarSzDN(sujetos[i]);
        LiberarIdentificador(&ids[i]);
      }
    }
    if (cuantos < 0) {
      CuadroMensaje("Ha habido un error comprobando la firma.", TipoMensaje::Stop);
      return;
    }
    // With more than one signature, removing the file would also destroy somebody else's, even if
    // the user's is among them.
    if (cuantos > 1) {
      CuadroMensaje("El fichero contiene al menos una firma de otro usuario, no se puede eliminar.", TipoMensaje::Stop);
      return;
    }
    // The stored count says how many certificates to compare, so it is held within 0 to 3: 7 would
    // be taken as 3 and -1 as 0.
    const int certificados = std::clamp(static_cast<int>(u.iNumCertificados), 0, 3);
    // The only signature must match one of the user's certificates; any of them will do, not just
    // the one used at login.
    if (!CPerfilesQZ::ComparaValoresDNArrBisBis(primerDN.c_str(), certificados, u.Certificados)) {
      CuadroMensaje("No ha firmado el fichero.", TipoMensaje::Stop);
      return;
    }
  }
  if (CuadroMensaje("Se va a eliminar la firma del fichero \"" + NombreMostrable(fichero) + "\".",
                    TipoMensaje::Informacion, BotonesMensaje::AceptarCancelar) != IDOK)
    return;
  // Rebuilds the list only when the signature was really taken away; otherwise the rows still
  // hold.
  if (flujo.EliminaMueveFirmaFicheroQZ(aplicacion, m_sUsuario, fichero, nullptr))
    ActualizaLista();
  else
    CuadroMensaje("Sólo es posible eliminar firmas propias.");
}

}  // namespace qz::usuario
